/*
 * Shows a start-up window before the main one, on the monitor where the main window was last
 * placed. The constructor settles the picture or the text fallback first, because the final size
 * is needed to centre the window in the chosen work area. The Splash functions do the size and
 * position arithmetic apart from the widget. One instance lives in g_splash: ShowSplash creates it
 * on demand and HideSplash destroys it.
 */
#include "app/uSplashForm.h"

#include "common/WindowPlacementMath.h"
#include "config/IniFile.h"
#include "config/uAppConfig.h"

#include <QApplication>
#include <QBitmap>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <cmath>

namespace {
TFormSplash* g_splash = nullptr;
const QColor kTextColour(84, 64, 48);
const QColor kPlainBackground(248, 244, 239);

// 10 gives 2.5 and so 2, 14 gives 3.5 and so 4; 1 or 2 would round to 0 and are raised to 1, since
// a side of 0 leaves nothing to show.
int quarterHalfEven(int v) {
    const int r = int(std::nearbyint(v * 0.25)); // default rounding mode: halves to even
    return r == 0 ? 1 : r;
}
} // namespace

namespace Splash {

QSize clientSizeForImage(const QSize& image) {
    return {quarterHalfEven(image.width()), quarterHalfEven(image.height())};
}

QString defaultImagePath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Themes/splash.png"));
}

std::optional<QRect> savedMainWindowRect(const QString& uiSettingsPath) {
    // The smallest int, marking a missing Left. Zero or -1 would not do: a window on a monitor
    // left of the primary one has a negative Left.
    constexpr int kSentinel = -2147483647 - 1;
    IniFile ini(uiSettingsPath);
    const QString section = QStringLiteral("WindowPlacement.TFormMain");
    const int left = ini.readInteger(section, QStringLiteral("Left"), kSentinel);
    if (left == kSentinel)
        return std::nullopt;
    const int top = ini.readInteger(section, QStringLiteral("Top"), 0);
    const int width = std::max(80, ini.readInteger(section, QStringLiteral("Width"), 1175));
    const int height = std::max(60, ini.readInteger(section, QStringLiteral("Height"), 780));
    return QRect(left, top, width, height);
}

QRect chooseArea(const std::optional<QRect>& saved, const QList<QRect>& workAreas, const QRect& defaultArea) {
    if (!saved)
        return defaultArea;
    // The result is an index into workAreas. No hit, as when the saved monitor is no longer
    // connected, leads to the default area.
    const std::optional<int> hit = Placement::BestWorkArea(*saved, workAreas);
    return hit ? workAreas[*hit] : defaultArea;
}

QPoint centredIn(const QRect& area, const QSize& size) {
    // An 860 wide window in a 1920 wide area gets 530; in an 800 wide area it gets -30, raised to
    // 0, so its left edge stays visible.
    const int dx = (area.width() - size.width()) / 2;
    const int dy = (area.height() - size.height()) / 2;
    return {area.left() + std::max(0, dx), area.top() + std::max(0, dy)};
}

} // namespace Splash

TFormSplash::TFormSplash(const QString& imagePath) : QWidget(nullptr) {
    setObjectName(QStringLiteral("FormSplash"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen);
    setAutoFillBackground(true);
    FTransparentKey = QColor(255, 0, 255);
    // Size of the text splash; a loaded picture replaces it below.
    resize(860, 360);

    FImage = new QLabel(this);
    FImage->setObjectName(QStringLiteral("FImage"));
    FImage->setAlignment(Qt::AlignCenter);
    FImage->setScaledContents(true);

    FStatus = new QLabel(QStringLiteral("ЗАГРУЗКА"), this);
    FStatus->setObjectName(QStringLiteral("FStatus"));
    QFont font(QStringLiteral("Georgia"), 16, QFont::Bold);
    FStatus->setFont(font);
    QPalette lp = FStatus->palette();
    lp.setColor(QPalette::WindowText, kTextColour);
    FStatus->setPalette(lp);
    FStatus->adjustSize();
    FStatus->hide();

    const QString path = imagePath.isEmpty() ? Splash::defaultImagePath() : imagePath;
    const QFileInfo info(path);
    QImage picture;
    // A missing or oversized file leaves the picture null and takes the same fallback.
    if (info.exists() && info.size() <= Splash::kMaxImageBytes)
        picture.load(path, "PNG"); // an undecodable picture falls back to the text splash

    QPalette pal = palette();
    if (!picture.isNull()) {
        m_usesImage = true;
        FStatus->hide();
        // Painting on opaque white removes transparency, so transparent pixels turn white and
        // every pixel has a plain colour to compare with the key.
        QImage bitmap(picture.size(), QImage::Format_RGB888);
        bitmap.fill(Qt::white);
        {
            // The inner block ends the painter before the bitmap is read.
            QPainter p(&bitmap);
            p.drawImage(0, 0, picture);
        }
        // The top-left pixel sets the key; the same colour elsewhere in the picture is cut out
        // too.
        FTransparentKey = bitmap.pixelColor(0, 0);
        const QSize client = Splash::clientSizeForImage(bitmap.size());
        resize(client);
        // Fast scaling copies existing pixels. Smooth scaling would blend the key with its
        // neighbours, and those mixed edge pixels would escape the mask.
        const QImage scaled = bitmap.scaled(client, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const QPixmap shown = QPixmap::fromImage(scaled);
        FImage->setPixmap(shown);
        FImage->setGeometry(0, 0, client.width(), client.height());
        pal.setColor(QPalette::Window, FTransparentKey);
        // Pixels of the key colour become see-through, giving a shaped splash. QPixmap's mask speaks in
        // see-through terms (MaskInColor: the key is cut out); QImage's own mask means the opposite.
        setMask(shown.createMaskFromColor(FTransparentKey, Qt::MaskInColor));
    } else {
        pal.setColor(QPalette::Window, kPlainBackground);
        FImage->setGeometry(0, 0, 0, 0);
        FStatus->move((width() - FStatus->width()) / 2, (height() - FStatus->height()) / 2);
        FStatus->show();
    }
    setPalette(pal);

    QRect defaultArea;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        defaultArea = primary->availableGeometry();
    QList<QRect> areas;
    for (QScreen* s : QGuiApplication::screens()) {
        areas << s->availableGeometry();
        // Without a primary screen the first listed screen becomes the default; after that the
        // area is no longer null.
        if (defaultArea.isNull())
            defaultArea |= s->geometry();
    }
    const QRect area =
        Splash::chooseArea(Splash::savedMainWindowRect(GetUiSettingsPath()), areas, defaultArea);
    move(Splash::centredIn(area, size()));
}

void ShowSplash() {
    if (!g_splash)
        g_splash = new TFormSplash();
    g_splash->show();
    // Paints at once, as start-up work may keep the event loop from running for a while.
    g_splash->repaint();
    QCoreApplication::processEvents();
}

void HideSplash() {
    if (!g_splash)
        return;
    TFormSplash* s = g_splash;
    // Cleared before the window goes, so CurrentSplash never returns a window being destroyed.
    g_splash = nullptr;
    s->hide();
    delete s;
}

// Null when no splash exists; the pointer is not valid after HideSplash.
TFormSplash* CurrentSplash() {
    return g_splash;
}

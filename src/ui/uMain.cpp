/*
 * Builds and runs the main menu: a sidebar of service tiles, a hero banner, two figure cards and
 * seven quick tiles, drawn by small custom widgets and placed by hand-computed coordinates. The
 * surfaces are created once from static tables and tied to a permission and a click handler. Theme
 * pictures, figures and geometry are then renewed whenever the window is shown or activated. A
 * click goes from the surface through a permission check to one shared routine that opens or
 * brings forward a section window held by a guarded pointer. Surfaces must exist before pictures
 * are loaded or the layout runs, because both steps use the widgets directly.
 */
#include "ui/uMain.h"

#include "access/uAuth.h"
#include "catalog/uCustomersForm.h"
#include "catalog/uEmployeesForm.h"
#include "catalog/uIngredientsForm.h"
#include "catalog/uProductsForm.h"
#include "common/AppMessages.h"
#include "common/Format.h"
#include "data/uAppSettingsForm.h"
#include "data/uDM.h"
#include "documents/uProductionForm.h"
#include "documents/uPurchaseForm.h"
#include "documents/uSaleForm.h"
#include "history/uHistoryForm.h"
#include "reports/uReportsForm.h"
#include "ui/FluentStyle.h"
#include "ui/ScreenFit.h"
#include "ui/uAboutForm.h"
#include "ui/uSettingsForm.h"
#include "ui/uUIStyle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

// Shown both by Permitted and by a click on a greyed surface, so a refusal reads the same by
// either route.
const QString kNoRightsWarning = QStringLiteral("Недостаточно прав для выполнения действия.");
const QString kNoRightsHint = QStringLiteral("Недостаточно прав: ");

// Takes 0xRRGGBB: 0xF8AC56 splits into red 248, green 172 and blue 86. Bits above the lower 24 are
// masked away.
QColor rgb(unsigned v) {
    return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// A function-local static, so the string is constructed on first use and does not depend on
// initialisation order between source files. Empty means that no override is set.
QString& themeFolderOverride() {
    static QString folder;
    return folder;
}

// The quick tiles in their building order; the second and third rows are laid out by their own rules.
struct TTileDef {
    // UTF-8 text, so it has to be read with QString::fromUtf8. It may hold a line break, as the
    // first quick tile does; GateSurface turns that into a space for the accessible name.
    const char* title;
    const char* sub;
    // The permission that decides whether the tile is greyed. The handler beside it tests its own
    // literal of the same code, so the two have to be changed together.
    const char* code;
    void (TFormMain::*handler)();
    const char* icon;
    unsigned tint, ink; // the monogram drawn while the icon picture is missing
};

// The position in this table is the tile's identity: it also indexes kTileIcons, the FAction
// arrays, the tab order and the fixed places in LayoutDashboard. Moving an entry moves its picture
// and place too, and index 0 gets a design of its own.
const std::array<TTileDef, 7>& actionTiles() {
    static const std::array<TTileDef, 7> tiles{{
        {"Продажа\nВозврат", "Заказы, оплата и возвраты", "sale.open", &TFormMain::btnSellClick, "sale.png",
         0xFFE3CC, 0xC2410C},
        {"Производство", "Выпуск партий по рецептам", "production.open", &TFormMain::btnProductionClick,
         "production.png", 0xFFF0C7, 0x9A5B22},
        {"Закуп", "Поступление сырья и цен", "purchase.open", &TFormMain::btnPurchaseClick, "purchase.png",
         0xE3EEF9, 0x3B6FA8},
        {"Продукты", "Остатки, единицы, цены", "ingredients.open", &TFormMain::btnIngredientsClick,
         "ingredients.png", 0xFFF1DA, 0xB7791F},
        {"Изделия", "Карточки изделий и рецептуры", "products.open", &TFormMain::btnProductsClick,
         "products.png", 0xFCE4EA, 0xC0394F},
        {"Сотрудники", "Начисления, штрафы, история", "employees.open", &TFormMain::btnEmployeesClick,
         "employees.png", 0xECE6F7, 0x6D52B5},
        {"Клиенты", "Долги, контакты, оплаты", "customers.open", &TFormMain::btnCustomersClick,
         "customers.png", 0xFFE3CC, 0xC2410C},
    }};
    return tiles;
}

// The order here is the order from top to bottom in the sidebar. BuildSurfaces, ApplyThemeImages
// and LayoutDashboard each loop over exactly five entries.
const std::array<TTileDef, 5>& serviceTiles() {
    static const std::array<TTileDef, 5> tiles{{
        {"История", "Все операции по дням и разделам", "history.open", &TFormMain::btnHistoryClick,
         "history.png", 0xE3EEF9, 0x3B6FA8},
        {"Отчеты", "Финансы, расходы и метрики", "reports.open", &TFormMain::btnReportsClick, "reports.png",
         0xECE6F7, 0x6D52B5},
        {"Оформление", "Темы и визуальный стиль", "theme.open", &TFormMain::btnThemeClick, "theme.png",
         0xFCE4EA, 0xC0394F},
        {"Настройки", "База, импорт и параметры", "settings.open", &TFormMain::btnSettingsClick,
         "settings.png", 0xE6ECF2, 0x4B5B6F},
        {"О программе", "Версия и контакты разработчика", "about.open", &TFormMain::btnAboutClick,
         "about.png", 0xFFF1DA, 0xB7791F},
    }};
    return tiles;
}

// Icon rectangles of the quick tiles (left, top, size).
constexpr int kTileIcons[7][3] = {{14, 22, 72}, {18, 22, 76}, {22, 24, 68}, {22, 25, 66},
                                  {18, 20, 70}, {18, 24, 68}, {18, 24, 70}};

// A value of the dashboard queries: a number as it is, a text with "." read in the locale, anything else 0.
double dashboardNumber(Dataset& ds, const QString& field) {
    // A standard exception from the query ends as a figure of 0, so a failing database does not
    // keep the dashboard from showing.
    try {
        // The dataset stays open between calls; refreshing it is what makes later calls return
        // current data.
        if (ds.isOpen())
            ds.refresh();
        else
            ds.open();
        // A field that is not in the result and a result without rows both count as 0; only the
        // first row is read.
        const int f = ds.fieldIndex(field);
        if (f < 0 || ds.isEmpty())
            return 0;
        const QVariant v = ds.valueAt(0, f);
        if (v.isNull())
            return 0;
        if (Fmt::isNumeric(v))
            return v.toDouble();
        QString text = v.toString().trimmed();
        text.replace(QLatin1Char('.'), Fmt::decimalSeparator());
        text.replace(Fmt::decimalSeparator(), QLatin1Char('.'));
        bool ok = false;
        const double d = text.toDouble(&ok);
        return ok && std::isfinite(d) ? d : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// Section windows work on the data module's datasets: none without it.
template <class T> QWidget* sectionWindow() {
    // The window is created without a parent, so its lifetime is governed by ShowChildWindow and
    // the destructor. A null result makes ShowChildWindow do nothing.
    return DataModule1() ? new T : nullptr;
}

// A one-line title that does not fit its place gets a smaller font (down to 10 points): the fonts standing
// in for the designed ones run wider.
void fitTitle(QLabel* l, int pointSize) {
    // The search starts from the designed size, not the current one, so a title that was shrunk
    // grows back when its tile widens. The label must already have its geometry, since its width
    // is the limit. If even 10 points is too wide, 10 is kept.
    QFont f = l->font();
    for (int size = pointSize; size >= 10; --size) {
        f.setPointSize(size);
        if (QFontMetrics(f).horizontalAdvance(l->text()) <= l->width())
            break;
    }
    // An unchanged font is not set again, which spares needless font-change work on the frequent
    // layout passes.
    if (f != l->font())
        l->setFont(f);
}

// A label draws its text in the WindowText role; the other palette roles are kept.
void setLabelColour(QLabel* l, const QColor& c) {
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, c);
    l->setPalette(pal);
}

} // namespace

// p is the share of c2 in percent: 0 gives c1 and 100 gives c2. A channel going from 255 to 239 at
// 55 is 255 + (-880 / 100) = 255 - 8 = 247. The clamp keeps a p outside 0 to 100 from producing an
// invalid channel.
QColor BlendColor(const QColor& c1, const QColor& c2, int p) {
    // C++ integer division truncates toward zero, as the mixing rule wants.
    auto mix = [p](int a, int b) { return std::clamp(a + p * (b - a) / 100, 0, 255); };
    return QColor(mix(c1.red(), c2.red()), mix(c1.green(), c2.green()), mix(c1.blue(), c2.blue()));
}

// Returns where to draw a picture against the right edge, centred vertically, with its proportions
// kept and clear of the shadow strip. For a 466 x 104 surface, shadow 5, picture 400 x 200,
// maxWidth 230 and margins 8, 8 and 12, the free height is 83, the scale 0.415 and the result 166
// x 83 at (283, 8). An empty rectangle means there is nothing to draw or no room.
QRect FitPictureAtRight(const QSize& surface, int shadow, const QSize& picture, int maxWidth, int top,
                        int bottom, int right) {
    if (picture.isEmpty())
        return {};
    int available = surface.width() - shadow - right;
    // A maxWidth of 0 or less means no limit besides the surface itself.
    if (maxWidth > 0 && available >= maxWidth)
        available = maxWidth;
    const int vertical = surface.height() - shadow - top - bottom;
    if (available <= 0 || vertical <= 0)
        return {};
    // The smaller of the two ratios makes the picture fit both ways; the 1.0 keeps a small picture
    // at its own size instead of enlarging it.
    const double s =
        std::min({double(vertical) / picture.height(), double(available) / picture.width(), 1.0});
    const int w = int(std::lround(picture.width() * s));
    const int h = int(std::lround(picture.height() * s));
    int y = top + (vertical - h) / 2;
    if (y < 0)
        y = top;
    return QRect(surface.width() - shadow - right - w, y, w, h);
}

// Evaluated on each call, so a changed override takes effect the next time pictures are loaded.
// Without one, the folder is looked for beside the executable, whatever the current directory is.
QString ThemeFolder() {
    if (!themeFolderOverride().isEmpty())
        return themeFolderOverride();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Themes/Ivory Day"));
}

// An empty string brings back the default folder. Pictures already on screen stay until
// ApplyThemeImages runs again.
void SetThemeFolder(const QString& folder) {
    themeFolderOverride() = folder;
}

// Puts seven sizes into one icon, each made separately: scaled from the theme's app.png, or drawn
// as a letter on a rounded square when that picture cannot be loaded. The drawing needs a running
// GUI application because it uses fonts and pixmaps.
QIcon ApplicationIcon() {
    QImage picture(QDir(ThemeFolder()).filePath(QStringLiteral("Icons/app.png")));
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QImage image;
        if (!picture.isNull()) {
            // Proportions are kept, so a picture that is not square gives a smaller pixmap: 512 x
            // 256 at size 64 becomes 64 x 32.
            image = picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        } else {
            // A new QImage has undefined pixels; without the transparent fill the area outside the
            // rounded square would show garbage.
            image = QImage(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setRenderHint(QPainter::TextAntialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xE7, 0x7E, 0x23));
            const qreal inset = size / 25.0;
            p.drawRoundedRect(QRectF(inset, inset, size - 2 * inset, size - 2 * inset), size / 4.0,
                              size / 4.0);
            QFont font(QStringLiteral("Georgia"));
            font.setBold(true);
            // Multiplying before dividing keeps the integer arithmetic meaningful: 16 * 7 / 10 =
            // 11 and 256 * 7 / 10 = 179.
            font.setPixelSize(std::max(8, size * 7 / 10));
            p.setFont(font);
            p.setPen(QColor(0xFF, 0xFF, 0xFF));
            p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("К"));
        }
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// ---------------------------------------------------------------------------------------------------------------

TFluentPanel::TFluentPanel(QWidget* parent) : QWidget(parent) {
    resize(160, 80);
    SetWidgetTag(this, StyleTag::SelfStyled);
    // Promises Qt that every pixel gets painted, so Qt does not erase the widget first. paintEvent
    // keeps the promise by filling the whole rectangle before anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Hover is followed through the enter and leave events, so Qt's own hover repainting is not
    // needed.
    setAttribute(Qt::WA_Hover, false);
    setFocusPolicy(Qt::NoFocus);
}

// Generates setters that repaint only when the value really changes. That matters because the
// theme colours are assigned again on every activation of the window.
#define FLUENT_SETTER(name, field, type)                                                                     \
    void TFluentPanel::name(type v) {                                                                        \
        if (field == v)                                                                                      \
            return;                                                                                          \
        field = v;                                                                                           \
        update();                                                                                            \
    }
FLUENT_SETTER(setFillColor, FFillColor, const QColor&)
FLUENT_SETTER(setBorderColor, FBorderColor, const QColor&)
FLUENT_SETTER(setHoverColor, FHoverColor, const QColor&)
FLUENT_SETTER(setPressedColor, FPressedColor, const QColor&)
FLUENT_SETTER(setShadowColor, FShadowColor, const QColor&)
FLUENT_SETTER(setAccentColor, FAccentColor, const QColor&)
FLUENT_SETTER(setCornerRadius, FCornerRadius, int)
FLUENT_SETTER(setShadowSize, FShadowSize, int)
FLUENT_SETTER(setSelected, FSelected, bool)
#undef FLUENT_SETTER

void TFluentPanel::setInteractive(bool on) {
    // A surface that is not interactive leaves the Tab chain and drops a hot or pressed state, so
    // it cannot reappear highlighted when it is made interactive again. Tab focus alone means that
    // a mouse click does not move the focus here.
    FInteractive = on;
    setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
    if (!on)
        setState(ssNormal);
}

// The body colour for the present state. Child surfaces read it through backgroundColor, so their
// corners match a parent that is itself hot or pressed.
QColor TFluentPanel::currentColor() const {
    if (FInteractive && FState == ssHot)
        return FHoverColor;
    if (FInteractive && FState == ssPressed)
        return FPressedColor;
    return FFillColor;
}

// Finds the colour lying behind the rounded corners and the shadow. A surface on another surface,
// such as a service tile on the sidebar, takes that one's current colour; windows and panels are
// asked through PanelColour, and other parents through their palette.
QColor TFluentPanel::backgroundColor() const {
    const QWidget* parent = parentWidget();
    if (auto* surface = qobject_cast<const TFluentPanel*>(parent))
        return surface->currentColor();
    if (parent && (parent->isWindow() || IsPanelWidget(parent)))
        return PanelColour(parent);
    return parent ? parent->palette().color(QPalette::Window) : StylePalette().WindowBackground;
}

void TFluentPanel::setState(TSurfaceState s) {
    if (FState == s)
        return;
    FState = s;
    update();
    // Child surfaces paint their corners in this surface's colour.
    for (auto* child : findChildren<TFluentPanel*>(Qt::FindDirectChildrenOnly))
        child->update();
}

// Paints from back to front: the background, the shadow layers, the body, the selection bar and
// the focus ring. Changing the order would cover one with another.
void TFluentPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor background = backgroundColor();
    p.fillRect(rect(), background);
    p.setRenderHint(QPainter::Antialiasing, true);
    const int s = std::max(0, FShadowSize);
    // The body leaves a strip as wide as the shadow at the right and bottom; the layers below are
    // shifted into it.
    const QRect body(0, 0, width() - s - 1, height() - s - 1);
    // Radii are diameters of the rounding ellipse, as the kit's card panels draw them.
    for (int d = s; d >= 1; --d) {
        // The percentage is the share of background, so the outer layers are fainter: d = 1 gives
        // 47, d = 4 gives 83, and d = 5 gives 95, cut to 92. The loop runs from the outermost
        // layer inwards so that the stronger ones stay on top.
        const QColor c = BlendColor(FShadowColor, background, std::clamp(12 * d + 35, 0, 92));
        DrawRoundBox(&p, body.translated(d, d), FCornerRadius + d, QColor(), c);
    }
    DrawRoundBox(&p, body, FCornerRadius, FBorderColor, currentColor());
    // QRect built from two points includes both, so the accent bar is 6 pixels wide, from 10 to 15
    // inside the left edge.
    if (FSelected)
        DrawRoundBox(
            &p,
            QRect(QPoint(body.left() + 10, body.top() + 10), QPoint(body.left() + 15, body.bottom() - 10)), 6,
            QColor(), FAccentColor);
    if (hasFocus() && FKeyboardFocus) {
        // Where the keyboard is: a ring a little inside the body.
        DrawRoundBox(&p, body.adjusted(3, 3, -3, -3), std::max(0, FCornerRadius - 6),
                     QColor(0x10, 0x6E, 0xBE), QColor());
    }
}

void TFluentPanel::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    if (FInteractive)
        setState(ssHot);
}

void TFluentPanel::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    if (FInteractive)
        setState(ssNormal);
}

// The press is accepted so that it does not travel on to a parent surface. Other buttons and
// surfaces that are not interactive get the default handling.
void TFluentPanel::mousePressEvent(QMouseEvent* e) {
    if (FInteractive && e->button() == Qt::LeftButton) {
        setState(ssPressed);
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}

void TFluentPanel::mouseReleaseEvent(QMouseEvent* e) {
    if (FInteractive && e->button() == Qt::LeftButton) {
        // Has to be read before setState replaces the state. It ties the click to a press that
        // began on this surface.
        const bool wasPressed = FState == ssPressed;
        // Letting go outside the surface cancels the click, as with an ordinary button.
        const bool inside = rect().contains(e->position().toPoint());
        setState(inside ? ssHot : ssNormal);
        e->accept();
        // Emitted last because the handler may open a window or a modal warning; by then the state
        // and the event are already settled.
        if (wasPressed && inside)
            emit clicked();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

// The keyboard emits the same signal as the mouse, so both go through the same connected handler
// and permission check.
void TFluentPanel::keyPressEvent(QKeyEvent* e) {
    if (FInteractive &&
        (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
        e->accept();
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TFluentPanel::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // The ring marks where Tab led; the focus a window hands out on activation shows nothing.
    FKeyboardFocus = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
    update();
}

// FKeyboardFocus can keep its value here: the ring also requires hasFocus(), and the next
// focusInEvent sets the flag anew.
void TFluentPanel::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

// ---------------------------------------------------------------------------------------------------------------

TPictureBox::TPictureBox(QWidget* parent) : QWidget(parent) {
    SetWidgetTag(this, StyleTag::SelfStyled);
    // Mouse events pass through to the surface underneath, so a click on an icon counts as a click
    // on its tile.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// A null image is allowed and makes the box fall back to its monogram.
void TPictureBox::setPicture(const QImage& image) {
    FPicture = image;
    update();
}

// The monogram is stored independently of the picture, so it comes back by itself if the picture
// file disappears later.
void TPictureBox::setMonogram(const QString& letter, const QColor& tint, const QColor& ink) {
    FLetter = letter;
    FTint = tint;
    FInk = ink;
    update();
}

void TPictureBox::setDimmed(bool on) {
    FDimmed = on;
    update();
}

// A picture is stretched over the whole box without keeping its proportions; whoever sets the
// geometry has to provide a matching shape, as FitPictureAtRight does. Without a picture the
// monogram is drawn, and without a letter nothing is.
void TPictureBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Set before either branch so that pictures and monograms fade alike.
    if (FDimmed)
        p.setOpacity(0.45);
    if (!FPicture.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(rect(), FPicture);
        return;
    }
    if (FLetter.isEmpty())
        return;
    p.setRenderHint(QPainter::Antialiasing, true);
    // The monogram uses the largest centred square. For a side of 72, the tile is inset by 4.32,
    // its corners have a radius of 17.28 and the letter is int(30.24) = 30 pixels high.
    const qreal side = std::min(width(), height());
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    const QRectF tile = box.adjusted(side * 0.06, side * 0.06, -side * 0.06, -side * 0.06);
    QPainterPath path;
    path.addRoundedRect(tile, side * 0.24, side * 0.24);
    p.fillPath(path, FTint);
    QFont f(QStringLiteral("Georgia"));
    f.setBold(true);
    f.setPixelSize(std::max(8, int(side * 0.42)));
    p.setFont(f);
    p.setPen(FInk);
    p.drawText(tile, Qt::AlignCenter, FLetter);
}

// Holds a drawing function and runs it on every repaint, so whatever the function captures has to
// live as long as this widget. An empty function paints nothing.
TPaintBox::TPaintBox(QWidget* parent, Painter painter) : QWidget(parent), FPainter(std::move(painter)) {
    SetWidgetTag(this, StyleTag::SelfStyled);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TPaintBox::paintEvent(QPaintEvent*) {
    if (!FPainter)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    FPainter(p, rect());
}

// Values are heights in pixels above a baseline 10 pixels from the bottom and are not scaled to
// the box. In a 178 x 80 box, six values give a step of 160 / 5 = 32; a first value of 8 lands at
// (8, 62) and a last value of 34 at (168, 36). The 18 pixels held back leave room for the round
// marker at the end.
void DrawSparkline(QPainter& p, const QRect& box, const std::vector<int>& values, const QColor& light,
                   const QColor& dark) {
    // A line needs two points; a single value would make n zero and leave the step undefined.
    if (values.size() < 2)
        return;
    const int n = int(values.size()) - 1;
    const double step = double(box.width() - 18) / n;
    const int bottom = box.height();
    auto point = [&](int k) {
        return QPointF(std::lround(k * step) + 8 + box.left(), box.top() + bottom - values[k] - 10);
    };
    // The whole light line is drawn first and the narrower dark one over it, so the light colour
    // remains as an edge on both sides.
    for (const auto& [colour, width] : {std::pair{light, 6}, std::pair{dark, 3}}) {
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (int k = 0; k < n; ++k)
            p.drawLine(point(k), point(k + 1));
    }
    p.setPen(QPen(dark, 2));
    p.setBrush(Qt::white);
    p.drawEllipse(point(n), 7, 7);
}

void DrawHeroArt(QPainter& p, const QRect& box) {
    p.setBrush(Qt::NoBrush);
    const QPointF centre(box.right() - 40, box.bottom() + 18);
    for (int i = 0; i < 3; ++i) {
        // Going inwards, the three arcs have radii 110, 84 and 58, pens 3, 4 and 5 wide, and 35,
        // 47 and 59 percent of white mixed in.
        p.setPen(
            QPen(BlendColor(rgb(0xFFC491), rgb(0xFFFFFF), 35 + 12 * i), 3 + i, Qt::SolidLine, Qt::RoundCap));
        const double r = 110 - 26 * i;
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock: a start of
        // 90 and a span of 90 give the upper left quarter of the circle.
        p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 90 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0xF8AC56));
    p.drawEllipse(QPointF(box.right() - 22, box.top() + 20), 6, 6);
    p.drawEllipse(QPointF(box.right() - 46, box.top() + 38), 4, 4);
    p.drawEllipse(QPointF(box.right() - 16, box.top() + 52), 3, 3);
}

// ---------------------------------------------------------------------------------------------------------------

QWidget* CreateSaleWindow() {
    // The caller receives a window without a parent and is responsible for it; the result is null
    // while there is no data module.
    return DataModule1() ? new TFmSale(*DataModule1()) : nullptr;
}

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) {
    FormCreate();
}

// Pointers to windows that are already gone are null, and deleting null does nothing, so no check
// is needed.
TFormMain::~TFormMain() {
    // Section windows have no owner window: take the ones still open with the dashboard.
    for (QPointer<QWidget>* ref : SectionReferences())
        delete ref->data();
}

// The one list behind both closeEvent and the destructor; a new section window has to be added
// here, or it would stay open after the dashboard. Its order is the order in which the windows are
// asked to close.
std::vector<QPointer<QWidget>*> TFormMain::SectionReferences() {
    return {&FProducts,   &FIngredients, &FEmployees, &FCustomers, &FSell,        &FPurchase,
            &FProduction, &FHistory,     &FReports,   &FTheme,     &FAppSettings, &FAbout};
}

void TFormMain::FormCreate() {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Главное меню"));
    setWindowIcon(QApplication::windowIcon());
    // At the minimum width of 1175 the cards come out 423 wide, just above the 390 and 420 from
    // which they use their wide captions. The lowest tiles end at 706, so they fit into the height
    // of 780.
    setMinimumSize(1175, 780);
    resize(1260, 800);
    CentreWindowOnScreen(this);

    PanelButtons = new QWidget(this);
    PanelButtons->setObjectName(QStringLiteral("PanelButtons"));
    SetWidgetTag(PanelButtons, StyleTag::WindowPanel);
    PanelButtons->setAutoFillBackground(true);
    setCentralWidget(PanelButtons);
    ApplyFormStyle(this);
    // Has to come before ApplyThemeImages, which uses the surfaces without testing them, and
    // before the event filter, whose layout pass needs all of them.
    BuildSurfaces();
    ApplyThemeImages();
    PanelButtons->installEventFilter(this);
    LayoutDashboard();
}

// Hover and pressed colours are derived from the fill once, here: white gives (247, 249, 253) for
// hover and (241, 245, 250) for pressed. A later setFillColor does not change them. The parent
// owns the surface.
TFluentPanel* TFormMain::CreateSurface(QWidget* parent, const QColor& fill, bool interactive) {
    auto* s = new TFluentPanel(parent);
    s->setFillColor(fill);
    s->setInteractive(interactive);
    s->setBorderColor(rgb(0xE2E8F0));
    s->setHoverColor(BlendColor(fill, rgb(0xEFF4FA), 55));
    s->setPressedColor(BlendColor(fill, rgb(0xE7EDF6), 60));
    s->setShadowColor(rgb(0xE8EDF4));
    s->setCornerRadius(18);
    s->setShadowSize(4);
    if (interactive)
        s->setCursor(Qt::PointingHandCursor);
    return s;
}

QLabel* TFormMain::CreateLabel(QWidget* parent, const QString& text, const QString& family, int size,
                               bool bold, const QColor& colour) {
    auto* l = new QLabel(text, parent);
    QFont f(family, size, bold ? QFont::Bold : QFont::Normal);
    f.setStyleStrategy(QFont::PreferAntialias);
    l->setFont(f);
    l->setAutoFillBackground(false);
    // Lets clicks on the text reach the tile below.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    SetWidgetTag(l, StyleTag::SelfStyled);
    setLabelColour(l, colour);
    return l;
}

// Creates every widget once, without positions; LayoutDashboard supplies those. Each surface gets
// its children before GateSurface is called, because that call walks over the children present at
// the time.
void TFormMain::BuildSurfaces() {
    const QString segoe = QStringLiteral("Segoe UI");
    const QString georgia = QStringLiteral("Georgia");
    const QColor white(0xFF, 0xFF, 0xFF);

    FSidebar = CreateSurface(PanelButtons, white, false);
    FSidebar->setObjectName(QStringLiteral("FSidebar"));
    FSidebar->setShadowSize(0);
    FSidebar->setCornerRadius(0);
    FSidebar->setBorderColor(rgb(0xEBEFF5));
    FSidebarAccent = new QWidget(FSidebar);
    FSidebarAccent->setObjectName(QStringLiteral("FSidebarAccent"));
    FSidebarAccent->hide();

    FHero = CreateSurface(PanelButtons, white, false);
    FHero->setObjectName(QStringLiteral("FHero"));
    FHero->setCornerRadius(22);
    FHero->setShadowSize(5);
    FHeroArtImage = new TPictureBox(FHero);
    FHeroArtImage->setObjectName(QStringLiteral("FHeroArtImage"));
    FHeroArt = new TPaintBox(FHero, [](QPainter& p, const QRect& r) { DrawHeroArt(p, r); });
    FHeroArt->setObjectName(QStringLiteral("FHeroArt"));
    FHeroTitle =
        CreateLabel(FHero, QStringLiteral("Крамбель — панель управления"), georgia, 24, true, rgb(0x43271D));
    FHeroTitle->setObjectName(QStringLiteral("FHeroTitle"));
    FHeroSubTitle = CreateLabel(
        FHero, QStringLiteral("Ваш бизнес под контролем. Данные, аналитика и управление в одном месте."),
        segoe, 11, false, rgb(0x52463D));
    FHeroSubTitle->setObjectName(QStringLiteral("FHeroSubTitle"));

    // The members are references to the form's pointers, so one loop can create both cards and
    // store the widgets straight into the form's fields.
    struct Stat {
        TFluentPanel*& card;
        TPictureBox*& icon;
        TPictureBox*& picture;
        TPaintBox*& spark;
        QLabel*& value;
        QLabel*& caption;
        const char* name;
        const char* captionText;
        unsigned valueColour, captionColour, light, dark;
        std::vector<int> points;
    };
    // The values must follow the field order of Stat. The points are fixed drawing heights and do
    // not come from the queries.
    Stat stats[2] = {
        {FStatBalance,
         FStatBalanceIcon,
         FStatBalanceCardImage,
         FStatBalanceSpark,
         FBalanceValue,
         FStatBalanceSub,
         "Balance",
         "Баланс компании",
         0x119237,
         0x16A34A,
         0xD2F3D8,
         0x249844,
         {8, 10, 16, 12, 24, 34}},
        {FStatDebt,
         FStatDebtIcon,
         FStatDebtCardImage,
         FStatDebtSpark,
         FDebtValue,
         FStatDebtSub,
         "Debt",
         "Задолженность клиентов",
         0xF17C20,
         0xCA8A04,
         0xFFE7D0,
         0xF17C20,
         {9, 21, 12, 26, 40}},
    };
    for (Stat& s : stats) {
        const QString name = QString::fromLatin1(s.name);
        s.card = CreateSurface(PanelButtons, white, true);
        s.card->setObjectName(QStringLiteral("FStat") + name);
        s.card->setCornerRadius(22);
        s.card->setShadowSize(5);
        s.picture = new TPictureBox(s.card);
        s.picture->setObjectName(QStringLiteral("FStat%1CardImage").arg(name));
        const QColor light = rgb(s.light), dark = rgb(s.dark);
        // Points and colours are captured by value because the stats array ends with this
        // function, while the paint box goes on drawing from them.
        s.spark = new TPaintBox(s.card, [points = s.points, light, dark](QPainter& p, const QRect& r) {
            DrawSparkline(p, r, points, light, dark);
        });
        s.spark->setObjectName(QStringLiteral("FStat%1Spark").arg(name));
        s.icon = new TPictureBox(s.card);
        s.icon->setObjectName(QStringLiteral("FStat%1Icon").arg(name));
        // A placeholder until RefreshDashboard sets the queried figure.
        s.value = CreateLabel(s.card, QStringLiteral("0,00"), georgia, 22, true, rgb(s.valueColour));
        s.value->setObjectName(QStringLiteral("F%1Value").arg(name));
        s.value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        s.caption =
            CreateLabel(s.card, QString::fromUtf8(s.captionText), segoe, 11, true, rgb(s.captionColour));
        s.caption->setObjectName(QStringLiteral("FStat%1Sub").arg(name));
    }
    // The monograms have to be set before pictures are loaded, since LoadPicture hides a box that
    // has neither.
    FStatBalanceIcon->setMonogram(QStringLiteral("₽"), rgb(0xDDF3E3), rgb(0x2E9E55));
    FStatDebtIcon->setMonogram(QStringLiteral("₽"), rgb(0xFFE9D6), rgb(0xF17C20));
    // The balance card opens the history and the debt card opens the customers, under the same
    // permissions as the corresponding tiles.
    GateSurface(FStatBalance, QStringLiteral("history.open"), FStatBalanceSub->text(),
                &TFormMain::btnHistoryClick);
    GateSurface(FStatDebt, QStringLiteral("customers.open"), FStatDebtSub->text(),
                &TFormMain::btnCustomersClick);

    FQuickTitle =
        CreateLabel(PanelButtons, QStringLiteral("Быстрые действия"), georgia, 17, true, rgb(0x3A241C));
    FQuickTitle->setObjectName(QStringLiteral("FQuickTitle"));
    for (int i = 0; i < 7; ++i) {
        const TTileDef& d = actionTiles()[i];
        const QString title = QString::fromUtf8(d.title);
        auto* tile = CreateSurface(PanelButtons, white, true);
        tile->setObjectName(QStringLiteral("FActionTile%1").arg(i));
        tile->setCornerRadius(22);
        tile->setShadowSize(5);
        FActionTiles[i] = tile;
        FActionIcons[i] = new TPictureBox(tile);
        FActionIcons[i]->setObjectName(QStringLiteral("FActionIcon%1").arg(i));
        FActionIcons[i]->setMonogram(title.left(1), rgb(d.tint), rgb(d.ink));
        FActionTitles[i] = CreateLabel(tile, title, georgia, i == 0 ? 16 : 14, true, rgb(0x3F271E));
        FActionTitles[i]->setObjectName(QStringLiteral("FActionTitle%1").arg(i));
        FActionSubs[i] = CreateLabel(tile, QString::fromUtf8(d.sub), segoe, 9, false, rgb(0x584C42));
        FActionSubs[i]->setObjectName(QStringLiteral("FActionSub%1").arg(i));
        // The first tile has a centred two-line title and a second picture instead of an arrow. So
        // it has no arrow label and the others have no badge, and LayoutDashboard must branch on
        // index 0 in the same way.
        if (i == 0) {
            FActionTitles[i]->setAlignment(Qt::AlignCenter);
            FActionTitles[i]->setWordWrap(true);
            FActionSubs[i]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            FActionBadges[i] = new TPictureBox(tile);
            FActionBadges[i]->setObjectName(QStringLiteral("FActionBadge0"));
        } else {
            FActionTitles[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            FActionSubs[i]->setWordWrap(true);
            FActionSubs[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            FActionArrows[i] = CreateLabel(tile, QStringLiteral("›"), segoe, 22, true, rgb(0x3F2F27));
            FActionArrows[i]->setObjectName(QStringLiteral("FActionArrow%1").arg(i));
            FActionArrows[i]->setAlignment(Qt::AlignCenter);
        }
        GateSurface(tile, QString::fromLatin1(d.code), title, d.handler);
    }

    FSystemTitle =
        CreateLabel(FSidebar, QStringLiteral("Аналитика и сервис"), georgia, 14, true, rgb(0x3A241C));
    FSystemTitle->setObjectName(QStringLiteral("FSystemTitle"));
    for (int i = 0; i < 5; ++i) {
        const TTileDef& d = serviceTiles()[i];
        const QString title = QString::fromUtf8(d.title);
        // Being children of the sidebar, these tiles have coordinates relative to it and paint
        // their corners in its colour.
        auto* tile = CreateSurface(FSidebar, white, true);
        tile->setObjectName(QStringLiteral("FServiceTile%1").arg(i));
        tile->setCornerRadius(20);
        tile->setShadowSize(5);
        FServiceTiles[i] = tile;
        FServiceIcons[i] = new TPictureBox(tile);
        FServiceIcons[i]->setObjectName(QStringLiteral("FServiceIcon%1").arg(i));
        FServiceIcons[i]->setMonogram(title.left(1), rgb(d.tint), rgb(d.ink));
        FServiceTitles[i] = CreateLabel(tile, title, georgia, 13, true, rgb(0x3F271E));
        FServiceTitles[i]->setObjectName(QStringLiteral("FServiceTitle%1").arg(i));
        FServiceTitles[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        FServiceSubs[i] = CreateLabel(tile, QString::fromUtf8(d.sub), segoe, 9, false, rgb(0x584C42));
        FServiceSubs[i]->setObjectName(QStringLiteral("FServiceSub%1").arg(i));
        FServiceSubs[i]->setWordWrap(true);
        FServiceSubs[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        GateSurface(tile, QString::fromLatin1(d.code), title, d.handler);
    }

    // The keyboard walks the sidebar first, then the cards and the quick tiles in reading order.
    QWidget* previous = nullptr;
    // setTabOrder links two widgets at a time, so the previous one is remembered; the first has no
    // predecessor and only starts the chain.
    auto chain = [&previous](QWidget* w) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    };
    for (auto* t : FServiceTiles)
        chain(t);
    chain(FStatBalance);
    chain(FStatDebt);
    // Tile 4 comes before tile 3 because LayoutDashboard puts 4 on the left of the second row and
    // 3 on the right.
    for (int i : {0, 1, 2, 4, 3, 5, 6})
        chain(FActionTiles[i]);
}

// Decides the look and the click target from the permission as it stands at building time; a later
// change of rights does not repaint the surface. The handlers therefore check again through
// Permitted. Call it once per surface, after the children exist, as each call adds another
// connection.
void TFormMain::GateSurface(TFluentPanel* surface, const QString& code, const QString& title,
                            void (TFormMain::*handler)()) {
    // The first quick tile becomes "Продажа Возврат" for assistive technology, while the hint
    // keeps the line break.
    const QString plainTitle = QString(title).replace(QLatin1Char('\n'), QLatin1Char(' '));
    surface->setAccessibleName(plainTitle);
    QString hint = title;
    const bool allowed = HasPermission(code);
    if (allowed) {
        connect(surface, &TFluentPanel::clicked, this, handler);
    } else {
        // Greyed, still answering the mouse: a click explains why nothing opens.
        surface->setFillColor(rgb(0xF5F7FA));
        surface->setHoverColor(rgb(0xF5F7FA));
        surface->setPressedColor(rgb(0xEFF2F6));
        surface->setBorderColor(rgb(0xE2E8F0));
        surface->setShadowColor(rgb(0xEEF1F6));
        surface->setAccentColor(rgb(0x9CA3AF));
        for (QLabel* l : surface->findChildren<QLabel*>())
            setLabelColour(l, rgb(0x94A3B8));
        for (TPictureBox* b : surface->findChildren<TPictureBox*>())
            b->setDimmed(true);
        hint = kNoRightsHint + title;
        connect(surface, &TFluentPanel::clicked, this, [] { ShowWarning(kNoRightsWarning); });
    }
    surface->setToolTip(hint);
    surface->setAccessibleDescription(hint);
    surface->setCursor(Qt::PointingHandCursor);
    for (QWidget* child : surface->findChildren<QWidget*>()) {
        child->setToolTip(hint);
        child->setCursor(Qt::PointingHandCursor);
    }
    // Read by ApplyThemeImages, which would otherwise paint the theme colours over a greyed card.
    surface->setProperty("greyed", !allowed);
}

// Warns the user itself when it refuses, so callers simply return. Having it in every handler
// protects the section however the handler is reached, not just through a tile.
bool TFormMain::Permitted(const QString& code) {
    if (HasPermission(code))
        return true;
    ShowWarning(kNoRightsWarning);
    return false;
}

// Keeps at most one window per reference. The QPointer turns null when the window is deleted after
// closing, so the next call builds a new one; while it lives, the same window is brought forward
// with its contents.
void TFormMain::ShowChildWindow(const std::function<QWidget*()>& create, QPointer<QWidget>& reference) {
    if (!reference) {
        // A factory may return null, for example without a data module; then the reference stays
        // empty and the next click tries again.
        QWidget* w = create ? create() : nullptr;
        if (!w)
            return;
        w->setWindowIcon(QApplication::windowIcon());
        ApplyFormStyle(w);
        // Closing must delete the window, or the reference would never empty and the old instance
        // would be shown again.
        w->setAttribute(Qt::WA_DeleteOnClose);
        reference = w;
    }
    QWidget* w = reference;
    // Only the minimised flag is removed, so a window that was maximised before comes back
    // maximised.
    if (w->isMinimized())
        w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (w->isHidden())
        w->show();
    w->raise();
    w->activateWindow();
}

void TFormMain::btnSellClick() {
    if (Permitted(QStringLiteral("sale.open")))
        ShowChildWindow(&CreateSaleWindow, FSell);
}

void TFormMain::btnProductionClick() {
    // This window takes the data module by reference, so it cannot go through sectionWindow, which
    // calls a constructor without arguments.
    if (Permitted(QStringLiteral("production.open")))
        ShowChildWindow(
            []() -> QWidget* { return DataModule1() ? new TFmProduction(*DataModule1()) : nullptr; },
            FProduction);
}

void TFormMain::btnPurchaseClick() {
    if (Permitted(QStringLiteral("purchase.open")))
        ShowChildWindow(sectionWindow<TFmPurchase>, FPurchase);
}

void TFormMain::btnIngredientsClick() {
    if (Permitted(QStringLiteral("ingredients.open")))
        ShowChildWindow(sectionWindow<TFmIngredients>, FIngredients);
}

void TFormMain::btnProductsClick() {
    if (Permitted(QStringLiteral("products.open")))
        ShowChildWindow(sectionWindow<TFmProducts>, FProducts);
}

void TFormMain::btnEmployeesClick() {
    if (Permitted(QStringLiteral("employees.open")))
        ShowChildWindow(sectionWindow<TFmEmployees>, FEmployees);
}

void TFormMain::btnCustomersClick() {
    if (Permitted(QStringLiteral("customers.open")))
        ShowChildWindow(sectionWindow<TFmCustomers>, FCustomers);
}

void TFormMain::btnHistoryClick() {
    if (!Permitted(QStringLiteral("history.open")))
        return;
    // An open history is brought forward with what was posted meanwhile; a new one reads when shown.
    const bool wasOpen = !FHistory.isNull();
    ShowChildWindow(sectionWindow<TFmHistory>, FHistory);
    // The cast also covers a null pointer, which is what remains when no window could be created.
    if (auto* history = qobject_cast<TFmHistory*>(FHistory.data()); history && wasOpen)
        history->RefreshKeepingPlace();
}

void TFormMain::btnReportsClick() {
    if (Permitted(QStringLiteral("reports.open")))
        ShowChildWindow(
            []() -> QWidget* { return DataModule1() ? new TFmReports(*DataModule1()) : nullptr; }, FReports);
}

void TFormMain::btnThemeClick() {
    // This window is built without asking for the data module, so it opens even when there is
    // none; the settings and the about window work the same way.
    if (Permitted(QStringLiteral("theme.open")))
        ShowChildWindow([] { return new TFmSettings; }, FTheme);
}

void TFormMain::btnSettingsClick() {
    if (Permitted(QStringLiteral("settings.open")))
        ShowChildWindow([] { return new TFmAppSettings; }, FAppSettings);
}

void TFormMain::btnAboutClick() {
    if (Permitted(QStringLiteral("about.open")))
        ShowChildWindow([] { return new TFmAbout; }, FAbout);
}

// Without a data module both figures are shown as zero. It is safe to call repeatedly, since each
// call reads the queries again.
void TFormMain::RefreshDashboard() {
    double balance = 0, debt = 0;
    if (TDataModule1* dm = DataModule1()) {
        balance = dashboardNumber(dm->qryAdminBalance, QStringLiteral("Balance"));
        debt = dashboardNumber(dm->qryCustomersDebt, QStringLiteral("Debt"));
    }
    const QString picture = QStringLiteral("0.00");
    FBalanceValue->setText(Fmt::formatFloat(balance, picture));
    FDebtValue->setText(Fmt::formatFloat(debt, picture));
    // The figures' text width decides where the sparklines start, so new figures need a new
    // layout.
    LayoutDashboard();
}

// Keeps decoded pictures by absolute path, because the theme is applied again on every activation.
// A missing file passes a null image on, which brings up the monogram.
void TFormMain::LoadPicture(TPictureBox* box, const QString& file) {
    const QFileInfo info(QDir(ThemeFolder()).filePath(file));
    QImage image;
    if (info.isFile()) {
        TLoadedPicture& cached = FPictureCache[info.absoluteFilePath()];
        const qint64 modified = info.lastModified().toMSecsSinceEpoch();
        // A different size or modification time means that the file was replaced. A file that
        // cannot be decoded is remembered as a null image too and is not tried again until it
        // changes.
        if (cached.size != info.size() || cached.modified != modified) {
            cached.image = QImage(info.absoluteFilePath());
            cached.size = info.size();
            cached.modified = modified;
        }
        image = cached.image;
    }
    box->setPicture(image);
    // A box with neither picture nor monogram is hidden; ApplyThemeImages relies on this to decide
    // whether the drawn art takes its place.
    box->setVisible(!image.isNull() || box->hasMonogram());
}

// Runs at construction, on every show and on every activation, so it must stay repeatable: it sets
// colours, reloads pictures and creates no widgets.
void TFormMain::ApplyThemeImages() {
    QPalette pal = PanelButtons->palette();
    pal.setColor(QPalette::Window, rgb(0xF8F4EF));
    PanelButtons->setPalette(pal);
    FSidebar->setFillColor(rgb(0xFAF7F3));
    FSidebar->setBorderColor(rgb(0xECE4DC));
    for (TFluentPanel* s : {FHero, FStatBalance, FStatDebt}) {
        if (s->property("greyed").toBool())
            continue; // greyed cards keep the greyed look
        s->setFillColor(rgb(0xFFFDFA));
        s->setBorderColor(rgb(0xECE4DC));
        s->setShadowColor(rgb(0xEAE1D8));
    }

    LoadPicture(FHeroArtImage, QStringLiteral("Hero/hero.png"));
    LoadPicture(FStatBalanceCardImage, QStringLiteral("Cards/balance.png"));
    LoadPicture(FStatDebtCardImage, QStringLiteral("Cards/debt.png"));
    LoadPicture(FStatBalanceIcon, QStringLiteral("Icons/balance.png"));
    LoadPicture(FStatDebtIcon, QStringLiteral("Icons/debt.png"));
    for (int i = 0; i < 5; ++i)
        LoadPicture(FServiceIcons[i], QStringLiteral("Icons/") + QString::fromLatin1(serviceTiles()[i].icon));
    for (int i = 0; i < 7; ++i)
        LoadPicture(FActionIcons[i], QStringLiteral("Icons/") + QString::fromLatin1(actionTiles()[i].icon));
    // The badge has no monogram, so it disappears when its picture is missing.
    LoadPicture(FActionBadges[0], QStringLiteral("Icons/return.png"));

    // isHidden reports the explicit hide made by LoadPicture. isVisible would not do, because it
    // is false for every child until the window itself is shown.
    FHeroArt->setVisible(FHeroArtImage->isHidden());
    FStatBalanceSpark->setVisible(FStatBalanceCardImage->isHidden());
    FStatDebtSpark->setVisible(FStatDebtCardImage->isHidden());
    // Picture sizes enter the geometry, so a replaced file can change the rectangles.
    LayoutDashboard();
}

// Computes every position from the panel's size and can be run at any time once the surfaces
// exist. At a width of 1260 the content runs from 292, which is the 272 of the sidebar plus a
// margin of 20, to 1240.
void TFormMain::LayoutDashboard() {
    if (!PanelButtons || !FSidebar)
        return;
    const int W = PanelButtons->width();
    const int H = PanelButtons->height();

    FSidebar->setGeometry(0, 0, 272, H);
    FSystemTitle->setGeometry(20, 116, 232, 34);
    // The tiles are 96 high and 112 apart, leaving 16 between them; the last one ends at 162 + 448
    // + 96 = 706, level with the bottom row of quick tiles.
    for (int i = 0; i < 5; ++i) {
        TFluentPanel* t = FServiceTiles[i];
        t->setGeometry(18, 162 + 112 * i, 236, 96);
        FServiceIcons[i]->setGeometry(14, 24, 38, 38);
        FServiceTitles[i]->setGeometry(64, 12, t->width() - 78, 30);
        // Comes after setGeometry because the fitting measures against the label's new width.
        fitTitle(FServiceTitles[i], 13);
        FServiceSubs[i]->setGeometry(64, 42, t->width() - 78, 56);
    }

    FHero->setGeometry(292, 20, W - 312, 126);
    const int hw = FHero->width();
    FHeroTitle->setGeometry(34, 24, hw - 68, 44);
    FHeroSubTitle->setGeometry(34, 74, hw - 68, 24);
    FHeroArt->setGeometry(hw - 280, 10, 248, FHero->height() - 20);
    // The picture may take half of the banner's body but no more than 620: for a banner 948 wide
    // with shadow 5 the limit is 943 / 2 = 471.
    FHeroArtImage->setGeometry(FitPictureAtRight(FHero->size(), FHero->shadowSize(),
                                                 FHeroArtImage->picture().size(),
                                                 std::min(620, (hw - FHero->shadowSize()) / 2), 8, 8, 10));

    // 328 is the left edge 292, the right margin 20 and a gap of 16. At 1260 each card is 466
    // wide; the second starts at 774 and ends at 1240.
    const int B = (W - 328) / 2;
    FStatBalance->setGeometry(292, 162, B, 104);
    FStatDebt->setGeometry(B + 308, 162, B, 104);
    struct Card {
        TFluentPanel* card;
        TPictureBox* picture;
        TPictureBox* icon;
        TPaintBox* spark;
        QLabel* value;
        QLabel* caption;
        int wideFrom, narrowWidth;
    };
    for (const Card& c : {Card{FStatBalance, FStatBalanceCardImage, FStatBalanceIcon, FStatBalanceSpark,
                               FBalanceValue, FStatBalanceSub, 390, 250},
                          Card{FStatDebt, FStatDebtCardImage, FStatDebtIcon, FStatDebtSpark, FDebtValue,
                               FStatDebtSub, 420, 280}}) {
        const int shadow = c.card->shadowSize();
        c.picture->setGeometry(FitPictureAtRight(c.card->size(), shadow, c.picture->picture().size(),
                                                 std::min(260, (c.card->width() - shadow) / 2), 8, 8, 12));
        c.icon->setGeometry(20, 22, 64, 64);
        // The sparkline keeps clear of the figure and the caption: the fonts standing in for the
        // designed ones run wider.
        const int textEnd = 110 + std::max(c.value->fontMetrics().horizontalAdvance(c.value->text()),
                                           c.caption->fontMetrics().horizontalAdvance(c.caption->text()));
        // Normally the drawing starts 200 before the card's right edge: 266 for a card of 466. If
        // the longer text is 180 wide it ends at 290, so the start moves to 302 and the width
        // shrinks from 178 to 142. The lower limit of 0 avoids a negative width on narrow cards.
        const int sparkLeft = std::max(B - 200, textEnd + 12);
        c.spark->setGeometry(sparkLeft, 14, std::max(0, B - 22 - sparkLeft), 80);
        c.value->setGeometry(110, 22, B >= 290 ? B - 140 : 150, 34);
        c.caption->setGeometry(110, 58, B >= c.wideFrom ? B - 140 : c.narrowWidth, 28);
    }

    FQuickTitle->setGeometry(292, 292, 320, 34);
    // 336 is 292 + 20 plus two gaps of 12. At 1260 each tile is 308 wide, and they start at 292,
    // 612 and 932.
    const int G = (W - 336) / 3;
    for (int i = 0; i < 3; ++i)
        FActionTiles[i]->setGeometry(292 + i * (G + 12), 328, G, 118);
    // Two columns have one gap, hence 324: at 1260 each tile is 468 wide, and the right one runs
    // from 772 to 1240.
    const int G2 = (W - 324) / 2;
    FActionTiles[4]->setGeometry(292, 458, G2, 118);
    FActionTiles[3]->setGeometry(G2 + 304, 458, G2, 118);
    FActionTiles[5]->setGeometry(292, 588, G2, 118);
    FActionTiles[6]->setGeometry(G2 + 304, 588, G2, 118);
    for (int i = 0; i < 7; ++i) {
        TFluentPanel* t = FActionTiles[i];
        const int tw = t->width();
        FActionIcons[i]->setGeometry(kTileIcons[i][0], kTileIcons[i][1], kTileIcons[i][2], kTileIcons[i][2]);
        if (i == 0) {
            FActionBadges[0]->setGeometry(tw - 86, 22, 72, 72);
            FActionTitles[0]->setGeometry(82, 14, tw - 164, 64);
            FActionSubs[0]->setGeometry(20, 92, tw - 40, 18);
        } else {
            // 104 clears the icon on the left; the remaining 38 on the right keep the title away
            // from the arrow.
            FActionTitles[i]->setGeometry(104, 24, tw - 142, 32);
            fitTitle(FActionTitles[i], 14);
            FActionSubs[i]->setGeometry(104, 60, tw - 148, 40);
            FActionArrows[i]->setGeometry(tw - 30, 40, 18, 30);
        }
    }

    // Pictures and drawings behind, labels and icons in front.
    for (TFluentPanel* s : {FHero, FStatBalance, FStatDebt}) {
        for (auto* box : s->findChildren<TPaintBox*>(Qt::FindDirectChildrenOnly))
            box->lower();
    }
    // Each lower() goes to the very bottom, so pictures lowered after the drawings end up beneath
    // them.
    FHeroArtImage->lower();
    FStatBalanceCardImage->lower();
    FStatDebtCardImage->lower();
    FStatBalanceIcon->raise();
    FStatDebtIcon->raise();
    // The search is recursive and reaches the labels inside tiles, but raise() reorders each one
    // only among its own siblings.
    for (QLabel* l : PanelButtons->findChildren<QLabel*>())
        l->raise();
}

// Watches the central panel instead of the window because the layout reads the panel's size, which
// is already updated when its resize event arrives. The event is passed on, so the panel still
// handles it.
bool TFormMain::eventFilter(QObject* watched, QEvent* e) {
    if (watched == PanelButtons && e->type() == QEvent::Resize)
        LayoutDashboard();
    return QMainWindow::eventFilter(watched, e);
}

bool TFormMain::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) {
        // Back from a section window: fresh figures and whatever pictures the theme folder holds now.
        ApplyThemeImages();
        RefreshDashboard();
    }
    return QMainWindow::event(e);
}

// The pictures come first, then the figures; each step ends with a layout pass, so the last one
// sees both.
void TFormMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    ApplyThemeImages();
    RefreshDashboard();
}

void TFormMain::closeEvent(QCloseEvent* e) {
    // Closing the dashboard ends the program: the section windows go first, each with its own questions.
    for (QPointer<QWidget>* ref : SectionReferences()) {
        // close() returns false when a window refuses. The dashboard then stays open, though
        // windows earlier in the list have already closed.
        if (*ref && !(*ref)->close()) {
            e->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(e);
}

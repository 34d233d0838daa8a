/*
 * Checks the splash window: the arithmetic that sizes and places it, the picture it may load, and
 * the functions that show and hide it. The placement tests pass plain rectangles to static
 * functions, so they need no real monitors. The picture tests write a PNG to a temporary folder,
 * build the form on its path and then read the form's fields, size and mask.
 */
#include "TestSupport.h"
#include "app/uSplashForm.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

TEST(Splash, ClientSizeIsAQuarterWithHalvesToEven) {
    // Each side is divided by 4 on its own and never falls below 1: a side of 2 gives 0.5, which
    // rounds to the even 0 and is then raised to 1.
    struct Case {
        QSize image, expected;
    } cases[] = {
        {{2000, 800}, {500, 200}}, {{2, 2}, {1, 1}}, {{6, 10}, {2, 2}}, // 1.5 → 2, 2.5 → 2
        {{14, 18}, {4, 4}},        {{1, 1}, {1, 1}}, {{3, 4}, {1, 1}},  // 3.5 → 4, 4.5 → 4; 0.75 → 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(Splash::clientSizeForImage(c.image), c.expected)
            << c.image.width() << "x" << c.image.height();
}

TEST(Splash, AreaFollowsTheMonitorHoldingMostOfTheSavedWindow) {
    const QRect primary(0, 0, 1920, 1040), second(1920, 0, 1280, 984);
    const QList<QRect> areas{primary, second};
    // The window spans x 1800 to 2974, so 120 of its columns lie on the primary monitor and 1055
    // on the second.
    EXPECT_EQ(Splash::chooseArea(QRect(1800, 100, 1175, 780), areas, primary), second);
    EXPECT_EQ(Splash::chooseArea(QRect(100, 100, 1175, 780), areas, primary), primary);
    // Without any overlap, or without a saved window, the primary area is the fallback.
    EXPECT_EQ(Splash::chooseArea(QRect(-5000, -5000, 200, 200), areas, primary), primary);
    EXPECT_EQ(Splash::chooseArea(std::nullopt, areas, primary), primary);
    // Equal overlap keeps the earlier monitor.
    EXPECT_EQ(Splash::chooseArea(QRect(1820, 0, 200, 100), areas, primary), primary);
}

TEST(Splash, CentredButNeverOutsideTheArea) {
    // x = 100 + (1000 - 860) / 2 = 170 and y = 50 + (800 - 360) / 2 = 270.
    EXPECT_EQ(Splash::centredIn(QRect(100, 50, 1000, 800), QSize(860, 360)), QPoint(170, 270));
    // Plain centring would give (-80, 20), left of and above the area, so both coordinates are
    // held at its top left corner.
    EXPECT_EQ(Splash::centredIn(QRect(100, 50, 500, 300), QSize(860, 360)), QPoint(100, 50));
}

TEST(Splash, SavedPlacementReadWithLimits) {
    TempFolder tmp;
    EXPECT_FALSE(Splash::savedMainWindowRect(tmp.file("ui_settings.ini")).has_value());
    tmp.writeFile("ui_settings.ini",
                  "[WindowPlacement.TFormMain]\r\nLeft=2000\r\nTop=10\r\nWidth=20\r\nHeight=5\r\n");
    // The width of 20 and the height of 5 are raised to the minimum of 80 × 60, while the position
    // is kept as stored.
    EXPECT_EQ(Splash::savedMainWindowRect(tmp.file("ui_settings.ini")), QRect(2000, 10, 80, 60));
}

namespace {
// Gives one odd pixel at the top left, so that a test can tell the key colour from the fill. The
// result has exactly totalBytes bytes unless the PNG alone is already longer.
QByteArray pngOfSize(const QSize& size, qint64 totalBytes) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(10, 200, 30));
    img.setPixelColor(0, 0, QColor(1, 2, 3));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    if (totalBytes > bytes.size())
        bytes.append(QByteArray(totalBytes - bytes.size(), '\0')); // ignored after the end chunk
    return bytes;
}
} // namespace

TEST(Splash, TextSplashWithoutPicture) {
    TempFolder tmp;
    TFormSplash s(tmp.file("Themes/splash.png"));
    EXPECT_FALSE(s.usesImage());
    EXPECT_EQ(s.size(), QSize(860, 360));
    EXPECT_EQ(s.palette().color(QPalette::Window), QColor(248, 244, 239));
    EXPECT_FALSE(s.FStatus->isHidden());
    EXPECT_EQ(s.FStatus->text(), QString("ЗАГРУЗКА"));
    EXPECT_EQ(s.FStatus->palette().color(QPalette::WindowText), QColor(84, 64, 48));
    EXPECT_TRUE(s.FStatus->font().bold());
    EXPECT_EQ(s.FStatus->x(), (860 - s.FStatus->width()) / 2);
    EXPECT_EQ(s.FImage->size(), QSize(0, 0));
}

TEST(Splash, PictureUsedUpToTheSizeLimit) {
    TempFolder tmp;
    struct Case {
        qint64 bytes;
        // The limit is inclusive: a file of exactly kMaxImageBytes is used, one byte more brings
        // back the text splash.
        bool used;
    } cases[] = {{Splash::kMaxImageBytes, true}, {Splash::kMaxImageBytes + 1, false}};
    for (const Case& c : cases) {
        tmp.writeFile("splash.png", pngOfSize(QSize(2000, 800), c.bytes));
        // Makes sure that the padding gave the exact size; otherwise the case would not test the
        // limit.
        ASSERT_EQ(QFile(tmp.file("splash.png")).size(), c.bytes);
        TFormSplash s(tmp.file("splash.png"));
        EXPECT_EQ(s.usesImage(), c.used) << c.bytes;
        if (c.used) {
            EXPECT_EQ(s.size(), QSize(500, 200));
            EXPECT_EQ(s.FTransparentKey, QColor(1, 2, 3));
            EXPECT_TRUE(s.FStatus->isHidden());
            EXPECT_EQ(s.FImage->geometry(), QRect(0, 0, 500, 200));
        }
    }
}

TEST(Splash, ShowAndHideKeepOneWindow) {
    ShowSplash();
    TFormSplash* first = CurrentSplash();
    ASSERT_NE(first, nullptr);
    ShowSplash();
    EXPECT_EQ(CurrentSplash(), first);
    HideSplash();
    EXPECT_EQ(CurrentSplash(), nullptr);
    HideSplash(); // nothing to do
}

TEST(Splash, KeyColouredPixelsAreSeeThroughAndThePictureShows) {
    // 40 × 40 picture on a green key with a brown block at (16..31, 8..23); the window is 10 × 10.
    QImage img(40, 40, QImage::Format_RGB32);
    // The top left pixel sets the key colour, so the green must reach that corner. PNG is
    // lossless, which keeps the colours exact.
    img.fill(QColor(0, 255, 0));
    for (int y = 8; y < 24; ++y)
        for (int x = 16; x < 32; ++x)
            img.setPixelColor(x, y, QColor(120, 70, 30));
    TempFolder tmp;
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    tmp.writeFile("splash.png", bytes);

    TFormSplash s(tmp.file("splash.png"));
    ASSERT_TRUE(s.usesImage());
    ASSERT_EQ(s.size(), QSize(10, 10));
    EXPECT_EQ(s.FTransparentKey, QColor(0, 255, 0));
    const QRegion mask = s.mask();
    // At a quarter of the size the block covers x 4 to 7 and y 2 to 5. The points (4, 2) and (7,
    // 5) are its opposite corners, while (2, 5) and (5, 1) lie just left of it and above it.
    struct Case {
        QPoint at;
        bool shown;
    } cases[] = {{{0, 0}, false}, {{9, 9}, false}, {{2, 5}, false}, {{5, 1}, false},
                 {{4, 2}, true},  {{7, 5}, true},  {{5, 3}, true}};
    for (const Case& c : cases)
        EXPECT_EQ(mask.contains(c.at), c.shown) << c.at.x() << "," << c.at.y();
}

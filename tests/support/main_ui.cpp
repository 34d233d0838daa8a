#include "common/Format.h"
#include "ui/CrumbelApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // Offscreen, on one 1920 x 1080 screen: Qt's own offscreen screen is 800 x 600, where every window
    // larger than that would be fitted into it (ui/ScreenFit) and no window would keep its designed size.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" CRUMBEL_OFFSCREEN_SCREEN);
    // The program's own application object, so that window tests see its exception handling.
    CrumbelApplication app(argc, argv);
    Fmt::setDecimalSeparator(QLatin1Char(','));
    return RUN_ALL_TESTS();
}

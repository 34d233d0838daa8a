#include "SanitizerOptions.h"
#include "common/Format.h"
#include "ui/CrumbelApplication.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// Leaks are looked for in the core tests only: in the window tests Qt 6.4 leaks event data of its own
// whenever an exception from a handler passes its frames (CrumbelApplication::notify catches it beyond
// them), which only the slow unwinder, at four times the run time, could tell from a leak of ours.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
#endif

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

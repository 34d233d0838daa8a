#include "common/Format.h"
#include "ui/CrumbelApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's own application object, so that window tests see its exception handling.
    CrumbelApplication app(argc, argv);
    Fmt::setDecimalSeparator(QLatin1Char(','));
    return RUN_ALL_TESTS();
}

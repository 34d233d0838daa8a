/*
 * Runs the core tests under a windowless Qt application with a decimal comma; a listing run skips
 * both.
 */
#include "SanitizerOptions.h"
#include "common/Format.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QCoreApplication app(argc, argv);
    Fmt::setDecimalSeparator(QLatin1Char(','));
    return RUN_ALL_TESTS();
}

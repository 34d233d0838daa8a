#include "TestSupport.h"
#include "common/Format.h"

#include <gtest/gtest.h>

TEST(Format, PicturesRoundHalvesAwayFromZeroOnTheWrittenNumber) {
    struct Case {
        double value;
        const char* picture;
        const char* text;
    } cases[] = {
        {2.675, "0.##", "2,68"},    {1.005, "0.##", "1,01"},
        {-2.675, "0.##", "-2,68"},  {12.5, "0.####", "12,5"},
        {10, "0.####", "10"},       {12.3456, "0.####", "12,3456"},
        {0.1 + 0.2, "0.##", "0,3"}, {-0.004, "0.##", "0"},
        {1e-7, "0.####", "0"},      {3, "0.00", "3,00"},
        {-1.5, "0.00", "-1,50"},    {999.999, "0.##", "1000"},
        {0.05, "0.##", "0,05"},     {123456789.125, "0.##", "123456789,13"},
        {0, "0.##", "0"},           {44, "0.##", "44"},
        {0.999, "0.##", "1"},       {1234.5678, "0", "1235"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fmt::formatFloat(c.value, c.picture), QString(c.text)) << c.value << " " << c.picture;
}

TEST(Format, SeparatorFollowsTheSetting) {
    Fmt::setDecimalSeparator(QLatin1Char('.'));
    EXPECT_EQ(Fmt::formatFloat(12.5, "0.##"), QString("12.5"));
    EXPECT_EQ(Fmt::formatGeneral(0.3), QString("0.3"));
    Fmt::setDecimalSeparator(QLatin1Char(','));
    EXPECT_EQ(Fmt::formatGeneral(250), QString("250"));
    EXPECT_EQ(Fmt::formatGeneral(0.1 + 0.2), QString("0,3"));
}

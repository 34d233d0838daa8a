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

// Stamps the program writes (the login stamp with "T", the log with a space) read as a person reads a time;
// notes and damaged stamps stay as they are, nothing is made up.
TEST(Format, StampsAreShownAsDayMonthYearHoursMinutes) {
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"2026-03-01T14:05:09", "01.03.2026 14:05"},
        {"2025-12-31 23:59:59", "31.12.2025 23:59"},
        {"2024-02-29T00:00", "29.02.2024 00:00"},
        {" 2025-06-02T08:07:00 ", "02.06.2025 08:07"},
        {"входа не было", "входа не было"},
        {"", ""},
        {"2025-02-30T10:00:00", "2025-02-30T10:00:00"}, // no such day
        {"2025-06-02T25:00:00", "2025-06-02T25:00:00"}, // no such hour
        {"2025-06-02", "2025-06-02"},                   // a date alone is not a stamp
        {"2025-06-02X10:00:00", "2025-06-02X10:00:00"},
        {"2025-06-02T10:00:00 и ещё", "2025-06-02T10:00:00 и ещё"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fmt::stampText(QString::fromUtf8(c.stored)), QString::fromUtf8(c.shown)) << c.stored;
}

// Quantities summed by the stock movements carry binary noise; a grid shows what was meant, while a value
// whose later digits are real keeps them.
TEST(Format, GridNumbersLeaveOutBinaryNoiseOnly) {
    Fmt::setDecimalSeparator(QLatin1Char(','));
    double stock = 0;
    for (int i = 0; i < 10; ++i)
        stock += 0.568; // ten purchases of 0,568
    const struct {
        double value;
        const char* shown;
    } cases[] = {
        {5.680000000000029, "5,68"},
        {0.1 + 0.2, "0,3"},
        {stock, "5,68"},
        {-(0.1 + 0.2), "-0,3"},
        {0.28399999999999992, "0,284"},
        {114.668, "114,668"},
        {0.123456789012345, "0,123456789012345"}, // fifteen real digits
        {1234567.8912345, "1234567,8912345"},
        {1.0000000001, "1,0000000001"},
        {0, "0"},
        {2.5, "2,5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fmt::formatGeneralShown(c.value), QString::fromUtf8(c.shown)) << c.value;
}

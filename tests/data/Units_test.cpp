/*
 * Runs tables of cases through unit normalisation, unit families, conversion between stored and
 * shown quantities, and the recipe quantity text. The tests share no state; each case holds an
 * input and its expected result as UTF-8 literals that are turned into QString before the call.
 * Conversions are checked in both directions, with EXPECT_DOUBLE_EQ where a last-digit difference
 * is acceptable and EXPECT_EQ where the stored double must be the very decimal typed.
 */
#include "data/CatalogRules.h"
#include "data/Units.h"

#include <gtest/gtest.h>

namespace {

// typed is the raw input with its spaces and capitals, unit the exact text NormalizeUnit must
// return for it.
struct NormalizeCase {
    const char* typed;
    const char* unit;
};

TEST(Units, NormalizeUnitFoldsLatinOnlyAndMapsSpellings) {
    // Blanks are trimmed and Latin letters lowered before the lookup: "kG " becomes "kg" and then
    // "кг". Cyrillic capitals stay, so "КГ" remains "КГ". A spelling that is not known comes back
    // folded but unmapped, as "Box" to "box" and "grams" to "grams", although "Gram" gives "гр".
    const NormalizeCase cases[] = {
        {"KG", "кг"},   {"kg", "кг"},   {" кг ", "кг"}, {"Кг", "Кг"},       {"КГ", "КГ"},  {"", ""},
        {"   ", ""},    {"L", "л"},     {"л", "л"},     {"Л", "Л"},         {"PCS", "шт"}, {"шт", "шт"},
        {"g", "гр"},    {"Gram", "гр"}, {"гр", "гр"},   {"г", "г"},         {"ML", "мл"},  {"мл", "мл"},
        {"Box", "box"}, {"ШТ", "ШТ"},   {"kG ", "кг"},  {"grams", "grams"},
    };
    for (const NormalizeCase& c : cases)
        EXPECT_EQ(NormalizeUnit(QString::fromUtf8(c.typed)), QString::fromUtf8(c.unit)) << c.typed;
}

TEST(Units, BaseUnitsAndFamilies) {
    // The comparison covers the order of the list as well as its contents.
    EXPECT_EQ(BaseUnits(), (QStringList{"кг", "л", "шт", "гр", "мл"}));
    EXPECT_TRUE(IsBaseUnit("гр"));
    EXPECT_FALSE(IsBaseUnit("Кг")); // Cyrillic capitals are not folded
    EXPECT_FALSE(IsBaseUnit(""));
    EXPECT_FALSE(IsBaseUnit("kg")); // a spelling, not a unit, until normalised

    struct FamilyCase {
        const char* unit;
        UnitFamily family;
    };
    // UnitFamilyOf accepts spellings that IsBaseUnit refuses: "KG" belongs to Mass, while "kg"
    // above is not a base unit. "Кг" has a Cyrillic capital and so falls to None.
    const FamilyCase cases[] = {
        {"кг", UnitFamily::Mass},  {"гр", UnitFamily::Mass},   {"KG", UnitFamily::Mass},
        {"л", UnitFamily::Volume}, {"мл", UnitFamily::Volume}, {"шт", UnitFamily::Pieces},
        {"Кг", UnitFamily::None},  {"", UnitFamily::None},     {"box", UnitFamily::None}};
    for (const FamilyCase& c : cases)
        EXPECT_EQ(UnitFamilyOf(QString::fromUtf8(c.unit)), c.family) << c.unit;
    EXPECT_TRUE(IsMassUnit("гр"));
    EXPECT_TRUE(IsVolumeUnit("л"));
    EXPECT_TRUE(IsPiecesUnit("шт"));
    EXPECT_FALSE(IsMassUnit("мл"));
}

struct ConvertCase {
    double qty;
    const char* base;
    const char* display;
    double shown; // BaseToDisplayQty(qty)
};

TEST(Units, ConversionsInsideFamiliesOnly) {
    // Inside a family the factor is 1000, so 0.25 кг shows as 250 гр. Across families, or with an
    // empty or unknown unit on either side, the number passes through unchanged: 3 шт shown as кг
    // stays 3.
    const ConvertCase cases[] = {
        {0.25, "кг", "гр", 250}, {250, "гр", "кг", 0.25}, {1.5, "л", "мл", 1500}, {500, "мл", "л", 0.5},
        {2, "кг", "кг", 2},      {3, "шт", "шт", 3},      {3, "шт", "кг", 3},     {0.5, "кг", "мл", 0.5},
        {0.5, "л", "гр", 0.5},   {7, "кг", "", 7},        {7, "", "гр", 7},       {7, "Кг", "гр", 7},
    };
    for (const ConvertCase& c : cases) {
        const QString b = QString::fromUtf8(c.base), d = QString::fromUtf8(c.display);
        EXPECT_DOUBLE_EQ(BaseToDisplayQty(c.qty, b, d), c.shown)
            << c.qty << " " << c.base << "->" << c.display;
        // The same case backwards: shown must lead back to qty, including the pairs that are not
        // converted.
        EXPECT_DOUBLE_EQ(DisplayToBaseQty(c.shown, b, d), c.qty)
            << c.shown << " " << c.display << "->" << c.base;
    }
    // Typed in grams for a kilogram line: stored exactly as the decimal the user meant.
    EXPECT_EQ(DisplayToBaseQty(300, "кг", "гр"), 0.3);
    EXPECT_EQ(DisplayToBaseQty(1, "л", "мл"), 0.001);
}

// Quantities where dividing and multiplying by the factor part ways in the last digit: a gram or
// millilitre amount stored in kilograms or litres is exactly the decimal the user typed.
TEST(Units, SmallAmountsConvertWithoutRoundingNoise) {
    struct Case {
        double typed;
        const char* base;
        const char* display;
        double stored;
    };
    // Dividing 9 by 1000 rounds once and gives the double nearest to 0.009, the same one the
    // literal denotes. Multiplying by 0.001 starts from a factor that is already rounded and can
    // end one step beside it.
    const Case cases[] = {
        {9, "кг", "гр", 0.009}, {13, "кг", "гр", 0.013}, {18, "кг", "гр", 0.018},   {26, "кг", "гр", 0.026},
        {36, "л", "мл", 0.036}, {43, "л", "мл", 0.043},  {1001, "кг", "гр", 1.001}, {51, "кг", "гр", 0.051},
    };
    for (const Case& c : cases) {
        const QString b = QString::fromUtf8(c.base), d = QString::fromUtf8(c.display);
        EXPECT_EQ(DisplayToBaseQty(c.typed, b, d), c.stored) << c.typed << " " << c.display;
        // the same division from the other side: a gram-based amount shown in kilograms
        EXPECT_EQ(BaseToDisplayQty(c.typed, d, b), c.stored) << c.typed << " " << c.display;
    }
}

// What the recipe grid shows and stores for such amounts.
TEST(Units, RecipeQuantityTextOfSmallAndOddAmounts) {
    struct Case {
        const char* typed;
        const char* base;
        const char* display;
        double stored;
        const char* shown;
    };
    // Typed and shown texts use a decimal comma. "0,009" in кг for a гр line is stored as 9 and
    // must read "0,009" again, not a longer tail of digits. With an empty display unit the amount
    // is stored as typed.
    const Case cases[] = {
        {"9", "кг", "гр", 0.009, "9"},     {"1001", "кг", "гр", 1.001, "1001"},
        {"0,009", "гр", "кг", 9, "0,009"}, {"1,001", "гр", "кг", 1001, "1,001"},
        {"43", "л", "мл", 0.043, "43"},    {"2,5", "шт", "", 2.5, "2,5"},
        {"0,1", "кг", "", 0.1, "0,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + c.display);
        const QString b = QString::fromUtf8(c.base), d = QString::fromUtf8(c.display);
        const QVariant stored = RecipeQtyFromTyped(QString::fromUtf8(c.typed), b, d);
        EXPECT_DOUBLE_EQ(stored.toDouble(), c.stored);
        // The text is built from the parsed value and, next, from the plain literal. The two may
        // differ in the last digit, which the check above tolerates, yet both must give the same
        // text.
        EXPECT_EQ(RecipeQtyDisplayText(stored, b, d), QString::fromUtf8(c.shown));
        EXPECT_EQ(RecipeQtyDisplayText(c.stored, b, d), QString::fromUtf8(c.shown));
    }
}

} // namespace

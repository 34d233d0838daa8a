/*
 * Checks case by case how the unit and quantity of a recipe line are turned into stored values and
 * back. RecipeUnitOverrideFromTyped and RecipeUnitForPost take the entered unit and the
 * ingredient's base unit and give the unit to store; the second may also throw AppError.
 * RecipeQtyDisplayText and RecipeQtyFromTyped convert in opposite directions between the base unit
 * and the display unit.
 */
#include "data/CatalogRules.h"

#include "common/AppError.h"
#include "common/Format.h"

#include <gtest/gtest.h>

namespace {

// An entered unit, the base unit it is judged against and the unit expected to be stored; the
// refusal list leaves the last text empty and does not read it.
struct UnitCase {
    const char* unit;
    const char* base;
    const char* stored;
};

TEST(CatalogRules, TypedDisplayUnitStaysInTheFamilyOfTheBaseUnit) {
    const UnitCase cases[] = {
        {"мл", "кг", "кг"}, {"кг", "шт", "шт"}, {"гр", "кг", "гр"}, {"G", "кг", "гр"},  {"мл", "л", "мл"},
        {"кг", "л", "л"},   {"шт", "шт", "шт"}, {"", "кг", "кг"},   {"Кг", "гр", "гр"}, {"box", "", "box"},
        {"ML", "", "мл"},   {"", "", ""},       {"л", "KG", "кг"},
    };
    for (const UnitCase& c : cases)
        EXPECT_EQ(RecipeUnitOverrideFromTyped(QString::fromUtf8(c.unit), QString::fromUtf8(c.base)),
                  QString::fromUtf8(c.stored))
            << c.unit << " for " << c.base;
}

TEST(CatalogRules, PostedDisplayUnitIsCheckedAndKeptInTheFamily) {
    const UnitCase cases[] = {
        {"", "кг", "кг"}, {"гр", "кг", "гр"}, {"мл", "кг", "кг"}, {"шт", "л", "л"}, {"KG", "гр", "кг"},
        {"мл", "", "мл"}, {"", "шт", "шт"},   {"кг", "шт", "кг"}, // a pieces line keeps what it has: only
                                                                  // typing resets it
    };
    for (const UnitCase& c : cases)
        EXPECT_EQ(RecipeUnitForPost(QString::fromUtf8(c.unit), QString::fromUtf8(c.base)),
                  QString::fromUtf8(c.stored))
            << c.unit << " for " << c.base;

    // Posting is stricter than typing: "Кг" falls back to the base unit when typed, but is refused
    // here, while "KG" above is stored as "кг".
    const UnitCase rejected[] = {{"Кг", "кг", ""}, {"", "", ""}, {"box", "шт", ""}, {"гр.", "кг", ""}};
    for (const UnitCase& c : rejected) {
        try {
            RecipeUnitForPost(QString::fromUtf8(c.unit), QString::fromUtf8(c.base));
            ADD_FAILURE() << c.unit << " for " << c.base << " was accepted";
        } catch (const AppError& e) {
            EXPECT_EQ(
                e.message(),
                QString("Внесите корректные данные или выберите из выпадающего списка (кг, гр, л, мл, шт)."));
        }
    }
}

TEST(CatalogRules, QuantityIsShownAndTypedInTheDisplayUnit) {
    // The separator is a shared setting; with a comma, "1,5" is a number and "1.5" throws.
    Fmt::setDecimalSeparator(QLatin1Char(','));
    struct ShowCase {
        QVariant value;
        const char* base;
        const char* display;
        const char* text;
    };
    // Mass and volume convert by 1000, so 0.25 кг shows as 250 гр; pieces and lines without a base
    // unit keep their number.
    const ShowCase shown[] = {
        {0.25, "кг", "гр", "250"},    {0.25, "кг", "", "0,25"},
        {QVariant(), "кг", "гр", ""}, {1.5, "", "мл", "1,5"},
        {2.0, "шт", "кг", "2"},       {0.0005, "л", "мл", "0,5"},
        {0.1, "кг", "гр", "100"},     {1.0 / 3, "шт", "", "0,333333333333333"},
    };
    for (const ShowCase& c : shown)
        EXPECT_EQ(RecipeQtyDisplayText(c.value, QString::fromUtf8(c.base), QString::fromUtf8(c.display)),
                  QString::fromUtf8(c.text))
            << c.text;

    // Typing runs the other way: 300 гр becomes 0.3 кг, and 250 л on a base of мл becomes 250000.
    // Blank text gives a null value, not zero.
    EXPECT_DOUBLE_EQ(RecipeQtyFromTyped("300", "кг", "гр").toDouble(), 0.3);
    EXPECT_DOUBLE_EQ(RecipeQtyFromTyped("1,5", "л", "").toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(RecipeQtyFromTyped("250", "мл", "л").toDouble(), 250000);
    EXPECT_DOUBLE_EQ(RecipeQtyFromTyped("4", "шт", "кг").toDouble(), 4);
    EXPECT_TRUE(RecipeQtyFromTyped("  ", "кг", "гр").isNull());
    EXPECT_THROW(RecipeQtyFromTyped("1.5", "кг", ""), AppError);
    EXPECT_THROW(RecipeQtyFromTyped("много", "кг", ""), AppError);
}

} // namespace

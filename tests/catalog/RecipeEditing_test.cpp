/*
 * Checks how the rows of the recipe editor become stored recipe lines and back again. Rows hold
 * texts as typed; CheckRecipeRows matches them with the ingredients and converts the quantities to
 * base units, and SaveRecipe replaces the product's recipe with the result. LoadRecipeRows goes
 * the other way and shows each quantity in the unit it was entered in. A bad row ends in an
 * AppError, while a duplicate is reported in the check's result, so a caller has to ask for it
 * before saving.
 */
#include "CatalogFixture.h"
#include "catalog/RecipeEditing.h"
#include "common/AppError.h"

namespace {

class RecipeEditingTest : public CatalogTest {
protected:
    void SetUp() override {
        // The base class creates the data module, and the inserts below need its connection.
        CatalogTest::SetUp();
        flour = addIngredient("Мука", "кг", 0, 40);
        milk = addIngredient("Молоко", "л", 0, 90);
        eggs = addIngredient("Яйцо", "шт", 0, 12);
        // The lower-case name is deliberate test data: sorted by character code it would come
        // last, after Яйцо.
        salt = addIngredient("соль", "кг", 0, 20);
        cake = addProduct("Пирог");
    }
    TRecipeCheck check(const std::vector<TRecipeRow>& rows) {
        return CheckRecipeRows(rows, LoadRecipeIngredients(conn()));
    }
    void save(const std::vector<TRecipeRow>& rows) {
        const TRecipeCheck c = check(rows);
        // A duplicate raises no exception, so it is tested here; the ASSERT then leaves this
        // helper before anything is saved.
        ASSERT_FALSE(c.hasDuplicate());
        SaveRecipe(conn(), cake, c.Lines);
    }
    QString stored(qint64 ingredient) {
        db::Statement st(conn(), "select QtyInBase, UnitOverride from RecipeItems where ProductID = :p and "
                                 "IngredientID = :i");
        st.bindInt(":p", cake).bindInt(":i", ingredient);
        // Gives quantity and unit as one text. Fifteen significant digits hide rounding noise from
        // the conversion, so 125.5 / 1000 reads as 0.1255.
        return st.next() ? QString::number(st.getDouble(0), 'g', 15) + " " + st.getText(1) : "<none>";
    }
    qint64 flour = 0, milk = 0, eggs = 0, salt = 0, cake = 0;
};

TEST_F(RecipeEditingTest, QuantitiesAreStoredInTheBaseUnitAndShownAgainAsEntered) {
    // The comma is the decimal separator, and гр and мл are thousandths of their base units: 250
    // гр become 0.25 кг and 125,5 мл become 0.1255 л. Pieces and kilograms are stored as typed.
    save({{"Мука (кг)", 0, "гр", "250"},
          {"Молоко (л)", 0, "мл", "125,5"},
          {"Яйцо (шт)", 0, "шт", "2"},
          {"соль (кг)", 0, "кг", "0,004"}});
    EXPECT_EQ(stored(flour), "0.25 гр");
    EXPECT_EQ(stored(milk), "0.1255 мл");
    EXPECT_EQ(stored(eggs), "2 шт");
    EXPECT_EQ(stored(salt), "0.004 кг");

    const std::vector<TRecipeRow> rows = LoadRecipeRows(conn(), cake);
    ASSERT_EQ(rows.size(), 4u);
    struct Shown {
        QString product, unit, qty;
    };
    // Rows come back sorted by name without regard to case, not in the order they were saved, so
    // соль stands before Яйцо.
    const std::vector<Shown> expected = {{"Молоко (л)", "мл", "125,5"},
                                         {"Мука (кг)", "гр", "250"},
                                         {"соль (кг)", "кг", "0,004"},
                                         {"Яйцо (шт)", "шт", "2"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Product, expected[i].product) << i;
        EXPECT_EQ(rows[i].Unit, expected[i].unit) << i;
        EXPECT_EQ(rows[i].Qty, expected[i].qty) << i;
    }
}

TEST_F(RecipeEditingTest, ALineWithoutEntryUnitShowsTheBaseUnitAndFullValue) {
    // This line has no entry unit and falls back to the ingredient's кг, while the milk below
    // converts its 0.3 л to 300 мл for display.
    addRecipe(cake, flour, 0.125);
    addRecipe(cake, milk, 0.3, "мл");
    const std::vector<TRecipeRow> rows = LoadRecipeRows(conn(), cake);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Unit, "мл");
    EXPECT_EQ(rows[0].Qty, "300");
    EXPECT_EQ(rows[1].Unit, "кг");
    EXPECT_EQ(rows[1].Qty, "0,125");
}

TEST_F(RecipeEditingTest, TheUnitShownAtSavingTimeIsTheUnitTheNumberIsReadIn) {
    // Switched from гр to кг without retyping 250: 250 кг.
    save({{"Мука (кг)", 0, "кг", "250"}, {"Молоко (л)", 0, "", "0,5"}});
    EXPECT_EQ(stored(flour), "250 кг");
    // The milk row had an empty unit, which is read as the base unit, so 0,5 is stored as 0.5 л.
    EXPECT_EQ(stored(milk), "0.5 л");
}

TEST_F(RecipeEditingTest, TheFirstBadRowStopsTheSaveWithItsMessage) {
    addRecipe(cake, eggs, 3);
    struct Case {
        std::vector<TRecipeRow> rows;
        QString message;
    };
    // An empty row is skipped but still counted, so the bad row after it is reported as row 2.
    // Text that is no number and an empty quantity get the same message as 0 or a negative one.
    const std::vector<Case> cases = {
        {{{"Мука (кг)", 0, "кг", "1"}, {"Сахар", 0, "кг", "1"}}, "Строка 2: продукт \"Сахар\" не найден."},
        {{{"Мука (кг)", 0, "кг", "0"}}, "Строка 1: количество должно быть больше 0."},
        {{{"", 0, "", ""}, {"Мука (кг)", 0, "кг", "-1"}}, "Строка 2: количество должно быть больше 0."},
        {{{"Мука (кг)", 0, "кг", "abc"}}, "Строка 1: количество должно быть больше 0."},
        {{{"Мука (кг)", 0, "кг", ""}}, "Строка 1: количество должно быть больше 0."},
    };
    for (const Case& c : cases) {
        try {
            save(c.rows);
            ADD_FAILURE() << "saved: " << c.message.toStdString();
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // The first case has a valid row before the bad one, and even that row must not replace
        // the stored recipe. The trailing space comes from the missing unit.
        EXPECT_EQ(stored(eggs), "3 ") << "the stored recipe stays";
    }
}

TEST_F(RecipeEditingTest, ADuplicateNamesBothRowsAndNothingIsStored) {
    // The third row writes the name in lower case and without the unit in brackets, yet it must
    // match the same ingredient as the first. Row numbers count from 1, and the message quotes the
    // later row's text.
    const TRecipeCheck c =
        check({{"Мука (кг)", 0, "кг", "1"}, {"Яйцо (шт)", 0, "шт", "1"}, {"мука", 0, "гр", "5"}});
    ASSERT_TRUE(c.hasDuplicate());
    EXPECT_EQ(c.EarlierRow, 1);
    EXPECT_EQ(c.DuplicateRow, 3);
    EXPECT_EQ(DuplicateRecipeMessage(c.DuplicateText, c.EarlierRow, c.DuplicateRow),
              "Продукт 'мука' указан в рецепте дважды. Исправьте строки 1 и 3.");
}

TEST_F(RecipeEditingTest, SavingWithoutIngredientsRemovesTheWholeRecipe) {
    addRecipe(cake, flour, 0.2);
    addRecipe(cake, eggs, 2);
    // A blank row yields no lines, and saving no lines clears the recipe; this is not treated as
    // an error.
    save({{"", 0, "", ""}});
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from RecipeItems where ProductID = %1").arg(cake)).toInt(), 0);
}

TEST_F(RecipeEditingTest, UnitsAreNormalisedAndThePickerOffersTheFamily) {
    // Spaces and case are dropped before the comparison. The choices list the larger unit first
    // whichever of the two was typed, and an unknown unit yields an empty text and no choices.
    const std::vector<std::tuple<QString, QString, QStringList>> cases = {
        {" КГ ", "кг", {"кг", "гр"}},
        {"гр", "гр", {"кг", "гр"}},
        {"Мл", "мл", {"л", "мл"}},
        {"л", "л", {"л", "мл"}},
        {"шт", "шт", {"шт"}},
        {"kg", "", {}},
        {"", "", {}},
    };
    for (const auto& [typed, unit, choices] : cases) {
        EXPECT_EQ(RecipeNormalUnit(typed), unit) << typed.toStdString();
        EXPECT_EQ(RecipeUnitChoices(typed), choices) << typed.toStdString();
    }
}

} // namespace

/*
 * Drives the catalog datasets of the data module through field values and field texts followed by
 * a post, then reads the tables with SQL to see what was really stored. The fixture's helpers add
 * ingredients, products and recipe lines; a recipe line goes to the product that is current, so
 * the product has to be added first. Audit rows come back through logRows, which keeps NULL and
 * empty text apart. Tests that change catalog rows behind a dataset's back refresh it before they
 * go on.
 */
#include "DataModuleFixture.h"
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/Format.h"
#include "data/uDM.h"

#include <gtest/gtest.h>

// Catalog rules of the data module checked case by case against texts and values written out here:
// the audit rows of all four catalogs, cleared numbers, edits of recipe lines, and a refresh after the
// current row was deleted by another program.

namespace {

using Values = std::vector<std::pair<const char*, QVariant>>;

class CatalogTablesTest : public DataModuleTest {
protected:
    // Values typed into the fields, then posted.
    void fill(Dataset& ds, const Values& values) {
        for (const auto& [field, value] : values)
            ds.setFieldValue(QString::fromLatin1(field), value);
    }
    // Leaves the new ingredient as the current row and returns its ID. A failed post is reported
    // with EXPECT, since ASSERT cannot be used in a function that returns a value.
    qint64 addIngredient(const QString& name, const QString& unit) {
        Dataset& ds = dm->qryIngredients;
        ds.append();
        fill(ds, {{"Name", name}, {"BaseUnit", unit}, {"LastPurchasePrice", 10.0}});
        EXPECT_TRUE(ds.post());
        return ds.fieldValue("ID").toLongLong();
    }
    qint64 addProduct(const QString& name) {
        Dataset& ds = dm->qryProducts;
        ds.append();
        fill(ds, {{"Name", name}, {"SalePrice", 100.0}});
        EXPECT_TRUE(ds.post());
        return ds.fieldValue("ID").toLongLong();
    }
    // Adds a line to the current product. Both fields are set as typed text: the ingredient is
    // found by its name, and the quantity uses a decimal comma. An ASSERT failure ends just this
    // helper, not the test that called it.
    void addRecipeLine(const QString& ingredient, const QString& qty) {
        Dataset& ri = dm->qryRecipeItems;
        if (!ri.isOpen())
            ri.open();
        ri.append();
        ri.setFieldText("NameLookup", ingredient);
        ri.setFieldText("QtyInBase", qty);
        ASSERT_TRUE(ri.post());
    }
    // The recipe of the product as "ingredient=quantity[unit]" in ingredient name order.
    QStringList recipeInDatabase(qint64 productId) {
        QStringList l;
        // A missing unit would show as "-", so a line saved without one differs from a line with
        // its base unit. QString writes the number with a point whatever the display separator is:
        // "0,5" typed reads back as "Мука=0.5[кг]".
        db::Statement st(conn(),
                         "select i.Name, ri.QtyInBase, coalesce(ri.UnitOverride, '-') from RecipeItems "
                         "ri join Ingredients i on i.ID = ri.IngredientID where ri.ProductID = :p "
                         "order by i.Name");
        st.bindInt(":p", productId);
        while (st.next())
            l << QStringLiteral("%1=%2[%3]").arg(st.getText(0)).arg(st.getDouble(1)).arg(st.getText(2));
        return l;
    }

    // Declared first because the two members below read its path while they are initialised, in
    // declaration order; destruction runs in reverse, so the folder goes last of the three.
    TempFolder tmp;
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    ScopedEnvVar programData{"ProgramData", tmp.file("ProgramData")};
};

// One ActionLog row with every column as stored; texts keep their trailing blanks ("[…]").
struct LogRow {
    QString action, section, entity, entityId, details, oldValue, newValue;
};

std::vector<LogRow> logRows(db::Connection& c, const QString& actionType) {
    std::vector<LogRow> rows;
    // In SQLite, joining a text with NULL gives NULL, so coalesce turns a missing value into the
    // bare word NULL, while an empty text becomes "[]". Ordering by ID gives the rows in the order
    // they were written.
    db::Statement st(c, "select ActionType, Section, EntityName, coalesce(EntityID, 'NULL'), "
                        "coalesce('[' || Details || ']', 'NULL'), coalesce('[' || OldValue || ']', 'NULL'), "
                        "coalesce('[' || NewValue || ']', 'NULL') from ActionLog where ActionType = :a "
                        "order by ID");
    st.bindText(":a", actionType);
    while (st.next())
        rows.push_back({st.getText(0), st.getText(1), st.getText(2), st.getText(3), st.getText(4),
                        st.getText(5), st.getText(6)});
    return rows;
}

// Puts an expected text into the form logRows returns, so that a lost trailing blank shows up as a
// difference.
QString bracketed(const char* text) {
    return QStringLiteral("[") + QString::fromUtf8(text) + QStringLiteral("]");
}

} // namespace

// Insert, then edit: the "before" text of a new record has only the labels; numbers use "0.####".
TEST_F(CatalogTablesTest, SaveRowsOfAllFourCatalogsCarryTheirTexts) {
    // The second post starts from the record as the first one left it, so afterInsert is expected
    // twice: as the new text of the insert and as the old text of the edit.
    struct Case {
        Dataset* ds;
        const char* name;
        Values inserted;
        Values edited;
        const char* emptyText; // the "before" text of a new record
        const char* afterInsert;
        const char* afterEdit;
    };
    // Numbers are rounded to four decimals in the texts: 41.123456 gives 41,1235 and 0.00049 gives
    // 0,0005. The product is inserted without a unit and already logs "шт"; a phone cleared with a
    // null value leaves its label with nothing after it.
    const Case cases[] = {
        {&dm->qryIngredients,
         "qryIngredients",
         {{"Name", "Мука"}, {"BaseUnit", "кг"}, {"StockInBase", 2.5}, {"LastPurchasePrice", 41.123456}},
         {{"Name", "Мука в/с"}, {"StockInBase", 0.00049}, {"LastPurchasePrice", 40.0}},
         "Наименование: ; ед.: ; остаток: ; цена: ",
         "Наименование: Мука; ед.: кг; остаток: 2,5; цена: 41,1235",
         "Наименование: Мука в/с; ед.: кг; остаток: 0,0005; цена: 40"},
        {&dm->qryProducts,
         "qryProducts",
         {{"Name", "Торт"}, {"SalePrice", 1250.5}, {"Stock", 3.0}},
         {{"BaseUnit", "кг"}, {"Stock", 0.25}, {"SalePrice", 1300.0}},
         "Наименование: ; ед.: ; остаток: ; цена продажи: ",
         "Наименование: Торт; ед.: шт; остаток: 3; цена продажи: 1250,5",
         "Наименование: Торт; ед.: кг; остаток: 0,25; цена продажи: 1300"},
        {&dm->qryCustomers,
         "qryCustomers",
         {{"Name", "Анна"}, {"Phone", "+7 900 000-00-00"}, {"Balance", -3.25}},
         {{"Phone", QVariant()}, {"Balance", 10.0}},
         "Имя: ; телефон: ; баланс: ",
         "Имя: Анна; телефон: +7 900 000-00-00; баланс: -3,25",
         "Имя: Анна; телефон: ; баланс: 10"},
        {&dm->qryEmployees,
         "qryEmployees",
         {{"FullName", "Ольга Петрова"}},
         {{"Comment", "пекарь"}},
         "Сотрудник: ; комментарий: ",
         "Сотрудник: Ольга Петрова; комментарий: ",
         "Сотрудник: Ольга Петрова; комментарий: пекарь"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn().exec("delete from ActionLog");
        c.ds->append();
        fill(*c.ds, c.inserted);
        ASSERT_TRUE(c.ds->post());
        const QString id = c.ds->fieldString("ID");
        c.ds->edit();
        fill(*c.ds, c.edited);
        ASSERT_TRUE(c.ds->post());

        const auto rows = logRows(conn(), "save");
        ASSERT_EQ(rows.size(), 2u);
        for (const LogRow& r : rows) {
            EXPECT_EQ(r.section, QString("dataset"));
            EXPECT_EQ(r.entity, QString::fromLatin1(c.name));
            EXPECT_EQ(r.entityId, id);
            EXPECT_EQ(r.details, QString("NULL"));
        }
        EXPECT_EQ(rows[0].oldValue, bracketed(c.emptyText));
        EXPECT_EQ(rows[0].newValue, bracketed(c.afterInsert));
        EXPECT_EQ(rows[1].oldValue, bracketed(c.afterInsert));
        EXPECT_EQ(rows[1].newValue, bracketed(c.afterEdit));
    }
}

TEST_F(CatalogTablesTest, DeleteAttemptsNameTheDatasetAndTheRecord) {
    // The datasets are left standing on the records added here, and deleteRecord below acts on the
    // current row.
    const qint64 ingredient = addIngredient("Мука", "кг");
    const qint64 product = addProduct("Торт");
    addRecipeLine("Мука", "1");
    Dataset& c = dm->qryCustomers;
    c.append();
    c.setFieldValue("Name", "Анна");
    ASSERT_TRUE(c.post());
    const qint64 customer = c.fieldValue("ID").toLongLong();
    Dataset& e = dm->qryEmployees;
    e.append();
    e.setFieldValue("FullName", "Ольга");
    ASSERT_TRUE(e.post());
    const qint64 employee = e.fieldValue("ID").toLongLong();

    // The order of these calls is the order of the expected list, because the log is read by ID.
    // The recipe line goes first, while its product and ingredient are still there.
    dm->qryRecipeItems.deleteRecord();
    for (Dataset* ds : {&dm->qryIngredients, &dm->qryCustomers, &dm->qryEmployees, &dm->qryProducts})
        ds->deleteRecord();

    const auto rows = logRows(conn(), "delete_attempt");
    const std::pair<const char*, QString> expected[] = {
        {"qryRecipeItems", "NULL"}, // recipe lines have no ID of their own
        {"qryIngredients", QString::number(ingredient)},
        {"qryCustomers", QString::number(customer)},
        {"qryEmployees", QString::number(employee)},
        {"qryProducts", QString::number(product)},
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(rows[i].section, QString("dataset"));
        EXPECT_EQ(rows[i].entity, QString::fromLatin1(expected[i].first));
        EXPECT_EQ(rows[i].entityId, expected[i].second);
        // Joined into one text: an empty string in one of the three columns would read "[]" and
        // break the match.
        EXPECT_EQ(rows[i].details + rows[i].oldValue + rows[i].newValue, QString("NULLNULLNULL"));
    }
}

// A cleared number cell is stored as 0, never as NULL; a product's blank unit becomes "шт".
TEST_F(CatalogTablesTest, ClearedNumbersAreStoredAsZero) {
    struct Case {
        Dataset* ds;
        const char* table;
        Values values; // the record as first saved
        std::vector<const char*> cleared;
        const char* expected; // the columns as stored after the edit, "|"-joined
        const char* columns;
    };
    const Case cases[] = {
        {&dm->qryIngredients,
         "Ingredients",
         {{"Name", "Мука"}, {"BaseUnit", "кг"}, {"StockInBase", 4.0}, {"LastPurchasePrice", 40.0}},
         {"StockInBase", "LastPurchasePrice"},
         "real:0.0|real:0.0",
         "StockInBase, LastPurchasePrice"},
        {&dm->qryProducts,
         "Products",
         {{"Name", "Торт"}, {"SalePrice", 500.0}, {"Stock", 2.0}, {"BaseUnit", "кг"}},
         {"SalePrice", "Stock", "BaseUnit"},
         "real:0.0|real:0.0|text:шт",
         "SalePrice, Stock, BaseUnit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // With asNew the fields are cleared before the first post, so the zeros are in the
        // inserted row; otherwise the record is saved with its values and cleared in a second
        // post.
        for (bool asNew : {true, false}) {
            SCOPED_TRACE(asNew ? "new record" : "edited record");
            // The delete goes past the dataset, so it is refreshed before the append. With the
            // table emptied beforehand, the select below needs no where clause: it finds the one
            // row just posted.
            conn().exec(QStringLiteral("delete from %1").arg(c.table));
            c.ds->refresh();
            c.ds->append();
            fill(*c.ds, c.values);
            if (!asNew) {
                ASSERT_TRUE(c.ds->post());
                c.ds->edit();
            }
            for (const char* f : c.cleared)
                c.ds->setFieldText(QString::fromLatin1(f), QString());
            ASSERT_TRUE(c.ds->post());
            QStringList parts;
            // typeof tells a stored zero from a missing number: 0 gives "real:0.0", a NULL would
            // give "null:". One arg call replaces both %1 in the pattern.
            for (const QString& col : QString::fromLatin1(c.columns).split(", "))
                parts << QStringLiteral("typeof(%1) || ':' || coalesce(%1, '')").arg(col);
            EXPECT_EQ(scalar(QStringLiteral("select %1 from %2").arg(parts.join(" || '|' || "), c.table))
                          .toString(),
                      QString::fromUtf8(c.expected));
        }
    }
}

// Editing a line that is already stored: the duplicate check looks at the ingredient it is moved onto,
// and leaves a line alone whose ingredient did not change.
TEST_F(CatalogTablesTest, EditingARecipeLineFollowsTheSameRulesAsAddingOne) {
    addIngredient("Мука", "кг");
    addIngredient("Сахар", "кг");
    addIngredient("Яйцо", "шт");
    const qint64 cake = addProduct("Торт");
    addRecipeLine("Мука", "0,5");
    addRecipeLine("Яйцо", "2");
    // No unit was entered in addRecipeLine; the post stored the base unit of the ingredient.
    const QStringList start = {"Мука=0.5[кг]", "Яйцо=2[шт]"};
    ASSERT_EQ(recipeInDatabase(cake), start);

    Dataset& ri = dm->qryRecipeItems;
    ScriptedResponder responder;
    const QString duplicate = "Этот продукт уже добавлен в рецепт";
    const QString badQty = "Количество должно быть > 0.";
    const QString badUnit =
        "Внесите корректные данные или выберите из выпадающего списка (кг, гр, л, мл, шт).";

    struct Case {
        const char* what;
        std::function<void()> change; // applied to the "Мука" line in edit state
        const char* refusal;          // nullptr: saved; "" silent stop after the warning; else the error
        QStringList after;
    };
    // The cases start from freshly restored rows, but the last one has to stay last, because the
    // check after the loop reads the audit row it leaves.
    const Case cases[] = {
        {"quantity typed in grams",
         [&] {
             // The unit goes in before the quantity, so that 700 is read as grams and stored as
             // 0.7 of the base unit.
             ri.setFieldText("UnitOverride", "гр");
             ri.setFieldText("QtyInBase", "700");
         },
         nullptr,
         {"Мука=0.7[гр]", "Яйцо=2[шт]"}},
        {"moved onto an ingredient already in the recipe", [&] { ri.setFieldText("NameLookup", "Яйцо"); }, "",
         start},
        {"moved onto the same ingredient in other letters", [&] { ri.setFieldText("NameLookup", "МУКА"); },
         nullptr, start},
        {"quantity cleared", [&] { ri.setFieldText("QtyInBase", ""); }, "qty", start},
        {"quantity negative", [&] { ri.setFieldText("QtyInBase", "-1"); }, "qty", start},
        {"unit that is no unit", [&] { ri.setFieldValue("UnitOverride", "ящ"); }, "unit", start},
        {"volume unit on a mass line", [&] { ri.setFieldValue("UnitOverride", "мл"); }, nullptr, start},
        {"moved onto a new ingredient",
         [&] { ri.setFieldText("NameLookup", "Сахар"); },
         nullptr,
         {"Сахар=0.5[кг]", "Яйцо=2[шт]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        conn().exec("delete from RecipeItems");
        // Puts back the two starting lines with SQL, whatever the case before did to them: 0.5 for
        // "Мука", 2 for "Яйцо", with the base unit as override.
        conn().exec(
            QStringLiteral("insert into RecipeItems(ProductID, IngredientID, QtyInBase, UnitOverride) "
                           "select %1, ID, case Name when 'Мука' then 0.5 else 2 end, BaseUnit "
                           "from Ingredients where Name in ('Мука', 'Яйцо')")
                .arg(cake));
        conn().exec("delete from ActionLog");
        // The dataset still holds the rows of the case before; it is read again and then placed on
        // "Мука", the line that the change functions edit.
        ri.refresh();
        ASSERT_TRUE(ri.locate("IngredientName", "Мука"));
        responder.clear();
        ri.edit();
        c.change();
        if (!c.refusal) {
            EXPECT_TRUE(ri.post());
            EXPECT_EQ(responder.count(), 0);
            EXPECT_EQ(scalar("select count(*) from ActionLog where ActionType = 'recipe_save'").toLongLong(),
                      1);
        } else if (*c.refusal == 0) {
            // The duplicate is refused by a warning and a false result instead of an exception;
            // cancel then ends the edit before the next case refreshes the dataset.
            EXPECT_FALSE(ri.post());
            ASSERT_EQ(responder.count(), 1);
            EXPECT_EQ(responder.last().kind, MsgKind::Warning);
            EXPECT_EQ(responder.last().text, duplicate);
            ri.cancel();
        } else {
            try {
                ri.post();
                ADD_FAILURE() << "must be refused";
            } catch (const AppError& e) {
                EXPECT_EQ(e.message(), QString(c.refusal) == "qty" ? badQty : badUnit);
            }
            // A refusal by exception leaves the edit open, so cancel has to end it.
            EXPECT_EQ(ri.state(), Dataset::State::Edit);
            ri.cancel();
        }
        EXPECT_EQ(recipeInDatabase(cake), c.after);
    }
    // The row of the last case is the one left here, so the ingredient it names is "Сахар", onto
    // which the line was moved, not "Мука" from which it came.
    EXPECT_EQ(scalar("select Details from ActionLog where ActionType = 'recipe_save'").toString(),
              QString("ID ингредиента: %1")
                  .arg(scalar("select ID from Ingredients where Name = 'Сахар'").toLongLong()));
}

// Another program deletes the row the user stands on: after the refresh the cursor keeps its position
// (so it stands on the row that followed, or on the new last row), and the recipe follows the product.
TEST_F(CatalogTablesTest, RefreshAfterTheCurrentRowWasDeletedElsewhere) {
    addIngredient("Мука", "кг");
    QList<qint64> products;
    for (const char* name : {"Багет", "Кекс", "Торт", "Эклер"}) {
        products << addProduct(QString::fromUtf8(name));
        // addProduct leaves the new product current, so each product gets its own line; the
        // quantities run from 1 to 4.
        addRecipeLine("Мука", QString::number(products.size()));
    }
    Dataset& p = dm->qryProducts;
    Dataset& ri = dm->qryRecipeItems;
    // A second connection to the same file plays the other program: its deletes go past the
    // datasets of dm, which pick them up at the refresh.
    db::Connection other;
    other.open(dm->GetDatabasePath());
    auto deleteElsewhere = [&](qint64 id) {
        db::Statement st(other, "delete from Products where ID = :id"); // its recipe goes with it
        st.bindInt(":id", id);
        st.exec();
    };

    struct Case {
        const char* standOn;
        const char* deleted;
        int recNo;
        const char* currentAfter; // nullptr: no row left
    };
    // Each case goes on with the rows the one before left, so the order matters: four rows, then
    // Багет, Торт, Эклер, then Багет, Торт, then Багет alone. Positions count from 0: deleting
    // "Эклер" at 2 leaves two rows, so the cursor moves back to 1.
    const Case cases[] = {
        {"Кекс", "Кекс", 1, "Торт"},   // the next row moves up under the cursor
        {"Эклер", "Эклер", 1, "Торт"}, // the last row went: the new last one
        {"Багет", "Торт", 0, "Багет"}, // another row went: the cursor stays on its own row
        {"Багет", "Багет", -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.standOn) + ", deleted " + c.deleted);
        ASSERT_TRUE(p.locate("Name", QString::fromUtf8(c.standOn)));
        // The name list has the order in which the products were added, so its index picks the
        // matching ID.
        deleteElsewhere(products[int(QStringList({"Багет", "Кекс", "Торт", "Эклер"}).indexOf(c.deleted))]);
        p.refresh();
        EXPECT_EQ(p.recNo(), c.recNo);
        if (!c.currentAfter) {
            EXPECT_TRUE(p.isEmpty());
            EXPECT_TRUE(p.eof());
            EXPECT_EQ(ri.recordCount(), 0);
            continue;
        }
        EXPECT_EQ(p.fieldString("Name"), QString::fromUtf8(c.currentAfter));
        // One line per product was added, so the recipe has to hold one row, and that row has to
        // carry the ID of the product now current.
        ASSERT_EQ(ri.recordCount(), 1);
        EXPECT_EQ(ri.fieldValue("ProductID").toLongLong(), p.fieldValue("ID").toLongLong());
    }
}

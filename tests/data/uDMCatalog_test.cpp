/*
 * Drives the catalog datasets the way the windows do, by append or edit, field assignment and
 * post, then checks the outcome both in the dataset and by direct SQL on the same database. Recipe
 * lines belong to the product that is current in the products dataset, so tests with several
 * products locate the right one before adding lines. Product cost is derived from recipe
 * quantities and ingredient prices, which is why changing an ingredient, saving a purchase or
 * refreshing either dataset shows up in the products. Rule violations surface in two ways: an
 * exception from the write, or a false result from post after a message that the scripted
 * responder records.
 */
#include "DataModuleFixture.h"
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/Clock.h"
#include "common/Format.h"
#include "data/uDM.h"
#include "data/uErrorLog.h"
#include "documents/PurchasePosting.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

class CatalogTest : public DataModuleTest {
protected:
    // Relies on post leaving the dataset on the new record, since the ID is read from the current
    // row. The unit goes through the text setter, so it passes the same normalisation as typed
    // input.
    qint64 addIngredient(const QString& name, const QString& unit, double price) {
        Dataset& ds = dm->qryIngredients;
        ds.append();
        ds.setFieldValue("Name", name);
        ds.setFieldText("BaseUnit", unit);
        ds.setFieldValue("LastPurchasePrice", price);
        EXPECT_TRUE(ds.post());
        return ds.fieldValue("ID").toLongLong();
    }
    qint64 addProduct(const QString& name) {
        Dataset& ds = dm->qryProducts;
        ds.append();
        ds.setFieldValue("Name", name);
        ds.setFieldValue("SalePrice", 100.0);
        EXPECT_TRUE(ds.post());
        return ds.fieldValue("ID").toLongLong();
    }
    // A recipe line typed the way the recipe grid types it.
    bool addRecipeLine(const QString& ingredient, const QString& qty, const QString& unit = QString()) {
        Dataset& ri = dm->qryRecipeItems;
        // Opening the database leaves this dataset closed, unlike the other catalogs.
        if (!ri.isOpen())
            ri.open();
        ri.append();
        ri.setFieldText("NameLookup", ingredient);
        // The unit is set before the quantity, so it is already in place when the quantity text is
        // taken. Left out, the line is measured in the ingredient's base unit.
        if (!unit.isEmpty())
            ri.setFieldText("UnitOverride", unit);
        ri.setFieldText("QtyInBase", qty);
        return ri.post();
    }
    // Moves the products dataset to the named product, so later steps that depend on the current
    // product start from there. The value is the one held by the dataset, not one recalculated on
    // request.
    double calcCostOf(const QString& product) {
        Dataset& p = dm->qryProducts;
        EXPECT_TRUE(p.locate("Name", product));
        return p.fieldValue("CalcCost").toDouble();
    }

    TempFolder tmp;
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
};

} // namespace

TEST_F(CatalogTest, DatasetsOpenWithTheDatabase) {
    for (Dataset* ds : {&dm->qryIngredients, &dm->qryProducts, &dm->qryEmployees, &dm->qrySalaries,
                        &dm->qryCustomers, &dm->qryPurchases, &dm->qryAdminBalance, &dm->qryCustomersDebt})
        EXPECT_TRUE(ds->isOpen()) << dm->DatasetName(*ds).toStdString();
    EXPECT_FALSE(dm->qryRecipeItems.isOpen());
    // The administrator's balance exists from the start and begins at zero.
    EXPECT_EQ(dm->qryAdminBalance.fieldValue("Balance").toDouble(), 0.0);
    dm->CloseCatalogDatasets();
    EXPECT_FALSE(dm->qryIngredients.isOpen());
}

TEST_F(CatalogTest, IngredientUnitIsNormalisedOrRefused) {
    struct Case {
        // Latin abbreviations are accepted in either letter case and with blanks around them, but
        // Cyrillic ones must match exactly: "KG" becomes "кг", while "Кг" is refused. Clearing the
        // field is refused too, even though a new record starts with "кг".
        const char* typed;
        const char* stored; // nullptr: refused
    } cases[] = {{"KG", "кг"},    {" g ", "гр"}, {"мл", "мл"},     {"Pcs", "шт"},
                 {"Кг", nullptr}, {"", nullptr}, {"ящик", nullptr}};
    const QString unitMessage = "Неверная базовая единица. Используйте: кг, л, шт, гр, мл.";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Dataset& ds = dm->qryIngredients;
        ds.append();
        EXPECT_EQ(ds.fieldString("BaseUnit"), QString("кг")); // new-record default
        // The counter also advances for refused units, so each case has its own name and cannot
        // trip over the uniqueness of names.
        ds.setFieldValue("Name", QString("Продукт %1").arg(++n));
        ds.setFieldText("BaseUnit", QString::fromUtf8(c.typed));
        if (c.stored) {
            ASSERT_TRUE(ds.post());
            EXPECT_EQ(scalar(QString("select BaseUnit from Ingredients where Name = 'Продукт %1'").arg(n))
                          .toString(),
                      QString::fromUtf8(c.stored));
        } else {
            try {
                ds.post();
                ADD_FAILURE() << "must be refused";
            } catch (const AppError& e) {
                EXPECT_EQ(e.message(), unitMessage);
            }
            // A refused post keeps the typed record open for correction; it has to be cancelled
            // before the next case can append.
            EXPECT_EQ(ds.state(), Dataset::State::Insert);
            ds.cancel();
        }
    }
}

TEST_F(CatalogTest, ProductDefaultsAndCostFollowIngredientPrices) {
    const qint64 flour = addIngredient("Мука", "кг", 40);
    addIngredient("Яйцо", "шт", 12);
    const qint64 cake = addProduct("Торт");
    addProduct("Без рецепта");
    EXPECT_EQ(scalar("select BaseUnit from Products where Name = 'Торт'").toString(), QString("шт"));
    EXPECT_EQ(scalar("select Stock from Products where Name = 'Торт'").toDouble(), 0.0);

    // The product without a recipe was added last and is current, so without this step the lines
    // would be attached to it.
    ASSERT_TRUE(dm->qryProducts.locate("ID", cake));
    ASSERT_TRUE(addRecipeLine("мука", "500", "гр")); // name found in any letter case
    ASSERT_TRUE(addRecipeLine("Яйцо", "2"));
    dm->qryProducts.close();
    dm->qryProducts.open();
    // 500 гр is 0.5 кг, so flour gives 0.5 * 40 = 20 and two eggs give 2 * 12 = 24.
    EXPECT_DOUBLE_EQ(calcCostOf("Торт"), 44.0);
    EXPECT_DOUBLE_EQ(calcCostOf("Без рецепта"), 0.0);

    Dataset& ing = dm->qryIngredients;
    ASSERT_TRUE(ing.locate("ID", flour));
    ing.edit();
    ing.setFieldText("LastPurchasePrice", "50");
    ASSERT_TRUE(ing.post());
    // No reopening this time: posting the ingredient is enough to update the products. 0.5 * 50 +
    // 24 = 49.
    EXPECT_DOUBLE_EQ(calcCostOf("Торт"), 49.0);
    EXPECT_DOUBLE_EQ(dm->ProductCostByProductID(cake), 49.0);
    // Zero and an unknown ID both yield a cost of 0 and raise no error.
    EXPECT_EQ(dm->ProductCostByProductID(0), 0.0);
    EXPECT_EQ(dm->ProductCostByProductID(9999), 0.0);
}

TEST_F(CatalogTest, CostFollowsPurchasesAndEveryRefreshOfTheProducts) {
    addIngredient("Мука", "кг", 40);
    const qint64 cake = addProduct("Торт");
    ASSERT_TRUE(dm->qryProducts.locate("ID", cake));
    // No unit is given, so this is 0.5 кг, typed with a decimal comma; the cost is then half the
    // price of flour in every check below.
    ASSERT_TRUE(addRecipeLine("Мука", "0,5"));
    dm->qryProducts.close();
    dm->qryProducts.open();
    ASSERT_DOUBLE_EQ(calcCostOf("Торт"), 20.0);

    // A purchase refreshes the ingredients it priced: the products follow.
    TPurchaseDocument doc;
    doc.DocDate = QDate(2025, 3, 14);
    doc.Rows = {TPurchaseRow{"Мука (кг)", 0, "10", "50", ""}};
    // The row's price of 50 becomes the ingredient's last purchase price, giving 0.5 * 50 = 25. It
    // is checked first by product ID and then in the dataset, which nobody refreshed explicitly.
    const TPurchaseSaveResult saved =
        SavePurchase(*dm, doc, PurchaseItemRefs(LoadPurchaseIngredients(dm->FDConnection1)));
    ASSERT_FALSE(saved.After.failed()) << saved.After.failureMessage().toStdString();
    EXPECT_DOUBLE_EQ(dm->ProductCostByProductID(cake), 25.0);
    EXPECT_DOUBLE_EQ(calcCostOf("Торт"), 25.0);

    // Prices changed by anything else show at the next refresh of the products.
    conn().exec("update Ingredients set LastPurchasePrice = 60");
    dm->qryProducts.refresh();
    EXPECT_DOUBLE_EQ(calcCostOf("Торт"), 30.0);
    conn().exec("update Ingredients set LastPurchasePrice = 70");
    dm->qryIngredients.refresh();
    EXPECT_DOUBLE_EQ(calcCostOf("Торт"), 35.0);

    // A product being typed is left alone by a refresh of the ingredients.
    ASSERT_TRUE(dm->qryProducts.locate("ID", cake));
    dm->qryProducts.edit();
    dm->qryProducts.setFieldValue("SalePrice", 150.0);
    conn().exec("update Ingredients set LastPurchasePrice = 80");
    dm->qryIngredients.refresh();
    EXPECT_EQ(dm->qryProducts.state(), Dataset::State::Edit);
    // The typed 150 is still only in the open edit, so the table keeps the 100 given by
    // addProduct.
    EXPECT_EQ(scalar("select SalePrice from Products where ID = " + QString::number(cake)).toDouble(), 100.0);
    ASSERT_TRUE(dm->qryProducts.post()); // its own refresh brings the cost
    EXPECT_DOUBLE_EQ(calcCostOf("Торт"), 40.0);
}

// Each refusal carries two texts: a Russian message for the user and SQLite's own wording for the
// log. The setup gives every record to be deleted something that refers to it: a recipe line for
// the ingredient, a sale for the product and the customer, a salary payment for the employee.
TEST_F(CatalogTest, TheDatabaseRefusingAWriteIsToldInRussianAndLoggedInSQLitesWords) {
    const qint64 flour = addIngredient("Мука", "кг", 40);
    const qint64 cake = addProduct("Торт");
    ASSERT_TRUE(dm->qryProducts.locate("ID", cake));
    ASSERT_TRUE(addRecipeLine("Мука", "0,5"));
    conn().exec("insert into Customers(Name) values ('Кафе')");
    conn().exec("insert into Employees(FullName) values ('Орлова')");
    conn().exec("insert into Sales(ProductID, Dt, Qty, SalePrice, PayType, CustomerID) "
                "select " +
                QString::number(cake) + ", '2025-03-14', 1, 100, 'credit', ID from Customers");
    conn().exec("insert into Salaries(EmployeeID, Dt, Amount) select ID, '2025-03-14', 500 from Employees");
    // These rows were inserted by SQL, so the datasets must reread them before they can be
    // located.
    for (Dataset* ds : {&dm->qryCustomers, &dm->qryEmployees})
        ds->refresh();

    struct Case {
        const char* label;
        Dataset* ds;
        std::function<void(Dataset&)> write;
        const char* message;
        const char* sqlite;
    };
    // An invalid QVariant stores null in the name, which is what trips the NOT NULL constraint;
    // the comment makes the row otherwise filled in.
    const auto blankRow = [](const char* field) {
        return [field](Dataset& d) {
            d.append();
            d.setFieldValue("Comment", "без имени");
            d.setFieldValue(field, QVariant());
            d.post();
        };
    };
    const auto remove = [](qint64 id) {
        return [id](Dataset& d) {
            // A failed assertion leaves just this lambda, without an exception, and the check of
            // thrown below then fails as well.
            ASSERT_TRUE(d.locate("ID", id));
            d.deleteRecord();
        };
    };
    const std::vector<Case> cases = {
        {"an ingredient a recipe uses", &dm->qryIngredients, remove(flour),
         "Ингредиент используется в документах или рецептах: удалить его нельзя.",
         "FOREIGN KEY constraint failed"},
        {"an ingredient without a name", &dm->qryIngredients,
         [](Dataset& d) {
             d.append();
             d.post();
         },
         "Укажите наименование ингредиента: без него строку сохранить нельзя.",
         "NOT NULL constraint failed: Ingredients.Name"},
        {"an ingredient's name taken", &dm->qryIngredients,
         [](Dataset& d) {
             d.append();
             d.setFieldValue("Name", "Мука");
             d.post();
         },
         "Ингредиент с таким наименованием уже есть: укажите другое наименование.",
         "UNIQUE constraint failed: Ingredients.Name"},
        {"a product without a name", &dm->qryProducts,
         [](Dataset& d) {
             d.append();
             d.post();
         },
         "Укажите наименование изделия: без него строку сохранить нельзя.",
         "NOT NULL constraint failed: Products.Name"},
        {"a product's name taken", &dm->qryProducts,
         [cake](Dataset& d) {
             ASSERT_TRUE(d.locate("ID", cake));
             d.append();
             d.setFieldValue("Name", "Торт");
             d.post();
         },
         "Изделие с таким наименованием уже есть: укажите другое наименование.",
         "UNIQUE constraint failed: Products.Name"},
        {"a product sold", &dm->qryProducts, remove(cake),
         "Изделие используется в документах: удалить его нельзя.", "FOREIGN KEY constraint failed"},
        {"a customer without a name", &dm->qryCustomers, blankRow("Name"),
         "Укажите имя клиента: без него строку сохранить нельзя.",
         "NOT NULL constraint failed: Customers.Name"},
        {"a customer with a sale", &dm->qryCustomers, remove(1),
         "Клиент используется в документах (продажи, возвраты, платежи): удалить его нельзя.",
         "FOREIGN KEY constraint failed"},
        {"an employee without a name", &dm->qryEmployees, blankRow("FullName"),
         "Укажите ФИО сотрудника: без него строку сохранить нельзя.",
         "NOT NULL constraint failed: Employees.FullName"},
        {"an employee paid", &dm->qryEmployees, remove(1),
         "Сотруднику уже выдавалась зарплата: удалить его нельзя.", "FOREIGN KEY constraint failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        bool thrown = false;
        try {
            c.write(*c.ds);
        } catch (const DbError& e) {
            thrown = true;
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
            EXPECT_EQ(e.sqliteText(), QString::fromUtf8(c.sqlite));
            // SQLite puts the primary code in the low byte of an extended one: a UNIQUE violation
            // is 2067 = 8 * 256 + 19, and the mask brings it back to 19.
            EXPECT_EQ(e.sqliteCode() & 0xff, 19) << "SQLITE_CONSTRAINT";
            // The log is emptied so that the query below can read its one row without a condition.
            conn().exec("delete from ErrorLog");
            LogError(&e, "Application.OnException");
            EXPECT_EQ(scalar("select ErrorMessage from ErrorLog").toString(),
                      QString::fromUtf8(c.message) + " (SQLite: " + QString::fromUtf8(c.sqlite) + ")");
        }
        EXPECT_TRUE(thrown);
        // A failed post leaves the record open, while a failed delete does not, so the cancel is
        // conditional.
        if (c.ds->isEditing())
            c.ds->cancel();
    }
    // One row in each table shows that neither the refused inserts nor the refused deletes changed
    // anything.
    EXPECT_EQ(scalar("select count(*) from Ingredients").toInt(), 1);
    EXPECT_EQ(scalar("select count(*) from Products").toInt(), 1);
}

TEST_F(CatalogTest, RecipeQuantityShownAndTypedInTheDisplayUnit) {
    addIngredient("Мука", "кг", 40);
    addIngredient("Яйцо", "шт", 12);
    addIngredient("Молоко", "л", 80);
    addProduct("Торт");
    Dataset& ri = dm->qryRecipeItems;

    ASSERT_TRUE(addRecipeLine("Мука", "300", "гр"));
    // Quantities are stored in the base unit, so 300 гр of an ingredient kept in кг is written as
    // 0.3.
    EXPECT_DOUBLE_EQ(
        scalar("select QtyInBase from RecipeItems ri join Ingredients i on i.ID = ri.IngredientID "
               "where i.Name = 'Мука'")
            .toDouble(),
        0.3);
    // The flour line is the only one so far, so the update needs no condition. The text shown is
    // converted back to grams, 0.25 * 1000 = 250, while the table holds 0.25.
    conn().exec("update RecipeItems set QtyInBase = 0.25");
    ri.refresh();
    ASSERT_TRUE(ri.locate("IngredientName", "Мука"));
    EXPECT_EQ(ri.fieldText("QtyInBase"), QString("250"));

    struct Case {
        const char* ingredient;
        const char* typedUnit;
        const char* stored;
    } cases[] = {{"Молоко", "мл", "мл"}, {"Яйцо", "кг", "шт"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(addRecipeLine(c.ingredient, "1", c.typedUnit)) << c.ingredient;
        db::Statement st(conn(), "select UnitOverride from RecipeItems ri join Ingredients i on i.ID = "
                                 "ri.IngredientID where i.Name = :n");
        st.bindText(":n", c.ingredient);
        ASSERT_TRUE(st.next());
        EXPECT_EQ(st.getText(0), QString::fromUtf8(c.stored)) << c.ingredient;
    }
}

TEST_F(CatalogTest, VolumeUnitTypedForAMassLineStoresTheBaseUnit) {
    addIngredient("Мука", "кг", 40);
    addProduct("Торт");
    // Flour is kept in кг, which мл cannot be converted to, so the post succeeds with the unit
    // replaced.
    ASSERT_TRUE(addRecipeLine("Мука", "1", "мл"));
    EXPECT_EQ(scalar("select UnitOverride from RecipeItems").toString(), QString("кг"));
}

TEST_F(CatalogTest, RecipeLineRules) {
    addIngredient("Мука", "кг", 40);
    Dataset& ri = dm->qryRecipeItems;
    ri.open();
    try {
        // With no product to belong to, the line is refused at append, before a field can be
        // filled in.
        ri.append();
        ADD_FAILURE() << "a recipe line needs a product";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QString("Сначала создайте продукт, затем добавляйте рецепт."));
    }
    addProduct("Торт");

    ScriptedResponder responder;
    ASSERT_TRUE(addRecipeLine("Мука", "1"));
    EXPECT_FALSE(addRecipeLine("Мука", "2")); // duplicate: warned, stopped
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().kind, MsgKind::Warning);
    EXPECT_EQ(responder.last().text, QString("Этот продукт уже добавлен в рецепт"));
    // The stopped duplicate is still being inserted; once cancelled, the first line must remain
    // with its own quantity of 1, neither replaced nor added to.
    ri.cancel();
    EXPECT_EQ(scalar("select count(*) from RecipeItems").toLongLong(), 1);
    EXPECT_EQ(scalar("select QtyInBase from RecipeItems").toDouble(), 1.0);

    struct Case {
        const char* name;
        const char* qty;
        const char* message;
    } failures[] = {{"Сахар", "1", "Выберите продукт."}, {"Мука", "0", "Количество должно быть > 0."}};
    for (const Case& c : failures) {
        ri.append();
        ri.setFieldText("NameLookup", QString::fromUtf8(c.name));
        ri.setFieldText("QtyInBase", c.qty);
        try {
            ri.post();
            ADD_FAILURE() << c.name;
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
        ri.cancel();
    }

    // An empty new line: the question decides whether it is discarded.
    responder.clear();
    responder.answer(MsgAnswer::No);
    ri.append();
    // Post returns false for both answers, so the result alone does not tell whether the line is
    // gone; the state does. No keeps it in Insert for further typing, Yes discards it and returns
    // to Browse.
    EXPECT_FALSE(ri.post());
    EXPECT_EQ(ri.state(), Dataset::State::Insert);
    responder.answer(MsgAnswer::Yes);
    EXPECT_FALSE(ri.post());
    EXPECT_EQ(ri.state(), Dataset::State::Browse);
    ASSERT_EQ(responder.count(), 2);
    EXPECT_EQ(responder.last().text,
              QString("Вы добавили строку, но не внесли продукт. Удалить пустую строку?"));
    // The discarded line left nothing behind, and the log names the ingredient of the one line
    // that was saved.
    EXPECT_EQ(scalar("select count(*) from RecipeItems").toLongLong(), 1);
    EXPECT_EQ(scalar("select Details from ActionLog where ActionType = 'recipe_save'").toString(),
              QString("ID ингредиента: %1").arg(scalar("select ID from Ingredients").toLongLong()));
}

TEST_F(CatalogTest, CustomerWithClearedBalanceIsToldAndStoredAsZero) {
    ScriptedResponder responder;
    Dataset& c = dm->qryCustomers;
    c.append();
    c.setFieldValue("Name", "Анна");
    c.setFieldText("Balance", "");
    // Unlike the duplicate recipe line, this message does not stop the post: the empty text is
    // turned into 0 and the record is saved.
    ASSERT_TRUE(c.post());
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().kind, MsgKind::Information);
    EXPECT_EQ(responder.last().text, QString("Баланс пользователя обнулён"));
    EXPECT_EQ(scalar("select Balance from Customers").toDouble(), 0.0);
}

TEST_F(CatalogTest, SaveRowsCarryBeforeAndAfterTexts) {
    const qint64 flour = addIngredient("Мука", "кг", 10);
    Dataset& ing = dm->qryIngredients;
    ASSERT_TRUE(ing.locate("ID", flour));
    ing.edit();
    ing.setFieldText("LastPurchasePrice", "12,5");
    ASSERT_TRUE(ing.post());
    // Adding the ingredient already wrote a "save" row, so the newest one is taken to get the row
    // of the edit.
    db::Statement st(conn(),
                     "select EntityName, EntityID, OldValue, NewValue from ActionLog where ActionType = "
                     "'save' order by ID desc limit 1");
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.getText(0), QString("qryIngredients"));
    EXPECT_EQ(st.getInt(1), flour);
    // Numbers in the log use the decimal comma and carry no padding zeros: 10 and 12,5.
    EXPECT_EQ(st.getText(2), QString("Наименование: Мука; ед.: кг; остаток: 0; цена: 10"));
    EXPECT_EQ(st.getText(3), QString("Наименование: Мука; ед.: кг; остаток: 0; цена: 12,5"));

    Dataset& c = dm->qryCustomers;
    c.append();
    c.setFieldValue("Name", "Анна");
    c.setFieldValue("Phone", "+7 900");
    c.setFieldText("Balance", "-3,25");
    ASSERT_TRUE(c.post());
    db::Statement cs(conn(), "select OldValue, NewValue from ActionLog where EntityName = 'qryCustomers'");
    // A new record has no earlier values, so its old text keeps the captions with nothing after
    // them.
    ASSERT_TRUE(cs.next());
    // Read back through the connection, which drops trailing blanks.
    EXPECT_EQ(cs.getText(0), QString("Имя: ; телефон: ; баланс:"));
    EXPECT_EQ(cs.getText(1), QString("Имя: Анна; телефон: +7 900; баланс: -3,25"));

    Dataset& e = dm->qryEmployees;
    e.append();
    e.setFieldValue("FullName", "Ольга");
    ASSERT_TRUE(e.post());
    EXPECT_EQ(scalar("select NewValue from ActionLog where EntityName = 'qryEmployees'").toString(),
              QString("Сотрудник: Ольга; комментарий:"));
    // An employee with no salary payments reads as 0.
    EXPECT_EQ(e.fieldValue("PaidTotal").toDouble(), 0.0);
}

TEST_F(CatalogTest, RefusedDeleteStillLeavesItsAttemptRow) {
    addIngredient("Мука", "кг", 40);
    addProduct("Торт");
    ASSERT_TRUE(addRecipeLine("Мука", "1"));
    Dataset& ing = dm->qryIngredients;
    ASSERT_TRUE(ing.locate("Name", "Мука"));
    const qint64 id = ing.fieldValue("ID").toLongLong();
    // The attempt is logged even though the delete fails, so its row must not be undone together
    // with the refused delete.
    EXPECT_THROW(ing.deleteRecord(), DbError); // the recipe line refers to it
    EXPECT_EQ(scalar("select count(*) from Ingredients").toLongLong(), 1);
    db::Statement st(conn(),
                     "select EntityName, EntityID from ActionLog where ActionType = 'delete_attempt'");
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.getText(0), QString("qryIngredients"));
    EXPECT_EQ(st.getInt(1), id);
}

TEST_F(CatalogTest, FilterTextWithAQuoteIsJustText) {
    addIngredient("Сыр \"Российский\"", "кг", 1);
    addIngredient("Rock'n'roll", "шт", 1);
    addIngredient("Мука", "кг", 1);
    Dataset& ing = dm->qryIngredients;
    // The quotes belong to the text sought; pasted unescaped into SQL they would end the literal
    // early. Each new filter replaces the one before, otherwise the next search would find
    // nothing.
    ing.setFilter("Name", "%'n'%", false);
    EXPECT_EQ(ing.recordCount(), 1);
    EXPECT_EQ(ing.fieldString("Name"), QString("Rock'n'roll"));
    ing.setFilter("Name", "%\"%", false);
    EXPECT_EQ(ing.recordCount(), 1);
    // The underscore stands for one character and letter case is ignored, so "м_ка" finds "Мука".
    ing.setFilter("Name", "м_ка", false);
    EXPECT_EQ(ing.recordCount(), 1);
    ing.clearFilter();
    EXPECT_EQ(ing.recordCount(), 3);
}

/*
 * Checks what happens to a grid of produced goods from validation to the messages after the
 * commit. ValidateProduction turns grid rows into a plan with resolved product lines, summed
 * ingredient needs and a shortage list; PostProduction writes that plan's lines under a date in
 * one transaction; FinishProduction then logs the result and refreshes the catalogs. The tests
 * share a fixture that signs in a production user and builds a data module while PUBLIC points to
 * a temporary folder. They seed tables with plain SQL, run the steps in that order, and read the
 * tables back or compare text dumps taken before and after a refusal.
 */
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/AppError.h"
#include "data/Sqlite.h"
#include "data/uDM.h"
#include "documents/ProductionPosting.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// The date supplies the middle part of the expected document numbers, so a production on it is
// numbered ПВ-20250314-001, then 002, and so on.
const QDate kMar14(2025, 3, 14);

// Gives each test its own data module and signed-in user. The seeding helpers write single rows
// directly, so a test controls the exact starting state and nothing is derived behind its back.
class ProductionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing first makes the start the same whatever user an earlier test in this process
        // left behind. The user has to be set before documents are posted, because its name and
        // login end up in them and in the log.
        ClearCurrentUser();
        SetCurrentUser(TAuthUser{3, "baker", "Пекарь", "production", "Производство", false},
                       {"production.open"});
        dm = std::make_unique<TDataModule1>();
        dm->DataModuleCreate();
    }
    void TearDown() override {
        // The data module goes first, while the temporary folder and the PUBLIC variable still
        // exist; the fixture's members are destroyed only after TearDown returns.
        dm.reset();
        ClearCurrentUser();
    }
    db::Connection& conn() { return dm->FDConnection1; }

    // The price is a QVariant so that a test can pass QVariant() for an ingredient that has no
    // purchase price, which is different from a price of 0.
    qint64 addIngredient(const QString& name, const QString& unit, double stock, QVariant price = 0.0) {
        db::Statement st(conn(), "insert into Ingredients(Name, BaseUnit, StockInBase, LastPurchasePrice) "
                                 "values (:n, :u, :s, :p)");
        st.bindText(":n", name).bindText(":u", unit).bindDouble(":s", stock).bind(":p", price).exec();
        // The ID must be read before anything else is inserted on this connection, since it
        // belongs to the connection's latest insert.
        return conn().lastInsertRowId();
    }
    qint64 addProduct(const QString& name) {
        db::Statement st(conn(), "insert into Products(Name, SalePrice) values (:n, 100)");
        st.bindText(":n", name).exec();
        return conn().lastInsertRowId();
    }
    // The quantity is for one piece of the product and is always in the ingredient's base unit.
    // The override names a unit for display and does not scale the quantity.
    void addRecipe(qint64 pid, qint64 iid, double qtyInBase, const QString& unitOverride = QString()) {
        db::Statement st(conn(), "insert into RecipeItems(ProductID, IngredientID, QtyInBase, UnitOverride) "
                                 "values (:p, :i, :q, :u)");
        st.bindInt(":p", pid)
            .bindInt(":i", iid)
            .bindDouble(":q", qtyInBase)
            .bindText(":u", unitOverride)
            .exec();
    }
    // Inserts the sale row alone: no batch is assigned to it here, so the sale stays open until
    // AllocateSaleFIFO or a production covers it.
    qint64 addSale(qint64 pid, const QString& dt, double qty) {
        db::Statement st(conn(), "insert into Sales(ProductID, Dt, Qty, SalePrice, PayType) "
                                 "values (:p, :dt, :q, 100, 'cash')");
        st.bindInt(":p", pid).bindText(":dt", dt).bindDouble(":q", qty).exec();
        return conn().lastInsertRowId();
    }
    // Inserts a batch that belongs to no production document and leaves the product's stock figure
    // alone, which is enough for the FIFO tests.
    qint64 addBatch(qint64 pid, const QString& dt, double qty, double unitCost) {
        db::Statement st(conn(), "insert into ProductionBatches(ProductID, Dt, Qty, UnitCost) "
                                 "values (:p, :dt, :q, :c)");
        st.bindInt(":p", pid).bindText(":dt", dt).bindDouble(":q", qty).bindDouble(":c", unitCost).exec();
        return conn().lastInsertRowId();
    }
    double stockOf(qint64 iid) {
        return conn()
            .scalar(QString("select StockInBase from Ingredients where ID = %1").arg(iid))
            .toDouble();
    }
    double productStock(qint64 pid) {
        return conn().scalar(QString("select Stock from Products where ID = %1").arg(pid)).toDouble();
    }
    qint64 count(const QString& sql) { return conn().scalar(sql).toLongLong(); }

    // Validation and posting as the window runs them.
    TProductionSaved produce(const std::vector<TProdGridRow>& rows, const QDate& date = kMar14) {
        // Only the plan's lines go on to posting. A shortage in the plan is ignored here, while a
        // refused row throws before PostProduction is reached.
        const TProductionPlan plan = ValidateProduction(conn(), rows);
        return PostProduction(conn(), date, plan.Lines);
    }

    // Every row of the tables a production save may touch, as text.
    QString dump() {
        QString out;
        // sqlite_sequence holds SQLite's AUTOINCREMENT counters, so even an ID used up by a save
        // that was undone would show as a difference between two dumps.
        for (const char* table : {"ProductionDocs", "ProductionDocItems", "ProductionBatches", "Products",
                                  "Ingredients", "SalesCostFIFO", "Sales", "ActionLog", "sqlite_sequence"}) {
            // Ordering by rowid makes the text repeatable, so two dumps can be compared as plain
            // strings.
            db::Statement st(conn(), QString("select * from %1 order by rowid").arg(table));
            out += QString("[%1]\n").arg(table);
            while (st.next()) {
                for (int i = 0; i < st.columnCount(); ++i)
                    out += st.value(i).toString() + "|";
                out += "\n";
            }
        }
        return out;
    }

    // Declaration order matters: publicFolder needs the path of tmp, and members are destroyed in
    // reverse, so the variable is put back before the folder goes away.
    TempFolder tmp;
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    std::unique_ptr<TDataModule1> dm;
};

} // namespace

TEST_F(ProductionTest, AShortageIsOnlyInformationAndTheStockGoesNegative) {
    const qint64 flour = addIngredient("Мука", "кг", 0.5, 40.0);
    const qint64 sugar = addIngredient("Сахар", "кг", 10, 60.0);
    const qint64 cake = addProduct("Торт");
    addRecipe(cake, flour, 0.3);
    addRecipe(cake, sugar, 0.1);

    // Two cakes need 2 × 0.3 = 0.6 of flour with 0.5 in stock, and 2 × 0.1 = 0.2 of sugar with 10
    // in stock, so only flour is short. Validation reports that in the plan instead of throwing.
    const TProductionPlan plan = ValidateProduction(conn(), {{"Торт", "2"}});
    EXPECT_EQ(plan.ShortIngredients, QStringList{"Мука"});
    EXPECT_EQ(plan.shortageMessage(), "Недостаточно ингредиентов:\r\nМука\r\nСписание будет выполнено.");

    // Posting takes the full need despite the shortage: 0.5 - 0.6 leaves -0.1. A tolerance is used
    // because these decimals have no exact binary form.
    PostProduction(conn(), kMar14, plan.Lines);
    EXPECT_NEAR(stockOf(flour), -0.1, 1e-12);
    EXPECT_NEAR(stockOf(sugar), 9.8, 1e-12);
    EXPECT_EQ(productStock(cake), 2.0);
}

TEST_F(ProductionTest, LinesSharingAnIngredientAreCheckedWithTheirNeedsAddedUp) {
    const qint64 butter = addIngredient("Масло", "кг", 1.0);
    const qint64 eggs = addIngredient("Яйца", "шт", 100);
    const qint64 eclair = addProduct("Эклер");
    const qint64 tart = addProduct("Тарталетка");
    addRecipe(eclair, butter, 0.4);
    addRecipe(eclair, eggs, 1);
    addRecipe(tart, butter, 0.3);

    // Alone each line fits (0.8 and 0.3 of 1.0); together they need 1.1.
    EXPECT_TRUE(ValidateProduction(conn(), {{"Эклер", "2"}}).ShortIngredients.isEmpty());
    EXPECT_TRUE(ValidateProduction(conn(), {{"Тарталетка", "1"}}).ShortIngredients.isEmpty());
    const TProductionPlan plan = ValidateProduction(conn(), {{"Эклер", "2"}, {"Тарталетка", "1"}});
    EXPECT_EQ(plan.ShortIngredients, QStringList{"Масло"});
    // One entry per ingredient, not per line: butter is 2 × 0.4 + 1 × 0.3 = 1.1, and eggs are 2 ×
    // 1 from the only recipe that uses them.
    ASSERT_EQ(plan.Need.size(), 2u);
    EXPECT_EQ(plan.Need[0].IngredientID, butter);
    EXPECT_NEAR(plan.Need[0].Qty, 1.1, 1e-12);
    EXPECT_EQ(plan.Need[1].IngredientID, eggs);
    EXPECT_EQ(plan.Need[1].Qty, 2.0);

    // A need that adds up to exactly the stock is no shortage, whatever the binary fractions do.
    const qint64 cream = addIngredient("Сливки", "л", 0.3);
    const qint64 shot = addProduct("Шот");
    addRecipe(shot, cream, 0.1);
    // In doubles 3 × 0.1 gives 0.30000000000000004, which is greater than 0.3. A bare comparison
    // would therefore call the cream short, so the check has to allow for rounding noise.
    EXPECT_TRUE(ValidateProduction(conn(), {{"Шот", "3"}}).ShortIngredients.isEmpty());

    // This posts the two-line plan made before the cream was added; butter goes from 1.0 to -0.1
    // and eggs from 100 to 98.
    PostProduction(conn(), kMar14, plan.Lines);
    EXPECT_NEAR(stockOf(butter), -0.1, 1e-12);
    EXPECT_EQ(stockOf(eggs), 98.0);
}

TEST_F(ProductionTest, TheFirstBadRowStopsTheSaveWithItsMessageAndNothingIsWritten) {
    const qint64 flour = addIngredient("Мука", "кг", 10);
    addRecipe(addProduct("Эклер"), flour, 0.1);
    addRecipe(addProduct("Торт"), flour, 0.5);
    addProduct("Хлеб"); // no recipe
    addRecipe(addProduct("Пирог"), flour, 0.2);
    addRecipe(addProduct("ПИРОГ"), flour, 0.2); // same name but for letter case

    // The row is 1-based and counts blank rows, so it matches what the user sees in the grid.
    // Together with the column it points to the cell at fault: a duplicate, an unknown product and
    // a missing recipe point to the product, a bad amount to the quantity.
    struct Case {
        const char* what;
        std::vector<TProdGridRow> rows;
        QString message;
        int row;
        int column;
        bool duplicate;
    };
    const Case cases[] = {
        {"unknown product",
         {{"Эклер", "1"}, {"Пончик", "1"}},
         "Строка 2: продукция \"Пончик\" не найдена.",
         2,
         kProdColProduct,
         false},
        {"row number counts skipped blank rows",
         {{"", "x"}, {"  ", ""}, {"Пончик", "1"}},
         "Строка 3: продукция \"Пончик\" не найдена.",
         3,
         kProdColProduct,
         false},
        {"same product twice, any spelling",
         {{"Эклер", "1"}, {"Торт", "1"}, {" эклер ", "2"}},
         "Продукция 'эклер' дублируется в строках 1 и 3.",
         3,
         kProdColProduct,
         true},
        {"zero quantity",
         {{"Эклер", "0"}},
         "Строка 1: количество должно быть больше 0.",
         1,
         kProdColQty,
         false},
        {"negative quantity",
         {{"Эклер", "-1"}},
         "Строка 1: количество должно быть больше 0.",
         1,
         kProdColQty,
         false},
        {"letters", {{"Эклер", "два"}}, "Строка 1: количество должно быть больше 0.", 1, kProdColQty, false},
        {"empty quantity",
         {{"Эклер", ""}},
         "Строка 1: количество должно быть больше 0.",
         1,
         kProdColQty,
         false},
        {"two separators",
         {{"Эклер", "2,5.1"}},
         "Строка 1: количество должно быть больше 0.",
         1,
         kProdColQty,
         false},
        {"no recipe stops the save although other lines are fine",
         {{"Эклер", "1"}, {"Хлеб", "1"}, {"Торт", "1"}},
         "У продукции 'Хлеб' нет рецепта.",
         2,
         kProdColProduct,
         false},
        {"a key two products share finds none",
         {{"пирог", "1"}},
         "Строка 1: продукция \"пирог\" не найдена.",
         1,
         kProdColProduct,
         false},
    };
    // Taken once before all the cases: validation alone runs in this test, and the comparison at
    // the end proves that none of the refusals wrote anything.
    const QString before = dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ValidateProduction(conn(), c.rows);
            // ADD_FAILURE records the miss and goes on, so one accepted case does not hide the
            // results of the cases after it.
            ADD_FAILURE() << "no error";
        } catch (const TProductionRowError& e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.gridRow(), c.row);
            EXPECT_EQ(e.column(), c.column);
            EXPECT_EQ(e.duplicate(), c.duplicate);
        }
    }
    try {
        // A row is blank when its product cell is blank, even with a quantity in it. Both rows are
        // skipped, no line is left, and the error is a plain AppError because there is no row to
        // point to.
        ValidateProduction(conn(), {{"", "1"}, {"   ", "5"}});
        ADD_FAILURE() << "no error";
    } catch (const TProductionRowError&) {
        // The row error has its own handler ahead of the general one, so it cannot pass for the
        // plain error expected here.
        ADD_FAILURE() << "not a row error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Добавьте хотя бы одну строку производства.");
    }
    EXPECT_EQ(dump(), before);
}

TEST_F(ProductionTest, ProductsAreFoundByPickedIdExactNameOrAnyLetterCase) {
    const qint64 flour = addIngredient("Мука", "кг", 10);
    const qint64 pie = addProduct("Пирог");
    const qint64 bigPie = addProduct("ПИРОГ");
    const qint64 eclair = addProduct("Эклер");
    for (qint64 p : {pie, bigPie, eclair})
        addRecipe(p, flour, 0.1);

    const std::vector<CatalogItemRef> products = LoadProductionProducts(conn());
    // An exact spelling wins before letter case is ignored. That is why these two names resolve
    // although they differ only in case, while the lower-case form below fits both and finds none.
    EXPECT_EQ(ResolveProductName("Пирог", products), pie);
    EXPECT_EQ(ResolveProductName("ПИРОГ", products), bigPie);
    EXPECT_EQ(ResolveProductName("пирог", products), std::nullopt);
    EXPECT_EQ(ResolveProductName("пирог", products, bigPie), bigPie); // the user picked it
    // The window passes no ID for a cell typed over; an ID with another name is not that product.
    EXPECT_EQ(ResolveProductName("Эклер", products, bigPie), std::nullopt);
    // An ID of 0 means that nothing was picked, so the lookup falls back to the name.
    EXPECT_EQ(ResolveProductName("Эклер", products, 0), eclair);
    EXPECT_EQ(ResolveProductName("  эКЛЕР ", products), eclair);
    // The whole name has to match. The bracketed tail is not dropped to reach Эклер.
    EXPECT_EQ(ResolveProductName("Эклер (шоколадный)", products), std::nullopt);

    // The snapshot keeps the spelling typed in the cell, trimmed.
    const TProductionSaved saved = produce({{"  эКЛЕР ", "2"}, {"пирог", "1", bigPie}});
    db::Statement st(conn(), "select ProductID, ProductNameSnapshot from ProductionDocItems where "
                             "ProductionDocID = :d order by LineNo");
    st.bindInt(":d", saved.DocID);
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.getInt(0), eclair);
    EXPECT_EQ(st.getText(1), "эКЛЕР");
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.getInt(0), bigPie);
    EXPECT_EQ(st.getText(1), "пирог");
}

TEST_F(ProductionTest, BatchesAreCostedFromTheRecipeAtLastPurchasePricesPerBaseUnit) {
    // Recipes hold base quantities whatever unit the recipe editor shows them in.
    const qint64 flour = addIngredient("Мука", "кг", 10, 40.0);     // 40 per кг, shown in гр
    const qint64 vanilla = addIngredient("Ваниль", "гр", 500, 3.0); // 3 per гр, shown in кг
    const qint64 milk = addIngredient("Молоко", "мл", 5000, 0.1);   // 0,1 per мл, shown in л
    const qint64 eggs = addIngredient("Яйца", "шт", 100, 12.0);
    const qint64 salt = addIngredient("Соль", "кг", 10, QVariant()); // never bought: no price
    const qint64 cake = addProduct("Торт");
    addRecipe(cake, flour, 0.25, "гр");
    addRecipe(cake, vanilla, 5, "кг");
    addRecipe(cake, milk, 200, "л");
    addRecipe(cake, eggs, 2);
    addRecipe(cake, salt, 0.01);
    const qint64 bread = addProduct("Хлеб");
    addRecipe(bread, salt, 0.02);

    // 0.25 × 40 + 5 × 3 + 200 × 0,1 + 2 × 12 + 0 = 69
    EXPECT_NEAR(ProductionUnitCost(conn(), cake), 69.0, 1e-9);
    // Bread is made of salt only, and an ingredient without a price counts as 0 instead of making
    // the cost unknown or stopping the save.
    EXPECT_EQ(ProductionUnitCost(conn(), bread), 0.0);

    // The login is emptied so that the document's author has to come from the display name, which
    // CreatedBy and UpdatedBy are checked for below.
    SetCurrentUser(TAuthUser{3, "", "Пекарь", "production", "Производство", false}, {"production.open"});
    produce({{"Хлеб", "1"}}, kMar14); // ПВ-20250314-001, total 0
    // The comma is accepted as decimal separator. The total is 1.5 × 69 + 4 × 0 = 103.5, and the
    // blank middle row is neither counted nor posted.
    const TProductionSaved saved = produce({{"Торт", "1,5"}, {"", ""}, {"Хлеб", "4"}}, kMar14);
    EXPECT_EQ(saved.DocNo, "ПВ-20250314-002");
    EXPECT_EQ(saved.LineCount, 2);
    EXPECT_NEAR(saved.Total, 103.5, 1e-9);

    db::Statement head(conn(), "select DocNo, DocDate, TotalAmount, Comment, CreatedBy, UpdatedBy, CreatedAt "
                               "from ProductionDocs where ID = :id");
    head.bindInt(":id", saved.DocID);
    ASSERT_TRUE(head.next());
    EXPECT_EQ(head.getText(0), "ПВ-20250314-002");
    EXPECT_EQ(head.getText(1), "2025-03-14");
    EXPECT_NEAR(head.getDouble(2), 103.5, 1e-9);
    // A production posted this way has no comment, stored as null and not as an empty text.
    EXPECT_TRUE(head.isNull(3));
    EXPECT_EQ(head.getText(4), "Пекарь");
    EXPECT_EQ(head.getText(5), "Пекарь");
    EXPECT_FALSE(head.isNull(6));

    db::Statement items(conn(), "select LineNo, ProductID, Qty, UnitCost, LineTotal from ProductionDocItems "
                                "where ProductionDocID = :id order by LineNo");
    items.bindInt(":id", saved.DocID);
    ASSERT_TRUE(items.next());
    EXPECT_EQ(items.getInt(0), 1);
    EXPECT_EQ(items.getInt(1), cake);
    EXPECT_EQ(items.getDouble(2), 1.5);
    EXPECT_NEAR(items.getDouble(3), 69.0, 1e-9);
    EXPECT_NEAR(items.getDouble(4), 103.5, 1e-9);
    ASSERT_TRUE(items.next());
    EXPECT_EQ(items.getInt(0), 2); // the blank grid row takes no line number
    EXPECT_EQ(items.getInt(1), bread);
    EXPECT_EQ(items.getDouble(4), 0.0);
    EXPECT_FALSE(items.next());

    // Each document line makes one batch with the line's quantity and unit cost and the document's
    // date; these costs are what later sales take over through FIFO.
    db::Statement batches(conn(), "select ProductID, Dt, Qty, UnitCost from ProductionBatches "
                                  "where ProductionDocID = :id order by ID");
    batches.bindInt(":id", saved.DocID);
    ASSERT_TRUE(batches.next());
    EXPECT_EQ(batches.getInt(0), cake);
    EXPECT_EQ(batches.getText(1), "2025-03-14");
    EXPECT_EQ(batches.getDouble(2), 1.5);
    EXPECT_NEAR(batches.getDouble(3), 69.0, 1e-9);
    ASSERT_TRUE(batches.next());
    EXPECT_EQ(batches.getInt(0), bread);
    EXPECT_EQ(batches.getDouble(2), 4.0);

    // Stocks fall by the base quantity times the amount produced: flour 0.25 × 1.5 = 0.375,
    // vanilla 5 × 1.5 = 7.5, milk 200 × 1.5 = 300. The display units play no part.
    EXPECT_NEAR(stockOf(flour), 10 - 0.375, 1e-12);
    EXPECT_NEAR(stockOf(vanilla), 500 - 7.5, 1e-12);
    EXPECT_NEAR(stockOf(milk), 5000 - 300, 1e-9);
    // Three deductions add up here: 0.02 from the first document, then 0.01 × 1.5 = 0.015 for the
    // cakes and 0.02 × 4 = 0.08 for the bread.
    EXPECT_NEAR(stockOf(salt), 10 - 0.02 - 0.015 - 0.08, 1e-12);
    EXPECT_EQ(productStock(cake), 1.5);
    // One loaf from the first document and four from the second.
    EXPECT_EQ(productStock(bread), 5.0);
    EXPECT_EQ(ProductionLogDetails(saved), "№: ПВ-20250314-002; Позиций: 2; Итого: 103,5");
}

TEST_F(ProductionTest, ALateProductionCoversOpenSalesOldestFirst) {
    const qint64 flour = addIngredient("Мука", "кг", 10, 100.0);
    const qint64 eclair = addProduct("Эклер");
    const qint64 cake = addProduct("Торт");
    addRecipe(eclair, flour, 0.1);
    addRecipe(cake, flour, 0.5);
    const qint64 oldBatch = addBatch(eclair, "2025-03-01", 6, 7);
    // Sold before there was enough: 6 covered by the old batch, 4 open; then 3 more sold with nothing left.
    const qint64 sale1 = addSale(eclair, "2025-03-02", 10);
    // The return value is the quantity left uncovered: 10 sold less the 6 in the only batch is 4.
    EXPECT_NEAR(dm->AllocateSaleFIFO(sale1, eclair, 10), 4.0, 1e-12);
    const qint64 sale2 = addSale(eclair, "2025-03-03", 3);
    const qint64 cakeSale = addSale(cake, "2025-03-03", 1);

    // The new batches cost 0.1 × 100 = 10 per eclair and 0.5 × 100 = 50 per cake. They are dated
    // 14 March, later than the sales they are going to cover.
    const TProductionSaved saved = produce({{"Эклер", "5"}, {"Торт", "2"}});
    const qint64 eclairBatch =
        conn()
            .scalar(QString("select ID from ProductionBatches where ProductionDocID = %1 "
                            "and ProductID = %2")
                        .arg(saved.DocID)
                        .arg(eclair))
            .toLongLong();
    const qint64 cakeBatch =
        conn()
            .scalar(QString("select ID from ProductionBatches where ProductionDocID = %1 "
                            "and ProductID = %2")
                        .arg(saved.DocID)
                        .arg(cake))
            .toLongLong();
    // Lists a sale's allocations as batch:quantity@cost in the order they were written, so one
    // comparison checks which batches were used, how much of each, and in what order.
    auto rows = [&](qint64 sale) {
        QStringList l;
        db::Statement st(conn(), "select BatchID, QtyFromBatch, BatchUnitCost from SalesCostFIFO "
                                 "where SaleID = :s order by rowid");
        st.bindInt(":s", sale);
        while (st.next())
            l << QString("%1:%2@%3").arg(st.getInt(0)).arg(st.getDouble(1)).arg(st.getDouble(2));
        return l;
    };
    // The older sale takes the new batch first (4 of 5); the newer gets the last 1 and stays 2 short.
    EXPECT_EQ(rows(sale1),
              QStringList({QString("%1:6@7").arg(oldBatch), QString("%1:4@10").arg(eclairBatch)}));
    EXPECT_EQ(rows(sale2), QStringList({QString("%1:1@10").arg(eclairBatch)}));
    // Every produced product is reallocated, not only the first line's.
    EXPECT_EQ(rows(cakeSale), QStringList({QString("%1:1@50").arg(cakeBatch)}));
}

TEST_F(ProductionTest, AFailureInsideTheSaveLeavesEverythingAsBefore) {
    const qint64 flour = addIngredient("Мука", "кг", 1, 40.0);
    const qint64 eclair = addProduct("Эклер");
    addRecipe(eclair, flour, 0.1);
    addSale(eclair, "2025-03-01", 2); // open: the save would allocate it
    produce({{"Эклер", "1"}});        // ПВ-20250314-001, covers 1 of the open 2
    // The plan is made before the trigger exists and is posted after it, so the failure can only
    // come from the posting.
    const TProductionPlan plan = ValidateProduction(conn(), {{"Эклер", "3"}});

    // The very last statement of the save fails, after lines, batches, stocks and allocations.
    conn().exec("create trigger fail_total before update of TotalAmount on ProductionDocs "
                "begin select raise(abort, 'запись итога запрещена'); end;");
    const QString before = dump();
    try {
        PostProduction(conn(), kMar14, plan.Lines);
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        // The database's text is looked for inside the message, because the error may carry more
        // than the trigger's own words.
        EXPECT_TRUE(e.message().contains("запись итога запрещена")) << e.message().toStdString();
    }
    // An open transaction would swallow later work on this connection, so the failed save must
    // have closed its own.
    EXPECT_FALSE(conn().inTransaction());
    EXPECT_EQ(dump(), before);
    // The failed save used up no number: the next one is still 002, and the repeated save below
    // gets it.
    EXPECT_EQ(NextDocNo(conn(), DocKind::Production, kMar14), "ПВ-20250314-002");

    conn().exec("drop trigger fail_total");
    EXPECT_EQ(produce({{"Эклер", "3"}}).DocNo, "ПВ-20250314-002");
    // One row for the piece covered by the first production and one for the piece covered by the
    // repeated save. A row surviving from the failed attempt would raise the count.
    EXPECT_EQ(count("select count(*) from SalesCostFIFO"), 2);
}

TEST_F(ProductionTest, AfterTheCommitTheLogRowIsWrittenAndTheCatalogsRefreshed) {
    // Collects the dialogs the code shows, so the test can count them and read their text.
    ScriptedResponder dialogs;
    const qint64 flour = addIngredient("Мука", "кг", 1, 40.0);
    const qint64 eclair = addProduct("Эклер");
    addRecipe(eclair, flour, 0.25);
    // The rows were added by plain SQL. Loading both catalogs now, before the production, gives
    // them old figures that FinishProduction has to replace.
    dm->qryProducts.refresh();
    dm->qryIngredients.refresh();

    const TProductionSaved saved = produce({{"Эклер", "2"}});
    // Runs after PostProduction has committed, so problems here are reported in the result and do
    // not take the production back.
    const AfterCommit after = FinishProduction(*dm, saved);
    EXPECT_FALSE(after.failed()) << after.failureMessage().toStdString();

    db::Statement log(conn(),
                      "select ActionType, Section, EntityName, EntityID, Details, OldValue, NewValue, Login "
                      "from ActionLog where ActionType = 'production_create'");
    ASSERT_TRUE(log.next());
    EXPECT_EQ(log.getText(1), "production");
    EXPECT_EQ(log.getText(2), "ProductionDocs");
    EXPECT_EQ(log.getInt(3), saved.DocID);
    // Two eclairs at 0.25 × 40 = 10 each make the total of 20.
    EXPECT_EQ(log.getText(4), "№: ПВ-20250314-001; Позиций: 1; Итого: 20");
    EXPECT_TRUE(log.isNull(5));
    EXPECT_TRUE(log.isNull(6));
    EXPECT_EQ(log.getText(7), "baker");
    EXPECT_FALSE(log.next());

    // The figures are read from the module's own datasets, not from the tables, which shows that
    // they were reread: stock 2, and flour 1 - 0.5.
    ASSERT_TRUE(dm->qryProducts.locate("ID", eclair));
    EXPECT_EQ(dm->qryProducts.fieldValue("Stock").toDouble(), 2.0);
    ASSERT_TRUE(dm->qryIngredients.locate("ID", flour));
    EXPECT_EQ(dm->qryIngredients.fieldValue("StockInBase").toDouble(), 0.5);

    after.report(ProductionSavedText(saved));
    // A count of exactly one also proves that neither the posting nor FinishProduction opened a
    // dialog; only report() speaks to the user.
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().kind, MsgKind::Information);
    EXPECT_EQ(dialogs.last().text, "Производство сохранено. ПВ-20250314-001");
}

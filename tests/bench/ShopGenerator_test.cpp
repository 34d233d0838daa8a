/*
 * Generates one small shop and checks that its database is consistent, as if the documents had
 * been entered by hand. The suite builds the shop once in a shared folder, and each test then
 * opens it through a fresh data module. The tests recompute balances, stocks, prices and batch
 * costs from the document tables with SQL and compare them with the stored totals. They only read,
 * so they can share the data and run in any order.
 */
#include "ShopGenerator.h"
#include "TestSupport.h"
#include "access/uAuth.h"
#include "data/Fifo.h"
#include "data/Sqlite.h"
#include "data/uDM.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// A small generated shop: six weeks, so that it holds a month's first day, the 10th, 15th and 25th, and
// every weekday.
class GeneratedShopTest : public ::testing::Test {
protected:
    // Runs once for the suite, since the tests only query the result. A test that changed the
    // database would affect the ones after it.
    static void SetUpTestSuite() {
        folder = new TempFolder;
        bench::GeneratedShopShape shape;
        shape.days = 42;
        shape.ingredients = 30;
        shape.products = 12;
        shape.productsPerRun = 6;
        shape.salesPerDay = 20;
        shape.customers = 25;
        shape.employees = 3;
        // This object lives only until the function ends, so SetUp sets the variable again for
        // each test.
        const ScopedEnvVar publicFolder("PUBLIC", folder->path());
        bench::GenerateShop(folder->path(), shape);
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    // PUBLIC has to be set before DataModuleCreate(), because the program's data folder is found
    // through it. The current user is cleared first so that no login carries over from an earlier
    // test.
    void SetUp() override {
        ClearCurrentUser();
        publicFolder = std::make_unique<ScopedEnvVar>("PUBLIC", folder->path());
        dm = std::make_unique<TDataModule1>();
        dm->DataModuleCreate();
    }
    // Goes in the reverse order of SetUp: the data module is destroyed while PUBLIC still names
    // the shop's folder.
    void TearDown() override {
        dm.reset();
        publicFolder.reset();
    }
    db::Connection& conn() { return dm->FDConnection1; }
    double num(const char* sql) { return conn().scalar(QString::fromUtf8(sql)).toDouble(); }
    qint64 count(const char* sql) { return conn().scalar(QString::fromUtf8(sql)).toLongLong(); }
    // id → value of a two-column statement.
    std::map<qint64, double> byId(const char* sql) {
        // A null value becomes 0, so an ingredient without a purchase line compares as price 0. If
        // an id came twice, the later row would win.
        std::map<qint64, double> out;
        db::Statement st(conn(), QString::fromUtf8(sql));
        while (st.next())
            out[st.getInt(0)] = st.isNull(1) ? 0.0 : st.getDouble(1);
        return out;
    }

    // A raw static pointer, because the folder must outlive the single fixture objects;
    // SetUpTestSuite creates it and TearDownTestSuite deletes it.
    static TempFolder* folder;
    std::unique_ptr<ScopedEnvVar> publicFolder;
    std::unique_ptr<TDataModule1> dm;
};

TempFolder* GeneratedShopTest::folder = nullptr;

} // namespace

// Every kind of document is there, corrections too, each with its one action-log row.
TEST_F(GeneratedShopTest, EveryKindOfDocumentIsPostedWithItsLogRow) {
    // Each kind pairs a count of documents with a count of the same documents joined to their log
    // rows. A document without its row lowers the second count and a doubled row raises it.
    const struct {
        const char* what;
        const char* documents;
        const char* logRows; // the documents' own create rows, matched by ID
    } kinds[] = {
        {"purchases", "select count(*) from PurchaseDocs",
         "select count(*) from PurchaseDocs d join ActionLog l on l.EntityID = d.ID and l.ActionType = "
         "'purchase_create' and l.EntityName = 'PurchaseDocs'"},
        {"production", "select count(*) from ProductionDocs",
         "select count(*) from ProductionDocs d join ActionLog l on l.EntityID = d.ID and l.ActionType = "
         "'production_create'"},
        {"cash sales", "select count(*) from SaleDocs where PayType = 'cash'",
         "select count(*) from SaleDocs d join ActionLog l on l.EntityID = d.ID and l.ActionType = "
         "'sale_create' where d.PayType = 'cash'"},
        {"credit sales", "select count(*) from SaleDocs where PayType = 'credit'",
         "select count(*) from SaleDocs d join ActionLog l on l.EntityID = d.ID and l.ActionType = "
         "'sale_create' where d.PayType = 'credit'"},
        {"returns written off", "select count(*) from ReturnDocs where ReturnMode = 'writeoff'",
         "select count(*) from ReturnDocs d join ActionLog l on l.EntityID = d.ID and l.ActionType = "
         "'sale_return' where d.ReturnMode = 'writeoff'"},
        {"returns to stock", "select count(*) from ReturnDocs where ReturnMode = 'restock'",
         "select count(*) from ReturnDocs d join ActionLog l on l.EntityID = d.ID and l.ActionType = "
         "'sale_return' where d.ReturnMode = 'restock'"},
        {"ingredient write-offs", "select count(*) from WriteOffDocs where WriteOffKind = 'ingredient'",
         "select count(*) from WriteOffDocs d join ActionLog l on l.EntityID = d.ID and l.ActionType = "
         "'writeoff_create' where d.WriteOffKind = 'ingredient'"},
        {"product write-offs", "select count(*) from WriteOffDocs where WriteOffKind = 'product'",
         "select count(*) from WriteOffDocs d join ActionLog l on l.EntityID = d.ID and l.ActionType = "
         "'product_writeoff_create' where d.WriteOffKind = 'product'"},
        {"customer payments", "select count(*) from PaymentDocs",
         "select count(*) from PaymentDocs d join ActionLog l on l.EntityID = d.ID and l.ActionType = "
         "'customer_payment_create'"},
        {"salaries", "select count(*) from SalaryDocs",
         "select count(*) from SalaryDocs d join ActionLog l on l.EntityID = d.ID and l.ActionType = "
         "'salary_create'"},
    };
    for (const auto& k : kinds) {
        const qint64 documents = count(k.documents);
        // Without this check a kind that was never generated would pass the next line as 0 = 0.
        EXPECT_GT(documents, 0) << k.what;
        EXPECT_EQ(count(k.logRows), documents) << k.what;
    }
    // A correction adds a log row but no document, so these three types are checked by themselves
    // here and added separately to the total below.
    for (const char* correction : {"sale_update", "purchase_update", "customer_payment_edit"})
        EXPECT_GT(
            conn()
                .scalar(QString("select count(*) from ActionLog where ActionType = '%1'").arg(correction))
                .toLongLong(),
            0)
            << correction;
    // One log row per document and correction, nothing else.
    EXPECT_EQ(count("select count(*) from ActionLog"),
              count("select (select count(*) from PurchaseDocs) + (select count(*) from ProductionDocs) + "
                    "(select count(*) from SaleDocs) + (select count(*) from ReturnDocs) + (select count(*) "
                    "from WriteOffDocs) + (select count(*) from PaymentDocs) + (select count(*) from "
                    "SalaryDocs) + (select count(*) from ActionLog where ActionType in ('sale_update', "
                    "'purchase_update', 'customer_payment_edit'))"));
    // The counter sells to a customer every time, as the sale window requires.
    EXPECT_EQ(count("select count(*) from SaleDocs where CustomerID is null or CustomerNameSnapshot is null"),
              0);
    EXPECT_EQ(count("select count(*) from Sales where CustomerID is null"), 0);
}

// Documents are stamped on the day they are dated, at a time of day, by the moment their log row has.
TEST_F(GeneratedShopTest, StampsAndLogRowsFallOnTheDocumentDay) {
    // The table name is put into the text because SQL can't bind an identifier. A stamp such as
    // 2025-06-02 10:15:30 has 19 characters: the first 10 must equal DocDate, and those from the
    // 12th on are the time, where 00:00:00 would mean that only a date was stored.
    for (const char* table : {"PurchaseDocs", "ProductionDocs", "SaleDocs", "ReturnDocs", "WriteOffDocs",
                              "PaymentDocs", "SalaryDocs"}) {
        EXPECT_EQ(conn()
                      .scalar(QString("select count(*) from %1 where substr(CreatedAt, 1, 10) <> DocDate or "
                                      "length(CreatedAt) <> 19 or substr(CreatedAt, 12) = '00:00:00' or "
                                      "CreatedBy <> 'admin'")
                                  .arg(table))
                      .toLongLong(),
                  0)
            << table;
        // Replacing the T with a space lets both stamp formats be compared with the log's.
        // Correction rows are left out, since they carry the time of the correction and not that
        // of the document.
        EXPECT_EQ(conn()
                      .scalar(QString("select count(*) from %1 d join ActionLog l on l.EntityName = '%1' and "
                                      "l.EntityID = d.ID and l.ActionType not like '%update' and "
                                      "l.ActionType not like '%edit' where replace(d.CreatedAt, 'T', ' ') "
                                      "<> l.CreatedAt")
                                  .arg(table))
                      .toLongLong(),
                  0)
            << table;
    }
    // The log is written as time goes on: a correction is stamped when it is made, never on a later day
    // than the rows after it.
    EXPECT_EQ(
        count("select count(*) from ActionLog a join ActionLog b on b.ID = a.ID + 1 where b.CreatedAt < "
              "a.CreatedAt"),
        0);
    // Purchases carry the program's local stamp, the others SQLite's.
    EXPECT_EQ(count("select count(*) from PurchaseDocs where CreatedAt not like '____-__-__T__:__:__'"), 0);
    // In a LIKE pattern each underscore matches exactly one character, so this tests the
    // separators and the length, not the digits.
    EXPECT_EQ(count("select count(*) from SaleDocs where CreatedAt not like '____-__-__ __:__:__'"), 0);
    EXPECT_EQ(
        count("select count(*) from ActionLog where UserID <> 1 or Login <> 'admin' or RoleCode <> 'admin'"),
        0);
}

// The company's and every customer's balance, every stock and price follow from the documents alone.
TEST_F(GeneratedShopTest, BalancesAndStocksEqualWhatTheDocumentsSay) {
    // Money comes in through cash sales and customer payments and goes out through purchases and
    // salaries. A credit sale counts only once it is paid, and a return changes the customer's
    // balance instead. Cash sales of 500, payments of 200, purchases of 300 and salaries of 100
    // give 300. Each sum needs ifnull, because a sum over no rows is null and would turn the whole
    // result null.
    const double company = num("select Balance from AdminBalance where ID = 1");
    const double fromDocuments = num(
        "select (select ifnull(sum(TotalAmount), 0) from SaleDocs where PayType = 'cash') + (select "
        "ifnull(sum(Amount), 0) from PaymentDocs) - (select ifnull(sum(TotalAmount), 0) from PurchaseDocs) "
        "- (select ifnull(sum(Amount), 0) from SalaryDocs)");
    EXPECT_NEAR(company, fromDocuments, 0.005);
    EXPECT_GT(std::abs(company), 1000.0); // money has moved

    // A negative balance is a debt: payments and returns raise it, credit sales lower it, and cash
    // sales leave it alone. A credit sale of 1000 with 600 paid and 100 returned leaves -300.
    const auto customers = byId("select ID, Balance from Customers");
    const auto customersFromDocuments = byId(
        "select c.ID, (select ifnull(sum(Amount), 0) from PaymentDocs where CustomerID = c.ID) + (select "
        "ifnull(sum(TotalAmount), 0) from ReturnDocs where CustomerID = c.ID) - (select "
        "ifnull(sum(TotalAmount), "
        "0) from SaleDocs where CustomerID = c.ID and PayType = 'credit') from Customers c");
    int indebted = 0;
    for (const auto& [id, balance] : customers) {
        // Both queries list every row of Customers, so at() finds each id; a missing one would
        // throw.
        EXPECT_NEAR(balance, customersFromDocuments.at(id), 0.005) << "customer " << id;
        indebted += balance < 0;
    }
    // At least one customer must still owe money, so that the credit side of the formula is really
    // exercised.
    EXPECT_GT(indebted, 0);

    // Only returns to stock are added back; goods returned and written off don't reach the shelf
    // again. With 20 produced, 12 sold, 2 restocked and 1 written off, the stock is 9.
    const auto products = byId("select ID, Stock from Products");
    const auto productsFromDocuments = byId(
        "select p.ID, (select ifnull(sum(Qty), 0) from ProductionDocItems where ProductID = p.ID) - (select "
        "ifnull(sum(Qty), 0) from SaleDocItems where ProductID = p.ID) + (select ifnull(sum(i.Qty), 0) from "
        "ReturnDocItems i join ReturnDocs d on d.ID = i.ReturnDocID where d.ReturnMode = 'restock' and "
        "i.ProductID = p.ID) - (select ifnull(sum(Qty), 0) from ProductWriteOffs where ProductID = p.ID) "
        "from Products p");
    for (const auto& [id, stock] : products)
        EXPECT_NEAR(stock, productsFromDocuments.at(id), 1e-6) << "product " << id;

    // Production uses up the produced quantity times the recipe's amount per product: 5000 bought,
    // 10 products at 250 each and 100 written off leave 2400. The recipe is read as it stands now,
    // so this holds only if recipes don't change after production.
    const auto ingredients = byId("select ID, StockInBase from Ingredients");
    const auto ingredientsFromDocuments = byId(
        "select g.ID, (select ifnull(sum(Qty), 0) from PurchaseDocItems where IngredientID = g.ID) - (select "
        "ifnull(sum(i.Qty * r.QtyInBase), 0) from ProductionDocItems i join RecipeItems r on r.ProductID = "
        "i.ProductID where r.IngredientID = g.ID) - (select ifnull(sum(QtyBase), 0) from WriteOffs where "
        "IngredientID = g.ID) from Ingredients g");
    for (const auto& [id, stock] : ingredients)
        EXPECT_NEAR(stock, ingredientsFromDocuments.at(id), 1e-6) << "ingredient " << id;

    // The last price of each ingredient is its latest purchase line's.
    const auto prices = byId("select ID, LastPurchasePrice from Ingredients");
    // The latest document date wins, and on the same date the line with the highest ID. Sorting by
    // ID alone would pick the wrong line if an earlier date had been entered later.
    const auto lastLines =
        byId("select g.ID, (select i.PricePerUnit from PurchaseDocItems i join PurchaseDocs d on d.ID = "
             "i.PurchaseDocID where i.IngredientID = g.ID order by d.DocDate desc, i.ID desc limit 1) from "
             "Ingredients g");
    // The price is copied from a line and not summed up, so it must agree almost to the last bit,
    // unlike the balances and stocks above.
    for (const auto& [id, price] : prices)
        EXPECT_DOUBLE_EQ(price, lastLines.at(id)) << "ingredient " << id;
}

// Sales are costed over the batches the production documents made, never beyond a sale or a batch.
TEST_F(GeneratedShopTest, SalesAreCostedOverTheProducedBatches) {
    // The left join keeps a batch that has no production line with the same document, product,
    // quantity and unit cost; its i.ID is null, and such batches are counted.
    EXPECT_EQ(
        count("select count(*) from ProductionBatches b left join ProductionDocItems i on "
              "i.ProductionDocID = b.ProductionDocID and i.ProductID = b.ProductID and i.Qty = b.Qty and "
              "i.UnitCost = b.UnitCost where i.ID is null"),
        0);
    // A sale may be covered only in part, but never by more than it sold. The 1e-9 absorbs the
    // rounding of summed fractions.
    EXPECT_EQ(count("select count(*) from Sales s where s.Qty + 1e-9 < (select ifnull(sum(QtyFromBatch), 0) "
                    "from SalesCostFIFO where SaleID = s.ID)"),
              0);
    // The same limit from the other side: all sales together can't take more from a batch than was
    // produced in it.
    EXPECT_EQ(count("select count(*) from ProductionBatches b where b.Qty + 1e-9 < (select "
                    "ifnull(sum(QtyFromBatch), 0) from SalesCostFIFO where BatchID = b.ID)"),
              0);
    // The cost is compared without a tolerance, since the row must hold the batch's own unit cost
    // and not a recalculated one.
    EXPECT_EQ(count("select count(*) from SalesCostFIFO c join ProductionBatches b on b.ID = c.BatchID where "
                    "c.BatchUnitCost <> b.UnitCost"),
              0);
    // The three limits above would also hold for an empty cost table. This one asks that batches
    // cover more than 90 percent of the quantity sold, so 1000 sold need over 900 costed.
    EXPECT_GT(num("select sum(QtyFromBatch) from SalesCostFIFO"), 0.9 * num("select sum(Qty) from Sales"));
    EXPECT_EQ(CheckFifoOpenLists(conn()), QStringList());
}

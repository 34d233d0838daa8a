#include "TestSupport.h"
#include "access/uAuth.h"
#include "data/Fifo.h"
#include "data/Sqlite.h"
#include "data/uDM.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

namespace {

// (batch, quantity from it, unit cost)
using Row = std::tuple<qint64, double, double>;

class FifoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearCurrentUser();
        dm = std::make_unique<TDataModule1>();
        dm->DataModuleCreate();
        product = addProduct("Эклер");
    }
    void TearDown() override { dm.reset(); }
    db::Connection& conn() { return dm->FDConnection1; }

    qint64 addProduct(const QString& name) {
        db::Statement st(conn(), "insert into Products(Name, SalePrice) values (:n, 100)");
        st.bindText(":n", name).exec();
        return conn().lastInsertRowId();
    }
    qint64 addBatch(const QString& dt, double qty, double unitCost, qint64 pid = 0) {
        db::Statement st(conn(), "insert into ProductionBatches(ProductID, Dt, Qty, UnitCost) "
                                 "values (:p, :dt, :q, :c)");
        st.bindInt(":p", pid ? pid : product)
            .bindText(":dt", dt)
            .bindDouble(":q", qty)
            .bindDouble(":c", unitCost);
        st.exec();
        return conn().lastInsertRowId();
    }
    qint64 addSale(const QString& dt, double qty, qint64 pid = 0) {
        db::Statement st(conn(), "insert into Sales(ProductID, Dt, Qty, SalePrice, PayType) "
                                 "values (:p, :dt, :q, 100, 'cash')");
        st.bindInt(":p", pid ? pid : product).bindText(":dt", dt).bindDouble(":q", qty).exec();
        return conn().lastInsertRowId();
    }
    std::vector<Row> rowsOf(qint64 saleId) {
        std::vector<Row> rows;
        db::Statement st(conn(), "select BatchID, QtyFromBatch, BatchUnitCost from SalesCostFIFO "
                                 "where SaleID = :s order by rowid");
        st.bindInt(":s", saleId);
        while (st.next())
            rows.emplace_back(st.getInt(0), st.getDouble(1), st.getDouble(2));
        return rows;
    }
    qint64 fifoRows() { return conn().scalar("select count(*) from SalesCostFIFO").toLongLong(); }

    TempFolder tmp;
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    std::unique_ptr<TDataModule1> dm;
    qint64 product = 0;
};

} // namespace

TEST_F(FifoTest, TakesTheOldestBatchByDateFirst) {
    // The newer batch is entered first, so its ID is the lower one: date decides, not ID.
    const qint64 newer = addBatch("2025-03-02", 6, 3);
    const qint64 older = addBatch("2025-03-01", 6, 2);
    const qint64 sale = addSale("2025-03-03", 10);
    EXPECT_EQ(dm->AllocateSaleFIFO(sale, product, 10), 0.0);
    EXPECT_EQ(rowsOf(sale), (std::vector<Row>{{older, 6, 2}, {newer, 4, 3}}));
}

TEST_F(FifoTest, BatchesOfOneDateGoInIdOrder) {
    const qint64 first = addBatch("2025-03-01", 2, 5);
    const qint64 second = addBatch("2025-03-01", 2, 7);
    const qint64 sale = addSale("2025-03-01", 3);
    EXPECT_EQ(AllocateSaleFIFO(conn(), sale, product, 3), 0.0);
    EXPECT_EQ(rowsOf(sale), (std::vector<Row>{{first, 2, 5}, {second, 1, 7}}));
}

TEST_F(FifoTest, ALateProductionCoversTheOpenPartOfASale) {
    const qint64 b1 = addBatch("2025-03-01", 6, 2);
    const qint64 sale = addSale("2025-03-02", 10);
    EXPECT_EQ(AllocateSaleFIFO(conn(), sale, product, 10), 4.0);
    EXPECT_EQ(rowsOf(sale), (std::vector<Row>{{b1, 6, 2}}));

    const qint64 b2 = addBatch("2025-03-03", 5, 2.5);
    EXPECT_EQ(dm->ReallocateMissingFIFOForProduct(product), 0.0);
    EXPECT_EQ(rowsOf(sale), (std::vector<Row>{{b1, 6, 2}, {b2, 4, 2.5}}));

    // The new batch keeps one unit for the next sale; a second run finds nothing open.
    const qint64 next = addSale("2025-03-04", 3);
    EXPECT_EQ(AllocateSaleFIFO(conn(), next, product, 3), 2.0);
    EXPECT_EQ(rowsOf(next), (std::vector<Row>{{b2, 1, 2.5}}));
    const qint64 before = fifoRows();
    EXPECT_EQ(ReallocateMissingFIFOForProduct(conn(), product), 2.0);
    EXPECT_EQ(fifoRows(), before);
}

TEST_F(FifoTest, OpenSalesShareANewBatchOldestSaleFirst) {
    // The newer sale is entered first: the sale date decides.
    const qint64 newer = addSale("2025-03-02", 3);
    const qint64 older = addSale("2025-03-01", 3);
    EXPECT_EQ(AllocateSaleFIFO(conn(), newer, product, 3), 3.0);
    EXPECT_EQ(AllocateSaleFIFO(conn(), older, product, 3), 3.0);
    EXPECT_EQ(fifoRows(), 0);

    const qint64 batch = addBatch("2025-03-03", 4, 10);
    EXPECT_EQ(ReallocateMissingFIFOForProduct(conn(), product), 2.0);
    EXPECT_EQ(rowsOf(older), (std::vector<Row>{{batch, 3, 10}}));
    EXPECT_EQ(rowsOf(newer), (std::vector<Row>{{batch, 1, 10}}));
}

TEST_F(FifoTest, UsedUpBatchesAndOtherProductsGiveNoRows) {
    const qint64 used = addBatch("2025-03-01", 5, 1);
    const qint64 overdrawn = addBatch("2025-03-01", 2, 1);
    const qint64 fresh = addBatch("2025-03-02", 5, 4);
    const qint64 other = addProduct("Корзиночка");
    addBatch("2025-02-01", 100, 0.5, other);
    const qint64 earlier = addSale("2025-03-01", 5);
    AllocateSaleFIFO(conn(), earlier, product, 5);
    // More taken from the second batch than it holds (as older data may have it): available below 0.
    conn().exec(
        QStringLiteral("insert into SalesCostFIFO values (%1, %2, 3, 1)").arg(earlier).arg(overdrawn));

    const qint64 sale = addSale("2025-03-03", 2);
    EXPECT_EQ(AllocateSaleFIFO(conn(), sale, product, 2), 0.0);
    EXPECT_EQ(rowsOf(sale), (std::vector<Row>{{fresh, 2, 4}}));
    EXPECT_EQ(rowsOf(earlier).size(), 2u);
    EXPECT_EQ(std::get<0>(rowsOf(earlier).front()), used);
}

TEST_F(FifoTest, NothingToAllocateWritesNothing) {
    addBatch("2025-03-01", 5, 1);
    const qint64 sale = addSale("2025-03-02", 1);
    EXPECT_EQ(AllocateSaleFIFO(conn(), sale, product, 0), 0.0);
    EXPECT_EQ(AllocateSaleFIFO(conn(), sale, product, -2), -2.0);
    const qint64 bare = addProduct("Без партий");
    const qint64 bareSale = addSale("2025-03-02", 7, bare);
    EXPECT_EQ(AllocateSaleFIFO(conn(), bareSale, bare, 7), 7.0);
    EXPECT_EQ(fifoRows(), 0);

    // An ID below 1 returns before any statement: a closed connection would raise on the first one.
    db::Connection closed;
    EXPECT_EQ(ReallocateMissingFIFOForProduct(closed, 0), 0.0);
    EXPECT_EQ(ReallocateMissingFIFOForProduct(closed, -5), 0.0);
    EXPECT_THROW(ReallocateMissingFIFOForProduct(closed, 1), DbError);
}

TEST_F(FifoTest, RestsWithinTheToleranceCountAsCovered) {
    const qint64 batch = addBatch("2025-03-01", 0.3, 2);
    const double typed = 0.1 + 0.2; // 0.30000000000000004
    const qint64 sale = addSale("2025-03-02", typed);
    const double rest = AllocateSaleFIFO(conn(), sale, product, typed);
    EXPECT_GT(rest, 0.0); // the floating-point rest comes back as it is…
    EXPECT_LE(rest, kFifoTolerance);
    EXPECT_EQ(rowsOf(sale), (std::vector<Row>{{batch, 0.3, 2}}));
    // …and the sale no longer counts as open.
    EXPECT_EQ(ReallocateMissingFIFOForProduct(conn(), product), 0.0);
    EXPECT_EQ(fifoRows(), 1);

    // A batch with no more than the tolerance left is skipped.
    addBatch("2025-03-03", 5e-10, 9);
    const qint64 tiny = addSale("2025-03-04", 1);
    EXPECT_EQ(AllocateSaleFIFO(conn(), tiny, product, 1), 1.0);
    EXPECT_TRUE(rowsOf(tiny).empty());
}

TEST_F(FifoTest, RowsLiveAndDieWithTheCallersTransaction) {
    addBatch("2025-03-01", 6, 2);
    const qint64 sale = addSale("2025-03-02", 4);
    {
        db::Transaction tr(conn());
        EXPECT_EQ(AllocateSaleFIFO(conn(), sale, product, 4), 0.0);
        EXPECT_EQ(ReallocateMissingFIFOForProduct(conn(), product), 0.0);
        EXPECT_TRUE(conn().inTransaction()); // neither call commits
        EXPECT_EQ(fifoRows(), 1);
    } // rolled back
    EXPECT_EQ(fifoRows(), 0);
    // A failing insert (the sale does not exist) is raised to the caller.
    db::Transaction tr(conn());
    EXPECT_THROW(AllocateSaleFIFO(conn(), 9999, product, 1), DbError);
}

namespace {

// The open batches and sales as the full queries over all history see them: what the routines must
// still find through the lists.
std::map<qint64, qint64> openByFullQuery(db::Connection& c, const char* sql) {
    std::map<qint64, qint64> open;
    db::Statement st(c, QString::fromLatin1(sql));
    while (st.next())
        if (st.getDouble(2) > kFifoTolerance)
            open[st.getInt(0)] = st.getInt(1);
    return open;
}

const char* const kAllBatches =
    "select pb.ID, pb.ProductID, pb.Qty - ifnull((select sum(sc.QtyFromBatch) from SalesCostFIFO sc "
    "where sc.BatchID = pb.ID), 0) from ProductionBatches pb";
const char* const kAllSales = "select s.ID, s.ProductID, s.Qty - ifnull((select sum(sc.QtyFromBatch) from "
                              "SalesCostFIFO sc where sc.SaleID = s.ID), 0) from Sales s";

std::map<qint64, qint64> listed(db::Connection& c, const char* sql) {
    std::map<qint64, qint64> rows;
    db::Statement st(c, QString::fromLatin1(sql));
    while (st.next())
        rows[st.getInt(0)] = st.getInt(1);
    return rows;
}

// Every open row is listed under its product; a listed row is open or holds less than the tolerance.
void expectListsCover(db::Connection& c, const std::string& where) {
    const auto batches = listed(c, "select BatchID, ProductID from FifoOpenBatches");
    const auto sales = listed(c, "select SaleID, ProductID from FifoOpenSales");
    for (const auto& [id, pid] : openByFullQuery(c, kAllBatches)) {
        const auto it = batches.find(id);
        EXPECT_TRUE(it != batches.end() && it->second == pid) << where << ": batch " << id << " not listed";
    }
    for (const auto& [id, pid] : openByFullQuery(c, kAllSales)) {
        const auto it = sales.find(id);
        EXPECT_TRUE(it != sales.end() && it->second == pid) << where << ": sale " << id << " not listed";
    }
    // No stale entries: each listed row still exists and has something left (used-up rows leave).
    EXPECT_EQ(c.scalar("select count(*) from FifoOpenBatches ob where not exists (select 1 from "
                       "ProductionBatches pb where pb.ID = ob.BatchID and pb.Qty - ifnull((select "
                       "sum(sc.QtyFromBatch) from SalesCostFIFO sc where sc.BatchID = pb.ID), 0) > 1e-10)")
                  .toLongLong(),
              0)
        << where;
    EXPECT_EQ(c.scalar("select count(*) from FifoOpenSales os where not exists (select 1 from Sales s where "
                       "s.ID = os.SaleID and s.Qty - ifnull((select sum(sc.QtyFromBatch) from SalesCostFIFO "
                       "sc where sc.SaleID = s.ID), 0) > 1e-10)")
                  .toLongLong(),
              0)
        << where;
}

} // namespace

// The routines read only the listed batches and sales; whatever writes the tables (allocation, a sale
// correction deleting its rows, a deleted sale, a changed batch), the lists must keep every open row.
TEST_F(FifoTest, OpenListsFollowEveryWriteToTheTables) {
    const qint64 second = addProduct("Тарт");
    const qint64 products[] = {product, second};
    std::mt19937 rng(20261215);
    std::vector<qint64> sales;
    std::vector<qint64> batches;
    auto date = [&] {
        return QStringLiteral("2025-03-%1").arg(int(rng() % 28) + 1, 2, 10, QLatin1Char('0'));
    };
    auto qty = [&] { return double(rng() % 40 + 1) / 10; }; // 0.1 … 4.0: sums leave floating-point rests
    for (int step = 0; step < 400; ++step) {
        const qint64 pid = products[rng() % 2];
        const int op = int(rng() % 7);
        const std::string where = "step " + std::to_string(step) + " op " + std::to_string(op);
        if (op == 0) {
            batches.push_back(addBatch(date(), qty(), 2, pid));
        } else if (op == 1) {
            const double q = qty();
            sales.push_back(addSale(date(), q, pid));
            AllocateSaleFIFO(conn(), sales.back(), pid, q);
        } else if (op == 2) {
            ReallocateMissingFIFOForProduct(conn(), pid);
        } else if (op == 3 && !sales.empty()) { // a corrected sale gives its batch quantity back
            db::Statement st(conn(), "delete from SalesCostFIFO where SaleID = :s");
            st.bindInt(":s", sales[rng() % sales.size()]).exec();
        } else if (op == 4 && !sales.empty()) { // a deleted sale takes its rows with it
            db::Statement st(conn(), "delete from Sales where ID = :s");
            st.bindInt(":s", sales[rng() % sales.size()]).exec();
        } else if (op == 5 && !batches.empty()) {
            db::Statement st(conn(), "update ProductionBatches set Qty = :q where ID = :b");
            st.bindDouble(":q", qty()).bindInt(":b", batches[rng() % batches.size()]).exec();
        } else if (op == 6 && !sales.empty()) {
            db::Statement st(conn(), "update Sales set Qty = :q, ProductID = :p where ID = :s");
            st.bindDouble(":q", qty()).bindInt(":p", pid).bindInt(":s", sales[rng() % sales.size()]).exec();
        }
        expectListsCover(conn(), where);
        if (HasFailure())
            return;
    }
}

// A file written before the lists existed gets them filled from its rows on the next opening.
TEST_F(FifoTest, AnOlderFileGetsItsListsOnOpening) {
    addBatch("2025-03-01", 6, 2);
    const qint64 used = addBatch("2025-03-02", 2, 3);
    const qint64 covered = addSale("2025-03-03", 2);
    db::Statement take(conn(), "insert into SalesCostFIFO(SaleID, BatchID, QtyFromBatch, BatchUnitCost) "
                               "values (:s, :b, 2, 3)");
    take.bindInt(":s", covered).bindInt(":b", used).exec();
    const qint64 open = addSale("2025-03-04", 5);
    for (const char* drop : {"drop table FifoOpenBatches", "drop table FifoOpenSales"})
        conn().exec(QString::fromLatin1(drop));
    dm = std::make_unique<TDataModule1>();
    dm->DataModuleCreate();
    expectListsCover(conn(), "reopened");
    EXPECT_EQ(conn().scalar("select count(*) from FifoOpenBatches").toLongLong(), 1);
    EXPECT_EQ(conn().scalar("select SaleID from FifoOpenSales").toLongLong(), open);
    EXPECT_EQ(ReallocateMissingFIFOForProduct(conn(), product), 0.0);
    EXPECT_EQ(rowsOf(open), (std::vector<Row>{{1, 5, 2}}));
}

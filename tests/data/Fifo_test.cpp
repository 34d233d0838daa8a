#include "TestSupport.h"
#include "access/uAuth.h"
#include "data/Fifo.h"
#include "data/Sqlite.h"
#include "data/uDM.h"

#include <gtest/gtest.h>
#include <memory>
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

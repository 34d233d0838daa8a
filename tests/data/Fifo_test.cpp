#include "TestSupport.h"
#include "access/uAuth.h"
#include "data/Fifo.h"
#include "data/Sqlite.h"
#include "data/uDM.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <sqlite3.h>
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

// Every open row is listed under its product; unless extras are allowed, a listed row still has more than
// the listing threshold left.
void expectListsCover(db::Connection& c, const std::string& where, bool extrasAllowed = false) {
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
    if (extrasAllowed)
        return;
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

namespace {

// (sale, batch, quantity, unit cost) of one written cost row.
using CostRow = std::tuple<qint64, qint64, double, double>;

// The costing written with the full statements over all history, step by step as the rules give it: what
// the routines, reading only the listed rows, must write.
double FullAllocate(db::Connection& c, qint64 saleId, qint64 productId, double qty) {
    if (qty <= 0)
        return qty;
    struct Batch {
        qint64 id;
        double unitCost;
        double avail;
    };
    std::vector<Batch> batches;
    {
        db::Statement st(c, "select pb.ID, pb.UnitCost,        (pb.Qty - ifnull((select sum(sc.QtyFromBatch) "
                            "from SalesCostFIFO sc where sc.BatchID = pb.ID),0)) as AvailQty from "
                            "ProductionBatches pb where pb.ProductID = :pid order by pb.Dt asc, pb.ID asc");
        st.bindInt(":pid", productId);
        while (st.next())
            batches.push_back({st.getInt(0), st.getDouble(1), st.getDouble(2)});
    }
    double remaining = qty;
    for (const Batch& b : batches) {
        if (remaining <= 1e-9)
            break;
        const double available = b.avail < 0 ? 0 : b.avail;
        if (available <= 1e-9)
            continue;
        const double take = remaining <= available ? remaining : available;
        db::Statement ins(c, "insert into SalesCostFIFO(SaleID, BatchID, QtyFromBatch, BatchUnitCost) values "
                             "(:sid, :bid, :q, :uc)");
        ins.bindInt(":sid", saleId)
            .bindInt(":bid", b.id)
            .bindDouble(":q", take)
            .bindDouble(":uc", b.unitCost);
        ins.exec();
        remaining -= take;
    }
    return remaining;
}

double FullReallocate(db::Connection& c, qint64 productId) {
    if (productId < 1)
        return 0;
    std::vector<std::tuple<qint64, double, double>> sales;
    {
        db::Statement st(c,
                         "select s.ID, s.Qty,        ifnull((select sum(sc.QtyFromBatch) from SalesCostFIFO "
                         "sc where sc.SaleID = s.ID),0) as AllocQty from Sales s where s.ProductID = :pid   "
                         "and (s.Qty - ifnull((select sum(sc.QtyFromBatch) from SalesCostFIFO sc where "
                         "sc.SaleID = s.ID),0)) > 1e-9 order by s.Dt asc, s.ID asc");
        st.bindInt(":pid", productId);
        while (st.next())
            sales.emplace_back(st.getInt(0), st.getDouble(1), st.getDouble(2));
    }
    double total = 0;
    for (const auto& [id, qty, allocated] : sales) {
        const double missing = qty - allocated;
        if (missing > 1e-9) {
            const double rest = FullAllocate(c, id, productId, missing);
            if (rest > 1e-9)
                total += rest;
        }
    }
    return total;
}

struct Written {
    double result = 0;
    std::vector<CostRow> rows;
    bool operator==(const Written& o) const { return result == o.result && rows == o.rows; }
};

std::ostream& operator<<(std::ostream& os, const Written& w) {
    os << "result " << w.result << ", rows";
    for (const auto& [sale, batch, qty, cost] : w.rows)
        os << " (" << sale << ", " << batch << ", " << qty << ", " << cost << ")";
    return os;
}

// What f writes into SalesCostFIFO; the writes are undone afterwards.
Written writtenBy(db::Connection& c, const std::function<double()>& f) {
    const qint64 before = c.scalar("select ifnull(max(rowid), 0) from SalesCostFIFO").toLongLong();
    c.exec("savepoint probe");
    Written w;
    w.result = f();
    db::Statement st(
        c, "select SaleID, BatchID, QtyFromBatch, BatchUnitCost from SalesCostFIFO where rowid > :r "
           "order by rowid");
    st.bindInt(":r", before);
    while (st.next())
        w.rows.emplace_back(st.getInt(0), st.getInt(1), st.getDouble(2), st.getDouble(3));
    c.exec("rollback to probe");
    c.exec("release probe");
    return w;
}

// For each product: reallocating its open sales, and costing a new sale of qty, through the lists write
// exactly what the full statements write. Nothing stays written.
void expectSameAsFullStatements(db::Connection& c, const std::vector<qint64>& products, double qty,
                                const std::string& where) {
    for (const qint64 pid : products) {
        EXPECT_EQ(writtenBy(c, [&] { return ReallocateMissingFIFOForProduct(c, pid); }),
                  writtenBy(c, [&] { return FullReallocate(c, pid); }))
            << where << ": reallocating product " << pid;
        c.exec("savepoint newsale");
        db::Statement st(c, "insert into Sales(ProductID, Dt, Qty, SalePrice, PayType) values (:p, "
                            "'2025-12-31', :q, 100, 'cash')");
        st.bindInt(":p", pid).bindDouble(":q", qty).exec();
        const qint64 sale = c.lastInsertRowId();
        EXPECT_EQ(writtenBy(c, [&] { return AllocateSaleFIFO(c, sale, pid, qty); }),
                  writtenBy(c, [&] { return FullAllocate(c, sale, pid, qty); }))
            << where << ": new sale of product " << pid;
        c.exec("rollback to newsale");
        c.exec("release newsale");
    }
}

// Two products with history: every batch of the first used up, two of its sales open, a batch not yet
// taken from; the second product's batch used up by two sales, the later one partly open.
class FifoListsTest : public FifoTest {
protected:
    void SetUp() override {
        FifoTest::SetUp();
        other = addProduct("Корзиночка");
        ids["P"] = product;
        ids["Q"] = other;
        ids["B1"] = addBatch("2025-03-01", 5, 2);
        ids["B2"] = addBatch("2025-03-02", 5, 3);
        ids["B3"] = addBatch("2025-03-05", 4, 4);
        ids["BQ"] = addBatch("2025-03-01", 3, 7, other);
        const auto sell = [this](const char* name, const QString& dt, double qty, qint64 pid) {
            ids[name] = addSale(dt, qty, pid);
            AllocateSaleFIFO(conn(), ids[name], pid, qty);
        };
        sell("S1", "2025-03-03", 5, product);       // all from B1
        sell("S2", "2025-03-04", 7, product);       // B2 and 2 of B3
        sell("S3", "2025-03-06", 4, product);       // the rest of B3, 2 open
        sell("S4", "2025-03-02", 1, other);         // 1 of BQ
        sell("ST", "2025-03-03", 5, other);         // the rest of BQ, 3 open
        sell("S6", "2025-03-07", 1, product);       // nothing left: open, no cost rows
        ids["B4"] = addBatch("2025-03-08", 4, 9); // not yet taken from: open, no cost rows
        ASSERT_EQ(conn().scalar("select count(*) from FifoOpenSales").toLongLong(), 3); // S3, S6, ST
        ASSERT_EQ(conn().scalar("select BatchID from FifoOpenBatches").toLongLong(), ids["B4"]);
    }
    // {B1}, {S3}, … in a statement become the IDs of this history.
    QString withIds(QString sql) const {
        for (const auto& [name, id] : ids)
            sql.replace(QString("{%1}").arg(QString::fromLatin1(name)), QString::number(id));
        return sql;
    }
    void expectSound(const std::string& where, bool extrasAllowed = false) {
        expectListsCover(conn(), where, extrasAllowed);
        expectSameAsFullStatements(conn(), {product, other}, 2.5, where);
        EXPECT_EQ(CheckFifoOpenLists(conn()), QStringList()) << where;
    }

    qint64 other = 0;
    std::map<const char*, qint64> ids;
};

} // namespace

// Whatever statement writes the tables, the lists follow: the routines then write what the full statements
// write. Each write is undone before the next.
TEST_F(FifoListsTest, TheListsFollowEveryKindOfWrite) {
    const struct {
        const char* what;
        const char* sql;
        bool ignored = false; // the write is ignored, leaving rows listed that have nothing to give
    } cases[] = {
        // cost rows changed
        {"cost row gives part back", "update SalesCostFIFO set QtyFromBatch = 3 where SaleID = {S1}"},
        {"cost row moved to another batch", "update SalesCostFIFO set BatchID = {BQ} where SaleID = {S1}"},
        {"cost row moved to another sale", "update SalesCostFIFO set SaleID = {S6} where SaleID = {S1}"},
        {"cost rows of a corrected sale deleted", "delete from SalesCostFIFO where SaleID = {S2}"},
        {"sale deleted with its cost rows", "delete from Sales where ID = {S2}"},
        // batches and sales changed
        {"open batch moved to another product",
         "update ProductionBatches set ProductID = {Q} where ID = {B4}"},
        {"used-up batch moved to another product",
         "update ProductionBatches set ProductID = {Q} where ID = {B2}"},
        {"batch made larger", "update ProductionBatches set Qty = 6 where ID = {B2}"},
        {"open sale moved to another product", "update Sales set ProductID = {Q} where ID = {S6}"},
        {"covered sale made larger", "update Sales set Qty = 6 where ID = {S1}"},
        // keys changed, by name and through the rowid aliases
        {"sale ID changed", "update Sales set ID = 500 where ID = {S6}"},
        {"sale rowid changed", "update Sales set rowid = 501 where ID = {S6}"},
        {"sale _rowid_ changed", "update Sales set _rowid_ = 502 where ID = {S6}"},
        {"batch ID changed", "update ProductionBatches set ID = 600 where ID = {B4}"},
        {"batch rowid changed", "update ProductionBatches set rowid = 601 where ID = {B4}"},
        {"batch oid changed", "update ProductionBatches set oid = 602 where ID = {B4}"},
        // rows deleted by REPLACE, which fires no delete trigger
        {"cost row replaced by rowid",
         "replace into SalesCostFIFO(rowid, SaleID, BatchID, QtyFromBatch, BatchUnitCost) select rowid, "
         "SaleID, {B4}, 1, 9 from SalesCostFIFO where SaleID = {S1}"},
        {"cost row moved onto another's rowid",
         "update or replace SalesCostFIFO set rowid = (select rowid from SalesCostFIFO where SaleID = {S1}) "
         "where SaleID = {S4}"},
        {"sale replaced by ID",
         "insert or replace into Sales(ID, ProductID, Dt, Qty, SalePrice, PayType) values ({S1}, {P}, "
         "'2025-03-03', 2, 100, 'cash')"},
        {"batch replaced by ID",
         "insert or replace into ProductionBatches(ID, ProductID, Dt, Qty, UnitCost) values ({B1}, {P}, "
         "'2025-03-01', 9, 2)"},
        // an ignored write leaves the row it would have replaced listed, with nothing to give
        {"cost row insert ignored",
         "insert or ignore into SalesCostFIFO(rowid, SaleID, BatchID, QtyFromBatch, BatchUnitCost) select "
         "rowid, SaleID, {B4}, 1, 9 from SalesCostFIFO where SaleID = {S1}",
         true},
        // the conflict clause of the writing statement reaches the triggers' own statements
        {"cost row inserted or aborted",
         "insert or abort into SalesCostFIFO(SaleID, BatchID, QtyFromBatch, BatchUnitCost) values ({S3}, "
         "{B4}, 0.5, 9)"},
        {"open sale updated or failed", "update or fail Sales set Qty = 4.5 where ID = {S3}"},
        {"batch inserted or aborted",
         "insert or abort into ProductionBatches(ProductID, Dt, Qty, UnitCost) values ({P}, '2025-03-09', "
         "2, 5)"},
    };
    expectSound("history");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        conn().exec("savepoint write");
        try {
            conn().exec(withIds(c.sql));
            EXPECT_EQ(conn().changes() == 0, c.ignored);
            expectSound(c.what, c.ignored);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        conn().exec("rollback to write");
        conn().exec("release write");
    }
}

// A row leaves a list only when at most 1e-10 is left, far below the routines' 1e-9: a rest the routines
// still act on is always listed.
TEST_F(FifoListsTest, ARowLeavesItsListOnlyBelowTheListingThreshold) {
    const struct {
        const char* row;
        double rest;
        bool listed;
    } cases[] = {
        {"B1", 2e-9, true}, {"B1", 5e-10, true}, {"B1", 5e-11, false},
        {"S1", 2e-9, true}, {"S1", 5e-10, true}, {"S1", 5e-11, false},
    };
    for (const auto& c : cases) {
        const bool batch = c.row[0] == 'B';
        const std::string where = std::string(c.row) + " with " + std::to_string(c.rest) + " left";
        SCOPED_TRACE(where);
        conn().exec("savepoint rest");
        // B1 and S1 are covered by one cost row of 5 between them.
        db::Statement st(conn(), batch ? "update ProductionBatches set Qty = 5 + :r where ID = :id"
                                       : "update Sales set Qty = 5 + :r where ID = :id");
        st.bindDouble(":r", c.rest).bindInt(":id", ids[c.row]).exec();
        db::Statement listed(conn(), batch ? "select count(*) from FifoOpenBatches where BatchID = :id"
                                           : "select count(*) from FifoOpenSales where SaleID = :id");
        listed.bindInt(":id", ids[c.row]);
        ASSERT_TRUE(listed.next());
        EXPECT_EQ(listed.getInt(0), c.listed ? 1 : 0);
        expectSameAsFullStatements(conn(), {product}, 1, where);
        conn().exec("rollback to rest");
        conn().exec("release rest");
    }
}

// A file whose table was rebuilt by another tool (create, copy, drop, rename) lost that table's triggers;
// whatever was written before the next opening is found when the opening puts them back.
TEST_F(FifoListsTest, ATableRebuiltWithoutItsTriggersIsRefilledOnOpening) {
    conn().exec("pragma foreign_keys = off");
    conn().exec("pragma legacy_alter_table = on");
    const QString definition = conn().scalar("select sql from sqlite_master where name = 'Sales'").toString();
    conn().exec(QString(definition).replace("CREATE TABLE Sales ", "CREATE TABLE Sales_new "));
    conn().exec("insert into Sales_new select * from Sales");
    conn().exec("drop table Sales");
    conn().exec("alter table Sales_new rename to Sales");
    conn().exec("pragma legacy_alter_table = off");
    conn().exec("pragma foreign_keys = on");
    ASSERT_EQ(conn()
                  .scalar("select count(*) from sqlite_master where tbl_name = 'Sales' and type = "
                          "'trigger'")
                  .toLongLong(),
              0);
    addSale("2025-03-09", 2, other);                                  // a new open sale, unseen
    conn().exec(withIds("update Sales set Qty = 7 where ID = {S1}")); // a covered one opened, unseen
    const QStringList found = CheckFifoOpenLists(conn());
    EXPECT_TRUE(found.join('\n').contains("trg_FifoOpen_SaleInsert")) << found.join('\n').toStdString();

    dm = std::make_unique<TDataModule1>();
    dm->DataModuleCreate();
    expectSound("reopened");
}

// The update triggers of earlier versions named their columns and missed "set rowid = …"; an opening
// replaces a trigger whose statement differs and refills the lists, as they may have missed writes.
TEST_F(FifoListsTest, AnOutdatedTriggerIsReplacedAndTheListsRefilledOnOpening) {
    conn().exec("drop trigger trg_FifoOpen_SaleUpdate");
    conn().exec("create trigger trg_FifoOpen_SaleUpdate after update of ID, ProductID, Qty on Sales for each "
                "row begin delete from FifoOpenSales where SaleID = old.ID; end");
    conn().exec(withIds("update Sales set rowid = 700 where ID = {S6}")); // missed by that trigger
    EXPECT_FALSE(CheckFifoOpenLists(conn()).isEmpty());

    dm = std::make_unique<TDataModule1>();
    dm->DataModuleCreate();
    expectSound("reopened");
    // A sound file is left as it is: opening only reads the schema.
    EXPECT_FALSE(EnsureFifoOpenLists(conn()));
}

// With triggers switched off on a connection, its writes pass the lists unseen and nothing in the schema
// shows it: the check finds the rows the routines would miss, and the rebuild repairs the lists.
TEST_F(FifoListsTest, WritesWithTriggersOffAreFoundByTheCheckAndRepaired) {
    int enabled = -1;
    ASSERT_EQ(sqlite3_db_config(conn().handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &enabled), SQLITE_OK);
    ASSERT_EQ(enabled, 0);
    const qint64 batch = addBatch("2025-03-09", 3, 5);
    const qint64 sale = addSale("2025-03-09", 2, other);
    conn().exec(withIds("delete from SalesCostFIFO where SaleID = {S2}"));
    // A rest the routines act on, and one they skip (no fault, though the lists miss it too).
    conn().exec(withIds("update Sales set Qty = 5 + 2e-9 where ID = {S1}"));
    conn().exec(withIds("update ProductionBatches set Qty = 5 + 5e-10 where ID = {B1}"));
    ASSERT_EQ(sqlite3_db_config(conn().handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, &enabled), SQLITE_OK);

    const QString found = CheckFifoOpenLists(conn()).join('\n');
    for (const qint64 id : {batch, ids["B2"], ids["B3"]})
        EXPECT_TRUE(found.contains(QString("Партия %1 ").arg(id))) << found.toStdString();
    for (const qint64 id : {sale, ids["S2"], ids["S1"]})
        EXPECT_TRUE(found.contains(QString("Продажа %1 ").arg(id))) << found.toStdString();
    EXPECT_FALSE(found.contains(QString("Партия %1 ").arg(ids["B1"]))) << found.toStdString();
    // Stale lists do cost differently: the new batch is not seen.
    EXPECT_NE(writtenBy(conn(), [&] { return ReallocateMissingFIFOForProduct(conn(), product); }),
              writtenBy(conn(), [&] { return FullReallocate(conn(), product); }));

    RebuildFifoOpenLists(conn());
    expectSound("rebuilt");
}

// A missing or changed part of the lists is reported by name and put back by the rebuild; the tables of
// the books are not touched by either.
TEST_F(FifoListsTest, TheCheckNamesMissingPartsAndTheRebuildRestoresThem) {
    const auto books = [this] {
        return conn()
            .scalar(
                "select (select group_concat(ID || ':' || Qty || ':' || ProductID) from Sales) || '|' || "
                "(select group_concat(ID || ':' || Qty || ':' || ProductID) from ProductionBatches) || '|' "
                "|| (select group_concat(rowid || ':' || SaleID || ':' || BatchID || ':' || QtyFromBatch) "
                "from SalesCostFIFO)")
            .toString();
    };
    const QString before = books();
    conn().exec("drop trigger trg_FifoOpen_CostDelete");
    conn().exec("drop index idx_FifoOpenSales_Product");
    conn().exec("update FifoOpenSales set ProductID = 99");
    const QString found = CheckFifoOpenLists(conn()).join('\n');
    EXPECT_TRUE(found.contains("trg_FifoOpen_CostDelete")) << found.toStdString();
    EXPECT_TRUE(found.contains("idx_FifoOpenSales_Product")) << found.toStdString();
    EXPECT_TRUE(found.contains(QString("Продажа %1 изделия %2 с непокрытым количеством 2 не внесена в список "
                                       "открытых продаж (в списке под изделием 99)")
                                   .arg(ids["S3"])
                                   .arg(product)))
        << found.toStdString();
    RebuildFifoOpenLists(conn());
    expectSound("rebuilt");
    EXPECT_EQ(books(), before);
}

namespace {

// How many times the allocation's batch statement runs while f runs.
class BatchReadCounter {
public:
    explicit BatchReadCounter(db::Connection& c) : m_db(c.handle()) {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &BatchReadCounter::onStatement, this);
    }
    ~BatchReadCounter() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    int reads = 0;

private:
    static int onStatement(unsigned, void* ctx, void*, void* x) {
        const std::string sql = static_cast<const char*>(x);
        if (sql.find("as AvailQty from FifoOpenBatches") != std::string::npos)
            ++static_cast<BatchReadCounter*>(ctx)->reads;
        return 0;
    }
    sqlite3* m_db;
};

} // namespace

// Reallocation stops asking for batches once the product has none left to give, and writes what the full
// statements write: the same cost rows in the same order and the same open total.
TEST_F(FifoTest, ReallocationStopsWhenNothingIsLeftToCoverWith) {
    const struct {
        const char* what;
        std::vector<double> openSales; // oldest first, none covered
        std::vector<double> batches;   // produced after them, oldest first
        int batchReads;                // allocation calls that still read batches
    } cases[] = {
        {"a batch covers two sales and part of a third", {2, 2, 2, 2, 2, 2}, {5}, 3},
        {"batches cover every sale exactly", {2, 1, 3}, {4, 2}, 3},
        {"batches larger than all the sales", {1, 1}, {5}, 2},
        {"no batch at all", {2, 2, 2}, {}, 1},
        {"a batch smaller than the oldest sale", {3, 1, 1}, {2}, 1},
        {"tenths leave floating-point rests", {0.1, 0.2, 0.1, 0.3, 0.1}, {0.3, 0.1}, 4},
        {"the last sale is the one left open", {1, 1, 5}, {2, 1}, 3},
        // Listed (more than the listing threshold left) but below the tolerance: nothing to take.
        {"a batch left with less than the tolerance", {1, 1, 1}, {5e-10}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        conn().exec("savepoint history");
        int day = 1;
        for (double q : c.openSales)
            addSale(QString("2025-04-%1").arg(day++, 2, 10, QLatin1Char('0')), q);
        for (double q : c.batches)
            addBatch(QString("2025-04-%1").arg(day++, 2, 10, QLatin1Char('0')), q, 3 + day);
        // A batch already given out entirely and one other product's open sale must not matter.
        const qint64 other = addProduct("Тарт");
        addBatch("2025-04-20", 1, 9, other);
        const qint64 otherSale = addSale("2025-04-21", 4, other);
        AllocateSaleFIFO(conn(), otherSale, other, 4);

        int reads = 0;
        const Written routine = writtenBy(conn(), [&] {
            BatchReadCounter counter(conn());
            const double total = ReallocateMissingFIFOForProduct(conn(), product);
            reads = counter.reads;
            return total;
        });
        EXPECT_EQ(routine, writtenBy(conn(), [&] { return FullReallocate(conn(), product); }));
        EXPECT_EQ(reads, c.batchReads);
        conn().exec("rollback to history");
        conn().exec("release history");
    }
}

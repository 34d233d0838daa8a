// A long random series of documents and corrections of every kind, posted through the document code, with
// the books compared after every step against a model kept from the rules alone (LedgerSeries.h,
// LedgerModel.h).
//
// Seed and length: CRUMBEL_LEDGER_SEED and CRUMBEL_LEDGER_STEPS; CRUMBEL_LEDGER_FULL_EVERY=n checks the
// structural rules only every n steps (and after the last), for long runs (see README.md, Tests).
#include "DocumentDbFixture.h"
#include "LedgerSeries.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>

namespace {

using namespace ledger;

class LedgerTest : public DocumentDbTest {
protected:
    void SetUp() override {
        DocumentDbTest::SetUp();
        // Thousands of commits: the test does not need them on the disk.
        conn().exec("pragma synchronous = off");
        conn().exec("pragma journal_mode = memory");
        conn().exec("pragma cache_size = -262144"); // a long run's file stays in memory
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        mallopt(M_TOP_PAD, 64 << 20);
        series = std::make_unique<Series>(*dm);
        series->SetUpCatalog();
    }

    // Runs count random steps, comparing after each; the first mismatch stops with the seed and step.
    void run(quint64 seed, qint64 count, qint64 fullEvery = 1) {
        series->Seed(seed);
        for (qint64 i = 1; i <= count; ++i) {
            const auto where = [&] {
                return QString("seed %1, step %2 (%3)")
                    .arg(seed)
                    .arg(i)
                    .arg(series->CurrentStep())
                    .toStdString();
            };
            try {
                series->Step(i);
            } catch (const std::exception& e) {
                FAIL() << where() << ": " << exceptionMessage(e).toStdString();
            }
            for (const QString& fault : series->Faults)
                ADD_FAILURE() << where() << ": " << fault.toStdString();
            series->Faults.clear();
            const QStringList diff = series->Compare(i % fullEvery == 0 || i == count);
            ASSERT_TRUE(diff.isEmpty()) << where() << "\n" << diff.join('\n').toStdString();
            ASSERT_FALSE(HasFailure()) << where();
            if (count > 10000 && i % 5000 == 0)
                std::printf("ledger: seed %llu, %lld of %lld steps agree\n", (unsigned long long)seed,
                            (long long)i, (long long)count),
                    std::fflush(stdout);
        }
    }

    std::unique_ptr<Series> series;
};

TEST_F(LedgerTest, BooksFollowTheRulesThroughRandomDocuments) {
    const quint64 seed = quint64(envNumber("CRUMBEL_LEDGER_SEED", 20251215));
    const qint64 count = envNumber("CRUMBEL_LEDGER_STEPS", 2000);
    run(seed, count, std::max<qint64>(1, envNumber("CRUMBEL_LEDGER_FULL_EVERY", 1)));
    // The series must have reached every kind, or the comparison proved little.
    EXPECT_GT(series->model.Returns.size(), 0u);
    EXPECT_GT(scalar("select count(*) from SalesCostFIFO").toInt(), 0);
    EXPECT_GT(series->model.WriteOffs.size(), 0u);
}

// The comparison must see a wrong figure anywhere it looks: each fault is made inside a transaction that is
// rolled back afterwards, and must be reported under its own heading.
TEST_F(LedgerTest, ComparisonCatchesAWrongPosting) {
    run(7, 300);
    ASSERT_TRUE(series->Compare().isEmpty());
    const struct {
        const char* fault;
        const char* sql;
        const char* reported;
    } faults[] = {
        {"product stock", "update Products set Stock = Stock + 1 where ID = (select min(ID) from Products)",
         "stock"},
        {"ingredient stock",
         "update Ingredients set StockInBase = StockInBase - 0.001 where ID = (select max(ID) "
         "from Ingredients)",
         "stock"},
        {"company balance", "update AdminBalance set Balance = Balance - 0.01", "company balance"},
        {"customer balance",
         "update Customers set Balance = Balance + 5 where ID = (select min(ID) from Customers)", "balance"},
        {"FIFO row lost", "delete from SalesCostFIFO where rowid = (select min(rowid) from SalesCostFIFO)",
         "FIFO"},
        {"FIFO row too large",
         "update SalesCostFIFO set QtyFromBatch = QtyFromBatch + 1000 where rowid = (select min(rowid) from "
         "SalesCostFIFO)",
         "above"},
        {"purchase total",
         "update PurchaseDocs set TotalAmount = TotalAmount + 1 where ID = (select min(ID) from "
         "PurchaseDocs)",
         "purchase total"},
        {"sale row cut off its document",
         "update Sales set SaleDocID = null where ID = (select min(ID) from Sales)", "orphan sale"},
        {"salary moved without its document",
         "update Salaries set Amount = Amount + 1 where ID = (select min(ID) from Salaries)", "salary"},
        {"write-off line lost", "delete from WriteOffs where ID = (select min(ID) from WriteOffs)",
         "write-off"},
        {"open sale missing from its list",
         "insert into Sales(ProductID, Dt, Qty, SalePrice, PayType) values ((select min(ID) from Products), "
         "'2025-03-01', 1, 1, 'cash'); delete from FifoOpenSales where SaleID = last_insert_rowid()",
         "FIFO open lists"},
        // A file a document ahead of the model, as a crash right after a commit leaves it.
        {"sale rows beyond the model",
         "insert into Sales(ProductID, Dt, Qty, SalePrice, PayType) select ID, '2025-03-01', 1, 1, 'cash' "
         "from Products order by ID limit 3",
         "FIFO sale rows"},
        {"used-up batch left in its list",
         "insert into FifoOpenBatches(BatchID, ProductID) select pb.ID, pb.ProductID from ProductionBatches pb "
         "where pb.ID not in (select BatchID from FifoOpenBatches) limit 1",
         "FIFO open lists: batches"},
        {"sale covered from its product's newest batch",
         "update SalesCostFIFO set BatchID = (select max(pb.ID) from ProductionBatches pb where pb.ProductID = "
         "(select ProductID from Sales where ID = SalesCostFIFO.SaleID)) where rowid = (select min(rowid) from "
         "SalesCostFIFO)",
         "left, expected product"},
        {"sale least covered dated first",
         "update Sales set Dt = '2000-01-01' where ID = (select s.ID from Sales s order by s.Qty - "
         "ifnull((select sum(QtyFromBatch) from SalesCostFIFO where SaleID = s.ID), 0) desc, s.ID desc limit 1)",
         "by age"},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.fault);
        conn().exec("savepoint fault");
        conn().exec(f.sql);
        const QStringList diff = series->Compare();
        conn().exec("rollback to fault");
        conn().exec("release fault");
        EXPECT_TRUE(diff.join('\n').contains(f.reported)) << diff.join('\n').toStdString();
    }
    ASSERT_TRUE(series->Compare().isEmpty());

    // And a posting the model was told otherwise: a payment of 100 recorded as 100.01.
    const qint64 customer = series->cat.Customers.front();
    series->model.PaymentNew(SavePayment(*dm, {0, customer, "Анна", QDate(2025, 3, 5), "100"}).DocID,
                             customer, 100.01);
    const QStringList diff = series->Compare();
    EXPECT_TRUE(diff.join('\n').contains("company balance")) << diff.join('\n').toStdString();
    EXPECT_TRUE(diff.join('\n').contains(QString("customer %1 balance").arg(customer)))
        << diff.join('\n').toStdString();
}

} // namespace

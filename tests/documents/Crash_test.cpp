// Power cut in the middle of the work: a driver process (tests/tools/crash_driver.cpp) posts the randomized
// ledger series into a file with the program's own opening and durability settings and is killed with
// SIGKILL at a random moment, mostly inside a commit, where it spends its time waiting for the disk. The file
// is then opened as the program opens it, through the data module, and must pass SQLite's integrity check,
// hold no half document (the ledger comparison's structural rules) and keep the stocks, prices and balances
// of the model replayed to the last committed step: the one the driver recorded, or the one after it when the
// kill came between the commit and the record.
//
// CRUMBEL_CRASH_KILLS (default 100), CRUMBEL_CRASH_SEED (the first series' seed; each kill runs its own
// series) and CRUMBEL_CRASH_MAX_MS (the latest kill after the start, default 700 ms) set the run; README.md
// has the long one.
#include "LedgerSeries.h"
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/Format.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace {

using ledger::envNumber;
using ledger::Series;

QString IntegrityCheck(db::Connection& conn) {
    QStringList lines;
    db::Statement st(conn, "pragma integrity_check");
    while (st.next())
        lines << st.getText(0);
    return lines.join('\n');
}

qint64 ForeignKeyFaults(db::Connection& conn) {
    qint64 n = 0;
    db::Statement st(conn, "pragma foreign_key_check");
    while (st.next())
        ++n;
    return n;
}

// The last step the driver recorded as done; -1 before the catalog.
qint64 RecordedStep(const QString& folder) {
    QFile f(QDir(folder).filePath("progress"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qint64 step = f.readAll().trimmed().toLongLong(&ok);
    return ok ? step : -1;
}

class CrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fmt::setDecimalSeparator(QLatin1Char(','));
        SetCurrentUser(TAuthUser{1, "admin", "Хозяйка", "admin", "Администратор", false}, {"*"});
    }
    void TearDown() override {
        ClearCurrentUser();
        Clock::setFixed(QDateTime());
    }

    // The series of seed replayed in a file of its own, without waiting for the disk, up to step `to`
    // (the catalog is step 0); reference->series holds the model.
    struct Reference {
        std::unique_ptr<TDataModule1> dm;
        std::unique_ptr<Series> series;
        qint64 step = -1;
    };
    Reference StartReference(const QString& folder, quint64 seed) {
        Reference r;
        r.dm = std::make_unique<TDataModule1>();
        r.dm->OpenDatabase(folder);
        r.dm->FDConnection1.exec("pragma synchronous = off");
        r.series = std::make_unique<Series>(*r.dm);
        r.series->Seed(seed);
        return r;
    }
    void Advance(Reference& r) {
        if (r.step < 0)
            r.series->SetUpCatalog();
        else
            r.series->Step(r.step + 1);
        ++r.step;
        ASSERT_TRUE(r.series->Faults.isEmpty()) << r.series->Faults.join('\n').toStdString();
    }

    TempFolder tmp;
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
};

TEST_F(CrashTest, AKilledProgramLeavesWholeDocumentsAndTheBooksOfItsLastCommit) {
    const qint64 kills = envNumber("CRUMBEL_CRASH_KILLS", 100);
    const quint64 firstSeed = quint64(envNumber("CRUMBEL_CRASH_SEED", 20251216));
    const int maxMs = int(envNumber("CRUMBEL_CRASH_MAX_MS", 700));
    std::mt19937_64 rng(firstSeed);
    int withJournal = 0, afterRecord = 0, beforeCatalog = 0;
    qint64 deepest = 0;

    for (qint64 k = 0; k < kills; ++k) {
        const quint64 seed = firstSeed + quint64(k);
        SCOPED_TRACE(QString("kill %1, seed %2").arg(k + 1).arg(seed).toStdString());
        const QString folder = tmp.file(QString("kill%1").arg(k));

        QProcess driver;
        driver.start(CRUMBEL_CRASH_DRIVER, {folder, QString::number(seed)});
        ASSERT_TRUE(driver.waitForStarted(10000)) << driver.errorString().toStdString();
        const int delay = std::uniform_int_distribution<int>(0, maxMs)(rng);
        if (driver.waitForFinished(delay))
            FAIL() << "the driver stopped by itself: " << driver.readAllStandardError().toStdString();
        driver.kill();
        ASSERT_TRUE(driver.waitForFinished(10000));
        ASSERT_EQ(driver.exitStatus(), QProcess::CrashExit);

        const qint64 recorded = RecordedStep(folder);
        deepest = std::max(deepest, recorded);
        beforeCatalog += recorded < 0;
        withJournal += QFile::exists(QDir(folder).filePath("crumbel.db-journal"));

        // Opened as the program opens it: a journal left behind is rolled back here.
        TDataModule1 killed;
        ASSERT_NO_THROW(killed.OpenDatabase(folder));
        ASSERT_EQ(IntegrityCheck(killed.FDConnection1), "ok");
        ASSERT_EQ(ForeignKeyFaults(killed.FDConnection1), 0);

        Reference reference = StartReference(tmp.file(QString("reference%1").arg(k)), seed);
        while (reference.step < recorded) {
            Advance(reference);
            if (HasFatalFailure())
                return;
        }
        QStringList atRecord = reference.series->Compare(killed.FDConnection1);
        // Before the catalog the file holds none of it (the model then has nothing to compare rows with).
        if (recorded < 0)
            for (const char* table : {"Ingredients", "Products", "RecipeItems", "Customers", "Employees"})
                if (killed.FDConnection1.scalar(QString("select count(*) from %1").arg(table)).toLongLong() >
                    0)
                    atRecord << QString("%1 has rows before the catalog was recorded").arg(table);
        if (atRecord.isEmpty())
            continue;
        Advance(reference);
        if (HasFatalFailure())
            return;
        const QStringList atNext = reference.series->Compare(killed.FDConnection1);
        ASSERT_TRUE(atNext.isEmpty())
            << "the file holds neither step " << recorded << " nor the next:\n"
            << atRecord.join('\n').toStdString() << "\n--- against step " << recorded + 1 << ":\n"
            << atNext.join('\n').toStdString();
        ++afterRecord;
    }
    std::printf("crash test: %lld kills, %d with a journal left behind, %d between a commit and its record, "
                "%d before the catalog; the longest series reached step %lld\n",
                static_cast<long long>(kills), withJournal, afterRecord, beforeCatalog,
                static_cast<long long>(deepest));
}

} // namespace

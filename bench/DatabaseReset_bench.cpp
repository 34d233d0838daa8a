// "Удалить базу" over the shops of bench/BenchShop.h: the business tables emptied, the FIFO open lists with
// them, the photo folder renewed. Each iteration works on a fresh copy of the built shop (copied while the
// timer is paused).
//   way 0: ResetCurrentDatabase as the program runs it, its safety copy of the database included;
//   way 1: the same deletes done plainly, one DELETE per table in the list's order with the open lists'
//          triggers firing for every movement row (for comparison).
#include "BenchShop.h"
#include "config/uAppConfig.h"
#include "data/DatabaseOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

void plainReset(TDataModule1& dm) {
    db::Connection& c = dm.FDConnection1;
    dm.CloseCatalogDatasets();
    c.exec(QStringLiteral("PRAGMA foreign_keys = OFF;"));
    {
        db::Transaction tr(c);
        dm.CreateSchema();
        QStringList quoted;
        for (const QString& table : ResetTables()) {
            c.exec(QStringLiteral("DELETE FROM ") + table);
            quoted << QLatin1Char('\'') + table + QLatin1Char('\'');
        }
        c.exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE name IN (") + quoted.join(QLatin1Char(',')) +
               QLatin1Char(')'));
        c.exec(QStringLiteral("INSERT INTO AdminBalance(ID,Balance) VALUES(1,0);"));
        c.exec(QStringLiteral("INSERT INTO BackupReminder(ID,LastReminder) VALUES(1,DATE('now'));"));
        tr.commit();
    }
    c.exec(QStringLiteral("PRAGMA foreign_keys = ON;"));
    dm.ConfigureCatalogDatasets();
    dm.OpenCatalogDatasets();
}

// Args: years, way.
void BM_ResetDatabase(benchmark::State& state) {
    const bench::ShopShape shape{int(state.range(0)), false};
    bench::shopFolder(shape);
    const QString built = HostPath(DatabaseFileOf(GetDefaultDatabaseFolder()));
    const qint64 megabytes = QFileInfo(built).size() >> 20;
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        const QString folder = dir->filePath(QStringLiteral("Data"));
        QDir().mkpath(folder);
        QFile::copy(built, folder + QStringLiteral("/crumbel.db"));
        auto dm = std::make_unique<TDataModule1>();
        dm->OpenDatabase(folder);
        state.ResumeTiming();

        if (state.range(1) == 0)
            benchmark::DoNotOptimize(dm->ResetCurrentDatabase());
        else
            plainReset(*dm);

        state.PauseTiming();
        if (dm->FDConnection1.scalar(QStringLiteral("select count(*) from Sales")).toLongLong() != 0)
            state.SkipWithError("the reset left sales behind");
        dm.reset();
        dir.reset();
        state.ResumeTiming();
    }
    state.SetLabel(QStringLiteral("%1 MB").arg(megabytes).toStdString());
}
BENCHMARK(BM_ResetDatabase)
    ->ArgNames({"years", "way"})
    ->ArgsProduct({{1, 5}, {0, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

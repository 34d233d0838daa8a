// Opening a realistic multi-year database: schema upgrade, repairs, seeds and the catalog datasets.
// BM_OpenShopDatabase fills a shop of 1 and 5 years with movement rows; BM_OpenGeneratedShop opens a copy of
// a generated shop (ShopGenerator.h: 0 the standard shop of one year, 1 of five years, 2 the busy shop of ten
// years) and reports the process's resident memory with the module open (rss_MB), what the opening added to
// it (rss_growth_MB) and SQLite's own heap (sqlite_MB). Read the results as ratios between runs.
#include "GeneratedShopCopy.h"
#include "ShopGenerator.h"
#include "access/uAuth.h"
#include "data/uDM.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// Five years of a small shop: 300 ingredients, 120 products, daily purchases and sales.
void fillShop(db::Connection& c, int years) {
    db::Transaction tr(c);
    for (int i = 1; i <= 300; ++i)
        c.exec(QStringLiteral("insert into Ingredients(Name, BaseUnit, StockInBase, LastPurchasePrice) "
                              "values('Ингредиент %1', 'кг', 10, %2)")
                   .arg(i)
                   .arg(i % 50 + 0.25));
    for (int p = 1; p <= 120; ++p) {
        c.exec(QStringLiteral("insert into Products(Name, SalePrice, Stock) values('Изделие %1', 150, 5)")
                   .arg(p));
        for (int k = 0; k < 6; ++k)
            c.exec(QStringLiteral(
                       "insert into RecipeItems(ProductID, IngredientID, QtyInBase) values(%1, %2, 0.1)")
                       .arg(p)
                       .arg((p * 7 + k * 13) % 300 + 1));
    }
    for (int cst = 1; cst <= 200; ++cst)
        c.exec(QStringLiteral("insert into Customers(Name, Balance) values('Покупатель %1', -12.3456)")
                   .arg(cst));
    db::Statement pur(c, QStringLiteral("insert into Purchases(IngredientID, Dt, Volume, Cost, PricePerUnit) "
                                        "values(:i, :dt, 5, 100, 20)"));
    db::Statement sale(c, QStringLiteral("insert into Sales(ProductID, Dt, Qty, SalePrice, PayType) "
                                         "values(:p, :dt, 1, 150, 'cash')"));
    const QDate start(2021, 1, 1);
    for (int d = 0; d < 365 * years; ++d) {
        const QString dt = start.addDays(d).toString(QStringLiteral("yyyy-MM-dd"));
        for (int k = 0; k < 20; ++k) {
            pur.reset();
            pur.bindInt(":i", (d + k) % 300 + 1).bindText(":dt", dt).exec();
        }
        for (int k = 0; k < 60; ++k) {
            sale.reset();
            sale.bindInt(":p", (d + k) % 120 + 1).bindText(":dt", dt).exec();
        }
    }
    tr.commit();
}

void BM_OpenShopDatabase(benchmark::State& state) {
    QTemporaryDir tmp;
    qputenv("PUBLIC", tmp.path().toUtf8());
    {
        TDataModule1 dm;
        dm.DataModuleCreate();
        fillShop(dm.FDConnection1, int(state.range(0)));
    }
    for (auto _ : state) {
        TDataModule1 dm;
        dm.DataModuleCreate();
        benchmark::DoNotOptimize(dm.qryProducts.recordCount());
    }
}
BENCHMARK(BM_OpenShopDatabase)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// Resident memory of this process in MiB, from /proc/self/status.
double residentMiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

void BM_OpenGeneratedShop(benchmark::State& state) {
    const int shop = int(state.range(0));
    const QString built = bench::GeneratedShopFolder(bench::BenchShop(shop));
    state.SetLabel(bench::BenchShopLabel(shop).toStdString());
    bench::ShopCopy copy(built, false);
    const double before = residentMiB();
    double after = 0;
    double sqliteHeap = 0;
    {
        // The first opening of a copy may still build what a newer program adds; it is not timed.
        TDataModule1 dm;
        dm.DataModuleCreate();
        after = residentMiB();
    }
    for (auto _ : state) {
        TDataModule1 dm;
        dm.DataModuleCreate();
        benchmark::DoNotOptimize(dm.qryProducts.isOpen());
        state.PauseTiming();
        after = std::max(after, residentMiB());
        sqliteHeap = std::max(sqliteHeap, double(sqlite3_memory_used()) / (1024 * 1024));
        state.ResumeTiming();
    }
    state.counters["rss_MB"] = after;
    state.counters["rss_growth_MB"] = after - before;
    state.counters["sqlite_MB"] = sqliteHeap;
}
BENCHMARK(BM_OpenGeneratedShop)
    ->ArgName("shop")
    ->DenseRange(0, bench::kBenchShops - 1)
    ->Unit(benchmark::kMillisecond);

} // namespace

// The data module over a realistic shop of 1 and 5 years, with the usual and with a large catalog: opening
// the module, refreshing each catalog dataset after a committed document, and the recipe lookups.
// Arguments: years, large catalog (0/1) and, for the refresh, the dataset. Compare ratios between runs.
// BM_GeneratedShopRefresh and BM_GeneratedShopRefreshAll do the same on a copy of a generated shop
// (ShopGenerator.h: 0 the standard shop of one year, 1 of five years, 2 the busy shop of ten years).
#include "BenchShop.h"
#include "GeneratedShopCopy.h"
#include "ShopGenerator.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

Dataset* datasetByIndex(TDataModule1& dm, int i) {
    Dataset* all[] = {&dm.qryIngredients, &dm.qryProducts,     &dm.qryRecipeItems,
                      &dm.qryCustomers,   &dm.qryEmployees,    &dm.qryPurchases,
                      &dm.qrySalaries,    &dm.qryAdminBalance, &dm.qryCustomersDebt};
    return all[i];
}

bench::ShopShape shapeOf(const benchmark::State& state, int yearsArg, int largeArg) {
    return bench::ShopShape{int(state.range(yearsArg)), state.range(largeArg) != 0};
}

// A data module over the built shop. The commits between refreshes are not timed: they skip the disk flush.
std::unique_ptr<TDataModule1> openShop() {
    auto dm = std::make_unique<TDataModule1>();
    dm->DataModuleCreate();
    dm->FDConnection1.exec(QStringLiteral("PRAGMA synchronous = OFF"));
    return dm;
}

// What a saved purchase document does to the tables the datasets read.
void commitPurchase(db::Connection& c, int n, int ingredients = 300) {
    db::Transaction tr(c);
    db::Statement st(c, QStringLiteral("insert into Purchases(IngredientID, Dt, Volume, Cost, PricePerUnit) "
                                       "values(:i, '2035-01-01', 1, 20, 20)"));
    st.bindInt(":i", n % ingredients + 1).exec();
    c.exec(QStringLiteral("update AdminBalance set Balance = Balance - 20 where ID = 1"));
    tr.commit();
}

void BM_OpenDataModule(benchmark::State& state) {
    bench::shopFolder(shapeOf(state, 0, 1));
    for (auto _ : state) {
        TDataModule1 dm;
        dm.DataModuleCreate();
        benchmark::DoNotOptimize(dm.qryProducts.isOpen());
    }
}
BENCHMARK(BM_OpenDataModule)
    ->ArgNames({"years", "large"})
    ->ArgsProduct({{1, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Args: dataset (0 qryIngredients … 8 qryCustomersDebt), years, large catalog.
void BM_RefreshAfterCommit(benchmark::State& state) {
    bench::shopFolder(shapeOf(state, 1, 2));
    auto module = openShop();
    TDataModule1& dm = *module;
    Dataset* ds = datasetByIndex(dm, int(state.range(0)));
    if (ds == &dm.qryRecipeItems) {
        dm.qryProducts.first();
        dm.qryRecipeItems.open();
    }
    state.SetLabel(dm.DatasetName(*ds).toStdString());
    int n = 0;
    for (auto _ : state) {
        commitPurchase(dm.FDConnection1, ++n);
        const auto t0 = Clock::now();
        ds->refresh();
        benchmark::DoNotOptimize(ds->recNo());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
}
BENCHMARK(BM_RefreshAfterCommit)
    ->ArgNames({"ds", "years", "large"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 5}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Every open catalog dataset refreshed after one committed document, in the order they were opened.
void BM_RefreshAllAfterCommit(benchmark::State& state) {
    bench::shopFolder(shapeOf(state, 0, 1));
    auto module = openShop();
    TDataModule1& dm = *module;
    dm.qryProducts.first();
    dm.qryRecipeItems.open();
    int n = 0;
    for (auto _ : state) {
        commitPurchase(dm.FDConnection1, ++n);
        const auto t0 = Clock::now();
        for (int i = 0; i < 9; ++i)
            datasetByIndex(dm, i)->refresh();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
}
BENCHMARK(BM_RefreshAllAfterCommit)
    ->ArgNames({"years", "large"})
    ->ArgsProduct({{1, 5}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The recipe grid following the products grid: one product further per iteration.
void BM_RecipeOfNextProduct(benchmark::State& state) {
    bench::shopFolder(shapeOf(state, 0, 1));
    auto module = openShop();
    TDataModule1& dm = *module;
    dm.qryProducts.first();
    dm.qryRecipeItems.open();
    for (auto _ : state) {
        dm.qryProducts.next();
        if (dm.qryProducts.eof())
            dm.qryProducts.first();
        benchmark::DoNotOptimize(dm.qryRecipeItems.fieldValue(QStringLiteral("NameLookup")));
    }
}
BENCHMARK(BM_RecipeOfNextProduct)
    ->ArgNames({"years", "large"})
    ->ArgsProduct({{1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// An ingredient typed by name into a recipe line (found in any letter case).
void BM_RecipeLineIngredientByName(benchmark::State& state) {
    const bench::ShopShape shape = shapeOf(state, 0, 1);
    bench::shopFolder(shape);
    auto module = openShop();
    TDataModule1& dm = *module;
    dm.qryProducts.first();
    dm.qryRecipeItems.open();
    const int count = bench::catalogOf(shape).ingredients;
    int n = 0;
    dm.qryRecipeItems.append();
    for (auto _ : state) {
        n = (n * 7919 + 1) % count;
        dm.qryRecipeItems.setFieldText(QStringLiteral("NameLookup"),
                                       QStringLiteral("ингредиент %1").arg(n + 1, 5, 10, QLatin1Char('0')));
        benchmark::DoNotOptimize(dm.qryRecipeItems.fieldValue(QStringLiteral("IngredientID")));
    }
    dm.qryRecipeItems.cancel();
}
BENCHMARK(BM_RecipeLineIngredientByName)
    ->ArgNames({"years", "large"})
    ->ArgsProduct({{1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// A copy of a generated shop with its data module open; the commits between refreshes skip the disk flush.
struct GeneratedShop {
    explicit GeneratedShop(int shop)
        : shape(bench::BenchShop(shop)), copy(bench::GeneratedShopFolder(shape)) {
        copy.conn().exec(QStringLiteral("PRAGMA synchronous = OFF"));
        copy.dm->qryProducts.first();
        copy.dm->qryRecipeItems.open();
    }
    bench::GeneratedShopShape shape;
    bench::ShopCopy copy;
};

// Args: dataset (0 qryIngredients … 8 qryCustomersDebt), shop.
void BM_GeneratedShopRefresh(benchmark::State& state) {
    GeneratedShop shop(int(state.range(1)));
    TDataModule1& dm = *shop.copy.dm;
    Dataset* ds = datasetByIndex(dm, int(state.range(0)));
    state.SetLabel(
        (dm.DatasetName(*ds) + QLatin1Char(' ') + bench::BenchShopLabel(int(state.range(1)))).toStdString());
    int n = 0;
    for (auto _ : state) {
        commitPurchase(dm.FDConnection1, ++n, shop.shape.ingredients);
        const auto t0 = Clock::now();
        ds->refresh();
        benchmark::DoNotOptimize(ds->recNo());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
}
BENCHMARK(BM_GeneratedShopRefresh)
    ->ArgNames({"ds", "shop"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_GeneratedShopRefreshAll(benchmark::State& state) {
    GeneratedShop shop(int(state.range(0)));
    TDataModule1& dm = *shop.copy.dm;
    state.SetLabel(bench::BenchShopLabel(int(state.range(0))).toStdString());
    int n = 0;
    for (auto _ : state) {
        commitPurchase(dm.FDConnection1, ++n, shop.shape.ingredients);
        const auto t0 = Clock::now();
        for (int i = 0; i < 9; ++i)
            datasetByIndex(dm, i)->refresh();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
}
BENCHMARK(BM_GeneratedShopRefreshAll)
    ->ArgName("shop")
    ->DenseRange(0, bench::kBenchShops - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

// Opening a realistic multi-year database: schema upgrade, repairs, seeds and the catalog datasets.
// Read the results as ratios between runs, not as absolute numbers.
#include "access/uAuth.h"
#include "data/uDM.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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

} // namespace

#pragma once
// A shop built day by day through the program's own posting code: purchases through SavePurchase,
// production through ValidateProduction/PostProduction/FinishProduction, sales costed by AllocateSaleFIFO.
// Each shape is built once into a cache folder and reused; the benchmarks copy it before they write.
#include <QDate>
#include <QString>

namespace bench {

// Bump when the generated data changes, so that older cached files are not used.
constexpr int kShopGeneratorVersion = 1;

struct GeneratedShopShape {
    int years = 1;
    quint32 seed = 20240601;
    int ingredients = 150;
    int products = 40;
    int productsPerRun = 20; // produced every working day (Monday to Saturday)
    int salesPerDay = 50;    // every day
};

// The catalog names the generator gives (1-based).
QString GeneratedProductName(int index);
QString GeneratedIngredientName(int index);

// The day after the last generated day: documents of the benchmarks are dated from it on.
QDate GeneratedShopEnd(const GeneratedShopShape& shape);

// Fills a fresh application data folder (PUBLIC) with the generated shop. Seconds taken go to stderr.
void GenerateShop(const QString& publicFolder, const GeneratedShopShape& shape);

// The cached folder of a shape, generated on first use. The cache lives in BENCH_SHOP_CACHE, or else in
// <temp>/crumbel-bench-shops; the folder name carries the generator version, seed and years.
QString GeneratedShopFolder(const GeneratedShopShape& shape);

} // namespace bench

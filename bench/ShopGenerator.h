#pragma once
// A shop built day by day through the program's own posting code, as its windows post: purchases
// (SavePurchase), production (ValidateProduction/PostProduction/FinishProduction), sales paid in cash and on
// credit (SaveSale), returns from the sale window (ReturnFromSale), ingredient and product write-offs
// (SaveWriteOff), customer payments (SavePayment), salaries (SaveSalary), and now and then a correction of a
// sale, a purchase and a payment. Every document gets its rows, balances, stamps and action-log row as the
// program writes them; the program's clock and SQLite's 'now' run through the generated days.
// Each shape is built once into a cache folder and reused; the benchmarks copy it before they write.
#include <QDate>
#include <QString>

namespace bench {

// Bump when the generated data changes, so that older cached files are not used.
constexpr int kShopGeneratorVersion = 3;

struct GeneratedShopShape {
    int years = 1;
    int days = 0; // when above 0, the shop covers this many days instead of whole years (tests)
    quint32 seed = 20240601;
    int ingredients = 150;
    int products = 40;
    int productsPerRun = 20; // produced every working day (Monday to Saturday)
    int salesPerDay = 50;    // every day
    int customers = 150;
    int employees = 8;
    // The demo shop: the workshop's own catalog of real names, units, prices and recipes instead of the
    // numbered placeholders, and users as a shop has them.
    bool demo = false;
    QDate start; // the first day when valid, else GeneratedShopStart()
};

// The standard shop: 40 products, 20 produced a day, 50 sales a day.
GeneratedShopShape StandardShopShape(int years);
// The busy shop: 60 products, 40 produced each working day, 500 sales a day.
GeneratedShopShape BusyShopShape(int years);

// The demo shop: a small confectionery workshop's year of documents, the last of them on the day before
// `today`; it starts on a Monday.
GeneratedShopShape DemoShopShape(const QDate& today);

// The shops the benchmarks compare, by index: 0 the standard shop of one year, 1 of five years, 2 the busy
// shop of ten years.
constexpr int kBenchShops = 3;
GeneratedShopShape BenchShop(int index);
QString BenchShopLabel(int index); // "standard 1y", "standard 5y", "busy 10y"

// The catalog names the generator gives (1-based).
QString GeneratedProductName(int index);
QString GeneratedIngredientName(int index);
QString GeneratedCustomerName(int index); // customer 1 is the counter's walk-in customer
QString GeneratedEmployeeName(int index);

// The first and the last generated day, and the day after it: documents of the benchmarks are dated from
// GeneratedShopEnd on.
QDate GeneratedShopStart();
QDate GeneratedShopStart(const GeneratedShopShape& shape);
QDate GeneratedShopEnd(const GeneratedShopShape& shape);

// Fills a fresh application data folder (PUBLIC) with the generated shop. Progress and the seconds taken
// go to stderr.
void GenerateShop(const QString& publicFolder, const GeneratedShopShape& shape);

// The cached folder of a shape, generated on first use. The cache lives in BENCH_SHOP_CACHE, or else in
// <temp>/crumbel-bench-shops; the folder name carries the generator version and the whole shape.
QString GeneratedShopFolder(const GeneratedShopShape& shape);

} // namespace bench

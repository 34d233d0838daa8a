// The history browser's refresh over a shop of 1 and 5 years (BenchShop.h) with a year of older per-line
// records before it (no document tables then): every document tab's query and the journal's, run as the
// window runs them, for "Все месяцы" and for one month. Each query reads its first packet, which is what the
// grid shows first. Arguments: years and month (0: every month; 1: the shop's last full month).
// BM_HistoryTab times one tab (tab 0 "Продажи" … 6 "Оплата долгов", 7 the journal).
// BM_HistoryMonthTestOnly runs the month's document statements with their substr() test alone, without the
// date range beside it: what one month cost before the range let the indexes find the month's rows.
// Compare the medians: ./History_bench --benchmark_repetitions=5
#include "BenchShop.h"
#include "history/HistoryQueries.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
using namespace history;

// Older records, one year before the documents begin: per day 40 sale rows, 20 purchase rows, 15 batches,
// 3 payments, 2 returned lines of a sale and an ingredient and a product write-off; twice a month every
// employee is paid. They have no document, so every tab shows them as "LEGACY-" rows.
void addOlderRecords(db::Connection& c) {
    db::Transaction tr(c);
    db::Statement sale(c, QStringLiteral("insert into Sales(ProductID, Dt, Qty, SalePrice, PayType, CustomerID) "
                                         "values(:p, :dt, 1, 150, 'cash', :c)"));
    db::Statement ret(c, QStringLiteral("insert into SaleReturns(SaleID, ProductID, CustomerID, Dt, Qty, "
                                        "SalePrice, ReturnMode) values(:s, :p, :c, :dt, 1, 150, :m)"));
    db::Statement pur(c, QStringLiteral("insert into Purchases(IngredientID, Dt, Volume, Cost, PricePerUnit) "
                                        "values(:i, :dt, 5, 100, 20)"));
    db::Statement batch(c, QStringLiteral("insert into ProductionBatches(ProductID, Dt, Qty, UnitCost) "
                                          "values(:p, :dt, 6, 60)"));
    db::Statement pay(c, QStringLiteral("insert into CustomerPayments(CustomerID, Dt, Amount) values(:c, :dt, 200)"));
    db::Statement sal(c, QStringLiteral("insert into Salaries(EmployeeID, Dt, Amount) values(:e, :dt, 25000)"));
    db::Statement wi(c, QStringLiteral("insert into WriteOffs(IngredientID, Dt, QtyBase) values(:i, :dt, 1)"));
    db::Statement wp(c, QStringLiteral("insert into ProductWriteOffs(ProductID, Dt, Qty) values(:p, :dt, 1)"));
    const QDate start(2019, 1, 1);
    for (int d = 0; d < 365; ++d) {
        const QDate day = start.addDays(d);
        const QString dt = day.toString(QStringLiteral("yyyy-MM-dd"));
        for (int s = 0; s < 40; ++s) {
            const int product = (d * 7 + s) % 120 + 1;
            const int customer = (d + s) % 150 + 1;
            sale.reset();
            sale.bindInt(":p", product).bindText(":dt", dt).bindInt(":c", customer).exec();
            if (s < 2) {
                ret.reset();
                ret.bindInt(":s", c.lastInsertRowId()).bindInt(":p", product).bindInt(":c", customer);
                ret.bindText(":dt", dt).bindText(":m", s == 0 ? QStringLiteral("restock") : QStringLiteral("writeoff"));
                ret.exec();
            }
        }
        for (int i = 0; i < 20; ++i) {
            pur.reset();
            pur.bindInt(":i", (d + i) % 300 + 1).bindText(":dt", dt).exec();
        }
        for (int b = 0; b < 15; ++b) {
            batch.reset();
            batch.bindInt(":p", (d + b) % 120 + 1).bindText(":dt", dt).exec();
        }
        for (int p = 0; p < 3; ++p) {
            pay.reset();
            pay.bindInt(":c", (d * 3 + p) % 150 + 1).bindText(":dt", dt).exec();
        }
        wi.reset();
        wi.bindInt(":i", d % 300 + 1).bindText(":dt", dt).exec();
        wp.reset();
        wp.bindInt(":p", d % 120 + 1).bindText(":dt", dt).exec();
        if (day.day() == 10 || day.day() == 25)
            for (int e = 1; e <= 12; ++e) {
                sal.reset();
                sal.bindInt(":e", e).bindText(":dt", dt).exec();
            }
    }
    tr.commit();
}

// A data module over the shop of that many years with its older records.
std::unique_ptr<TDataModule1> openShop(int years) {
    static std::map<int, bool> older;
    bench::shopFolder(bench::ShopShape{years, false});
    auto dm = std::make_unique<TDataModule1>();
    dm->DataModuleCreate();
    if (!older[years]) {
        addOlderRecords(dm->FDConnection1);
        older[years] = true;
    }
    return dm;
}

// The last full month of the shop (documents run from 2020-01-01 for 365 days a year).
QString lastFullMonth(int years) {
    return QDate(2020, 1, 1).addDays(365 * years).addMonths(-1).toString(QStringLiteral("yyyy-MM"));
}

void runTab(Dataset& ds, int tab, const QString& month) {
    if (tab == int(THistoryTab::ActionLog))
        RunJournalQuery(ds, month, QString());
    else
        RunDocumentTabQuery(ds, THistoryTab(tab), month, QString());
    benchmark::DoNotOptimize(ds.fetchedCount());
}

// Every tab an administrator sees, as one refresh of the window.
void BM_HistoryRefresh(benchmark::State& state) {
    const int years = int(state.range(0));
    const QString month = state.range(1) ? lastFullMonth(years) : QString();
    auto dm = openShop(years);
    std::vector<std::unique_ptr<Dataset>> queries;
    for (int t = 0; t < kHistoryTabCount; ++t)
        queries.push_back(std::make_unique<Dataset>(dm->FDConnection1));
    state.SetLabel(month.isEmpty() ? "Все месяцы" : month.toStdString());
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int t = 0; t < kHistoryTabCount; ++t)
            runTab(*queries[size_t(t)], t, month);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
}
BENCHMARK(BM_HistoryRefresh)
    ->ArgNames({"years", "month"})
    ->ArgsProduct({{1, 5}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_HistoryTab(benchmark::State& state) {
    const int tab = int(state.range(0));
    const int years = int(state.range(1));
    const QString month = state.range(2) ? lastFullMonth(years) : QString();
    auto dm = openShop(years);
    Dataset ds(dm->FDConnection1);
    state.SetLabel(HistoryTabInfo(THistoryTab(tab)).Caption.toStdString());
    for (auto _ : state) {
        const auto t0 = Clock::now();
        runTab(ds, tab, month);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
}
BENCHMARK(BM_HistoryTab)
    ->ArgNames({"tab", "years", "month"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {1, 5}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The journal filtered by a text that no row holds, so that every row of the range is looked at: every
// month (arg 0) or one (arg 1).
void BM_HistoryJournalFilter(benchmark::State& state) {
    const int years = int(state.range(0));
    const QString month = state.range(1) ? lastFullMonth(years) : QString();
    auto dm = openShop(years);
    Dataset ds(dm->FDConnection1);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        RunJournalQuery(ds, month, QStringLiteral("нет такого текста"));
        benchmark::DoNotOptimize(ds.fetchedCount());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
}
BENCHMARK(BM_HistoryJournalFilter)
    ->ArgNames({"years", "month"})
    ->ArgsProduct({{1, 5}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The month statements without their range lines; the journal as the window runs it.
void BM_HistoryMonthTestOnly(benchmark::State& state) {
    const int years = int(state.range(0));
    const QString month = lastFullMonth(years);
    auto dm = openShop(years);
    std::vector<std::unique_ptr<Dataset>> queries;
    for (int t = 0; t < kDocumentTabCount; ++t) {
        QStringList kept;
        for (const QString& line : HistoryTabSql(THistoryTab(t), true).split(QLatin1Char('\n')))
            if (!line.contains(QLatin1String(":mfrom")))
                kept << line;
        auto ds = std::make_unique<Dataset>(dm->FDConnection1, kept.join(QLatin1Char('\n')));
        ds->setParam(QStringLiteral("m"), month);
        queries.push_back(std::move(ds));
    }
    state.SetLabel(month.toStdString());
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (auto& ds : queries) {
            ds->close();
            ds->open();
            benchmark::DoNotOptimize(ds->fetchedCount());
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
}
BENCHMARK(BM_HistoryMonthTestOnly)->ArgNames({"years"})->Arg(1)->Arg(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// The period report over a shop of 1 and 5 years: the last full month and the last 365 days, as the
// report window computes them ("Сформировать": the sums, the month figures, the breakdowns and the memo
// lines). With indexes=0 the report's date indexes are dropped inside a transaction that is rolled back,
// which shows what reading the whole tables costs.
#include "BenchShop.h"
#include "config/uAppConfig.h"
#include "reports/PeriodReport.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

const char* const kReportIndexes[] = {"idx_Sales_DtPayQtyPrice", "idx_Purchases_DtIngredientCost",
                                      "idx_Salaries_DtEmployeeAmount", "idx_CustomerPayments_DtAmount"};

// Args: years, span (0 the last full month, 1 the last 365 days), indexes (0 dropped, 1 in place).
void BM_PeriodReport(benchmark::State& state) {
    const bench::ShopShape shape{int(state.range(0)), false};
    bench::shopFolder(shape);
    // A plain connection: the data module's open datasets would keep the indexes from being dropped.
    db::Connection c;
    c.open(HostPath(DatabaseFileOf(GetDefaultDatabaseFolder())));

    const QDate last = QDate(2020, 1, 1).addDays(365 * shape.years - 1);
    QDate from, to;
    if (state.range(1) == 0) {
        from = QDate(last.year(), last.month(), 1).addMonths(-1);
        to = from.addMonths(1).addDays(-1);
    } else {
        from = last.addDays(-364);
        to = last;
    }
    std::unique_ptr<db::Transaction> withoutIndexes;
    if (state.range(2) == 0) {
        withoutIndexes = std::make_unique<db::Transaction>(c);
        for (const char* index : kReportIndexes)
            c.exec(QStringLiteral("drop index %1").arg(QLatin1String(index)));
    }
    qsizetype lines = 0;
    for (auto _ : state) {
        const TPeriodReport r = BuildPeriodReport(c, from, to);
        lines = PeriodReportLines(r).size();
        benchmark::DoNotOptimize(lines);
    }
    state.SetLabel(QStringLiteral("%1 .. %2, %3 lines")
                       .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate))
                       .arg(lines)
                       .toStdString());
}
BENCHMARK(BM_PeriodReport)
    ->ArgNames({"years", "span", "indexes"})
    ->ArgsProduct({{1, 5}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

} // namespace

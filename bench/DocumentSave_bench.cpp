// Saving documents on generated shops (ShopGenerator.h: the standard shop of 1 and 5 years, the busy shop of
// 10 years), each with its post-commit refresh, against the raw SQLite cost of the very same statements:
//  - a purchase of 5 lines;
//  - a production of 5 products, each with an open sale that the new batches cover;
//  - a sale of 5 lines costed first-in, first-out (AllocateSaleFIFO per line);
//  - a sale of 5 lines through the sale window's save, paid in cash and on credit;
//  - a return of 3 lines from the sale window, matched against the customer's purchases of the day.
// Arguments: shop (0 standard 1y, 1 standard 5y, 2 busy 10y) and raw (0: the program's code; 1: the
// statements it ran, replayed through the C API on an identical copy of the file). Documents are dated the
// day after the shop's last day. Compare the medians: ./DocumentSave_bench --benchmark_repetitions=5
// BENCH_PROFILE=1 prints every replayed statement with its time; BENCH_CACHE_KB=n sets the connection's page
// cache to n KiB (SQLite's default is 2 MiB) to see what a larger cache would give;
// BENCH_WITHOUT_VIEW_INDEXES=1 drops the indexes that only the history and the period report use from both
// copies, to see what they cost a save.
#include "GeneratedShopCopy.h"
#include "ShopGenerator.h"
#include "access/uAuth.h"
#include "common/AppMessages.h"
#include "data/Fifo.h"
#include "data/Sqlite.h"
#include "data/uDM.h"
#include "documents/ProductionPosting.h"
#include "documents/PurchasePosting.h"
#include "documents/ReturnPosting.h"
#include "documents/SalePosting.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using bench::ShopCopy;

// Every statement a connection runs, with its bound values written in, and how many rows the program read
// from it (a dataset reads its first packet of rows only).
struct Recorded {
    std::string sql;
    qint64 rows = 0;
};

class StatementRecorder {
public:
    explicit StatementRecorder(db::Connection& c) : m_db(c.handle()) {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, &StatementRecorder::onEvent, this);
    }
    ~StatementRecorder() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    std::vector<Recorded> take() { return std::move(m_sql); }

private:
    static int onEvent(unsigned event, void* ctx, void* p, void* x) {
        auto* self = static_cast<StatementRecorder*>(ctx);
        auto* stmt = static_cast<sqlite3_stmt*>(p);
        if (event == SQLITE_TRACE_ROW) {
            if (const auto it = self->m_current.find(stmt); it != self->m_current.end())
                ++self->m_sql[it->second].rows;
            return 0;
        }
        if (const char* text = static_cast<const char*>(x); text && text[0] == '-' && text[1] == '-')
            return 0; // a trigger's body, run by its statement
        if (char* sql = sqlite3_expanded_sql(stmt)) {
            self->m_current[stmt] = self->m_sql.size();
            self->m_sql.push_back({sql, 0});
            sqlite3_free(sql);
        }
        return 0;
    }
    sqlite3* m_db;
    std::vector<Recorded> m_sql;
    std::map<sqlite3_stmt*, size_t> m_current; // each statement's latest run
};

// Prepares, steps through as many rows as the program read (at least one step, which runs a statement that
// returns none) and finalises each statement, as plainly as the C API allows.
void replay(db::Connection& c, const std::vector<Recorded>& statements) {
    static const bool profile = qEnvironmentVariableIsSet("BENCH_PROFILE");
    for (const Recorded& r : statements) {
        const auto t0 = Clock::now();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(c.handle(), r.sql.c_str(), int(r.sql.size()), &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(c.handle()));
        qint64 rows = 0;
        int rc = sqlite3_step(st);
        while (rc == SQLITE_ROW && ++rows < r.rows)
            rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (profile)
            fprintf(stderr, "%8.3f ms  %.150s\n",
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), r.sql.c_str());
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw std::runtime_error(sqlite3_errmsg(c.handle()));
    }
}

// The day the measured documents are dated: the day after the shop's last day.
QDate g_day;

QString dayText() {
    return g_day.toString(QStringLiteral("yyyy-MM-dd"));
}

// Sales of 2 pieces that found no batch yet: what a late production covers.
void addOpenSales(db::Connection& c, const std::vector<int>& products) {
    db::Transaction tr(c);
    db::Statement st(c, QStringLiteral("insert into Sales(ProductID, Dt, Qty, SalePrice, PayType) "
                                       "values(:p, :dt, 2, 150, 'cash')"));
    for (int p : products) {
        st.reset();
        st.bindInt(":p", p).bindText(":dt", dayText()).exec();
    }
    tr.commit();
}

std::vector<int> productsOf(int n, int products) {
    std::vector<int> out;
    for (int k = 0; k < 5; ++k)
        out.push_back((n * 5 + k) % products + 1);
    return out;
}

void saveProduction(TDataModule1& dm, const std::vector<int>& products) {
    std::vector<TProdGridRow> rows;
    for (int p : products)
        rows.push_back({bench::GeneratedProductName(p), QStringLiteral("3"), p});
    const TProductionPlan plan = ValidateProduction(dm.FDConnection1, rows);
    const TProductionSaved saved = PostProduction(dm.FDConnection1, g_day, plan.Lines);
    benchmark::DoNotOptimize(FinishProduction(dm, saved).failed());
}

void saveSale(TDataModule1& dm, const std::vector<int>& products) {
    db::Connection& c = dm.FDConnection1;
    RunSaveTransaction(c, [&] {
        db::Statement st(c, QStringLiteral("insert into Sales(ProductID, Dt, Qty, SalePrice, PayType) "
                                           "values(:p, :dt, 2, 150, 'cash')"));
        for (int p : products) {
            st.reset();
            st.bindInt(":p", p).bindText(":dt", dayText()).exec();
            benchmark::DoNotOptimize(AllocateSaleFIFO(c, c.lastInsertRowId(), p, 2));
        }
    });
    dm.qryProducts.refresh();
}

// What the windows loaded when they opened and keep while they are open, per data module. Emptied when a
// benchmark starts and ends: a later module may be created at the address of an earlier one, with another
// shop behind it.
struct OpenWindows {
    std::map<TDataModule1*, std::vector<TPurchaseIngredient>> purchase;
    std::map<TDataModule1*, std::vector<TSaleProduct>> sale;
    void clear() {
        purchase.clear();
        sale.clear();
    }
};
OpenWindows g_windows;

void savePurchase(TDataModule1& dm, const std::vector<int>& chosen) {
    auto& ingredients = g_windows.purchase[&dm];
    if (ingredients.empty())
        ingredients = LoadPurchaseIngredients(dm.FDConnection1);
    TPurchaseDocument doc;
    doc.DocDate = g_day;
    doc.SupplierName = QStringLiteral("Поставщик 1");
    doc.ReceiverName = QStringLiteral("Кондитерский цех");
    doc.AutoFillReceiver = false;
    for (int k : chosen) {
        const TPurchaseIngredient& i = ingredients[size_t(k * 3) % ingredients.size()];
        doc.Rows.push_back(
            {i.DisplayText(), i.ID, QStringLiteral("12,5"), QStringLiteral("48,2"), QString()});
    }
    benchmark::DoNotOptimize(SavePurchase(dm, doc, PurchaseItemRefs(ingredients)).After.failed());
}

// Answers the sale window's questions as a cashier would: paid or not, and written off.
class FixedAnswers : public DialogPresenter {
public:
    explicit FixedAnswers(MsgAnswer answer) : m_answer(answer), m_previous(dialogPresenter()) {
        setDialogPresenter(this);
    }
    ~FixedAnswers() override { setDialogPresenter(m_previous); }
    MsgAnswer present(const MessageRequest& r) override { return r.question ? m_answer : MsgAnswer::OK; }

private:
    MsgAnswer m_answer;
    DialogPresenter* m_previous;
};

const std::vector<TSaleProduct>& windowProducts(TDataModule1& dm) {
    auto& products = g_windows.sale[&dm];
    if (products.empty())
        products = LoadSaleProducts(dm.FDConnection1);
    return products;
}

TSaleDocument windowSale(const std::vector<int>& products, size_t lines, const QString& qty) {
    const int customer = products.front() % 10 + 1;
    TSaleDocument doc;
    doc.DocDate = g_day;
    doc.CustomerChosen = true;
    doc.CustomerID = customer;
    doc.CustomerName = bench::GeneratedCustomerName(customer);
    for (size_t k = 0; k < lines && k < products.size(); ++k)
        doc.Rows.push_back(
            {bench::GeneratedProductName(products[k]), products[k], qty, QString(), QString()});
    return doc;
}

void saveWindowSale(TDataModule1& dm, const std::vector<int>& products, bool cash) {
    FixedAnswers answers(cash ? MsgAnswer::Yes : MsgAnswer::No);
    TSaleDocument doc = windowSale(products, 5, QStringLiteral("2"));
    const auto result = SaveSale(dm, doc, windowProducts(dm));
    benchmark::DoNotOptimize(result && result->After.failed());
}

void saveCashSale(TDataModule1& dm, const std::vector<int>& products) {
    saveWindowSale(dm, products, true);
}

void saveCreditSale(TDataModule1& dm, const std::vector<int>& products) {
    saveWindowSale(dm, products, false);
}

// The customer's purchase that the measured return takes back.
void addPurchaseToReturn(TDataModule1& dm, const std::vector<int>& products) {
    saveWindowSale(dm, products, false);
}

void saveReturn(TDataModule1& dm, const std::vector<int>& products) {
    FixedAnswers answers(MsgAnswer::Yes);
    TSaleDocument doc = windowSale(products, 3, QStringLiteral("1"));
    const auto result = ReturnFromSale(dm, doc, windowProducts(dm));
    if (!result)
        throw std::runtime_error("the return found no purchase");
    benchmark::DoNotOptimize(result->After.failed());
}

using SaveFn = void (*)(TDataModule1&, const std::vector<int>&);

void addOpenSalesFor(TDataModule1& dm, const std::vector<int>& products) {
    addOpenSales(dm.FDConnection1, products);
}

// The indexes only the history and the period report read.
const char* const kViewIndexes[] = {
    "idx_Sales_DocDt",
    "idx_Purchases_DocDt",
    "idx_ProductionBatches_DocDt",
    "idx_WriteOffs_DocDt",
    "idx_ProductWriteOffs_DocDt",
    "idx_Salaries_DocDt",
    "idx_CustomerPayments_DocDt",
    "idx_SaleReturns_DocDt",
    "idx_Sales_DtPayQtyPrice",
    "idx_Purchases_DtIngredientCost",
    "idx_Salaries_DtEmployeeAmount",
    "idx_CustomerPayments_DtAmount",
};

void dropViewIndexes(ShopCopy& copy) {
    // The open datasets keep their statements on the connection, which a schema change must not meet.
    copy.dm->CloseCatalogDatasets();
    for (const char* index : kViewIndexes)
        copy.conn().exec(QStringLiteral("drop index if exists ") + QLatin1String(index));
    copy.dm->OpenCatalogDatasets();
}

// The copies a benchmark works on, kept across its repetitions (a copy of the busy shop is 2 GB) and made
// anew for the next benchmark. The raw variant replays on the measured copy what the program did on the
// reference copy, an identical one, so both always receive the same writes.
struct Copies {
    SaveFn save = nullptr;
    qint64 shop = -1;
    bool raw = false;
    std::unique_ptr<ShopCopy> measured;
    std::unique_ptr<ShopCopy> reference;
    void clear() {
        g_windows.clear();
        reference.reset();
        measured.reset();
        save = nullptr;
    }
};
Copies g_copies;

Copies& copiesFor(SaveFn save, qint64 shop, bool raw, const QString& built) {
    if (g_copies.save == save && g_copies.shop == shop && g_copies.raw == raw)
        return g_copies;
    g_copies.clear();
    g_copies.measured = std::make_unique<ShopCopy>(built);
    if (raw)
        g_copies.reference = std::make_unique<ShopCopy>(built);
    for (ShopCopy* copy : {g_copies.measured.get(), g_copies.reference.get()}) {
        if (!copy)
            continue;
        if (qEnvironmentVariableIsSet("BENCH_WITHOUT_VIEW_INDEXES"))
            dropViewIndexes(*copy);
        if (qEnvironmentVariableIsSet("BENCH_NO_SYNC"))
            copy->conn().exec(QStringLiteral("PRAGMA synchronous = OFF"));
    }
    g_copies.save = save;
    g_copies.shop = shop;
    g_copies.raw = raw;
    return g_copies;
}

void runSave(benchmark::State& state, SaveFn save, SaveFn prepare) {
    const bench::GeneratedShopShape shape = bench::BenchShop(int(state.range(0)));
    const bool raw = state.range(1) != 0;
    const QString built = bench::GeneratedShopFolder(shape);
    state.SetLabel(bench::BenchShopLabel(int(state.range(0))).toStdString());
    g_day = bench::GeneratedShopEnd(shape);
    SetCurrentUser(TAuthUser{1, "admin", "Администратор", "admin", "Администратор", false}, {"*"});
    const bool fresh = g_copies.save != save || g_copies.shop != state.range(0) || g_copies.raw != raw;
    Copies& copies = copiesFor(save, state.range(0), raw, built);
    ShopCopy& measured = *copies.measured;
    ShopCopy* reference = copies.reference.get();
    const int products = shape.products;
    int n = 0;
    // One save, prepared and (for raw) recorded on the reference copy; returns the time of the save alone.
    const auto step = [&] {
        const std::vector<int> chosen = productsOf(++n, products);
        if (prepare) {
            prepare(*measured.dm, chosen);
            if (reference)
                prepare(*reference->dm, chosen);
        }
        std::vector<Recorded> statements;
        if (reference) {
            StatementRecorder recorder(reference->conn());
            save(*reference->dm, chosen);
            statements = recorder.take();
        }
        const auto t0 = Clock::now();
        if (raw)
            replay(measured.conn(), statements);
        else
            save(*measured.dm, chosen);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (reference)
            state.counters["statements"] = double(statements.size());
        return seconds;
    };
    // A fresh copy first reads the pages a save touches from the disk: the saves of a shop that has been
    // open a while are what is measured.
    if (fresh)
        for (int k = 0; k < 10; ++k)
            step();
    for (auto _ : state)
        state.SetIterationTime(step());
    ClearCurrentUser();
}

void BM_PurchaseSave(benchmark::State& state) {
    runSave(state, &savePurchase, nullptr);
}
BENCHMARK(BM_PurchaseSave)
    ->ArgNames({"shop", "raw"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ProductionSave(benchmark::State& state) {
    runSave(state, &saveProduction, &addOpenSalesFor);
}
BENCHMARK(BM_ProductionSave)
    ->ArgNames({"shop", "raw"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SaleFifoSave(benchmark::State& state) {
    runSave(state, &saveSale, nullptr);
}
BENCHMARK(BM_SaleFifoSave)
    ->ArgNames({"shop", "raw"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SaleWindowCashSave(benchmark::State& state) {
    runSave(state, &saveCashSale, nullptr);
}
BENCHMARK(BM_SaleWindowCashSave)
    ->ArgNames({"shop", "raw"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SaleWindowCreditSave(benchmark::State& state) {
    runSave(state, &saveCreditSale, nullptr);
}
BENCHMARK(BM_SaleWindowCreditSave)
    ->ArgNames({"shop", "raw"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ReturnSave(benchmark::State& state) {
    runSave(state, &saveReturn, &addPurchaseToReturn);
}
BENCHMARK(BM_ReturnSave)
    ->ArgNames({"shop", "raw"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

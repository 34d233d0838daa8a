// Opening the document views on a shop of 1 and 5 years (bench/BenchShop.h, with returns, write-offs of both
// kinds and older records before document tables added below):
//  - BM_LoadDocView: what a view reads, the record's header and lines turned into its label texts and cells;
//  - BM_OpenDocViewWindow: the whole window as the history opens it, built, loaded, laid out and shown on the
//    offscreen platform with its first paint; only the modal loop is left out.
// Each iteration opens the next of 100 records spread over the whole period. Arguments: view case, years.
#include "BenchShop.h"
#include "access/uAuth.h"
#include "history/DocViewData.h"
#include "history/uDocViewForm.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// One benchmark case. The legacy flag chooses the loader: false opens a document by its ID, true a
// single older row by that row's own ID. The write-off kind matters only where a legacy write-off
// is opened; the other rows carry Ingredient as a filler.
struct ViewCase {
    const char* name;
    TDocViewKind kind;
    bool legacy;
    TWriteOffKind writeOffKind;
    // ViewShop reads column 0 as an integer and samples the list by position, so the query must
    // return the ID first and keep its order. The text is converted from Latin-1, so it has to
    // stay ASCII.
    const char* idsSql; // the records of the case, oldest first
};

// A row's position is the "view" argument of both benchmarks, so inserting a row in the middle
// renumbers the cases after it. Legacy queries pick the rows whose document ID is null. Both kinds
// of write-off document share WriteOffDocs, hence the filter on WriteOffKind there.
const ViewCase kCases[] = {
    {"purchase", TDocViewKind::Purchase, false, TWriteOffKind::Ingredient, "select ID from PurchaseDocs order by ID"},
    {"purchase_legacy", TDocViewKind::Purchase, true, TWriteOffKind::Ingredient,
     "select ID from Purchases where PurchaseDocID is null order by ID"},
    {"sale", TDocViewKind::Sale, false, TWriteOffKind::Ingredient, "select ID from SaleDocs order by ID"},
    {"sale_legacy", TDocViewKind::Sale, true, TWriteOffKind::Ingredient,
     "select ID from Sales where SaleDocID is null order by ID"},
    {"return", TDocViewKind::Return, false, TWriteOffKind::Ingredient, "select ID from ReturnDocs order by ID"},
    {"production", TDocViewKind::Production, false, TWriteOffKind::Ingredient,
     "select ID from ProductionDocs order by ID"},
    {"production_legacy", TDocViewKind::Production, true, TWriteOffKind::Ingredient,
     "select ID from ProductionBatches where ProductionDocID is null order by ID"},
    {"salary", TDocViewKind::Salary, false, TWriteOffKind::Ingredient, "select ID from SalaryDocs order by ID"},
    {"salary_legacy", TDocViewKind::Salary, true, TWriteOffKind::Ingredient,
     "select ID from Salaries where SalaryDocID is null order by ID"},
    {"payment", TDocViewKind::Payment, false, TWriteOffKind::Ingredient, "select ID from PaymentDocs order by ID"},
    {"payment_legacy", TDocViewKind::Payment, true, TWriteOffKind::Ingredient,
     "select ID from CustomerPayments where PaymentDocID is null order by ID"},
    {"writeoff_ingredients", TDocViewKind::WriteOff, false, TWriteOffKind::Ingredient,
     "select ID from WriteOffDocs where WriteOffKind = 'ingredient' order by ID"},
    {"writeoff_products", TDocViewKind::WriteOff, false, TWriteOffKind::Product,
     "select ID from WriteOffDocs where WriteOffKind = 'product' order by ID"},
    {"writeoff_legacy_ingredient", TDocViewKind::WriteOff, true, TWriteOffKind::Ingredient,
     "select ID from WriteOffs where WriteOffDocID is null order by ID"},
    {"writeoff_legacy_product", TDocViewKind::WriteOff, true, TWriteOffKind::Product,
     "select ID from ProductWriteOffs where WriteOffDocID is null order by ID"},
};
// Taken from the table itself, so a new row is registered without further edits: 15 cases over two
// periods give 30 runs per benchmark.
constexpr int kCaseCount = int(sizeof kCases / sizeof kCases[0]);

// What the shop of BenchShop.h lacks for the views, every day of its years: a return of two lines (on stock and
// written off in turn), an ingredient write-off of three lines, a product write-off of two, and one older
// record of each kind (salaries and payments once a week). Only read here, so no stock or balance moves.
void addViewRecords(db::Connection& c, int years) {
    // Repeated calls on the same database must not double the rows. One table can answer for all
    // of them because everything below is committed in a single transaction.
    if (c.scalar(QStringLiteral("select count(*) from ReturnDocs")).toLongLong() > 0)
        return;
    db::Transaction tr(c);
    db::Statement ret(c, QStringLiteral("insert into ReturnDocs(DocNo, DocDate, CustomerID, CustomerNameSnapshot, "
                                        "ReturnMode, TotalAmount) values(:no, :dt, 1, 'Покупатель 1', :m, 300)"));
    db::Statement retItem(c, QStringLiteral("insert into ReturnDocItems(ReturnDocID, LineNo, ProductID, "
                                            "ProductNameSnapshot, Qty, SalePrice, LineTotal) values(:d, :l, 1, "
                                            "'Изделие 1', 1, 150, 150)"));
    db::Statement wod(c, QStringLiteral("insert into WriteOffDocs(DocNo, DocDate, WriteOffKind) values(:no, :dt, :k)"));
    // Serves both forms of ingredient write-off: with a document ID and line number it is a
    // document's line, with both null an older standalone record. The product statement below
    // works the same way.
    db::Statement wo(c, QStringLiteral("insert into WriteOffs(IngredientID, WriteOffDocID, LineNo, "
                                       "IngredientNameSnapshot, UnitSnapshot, Dt, QtyBase) values(:i, :d, :l, "
                                       "'Ингредиент', 'кг', :dt, 0.5)"));
    db::Statement pwo(c, QStringLiteral("insert into ProductWriteOffs(ProductID, WriteOffDocID, LineNo, "
                                        "ProductNameSnapshot, UnitSnapshot, Dt, Qty) values(:p, :d, :l, 'Изделие', "
                                        "'шт', :dt, 1)"));
    db::Statement oldPurchase(c, QStringLiteral("insert into Purchases(IngredientID, Dt, Volume, Cost, "
                                                "PricePerUnit) values(:i, :dt, 2, 40, 20)"));
    db::Statement oldSale(c, QStringLiteral("insert into Sales(ProductID, Dt, Qty, SalePrice, PayType, CustomerID) "
                                            "values(:p, :dt, 1, 150, 'credit', 1)"));
    db::Statement oldBatch(c, QStringLiteral("insert into ProductionBatches(ProductID, Dt, Qty, UnitCost) "
                                             "values(:p, :dt, 6, 60)"));
    db::Statement oldSalary(c, QStringLiteral("insert into Salaries(EmployeeID, Dt, Amount) values(1, :dt, 25000)"));
    db::Statement oldPayment(c, QStringLiteral("insert into CustomerPayments(CustomerID, Dt, Amount) "
                                               "values(1, :dt, 200)"));
    // A statement has to be reset after it runs before SQLite accepts new bindings, so every
    // insert goes through this helper.
    auto run = [](db::Statement& st) {
        st.exec();
        st.reset();
    };
    const QDate start(2020, 1, 1);
    // Years count as 365 days, leap days ignored: one year ends on 2020-12-30 and five years on
    // 2024-12-29.
    for (int d = 0; d < 365 * years; ++d) {
        const QDate day = start.addDays(d);
        const QString dt = day.toString(QStringLiteral("yyyy-MM-dd"));
        const QString ymd = day.toString(QStringLiteral("yyyyMMdd"));
        ret.bindText(":no", QStringLiteral("ВЗ-%1-001").arg(ymd)).bindText(":dt", dt);
        ret.bindText(":m", d % 2 ? QStringLiteral("writeoff") : QStringLiteral("restock"));
        run(ret);
        // Read at once, since the next insert on this connection replaces the value; the two lines
        // below need the ID of their header.
        const qint64 rd = c.lastInsertRowId();
        for (int l = 1; l <= 2; ++l) {
            retItem.bindInt(":d", rd).bindInt(":l", l);
            run(retItem);
        }
        wod.bindText(":no", QStringLiteral("СП-%1-001").arg(ymd)).bindText(":dt", dt);
        wod.bindText(":k", QStringLiteral("ingredient"));
        run(wod);
        const qint64 wi = c.lastInsertRowId();
        for (int l = 1; l <= 3; ++l) {
            // Ingredient IDs stay within 1 to 300 and move on by three a day: day 0 takes 2, 3, 4,
            // day 1 takes 5, 6, 7, and day 99 wraps round with 299, 300, 1.
            wo.bindInt(":i", (d * 3 + l) % 300 + 1).bindInt(":d", wi).bindInt(":l", l).bindText(":dt", dt);
            run(wo);
        }
        wod.bindText(":no", QStringLiteral("СИ-%1-001").arg(ymd)).bindText(":dt", dt);
        wod.bindText(":k", QStringLiteral("product"));
        run(wod);
        const qint64 wp = c.lastInsertRowId();
        for (int l = 1; l <= 2; ++l) {
            pwo.bindInt(":p", (d + l) % 120 + 1).bindInt(":d", wp).bindInt(":l", l).bindText(":dt", dt);
            run(pwo);
        }
        oldPurchase.bindInt(":i", d % 300 + 1).bindText(":dt", dt);
        run(oldPurchase);
        oldSale.bindInt(":p", d % 120 + 1).bindText(":dt", dt);
        run(oldSale);
        oldBatch.bindInt(":p", d % 120 + 1).bindText(":dt", dt);
        run(oldBatch);
        // The explicit nulls replace the document ID and line number bound for the lines above;
        // they are what makes the legacy queries find this row.
        wo.bindInt(":i", d % 300 + 1).bindNull(":d").bindNull(":l").bindText(":dt", dt);
        run(wo);
        pwo.bindInt(":p", d % 120 + 1).bindNull(":d").bindNull(":l").bindText(":dt", dt);
        run(pwo);
        // Days 0, 7, 14 and so on, which gives 53 salaries and 53 payments in a 365-day year.
        if (d % 7 == 0) {
            oldSalary.bindText(":dt", dt);
            run(oldSalary);
            oldPayment.bindText(":dt", dt);
            run(oldPayment);
        }
    }
    tr.commit();
    // Refreshes the planner's statistics after the bulk insert, so that query plans are chosen
    // with the added rows counted.
    c.exec(QStringLiteral("ANALYZE"));
}

// The shop of the years, opened by the data module as the program opens it, with the records to open.
struct ViewShop {
    std::unique_ptr<TDataModule1> dm;
    std::vector<qint64> ids;

    // The order matters: the shop is prepared before the data module opens it, and the extra
    // records go in before the IDs are read, or the sample would miss them.
    ViewShop(const ViewCase& vc, int years) {
        bench::shopFolder(bench::ShopShape{years, false});
        SetCurrentUser(TAuthUser{1, "admin", "Администратор", "admin", "Администратор", false}, {"*"});
        dm = std::make_unique<TDataModule1>();
        dm->DataModuleCreate();
        addViewRecords(dm->FDConnection1, years);
        std::vector<qint64> all;
        db::Statement st(dm->FDConnection1, QString::fromLatin1(vc.idsSql));
        while (st.next())
            all.push_back(st.getInt(0));
        // Multiplying before dividing spreads the picks over the whole list: of 365 IDs it takes
        // positions 0, 3, 7 and so on up to 361. With fewer than 100 IDs some are picked more than
        // once.
        for (int k = 0; k < 100 && !all.empty(); ++k)
            ids.push_back(all[all.size() * size_t(k) / 100]);
    }
};

// Legacy write-offs come from two tables whose IDs may coincide, so the kind has to go along with
// the ID.
TDocViewContent load(db::Connection& c, const ViewCase& vc, qint64 id) {
    return vc.legacy ? LoadDocViewLegacy(c, vc.kind, id, vc.writeOffKind) : LoadDocViewDocument(c, vc.kind, id);
}

// The shop is built before the loop and stays out of the timing. Freeing the loaded content falls
// inside it, as the content lives for one iteration.
void BM_LoadDocView(benchmark::State& state) {
    const ViewCase& vc = kCases[state.range(0)];
    ViewShop shop(vc, int(state.range(1)));
    state.SetLabel(vc.name);
    size_t n = 0;
    for (auto _ : state) {
        const TDocViewContent content = load(shop.dm->FDConnection1, vc, shop.ids[n++ % shop.ids.size()]);
        benchmark::DoNotOptimize(content.Lines.size());
    }
}

// The window is a local of the loop body, so each iteration also pays for its construction and
// destruction, and no window outlives the data module.
void BM_OpenDocViewWindow(benchmark::State& state) {
    const ViewCase& vc = kCases[state.range(0)];
    ViewShop shop(vc, int(state.range(1)));
    state.SetLabel(vc.name);
    size_t n = 0;
    for (auto _ : state) {
        TFmDocView view(vc.kind);
        const qint64 id = shop.ids[n++ % shop.ids.size()];
        // Same choice as in load(), but the window has a separate entry point for each kind of
        // legacy write-off.
        if (!vc.legacy)
            view.LoadDocument(id);
        else if (vc.kind != TDocViewKind::WriteOff)
            view.LoadLegacyRecord(id);
        else if (vc.writeOffKind == TWriteOffKind::Ingredient)
            view.LoadLegacyIngredientWriteOff(id);
        else
            view.LoadLegacyProductWriteOff(id);
        // Showing the window only queues its first paint; processing the events right after brings
        // that paint into the measured time.
        view.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(view.Content().Lines.size());
    }
}

// The argument order is a contract with the benchmarks, which read the case from range(0) and the
// years from range(1).
void viewArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"view", "years"});
    for (int v = 0; v < kCaseCount; ++v)
        for (int y : {1, 5})
            b->Args({v, y});
}

} // namespace

BENCHMARK(BM_LoadDocView)->Apply(viewArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenDocViewWindow)->Apply(viewArgs)->Unit(benchmark::kMillisecond);

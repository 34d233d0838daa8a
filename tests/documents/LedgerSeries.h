/*
 * Draws documents from a seeded generator, posts each to the database and then tells the same
 * document to an in-memory model. SetUpCatalog must run before the first Step: it fills the
 * catalog IDs, the model's opening state and the product list that the steps draw from. A step
 * posts first and changes the model afterwards, so an exception from a posting leaves the model
 * where the last completed step put it. Documents that the model says must be refused are posted
 * too, and a wrong acceptance goes into Faults. Compare then reads the books beside the model and
 * returns one text per difference.
 */
#pragma once
// A long random series of documents and corrections of every kind, posted through the document code, and
// the comparison of the books with a model kept from the rules alone (LedgerModel.h). The randomized ledger
// test runs it step by step in one process; the crash test's driver posts it into a file that is killed
// mid-series, and the test compares what survives with the model replayed to the last committed step.
#include "LedgerModel.h"
#include "common/AppError.h"
#include "common/Clock.h"
#include "data/Fifo.h"
#include "data/Sqlite.h"
#include "data/uDM.h"
#include "documents/DocShared.h"
#include "documents/PaymentPosting.h"
#include "documents/ProductionPosting.h"
#include "documents/PurchasePosting.h"
#include "documents/ReturnPosting.h"
#include "documents/SalaryPosting.h"
#include "documents/SalePosting.h"
#include "documents/WriteOffPosting.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>
#include <random>
#include <set>

namespace ledger {

// Tolerance of same(). The series works with stocks to three decimals and money to two, so 1e-6
// absorbs binary dust from long sums and still shows a difference of 0.001 or 0.01.
constexpr double kEps = 1e-6;
// Base of the dates that day() draws: step 0 falls on 1 to 30 March 2025, and step 250 on 11 March
// to 9 April, ten days later.
inline const QDate kFirstDay(2025, 3, 1);

// The IDs the database gave, in insertion order. The recipes are built by position in Ingredients,
// so reordering that list changes which product consumes what.
struct Catalog {
    std::vector<qint64> Ingredients, Products, Customers, Employees;
    // Name and unit joined, such as "Мука (кг)": the item text that purchase and write-off rows
    // carry.
    QHash<qint64, QString> IngNames; // display texts
    QHash<qint64, QString> CustNames;
};

// An unset, empty or non-numeric variable gives the fallback, and so does a number with trailing
// text such as "12abc". A value of "0" is a valid number and is returned as 0.
inline qint64 envNumber(const char* name, qint64 fallback) {
    bool ok = false;
    const qint64 v = qEnvironmentVariable(name).toLongLong(&ok);
    return ok ? v : fallback;
}

// Fixed notation with a dot whatever the locale, so the text fits SQL as well as the typed fields
// of a document: num(2.5, 3) gives "2.500".
inline QString num(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

// Each random choice goes through the one generator, so the documents depend on the seed and on
// the order of the draws. An added, removed or moved draw changes everything a given seed produces
// after it.
class Series {
public:
    // Keeps a reference and touches no data; the module must outlive the series.
    explicit Series(TDataModule1& module) : dm(module) {}

    Catalog cat;
    // Public so that a caller can set it beside the books. It matches them after a step that
    // returned normally and added nothing to Faults.
    Model model;
    // Expectations of the steps that did not hold (a posting that should have been refused went through);
    // the caller reports and clears them.
    QStringList Faults;

    // To be called before the first Step for a repeatable run. The standard leaves the algorithm
    // of the distributions to the library, so a seed gives the same documents just with the same
    // standard library.
    void Seed(quint64 seed) { rng.seed(seed); }

    // The catalog every series starts from, written in one transaction (a crash leaves all of it or none),
    // and the model's opening state. Stamps come from a fixed clock, so that a series repeats exactly.
    void SetUpCatalog() {
        // The fixed time stays in force after this method returns, so the steps post under it too.
        Clock::setFixed(QDateTime(QDate(2025, 5, 1), QTime(12, 0, 0)));
        {
            // The inner block ends the transaction object before the balance is read and the data
            // sets are refreshed below.
            db::Transaction tr(conn());
            // These texts enter SQL by plain substitution, so a name with an apostrophe would
            // break the statement.
            const struct {
                const char* name;
                const char* unit;
            } ingredients[] = {
                {"Мука", "кг"}, {"Сахар", "кг"}, {"Молоко", "л"}, {"Ваниль", "гр"}, {"Яйцо", "шт"}};
            for (const auto& i : ingredients) {
                const qint64 id =
                    insert(QString("insert into Ingredients(Name, BaseUnit) values ('%1', '%2')")
                               .arg(i.name, i.unit));
                cat.Ingredients.push_back(id);
                cat.IngNames[id] = QString("%1 (%2)").arg(i.name, i.unit);
            }
            const char* products[] = {"Эклер", "Торт", "Корзиночка", "Печенье"};
            // Sale prices come out as 50, 60, 70 and 80.
            for (int p = 0; p < 4; ++p) {
                const qint64 id =
                    insert(QString("insert into Products(Name, SalePrice, BaseUnit) values ('%1', %2, 'шт')")
                               .arg(products[p])
                               .arg(50 + p * 10));
                cat.Products.push_back(id);
                // Two ingredients each, in the base unit per piece.
                for (int k = 0; k < 2; ++k) {
                    // Gives product 0 ingredients 0 and 2, product 1 ingredients 1 and 3, product
                    // 2 ingredients 2 and 4, product 3 ingredients 3 and 0. The offset of 2 modulo
                    // 5 keeps the two ingredients of a product different, and each ingredient is
                    // used by some recipe.
                    const qint64 ing = cat.Ingredients[size_t((p + k * 2) % 5)];
                    // Runs from 0.05 (product 0, first ingredient) to 0.325 (product 3, second
                    // one). The values have at most three decimals, so the text written below and
                    // the number given to the model are the same quantity.
                    const double q = 0.05 * (p + 1) + 0.125 * k;
                    conn().exec(
                        QString(
                            "insert into RecipeItems(ProductID, IngredientID, QtyInBase) values (%1, %2, %3)")
                            .arg(id)
                            .arg(ing)
                            .arg(num(q, 3)));
                    model.Recipes[id].push_back({ing, q});
                }
            }
            for (const char* c : {"Анна", "Кафе «Ромашка»", "Борис"}) {
                const qint64 id =
                    insert(QString("insert into Customers(Name, Balance) values ('%1', 0)").arg(c));
                cat.Customers.push_back(id);
                cat.CustNames[id] = c;
                model.CustBalance[id] = 0;
            }
            for (const char* e : {"Иванов Иван", "Петрова Ольга"}) {
                const qint64 id = insert(QString("insert into Employees(FullName) values ('%1')").arg(e));
                cat.Employees.push_back(id);
            }
            // The inserts name no stock or price, so these zeros are what the table defaults must
            // amount to. The entries must also exist for each item: writeOff reads the stock with
            // at(), which throws on a missing key.
            for (qint64 id : cat.Ingredients)
                model.IngStock[id] = 0, model.LastPrice[id] = 0;
            for (qint64 id : cat.Products)
                model.ProdStock[id] = 0;
            tr.commit();
        }
        // The company's row is not written here, so its opening balance is taken from the books; a
        // fixed zero would shift each later comparison by that balance.
        model.Company = conn().scalar("select Balance from AdminBalance where ID = 1").toDouble();
        // The rows above were inserted through the connection, past these data sets, so they are
        // read again.
        dm.qryIngredients.refresh();
        dm.qryProducts.refresh();
        // Lists no window shows here; refreshing them after every save would only cost time.
        for (Dataset* ds : {&dm.qryPurchases, &dm.qrySalaries, &dm.qryCustomersDebt})
            ds->close();
        // Read after the commit and kept for the whole series: sales and returns are validated
        // against this list, and no step changes products.
        products_ = LoadSaleProducts(conn());
        for (const TSaleProduct& p : products_)
            productNames.insert(p.ID, p.Name);
    }

    // Runs step i of the series: one random document or correction, posted and told to the model. Gives the
    // step's name. Database and posting errors propagate.
    const char* Step(qint64 i) {
        // Built once and shared by all Series objects, which is why the entries receive the series
        // as an argument.
        static const std::vector<StepKind> all = steps();
        int total = 0;
        for (const StepKind& s : all)
            total += s.Weight;
        // A weighted choice: r runs from 0 to 70 for the total weight of 71, and the loop
        // subtracts weights until r falls inside one. With r = 25, purchase leaves 15, its
        // correction 12, production 2, and 2 is below the 14 of sale. As r is below the total, the
        // loop finds an entry and the preset first one is replaced or confirmed.
        int r = pick(total);
        const StepKind* step = &all.front();
        for (const StepKind& s : all) {
            if (r < s.Weight) {
                step = &s;
                break;
            }
            r -= s.Weight;
        }
        // Both members are set before the run: day() computes dates from m_step, and m_current
        // must name the failing step when Run throws.
        m_step = i;
        m_current = step->Name;
        // A step may find nothing to work on, such as a correction before the first document, and
        // return without posting. Its name is given all the same, so the number of steps can
        // exceed the number of documents.
        step->Run(*this);
        return step->Name;
    }
    // The name of the step running or run last.
    const char* CurrentStep() const { return m_current; }

    // ---- The comparison ----
    static bool same(double a, double b) { return std::fabs(a - b) <= kEps; }

    // Stocks, prices and balances always; with full also the FIFO cover and every structural rule over all
    // documents (rows, totals, orphans, counts).
    // The books in a file, the series' own file unless another is given (a copy that went through a crash).
    QStringList Compare(bool full = true) { return Compare(conn(), full); }
    // An empty list means that books and model agree. The model must stand at the same step as the
    // file, since nothing here works out which step the file has reached.
    QStringList Compare(db::Connection& books, bool full = true) {
        // One read transaction for all the queries (a savepoint, so it nests in a test's own).
        books.exec("savepoint compare");
        QStringList out;
        try {
            CompareInto(books, out, full);
        } catch (...) {
            // In SQLite, rolling back to a savepoint leaves it open, so the release must follow or
            // the transaction would outlive the failed comparison. The statements of CompareInto
            // are already destroyed by the unwinding at this point.
            books.exec("rollback to compare");
            books.exec("release compare");
            throw;
        }
        books.exec("release compare");
        return out;
    }

    // Collects all differences and does not stop at the first, since one wrong posting often shows
    // in several figures. It relies on the caller's savepoint for one consistent view across its
    // many queries.
    void CompareInto(db::Connection& books, QStringList& out, bool full) {
        const auto check = [&out](bool ok, const QString& what) {
            if (!ok)
                out << what;
        };
        // Six decimals match kEps, so a difference large enough to be reported is generally
        // visible in the text as well.
        const auto f6 = [](double v) { return QString::number(v, 'f', 6); };
        {
            db::Statement st(books, "select ID, StockInBase, LastPurchasePrice from Ingredients");
            while (st.next()) {
                const qint64 id = st.getInt(0);
                // Reading the model with [] creates a zero entry for an ID it does not know, so an
                // ingredient from outside the catalog is expected to have no stock and no price.
                check(same(st.getDouble(1), model.IngStock[id]),
                      QString("ingredient %1 stock %2, expected %3")
                          .arg(id)
                          .arg(f6(st.getDouble(1)), f6(model.IngStock[id])));
                check(same(st.getDouble(2), model.LastPrice[id]),
                      QString("ingredient %1 last price %2, expected %3")
                          .arg(id)
                          .arg(f6(st.getDouble(2)), f6(model.LastPrice[id])));
            }
        }
        {
            // Every sale is covered as far as batches allow: what is allocated is the smaller of the two.
            db::Statement st(
                books,
                full ? "select p.ID, p.Stock, coalesce(b.q, 0), coalesce(f.q, 0) from Products p left join "
                       "(select ProductID, sum(Qty) as q from ProductionBatches group by ProductID) b "
                       "on b.ProductID = p.ID left join (select s.ProductID, sum(f.QtyFromBatch) as q "
                       "from SalesCostFIFO f join Sales s on s.ID = f.SaleID group by s.ProductID) f "
                       "on f.ProductID = p.ID"
                     : "select ID, Stock from Products");
            while (st.next()) {
                const qint64 id = st.getInt(0);
                check(same(st.getDouble(1), model.ProdStock[id]),
                      QString("product %1 stock %2, expected %3")
                          .arg(id)
                          .arg(f6(st.getDouble(1)), f6(model.ProdStock[id])));
                // The short query returns two columns, so the figures below can be read with full
                // alone.
                if (!full)
                    continue;
                check(same(st.getDouble(2), model.Produced(id)),
                      QString("product %1 produced %2, expected %3")
                          .arg(id)
                          .arg(f6(st.getDouble(2)), f6(model.Produced(id))));
                // Sold 12 and produced 10 must give 10 allocated; sold 4 and produced 10 must give
                // 4. Stock cannot stand in for either figure, because returns and write-offs move
                // the stock and leave sold, produced and cover alone: after 10 produced, 4 sold
                // and 3 written off, the stock is 3 but the cover is still 4.
                const double expected = std::min(model.Sold(id), model.Produced(id));
                check(same(st.getDouble(3), expected), QString("product %1 FIFO allocated %2, expected %3")
                                                           .arg(id)
                                                           .arg(f6(st.getDouble(3)), f6(expected)));
            }
        }
        // The company's money is a single row that purchases, cash sales, payments and salaries
        // all change, so one wrong posting keeps this check failing in later steps until another
        // error cancels it.
        const double company = books.scalar("select Balance from AdminBalance where ID = 1").toDouble();
        check(same(company, model.Company),
              QString("company balance %1, expected %2").arg(f6(company), f6(model.Company)));
        {
            db::Statement st(books, "select ID, Balance from Customers");
            while (st.next()) {
                const qint64 id = st.getInt(0);
                check(same(st.getDouble(1), model.CustBalance[id]),
                      QString("customer %1 balance %2, expected %3")
                          .arg(id)
                          .arg(f6(st.getDouble(1)), f6(model.CustBalance[id])));
            }
        }

        // Stocks, prices and balances are done; what follows reads whole tables, so a caller that
        // compares after each step can leave it out.
        if (!full)
            return;

        // Rows that must never exist; each query counts offenders. Sums per key are grouped once (the
        // movement tables have no index on their document), so a check stays linear in the rows.
        const QString fifoBySale =
            "(select SaleID, sum(QtyFromBatch) as q from SalesCostFIFO group by SaleID)";
        const QString fifoByBatch =
            "(select BatchID, sum(QtyFromBatch) as q from SalesCostFIFO group by BatchID)";
        // The left join keeps sales without any cost row, and coalesce counts them as covered by
        // 0; an inner join would miss exactly the fully uncovered ones. The 1e-9 is the limit that
        // the model's OpenSalesInOrder uses.
        const QString openSales = "(select s.ProductID from Sales s left join " + fifoBySale +
                                  " f on f.SaleID = s.ID where s.Qty - coalesce(f.q, 0) > 1e-9)";
        // In the same way, a batch from which nothing was taken has no sum and counts as wholly
        // free.
        const QString freeBatches = "(select b.ProductID from ProductionBatches b left join " + fifoByBatch +
                                    " f on f.BatchID = b.ID where b.Qty - coalesce(f.q, 0) > 1e-9)";
        // Per document: header figure, line count and sum, movement count and sum.
        const auto docCheck = [](const QString& header, const QString& headerValue, const QString& lines,
                                 const QString& lineKey, const QString& lineValue, const QString& moves,
                                 const QString& moveKey, const QString& moveValue) {
            // Counts documents whose header figure is more than 1e-6 from the sum of their lines,
            // or whose number of lines differs from their number of movements. Documents without
            // lines stay in through the left joins with sum and count 0, so a header of 100 over
            // no lines is counted. All eight arguments go in one call, so a percent sign inside
            // one of them is not taken for a placeholder.
            return QString(
                       "select count(*) from %1 d left join (select %3 as k, count(*) as n, sum(%4) as v "
                       "from %2 group by %3) l on l.k = d.ID left join (select %6 as k, count(*) as n, "
                       "sum(%7) as v from %5 group by %6) m on m.k = d.ID where abs(%8 - coalesce(l.v, 0)) > "
                       "1e-6 or coalesce(l.n, 0) <> coalesce(m.n, 0)")
                .arg(header, lines, lineKey, lineValue, moves, moveKey, moveValue, headerValue);
        };
        // A row whose key is null finds no header in the left join either, so a movement tied to
        // no document is counted along with one whose document is gone.
        const auto orphans = [](const QString& table, const QString& key, const QString& header) {
            return QString("select count(*) from %1 r left join %3 d on d.ID = r.%2 where d.ID is null")
                .arg(table, key, header);
        };
        // Each query must give one number, with 0 for books in order. Where an entry joins two
        // tables by union all, the descending order with limit 1 keeps the larger count: 0 and 3
        // give 3. A zero therefore proves both tables, while the number reported is the worse of
        // the two and not their sum.
        const struct {
            const char* what;
            QString sql;
        } never[] = {
            {"FIFO rows above their batch", "select count(*) from ProductionBatches b join " + fifoByBatch +
                                                " f on f.BatchID = b.ID where f.q > b.Qty + 1e-9"},
            {"FIFO rows above their sale", "select count(*) from Sales s join " + fifoBySale +
                                               " f on f.SaleID = s.ID where f.q > s.Qty + 1e-9"},
            {"FIFO cost not the batch's",
             "select count(*) from SalesCostFIFO f join ProductionBatches b on b.ID = "
             "f.BatchID where abs(f.BatchUnitCost - b.UnitCost) > 1e-9"},
            {"open sale beside a batch with quantity left",
             "select count(*) from (select distinct ProductID from " + openSales +
                 ") o where o.ProductID in " + freeBatches},
            {"orphan FIFO rows",
             "select count(*) from SalesCostFIFO f left join Sales s on s.ID = f.SaleID left join "
             "ProductionBatches b on b.ID = f.BatchID where s.ID is null or b.ID is null"},
            {"purchase total not its lines",
             docCheck("PurchaseDocs", "d.TotalAmount", "PurchaseDocItems", "PurchaseDocID", "LineTotal",
                      "Purchases", "PurchaseDocID", "Cost")},
            {"orphan purchase rows", orphans("Purchases", "PurchaseDocID", "PurchaseDocs") + " union all " +
                                         orphans("PurchaseDocItems", "PurchaseDocID", "PurchaseDocs") +
                                         " order by 1 desc limit 1"},
            {"production total not its lines",
             docCheck("ProductionDocs", "d.TotalAmount", "ProductionDocItems", "ProductionDocID", "LineTotal",
                      "ProductionBatches", "ProductionDocID", "Qty")},
            {"orphan production rows", orphans("ProductionBatches", "ProductionDocID", "ProductionDocs")},
            {"sale total not its lines", docCheck("SaleDocs", "d.TotalAmount", "SaleDocItems", "SaleDocID",
                                                  "LineTotal", "Sales", "SaleDocID", "Qty")},
            {"sale quantities not its lines",
             "select count(*) from SaleDocs d left join (select SaleDocID as k, sum(Qty) as v from "
             "SaleDocItems "
             "group by SaleDocID) i on i.k = d.ID left join (select SaleDocID as k, sum(Qty) as v from Sales "
             "group "
             "by SaleDocID) m on m.k = d.ID where abs(coalesce(i.v, 0) - coalesce(m.v, 0)) > 1e-9"},
            {"orphan sale rows", orphans("Sales", "SaleDocID", "SaleDocs")},
            {"return rows not its lines",
             "select count(*) from ReturnDocs d left join (select ReturnDocID as k, sum(Qty) as v from "
             "SaleReturns "
             "group by ReturnDocID) r on r.k = d.ID left join (select ReturnDocID as k, sum(Qty) as v from "
             "ReturnDocItems group by ReturnDocID) i on i.k = d.ID where abs(coalesce(r.v, 0) - "
             "coalesce(i.v, 0)) "
             "> 1e-9"},
            {"orphan return rows", orphans("SaleReturns", "ReturnDocID", "ReturnDocs") + " union all " +
                                       orphans("SaleReturns", "SaleID", "Sales") +
                                       " order by 1 desc limit 1"},
            {"returned above sold",
             "select count(*) from Sales s join (select SaleID, sum(Qty) as q from "
             "SaleReturns group by SaleID) r on r.SaleID = s.ID where r.q > s.Qty + 1e-9"},
            {"write-off with lines of the other kind",
             "select count(*) from WriteOffDocs d where (d.WriteOffKind = 'ingredient' and d.ID in (select "
             "WriteOffDocID from ProductWriteOffs)) or (d.WriteOffKind = 'product' and d.ID in (select "
             "WriteOffDocID from WriteOffs))"},
            {"orphan write-off rows", orphans("WriteOffs", "WriteOffDocID", "WriteOffDocs") + " union all " +
                                          orphans("ProductWriteOffs", "WriteOffDocID", "WriteOffDocs") +
                                          " order by 1 desc limit 1"},
            {"payment not its one movement",
             "select count(*) from PaymentDocs d left join (select PaymentDocID as k, count(*) as n, "
             "max(CustomerID) as c, sum(Amount) as a from CustomerPayments group by PaymentDocID) m on m.k = "
             "d.ID "
             "where coalesce(m.n, 0) <> 1 or m.c <> d.CustomerID or abs(m.a - d.Amount) > 1e-9"},
            {"salary not its one movement", "select count(*) from SalaryDocs d left join (select SalaryDocID "
                                            "as k, count(*) as n, max(EmployeeID) "
                                            "as e, sum(Amount) as a from Salaries group by SalaryDocID) m on "
                                            "m.k = d.ID where coalesce(m.n, 0) <> "
                                            "1 or m.e <> d.EmployeeID or abs(m.a - d.Amount) > 1e-9"},
            {"orphan money movements", orphans("CustomerPayments", "PaymentDocID", "PaymentDocs") +
                                           " union all " + orphans("Salaries", "SalaryDocID", "SalaryDocs") +
                                           " order by 1 desc limit 1"},
        };
        for (const auto& n : never) {
            const qint64 c = books.scalar(n.sql).toLongLong();
            check(c == 0, QString("%1: %2").arg(n.what).arg(c));
        }
        // The costing reads only the listed open batches and sales: they must hold every open one.
        for (const QString& fault : CheckFifoOpenLists(books))
            out << "FIFO open lists: " + fault;
        // The checks above hold for any valid distribution of cover; this one also requires the
        // particular distribution that the model reached.
        CompareFifo(books, out);

        // Document by document, what the model expects.
        const auto byId = [&books](const QString& sql) {
            // Document ID to a count and a figure. Looking up an absent ID gives 0 and 0.0, so a
            // document missing from the books shows up as a wrong total or line count. This map
            // hides the outer list of the same name inside the lambda.
            QHash<qint64, std::pair<qint64, double>> out;
            db::Statement st(books, sql);
            while (st.next())
                out.insert(st.getInt(0), {st.getInt(1), st.getDouble(2)});
            return out;
        };
        // The 0 fills the count column that byId expects; totals alone are compared for returns
        // and sales.
        const auto returns = byId("select ID, 0, TotalAmount from ReturnDocs");
        for (const ReturnDoc& d : model.Returns)
            check(same(returns.value(d.DbID).second, d.Total), QString("return %1 total %2, expected %3")
                                                                   .arg(d.DbID)
                                                                   .arg(returns.value(d.DbID).second)
                                                                   .arg(d.Total));
        const auto sales = byId("select ID, 0, TotalAmount from SaleDocs");
        for (const SaleDoc& d : model.Sales)
            check(same(sales.value(d.DbID).second, d.Total), QString("sale %1 total %2, expected %3")
                                                                 .arg(d.DbID)
                                                                 .arg(sales.value(d.DbID).second)
                                                                 .arg(d.Total));
        // The two kinds of write-off keep their movements in different tables, so the sums are
        // gathered separately and chosen by the document's kind below.
        const auto ingredientLines =
            byId("select WriteOffDocID, count(*), sum(QtyBase) from WriteOffs group by WriteOffDocID");
        const auto productLines =
            byId("select WriteOffDocID, count(*), sum(Qty) from ProductWriteOffs group by "
                 "WriteOffDocID");
        for (const WriteOffDoc& d : model.WriteOffs) {
            double qty = 0;
            for (const WriteOffLine& l : d.Lines)
                qty += l.Qty;
            const auto got = (d.Product ? productLines : ingredientLines).value(d.DbID);
            // The count is checked besides the sum because one item may stand in two lines: 2 and
            // 3 of it must stay two rows, and a single row of 5 would pass on the sum alone.
            check(got.first == qint64(d.Lines.size()) && same(got.second, qty),
                  QString("write-off %1 lines %2 of %3, expected %4 of %5")
                      .arg(d.DbID)
                      .arg(got.first)
                      .arg(got.second)
                      .arg(d.Lines.size())
                      .arg(qty));
        }
        // The loops above go through the model's documents, so a document that exists in the books
        // alone would escape them; the counts catch it. Sales holds one row per sale line and is
        // therefore set against SaleRows, not against the sale documents.
        const struct {
            const char* table;
            size_t expected;
        } counts[] = {
            {"PurchaseDocs", model.Purchases.size()}, {"ProductionDocs", size_t(model.ProductionDocs)},
            {"SaleDocs", model.Sales.size()},         {"ReturnDocs", model.Returns.size()},
            {"WriteOffDocs", model.WriteOffs.size()}, {"PaymentDocs", model.Payments.size()},
            {"SalaryDocs", model.Salaries.size()},    {"Sales", model.SaleRows.size()}};
        for (const auto& c : counts) {
            const qint64 n = books.scalar(QString("select count(*) from %1").arg(c.table)).toLongLong();
            check(n == qint64(c.expected),
                  QString("%1 rows %2, expected %3").arg(c.table).arg(n).arg(c.expected));
        }
    }

    // FIFO as the model costed it: every batch's rest and every sale row's cover, row by row in write order;
    // product by product, the full statements of the costing rules (over all rows, without the open lists)
    // give the batches and the open sales in the model's order; and the open lists hold exactly the rows
    // with anything left (more than kFifoListedRest), under their own product.
    void CompareFifo(db::Connection& books, QStringList& out) {
        const auto f6 = [](double v) { return QString::number(v, 'f', 6); };
        // What every batch gave and every sale row got, summed once.
        const auto sums = [&books](const char* sql) {
            // A batch that gave nothing or a sale row that got nothing has no entry here, and
            // value() then returns 0.0 for it.
            QHash<qint64, double> out;
            db::Statement st(books, sql);
            while (st.next())
                out.insert(st.getInt(0), st.getDouble(1));
            return out;
        };
        const QHash<qint64, double> given =
            sums("select BatchID, sum(QtyFromBatch) from SalesCostFIFO group by BatchID");
        const QHash<qint64, double> got =
            sums("select SaleID, sum(QtyFromBatch) from SalesCostFIFO group by SaleID");
        std::map<qint64, std::set<qint64>> salesOpen; // by product: uncovered above kFifoListedRest

        // Pointers into the model, usable because nothing changes its batches during the
        // comparison. The model keeps batches by product, so they are gathered and sorted by Seq
        // to get the write order across all products.
        std::vector<const Batch*> batches;
        for (const auto& [product, list] : model.Batches)
            for (const Batch& b : list)
                batches.push_back(&b);
        std::sort(batches.begin(), batches.end(),
                  [](const Batch* a, const Batch* b) { return a->Seq < b->Seq; });
        {
            // The model knows no batch IDs, so batches are matched by position: the k-th lowest ID
            // belongs to the k-th lowest Seq. This holds while IDs rise with each write and no
            // batch is deleted, and no step of the series corrects a production.
            db::Statement st(books, "select ID, ProductID, Qty from ProductionBatches order by ID");
            size_t k = 0;
            // The count goes on past the model's end, so that the message below can state how many
            // batches the file holds.
            for (; st.next(); ++k) {
                const double rest = st.getDouble(2) - given.value(st.getInt(0));
                if (k >= batches.size())
                    continue;
                const Batch& b = *batches[k];
                // The product is compared too, since two neighbouring batches swapped between
                // products may well have the same quantity left.
                if (!(st.getInt(1) == b.Product && same(rest, b.Qty - b.Used)))
                    out << QString("FIFO batch %1 of product %2: %3 left, expected product %4 with %5 left")
                               .arg(st.getInt(0))
                               .arg(st.getInt(1))
                               .arg(f6(rest))
                               .arg(b.Product)
                               .arg(f6(b.Qty - b.Used));
            }
            if (k != batches.size())
                out << QString("FIFO batches %1, expected %2").arg(k).arg(batches.size());
        }
        {
            // Matched by position as well. A sale correction drops its rows in the model and
            // writes new ones with higher Seq, so the corrected rows must also have the highest
            // IDs in the books.
            db::Statement st(books, "select ID, ProductID, Qty from Sales order by ID");
            // A file one step ahead of the model (a crash after the commit) has more rows than the model:
            // the iterator stops at the model's end and the count says so.
            auto row = model.SaleRows.begin();
            size_t k = 0;
            for (; st.next(); ++k) {
                const double covered = got.value(st.getInt(0));
                // Collected before the check for the model's end, so rows the model lacks are
                // included: the open lists are held against the books' own sums and must be right
                // even in a file that is one step ahead.
                if (st.getDouble(2) - covered > kFifoListedRest)
                    salesOpen[st.getInt(1)].insert(st.getInt(0));
                if (row == model.SaleRows.end())
                    continue;
                // The iterator moves on with each row, whether it matches or not, so one wrong row
                // does not shift the pairs after it.
                const SaleRow& r = (row++)->second;
                if (!(st.getInt(1) == r.Product && same(covered, r.Allocated)))
                    out << QString(
                               "FIFO sale row %1 of product %2: covered %3, expected product %4 covered %5")
                               .arg(st.getInt(0))
                               .arg(st.getInt(1))
                               .arg(f6(covered))
                               .arg(r.Product)
                               .arg(f6(r.Allocated));
            }
            if (k != model.SaleRows.size())
                out << QString("FIFO sale rows %1, expected %2").arg(k).arg(model.SaleRows.size());
        }

        // Gives a set, so two lists compare equal whatever order the rows come in.
        const auto ids = [&books](const QString& sql, qint64 product) {
            std::set<qint64> out;
            db::Statement st(books, sql);
            if (st.hasParameter(":pid"))
                st.bindInt(":pid", product);
            while (st.next())
                out.insert(st.getInt(0));
            return out;
        };
        const auto describe = [](const std::set<qint64>& v) {
            QStringList t;
            for (qint64 id : v)
                t << QString::number(id);
            return t.join(", ");
        };
        // Sums over the catalog's products, set against the whole tables at the end.
        size_t listedBatches = 0, listedSales = 0;
        for (qint64 product : cat.Products) {
            // The batches of the product, oldest first, with what each has left.
            db::Statement full(books,
                               "select pb.ID, pb.UnitCost,        (pb.Qty - ifnull((select "
                               "sum(sc.QtyFromBatch) from SalesCostFIFO sc where sc.BatchID = pb.ID),0)) "
                               "as AvailQty from ProductionBatches pb where pb.ProductID = :pid order by "
                               "pb.Dt asc, pb.ID asc");
            full.bindInt(":pid", product);
            // Oldest first by date, then by write order, which the query's order by date and ID
            // must reproduce. A batch entered later with an earlier date comes first in both.
            const std::vector<const Batch*> expected = model.BatchesInOrder(product);
            std::set<qint64> withRest;
            size_t k = 0;
            for (; full.next(); ++k) {
                // A batch belongs in the open list when the books leave it more than
                // kFifoListedRest, so this set is built from the books' figures and not from the
                // model's.
                if (full.getDouble(2) > kFifoListedRest)
                    withRest.insert(full.getInt(0));
                // Compared by place in the age order. Once a batch stands in the wrong place, the
                // rests usually differ there, although two batches with equal rests would look
                // alike.
                if (k < expected.size() && !same(full.getDouble(2), expected[k]->Qty - expected[k]->Used))
                    out << QString("FIFO batch %1 of product %2, %3 by age: %4 left, expected %5")
                               .arg(full.getInt(0))
                               .arg(product)
                               .arg(k + 1)
                               .arg(f6(full.getDouble(2)))
                               .arg(f6(expected[k]->Qty - expected[k]->Used));
            }
            if (k != expected.size())
                out << QString("FIFO batches of product %1: %2, expected %3")
                           .arg(product)
                           .arg(k)
                           .arg(expected.size());
            const std::set<qint64> batchList =
                ids("select BatchID from FifoOpenBatches where ProductID = :pid", product);
            listedBatches += batchList.size();
            // Equality works both ways: it reports an open batch that is not listed, which the
            // costing would pass over, and a listed batch with nothing left.
            if (batchList != withRest)
                out << QString("FIFO open lists: batches of product %1 listed [%2], with "
                               "quantity left [%3]")
                           .arg(product)
                           .arg(describe(batchList), describe(withRest));

            // The open sales of the product, oldest first, as the costing reads them to cover them.
            db::Statement open(
                books, "select s.ID, s.Qty,        ifnull((select sum(sc.QtyFromBatch) from "
                       "SalesCostFIFO sc where sc.SaleID = s.ID),0) as AllocQty from Sales s where "
                       "s.ProductID = :pid   and (s.Qty - ifnull((select sum(sc.QtyFromBatch) from "
                       "SalesCostFIFO sc where sc.SaleID = s.ID),0)) > 1e-9 order by s.Dt asc, s.ID asc");
            open.bindInt(":pid", product);
            // Oldest first, with the 1e-9 limit of the query above, so both sides leave out the
            // same nearly covered rows.
            const std::vector<const SaleRow*> openRows = model.OpenSalesInOrder(product);
            k = 0;
            // Quantity and cover are compared in place of IDs, because the model numbers rows with
            // its own Seq. A sale of 5 with 2 covered must stand in the same place on both sides.
            for (; open.next(); ++k)
                if (k < openRows.size() && !(same(open.getDouble(1), openRows[k]->Qty) &&
                                             same(open.getDouble(2), openRows[k]->Allocated)))
                    out << QString("FIFO open sale %1 of product %2, %3 by age: %4 of %5 covered, expected "
                                   "%6 of %7")
                               .arg(open.getInt(0))
                               .arg(product)
                               .arg(k + 1)
                               .arg(f6(open.getDouble(2)), f6(open.getDouble(1)))
                               .arg(f6(openRows[k]->Allocated), f6(openRows[k]->Qty));
            if (k != openRows.size())
                out << QString("FIFO open sales of product %1: %2, expected %3")
                           .arg(product)
                           .arg(k)
                           .arg(openRows.size());
            const std::set<qint64> saleList =
                ids("select SaleID from FifoOpenSales where ProductID = :pid", product);
            listedSales += saleList.size();
            // A product without open sales gets an empty set here, and its list must then be empty
            // too.
            const std::set<qint64>& uncovered = salesOpen[product];
            if (saleList != uncovered)
                out << QString("FIFO open lists: sales of product %1 listed [%2], with "
                               "quantity uncovered [%3]")
                           .arg(product)
                           .arg(describe(saleList), describe(uncovered));
        }
        // Nothing listed under a product the catalog does not have.
        const qint64 allBatches = books.scalar("select count(*) from FifoOpenBatches").toLongLong();
        const qint64 allSales = books.scalar("select count(*) from FifoOpenSales").toLongLong();
        // Five rows in a table against four found under the catalog's products means one row under
        // a foreign product, which the loop above could not see.
        if (!(allBatches == qint64(listedBatches) && allSales == qint64(listedSales)))
            out << QString("FIFO open lists: %1 batches and %2 sales listed, %3 and %4 under the products")
                       .arg(allBatches)
                       .arg(allSales)
                       .arg(listedBatches)
                       .arg(listedSales);
    }

private:
    TDataModule1& dm;
    // Without a call to Seed it starts from the engine's default seed, so the series is then also
    // the same each time.
    std::mt19937_64 rng;
    qint64 m_step = 0;
    // An empty text and not null, so CurrentStep can be printed before the first step. Later
    // values are literals from the step table and stay valid.
    const char* m_current = "";
    // Filled by SetUpCatalog together with productNames; before that both are empty and the sale
    // steps have nothing to validate against.
    std::vector<TSaleProduct> products_;
    QHash<qint64, QString> productNames;

    // Steps and comparisons use the module's own connection, so a comparison of the series' file
    // sees what the steps wrote even inside a transaction that is still open.
    db::Connection& conn() { return dm.FDConnection1; }
    qint64 insert(const QString& sql) {
        conn().exec(sql);
        // The last row ID belongs to the connection, so it must be read before another insert runs
        // on it.
        return conn().lastInsertRowId();
    }
    // A posting the rules refuse must throw an AppError.
    template <class F> void expectRefusal(F&& post, const char* fault) {
        // Exceptions of other types pass through and end the step. When the posting wrongly
        // succeeds, the fault is recorded but the model is not told, so the next comparison will
        // normally differ as well.
        try {
            post();
            Faults << fault;
        } catch (const AppError&) {
        }
    }

    // ---- Random choices ----
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    // chance(85) holds for the draws 0 to 84 out of 0 to 99. Each call uses up one draw, whatever
    // the result.
    bool chance(int percent) { return pick(100) < percent; }
    // Rounded to two decimals so that the amount survives being written as text: 12.3456 becomes
    // 12.35 here and "12.35" in the document. A range across zero can give 0, which the payment
    // and salary steps replace.
    double cents(double lo, double hi) {
        return std::round(std::uniform_real_distribution<double>(lo, hi)(rng) * 100) / 100;
    }
    // Dates drift with the series (about 25 steps a day) so that a 14-day return window holds a bounded
    // number of sales however long the run.
    QDate day() { return kFirstDay.addDays(int(m_step / 25) + pick(30)); }
    // The list must not be empty, as pick(0) would ask for a range from 0 to -1. The result is a
    // reference into the list and lives as long as it does.
    template <class T> const T& any(const std::vector<T>& v) { return v[size_t(pick(int(v.size())))]; }
    // Shuffles a copy and cuts it to between one and the smaller of most and its size. The result
    // has no duplicates and is not empty, provided the source is neither; with the five
    // ingredients and most = 3 it holds one to three of them.
    std::vector<qint64> distinct(const std::vector<qint64>& from, int most) {
        std::vector<qint64> v = from;
        std::shuffle(v.begin(), v.end(), rng);
        v.resize(size_t(1 + pick(std::min<int>(most, int(v.size())))));
        return v;
    }

    // ---- Steps: each posts one document through the document code and tells the model ----
    void purchase(bool edit) {
        // Nothing to correct yet, so the step ends before it draws anything.
        if (edit && model.Purchases.empty())
            return;
        std::vector<PurchaseLine> lines;
        std::vector<TPurchaseRow> rows;
        for (qint64 ing : distinct(cat.Ingredients, 3)) {
            // Rounded to the three decimals that the row's text can carry. A raw 12.34567 would
            // reach the books as 12.346 while the model kept the longer number, and the stocks
            // would drift apart.
            const double qty = std::round(std::uniform_real_distribution<double>(0.5, 30)(rng) * 1000) / 1000;
            const double price = cents(1, 300);
            // 1.235 at 2.10 makes 2.5935 and is kept as 2.59. The document total adds these
            // rounded sums, so rounding just the total could differ by kopecks.
            const double sum = Round2(qty * price);
            lines.push_back({ing, qty, price, sum});
            rows.push_back({cat.IngNames[ing], ing, num(qty, 3), num(price, 2), num(sum, 2)});
        }
        const QDate date = day();
        // Read again for each purchase, so the save works from the ingredients as the books hold
        // them at that moment.
        const auto items = PurchaseItemRefs(LoadPurchaseIngredients(conn()));
        if (!edit) {
            TPurchaseDocument doc;
            doc.DocDate = date;
            doc.SupplierName = "Поставщик";
            doc.AutoFillReceiver = false;
            doc.Rows = rows;
            // The argument is evaluated first, so when the save throws, PurchaseNew does not run.
            model.PurchaseNew(SavePurchase(dm, doc, items).DocID, date, lines);
            return;
        }
        // The position in the model's list is the document's number there, and DbID leads to the
        // stored one.
        const int d = pick(int(model.Purchases.size()));
        // The correction starts from the stored document and replaces its date and rows; the other
        // fields go back as they were loaded.
        TPurchaseDocument doc = LoadPurchaseDocument(conn(), model.Purchases[size_t(d)].DbID);
        doc.DocDate = date;
        doc.Rows = rows;
        SavePurchase(dm, doc, items);
        model.PurchaseEdit(d, date, lines);
    }

    void production() {
        std::vector<TProdGridRow> rows;
        std::vector<std::pair<qint64, double>> lines;
        // The products differ within one document, so each gets one batch. Ingredients are not
        // checked here: the model lets a production take their stock below zero.
        for (qint64 p : distinct(cat.Products, 2)) {
            const int qty = 1 + pick(10);
            rows.push_back({productNames[p], QString::number(qty), p});
            lines.push_back({p, qty});
        }
        // The posting receives the validated plan, while the model gets the drawn numbers, so a
        // mistake in reading the quantities shows up as a difference.
        const TProductionPlan plan = ValidateProduction(conn(), rows);
        const QDate date = day();
        PostProduction(conn(), date, plan.Lines);
        model.Production(date, lines);
    }

    std::pair<std::vector<SaleLine>, std::vector<TSaleGridRow>> saleLines() {
        std::vector<SaleLine> lines;
        std::vector<TSaleGridRow> rows;
        for (int n = 1 + pick(3); n > 0; --n) { // a product may come twice
            const qint64 p = any(cat.Products);
            // Whole pieces from 1 to 5, which lets the return steps work with whole quantities as
            // well.
            const int qty = 1 + pick(5);
            const double price = cents(10, 200);
            lines.push_back({p, double(qty), price});
            rows.push_back({productNames[p], p, QString::number(qty), num(price, 2), QString()});
        }
        return {lines, rows};
    }

    void sale(bool edit) {
        auto [lines, rows] = saleLines();
        const qint64 customer = any(cat.Customers);
        const QDate date = day();
        TSaleDocument doc;
        int d = -1;
        if (edit) {
            // Sales with returns are left out because a return refers to sale rows by their Seq. A
            // correction replaces those rows, and undoing the return later would look up rows that
            // no longer exist.
            std::vector<int> open;
            for (int i = 0; i < int(model.Sales.size()); ++i)
                if (!model.SaleHasReturns(i))
                    open.push_back(i);
            if (open.empty())
                return;
            d = any(open);
            // The payment type comes with the loaded document and is left alone; SaleEdit takes
            // none either and settles the new total the way the sale was first settled.
            doc = LoadSaleDocument(conn(), model.Sales[size_t(d)].DbID);
        } else {
            doc.PayType = chance(50) ? "cash" : "credit";
            doc.DocNo = NextDocNo(conn(), DocKind::Sale, date);
        }
        doc.DocDate = date;
        // Cash sales get a customer too. Returns are matched by customer, so without one a cash
        // sale could not be found as the basis of a return.
        doc.CustomerChosen = true;
        doc.CustomerID = customer;
        doc.CustomerName = cat.CustNames[customer];
        doc.Rows = rows;
        const TSalePlan plan = ValidateSaleRows(doc.Rows, products_);
        const TSalePosted posted = PostSale(conn(), doc, plan, productNames);
        if (edit)
            model.SaleEdit(d, customer, date, lines);
        else
            model.SaleNew(posted.DocID, customer, doc.PayType == "cash", date, lines);
    }

    // Quantities to return: mostly what can be matched, now and then one piece more, which must be refused.
    std::vector<ReturnLine> returnLines(const Model& m, qint64 customer, const QDate& date) {
        // Works on the model it is given: a new return passes the current one, a correction passes
        // a copy in which the old return is undone.
        std::vector<ReturnLine> lines;
        for (qint64 p : distinct(cat.Products, 2)) {
            // Sold 5 and 3 within the window with 2 already returned leaves 6, so the line asks
            // for 1 to 6 pieces. Products with less than one whole piece left get no line, and the
            // result may be empty.
            const double can = std::floor(m.Returnable(customer, p, date));
            if (can >= 1)
                lines.push_back({p, double(1 + pick(int(can)))});
        }
        // With 6 returnable the last line becomes 7. The products in the list differ, so this line
        // alone is too large, and the whole return must be refused, its valid lines included.
        if (!lines.empty() && chance(10))
            lines.back().Qty = std::floor(m.Returnable(customer, lines.back().Product, date)) + 1;
        return lines;
    }
    std::vector<TSaleGridRow> returnRows(const std::vector<ReturnLine>& lines) {
        std::vector<TSaleGridRow> rows;
        // The "10" is just a filled price field: the expected credit comes from the prices of the
        // matched sale rows, so a posting that used this text would show a wrong total.
        for (const ReturnLine& l : lines)
            rows.push_back({productNames[l.Product], l.Product, num(l.Qty, 0), "10", QString()});
        return rows;
    }

    void saleReturn() {
        if (model.SaleRows.empty())
            return;
        // Starting from an existing row makes it likely that the customer has something to return
        // at that date. The row is chosen by counting along the map, as its keys have gaps after
        // sale corrections.
        const SaleRow& basis = std::next(model.SaleRows.begin(), pick(int(model.SaleRows.size())))->second;
        const qint64 customer = basis.Customer;
        // 0 to 15 days after the sale. For a sale on 1 March, 15 March is still within the window
        // and 16 March is one day past it, so both sides of the limit come up.
        const QDate date = basis.Dt.addDays(pick(16));
        const std::vector<ReturnLine> lines = returnLines(model, customer, date);
        if (lines.empty())
            return;
        const bool restock = chance(50);
        std::vector<TSaleGridRow> rows = returnRows(lines);
        const std::vector<TReturnLine> posted = ValidateReturnRows(rows, products_, false);
        // Matched before the posting, against the state that the posting will find.
        const auto takes = model.MatchReturn(customer, date, lines);
        // Held back as a function so that the refusal and the normal path run the same call, and
        // the document number is drawn when the posting really happens.
        const auto post = [&] {
            return PostSaleReturn(conn(), NextDocNo(conn(), DocKind::Return, date), date, customer,
                                  cat.CustNames[customer], restock ? "restock" : "writeoff", posted,
                                  productNames);
        };
        if (!takes) {
            expectRefusal(post, "a return the purchases do not cover was posted");
            return;
        }
        model.ReturnNew(post().DocID, customer, restock, date, lines, *takes);
    }

    void returnEdit() {
        if (model.Returns.empty())
            return;
        const int d = pick(int(model.Returns.size()));
        // The undoing happens on a copy of the whole model, because a refused correction must
        // leave the stored return, and so the model, as they were.
        Model undone = model;
        undone.ReturnUndo(d);
        // Usually the same customer; otherwise a random one, who may turn out to be the same.
        const qint64 customer = chance(70) ? model.Returns[size_t(d)].Customer : any(cat.Customers);
        // Otherwise the date moves by -2 to +2 days, which can push sales out of the window or
        // bring others in.
        const QDate date =
            chance(70) ? model.Returns[size_t(d)].Date : model.Returns[size_t(d)].Date.addDays(pick(5) - 2);
        const std::vector<ReturnLine> lines = returnLines(undone, customer, date);
        if (lines.empty())
            return;
        const bool restock = chance(50);
        TReturnDocument doc = LoadReturnDocument(conn(), model.Returns[size_t(d)].DbID);
        doc.CustomerID = customer;
        doc.CustomerChosen = true;
        doc.CustomerName = cat.CustNames[customer];
        doc.DocDate = date;
        doc.Mode = restock ? "restock" : "writeoff";
        doc.Rows = returnRows(lines);
        const std::vector<TReturnLine> posted = ValidateReturnRows(doc.Rows, products_, true);
        // Matched with the old return undone. If 5 were sold and this return had taken 4, the
        // current model would offer 1 piece, but the correction may use all 5.
        const auto takes = undone.MatchReturn(customer, date, lines);
        if (!takes) {
            expectRefusal([&] { return PostReturnCorrection(conn(), doc, posted, productNames); },
                          "a corrected return the purchases do not cover was posted");
            return;
        }
        PostReturnCorrection(conn(), doc, posted, productNames);
        // Taken over after the posting has succeeded. The position d stays valid, as undoing
        // empties the return but does not remove it from the list.
        model = undone;
        model.ReturnRepost(d, customer, restock, date, lines, *takes);
    }

    void writeOff(bool edit) {
        // -1 stands for a new document, also for WriteOffFits, which then adds nothing back to the
        // stock.
        int d = -1;
        bool product = chance(50);
        if (edit) {
            if (model.WriteOffs.empty())
                return;
            d = pick(int(model.WriteOffs.size()));
            // A correction keeps the stored kind, since WriteOffEdit has no way to move a document
            // from ingredients to products.
            product = model.WriteOffs[size_t(d)].Product;
        }
        const auto& items = product ? cat.Products : cat.Ingredients;
        const auto& stock = product ? model.ProdStock : model.IngStock;
        std::vector<WriteOffLine> lines;
        std::vector<TWriteOffRow> rows;
        for (int n = 1 + pick(3); n > 0; --n) { // an item may come twice
            const qint64 item = any(items);
            // What the stored document took of this item goes back before the new rows are taken:
            // with 3 in stock and 2 taken by the document, 5 are available.
            double own = 0;
            if (edit)
                for (const WriteOffLine& l : model.WriteOffs[size_t(d)].Lines)
                    own += l.Item == item ? l.Qty : 0;
            // The usual row takes 10 to 49.6 percent of this, cut to three decimals. Two rows of
            // one item therefore fit together, while three may exceed it, so the verdict is left
            // to WriteOffFits. The other branch goes above it: 5.3 gives 6, and a negative stock
            // gives 1.
            const double room = stock.at(item) + own;
            // Mostly a part of what is there; sometimes clearly more.
            double qty = room > 0.01 && chance(85)
                             ? std::floor(room * 1000 * (0.1 + 0.4 * pick(100) / 100.0)) / 1000
                             : std::floor(std::max(room, 0.0) + 1);
            // Keeps a line from becoming zero; 0.001 is the smallest quantity that the
            // three-decimal text can express.
            if (qty <= 0)
                qty = 0.001;
            lines.push_back({item, qty});
            rows.push_back({product ? productNames[item] + " (шт)" : cat.IngNames[item], 0, num(qty, 3)});
        }
        const TWriteOffKind kind = product ? TWriteOffKind::Product : TWriteOffKind::Ingredient;
        TWriteOffDocument doc;
        doc.DocDate = day();
        doc.Rows = rows;
        if (edit) {
            doc.ID = model.WriteOffs[size_t(d)].DbID;
            doc.DocNo = LoadWriteOffDocument(conn(), kind, doc.ID).DocNo;
        }
        const auto save = [&] { return SaveWriteOff(dm, kind, doc, LoadWriteOffItems(conn(), kind)); };
        if (!model.WriteOffFits(product, lines, d)) {
            // Spelled out instead of using expectRefusal because the reason matters too: a row
            // error other than a shortage is recorded as a fault, and exceptions of other types
            // leave the step.
            try {
                save();
                Faults << "a write-off above the stock was posted";
            } catch (const TWriteOffRowError& e) {
                if (!e.isShortage())
                    Faults << "a write-off above the stock refused as: " + e.message();
            }
            return;
        }
        // Outside any try: when the model finds that the rows fit, a refusal is an error and
        // propagates from the step.
        const TWriteOffSaved saved = save();
        if (edit)
            model.WriteOffEdit(d, lines);
        else
            model.WriteOffNew(saved.DocID, product, lines);
    }

    void payment(bool edit) {
        if (edit && model.Payments.empty())
            return;
        // Negative amounts are drawn on purpose, so payments also lower the balances of the
        // customer and the company.
        double amount = cents(-100, 900);
        if (amount == 0)
            amount = 1;
        const qint64 customer = any(cat.Customers);
        // The amount is typed with a comma or a dot at random, "12,50" or "12.50", and both must
        // be read as the same number.
        const QString text = num(amount, 2).replace('.', chance(50) ? ',' : '.');
        if (!edit) {
            // An ID of 0 makes it a new payment; the correction below passes the stored document's
            // ID instead.
            model.PaymentNew(SavePayment(dm, {0, customer, cat.CustNames[customer], day(), text}).DocID,
                             customer, amount);
            return;
        }
        const int d = pick(int(model.Payments.size()));
        SavePayment(dm, {model.Payments[size_t(d)].DbID, customer, cat.CustNames[customer], day(), text});
        // When the customer changes, the old amount leaves the first one's balance and the new
        // amount goes to the other, while the company moves by the difference alone.
        model.PaymentEdit(d, customer, amount);
    }

    void salary(bool edit) {
        if (edit && model.Salaries.empty())
            return;
        // Kopecks only: the balances other documents round to two decimals stay free of half-kopeck ties
        // (that salaries are used as typed is tested on its own).
        double amount = cents(-50, 3000);
        // A zero draw becomes 1, so the salary always moves the company's balance.
        if (amount == 0)
            amount = 1;
        const qint64 employee = any(cat.Employees);
        if (!edit) {
            model.SalaryNew(SaveSalary(dm, {0, employee, "Сотрудник", day(), num(amount, 2)}).DocID, employee,
                            amount);
            return;
        }
        const int d = pick(int(model.Salaries.size()));
        SaveSalary(dm, {model.Salaries[size_t(d)].DbID, employee, "Сотрудник", day(), num(amount, 2)});
        // From 500 to 620 the company must lose 120 more. The employee has no balance in the
        // model, so a change of employee shows in the salary checks of Compare and not in a figure
        // here.
        model.SalaryEdit(d, employee, amount);
    }

    // The name is handed out by Step and CurrentStep as a bare pointer, so it must be a literal or
    // live as long.
    struct StepKind {
        const char* Name;
        int Weight;
        std::function<void(Series&)> Run;
    };
    // A weight is a share of the sum, so sale with 14 of 71 comes up in about every fifth step.
    // Changing a weight or the order of the entries changes the documents that a known seed gives.
    // New documents weigh more than their corrections, so there is usually something to correct.
    static std::vector<StepKind> steps() {
        return {
            {"purchase", 10, [](Series& s) { s.purchase(false); }},
            {"purchase correction", 3, [](Series& s) { s.purchase(true); }},
            {"production", 10, [](Series& s) { s.production(); }},
            {"sale", 14, [](Series& s) { s.sale(false); }},
            {"sale correction", 4, [](Series& s) { s.sale(true); }},
            {"return", 6, [](Series& s) { s.saleReturn(); }},
            {"return correction", 3, [](Series& s) { s.returnEdit(); }},
            {"write-off", 6, [](Series& s) { s.writeOff(false); }},
            {"write-off correction", 3, [](Series& s) { s.writeOff(true); }},
            {"payment", 5, [](Series& s) { s.payment(false); }},
            {"payment correction", 2, [](Series& s) { s.payment(true); }},
            {"salary", 3, [](Series& s) { s.salary(false); }},
            {"salary correction", 2, [](Series& s) { s.salary(true); }},
        };
    }
};

} // namespace ledger

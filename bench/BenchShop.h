/*
 * Fills a fresh database with a made-up shop and keeps it in a temporary folder for the rest of
 * the process. A shape goes in; shopFolder builds the database through a data module, has fillShop
 * write the rows, and on return leaves PUBLIC pointing at that folder, so a data module opened
 * afterwards finds the shop. Catalog rows come first because the daily documents refer to them by
 * ids counted from 1. The numbers come from a generator with a fixed seed, so two runs with the
 * same shape get the same rows.
 */
#pragma once
// A realistic shop database for the benchmarks: a workshop with a shop counter, open every day, with its
// documents, movement rows and log rows, plus an optional large catalog. Built once per shape and reused.
#include "data/uDM.h"

#include <QDate>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <utility>

namespace bench {

struct ShopShape {
    int years = 1;
    bool largeCatalog = false; // 20,000 ingredients and 5,000 recipe lines instead of 300 and 720
};

struct CatalogSize {
    int ingredients;
    int products;
    int linesPerProduct;
};

// The line count follows from the other two: 1000 products × 5 lines give the 5,000 recipe lines
// of the large catalog, 120 × 6 the 720 of the usual one.
inline CatalogSize catalogOf(const ShopShape& s) {
    return s.largeCatalog ? CatalogSize{20000, 1000, 5} : CatalogSize{300, 120, 6};
}

// Per day: one purchase of 50 lines, one production run of 15 products, 40 sales of 2 lines, 3 customer
// payments; twice a month every one of 12 employees is paid. Customers grow by 80 a year from 150.
inline void fillShop(db::Connection& c, const ShopShape& shape) {
    // The target must be a new database: the loops below count ids from 1 to address ingredients,
    // products, customers and employees, which holds only while those tables start out empty.
    const CatalogSize cat = catalogOf(shape);
    const int employees = 12;
    // One year gives 230 customers, five years 550. They are all inserted before the first day, so
    // a sale on day one may already go to any of them.
    const int customers = 150 + 80 * shape.years;
    quint32 seed = 12345;
    // A linear congruential generator giving 0 to n - 1; n must be above zero. The unsigned
    // arithmetic wraps at 32 bits by design, and the shift drops the lowest bits, which repeat
    // soonest in such a generator. The seed is captured by reference, so each call moves the one
    // shared sequence on: an extra call anywhere changes every later pick and so the data being
    // measured.
    auto rnd = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(n));
    };

    // One transaction spans the whole fill. Without it SQLite would commit each insert separately,
    // and a year holds well over a hundred thousand of them.
    db::Transaction tr(c);
    {
        db::Statement ing(c, QStringLiteral("insert into Ingredients(Name, BaseUnit, StockInBase, "
                                            "LastPurchasePrice) values(:n, :u, 10, :p)"));
        const char* units[] = {"кг", "л", "шт", "гр", "мл"};
        // The number is padded to five digits, as in "Ингредиент 00042". The benchmark that types
        // an ingredient by name builds its text with the same padding, so the two formats have to
        // change together.
        for (int i = 1; i <= cat.ingredients; ++i) {
            // The prepared statement is reused for each row; SQLite refuses new bindings on a
            // statement that has run and has not been reset, so the reset comes first.
            ing.reset();
            ing.bindText(":n", QStringLiteral("Ингредиент %1").arg(i, 5, 10, QLatin1Char('0')))
                .bindText(":u", QString::fromUtf8(units[i % 5]))
                .bindDouble(":p", i % 50 + 0.25)
                .exec();
        }
        db::Statement prod(c,
                           QStringLiteral("insert into Products(Name, SalePrice, Stock) values(:n, 150, 5)"));
        db::Statement line(c, QStringLiteral("insert into RecipeItems(ProductID, IngredientID, QtyInBase) "
                                             "values(:p, :i, 0.1)"));
        for (int p = 1; p <= cat.products; ++p) {
            prod.reset();
            prod.bindText(":n", QStringLiteral("Изделие %1").arg(p)).exec();
            for (int k = 0; k < cat.linesPerProduct; ++k) {
                line.reset();
                // Spreads recipes over the catalog without the random generator: product 1 takes
                // ingredients 8, 21, 34 and so on. Within a product the offsets reach at most 5 ×
                // 13 = 65, below the smallest catalog of 300, so no ingredient repeats in one
                // recipe. The + 1 turns the remainder into an id that starts at 1.
                line.bindInt(":p", p).bindInt(":i", (p * 7 + k * 13) % cat.ingredients + 1).exec();
            }
        }
        db::Statement emp(c, QStringLiteral("insert into Employees(FullName) values(:n)"));
        for (int e = 1; e <= employees; ++e) {
            emp.reset();
            emp.bindText(":n", QStringLiteral("Сотрудник %1").arg(e)).exec();
        }
        db::Statement cst(c, QStringLiteral("insert into Customers(Name, Phone, Balance) values(:n, "
                                            "'+7 900 000-00-00', -12.5)"));
        for (int i = 1; i <= customers; ++i) {
            cst.reset();
            cst.bindText(":n", QStringLiteral("Покупатель %1").arg(i)).exec();
        }
    }

    // From here on the statements are prepared once and reused for all days. A named parameter
    // used twice in the text, such as :dt here, is bound once and fills both DocDate and
    // CreatedAt.
    db::Statement purDoc(c, QStringLiteral("insert into PurchaseDocs(DocNo, DocDate, SupplierName, "
                                           "TotalAmount, CreatedAt, CreatedBy) values(:no, :dt, 'Поставщик', "
                                           "5000, :dt, 'admin')"));
    // Line values are constants that agree with the document above: 5 × 20 = 100 per line, and 50
    // lines make its total of 5000.
    db::Statement purItem(c,
                          QStringLiteral("insert into PurchaseDocItems(PurchaseDocID, LineNo, IngredientID, "
                                         "IngredientNameSnapshot, UnitSnapshot, Qty, PricePerUnit, "
                                         "LineTotal) values(:d, :l, :i, 'Ингредиент', 'кг', 5, 20, 100)"));
    db::Statement pur(c,
                      QStringLiteral("insert into Purchases(IngredientID, Dt, Volume, Cost, PurchaseDocID, "
                                     "PricePerUnit) values(:i, :dt, 5, 100, :d, 20)"));
    db::Statement prodDoc(c,
                          QStringLiteral("insert into ProductionDocs(DocNo, DocDate, TotalAmount, CreatedAt, "
                                         "CreatedBy) values(:no, :dt, 900, :dt, 'admin')"));
    db::Statement prodItem(
        c, QStringLiteral("insert into ProductionDocItems(ProductionDocID, LineNo, ProductID, "
                          "ProductNameSnapshot, Qty, UnitCost, LineTotal) values(:d, :l, "
                          ":p, 'Изделие', 6, 60, 360)"));
    db::Statement batch(c, QStringLiteral("insert into ProductionBatches(ProductID, Dt, Qty, UnitCost, "
                                          "ProductionDocID) values(:p, :dt, 6, 60, :d)"));
    db::Statement saleDoc(c,
                          QStringLiteral("insert into SaleDocs(DocNo, DocDate, CustomerID, "
                                         "CustomerNameSnapshot, PayType, TotalAmount, CreatedAt, CreatedBy) "
                                         "values(:no, :dt, :c, 'Покупатель', :pt, 300, :dt, 'admin')"));
    db::Statement saleItem(c, QStringLiteral("insert into SaleDocItems(SaleDocID, LineNo, ProductID, "
                                             "ProductNameSnapshot, Qty, SalePrice, LineTotal) values(:d, :l, "
                                             ":p, 'Изделие', 1, 150, 150)"));
    db::Statement sale(c,
                       QStringLiteral("insert into Sales(ProductID, Dt, Qty, SalePrice, PayType, CustomerID, "
                                      "SaleDocID) values(:p, :dt, 1, 150, :pt, :c, :d)"));
    db::Statement fifo(c, QStringLiteral("insert into SalesCostFIFO(SaleID, BatchID, QtyFromBatch, "
                                         "BatchUnitCost) values(:s, :b, 1, 60)"));
    db::Statement payDoc(c, QStringLiteral("insert into PaymentDocs(DocNo, DocDate, CustomerID, "
                                           "CustomerNameSnapshot, Amount, CreatedAt, CreatedBy) values(:no, "
                                           ":dt, :c, 'Покупатель', 200, :dt, 'admin')"));
    db::Statement pay(c, QStringLiteral("insert into CustomerPayments(CustomerID, Dt, Amount, PaymentDocID) "
                                        "values(:c, :dt, 200, :d)"));
    db::Statement salDoc(c, QStringLiteral("insert into SalaryDocs(DocNo, DocDate, EmployeeID, "
                                           "EmployeeNameSnapshot, Amount, CreatedAt, CreatedBy) values(:no, "
                                           ":dt, :e, 'Сотрудник', 25000, :dt, 'admin')"));
    db::Statement sal(c, QStringLiteral("insert into Salaries(EmployeeID, Dt, Amount, SalaryDocID) "
                                        "values(:e, :dt, 25000, :d)"));
    db::Statement log(c,
                      QStringLiteral("insert into ActionLog(UserID, Login, RoleCode, ActionType, Section, "
                                     "EntityName, EntityID, Details, CreatedAt) values(1, 'admin', 'admin', "
                                     ":a, 'documents', :no, :d, 'Документ сохранён', :dt)"));
    // Writes the log row of a saved document, stamped at noon of its day. This is an insert too
    // and moves the connection's last row id, so callers take the document's id into a variable
    // beforehand.
    auto logDoc = [&](const char* action, const QString& no, qint64 id, const QString& dt) {
        log.reset();
        log.bindText(":a", QString::fromLatin1(action)).bindText(":no", no).bindInt(":d", id);
        log.bindText(":dt", dt + QStringLiteral(" 12:00:00")).exec();
    };

    const QDate start(2020, 1, 1);
    qint64 lastBatch = 0;
    // Years are counted as 365 days, leap days ignored: one year from 2020-01-01 ends on
    // 2020-12-30, five years end on 2024-12-29.
    for (int d = 0; d < 365 * shape.years; ++d) {
        const QDate day = start.addDays(d);
        const QString dt = day.toString(QStringLiteral("yyyy-MM-dd"));
        const QString ymd = day.toString(QStringLiteral("yyyyMMdd"));
        // Builds numbers such as "ЗК-20200101-001". The counter n restarts each day, and the date
        // in the middle keeps the numbers of different days apart.
        auto docNo = [&](const char* prefix, int n) {
            return QString::fromUtf8(prefix) + ymd + QLatin1Char('-') +
                   QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
        };

        purDoc.reset();
        purDoc.bindText(":no", docNo("ЗК-", 1)).bindText(":dt", dt).exec();
        // Read before the lines are inserted, since each of them replaces the last row id. The
        // same pattern is used for the other documents below.
        const qint64 pd = c.lastInsertRowId();
        for (int l = 1; l <= 50; ++l) {
            // Drawn once and bound to both the document line and the movement row, so the two name
            // the same ingredient. The same ingredient may come up on several lines.
            const int ingredient = rnd(cat.ingredients) + 1;
            purItem.reset();
            purItem.bindInt(":d", pd).bindInt(":l", l).bindInt(":i", ingredient).exec();
            pur.reset();
            pur.bindInt(":i", ingredient).bindText(":dt", dt).bindInt(":d", pd).exec();
        }
        logDoc("purchase_create", docNo("ЗК-", 1), pd, dt);

        prodDoc.reset();
        prodDoc.bindText(":no", docNo("ПВ-", 1)).bindText(":dt", dt).exec();
        const qint64 prd = c.lastInsertRowId();
        for (int l = 1; l <= 15; ++l) {
            const int product = rnd(cat.products) + 1;
            prodItem.reset();
            prodItem.bindInt(":d", prd).bindInt(":l", l).bindInt(":p", product).exec();
            batch.reset();
            batch.bindInt(":p", product).bindText(":dt", dt).bindInt(":d", prd).exec();
            // After the loop this is the id of the day's fifteenth batch. Production is therefore
            // written before the sales, which count back from it.
            lastBatch = c.lastInsertRowId();
        }
        logDoc("production_create", docNo("ПВ-", 1), prd, dt);

        for (int s = 1; s <= 40; ++s) {
            const int customer = rnd(customers) + 1;
            // Sales 4, 8, … 40 are on credit, so 10 of the day's 40; the document and its two
            // movement rows share the value.
            const QString payType = s % 4 == 0 ? QStringLiteral("credit") : QStringLiteral("cash");
            saleDoc.reset();
            saleDoc.bindText(":no", docNo("ПР-", s)).bindText(":dt", dt).bindInt(":c", customer);
            saleDoc.bindText(":pt", payType).exec();
            const qint64 sd = c.lastInsertRowId();
            for (int l = 1; l <= 2; ++l) {
                const int product = rnd(cat.products) + 1;
                saleItem.reset();
                saleItem.bindInt(":d", sd).bindInt(":l", l).bindInt(":p", product).exec();
                sale.reset();
                sale.bindInt(":p", product).bindText(":dt", dt).bindText(":pt", payType);
                sale.bindInt(":c", customer).bindInt(":d", sd).exec();
                fifo.reset();
                // The last row id is still that of the Sales row just inserted, so nothing may be
                // inserted in between. The batch is one of the day's own 15: on the first day
                // lastBatch is 15, and subtracting 0 to 14 gives ids 1 to 15. Drawing from a wider
                // range than the batches made per day would reach below id 1 on that first day.
                fifo.bindInt(":s", c.lastInsertRowId()).bindInt(":b", lastBatch - rnd(15)).exec();
            }
            logDoc("sale_create", docNo("ПР-", s), sd, dt);
        }

        for (int p = 1; p <= 3; ++p) {
            const int customer = rnd(customers) + 1;
            payDoc.reset();
            payDoc.bindText(":no", docNo("ПЛ-", p)).bindText(":dt", dt).bindInt(":c", customer).exec();
            const qint64 pdoc = c.lastInsertRowId();
            pay.reset();
            pay.bindInt(":c", customer).bindText(":dt", dt).bindInt(":d", pdoc).exec();
            logDoc("payment_create", docNo("ПЛ-", p), pdoc, dt);
        }

        // Two paydays a month at 12 documents each make 288 salary documents in a one-year shop.
        if (day.day() == 10 || day.day() == 25) {
            for (int e = 1; e <= employees; ++e) {
                salDoc.reset();
                salDoc.bindText(":no", docNo("ЗП-", e)).bindText(":dt", dt).bindInt(":e", e).exec();
                const qint64 sdoc = c.lastInsertRowId();
                sal.reset();
                sal.bindInt(":e", e).bindText(":dt", dt).bindInt(":d", sdoc).exec();
                logDoc("salary_create", docNo("ЗП-", e), sdoc, dt);
            }
        }
    }
    tr.commit();
}

// The application data folder (PUBLIC) of a built shop; the database is built on first use.
inline QString shopFolder(const ShopShape& shape) {
    // A static inside an inline function is a single object for the whole program, so benchmarks
    // in different source files share the built shops. The folders are deleted when the map is
    // destroyed at exit.
    static std::map<std::pair<int, bool>, std::unique_ptr<QTemporaryDir>> built;
    // Indexing adds an empty pointer for a shape seen for the first time, and that null is what
    // marks the shop as not built yet.
    auto& dir = built[{shape.years, shape.largeCatalog}];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        // Set before the data module is created, so that the module makes its database in the new
        // folder. The module lives only inside this block and is gone before a caller opens its
        // own.
        qputenv("PUBLIC", dir->path().toUtf8());
        TDataModule1 dm;
        dm.DataModuleCreate();
        fillShop(dm.FDConnection1, shape);
    }
    // Repeated for a shop that was already built, because building or requesting another shape in
    // the meantime has pointed PUBLIC elsewhere. Several benchmarks ignore the returned path and
    // depend on this variable alone.
    qputenv("PUBLIC", dir->path().toUtf8());
    return dir->path();
}

} // namespace bench

#include "ShopGenerator.h"

#include "access/uAuth.h"
#include "data/Fifo.h"
#include "data/Sqlite.h"
#include "data/uDM.h"
#include "documents/ProductionPosting.h"
#include "documents/PurchasePosting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace bench {

namespace {

const QDate kStart(2021, 1, 4); // a Monday

const char* const kProductNames[] = {"Торт «Наполеон»",
                                     "Торт «Медовик»",
                                     "Торт «Прага»",
                                     "Торт «Птичье молоко»",
                                     "Торт «Красный бархат»",
                                     "Торт «Муравейник»",
                                     "Торт «Сметанник»",
                                     "Чизкейк классический",
                                     "Эклер ванильный",
                                     "Эклер шоколадный",
                                     "Профитроли",
                                     "Корзиночка с кремом",
                                     "Пирожное «Картошка»",
                                     "Пирожное «Буше»",
                                     "Безе",
                                     "Макарон",
                                     "Рулет бисквитный",
                                     "Рулет маковый",
                                     "Штрудель яблочный",
                                     "Круассан",
                                     "Слойка с вишней",
                                     "Ватрушка",
                                     "Кекс с изюмом",
                                     "Маффин черничный",
                                     "Брауни",
                                     "Тирамису",
                                     "Панна-котта",
                                     "Зефир",
                                     "Пастила",
                                     "Трубочка со сливками",
                                     "Шарлотка",
                                     "Пирог с капустой",
                                     "Пирог с ягодами",
                                     "Печенье овсяное",
                                     "Печенье песочное",
                                     "Пряник тульский",
                                     "Медовое пирожное",
                                     "Бисквит «Шифон»",
                                     "Меренговый рулет",
                                     "Кольцо творожное"};

struct Unit {
    const char* name;
    double minPrice, maxPrice; // per base unit
    double minUse, maxUse;     // per piece of a product
};
const Unit kUnits[] = {{"кг", 40, 900, 0.02, 0.3},
                       {"л", 60, 400, 0.02, 0.2},
                       {"шт", 5, 30, 1, 3},
                       {"гр", 0.05, 3, 2, 40},
                       {"мл", 0.1, 1.5, 5, 60}};

QString numberText(double v) {
    return QString::number(v, 'g', 12);
}

// Sale documents are not posted by the program yet: each sale is written here as its posting will write
// it, in one transaction per sale: header, lines, movement rows, product stock down, and every line costed
// by AllocateSaleFIFO. An uncovered rest stays open until a later production covers it.
void postSale(db::Connection& c, std::mt19937& rng, const QDate& day, const GeneratedShopShape& shape,
              const std::vector<double>& salePrice, int customers) {
    const QString docNo = NextDocNo(c, DocKind::Sale, day);
    const QString dt = StoredDateText(day);
    const bool credit = rng() % 5 == 0;
    const int customer = credit ? int(rng() % quint32(customers)) + 1 : 0;
    const int lines = int(rng() % 3) + 1;
    std::vector<std::pair<int, double>> chosen;
    while (int(chosen.size()) < lines) {
        const int p = int(rng() % quint32(shape.products)) + 1;
        if (std::none_of(chosen.begin(), chosen.end(), [p](const auto& x) { return x.first == p; }))
            chosen.emplace_back(p, double(rng() % 3 + 1));
    }
    double total = 0;
    for (const auto& [p, q] : chosen)
        total += q * salePrice[size_t(p)];

    db::Transaction tr(c);
    db::Statement doc(c,
                      QStringLiteral("insert into SaleDocs(DocNo, DocDate, CustomerID, CustomerNameSnapshot, "
                                     "PayType, TotalAmount, CreatedAt, CreatedBy, UpdatedAt, UpdatedBy) "
                                     "values(:no, :dt, :c, :cn, :pt, :t, :dt, 'admin', :dt, 'admin')"));
    doc.bindText(":no", docNo)
        .bindText(":dt", dt)
        .bindText(":pt", credit ? QStringLiteral("credit") : QStringLiteral("cash"))
        .bindDouble(":t", total);
    if (credit)
        doc.bindInt(":c", customer).bindText(":cn", QStringLiteral("Покупатель %1").arg(customer));
    doc.exec();
    const qint64 docId = c.lastInsertRowId();
    db::Statement item(c, QStringLiteral("insert into SaleDocItems(SaleDocID, LineNo, ProductID, "
                                         "ProductNameSnapshot, Qty, SalePrice, LineTotal) values(:d, :l, :p, "
                                         ":n, :q, :pr, :t)"));
    db::Statement sale(c,
                       QStringLiteral("insert into Sales(ProductID, Dt, Qty, SalePrice, PayType, CustomerID, "
                                      "SaleDocID) values(:p, :dt, :q, :pr, :pt, :c, :d)"));
    db::Statement stock(c, QStringLiteral("update Products set Stock = Stock - :q where ID = :p"));
    int lineNo = 0;
    for (const auto& [p, q] : chosen) {
        const double price = salePrice[size_t(p)];
        item.reset();
        item.bindInt(":d", docId).bindInt(":l", ++lineNo).bindInt(":p", p);
        item.bindText(":n", GeneratedProductName(p)).bindDouble(":q", q).bindDouble(":pr", price);
        item.bindDouble(":t", q * price).exec();
        sale.reset();
        sale.bindInt(":p", p).bindText(":dt", dt).bindDouble(":q", q).bindDouble(":pr", price);
        sale.bindText(":pt", credit ? QStringLiteral("credit") : QStringLiteral("cash")).bindInt(":d", docId);
        if (credit)
            sale.bindInt(":c", customer);
        sale.exec();
        AllocateSaleFIFO(c, c.lastInsertRowId(), p, q);
        stock.reset();
        stock.bindDouble(":q", q).bindInt(":p", p).exec();
    }
    tr.commit();
}

} // namespace

QString GeneratedProductName(int index) {
    const int n = int(sizeof kProductNames / sizeof kProductNames[0]);
    const QString base = QString::fromUtf8(kProductNames[(index - 1) % n]);
    return index <= n ? base : base + QStringLiteral(" %1").arg((index - 1) / n + 1);
}

QString GeneratedIngredientName(int index) {
    return QStringLiteral("Ингредиент %1").arg(index, 3, 10, QLatin1Char('0'));
}

QDate GeneratedShopEnd(const GeneratedShopShape& shape) {
    return kStart.addYears(shape.years);
}

void GenerateShop(const QString& publicFolder, const GeneratedShopShape& shape) {
    QElapsedTimer timer;
    timer.start();
    std::mt19937 rng(shape.seed);
    auto uniform = [&rng](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    const int customers = 150;

    qputenv("PUBLIC", publicFolder.toUtf8());
    SetCurrentUser(TAuthUser{1, "admin", "Администратор", "admin", "Администратор", false}, {"*"});
    TDataModule1 dm;
    dm.DataModuleCreate();
    db::Connection& c = dm.FDConnection1;
    // Only while the cache file is built: the content is the same, the disk is not flushed per document.
    // The benchmarks open their copies with the program's ordinary settings.
    c.exec(QStringLiteral("PRAGMA synchronous = OFF"));

    // The catalog is typed in once: written directly.
    std::vector<double> basePrice(size_t(shape.ingredients) + 1), dailyUse(size_t(shape.ingredients) + 1);
    std::vector<double> salePrice(size_t(shape.products) + 1);
    {
        db::Transaction tr(c);
        db::Statement ing(c, QStringLiteral("insert into Ingredients(ID, Name, BaseUnit, StockInBase, "
                                            "LastPurchasePrice) values(:id, :n, :u, 0, 0)"));
        std::vector<int> unitOf(size_t(shape.ingredients) + 1);
        for (int i = 1; i <= shape.ingredients; ++i) {
            const int r = int(rng() % 10);
            unitOf[size_t(i)] = r < 5 ? 0 : r < 6 ? 1 : r < 7 ? 2 : r < 9 ? 3 : 4;
            const Unit& u = kUnits[unitOf[size_t(i)]];
            basePrice[size_t(i)] = uniform(u.minPrice, u.maxPrice);
            ing.reset();
            ing.bindInt(":id", i)
                .bindText(":n", GeneratedIngredientName(i))
                .bindText(":u", QString::fromUtf8(u.name))
                .exec();
        }
        db::Statement prod(
            c, QStringLiteral("insert into Products(ID, Name, SalePrice, Stock) values(:id, :n, :p, 0)"));
        db::Statement line(c, QStringLiteral("insert into RecipeItems(ProductID, IngredientID, QtyInBase) "
                                             "values(:p, :i, :q)"));
        // About the pieces of each product made per day: what the purchases are planned for.
        const double piecesPerDay = double(shape.salesPerDay) * 2 * 2 / shape.products;
        for (int p = 1; p <= shape.products; ++p) {
            salePrice[size_t(p)] = std::round(uniform(60, 1500) / 10) * 10;
            prod.reset();
            prod.bindInt(":id", p)
                .bindText(":n", GeneratedProductName(p))
                .bindDouble(":p", salePrice[size_t(p)])
                .exec();
            std::vector<int> used;
            const int n = 4 + int(rng() % 5);
            while (int(used.size()) < n) {
                const int i = int(rng() % quint32(shape.ingredients)) + 1;
                if (std::find(used.begin(), used.end(), i) != used.end())
                    continue;
                used.push_back(i);
                const Unit& u = kUnits[unitOf[size_t(i)]];
                double q = uniform(u.minUse, u.maxUse);
                q = unitOf[size_t(i)] == 2 ? std::round(q) : std::round(q * 1000) / 1000;
                dailyUse[size_t(i)] += q * piecesPerDay;
                line.reset();
                line.bindInt(":p", p).bindInt(":i", i).bindDouble(":q", q).exec();
            }
        }
        db::Statement cst(c, QStringLiteral("insert into Customers(Name, Phone) values(:n, :ph)"));
        for (int i = 1; i <= customers; ++i) {
            cst.reset();
            cst.bindText(":n", QStringLiteral("Покупатель %1").arg(i))
                .bindText(":ph", QStringLiteral("+7 900 %1").arg(1000000 + i))
                .exec();
        }
        tr.commit();
    }
    dm.qryIngredients.refresh();
    dm.qryProducts.refresh();

    const QDate end = GeneratedShopEnd(shape);
    for (QDate day = kStart; day < end; day = day.addDays(1)) {
        const int dow = day.dayOfWeek();
        // Purchases on Monday and Thursday: what falls below five days of use is bought up to twelve.
        if (dow == 1 || dow == 4) {
            const std::vector<TPurchaseIngredient> ingredients = LoadPurchaseIngredients(c);
            TPurchaseDocument doc;
            doc.DocDate = day;
            doc.SupplierName = QStringLiteral("Поставщик %1").arg(int(rng() % 6) + 1);
            doc.ReceiverName = QStringLiteral("Кондитерский цех");
            doc.AutoFillReceiver = false;
            db::Statement st(c, QStringLiteral("select StockInBase from Ingredients where ID = :id"));
            const double years = kStart.daysTo(day) / 365.0;
            for (const TPurchaseIngredient& i : ingredients) {
                const double use = dailyUse[size_t(i.ID)];
                if (use <= 0)
                    continue;
                st.reset();
                st.bindInt(":id", i.ID);
                const double stock = st.next() ? st.getDouble(0) : 0;
                if (stock >= use * 5)
                    continue;
                const double qty = std::ceil(use * 12 - stock);
                // Prices creep up by about 8% a year and vary by supplier.
                const double price =
                    std::round(basePrice[size_t(i.ID)] * (1 + 0.08 * years) * uniform(0.95, 1.05) * 100) /
                    100;
                TPurchaseRow row{i.DisplayText(), i.ID, numberText(qty), numberText(price), QString()};
                if (rng() % 4 == 0) // some lines are typed as a sum
                    std::swap(row.Price, row.Sum), row.Sum = numberText(std::round(qty * price * 100) / 100);
                doc.Rows.push_back(row);
            }
            if (!doc.Rows.empty())
                SavePurchase(dm, doc, PurchaseItemRefs(ingredients));
        }
        // Production from Monday to Saturday: the products with the least stock, up to a dozen and a half.
        if (dow != 7) {
            std::vector<std::pair<double, int>> stocks;
            db::Statement st(c, QStringLiteral("select ID, Stock from Products order by ID"));
            while (st.next())
                stocks.emplace_back(st.getDouble(1), int(st.getInt(0)));
            std::stable_sort(stocks.begin(), stocks.end());
            std::vector<TProdGridRow> rows;
            for (int k = 0; k < shape.productsPerRun && k < int(stocks.size()); ++k) {
                const double qty = std::max(6.0, std::ceil(18 - stocks[size_t(k)].first) + double(rng() % 4));
                rows.push_back({GeneratedProductName(stocks[size_t(k)].second), numberText(qty),
                                stocks[size_t(k)].second});
            }
            const TProductionPlan plan = ValidateProduction(c, rows);
            FinishProduction(dm, PostProduction(c, day, plan.Lines));
        }
        for (int s = 0; s < shape.salesPerDay; ++s)
            postSale(c, rng, day, shape, salePrice, customers);
    }
    c.exec(QStringLiteral("ANALYZE"));
    ClearCurrentUser();
    fprintf(stderr, "generated a %d-year shop in %.1f s\n", shape.years, timer.elapsed() / 1000.0);
}

QString GeneratedShopFolder(const GeneratedShopShape& shape) {
    const QByteArray env = qgetenv("BENCH_SHOP_CACHE");
    const QString cache = env.isEmpty() ? QDir::tempPath() + QStringLiteral("/crumbel-bench-shops")
                                        : QString::fromLocal8Bit(env);
    const QString folder =
        cache +
        QStringLiteral("/shop-v%1-s%2-%3y").arg(kShopGeneratorVersion).arg(shape.seed).arg(shape.years);
    if (QFileInfo::exists(folder))
        return folder;
    QDir().mkpath(cache);
    // Built aside and renamed, so that an interrupted run leaves no half-built shop behind.
    QTemporaryDir work(cache + QStringLiteral("/building-XXXXXX"));
    GenerateShop(work.path(), shape);
    if (!QDir().rename(work.path(), folder))
        throw std::runtime_error("cannot move the generated shop into the cache");
    work.setAutoRemove(false);
    return folder;
}

} // namespace bench

#include "ShopGenerator.h"

#include "access/uAuth.h"
#include "common/AppError.h"
#include "common/AppMessages.h"
#include "common/Clock.h"
#include "data/Sqlite.h"
#include "data/uDM.h"
#include "documents/PaymentPosting.h"
#include "documents/ProductionPosting.h"
#include "documents/PurchasePosting.h"
#include "documents/ReturnPosting.h"
#include "documents/SalaryPosting.h"
#include "documents/SalePosting.h"
#include "documents/WriteOffPosting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <random>
#include <sqlite3.h>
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

// Typed as a user types it: a decimal comma.
QString typedNumber(double v) {
    return numberText(v).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The shop's own time. The program reads "now" from Clock and SQLite from its file system layer
// (datetime('now') of the document stamps): a layer over the default one that answers with this clock is
// made the default while the shop is built, so both run through the generated days.
class ShopClock {
public:
    ShopClock() : m_base(sqlite3_vfs_find(nullptr)) {
        m_vfs = *m_base;
        m_vfs.zName = "crumbel-shop-clock";
        m_vfs.xCurrentTime = &currentTime;
        m_vfs.xCurrentTimeInt64 = &currentTimeInt64;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~ShopClock() {
        sqlite3_vfs_register(m_base, 1);
        sqlite3_vfs_unregister(&m_vfs);
        Clock::setFixed(QDateTime());
    }
    ShopClock(const ShopClock&) = delete;
    ShopClock& operator=(const ShopClock&) = delete;

    void set(const QDateTime& local) {
        Clock::setFixed(local);
        s_msSinceEpoch = local.toMSecsSinceEpoch();
    }

private:
    // Milliseconds of the Julian day number at the Unix epoch, as SQLite counts them.
    static constexpr sqlite3_int64 kUnixEpochMs = 24405875LL * 8640000LL;
    static int currentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
        *now = kUnixEpochMs + s_msSinceEpoch;
        return SQLITE_OK;
    }
    static int currentTime(sqlite3_vfs*, double* now) {
        *now = double(kUnixEpochMs + s_msSinceEpoch) / 86400000.0;
        return SQLITE_OK;
    }
    static inline sqlite3_int64 s_msSinceEpoch = 0;
    sqlite3_vfs* m_base;
    sqlite3_vfs m_vfs{};
};

// The answers of the person at the counter: whether the order is paid, and what a return does.
class CounterAnswers : public DialogPresenter {
public:
    CounterAnswers() : m_previous(dialogPresenter()) { setDialogPresenter(this); }
    ~CounterAnswers() override { setDialogPresenter(m_previous); }
    CounterAnswers(const CounterAnswers&) = delete;
    CounterAnswers& operator=(const CounterAnswers&) = delete;

    MsgAnswer paid = MsgAnswer::Yes;      // "Данный заказ оплачен?"
    MsgAnswer returnMode = MsgAnswer::No; // "Списать" (Yes) or "На склад" (No)
    MsgAnswer present(const MessageRequest& r) override {
        if (r.variant == MessageRequest::Variant::Choice)
            return returnMode;
        return r.question ? paid : MsgAnswer::OK;
    }

private:
    DialogPresenter* m_previous;
};

// A sale of the last days: what returns and corrections pick from.
struct RecentSale {
    qint64 docId;
    QDate day;
    qint64 customer;
    std::vector<std::pair<int, double>> lines; // product, quantity
};

class Generator {
public:
    Generator(const GeneratedShopShape& shape) : m_shape(shape), m_rng(shape.seed) {}

    void run() {
        QElapsedTimer timer;
        timer.start();
        SetCurrentUser(TAuthUser{1, "admin", "Администратор", "admin", "Администратор", false}, {"*"});
        m_clock.set(QDateTime(kStart.addDays(-1), QTime(18, 0)));
        TDataModule1 dm;
        m_dm = &dm;
        dm.DataModuleCreate();
        db::Connection& c = dm.FDConnection1;
        // Only while the cache file is built: the content is the same, the disk is not flushed per document.
        // The benchmarks open their copies with the program's ordinary settings.
        c.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        c.exec(QStringLiteral("PRAGMA journal_mode = MEMORY"));
        c.exec(QStringLiteral("PRAGMA cache_size = -262144"));
        // Nobody looks at the catalog lists while the shop is built: their refreshes after each save are left
        // out (the purchase window reads units from the ingredient list, which stays open).
        for (Dataset* ds : {&dm.qryCustomersDebt, &dm.qryAdminBalance, &dm.qryPurchases, &dm.qryRecipeItems,
                            &dm.qryCustomers, &dm.qrySalaries, &dm.qryEmployees, &dm.qryProducts})
            ds->close();

        writeCatalog(c);
        m_products = LoadSaleProducts(c);
        m_ingredients = LoadPurchaseIngredients(c);
        m_productItems = LoadWriteOffItems(c, TWriteOffKind::Product);
        m_ingredientItems = LoadWriteOffItems(c, TWriteOffKind::Ingredient);

        CounterAnswers answers;
        m_answers = &answers;
        const QDate end = GeneratedShopEnd(m_shape);
        const qint64 totalDays = kStart.daysTo(end);
        for (QDate day = kStart; day < end; day = day.addDays(1)) {
            postDay(c, day);
            const qint64 done = kStart.daysTo(day) + 1;
            if (done % 91 == 0)
                fprintf(stderr, "  %lld of %lld days, %.0f s\n", done, totalDays, timer.elapsed() / 1000.0);
        }
        m_clock.set(QDateTime(end, QTime(7, 0)));
        c.exec(QStringLiteral("ANALYZE"));
        m_answers = nullptr;
        m_dm = nullptr;
        ClearCurrentUser();
        fprintf(stderr, "generated a shop of %lld days, %d sales a day, in %.1f s\n", totalDays,
                m_shape.salesPerDay, timer.elapsed() / 1000.0);
    }

private:
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_rng); }
    int pick(int n) { return int(m_rng() % quint32(n)); }

    // Documents of a day are spread from 08:00 on, one step apart.
    void nextMoment(const QDate& day) {
        const int step = std::max(1, 12 * 3600 / (m_shape.salesPerDay + 20));
        m_clock.set(QDateTime(day, QTime(8, 0)).addSecs(qint64(m_moment++) * step));
    }

    double piecesPerProductPerDay() const { return double(m_shape.salesPerDay) * 2 * 2 / m_shape.products; }

    // The catalog is typed in once: written directly, with the dataset audit left out.
    void writeCatalog(db::Connection& c) {
        const int ingredients = m_shape.ingredients;
        m_basePrice.assign(size_t(ingredients) + 1, 0);
        m_dailyUse.assign(size_t(ingredients) + 1, 0);
        m_salePrice.assign(size_t(m_shape.products) + 1, 0);
        db::Transaction tr(c);
        db::Statement ing(c, QStringLiteral("insert into Ingredients(ID, Name, BaseUnit, StockInBase, "
                                            "LastPurchasePrice) values(:id, :n, :u, 0, 0)"));
        std::vector<int> unitOf(size_t(ingredients) + 1);
        for (int i = 1; i <= ingredients; ++i) {
            const int r = pick(10);
            unitOf[size_t(i)] = r < 5 ? 0 : r < 6 ? 1 : r < 7 ? 2 : r < 9 ? 3 : 4;
            const Unit& u = kUnits[unitOf[size_t(i)]];
            m_basePrice[size_t(i)] = uniform(u.minPrice, u.maxPrice);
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
        for (int p = 1; p <= m_shape.products; ++p) {
            m_salePrice[size_t(p)] = std::round(uniform(60, 1500) / 10) * 10;
            prod.reset();
            prod.bindInt(":id", p)
                .bindText(":n", GeneratedProductName(p))
                .bindDouble(":p", m_salePrice[size_t(p)])
                .exec();
            std::vector<int> used;
            const int n = 4 + pick(5);
            while (int(used.size()) < n) {
                const int i = pick(ingredients) + 1;
                if (std::find(used.begin(), used.end(), i) != used.end())
                    continue;
                used.push_back(i);
                const Unit& u = kUnits[unitOf[size_t(i)]];
                double q = uniform(u.minUse, u.maxUse);
                q = unitOf[size_t(i)] == 2 ? std::round(q) : std::round(q * 1000) / 1000;
                m_dailyUse[size_t(i)] += q * piecesPerProductPerDay();
                line.reset();
                line.bindInt(":p", p).bindInt(":i", i).bindDouble(":q", q).exec();
            }
        }
        db::Statement cst(c, QStringLiteral("insert into Customers(ID, Name, Phone) values(:id, :n, :ph)"));
        for (int i = 1; i <= m_shape.customers; ++i) {
            cst.reset();
            cst.bindInt(":id", i).bindText(":n", GeneratedCustomerName(i));
            if (i > 1)
                cst.bindText(":ph", QStringLiteral("+7 900 %1").arg(1000000 + i));
            cst.exec();
        }
        db::Statement emp(c, QStringLiteral("insert into Employees(ID, FullName) values(:id, :n)"));
        for (int e = 1; e <= m_shape.employees; ++e) {
            emp.reset();
            emp.bindInt(":id", e).bindText(":n", GeneratedEmployeeName(e)).exec();
        }
        tr.commit();
        m_dm->qryIngredients.refresh();
    }

    void postDay(db::Connection& c, const QDate& day) {
        m_moment = 0;
        const int dow = day.dayOfWeek();
        while (!m_recent.empty() && m_recent.front().day.daysTo(day) > 10)
            m_recent.pop_front();
        if (dow == 1 || dow == 4)
            postPurchase(c, day);
        if (day.day() == 1)
            correctPurchase(c);
        if (dow != 7)
            postProduction(c, day);
        const int returns = std::max(1, m_shape.salesPerDay / 100);
        // About as many payments as credit sales: debts stay at a few purchases.
        const int payments = std::max(1, m_shape.salesPerDay * 7 / 50);
        for (int s = 0; s < m_shape.salesPerDay; ++s) {
            postSale(day);
            // Returns and payments come in during the day, between sales.
            if ((s + 1) % std::max(1, m_shape.salesPerDay / returns) == 0)
                postReturn(day);
            if ((s + 1) % std::max(1, m_shape.salesPerDay / payments) == 0)
                postPayment(c, day);
        }
        if (dow == 3)
            correctSale(day);
        if (day.day() == 15)
            correctPayment(c);
        if (dow == 6)
            postIngredientWriteOff(c, day);
        if (dow == 7)
            postProductWriteOff(c, day);
        if (day.day() == 10 || day.day() == 25)
            paySalaries(day);
    }

    // Purchases on Monday and Thursday: what falls below five days of use is bought up to twelve.
    void postPurchase(db::Connection& c, const QDate& day) {
        nextMoment(day);
        TPurchaseDocument doc;
        doc.DocDate = day;
        doc.SupplierName = QStringLiteral("Поставщик %1").arg(pick(6) + 1);
        doc.ReceiverName = QStringLiteral("Кондитерский цех");
        doc.AutoFillReceiver = false;
        db::Statement st(c, QStringLiteral("select StockInBase from Ingredients where ID = :id"));
        const double years = kStart.daysTo(day) / 365.0;
        for (const TPurchaseIngredient& i : m_ingredients) {
            const double use = m_dailyUse[size_t(i.ID)];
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
                std::round(m_basePrice[size_t(i.ID)] * (1 + 0.08 * years) * uniform(0.95, 1.05) * 100) / 100;
            TPurchaseRow row{i.DisplayText(), i.ID, typedNumber(qty), typedNumber(price), QString()};
            if (pick(4) == 0) // some lines are typed as a sum
                row.Price.clear(), row.Sum = typedNumber(std::round(qty * price * 100) / 100);
            doc.Rows.push_back(row);
        }
        if (doc.Rows.empty())
            return;
        const TPurchaseSaveResult saved = SavePurchase(*m_dm, doc, PurchaseItemRefs(m_ingredients));
        m_lastPurchase = saved.DocID;
    }

    // On the first of the month the latest purchase is corrected: a price the supplier changed on the
    // invoice.
    void correctPurchase(db::Connection& c) {
        if (m_lastPurchase == 0)
            return;
        TPurchaseDocument doc = LoadPurchaseDocument(c, m_lastPurchase);
        nextMoment(doc.DocDate.addDays(1));
        if (doc.Rows.empty())
            return;
        TPurchaseRow& row = doc.Rows[size_t(pick(int(doc.Rows.size())))];
        const auto price = TryParseDecimal(row.Price);
        if (!price)
            return;
        row.Price = typedNumber(std::round(*price * 1.02 * 100) / 100);
        row.Sum.clear();
        SavePurchase(*m_dm, doc, PurchaseItemRefs(m_ingredients));
    }

    // Production from Monday to Saturday: the products with the least stock, enough for three and a half
    // days of sales.
    void postProduction(db::Connection& c, const QDate& day) {
        nextMoment(day);
        std::vector<std::pair<double, int>> stocks;
        db::Statement st(c, QStringLiteral("select ID, Stock from Products order by ID"));
        while (st.next())
            stocks.emplace_back(st.getDouble(1), int(st.getInt(0)));
        std::stable_sort(stocks.begin(), stocks.end());
        const double target = std::ceil(piecesPerProductPerDay() * 3.6);
        std::vector<TProdGridRow> rows;
        for (int k = 0; k < m_shape.productsPerRun && k < int(stocks.size()); ++k) {
            const double qty = std::max(6.0, std::ceil(target - stocks[size_t(k)].first) + double(pick(4)));
            rows.push_back(
                {GeneratedProductName(stocks[size_t(k)].second), numberText(qty), stocks[size_t(k)].second});
        }
        const TProductionPlan plan = ValidateProduction(c, rows);
        FinishProduction(*m_dm, PostProduction(c, day, plan.Lines));
    }

    qint64 regularCustomer() { return 2 + pick(m_shape.customers - 1); }

    // A sale at the counter: one to three products, mostly paid in cash by a walk-in customer, one in five
    // on credit by a regular.
    void postSale(const QDate& day) {
        nextMoment(day);
        const bool credit = pick(5) == 0;
        const qint64 customer = credit || pick(10) >= 7 ? regularCustomer() : 1;
        TSaleDocument doc;
        doc.DocDate = day;
        doc.CustomerChosen = true;
        doc.CustomerID = customer;
        doc.CustomerName = GeneratedCustomerName(int(customer));
        RecentSale recent{0, day, customer, {}};
        const int lines = pick(3) + 1;
        while (int(recent.lines.size()) < lines) {
            const int p = pick(m_shape.products) + 1;
            if (std::none_of(recent.lines.begin(), recent.lines.end(),
                             [p](const auto& x) { return x.first == p; }))
                recent.lines.emplace_back(p, double(pick(3) + 1));
        }
        for (const auto& [p, q] : recent.lines)
            doc.Rows.push_back({GeneratedProductName(p), p, numberText(q), QString(), QString()});
        m_answers->paid = credit ? MsgAnswer::No : MsgAnswer::Yes;
        const auto saved = SaveSale(*m_dm, doc, m_products);
        recent.docId = saved->Posted.DocID;
        m_recent.push_back(std::move(recent));
    }

    // A customer brings back one piece of something bought in the last days: written off or put back.
    void postReturn(const QDate& day) {
        if (m_recent.empty())
            return;
        nextMoment(day);
        const RecentSale& sale = m_recent[size_t(pick(int(m_recent.size())))];
        const auto& [product, qty] = sale.lines[size_t(pick(int(sale.lines.size())))];
        TSaleDocument doc;
        doc.DocDate = day;
        doc.CustomerChosen = true;
        doc.CustomerID = sale.customer;
        doc.CustomerName = GeneratedCustomerName(int(sale.customer));
        doc.Rows.push_back({GeneratedProductName(product), product, QStringLiteral("1"),
                            DisplayNumber(m_salePrice[size_t(product)]), QString()});
        m_answers->returnMode = pick(3) == 0 ? MsgAnswer::Yes : MsgAnswer::No;
        ReturnFromSale(*m_dm, doc, m_products); // nothing when everything bought was returned already
    }

    // A regular customer in debt pays all of it, or about half.
    void postPayment(db::Connection& c, const QDate& day) {
        std::vector<std::pair<qint64, double>> debtors;
        db::Statement st(
            c, QStringLiteral("select ID, Balance from Customers where Balance < -0.005 and ID > 1"));
        while (st.next())
            debtors.emplace_back(st.getInt(0), -st.getDouble(1));
        if (debtors.empty())
            return;
        nextMoment(day);
        const auto& [customer, debt] = debtors[size_t(pick(int(debtors.size())))];
        const double amount = pick(10) < 7 ? debt : std::max(0.01, std::round(debt / 2 / 100) * 100);
        TPaymentInput in;
        in.CustomerID = customer;
        in.CustomerName = GeneratedCustomerName(int(customer));
        in.DocDate = day;
        in.AmountText = typedNumber(amount);
        m_lastPayment = SavePayment(*m_dm, in).DocID;
    }

    // On the 15th the latest payment is corrected: the cashier typed a little too much.
    void correctPayment(db::Connection& c) {
        if (m_lastPayment == 0)
            return;
        const TPaymentDocument stored = LoadPaymentDocument(c, m_lastPayment);
        nextMoment(stored.DocDate.addDays(1));
        TPaymentInput in;
        in.DocID = stored.ID;
        in.CustomerID = stored.CustomerID;
        in.CustomerName = stored.CustomerName;
        in.DocDate = stored.DocDate;
        in.AmountText = typedNumber(std::max(0.01, stored.Amount - 10));
        SavePayment(*m_dm, in);
    }

    // On Wednesdays one sale of the day is corrected: one more piece of its first line. A sale with a
    // return is refused by the program and left alone.
    void correctSale(const QDate& day) {
        if (m_recent.empty())
            return;
        nextMoment(day);
        try {
            TSaleDocument doc = LoadSaleDocument(m_dm->FDConnection1, m_recent.back().docId);
            const auto qty = TryParseDecimal(doc.Rows.front().Qty);
            doc.Rows.front().Qty = numberText(*qty + 1);
            SaveSale(*m_dm, doc, m_products);
        } catch (const AppError&) {
        }
    }

    // On Saturdays a few ingredients are written off: spoilt or spilt.
    void postIngredientWriteOff(db::Connection& c, const QDate& day) {
        postWriteOff(c, day, TWriteOffKind::Ingredient, m_ingredientItems,
                     QStringLiteral("select ID, StockInBase from Ingredients where StockInBase > 0"));
    }

    // On Sundays what did not sell is written off.
    void postProductWriteOff(db::Connection& c, const QDate& day) {
        postWriteOff(c, day, TWriteOffKind::Product, m_productItems,
                     QStringLiteral("select ID, Stock from Products where Stock >= 1"));
    }

    void postWriteOff(db::Connection& c, const QDate& day, TWriteOffKind kind,
                      const std::vector<TWriteOffItem>& items, const QString& inStock) {
        std::vector<std::pair<qint64, double>> stock;
        db::Statement st(c, inStock);
        while (st.next())
            stock.emplace_back(st.getInt(0), st.getDouble(1));
        if (stock.empty())
            return;
        nextMoment(day);
        TWriteOffDocument doc;
        doc.DocDate = day;
        const int lines = std::min(int(stock.size()), pick(3) + 1);
        for (int k = 0; k < lines; ++k) {
            const auto& [id, have] = stock[size_t(pick(int(stock.size())))];
            if (std::any_of(doc.Rows.begin(), doc.Rows.end(),
                            [id = id](const TWriteOffRow& r) { return r.PickedID == id; }))
                continue;
            const double qty = kind == TWriteOffKind::Product
                                   ? std::min(have, double(pick(3) + 1))
                                   : std::round(have * uniform(0.01, 0.05) * 1000) / 1000;
            if (qty <= 0)
                continue;
            const auto item = std::find_if(items.begin(), items.end(),
                                           [id = id](const TWriteOffItem& i) { return i.ID == id; });
            doc.Rows.push_back({item->DisplayText(), id, typedNumber(qty)});
        }
        if (!doc.Rows.empty())
            SaveWriteOff(*m_dm, kind, doc, items);
    }

    // Twice a month every employee is paid; pay rises by about 8% a year.
    void paySalaries(const QDate& day) {
        const double years = kStart.daysTo(day) / 365.0;
        for (int e = 1; e <= m_shape.employees; ++e) {
            nextMoment(day);
            TSalaryInput in;
            in.EmployeeID = e;
            in.EmployeeName = GeneratedEmployeeName(e);
            in.DocDate = day;
            in.AmountText = numberText(std::round((18000 + 1500 * e) * (1 + 0.08 * int(years)) / 100) * 100);
            SaveSalary(*m_dm, in);
        }
    }

    GeneratedShopShape m_shape;
    std::mt19937 m_rng;
    ShopClock m_clock;
    TDataModule1* m_dm = nullptr;
    CounterAnswers* m_answers = nullptr;
    int m_moment = 0;
    std::vector<double> m_basePrice, m_dailyUse, m_salePrice;
    std::vector<TSaleProduct> m_products;
    std::vector<TPurchaseIngredient> m_ingredients;
    std::vector<TWriteOffItem> m_productItems, m_ingredientItems;
    std::deque<RecentSale> m_recent;
    qint64 m_lastPurchase = 0;
    qint64 m_lastPayment = 0;
};

} // namespace

GeneratedShopShape StandardShopShape(int years) {
    GeneratedShopShape s;
    s.years = years;
    return s;
}

GeneratedShopShape BusyShopShape(int years) {
    GeneratedShopShape s;
    s.years = years;
    s.products = 60;
    s.productsPerRun = 40;
    s.salesPerDay = 500;
    s.customers = 1000;
    s.employees = 20;
    return s;
}

GeneratedShopShape BenchShop(int index) {
    return index == 2 ? BusyShopShape(10) : StandardShopShape(index == 1 ? 5 : 1);
}

QString BenchShopLabel(int index) {
    return index == 2   ? QStringLiteral("busy 10y")
           : index == 1 ? QStringLiteral("standard 5y")
                        : QStringLiteral("standard 1y");
}

QString GeneratedProductName(int index) {
    const int n = int(sizeof kProductNames / sizeof kProductNames[0]);
    const QString base = QString::fromUtf8(kProductNames[(index - 1) % n]);
    return index <= n ? base : base + QStringLiteral(" %1").arg((index - 1) / n + 1);
}

QString GeneratedIngredientName(int index) {
    return QStringLiteral("Ингредиент %1").arg(index, 3, 10, QLatin1Char('0'));
}

QString GeneratedCustomerName(int index) {
    return index == 1 ? QStringLiteral("Розничный покупатель") : QStringLiteral("Покупатель %1").arg(index);
}

QString GeneratedEmployeeName(int index) {
    return QStringLiteral("Сотрудник %1").arg(index);
}

QDate GeneratedShopStart() {
    return kStart;
}

QDate GeneratedShopEnd(const GeneratedShopShape& shape) {
    return shape.days > 0 ? kStart.addDays(shape.days) : kStart.addYears(shape.years);
}

void GenerateShop(const QString& publicFolder, const GeneratedShopShape& shape) {
    qputenv("PUBLIC", publicFolder.toUtf8());
    Generator(shape).run();
}

QString GeneratedShopFolder(const GeneratedShopShape& shape) {
    const QByteArray env = qgetenv("BENCH_SHOP_CACHE");
    const QString cache = env.isEmpty() ? QDir::tempPath() + QStringLiteral("/crumbel-bench-shops")
                                        : QString::fromLocal8Bit(env);
    const QString span =
        shape.days > 0 ? QStringLiteral("%1d").arg(shape.days) : QStringLiteral("%1y").arg(shape.years);
    const QString folder = cache + QStringLiteral("/shop-v%1-s%2-%3-i%4-p%5-r%6-d%7-c%8-e%9")
                                       .arg(kShopGeneratorVersion)
                                       .arg(shape.seed)
                                       .arg(span)
                                       .arg(shape.ingredients)
                                       .arg(shape.products)
                                       .arg(shape.productsPerRun)
                                       .arg(shape.salesPerDay)
                                       .arg(shape.customers)
                                       .arg(shape.employees);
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

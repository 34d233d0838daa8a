/*
 * Builds a shop database by playing a shop's life day by day through the program's own
 * document-saving routines, and keeps finished shops in a cache folder. A shape gives the size,
 * the span and the seed. GeneratedShopFolder names a folder after the shape and returns it when it
 * exists; otherwise GenerateShop points PUBLIC at a work folder and runs Generator. That writes
 * the catalog directly, then posts purchases, production, sales and the rest in stock order, while
 * ShopClock supplies the time and CounterAnswers replies to the dialogs. The day methods share one
 * random sequence, so an added draw changes what follows it.
 */
#include "ShopGenerator.h"

#include "access/AdminPasswordSetting.h"
#include "access/uAuth.h"
#include "common/AppError.h"
#include "common/AppMessages.h"
#include "common/Clock.h"
#include "data/AppSettingsActions.h"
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
#include <QHash>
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

// Stocks start at zero, so the first day has to be a purchase day. On a Monday postDay buys
// ingredients before the first production and the first sale.
const QDate kStart(2021, 1, 4); // a Monday

// Forty base names; GeneratedProductName goes round them again with a number added when a shop has
// more products.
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
// The order matters: writeCatalog picks a unit by its index here and treats index 2, the piece, as
// whole numbers only.
const Unit kUnits[] = {{"кг", 40, 900, 0.02, 0.3},
                       {"л", 60, 400, 0.02, 0.2},
                       {"шт", 5, 30, 1, 3},
                       {"гр", 0.05, 3, 2, 40},
                       {"мл", 0.1, 1.5, 5, 60}};

// The demo workshop's catalog: real ingredients with their units and prices (roubles per base unit), products
// with their prices and recipes (base units per piece), regular customers, staff and suppliers.
struct DemoIngredient {
    const char* name;
    const char* unit;
    double price;
};
// An ingredient's ID is its position here plus one, and the recipes refer to it by its exact name.
const DemoIngredient kDemoIngredients[] = {
    {"Мука пшеничная высший сорт", "кг", 52},
    {"Сахар", "кг", 78},
    {"Сахарная пудра", "кг", 150},
    {"Масло сливочное 82,5%", "кг", 890},
    {"Яйцо куриное С0", "шт", 12},
    {"Молоко 3,2%", "л", 95},
    {"Сливки 33%", "л", 560},
    {"Сметана 20%", "кг", 290},
    {"Творог 9%", "кг", 420},
    {"Сыр сливочный", "кг", 980},
    {"Маскарпоне", "кг", 1350},
    {"Молоко сгущённое", "кг", 330},
    {"Мёд цветочный", "кг", 620},
    {"Какао-порошок", "кг", 870},
    {"Шоколад тёмный 70%", "кг", 1150},
    {"Крахмал кукурузный", "кг", 140},
    {"Разрыхлитель", "гр", 0.45},
    {"Ванилин", "гр", 1.2},
    {"Сода пищевая", "гр", 0.09},
    {"Орехи грецкие", "кг", 1050},
    {"Мак кондитерский", "кг", 480},
    {"Яблоки", "кг", 120},
    {"Черника замороженная", "кг", 880},
    {"Вишня замороженная", "кг", 430},
    {"Изюм", "кг", 390},
    {"Кофе молотый", "кг", 1600},
    {"Масло растительное", "л", 165},
    {"Дрожжи сухие", "гр", 1.6},
    {"Соль", "кг", 25},
    {"Краситель пищевой красный", "мл", 3.5},
    {"Печенье савоярди", "кг", 700},
};

struct DemoRecipeLine {
    const char* ingredient;
    double qty;
};
struct DemoProduct {
    const char* name;
    double price;
    std::vector<DemoRecipeLine> recipe;
};
// Built on the first call and kept for the rest of the process. A product's ID is its position
// plus one. Each recipe line must spell its ingredient exactly as kDemoIngredients does, or
// writeDemoCatalog throws.
const std::vector<DemoProduct>& demoProducts() {
    static const std::vector<DemoProduct> products = {
        {"Торт «Наполеон»",
         2300,
         {{"Мука пшеничная высший сорт", 0.4},
          {"Масло сливочное 82,5%", 0.3},
          {"Яйцо куриное С0", 4},
          {"Молоко 3,2%", 0.5},
          {"Сахар", 0.3},
          {"Крахмал кукурузный", 0.04},
          {"Ванилин", 2},
          {"Соль", 0.002}}},
        {"Торт «Медовик»",
         2100,
         {{"Мука пшеничная высший сорт", 0.45},
          {"Мёд цветочный", 0.12},
          {"Сахар", 0.3},
          {"Яйцо куриное С0", 4},
          {"Масло сливочное 82,5%", 0.1},
          {"Сметана 20%", 0.6},
          {"Сода пищевая", 5}}},
        {"Торт «Прага»",
         2400,
         {{"Мука пшеничная высший сорт", 0.18},
          {"Какао-порошок", 0.05},
          {"Сахар", 0.3},
          {"Яйцо куриное С0", 6},
          {"Масло сливочное 82,5%", 0.35},
          {"Молоко сгущённое", 0.3},
          {"Шоколад тёмный 70%", 0.1}}},
        {"Торт «Красный бархат»",
         2700,
         {{"Мука пшеничная высший сорт", 0.35},
          {"Какао-порошок", 0.01},
          {"Сахар", 0.3},
          {"Яйцо куриное С0", 3},
          {"Масло растительное", 0.2},
          {"Сыр сливочный", 0.5},
          {"Сахарная пудра", 0.15},
          {"Краситель пищевой красный", 8},
          {"Разрыхлитель", 10}}},
        {"Чизкейк «Нью-Йорк»",
         2500,
         {{"Сыр сливочный", 0.8},
          {"Сахар", 0.2},
          {"Яйцо куриное С0", 4},
          {"Сливки 33%", 0.2},
          {"Мука пшеничная высший сорт", 0.05},
          {"Масло сливочное 82,5%", 0.1},
          {"Ванилин", 2}}},
        {"Эклер ванильный",
         140,
         {{"Мука пшеничная высший сорт", 0.015},
          {"Масло сливочное 82,5%", 0.012},
          {"Яйцо куриное С0", 1},
          {"Молоко 3,2%", 0.04},
          {"Сахар", 0.01},
          {"Сливки 33%", 0.02},
          {"Ванилин", 0.5}}},
        {"Эклер шоколадный",
         150,
         {{"Мука пшеничная высший сорт", 0.015},
          {"Масло сливочное 82,5%", 0.012},
          {"Яйцо куриное С0", 1},
          {"Молоко 3,2%", 0.04},
          {"Сахар", 0.01},
          {"Шоколад тёмный 70%", 0.01}}},
        {"Профитроли, 6 шт",
         290,
         {{"Мука пшеничная высший сорт", 0.03},
          {"Масло сливочное 82,5%", 0.025},
          {"Яйцо куриное С0", 2},
          {"Сливки 33%", 0.06},
          {"Сахарная пудра", 0.01}}},
        {"Корзиночка с кремом",
         110,
         {{"Мука пшеничная высший сорт", 0.03},
          {"Масло сливочное 82,5%", 0.02},
          {"Сахар", 0.01},
          {"Яйцо куриное С0", 1},
          {"Сливки 33%", 0.02}}},
        {"Пирожное «Картошка»",
         90,
         {{"Печенье савоярди", 0.02},
          {"Какао-порошок", 0.005},
          {"Масло сливочное 82,5%", 0.012},
          {"Молоко сгущённое", 0.02},
          {"Орехи грецкие", 0.005}}},
        {"Безе", 60, {{"Яйцо куриное С0", 1}, {"Сахар", 0.04}}},
        {"Тирамису",
         340,
         {{"Маскарпоне", 0.08},
          {"Печенье савоярди", 0.03},
          {"Кофе молотый", 0.003},
          {"Яйцо куриное С0", 1},
          {"Сахар", 0.015},
          {"Какао-порошок", 0.002}}},
        {"Рулет маковый",
         520,
         {{"Мука пшеничная высший сорт", 0.25},
          {"Мак кондитерский", 0.12},
          {"Сахар", 0.08},
          {"Молоко 3,2%", 0.1},
          {"Масло сливочное 82,5%", 0.05},
          {"Яйцо куриное С0", 1},
          {"Дрожжи сухие", 4}}},
        {"Штрудель яблочный",
         560,
         {{"Мука пшеничная высший сорт", 0.2},
          {"Яблоки", 0.5},
          {"Масло сливочное 82,5%", 0.08},
          {"Сахар", 0.06},
          {"Изюм", 0.04},
          {"Орехи грецкие", 0.03}}},
        {"Круассан",
         120,
         {{"Мука пшеничная высший сорт", 0.05},
          {"Масло сливочное 82,5%", 0.03},
          {"Молоко 3,2%", 0.02},
          {"Сахар", 0.005},
          {"Дрожжи сухие", 1}}},
        {"Маффин черничный",
         130,
         {{"Мука пшеничная высший сорт", 0.04},
          {"Сахар", 0.025},
          {"Масло сливочное 82,5%", 0.015},
          {"Яйцо куриное С0", 1},
          {"Черника замороженная", 0.02},
          {"Разрыхлитель", 2}}},
        {"Брауни",
         150,
         {{"Шоколад тёмный 70%", 0.03},
          {"Масло сливочное 82,5%", 0.02},
          {"Сахар", 0.025},
          {"Яйцо куриное С0", 1},
          {"Мука пшеничная высший сорт", 0.012},
          {"Орехи грецкие", 0.01}}},
        {"Ватрушка с творогом",
         85,
         {{"Мука пшеничная высший сорт", 0.05},
          {"Творог 9%", 0.05},
          {"Сахар", 0.01},
          {"Яйцо куриное С0", 1},
          {"Дрожжи сухие", 1},
          {"Молоко 3,2%", 0.02}}},
        {"Трубочка со сливками",
         100,
         {{"Мука пшеничная высший сорт", 0.03},
          {"Масло сливочное 82,5%", 0.02},
          {"Сливки 33%", 0.03},
          {"Сахарная пудра", 0.01}}},
        {"Пирог с вишней",
         690,
         {{"Мука пшеничная высший сорт", 0.3},
          {"Вишня замороженная", 0.35},
          {"Масло сливочное 82,5%", 0.12},
          {"Сахар", 0.12},
          {"Яйцо куриное С0", 2},
          {"Крахмал кукурузный", 0.02}}},
    };
    return products;
}

struct DemoPerson {
    const char* name;
    const char* phone;
    const char* comment;
};
// The first entry becomes customer 1, the walk-in buyer: postSale gives that customer no credit
// and postPayment skips the ID. Regular customers therefore start from the second entry.
const DemoPerson kDemoCustomers[] = {
    {"Розничный покупатель", "", ""},
    {"Кафе «Ромашка»", "+7 912 345-12-01", "Заказ по вторникам и пятницам"},
    {"Кофейня «Зерно»", "+7 912 345-12-02", "Эклеры и круассаны к 8:00"},
    {"Иванова Мария Петровна", "+7 922 118-44-90", "Постоянная покупательница"},
    {"Смирнов Алексей Викторович", "+7 950 603-21-17", ""},
    {"Детский сад № 12", "+7 343 210-55-12", "Оплата по счёту в конце месяца"},
    {"Ресторан «Старый город»", "+7 343 377-80-05", "Торты на заказ"},
    {"Кузнецова Елена Андреевна", "+7 908 915-62-33", ""},
    {"ИП Соколов Д. А.", "+7 912 600-71-48", "Кулинария на ул. Ленина"},
    {"Столовая «Домашняя»", "+7 343 254-19-60", ""},
    {"Попова Светлана Игоревна", "+7 919 377-02-85", "Юбилейные торты"},
};

struct DemoEmployee {
    const char* name;
    const char* position;
    double monthlyPay;
};
const DemoEmployee kDemoEmployees[] = {
    {"Морозова Ольга Сергеевна", "Старший кондитер", 62000},
    {"Лебедев Андрей Николаевич", "Кондитер", 52000},
    {"Васильева Татьяна Игоревна", "Кондитер", 50000},
    {"Новиков Сергей Петрович", "Пекарь", 48000},
    {"Павлова Наталья Викторовна", "Продавец-кассир", 42000},
};

// postPurchase draws an index from 0 to 5, so this list must keep at least six names, and a
// seventh would not be used until that draw is widened.
const char* const kDemoSuppliers[] = {"ООО «Мельница»",     "Молочный комбинат «Заречный»",
                                      "ООО «Сладкий опт»",  "ИП Ковалёв А. В.",
                                      "Ферма «Петровское»", "ООО «Шоколадная фабрика»"};

// Takes the array by reference, so the length comes from its type; a plain pointer does not
// compile here.
template <class T, size_t N> constexpr int countOf(const T (&)[N]) {
    return int(N);
}

// Twelve significant digits hide binary noise: 0.1 + 0.2 becomes 0.3 and not 0.30000000000000004.
// The result has a decimal point whatever the system locale.
QString numberText(double v) {
    return QString::number(v, 'g', 12);
}

// Typed as a user types it: a decimal comma.
QString typedNumber(double v) {
    // 12.5 becomes 12,5. QString::number writes no group separators, so the point is the one
    // character to replace.
    return numberText(v).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The shop's own time. The program reads "now" from Clock and SQLite from its file system layer
// (datetime('now') of the document stamps): a layer over the default one that answers with this clock is
// made the default while the shop is built, so both run through the generated days.
class ShopClock {
public:
    // Copies the default file system layer, so files are still handled by its functions, and
    // replaces just the two time functions. A connection takes its layer when it is opened, so
    // this object must exist before the data module opens the database.
    ShopClock() : m_base(sqlite3_vfs_find(nullptr)) {
        m_vfs = *m_base;
        m_vfs.zName = "crumbel-shop-clock";
        m_vfs.xCurrentTime = &currentTime;
        m_vfs.xCurrentTimeInt64 = &currentTimeInt64;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    // The old layer becomes the default again before this one is taken out. Connections opened
    // through this layer must be closed by then, because SQLite would go on calling into m_vfs; in
    // Generator the data module is local to run() and is gone before m_clock. An invalid QDateTime
    // gives Clock back its real time.
    ~ShopClock() {
        sqlite3_vfs_register(m_base, 1);
        sqlite3_vfs_unregister(&m_vfs);
        Clock::setFixed(QDateTime());
    }
    // SQLite holds the address of m_vfs while it is registered, so a copy or a move would leave it
    // pointing at the wrong object.
    ShopClock(const ShopClock&) = delete;
    ShopClock& operator=(const ShopClock&) = delete;

    // Sets both clocks in one step, so the program's dates and the SQLite stamps cannot drift
    // apart. The argument is local time; toMSecsSinceEpoch turns it into UTC milliseconds, which
    // is what SQLite expects from its layer.
    void set(const QDateTime& local) {
        Clock::setFixed(local);
        s_msSinceEpoch = local.toMSecsSinceEpoch();
    }

private:
    // Milliseconds of the Julian day number at the Unix epoch, as SQLite counts them.
    static constexpr sqlite3_int64 kUnixEpochMs = 24405875LL * 8640000LL;
    // SQLite wants milliseconds since the start of the Julian day count, so the offset of the Unix
    // epoch is added: 2440587.5 days of 86400000 ms.
    static int currentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
        *now = kUnixEpochMs + s_msSinceEpoch;
        return SQLITE_OK;
    }
    // The same moment as a fraction of days, the older form of the call. With s_msSinceEpoch at 0
    // it yields 2440587.5.
    static int currentTime(sqlite3_vfs*, double* now) {
        *now = double(kUnixEpochMs + s_msSinceEpoch) / 86400000.0;
        return SQLITE_OK;
    }
    // Static, because the layer's functions are plain callbacks without a ShopClock object. It
    // follows that one process can run one generated clock at a time.
    static inline sqlite3_int64 s_msSinceEpoch = 0;
    sqlite3_vfs* m_base;
    // Must stay at this address from registration until the destructor unregisters it.
    sqlite3_vfs m_vfs{};
};

// The answers of the person at the counter: whether the order is paid, and what a return does.
class CounterAnswers : public DialogPresenter {
public:
    // Takes over the program's dialogs for its lifetime and hands them back to the previous
    // presenter at the end, so the saving routines get their answers with nobody at the screen.
    CounterAnswers() : m_previous(dialogPresenter()) { setDialogPresenter(this); }
    ~CounterAnswers() override { setDialogPresenter(m_previous); }
    CounterAnswers(const CounterAnswers&) = delete;
    CounterAnswers& operator=(const CounterAnswers&) = delete;

    MsgAnswer paid = MsgAnswer::Yes;      // "Данный заказ оплачен?"
    MsgAnswer returnMode = MsgAnswer::No; // "Списать" (Yes) or "На склад" (No)
    // A choice gets returnMode, another question gets paid, and a plain message is acknowledged.
    // The answers stay as last set, so the caller sets them before the save that may ask. In
    // correctSale the value of paid still fits, because the sale corrected is the last one
    // postSale saved.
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
    // Zero until SaveSale has returned the number of the stored document.
    qint64 docId;
    QDate day;
    qint64 customer;
    std::vector<std::pair<int, double>> lines; // product, quantity
};

// One object builds one shop. The same shape gives the same sequence of documents as long as the
// draws from m_rng keep their number and order. After a change to what is generated,
// kShopGeneratorVersion has to change too, since GeneratedShopFolder returns an existing folder
// without looking inside.
class Generator {
public:
    Generator(const GeneratedShopShape& shape)
        : m_shape(shape), m_start(GeneratedShopStart(shape)), m_rng(shape.seed) {}

    // The order here is fixed: the user and the clock first, then the data module, the catalog,
    // the item lists read from it, and finally the days one after another.
    void run() {
        QElapsedTimer timer;
        timer.start();
        // The user is set directly, without a login, as account 1. The demo catalog creates the
        // administrator as its first account to match.
        SetCurrentUser(TAuthUser{1, "admin", "Администратор", "admin", "Администратор", false}, {"*"});
        // The evening before the first day, so that what the opening and the catalog stamp comes
        // before the first document. Without it SQLite would answer with 1970.
        m_clock.set(QDateTime(m_start.addDays(-1), QTime(18, 0)));
        TDataModule1 dm;
        m_dm = &dm;
        dm.DataModuleCreate();
        db::Connection& c = dm.FDConnection1;
        // Only while the cache file is built: the content is the same, the disk is not flushed per document.
        // The benchmarks open their copies with the program's ordinary settings.
        c.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        // The rollback journal stays in memory, so a build that is cut off can leave a damaged
        // file. GeneratedShopFolder can accept that, because it builds in a work folder and moves
        // only a finished shop into place.
        c.exec(QStringLiteral("PRAGMA journal_mode = MEMORY"));
        // A negative size is in KiB, so this is a page cache of 256 MiB.
        c.exec(QStringLiteral("PRAGMA cache_size = -262144"));
        // Nobody looks at the catalog lists while the shop is built: their refreshes after each save are left
        // out (the purchase window reads units from the ingredient list, which stays open).
        for (Dataset* ds : {&dm.qryCustomersDebt, &dm.qryAdminBalance, &dm.qryPurchases, &dm.qryRecipeItems,
                            &dm.qryCustomers, &dm.qrySalaries, &dm.qryEmployees, &dm.qryProducts})
            ds->close();

        if (m_shape.demo)
            writeDemoCatalog(c);
        else
            writeCatalog(c);
        // Read once, after the catalog is written. No product or ingredient is added later, so IDs
        // and names hold for the whole run; the stock, which does change, is queried afresh by the
        // methods that need it.
        m_products = LoadSaleProducts(c);
        m_ingredients = LoadPurchaseIngredients(c);
        m_productItems = LoadWriteOffItems(c, TWriteOffKind::Product);
        m_ingredientItems = LoadWriteOffItems(c, TWriteOffKind::Ingredient);

        // Declared after the data module, so the previous presenter returns before the module
        // closes.
        CounterAnswers answers;
        m_answers = &answers;
        // The end day is exclusive. A shop of one year from 4 January runs through 3 January of
        // the next year, 365 days unless a leap day falls between.
        const QDate end = GeneratedShopEnd(m_shape);
        const qint64 totalDays = m_start.daysTo(end);
        for (QDate day = m_start; day < end; day = day.addDays(1)) {
            postDay(c, day);
            const qint64 done = m_start.daysTo(day) + 1;
            // A progress line about once a quarter: a year of 365 days prints four, after days 91,
            // 182, 273 and 364.
            if (done % 91 == 0)
                fprintf(stderr, "  %lld of %lld days, %.0f s\n", done, totalDays, timer.elapsed() / 1000.0);
        }
        if (m_shape.demo)
            signInDemoUsers(c, end.addDays(-1));
        // The morning after the last posted day, so the closing work is later than the documents.
        m_clock.set(QDateTime(end, QTime(7, 0)));
        // Run after the last document, so the query planner's statistics describe the full tables
        // and not the empty ones.
        c.exec(QStringLiteral("ANALYZE"));
        // Both pointers refer to locals of this method and must not outlive it.
        m_answers = nullptr;
        m_dm = nullptr;
        ClearCurrentUser();
        fprintf(stderr, "generated a shop of %lld days, %d sales a day, in %.1f s\n", totalDays,
                m_shape.salesPerDay, timer.elapsed() / 1000.0);
    }

private:
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_rng); }
    // A number from 0 to n - 1; n must be above zero, since it is the divisor.
    int pick(int n) { return int(m_rng() % quint32(n)); }

    // Documents of a day are spread from 08:00 on, one step apart.
    void nextMoment(const QDate& day) {
        // Twelve hours are shared among the sales plus twenty other documents. With 25 sales the
        // step is 43200 / 45 = 960 s, so documents come at 08:00, 08:16 and so on; with 500 sales
        // it is 83 s. The lower bound of one second keeps the moments of a day different from each
        // other however many sales there are.
        const int step = std::max(1, 12 * 3600 / (m_shape.salesPerDay + 20));
        m_clock.set(QDateTime(day, QTime(8, 0)).addSecs(qint64(m_moment++) * step));
    }

    // IDs start at 1 and the tables at 0. The name must equal the one the catalog stored under
    // that ID, because documents carry both.
    QString productName(int p) const {
        return m_shape.demo ? QString::fromUtf8(demoProducts()[size_t(p - 1)].name) : GeneratedProductName(p);
    }
    QString customerName(qint64 c) const {
        return m_shape.demo ? QString::fromUtf8(kDemoCustomers[c - 1].name) : GeneratedCustomerName(int(c));
    }
    QString employeeName(int e) const {
        return m_shape.demo ? QString::fromUtf8(kDemoEmployees[e - 1].name) : GeneratedEmployeeName(e);
    }

    // The expected demand for one product: a sale has two lines on average and a line two pieces.
    // The demo shop gives 25 * 2 * 2 / 20 = 5 pieces a day. Purchases and production are both
    // sized from this figure, so a change to the draws in postSale has to be carried over here.
    double piecesPerProductPerDay() const { return double(m_shape.salesPerDay) * 2 * 2 / m_shape.products; }

    // The catalog is typed in once: written directly, with the dataset audit left out.
    void writeCatalog(db::Connection& c) {
        const int ingredients = m_shape.ingredients;
        // The vectors are indexed by ID, which starts at 1, so they get one extra slot and slot 0
        // stays unused.
        m_basePrice.assign(size_t(ingredients) + 1, 0);
        m_dailyUse.assign(size_t(ingredients) + 1, 0);
        m_salePrice.assign(size_t(m_shape.products) + 1, 0);
        db::Transaction tr(c);
        // Stock and last price start at zero; the first purchase document brings them in through
        // the program's own posting.
        db::Statement ing(c, QStringLiteral("insert into Ingredients(ID, Name, BaseUnit, StockInBase, "
                                            "LastPurchasePrice) values(:id, :n, :u, 0, 0)"));
        std::vector<int> unitOf(size_t(ingredients) + 1);
        for (int i = 1; i <= ingredients; ++i) {
            const int r = pick(10);
            // Ten equally likely draws give the units their weights: kilograms 5 in 10, litres 1,
            // pieces 1, grams 2 and millilitres 1.
            unitOf[size_t(i)] = r < 5 ? 0 : r < 6 ? 1 : r < 7 ? 2 : r < 9 ? 3 : 4;
            const Unit& u = kUnits[unitOf[size_t(i)]];
            // The base price is kept in memory for postPurchase, which derives each invoice price
            // from it; the table does not get it.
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
            // Rounded to tens: 347.6 becomes 350.
            m_salePrice[size_t(p)] = std::round(uniform(60, 1500) / 10) * 10;
            prod.reset();
            prod.bindInt(":id", p)
                .bindText(":n", GeneratedProductName(p))
                .bindDouble(":p", m_salePrice[size_t(p)])
                .exec();
            std::vector<int> used;
            // A recipe has four to eight lines.
            const int n = 4 + pick(5);
            // Draws again when an ingredient is already in the recipe, so the loop can end only if
            // the shop has at least as many ingredients as the recipe has lines, which means eight
            // to cover the longest.
            while (int(used.size()) < n) {
                const int i = pick(ingredients) + 1;
                if (std::find(used.begin(), used.end(), i) != used.end())
                    continue;
                used.push_back(i);
                const Unit& u = kUnits[unitOf[size_t(i)]];
                double q = uniform(u.minUse, u.maxUse);
                // Pieces are rounded to whole numbers, at least 1 by their range; the other units
                // keep three decimals, so 0.12345 becomes 0.123.
                q = unitOf[size_t(i)] == 2 ? std::round(q) : std::round(q * 1000) / 1000;
                // Adds up over the recipes that share the ingredient. At 5 pieces a day, 0.1 kg in
                // one recipe and 0.2 kg in another come to 1.5 kg a day, the figure postPurchase
                // plans with.
                m_dailyUse[size_t(i)] += q * piecesPerProductPerDay();
                line.reset();
                line.bindInt(":p", p).bindInt(":i", i).bindDouble(":q", q).exec();
            }
        }
        db::Statement cst(c, QStringLiteral("insert into Customers(ID, Name, Phone) values(:id, :n, :ph)"));
        for (int i = 1; i <= m_shape.customers; ++i) {
            cst.reset();
            cst.bindInt(":id", i).bindText(":n", GeneratedCustomerName(i));
            // The walk-in customer has no phone. Leaving the parameter unbound works because that
            // customer is the first row; after a row with a phone the old value would still be
            // bound.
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
        // The list was opened before these rows existed and stays open, so it has to be read again
        // before the first purchase looks up a unit.
        m_dm->qryIngredients.refresh();
    }

    // The demo workshop's catalog, and its accounts: the administrator and two sellers.
    void writeDemoCatalog(db::Connection& c) {
        // The sizes come from the tables, not from m_shape. The day methods draw IDs from m_shape,
        // so DemoShopShape fills it from the same tables.
        const int ingredients = countOf(kDemoIngredients);
        const std::vector<DemoProduct>& products = demoProducts();
        m_basePrice.assign(size_t(ingredients) + 1, 0);
        m_dailyUse.assign(size_t(ingredients) + 1, 0);
        m_salePrice.assign(products.size() + 1, 0);
        db::Transaction tr(c);
        db::Statement ing(c, QStringLiteral("insert into Ingredients(ID, Name, BaseUnit, StockInBase, "
                                            "LastPurchasePrice) values(:id, :n, :u, 0, 0)"));
        // Finds the ID for the ingredient name a recipe line gives.
        QHash<QString, int> ingredientId;
        for (int i = 1; i <= ingredients; ++i) {
            const DemoIngredient& d = kDemoIngredients[i - 1];
            m_basePrice[size_t(i)] = d.price;
            ingredientId.insert(QString::fromUtf8(d.name), i);
            ing.reset();
            ing.bindInt(":id", i)
                .bindText(":n", QString::fromUtf8(d.name))
                .bindText(":u", QString::fromUtf8(d.unit))
                .exec();
        }
        db::Statement prod(
            c, QStringLiteral("insert into Products(ID, Name, SalePrice, Stock) values(:id, :n, :p, 0)"));
        db::Statement line(c, QStringLiteral("insert into RecipeItems(ProductID, IngredientID, QtyInBase) "
                                             "values(:p, :i, :q)"));
        for (int p = 1; p <= int(products.size()); ++p) {
            const DemoProduct& d = products[size_t(p - 1)];
            m_salePrice[size_t(p)] = d.price;
            prod.reset();
            prod.bindInt(":id", p).bindText(":n", QString::fromUtf8(d.name)).bindDouble(":p", d.price).exec();
            for (const DemoRecipeLine& r : d.recipe) {
                // value() returns 0 for an unknown name. IDs start at 1, so 0 cannot be a real
                // ingredient, and a misspelt name stops the build instead of writing a recipe line
                // that points nowhere.
                const int i = ingredientId.value(QString::fromUtf8(r.ingredient));
                if (i == 0)
                    throw std::logic_error(std::string("no demo ingredient ") + r.ingredient);
                // The same sum as in writeCatalog; without it postPurchase would take the
                // ingredient for unused and not buy it.
                m_dailyUse[size_t(i)] += r.qty * piecesPerProductPerDay();
                line.reset();
                line.bindInt(":p", p).bindInt(":i", i).bindDouble(":q", r.qty).exec();
            }
        }
        db::Statement cst(
            c, QStringLiteral("insert into Customers(ID, Name, Phone, Comment) values(:id, :n, :ph, :cm)"));
        for (int i = 1; i <= countOf(kDemoCustomers); ++i) {
            const DemoPerson& d = kDemoCustomers[i - 1];
            cst.reset();
            // A statement keeps its bindings from row to row: a missing phone or note is bound empty.
            cst.bindInt(":id", i).bindText(":n", QString::fromUtf8(d.name));
            cst.bindText(":ph", QString::fromUtf8(d.phone)).bindText(":cm", QString::fromUtf8(d.comment));
            cst.exec();
        }
        // The position goes into Comment. The monthly pay is not stored; paySalaries reads it from
        // kDemoEmployees.
        db::Statement emp(
            c, QStringLiteral("insert into Employees(ID, FullName, Comment) values(:id, :n, :cm)"));
        for (int e = 1; e <= countOf(kDemoEmployees); ++e) {
            emp.reset();
            emp.bindInt(":id", e)
                .bindText(":n", QString::fromUtf8(kDemoEmployees[e - 1].name))
                .bindText(":cm", QString::fromUtf8(kDemoEmployees[e - 1].position))
                .exec();
        }
        // The administrator first: the log rows of the year name account 1.
        CreateAdminUser(c, QStringLiteral("admin"), QStringLiteral("Администратор"), InitialAdminPassword());
        for (const auto& [login, name] : kDemoSellers)
            CreateUser(c, QString::fromUtf8(login), QString::fromUtf8(name), demoSellerPassword(),
                       QStringLiteral("seller"), false);
        tr.commit();
        m_dm->qryIngredients.refresh();
    }

    // Login and display name. The catalog creates these accounts and signInDemoUsers signs in to
    // them, so both loops read the same list.
    static constexpr std::pair<const char*, const char*> kDemoSellers[] = {
        {"pavlova", "Павлова Наталья Викторовна"}, {"anna", "Петрова Анна"}};
    static QString demoSellerPassword() { return QStringLiteral("prodavec1"); }

    // On the last morning the sellers and the administrator sign in, as they do every day; then users mode
    // is switched off, as a newcomer starts without the login window.
    void signInDemoUsers(db::Connection& c, const QDate& lastDay) {
        QString why;
        // The clock goes back from the last document of the day to the morning: the sellers sign
        // in at 07:40 and 07:41 and the administrator at 07:42, the value left in minute after the
        // loop.
        int minute = 40;
        for (const auto& [login, name] : kDemoSellers) {
            m_clock.set(QDateTime(lastDay, QTime(7, minute++)));
            AuthenticateUser(c, QString::fromUtf8(login), demoSellerPassword(), why);
        }
        m_clock.set(QDateTime(lastDay, QTime(7, minute)));
        AuthenticateUser(c, QStringLiteral("admin"), InitialAdminPassword(), why);
        SwitchUsersModeOff(c);
        // Makes account 1 the current user again, whatever the sign-ins left, until run() clears
        // it.
        SetCurrentUser(TAuthUser{1, "admin", "Администратор", "admin", "Администратор", false}, {"*"});
    }

    // Posts one day. Purchases come before production and production before sales, because each
    // step draws on the stock the one before it adds. Corrections, write-offs and salaries follow
    // once the day's sales are in.
    void postDay(db::Connection& c, const QDate& day) {
        m_moment = 0;
        const int dow = day.dayOfWeek();
        // Sales are added in date order, so the oldest is at the front and dropping stops at the
        // first one still young enough. A sale ten days old stays and one of eleven days goes.
        while (!m_recent.empty() && m_recent.front().day.daysTo(day) > 10)
            m_recent.pop_front();
        if (dow == 1 || dow == 4)
            postPurchase(c, day);
        if (day.day() == 1)
            correctPurchase(c, day);
        if (dow != 7)
            postProduction(c, day);
        // One return per hundred sales and at least one: 500 sales give 5, and 25 give 1.
        const int returns = std::max(1, m_shape.salesPerDay / 100);
        // About as many payments as credit sales: debts stay at a few purchases.
        const int payments = std::max(1, m_shape.salesPerDay * 7 / 50);
        for (int s = 0; s < m_shape.salesPerDay; ++s) {
            postSale(day);
            // Returns and payments come in during the day, between sales.
            // The demo's small shop takes something back about once a week.
            if ((s + 1) % std::max(1, m_shape.salesPerDay / returns) == 0 && (!m_shape.demo || dow == 6))
                postReturn(day);
            // Spreads the payments evenly. For 25 sales, 25 * 7 / 50 = 3 payments and 25 / 3 = 8,
            // so they come after sales 8, 16 and 24. The interval is rounded down, so there can be
            // slightly more than planned: 500 sales plan 70 but get 71, one after each seventh
            // sale.
            if ((s + 1) % std::max(1, m_shape.salesPerDay / payments) == 0)
                postPayment(c, day);
        }
        // Runs after the sales, so the latest entry in m_recent is one of today's.
        if (dow == 3)
            correctSale(day);
        if (day.day() == 15)
            correctPayment(c, day);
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
        const int supplier = pick(6);
        doc.SupplierName = m_shape.demo ? QString::fromUtf8(kDemoSuppliers[supplier])
                                        : QStringLiteral("Поставщик %1").arg(supplier + 1);
        doc.ReceiverName = QStringLiteral("Кондитерский цех");
        doc.AutoFillReceiver = false;
        // Stock is read from the database, since production and write-offs change it between
        // purchases.
        db::Statement st(c, QStringLiteral("select StockInBase from Ingredients where ID = :id"));
        const double years = m_start.daysTo(day) / 365.0;
        for (const TPurchaseIngredient& i : m_ingredients) {
            // An ingredient that no recipe uses is not bought.
            const double use = m_dailyUse[size_t(i.ID)];
            if (use <= 0)
                continue;
            st.reset();
            st.bindInt(":id", i.ID);
            const double stock = st.next() ? st.getDouble(0) : 0;
            if (stock >= use * 5)
                continue;
            // At 3 kg a day the limit is 15 kg, so with 10 kg left the order is 36 - 10 = 26 kg.
            // The result is positive, because the stock is below five days of use here and the
            // target is twelve.
            const double qty = std::ceil(use * 12 - stock);
            // Prices creep up by about 8% a year and vary by supplier.
            const double price =
                std::round(m_basePrice[size_t(i.ID)] * (1 + 0.08 * years) * uniform(0.95, 1.05) * 100) / 100;
            TPurchaseRow row{i.DisplayText(), i.ID, typedNumber(qty), typedNumber(price), QString()};
            // The price is emptied and the sum filled in, so that the program has to work out the
            // price: 26 at 52.30 is entered as 1359.8.
            if (pick(4) == 0) // some lines are typed as a sum
                row.Price.clear(), row.Sum = typedNumber(std::round(qty * price * 100) / 100);
            doc.Rows.push_back(row);
        }
        // With enough of everything in stock there is no document, and m_lastPurchase keeps the
        // previous one.
        if (doc.Rows.empty())
            return;
        const TPurchaseSaveResult saved = SavePurchase(*m_dm, doc, PurchaseItemRefs(m_ingredients));
        m_lastPurchase = saved.DocID;
    }

    // On the first of the month the latest purchase is corrected: a price the supplier changed on the
    // invoice. The correction is made that day, never later than the shop's last day.
    void correctPurchase(db::Connection& c, const QDate& day) {
        // Zero means that nothing has been bought yet.
        if (m_lastPurchase == 0)
            return;
        // The document keeps the date it was loaded with; today's moment reaches the correction
        // through the clock alone.
        TPurchaseDocument doc = LoadPurchaseDocument(c, m_lastPurchase);
        nextMoment(day);
        if (doc.Rows.empty())
            return;
        TPurchaseRow& row = doc.Rows[size_t(pick(int(doc.Rows.size())))];
        // A price that cannot be read as a number leaves the purchase as it was.
        const auto price = TryParseDecimal(row.Price);
        if (!price)
            return;
        row.Price = typedNumber(std::round(*price * 1.02 * 100) / 100);
        // The old sum belongs to the old price and would contradict the new one, so the line is
        // left with quantity and price.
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
        // Pairs compare by stock first and then by ID, so the emptiest products come first and
        // equal stocks have a fixed order, which a repeatable shop needs.
        std::stable_sort(stocks.begin(), stocks.end());
        // For the demo shop 5 * 3.6 = 18 pieces of each product.
        const double target = std::ceil(piecesPerProductPerDay() * 3.6);
        std::vector<TProdGridRow> rows;
        for (int k = 0; k < m_shape.productsPerRun && k < int(stocks.size()); ++k) {
            // With a target of 18 and a stock of 7 the batch is 11 to 14 pieces. A product at or
            // above the target would give zero or less, so a batch is never smaller than six.
            const double qty = std::max(6.0, std::ceil(target - stocks[size_t(k)].first) + double(pick(4)));
            rows.push_back(
                {productName(stocks[size_t(k)].second), numberText(qty), stocks[size_t(k)].second});
        }
        // The rows are checked first, and it is the checked lines that are posted; the outcome of
        // the posting then goes to FinishProduction.
        const TProductionPlan plan = ValidateProduction(c, rows);
        FinishProduction(*m_dm, PostProduction(c, day, plan.Lines));
    }

    // From 2 to the last customer, leaving out the walk-in buyer. The shop needs at least two
    // customers, or pick() would get zero.
    qint64 regularCustomer() { return 2 + pick(m_shape.customers - 1); }

    // A sale at the counter: one to three products, mostly paid in cash by a walk-in customer, one in five
    // on credit by a regular.
    void postSale(const QDate& day) {
        nextMoment(day);
        const bool credit = pick(5) == 0;
        // A credit sale goes to a regular. Of the others three in ten do, so regulars make 0.2 +
        // 0.8 * 0.3 = 44% of the sales. The walk-in buyer never buys on credit and so builds up no
        // debt here. The second draw is made only when the sale is not on credit.
        const qint64 customer = credit || pick(10) >= 7 ? regularCustomer() : 1;
        TSaleDocument doc;
        doc.DocDate = day;
        doc.CustomerChosen = true;
        doc.CustomerID = customer;
        doc.CustomerName = customerName(customer);
        RecentSale recent{0, day, customer, {}};
        const int lines = pick(3) + 1;
        // Repeats until the products differ, one line for each product; a shop therefore needs at
        // least three products.
        while (int(recent.lines.size()) < lines) {
            const int p = pick(m_shape.products) + 1;
            if (std::none_of(recent.lines.begin(), recent.lines.end(),
                             [p](const auto& x) { return x.first == p; })) {
                double qty = double(pick(3) + 1);
                if (m_shape.demo && m_salePrice[size_t(p)] >= 1000) // a whole cake: one at a time
                    qty = 1;
                recent.lines.emplace_back(p, qty);
            }
        }
        for (const auto& [p, q] : recent.lines)
            doc.Rows.push_back({productName(p), p, numberText(q), QString(), QString()});
        // Must be set before SaveSale, which may ask whether the order is paid; No is what makes
        // it a credit sale.
        m_answers->paid = credit ? MsgAnswer::No : MsgAnswer::Yes;
        const auto saved = SaveSale(*m_dm, doc, m_products);
        // The document number exists only after the save. With it the sale can be found again for
        // a correction.
        recent.docId = saved->Posted.DocID;
        m_recent.push_back(std::move(recent));
    }

    // A customer brings back one piece of something bought in the last days: written off or put back.
    void postReturn(const QDate& day) {
        if (m_recent.empty())
            return;
        nextMoment(day);
        // A reference into the deque, which holds because nothing is added to or removed from
        // m_recent in this method.
        const RecentSale& sale = m_recent[size_t(pick(int(m_recent.size())))];
        const auto& [product, qty] = sale.lines[size_t(pick(int(sale.lines.size())))];
        TSaleDocument doc;
        doc.DocDate = day;
        doc.CustomerChosen = true;
        doc.CustomerID = sale.customer;
        doc.CustomerName = customerName(sale.customer);
        // One piece at the catalog price, which does not change during the run and so is also the
        // price of the original sale.
        doc.Rows.push_back({productName(product), product, QStringLiteral("1"),
                            DisplayNumber(m_salePrice[size_t(product)]), QString()});
        // One return in three is written off, the others go back into stock.
        m_answers->returnMode = pick(3) == 0 ? MsgAnswer::Yes : MsgAnswer::No;
        ReturnFromSale(*m_dm, doc, m_products); // nothing when everything bought was returned already
    }

    // A regular customer in debt pays all of it, or about half.
    void postPayment(db::Connection& c, const QDate& day) {
        std::vector<std::pair<qint64, double>> debtors;
        // A debt is a negative balance. Remainders of up to half a kopeck are passed over as
        // rounding, and so is customer 1.
        db::Statement st(
            c, QStringLiteral("select ID, Balance from Customers where Balance < -0.005 and ID > 1"));
        while (st.next())
            debtors.emplace_back(st.getInt(0), -st.getDouble(1));
        if (debtors.empty())
            return;
        nextMoment(day);
        const auto& [customer, debt] = debtors[size_t(pick(int(debtors.size())))];
        // Seven in ten pay the whole debt, the others half of it rounded to hundreds: 1300 gives
        // 650 and then 700. Half of a small debt such as 80 rounds to zero, so the lower bound
        // keeps the amount above zero.
        const double amount = pick(10) < 7 ? debt : std::max(0.01, std::round(debt / 2 / 100) * 100);
        TPaymentInput in;
        in.CustomerID = customer;
        in.CustomerName = customerName(customer);
        in.DocDate = day;
        in.AmountText = typedNumber(amount);
        m_lastPayment = SavePayment(*m_dm, in).DocID;
    }

    // On the 15th the latest payment is corrected that day: the cashier typed a little too much.
    void correctPayment(db::Connection& c, const QDate& day) {
        if (m_lastPayment == 0)
            return;
        const TPaymentDocument stored = LoadPaymentDocument(c, m_lastPayment);
        nextMoment(day);
        TPaymentInput in;
        // The number of the stored payment marks this as a change to it; postPayment leaves the
        // field unset for a new one.
        in.DocID = stored.ID;
        in.CustomerID = stored.CustomerID;
        in.CustomerName = stored.CustomerName;
        in.DocDate = stored.DocDate;
        // 700 becomes 690. A payment of ten or less would reach zero or below and becomes 0.01
        // instead.
        in.AmountText = typedNumber(std::max(0.01, stored.Amount - 10));
        SavePayment(*m_dm, in);
    }

    // On Wednesdays one sale of the day is corrected: one more piece of its first line. A sale with a
    // return is refused by the program and left alone.
    void correctSale(const QDate& day) {
        if (m_recent.empty())
            return;
        nextMoment(day);
        // The program's refusal arrives as AppError and ends this correction quietly. Other
        // exceptions still stop the build.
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
        // The query must return the ID first and the stock second, as postWriteOff reads them by
        // position.
        postWriteOff(c, day, TWriteOffKind::Ingredient, m_ingredientItems,
                     QStringLiteral("select ID, StockInBase from Ingredients where StockInBase > 0"));
    }

    // On Sundays what did not sell is written off.
    void postProductWriteOff(db::Connection& c, const QDate& day) {
        // Less than one whole piece is not offered, since products are written off in pieces.
        postWriteOff(c, day, TWriteOffKind::Product, m_productItems,
                     QStringLiteral("select ID, Stock from Products where Stock >= 1"));
    }

    // Shared by both kinds of write-off: takes what is in stock, draws up to three different items
    // and saves them as one document. Each ID from the query has to be in items as well, which
    // holds because both come from the same catalog and it does not grow.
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
        // A fixed number of attempts: a repeated item is skipped, not drawn again, so the document
        // can end up shorter than planned and the loop ends even with a single item in stock.
        for (int k = 0; k < lines; ++k) {
            const auto& [id, have] = stock[size_t(pick(int(stock.size())))];
            if (std::any_of(doc.Rows.begin(), doc.Rows.end(),
                            [id = id](const TWriteOffRow& r) { return r.PickedID == id; }))
                continue;
            const auto item = std::find_if(items.begin(), items.end(),
                                           [id = id](const TWriteOffItem& i) { return i.ID == id; });
            // Products go in one to three pieces but never more than there are: a draw of 3 with 2
            // in stock gives 2. Ingredients lose 1 to 5% of their stock, so 12.5 kg at 3% is 0.375
            // kg.
            double qty = kind == TWriteOffKind::Product
                             ? std::min(have, double(pick(3) + 1))
                             : std::round(have * uniform(0.01, 0.05) * 1000) / 1000;
            // 3% of 40 eggs is 1.2 and becomes 1; of 20 eggs it is 0.6 and becomes 0, which the
            // next check drops.
            if (m_shape.demo && item->BaseUnit == QStringLiteral("шт")) // a whole egg is broken, not a part
                qty = std::floor(qty);
            if (qty <= 0)
                continue;
            doc.Rows.push_back({item->DisplayText(), id, typedNumber(qty)});
        }
        // When each draw came to nothing, no empty document is saved.
        if (!doc.Rows.empty())
            SaveWriteOff(*m_dm, kind, doc, items);
    }

    // Twice a month every employee is paid; pay rises by about 8% a year.
    void paySalaries(const QDate& day) {
        const double years = m_start.daysTo(day) / 365.0;
        for (int e = 1; e <= m_shape.employees; ++e) {
            nextMoment(day);
            TSalaryInput in;
            in.EmployeeID = e;
            in.EmployeeName = employeeName(e);
            in.DocDate = day;
            // The demo's staff get half of their monthly pay each time.
            const double base = m_shape.demo ? kDemoEmployees[e - 1].monthlyPay / 2 : 18000 + 1500 * e;
            // The rise comes in yearly steps, because the years are cut to a whole number, and the
            // pay is rounded to hundreds. In a shop without the demo catalog, employee 1 starts at
            // 19500 and gets 19500 * 1.16 = 22620, so 22600, after two full years.
            in.AmountText = numberText(std::round(base * (1 + 0.08 * int(years)) / 100) * 100);
            SaveSalary(*m_dm, in);
        }
    }

    GeneratedShopShape m_shape;
    QDate m_start;
    std::mt19937 m_rng;
    // A member, so it is in place before run() opens the database and is removed after run() has
    // closed it.
    ShopClock m_clock;
    // This and m_answers are set only while run() is working; the day methods must not be called
    // outside it.
    TDataModule1* m_dm = nullptr;
    CounterAnswers* m_answers = nullptr;
    // How many moments have been given out today; postDay sets it back to zero.
    int m_moment = 0;
    // Indexed by ID from 1, and filled by whichever catalog writer runs.
    std::vector<double> m_basePrice, m_dailyUse, m_salePrice;
    std::vector<TSaleProduct> m_products;
    std::vector<TPurchaseIngredient> m_ingredients;
    std::vector<TWriteOffItem> m_productItems, m_ingredientItems;
    // Oldest sale first, the latest at the back.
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

// A shop that ends yesterday, whatever day it is built. If the day a year ago was a Thursday, 1 -
// 4 = -3 days leads back to that week's Monday, so the first day is a purchase day. The counts are
// taken from the demo tables, which keeps the drawn IDs within them.
GeneratedShopShape DemoShopShape(const QDate& today) {
    GeneratedShopShape s;
    s.demo = true;
    s.seed = 20250301;
    const QDate yearAgo = today.addYears(-1);
    s.start = yearAgo.addDays(1 - yearAgo.dayOfWeek()); // the Monday of that week
    s.days = int(s.start.daysTo(today));
    s.ingredients = countOf(kDemoIngredients);
    s.products = int(demoProducts().size());
    s.productsPerRun = 14;
    s.salesPerDay = 25;
    s.customers = countOf(kDemoCustomers);
    s.employees = countOf(kDemoEmployees);
    return s;
}

// An index other than 1 or 2 gives the standard shop of one year. BenchShopLabel repeats this
// mapping and has to change together with it.
GeneratedShopShape BenchShop(int index) {
    return index == 2 ? BusyShopShape(10) : StandardShopShape(index == 1 ? 5 : 1);
}

QString BenchShopLabel(int index) {
    return index == 2   ? QStringLiteral("busy 10y")
           : index == 1 ? QStringLiteral("standard 5y")
                        : QStringLiteral("standard 1y");
}

// Product 40 has the last plain name. Product 41 starts again from the first with 40 / 40 + 1 = 2
// added, so names stay different. The index starts at 1.
QString GeneratedProductName(int index) {
    const int n = int(sizeof kProductNames / sizeof kProductNames[0]);
    const QString base = QString::fromUtf8(kProductNames[(index - 1) % n]);
    return index <= n ? base : base + QStringLiteral(" %1").arg((index - 1) / n + 1);
}

// Padded to three digits, so 7 becomes 007 and sorting by name follows the numbers up to 999.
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

QDate GeneratedShopStart(const GeneratedShopShape& shape) {
    return shape.start.isValid() ? shape.start : kStart;
}

// The first day after the shop's life. A number of days, when given, takes precedence over the
// years.
QDate GeneratedShopEnd(const GeneratedShopShape& shape) {
    const QDate start = GeneratedShopStart(shape);
    return shape.days > 0 ? start.addDays(shape.days) : start.addYears(shape.years);
}

// PUBLIC decides where the data module puts its database, so it is set before the generator opens
// one. It stays set for the process afterwards. The generator is a temporary, so the real clocks
// are back when this returns.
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
    // The name carries the generator version, the seed, the span and the sizes, so a change to one
    // of them builds a new shop beside the old ones instead of reusing them.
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
    // An existing folder is a finished shop, because the name appears only through the rename at
    // the end.
    if (QFileInfo::exists(folder))
        return folder;
    QDir().mkpath(cache);
    // Built aside and renamed, so that an interrupted run leaves no half-built shop behind.
    QTemporaryDir work(cache + QStringLiteral("/building-XXXXXX"));
    GenerateShop(work.path(), shape);
    // The work folder lies inside the cache, so this is a rename within one file system and not a
    // copy. If it fails, the exception leaves the temporary folder to delete itself.
    if (!QDir().rename(work.path(), folder))
        throw std::runtime_error("cannot move the generated shop into the cache");
    // Switched off only after the move has succeeded: the files now belong to the cache, and the
    // old path is no longer there to remove.
    work.setAutoRemove(false);
    return folder;
}

} // namespace bench

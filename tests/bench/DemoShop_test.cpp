#include "DemoShop.h"
#include "ShopGenerator.h"
#include "TestSupport.h"
#include "access/uAuth.h"
#include "data/Sqlite.h"
#include "data/uDM.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>
#include <map>

namespace {

// Every file under a folder with its bytes: what "nothing written there" compares.
std::map<QString, QByteArray> snapshot(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path] = readAll(path);
    }
    return files;
}

// The user's own data: PUBLIC names a folder with the application data folder in it, its settings pointing
// the database to a folder of the user's choice elsewhere.
class DemoFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        userPublic = tmp.path() + QStringLiteral("/user");
        userApp = userPublic + QStringLiteral("/Documents/Крамбель");
        userDb = tmp.path() + QStringLiteral("/shopdb");
        QDir().mkpath(userApp + QStringLiteral("/Data"));
        QDir().mkpath(userDb);
        QFile ini(userApp + QStringLiteral("/app_settings.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Database]\nUseCustomFolder=1\nFolder=%1\n").arg(userDb).toUtf8());
        ini.close();
        QFile db(userDb + QStringLiteral("/crumbel.db"));
        ASSERT_TRUE(db.open(QIODevice::WriteOnly));
        db.write("the user's own shop");
        publicVar = std::make_unique<ScopedEnvVar>("PUBLIC", userPublic);
    }
    TempFolder tmp;
    QString userPublic, userApp, userDb;
    std::unique_ptr<ScopedEnvVar> publicVar;
};

} // namespace

// The demo never goes where the user's data are, nor into a folder it did not make; a new, an empty or an
// earlier demo folder is taken.
TEST_F(DemoFolderTest, RefusesTheUsersOwnFoldersAndForeignFolders) {
    QDir().mkpath(tmp.path() + QStringLiteral("/empty"));
    QDir().mkpath(tmp.path() + QStringLiteral("/letters"));
    QFile(tmp.path() + QStringLiteral("/letters/note.txt")).open(QIODevice::WriteOnly);
    QDir().mkpath(tmp.path() + QStringLiteral("/olddemo"));
    QFile(tmp.path() + QStringLiteral("/olddemo/") + bench::DemoMarkerName()).open(QIODevice::WriteOnly);
    QFile::link(userApp, tmp.path() + QStringLiteral("/shortcut"));
    // The demo's marker does not make a folder that holds the user's data the demo's (PUBLIC set to an old
    // demo folder, say).
    for (const char* holder : {"", "/user", "/user/Documents"})
        QFile(tmp.path() + QString::fromUtf8(holder) + QStringLiteral("/") + bench::DemoMarkerName())
            .open(QIODevice::WriteOnly);
    const struct {
        const char* folder; // below the test folder
        bool refused;
    } cases[] = {
        {"/user", true},                         // PUBLIC itself: the program would open the user's data
        {"/user/Documents", true},               // holds the application data folder
        {"/user/Documents/Крамбель", true},      // the application data folder
        {"/user/Documents/Крамбель/Demo", true}, // inside it
        {"/user/Documents/Крамбель/../Крамбель", true},
        {"/shortcut", true}, // a link to it
        {"/shortcut/Demo", true},
        {"/shopdb", true}, // the database folder the user chose
        {"/shopdb/Demo", true},
        {"", true},         // the test folder holds all of the user's data
        {"/letters", true}, // not empty and not made by the demo
        {"/empty", false},
        {"/olddemo", false},
        {"/new/Крамбель-демо", false},
        {"/user2", false}, // a name that only starts like the user's folder
    };
    for (const auto& c : cases) {
        const QString folder = tmp.path() + QString::fromUtf8(c.folder);
        EXPECT_EQ(!bench::DemoFolderRefusal(folder).isEmpty(), c.refused) << c.folder;
    }
    EXPECT_FALSE(bench::DemoFolderRefusal(QStringLiteral("  ")).isEmpty());
}

// A refused folder is left exactly as it was, and so is everything of the user's.
TEST_F(DemoFolderTest, ARefusedBuildWritesNothing) {
    const auto before = snapshot(tmp.path());
    for (const QString& folder : {userPublic, userApp, userDb, tmp.path()}) {
        EXPECT_THROW(bench::MakeDemoShop(folder, QDate(2025, 6, 2)), std::exception) << folder.toStdString();
        EXPECT_EQ(qgetenv("PUBLIC"), userPublic.toUtf8());
    }
    EXPECT_EQ(snapshot(tmp.path()), before);
}

// The demo's year: about a year up to yesterday, a small shop (20-30 sales a day, 15-25 products).
TEST(DemoShopShape, IsAYearOfASmallShopEndingYesterday) {
    for (const QDate today :
         {QDate(2025, 6, 2), QDate(2026, 1, 1), QDate(2024, 2, 29), QDate(2026, 12, 15)}) {
        const bench::GeneratedShopShape s = bench::DemoShopShape(today);
        const QDate start = bench::GeneratedShopStart(s);
        EXPECT_EQ(bench::GeneratedShopEnd(s), today) << today.toString().toStdString();
        EXPECT_EQ(start.dayOfWeek(), 1);
        EXPECT_LE(start, today.addYears(-1));
        EXPECT_GT(start, today.addYears(-1).addDays(-7));
        EXPECT_GE(s.salesPerDay, 20);
        EXPECT_LE(s.salesPerDay, 30);
        EXPECT_GE(s.products, 15);
        EXPECT_LE(s.products, 25);
        EXPECT_TRUE(s.demo);
    }
}

namespace {

// Three weeks of the demo shop, ending yesterday, built as the demo builds its year.
class DemoShopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempFolder;
        today = QDate::currentDate();
        bench::GeneratedShopShape shape = bench::DemoShopShape(today);
        shape.start = today.addDays(-21 - today.dayOfWeek() + 1);
        shape.days = int(shape.start.daysTo(today));
        bench::GenerateShop(folder->path() + QStringLiteral("/shop"), shape);
        qunsetenv("PUBLIC");
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    void SetUp() override {
        ClearCurrentUser();
        publicFolder = std::make_unique<ScopedEnvVar>("PUBLIC", folder->path() + QStringLiteral("/shop"));
        dm = std::make_unique<TDataModule1>();
        dm->DataModuleCreate();
    }
    void TearDown() override {
        dm.reset();
        publicFolder.reset();
    }
    db::Connection& conn() { return dm->FDConnection1; }
    QVariant scalar(const char* sql) { return conn().scalar(QString::fromUtf8(sql)); }

    static TempFolder* folder;
    static QDate today;
    std::unique_ptr<ScopedEnvVar> publicFolder;
    std::unique_ptr<TDataModule1> dm;
};
TempFolder* DemoShopTest::folder = nullptr;
QDate DemoShopTest::today;

} // namespace

// The catalog reads as a real workshop's: named things, the counter's walk-in customer, staff with full
// names, and no numbered placeholders.
TEST_F(DemoShopTest, CatalogHasRealNames) {
    const struct {
        const char* what;
        const char* sql;
    } placeholders[] = {
        {"ingredients", "select count(*) from Ingredients where Name like 'Ингредиент %'"},
        {"customers", "select count(*) from Customers where Name like 'Покупатель %'"},
        {"employees", "select count(*) from Employees where FullName like 'Сотрудник %'"},
        {"suppliers", "select count(*) from PurchaseDocs where SupplierName like 'Поставщик %'"},
        {"products with a number", "select count(*) from Products where Name glob '*[0-9]'"},
        {"employees without patronymic",
         "select count(*) from Employees where length(FullName) - length(replace(FullName, ' ', '')) < 2"},
        {"unused ingredients",
         "select count(*) from Ingredients where ID not in (select IngredientID from RecipeItems)"},
        {"a phone or note carried over from the customer before",
         "select (count(Comment) - count(distinct Comment)) + (count(Phone) - count(distinct Phone)) from "
         "Customers"},
        {"products without recipe", "select count(*) from Products where ID not in (select ProductID from "
                                    "RecipeItems)"},
    };
    for (const auto& p : placeholders)
        EXPECT_EQ(scalar(p.sql).toLongLong(), 0) << p.what;
    EXPECT_EQ(scalar("select Name from Customers where ID = 1").toString(),
              QStringLiteral("Розничный покупатель"));
    for (const char* name : {"Мука пшеничная высший сорт", "Сахар", "Сливки 33%", "Какао-порошок"})
        EXPECT_EQ(conn()
                      .scalar(QStringLiteral("select count(*) from Ingredients where Name = '%1'")
                                  .arg(QString::fromUtf8(name)))
                      .toLongLong(),
                  1)
            << name;
    EXPECT_EQ(scalar("select count(*) from Products where Name in ('Торт «Наполеон»', 'Торт «Медовик»')")
                  .toLongLong(),
              2);
}

// Every product sells for more than its ingredients cost at the prices paid, and a whole egg is never
// split in a write-off.
TEST_F(DemoShopTest, PricesAndQuantitiesMakeSense) {
    db::Statement st(
        conn(),
        QStringLiteral("select p.Name, p.SalePrice, sum(r.QtyInBase * i.LastPurchasePrice) from Products p "
                       "join RecipeItems r on r.ProductID = p.ID join Ingredients i on i.ID = "
                       "r.IngredientID group by p.ID"));
    int products = 0;
    while (st.next()) {
        ++products;
        EXPECT_GT(st.getDouble(2), 0) << st.getText(0).toStdString();
        EXPECT_LT(st.getDouble(2), st.getDouble(1) * 0.6) << st.getText(0).toStdString();
    }
    EXPECT_GE(products, 15);
    EXPECT_EQ(scalar("select count(*) from WriteOffs w join Ingredients i on i.ID = w.IngredientID where "
                     "i.BaseUnit = 'шт' and w.QtyBase <> round(w.QtyBase)")
                  .toLongLong(),
              0);
}

// The last documents are yesterday's, so the history and the report show the current weeks; the newcomer
// starts without the login window, as the administrator, and the sellers' accounts are there.
TEST_F(DemoShopTest, EndsYesterdayWithUsersModeOff) {
    const QString yesterday = today.addDays(-1).toString(Qt::ISODate);
    EXPECT_EQ(scalar("select max(DocDate) from SaleDocs").toString(), yesterday);
    EXPECT_EQ(scalar("select max(substr(CreatedAt, 1, 10)) from ActionLog").toString(), yesterday);
    const qint64 perDay = scalar("select count(*) from SaleDocs").toLongLong() /
                          scalar("select count(distinct DocDate) from SaleDocs").toLongLong();
    EXPECT_GE(perDay, 20);
    EXPECT_LE(perDay, 30);
    EXPECT_FALSE(UsersModeEnabled(conn()));
    EXPECT_EQ(scalar("select Login from Users where ID = 1").toString(), QStringLiteral("admin"));
    EXPECT_GE(scalar("select count(*) from Users where ID > 1").toLongLong(), 1);
    EXPECT_EQ(scalar("select count(*) from Users where LastLoginAt is null").toLongLong(), 0);
    EXPECT_TRUE(LoginAsAdminSilently(conn()));
}

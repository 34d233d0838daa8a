/*
 * Opens application databases through TDataModule1 in temporary folders and checks what an opening
 * creates, upgrades, repairs, moves aside or refuses. Most tests first put a file or folder in
 * place, then call DataModuleCreate or OpenDatabase, then query FDConnection1 or look at the disk.
 * Where a test needs bad data inside a current schema, one module in an inner scope opens the
 * database and writes it, and a second module opens the same file again, since the repairs run
 * during opening. The fixture redirects environment variables and fixes the clock, while the
 * Windows tests put a fake platform in place of the whole environment.
 */
#include "TestSupport.h"
#include "common/Clock.h"
#include "config/uAppConfig.h"
#include "data/Schema.h"
#include "data/uDM.h"
#include "platform/Environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Points the application data folder at a temporary PUBLIC folder for one test.
class DataModuleTest : public ::testing::Test {
protected:
    // The moved-aside file takes its suffix from this time: 1 March 2026, 14:05:09 becomes
    // 20260301_140509.
    void SetUp() override { Clock::setFixed(QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9))); }
    void TearDown() override { Clock::setFixed(QDateTime()); }
    // Asked again on each call, so it follows the redirected PUBLIC: the result is
    // Documents/Крамбель/Data below tmp, the same path the photo folder test spells out by hand.
    QString dataFolder() const { return GetDefaultDatabaseFolder(); }
    QString dbFile() const { return DatabaseFileOf(dataFolder()); }

    // An older file: built by hand before opening.
    void makeOldDatabase(const QStringList& statements) {
        // SQLite creates a missing file but not a missing folder, and no data module has run yet
        // to make it.
        QDir().mkpath(dataFolder());
        // Local to the helper, so this connection is gone before the data module opens the same
        // file.
        db::Connection c;
        c.open(dbFile());
        for (const QString& s : statements)
            c.exec(s);
    }

    // Must stay the first member: both variables below take their values from it, and members are
    // destroyed in reverse order, so the variables end while the folder still exists.
    TempFolder tmp;
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    // The search for a legacy database looks below ProgramData, so it is redirected too; otherwise
    // a database on the machine running the tests could be picked up.
    ScopedEnvVar programData{"ProgramData", tmp.file("ProgramData")};
};

} // namespace

TEST_F(DataModuleTest, EmptyFolderGetsFullSchemaAndSeeds) {
    TDataModule1 dm;
    dm.DataModuleCreate();
    ASSERT_TRUE(QFileInfo::exists(dbFile()));
    // The statements themselves are checked against their written text in SchemaText_test.
    db::Connection& c = dm.FDConnection1;
    // Exactly one row, with ID 1: the later queries and updates address the balance by that ID.
    EXPECT_EQ(c.scalar("select count(*) from AdminBalance").toLongLong(), 1);
    EXPECT_EQ(c.scalar("select Balance from AdminBalance where ID = 1").toDouble(), 0.0);
    // The expected date comes from the system clock in UTC, not from Clock, so this seed does not
    // follow the time fixed in SetUp.
    EXPECT_EQ(c.scalar("select LastReminder from BackupReminder where ID = 1").toString(),
              QDateTime::currentDateTimeUtc().date().toString("yyyy-MM-dd"));
    EXPECT_EQ(c.scalar("select Value from AuthSettings where Key = 'UsersEnabled'").toString(), QString("0"));
    EXPECT_TRUE(QFileInfo(dm.GetPhotosFolder()).isDir());
    // SQLite keeps this setting per connection and it is normally off, so it is the opening that
    // has to switch it on; the file does not remember it.
    EXPECT_EQ(c.scalar("PRAGMA foreign_keys").toLongLong(), 1);
}

TEST_F(DataModuleTest, SecondOpeningChangesNothing) {
    {
        // The inner scope ends this module before the second one opens the file, as between two
        // runs of the program.
        TDataModule1 dm;
        dm.DataModuleCreate();
        dm.FDConnection1.exec("insert into Customers(Name, Balance) values('Анна', -5)");
    }
    TDataModule1 dm;
    dm.DataModuleCreate();
    // A seed inserted again on each opening would make this 2.
    EXPECT_EQ(dm.FDConnection1.scalar("select count(*) from AdminBalance").toLongLong(), 1);
    // A negative balance is valid data: neither the seeding nor the rounding at opening may alter
    // -5.
    EXPECT_EQ(dm.FDConnection1.scalar("select Balance from Customers").toDouble(), -5.0);
}

TEST_F(DataModuleTest, OlderFileGainsColumnsKeepingRows) {
    // Both tables already exist here with fewer columns, so what they lack can only come from the
    // column migrations, not from creating the tables.
    makeOldDatabase(
        {"CREATE TABLE Products (ID INTEGER PRIMARY KEY AUTOINCREMENT,Name VARCHAR(200) NOT NULL UNIQUE,"
         "SalePrice REAL NOT NULL,Stock REAL NOT NULL DEFAULT 0,PhotoPath TEXT)",
         "insert into Products(Name, SalePrice, Stock) values('Эклер', 120, 3)",
         "CREATE TABLE WriteOffs (ID INTEGER PRIMARY KEY AUTOINCREMENT,IngredientID INTEGER NOT NULL,"
         "Dt TEXT NOT NULL,QtyBase REAL NOT NULL,Reason VARCHAR(500))"});
    TDataModule1 dm;
    dm.DataModuleCreate();
    db::Connection& c = dm.FDConnection1;
    // The row was inserted before BaseUnit existed, so its value comes from the default the
    // migration gives to old rows.
    EXPECT_EQ(c.scalar("select BaseUnit from Products where Name = 'Эклер'").toString(), QString("шт"));
    EXPECT_EQ(c.scalar("select Stock from Products where Name = 'Эклер'").toDouble(), 3.0);
    // Goes through the migration list itself, so a newly added migration is covered without a
    // change here. It also includes tables the old file lacked, which must come out of the opening
    // with the same columns.
    for (const auto& m : Schema::columnMigrations())
        EXPECT_TRUE(dm.ColumnExists(m.table, m.column)) << m.column.toStdString();
}

TEST_F(DataModuleTest, DamagedDocumentNumbersRepairedOthersUntouched) {
    // Written as UTF-16 escapes, which fix the exact characters whatever encoding the source is
    // read in. The repair must turn this prefix into "ЗП-" and the next one into "ПЛ-".
    const QString badSalary = QString::fromUtf16(u"\u0420\u2014\u0420\u045F-");
    const QString badPayment = QString::fromUtf16(u"\u0420\u045F\u0420\u203A-");
    {
        TDataModule1 dm;
        dm.DataModuleCreate();
        db::Connection& c = dm.FDConnection1;
        c.exec("insert into Employees(FullName) values('Ольга')");
        c.exec("insert into Customers(Name) values('Анна')");
        // Each table gets a damaged number and a sound one, and PaymentDocs also one with the
        // damaged prefix after "X-", which must stay because only a prefix at the start counts.
        struct Row {
            const char* table;
            QString no;
        } rows[] = {{"SalaryDocs", badSalary + "20240105-001"},
                    {"SalaryDocs", "ЗП-20240106-001"},
                    {"PaymentDocs", badPayment + "20240105-002"},
                    {"PaymentDocs", "ПЛ-20240107-001"},
                    {"PaymentDocs", "X-" + badPayment + "1"}};
        for (const Row& r : rows) {
            // A table name cannot be a bound parameter, so it is put into the text, while the
            // number itself is bound.
            db::Statement st(
                c, QString("insert into %1(DocNo, DocDate) values(:no, '2024-01-05')").arg(r.table));
            st.bindText(":no", r.no).exec();
        }
    }
    // The repair is part of opening, so this second opening is the step under test.
    TDataModule1 dm;
    dm.DataModuleCreate();
    db::Connection& c = dm.FDConnection1;
    // Ordering by ID returns the numbers in the order they were inserted, so they can be compared
    // with the rows above by position.
    auto numbers = [&](const char* table) {
        QStringList l;
        db::Statement st(c, QString("select DocNo from %1 order by ID").arg(table));
        while (st.next())
            l << st.getText(0);
        return l;
    };
    // Only the prefix changes: the date and counter 20240105-001 stay, and the sound second number
    // comes back as it was.
    EXPECT_EQ(numbers("SalaryDocs"), QStringList({"ЗП-20240105-001", "ЗП-20240106-001"}));
    EXPECT_EQ(numbers("PaymentDocs"),
              QStringList({"ПЛ-20240105-002", "ПЛ-20240107-001", "X-" + badPayment + "1"}));
}

// The repair finds its rows through the number's index; on odd numbers it must change exactly the rows the
// plain "like" statements change, and in the same way.
TEST_F(DataModuleTest, NumberRepairChangesTheSameRowsAsThePlainLike) {
    const QString badSalary = QString::fromUtf16(u"\u0420\u2014\u0420\u045F-");
    const QString badPayment = QString::fromUtf16(u"\u0420\u045F\u0420\u203A-");
    // Each value is an SQL expression for one DocNo; "{S}" and "{P}" stand for the damaged prefixes.
    const char* const odd[] = {
        "'{S}20240105-001'",           // the usual damage
        "'{S}'",                       // the prefix alone
        "'{S}{S}7'",                   // twice: every occurrence is replaced
        "'{S}x{P}'",                   // the other kind's prefix inside
        "'{S}%_'",                     // LIKE's wildcards inside the number
        "'{S}' || char(0) || '1'",     // a NUL after the prefix
        "'ЗП-20240106-001'",           // already sound
        "'X-{S}1'",                    // the prefix not at the start
        "substr('{S}', 1, 4) || '.1'", // the character after "-" where "-" should be
        "substr('{S}', 1, 4) || ',1'", // the character before "-"
        "substr('{S}', 1, 4)",         // the prefix without its "-"
        "'р—рџ-3'",                    // LIKE folds no Cyrillic letter: a lower-case prefix stays
        "'Р-Рџ-4'",                    // a hyphen for the dash
        "12345",                       // a number stored as an integer
        "cast('{S}5' as blob)",        // a BLOB whose bytes start with the prefix (LIKE may read them)
        "x'00ff'",                     // a BLOB of other bytes
    };
    // Takes the text by value because replace() changes the string it is called on; the table of
    // odd values stays a template.
    const auto withPrefixes = [&](QString sql) {
        return sql.replace("{S}", badSalary).replace("{P}", badPayment);
    };
    // Compares the storage class and the bytes instead of the text: typeof tells a BLOB from a
    // text of the same bytes, and hex shows what follows a NUL, where a plain text comparison
    // could miss a difference.
    const auto rows = [](db::Connection& c, const char* table) {
        QStringList out;
        db::Statement st(c, QString("select ID, typeof(DocNo), hex(DocNo) from %1 order by ID").arg(table));
        while (st.next())
            out << QString("%1 %2 %3").arg(st.getInt(0)).arg(st.getText(1), st.getText(2));
        return out;
    };
    QStringList expectedSalary, expectedPayment;
    {
        TDataModule1 dm;
        dm.DataModuleCreate();
        db::Connection& c = dm.FDConnection1;
        for (const char* value : odd) {
            const QString v = withPrefixes(QString::fromUtf8(value));
            // The value is spliced in as SQL, not bound, because char(0), substr and cast have to
            // be evaluated by SQLite. Each INSERT stands before the savepoint, so the rows outlive
            // its rollback.
            c.exec(QString("insert into SalaryDocs(DocNo, DocDate) values(%1, '2024-01-05')").arg(v));
            // Payments get the same expressions with their own damaged prefix in front. Row 4
            // therefore holds one prefix twice here, while in SalaryDocs its second prefix is the
            // foreign one.
            c.exec(QString("insert into PaymentDocs(DocNo, DocDate) values(%1, '2024-01-05')")
                       .arg(QString(v).replace(badSalary, badPayment)));
        }
        // What the statements of the older versions change, kept aside.
        c.exec("savepoint plain");
        const struct {
            const char* table;
            QString bad, good;
        } plain[] = {{"SalaryDocs", badSalary, "ЗП-"}, {"PaymentDocs", badPayment, "ПЛ-"}};
        for (const auto& p : plain) {
            // LIKE chooses the rows by their start, but replace() then changes every occurrence in
            // the number, not just the leading one. Both effects belong to the behaviour the
            // repair has to match.
            db::Statement st(c, QString("update %1 set DocNo = replace(DocNo, :bad, :good) where DocNo like "
                                        ":mask")
                                    .arg(p.table));
            st.bindText(":bad", p.bad).bindText(":good", p.good).bindText(":mask", p.bad + "%").exec();
        }
        // Read while the savepoint is still open, so these lists hold the updated numbers that the
        // rollback then takes away.
        expectedSalary = rows(c, "SalaryDocs");
        expectedPayment = rows(c, "PaymentDocs");
        // ROLLBACK TO restores the damaged numbers but leaves the savepoint on the stack; the
        // RELEASE after it ends the transaction. Without the rollback the second opening would
        // find nothing to repair and the comparison would prove nothing.
        c.exec("rollback to plain");
        c.exec("release plain");
    }
    TDataModule1 dm;
    dm.DataModuleCreate();
    db::Connection& c = dm.FDConnection1;
    EXPECT_EQ(rows(c, "SalaryDocs"), expectedSalary);
    EXPECT_EQ(rows(c, "PaymentDocs"), expectedPayment);
    // The fixture is not idle: the plain statements do repair some of these numbers, and leave others.
    EXPECT_EQ(c.scalar("select DocNo from SalaryDocs order by ID limit 1").toString(), "ЗП-20240105-001");
    // Row 3 is the prefix twice and then 7, so both occurrences turn into "ПЛ-".
    EXPECT_EQ(c.scalar("select DocNo from PaymentDocs where ID = 3").toString(), "ПЛ-ПЛ-7");
    // Row 4 in SalaryDocs: its own prefix is repaired, the payment prefix after the x is not.
    EXPECT_EQ(c.scalar("select DocNo from SalaryDocs where ID = 4").toString(), "ЗП-x" + badPayment);
    // Row 12 starts with a lower-case letter. LIKE ignores case only for ASCII letters, so the row
    // is not matched.
    EXPECT_EQ(c.scalar("select DocNo from SalaryDocs where ID = 12").toString(), "р—рџ-3");
}

TEST_F(DataModuleTest, BalancesRoundedToKopecksAtOpening) {
    {
        TDataModule1 dm;
        dm.DataModuleCreate();
        // Plain SQL stores all four decimals, so the rounding seen below can only come from the
        // next opening.
        dm.FDConnection1.exec("insert into Customers(Name, Balance) values('Анна', 12.3456)");
        // Slightly beyond the half: -7.005 has no exact binary form and could fall on either side,
        // while -7.005001 has to become -7.01.
        dm.FDConnection1.exec("update AdminBalance set Balance = -7.005001 where ID = 1");
    }
    TDataModule1 dm;
    dm.DataModuleCreate();
    EXPECT_DOUBLE_EQ(dm.FDConnection1.scalar("select Balance from Customers").toDouble(), 12.35);
    EXPECT_DOUBLE_EQ(dm.FDConnection1.scalar("select Balance from AdminBalance").toDouble(), -7.01);
}

TEST_F(DataModuleTest, DamagedFileIsMovedAsideAndFreshDatabaseCreated) {
    QDir().mkpath(dataFolder());
    // An SQLite file starts with a fixed header text, which a run of 'x' does not have, so the
    // file is recognised as no database.
    const QByteArray junk(100, 'x');
    {
        // The block closes the file, so the bytes are on disk and no handle is open when the data
        // module moves it.
        QFile f(dbFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk);
    }
    // A name already taken gets a counter.
    {
        QFile f(dbFile() + ".invalid_20260301_140509");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TDataModule1 dm;
    dm.DataModuleCreate();
    // The plain name was taken by the empty file above, so the junk has to arrive under _2 with
    // its bytes intact instead of overwriting that file.
    EXPECT_EQ(readAll(dbFile() + ".invalid_20260301_140509_2"), junk);
    EXPECT_TRUE(IsSqliteFile(dbFile()));
    EXPECT_EQ(dm.FDConnection1.scalar("select count(*) from AdminBalance").toLongLong(), 1);
}

TEST_F(DataModuleTest, FailingMigrationLeavesFileByteIdentical) {
    // Purchases is a view in this damaged file: adding its missing column fails.
    makeOldDatabase(
        {"CREATE TABLE Ingredients (ID INTEGER PRIMARY KEY AUTOINCREMENT,Name VARCHAR(200) NOT NULL)",
         "insert into Ingredients(Name) values('Мука')",
         "CREATE VIEW Purchases AS select 1 as IngredientID"});
    // Taken after the hand-made connection has ended, so it is the complete file as the data
    // module finds it.
    const QByteArray before = readAll(dbFile());
    TDataModule1 dm;
    // SQLite cannot add a column to a view, so the opening fails partway through its work.
    EXPECT_THROW(dm.DataModuleCreate(), DbError);
    dm.FDConnection1.close();
    // Comparing bytes, not rows, also catches a table or column made before the failing step:
    // everything done up to the failure has to be rolled back.
    EXPECT_EQ(readAll(dbFile()), before);
}

TEST_F(DataModuleTest, UnwritableFolderGivesAccessMessageAndNoDatabase) {
    // A plain file in the middle of the path makes creating the folder fail whatever rights the
    // tests run with, which a permission bit would not do for an administrator.
    tmp.writeFile("blocker", "file, not a folder");
    TDataModule1 dm;
    // Caught by hand because the text is checked too; FAIL() covers the case where nothing is
    // thrown.
    try {
        dm.OpenDatabase(tmp.file("blocker/Data"));
        FAIL() << "opening must fail";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().startsWith("Нет доступа к папке базы данных:\r\n"))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("Выберите другую папку для хранения базы данных."));
    }
    EXPECT_FALSE(dm.FDConnection1.isOpen());
}

TEST_F(DataModuleTest, PhotoFolderThatCannotBeMadeStopsBeforeTheDatabase) {
    // The data folder itself is usable here and just the name Photos is taken, so the failure
    // belongs to the photo folder and must be reported with that path.
    tmp.writeFile("Documents/Крамбель/Data/Photos", "a file where the photo folder belongs");
    TDataModule1 dm;
    try {
        dm.DataModuleCreate();
        FAIL() << "opening must fail";
    } catch (const AppError& e) {
        const QString prefix =
            "Нет доступа к папке фото базы данных:\r\n" + dm.GetPhotosFolder() +
            "\r\n\r\nВыберите другую папку для хранения базы данных.\r\nТехническая причина: ";
        EXPECT_TRUE(e.message().startsWith(prefix)) << e.message().toStdString();
        // The system's wording differs between machines, so the test asks only that something
        // follows the prefix.
        EXPECT_GT(e.message().size(), prefix.size()); // the system's own reason follows
    }
    EXPECT_FALSE(dm.FDConnection1.isOpen());
    // Fixes the order of the steps: the photo folder is prepared before the database file, so a
    // refusal leaves no new database behind.
    EXPECT_FALSE(QFileInfo::exists(dbFile()));
}

TEST_F(DataModuleTest, LegacyDatabaseCopiedIntoEmptyDefaultFolder) {
    // Resolves through the redirected ProgramData, while the default folder below PUBLIC is still
    // empty; that combination starts the copying.
    const QString legacy = GetLegacyDatabaseFolder();
    QDir().mkpath(legacy);
    {
        db::Connection c;
        c.open(JoinPath(legacy, "crumbel.db"));
        c.exec("create table Customers (ID INTEGER PRIMARY KEY AUTOINCREMENT,Name VARCHAR(200) NOT NULL,"
               "Phone VARCHAR(50),Comment VARCHAR(500),Balance REAL NOT NULL DEFAULT 0)");
        c.exec("insert into Customers(Name) values('Старый клиент')");
    }
    TDataModule1 dm;
    dm.DataModuleCreate();
    EXPECT_EQ(dm.FDConnection1.scalar("select Name from Customers").toString(), QString("Старый клиент"));
    // The old file is copied, not moved, so the source must still be there.
    EXPECT_TRUE(QFileInfo::exists(JoinPath(legacy, "crumbel.db")));
}

namespace {
// A Windows machine played on Linux: every drive lives below a temporary folder.
struct WindowsMachine {
    // The fake takes its root from tmp and the scope keeps the address of the fake, so the three
    // members have to be built in the order they are declared.
    WindowsMachine() : fake(platform::PathFlavour::Windows, tmp.path()), scope(&fake) {
        fake.setProgramFolder("C:\\Program Files\\Крамбель");
        fake.setCurrentFolder("C:\\Program Files\\Крамбель");
        // PUBLIC is not set here; the tests expect the default folder at
        // C:\Users\Public\Documents.
        fake.setVariable("ProgramData", "C:\\ProgramData");
        fake.setVariable("LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local");
    }
    void makeDatabase(const QString& windowsPath) {
        // Qt and SQLite need the real path below tmp, so a Windows path goes through HostPath
        // first. This works only while the fake environment is in force, that is, during the life
        // of this object.
        const QString host = HostPath(windowsPath);
        QDir().mkpath(QFileInfo(host).absolutePath());
        db::Connection c;
        c.open(host);
        // The table makes a file on disk, since SQLite writes nothing for an empty database, and
        // its name later shows whose contents were opened.
        c.exec("create table Marker(V TEXT)");
    }
    TempFolder tmp;
    platform::FakeEnvironment fake;
    platform::ScopedEnvironment scope;
};
} // namespace

TEST(DataModuleWindows, TwoOldDatabasesAreAConflictNamingThreePaths) {
    WindowsMachine m;
    const QString oldMain = "C:\\ProgramData\\Крамбель\\Data\\crumbel.db";
    // Windows redirects writes of programs without rights to ProgramData into this per-user tree,
    // which repeats the original path without its drive.
    const QString oldCopy =
        "C:\\Users\\u\\AppData\\Local\\VirtualStore\\ProgramData\\Крамбель\\Data\\crumbel.db";
    m.makeDatabase(oldMain);
    m.makeDatabase(oldCopy);
    TDataModule1 dm;
    try {
        // An empty folder name selects the default folder and with it the search for old
        // databases.
        dm.OpenDatabase(QString());
        FAIL() << "two old databases must stop the opening";
    } catch (const AppError& e) {
        const QString target = "C:\\Users\\Public\\Documents\\Крамбель\\Data";
        // Compared in full, because the user has to act on the three paths: the target, the main
        // database and the copy.
        EXPECT_EQ(e.message(), "Обнаружены две старые базы данных: основная и VirtualStore-копия.\r\n\r\n"
                               "Программа не может безопасно выбрать одну из них автоматически.\r\n"
                               "Нужно вручную выбрать правильную базу и перенести ее в папку:\r\n" +
                                   target + "\r\n\r\nОсновная база:\r\n" + oldMain +
                                   "\r\n\r\nVirtualStore-база:\r\n" + oldCopy);
    }
    EXPECT_FALSE(dm.FDConnection1.isOpen());
    // Neither database may be copied and no fresh one created, or the next opening would find a
    // database in the target and skip the question.
    EXPECT_FALSE(QFileInfo::exists(HostPath("C:\\Users\\Public\\Documents\\Крамбель\\Data\\crumbel.db")));
}

TEST(DataModuleWindows, OnlyTheVirtualStoreCopyIsTakenWhenTheMainOneIsMissing) {
    WindowsMachine m;
    m.makeDatabase("C:\\Users\\u\\AppData\\Local\\VirtualStore\\ProgramData\\Крамбель\\Data\\crumbel.db");
    TDataModule1 dm;
    dm.OpenDatabase(QString());
    EXPECT_EQ(dm.GetDatabasePath(), QString("C:\\Users\\Public\\Documents\\Крамбель\\Data\\crumbel.db"));
    // Marker exists just in the VirtualStore file, so finding it here proves that the contents
    // were carried over and not replaced by an empty database.
    EXPECT_EQ(
        dm.FDConnection1.scalar("select count(*) from sqlite_master where name = 'Marker'").toLongLong(), 1);
}

TEST(DataModuleWindows, BareDriveOpensAtTheRootOfThatDrive) {
    WindowsMachine m;
    TDataModule1 dm;
    // On Windows "D:" alone means the current folder of that drive, so the name has to become
    // "D:\" before anything is joined to it.
    dm.OpenDatabase("D:");
    EXPECT_EQ(dm.GetDatabaseFolder(), QString("D:\\"));
    EXPECT_EQ(dm.GetDatabasePath(), QString("D:\\crumbel.db"));
    EXPECT_EQ(dm.GetPhotosFolder(), QString("D:\\Photos"));
    // IsSqliteFile takes the Windows path as it is, while QFileInfo below needs the HostPath form.
    EXPECT_TRUE(IsSqliteFile("D:\\crumbel.db"));
    EXPECT_TRUE(QFileInfo(HostPath("D:\\Photos")).isDir());
    EXPECT_TRUE(QFileInfo::exists(HostPath("D:\\crumbel_access_check.txt")));
}

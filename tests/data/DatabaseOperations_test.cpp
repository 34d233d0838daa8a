/*
 * Runs the whole-database operations of the data module (folder copy, export, import, reset and
 * folder change) on real files in a temporary folder. Books and photos are filled, recorded with
 * dump and treeListing, and compared again after the operation. Successful calls are checked for
 * what they wrote, failing ones for having changed nothing; expectConnected then shows that the
 * data module is still usable. The clock is fixed because the names of safety copies are made from
 * it. The last two tests repeat export and path checks with Windows paths on a fake environment.
 */
#include "DataModuleFixture.h"
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/AppError.h"
#include "common/Clock.h"
#include "config/uAppConfig.h"
#include "data/Fifo.h"
#include "data/uDM.h"
#include "data/uErrorLog.h"
#include "platform/Environment.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace {

// The business tables a reset empties: the list of the design with SaleDocs, written out here on purpose.
const QStringList kEmptiedTables{
    "SalesCostFIFO",    "SaleReturns",  "ReturnDocItems",    "Sales",
    "SaleDocItems",     "SaleDocs",     "ReturnDocs",        "CustomerPayments",
    "PaymentDocs",      "Salaries",     "SalaryDocs",        "WriteOffs",
    "ProductWriteOffs", "WriteOffDocs", "ProductionBatches", "ProductionDocItems",
    "ProductionDocs",   "Purchases",    "PurchaseDocItems",  "PurchaseDocs",
    "RecipeItems",      "Products",     "Ingredients",       "Employees",
    "Customers",        "ActionLog",    "AdminBalance",      "BackupReminder"};
const QStringList kKeptTables{"Users", "Roles", "RolePermissions", "AuthSettings", "ErrorLog"};

// One row or two in every business table, linked as the documents link them.
void fillEveryTable(db::Connection& c) {
    // Parents are inserted before the rows that refer to them, with fixed IDs, so this works once
    // on empty books. The amounts agree: 10 × 50 = 500 bought, 2 × 120 = 240 sold on credit. The
    // sale takes 2 of the 10 pieces of batch 1, which therefore still has quantity;
    // FifoOpenBatches is not filled here, because it follows the inserts into ProductionBatches.
    // AdminBalance and BackupReminder are updated, as their row with ID 1 is already there.
    c.exec(R"(
insert into Ingredients(ID, Name, BaseUnit, StockInBase, LastPurchasePrice) values(1, 'Мука', 'кг', 10, 50);
insert into Products(ID, Name, SalePrice, Stock, PhotoPath) values(1, 'Эклер', 120, 5, 'product_1.jpg');
insert into RecipeItems(ProductID, IngredientID, QtyInBase) values(1, 1, 0.1);
insert into Employees(ID, FullName) values(1, 'Иванова');
insert into Customers(ID, Name, Balance) values(1, 'Анна', -100);
insert into PurchaseDocs(ID, DocNo, DocDate, TotalAmount) values(1, 'ЗК-20240105-001', '2024-01-05', 500);
insert into PurchaseDocItems(PurchaseDocID, LineNo, IngredientID, IngredientNameSnapshot, Qty, PricePerUnit,
  LineTotal) values(1, 1, 1, 'Мука', 10, 50, 500);
insert into Purchases(IngredientID, Dt, Volume, Cost, PurchaseDocID, PricePerUnit)
  values(1, '2024-01-05', 10, 500, 1, 50);
insert into ProductionDocs(ID, DocNo, DocDate, TotalAmount) values(1, 'ПВ-20240105-001', '2024-01-05', 50);
insert into ProductionDocItems(ProductionDocID, LineNo, ProductID, ProductNameSnapshot, Qty, UnitCost, LineTotal)
  values(1, 1, 1, 'Эклер', 10, 5, 50);
insert into ProductionBatches(ID, ProductID, Dt, Qty, UnitCost, ProductionDocID) values(1, 1, '2024-01-05', 10, 5, 1);
insert into SaleDocs(ID, DocNo, DocDate, CustomerID, PayType, TotalAmount)
  values(1, 'ПР-20240105-001', '2024-01-05', 1, 'credit', 240);
insert into SaleDocItems(SaleDocID, LineNo, ProductID, ProductNameSnapshot, Qty, SalePrice, LineTotal)
  values(1, 1, 1, 'Эклер', 2, 120, 240);
insert into Sales(ID, ProductID, Dt, Qty, SalePrice, PayType, CustomerID, SaleDocID)
  values(1, 1, '2024-01-05', 2, 120, 'credit', 1, 1);
insert into SalesCostFIFO(SaleID, BatchID, QtyFromBatch, BatchUnitCost) values(1, 1, 2, 5);
insert into ReturnDocs(ID, DocNo, DocDate, CustomerID, ReturnMode, TotalAmount)
  values(1, 'ВЗ-20240106-001', '2024-01-06', 1, 'restock', 120);
insert into ReturnDocItems(ReturnDocID, LineNo, ProductID, ProductNameSnapshot, Qty, SalePrice, LineTotal)
  values(1, 1, 1, 'Эклер', 1, 120, 120);
insert into SaleReturns(SaleID, ReturnDocID, ProductID, CustomerID, Dt, Qty, SalePrice, ReturnMode)
  values(1, 1, 1, 1, '2024-01-06', 1, 120, 'restock');
insert into WriteOffDocs(ID, DocNo, DocDate, WriteOffKind)
  values(1, 'СП-20240107-001', '2024-01-07', 'ingredient'), (2, 'СИ-20240107-001', '2024-01-07', 'product');
insert into WriteOffs(IngredientID, WriteOffDocID, LineNo, Dt, QtyBase) values(1, 1, 1, '2024-01-07', 1);
insert into ProductWriteOffs(ProductID, WriteOffDocID, LineNo, Dt, Qty) values(1, 2, 1, '2024-01-07', 1);
insert into SalaryDocs(ID, DocNo, DocDate, EmployeeID, Amount) values(1, 'ЗП-20240110-001', '2024-01-10', 1, 3000);
insert into Salaries(EmployeeID, Dt, Amount, SalaryDocID) values(1, '2024-01-10', 3000, 1);
insert into PaymentDocs(ID, DocNo, DocDate, CustomerID, Amount) values(1, 'ПЛ-20240111-001', '2024-01-11', 1, 50);
insert into CustomerPayments(CustomerID, Dt, Amount, PaymentDocID) values(1, '2024-01-11', 50, 1);
update AdminBalance set Balance = 1234.5 where ID = 1;
update BackupReminder set LastReminder = '2023-12-31' where ID = 1;
insert into ActionLog(ActionType, Section, CreatedAt) values('sale_create', 'sale', '2024-01-05 10:00:00');
)");
}

qint64 count(db::Connection& c, const QString& table) {
    return c.scalar("select count(*) from " + table).toLongLong();
}

// Every row of the tables, as text, in row order.
std::map<QString, QStringList> dump(db::Connection& c, const QStringList& tables) {
    std::map<QString, QStringList> out;
    for (const QString& t : tables) {
        db::Statement st(c, "select * from " + t + " order by rowid");
        while (st.next()) {
            QStringList cells;
            for (int i = 0; i < st.columnCount(); ++i)
                cells << st.columnName(i) + "=" + st.value(i).toString();
            // A table gets a key with its first row, so an empty table is absent from the map, and
            // a table that lost its rows still makes two dumps differ. The column names are part
            // of the text, so a different set of columns shows as well.
            out[t] << cells.join("|");
        }
    }
    return out;
}

QStringList treeListing(const QString& hostFolder) {
    QStringList out;
    QDir dir(hostFolder);
    // Sorted by name, so two listings can be compared as lists. A subfolder appears as "old/" and
    // its content as "old/product_2.png:png-2"; an empty folder still has its own entry. A folder
    // that does not exist gives an empty list.
    for (const QFileInfo& fi : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
        if (fi.isDir()) {
            out << fi.fileName() + "/";
            for (const QString& sub : treeListing(fi.filePath()))
                out << fi.fileName() + "/" + sub;
        } else if (fi.fileName() == "crumbel.db") {
            out << fi.fileName(); // an opening may rewrite its pages without changing a row
        } else {
            out << fi.fileName() + ":" + QString::fromUtf8(readAll(fi.filePath()));
        }
    }
    return out;
}

// Creates the folders above the file and replaces what the file held. The ASSERT on opening leaves
// just this helper, so the caller goes on without the file.
void writeHostFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class DatabaseOperationsTest : public DataModuleTest {
protected:
    // The clock is fixed after the base class has set up; its time gives the stamp 20240105_143000
    // in the folder names expected below.
    void SetUp() override {
        DataModuleTest::SetUp();
        Clock::setFixed(QDateTime(QDate(2024, 1, 5), QTime(14, 30, 0)));
    }
    void TearDown() override {
        // The clock is shared by the whole process, so the fixed time is taken back before other
        // tests run.
        Clock::setFixed(QDateTime());
        DataModuleTest::TearDown();
    }
    QString photos() const { return dm->GetPhotosFolder(); }
    // Three files on three levels, of 6, 5 and 4 bytes; the export test adds these sizes up. With
    // the folders "old/" and "old/deeper/" a listing of them has five entries.
    void addPhotos() {
        writeHostFile(photos() + "/product_1.jpg", "jpeg-1");
        writeHostFile(photos() + "/old/product_2.png", "png-2");
        writeHostFile(photos() + "/old/deeper/note.txt", "note");
    }
    // The data module is connected and its datasets read the database.
    void expectConnected() {
        ASSERT_TRUE(conn().isOpen());
        EXPECT_TRUE(dm->qryIngredients.isOpen());
        EXPECT_TRUE(dm->qryAdminBalance.isOpen());
        EXPECT_EQ(conn().scalar("select count(*) from AdminBalance").toLongLong(), 1);
    }
    // A package somewhere else with a marker customer.
    QString makePackage(const QString& name, const QString& customer) {
        const QString folder = tmp.file(name);
        {
            // The block destroys the second module before the folder is returned, so that an
            // import does not meet a package still in use. The photo holds the customer's name,
            // which ties it to its package.
            TDataModule1 other;
            other.OpenDatabase(folder);
            other.FDConnection1.exec("insert into Customers(Name) values('" + customer + "')");
            writeHostFile(other.GetPhotosFolder() + "/product_9.jpg", customer.toUtf8());
        }
        return folder;
    }
    QString workingMarker() { return scalar("select group_concat(Name) from Customers").toString(); }
};

} // namespace

TEST_F(DatabaseOperationsTest, CopyFolderTreeCopiesEveryLevelAndOverwrites) {
    const QString source = tmp.file("src");
    writeHostFile(source + "/a.txt", "A");
    writeHostFile(source + "/one/b.txt", "B");
    writeHostFile(source + "/one/two/c.txt", "C");
    // The empty folder has to arrive too, though it does not count as a file in the progress.
    QDir().mkpath(source + "/empty");
    const QString target = tmp.file("dst/deep/copy");
    // The target already has one file that is also in the source and one that is not: the first is
    // overwritten, the second stays.
    writeHostFile(target + "/a.txt", "old text of A");
    writeHostFile(target + "/kept.txt", "K");

    std::vector<std::pair<qint64, qint64>> reports;
    TDataModule1::CopyFolderTree(source, target, [&](qint64 done, qint64 total) {
        reports.push_back({done, total});
    });

    EXPECT_EQ(treeListing(target), (QStringList{"a.txt:A", "empty/", "kept.txt:K", "one/", "one/b.txt:B",
                                                "one/two/", "one/two/c.txt:C"}));
    ASSERT_FALSE(reports.empty());
    // Progress counts files here, not bytes: 0 of 3 before the first file and 3 of 3 at the end.
    EXPECT_EQ(reports.front(), (std::pair<qint64, qint64>{0, 3}));
    EXPECT_EQ(reports.back(), (std::pair<qint64, qint64>{3, 3}));
}

TEST_F(DatabaseOperationsTest, CopyFolderTreeWithoutSourceCreatesNothing) {
    // A missing source is no error: the call returns and does not make the target folder.
    TDataModule1::CopyFolderTree(tmp.file("missing"), tmp.file("target"));
    EXPECT_FALSE(QFileInfo::exists(tmp.file("target")));
}

TEST_F(DatabaseOperationsTest, CopyIntoItsOwnSubFolderStopsAtTheCopy) {
    const QString source = tmp.file("tree");
    writeHostFile(source + "/a.txt", "A");
    writeHostFile(source + "/sub/b.txt", "B");
    // The target lies inside the source. The copy holds "sub/" but no "sub/copy/" within it;
    // without that stop the copying would find its own output and go on into it.
    TDataModule1::CopyFolderTree(source, source + "/sub/copy");
    EXPECT_EQ(treeListing(source + "/sub/copy"), (QStringList{"a.txt:A", "sub/", "sub/b.txt:B"}));
}

TEST_F(DatabaseOperationsTest, ExportCreatesDatedPackageAndStaysConnected) {
    fillEveryTable(conn());
    addPhotos();
    const QString target = tmp.file("Backups/CrumbelBackup_20240105_143000");
    // Export progress counts bytes, unlike the file count of CopyFolderTree. The sum is taken
    // before the export, and the total in each report has to equal it.
    const qint64 bytes = QFileInfo(dm->GetDatabasePath()).size() + 6 + 5 + 4; // the database and three photos
    std::vector<qint64> done;
    dm->ExportDatabasePackage(target, [&](qint64 d, qint64 total) {
        EXPECT_EQ(total, bytes);
        done.push_back(d);
    });
    ASSERT_EQ(done.size(), 5u) << "before the first file and after each of four";
    EXPECT_EQ(done.front(), 0);
    EXPECT_EQ(done.back(), bytes);
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));

    expectConnected();
    EXPECT_EQ(scalar("select Balance from AdminBalance").toDouble(), 1234.5);
    EXPECT_EQ(treeListing(target + "/Photos"), treeListing(photos()));
    db::Connection copy;
    copy.open(target + "/crumbel.db");
    // ActionLog is among the compared tables, so an entry written to one of the two databases
    // during the export would show here.
    EXPECT_EQ(dump(copy, kEmptiedTables), dump(conn(), kEmptiedTables));
}

TEST_F(DatabaseOperationsTest, ExportRefusesTheWorkingFolderAndItsPhotos) {
    addPhotos();
    const QString working = dm->GetDatabaseFolder();
    // Besides the blank text there are three spellings of the working folder, the last one leading
    // back through "..", and two places in the photo folder. A target inside Photos would put the
    // copy into the tree being copied.
    const struct {
        QString target;
        QString message;
    } cases[] = {
        {"   ", "Укажите папку для экспорта."},
        {working, "Нельзя экспортировать базу в текущую рабочую папку."},
        {working + "/", "Нельзя экспортировать базу в текущую рабочую папку."},
        {working + "/Photos/../", "Нельзя экспортировать базу в текущую рабочую папку."},
        {photos(), "Нельзя экспортировать базу в папку фотографий текущей базы или в папку внутри неё."},
        {photos() + "/old/Backup",
         "Нельзя экспортировать базу в папку фотографий текущей базы или в папку внутри неё."},
    };
    const QStringList before = treeListing(working);
    for (const auto& c : cases) {
        try {
            dm->ExportDatabasePackage(c.target);
            ADD_FAILURE() << "accepted " << c.target.toStdString();
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), c.message) << c.target.toStdString();
        }
        expectConnected();
    }
    EXPECT_EQ(treeListing(working), before);
}

TEST_F(DatabaseOperationsTest, ExportThroughALinkToTheWorkingFolderIsRefused) {
    const QString link = tmp.file("link-to-data");
    // The link has a path of its own but leads to the working folder, so comparing the path texts
    // would not notice it.
    ASSERT_TRUE(QFile::link(dm->GetDatabaseFolder(), link));
    EXPECT_THROW(dm->ExportDatabasePackage(link), AppError);
    expectConnected();
}

TEST_F(DatabaseOperationsTest, FailedExportReportsAndReconnects) {
    addPhotos();
    const QString target = tmp.file("Occupied");
    // A plain file with the name Photos blocks the folder the export needs, so the copying itself
    // fails although the target is no forbidden folder.
    writeHostFile(target + "/Photos", "a file where the photo folder should go");
    EXPECT_THROW(dm->ExportDatabasePackage(target), AppError);
    expectConnected();
    // A folder that was there before keeps what it held.
    EXPECT_EQ(readAll(target + "/Photos"), QByteArray("a file where the photo folder should go"));
}

TEST_F(DatabaseOperationsTest, ExportedPackageImportsBackRowForRow) {
    CreateAdminUser(conn(), "admin", "admin", "580917");
    fillEveryTable(conn());
    addPhotos();
    const auto before = dump(conn(), kEmptiedTables);
    const QStringList photosBefore = treeListing(photos());
    const QString package = tmp.file("Backups/pkg");
    dm->ExportDatabasePackage(package);

    // The working books go on after the backup.
    conn().exec(
        "delete from SalesCostFIFO; update Customers set Balance = 0; insert into Employees(FullName) "
        "values('Новый')");
    // The photos drift as well: one is gone and one is new. After the import the first has to be
    // back, and the second is found in the safety copy instead of the photo folder.
    QFile::remove(photos() + "/product_1.jpg");
    writeHostFile(photos() + "/product_5.jpg", "later");

    const TDatabaseOperationResult result = dm->ImportDatabasePackage(package);
    expectConnected();
    EXPECT_EQ(dump(conn(), kEmptiedTables), before);
    EXPECT_EQ(treeListing(photos()), photosBefore);
    EXPECT_TRUE(CheckFifoOpenLists(conn()).isEmpty());
    EXPECT_TRUE(result.Warning.isEmpty());
    // The books as they were before the import are the safety copy, beside the working database.
    EXPECT_EQ(result.SafetyCopyFolder, dm->GetDatabaseFolder() + "/CrumbelSafety_20240105_143000");
    db::Connection safety;
    safety.open(result.SafetyCopyFolder + "/crumbel.db");
    // Two employees, the one from fillEveryTable and the one added after the export, show that the
    // copy holds the books as they stood at the import.
    EXPECT_EQ(safety.scalar("select count(*) from Employees").toLongLong(), 2);
    EXPECT_EQ(readAll(result.SafetyCopyFolder + "/Photos/product_5.jpg"), QByteArray("later"));
    // Nothing temporary is left beside the working files.
    EXPECT_FALSE(QFileInfo::exists(dm->GetDatabasePath() + ".importing"));
    EXPECT_FALSE(QFileInfo::exists(photos() + ".importing"));
    // Users sign in to the imported books.
    QString why;
    EXPECT_TRUE(AuthenticateUser(conn(), "admin", "580917", why)) << why.toStdString();
}

TEST_F(DatabaseOperationsTest, ImportRefusalsChangeNothing) {
    addPhotos();
    conn().exec("insert into Customers(Name) values('рабочий')");
    const QString working = dm->GetDatabaseFolder();

    const QString empty = tmp.file("NoDatabase");
    QDir().mkpath(empty + "/Photos");
    const QString text = tmp.file("TextFile");
    writeHostFile(text + "/crumbel.db", QByteArray(100, 'x'));
    const QString shortFile = tmp.file("ShortFile");
    // These 15 characters are the start of the SQLite header text, which is 16 bytes long with its
    // closing zero byte; the file ends one byte too early.
    writeHostFile(shortFile + "/crumbel.db", QByteArray("SQLite format 3", 15));
    const QString foreign = tmp.file("Foreign");
    {
        QDir().mkpath(foreign);
        db::Connection c;
        c.open(foreign + "/crumbel.db");
        // A sound SQLite file with none of the program's tables, so a look at the file header
        // would not be enough to refuse it.
        c.exec("create table Notes(Text TEXT); insert into Notes values('чужая база')");
    }
    // A database of the program whose pages are damaged after its header.
    const QString damaged = tmp.file("Damaged");
    {
        QDir().mkpath(damaged);
        db::Connection c;
        c.open(damaged + "/crumbel.db");
        // Gives the file a table of the program, so that the refusal comes from the damage and not
        // from a missing table.
        c.exec("create table Ingredients(ID INTEGER PRIMARY KEY, Name TEXT)");
        c.exec("create table Filler(V TEXT); begin");
        // 200 texts of 300 characters make about 60000 bytes, some 15 pages of 4096, so the page
        // damaged below is well inside the file.
        for (int i = 0; i < 200; ++i)
            c.exec(QString("insert into Filler values('%1')").arg(QString(300, QChar('a' + i % 26))));
        c.exec("commit");
    }
    {
        QFile f(damaged + "/crumbel.db");
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_GT(f.size(), 4096 * 4);
        // Offset 12288 is where page 4 begins with pages of 4096 bytes. Page 1 with the file
        // header stays whole, so it takes a check that reads further pages to find the damage.
        f.seek(4096 * 3); // the header of an inner page
        f.write(QByteArray(64, '\x7f'));
    }
    const QString linkToWorking = tmp.file("LinkToWorking");
    ASSERT_TRUE(QFile::link(working, linkToWorking));
    const QString linkedFile = tmp.file("LinkedFile");
    QDir().mkpath(linkedFile);
    // Here the folder is another one, but its crumbel.db is a link to the working file, so the
    // import would take the database from itself.
    ASSERT_TRUE(QFile::link(dm->GetDatabasePath(), linkedFile + "/crumbel.db"));

    const QString notDatabase = "Файл crumbel.db в выбранной папке повреждён или не является базой данных "
                                "программы. Импорт отменён, текущая база не изменена.";
    const struct {
        QString source;
        QString message; // the first line
    } cases[] = {
        {"", "Укажите папку для импорта."},
        {empty, "В выбранной папке не найден файл crumbel.db."},
        {working, "Вы выбрали текущую рабочую папку базы."},
        {working + "/", "Вы выбрали текущую рабочую папку базы."},
        {linkToWorking, "Вы выбрали текущую рабочую папку базы."},
        {linkedFile, "Вы выбрали текущую рабочую папку базы."},
        {text, notDatabase},
        {shortFile, notDatabase},
        {foreign, notDatabase},
        {damaged, notDatabase},
    };
    // treeListing leaves out the content of crumbel.db, so its bytes are compared separately.
    const QByteArray dbBytes = readAll(dm->GetDatabasePath());
    const QStringList before = treeListing(working);
    for (const auto& c : cases) {
        try {
            dm->ImportDatabasePackage(c.source);
            ADD_FAILURE() << "accepted " << c.source.toStdString();
        } catch (const AppError& e) {
            // The first line is compared; the message may go on after a line break.
            EXPECT_EQ(e.message().section("\r\n", 0, 0), c.message) << c.source.toStdString();
        }
        expectConnected();
        EXPECT_EQ(workingMarker(), "рабочий");
    }
    EXPECT_EQ(treeListing(working), before);
    EXPECT_EQ(readAll(dm->GetDatabasePath()), dbBytes);
}

TEST_F(DatabaseOperationsTest, ImportedFileThatCannotBeOpenedPutsTheWorkingOneBack) {
    addPhotos();
    conn().exec("insert into Customers(Name) values('рабочий')");
    // Passes the quick check and has the program's tables, but the opening cannot upgrade it.
    const QString odd = tmp.file("Odd");
    {
        QDir().mkpath(odd + "/Photos");
        db::Connection c;
        c.open(odd + "/crumbel.db");
        // Customers is a view here. SQLite cannot add columns to a view nor, without a trigger,
        // insert into one, and this stands in the way when the file is opened.
        c.exec(
            "create table Ingredients(ID INTEGER PRIMARY KEY, Name TEXT); create table T(Name TEXT, Balance "
            "REAL); create view Customers as select Name, Balance from T");
        writeHostFile(odd + "/Photos/product_7.jpg", "odd");
    }
    const QStringList before = treeListing(dm->GetDatabaseFolder());
    try {
        dm->ImportDatabasePackage(odd);
        FAIL() << "an unopenable file was imported";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().startsWith("Импорт не выполнен: ")) << e.message().toStdString();
    }
    expectConnected();
    EXPECT_EQ(workingMarker(), "рабочий");
    // The listing is the one from before the import: the working photos are back, product_7.jpg is
    // not among them, and no temporary or safety folder is left behind.
    EXPECT_EQ(treeListing(dm->GetDatabaseFolder()), before);
    EXPECT_TRUE(SafetyCopyFolders(dm->GetDatabaseFolder()).isEmpty());
}

TEST_F(DatabaseOperationsTest, ImportChecksTheOpenListsOfTheImportedFile) {
    // A package whose open list lost a batch that still has quantity: its schema is whole, so opening
    // alone would not notice.
    const QString package = tmp.file("Lists");
    {
        TDataModule1 other;
        other.OpenDatabase(package);
        fillEveryTable(other.FDConnection1);
        // Batch 1 has 10 pieces with 2 sold, so it belongs in this list; deleting its row makes
        // the list wrong while the tables and columns stay complete.
        other.FDConnection1.exec("delete from FifoOpenBatches");
        ASSERT_FALSE(CheckFifoOpenLists(other.FDConnection1).isEmpty());
    }
    // The import neither throws nor keeps the wrong list: it puts the row of batch 1 back.
    dm->ImportDatabasePackage(package);
    EXPECT_EQ(CheckFifoOpenLists(conn()), QStringList());
    EXPECT_EQ(scalar("select count(*) from FifoOpenBatches where BatchID = 1").toLongLong(), 1);
}

TEST_F(DatabaseOperationsTest, ImportUpgradesAnOlderPackage) {
    const QString package = tmp.file("Old");
    {
        QDir().mkpath(package);
        db::Connection c;
        c.open(package + "/crumbel.db");
        // This package has one table, Products, and that without BaseUnit. It is accepted all the
        // same, and the upgrade gives the stored product the unit "шт".
        c.exec(
            "CREATE TABLE Products (ID INTEGER PRIMARY KEY AUTOINCREMENT,Name VARCHAR(200) NOT NULL UNIQUE,"
            "SalePrice REAL NOT NULL,Stock REAL NOT NULL DEFAULT 0,PhotoPath TEXT);"
            "insert into Products(Name, SalePrice, Stock) values('Эклер', 120, 3)");
    }
    dm->ImportDatabasePackage(package);
    expectConnected();
    EXPECT_EQ(scalar("select BaseUnit from Products where Name = 'Эклер'").toString(), "шт");
    EXPECT_EQ(CheckFifoOpenLists(conn()), QStringList());
    // A package without photos leaves an empty photo folder.
    EXPECT_TRUE(QFileInfo(photos()).isDir());
    EXPECT_TRUE(QDir(photos()).isEmpty());
}

TEST_F(DatabaseOperationsTest, OnlyTheThreeNewestSafetyCopiesStay) {
    const QString a = makePackage("A", "первая");
    const QString b = makePackage("B", "вторая");
    // The first two imports happen at the same fixed time, so the second folder gets the ending
    // _2. Four copies are made and three are kept; the oldest, the one without the ending, goes.
    const QStringList stamps{"20240105_143000", "20240105_143000_2", "20240106_090000", "20240107_090000"};
    const QDateTime clocks[] = {{QDate(2024, 1, 5), QTime(14, 30)},
                                {QDate(2024, 1, 5), QTime(14, 30)},
                                {QDate(2024, 1, 6), QTime(9, 0)},
                                {QDate(2024, 1, 7), QTime(9, 0)}};
    for (int i = 0; i < 4; ++i) {
        Clock::setFixed(clocks[i]);
        const TDatabaseOperationResult r = dm->ImportDatabasePackage(i % 2 ? b : a);
        EXPECT_TRUE(r.SafetyCopyFolder.endsWith("CrumbelSafety_" + stamps[i]))
            << r.SafetyCopyFolder.toStdString();
    }
    QStringList left;
    for (const QString& f : SafetyCopyFolders(dm->GetDatabaseFolder()))
        left << QFileInfo(f).fileName();
    EXPECT_EQ(left, (QStringList{"CrumbelSafety_20240105_143000_2", "CrumbelSafety_20240106_090000",
                                 "CrumbelSafety_20240107_090000"}));
    EXPECT_EQ(workingMarker(), "вторая");
}

TEST_F(DatabaseOperationsTest, ResetEmptiesTheBooksAndKeepsUsers) {
    CreateAdminUser(conn(), "admin", "admin", "580917");
    CreateUser(conn(), "seller1", "Петрова", "secret1", "seller", false);
    LogErrorText("AppError", "старая ошибка", "тест");
    fillEveryTable(conn());
    addPhotos();
    // A table that was empty from the start would pass the later check for 0 without proving
    // anything, so the test stops here if fillEveryTable has missed one.
    for (const QString& t : kEmptiedTables)
        ASSERT_GT(count(conn(), t), 0) << t.toStdString();
    const auto kept = dump(conn(), kKeptTables);

    const TDatabaseOperationResult result = dm->ResetCurrentDatabase();

    // Two tables hold a single row that is set back instead of deleted: the balance to 0, the
    // reminder date to today.
    for (const QString& t : kEmptiedTables)
        if (t != "AdminBalance" && t != "BackupReminder")
            EXPECT_EQ(count(conn(), t), 0) << t.toStdString();
    EXPECT_EQ(dump(conn(), {"AdminBalance"})["AdminBalance"], QStringList{"ID=1|Balance=0"});
    // The expected date is the real UTC date, not the one of the fixed clock.
    EXPECT_EQ(scalar("select LastReminder from BackupReminder where ID = 1").toString(),
              QDateTime::currentDateTimeUtc().date().toString("yyyy-MM-dd"));
    // sqlite_sequence holds the last number given out per AUTOINCREMENT table; with no entry left,
    // the numbering starts at 1 again.
    EXPECT_EQ(
        scalar("select count(*) from sqlite_sequence where name in ('" + kEmptiedTables.join("','") + "')")
            .toLongLong(),
        0);
    EXPECT_EQ(dump(conn(), kKeptTables), kept);
    EXPECT_EQ(scalar("PRAGMA foreign_keys").toLongLong(), 1);
    QString why;
    EXPECT_TRUE(AuthenticateUser(conn(), "seller1", "secret1", why)) << why.toStdString();

    // New rows are numbered from 1 again, and the open lists follow new batches.
    dm->qryIngredients.append();
    dm->qryIngredients.setFieldValue("Name", "Сахар");
    dm->qryIngredients.setFieldValue("BaseUnit", "кг");
    dm->qryIngredients.post();
    EXPECT_EQ(scalar("select ID from Ingredients where Name = 'Сахар'").toLongLong(), 1);
    // The batch names product 1, which is right because the numbering of Products also restarted
    // and "Торт" got ID 1.
    conn().exec(
        "insert into Products(Name, SalePrice) values('Торт', 900); insert into ProductionBatches(ProductID, "
        "Dt, Qty, UnitCost) values(1, '2024-02-01', 3, 100)");
    EXPECT_EQ(scalar("select count(*) from FifoOpenBatches").toLongLong(), 1);
    EXPECT_EQ(CheckFifoOpenLists(conn()), QStringList());

    EXPECT_TRUE(QFileInfo(photos()).isDir());
    EXPECT_TRUE(QDir(photos()).isEmpty());
    EXPECT_TRUE(result.Warning.isEmpty()) << result.Warning.toStdString();
    // The safety copy holds the books and photos as they were.
    ASSERT_FALSE(result.SafetyCopyFolder.isEmpty());
    db::Connection safety;
    safety.open(result.SafetyCopyFolder + "/crumbel.db");
    EXPECT_EQ(safety.scalar("select count(*) from SaleDocs").toLongLong(), 1);
    EXPECT_EQ(readAll(result.SafetyCopyFolder + "/Photos/old/deeper/note.txt"), QByteArray("note"));
    expectConnected();
}

TEST_F(DatabaseOperationsTest, FailedResetRollsBackEverything) {
    fillEveryTable(conn());
    addPhotos();
    const auto before = dump(conn(), kEmptiedTables);
    // A trigger of someone else's that refuses the deletion of customers.
    conn().exec(
        "create trigger NoCustomerDelete before delete on Customers begin select raise(abort, 'нельзя'); "
        "end");
    // The trigger makes the delete on Customers fail in the middle of the reset, and whatever was
    // deleted before it has to come back.
    EXPECT_THROW(dm->ResetCurrentDatabase(), DbError);
    EXPECT_EQ(dump(conn(), kEmptiedTables), before);
    EXPECT_EQ(scalar("PRAGMA foreign_keys").toLongLong(), 1);
    EXPECT_EQ(CheckFifoOpenLists(conn()), QStringList());
    EXPECT_EQ(treeListing(photos()).size(), 5);
    EXPECT_TRUE(SafetyCopyFolders(dm->GetDatabaseFolder()).isEmpty());
    expectConnected();

    // Inside someone's transaction the foreign keys cannot be switched off: refused before anything.
    conn().exec("drop trigger NoCustomerDelete");
    conn().beginTransaction();
    EXPECT_THROW(dm->ResetCurrentDatabase(), AppError);
    conn().rollback();
    EXPECT_EQ(dump(conn(), kEmptiedTables), before);
}

// Root may delete anything it can write; an immutable folder stops even root, where the file system has
// the flag. Otherwise a folder without write permission does.
class UndeletableFolder {
public:
    explicit UndeletableFolder(const QString& folder) : m_folder(folder) {
        // Deleting the entries of a folder needs write permission on it; root is not bound by
        // that, so root takes the immutable flag instead. If the attempt fails, both flags stay
        // false and active() tells the test to skip.
        if (geteuid() != 0) {
            m_chmod = QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser |
                                                        QFile::ExeUser);
            return;
        }
        m_chattr = QProcess::execute("chattr", {"+i", folder}) == 0;
    }
    ~UndeletableFolder() { release(); }
    // May be called twice: the flags are cleared at the end, so the destructor does nothing after
    // an explicit call. When a test leaves early, the destructor unlocks the folder before the
    // fixture cleans up its temporary folder.
    void release() {
        if (m_chattr)
            QProcess::execute("chattr", {"-i", m_folder});
        if (m_chmod)
            QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_chattr = m_chmod = false;
    }
    bool active() const { return m_chattr || m_chmod; }

private:
    QString m_folder;
    bool m_chattr = false;
    bool m_chmod = false;
};

TEST_F(DatabaseOperationsTest, PhotosThatCannotBeDeletedAreAWarningAfterTheReset) {
    fillEveryTable(conn());
    addPhotos();
    UndeletableFolder lock(photos());
    if (!lock.active())
        GTEST_SKIP() << "no way to make a folder undeletable here";
    const TDatabaseOperationResult result = dm->ResetCurrentDatabase();
    lock.release();
    EXPECT_TRUE(result.Warning.startsWith("Фотографии продукции удалены не полностью."))
        << result.Warning.toStdString();
    for (const QString& t : {"Sales", "SaleDocs", "Products", "Ingredients"})
        EXPECT_EQ(count(conn(), t), 0) << t.toStdString();
    expectConnected();
    // The photos that stayed are also in the safety copy.
    EXPECT_EQ(readAll(result.SafetyCopyFolder + "/Photos/product_1.jpg"), QByteArray("jpeg-1"));
}

TEST_F(DatabaseOperationsTest, FolderChangeOpensTheNewFolderAndRecordsIt) {
    conn().exec("insert into Customers(Name) values('старая')");
    const QString next = tmp.file("Shop");
    dm->ChangeDatabaseFolder(next);
    EXPECT_EQ(dm->GetDatabaseFolder(), next);
    EXPECT_EQ(LoadDatabaseFolderSetting(), next);
    EXPECT_EQ(count(conn(), "Customers"), 0);
    expectConnected();
}

TEST_F(DatabaseOperationsTest, FailedFolderChangeKeepsThePreviousDatabaseOpen) {
    conn().exec("insert into Customers(Name) values('старая')");
    const QString previous = dm->GetDatabaseFolder();
    // A file where the folder should be: refused by the access check, before the old connection is touched.
    writeHostFile(tmp.file("IsAFile"), "x");
    // A database the opening cannot upgrade: refused after the old connection was closed.
    const QString odd = tmp.file("Odd");
    {
        QDir().mkpath(odd);
        db::Connection c;
        c.open(odd + "/crumbel.db");
        c.exec(
            "create table T(Name TEXT, Balance REAL); create view Customers as select Name, Balance from T");
    }
    // Both failures have to end in the same state, so the second folder starts from what the first
    // one left: the previous database open and still named in the settings.
    for (const QString& folder : {tmp.file("IsAFile"), odd}) {
        EXPECT_THROW(dm->ChangeDatabaseFolder(folder), AppError) << folder.toStdString();
        EXPECT_EQ(dm->GetDatabaseFolder(), previous);
        expectConnected();
        EXPECT_EQ(workingMarker(), "старая");
        EXPECT_EQ(LoadDatabaseFolderSetting(), previous);
    }
}

namespace {
// Makes paths behave as on Windows while it lives. The member order matters: fake needs the path
// of tmp, and scope needs fake; on destruction scope goes first, so the fake environment is out of
// use when it is destroyed. Declare it before the data module, so that the module is destroyed
// first.
struct WindowsMachine {
    WindowsMachine() : fake(platform::PathFlavour::Windows, tmp.path()), scope(&fake) {
        fake.setProgramFolder("C:\\Program Files\\Крамбель");
        fake.setCurrentFolder("C:\\Program Files\\Крамбель");
        fake.setVariable("ProgramData", "C:\\ProgramData");
    }
    TempFolder tmp;
    platform::FakeEnvironment fake;
    platform::ScopedEnvironment scope;
};
} // namespace

TEST(DatabaseOperationsWindows, ExportAtAFixedClockMakesTheDatedPackage) {
    WindowsMachine m;
    Clock::setFixed(QDateTime(QDate(2024, 1, 5), QTime(14, 30, 0)));
    TDataModule1 dm;
    dm.OpenDatabase("D:\\Shop");
    // HostPath gives the real file that stands for a Windows path, as Qt's file classes work on
    // the host's own paths.
    writeHostFile(HostPath("D:\\Shop\\Photos\\product_1.jpg"), "1");
    writeHostFile(HostPath("D:\\Shop\\Photos\\Архив\\2023\\product_2.jpg"), "2");
    dm.ExportDatabasePackage("D:\\Backups\\CrumbelBackup_20240105_143000");
    Clock::setFixed(QDateTime());

    EXPECT_TRUE(IsSqliteFile("D:\\Backups\\CrumbelBackup_20240105_143000\\crumbel.db"));
    EXPECT_EQ(treeListing(HostPath("D:\\Backups\\CrumbelBackup_20240105_143000\\Photos")),
              (QStringList{"product_1.jpg:1", "Архив/", "Архив/2023/", "Архив/2023/product_2.jpg:2"}));
    EXPECT_TRUE(dm.FDConnection1.isOpen());
    EXPECT_TRUE(dm.qryIngredients.isOpen());
    EXPECT_EQ(dm.GetDatabaseFolder(), "D:\\Shop");
}

TEST(DatabaseOperationsWindows, FolderTextsThatDifferOnlyInFormAreTheWorkingFolder) {
    WindowsMachine m;
    TDataModule1 dm;
    dm.OpenDatabase("D:\\Shop");
    // Four spellings of the same folder: with a closing backslash, in small letters, with forward
    // slashes, and by way of "..". Import and export both have to recognise them and refuse.
    for (const QString& text : {"D:\\Shop\\", "d:\\shop", "D:/SHOP/", "D:\\Shop\\Photos\\.."}) {
        try {
            dm.ImportDatabasePackage(text);
            ADD_FAILURE() << text.toStdString();
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), "Вы выбрали текущую рабочую папку базы.") << text.toStdString();
        }
        try {
            dm.ExportDatabasePackage(text);
            ADD_FAILURE() << text.toStdString();
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), "Нельзя экспортировать базу в текущую рабочую папку.")
                << text.toStdString();
        }
    }
    // The check for a target inside the photo folder ignores case too, and refuses before the
    // folder is made.
    EXPECT_THROW(dm.ExportDatabasePackage("d:\\shop\\photos\\Копии"), AppError);
    EXPECT_FALSE(QFileInfo::exists(HostPath("D:\\Shop\\Photos\\Копии")));
}

// A disk that fails under the program: for every write, every sync and every point where the disk fills up
// during one posting of each document kind (and during the opening of an existing file), the user gets a
// Russian message, the connection goes on working, and the file holds the whole document or none of it,
// both as the program goes on and as a copy taken at the moment of the error (the program dying there)
// opens again.
#include "FaultVfs.h"
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/Clock.h"
#include "common/Format.h"
#include "config/uAppConfig.h"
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

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

namespace {

using FaultVfs::Fault;

// Two days before the clock that SetUp fixes at 12 March. The template's documents and the
// postings are dated this day, except the purchase correction, which moves its document three days
// back, to 7 March.
const QDate kDay(2025, 3, 10);

// Every row of every table the books consist of, as text; the stamps SQLite writes from its own clock
// (CreatedAt, UpdatedAt) are left out, as are the logs, which are written after the commit on purpose.
QStringList Books(db::Connection& conn) {
    QStringList out;
    // The table list comes from the schema itself, so a table added to the database later is
    // compared without a change here. Such a table needs a rowid, as the rows are read in that
    // order to make two lists comparable.
    QStringList tables;
    {
        db::Statement st(conn, "select name from sqlite_master where type = 'table' and name not in "
                               "('ActionLog', 'ErrorLog', 'sqlite_sequence') order by name");
        while (st.next())
            tables << st.getText(0);
    }
    for (const QString& table : tables) {
        db::Statement st(conn, QString("select * from %1 order by rowid").arg(table));
        while (st.next()) {
            // Starting with the table name keeps equal rows of two tables apart. Each value
            // follows as name=value, so a row begins like "Customers ID=1 Name=Анна".
            QStringList row{table};
            for (int i = 0; i < st.columnCount(); ++i)
                if (st.columnName(i) != "CreatedAt" && st.columnName(i) != "UpdatedAt")
                    row << st.columnName(i) + "=" + st.value(i).toString();
            out << row.join(' ');
        }
    }
    return out;
}

// SQLite answers with the single row "ok" for a sound file and otherwise with a row for each
// problem found. Joining the rows lets one comparison with "ok" fail and show them together.
QString IntegrityCheck(db::Connection& conn) {
    QStringList lines;
    db::Statement st(conn, "pragma integrity_check");
    while (st.next())
        lines << st.getText(0);
    return lines.join('\n');
}

// Looks for the 26 unaccented letters in either case, which is enough to notice an English SQLite
// text inside a Russian message. Digits and punctuation pass.
bool HasLatin(const QString& text) {
    for (const QChar c : text)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            return true;
    return false;
}

// Post can run twice on one data module, first into the fault and then as the retry, so it has to
// build its document afresh on each call and keep nothing between calls.
struct Posting {
    const char* Name;
    std::function<void(TDataModule1&)> Post;
};

// SetUp builds one template database per test, and each run works on its own copy of it. Every run
// therefore starts from the same books, and lists taken in different runs can be compared
// directly.
class DiskFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The postings below type quantities and amounts with a comma, such as "1,5" and "150,50".
        Fmt::setDecimalSeparator(QLatin1Char(','));
        ClearCurrentUser();
        SetCurrentUser(TAuthUser{1, "admin", "Хозяйка", "admin", "Администратор", false}, {"*"});
        // With the program's clock standing still, a value taken from it cannot differ between the
        // clean run and a run with a fault.
        Clock::setFixed(QDateTime(QDate(2025, 3, 12), QTime(10, 0, 0)));
        FaultVfs::reset();
        // The test goes through a sync for every posting and every fault point; they are still
        // counted, but not waited for.
        FaultVfs::setRealSync(false);
        BuildTemplate();
    }
    void TearDown() override {
        FaultVfs::reset();
        ClearCurrentUser();
        Clock::setFixed(QDateTime());
    }

    QString templateFolder() const { return tmp.file("template"); }

    // A shop with something of everything: stock, a recipe, batches, a sale to return, documents to correct.
    void BuildTemplate() {
        // A plain connection without the fault VFS. The module is local, so it is gone before
        // freshCopy copies the file.
        TDataModule1 dm;
        dm.OpenDatabase(templateFolder());
        db::Connection& c = dm.FDConnection1;
        c.exec("insert into Ingredients(ID, Name, BaseUnit) values (1, 'Мука', 'кг'), (2, 'Сахар', 'кг')");
        c.exec("insert into Products(ID, Name, SalePrice, BaseUnit) values (1, 'Эклер', 80, 'шт')");
        c.exec(
            "insert into RecipeItems(ProductID, IngredientID, QtyInBase) values (1, 1, 0.05), (1, 2, 0.02)");
        c.exec("insert into Customers(ID, Name, Balance) values (1, 'Анна', 0)");
        c.exec("insert into Employees(ID, FullName) values (1, 'Иванов Иван')");
        // The rows above went in by SQL on the connection, past these datasets, so they are read
        // again before the documents are posted.
        dm.qryIngredients.refresh();
        dm.qryProducts.refresh();
        TPurchaseDocument purchase;
        purchase.DocDate = kDay;
        purchase.SupplierName = "Мельница";
        purchase.AutoFillReceiver = false;
        purchase.Rows = {{"Мука (кг)", 1, "20", "45", "900"}, {"Сахар (кг)", 2, "10", "70", "700"}};
        SavePurchase(dm, purchase, PurchaseItemRefs(LoadPurchaseIngredients(c)));
        // By the recipe 30 pieces need 30 × 0.05 = 1.5 kg of flour and 30 × 0.02 = 0.6 kg of
        // sugar, well within the 20 and 10 kg just bought.
        PostProduction(c, kDay, ValidateProduction(c, {{"Эклер", "30", 1}}).Lines);
        TSaleDocument sale;
        // 5 pieces at 80 make 400 on credit, more than the 150,50 of the payment posting; the
        // return posting takes back 2 of the 5.
        sale.PayType = "credit";
        sale.DocNo = NextDocNo(c, DocKind::Sale, kDay);
        sale.DocDate = kDay;
        sale.CustomerChosen = true;
        sale.CustomerID = 1;
        sale.CustomerName = "Анна";
        sale.Rows = {{"Эклер", 1, "5", "80", ""}};
        PostSale(c, sale, ValidateSaleRows(sale.Rows, LoadSaleProducts(c)), {{1, "Эклер"}});
    }

    // The template copied into a fresh folder of its own.
    QString freshCopy() {
        // The counter gives each run a folder not used before. QFile::copy does not overwrite, so
        // a reused folder would make the copy fail.
        const QString folder = tmp.file(QString("run%1").arg(++m_runs));
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(QFile::copy(DatabaseFileOf(templateFolder()), DatabaseFileOf(folder)));
        return folder;
    }

    std::vector<Posting> postings() {
        const auto saleRows = [](const QString& qty) {
            return std::vector<TSaleGridRow>{{"Эклер", 1, qty, "80", ""}};
        };
        // The entries do not build on one another, since each runs on a fresh copy of the
        // template. The first one opens the folder again on a module that already has it open, and
        // the test expects even that to write and sync.
        return {
            {"opening an existing file", [](TDataModule1& dm) { dm.OpenDatabase(dm.GetDatabaseFolder()); }},
            {"purchase",
             [](TDataModule1& dm) {
                 TPurchaseDocument doc;
                 doc.DocDate = kDay;
                 doc.SupplierName = "Мельница";
                 doc.AutoFillReceiver = false;
                 doc.Rows = {{"Мука (кг)", 1, "5", "50", "250"}, {"Сахар (кг)", 2, "2", "75", "150"}};
                 SavePurchase(dm, doc, PurchaseItemRefs(LoadPurchaseIngredients(dm.FDConnection1)));
             }},
            {"purchase correction",
             [](TDataModule1& dm) {
                 // Document 1 is the template's purchase. Its two rows are replaced by a single
                 // one, 18 × 40 = 720, so the correction has old rows to take out as well as a new
                 // one to put in.
                 TPurchaseDocument doc = LoadPurchaseDocument(dm.FDConnection1, 1);
                 doc.DocDate = kDay.addDays(-3);
                 doc.Rows = {{"Мука (кг)", 1, "18", "40", "720"}};
                 SavePurchase(dm, doc, PurchaseItemRefs(LoadPurchaseIngredients(dm.FDConnection1)));
             }},
            {"production",
             [](TDataModule1& dm) {
                 db::Connection& c = dm.FDConnection1;
                 FinishProduction(dm,
                                  PostProduction(c, kDay, ValidateProduction(c, {{"Эклер", "4", 1}}).Lines));
             }},
            {"sale",
             [saleRows](TDataModule1& dm) {
                 db::Connection& c = dm.FDConnection1;
                 TSaleDocument doc;
                 doc.PayType = "cash";
                 doc.DocNo = NextDocNo(c, DocKind::Sale, kDay);
                 doc.DocDate = kDay;
                 doc.CustomerChosen = true;
                 doc.CustomerID = 1;
                 doc.CustomerName = "Анна";
                 doc.Rows = saleRows("3");
                 // The result of the posting is needed by the finishing step, which belongs to the
                 // run too: a fault may strike there as well as in PostSale.
                 const TSalePosted posted =
                     PostSale(c, doc, ValidateSaleRows(doc.Rows, LoadSaleProducts(c)), {{1, "Эклер"}});
                 FinishSale(dm, posted, doc);
             }},
            {"return",
             [saleRows](TDataModule1& dm) {
                 db::Connection& c = dm.FDConnection1;
                 std::vector<TSaleGridRow> rows = saleRows("2");
                 PostSaleReturn(c, NextDocNo(c, DocKind::Return, kDay), kDay, 1, "Анна", "restock",
                                ValidateReturnRows(rows, LoadSaleProducts(c), false), {{1, "Эклер"}});
             }},
            {"ingredient write-off",
             [](TDataModule1& dm) {
                 TWriteOffDocument doc;
                 doc.DocDate = kDay;
                 doc.Rows = {{"Мука (кг)", 1, "1,5"}};
                 SaveWriteOff(dm, TWriteOffKind::Ingredient, doc,
                              LoadWriteOffItems(dm.FDConnection1, TWriteOffKind::Ingredient));
             }},
            {"product write-off",
             [](TDataModule1& dm) {
                 TWriteOffDocument doc;
                 doc.DocDate = kDay;
                 doc.Rows = {{"Эклер (шт)", 1, "2"}};
                 SaveWriteOff(dm, TWriteOffKind::Product, doc,
                              LoadWriteOffItems(dm.FDConnection1, TWriteOffKind::Product));
             }},
            {"customer payment",
             [](TDataModule1& dm) {
                 SavePayment(dm, {0, 1, "Анна", kDay, "150,50"});
             }},
            {"salary",
             [](TDataModule1& dm) {
                 SaveSalary(dm, {0, 1, "Иванов Иван", kDay, "1200"});
             }},
        };
    }

    // A data module over folder whose connection goes through the fault VFS.
    static std::unique_ptr<TDataModule1> OpenThroughFaults(const QString& folder) {
        auto dm = std::make_unique<TDataModule1>();
        // SQLite binds a connection to its VFS when the file is opened, so the name has to be set
        // before OpenDatabase.
        dm->FDConnection1.setVfs(FaultVfs::name());
        dm->OpenDatabase(folder);
        return dm;
    }

    // Declared before publicFolder, whose initializer asks for its path. Members are destroyed in
    // reverse, so the variable object goes before the folder it points to.
    TempFolder tmp;
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    int m_runs = 0;
};

// A clean run measures each posting, then the posting is repeated with one fault at each counted
// point. A posting with 12 writes and 3 syncs, for example, gets 12 write, 3 sync and 12 full-disk
// runs, 27 in all.
TEST_F(DiskFaultTest, EveryFailedWriteOrSyncLeavesTheWholeDocumentOrNone) {
    for (const Posting& posting : postings()) {
        SCOPED_TRACE(posting.Name);
        // A clean run through the fault VFS: how many writes and syncs the posting makes, and the books it
        // leaves.
        QStringList before, after;
        int writes = 0, syncs = 0;
        {
            auto dm = OpenThroughFaults(freshCopy());
            before = Books(dm->FDConnection1);
            // Reset after the opening, so the counts cover the posting alone. The runs below arm
            // the fault at the same place, which makes their n-th write the n-th one counted here.
            FaultVfs::reset();
            ASSERT_NO_THROW(posting.Post(*dm));
            writes = FaultVfs::writes();
            syncs = FaultVfs::syncs();
            after = Books(dm->FDConnection1);
        }
        // With a count of zero the loops below would have no rounds, and the test would pass
        // without trying a fault.
        ASSERT_GT(writes, 0);
        ASSERT_GT(syncs, 0);

        for (const Fault fault : {Fault::Write, Fault::Sync, Fault::Full}) {
            const int last = fault == Fault::Sync ? syncs : writes;
            for (int n = 1; n <= last; ++n) {
                const char* faultName = fault == Fault::Write  ? "write"
                                        : fault == Fault::Sync ? "sync"
                                                               : "full disk";
                SCOPED_TRACE(QString("%1 %2 of %3").arg(faultName).arg(n).arg(last).toStdString());
                const QString folder = freshCopy();
                // Read after freshCopy has raised the counter, so run7 and crashed7 belong
                // together.
                const QString crashed = tmp.file(QString("crashed%1").arg(m_runs));
                auto dm = OpenThroughFaults(folder);
                FaultVfs::arm(fault, n);
                bool failed = false;
                try {
                    posting.Post(*dm);
                } catch (const DbError& e) {
                    // A throw is taken to mean that nothing was kept, and a normal return that the
                    // whole document was. An error escaping after the commit would therefore fail
                    // the comparison of the books.
                    failed = true;
                    // The low byte of an extended result code is its primary code: a failed write
                    // gives SQLITE_IOERR_WRITE, 778, and 778 & 0xff is 10, SQLITE_IOERR.
                    const int expected = fault == Fault::Full ? SQLITE_FULL : SQLITE_IOERR;
                    EXPECT_EQ(e.sqliteCode() & 0xff, expected) << e.sqliteText().toStdString();
                    EXPECT_FALSE(HasLatin(e.message())) << e.message().toStdString();
                    EXPECT_TRUE(e.message().contains("диск")) << e.message().toStdString();
                } catch (const std::exception& e) {
                    failed = true;
                    ADD_FAILURE() << "not a database error: " << exceptionMessage(e).toStdString();
                }
                // From here on the copying, the reading and the retry must run without a fault.
                FaultVfs::disarm();
                // A write or sync numbered within the clean run's count has to be reached, or the
                // round tested nothing. The full disk is not held to this.
                if (fault != Fault::Full)
                    EXPECT_TRUE(FaultVfs::struck());

                // The program dies here: what is on the disk (the file and any journal) opens again.
                ASSERT_TRUE(QDir().mkpath(crashed));
                // Copied before the live connection is used again, since reading or retrying could
                // change both files. SQLite looks for the journal beside the database under this
                // very name and rolls an unfinished transaction back from it; without it,
                // half-written pages would stay.
                for (const QString& name : {QString("crumbel.db"), QString("crumbel.db-journal")})
                    if (QFile::exists(QDir(folder).filePath(name)))
                        ASSERT_TRUE(QFile::copy(QDir(folder).filePath(name), QDir(crashed).filePath(name)));

                // The program goes on: the same connection reads the books as they were or with the
                // document, and the same posting, tried again, goes through.
                EXPECT_TRUE(Books(dm->FDConnection1) == (failed ? before : after))
                    << (failed ? "the failed posting left a part behind" : "the posting is not whole");
                if (failed) {
                    // The retry must end in exactly the books of the clean run, so the failed
                    // attempt may not have used up a document number or left a changed row.
                    ASSERT_NO_THROW(posting.Post(*dm)) << "the connection is not usable after the fault";
                    EXPECT_TRUE(Books(dm->FDConnection1) == after);
                }
                dm.reset();

                // Reopened as the program opens it (its syncs, as all here, spared).
                const auto reopened = OpenThroughFaults(crashed);
                // By now the opening has dealt with any journal, so this checks the recovered
                // file. The comparison of the books follows because a file can be structurally
                // sound and still hold half a document.
                EXPECT_EQ(IntegrityCheck(reopened->FDConnection1), "ok");
                EXPECT_TRUE(Books(reopened->FDConnection1) == (failed ? before : after))
                    << "after reopening the file does not hold the whole document or none of it";
                // The EXPECT checks above do not stop the test by themselves. Ending at the first
                // bad point leaves one report, with the posting, the fault and its number in the
                // trace.
                if (HasFailure())
                    return;
            }
        }
    }
}

} // namespace

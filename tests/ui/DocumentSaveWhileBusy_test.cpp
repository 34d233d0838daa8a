// Another program takes the file the moment a document commits. The document is stored by then; every
// window must still move on (start anew or close), so that a second press cannot post it again.
#include "DocumentDbFixture.h"
#include "LockAfterCommit.h"
#include "TestSupport.h"
#include "documents/ProductionPosting.h"
#include "documents/PurchasePosting.h"
#include "documents/SalePosting.h"
#include "documents/uCustomerPaymentForm.h"
#include "documents/uProductionForm.h"
#include "documents/uPurchaseForm.h"
#include "documents/uSalaryForm.h"
#include "documents/uSaleForm.h"
#include "documents/uWriteOffForm.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Works on real windows over a seeded database. Its members are public because the fill functions
// of the cases reach them through a plain reference to the fixture.
class BusyAfterCommitTest : public DocumentDbTest {
public:
    // Hands the data module to those fill functions, for the windows that take it in their
    // constructor.
    TDataModule1& module() { return *dm; }

    void SetUp() override {
        DocumentDbTest::SetUp();
        Clock::setFixed(QDateTime(QDate(2025, 3, 14), QTime(10, 0, 0)));
        // The returned IDs link the recipe row below to its product and ingredient.
        flour = insert("insert into Ingredients(Name, BaseUnit, StockInBase, LastPurchasePrice) "
                       "values ('Мука', 'кг', 100, 40)");
        pie = insert("insert into Products(Name, SalePrice, Stock, BaseUnit) values ('Пирог', 100, 50, 'шт')");
        // One pie takes 0.5 kg of flour, so the production case with 3 pies needs 1.5 kg of the
        // 100 in stock. Stocks are large enough for all the cases to run one after another on the
        // same data.
        insert(QString("insert into RecipeItems(ProductID, IngredientID, QtyInBase) values (%1, %2, 0.5)")
                   .arg(pie)
                   .arg(flour));
        insert("insert into Customers(Name, Balance) values ('Анна', 0)");
        insert("insert into Employees(FullName) values ('Иванов Иван')");
        // Anna was inserted past this query; without the reread she might be missing from the
        // customer lists, where the cases choose index 0.
        dm->qryCustomers.refresh();
    }
    void TearDown() override {
        // The window goes first, because it may still use the data module that the base class
        // takes down.
        window.reset();
        DocumentDbTest::TearDown();
    }
    // The text is pasted after "from", so a condition may follow the table name, as in
    // "WriteOffDocs where WriteOffKind = 'product'".
    qint64 count(const QString& table) { return scalar("select count(*) from " + table).toLongLong(); }

    // Takes ownership of w and deletes the window held before. A failed assertion here leaves only
    // this helper, not the calling test.
    void show(QWidget* w) {
        window.reset(w);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QTableWidget* grid() { return window->findChild<QTableWidget*>("gridItems"); }
    void setCell(int row, int column, const QString& text) {
        // A table cell has no item until one is set, so a missing one is created; setItem passes
        // it to the grid.
        QTableWidgetItem* item = grid()->item(row, column);
        if (!item)
            grid()->setItem(row, column, item = new QTableWidgetItem);
        item->setText(text);
    }
    void choose(const char* box, int index) { window->findChild<QComboBox*>(box)->setCurrentIndex(index); }
    void press(const char* button) {
        QPushButton* b = window->findChild<QPushButton*>(button);
        ASSERT_NE(b, nullptr) << button;
        // click() runs the connected handlers before it returns, so the result can be checked
        // straight away.
        b->click();
    }
    // Grid rows that name an item: what a second press would post.
    int filledRows(int nameColumn) {
        int n = 0;
        for (int r = 0; r < grid()->rowCount(); ++r)
            if (grid()->item(r, nameColumn) && !grid()->item(r, nameColumn)->text().trimmed().isEmpty())
                ++n;
        return n;
    }
    void saleWindowWithOneLine() {
        show(new TFmSale(*dm));
        choose("cbCustomer", 0);
        setCell(0, kSaleColProduct, "Пирог");
        setCell(0, kSaleColQty, "2");
        setCell(0, kSaleColPrice, "100");
    }

    ScriptedResponder responder;
    std::unique_ptr<QWidget> window;
    qint64 flour = 0, pie = 0;
};

// One window and how to bring it to the point of saving. A where of "1" is true for all rows; the
// two write-off windows share a table and need a real condition to be told apart.
struct BusyCase {
    const char* name;
    const char* table;   // the document's header table
    const char* where;   // which of its rows this window posts
    const char* button;  // the save button
    int nameColumn;      // -1: the window closes after a save
    std::function<void(BusyAfterCommitTest&)> fill;
};

TEST_F(BusyAfterCommitTest, EveryWindowMovesOnAfterItsCommitWhateverFailsNext) {
    const BusyCase cases[] = {
        {"purchase", "PurchaseDocs", "1", "btnSave", TFmPurchase::ColName,
         [](BusyAfterCommitTest& t) {
             t.show(new TFmPurchase);
             t.setCell(0, TFmPurchase::ColName, "Мука");
             t.setCell(0, TFmPurchase::ColQty, "2");
             t.setCell(0, TFmPurchase::ColPrice, "40");
         }},
        {"production", "ProductionDocs", "1", "btnSave", kProdColProduct,
         [](BusyAfterCommitTest& t) {
             t.show(new TFmProduction(t.module()));
             t.setCell(0, kProdColProduct, "Пирог");
             t.setCell(0, kProdColQty, "3");
         }},
        {"sale", "SaleDocs", "1", "btnSave", kSaleColProduct,
         [](BusyAfterCommitTest& t) {
             // Queued before the save button is pressed, since the question comes up during the
             // save.
             t.responder.answer(MsgAnswer::Yes); // paid in cash
             t.saleWindowWithOneLine();
         }},
        {"return from the sale window", "ReturnDocs", "1", "btnReturn", kSaleColProduct,
         [](BusyAfterCommitTest& t) {
             // The purchase being returned, posted while nobody else holds the file.
             t.responder.answer(MsgAnswer::Yes);
             // The sale case before this one has already stored a sale, so the check compares with
             // a count taken here instead of a fixed number.
             const qint64 sales = t.count("SaleDocs");
             t.saleWindowWithOneLine();
             t.press("btnSave");
             ASSERT_EQ(t.count("SaleDocs"), sales + 1);
             // Saving the sale emptied the window but left it open, so customer and row are
             // entered anew. One of the two pies just sold goes back.
             t.choose("cbCustomer", 0);
             t.setCell(0, kSaleColProduct, "Пирог");
             t.setCell(0, kSaleColQty, "1");
             // Queued only now, so that it cannot be taken for the answer to the payment question
             // of the sale above.
             t.responder.answer(MsgAnswer::No); // back on stock
         }},
        {"ingredient write-off", "WriteOffDocs", "WriteOffKind = 'ingredient'", "btnSave", -1,
         [](BusyAfterCommitTest& t) {
             t.show(new TFmIngredientWriteOff);
             t.setCell(0, TFmWriteOff::ColName, "Мука");
             t.setCell(0, TFmWriteOff::ColQty, "1");
         }},
        {"product write-off", "WriteOffDocs", "WriteOffKind = 'product'", "btnSave", -1,
         [](BusyAfterCommitTest& t) {
             t.show(new TFmProductWriteOff);
             // This window is given the product with its unit in brackets, not the plain name the
             // sale and production cases use.
             t.setCell(0, TFmWriteOff::ColName, "Пирог (шт)");
             t.setCell(0, TFmWriteOff::ColQty, "1");
         }},
        {"customer payment", "PaymentDocs", "1", "btnSave", -1,
         [](BusyAfterCommitTest& t) {
             t.show(new TFmCustomerPayment);
             t.choose("cbCustomer", 0);
             t.window->findChild<QLineEdit*>("edAmount")->setText("150");
         }},
        {"salary", "SalaryDocs", "1", "btnOk", -1,
         [](BusyAfterCommitTest& t) {
             t.show(new TFmSalary);
             t.choose("cbEmployee", 0);
             t.window->findChild<QLineEdit*>("edAmount")->setText("3000");
         }},
    };
    for (const BusyCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.fill(*this);
        // A failed assertion inside fill ends only that function, so the loop checks for itself
        // that there is a window to press.
        ASSERT_TRUE(window);
        const QString docs = QString("%1 where %2").arg(c.table, c.where);
        // Counted after fill, because filling may itself post documents, and as a difference,
        // because the cases share one database.
        const qint64 before = count(docs);
        {
            // Lives only in this block: the lock must be gone before the counts below read the
            // file.
            ExclusiveLockAfterCommit other(conn());
            press(c.button);
            EXPECT_TRUE(other.holding()) << "the other program never got the file";
            // Exactly one commit during the press: the document was stored in a single
            // transaction, with no second one following it.
            EXPECT_EQ(other.commits(), 1);
        }
        EXPECT_EQ(count(docs), before + 1);
        if (c.nameColumn < 0) {
            auto* dialog = qobject_cast<QDialog*>(window.get());
            ASSERT_NE(dialog, nullptr);
            EXPECT_FALSE(dialog->isVisible());
            // Accepted and not merely hidden, so whoever opened the dialog learns that the
            // document was saved.
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
        } else {
            EXPECT_EQ(filledRows(c.nameColumn), 0) << "the window still holds the posted rows";
            // The file is free again by now, so what stops a second document is the emptied grid
            // and not the lock.
            press(c.button);
            EXPECT_EQ(count(docs), before + 1) << "a second press posted the document again";
        }
        // The next case starts without this window and without its unused answers or recorded
        // messages.
        window.reset();
        responder.clear();
    }
}

} // namespace

/*
 * Drives the sale window and the return editor through real widgets and checks both what the grid
 * shows and what lands in the database. A fixture builds a fresh data module in a temporary folder
 * with three products, two customers and a fixed date, then opens a window on it. Tests fill the
 * grid by picking products or setting cell text, queue answers for the message boxes, press a
 * button, and compare the messages, cells and SQL results. The picker reads its time from a
 * counter in the fixture, so tests move that counter instead of sleeping.
 */
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/Clock.h"
#include "data/Sqlite.h"
#include "data/uDM.h"
#include "documents/uReturnEditForm.h"
#include "documents/uSaleForm.h"
#include "ui/GridItemPicker.h"
#include "ui/uUIStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Document numbers and default dates derive from this day, which is why the tests can expect
// numbers such as ПР-20250314-001.
const QDate kToday(2025, 3, 14);

class SaleFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The time is fixed and the user is set before the data module and the windows exist, so
        // whatever they read at creation is already the test's own.
        Clock::setFixed(QDateTime(kToday, QTime(10, 0)));
        ClearCurrentUser();
        SetCurrentUser(TAuthUser{5, "cashier", "Кассир", "sales", "Продажи", false}, {"sale.open"});
        dm = std::make_unique<TDataModule1>();
        dm->DataModuleCreate();
        cake = addProduct("Торт", 500, 10);
        eclair = addProduct("Эклер", 60, 10);
        bun = addProduct("булочка", 25, 10);
        anna = addCustomer("Анна");
        boris = addCustomer("Борис");
        // Starting from zero lets a test compare the balance with an absolute sum, such as 1500
        // for three cakes at 500.
        conn().exec("update AdminBalance set Balance = 0");
        // The customers were inserted by plain SQL, past this query, so it is reloaded before a
        // window fills its customer list from the data module.
        dm->qryCustomers.refresh();
    }
    void TearDown() override {
        // The window holds a reference to the data module, so it has to go first. The clock and
        // the current user are shared by the whole process and would otherwise leak into the next
        // test.
        form.reset();
        dm.reset();
        ClearCurrentUser();
        Clock::setFixed(QDateTime());
    }
    db::Connection& conn() { return dm->FDConnection1; }
    double num(const QString& sql) { return conn().scalar(sql).toDouble(); }
    qint64 addProduct(const QString& name, double price, double stock) {
        db::Statement st(conn(), "insert into Products(Name, SalePrice, Stock) values (:n, :p, :s)");
        st.bindText(":n", name).bindDouble(":p", price).bindDouble(":s", stock).exec();
        return conn().lastInsertRowId();
    }
    qint64 addCustomer(const QString& name) {
        db::Statement st(conn(), "insert into Customers(Name, Balance) values (:n, 0)");
        st.bindText(":n", name).exec();
        return conn().lastInsertRowId();
    }

    // Finds the grid and its picker in a window that is already built and stores them for the
    // other helpers, so it must run before cell(), pick() and the like. The asserts leave this
    // helper but not the calling test, which goes on after a failure here. The wait for an active
    // window matters because type() and pick() send keys to the focused widget.
    template <class W> void show(W* w) {
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        grid = w->template findChild<QTableWidget*>("gridItems");
        ASSERT_NE(grid, nullptr);
        picker = grid->template findChild<TGridItemPicker*>();
        ASSERT_NE(picker, nullptr);
        // No waiting on the clock: the suppression window is tested by moving the ticks.
        picker->setTickSource([this] { return ticks; });
    }
    void openSale() {
        form = std::make_unique<TFmSale>(*dm);
        show(form.get());
    }
    // Clicks through the mouse rather than calling the slot, so the button has to be present under
    // this object name. A missing one is reported by name and nothing is clicked.
    void press(const char* name) {
        QPushButton* b = form->findChild<QPushButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // A cell without an item reads as empty text, so a row can be compared whole without checking
    // for null first.
    QString cell(int row, int column) const {
        const QTableWidgetItem* item = grid->item(row, column);
        return item ? item->text() : QString();
    }
    // Changes the item directly, without opening an editor; the window's recalculation still
    // follows, as the tests of sums rely on. The item must exist, since null is not checked.
    void setCell(int row, int column, const QString& text) { grid->item(row, column)->setText(text); }
    QStringList row(int r) const {
        QStringList out;
        for (int c = 0; c < grid->columnCount(); ++c)
            out << cell(r, c);
        return out;
    }
    // The rectangle from visualRect() is in viewport coordinates, so the click goes to the
    // viewport and not to the grid itself.
    void clickCell(int r, int c) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                          grid->visualRect(grid->model()->index(r, c)).center());
    }
    // Sends the characters as text with an unknown key code, because Cyrillic letters have no
    // simple key constant to click. The focused widget is looked up again for each character in
    // case the focus moves while typing.
    void type(const QString& text) {
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(ch),
                                Qt::NoModifier);
    }
    // Opens the picker over the row, types the text and takes the first entry listed.
    void pick(int r, const QString& text) {
        // A step of 1000 is well past the 250 ms in which the picker ignores clicks after closing.
        // The second step, at the end, does the same for clicks the test makes afterwards.
        ticks += 1000;
        clickCell(r, 1);
        if (!picker->isOpen()) // the first release after a close opens nothing
            clickCell(r, 1);
        ASSERT_TRUE(picker->isOpen());
        // Text left in the editor would join the typed text and filter out the wanted product.
        picker->editor()->clear();
        type(text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_FALSE(picker->isOpen());
        ticks += 1000;
    }
    void chooseCustomer(const QString& name) {
        auto* cb = form->findChild<QComboBox*>("cbCustomer");
        cb->setCurrentIndex(cb->findText(name));
    }
    // Gives the messages in the order shown since the last dialogs.clear(), so one comparison
    // checks their wording, their order and that no further message appeared.
    QStringList texts() const {
        QStringList out;
        for (const MessageRequest& m : dialogs.seen())
            out << m.text;
        return out;
    }

    // Declaration order matters here: the folder must exist before PUBLIC is pointed at it, and
    // both before SetUp() creates the data module. On destruction the order is reversed, so the
    // variable is restored before the folder object goes.
    TempFolder tmp;
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    ScriptedResponder dialogs;
    std::unique_ptr<TDataModule1> dm;
    // Held by the base type so that the same helpers serve both the sale window and the return
    // editor.
    std::unique_ptr<TSaleGridForm> form;
    // Both pointers belong to the window in form. They dangle after form.reset() until show()
    // finds them again in the next window.
    QTableWidget* grid = nullptr;
    TGridItemPicker* picker = nullptr;
    qint64 ticks = 100000;
    qint64 cake = 0, eclair = 0, bun = 0, anna = 0, boris = 0;
};

} // namespace

TEST_F(SaleFormTest, OpensAsANewSaleOfToday) {
    openSale();
    EXPECT_EQ(form->windowTitle(), "Продажа");
    QStringList headers;
    for (int c = 0; c < grid->columnCount(); ++c)
        headers << grid->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, QStringList({"№", "Изделие", "Количество", "Цена", "Сумма"}));
    const int widths[] = {36, 250, 120, 120, 130};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(grid->columnWidth(c), widths[c]) << c;
    // A new row starts with quantity 1 but no price, so its sum stays empty too.
    EXPECT_EQ(row(0), QStringList({"1", "", "1", "", ""}));
    EXPECT_EQ(form->findChild<QDateEdit*>("dtSale")->date(), kToday);
    auto* cb = form->findChild<QComboBox*>("cbCustomer");
    EXPECT_EQ(cb->currentIndex(), -1);
    EXPECT_EQ(cb->count(), 2);
    EXPECT_EQ(form->findChild<QPushButton*>("btnSave")->text(), "Продать");
    EXPECT_EQ(WidgetTag(form->findChild<QPushButton*>("btnSave")), 9101);
    EXPECT_EQ(WidgetTag(form->findChild<QPushButton*>("btnReturn")), 9102);
    EXPECT_TRUE(form->findChild<QPushButton*>("btnReturn")->isVisible());
    EXPECT_FALSE(form->findChild<QLabel*>("lblInfo")->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_GE(form->width(), 900);
    EXPECT_GE(form->height(), 620);
}

TEST_F(SaleFormTest, ThePickerFillsAnEmptyPriceOnlyAndAKeyOpensItWithoutTyping) {
    openSale();
    // A key on a product cell opens the picker and is swallowed: neither the cell nor the picker gets it.
    grid->setCurrentCell(0, 1);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_A);
    ASSERT_TRUE(picker->isOpen());
    EXPECT_EQ(cell(0, 1), "");
    EXPECT_EQ(picker->editor()->text(), "");
    // The list is unfiltered and has all three products, which shows that the opening key did not
    // become a search.
    EXPECT_EQ(picker->list()->count(), 3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(picker->isOpen());

    // Lower-case text finds "Торт", so the search ignores case for Cyrillic as well. The empty
    // price takes the catalog's 500, the sum becomes 1 × 500, and the cursor moves on to the
    // quantity.
    pick(0, "торт");
    EXPECT_EQ(row(0), QStringList({"1", "Торт", "1", "500", "500"}));
    EXPECT_EQ(grid->currentColumn(), 2);

    // A typed price stays when another product is picked.
    setCell(0, 3, "450");
    EXPECT_EQ(cell(0, 4), "450");
    pick(0, "эклер");
    // The catalog price of this product is 60, yet the 450 typed before stays and the sum follows
    // it.
    EXPECT_EQ(row(0), QStringList({"1", "Эклер", "1", "450", "450"}));

    // Right after a close a click does not reopen it for 250 ms.
    grid->setCurrentCell(0, 2);
    clickCell(0, 1);
    EXPECT_FALSE(picker->isOpen());
}

TEST_F(SaleFormTest, EditedCellsRecalculateTheSumOrThePrice) {
    openSale();
    struct Case {
        int column;
        QString text;
        QStringList after; // quantity, price, sum
    };
    // The cases build on each other, so their order matters. With quantity 2, price 1,5 gives sum
    // 3; quantity 4 gives 6; sum 10 turns the price into 10 / 4 = 2,5. An unreadable quantity
    // clears the sum but keeps the price, and a sum typed then leaves the price alone because
    // there is nothing to divide by.
    setCell(0, 2, "2");
    const std::vector<Case> cases = {
        {3, "1,5", {"2", "1,5", "3"}}, {2, "4", {"4", "1,5", "6"}}, {4, "10", {"4", "2,5", "10"}},
        {2, "x", {"x", "2,5", ""}},    {4, "8", {"x", "2,5", "8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        setCell(0, c.column, c.text);
        EXPECT_EQ(QStringList({cell(0, 2), cell(0, 3), cell(0, 4)}), c.after);
    }
}

TEST_F(SaleFormTest, RowsCannotOutnumberTheProducts) {
    openSale();
    press("btnAddRow");
    press("btnAddRow");
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(row(2), QStringList({"3", "", "1", "", ""}));
    press("btnAddRow");
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(texts(), QStringList({"Количество строк не может быть больше, чем количество изделий."}));
    // Marks the third row, so that after two deletions from the top the test can tell which row
    // survived. It is renumbered to 1 and keeps its 7.
    setCell(2, 3, "7");
    grid->setCurrentCell(0, 2);
    press("btnDeleteRow");
    press("btnDeleteRow");
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(row(0), QStringList({"1", "", "1", "7", "7"}));
    // The last row cannot be deleted; the grid keeps at least one.
    press("btnDeleteRow");
    EXPECT_EQ(grid->rowCount(), 1);
}

TEST_F(SaleFormTest, ASaleIsAskedForPaymentSavedAndTheWindowStartsAgain) {
    openSale();
    chooseCustomer("Борис");
    pick(0, "торт");
    setCell(0, 2, "2");
    press("btnAddRow");
    pick(1, "булоч");
    // Picking filled in 25, so the price is cleared again to make the save look it up in the
    // catalog.
    setCell(1, 3, "");
    setCell(1, 2, "3");

    // Cancel abandons the save: no document is written and the empty price stays empty in the
    // grid.
    dialogs.answer(MsgAnswer::Cancel);
    press("btnSave");
    EXPECT_EQ(texts(), QStringList({"Данный заказ оплачен?"}));
    EXPECT_EQ(num("select count(*) from SaleDocs"), 0.0);
    EXPECT_EQ(row(1), QStringList({"2", "булочка", "3", "", ""}));

    dialogs.clear();
    // No means unpaid, so the total goes to the customer as debt: 2 × 500 + 3 × 25 = 1075, stored
    // as -1075 in the balance.
    dialogs.answer(MsgAnswer::No);
    press("btnSave");
    // The empty price came from the catalog; no batch covers the sale.
    EXPECT_EQ(texts(), QStringList({"Данный заказ оплачен?",
                                    QString("Внимание: для части количества не хватило партий для FIFO.\r\n"
                                            "- Торт (ID=%1): не распределено по FIFO 2.000 шт.\r\n"
                                            "- булочка (ID=%2): не распределено по FIFO 3.000 шт.\r\n")
                                        .arg(cake)
                                        .arg(bun),
                                    "Продажа сохранена."}));
    EXPECT_EQ(num(QString("select Balance from Customers where ID = %1").arg(boris)), -1075.0);
    EXPECT_EQ(num("select TotalAmount from SaleDocs"), 1075.0);
    EXPECT_EQ(conn().scalar("select CustomerNameSnapshot from SaleDocs").toString(), "Борис");

    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(row(0), QStringList({"1", "", "1", "", ""}));
    EXPECT_EQ(form->findChild<QComboBox*>("cbCustomer")->currentIndex(), -1);
    EXPECT_EQ(grid->currentRow(), 0);
}

TEST_F(SaleFormTest, ARefusedRowIsShownAsAnErrorAndGetsTheCursor) {
    openSale();
    chooseCustomer("Анна");
    pick(0, "торт");
    press("btnAddRow");
    pick(1, "эклер");
    setCell(1, 2, "0");
    press("btnSave");
    // One message in all means the row check comes before the payment question. The text counts
    // rows from 1 and the grid from 0, so "Строка 2" puts the cursor on row 1.
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().kind, MsgKind::Error);
    EXPECT_EQ(dialogs.last().text, "Строка 2: количество должно быть больше 0.");
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->currentColumn(), 2);
    EXPECT_EQ(num("select count(*) from SaleDocs"), 0.0);
}

TEST_F(SaleFormTest, ACorrectionLoadsTheSaleAndClosesAfterTheSave) {
    openSale();
    chooseCustomer("Анна");
    pick(0, "торт");
    // The sale is saved as paid. The correction below does not ask again, and its money still goes
    // to AdminBalance.
    dialogs.answer(MsgAnswer::Yes);
    press("btnSave");
    const qint64 docId = conn().scalar("select ID from SaleDocs").toLongLong();
    form.reset();

    auto* sale = new TFmSale(*dm);
    // The form takes ownership; the plain pointer stays for LoadDocument(), which is called before
    // the window is shown.
    form.reset(sale);
    sale->LoadDocument(docId);
    show(sale);
    EXPECT_EQ(form->windowTitle(), "Редактирование продажи: ПР-20250314-001");
    EXPECT_FALSE(form->findChild<QPushButton*>("btnReturn")->isVisible());
    EXPECT_EQ(form->findChild<QPushButton*>("btnSave")->text(), "Сохранить");
    EXPECT_EQ(form->findChild<QComboBox*>("cbCustomer")->currentText(), "Анна");
    EXPECT_EQ(row(0), QStringList({"1", "Торт", "1", "500", "500"}));

    setCell(0, 2, "3");
    chooseCustomer("Борис");
    dialogs.clear();
    press("btnSave");
    EXPECT_EQ(texts(), QStringList({QString("Внимание: для части количества не хватило партий для FIFO.\r\n"
                                            "- Торт (ID=%1): не распределено по FIFO 3.000 шт.\r\n")
                                        .arg(cake),
                                    "Изменения по продаже сохранены. ПР-20250314-001"}));
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // The old sale is replaced, not added to: 3 × 500 = 1500 instead of 500 + 1500, and stock 10 -
    // 3 = 7 instead of 10 - 1 - 3 = 6. The document also moves to the new customer under its old
    // number.
    EXPECT_EQ(num("select Balance from AdminBalance"), 1500.0);
    EXPECT_EQ(num(QString("select Stock from Products where ID = %1").arg(cake)), 7.0);
    EXPECT_EQ(conn().scalar("select CustomerID from SaleDocs").toLongLong(), boris);
}

TEST_F(SaleFormTest, TheReturnButtonPostsTheGridAsAReturn) {
    // Inserts a past purchase directly, leaving the stock at 10 and the customer's balance at 0.
    // Its price of 480 differs from the catalog's 500 to show which of the two a return uses.
    conn().exec(QString("insert into Sales(ProductID, Dt, Qty, SalePrice, PayType, CustomerID) values "
                        "(%1, '2025-03-10', 4, 480, 'credit', %2)")
                    .arg(cake)
                    .arg(anna));
    openSale();
    chooseCustomer("Анна");
    pick(0, "торт");
    setCell(0, 2, "2");
    dialogs.answer(MsgAnswer::No); // "На склад"
    press("btnReturn");
    // The refund follows the last purchase: 2 × 480 = 960, not 2 × 500. With no debt to cover, all
    // of it becomes an overpayment.
    EXPECT_EQ(texts(),
              QStringList({"Последняя покупка данного покупателя была 10.03.2025. Списать указанные "
                           "изделия или вернуть на склад для последующей продажи?",
                           "Возврат оформлен. ВЗ-20250314-001",
                           "У этого клиента больше нет задолженности, а также образовалась переплата в "
                           "сумме 960 руб."}));
    EXPECT_EQ(num(QString("select Stock from Products where ID = %1").arg(cake)), 12.0);
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(row(0), QStringList({"1", "", "1", "", ""}));
}

TEST_F(SaleFormTest, TheReturnEditorLoadsAndSavesACorrection) {
    conn().exec(QString("insert into Sales(ProductID, Dt, Qty, SalePrice, PayType, CustomerID) values "
                        "(%1, '2025-03-10', 4, 480, 'credit', %2)")
                    .arg(cake)
                    .arg(anna));
    openSale();
    chooseCustomer("Анна");
    pick(0, "торт");
    setCell(0, 2, "2");
    // The returned cakes are written off, so the stock is still 10 when the correction starts.
    dialogs.answer(MsgAnswer::Yes); // "Списать"
    press("btnReturn");
    const qint64 docId = conn().scalar("select ID from ReturnDocs").toLongLong();
    form.reset();

    auto* editor = new TFmReturnEdit(*dm);
    form.reset(editor);
    editor->LoadDocument(docId);
    show(editor);
    EXPECT_EQ(form->windowTitle(), "Редактирование возврата: ВЗ-20250314-001");
    auto* mode = form->findChild<QComboBox*>("cbMode");
    ASSERT_EQ(mode->count(), 2);
    EXPECT_EQ(mode->itemText(0), "Списать");
    EXPECT_EQ(mode->itemText(1), "На склад");
    EXPECT_EQ(mode->currentIndex(), 0);
    // The editor shows the 500 that stood in the grid, while the stored item price checked at the
    // end is 480.
    EXPECT_EQ(row(0), QStringList({"1", "Торт", "2", "500", "1000"}));
    EXPECT_EQ(form->findChild<QDateEdit*>("dtReturn")->date(), kToday);

    mode->setCurrentIndex(1);
    setCell(0, 2, "3");
    dialogs.clear();
    press("btnSave");
    // The corrected return replaces the first one: the overpayment is 3 × 480 = 1440, not 960 +
    // 1440. Switching to the warehouse puts all three cakes back, so the stock becomes 10 + 3 =
    // 13.
    EXPECT_EQ(texts(),
              QStringList({"Изменения по возврату сохранены.",
                           "У этого клиента больше нет задолженности, а также образовалась переплата в "
                           "сумме 1440 руб."}));
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(num(QString("select Stock from Products where ID = %1").arg(cake)), 13.0);
    EXPECT_EQ(num("select SalePrice from ReturnDocItems"), 480.0);
}

/*
 * Drives the production window through real mouse and key events against a database set up for
 * each test, then compares the grid, the recorded messages and the table rows. SetUp fixes the
 * clock, signs in a user with one right and adds the ingredients and products that the expected
 * sums rest on. A test then calls open(), which builds the window on that data module and fills
 * the grid and picker pointers the cell helpers depend on. Messages go to a scripted responder
 * instead of the screen, so tests read them back with texts() or dialogs.last() and clear them
 * between steps.
 */
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/Clock.h"
#include "data/Sqlite.h"
#include "data/uDM.h"
#include "documents/uProductionForm.h"
#include "ui/GridItemPicker.h"

#include <QApplication>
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

// Members are destroyed in reverse order of declaration, so the environment variable is handled
// before its folder goes, and the form would go before the data module even without TearDown.
class ProductionFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixed date supplies both the window's default date and the date part of the document
        // number, as in ПВ-20250314-001.
        Clock::setFixed(QDateTime(QDate(2025, 3, 14), QTime(10, 0)));
        ClearCurrentUser();
        SetCurrentUser(TAuthUser{3, "baker", "Пекарь", "production", "Производство", false},
                       {"production.open"});
        dm = std::make_unique<TDataModule1>();
        dm->DataModuleCreate();
        // The stock of 1 is the starting point of the flour sums: a pie takes 0.5, a big pie 0.2
        // and an eclair 0.1 per piece.
        flour = addIngredient("Мука", 1.0, 40);
        eggs = addIngredient("Яйца", 100, 12, "шт");
        pie = addProduct("Пирог", {{flour, 0.5}});
        // Differs from the other pie in letter case alone, so the name "пирог" typed in small
        // letters fits two products and equals neither.
        bigPie = addProduct("ПИРОГ", {{flour, 0.2}, {eggs, 1}});
        eclair = addProduct("Эклер", {{flour, 0.1}});
        // Gets no RecipeItems rows, which is what the "no recipe" case needs to be refused.
        bread = addProduct("Хлеб", {});
    }
    void TearDown() override {
        // The form was built on a reference to the data module, so it has to go first. The user
        // and the clock are shared by the whole process and are reset so that the next test does
        // not inherit them.
        form.reset();
        dm.reset();
        ClearCurrentUser();
        Clock::setFixed(QDateTime());
    }
    db::Connection& conn() { return dm->FDConnection1; }

    qint64 addIngredient(const QString& name, double stock, double price, const QString& unit = "кг") {
        db::Statement st(conn(), "insert into Ingredients(Name, BaseUnit, StockInBase, LastPurchasePrice) "
                                 "values (:n, :u, :s, :p)");
        st.bindText(":n", name).bindText(":u", unit).bindDouble(":s", stock).bindDouble(":p", price).exec();
        return conn().lastInsertRowId();
    }
    // Adds the product and one recipe row per pair. An empty recipe leaves the product without
    // any.
    qint64 addProduct(const QString& name, const std::vector<std::pair<qint64, double>>& recipe) {
        db::Statement st(conn(), "insert into Products(Name, SalePrice) values (:n, 100)");
        st.bindText(":n", name).exec();
        // Read before the recipe rows go in, because each later insert on this connection changes
        // the last row id.
        const qint64 id = conn().lastInsertRowId();
        for (const auto& [iid, qty] : recipe) {
            db::Statement ri(
                conn(), "insert into RecipeItems(ProductID, IngredientID, QtyInBase) values (:p, :i, :q)");
            ri.bindInt(":p", id).bindInt(":i", iid).bindDouble(":q", qty).exec();
        }
        return id;
    }
    qint64 count(const QString& sql) { return conn().scalar(sql).toLongLong(); }
    double stockOf(qint64 iid) {
        return conn()
            .scalar(QString("select StockInBase from Ingredients where ID = %1").arg(iid))
            .toDouble();
    }

    // A failed ASSERT leaves only the function it stands in, not the test, and is allowed only in
    // functions returning void. That is why the helpers that use it return nothing.
    void open() {
        form = std::make_unique<TFmProduction>(*dm);
        form->show();
        // Qt gives no focus widget while no window of the application is active, and type() sends
        // its keys to the focus widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        grid = form->findChild<QTableWidget*>("gridItems");
        ASSERT_NE(grid, nullptr);
        picker = grid->findChild<TGridItemPicker*>();
        ASSERT_NE(picker, nullptr);
    }
    QPushButton* button(const char* name) { return form->findChild<QPushButton*>(name); }
    // Sends a press and a release at the button's centre, the way a user would, so focus can move
    // as it does in real use. A wrong name fails with that name in the output.
    void press(const char* name) {
        QPushButton* b = button(name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // A cell without an item and a cell with empty text both read as an empty string.
    QString cell(int row, int column) const {
        const QTableWidgetItem* item = grid->item(row, column);
        return item ? item->text() : QString();
    }
    // Writes to the item directly, past the editor and the picker. The table still reports the
    // change, so the window can react to it as to an edit. The row must exist and already hold an
    // item in that column.
    void setCell(int row, int column, const QString& text) {
        ASSERT_LT(row, grid->rowCount());
        grid->item(row, column)->setText(text);
    }
    QStringList column(int c) const {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << cell(r, c);
        return out;
    }
    // visualRect() is in viewport coordinates, and the viewport is the widget that receives the
    // mouse events of the cells.
    void clickCell(int row, int column) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                          grid->visualRect(grid->model()->index(row, column)).center());
    }
    // The letter travels as the text of the event with no key code, which lets Cyrillic through.
    // The focus widget is asked for again at each letter, in case typing moves the focus.
    void type(const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
    }
    QStringList listed() const {
        QStringList out;
        for (int i = 0; i < picker->list()->count(); ++i)
            out << picker->list()->item(i)->text();
        return out;
    }
    // Comparing the whole list also proves that no further message appeared.
    QStringList texts() const {
        QStringList out;
        for (const MessageRequest& m : dialogs.seen())
            out << m.text;
        return out;
    }

    TempFolder tmp;
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    ScriptedResponder dialogs;
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<TFmProduction> form;
    QTableWidget* grid = nullptr;
    TGridItemPicker* picker = nullptr;
    qint64 flour = 0, eggs = 0, pie = 0, bigPie = 0, eclair = 0, bread = 0;
};

} // namespace

// A new document has one row with quantity 1 and no product chosen, and the keyboard focus is on
// the grid itself, not on a cell editor.
TEST_F(ProductionFormTest, OpensAsANewDocumentOfToday) {
    open();
    EXPECT_EQ(form->windowTitle(), "Производство");
    EXPECT_EQ(form->findChild<QDateEdit*>("dtProduction")->date(), QDate(2025, 3, 14));
    QStringList headers;
    for (int c = 0; c < grid->columnCount(); ++c)
        headers << grid->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, QStringList({"№", "Продукция", "Количество шт"}));
    EXPECT_EQ(grid->columnWidth(0), 36);
    EXPECT_EQ(grid->columnWidth(1), 390);
    EXPECT_EQ(grid->columnWidth(2), 180);
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(cell(0, 0), "1");
    EXPECT_EQ(cell(0, 2), "1");
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_FALSE(form->findChild<QLabel*>("lblHint")->isVisible());
    EXPECT_GE(form->width(), 860);
    EXPECT_GE(form->height(), 600);
}

// Saves twice in one window. The second save works on the stock the first one left, so the order
// of the two halves matters.
TEST_F(ProductionFormTest, PickedAndTypedRowsAreSavedAfterTheShortageInformationAndTheWindowStartsAgain) {
    open();
    // Picked: the one of two products that share a name but for letter case.
    clickCell(0, 1);
    ASSERT_TRUE(picker->isOpen());
    // The filter ignores letter case and finds both pies. "ПИРОГ" comes first although it was
    // added second, so Down and Return take the big pie.
    type("пирог");
    EXPECT_EQ(listed(), QStringList({"ПИРОГ", "Пирог"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_FALSE(picker->isOpen());
    EXPECT_EQ(cell(0, 1), "ПИРОГ");
    EXPECT_EQ(grid->currentColumn(), 2);
    setCell(0, 2, "3");
    // Typed in another letter case.
    press("btnAddRow");
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(column(0), QStringList({"1", "2"}));
    EXPECT_EQ(cell(1, 2), "1");
    // The spaces are trimmed and the letter case ignored when the product is looked up, but the
    // saved name snapshot keeps the typed spelling, "эклер".
    setCell(1, 1, " эклер ");
    setCell(1, 2, "1,5");
    // The document number follows this date and not the clock, hence 20250310 below. After the
    // save the field returns to the clock's day.
    form->findChild<QDateEdit*>("dtProduction")->setDate(QDate(2025, 3, 10));

    press("btnSave");
    // 3 × 0,2 + 1,5 × 0,1 = 0,75 of flour against 1 in stock: enough; 3 eggs of 100: enough.
    ASSERT_EQ(texts(), QStringList({"Производство сохранено. ПВ-20250310-001"}));
    EXPECT_EQ(dialogs.last().kind, MsgKind::Information);

    db::Statement st(conn(),
                     "select ProductID, ProductNameSnapshot, Qty from ProductionDocItems order by LineNo");
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.getInt(0), bigPie);
    EXPECT_EQ(st.getText(1), "ПИРОГ");
    EXPECT_EQ(st.getDouble(2), 3.0);
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.getInt(0), eclair);
    EXPECT_EQ(st.getText(1), "эклер");
    EXPECT_EQ(st.getDouble(2), 1.5);
    // 1 - 0.75 = 0.25. The tolerance is there because 0.1 and 0.2 have no exact binary form.
    EXPECT_NEAR(stockOf(flour), 0.25, 1e-12);
    EXPECT_EQ(count("select count(*) from ActionLog where ActionType = 'production_create'"), 1);

    // Reset for the next document.
    EXPECT_FALSE(picker->isOpen());
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(column(1), QStringList({""}));
    EXPECT_EQ(column(2), QStringList({"1"}));
    EXPECT_EQ(form->findChild<QDateEdit*>("dtProduction")->date(), QDate(2025, 3, 14));
    EXPECT_EQ(grid->currentRow(), 0);

    // Short of flour now (0,25 left, 0,5 needed): said once, then saved, the stock goes below zero.
    dialogs.clear();
    setCell(0, 1, "Пирог");
    press("btnSave");
    // The number is 001 again because numbering runs per date: the first document was dated 10
    // March, this one 14 March.
    EXPECT_EQ(texts(), QStringList({"Недостаточно ингредиентов:\r\nМука\r\nСписание будет выполнено.",
                                    "Производство сохранено. ПВ-20250314-001"}));
    EXPECT_NEAR(stockOf(flour), -0.25, 1e-12);
}

// The limit is the number of products, four here. The window starts with one row, so three presses
// reach the limit and the fourth only brings the warning.
TEST_F(ProductionFormTest, RowsCannotOutnumberTheProductsAndTheLastRowStays) {
    open();
    for (int i = 0; i < 3; ++i)
        press("btnAddRow");
    ASSERT_EQ(grid->rowCount(), 4); // four products
    EXPECT_EQ(dialogs.count(), 0);
    press("btnAddRow");
    EXPECT_EQ(grid->rowCount(), 4);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().kind, MsgKind::Warning);
    EXPECT_EQ(dialogs.last().text, "Количество строк не может быть больше, чем количество изделий.");

    // The text goes into the second row and the first is deleted, so "Эклер" has to move up and
    // the numbers have to close the gap.
    setCell(1, 1, "Эклер");
    grid->setCurrentCell(0, 1);
    press("btnDeleteRow");
    EXPECT_EQ(column(0), QStringList({"1", "2", "3"}));
    EXPECT_EQ(column(1), QStringList({"Эклер", "", ""}));
    // Three rows are left and three presses follow, so the last press meets a single row and must
    // leave it.
    for (int i = 0; i < 3; ++i)
        press("btnDeleteRow");
    EXPECT_EQ(grid->rowCount(), 1);
}

TEST_F(ProductionFormTest, ABadRowStopsTheSaveKeepsTheGridAndPointsAtTheRow) {
    // One refused save. The row and column, counted from 0, tell where the cursor must land; a row
    // of -1 means the cursor is not checked.
    struct Case {
        const char* what;
        QStringList products;
        QStringList qtys;
        MsgKind kind;
        QString text;
        int row;
        int column;
    };
    // Messages count rows from 1 as the grid shows them, so the duplicate at indexes 0 and 2 is
    // reported as rows 1 and 3, the blank row between still counting. Duplicates are found
    // regardless of letter case. The typed "пирог" is refused because it could mean either pie.
    const Case cases[] = {
        {"no recipe", {"Эклер", "Хлеб"}, {"1", "1"}, MsgKind::Error, "У продукции 'Хлеб' нет рецепта.", 1, 1},
        {"duplicate",
         {"Эклер", "", "ЭКЛЕР"},
         {"1", "", "2"},
         MsgKind::Information,
         "Продукция 'ЭКЛЕР' дублируется в строках 1 и 3.",
         2,
         1},
        {"unknown",
         {"Эклер", "Пончик"},
         {"1", "1"},
         MsgKind::Error,
         "Строка 2: продукция \"Пончик\" не найдена.",
         1,
         1},
        {"shared key typed",
         {"пирог"},
         {"1"},
         MsgKind::Error,
         "Строка 1: продукция \"пирог\" не найдена.",
         0,
         1},
        {"quantity", {"Эклер"}, {"0"}, MsgKind::Error, "Строка 1: количество должно быть больше 0.", 0, 2},
        {"nothing", {""}, {"1"}, MsgKind::Error, "Добавьте хотя бы одну строку производства.", -1, -1},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one window, so the rows of the previous case are dropped first. The
        // table takes ownership of the new items.
        grid->setRowCount(0);
        for (int r = 0; r < c.products.size(); ++r) {
            grid->insertRow(r);
            grid->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
            grid->setItem(r, 1, new QTableWidgetItem(c.products[r]));
            grid->setItem(r, 2, new QTableWidgetItem(c.qtys[r]));
        }
        // No case expects the cursor at (0, 0), so a match further down proves that the refused
        // save moved it.
        grid->setCurrentCell(0, 0);
        dialogs.clear();
        press("btnSave");
        ASSERT_EQ(dialogs.count(), 1) << texts().join(" | ").toStdString();
        EXPECT_EQ(dialogs.last().kind, c.kind);
        EXPECT_EQ(dialogs.last().text, c.text);
        if (c.row >= 0) {
            EXPECT_EQ(grid->currentRow(), c.row);
            EXPECT_EQ(grid->currentColumn(), c.column);
        }
        EXPECT_EQ(column(1), c.products);
        EXPECT_EQ(column(2), c.qtys);
        // Holds through the whole loop only because no case writes anything; one stray document
        // would fail all the cases after it too.
        EXPECT_EQ(count("select count(*) from ProductionDocs"), 0);
        EXPECT_EQ(stockOf(flour), 1.0);
    }
}

TEST_F(ProductionFormTest, ADatabaseErrorRollsTheDocumentBackAndKeepsTheGrid) {
    open();
    // In SQLite raise(abort) undoes only the failing statement and leaves the transaction open.
    // Document rows written before it disappear only if the save itself rolls back, which the
    // counts below check.
    conn().exec("create trigger no_batches before insert on ProductionBatches "
                "begin select raise(abort, 'партии запрещены'); end;");
    setCell(0, 1, "Эклер");
    setCell(0, 2, "2");
    press("btnSave");
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().kind, MsgKind::Error);
    EXPECT_TRUE(dialogs.last().text.contains("партии запрещены")) << dialogs.last().text.toStdString();
    EXPECT_EQ(count("select count(*) from ProductionDocs"), 0);
    EXPECT_EQ(count("select count(*) from ProductionDocItems"), 0);
    EXPECT_EQ(count("select Stock from Products where ID = " + QString::number(eclair)), 0);
    EXPECT_EQ(stockOf(flour), 1.0);
    EXPECT_EQ(column(1), QStringList({"Эклер"}));

    // The grid was kept, so the same press now succeeds without retyping. The number is still 001,
    // as the failed attempt used none up.
    conn().exec("drop trigger no_batches");
    dialogs.clear();
    press("btnSave");
    EXPECT_EQ(texts(), QStringList({"Производство сохранено. ПВ-20250314-001"}));
}

TEST_F(ProductionFormTest, AFailureAfterTheCommitSaysTheDocumentIsSavedAndTheWindowStartsAgain) {
    open();
    bool failRefresh = true;
    // Added after open(), so it cannot disturb the opening. It throws when the ingredients are
    // reloaded, which here happens once the document is already committed.
    dm->qryIngredients.onAfterScroll.add([&](Dataset&) {
        if (failRefresh)
            throw AppError("Справочник не обновлён.");
    });
    setCell(0, 1, "Эклер");
    press("btnSave");
    failRefresh = false;
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().kind, MsgKind::Warning);
    EXPECT_TRUE(dialogs.last().text.contains("ПВ-20250314-001 сохранён"))
        << dialogs.last().text.toStdString();
    EXPECT_TRUE(dialogs.last().text.contains("Справочник не обновлён.")) << dialogs.last().text.toStdString();
    // The grid is emptied although the message is a warning. Were the row kept, the next press
    // would post the same production again.
    EXPECT_EQ(column(1), QStringList({""}));

    // A second press has nothing left to post.
    press("btnSave");
    EXPECT_EQ(dialogs.last().text, "Добавьте хотя бы одну строку производства.");
    EXPECT_EQ(count("select count(*) from ProductionDocs"), 1);
}

TEST_F(ProductionFormTest, ThePickerOffersProductsAddedAfterTheWindowOpened) {
    // Recipe rows refer to products, so they are deleted first.
    conn().exec("delete from RecipeItems; delete from Products;");
    open();
    press("btnAddRow");
    EXPECT_EQ(grid->rowCount(), 2) << "no products: no row limit";
    // Added while the window is open and stays active, so the picker has to find it without the
    // window being activated again.
    const qint64 tart = addProduct("Тарталетка", {{flour, 0.1}});
    clickCell(0, 1);
    ASSERT_TRUE(picker->isOpen());
    EXPECT_EQ(listed(), QStringList({"Тарталетка"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The pick stores the product id in the cell along with the text.
    EXPECT_EQ(TGridItemPicker::CellItemID(grid, 0, 1), tart);
    press("btnClose");
    EXPECT_FALSE(form->isVisible());
}

TEST_F(ProductionFormTest, AQuantityStillBeingTypedIsTakenBySave) {
    open();
    setCell(0, 1, "Эклер");
    grid->setCurrentCell(0, 2);
    // The new editor takes the focus, which is how the next line gets hold of it.
    grid->editItem(grid->item(0, 2));
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && grid->isAncestorOf(editor));
    // Selects the default "1", so that typing 7 replaces it instead of making "17".
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    type("7");
    button("btnSave")->click(); // from the keyboard shortcut path: the focus does not move first
    EXPECT_EQ(texts(), QStringList({"Производство сохранено. ПВ-20250314-001"}));
    EXPECT_EQ(conn().scalar("select Qty from ProductionDocItems").toDouble(), 7.0);
}

TEST_F(ProductionFormTest, ActivatingTheWindowReloadsItsProducts) {
    open();
    addProduct("Тарталетка", {{flour, 0.1}});
    // Another window in front, then this one again: as after working in the products window.
    QWidget other;
    other.show();
    other.activateWindow();
    // Activation arrives through the event loop. Without waiting here the form might never lose
    // the active state, and then coming back to it would trigger no reload.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Five products now: a fifth row is allowed.
    for (int i = 0; i < 4; ++i)
        press("btnAddRow");
    EXPECT_EQ(grid->rowCount(), 5);
    clickCell(0, 1);
    ASSERT_TRUE(picker->isOpen());
    EXPECT_TRUE(listed().contains("Тарталетка"));
}

/*
 * Drives the purchase window from an empty grid to the posted document, checking the grid
 * arithmetic, the messages, the stock, the last prices and the admin balance. SetUp prepares three
 * ingredients and a balance of 1000 under a fixed clock. The helpers work on whichever window
 * attach() last received: the one open() creates, or the modal one that ExecuteEdit runs for a
 * correction. Settings are read when a window is created, so tests write them before opening it.
 * Raw SQL on the same connection checks what was really stored.
 */
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/AppError.h"
#include "common/Clock.h"
#include "config/IniFile.h"
#include "config/uAppConfig.h"
#include "data/Sqlite.h"
#include "data/uDM.h"
#include "documents/uPurchaseForm.h"
#include "ui/GridItemPicker.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QDate kToday(2025, 3, 14);

// form owns the window made by open(), while window, grid and picker only point into the current
// one. In the correction tests form stays empty and the pointers lead into a window the fixture
// does not own.
class PurchaseFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearCurrentUser();
        TAuthUser u;
        u.ID = 1;
        u.Login = "admin";
        u.RoleCode = "admin";
        SetCurrentUser(u, {"*"});
        Clock::setFixed(QDateTime(kToday, QTime(10, 0, 0)));
        dm = std::make_unique<TDataModule1>();
        dm->DataModuleCreate();
        flour = addIngredient("Мука", "кг", 45);
        sugar = addIngredient("Сахар", "гр", 0);
        vanilla = addIngredient("Ванилин", "гр", 0.085);
        // The later balance checks count from this 1000.
        conn().exec("update AdminBalance set Balance = 1000 where ID = 1");
        // The rows above were written past these datasets, so they have to be reloaded to show
        // them.
        dm->qryIngredients.refresh();
        dm->qryAdminBalance.refresh();
    }
    void TearDown() override {
        // The window works with the data module, so it is destroyed first.
        form.reset();
        dm.reset();
        ClearCurrentUser();
        Clock::setFixed(QDateTime());
    }
    db::Connection& conn() { return dm->FDConnection1; }
    qint64 addIngredient(const QString& name, const QString& unit, double price) {
        db::Statement st(conn(),
                         "insert into Ingredients(Name, BaseUnit, LastPurchasePrice) values (:n, :u, :p)");
        st.bindText(":n", name).bindText(":u", unit).bindDouble(":p", price).exec();
        return conn().lastInsertRowId();
    }
    // Loads the present file before changing it, so keys the callback does not touch survive. A
    // test that needs a key to be absent must remove the file first.
    void writeSettings(const std::function<void(IniFile&)>& fill) {
        IniFile ini(GetAppSettingsPath());
        fill(ini);
        ini.save(GetAppSettingsPath());
    }

    // May be called again in one test: the new window replaces and destroys the previous one, and
    // attach() moves the pointers over before they are used.
    void open() {
        form = std::make_unique<TFmPurchase>();
        attach(form.get());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    // Finds the controls of a window by their names.
    void attach(TFmPurchase* w) {
        window = w;
        grid = w->findChild<QTableWidget*>("gridItems");
        ASSERT_TRUE(grid);
        picker = w->Picker();
        // Every reading of the picker's clock is 1000 above the last, so to the picker no two
        // events ever lie close together, however fast the test runs. The fixture outlives the
        // windows, so capturing this holds.
        picker->setTickSource([this] { return now += 1000; });
    }
    // Uses EXPECT because a function that returns a value cannot contain ASSERT. A missing control
    // is reported by name and comes back as null.
    template <class T> T* control(const char* name) {
        T* c = window->findChild<T*>(name);
        EXPECT_TRUE(c) << name;
        return c;
    }
    void click(const char* button) { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }

    // The user's way: a click on the name cell, typing, the first entry of the list, Enter.
    void pick(int row, const QString& typed) {
        const QPoint centre = grid->visualRect(grid->model()->index(row, 1)).center();
        // The second click is sent only if the first did not open the picker; clicking again on an
        // open one could disturb it.
        for (int attempt = 0; attempt < 2 && !picker->isOpen(); ++attempt)
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        ASSERT_TRUE(picker->isOpen());
        // Drops any text the editor opened with, so the typed letters alone filter the list.
        picker->editor()->clear();
        for (const QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, picker->editor(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(picker->editor(), Qt::Key_Down);
        QTest::keyClick(picker->editor(), Qt::Key_Return);
        ASSERT_FALSE(picker->isOpen());
    }
    // Types into a number cell through its editor and confirms with Enter.
    void type(int row, int column, const QString& text) {
        QLineEdit* editor = startTyping(row, column, text);
        ASSERT_TRUE(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the view commits a confirmed editor in a posted call
        // An editor still attached to the cell would mean the text has not been taken over yet.
        ASSERT_FALSE(grid->indexWidget(grid->model()->index(row, column)));
    }
    // Leaves the editor open with the text in it.
    QLineEdit* startTyping(int row, int column, const QString& text) {
        grid->setFocus();
        grid->setCurrentCell(row, column);
        grid->editItem(grid->item(row, column));
        auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex()));
        EXPECT_TRUE(editor) << row << ":" << column;
        if (editor) {
            editor->selectAll();
            editor->insert(text);
        }
        return editor;
    }
    QString cell(int row, int column) const {
        const QTableWidgetItem* item = grid->item(row, column);
        return item ? item->text() : QString();
    }
    QStringList rowTexts(int row) const {
        QStringList out;
        for (int c = 0; c < grid->columnCount(); ++c)
            out << cell(row, c);
        return out;
    }
    QString total() { return control<QLabel>("lblTotal")->text(); }
    double num(const QString& sql) { return conn().scalar(sql).toDouble(); }
    qint64 count(const QString& sql) { return conn().scalar(sql).toLongLong(); }

    TempFolder tmp;
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<TFmPurchase> form;
    TFmPurchase* window = nullptr;
    QTableWidget* grid = nullptr;
    TGridItemPicker* picker = nullptr;
    // Advanced by the picker's tick source and meaningful only as a growing number.
    qint64 now = 0;
    ScriptedResponder dialogs;
    qint64 flour = 0, sugar = 0, vanilla = 0;
};

} // namespace

// One delivery of three lines, each getting its figures another way: a whole last price, a price
// with three decimals, and a price worked out from the sum.
TEST_F(PurchaseFormTest, ANewPurchaseIsFilledSavedAndTheWindowStartsAgain) {
    writeSettings([](IniFile& ini) { ini.writeString("Organisation", "OrganisationName", "Кондитерская"); });
    open();
    EXPECT_EQ(window->windowTitle(), "Закуп");
    EXPECT_EQ(control<QDateEdit>("dtPurchase")->date(), kToday);
    EXPECT_TRUE(control<QCheckBox>("chkAutoFillReceiver")->isChecked());
    EXPECT_EQ(control<QLineEdit>("edtReceiver")->text(), "Кондитерская");
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(total(), "0");

    control<QLineEdit>("edtSupplier")->setText("ООО Мельница");
    pick(0, "мук");
    // The pick fills in the name with its unit and the last price, but leaves quantity and sum
    // empty.
    EXPECT_EQ(rowTexts(0), QStringList({"1", "Мука (кг)", "", "45", ""}));
    EXPECT_EQ(grid->currentColumn(), 2); // the cursor waits on the quantity
    type(0, 2, "10");
    EXPECT_EQ(cell(0, 4), "450");

    click("btnAddRow");
    pick(1, "ванил");
    EXPECT_EQ(cell(1, 3), "0,085"); // the last price in full, not "0,09"
    type(1, 2, "3");
    // 3 × 0.085 = 0.255, and line sums are rounded to two decimals, while prices are not.
    EXPECT_EQ(cell(1, 4), "0,26");

    click("btnAddRow");
    pick(2, "сахар");
    type(2, 2, "500");
    // With a quantity present, a typed sum sets the price: 2 / 500 = 0.004.
    type(2, 4, "2");
    EXPECT_EQ(cell(2, 3), "0,004"); // price from the sum, not "0"
    EXPECT_EQ(total(), "452,26");

    click("btnSave");
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().kind, MsgKind::Information);
    EXPECT_EQ(dialogs.last().text, "Закуп сохранен. ЗК-20250314-001");

    EXPECT_EQ(num(QString("select StockInBase from Ingredients where ID = %1").arg(sugar)), 500);
    // The price derived from the sum becomes the ingredient's last price, replacing the 0 from
    // SetUp.
    EXPECT_EQ(num(QString("select LastPurchasePrice from Ingredients where ID = %1").arg(sugar)), 0.004);
    EXPECT_EQ(num(QString("select LastPurchasePrice from Ingredients where ID = %1").arg(vanilla)), 0.085);
    // The balance falls by the rounded line sums, 450 + 0.26 + 2 = 452.26, and not by the exact
    // 452.255.
    EXPECT_DOUBLE_EQ(num("select Balance from AdminBalance"), 1000 - 452.26);
    EXPECT_EQ(conn().scalar("select SupplierName || '|' || ReceiverName from PurchaseDocs").toString(),
              "ООО Мельница|Кондитерская");

    // Ready for the next delivery.
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(rowTexts(0), QStringList({"1", "", "", "", ""}));
    EXPECT_EQ(total(), "0");
    EXPECT_EQ(control<QLineEdit>("edtSupplier")->text(), "");
    // The supplier belongs to one delivery and is cleared. The receiver is filled in again from
    // the organisation name, as the box is on.
    EXPECT_EQ(control<QLineEdit>("edtReceiver")->text(), "Кондитерская");
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(grid->currentColumn(), 1);

    // The fresh list knows the new prices.
    pick(0, "сахар");
    EXPECT_EQ(cell(0, 3), "0,004");
}

// Price and sum depend on each other through the quantity, and the one typed last decides the
// other. Each step starts from the values the previous one left, so the order of the lines
// matters.
TEST_F(PurchaseFormTest, ArithmeticKeepsTypedValuesAndFollowsTheLastChange) {
    open();
    pick(0, "мука");
    type(0, 2, "3");
    type(0, 3, "2");
    EXPECT_EQ(cell(0, 4), "6");
    type(0, 4, "7"); // a typed sum recomputes the price
    // 7 / 3 shown with 15 significant digits, so the price is not cut to money precision.
    EXPECT_EQ(cell(0, 3), "2,33333333333333");
    type(0, 3, "2"); // and a typed price the sum
    EXPECT_EQ(cell(0, 4), "6");
    // Text that is no number counts as no quantity: the sum is emptied, but the typed price of 2
    // stays for the steps below.
    type(0, 2, "abc");
    EXPECT_EQ(cell(0, 4), ""); // no quantity, no sum
    EXPECT_EQ(total(), "0");
    // The sum cannot be divided by zero, so the price keeps its 2, while the typed sum of 5 still
    // enters the total.
    type(0, 2, "0");
    type(0, 4, "5");
    EXPECT_EQ(cell(0, 3), "2"); // a zero quantity leaves the price alone
    EXPECT_EQ(total(), "5");

    // A quantity still in its editor when the save starts counts as typed.
    type(0, 3, "4");
    ASSERT_TRUE(startTyping(0, 2, "2,5"));
    // Calling click() leaves the focus in the editor, so the save itself has to take over the open
    // text. 2.5 × 4 then gives the stored 10.
    control<QPushButton>("btnSave")->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().text, "Закуп сохранен. ЗК-20250314-001");
    // SQLite writes a REAL as text with a decimal point, so "4.0" and "10.0" also show that the
    // values were stored as numbers with fractions.
    EXPECT_EQ(conn()
                  .scalar("select Qty || '|' || PricePerUnit || '|' || LineTotal from PurchaseDocItems")
                  .toString(),
              "2.5|4.0|10.0");
}

TEST_F(PurchaseFormTest, ARefusedRowIsReportedAndNothingIsWritten) {
    open();
    pick(0, "мука");
    type(0, 2, "0");
    click("btnSave");
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().kind, MsgKind::Error);
    EXPECT_EQ(dialogs.last().text, "Ошибка при сохранении: Строка 1: объем должен быть больше 0.");
    EXPECT_EQ(count("select count(*) from PurchaseDocs"), 0);
    // A quantity of 0 gives the sum "0", unlike a missing quantity, which leaves the sum empty.
    EXPECT_EQ(rowTexts(0), QStringList({"1", "Мука (кг)", "0", "45", "0"}));

    dialogs.clear();
    type(0, 2, "1");
    click("btnAddRow");
    click("btnAddRow");
    // Repeats the flour with a blank row in between, so the message has to name rows 1 and 3 as
    // the grid numbers them. The cursor then goes to the name cell of the later one.
    pick(2, "мука");
    type(2, 2, "2");
    click("btnSave");
    ASSERT_EQ(dialogs.count(), 1); // only its own message
    EXPECT_EQ(dialogs.last().kind, MsgKind::Information);
    EXPECT_EQ(dialogs.last().text, "Ингредиент 'Мука (кг)' указан в закупе дважды. Исправьте строки 1 и 3.");
    EXPECT_EQ(grid->currentRow(), 2);
    EXPECT_EQ(grid->currentColumn(), 1);
    EXPECT_EQ(count("select count(*) from PurchaseDocs"), 0);
}

// The trigger rejects the insert into Purchases, and abort undoes that statement alone. Only a
// rollback by the save can keep the document table empty and the balance at 1000.
TEST_F(PurchaseFormTest, ADatabaseErrorRollsBackAndKeepsTheGrid) {
    open();
    pick(0, "мука");
    type(0, 2, "2");
    conn().exec(
        "create trigger NoMoves before insert on Purchases begin select raise(abort, 'Диск полон'); end");
    click("btnSave");
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().kind, MsgKind::Error);
    EXPECT_TRUE(dialogs.last().text.startsWith("Ошибка при сохранении: "))
        << dialogs.last().text.toStdString();
    EXPECT_TRUE(dialogs.last().text.contains("Диск полон"));
    EXPECT_EQ(count("select count(*) from PurchaseDocs"), 0);
    EXPECT_EQ(num("select Balance from AdminBalance"), 1000);
    EXPECT_EQ(rowTexts(0), QStringList({"1", "Мука (кг)", "2", "45", "90"}));
}

// The failure comes from abs() of the smallest 64-bit integer, which has no positive counterpart,
// so SQLite raises an overflow error. That number is written as a subtraction because its digits
// alone exceed the largest integer literal. CASE evaluates only the chosen branch, so the query
// works as long as PurchaseDocs is empty.
TEST_F(PurchaseFormTest, AFailureAfterTheCommitSaysSavedAndAPressAgainPostsNothing) {
    // The balance can be read until the first purchase exists; then its refresh fails.
    dm->qryAdminBalance.setSql("select case when (select count(*) from PurchaseDocs) > 0 "
                               "then abs(-9223372036854775807 - 1) else Balance end as Balance "
                               "from AdminBalance where ID = 1");
    open();
    pick(0, "мука");
    type(0, 2, "2");
    click("btnSave");
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().kind, MsgKind::Warning);
    EXPECT_TRUE(dialogs.last().text.contains("ЗК-20250314-001 сохранён"))
        << dialogs.last().text.toStdString();
    EXPECT_EQ(rowTexts(0), QStringList({"1", "", "", "", ""})); // reset as after any save

    dialogs.clear();
    click("btnSave");
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().text, "Ошибка при сохранении: Добавьте хотя бы одну строку закупа.");
    EXPECT_EQ(count("select count(*) from PurchaseDocs"), 1);
    // 1000 - 2 × 45 = 910, so the purchase was charged once despite the second press.
    EXPECT_EQ(num("select Balance from AdminBalance"), 910);
}

TEST_F(PurchaseFormTest, RowsAreAddedDeletedAndRenumbered) {
    open();
    click("btnAddRow");
    click("btnAddRow");
    ASSERT_EQ(grid->rowCount(), 3);
    pick(1, "мука");
    type(1, 2, "2");
    pick(2, "сахар");
    type(2, 2, "1");
    type(2, 3, "5");
    // 2 × 45 + 1 × 5 = 95; the blank first row adds nothing.
    EXPECT_EQ(total(), "95");
    // Deleting acts on the current row. The flour goes with its 90, and the sugar moves up and is
    // renumbered from 3 to 2.
    grid->setCurrentCell(1, 2);
    click("btnDeleteRow");
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(rowTexts(1), QStringList({"2", "Сахар (гр)", "1", "5", "5"}));
    EXPECT_EQ(total(), "5");
    grid->setCurrentCell(0, 2);
    click("btnDeleteRow");
    click("btnDeleteRow"); // the last row stays
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(cell(0, 0), "1");
}

// withFile decides only whether the PurchaseDocs keys are written; the organisation name is there
// in each case. With those keys absent the box is on, so the receiver is the organisation.
TEST_F(PurchaseFormTest, ReceiverDefaultsComeFromTheSettings) {
    struct Case {
        bool withFile;
        bool autoFill;
        const char* remembered;
        bool checked;
        const char* receiver;
    } cases[] = {
        {false, true, "", true, "Цех №1"},
        {true, true, "Склад", true, "Цех №1"}, // the box on: the organisation, whatever was remembered
        {true, false, "Склад", false, "Склад"},
        {true, false, "", false, ""},
    };
    for (const Case& c : cases) {
        // Without this the PurchaseDocs keys of one case would carry over into the next.
        QFile::remove(GetAppSettingsPath());
        writeSettings([&](IniFile& ini) {
            ini.writeString("Organisation", "OrganisationName", "Цех №1");
            if (c.withFile) {
                ini.writeBool("PurchaseDocs", "AutoFillReceiver", c.autoFill);
                ini.writeString("PurchaseDocs", "ReceiverName", QString::fromUtf8(c.remembered));
            }
        });
        open();
        EXPECT_EQ(control<QCheckBox>("chkAutoFillReceiver")->isChecked(), c.checked) << c.remembered;
        EXPECT_EQ(control<QLineEdit>("edtReceiver")->text(), QString::fromUtf8(c.receiver)) << c.remembered;
    }
}

// The picker is left open on purpose of the check: closing the window must take it down too, ask
// nothing and write nothing.
TEST_F(PurchaseFormTest, CloseHidesThePickerAndSavesNothing) {
    open();
    const QPoint centre = grid->visualRect(grid->model()->index(0, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_TRUE(picker->isOpen());
    click("btnCancel");
    EXPECT_FALSE(picker->isOpen());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(count("select count(*) from PurchaseDocs"), 0);
    EXPECT_EQ(dialogs.count(), 0);
}

// A correction replaces the posted lines instead of adding to them, so stock and balance must move
// only by the difference from the first posting.
TEST_F(PurchaseFormTest, ACorrectionOpensModallyAndClosesWithOkAfterSaving) {
    TPurchaseDocument doc;
    doc.DocDate = kToday;
    doc.SupplierName = "ООО Мельница";
    doc.ReceiverName = "Цех";
    doc.AutoFillReceiver = false;
    doc.Rows = {{"Мука (кг)", flour, "2,125", "40", ""}, {"Ванилин (гр)", vanilla, "10", "0,085", ""}};
    const qint64 id = SavePurchase(*dm, doc, PurchaseItemRefs(LoadPurchaseIngredients(conn()))).DocID;
    // Taken after the first posting, so the original 85.85 is already deducted.
    const double balance = num("select Balance from AdminBalance");

    bool checked = false;
    // ExecuteEdit does not return until its window closes, so the steps inside that window are
    // queued beforehand and run in its event loop.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TFmPurchase*>(QApplication::activeModalWidget());
        if (!w)
            return;
        // Points the helpers at the modal window. The pointers are not to be used once ExecuteEdit
        // has returned.
        attach(w);
        EXPECT_EQ(w->windowTitle(), "Редактирование закупа: ЗК-20250314-001");
        EXPECT_EQ(control<QLineEdit>("edtSupplier")->text(), "ООО Мельница");
        EXPECT_FALSE(control<QCheckBox>("chkAutoFillReceiver")->isChecked());
        EXPECT_EQ(rowTexts(0), QStringList({"1", "Мука (кг)", "2,125", "40", "85"}));
        EXPECT_EQ(rowTexts(1), QStringList({"2", "Ванилин (гр)", "10", "0,085", "0,85"}));
        EXPECT_EQ(total(), "85,85");
        type(1, 2, "20");
        EXPECT_EQ(cell(1, 4), "1,7");
        // Shows afterwards that the steps really ran; otherwise the checks inside the callback
        // could be skipped unnoticed.
        checked = true;
        click("btnSave");
    });
    EXPECT_TRUE(TFmPurchase::ExecuteEdit(id));
    EXPECT_TRUE(checked);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().text, "Изменения по закупу сохранены. ЗК-20250314-001");
    // The untouched 2.125 кг line is posted as it was.
    EXPECT_EQ(num(QString("select Qty from PurchaseDocItems where IngredientID = %1").arg(flour)), 2.125);
    // Still 2.125 and not 4.25: the old posting was taken back before or as the new one was made.
    EXPECT_EQ(num(QString("select StockInBase from Ingredients where ID = %1").arg(flour)), 2.125);
    EXPECT_EQ(num(QString("select StockInBase from Ingredients where ID = %1").arg(vanilla)), 20);
    // The vanilla line grows from 10 × 0.085 = 0.85 to 20 × 0.085 = 1.7, so only another 0.85 is
    // charged.
    EXPECT_DOUBLE_EQ(num("select Balance from AdminBalance"), balance - 0.85);
    EXPECT_EQ(count("select count(*) from PurchaseDocs"), 1);
}

TEST_F(PurchaseFormTest, ACorrectionClosedWithoutSavingReturnsFalse) {
    TPurchaseDocument doc;
    doc.DocDate = kToday;
    doc.AutoFillReceiver = false;
    doc.Rows = {{"Мука (кг)", flour, "1", "40", ""}};
    const qint64 id = SavePurchase(*dm, doc, PurchaseItemRefs(LoadPurchaseIngredients(conn()))).DocID;
    QTimer::singleShot(0, [&] {
        if (auto* w = qobject_cast<TFmPurchase*>(QApplication::activeModalWidget())) {
            attach(w);
            click("btnCancel");
        }
    });
    EXPECT_FALSE(TFmPurchase::ExecuteEdit(id));

    try {
        // No callback is queued to close a window this time, so the exception has to come before
        // any modal window waits for the user.
        TFmPurchase::ExecuteEdit(id + 100);
        ADD_FAILURE() << "a missing document opened";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Документ закупа не найден.");
    }
}

TEST_F(PurchaseFormTest, TheReceiverIsRememberedOnlyWhenThePurchaseIsSaved) {
    // With the box off the field starts from the remembered name, so a change of that name in the
    // file can only come from saving.
    writeSettings([](IniFile& ini) {
        ini.writeBool("PurchaseDocs", "AutoFillReceiver", false);
        ini.writeString("PurchaseDocs", "ReceiverName", "Склад");
    });
    // Reads the file anew at each call to see what is on disk. The "?" would tell a missing key
    // from an empty name.
    auto remembered = [] {
        IniFile ini(GetAppSettingsPath());
        return ini.readString("PurchaseDocs", "ReceiverName", "?");
    };
    open();
    control<QLineEdit>("edtReceiver")->setText("Цех");
    pick(0, "мук");
    type(0, 2, "0"); // refused: the quantity must be above 0
    click("btnSave");
    EXPECT_EQ(count("select count(*) from PurchaseDocs"), 0);
    EXPECT_EQ(remembered(), "Склад");

    type(0, 2, "2");
    click("btnSave");
    EXPECT_EQ(count("select count(*) from PurchaseDocs"), 1);
    EXPECT_EQ(remembered(), "Цех");
}

TEST_F(PurchaseFormTest, ThePickedIngredientIsTheOnePosted) {
    // Two ingredients that only the pick tells apart: their display texts differ in letter case alone.
    const qint64 upper = addIngredient("Ваниль", "кг", 10);
    const qint64 lower = addIngredient("ваниль", "кг", 20);
    open();
    pick(0, "ваниль (");
    // Either of the two may come first in the list, so the test takes whichever id the pick stored
    // and requires the same one in the posted row.
    const qint64 picked = TGridItemPicker::CellItemID(grid, 0, 1);
    ASSERT_TRUE(picked == upper || picked == lower);
    type(0, 2, "1");
    click("btnSave");
    EXPECT_EQ(count("select count(*) from PurchaseDocs"), 1) << "the picked row was not found";
    // count() returns the first value of a query as an integer, so here it reads an id and not a
    // number of rows.
    EXPECT_EQ(count("select IngredientID from Purchases"), picked);
}

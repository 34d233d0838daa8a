/*
 * Checks the document views of the history: their look, their loaded figures, and the correction
 * started from the edit button. The fixture sets up a fresh database with one product and one
 * customer, a fixed clock and an administrator; tests add documents by SQL or by posting a sale.
 * Views are either created and inspected directly, or run through their blocking Execute
 * functions, with whenModal acting as the user from inside the window's event loop. The Execute
 * result tells whether a correction was saved.
 */
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/Clock.h"
#include "common/Format.h"
#include "data/Sqlite.h"
#include "data/uDM.h"
#include "documents/SalePosting.h"
#include "history/uDocViewForm.h"
#include "ui/uUIStyle.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Two roles for the permission checks: SetUp signs in the administrator, and single tests switch
// to the seller.
const TAuthUser kAdmin{1, "admin", "Хозяйка", "admin", "Администратор", false};
const TAuthUser kSeller{5, "seller1", "Петрова Анна", "seller", "Продавец", false};

// PUBLIC points at the temporary folder before SetUp creates the data module, because members are
// initialised first. Each test therefore starts without the documents of the one before.
class DocViewFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fmt::setDecimalSeparator(QLatin1Char(','));
        // A fixed time keeps anything that depends on today repeatable. Document numbers still
        // follow the document's own date, as the sale of 12 March shows with ПР-20250312-001.
        Clock::setFixed(QDateTime(QDate(2025, 3, 14), QTime(10, 0)));
        ClearCurrentUser();
        SetCurrentUser(kAdmin, {"*"});
        dm = std::make_unique<TDataModule1>();
        dm->DataModuleCreate();
        conn().exec("insert into Products(ID, Name, SalePrice, Stock) values (1, 'Эклер', 90, 40);"
                    "insert into Customers(ID, Name, Balance) values (1, 'Кафе «Ромашка»', 0);");
        // The rows were inserted past these queries, straight through the connection, so both are
        // read again to pick them up.
        dm->qryProducts.refresh();
        dm->qryCustomers.refresh();
    }
    void TearDown() override {
        dm.reset();
        ClearCurrentUser();
        // The clock is shared by the whole test program; an empty QDateTime replaces the fixed one
        // so that 14 March does not leak into the next test.
        Clock::setFixed(QDateTime());
    }
    db::Connection& conn() { return dm->FDConnection1; }

    // A sale of two eclairs on credit, posted as the sale window posts it.
    qint64 postCreditSale() {
        TSaleDocument doc;
        doc.DocDate = QDate(2025, 3, 12);
        doc.CustomerChosen = true;
        doc.CustomerID = 1;
        doc.CustomerName = "Кафе «Ромашка»";
        // Quantity and price are texts, as typed into the sale grid: two pieces at 90 give a total
        // of 180.
        doc.Rows = {{"Эклер", 1, "2", "90", ""}};
        // The answer must be queued before SaveSale, which asks whether the sale was paid.
        dialogs.answer(MsgAnswer::No); // not paid: on credit
        const auto saved = SaveSale(*dm, doc, LoadSaleProducts(conn()));
        // Drops what posting said, so a test sees only the messages of its own actions.
        dialogs.clear();
        return saved->Posted.DocID;
    }

    // Runs step once the modal window of that name is up (the Execute… operations block in exec()).
    static void whenModal(const QString& name, std::function<void(QWidget*)> step) {
        // The timer polls from within the blocking exec() and waits for both the name and
        // visibility, so step never acts on a window that is still being built. Calls may be
        // nested: a step can arm another whenModal for a window it is about to open.
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, name, step] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w->objectName() != name || !w->isVisible())
                return;
            // Stopped first, since step often opens a further modal window whose event loop would
            // otherwise let this timer fire again.
            timer->stop();
            timer->deleteLater();
            step(w);
        });
        timer->start();
    }
    static QString labelText(QWidget* view, const char* name) {
        auto* l = view->findChild<QLabel*>(name);
        // A missing label gives a marker text, so the comparison fails with a readable message
        // instead of a crash.
        return l ? l->text() : QStringLiteral("<none>");
    }
    static QStringList gridRow(QWidget* view, int row) {
        auto* grid = view->findChild<QTableWidget*>("FGrid");
        QStringList out;
        for (int c = 0; c < grid->columnCount(); ++c)
            out << (grid->item(row, c) ? grid->item(row, c)->text() : QString());
        return out;
    }
    QStringList texts() const {
        QStringList out;
        for (const MessageRequest& m : dialogs.seen())
            out << m.text;
        return out;
    }

    TempFolder tmp;
    // Takes its path from tmp, so it must stay declared after it.
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    ScriptedResponder dialogs;
    std::unique_ptr<TDataModule1> dm;
};

} // namespace

TEST_F(DocViewFormTest, EachViewHasItsCaptionLabelsColumnsAndButtons) {
    // One row per view type with all that is expected of it. The class name doubles as the object
    // name, which whenModal uses to find the window. Production is the one view without an edit
    // button.
    const struct {
        std::function<TFmDocView*()> make;
        const char* className;
        const char* caption;
        QSize size;
        const char* gridTitle;
        QStringList columns;
        QStringList labels;
        bool edit;
    } views[] = {
        {[] { return new TFmPurchaseDocView; }, "TFmPurchaseDocView", "Документ закупа", {980, 660}, "Состав закупа",
         {"№", "Наименование продукта", "Количество", "Цена за 1 ед.", "Сумма"},
         {"FDocNoLabel", "FDocDateLabel", "FSupplierLabel", "FReceiverLabel", "FTotalLabel"}, true},
        {[] { return new TFmSaleDocView; }, "TFmSaleDocView", "Документ продажи", {980, 660}, "Состав продажи",
         {"№", "Наименование изделия", "Количество", "Цена за 1 ед.", "Сумма"},
         {"FDocNoLabel", "FDocDateLabel", "FCustomerLabel", "FPayTypeLabel", "FTotalLabel"}, true},
        {[] { return new TFmReturnDocView; }, "TFmReturnDocView", "Документ возврата", {980, 660}, "Состав возврата",
         {"№", "Изделие", "Количество", "Цена за 1 ед.", "Сумма"},
         {"FDocNoLabel", "FDocDateLabel", "FCustomerLabel", "FModeLabel", "FTotalLabel"}, true},
        {[] { return new TFmProductionDocView; }, "TFmProductionDocView", "Документ производства", {980, 660},
         "Состав производства", {"№", "Изделие", "Количество", "Себестоимость ед.", "Сумма"},
         {"FDocNoLabel", "FDocDateLabel", "FTotalLabel"}, false},
        {[] { return new TFmSalaryDocView; }, "TFmSalaryDocView", "Документ зарплаты", {920, 620}, "Состав выплаты",
         {"№", "Сотрудник", "Сумма"}, {"FDocNoLabel", "FEmployeeLabel", "FTotalLabel"}, true},
        {[] { return new TFmPaymentDocView; }, "TFmPaymentDocView", "Документ оплаты", {920, 620}, "Состав платежа",
         {"№", "Клиент", "Сумма"}, {"FDocNoLabel", "FCustomerLabel", "FTotalLabel"}, true},
        {[] { return new TFmWriteOffDocView; }, "TFmWriteOffDocView", "Документ списания", {940, 620},
         "Состав списания", {"№", "Наименование", "Количество"}, {"FDocNoLabel", "FDocDateLabel", "FTypeLabel"}, true},
    };
    for (const TAuthUser& user : {kAdmin, kSeller}) {
        // The seller gets the right to open the history but none to correct. The whole table runs
        // for both, which shows that the role changes nothing checked here except whether the edit
        // button is enabled.
        SetCurrentUser(user, user.RoleCode == "admin" ? QStringList{"*"} : QStringList{"history.open"});
        for (const auto& v : views) {
            SCOPED_TRACE(std::string(v.className) + " for " + user.Login.toStdString());
            std::unique_ptr<TFmDocView> w(v.make());
            EXPECT_EQ(w->objectName(), v.className);
            EXPECT_EQ(w->windowTitle(), v.caption);
            EXPECT_EQ(w->size(), v.size);
            EXPECT_EQ(w->findChild<QLabel*>("FGridTitle")->text(), v.gridTitle);
            auto* grid = w->findChild<QTableWidget*>("FGrid");
            QStringList columns;
            for (int c = 0; c < grid->columnCount(); ++c)
                columns << grid->horizontalHeaderItem(c)->text();
            EXPECT_EQ(columns, v.columns);
            EXPECT_EQ(grid->rowCount(), 1); // nothing loaded: one empty row
            EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
            QStringList labels;
            for (QLabel* l : w->findChildren<QLabel*>())
                if (l->objectName().endsWith("Label"))
                    labels << l->objectName();
            labels.sort();
            QStringList expected = v.labels;
            expected.sort();
            EXPECT_EQ(labels, expected);
            for (const char* b : {"FBtnExport", "FBtnPrint", "FBtnClose"})
                EXPECT_TRUE(w->findChild<QPushButton*>(b)->isEnabled()) << b;
            auto* edit = w->findChild<QPushButton*>("FBtnEdit");
            // Checks presence in both directions: a view marked false must not have the button at
            // all, rather than a disabled one.
            ASSERT_EQ(edit != nullptr, v.edit);
            if (edit) {
                EXPECT_EQ(edit->text(), "Редактировать");
                EXPECT_EQ(edit->isEnabled(), user.RoleCode == "admin");
            }
        }
    }
}

// Two modal windows are nested here. ExecuteForSaleDoc blocks in the view, and the click on edit
// blocks again until the sale window closes, so the lines after that click see the view once the
// correction is finished.
TEST_F(DocViewFormTest, AnAdministratorCorrectsASaleFromItsViewAndTheViewShowsTheNewFigures) {
    const qint64 saleId = postCreditSale();
    // Expectations inside a step are silently skipped if its window never opens. These flags turn
    // that into a failure.
    bool checkedBefore = false, checkedAfter = false, editorShown = false;
    whenModal("TFmSaleDocView", [&](QWidget* view) {
        EXPECT_EQ(labelText(view, "FDocNoLabel"), "Накладная продажи № ПР-20250312-001");
        EXPECT_EQ(labelText(view, "FPayTypeLabel"), "Оплата: долг");
        EXPECT_EQ(labelText(view, "FTotalLabel"), "Итого: 180");
        EXPECT_EQ(gridRow(view, 0), QStringList({"1", "Эклер", "2", "90", "180"}));
        checkedBefore = true;

        // Armed before the edit click, because that click does not return while the editor is
        // open.
        whenModal("TFmSale", [&](QWidget* sale) {
            editorShown = true;
            EXPECT_EQ(sale->windowTitle(), "Редактирование продажи: ПР-20250312-001");
            auto* items = sale->findChild<QTableWidget*>("gridItems");
            // Column 2 holds the quantity: 5 instead of 2 raises the total from 180 to 450.
            items->item(0, 2)->setText("5");
            QTest::mouseClick(sale->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
        });
        QTest::mouseClick(view->findChild<QPushButton*>("FBtnEdit"), Qt::LeftButton);

        // Back from the sale window: the view was read again.
        EXPECT_EQ(labelText(view, "FTotalLabel"), "Итого: 450");
        EXPECT_EQ(labelText(view, "FPayTypeLabel"), "Оплата: долг");
        EXPECT_EQ(gridRow(view, 0), QStringList({"1", "Эклер", "5", "90", "450"}));
        checkedAfter = true;
        // Escape closes the view, yet the call still returns true: what counts is that a
        // correction was saved, not how the view was left.
        QTest::keyClick(view, Qt::Key_Escape);
    });
    EXPECT_TRUE(TFmSaleDocView::ExecuteForSaleDoc(saleId, 0));
    EXPECT_TRUE(checkedBefore);
    EXPECT_TRUE(editorShown);
    EXPECT_TRUE(checkedAfter);
    EXPECT_EQ(conn().scalar("select TotalAmount from SaleDocs").toDouble(), 450.0);
    // The correction replaces the old debt instead of adding to it: the balance is -450, not -180
    // - 450 = -630.
    EXPECT_EQ(conn().scalar("select Balance from Customers where ID = 1").toDouble(), -450.0);
    EXPECT_TRUE(texts().contains("Изменения по продаже сохранены. ПР-20250312-001")) << texts().join(" | ").toStdString();
}

TEST_F(DocViewFormTest, ClosingTheEditorWithoutSavingLeavesTheViewAsItWas) {
    // The kind 'product' decides both the type label and which editor opens. The line belongs to
    // the document through WriteOffDocID.
    conn().exec("insert into WriteOffDocs(ID, DocNo, DocDate, WriteOffKind) values "
                "(3, 'СИ-20250314-001', '2025-03-14', 'product');"
                "insert into ProductWriteOffs(ProductID, WriteOffDocID, LineNo, ProductNameSnapshot, UnitSnapshot, "
                "Dt, Qty) values (1, 3, 1, 'Эклер', 'шт', '2025-03-14', 3)");
    QString editor;
    whenModal("TFmWriteOffDocView", [&](QWidget* view) {
        EXPECT_EQ(labelText(view, "FTypeLabel"), "Тип: Изделия");
        whenModal("TFmProductWriteOff", [&](QWidget* w) {
            editor = w->objectName();
            // Leaves the editor without saving, after which the view must show the same row and
            // ExecuteForWriteOffDoc must return false.
            QTest::keyClick(w, Qt::Key_Escape);
        });
        QTest::mouseClick(view->findChild<QPushButton*>("FBtnEdit"), Qt::LeftButton);
        EXPECT_EQ(gridRow(view, 0), QStringList({"1", "Эклер (шт)", "3"}));
        QTest::mouseClick(view->findChild<QPushButton*>("FBtnClose"), Qt::LeftButton);
    });
    EXPECT_FALSE(TFmWriteOffDocView::ExecuteForWriteOffDoc(3));
    EXPECT_EQ(editor, "TFmProductWriteOff");
}

TEST_F(DocViewFormTest, AnOlderSaleIsShownButItsEditAnswersWithInformationAndOpensNothing) {
    // An older sale is a single row in Sales with no document behind it. The view makes up the
    // number from the row's ID, LEGACY-12, takes the name from the product, and computes 3 × 80 =
    // 240.
    conn().exec("insert into Sales(ID, ProductID, Dt, Qty, SalePrice, PayType, CustomerID) values "
                "(12, 1, '2019-06-01', 3, 80, 'credit', 1)");
    whenModal("TFmSaleDocView", [&](QWidget* view) {
        EXPECT_EQ(labelText(view, "FDocNoLabel"), "Старая запись продажи № LEGACY-12");
        EXPECT_EQ(labelText(view, "FPayTypeLabel"), "Оплата: долг");
        EXPECT_EQ(labelText(view, "FTotalLabel"), "Итого: 240");
        EXPECT_EQ(view->findChild<QTableWidget*>("FGrid")->rowCount(), 1);
        EXPECT_EQ(gridRow(view, 0), QStringList({"1", "Эклер", "3", "80", "240"}));
        QTest::mouseClick(view->findChild<QPushButton*>("FBtnEdit"), Qt::LeftButton);
        // The click has returned and the view is still the active modal window, so no editor was
        // left open over it.
        EXPECT_EQ(QApplication::activeModalWidget(), view);
        QTest::keyClick(view, Qt::Key_Escape);
    });
    // The document ID is 0 and the second argument carries the ID of the old row, the reverse of
    // the call for a posted sale.
    EXPECT_FALSE(TFmSaleDocView::ExecuteForSaleDoc(0, 12));
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().kind, MsgKind::Information);
    EXPECT_EQ(dialogs.last().text, "Редактирование доступно только для новых документов продажи.");
    // Looking at an old sale, or trying to edit it, must not create a document for it.
    EXPECT_EQ(conn().scalar("select count(*) from SaleDocs").toInt(), 0);
}

TEST_F(DocViewFormTest, WhoMayNotCorrectIsToldSo) {
    const qint64 saleId = postCreditSale();
    TFmSaleDocView view;
    view.LoadDocument(saleId);
    // The button is disabled for a seller; a seller who got here anyway is refused with the admin-only text.
    SetCurrentUser(kSeller, {"history.open"});
    view.btnEditClick();
    EXPECT_EQ(texts(), QStringList({"Корректировки доступны только администратору."}));
    EXPECT_FALSE(view.Corrected());
}

TEST_F(DocViewFormTest, AMissingDocumentRaisesBeforeAnyWindowAndAMissingWriteOffOpensEmpty) {
    // The error has to come before the window is run: no whenModal is armed here, so a view that
    // opened would wait for a user forever.
    try {
        TFmSaleDocView::ExecuteForSaleDoc(99, 0);
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Документ продажи не найден.");
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    bool shown = false;
    // An old write-off that is not found behaves differently: the window opens with an empty
    // number and one blank row of three columns, and closing it reports no correction.
    whenModal("TFmWriteOffDocView", [&](QWidget* view) {
        shown = true;
        EXPECT_EQ(labelText(view, "FDocNoLabel"), "");
        EXPECT_EQ(gridRow(view, 0), QStringList({"", "", ""}));
        QTest::keyClick(view, Qt::Key_Escape);
    });
    EXPECT_FALSE(TFmWriteOffDocView::ExecuteForLegacyProductWriteOff(99));
    EXPECT_TRUE(shown);
}

TEST_F(DocViewFormTest, TheKeyboardReadsTheGridThenTheButtonsAndEscapeCloses) {
    conn().exec("insert into SalaryDocs(ID, DocNo, DocDate, EmployeeNameSnapshot, Amount) values "
                "(2, 'ЗП-20250110-002', '2025-01-10', 'Орлов Игорь', 25000)");
    TFmSalaryDocView view;
    view.LoadDocument(2);
    view.show();
    // Keyboard focus exists only in an active window; without this wait focusWidget() could be
    // null and the key clicks below would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QWidget* grid = view.findChild<QTableWidget*>("FGrid");
    EXPECT_EQ(QApplication::focusWidget(), grid);
    QStringList order;
    for (int i = 0; i < 4; ++i) {
        // Each Tab goes to whichever widget has focus at that moment. The first one must leave the
        // grid straight for the buttons instead of moving through its cells.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(order, QStringList({"FBtnEdit", "FBtnExport", "FBtnPrint", "FBtnClose"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(view.isVisible());
    // Escape counts as a rejection, even from a focused button.
    EXPECT_EQ(view.result(), QDialog::Rejected);
}

// The views are never shown, so the positions must be right after resize alone. Coordinates are
// relative to the parent: labels to the header card, grid and buttons to the grid card.
TEST_F(DocViewFormTest, TheHeaderCardLabelsGridAndButtonsSitWhereTheLayoutPutsThem) {
    TFmPurchaseDocView purchase;
    purchase.resize(980, 660);
    // Margins of 20 on both sides leave 980 - 40 = 940. The grid card below starts 16 under this
    // one and ends at 166 + 474 = 640, again 20 from the edge.
    EXPECT_EQ(purchase.findChild<QWidget*>("FMetaCard")->geometry(), QRect(20, 20, 940, 130));
    EXPECT_EQ(purchase.findChild<QWidget*>("FDocNoLabel")->geometry(), QRect(24, 16, 892, 28));
    EXPECT_EQ(purchase.findChild<QWidget*>("FReceiverLabel")->geometry(), QRect(24, 94, 892, 22));
    EXPECT_EQ(purchase.findChild<QWidget*>("FTotalLabel")->geometry(), QRect(720, 48, 196, 22));
    EXPECT_EQ(purchase.findChild<QWidget*>("FGridCard")->geometry(), QRect(20, 166, 940, 474));
    EXPECT_EQ(purchase.findChild<QWidget*>("FGrid")->geometry(), QRect(28, 42, 884, 368));
    // The buttons are placed from the right: close ends at 816 + 104 = 920, 20 before the card's
    // edge, and each one to its left keeps a gap of 8, for example 704 + 104 = 808.
    EXPECT_EQ(purchase.findChild<QWidget*>("FBtnClose")->geometry(), QRect(816, 432, 104, 32));
    EXPECT_EQ(purchase.findChild<QWidget*>("FBtnPrint")->geometry(), QRect(704, 432, 104, 32));
    EXPECT_EQ(purchase.findChild<QWidget*>("FBtnExport")->geometry(), QRect(592, 432, 104, 32));
    EXPECT_EQ(purchase.findChild<QWidget*>("FBtnEdit")->geometry(), QRect(464, 432, 120, 32));

    // The return view has its own measures: a header card lower by 2, a grid of the full 900
    // between margins of 20, and a wider close button that still ends at 802 + 118 = 920.
    TFmReturnDocView ret;
    ret.resize(980, 660);
    EXPECT_EQ(ret.findChild<QWidget*>("FMetaCard")->geometry(), QRect(20, 20, 940, 128));
    EXPECT_EQ(ret.findChild<QWidget*>("FModeLabel")->geometry().topLeft(), QPoint(470, 56));
    EXPECT_EQ(ret.findChild<QWidget*>("FTotalLabel")->geometry(), QRect(720, 56, 180, 28));
    EXPECT_EQ(ret.findChild<QWidget*>("FGrid")->geometry(), QRect(20, 42, 900, 370));
    EXPECT_EQ(ret.findChild<QWidget*>("FBtnClose")->geometry(), QRect(802, 434, 118, 32));
}

TEST_F(DocViewFormTest, AHeaderTextTooLongForItsLabelIsCutOnScreenButKeptWhole) {
    // Six repeats of 23 characters make the name far longer than the label can show.
    const QString name = QString("Кондитерская «%1»").arg(QString("Очень длинное название ").repeated(6));
    db::Statement st(conn(), "insert into PaymentDocs(ID, DocNo, DocDate, CustomerNameSnapshot, Amount) values "
                             "(6, 'ПЛ-20250314-001', '2025-03-14', :n, 600)");
    st.bindText(":n", name).exec();
    TFmPaymentDocView view;
    view.LoadDocument(6);
    auto* customer = view.findChild<TDocViewLabel*>("FCustomerLabel");
    // The label keeps the full text and shortens only what it draws, so text() stays usable for
    // reading the value. The tooltip offers the whole text, and only when something was cut, as
    // the short number below shows.
    EXPECT_EQ(customer->text(), "Клиент: " + name);
    EXPECT_TRUE(customer->isCut());
    EXPECT_EQ(customer->toolTip(), "Клиент: " + name);
    auto* number = view.findChild<TDocViewLabel*>("FDocNoLabel");
    EXPECT_FALSE(number->isCut());
    EXPECT_TRUE(number->toolTip().isEmpty());
}

TEST_F(DocViewFormTest, APurchaseOfManyLinesScrollsDownButNeverSideways) {
    conn().exec("insert into PurchaseDocs(ID, DocNo, DocDate, TotalAmount) values (7, 'ЗК-20250314-001', "
                "'2025-03-14', 4000)");
    for (int l = 1; l <= 40; ++l)
        conn().exec(QString("insert into PurchaseDocItems(PurchaseDocID, LineNo, IngredientNameSnapshot, "
                            "UnitSnapshot, Qty, PricePerUnit, LineTotal) values (7, %1, 'Мука сорт %1', 'кг', 1, "
                            "100, 100)")
                        .arg(l));
    // The standard size, one smaller and one larger, each with a fresh view, so the column widths
    // do not carry over from one size to the next.
    for (const QSize size : {QSize(980, 660), QSize(960, 620), QSize(1300, 700)}) {
        SCOPED_TRACE(size.width());
        TFmPurchaseDocView view;
        view.LoadDocument(7);
        view.resize(size);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // Lets pending layout work finish, since the scroll bars and column widths are read right
        // after.
        QApplication::processEvents();
        auto* grid = view.findChild<QTableWidget*>("FGrid");
        EXPECT_EQ(grid->rowCount(), 40);
        EXPECT_TRUE(grid->verticalScrollBar()->isVisible());
        EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
        int sum = 0;
        for (int c = 0; c < grid->columnCount(); ++c)
            sum += grid->columnWidth(c);
        // The viewport is what remains beside the vertical scroll bar, so the columns must give up
        // that width too. The name column has to stay at least 420 wide even at the smallest size.
        EXPECT_LE(sum, grid->viewport()->width());
        EXPECT_GE(grid->columnWidth(1), 420);
    }
}

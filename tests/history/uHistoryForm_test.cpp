// The history window offscreen: what each tab lists, who sees the journal, what a row opens, and what the
// window shows after a view closes.
#include "DocumentDbFixture.h"
#include "access/uActionLog.h"
#include "common/AppError.h"
#include "data/Dataset.h"
#include "history/uHistoryForm.h"
#include "ui/DatasetModel.h"
#include "ui/uMain.h"
#include "ui/uUIStyle.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <sqlite3.h>

using namespace history;

namespace {

// Signs in the same account each time, ID 7 with login anna, and changes only its role and
// permission codes. A test can therefore call it again halfway through to compare what two roles
// see, and entries logged in between differ by role alone.
void signIn(const QString& role, const QStringList& codes) {
    SetCurrentUser(TAuthUser{7, QStringLiteral("anna"), QStringLiteral("Анна"), role, QString(), false}, codes);
}

// A double-click as the mouse gives it: a click, then the second press that the system reports as double.
void doubleClick(QTableView* grid, QPoint at) {
    // Item views take mouse input on their viewport, so the events go there and `at` is in
    // viewport coordinates, the same ones that visualRect() returns.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
}

// Callback for sqlite3_trace_v2: ctx is the QStringList given at registration, and for a statement
// event p is the prepared statement. sqlite3_sql returns its text with the parameters unexpanded,
// so the list shows which tables were read but not the bound values.
int traceStatement(unsigned, void* ctx, void* p, void*) {
    static_cast<QStringList*>(ctx)->append(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(p))));
    return 0;
}

} // namespace

// Fixture for the history window. shown() builds a window whose view opener is replaced: instead
// of opening a document view, it records the target in `opened` and lets `onOpen` play the part of
// the view. Tests add their records either before shown() or before something that makes the
// window read again, because the lists are not live.
class HistoryWindowTest : public DocumentDbTest {
protected:
    void SetUp() override {
        DocumentDbTest::SetUp();
        // The window preselects the month of the current date, so the fixed clock makes that
        // 2025-03 on whatever day the tests run. Records dated in March 2025 are listed at once;
        // others need a different month choice.
        Clock::setFixed(QDateTime(QDate(2025, 3, 14), QTime(12, 0)));
        SetPlacementAttacher(nullptr);
        // Shared reference data for the records that tests add. Customer 2 has an apostrophe in
        // the name, doubled here for SQL, so that displaying and filtering such a name gets
        // exercised too.
        conn().exec(QStringLiteral(
            "insert into Customers(ID, Name) values (1, 'Кафе «Ромашка»'), (2, 'О''Брайен Анна');"
            "insert into Products(ID, Name, SalePrice) values (1, 'Эклер', 90);"
            "insert into Ingredients(ID, Name, BaseUnit) values (1, 'Сахар', 'кг');"));
    }

    // The opener is installed before the window is shown, so no test can reach a real document
    // view. It captures the fixture, hence the window must not outlive the test; returning it as a
    // unique_ptr held in the test body ensures that. Without an onOpen the answer is false.
    std::unique_ptr<TFmHistory> shown(QSize size = {1040, 720}) {
        auto w = std::make_unique<TFmHistory>();
        w->SetViewOpener([this](const THistoryOpenTarget& t, QWidget*) {
            opened.push_back(t);
            return onOpen ? onOpen(t) : false;
        });
        w->resize(size);
        w->show();
        // This has to be an EXPECT: the ASSERT macros return without a value and do not compile in
        // a function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        QCoreApplication::processEvents();
        return w;
    }

    // Finds the column by field name, not by position or caption, so reordering columns does not
    // disturb the tests. The cast is unchecked and relies on the grid's model being a
    // DatasetModel. The result is the text as displayed, after any translation such as 'credit' to
    // долг.
    static QString cell(QTableView* grid, int row, const char* field) {
        auto* model = static_cast<DatasetModel*>(grid->model());
        const int column = model->columnOf(QString::fromLatin1(field));
        EXPECT_GE(column, 0) << field;
        return model->data(model->index(row, column)).toString();
    }
    // Collects the values from the top row down, so comparing the result with a list checks the
    // sort order as well as the contents.
    static QStringList columnOf(QTableView* grid, const char* field) {
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << cell(grid, r, field);
        return out;
    }
    // Reads the number under the cursor of the active tab's grid, or gives an empty string when
    // that grid has no current row.
    static QString currentDocNo(TFmHistory& w) {
        QTableView* grid = w.Grid(w.ActiveTab());
        const QModelIndex cur = grid->currentIndex();
        return cur.isValid() ? cell(grid, cur.row(), "DocNo") : QString();
    }
    // Works through the combo box as a user would. The month must be in the list, since findText
    // gives -1 for an unknown text and that would clear the choice. Choosing the month that is
    // already selected changes nothing and triggers no new reading.
    static void chooseMonth(TFmHistory& w, const QString& month) {
        w.cbMonth->setCurrentIndex(w.cbMonth->findText(month));
        QCoreApplication::processEvents();
    }

    // Stands in for the message boxes: count() tells how many messages appeared and last() gives
    // the latest one. A count of zero at the end of a test means that the window reported nothing.
    ScriptedResponder responder;
    // Targets handed to the opener, in order. They are recorded before onOpen runs, so an attempt
    // that ends in an exception is listed too.
    std::vector<THistoryOpenTarget> opened;
    // What the replaced view does with its target. It may change the database, return true to have
    // the list read again, or throw as a failing view does.
    std::function<bool(const THistoryOpenTarget&)> onOpen;
};

TEST_F(HistoryWindowTest, AnEmptyDatabaseShowsEveryTabEmptyWithNothingToOpen) {
    auto w = shown();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("История"));
    EXPECT_EQ(w->cbMonth->currentText(), QStringLiteral("2025-03"));
    // The first month is the one already selected, so that pass checks the window as it opened;
    // the second pass checks it after every month has been requested.
    for (const QString month : {QStringLiteral("2025-03"), QStringLiteral("Все месяцы")}) {
        chooseMonth(*w, month);
        for (int t = 0; t < kHistoryTabCount; ++t) {
            SCOPED_TRACE((month + QLatin1Char(' ') + HistoryTabs()[size_t(t)].Caption).toStdString());
            w->FPage->setCurrentIndex(t);
            QTableView* grid = w->Grid(THistoryTab(t));
            EXPECT_TRUE(w->Query(THistoryTab(t)).isOpen());
            EXPECT_EQ(grid->model()->rowCount(), 0);
            EXPECT_FALSE(w->btnOpen->isEnabled());
            // There is no row under this point, and the next call goes past the disabled button
            // straight to the method. Neither may open a view or show a message, which the two
            // checks after the loops confirm.
            doubleClick(grid, QPoint(40, 20));
            w->OpenSelectedDocument();
        }
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(responder.count(), 0);
}

TEST_F(HistoryWindowTest, OlderRecordsAreNumberedAfterTheirOwnIds) {
    // Sale 17 has no stored total: the list has to work it out as 2 x 45 = 90. The two write-offs
    // share ID 5 in different tables, so only the prefix can tell them apart. Sale 18 falls in
    // February and has no customer.
    conn().exec(QStringLiteral(
        "insert into Sales(ID, ProductID, Dt, Qty, SalePrice, PayType, CustomerID) values "
        "(17, 1, '2025-03-03', 2, 45, 'credit', 2);"
        "insert into WriteOffs(ID, IngredientID, Dt, QtyBase) values (5, 1, '2025-03-04', 1.5);"
        "insert into ProductWriteOffs(ID, ProductID, Dt, Qty) values (5, 1, '2025-03-02', 1);"
        "insert into Sales(ID, ProductID, Dt, Qty, SalePrice, PayType) values (18, 1, '2025-02-27', 1, 90, 'cash');"));
    auto w = shown();
    EXPECT_EQ(columnOf(w->GridSales, "DocNo"), QStringList{"LEGACY-17"});
    EXPECT_EQ(cell(w->GridSales, 0, "Dt"), QStringLiteral("2025-03-03"));
    EXPECT_EQ(cell(w->GridSales, 0, "CustomerName"), QStringLiteral("О'Брайен Анна"));
    EXPECT_EQ(cell(w->GridSales, 0, "TotalAmount"), QStringLiteral("90"));
    EXPECT_EQ(cell(w->GridSales, 0, "PayType"), QStringLiteral("долг"));
    // WI marks a written-off ingredient and WP a written-off product. The ingredient comes first
    // because its date, 4 March, is later than 2 March: the two tables are merged into one list
    // sorted with the newest first.
    EXPECT_EQ(columnOf(w->GridWriteOffs, "DocNo"), (QStringList{"LEGACY-WI-5", "LEGACY-WP-5"}));
    EXPECT_EQ(columnOf(w->GridWriteOffs, "WriteOffType"), (QStringList{"Продукты", "Изделия"}));

    // February's older sale waits for its month or for every month.
    chooseMonth(*w, QStringLiteral("2025-02"));
    EXPECT_EQ(columnOf(w->GridSales, "DocNo"), QStringList{"LEGACY-18"});
    chooseMonth(*w, QStringLiteral("Все месяцы"));
    EXPECT_EQ(columnOf(w->GridSales, "DocNo"), (QStringList{"LEGACY-17", "LEGACY-18"}));
    EXPECT_EQ(columnOf(w->GridSales, "PayType"), (QStringList{"долг", "наличные"}));

    // Only the listed columns are shown, under their captions; the keys stay hidden.
    QStringList captions;
    // The model's own column count is used, so a key column that reached the model would appear
    // here as an extra caption.
    for (int c = 0; c < w->GridSales->model()->columnCount(); ++c)
        captions << w->GridSales->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{"№ продажи", "Дата", "Клиент", "Позиций", "Сумма", "Оплата"}));
}

TEST_F(HistoryWindowTest, OlderReturnLinesAreOneRowThatOpensTheSale) {
    // Two return lines for the same sale, date and mode. They must come out as one row with 2
    // positions and the total 1 x 90 + 2 x 90 = 270, numbered after sale 31 because these lines
    // have no document of their own.
    conn().exec(QStringLiteral(
        "insert into Sales(ID, ProductID, Dt, Qty, SalePrice, PayType, CustomerID) values "
        "(31, 1, '2025-03-03', 4, 90, 'cash', 2);"
        "insert into SaleReturns(SaleID, ProductID, CustomerID, Dt, Qty, SalePrice, ReturnMode) values "
        "(31, 1, 2, '2025-03-06', 1, 90, 'restock'), (31, 1, 2, '2025-03-06', 2, 90, 'restock');"));
    auto w = shown();
    w->FPage->setCurrentIndex(int(THistoryTab::Returns));
    ASSERT_EQ(columnOf(w->GridReturns, "DocNo"), QStringList{"LEGACY-31"});
    EXPECT_EQ(cell(w->GridReturns, 0, "PositionCount"), QStringLiteral("2"));
    EXPECT_EQ(cell(w->GridReturns, 0, "TotalAmount"), QStringLiteral("270"));
    EXPECT_EQ(cell(w->GridReturns, 0, "ReturnMode"), QStringLiteral("На склад"));
    // Nothing was selected by the test, so the window itself must have put the cursor on the first
    // row. The check is an ASSERT because clicking a disabled button does nothing and the later
    // counts would only obscure the cause.
    ASSERT_TRUE(w->btnOpen->isEnabled());

    QTest::mouseClick(w->btnOpen, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    const QRect row = w->GridReturns->visualRect(w->GridReturns->model()->index(0, 1));
    doubleClick(w->GridReturns, row.center());
    ASSERT_EQ(opened.size(), 2u);
    // The button and the double-click must lead to the same target. DocID 0 together with LegacyID
    // 31 says that the view is to load an older sale record and not a sale document.
    for (const THistoryOpenTarget& t : opened) {
        EXPECT_EQ(t.View, THistoryView::Sale);
        EXPECT_EQ(t.DocID, 0);
        EXPECT_EQ(t.LegacyID, 31);
    }
}

TEST_F(HistoryWindowTest, ASellerSeesSevenTabsAndTheJournalIsNeverRead) {
    signIn(QStringLiteral("seller"), {QStringLiteral("sale.open"), QStringLiteral("history.open")});
    // Gives the journal one entry, so there is something that the seller must not see and that the
    // administrator at the end of the test must.
    LogAction(&conn(), QStringLiteral("login"), QStringLiteral("auth"), QStringLiteral("anna"), 7);
    QStringList statements;
    // Records the text of each statement run on this connection from here on. The list is passed
    // by address, so the trace has to be switched off before the list goes out of scope.
    sqlite3_trace_v2(conn().handle(), SQLITE_TRACE_STMT, &traceStatement, &statements);
    {
        // The inner block destroys the seller's window while the trace is still on, so statements
        // run during closing are checked as well.
        auto w = shown();
        EXPECT_FALSE(w->JournalVisible());
        int visible = 0;
        for (int t = 0; t < w->FPage->count(); ++t)
            visible += w->FPage->isTabVisible(t) ? 1 : 0;
        EXPECT_EQ(visible, 7);
        EXPECT_FALSE(w->FPage->isTabVisible(int(THistoryTab::ActionLog)));
        chooseMonth(*w, QStringLiteral("Все месяцы"));
        // A month change, a filter text and a direct refresh are the ways this test makes the
        // window read. With the journal hidden, none of them may open its query, while the debt
        // payments list stays open as usual.
        w->edName->setText(QStringLiteral("anna"));
        w->RefreshHistory();
        EXPECT_FALSE(w->Query(THistoryTab::ActionLog).isOpen());
        EXPECT_TRUE(w->Query(THistoryTab::DebtPay).isOpen());
    }
    sqlite3_trace_v2(conn().handle(), 0, nullptr, nullptr);
    // Guards the loop below: with an empty list it would pass without having checked a single
    // statement.
    ASSERT_FALSE(statements.isEmpty());
    // The text is matched literally, letter case and closing parenthesis included, so it has to
    // follow the wording of the journal's query.
    for (const QString& sql : statements)
        EXPECT_FALSE(sql.contains(QLatin1String("from ActionLog)"))) << sql.toStdString();

    // The role is compared in any letter case.
    signIn(QStringLiteral("Admin"), {QStringLiteral("*")});
    auto admin = shown();
    EXPECT_TRUE(admin->FPage->isTabVisible(int(THistoryTab::ActionLog)));
    // Exactly one row, the login entry from above: opening and refreshing the history has added
    // nothing to the journal.
    ASSERT_EQ(admin->Grid(THistoryTab::ActionLog)->model()->rowCount(), 1);
    EXPECT_EQ(cell(admin->GridActionLog, 0, "ActionText"), QStringLiteral("Вход в программу"));
}

TEST_F(HistoryWindowTest, TheJournalShowsRolesActionsAndSectionsInRussian) {
    // Each entry keeps the role that was current when it was logged. Signing in as administrator,
    // accountant and administrator again yields two entries with different roles, read by a user
    // who may see the journal.
    signIn(QStringLiteral("admin"), {QStringLiteral("*")});
    LogAction(&conn(), QStringLiteral("sale_create"), QStringLiteral("sale"), QStringLiteral("SaleDocs"), 12,
              QStringLiteral("Продажа ПР-20250314-001"));
    signIn(QStringLiteral("accountant"), {QStringLiteral("history.open")});
    LogAction(&conn(), QStringLiteral("report_print"), QStringLiteral("auth"), QStringLiteral("anna"), 7);
    signIn(QStringLiteral("admin"), {QStringLiteral("*")});
    // Gives both entries the same known time, so the displayed text can be compared exactly. The
    // order then cannot come from the time: the entry logged later must still stand first.
    conn().exec(QStringLiteral("update ActionLog set CreatedAt = '2025-03-14 09:00:00'"));
    auto w = shown();
    w->FPage->setCurrentIndex(int(THistoryTab::ActionLog));
    EXPECT_FALSE(w->btnOpen->isEnabled());
    QTableView* g = w->GridActionLog;
    ASSERT_EQ(g->model()->rowCount(), 2);
    // Newest first.
    EXPECT_EQ(cell(g, 0, "RoleText"), QStringLiteral("Бухгалтер"));
    EXPECT_EQ(cell(g, 0, "ActionText"), QStringLiteral("report_print")); // no caption known: as stored
    EXPECT_EQ(cell(g, 0, "SectionText"), QStringLiteral("Авторизация"));
    EXPECT_EQ(cell(g, 1, "RoleText"), QStringLiteral("Администратор"));
    EXPECT_EQ(cell(g, 1, "ActionText"), QStringLiteral("Сохранена продажа"));
    EXPECT_EQ(cell(g, 1, "SectionText"), QStringLiteral("Продажа"));
    EXPECT_EQ(cell(g, 1, "EntityIDText"), QStringLiteral("12"));
    EXPECT_EQ(cell(g, 1, "DetailsText"), QStringLiteral("Продажа ПР-20250314-001"));
    EXPECT_EQ(cell(g, 1, "CreatedText"), QStringLiteral("2025-03-14 09:00:00"));
    QStringList captions;
    for (int c = 0; c < g->model()->columnCount(); ++c)
        captions << g->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{"ID", "Дата/время", "Пользователь", "Роль", "Действие", "Раздел", "Объект",
                                     "ID объекта", "Подробности", "Было", "Стало"}));

    // The filter text reaches the journal too, in any letter case.
    w->edName->setText(QStringLiteral("БУХГАЛТЕР"));
    EXPECT_EQ(g->model()->rowCount(), 2); // read again once the typing pauses
    // The journal is filtered with a delay, unlike the document lists, so the event loop must run
    // until the row count drops. The 3000 ms are an upper limit; the wait ends as soon as the
    // condition holds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return g->model()->rowCount() == 1; }, 3000));
    EXPECT_EQ(cell(g, 0, "ActionText"), QStringLiteral("report_print"));
    // Double-click on the journal opens nothing.
    doubleClick(g, g->visualRect(g->model()->index(0, 1)).center());
    EXPECT_TRUE(opened.empty());
}

TEST_F(HistoryWindowTest, AfterAViewClosesTheListIsReadAgainWithTheCursorOnTheSameNumber) {
    conn().exec(QStringLiteral(
        "insert into SaleDocs(ID, DocNo, DocDate, CustomerNameSnapshot, PayType, TotalAmount) values "
        "(1, 'ПР-20250310-001', '2025-03-10', 'Кафе «Ромашка»', 'cash', 100),"
        "(2, 'ПР-20250311-001', '2025-03-11', 'О''Брайен Анна', 'credit', 200),"
        "(3, 'ПР-20250312-001', '2025-03-12', 'Кафе «Ромашка»', 'cash', 300);"));
    auto w = shown();
    ASSERT_EQ(columnOf(w->GridSales, "DocNo"),
              (QStringList{"ПР-20250312-001", "ПР-20250311-001", "ПР-20250310-001"}));
    // The middle row is chosen on purpose: after the correction the same document moves to row 2,
    // so a cursor that merely kept its row number would end up on another sale.
    w->GridSales->setCurrentIndex(w->GridSales->model()->index(1, 0));
    ASSERT_EQ(currentDocNo(*w), QStringLiteral("ПР-20250311-001"));

    // The administrator corrects the sale in its view: an earlier date moves it to the end, a new total.
    onOpen = [this](const THistoryOpenTarget& t) {
        EXPECT_EQ(t.View, THistoryView::Sale);
        EXPECT_EQ(t.DocID, 2);
        conn().exec(QStringLiteral("update SaleDocs set DocDate = '2025-03-09', TotalAmount = 250 where ID = 2"));
        return true;
    };
    QTest::mouseClick(w->btnOpen, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(columnOf(w->GridSales, "DocNo"),
              (QStringList{"ПР-20250312-001", "ПР-20250310-001", "ПР-20250311-001"}));
    EXPECT_EQ(cell(w->GridSales, 2, "TotalAmount"), QStringLiteral("250"));
    EXPECT_EQ(w->GridSales->currentIndex().row(), 2);
    EXPECT_EQ(currentDocNo(*w), QStringLiteral("ПР-20250311-001"));
    // The dataset behind the grid must stand on the same record as the grid's cursor; checking the
    // grid alone would not show that the two agree.
    EXPECT_EQ(w->Query(THistoryTab::Sales).fieldString(QStringLiteral("DocNo")), QStringLiteral("ПР-20250311-001"));

    // A view that cannot find its record reports it, and the list is not read again.
    onOpen = [this](const THistoryOpenTarget&) -> bool {
        // This sale is the witness. It is in the selected month, so any new reading would raise
        // the row count from 3 to 4.
        conn().exec(QStringLiteral("insert into SaleDocs(ID, DocNo, DocDate, PayType, TotalAmount) values "
                                   "(4, 'ПР-20250314-001', '2025-03-14', 'cash', 1)"));
        throw AppError(QStringLiteral("Документ продажи не найден."));
    };
    QTest::mouseClick(w->btnOpen, Qt::LeftButton);
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().text, QStringLiteral("Документ продажи не найден."));
    EXPECT_EQ(w->GridSales->model()->rowCount(), 3);
}

TEST_F(HistoryWindowTest, TheFilterKeepsMatchingRowsAndTheOpenButtonFollowsThem) {
    conn().exec(QStringLiteral(
        "insert into SaleDocs(ID, DocNo, DocDate, CustomerNameSnapshot, PayType, TotalAmount) values "
        "(1, 'ПР-20250310-001', '2025-03-10', 'Кафе «Ромашка»', 'cash', 100),"
        "(2, 'ПР-20250311-001', '2025-03-11', 'О''Брайен Анна', 'credit', 200);"
        "insert into PaymentDocs(ID, DocNo, DocDate, CustomerNameSnapshot, Amount) values "
        "(1, 'ПЛ-20250311-001', '2025-03-11', 'О''Брайен Анна', 50);"));
    auto w = shown();
    w->edName->setFocus();
    w->edName->insert(QStringLiteral("о'б")); // as typed: Cyrillic letters cannot go through key clicks
    // The lower-case text finds «О'Брайен Анна», and the check needs no waiting because the
    // document lists are filtered at once. Debt payments are filtered by the same text although
    // their tab is not the active one.
    EXPECT_EQ(columnOf(w->GridSales, "DocNo"), QStringList{"ПР-20250311-001"});
    EXPECT_EQ(columnOf(w->GridDebtPay, "DocNo"), QStringList{"ПЛ-20250311-001"});
    EXPECT_TRUE(w->btnOpen->isEnabled());
    w->edName->setText(QStringLiteral("нет такого"));
    EXPECT_EQ(w->GridSales->model()->rowCount(), 0);
    EXPECT_FALSE(w->btnOpen->isEnabled());
    w->edName->clear();
    EXPECT_EQ(w->GridSales->model()->rowCount(), 2);
    EXPECT_TRUE(w->btnOpen->isEnabled());
    // Changing the tab reads nothing again: an empty tab disables the button.
    w->FPage->setCurrentIndex(int(THistoryTab::Production));
    EXPECT_FALSE(w->btnOpen->isEnabled());
    w->FPage->setCurrentIndex(int(THistoryTab::DebtPay));
    EXPECT_TRUE(w->btnOpen->isEnabled());
}

// At the smallest size and a larger one, for the administrator (eight tabs) and a seller (seven): every
// tab caption and every column title is whole, with no tab behind scroll arrows.
TEST_F(HistoryWindowTest, TabCaptionsAndColumnTitlesAreNotCut) {
    for (const QString role : {QStringLiteral("admin"), QStringLiteral("seller")}) {
        // Both users hold every permission code, so the difference in the number of tabs comes
        // from the role alone.
        signIn(role, {QStringLiteral("*")});
        for (const QSize size : {QSize(1040, 720), QSize(1360, 860)}) {
            SCOPED_TRACE((role + QStringLiteral(" %1x%2").arg(size.width()).arg(size.height())).toStdString());
            auto w = shown(size);
            QTabBar* bar = w->FPage->tabBar();
            const QFontMetrics fm(bar->font());
            for (int t = 0; t < bar->count(); ++t) {
                // A seller's hidden journal tab takes up no room in the bar, so it has no caption
                // to measure.
                if (!bar->isTabVisible(t))
                    continue;
                const QRect r = bar->tabRect(t);
                // The text width is measured in the bar's own font, with 20 pixels on top for the
                // padding. The next check catches a tab pushed past the bar's right end, where it
                // could only be reached by scrolling.
                EXPECT_GE(r.width(), fm.horizontalAdvance(bar->tabText(t)) + 20) << t;
                EXPECT_LE(r.right(), bar->width()) << t;
                EXPECT_EQ(r.height(), 40);
            }
            for (int t = 0; t < kHistoryTabCount; ++t) {
                QHeaderView* header = w->Grid(THistoryTab(t))->horizontalHeader();
                const QFontMetrics hm(header->font());
                for (int c = 0; c < header->count(); ++c) {
                    const QString title = header->model()->headerData(c, Qt::Horizontal).toString();
                    EXPECT_GE(header->sectionSize(c), hm.horizontalAdvance(title) + 20) << title.toStdString();
                }
            }
            for (QLabel* l : {w->lblMonth, w->lblName})
                EXPECT_GE(l->width(), l->sizeHint().width());
            EXPECT_EQ(w->lblMonth->buddy(), w->cbMonth);
            EXPECT_EQ(w->lblName->buddy(), w->edName);
        }
    }
}

// A year of a shop fills the journal with tens of thousands of rows: their numbers are read whole, at the
// smallest and a larger window size.
TEST_F(HistoryWindowTest, TheJournalShowsSixDigitNumbersWhole) {
    signIn(QStringLiteral("admin"), {QStringLiteral("*")});
    for (const QSize size : {QSize(900, 500), QSize(1040, 720), QSize(1360, 860)}) {
        auto w = shown(size);
        w->FPage->setCurrentIndex(int(THistoryTab::ActionLog));
        QTableView* g = w->GridActionLog;
        const int id = static_cast<DatasetModel*>(g->model())->columnOf("ID");
        // No entry with such a number is needed: the column width is compared with the width of
        // six digits in the grid's font plus 20 pixels for the cell padding.
        EXPECT_GE(g->columnWidth(id), g->fontMetrics().horizontalAdvance(QStringLiteral("999999")) + 20)
            << size.width();
    }
}

// The tile and the balance card open one history; clicking again brings it forward with what was posted
// meanwhile, the cursor still on its document.
TEST_F(HistoryWindowTest, TheHistoryTileAndBalanceCardShowOneHistoryReadAfresh) {
    conn().exec(QStringLiteral(
        "insert into SaleDocs(ID, DocNo, DocDate, PayType, TotalAmount) values "
        "(1, 'ПР-20250310-001', '2025-03-10', 'cash', 100), (2, 'ПР-20250311-001', '2025-03-11', 'cash', 200)"));
    TFormMain main;
    main.resize(1175, 780);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    main.btnHistoryClick();
    auto* history = qobject_cast<TFmHistory*>(main.FHistory.data());
    ASSERT_TRUE(history);
    ASSERT_EQ(history->GridSales->model()->rowCount(), 2);
    // Puts the cursor on the older sale, in row 1. The sale inserted next is newer and takes the
    // top, so after the second opening the same document must be found in row 2.
    history->GridSales->setCurrentIndex(history->GridSales->model()->index(1, 0));

    conn().exec(QStringLiteral("insert into SaleDocs(ID, DocNo, DocDate, PayType, TotalAmount) values "
                               "(3, 'ПР-20250314-001', '2025-03-14', 'cash', 300)"));
    QTest::mouseClick(main.FStatBalance, Qt::LeftButton, {}, QPoint(30, 30));
    // The same object must still be there: the card brings the existing window forward and does
    // not create a second one.
    EXPECT_EQ(main.FHistory.data(), history);
    EXPECT_EQ(columnOf(history->GridSales, "DocNo"),
              (QStringList{"ПР-20250314-001", "ПР-20250311-001", "ПР-20250310-001"}));
    EXPECT_EQ(currentDocNo(*history), QStringLiteral("ПР-20250310-001"));
    history->close();
    // A deferred delete is normally carried out by the running event loop, which a test body does
    // not return to, so it is delivered by hand. From here on `history` points to a destroyed
    // window; the guarded FHistory has become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(main.FHistory.isNull());
    EXPECT_EQ(responder.count(), 0);
}

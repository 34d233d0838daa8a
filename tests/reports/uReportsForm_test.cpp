/*
 * Drives the reports window against a small seeded database with the clock held still, and checks
 * the memo, the month chart, the messages and the exported file. SetUp fills the tables, then each
 * test calls open(), which builds and shows the form over the fixture's data module. From there
 * the tests change dates and press buttons or call the click handlers, and read results back
 * through memoLines(), series() and exports(). Messages land in the responder instead of on
 * screen, so its count also shows that nothing unexpected was said. The expected sums all follow
 * from the rows inserted in SetUp.
 */
#include "DocumentDbFixture.h"
#include "TestSupport.h"
#include "config/uAppConfig.h"
#include "platform/Paths.h"
#include "reports/uReportsForm.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kReversed = "Дата \"по\" должна быть не раньше даты \"с\".";

// February and March of a small shop; today is 14 March 2025.
class ReportsFormTest : public DocumentDbTest {
protected:
    void SetUp() override {
        DocumentDbTest::SetUp();
        // Set before open(), because the form takes its first range from the clock: the 1st of the
        // month to today. The time matters too, as 09:30:05 becomes 093005 in the export's file
        // name. The base TearDown lets the clock go again.
        Clock::setFixed(QDateTime(QDate(2025, 3, 14), QTime(9, 30, 5)));
        conn().exec("insert into Ingredients(ID, Name, BaseUnit) values (1, 'Мука', 'кг')");
        conn().exec("insert into Employees(ID, FullName) values (1, 'Иванова Мария')");
        conn().exec("insert into Customers(ID, Name) values (1, 'Анна')");
        conn().exec("insert into Products(ID, Name, SalePrice) values (1, 'Торт', 100)");
        conn().exec(
            "insert into ProductionBatches(ID, ProductID, Dt, Qty, UnitCost) values (1, 1, '2025-02-01', "
            "10, 40)");
        // One purchase falls in each month: 300 in February and 200 on 14 March, the last day of
        // the default range. With the salary of 1000, March spends 1200 and both months together
        // 1500.
        conn().exec("insert into Purchases(IngredientID, Dt, Volume, Cost) values (1, '2025-02-10', 1, 300), "
                    "(1, '2025-03-14', 1, 200)");
        conn().exec("insert into Salaries(EmployeeID, Dt, Amount) values (1, '2025-03-10', 1000)");
        // The February sale is on credit and the March one is cash, so they part income from
        // revenue: the credit sale is revenue of 100 in February but brings no income then.
        conn().exec("insert into Sales(ID, ProductID, Dt, Qty, SalePrice, PayType, CustomerID) values "
                    "(1, 1, '2025-02-20', 1, 100, 'credit', 1), (2, 1, '2025-03-01', 2, 100, 'cash', 1)");
        // Cost of the goods sold: 1 x 40 for the February sale and 2 x 40 = 80 for the March one.
        conn().exec(
            "insert into SalesCostFIFO(SaleID, BatchID, QtyFromBatch, BatchUnitCost) values (1, 1, 1, 40), "
            "(2, 1, 2, 40)");
        // A part payment of the February debt. It counts as March income, which makes 2 x 100 + 60
        // = 260.
        conn().exec("insert into CustomerPayments(CustomerID, Dt, Amount) values (1, '2025-03-05', 60)");
    }
    void TearDown() override {
        // The form is built on *dm, so it has to go before the base class destroys the data
        // module.
        form.reset();
        DocumentDbTest::TearDown();
    }
    // A second call in the same test replaces the form, and a reference from the first call is
    // then dangling.
    TFmReports& open() {
        form = std::make_unique<TFmReports>(*dm);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return *form;
    }
    QStringList memoLines() const { return form->memoReport->toPlainText().split('\n'); }
    // Gives nullptr unless the chart holds exactly one series and it is a bar series, so a
    // recalculation that added a second series beside the old one would fail the caller's check
    // too.
    QBarSeries* series() const {
        const auto all = form->chartMonths->chart()->series();
        return all.size() == 1 ? qobject_cast<QBarSeries*>(all[0]) : nullptr;
    }
    QStringList exports() const {
        return QDir(HostPath(GetExportsFolder())).entryList(QDir::Files, QDir::Name);
    }

    // Becomes the dialog presenter when the fixture is constructed, before SetUp, so messages are
    // recorded from the first moment the form exists.
    ScriptedResponder responder;
    std::unique_ptr<TFmReports> form;
};

} // namespace

TEST_F(ReportsFormTest, OpensOnThisMonthWithTheReportAlreadyComputed) {
    TFmReports& w = open();
    EXPECT_EQ(w.windowTitle(), QString("Отчеты"));
    EXPECT_EQ(w.minimumSize(), QSize(860, 620));
    EXPECT_EQ(w.size(), QSize(920, 680));
    EXPECT_EQ(w.dtFrom->date(), QDate(2025, 3, 1));
    EXPECT_EQ(w.dtTo->date(), QDate(2025, 3, 14));
    const struct {
        QLabel* label;
        const char* text;
        QWidget* buddy;
    } labels[] = {{w.lblFrom, "Период с:", w.dtFrom}, {w.lblTo, "по:", w.dtTo}};
    for (const auto& l : labels) {
        EXPECT_EQ(l.label->text(), QString(l.text));
        EXPECT_EQ(l.label->buddy(), l.buddy);
    }
    EXPECT_EQ(w.btnCalc->text(), QString("Сформировать"));
    EXPECT_EQ(w.btnExport->text(), QString("Экспорт в CSV"));
    EXPECT_EQ(w.btnClose->text(), QString("Закрыть"));
    EXPECT_TRUE(w.memoReport->isReadOnly());
    EXPECT_EQ(w.memoReport->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(w.memoReport->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    ASSERT_EQ(w.tabsReport->count(), 2);
    EXPECT_EQ(w.tabsReport->tabText(0), QString("Отчет"));
    EXPECT_EQ(w.tabsReport->tabText(1), QString("По месяцам"));
    EXPECT_EQ(w.tabsReport->widget(0), w.memoReport);

    const QStringList lines = memoLines();
    // Stops the test here if the memo is too short, before the fixed indexes below run past its
    // end.
    ASSERT_GE(lines.size(), 13);
    EXPECT_EQ(lines[0], QString("Период: 2025-03-01 .. 2025-03-14"));
    EXPECT_EQ(lines[2], QString("Доход от реализации: 260,00"));
    EXPECT_EQ(lines[6], QString("Общий расход: 1200,00"));
    // Revenue less cost of the March sale alone: 200 - 80 = 120. The payment of 60 has no part in
    // it.
    EXPECT_EQ(lines[11], QString("Чистый доход по проданным изделиям: 120,00"));
    EXPECT_EQ(responder.count(), 0);
}

TEST_F(ReportsFormTest, AReversedRangeOnlyWarnsAndKeepsTheMemoAndTheChart) {
    TFmReports& w = open();
    const QString before = w.memoReport->toPlainText();
    // One day past the end date of 14 March, the smallest reversed range.
    w.dtFrom->setDate(QDate(2025, 3, 15));
    QTest::mouseClick(w.btnCalc, Qt::LeftButton);
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().kind, MsgKind::Warning);
    EXPECT_EQ(responder.last().text, kReversed);
    EXPECT_EQ(w.memoReport->toPlainText(), before);
    ASSERT_TRUE(series());
    // One bar in the set means one month: the chart still shows the March report computed on
    // opening, as do the memo and Report().
    EXPECT_EQ(series()->barSets()[0]->count(), 1);
    EXPECT_EQ(w.Report().From, QDate(2025, 3, 1));

    // The same day at both ends is a range.
    w.dtFrom->setDate(QDate(2025, 3, 14));
    w.btnCalcClick();
    // Still the one warning from before, so this calculation raised none.
    EXPECT_EQ(responder.count(), 1);
    EXPECT_EQ(memoLines()[0], QString("Период: 2025-03-14 .. 2025-03-14"));
    // Only the purchase of 14 March is in the range, which shows that both end dates are included.
    EXPECT_EQ(memoLines()[7], QString("  - закуп: 200,00"));
}

TEST_F(ReportsFormTest, TheMonthTabChartsTheSameSumsMonthByMonth) {
    TFmReports& w = open();
    w.dtFrom->setDate(QDate(2025, 2, 1));
    w.btnCalcClick();
    // Adding February leaves income at 260, since its only sale was on credit, while the expense
    // grows by the purchase of 300.
    EXPECT_EQ(memoLines()[2], QString("Доход от реализации: 260,00"));
    EXPECT_EQ(memoLines()[6], QString("Общий расход: 1500,00"));
    QBarSeries* s = series();
    ASSERT_TRUE(s);
    // value(0) gives nullptr when the chart has no horizontal axis, so the check below fails
    // cleanly instead of reading past an empty list.
    auto* axis = qobject_cast<QCategoryAxis*>(w.chartMonths->chart()->axes(Qt::Horizontal).value(0));
    ASSERT_TRUE(axis);
    EXPECT_EQ(axis->categoriesLabels(), QStringList({"фев<br>2025", "мар<br>2025"}));
    // Each row must add up to the memo's figure for the whole range: income 0 + 260, expense 300 +
    // 1200 = 1500. Revenue counts the credit sale in its own month, hence 100 in February against
    // an income of 0.
    const struct {
        const char* label;
        double feb, mar;
    } expected[] = {{"Доход", 0, 260},
                    {"Расход", 300, 1200},
                    {"Выручка от продаж", 100, 200},
                    {"Себестоимость проданного", 40, 80}};
    ASSERT_EQ(s->barSets().size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].label);
        QBarSet* set = s->barSets()[i];
        EXPECT_EQ(set->label(), QString(expected[i].label));
        ASSERT_EQ(set->count(), 2);
        EXPECT_EQ(set->at(0), expected[i].feb);
        EXPECT_EQ(set->at(1), expected[i].mar);
    }
    EXPECT_TRUE(w.chartMonths->accessibleDescription().startsWith("фев 2025: доход 0,00, расход 300,00"));
}

TEST_F(ReportsFormTest, EveryMonthLabelShownIsWholeAtTheSmallestWindow) {
    TFmReports& w = open();
    w.resize(w.minimumSize());
    // The chart's page has to be the current one, so that its axis is laid out at the real size
    // before truncation is asked about.
    w.tabsReport->setCurrentIndex(1);
    // The expected step is the number of months divided by 12 and rounded up, so at most 12 labels
    // are shown: 13 months name every 2nd (7 labels), 36 every 3rd and 60 every 5th (12 labels
    // each).
    const struct {
        int months;
        QStringList labels; // a long range names every n-th month, from the first
    } cases[] = {
        {1, {"мар<br>2025"}},
        {12,
         {"апр<br>2024", "май<br>2024", "июн<br>2024", "июл<br>2024", "авг<br>2024", "сен<br>2024",
          "окт<br>2024", "ноя<br>2024", "дек<br>2024", "янв<br>2025", "фев<br>2025", "мар<br>2025"}},
        {13,
         {"мар<br>2024", "май<br>2024", "июл<br>2024", "сен<br>2024", "ноя<br>2024", "янв<br>2025",
          "мар<br>2025"}},
        {36,
         {"апр<br>2022", "июл<br>2022", "окт<br>2022", "янв<br>2023", "апр<br>2023", "июл<br>2023",
          "окт<br>2023", "янв<br>2024", "апр<br>2024", "июл<br>2024", "окт<br>2024", "янв<br>2025"}},
        {60,
         {"апр<br>2020", "сен<br>2020", "фев<br>2021", "июл<br>2021", "дек<br>2021", "май<br>2022",
          "окт<br>2022", "мар<br>2023", "авг<br>2023", "янв<br>2024", "июн<br>2024", "ноя<br>2024"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.months);
        // Counts back from March with both ends included: 1 month starts on 1 March 2025, 13
        // months on 1 March 2024.
        w.dtFrom->setDate(QDate(2025, 3, 1).addMonths(1 - c.months));
        w.dtTo->setDate(QDate(2025, 3, 31));
        w.btnCalcClick();
        // Lets pending layout and paint events run, so labelsTruncated() speaks of the new labels.
        QCoreApplication::processEvents();
        ASSERT_TRUE(series());
        // Skipping labels must not skip data: the bars still cover every month.
        EXPECT_EQ(series()->barSets()[0]->count(), c.months);
        auto* axis = qobject_cast<QCategoryAxis*>(w.chartMonths->chart()->axes(Qt::Horizontal).value(0));
        ASSERT_TRUE(axis);
        EXPECT_EQ(axis->categoriesLabels(), c.labels);
        EXPECT_FALSE(axis->labelsTruncated());
    }
}

TEST_F(ReportsFormTest, ExportWritesTheMemoLinesAndSaysWhere) {
    TFmReports& w = open();
    // With the folder gone, the export has to create it.
    QDir(HostPath(GetExportsFolder())).removeRecursively();
    QTest::mouseClick(w.btnExport, Qt::LeftButton);
    const QString path = platform::joinPath(GetExportsFolder(), "report_20250314_093005.csv");
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().kind, MsgKind::Information);
    EXPECT_EQ(responder.last().text, "Экспорт выполнен: " + path);
    // A UTF-8 byte order mark, one heading line, then the memo line by line with CRLF ends. The
    // lines go in unquoted, even those with a decimal comma.
    QByteArray expected = "\xEF\xBB\xBF" + QString("Строка\r\n").toUtf8();
    for (const QString& line : memoLines())
        expected += line.toUtf8() + "\r\n";
    EXPECT_EQ(readAll(HostPath(path)), expected);
}

TEST_F(ReportsFormTest, AnEmptyMemoIsComputedBeforeTheExport) {
    TFmReports& w = open();
    w.memoReport->clear();
    w.btnExportClick();
    EXPECT_EQ(memoLines()[0], QString("Период: 2025-03-01 .. 2025-03-14"));
    EXPECT_EQ(exports(), QStringList{"report_20250314_093005.csv"});

    // With the range reversed there is no report to write: the warning alone.
    QFile::remove(HostPath(platform::joinPath(GetExportsFolder(), "report_20250314_093005.csv")));
    w.memoReport->clear();
    w.dtTo->setDate(QDate(2025, 2, 1));
    // Forgets the message of the first export, so the count below is the warning's alone.
    responder.clear();
    w.btnExportClick();
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().text, kReversed);
    EXPECT_TRUE(exports().isEmpty());
}

TEST_F(ReportsFormTest, ADatabaseErrorIsShownAndTheMemoKeepsItsReport) {
    TFmReports& w = open();
    const QString before = w.memoReport->toPlainText();
    db::Connection other;
    other.open(conn().path());
    // An exclusive lock held by a second connection keeps the form's connection from reading the
    // file.
    other.exec("BEGIN EXCLUSIVE");
    // Shortened so the calculation gives up after about 20 ms instead of waiting out the default.
    conn().setBusyTimeout(20);
    w.dtFrom->setDate(QDate(2025, 2, 1));
    w.btnCalcClick();
    other.exec("ROLLBACK");
    conn().setBusyTimeout(db::Connection::kDefaultBusyTimeoutMs);
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().kind, MsgKind::Error);
    // The queries fail before the memo or the stored report is replaced, so both still show March.
    EXPECT_EQ(w.memoReport->toPlainText(), before);
    EXPECT_EQ(w.Report().From, QDate(2025, 3, 1));
}

TEST_F(ReportsFormTest, EnterInADateOrOnTheButtonComputes) {
    TFmReports& w = open();
    w.dtFrom->setDate(QDate(2025, 2, 1));
    QTest::keyClick(w.dtTo, Qt::Key_Return);
    EXPECT_EQ(memoLines()[0], QString("Период: 2025-02-01 .. 2025-03-14"));
    // A new start date, so the memo's first line tells this key press from the one before.
    w.dtFrom->setDate(QDate(2025, 3, 10));
    w.btnCalc->setFocus();
    QTest::keyClick(w.btnCalc, Qt::Key_Return);
    EXPECT_EQ(memoLines()[0], QString("Период: 2025-03-10 .. 2025-03-14"));
    EXPECT_EQ(responder.count(), 0);
}

TEST_F(ReportsFormTest, CloseAndEscapeCloseTheWindow) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape);
        TFmReports& w = open();
        // Escape goes to the memo, a child widget, and still has to close the window.
        if (escape)
            QTest::keyClick(w.memoReport, Qt::Key_Escape);
        else
            QTest::mouseClick(w.btnClose, Qt::LeftButton);
        EXPECT_FALSE(w.isVisible());
    }
}

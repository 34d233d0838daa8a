/*
 * Checks the period report from stored rows to final text: movements go into the database,
 * BuildPeriodReport sums them over a date range, and PeriodReportLines or ExportReportLines turns
 * the result into lines or a file. The tests on PeriodReportTest start from the reference rows of
 * its SetUp, and those that need movements add them with fillMarch or their own inserts. The
 * posting test at the end reaches the same report through document operations instead of raw SQL.
 * Money is compared with plain equality, which works because the amounts are whole numbers or
 * halves and quarters that a double holds exactly.
 */
#include "DocumentDbFixture.h"
#include "common/AppError.h"
#include "config/uAppConfig.h"
#include "documents/PaymentPosting.h"
#include "documents/SaleFixture.h"
#include "platform/Paths.h"
#include "reports/PeriodReport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Both bounds belong to the period: rows dated exactly on either day are expected in the sums.
const QDate kMar1(2025, 3, 1);
const QDate kMar31(2025, 3, 31);

// The full text of a report with no movements. The order of lines is fixed up to the breakdowns,
// so other tests pick lines by index: 0 is the period, 2 the income, 10 the profit and 11 the net
// income on goods sold. The two breakdown headings stay even when nothing follows them.
QStringList expectedEmptyLines(const QString& d1, const QString& d2) {
    return {"Период: " + d1 + " .. " + d2,
            "",
            "Доход от реализации: 0,00",
            "  - наличные: 0,00",
            "  - оплата долгов: 0,00",
            "",
            "Общий расход: 0,00",
            "  - закуп: 0,00",
            "  - зарплата: 0,00",
            "",
            "Чистая прибыль: 0,00",
            "Чистый доход по проданным изделиям: 0,00",
            "",
            "Расход по ингредиентам:",
            "",
            "Расход на зарплату по сотрудникам:"};
}

// A month of a small shop written straight into the movement tables, with rows on both ends of March and
// rows just outside it, two employees of the same name, and an ingredient and employees that are gone.
class PeriodReportTest : public DocumentDbTest {
protected:
    void SetUp() override {
        // The base SetUp goes first because every insert below uses conn(). Parents are written
        // before the batch that refers to product 1, and the helpers rely on these fixed IDs:
        // customer 1, product 1 and batch 1 are hard-coded in their SQL.
        DocumentDbTest::SetUp();
        conn().exec(
            "insert into Ingredients(ID, Name, BaseUnit) values (1, 'Мука', 'кг'), (2, 'Сахар', 'кг')");
        conn().exec("insert into Employees(ID, FullName) values (1, 'Иванова Мария'), (2, 'Иванова Мария'), "
                    "(3, 'Петров Олег')");
        conn().exec("insert into Products(ID, Name, SalePrice) values (1, 'Торт', 250)");
        conn().exec("insert into Customers(ID, Name) values (1, 'Анна')");
        conn().exec("insert into ProductionBatches(ID, ProductID, Dt, Qty, UnitCost) values "
                    "(1, 1, '2025-02-01', 10, 100)");
    }
    void purchase(int ingredient, const char* dt, double cost) {
        // Volume is a constant 1, so the expected purchase sums can be read straight from the cost
        // arguments.
        db::Statement st(conn(),
                         "insert into Purchases(IngredientID, Dt, Volume, Cost) values (:i, :dt, 1, :c)");
        st.bindInt(":i", ingredient).bindText(":dt", dt).bindDouble(":c", cost).exec();
    }
    void salary(int employee, const char* dt, double amount) {
        db::Statement st(conn(), "insert into Salaries(EmployeeID, Dt, Amount) values (:e, :dt, :a)");
        st.bindInt(":e", employee).bindText(":dt", dt).bindDouble(":a", amount).exec();
    }
    // A sale row and the FIFO row that costs it.
    void sale(const char* dt, const char* payType, double qty, double price, double unitCost) {
        db::Statement st(conn(),
                         "insert into Sales(ProductID, Dt, Qty, SalePrice, PayType, CustomerID) values "
                         "(1, :dt, :q, :p, :t, 1)");
        st.bindText(":dt", dt).bindDouble(":q", qty).bindDouble(":p", price).bindText(":t", payType).exec();
        // lastInsertRowId must be read before anything else is inserted, since it links this row
        // to the sale written just above. The FIFO row has no date of its own, so its cost can
        // only be placed in a period through that sale.
        db::Statement f(conn(), "insert into SalesCostFIFO(SaleID, BatchID, QtyFromBatch, BatchUnitCost) "
                                "values (:s, 1, :q, :c)");
        f.bindInt(":s", conn().lastInsertRowId()).bindDouble(":q", qty).bindDouble(":c", unitCost).exec();
    }
    void payment(const char* dt, double amount) {
        db::Statement st(conn(), "insert into CustomerPayments(CustomerID, Dt, Amount) values (1, :dt, :a)");
        st.bindText(":dt", dt).bindDouble(":a", amount).exec();
    }
    // Every kind of movement gets rows inside March and at least one outside it. The outside
    // amounts are large (1000, 999, 500), so a wrongly included row shifts a total visibly.
    // Purchases sit on March 1 and March 31 and a payment on March 31, which fails a report that
    // treats either bound as exclusive.
    void fillMarch() {
        purchase(1, "2025-03-01", 150.5);
        purchase(1, "2025-03-31", 49.5);
        purchase(2, "2025-03-15", 300);
        purchase(1, "2025-02-28", 1000);
        purchase(2, "2025-04-01", 1000);
        salary(1, "2025-03-10", 1000);
        salary(1, "2025-03-25", 1000);
        salary(2, "2025-03-10", 1500);
        salary(3, "2025-03-05", 700.25);
        salary(3, "2025-04-01", 999);
        // The three March sales differ by pay type. Only the first is cash, 2 * 250 = 500, while
        // all three count as sold: 500 + 300 + 120 = 920. Their cost is 2 * 100 + 110 + 90 = 400.
        sale("2025-03-03", "cash", 2, 250, 100);
        sale("2025-03-20", "credit", 1, 300, 110);
        sale("2025-03-21", "free", 1, 120, 90);
        sale("2025-02-28", "cash", 1, 999, 100);
        payment("2025-03-31", 60);
        payment("2025-04-01", 500);
        // Rows whose ingredient or employee no longer exists, as an older file may hold them.
        conn().exec("PRAGMA foreign_keys = OFF");
        purchase(99, "2025-03-07", 20);
        salary(98, "2025-03-11", 10);
        salary(97, "2025-03-12", 15);
        conn().exec("PRAGMA foreign_keys = ON");
    }
    TPeriodReport report(const QDate& from, const QDate& to) { return BuildPeriodReport(conn(), from, to); }
};

} // namespace

TEST_F(PeriodReportTest, AMonthSumsMoneyInAndOutWithBothEndsAndTheBreakdowns) {
    fillMarch();
    // The breakdowns must add up to the totals above them, so orphan rows are listed under an
    // empty name instead of being dropped. Employees 98 and 97 share one such line, 10 + 15 = 25,
    // whereas the two existing employees with the same full name keep separate lines because they
    // have different IDs.
    const QStringList expected = {"Период: 2025-03-01 .. 2025-03-31",
                                  "",
                                  "Доход от реализации: 560,00",
                                  "  - наличные: 500,00",
                                  "  - оплата долгов: 60,00",
                                  "",
                                  "Общий расход: 4745,25",
                                  "  - закуп: 520,00",
                                  "  - зарплата: 4225,25",
                                  "",
                                  "Чистая прибыль: -4185,25",
                                  "Чистый доход по проданным изделиям: 520,00",
                                  "",
                                  "Расход по ингредиентам:",
                                  "  - : 20,00",
                                  "  - Мука: 200,00",
                                  "  - Сахар: 300,00",
                                  "",
                                  "Расход на зарплату по сотрудникам:",
                                  "  - : 25,00",
                                  "  - Иванова Мария: 2000,00",
                                  "  - Иванова Мария: 1500,00",
                                  "  - Петров Олег: 700,25"};
    const TPeriodReport r = report(kMar1, kMar31);
    EXPECT_EQ(PeriodReportLines(r), expected);
    EXPECT_EQ(r.Sums.Sales, 920.0); // credit and free sales count as sold
    EXPECT_EQ(r.Sums.FifoCost, 400.0);
}

TEST_F(PeriodReportTest, AmountsUseTheProgramsDecimalSeparator) {
    fillMarch();
    const struct {
        char sep;
        const char* income;
        const char* profit;
    } cases[] = {{',', "Доход от реализации: 560,00", "Чистая прибыль: -4185,25"},
                 {'.', "Доход от реализации: 560.00", "Чистая прибыль: -4185.25"}};
    // The report is rebuilt and formatted under each separator. Only amounts may change with it;
    // the period line is checked to stay the same.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sep);
        Fmt::setDecimalSeparator(QLatin1Char(c.sep));
        const QStringList lines = PeriodReportLines(report(kMar1, kMar31));
        EXPECT_EQ(lines[2], QString(c.income));
        EXPECT_EQ(lines[10], QString(c.profit));
        EXPECT_EQ(lines[0], QString("Период: 2025-03-01 .. 2025-03-31"));
    }
    // The separator is shared state that outlives this test, and the other tests expect a comma,
    // so it is put back.
    Fmt::setDecimalSeparator(QLatin1Char(','));
}

TEST_F(PeriodReportTest, APeriodWithoutRowsShowsZerosAndBothHeadingsAlone) {
    // Two ways to have no rows: first the movement tables hold nothing from fillMarch, then they
    // are filled but the range lies in another year. Both must give the same text apart from the
    // dates.
    EXPECT_EQ(PeriodReportLines(report(kMar1, kMar31)), expectedEmptyLines("2025-03-01", "2025-03-31"));
    fillMarch();
    EXPECT_EQ(PeriodReportLines(report(QDate(2024, 6, 1), QDate(2024, 6, 30))),
              expectedEmptyLines("2024-06-01", "2024-06-30"));
}

// With equal bounds the range is a single day. March 10 takes both salaries of that day, 1000 +
// 1500 = 2500, March 2 lies between filled days and must be all zeros, and February 28 shows that
// rows left out of the March report are still found under their own date.
TEST_F(PeriodReportTest, AOneDayRangeHoldsEveryRowOfThatDayAndNoOther) {
    fillMarch();
    const struct {
        QDate day;
        double purchases, salaries, cash, sales, fifo, payments;
    } cases[] = {
        {QDate(2025, 3, 1), 150.5, 0, 0, 0, 0, 0},       {QDate(2025, 3, 31), 49.5, 0, 0, 0, 0, 60},
        {QDate(2025, 3, 10), 0, 2500, 0, 0, 0, 0},       {QDate(2025, 3, 3), 0, 0, 500, 500, 200, 0},
        {QDate(2025, 2, 28), 1000, 0, 999, 999, 100, 0}, {QDate(2025, 3, 2), 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        const TPeriodReport r = report(c.day, c.day);
        EXPECT_EQ(r.Sums.Purchases, c.purchases);
        EXPECT_EQ(r.Sums.Salaries, c.salaries);
        EXPECT_EQ(r.Sums.Cash, c.cash);
        EXPECT_EQ(r.Sums.Sales, c.sales);
        EXPECT_EQ(r.Sums.FifoCost, c.fifo);
        EXPECT_EQ(r.Sums.Payments, c.payments);
        // Even a one-day range yields one month entry, labelled with the first of the month and
        // not with the day asked for.
        ASSERT_EQ(r.Months.size(), 1u);
        EXPECT_EQ(r.Months[0].Month, QDate(c.day.year(), c.day.month(), 1));
        EXPECT_EQ(r.Months[0].Sums.Purchases, c.purchases);
    }
}

TEST_F(PeriodReportTest, MonthsOfTheRangeCarryTheirOwnRowsAndAddUpToTheTotals) {
    fillMarch();
    // The range starts and ends mid-month, yet the entries are labelled February 1, March 1 and
    // April 1. April expense is 1000 for the purchase plus 999 for the salary, and its 500 income
    // is a payment with no sale behind it, so sales and cost there are 0.
    const TPeriodReport r = report(QDate(2025, 2, 15), QDate(2025, 4, 10));
    ASSERT_EQ(r.Months.size(), 3u);
    const struct {
        QDate month;
        double income, expense, sales, fifo;
    } expected[] = {{QDate(2025, 2, 1), 999, 1000, 999, 100},
                    {QDate(2025, 3, 1), 560, 4745.25, 920, 400},
                    {QDate(2025, 4, 1), 500, 1999, 0, 0}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.Months[i].Month, expected[i].month);
        EXPECT_EQ(r.Months[i].Sums.Income(), expected[i].income);
        EXPECT_EQ(r.Months[i].Sums.Expense(), expected[i].expense);
        EXPECT_EQ(r.Months[i].Sums.Sales, expected[i].sales);
        EXPECT_EQ(r.Months[i].Sums.FifoCost, expected[i].fifo);
    }
    // The month figures must sum to the totals, with no row counted twice or lost at a month
    // boundary.
    EXPECT_EQ(r.Sums.Income(), 999 + 560 + 500.0);
    EXPECT_EQ(r.Sums.Expense(), 1000 + 4745.25 + 1999);
}

// Stored dates in forms the document windows never write fall in or out of a range exactly by plain text
// comparison (what reading the whole table would give), while the report reads through its indexes.
TEST_F(PeriodReportTest, OddStoredDatesCountByTheirTextThroughTheIndexes) {
    // For March, text order accepts the plain dates from 01 to 31 and the two March 15 values with
    // a time. It rejects "2025-03-31 23:59", which is longer than the upper bound and so sorts
    // after it, "2025-03", which is a prefix of the lower bound and sorts before it, and
    // "2025-3-5", since '3' sorts after '0'. The position in this list is the exponent of the
    // row's amount, so March must sum to 1 + 2 + 4 + 16384 + 32768 = 49159.
    const QStringList texts = {
        "2025-03-15", "2025-03-15 18:30:00", "2025-03-15T09:00:00", "2025-3-5",
        "2025-03",    "2025-03-31 23:59",    "2025-04-01",          "2025-02-28 23:59:59",
        "20250315",   "2025/03/15",          " 2025-03-15",         "",
        "2025-03-32", "Март 2025",           "2025-03-01",          "2025-03-31"};
    conn().exec("PRAGMA foreign_keys = OFF");
    // dt is SQL text: a quoted date, a blob or a bare number.
    auto row = [&](const QString& dt, double amount) {
        // Sales must stay directly before SalesCostFIFO: the last insert takes its SaleID from the
        // row the previous one wrote. The date is pasted into the SQL instead of bound so that a
        // row can carry a blob or number literal; the FIFO text has no %1 and passes through
        // replace unchanged.
        const QString tables[] = {
            "Purchases(IngredientID, Dt, Volume, Cost) values (1, %1, 1, :a)",
            "Salaries(EmployeeID, Dt, Amount) values (3, %1, :a)",
            "CustomerPayments(CustomerID, Dt, Amount) values (1, %1, :a)",
            "Sales(ProductID, Dt, Qty, SalePrice, PayType) values (1, %1, 1, :a, 'cash')",
            "SalesCostFIFO(SaleID, BatchID, QtyFromBatch, BatchUnitCost) values (:s, 1, 1, :a)"};
        for (int t = 0; t < 5; ++t) {
            db::Statement st(conn(), "insert into " + QString(tables[t]).replace("%1", dt));
            if (t == 4) // the FIFO row of the sale just written
                st.bindInt(":s", conn().lastInsertRowId());
            st.bindDouble(":a", amount).exec();
        }
    };
    // Each row's amount is its own power of two, so a sum names exactly the rows it took.
    for (int i = 0; i < texts.size(); ++i)
        row("'" + texts[i] + "'", double(1 << i));
    // A date kept as a blob and one typed as a number (stored as its text by the column's affinity).
    const double blobAmount = double(1 << 20), numberAmount = double(1 << 21);
    row("x'323032352D30332D3135'", blobAmount);
    row("20250315", numberAmount);
    conn().exec("PRAGMA foreign_keys = ON");
    // 2097152 is 1 << 21, the amount of the numeric row. This confirms that the column turned the
    // number into text, without which the text comparison expected for it below would not apply.
    ASSERT_EQ(scalar("select typeof(Dt) from Purchases where Cost = 2097152").toString(), QString("text"));

    // The report's statements look rows up by date instead of reading whole tables.
    for (const QString& sql : PeriodReportStatements()) {
        SCOPED_TRACE(sql.toStdString());
        // Column 3 of SQLite's query plan output is the description of a step. A step starting
        // with SCAN walks a whole table or index, SEARCH looks rows up by key. Other steps, such
        // as a temporary sort tree, are allowed, but each statement needs at least one SEARCH.
        db::Statement plan(conn(), "explain query plan " + sql);
        plan.bindText(":d1", "2025-03-01").bindText(":d2", "2025-03-31");
        bool searched = false;
        while (plan.next()) {
            const QString detail = plan.getText(3);
            EXPECT_FALSE(detail.startsWith("SCAN")) << detail.toStdString();
            searched = searched || detail.startsWith("SEARCH");
        }
        EXPECT_TRUE(searched);
    }

    // The wider ranges matter for the month split. "2025-03-32" sorts after March 31 but before
    // April 1, and "2025-03" sorts between February 28 and March 1, so both are in the total for
    // February 28 to April 1 and must also land in some month.
    const std::pair<QDate, QDate> ranges[] = {{kMar1, kMar31},
                                              {QDate(2025, 3, 15), QDate(2025, 3, 15)},
                                              {QDate(2025, 2, 28), QDate(2025, 4, 1)},
                                              {QDate(2025, 1, 1), QDate(2025, 12, 31)},
                                              {QDate(2024, 12, 1), QDate(2025, 2, 28)}};
    for (const auto& [from, to] : ranges) {
        SCOPED_TRACE((from.toString(Qt::ISODate) + " .. " + to.toString(Qt::ISODate)).toStdString());
        // The expected sum is computed here without the database. Comparing UTF-8 byte arrays
        // follows the byte order SQLite uses for text by default, which matters for the Cyrillic
        // entry.
        const QByteArray d1 = from.toString("yyyy-MM-dd").toUtf8(), d2 = to.toString("yyyy-MM-dd").toUtf8();
        double texts_in = 0;
        for (int i = 0; i < texts.size(); ++i) {
            const QByteArray t = texts[i].toUtf8();
            if (d1 <= t && t <= d2)
                texts_in += double(1 << i);
        }
        // The numeric row compares as the text 20250315. Its fifth character '0' sorts after '-',
        // so it falls past every upper bound used here and adds 0.
        const double number_in =
            QByteArray("20250315") >= d1 && QByteArray("20250315") <= d2 ? numberAmount : 0;
        const TPeriodReport r = report(from, to);
        // SQLite orders any blob after any text, so the blob row can never be at or below a text
        // upper bound. Each table got the same amounts, hence one expected value for all six sums.
        EXPECT_EQ(r.Sums.Cash, texts_in + number_in); // never the blob
        EXPECT_EQ(r.Sums.Sales, texts_in + number_in);
        EXPECT_EQ(r.Sums.FifoCost, texts_in + number_in);
        EXPECT_EQ(r.Sums.Purchases, texts_in + number_in);
        EXPECT_EQ(r.Sums.Salaries, texts_in + number_in);
        EXPECT_EQ(r.Sums.Payments, texts_in + number_in);
        double ingredients = 0, employees = 0;
        for (const TReportLine& l : r.Ingredients)
            ingredients += l.Sum;
        for (const TReportLine& l : r.Employees)
            employees += l.Sum;
        EXPECT_EQ(ingredients, r.Sums.Purchases);
        EXPECT_EQ(employees, r.Sums.Salaries);
        // Adding the months back up catches a row that is within the range but falls between the
        // bounds of two neighbouring months.
        TReportSums months;
        for (const TReportMonth& m : r.Months) {
            months.Cash += m.Sums.Cash;
            months.Payments += m.Sums.Payments;
            months.Purchases += m.Sums.Purchases;
            months.Salaries += m.Sums.Salaries;
            months.Sales += m.Sums.Sales;
            months.FifoCost += m.Sums.FifoCost;
        }
        EXPECT_EQ(months.Cash, r.Sums.Cash);
        EXPECT_EQ(months.Payments, r.Sums.Payments);
        EXPECT_EQ(months.Purchases, r.Sums.Purchases);
        EXPECT_EQ(months.Salaries, r.Sums.Salaries);
        EXPECT_EQ(months.Sales, r.Sums.Sales);
        EXPECT_EQ(months.FifoCost, r.Sums.FifoCost);
    }
}

TEST_F(PeriodReportTest, TheExportIsAOneColumnUtf8FileNamedByTheSecond) {
    const struct {
        QDateTime at;
        const char* name;
    } names[] = {{QDateTime(QDate(2025, 3, 14), QTime(9, 30, 5)), "report_20250314_093005.csv"},
                 {QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)), "report_20251231_235959.csv"}};
    for (const auto& n : names)
        EXPECT_EQ(ReportExportFileName(n.at), QString(n.name));

    ASSERT_TRUE(QDir(HostPath(GetExportsFolder())).removeRecursively()); // made again when missing
    const QDateTime at(QDate(2025, 3, 14), QTime(9, 30, 5));
    // The content is a byte order mark, a header row and then the lines as given, each ended by
    // CRLF. An empty line stays empty, and semicolons and quotes are written without quoting or
    // doubling, because the whole line is the single column.
    const QString path =
        ExportReportLines({"Период: 2025-03-01 .. 2025-03-31", "", "  - Мука; \"сорт\": 1,50"}, at);
    EXPECT_EQ(path, GetExportsFolder() + "/report_20250314_093005.csv");
    EXPECT_EQ(readAll(HostPath(path)),
              QByteArray("\xEF\xBB\xBF") + QString("Строка\r\nПериод: 2025-03-01 .. 2025-03-31\r\n\r\n"
                                                   "  - Мука; \"сорт\": 1,50\r\n")
                                               .toUtf8());

    // A second export within the same second replaces the first.
    EXPECT_EQ(ExportReportLines({"Период: 2025-04-01 .. 2025-04-30"}, at), path);
    EXPECT_EQ(readAll(HostPath(path)),
              QByteArray("\xEF\xBB\xBF") +
                  QString("Строка\r\nПериод: 2025-04-01 .. 2025-04-30\r\n").toUtf8());
}

TEST_F(PeriodReportTest, AnExportThatCannotBeWrittenSaysWhyInRussian) {
    // A file where the exports folder should be.
    ASSERT_TRUE(QDir(HostPath(GetExportsFolder())).removeRecursively());
    // A plain file under the folder's name makes creating the folder fail, so the export has to
    // report that step and not a later one.
    ASSERT_TRUE(platform::writeFile(GetExportsFolder(), "not a folder"));
    try {
        ExportReportLines({"Период: 2025-03-01 .. 2025-03-31"}, QDateTime(QDate(2025, 3, 14), QTime(9, 0)));
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().startsWith("Не удалось создать папку")) << e.message().toStdString();
    }
    // The failed export must leave the blocking file as it was, neither removed nor overwritten.
    EXPECT_EQ(readAll(HostPath(GetExportsFolder())), QByteArray("not a folder"));
}

namespace {
// A separate suite on SaleFixture, so that the rows come from posting documents and none of the
// raw rows above are present.
class PeriodReportPostingTest : public SaleFixture {};
} // namespace

// Posted through the documents themselves: a credit sale enters income only when it is paid, and a
// return changes neither the sales nor their cost.
TEST_F(PeriodReportPostingTest, ACreditSaleOf100AndAPaymentOf60GiveIncome60AndSales100) {
    const qint64 cake = addProduct("Торт", 100, 5);
    addBatch(cake, "2025-03-01", 5, 40);
    const qint64 anna = addCustomer("Анна");
    // The sale stays unpaid, so its 100 goes into Sales but not into Cash. The 60 paid two days
    // later is the whole income of the month.
    sell(anna, QDate(2025, 3, 10), {{"Торт", 0, "1", "", ""}}, false);
    SavePayment(*dm, {0, anna, "Анна", QDate(2025, 3, 12), "60"});
    giveBack(anna, QDate(2025, 3, 13), {{"Торт", 0, "1", "", ""}}, true);

    const TPeriodReport r = BuildPeriodReport(conn(), kMar1, kMar31);
    EXPECT_EQ(r.Sums.Income(), 60.0);
    EXPECT_EQ(r.Sums.Cash, 0.0);
    EXPECT_EQ(r.Sums.Payments, 60.0);
    EXPECT_EQ(r.Sums.Sales, 100.0);
    EXPECT_EQ(r.Sums.FifoCost, 40.0);
    const QStringList lines = PeriodReportLines(r);
    EXPECT_EQ(lines[2], QString("Доход от реализации: 60,00"));
    // The same 60 as the income line, but from another calculation: sales 100 minus batch cost 40.
    // Had the return of the one cake been subtracted, both would be 0 and this line would differ.
    EXPECT_EQ(lines[11], QString("Чистый доход по проданным изделиям: 60,00"));
}

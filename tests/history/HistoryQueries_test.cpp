// The history's statements over a real database: the month list, the month filter with its index range,
// older records, the text filters, the open rule and the journal's Russian display.
#include "DocumentDbFixture.h"
#include "data/Dataset.h"
#include "history/HistoryQueries.h"

#include <QRegularExpression>

using namespace history;

namespace {

// Every row of a statement (the month bound when it asks for one), as the texts of one column.
QStringList column(db::Connection& conn, const QString& sql, const QString& month, const QString& field) {
    // Works for a statement with or without month conditions: a value is bound only where its name
    // occurs in the SQL, so one helper can read both the tab's real statement and the cut one from
    // withoutRange().
    db::Statement st(conn, sql);
    const TMonthRange range = MonthTextRange(month);
    if (st.hasParameter(":m"))
        st.bindText(":m", month);
    // The two bounds are bound as a pair on the strength of :mfrom alone. A statement that names
    // :mfrom must therefore name :mto as well.
    if (st.hasParameter(":mfrom"))
        st.bindText(":mfrom", range.From).bindText(":mto", range.To);
    QStringList out;
    while (st.next())
        out << st.getText(field);
    return out;
}

// The tab's month statement as it reads without the index range: only the substr() lines test the month.
QString withoutRange(const QString& sql) {
    // Works line by line on the SQL text, so the tab statements must keep the index range on lines
    // of its own, both bounds and the joining "and" together. If another condition shared such a
    // line, it would vanish with the range and the reference rows would be wrong.
    QStringList kept;
    for (const QString& line : sql.split(QLatin1Char('\n')))
        if (!line.contains(QLatin1String(":mfrom")))
            kept << line;
    return kept.join(QLatin1Char('\n'));
}

// Rewinds first, so a test can read one column after another from the same dataset. It leaves the
// dataset past its last row: call first() again before reading fields of a current row.
QStringList shown(Dataset& ds, const QString& field) {
    QStringList out;
    for (ds.first(); !ds.eof(); ds.next())
        out << ds.fieldText(field);
    return out;
}

} // namespace

// Base of the tests that need a database. It adds one product, ingredient and employee, each with
// ID 1, and two customers; the tests' inserts refer to these IDs, so changing them here breaks
// rows elsewhere.
class HistoryQueriesTest : public DocumentDbTest {
protected:
    // The base class is set up first because the inserts already go through conn(). The doubled
    // quote in the second customer's name stores a single one, which later tests expect to see
    // displayed.
    void SetUp() override {
        DocumentDbTest::SetUp();
        conn().exec(QStringLiteral(
            "insert into Customers(ID, Name) values (1, 'Кафе «Ромашка»'), (2, 'О''Брайен Анна');"
            "insert into Products(ID, Name, SalePrice) values (1, 'Эклер', 90);"
            "insert into Ingredients(ID, Name, BaseUnit) values (1, 'Сахар', 'кг');"
            "insert into Employees(ID, FullName) values (1, 'Орлов Игорь');"));
    }

    // One record of every kind the history lists, dated with the given stored text; n tells them apart.
    void addEveryKind(int n, const QString& date) {
        // Runs one insert. The number and the ID are bound only where the statement has them,
        // while :dt is bound without asking, so a statement added below must contain :dt. The text
        // is read as UTF-8 because some statements hold Cyrillic.
        auto run = [&](const char* sql) {
            db::Statement st(conn(), QString::fromUtf8(sql));
            if (st.hasParameter(":no"))
                st.bindText(":no", QStringLiteral("N-%1").arg(n));
            if (st.hasParameter(":n"))
                st.bindInt(":n", n);
            st.bindText(":dt", date).exec();
        };
        // The sale document and the sale row share the number n but are not linked: the row has no
        // SaleDocID, so it counts as an older record. For n = 3 the sales tab is expected to list
        // both N-3 and LEGACY-3.
        run("insert into SaleDocs(ID, DocNo, DocDate, PayType, TotalAmount) values (:n, :no, :dt, 'cash', 1)");
        run("insert into Sales(ID, ProductID, Dt, Qty, SalePrice, PayType, CustomerID) values "
            "(:n, 1, :dt, 1, 90, 'cash', 1)");
        // Refers to sale n, which is why the sale is inserted just before it.
        run("insert into SaleReturns(SaleID, ProductID, CustomerID, Dt, Qty, SalePrice, ReturnMode) values "
            "(:n, 1, 1, :dt, 1, 90, 'restock')");
        // Both return documents go into the same table with the same n, and the prefix keeps their
        // numbers apart. The mode decides the tab: restock belongs to the returns, writeoff to the
        // write-offs.
        run("insert into ReturnDocs(DocNo, DocDate, ReturnMode) values ('ВЗ-' || :no, :dt, 'restock')");
        run("insert into ReturnDocs(DocNo, DocDate, ReturnMode) values ('ВС-' || :no, :dt, 'writeoff')");
        run("insert into ProductionDocs(DocNo, DocDate) values (:no, :dt)");
        run("insert into ProductionBatches(ID, ProductID, Dt, Qty, UnitCost) values (:n, 1, :dt, 1, 10)");
        run("insert into PurchaseDocs(DocNo, DocDate) values (:no, :dt)");
        run("insert into Purchases(ID, IngredientID, Dt, Volume, Cost) values (:n, 1, :dt, 1, 10)");
        run("insert into WriteOffDocs(DocNo, DocDate, WriteOffKind) values (:no, :dt, 'ingredient')");
        run("insert into WriteOffs(ID, IngredientID, Dt, QtyBase) values (:n, 1, :dt, 1)");
        run("insert into ProductWriteOffs(ID, ProductID, Dt, Qty) values (:n, 1, :dt, 1)");
        run("insert into SalaryDocs(DocNo, DocDate) values (:no, :dt)");
        run("insert into Salaries(ID, EmployeeID, Dt, Amount) values (:n, 1, :dt, 5)");
        run("insert into PaymentDocs(DocNo, DocDate) values (:no, :dt)");
        run("insert into CustomerPayments(ID, CustomerID, Dt, Amount) values (:n, 1, :dt, 5)");
    }
};

// The list has 50 items: the caption for all months, 24 months back, the current one and 24 ahead.
// The current month therefore stands at index 1 + 24 = 25 and the last at 49. The dates include a
// 31st, a day that shorter months lack, and both a January and a December, where stepping by
// months crosses a year.
TEST(HistoryMonths, AllMonthsThenTwentyFourBackAndAheadWithTodaysMonthChosen) {
    const struct {
        QDate today;
        const char* first;
        const char* current;
        const char* last;
    } cases[] = {
        {QDate(2025, 3, 14), "2023-03", "2025-03", "2027-03"},
        {QDate(2024, 1, 31), "2022-01", "2024-01", "2026-01"},
        {QDate(2024, 12, 1), "2022-12", "2024-12", "2026-12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        const QStringList months = HistoryMonthList(c.today);
        ASSERT_EQ(months.size(), 50);
        EXPECT_EQ(months.at(0), QStringLiteral("Все месяцы"));
        EXPECT_EQ(months.at(1), QLatin1String(c.first));
        EXPECT_EQ(months.at(kCurrentMonthItem), QLatin1String(c.current));
        EXPECT_EQ(months.at(49), QLatin1String(c.last));
        // Equal to its own sorted copy without duplicates, the list must be strictly ascending.
        // From 2023-03 to 2027-03 there are 4 * 12 + 1 = 49 months, so together with the size and
        // the two ends this leaves no room for a gap.
        EXPECT_EQ(months.mid(1), [&] {
            QStringList sorted = months.mid(1);
            std::sort(sorted.begin(), sorted.end());
            sorted.removeDuplicates();
            return sorted;
        }());
    }
}

TEST(HistoryMonths, RangeHoldsExactlyTheTextsThatBeginWithTheMonth) {
    const TMonthRange r = MonthTextRange(QStringLiteral("2025-09"));
    // No month means an empty lower bound, which tells callers that there is no range.
    EXPECT_TRUE(MonthTextRange(QString()).From.isEmpty());
    // The near misses fix the exact place of the bounds. ":" is the character after "9", so
    // "2025-0:" is the smallest text above everything that begins with "2025-09" and must already
    // be outside. The Cyrillic letter has bytes above all of ASCII, so an upper bound made by
    // appending some ASCII character to the month would wrongly drop it.
    const struct {
        const char* text;
        bool inMonth;
    } cases[] = {
        {"2025-09", true},          {"2025-09-01", true},       {"2025-09-30 23:59:59", true},
        {"2025-09-15T08:00+03:00", true}, {"2025-0", false},    {"2025-08-31", false},
        {"2025-10-01", false},      {"2025-9-01", false},       {"2025-0:", false},
        {" 2025-09-01", false},     {"2025-09\xD1\x8F", true}, // a Cyrillic letter after the month
    };
    for (const auto& c : cases) {
        const QString t = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        // Compared as SQLite compares stored texts: by their UTF-8 bytes.
        const QByteArray b = t.toUtf8();
        // The range is half-open: the lower bound belongs to the month, the upper one does not.
        const bool inRange = b >= r.From.toUtf8() && b < r.To.toUtf8();
        EXPECT_EQ(inRange, c.inMonth);
        // The same answer is asked of the plain test on the first seven characters, so the range
        // and the month test are shown to accept the same texts.
        EXPECT_EQ(t.left(7) == QLatin1String("2025-09"), c.inMonth);
    }
}

// The range beside each month test must not change which rows a month shows, whatever the stored dates
// look like: date-times, zone offsets, short or unpadded texts.
TEST_F(HistoryQueriesTest, MonthRangeShowsTheSameRowsAsTheMonthTestOnOddStoredDates) {
    // The position in this list, counted from 1, becomes the record's number, and the hand-made
    // check at the end of the test names these numbers. Append new dates at the end, or renumber
    // that check. The fourth text is already April in UTC but still belongs to March, because the
    // month is read from the stored text and no time zone is applied.
    const QStringList dates = {
        QStringLiteral("2025-03-01"),          QStringLiteral("2025-03-31 23:59:59"),
        QStringLiteral("2025-03-15T10:00:00"), QStringLiteral("2025-03-31T23:30:00-05:00"),
        QStringLiteral("2025-03-01+03:00"),    QStringLiteral("2025-03"),
        QStringLiteral("2025-0"),              QStringLiteral("2025"),
        QStringLiteral("2025-02-28T23:59:59"), QStringLiteral("2025-04-01"),
        QStringLiteral("2025-3-05"),           QStringLiteral("2025-03-05Z"),
        QStringLiteral("2025-031"),            QStringLiteral("2025/03/07"),
    };
    {
        // One transaction covers 14 dates with 16 inserts each, 224 in all, instead of a separate
        // commit for each insert. It is committed and its block left before the statements below
        // read the rows.
        db::Transaction tr(conn());
        for (int i = 0; i < dates.size(); ++i)
            addEveryKind(i + 1, dates[i]);
        tr.commit();
    }

    for (const THistoryTabInfo& info : HistoryTabs()) {
        if (!IsDocumentTab(info.Tab))
            continue;
        const QString sql = HistoryTabSql(info.Tab, true);
        // "2025-0" is not a real month. It is asked for because the range and the month test must
        // agree even on a month text that is cut short, and one of the stored dates is exactly
        // that text.
        for (const QString month : {QStringLiteral("2025-03"), QStringLiteral("2025-02"), QStringLiteral("2025-04"),
                                    QStringLiteral("2025-0")}) {
            SCOPED_TRACE((info.Caption + QLatin1Char(' ') + month).toStdString());
            // The reference comes from the tab's own SQL with just the range removed, so the two
            // results can differ only through the range. The lists are compared in order, so a
            // changed row order fails as well.
            const QStringList reference = column(conn(), withoutRange(sql), month, QStringLiteral("DocNo"));
            EXPECT_EQ(column(conn(), sql, month, QStringLiteral("DocNo")), reference);
            // Without this, two empty lists would be equal and a tab that shows nothing at all
            // would pass.
            if (month == QLatin1String("2025-03"))
                EXPECT_FALSE(reference.isEmpty());
        }
    }

    // By hand: the sales of March are the texts 1-6, 12 and 13 (documents and older records alike).
    Dataset ds(conn());
    // Comparing a statement with its own shortened form cannot reveal a mistake that both share,
    // so one tab is also checked against numbers worked out by hand.
    RunDocumentTabQuery(ds, THistoryTab::Sales, QStringLiteral("2025-03"), QString());
    QStringList numbers = shown(ds, QStringLiteral("DocNo"));
    // Both lists are sorted as text, which puts N-12 before N-2. That is harmless because the
    // question here is which rows are shown, not their order.
    numbers.sort();
    QStringList expected;
    // Number 13 is "2025-031", no valid date, yet it begins with "2025-03" and so counts as March.
    // Number 11, "2025-3-05", does not, because its month is not padded. Each number is expected
    // twice, once as a document and once as an older record.
    for (int n : {1, 2, 3, 4, 5, 6, 12, 13})
        expected << QStringLiteral("N-%1").arg(n) << QStringLiteral("LEGACY-%1").arg(n);
    expected.sort();
    EXPECT_EQ(numbers, expected);
}

// Every branch of a month statement reaches its month through an index on its date (with the document ID
// for the older records): no table is read whole.
TEST_F(HistoryQueriesTest, OneMonthIsFoundThroughIndexesNotByReadingWholeTables) {
    // Depending on its version, SQLite describes a full read as "SCAN TABLE x" or "SCAN x", and
    // the optional group accepts both.
    const QRegularExpression scan(QStringLiteral("\\bSCAN (TABLE )?(\\w+)"));
    // The back reference demands that both bounds fall on the same column, as in "DocDate>? AND
    // DocDate<?". An index search with just one bound, or by some other key, is not counted. The
    // plan prints plain > and < even where the condition includes the bound.
    const QRegularExpression dateRange(QStringLiteral("\\b(DocDate|Dt|CreatedAt)>\\? AND \\1<\\?"));
    // The number of date searches expected for each tab: as a rule one for the documents and one
    // for the older records. Write-offs have four sources: write-off documents, returns posted as
    // write-offs, and older write-offs of ingredients and of products. The journal is a single
    // table. A new tab needs an entry here, since at() throws for a missing one.
    const std::map<THistoryTab, int> branches = {
        {THistoryTab::Sales, 2},     {THistoryTab::Returns, 2},  {THistoryTab::Production, 2},
        {THistoryTab::Purchases, 2}, {THistoryTab::WriteOffs, 4}, {THistoryTab::Salaries, 2},
        {THistoryTab::DebtPay, 2},   {THistoryTab::ActionLog, 1},
    };
    for (const THistoryTabInfo& info : HistoryTabs()) {
        SCOPED_TRACE(info.Caption.toStdString());
        const QString sql = info.Tab == THistoryTab::ActionLog ? ActionLogTabSql(true, false)
                                                               : HistoryTabSql(info.Tab, true);
        // Puts the question in front of the unchanged statement, so SQLite returns its plan as
        // rows, with the text in the column "detail", and does not run the query itself.
        db::Statement plan(conn(), QStringLiteral("explain query plan ") + sql);
        // The same text serves as month and as both bounds. If the query ran, that would be an
        // empty range, but only the plan is read here.
        for (const char* p : {":m", ":mfrom", ":mto", ":lm", ":lmfrom", ":lmto"})
            if (plan.hasParameter(p))
                plan.bindText(p, QStringLiteral("2025-03"));
        int byDate = 0;
        while (plan.next()) {
            const QString detail = plan.getText(QStringLiteral("detail"));
            EXPECT_FALSE(scan.match(detail).hasMatch()) << detail.toStdString();
            // Counting the date searches matters beside the ban on scans: a branch could avoid a
            // scan through an index on another column and still walk through the records of every
            // month.
            byDate += detail.startsWith(QLatin1String("SEARCH")) && dateRange.match(detail).hasMatch() ? 1 : 0;
        }
        // An exact count, so adding or removing a branch in a statement means changing the table
        // above too.
        EXPECT_EQ(byDate, branches.at(info.Tab));
    }
}

TEST_F(HistoryQueriesTest, EveryMonthListsNewestFirstAndLargerIdFirstWithinADay) {
    // Document 9 has a larger ID than document 3 but an earlier date, which shows that the date is
    // compared first and the ID only breaks ties. The tie on 2025-03-10 is between 17 and 3, IDs
    // from two different tables compared as plain numbers.
    conn().exec(QStringLiteral(
        "insert into SaleDocs(ID, DocNo, DocDate, PayType, TotalAmount) values "
        "(3, 'ПР-20250310-001', '2025-03-10', 'cash', 10), (9, 'ПР-20250301-001', '2025-03-01', 'credit', 20);"
        "insert into Sales(ID, ProductID, Dt, Qty, SalePrice, PayType, CustomerID) values "
        "(17, 1, '2025-03-10', 2, 45.5, 'credit', 2), (2, 1, '2024-12-31', 1, 90, 'cash', null);"
        "insert into Sales(ID, ProductID, Dt, Qty, SalePrice, PayType, SaleDocID) values "
        "(20, 1, '2025-03-10', 1, 10, 'cash', 3);"
        "insert into SaleDocItems(SaleDocID, LineNo, ProductNameSnapshot, Qty, SalePrice, LineTotal) values "
        "(3, 1, 'Эклер', 1, 5, 5), (3, 2, 'Эклер', 1, 5, 5);"));
    Dataset ds(conn());
    RunDocumentTabQuery(ds, THistoryTab::Sales, QString(), QString());
    // The older sale 17 outranks document 3 on the same day; the sale row of document 3 is not listed again.
    EXPECT_EQ(shown(ds, QStringLiteral("DocNo")),
              (QStringList{"LEGACY-17", "ПР-20250310-001", "ПР-20250301-001", "LEGACY-2"}));
    // An older sale is one row and counts as one position. A document counts its lines: two for
    // document 3, none for document 9.
    EXPECT_EQ(shown(ds, QStringLiteral("PositionCount")), (QStringList{"1", "2", "0", "1"}));
    // For an older sale the total is worked out, 2 * 45.5 = 91. Document 9 has no lines and still
    // shows 20, so a document's total is the stored one.
    EXPECT_EQ(shown(ds, QStringLiteral("TotalAmount")), (QStringList{"91", "10", "20", "90"}));
    // The older sale finds its customer's name through CustomerID. The documents were stored
    // without a name and sale 2 without a customer; these must read as empty text and the rows
    // must still be listed.
    EXPECT_EQ(shown(ds, QStringLiteral("CustomerName")),
              (QStringList{"О'Брайен Анна", "", "", ""}));
}

// Older return lines of one sale, date, customer and mode are one row carrying the sale's number; lines
// returned as write-off appear on neither tab.
TEST_F(HistoryQueriesTest, OlderReturnLinesCollapseIntoOneRowThatOpensTheirSale) {
    // Sale 30 belongs to sale document 4, while sale 31 has no document. The two pairs of return
    // lines thus cover both ways of naming the sale: by the document's number and as LEGACY-31.
    conn().exec(QStringLiteral(
        "insert into SaleDocs(ID, DocNo, DocDate, PayType, TotalAmount) values "
        "(4, 'ПР-20250302-001', '2025-03-02', 'cash', 500);"
        "insert into Sales(ID, ProductID, Dt, Qty, SalePrice, PayType, CustomerID, SaleDocID) values "
        "(30, 1, '2025-03-02', 5, 100, 'cash', 1, 4);"
        "insert into Sales(ID, ProductID, Dt, Qty, SalePrice, PayType, CustomerID) values "
        "(31, 1, '2025-03-03', 4, 90, 'cash', 2);"
        "insert into SaleReturns(SaleID, ProductID, CustomerID, Dt, Qty, SalePrice, ReturnMode) values "
        "(30, 1, 1, '2025-03-05', 1, 100, 'restock'), (30, 1, 1, '2025-03-05', 2, 100, 'restock'),"
        "(31, 1, 2, '2025-03-06', 1, 90, 'restock'), (31, 1, 2, '2025-03-06', 1, 90, 'restock'),"
        "(31, 1, 2, '2025-03-06', 1, 90, 'writeoff');"));
    Dataset ds(conn());
    RunDocumentTabQuery(ds, THistoryTab::Returns, QStringLiteral("2025-03"), QString());
    // An assertion that stops the test, because the checks below step through the rows and rely on
    // there being exactly these two in this order.
    ASSERT_EQ(shown(ds, QStringLiteral("DocNo")), (QStringList{"LEGACY-31", "ПР-20250302-001"}));
    EXPECT_EQ(shown(ds, QStringLiteral("PositionCount")), (QStringList{"2", "2"}));
    // The sums of the collapsed lines: 90 + 90 = 180 for sale 31, and (1 + 2) * 100 = 300 for sale
    // 30. If the line returned as write-off were included, sale 31 would show three positions and
    // 270.
    EXPECT_EQ(shown(ds, QStringLiteral("TotalAmount")), (QStringList{"180", "300"}));
    EXPECT_EQ(shown(ds, QStringLiteral("ReturnMode")), (QStringList{"На склад", "На склад"}));

    // Hands the current row's keys to HistoryOpenTarget(), with 0 standing for a key that is null.
    // It holds the dataset by reference, so the same lambda answers for whichever row the dataset
    // stands on.
    auto keys = [&ds](const QString& f) -> qint64 { return ds.isNull(f) ? 0 : ds.fieldValue(f).toLongLong(); };
    // Needed because shown() has left the dataset past its last row.
    ds.first();
    THistoryOpenTarget t = HistoryOpenTarget(THistoryTab::Returns, keys);
    // An older return has no document of its own, so the sale it came from is opened instead. Sale
    // 31 is named by its row ID in LegacyID because it has no document.
    EXPECT_EQ(t.View, THistoryView::Sale);
    EXPECT_EQ(t.DocID, 0);
    EXPECT_EQ(t.LegacyID, 31);
    ds.next();
    t = HistoryOpenTarget(THistoryTab::Returns, keys);
    EXPECT_EQ(t.View, THistoryView::Sale);
    // Here the sale does have a document, so the target is document 4 and not sale row 30.
    EXPECT_EQ(t.DocID, 4);
    EXPECT_EQ(t.LegacyID, 0);

    Dataset writeOffs(conn());
    // Asks for every month and no text, so an empty result cannot be due to a filter.
    RunDocumentTabQuery(writeOffs, THistoryTab::WriteOffs, QString(), QString());
    EXPECT_TRUE(writeOffs.isEmpty());
}

TEST_F(HistoryQueriesTest, ReturnsPostedAsWriteOffAreListedWithTheWriteOffs) {
    // The older ingredient and product write-offs both have ID 5 on purpose: the two tables number
    // their rows independently, so the shown numbers need the prefixes WI and WP to stay distinct.
    // Ingredient rows 1 and 2 belong to document 1 and must not appear as older records.
    conn().exec(QStringLiteral(
        "insert into ReturnDocs(ID, DocNo, DocDate, CustomerNameSnapshot, ReturnMode, TotalAmount) values "
        "(1, 'ВЗ-20250305-001', '2025-03-05', 'Кафе «Ромашка»', 'restock', 90),"
        "(2, 'ВЗ-20250305-002', '2025-03-05', 'Кафе «Ромашка»', 'writeoff', 45);"
        "insert into ReturnDocItems(ReturnDocID, LineNo, ProductNameSnapshot, Qty, SalePrice, LineTotal) values "
        "(2, 1, 'Эклер', 1, 45, 45);"
        "insert into WriteOffDocs(ID, DocNo, DocDate, WriteOffKind) values "
        "(1, 'СП-20250301-001', '2025-03-01', 'ingredient'), (2, 'СИ-20250302-001', '2025-03-02', 'product');"
        "insert into WriteOffs(ID, IngredientID, WriteOffDocID, Dt, QtyBase) values (1, 1, 1, '2025-03-01', 1),"
        "(2, 1, 1, '2025-03-01', 2);"
        "insert into WriteOffs(ID, IngredientID, Dt, QtyBase) values (5, 1, '2025-02-02', 1);"
        "insert into ProductWriteOffs(ID, ProductID, Dt, Qty) values (5, 1, '2025-02-01', 1);"));
    Dataset returns(conn());
    RunDocumentTabQuery(returns, THistoryTab::Returns, QString(), QString());
    // The return with ID 2 is missing here and heads the write-off list below, so each return
    // document shows up on one of the two tabs.
    EXPECT_EQ(shown(returns, QStringLiteral("DocNo")), QStringList{"ВЗ-20250305-001"});

    Dataset ds(conn());
    RunDocumentTabQuery(ds, THistoryTab::WriteOffs, QString(), QString());
    EXPECT_EQ(shown(ds, QStringLiteral("DocNo")),
              (QStringList{"ВЗ-20250305-002", "СИ-20250302-001", "СП-20250301-001", "LEGACY-WI-5", "LEGACY-WP-5"}));
    EXPECT_EQ(shown(ds, QStringLiteral("WriteOffType")),
              (QStringList{"Возврат изделий", "Изделия", "Продукты", "Продукты", "Изделия"}));
    EXPECT_EQ(shown(ds, QStringLiteral("PartyName")), (QStringList{"Кафе «Ромашка»", "", "", "", ""}));
    // Document 1 counts the two WriteOffs rows that carry its ID, and product document 2 has no
    // rows and shows 0. Each older record is one position.
    EXPECT_EQ(shown(ds, QStringLiteral("PositionCount")), (QStringList{"1", "0", "2", "1", "1"}));
}

// The filters look at the rows already fetched: any letter case, Cyrillic too, and the typed text is only
// text (a quote matches itself, "%" and "_" are no wildcards).
TEST_F(HistoryQueriesTest, FiltersFindTypedTextInTheTabsFieldsInAnyLetterCase) {
    conn().exec(QStringLiteral(
        "insert into SaleDocs(ID, DocNo, DocDate, CustomerNameSnapshot, PayType, TotalAmount) values "
        "(1, 'ПР-20250301-001', '2025-03-01', 'О''Брайен Анна', 'cash', 1),"
        "(2, 'ПР-20250302-001', '2025-03-02', 'Скидка 50%', 'cash', 1),"
        "(3, 'ПР-20250303-001', '2025-03-03', 'Кафе «Ромашка»', 'cash', 1);"
        "insert into PurchaseDocs(ID, DocNo, DocDate, SupplierName, ReceiverName) values "
        "(1, 'ЗК-20250301-001', '2025-03-01', 'ООО «Мельница»', 'Цех'),"
        "(2, 'ЗК-20250302-001', '2025-03-02', 'Рынок', 'Склад мельницы');"));
    // The expected numbers are in display order, newest first. SQLite's own LIKE folds the case of
    // ASCII letters only, so the Cyrillic cases would fail if the filter were moved into the SQL
    // that way. "  РОМАШ " shows that outer spaces are dropped, and "0302" that part of a document
    // number is enough. "мельниц" is found in the supplier of one purchase and the receiver of the
    // other.
    const struct {
        THistoryTab tab;
        const char* typed;
        QStringList expected;
    } cases[] = {
        {THistoryTab::Sales, "о'б", {"ПР-20250301-001"}},
        {THistoryTab::Sales, "  РОМАШ ", {"ПР-20250303-001"}},
        {THistoryTab::Sales, "50%", {"ПР-20250302-001"}},
        {THistoryTab::Sales, "%", {"ПР-20250302-001"}},
        {THistoryTab::Sales, "_", {}},
        {THistoryTab::Sales, "0302", {"ПР-20250302-001"}},
        {THistoryTab::Sales, "", {"ПР-20250303-001", "ПР-20250302-001", "ПР-20250301-001"}},
        {THistoryTab::Purchases, "мельниц", {"ЗК-20250302-001", "ЗК-20250301-001"}},
        {THistoryTab::Purchases, "цех", {"ЗК-20250301-001"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Dataset ds(conn());
        RunDocumentTabQuery(ds, c.tab, QString(), QString::fromUtf8(c.typed));
        EXPECT_EQ(shown(ds, QStringLiteral("DocNo")), c.expected);
    }
}

TEST(HistoryOpenRule, EachTabOpensTheViewItsKeysName) {
    using K = std::map<QString, qint64>;
    // Keys that a case leaves out read as 0. Where a row has several keys, its own document wins:
    // a return with a SaleDocID still opens the return, and on the write-off tab ReturnDocID goes
    // before WriteOffDocID. Older write-offs have views of their own and pass their ID in DocID,
    // unlike the other older records, which use LegacyID. A row without keys opens nothing.
    const struct {
        THistoryTab tab;
        K keys;
        THistoryView view;
        qint64 doc;
        qint64 legacy;
    } cases[] = {
        {THistoryTab::Sales, {{"SaleDocID", 7}}, THistoryView::Sale, 7, 0},
        {THistoryTab::Sales, {{"LegacySaleID", 17}}, THistoryView::Sale, 0, 17},
        {THistoryTab::Sales, {}, THistoryView::None, 0, 0},
        {THistoryTab::Returns, {{"ReturnDocID", 3}, {"SaleDocID", 9}}, THistoryView::Return, 3, 0},
        {THistoryTab::Returns, {{"LegacySaleID", 12}}, THistoryView::Sale, 0, 12},
        {THistoryTab::Production, {{"LegacyBatchID", 4}}, THistoryView::Production, 0, 4},
        {THistoryTab::Purchases, {{"PurchaseDocID", 2}}, THistoryView::Purchase, 2, 0},
        {THistoryTab::WriteOffs, {{"ReturnDocID", 6}, {"WriteOffDocID", 1}}, THistoryView::Return, 6, 0},
        {THistoryTab::WriteOffs, {{"WriteOffDocID", 1}}, THistoryView::WriteOff, 1, 0},
        {THistoryTab::WriteOffs, {{"LegacyIngredientWriteOffID", 5}}, THistoryView::LegacyIngredientWriteOff, 5, 0},
        {THistoryTab::WriteOffs, {{"LegacyProductWriteOffID", 5}}, THistoryView::LegacyProductWriteOff, 5, 0},
        {THistoryTab::WriteOffs, {}, THistoryView::None, 0, 0},
        {THistoryTab::Salaries, {{"LegacySalaryID", 8}}, THistoryView::Salary, 0, 8},
        {THistoryTab::DebtPay, {{"PaymentDocID", 11}}, THistoryView::Payment, 11, 0},
        {THistoryTab::ActionLog, {{"ID", 1}}, THistoryView::None, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.tab));
        // Stands in for a dataset row, so the rule is tested without a database. Returning 0 for
        // an absent key matches how a null field is passed in the returns test.
        const THistoryOpenTarget t = HistoryOpenTarget(c.tab, [&](const QString& f) {
            const auto it = c.keys.find(f);
            return it == c.keys.end() ? 0 : it->second;
        });
        EXPECT_EQ(t.View, c.view);
        EXPECT_EQ(t.DocID, c.doc);
        EXPECT_EQ(t.LegacyID, c.legacy);
    }
}

TEST(HistorySql, LiteralsDoubleTheirQuotes) {
    // SQL writes a quote inside a literal as two, so a name with an apostrophe cannot end the
    // literal early.
    EXPECT_EQ(SqlLiteral(QStringLiteral("О'Брайен")), QStringLiteral("'О''Брайен'"));
    EXPECT_EQ(SqlLiteral(QString()), QStringLiteral("''"));
    // Each of the two quotes is doubled and the result is enclosed in two more, which makes six.
    EXPECT_EQ(SqlLiteral(QStringLiteral("''")), QStringLiteral("''''''"));
}

// Writes journal rows straight into ActionLog and reads them back through the display SQL, so the
// tests cover the translation into Russian and not the code that records the actions.
class ActionJournalTest : public HistoryQueriesTest {
protected:
    void log(const char* role, const char* action, const char* section, const char* entity, const QVariant& id,
             const char* details = nullptr) {
        // A null role, object or details pointer is stored as SQL NULL and not as empty text,
        // since the display has to cope with both kinds of gap.
        db::Statement st(conn(), QStringLiteral("insert into ActionLog(Login, RoleCode, ActionType, Section, "
                                                "EntityName, EntityID, Details, CreatedAt) values ('anna', :r, "
                                                ":a, :s, :e, :id, :d, :c)"));
        st.bind(":r", role ? QVariant(QString::fromUtf8(role)) : QVariant());
        st.bindText(":a", QString::fromUtf8(action)).bindText(":s", QString::fromUtf8(section));
        st.bind(":e", entity ? QVariant(QString::fromUtf8(entity)) : QVariant());
        st.bind(":id", id);
        st.bind(":d", details ? QVariant(QString::fromUtf8(details)) : QVariant());
        // Each row is one minute later than the one before, with the minute padded to two digits
        // so that the stored texts sort by time. Keep a test below 60 rows, or the minute no
        // longer fits the hour.
        st.bindText(":c", QStringLiteral("2025-03-14 10:%1:00").arg(++m_minute, 2, 10, QLatin1Char('0')));
        st.exec();
    }
    // One display column of the row just written.
    QString last(const char* column) {
        // The row just written is taken to be the one with the largest ID. Both placeholders are
        // filled by a single arg() call, so a percent sign with a digit inside the inserted SQL is
        // not mistaken for a placeholder. NULL comes back as an empty string, so the tests cannot
        // tell the two apart.
        return conn()
            .scalar(QStringLiteral("select %1 from (%2) order by ID desc limit 1")
                        .arg(QLatin1String(column), BuildActionLogDisplaySql()))
            .toString();
    }
    // The minute given to the last row. GoogleTest builds a new fixture object for each test, so
    // every test starts again at 10:01.
    int m_minute = 0;
};

TEST_F(ActionJournalTest, RolesAndActionsReadAsTheirRussianNamesAndUnknownCodesAsStored) {
    // "ADMIN" shows that role codes are matched in any letter case. A code without a translation,
    // like "cashier", is displayed as stored.
    const struct {
        const char* code;
        const char* text;
    } roles[] = {{"admin", "Администратор"}, {"manager", "Управляющий"}, {"seller", "Продавец"},
                 {"purchase", "Закупщик"},   {"production", "Производство"}, {"accountant", "Бухгалтер"},
                 {"ADMIN", "Администратор"}, {"cashier", "cashier"}};
    for (const auto& r : roles) {
        log(r.code, "login", "auth", "anna", 1);
        EXPECT_EQ(last("RoleText"), QString::fromUtf8(r.text)) << r.code;
    }
    log(nullptr, "login", "auth", "anna", 1);
    EXPECT_EQ(last("RoleText"), QString());

    // Unlike roles, action codes are matched exactly: "Login" is not taken for "login" and stays
    // as it is.
    const struct {
        const char* code;
        const char* text;
    } actions[] = {
        {"login", "Вход в программу"},
        {"create_admin", "Создан администратор"},
        {"password_change", "Смена пароля"},
        {"user_create", "Создан пользователь"},
        {"user_password_reset", "Сброшен пароль"},
        {"user_toggle_active", "Изменён доступ"},
        {"sale_create", "Сохранена продажа"},
        {"purchase_create", "Сохранён закуп"},
        {"production_create", "Сохранено производство"},
        {"salary_create", "Выдана зарплата"},
        {"salary_edit", "Изменена зарплата"},
        {"customer_payment_create", "Внесён платёж"},
        {"customer_payment_edit", "Изменён платёж"},
        {"purchase_update", "Изменён закуп"},
        {"sale_update", "Изменена продажа"},
        {"sale_return", "Оформлен возврат"},
        {"return_update", "Изменён возврат"},
        {"writeoff_create", "Создано списание продуктов"},
        {"writeoff_update", "Изменено списание продуктов"},
        {"product_writeoff_create", "Создано списание изделий"},
        {"product_writeoff_update", "Изменено списание изделий"},
        {"product_delete", "Удалена продукция"},
        {"settings_db_path_change", "Изменён путь к базе"},
        {"database_export", "Выполнен экспорт"},
        {"database_import", "Выполнен импорт"},
        {"settings_reset", "Сброшены настройки"},
        {"database_delete_business_data", "Очищены рабочие данные"},
        {"recipe_save", "Сохранён рецепт"},
        {"save", "Сохранена запись"},
        {"delete_attempt", "Попытка удаления"},
        // written at start-up and by the users-mode switch
        {"auto_seed_admin", "Создан администратор (автоматически)"},
        {"auto_login_admin", "Автоматический вход администратора"},
        {"users_disable_all", "Отключён режим пользователей"},
        {"users_enable", "Включён режим пользователей"},
        // written by older versions or not mapped: shown as stored
        {"sale_delete", "sale_delete"},
        {"Login", "Login"},
    };
    for (const auto& a : actions) {
        // Neither object nor ID is given, so the action's text has to come from the code alone.
        log("admin", a.code, "auth", nullptr, QVariant());
        EXPECT_EQ(last("ActionText"), QString::fromUtf8(a.text)) << a.code;
    }
}

TEST_F(ActionJournalTest, SectionsAndObjectsReadAsTheirRussianNames) {
    // For the section "dataset" the caption depends on the object, so qryProducts reads as
    // products and an unknown object leaves the word "dataset" itself. In the section "users" or
    // "auth" the object is a login and is shown unchanged, even when it equals a role code such as
    // "admin".
    const struct {
        const char* section;
        const char* entity;
        const char* sectionText;
        const char* entityText;
    } cases[] = {
        {"dataset", "qryIngredients", "Ингредиенты", "Карточка ингредиента"},
        {"dataset", "qryProducts", "Продукция", "Карточка продукции"},
        {"dataset", "qryEmployees", "Сотрудники", "Карточка сотрудника"},
        {"dataset", "qryCustomers", "Клиенты", "Карточка клиента"},
        {"dataset", "qryRecipeItems", "Рецепты", "Строка рецепта"},
        {"dataset", "qrySomethingElse", "dataset", "qrySomethingElse"},
        {"sale", "Sales", "Продажа", "Продажа"},
        {"purchase", "Purchases", "Закуп", "Закуп"},
        {"production", "ProductionBatches", "Производство", "Партия производства"},
        {"production", "ProductionDocs", "Производство", "Документ производства"},
        {"salary", "SalaryDocs", "Зарплата", "Документ выплаты зарплаты"},
        {"customers", "PaymentDocs", "Клиенты", "Документ оплаты"},
        {"users", "seller1", "Пользователи", "seller1"},
        {"settings", "Backup", "Настройки", "Резервная копия"},
        {"settings", "DatabaseFolder", "Настройки", "Путь к базе"},
        {"settings", "ApplicationSettings", "Настройки", "Настройки программы"},
        {"settings", "Database", "Настройки", "Рабочая база"},
        {"auth", "admin", "Авторизация", "admin"},
        {"products", "RecipeItems", "Продукция", "Рецепт"},
        {"writeoff", "WriteOffDocs", "Списание продуктов", "Документ списания"},
        {"product_writeoff", "WriteOffDocs", "Списание изделий", "Документ списания"},
        {"sale", "ReturnDocs", "Продажа", "Документ возврата"},
        {"sale", "SaleDocs", "Продажа", "Документ продажи"},
        {"purchase", "PurchaseDocs", "Закуп", "Документ закупа"},
        {"settings", "Users", "Настройки", "Пользователи"},
        {"documents", "Batches", "documents", "Batches"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.entity);
        log("admin", "save", c.section, c.entity, 3, "x");
        EXPECT_EQ(last("SectionText"), QString::fromUtf8(c.sectionText));
        EXPECT_EQ(last("EntityText"), QString::fromUtf8(c.entityText));
    }
}

TEST_F(ActionJournalTest, DetailsAreSpelledOutAndTheObjectIdIsEmptyWithoutOne) {
    // Three sources of the text are covered. Known codes such as "role=seller" are translated,
    // with the role in any letter case. Other stored details are shown word for word. Where
    // details are missing, a sentence is made from the action and the object, with the ID in
    // brackets only if there is one; a pair without such a sentence gives empty text.
    const struct {
        const char* action;
        const char* entity;
        QVariant id;
        const char* details;
        const char* expected;
    } cases[] = {
        {"recipe_save", "RecipeItems", 4, "ingredient=12", "ID ингредиента: 12"},
        {"user_create", "seller1", 2, "role=seller", "Назначена роль: Продавец"},
        {"user_create", "boss", 2, "role=ADMIN", "Назначена роль: Администратор"},
        {"user_create", "temp", 2, "role=intern", "Назначена роль: intern"},
        {"sale_create", "SaleDocs", 9, "Продажа ПР-20250314-001 на 90", "Продажа ПР-20250314-001 на 90"},
        {"save", "qryIngredients", 1, nullptr, "Сохранена карточка ингредиента (ID 1)"},
        {"save", "qryProducts", 2, nullptr, "Сохранена карточка продукции (ID 2)"},
        {"save", "qryEmployees", 3, nullptr, "Сохранена карточка сотрудника (ID 3)"},
        {"save", "qryCustomers", 15, nullptr, "Сохранена карточка клиента (ID 15)"},
        {"save", "qryCustomers", QVariant(), nullptr, "Сохранена карточка клиента"},
        {"recipe_save", "RecipeItems", 7, nullptr, "Изменён состав рецепта (ID 7)"},
        {"delete_attempt", "qryIngredients", 5, nullptr, "Попытка удалить карточку ингредиента (ID 5)"},
        {"delete_attempt", "qryProducts", 6, nullptr, "Попытка удалить карточку продукции (ID 6)"},
        {"delete_attempt", "qryEmployees", 7, nullptr, "Попытка удалить карточку сотрудника (ID 7)"},
        {"delete_attempt", "qryCustomers", 8, nullptr, "Попытка удалить карточку клиента (ID 8)"},
        {"delete_attempt", "qryRecipeItems", 9, nullptr, ""},
        {"login", "anna", 1, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.entity);
        log("admin", c.action, "dataset", c.entity, c.id, c.details);
        EXPECT_EQ(last("DetailsText"), QString::fromUtf8(c.expected));
        EXPECT_EQ(last("EntityIDText"), c.id.isNull() ? QString() : c.id.toString());
    }
    EXPECT_EQ(last("LoginText"), QStringLiteral("anna"));
    // There are 17 cases above and each wrote one row, so the last is stamped 10:17. Adding or
    // removing a case changes this time.
    EXPECT_EQ(last("CreatedText"), QStringLiteral("2025-03-14 10:17:00"));
}

TEST_F(ActionJournalTest, JournalTabFiltersByMonthAndTypedTextNewestFirst) {
    log("admin", "sale_create", "sale", "SaleDocs", 1, "Продажа для О'Брайен");
    log("seller", "login", "auth", "seller1", 2);
    log("admin", "save", "dataset", "qryCustomers", 3);
    // Moves the second row into February after it was written, because log() dates every row
    // 2025-03-14. The fixed IDs rely on this test starting with an empty journal.
    conn().exec(QStringLiteral("update ActionLog set CreatedAt = '2025-02-28 23:59:59' where ID = 2"));
    // Newest first means the larger ID first: row 2 now has the earliest date, yet it stays
    // between 3 and 1. In the last case row 2 does contain the typed word in its action's caption
    // but lies in February, so the result is empty: the month and the text must both fit.
    const struct {
        const char* month;
        const char* typed;
        QStringList ids;
    } cases[] = {
        {"", "", {"3", "2", "1"}},
        {"2025-03", "", {"3", "1"}},
        {"2025-02", "", {"2"}},
        {"", "ПРОДАВЕЦ", {"2"}},          // the role's caption, any letter case
        {"", "карточка КЛИЕНТА", {"3"}}, // the object's caption
        {"", "о'брайен", {"1"}},
        {"", "%", {}},
        {"2025-03", "вход", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.month) + " / " + c.typed);
        Dataset ds(conn());
        RunJournalQuery(ds, QString::fromUtf8(c.month), QString::fromUtf8(c.typed));
        EXPECT_EQ(shown(ds, QStringLiteral("ID")), c.ids);
    }
}

/*
 * Turns a date range into money totals, month figures and two breakdowns, then into text lines and
 * a CSV file. BuildPeriodReport runs a table of sum definitions twice per entry, once for the
 * whole range and once per day, and adds the days up into months. PeriodReportLines formats the
 * finished report without touching the database, and ExportReportLines writes whatever lines it is
 * given. The payments table must exist before the sums run, so the build creates it first.
 */
#include "reports/PeriodReport.h"

#include "common/AppError.h"
#include "common/Format.h"
#include "config/uAppConfig.h"
#include "data/Sqlite.h"
#include "platform/Paths.h"

#include <algorithm>

namespace {

// One sum: the summed expression and the rows it runs over. The total and the per-day figures of the
// chart are built from the same pieces, so they always see the same rows.
struct TSumQuery {
    // These pieces are pasted into the SQL text, so they must stay constants; only the two dates
    // are bound as parameters.
    const char* Expr;
    const char* FromWhere;
    // Must use the table alias that FromWhere declares.
    const char* DateColumn;
    // A pointer to member, so one entry fills the same field in the range totals and in a month's
    // sums.
    double TReportSums::*Target;
};

// A cash sale counts under both Cash and Sales, which feed different results: Income and
// ProductMargin. A credit sale reaches Income only through its payments. FIFO cost is dated by the
// sale, not by the purchase of the batch.
const TSumQuery kSums[] = {
    {"s.Qty * s.SalePrice", "from Sales s where s.PayType = 'cash' and s.Dt between :d1 and :d2", "s.Dt",
     &TReportSums::Cash},
    {"cp.Amount", "from CustomerPayments cp where cp.Dt between :d1 and :d2", "cp.Dt",
     &TReportSums::Payments},
    {"pu.Cost", "from Purchases pu where pu.Dt between :d1 and :d2", "pu.Dt", &TReportSums::Purchases},
    {"sa.Amount", "from Salaries sa where sa.Dt between :d1 and :d2", "sa.Dt", &TReportSums::Salaries},
    {"s.Qty * s.SalePrice", "from Sales s where s.Dt between :d1 and :d2", "s.Dt", &TReportSums::Sales},
    {"sc.QtyFromBatch * sc.BatchUnitCost",
     "from SalesCostFIFO sc join Sales s on s.ID = sc.SaleID where s.Dt between :d1 and :d2", "s.Dt",
     &TReportSums::FifoCost},
};

// Without a group by, the query returns one row even for an empty range; coalesce turns its NULL
// sum into 0.
QString totalSql(const TSumQuery& q) {
    return QStringLiteral("select coalesce(sum(%1), 0) %2")
        .arg(QLatin1String(q.Expr), QLatin1String(q.FromWhere));
}

// A day without rows yields no line here, so its month simply keeps what it has.
QString perDaySql(const TSumQuery& q) {
    return QStringLiteral("select %1, coalesce(sum(%2), 0) %3 group by %1")
        .arg(QLatin1String(q.DateColumn), QLatin1String(q.Expr), QLatin1String(q.FromWhere));
}

// Every purchase line and every salary payment of the range; a purchase whose ingredient is gone is
// grouped under an empty name. Salaries are grouped by the employee, not by the name: two employees of
// the same name are two lines.
const char* const kIngredientSql =
    "select i.Name as N, coalesce(sum(pu.Cost), 0) as S from Purchases pu left join Ingredients i on i.ID = "
    "pu.IngredientID where pu.Dt between :d1 and :d2 group by i.Name order by i.Name";
// Payments whose employee is missing all have a NULL e.ID, so they share one line with an empty
// name.
const char* const kEmployeeSql =
    "select e.FullName as N, coalesce(sum(sa.Amount), 0) as S from Salaries sa left join Employees e on e.ID "
    "= "
    "sa.EmployeeID where sa.Dt between :d1 and :d2 group by e.ID order by e.FullName, e.ID";

// A payment sum must work on a file that never had a payment table.
const char* const kPaymentsTableSql =
    "CREATE TABLE IF NOT EXISTS CustomerPayments (ID INTEGER PRIMARY KEY AUTOINCREMENT,CustomerID INTEGER "
    "NOT "
    "NULL,Dt TEXT NOT NULL,Amount REAL NOT NULL,FOREIGN KEY(CustomerID) REFERENCES Customers(ID))";

// Zero-padded, year first, so that text order equals date order: "2024-02-09" sorts before
// "2024-02-10". The between conditions and the month search rely on this.
QString storedDate(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

void bindRange(db::Statement& st, const QString& d1, const QString& d2) {
    st.bindText(":d1", d1).bindText(":d2", d2);
}

// Reads columns by position: the name must come first and the sum second in the SELECT.
std::vector<TReportLine> breakdown(db::Connection& conn, const char* sql, const QString& d1,
                                   const QString& d2) {
    std::vector<TReportLine> lines;
    db::Statement st(conn, QString::fromLatin1(sql));
    bindRange(st, d1, d2);
    while (st.next())
        lines.push_back({st.isNull(0) ? QString() : st.getText(0), st.getDouble(1)});
    return lines;
}

QString money(double v) {
    return Fmt::formatFloat(v, QStringLiteral("0.00"));
}

} // namespace

QString ReversedRangeWarning() {
    return QStringLiteral("Дата \"по\" должна быть не раньше даты \"с\".");
}

// The table creation is not in the list, so the payments queries need a database that already has
// CustomerPayments.
QStringList PeriodReportStatements() {
    QStringList all;
    for (const TSumQuery& q : kSums)
        all << totalSql(q) << perDaySql(q);
    all << QString::fromLatin1(kIngredientSql) << QString::fromLatin1(kEmployeeSql);
    return all;
}

TPeriodReport BuildPeriodReport(db::Connection& conn, const QDate& from, const QDate& to) {
    TPeriodReport r;
    r.From = from;
    r.To = to;
    const QString d1 = storedDate(from), d2 = storedDate(to);
    // Must precede the sums, because a SELECT on a missing table fails.
    conn.exec(QString::fromLatin1(kPaymentsTableSql));

    // Starts on the 1st, not on the from date: stepping from 31 January would land on 29 February
    // and miss a range ending on 5 February.
    for (QDate m(from.year(), from.month(), 1); m <= to; m = m.addMonths(1))
        r.Months.push_back({m, {}});
    // A row belongs to the last month whose "yyyy-mm" does not sort after its date text.
    QStringList starts;
    // Ascending like Months and with the same indexes, as the binary search below needs.
    for (const TReportMonth& m : r.Months)
        starts << m.Month.toString(QStringLiteral("yyyy-MM"));

    for (const TSumQuery& q : kSums) {
        {
            db::Statement st(conn, totalSql(q));
            bindRange(st, d1, d2);
            if (st.next() && !st.isNull(0))
                r.Sums.*q.Target = st.getDouble(0);
        }
        db::Statement st(conn, perDaySql(q));
        bindRange(st, d1, d2);
        while (st.next()) {
            const QString day = st.getText(0);
            // Finds the first month text greater than the day. With starts "2024-01" and
            // "2024-02", day "2024-01-15" gives index 1, so month 0; "2024-02-01" sorts after its
            // own prefix "2024-02", gives the end, so month 1.
            const auto after = std::upper_bound(starts.cbegin(), starts.cend(), day,
                                                [](const QString& a, const QString& b) { return a < b; });
            const qsizetype i = std::max<qsizetype>(0, (after - starts.cbegin()) - 1);
            // Adds rather than assigns, since many days share a month. The check covers an empty
            // month list.
            if (i < qsizetype(r.Months.size()))
                r.Months[size_t(i)].Sums.*q.Target += st.getDouble(1);
        }
    }
    r.Ingredients = breakdown(conn, kIngredientSql, d1, d2);
    r.Employees = breakdown(conn, kEmployeeSql, d1, d2);
    return r;
}

// Totals come from the unformatted sums, not from the printed amounts.
QStringList PeriodReportLines(const TPeriodReport& report) {
    const TReportSums& s = report.Sums;
    QStringList lines;
    lines << QStringLiteral("Период: ") + storedDate(report.From) + QStringLiteral(" .. ") +
                 storedDate(report.To)
          << QString() << QStringLiteral("Доход от реализации: ") + money(s.Income())
          << QStringLiteral("  - наличные: ") + money(s.Cash)
          << QStringLiteral("  - оплата долгов: ") + money(s.Payments) << QString()
          << QStringLiteral("Общий расход: ") + money(s.Expense())
          << QStringLiteral("  - закуп: ") + money(s.Purchases)
          << QStringLiteral("  - зарплата: ") + money(s.Salaries) << QString()
          << QStringLiteral("Чистая прибыль: ") + money(s.Profit())
          << QStringLiteral("Чистый доход по проданным изделиям: ") + money(s.ProductMargin()) << QString()
          << QStringLiteral("Расход по ингредиентам:");
    for (const TReportLine& l : report.Ingredients)
        lines << QStringLiteral("  - ") + l.Name + QStringLiteral(": ") + money(l.Sum);
    lines << QString() << QStringLiteral("Расход на зарплату по сотрудникам:");
    for (const TReportLine& l : report.Employees)
        lines << QStringLiteral("  - ") + l.Name + QStringLiteral(": ") + money(l.Sum);
    return lines;
}

// The name is precise to the second, so two exports within one second share a file.
QString ReportExportFileName(const QDateTime& at) {
    return QStringLiteral("report_") + at.toString(QStringLiteral("yyyyMMdd_HHmmss")) +
           QStringLiteral(".csv");
}

// The byte order mark must come first for readers to recognise the text as UTF-8.
QByteArray ReportCsvBytes(const QStringList& lines) {
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += QStringLiteral("Строка").toUtf8() + "\r\n";
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

// The folder has to exist before the file is written; either failure ends in an exception, so a
// returned path means the write succeeded.
QString ExportReportLines(const QStringList& lines, const QDateTime& at) {
    const QString folder = GetExportsFolder();
    QString error;
    if (!platform::createFolder(folder, &error))
        throw AppError(error);
    const QString path = platform::joinPath(folder, ReportExportFileName(at));
    if (!platform::writeFile(path, ReportCsvBytes(lines), &error))
        throw AppError(error);
    return path;
}

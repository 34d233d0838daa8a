#pragma once
// The period report without its window: the money sums of a date range, the memo lines, the month
// figures of the chart and the CSV export. Reads the database only.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace db {
class Connection;
}

// The six sums of a range; every row dated from d1 to d2 as stored text, both ends included.
struct TReportSums {
    double Cash = 0;      // cash sales
    double Payments = 0;  // customer payments
    double Purchases = 0; // purchase costs
    double Salaries = 0;  // salary payments
    double Sales = 0;     // every sale, cash or credit
    double FifoCost = 0;  // FIFO cost of the sales in the range

    double Income() const { return Cash + Payments; }
    double Expense() const { return Purchases + Salaries; }
    double Profit() const { return Income() - Expense(); }
    double ProductMargin() const { return Sales - FifoCost; }
};

struct TReportLine {
    QString Name; // empty when the ingredient or employee no longer exists
    double Sum = 0;
};

// One month of the range for the chart: the same sums over the rows of that month.
struct TReportMonth {
    QDate Month; // the first day of the month
    TReportSums Sums;
};

struct TPeriodReport {
    QDate From, To;
    TReportSums Sums;
    std::vector<TReportLine> Ingredients; // purchases per ingredient, by name
    std::vector<TReportLine> Employees;   // salaries per employee, by name
    std::vector<TReportMonth> Months;     // every month from From's to To's, in order
};

// The warning for a range whose start is later than its end.
QString ReversedRangeWarning();

// Computes the report of a range. The range must not be reversed (the caller warns first).
// Each row of the range falls into exactly one month: the latest month whose "yyyy-mm" text is not
// greater than the row's stored date, so the months always add up to the totals.
TPeriodReport BuildPeriodReport(db::Connection& conn, const QDate& from, const QDate& to);

// Every SELECT the report runs (the sums, their per-day forms for the chart, the two breakdowns), each
// with the parameters :d1 and :d2; for checking how the database answers them.
QStringList PeriodReportStatements();

// The memo lines: amounts with two decimals and the program's decimal separator.
QStringList PeriodReportLines(const TPeriodReport& report);

// "report_yyyymmdd_hhnnss.csv" for a moment of local time.
QString ReportExportFileName(const QDateTime& at);
// A one-column file: "Строка", then each line unchanged; CR LF after every line; UTF-8 with a BOM.
QByteArray ReportCsvBytes(const QStringList& lines);
// Writes the lines into the exports folder (created when missing), replacing a file of the same name,
// and returns the file's full path. Throws AppError with the reason when the file cannot be written.
QString ExportReportLines(const QStringList& lines, const QDateTime& at);

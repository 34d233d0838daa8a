#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace db {
class Connection;
}
class TDataModule1;

// ORDER BY expressions that sort Cyrillic names regardless of the case of their first letter
// (SQLite's own lower() folds Latin letters only).
QString FirstLetterLowerSql(const QString& column);
// Also folds a first character that is not a Cyrillic capital through lower().
QString FirstLetterFoldSql(const QString& column);

// ---- Document numbers ----

enum class DocKind {
    Purchase,
    Production,
    Sale,
    Return,
    IngredientWriteOff,
    ProductWriteOff,
    CustomerPayment,
    SalaryPayment,
};

// "ЗК-", "ПВ-", "ПР-", "ВЗ-", "СП-", "СИ-", "ПЛ-", "ЗП-".
QString DocPrefix(DocKind kind);
// Header table of the kind; both write-off kinds share "WriteOffDocs".
QString DocHeaderTable(DocKind kind);

// prefix + yyyymmdd + "-" + (documents of the kind whose number carries that date + 1), at least three
// digits. Counted on the given connection before the save transaction starts.
QString NextDocNo(db::Connection& conn, DocKind kind, const QDate& docDate);

// ---- Numbers ----

// A number typed with "," or "." as the decimal separator. Blank text, letters, grouping blanks and a
// second separator ("1 000", "1.000,5", "2,5.1") fail and leave value untouched, and so does a magnitude
// that reaches kMaxDecimal once rounded to kopecks ("3E306", "9999999999999,999"): no shop counts that
// much, a sum of such numbers would no longer be exact to the kopeck, or not even finite, and the editing
// text of a number just below the limit would show the limit itself and no longer read back.
constexpr double kMaxDecimal = 1e13;
bool TryParseDecimal(const QString& text, double& value);
std::optional<double> TryParseDecimal(const QString& text);

// Money to two decimals, halves away from zero: x / 0.01 ± 0.5 truncated, times 0.01. A result below
// 0.005 in magnitude is exactly 0, so no "-0" or dust is ever stored.
double RoundMoney(double value);

// "0.##": what grids, totals and log texts show.
QString DisplayNumber(double value);
// Text of a cell the user may edit and the program reads back: the full value (up to 15 significant
// digits), so a loaded 2.125 or a price of 0.085 survives a save unchanged.
QString EditNumberText(double value);

// ---- Dates and stamps ----

// A stored DocDate: ISO date or date-time, else "yyyy?mm?dd…" by position, else the default.
QDate ParseStoredDate(const QString& text, const QDate& defaultDate);
// "yyyy-mm-dd" as DocDate and the Dt columns store it.
QString StoredDateText(const QDate& date);
// "dd.mm.yyyy" as action-log texts show it.
QString LogDateText(const QDate& date);
// Local time "yyyy-mm-ddThh:nn:ss" from the program's clock.
QString LocalDocStamp();

// CreatedBy / UpdatedBy: the signed-in user's login, or CurrentUserName() when the login is empty.
QString DocAuthor();

// ---- Catalog item names in document lines ----

// "Мука" + "кг" → "Мука (кг)"; a name that already ends in " (кг)" keeps a single one.
QString NameWithUnit(const QString& name, const QString& unit);
// Trimmed, cut before a "(" that is not the first character, lower-cased.
QString NameLookupKey(const QString& text);

struct CatalogItemRef {
    qint64 ID = 0;
    QString Name;
    QString Unit; // empty where the grid shows bare names (products)
};

// The item a grid cell names. A still-valid picked ID wins (the cell shows that item's name or display
// text). Otherwise the typed text is matched against the full names, first exactly, then ignoring case,
// then against the display texts ignoring case; the cut lookup key is only a fallback, and only when it
// names exactly one item. Two items behind one text mean "not found".
std::optional<qint64> ResolveItemName(const QString& typed, const std::vector<CatalogItemRef>& items,
                                      qint64 pickedId = 0);

// ---- Saving ----

// First step of every save: a row still being edited in the catalogs the document reads is posted, so
// the document sees it; a pending row of any other catalog is left alone (a half-typed product must not
// stop a purchase). A post its rules stop silently stops the save too (SilentStop).
enum CatalogEdit : unsigned {
    CatalogIngredients = 1,
    CatalogProducts = 2,
    CatalogCustomers = 4,
};
void PostPendingCatalogEdits(TDataModule1& dm, unsigned catalogs);

// Runs the writes of one save in one transaction on conn: committed when they return, rolled back and
// rethrown when they throw.
void RunSaveTransaction(db::Connection& conn, const std::function<void()>& writes);

// The steps after the commit (action log, dataset refresh). The document is stored
// by then, so a failing step is written to the error log and reported, never rethrown.
class AfterCommit {
public:
    explicit AfterCommit(QString docNo) : m_docNo(std::move(docNo)) {}
    // Runs one step; a failure is kept and the next steps still run.
    void run(const std::function<void()>& step);
    bool failed() const { return !m_failures.isEmpty(); }
    const QStringList& failures() const { return m_failures; }
    // "Документ … сохранён, но после сохранения произошла ошибка: …"; empty when nothing failed.
    QString failureMessage() const;
    // ShowInfo(savedText) when every step went well, else ShowWarning(failureMessage()).
    void report(const QString& savedText) const;

private:
    QString m_docNo;
    QStringList m_failures;
};

QString SavedThenFailedMessage(const QString& docNo, const QString& failure);

#pragma once
// What the history window reads and how it reads it, without the window: the tabs with their statements,
// filters and columns, the month list, the open rule per tab and the journal's Russian display.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class Dataset;
namespace db {
class Connection;
}

namespace history {

// In tab order; the seven document tabs come first.
enum class THistoryTab { Sales, Returns, Production, Purchases, WriteOffs, Salaries, DebtPay, ActionLog };
constexpr int kHistoryTabCount = 8;
constexpr int kDocumentTabCount = 7;

struct THistoryColumn {
    QString Field;
    QString Caption;
    int Width;    // before fitting
    int Weight;   // share of the grid's width
    int MinWidth; // never narrower
};

struct THistoryTabInfo {
    THistoryTab Tab;
    QString Caption;  // "Продажи"
    QString Suffix;   // "Sales": TabSales, GridSales, QSales, DSSales
    QStringList FilterFields; // document tabs: the fields the filter text is looked for in
    std::vector<THistoryColumn> Columns;
};
const std::vector<THistoryTabInfo>& HistoryTabs();
const THistoryTabInfo& HistoryTabInfo(THistoryTab tab);
inline bool IsDocumentTab(THistoryTab tab) { return int(tab) < kDocumentTabCount; }

// "Все месяцы", then the 49 months from 24 before the month of today to 24 after it, as "yyyy-mm".
QString AllMonthsCaption();
QStringList HistoryMonthList(const QDate& today);
// The item of today's month in that list.
constexpr int kCurrentMonthItem = 25;

// A month "yyyy-mm" as a range of stored texts: every text that begins with the month is >= From and
// < To, and no other text is. The month lines keep their substr() test; the range lets an index find the
// rows. Empty texts for an empty month.
struct TMonthRange {
    QString From;
    QString To;
};
TMonthRange MonthTextRange(const QString& month);

// The statement of a document tab, one line per line of text; the month lines (bind :m, :mfrom, :mto)
// only when monthFiltered.
QString HistoryTabSql(THistoryTab tab, bool monthFiltered);
// Binds the month of a tab statement (nothing for an empty month).
void BindHistoryMonth(Dataset& ds, const QString& month);

// The journal's SELECT: every stored code turned into its Russian caption, an unknown code as it is.
QString BuildActionLogDisplaySql();
// The journal tab's statement: the display SELECT, the month lines (bind :lm, :lmfrom, :lmto) and the
// text filter (bind :lf, the typed text itself) when asked for, newest first.
QString ActionLogTabSql(bool monthFiltered, bool textFiltered);
void BindActionLogFilters(Dataset& ds, const QString& month, const QString& text);

// The SQL function the journal's text filter uses: HistoryHasText(value, text) is 1 when value contains
// text in any letter case (Cyrillic too), no character of text being special; 0 for NULL. Registered on
// the connection (again after it was reopened; registering twice is harmless).
void RegisterHistoryFunctions(db::Connection& conn);

// Text in single quotes with its quotes doubled.
QString SqlLiteral(const QString& text);

// The filter of a document tab on its fetched rows: rows where one of the tab's fields contains the
// trimmed text, any letter case, every character as itself. No filter for an empty text or no rows.
void ApplyHistoryFilter(Dataset& ds, THistoryTab tab, const QString& typed);

// Runs a document tab's query for the month (empty: every month) and filters its rows by the typed text;
// the dataset stays closed when the statement fails. The views see one reset.
void RunDocumentTabQuery(Dataset& ds, THistoryTab tab, const QString& month, const QString& typed);
// Runs the journal's query for the month and the typed text.
void RunJournalQuery(Dataset& ds, const QString& month, const QString& typed);

// Which view a row opens.
enum class THistoryView {
    None,
    Sale,
    Return,
    Production,
    Purchase,
    WriteOff,
    LegacyIngredientWriteOff,
    LegacyProductWriteOff,
    Salary,
    Payment
};
struct THistoryOpenTarget {
    THistoryView View = THistoryView::None;
    qint64 DocID = 0;    // the document (or, for the legacy write-offs, the older record)
    qint64 LegacyID = 0; // the older record, for views that take both
};
// keyOf gives a key column of the current row, 0 for NULL.
THistoryOpenTarget HistoryOpenTarget(THistoryTab tab, const std::function<qint64(const QString&)>& keyOf);

} // namespace history

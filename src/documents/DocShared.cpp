/*
 * Holds the rules that document saves share: SQL for sorting names, numbering, parsing and
 * rounding of amounts, stored dates, matching of typed item names, and the frame of a save. A save
 * posts pending catalog edits first, takes its number, runs its writes inside RunSaveTransaction
 * and then passes the remaining steps to AfterCommit. Before the commit a failure travels to the
 * caller as an exception; after it, failures are collected as text, because the document is
 * already stored.
 */
#include "documents/DocShared.h"

#include "access/uAuth.h"
#include "common/AppError.h"
#include "common/AppMessages.h"
#include "common/Clock.h"
#include "common/Format.h"
#include "data/Sqlite.h"
#include "data/uDM.h"
#include "data/uErrorLog.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

namespace {
// Yields one " when 'А' then 'а'" branch per capital. The caller supplies the "case" before it and
// the "else … end" after it.
QString cyrillicCapitalCases() {
    static const QString capitals = QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
    QString out;
    for (const QChar c : capitals)
        out += QStringLiteral(" when '%1' then '%2'").arg(c, c.toLower());
    return out;
}
} // namespace

// Lowers just the first character and appends the rest unchanged, so "Мука" sorts as "мука" and
// "МУКА" as "мУКА". The column text goes into the SQL as it stands, so it must be a column name or
// expression, not a value.
QString FirstLetterLowerSql(const QString& column) {
    return QStringLiteral("case substr(") + column + QStringLiteral(", 1, 1)") + cyrillicCapitalCases() +
           QStringLiteral(" else substr(") + column + QStringLiteral(", 1, 1) end || substr(") + column +
           QStringLiteral(", 2)");
}

QString FirstLetterFoldSql(const QString& column) {
    return QStringLiteral("(case substr(") + column + QStringLiteral(", 1, 1)") + cyrillicCapitalCases() +
           QStringLiteral(" else lower(substr(") + column + QStringLiteral(", 1, 1)) end) || substr(") +
           column + QStringLiteral(", 2)");
}

// ---- Document numbers ----

namespace {
struct DocKindInfo {
    DocKind kind;
    const char16_t* prefix;
    const char* table;
};
// Each DocKind needs a row here, or infoOf throws. The two write-off kinds share a table, so their
// prefixes must stay different: the prefix is what keeps their numbers apart when NextDocNo
// counts.
const DocKindInfo kDocKinds[] = {
    {DocKind::Purchase, u"ЗК-", "PurchaseDocs"},
    {DocKind::Production, u"ПВ-", "ProductionDocs"},
    {DocKind::Sale, u"ПР-", "SaleDocs"},
    {DocKind::Return, u"ВЗ-", "ReturnDocs"},
    {DocKind::IngredientWriteOff, u"СП-", "WriteOffDocs"},
    {DocKind::ProductWriteOff, u"СИ-", "WriteOffDocs"},
    {DocKind::CustomerPayment, u"ПЛ-", "PaymentDocs"},
    {DocKind::SalaryPayment, u"ЗП-", "SalaryDocs"},
};
const DocKindInfo& infoOf(DocKind kind) {
    for (const DocKindInfo& i : kDocKinds)
        if (i.kind == kind)
            return i;
    throw AppError(QStringLiteral("Неизвестный вид документа."));
}
} // namespace

QString DocPrefix(DocKind kind) {
    return QString::fromUtf16(infoOf(kind).prefix);
}

QString DocHeaderTable(DocKind kind) {
    return QString::fromLatin1(infoOf(kind).table);
}

// With two sales already numbered for 5 March 2024 the stem is "ПР-20240305-", the count is 2 and
// the result is "ПР-20240305-003". The padding is a minimum width, so a count of 999 gives the
// suffix "1000".
QString NextDocNo(db::Connection& conn, DocKind kind, const QDate& docDate) {
    const QString stem = DocPrefix(kind) + docDate.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-');
    // The range names the same rows as the LIKE (the stem has no letter LIKE folds) and lets the count
    // walk the number's unique index instead of every header of the table.
    QString stemEnd = stem;
    // '.' directly follows '-' in character order, so replacing the final '-' gives the smallest
    // text above every number that begins with the stem.
    stemEnd[stemEnd.size() - 1] = QLatin1Char('.');
    db::Statement st(conn,
                     QStringLiteral("select count(*) as Cnt from ") + DocHeaderTable(kind) +
                         QStringLiteral(" where DocNo like :prefix and DocNo >= :stem and DocNo < :stemend"));
    st.bindText(":prefix", stem + QLatin1Char('%')).bindText(":stem", stem).bindText(":stemend", stemEnd);
    const qint64 count = st.next() ? st.getInt(0) : 0;
    return stem + QStringLiteral("%1").arg(count + 1, 3, 10, QLatin1Char('0'));
}

// ---- Numbers ----

bool TryParseDecimal(const QString& text, double& value) {
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // Both separators mean the decimal point; what remains must be one plain number.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!plain.match(t).hasMatch())
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // The margin is half a kopeck: a value from about 9999999999999.995 would round up to the
    // limit itself, so it is refused here.
    if (!ok || !std::isfinite(v) || std::fabs(v) >= kMaxDecimal - 0.005)
        return false;
    value = v;
    return true;
}

std::optional<double> TryParseDecimal(const QString& text) {
    double v = 0;
    if (!TryParseDecimal(text, v))
        return std::nullopt;
    return v;
}

double RoundMoney(double value) {
    // The half takes the sign of the value because trunc cuts toward zero: 12.346 becomes 1235.1,
    // then 1235, then 12.35, and -12.346 mirrors it to -12.35.
    const double cents = std::trunc(value / 0.01 + (value < 0 ? -0.5 : 0.5));
    const double result = cents * 0.01;
    // For -0.004 the sum is -0.9, which truncates to negative zero; this turns it into plain 0.
    return std::fabs(result) < 0.005 ? 0.0 : result;
}

QString DisplayNumber(double value) {
    return Fmt::formatFloat(value, QStringLiteral("0.##"));
}

QString EditNumberText(double value) {
    return Fmt::formatGeneral(value);
}

// ---- Dates and stamps ----

QDate ParseStoredDate(const QString& text, const QDate& defaultDate) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return defaultDate;
    const QDate d = QDate::fromString(t, Qt::ISODate);
    if (d.isValid())
        return d;
    const QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    if (dt.isValid())
        return dt.toLocalTime().date();
    // Last attempt, by position: the characters between the parts are not looked at, so "2024 03
    // 05" still gives 5 March 2024. An impossible date such as 31 February falls through to the
    // default.
    if (t.size() >= 10) {
        // -1 marks a part that is not all digits. toInt alone would also accept a sign, as in
        // "+5".
        auto number = [&](int from, int len) {
            const QString part = t.mid(from, len);
            for (const QChar c : part)
                if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                    return -1;
            return part.toInt();
        };
        const int y = number(0, 4), m = number(5, 2), day = number(8, 2);
        if (y >= 0 && m >= 0 && day >= 0 && QDate::isValid(y, m, day))
            return QDate(y, m, day);
    }
    return defaultDate;
}

QString StoredDateText(const QDate& date) {
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString LogDateText(const QDate& date) {
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString LocalDocStamp() {
    return Clock::now().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

QString DocAuthor() {
    const QString login = GetCurrentUser().Login;
    return login.isEmpty() ? CurrentUserName() : login;
}

// ---- Catalog item names in document lines ----

QString NameWithUnit(const QString& name, const QString& unit) {
    QString n = name.trimmed();
    const QString u = unit.trimmed();
    if (u.isEmpty())
        return n;
    const QString suffix = QStringLiteral(" (") + u + QLatin1Char(')');
    // Repeated units are stripped one by one, so "Мука (КГ) (кг)" with "кг" ends as "Мука (кг)".
    // The suffix starts with a blank, so "Мука(кг)" is not recognised and gets a second unit.
    while (n.endsWith(suffix, Qt::CaseInsensitive))
        n = n.left(n.size() - suffix.size()).trimmed();
    return n + suffix;
}

QString NameLookupKey(const QString& text) {
    QString t = text.trimmed();
    const int paren = t.indexOf(QLatin1Char('('));
    // A name that starts with "(" stays whole; cutting it would leave an empty key, which would
    // make all such names look alike.
    if (paren > 0)
        t = t.left(paren).trimmed();
    return t.toLower();
}

std::optional<qint64> ResolveItemName(const QString& typed, const std::vector<CatalogItemRef>& items,
                                      qint64 pickedId) {
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    auto displayOf = [](const CatalogItemRef& i) { return NameWithUnit(i.Name, i.Unit); };

    // A picked (or loaded) row names that one item: when the item is gone or no longer carries the
    // row's text, the row is not found until it is picked anew, never quietly another item.
    if (pickedId > 0) {
        for (const CatalogItemRef& i : items)
            if (i.ID == pickedId && (i.Name.trimmed().compare(t, Qt::CaseInsensitive) == 0 ||
                                     displayOf(i).compare(t, Qt::CaseInsensitive) == 0))
                return i.ID;
        return std::nullopt;
    }

    // Each pass decides as soon as it matches anything: one item is the answer, two mean "not found".
    enum class Outcome { None, One, Several };
    // Runs one rule over the whole list. Entries that repeat the ID already found count as the
    // same item, so a duplicated row doesn't make the name ambiguous; id is meaningful only with
    // Outcome::One.
    auto pass = [&](const std::function<bool(const CatalogItemRef&)>& match, qint64& id) {
        Outcome outcome = Outcome::None;
        for (const CatalogItemRef& i : items) {
            if (!match(i) || (outcome == Outcome::One && id == i.ID))
                continue;
            if (outcome == Outcome::One)
                return Outcome::Several;
            outcome = Outcome::One;
            id = i.ID;
        }
        return outcome;
    };
    const QString key = NameLookupKey(t);
    // Ordered from strict to loose, and the order decides the result. With items "Мука" and
    // "мука", typing "Мука" finds one in the first pass, while "МУКА" matches both in the second
    // and is not found. The last pass lets "Мука (мешок)" find a lone "Мука", since both reduce to
    // the key "мука".
    const std::function<bool(const CatalogItemRef&)> passes[] = {
        [&](const CatalogItemRef& i) { return i.Name.trimmed() == t; },
        [&](const CatalogItemRef& i) { return i.Name.trimmed().compare(t, Qt::CaseInsensitive) == 0; },
        [&](const CatalogItemRef& i) { return displayOf(i).compare(t, Qt::CaseInsensitive) == 0; },
        [&](const CatalogItemRef& i) {
            return NameLookupKey(i.Name) == key || NameLookupKey(displayOf(i)) == key;
        },
    };
    for (const auto& match : passes) {
        qint64 id = 0;
        switch (pass(match, id)) {
        case Outcome::One:
            return id;
        case Outcome::Several:
            return std::nullopt;
        case Outcome::None:
            break;
        }
    }
    return std::nullopt;
}

// ---- Saving ----

void PostPendingCatalogEdits(TDataModule1& dm, unsigned catalogs) {
    // Products first: posting an ingredient reopens qryProducts, which would drop a pending product row.
    const std::pair<CatalogEdit, Dataset*> order[] = {
        {CatalogProducts, &dm.qryProducts},
        {CatalogCustomers, &dm.qryCustomers},
        {CatalogIngredients, &dm.qryIngredients},
    };
    // The flags are bits and may be combined. The first refused post throws, so catalogs later in
    // the order are not posted, while those already posted stay so.
    for (const auto& [flag, ds] : order)
        if ((catalogs & flag) && ds->isEditing() && !ds->post())
            throw SilentStop();
}

// The writes must go through this same connection, otherwise they fall outside the transaction. An
// exception from them skips the commit.
void RunSaveTransaction(db::Connection& conn, const std::function<void()>& writes) {
    db::Transaction tr(conn);
    writes();
    tr.commit();
}

// Logging comes before the failure is kept, and neither log function raises, so a failing log
// cannot hide the failure from the user.
void AfterCommit::run(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        LogError(&e, QStringLiteral("После сохранения документа ") + m_docNo);
        m_failures << exceptionMessage(e);
    } catch (...) {
        LogErrorText(QStringLiteral("Unknown"), QStringLiteral("Unknown exception"),
                     QStringLiteral("После сохранения документа ") + m_docNo);
        m_failures << QStringLiteral("Неизвестная ошибка.");
    }
}

QString AfterCommit::failureMessage() const {
    return failed() ? SavedThenFailedMessage(m_docNo, m_failures.join(QStringLiteral("\r\n"))) : QString();
}

void AfterCommit::report(const QString& savedText) const {
    if (failed())
        ShowWarning(failureMessage());
    else
        ShowInfo(savedText);
}

QString SavedThenFailedMessage(const QString& docNo, const QString& failure) {
    // Both values go in with one arg call: a "%1" or "%2" inside the failure text is then left as
    // it is. Chained calls would replace it.
    return QStringLiteral("Документ %1 сохранён, но после сохранения произошла ошибка: %2")
        .arg(docNo, failure);
}

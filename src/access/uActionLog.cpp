/*
 * Records user actions in the ActionLog table and builds the display and audit texts that go with
 * them. EnsureActionLogTable has to bring the table up to date first, because LogAction names the
 * OldValue and NewValue columns in its insert and swallows the error if they are absent. The text
 * helpers touch no database and turn codes or field values into Russian wording.
 */
#include "access/uActionLog.h"

#include "access/uAuth.h"
#include "common/Clock.h"
#include "common/Format.h"
#include "data/Schema.h"
#include "data/Sqlite.h"

void LogAction(db::Connection* conn, const QString& actionType, const QString& section,
               const QString& entityName, qint64 entityId, const QString& details, const QString& oldValue,
               const QString& newValue) {
    // A null or closed connection means no row and no error, so callers need not check it first.
    if (!conn || !conn->isOpen())
        return;
    try {
        const TAuthUser user = GetCurrentUser();
        db::Statement st(
            *conn, QStringLiteral("insert into ActionLog(UserID, Login, RoleCode, ActionType, Section, "
                                  "EntityName, EntityID, Details, OldValue, NewValue, CreatedAt) values "
                                  "(:uid, :login, :role, :action, :section, :entity, :entityid, :details, "
                                  ":oldvalue, :newvalue, :created)"));
        // An ID of 0 or below is stored as NULL, so the row does not point at a user that does not
        // exist.
        if (user.ID > 0)
            st.bindInt(":uid", user.ID);
        else
            st.bindNull(":uid");
        st.bindText(":login", user.Login);
        st.bindText(":role", user.RoleCode);
        st.bindText(":action", actionType);
        st.bindText(":section", section);
        st.bindText(":entity", entityName);
        // Pass 0 for an action that concerns no single record; it is stored as NULL too.
        if (entityId > 0)
            st.bindInt(":entityid", entityId);
        else
            st.bindNull(":entityid");
        st.bindText(":details", details);
        st.bindText(":oldvalue", oldValue);
        st.bindText(":newvalue", newValue);
        // Takes the program's clock, not SQLite's 'now', so a shifted clock also dates the log.
        // The fixed-width format makes text order equal time order.
        st.bindText(":created", Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        st.exec();
    } catch (...) {
        // The log never stops the caller's work.
    }
}

// Unlike LogAction, catches nothing: an exception from a failed statement reaches the caller.
void EnsureActionLogTable(db::Connection* conn) {
    if (!conn)
        return;
    conn->exec(Schema::actionLogTable());
    for (const char* column : {"OldValue", "NewValue"}) {
        const QString name = QString::fromLatin1(column);
        // SQLite reports an error when an added column already exists, so each one is looked up
        // first and repeated runs skip it.
        if (conn->isOpen() && !Schema::columnExists(*conn, QStringLiteral("ActionLog"), name))
            conn->exec(QStringLiteral("ALTER TABLE ActionLog ADD COLUMN ") + name + QStringLiteral(" TEXT"));
    }
    // Indexes come last, once the table and its added columns are in place.
    for (const QString& sql : Schema::actionLogIndexes())
        conn->exec(sql);
}

// Matches without regard to case; a code not in the list comes back unchanged, so a new role shows
// its raw code until it is added here.
QString RoleDisplayName(const QString& code) {
    static const std::pair<const char*, const char*> names[] = {
        {"admin", "Администратор"}, {"manager", "Управляющий"},     {"seller", "Продавец"},
        {"purchase", "Закупщик"},   {"production", "Производство"}, {"accountant", "Бухгалтер"}};
    for (const auto& [c, n] : names)
        if (code.compare(QLatin1String(c), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(n);
    return code;
}

QString PayTypeDisplayName(const QString& code) {
    static const std::pair<const char*, const char*> names[] = {
        {"cash", "наличные"}, {"credit", "долг"}, {"free", "бесплатно"}};
    for (const auto& [c, n] : names)
        if (code.compare(QLatin1String(c), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(n);
    return code;
}

// Null gives an empty text. Numbers go through a mask with at most four decimals, so 2.50 is
// written without its last zero.
QString AuditFieldText(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    return Fmt::isNumeric(value) ? Fmt::formatFloat(value.toDouble(), QStringLiteral("0.####"))
                                 : value.toString();
}

// Calls `value` once per listed field, so the caller decides which state of the record is
// described. For qryCustomers with name Анна, no phone and balance 0 the result is "Имя: Анна;
// телефон: ; баланс: 0". Dataset names match exactly, and an unlisted one gives an empty text.
QString CatalogAuditText(const QString& datasetName, const std::function<QVariant(const QString&)>& value) {
    struct Part {
        const char* label;
        const char* field;
    };
    // Separators belong to the labels, so the first part of each list must stay without the
    // leading "; ".
    static const std::pair<const char*, std::vector<Part>> texts[] = {
        {"qryIngredients",
         {{"Наименование: ", "Name"},
          {"; ед.: ", "BaseUnit"},
          {"; остаток: ", "StockInBase"},
          {"; цена: ", "LastPurchasePrice"}}},
        {"qryProducts",
         {{"Наименование: ", "Name"},
          {"; ед.: ", "BaseUnit"},
          {"; остаток: ", "Stock"},
          {"; цена продажи: ", "SalePrice"}}},
        {"qryCustomers", {{"Имя: ", "Name"}, {"; телефон: ", "Phone"}, {"; баланс: ", "Balance"}}},
        {"qryEmployees", {{"Сотрудник: ", "FullName"}, {"; комментарий: ", "Comment"}}},
    };
    for (const auto& [name, parts] : texts) {
        if (datasetName != QLatin1String(name))
            continue;
        QString text;
        for (const Part& p : parts)
            text += QString::fromUtf8(p.label) + AuditFieldText(value(QString::fromLatin1(p.field)));
        return text;
    }
    return {};
}

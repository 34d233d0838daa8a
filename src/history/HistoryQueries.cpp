/*
 * Builds the SQL of the history tabs, runs it on a Dataset and tells which view a chosen row
 * opens. RunDocumentTabQuery takes a document tab's text from HistoryTabSql, binds the month,
 * opens the dataset and then filters the loaded rows, while RunJournalQuery puts the typed text
 * into the SQL itself through the HistoryHasText function. An empty month or text means no filter,
 * and the same emptiness test must decide both the SQL and the binding, or parameters and text
 * part ways. Column aliases in the SQL are the shared link: the tab table, the filter fields and
 * HistoryOpenTarget name them as plain strings, so renaming one means changing it in each place.
 */
#include "history/HistoryQueries.h"

#include "data/Dataset.h"
#include "data/Sqlite.h"

#include <sqlite3.h>

namespace history {

namespace {

// Captions are Cyrillic literals, hence fromUtf8. The field must equal an alias in the tab's SQL.
THistoryColumn col(const char* field, const char* caption, int width, int weight, int minWidth) {
    return {QString::fromUtf8(field), QString::fromUtf8(caption), width, weight, minWidth};
}

// Latin-1 is enough here because the names are ASCII column aliases.
QStringList fields(std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* n : names)
        out << QString::fromLatin1(n);
    return out;
}

// The lines of a month filter: the stored test and, for the index, the same month as a text range.
QString monthLine(const char* expr) {
    // Takes the first seven characters, so "2025-03-14" gives "2025-03" and is compared with the
    // bound :m. Wrapping the column in substr keeps an ordinary index on it from being used, which
    // is why a range line goes with this one.
    return QStringLiteral("and substr(%1,1,7)=:m").arg(QLatin1String(expr));
}
// The range is half-open: :mfrom belongs to it, :mto does not. The keyword is "where" for a branch
// that has no condition yet and "and" for one that already has a where.
QString rangeLine(const char* column, const char* keyword = "and") {
    return QStringLiteral("%1 %2 >= :mfrom and %2 < :mto").arg(QLatin1String(keyword), QLatin1String(column));
}

// Adds nothing without a month, so the :m parameters then do not occur in the text. The caller
// must append these lines right after the branch's where clause and before a following "union all"
// or "group by", since the statement is simply the lines joined in order.
void addMonth(QStringList& lines, bool month, const char* expr, const char* rangeColumn) {
    if (!month)
        return;
    lines << monthLine(expr) << rangeLine(rangeColumn);
}

// Opens "select * from (" and leaves the bracket for outerMonthSql to close. It ends without a
// where clause, which is why its range line starts with "where". The columns must match
// kSalesLegacy in number and order, because a union pairs them by position and takes the names
// from this first select.
const QString kSalesDocs = QStringLiteral(
    "select * from (select sd.ID as SaleDocID, cast(null as integer) as LegacySaleID, sd.DocNo as DocNo, "
    "CAST(sd.DocDate AS VARCHAR(10)) as Dt, coalesce(sd.CustomerNameSnapshot, '') as CustomerName, (select "
    "count(*) from SaleDocItems sdi where sdi.SaleDocID = sd.ID) as PositionCount, sd.TotalAmount as "
    "TotalAmount, sd.PayType as PayType from SaleDocs sd");
// Takes only sale rows that belong to no document; the others are already counted as positions of
// theirs and would show twice. Such a row stands for a whole sale: one position, amount Qty *
// SalePrice. The left join keeps it, with an empty name, when no customer matches.
const QString kSalesLegacy = QStringLiteral(
    "union all select cast(null as integer) as SaleDocID, s.ID as LegacySaleID, cast('LEGACY-' || s.ID as "
    "varchar(30)) as DocNo, CAST(s.Dt AS VARCHAR(10)) as Dt, coalesce(c.Name, '') as CustomerName, 1 as "
    "PositionCount, CAST(s.Qty * s.SalePrice AS REAL) as TotalAmount, s.PayType as PayType from Sales s left "
    "join Customers c on c.ID = s.CustomerID where s.SaleDocID is null");

// Same shape as kSalesDocs: the bracket stays open, there is no where clause yet, and the key of
// the other branch is a null column, so a row carries either PurchaseDocID or LegacyPurchaseID.
const QString kPurchaseDocs = QStringLiteral(
    "select * from (select pd.ID as PurchaseDocID, cast(null as integer) as LegacyPurchaseID, pd.DocNo as "
    "DocNo, CAST(pd.DocDate AS VARCHAR(10)) as Dt, coalesce(pd.SupplierName, '') as SupplierName, "
    "coalesce(pd.ReceiverName, '') as ReceiverName, (select count(*) from PurchaseDocItems pdi where "
    "pdi.PurchaseDocID = pd.ID) as PositionCount, pd.TotalAmount as TotalAmount from PurchaseDocs pd");
// Supplier and receiver are filled with empty texts to keep the columns in step with
// kPurchaseDocs. The closing "is null" test leaves out rows that belong to a document and lets a
// range line follow with "and".
const QString kPurchaseLegacy = QStringLiteral(
    "union all select cast(null as integer) as PurchaseDocID, pu.ID as LegacyPurchaseID, cast('LEGACY-' || "
    "pu.ID as varchar(30)) as DocNo, CAST(pu.Dt AS VARCHAR(10)) as Dt, '' as SupplierName, '' as "
    "ReceiverName, 1 as PositionCount, pu.Cost as TotalAmount from Purchases pu where pu.PurchaseDocID is "
    "null");

// A union whose month test sits outside: the whole statement is one line without a month; with one, each
// branch also gets the range of its own date column, so that an index finds the month's rows.
QString outerMonthSql(const QString& docs, const char* docDate, const QString& legacy, const char* legacyDate,
                      const char* order, bool month) {
    // Joined with line breaks at the end, so the pieces need no spaces at their edges in the month
    // case; the one-line case adds its own space between the two branches.
    QStringList lines;
    if (!month) {
        lines << docs + QStringLiteral(" ") + legacy + QStringLiteral(") where 1=1");
    } else {
        // The document branch ends at its from clause and needs "where", the older branch already
        // ends in a condition and takes the default "and". The outer month test uses the alias Dt,
        // which exists only outside the bracket.
        lines << docs << rangeLine(docDate, "where") << legacy << rangeLine(legacyDate)
              << QStringLiteral(") where 1=1") << monthLine("Dt");
    }
    lines << QString::fromLatin1(order);
    return lines.join(QLatin1Char('\n'));
}

// The newest date comes first, then the higher key. Coalesce picks whichever key the row has, so
// on one date document IDs and older sale IDs are ranked together: older sale 12 stands above
// document 5.
QString salesSql(bool month) {
    return outerMonthSql(kSalesDocs, "sd.DocDate", kSalesLegacy, "s.Dt",
                         "order by Dt desc, coalesce(SaleDocID, LegacySaleID) desc", month);
}

QString purchasesSql(bool month) {
    return outerMonthSql(kPurchaseDocs, "pd.DocDate", kPurchaseLegacy, "pu.Dt",
                         "order by Dt desc, coalesce(PurchaseDocID, LegacyPurchaseID) desc", month);
}

// Leaves out returns whose mode is 'writeoff'; documents of that mode are listed by writeOffsSql
// instead. Here the month test sits inside each branch, on that branch's own date column.
QString returnsSql(bool month) {
    QStringList l;
    l << QStringLiteral(
        "select * from (select rd.ID as ReturnDocID, cast(null as integer) as SaleDocID, cast(null as integer) "
        "as LegacySaleID, rd.DocNo as DocNo, CAST(rd.DocDate AS VARCHAR(10)) as Dt, "
        "coalesce(rd.CustomerNameSnapshot, '') as CustomerName, (select count(*) from ReturnDocItems rdi where "
        "rdi.ReturnDocID = rd.ID) as PositionCount, rd.TotalAmount as TotalAmount, case rd.ReturnMode when "
        "'writeoff' then 'Списание' else 'На склад' end as ReturnMode from ReturnDocs rd where rd.ReturnMode "
        "<> 'writeoff' and 1=1");
    addMonth(l, month, "rd.DocDate", "rd.DocDate");
    // Return lines without a return document are gathered into one row per sale, date, customer
    // and mode: three such lines of one sale document on one day give PositionCount 3 and the sum
    // of their amounts. The number shown is the sale's own. A key of 0 means "not this one" and
    // matches the "> 0" tests in HistoryOpenTarget: a line whose sale has a document gets
    // SaleDocID, otherwise LegacySaleID.
    l << QStringLiteral(
        "union all select cast(null as integer) as ReturnDocID, coalesce(s.SaleDocID, 0) as SaleDocID, case "
        "when s.SaleDocID is null then s.ID else 0 end as LegacySaleID, coalesce(sd.DocNo, cast('LEGACY-' || "
        "s.ID as varchar(30))) as DocNo, CAST(sr.Dt AS VARCHAR(10)) as Dt, coalesce(c.Name, '') as "
        "CustomerName, count(*) as PositionCount, sum(sr.Qty * sr.SalePrice) as TotalAmount, case "
        "sr.ReturnMode when 'writeoff' then 'Списание' else 'На склад' end as ReturnMode from SaleReturns sr "
        "join Sales s on s.ID = sr.SaleID left join SaleDocs sd on sd.ID = s.SaleDocID left join Customers c "
        "on c.ID = sr.CustomerID where sr.ReturnDocID is null and sr.ReturnMode <> 'writeoff'");
    // Must stay between the where clause above and the group by below; a condition after "group
    // by" would be a syntax error.
    addMonth(l, month, "sr.Dt", "sr.Dt");
    // Repeats the select's expressions, because grouping by less would merge rows that show
    // different numbers, dates or names. A change to one of those expressions has to be made here
    // too.
    l << QStringLiteral(
        "group by coalesce(s.SaleDocID, 0), case when s.SaleDocID is null then s.ID else 0 end, "
        "coalesce(sd.DocNo, cast('LEGACY-' || s.ID as varchar(30))), CAST(sr.Dt AS VARCHAR(10)), "
        "coalesce(c.Name, ''), sr.ReturnMode");
    l << QStringLiteral(") order by Dt desc, coalesce(ReturnDocID, SaleDocID, LegacySaleID) desc");
    return l.join(QLatin1Char('\n'));
}

// The "where 1=1" of the first branch changes no result; it lets the month lines always begin with
// "and", as they do after the second branch's "is null" test.
QString productionSql(bool month) {
    QStringList l;
    l << QStringLiteral(
        "select * from (select pd.ID as ProductionDocID, cast(null as integer) as LegacyBatchID, pd.DocNo as "
        "DocNo, CAST(pd.DocDate AS VARCHAR(10)) as Dt, (select count(*) from ProductionDocItems pdi where "
        "pdi.ProductionDocID = pd.ID) as PositionCount, pd.TotalAmount as TotalAmount from ProductionDocs pd "
        "where 1=1");
    addMonth(l, month, "pd.DocDate", "pd.DocDate");
    l << QStringLiteral(
        "union all select cast(null as integer) as ProductionDocID, pb.ID as LegacyBatchID, cast('LEGACY-' || "
        "pb.ID as varchar(30)) as DocNo, CAST(pb.Dt AS VARCHAR(10)) as Dt, 1 as PositionCount, CAST(pb.Qty * "
        "pb.UnitCost AS REAL) as TotalAmount from ProductionBatches pb where pb.ProductionDocID is null");
    addMonth(l, month, "pb.Dt", "pb.Dt");
    l << QStringLiteral(") order by Dt desc, coalesce(ProductionDocID, LegacyBatchID) desc");
    return l.join(QLatin1Char('\n'));
}

// Joins four sources: write-off documents, return documents of mode 'writeoff', and ingredient and
// product write-off rows that have no document. Each branch fills just one of the four key columns
// and leaves the rest null; HistoryOpenTarget finds the view by looking for the filled one. A new
// source needs its own key column in all the branches.
QString writeOffsSql(bool month) {
    QStringList l;
    l << QStringLiteral(
        "select * from (select wd.ID as WriteOffDocID, cast(null as integer) as ReturnDocID, cast(null as "
        "integer) as LegacyIngredientWriteOffID, cast(null as integer) as LegacyProductWriteOffID, wd.DocNo as "
        "DocNo, CAST(wd.DocDate AS VARCHAR(10)) as Dt, case wd.WriteOffKind when 'ingredient' then 'Продукты' "
        "else 'Изделия' end as WriteOffType, '' as PartyName, case wd.WriteOffKind when 'ingredient' then "
        "(select count(*) from WriteOffs w where w.WriteOffDocID = wd.ID) else (select count(*) from "
        "ProductWriteOffs pw where pw.WriteOffDocID = wd.ID) end as PositionCount from WriteOffDocs wd where "
        "1=1");
    addMonth(l, month, "wd.DocDate", "wd.DocDate");
    // The counterpart of the 'writeoff' exclusion in returnsSql: a return document of this mode
    // appears here, with the customer's name as PartyName, and not among the returns.
    l << QStringLiteral(
        "union all select cast(null as integer) as WriteOffDocID, rd.ID as ReturnDocID, cast(null as integer) "
        "as LegacyIngredientWriteOffID, cast(null as integer) as LegacyProductWriteOffID, rd.DocNo as DocNo, "
        "CAST(rd.DocDate AS VARCHAR(10)) as Dt, 'Возврат изделий' as WriteOffType, "
        "coalesce(rd.CustomerNameSnapshot, '') as PartyName, (select count(*) from ReturnDocItems rdi where "
        "rdi.ReturnDocID = rd.ID) as PositionCount from ReturnDocs rd where rd.ReturnMode = 'writeoff'");
    addMonth(l, month, "rd.DocDate", "rd.DocDate");
    // The two older tables number their rows independently, so ID 7 may exist in both. The
    // prefixes LEGACY-WI- and LEGACY-WP- keep the shown numbers apart.
    l << QStringLiteral(
        "union all select cast(null as integer) as WriteOffDocID, cast(null as integer) as ReturnDocID, w.ID "
        "as LegacyIngredientWriteOffID, cast(null as integer) as LegacyProductWriteOffID, cast('LEGACY-WI-' || "
        "w.ID as varchar(30)) as DocNo, CAST(w.Dt AS VARCHAR(10)) as Dt, 'Продукты' as WriteOffType, '' as "
        "PartyName, 1 as PositionCount from WriteOffs w where w.WriteOffDocID is null");
    addMonth(l, month, "w.Dt", "w.Dt");
    l << QStringLiteral(
        "union all select cast(null as integer) as WriteOffDocID, cast(null as integer) as ReturnDocID, "
        "cast(null as integer) as LegacyIngredientWriteOffID, pw.ID as LegacyProductWriteOffID, "
        "cast('LEGACY-WP-' || pw.ID as varchar(30)) as DocNo, CAST(pw.Dt AS VARCHAR(10)) as Dt, 'Изделия' as "
        "WriteOffType, '' as PartyName, 1 as PositionCount from ProductWriteOffs pw where pw.WriteOffDocID is "
        "null");
    addMonth(l, month, "pw.Dt", "pw.Dt");
    l << QStringLiteral(") order by Dt desc, coalesce(WriteOffDocID, ReturnDocID, LegacyIngredientWriteOffID, "
                        "LegacyProductWriteOffID) desc");
    return l.join(QLatin1Char('\n'));
}

// A document shows the employee name stored in it, while an older row looks the name up in
// Employees. The left join keeps that row, with an empty name, when the employee is not found.
QString salariesSql(bool month) {
    QStringList l;
    l << QStringLiteral(
        "select * from (select sd.ID as SalaryDocID, cast(null as integer) as LegacySalaryID, sd.DocNo as "
        "DocNo, CAST(sd.DocDate AS VARCHAR(10)) as Dt, coalesce(sd.EmployeeNameSnapshot, '') as Employee, "
        "sd.Amount as Amount from SalaryDocs sd where 1=1");
    addMonth(l, month, "sd.DocDate", "sd.DocDate");
    l << QStringLiteral(
        "union all select cast(null as integer) as SalaryDocID, sa.ID as LegacySalaryID, cast('LEGACY-' || "
        "sa.ID as varchar(30)) as DocNo, CAST(sa.Dt AS VARCHAR(10)) as Dt, coalesce(e.FullName, '') as "
        "Employee, sa.Amount as Amount from Salaries sa left join Employees e on e.ID = sa.EmployeeID where "
        "sa.SalaryDocID is null");
    addMonth(l, month, "sa.Dt", "sa.Dt");
    l << QStringLiteral(") order by Dt desc, coalesce(SalaryDocID, LegacySalaryID) desc");
    return l.join(QLatin1Char('\n'));
}

// Built like salariesSql: stored customer name for documents, a left join for older payments, and
// "PaymentDocID is null" so that a payment with a document is listed once.
QString debtPaySql(bool month) {
    QStringList l;
    l << QStringLiteral(
        "select * from (select pd.ID as PaymentDocID, cast(null as integer) as LegacyPaymentID, pd.DocNo as "
        "DocNo, CAST(pd.DocDate AS VARCHAR(10)) as Dt, coalesce(pd.CustomerNameSnapshot, '') as Customer, "
        "pd.Amount as Amount from PaymentDocs pd where 1=1");
    addMonth(l, month, "pd.DocDate", "pd.DocDate");
    l << QStringLiteral(
        "union all select cast(null as integer) as PaymentDocID, cp.ID as LegacyPaymentID, cast('LEGACY-' || "
        "cp.ID as varchar(30)) as DocNo, CAST(cp.Dt AS VARCHAR(10)) as Dt, coalesce(c.Name, '') as Customer, "
        "cp.Amount as Amount from CustomerPayments cp left join Customers c on c.ID = cp.CustomerID where "
        "cp.PaymentDocID is null");
    addMonth(l, month, "cp.Dt", "cp.Dt");
    l << QStringLiteral(") order by Dt desc, coalesce(PaymentDocID, LegacyPaymentID) desc");
    return l.join(QLatin1Char('\n'));
}

// "case <subject> when 'code' then 'Caption' … else <otherwise> end", every text a quoted literal.
QString simpleCase(const QString& subject, const std::vector<std::pair<const char*, const char*>>& map,
                   const QString& otherwise) {
    // The subject and the otherwise part go in unquoted as SQL expressions, so callers can pass
    // things like lower(...) or coalesce(...). They must never carry typed text.
    QString s = QStringLiteral("case ") + subject;
    for (const auto& [code, caption] : map)
        s += QStringLiteral(" when ") + SqlLiteral(QString::fromUtf8(code)) + QStringLiteral(" then ") +
             SqlLiteral(QString::fromUtf8(caption));
    // A null subject equals no code and lands here, which is why callers pass a coalesce to an
    // empty text as the fallback. A code missing from the map shows as it is stored.
    return s + QStringLiteral(" else ") + otherwise + QStringLiteral(" end");
}

// The codes must be lower case, since both users of the map compare them with a lowered value.
// "Seller" in the journal therefore also shows as "Продавец".
const std::vector<std::pair<const char*, const char*>>& roleCaptions() {
    static const std::vector<std::pair<const char*, const char*>> m = {
        {"admin", "Администратор"}, {"manager", "Управляющий"},   {"seller", "Продавец"},
        {"purchase", "Закупщик"},   {"production", "Производство"}, {"accountant", "Бухгалтер"},
    };
    return m;
}

// Compared with ActionType exactly, letter case included. An action without an entry still shows,
// as its bare code. The journal search looks at the caption and not at the code behind it, so
// adding an entry also changes what a user can type to find the row.
const std::vector<std::pair<const char*, const char*>>& actionCaptions() {
    static const std::vector<std::pair<const char*, const char*>> m = {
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
        // Written by this program at start-up and by the users-mode switch.
        {"auto_seed_admin", "Создан администратор (автоматически)"},
        {"auto_login_admin", "Автоматический вход администратора"},
        {"users_disable_all", "Отключён режим пользователей"},
        {"users_enable", "Включён режим пользователей"},
    };
    return m;
}

// Matched exactly against EntityName; names without an entry show unchanged.
const std::vector<std::pair<const char*, const char*>>& entityCaptions() {
    static const std::vector<std::pair<const char*, const char*>> m = {
        {"qryIngredients", "Карточка ингредиента"},
        {"qryProducts", "Карточка продукции"},
        {"qryEmployees", "Карточка сотрудника"},
        {"qryCustomers", "Карточка клиента"},
        {"qryRecipeItems", "Строка рецепта"},
        {"RecipeItems", "Рецепт"},
        {"Sales", "Продажа"},
        {"Purchases", "Закуп"},
        {"ProductionBatches", "Партия производства"},
        {"ProductionDocs", "Документ производства"},
        {"SalaryDocs", "Документ выплаты зарплаты"},
        {"PaymentDocs", "Документ оплаты"},
        {"ReturnDocs", "Документ возврата"},
        {"WriteOffDocs", "Документ списания"},
        {"Backup", "Резервная копия"},
        {"DatabaseFolder", "Путь к базе"},
        {"ApplicationSettings", "Настройки программы"},
        {"Database", "Рабочая база"},
        // The headers a purchase and a sale write, and the users-mode switch.
        {"PurchaseDocs", "Документ закупа"},
        {"SaleDocs", "Документ продажи"},
        {"Users", "Пользователи"},
    };
    return m;
}

// A case with full conditions instead of simpleCase, because "dataset" rows need the entity as
// well to find their section. Section "dataset" with entity "qryProducts" gives "Продукция"; with
// an entity not in the rules it falls to the else and shows "dataset".
QString sectionExpression() {
    static const struct {
        const char* section;
        const char* entity; // nullptr: any
        const char* caption;
    } rules[] = {
        {"dataset", "qryIngredients", "Ингредиенты"},
        {"dataset", "qryProducts", "Продукция"},
        {"dataset", "qryEmployees", "Сотрудники"},
        {"dataset", "qryCustomers", "Клиенты"},
        {"dataset", "qryRecipeItems", "Рецепты"},
        {"sale", nullptr, "Продажа"},
        {"purchase", nullptr, "Закуп"},
        {"production", nullptr, "Производство"},
        {"salary", nullptr, "Зарплата"},
        {"customers", nullptr, "Клиенты"},
        {"users", nullptr, "Пользователи"},
        {"settings", nullptr, "Настройки"},
        {"auth", nullptr, "Авторизация"},
        {"products", nullptr, "Продукция"},
        {"writeoff", nullptr, "Списание продуктов"},
        {"product_writeoff", nullptr, "Списание изделий"},
    };
    QString s = QStringLiteral("case");
    for (const auto& r : rules) {
        s += QStringLiteral(" when Section = ") + SqlLiteral(QString::fromUtf8(r.section));
        // Without an entity the rule holds for the whole section, so a rule for one entity of a
        // section must stand before such a general one: the first match wins.
        if (r.entity)
            s += QStringLiteral(" and EntityName = ") + SqlLiteral(QString::fromUtf8(r.entity));
        s += QStringLiteral(" then ") + SqlLiteral(QString::fromUtf8(r.caption));
    }
    return s + QStringLiteral(" else coalesce(Section, '') end");
}

// Branch order carries the meaning: the two known prefixes are reworded first, then other
// non-empty details pass through unchanged, and only rows without details get a sentence made from
// the action and entity.
QString detailsExpression() {
    // Appended to a caption as SQL, giving for example "Изменён состав рецепта (ID 15)". The null
    // test is needed because joining a null with || would make the whole text null.
    const QString withId = QStringLiteral(" || case when EntityID is null then '' else ' (ID ' || EntityID || "
                                          "')' end");
    // A null entity drops the entity test, so the caption serves the action whatever it was done
    // to.
    auto when = [&](const char* action, const char* entity, const char* caption) {
        QString s = QStringLiteral(" when ActionType = ") + SqlLiteral(QString::fromLatin1(action));
        if (entity)
            s += QStringLiteral(" and EntityName = ") + SqlLiteral(QString::fromLatin1(entity));
        return s + QStringLiteral(" then ") + SqlLiteral(QString::fromUtf8(caption)) + withId;
    };
    QString s = QStringLiteral("CAST(case");
    // "ingredient=" has 11 characters, so the value begins at the 12th: "ingredient=42" becomes
    // "ID ингредиента: 42".
    s += QStringLiteral(" when Details like 'ingredient=%' then ") + SqlLiteral(QStringLiteral("ID ингредиента: ")) +
         QStringLiteral(" || substr(Details, 12)");
    // "role=" has 5 characters, so the code begins at the 6th: "role=seller" becomes "Назначена
    // роль: Продавец". An unknown code is shown as written.
    s += QStringLiteral(" when Details like 'role=%' then ") + SqlLiteral(QStringLiteral("Назначена роль: ")) +
         QStringLiteral(" || ") +
         simpleCase(QStringLiteral("lower(substr(Details, 6))"), roleCaptions(),
                    QStringLiteral("substr(Details, 6)"));
    // Must follow the two prefix branches, which it would otherwise swallow, and precede the
    // captions below, which are meant for empty details only.
    s += QStringLiteral(" when coalesce(Details, '') <> '' then Details");
    s += when("save", "qryIngredients", "Сохранена карточка ингредиента");
    s += when("save", "qryProducts", "Сохранена карточка продукции");
    s += when("save", "qryEmployees", "Сохранена карточка сотрудника");
    s += when("save", "qryCustomers", "Сохранена карточка клиента");
    s += when("recipe_save", nullptr, "Изменён состав рецепта");
    s += when("delete_attempt", "qryIngredients", "Попытка удалить карточку ингредиента");
    s += when("delete_attempt", "qryProducts", "Попытка удалить карточку продукции");
    s += when("delete_attempt", "qryEmployees", "Попытка удалить карточку сотрудника");
    s += when("delete_attempt", "qryCustomers", "Попытка удалить карточку клиента");
    return s + QStringLiteral(" else '' end AS VARCHAR(500))");
}

// Passed to SQLite as the destructor of the stored needle. The cast must name the type that was
// allocated with new in hasTextFunction.
void freeNeedle(void* p) {
    delete static_cast<QString*>(p);
}

// Reads the texts as UTF-16 in place; the typed text is converted once per statement.
void hasTextFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // A null on either side counts as "not found" with a plain 0, so the "or" chain in
    // ActionLogTabSql works with 0 and 1 and not with nulls.
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    QString local;
    // SQLite keeps this data for an argument that stays constant through the statement, such as
    // the bound :lf. The first row finds nothing and converts the text; later rows can reuse the
    // copy.
    const auto* needle = static_cast<const QString*>(sqlite3_get_auxdata(ctx, 1));
    if (!needle) {
        // The text is asked for before its size, because the UTF-16 call may convert the value and
        // the byte count must be that of the converted form. Bytes are halved to get characters:
        // "Чай" is 6 bytes, 3 units.
        const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(argv[1]));
        local = QStringView(text, sqlite3_value_bytes16(argv[1]) / 2).toString();
        // SQLite keeps the copy for the next rows, or frees it at once when it cannot.
        sqlite3_set_auxdata(ctx, 1, new QString(local), &freeNeedle);
        // Points to the local copy and not to the one just handed over, which may already have
        // been freed.
        needle = &local;
    }
    const auto* hay = static_cast<const char16_t*>(sqlite3_value_text16(argv[0]));
    const QStringView value(hay, sqlite3_value_bytes16(argv[0]) / 2);
    // Qt compares without regard to case in Cyrillic too, whereas SQLite's built-in LIKE folds
    // only ASCII letters. The view borrows SQLite's buffer, so it must not outlive this call.
    sqlite3_result_int(ctx, value.contains(*needle, Qt::CaseInsensitive) ? 1 : 0);
}

} // namespace

// Doubles single quotes and wraps the text in a pair of them: O'Neil becomes 'O''Neil'. The result
// already has its quotes, so callers must not add their own.
QString SqlLiteral(const QString& text) {
    QString s = text;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// The entries must stand in the order of the THistoryTab values, since HistoryTabInfo uses the
// value as an index. The table is built on the first call and lives until the program ends, so
// references into it stay valid. The journal has no filter fields because its text search runs in
// the SQL.
const std::vector<THistoryTabInfo>& HistoryTabs() {
    static const std::vector<THistoryTabInfo> tabs = {
        {THistoryTab::Sales,
         QStringLiteral("Продажи"),
         QStringLiteral("Sales"),
         fields({"DocNo", "CustomerName"}),
         {col("DocNo", "№ продажи", 170, 20, 170), col("Dt", "Дата", 95, 12, 90),
          col("CustomerName", "Клиент", 220, 24, 220), col("PositionCount", "Позиций", 90, 12, 90),
          col("TotalAmount", "Сумма", 120, 16, 120), col("PayType", "Оплата", 90, 16, 100)}},
        {THistoryTab::Returns,
         QStringLiteral("Возвраты"),
         QStringLiteral("Returns"),
         fields({"DocNo", "CustomerName"}),
         {col("DocNo", "№ возврата", 170, 20, 170), col("Dt", "Дата", 95, 12, 90),
          col("CustomerName", "Клиент", 220, 24, 220), col("PositionCount", "Позиций", 90, 12, 90),
          col("TotalAmount", "Сумма", 120, 16, 120), col("ReturnMode", "Режим", 100, 16, 100)}},
        {THistoryTab::Production,
         QStringLiteral("Производство"),
         QStringLiteral("Production"),
         fields({"DocNo"}),
         {col("DocNo", "№ производства", 180, 24, 180), col("Dt", "Дата", 95, 14, 100),
          col("PositionCount", "Позиций", 100, 14, 100), col("TotalAmount", "Итого", 130, 16, 130)}},
        {THistoryTab::Purchases,
         QStringLiteral("Закуп"),
         QStringLiteral("Purchases"),
         fields({"DocNo", "SupplierName", "ReceiverName"}),
         {col("DocNo", "№ закупа", 160, 20, 160), col("Dt", "Дата", 95, 14, 90),
          col("SupplierName", "Поставщик", 190, 22, 200), col("ReceiverName", "Получатель", 170, 22, 180),
          col("PositionCount", "Позиций", 90, 12, 90), col("TotalAmount", "Итого", 120, 14, 120)}},
        {THistoryTab::WriteOffs,
         QStringLiteral("Списания"),
         QStringLiteral("WriteOffs"),
         fields({"DocNo", "WriteOffType", "PartyName"}),
         {col("DocNo", "№ списания", 170, 22, 170), col("Dt", "Дата", 95, 14, 95),
          col("WriteOffType", "Вид", 170, 24, 170), col("PartyName", "Клиент/описание", 220, 24, 230),
          col("PositionCount", "Позиций", 90, 16, 90)}},
        {THistoryTab::Salaries,
         QStringLiteral("Зарплаты"),
         QStringLiteral("Salaries"),
         fields({"Employee"}),
         {col("DocNo", "№ зарплаты", 170, 22, 170), col("Dt", "Дата", 95, 16, 95),
          col("Employee", "Сотрудник", 220, 42, 240), col("Amount", "Сумма", 120, 20, 120)}},
        {THistoryTab::DebtPay,
         QStringLiteral("Оплата долгов"),
         QStringLiteral("DebtPay"),
         fields({"Customer"}),
         {col("DocNo", "№ платежа", 170, 22, 170), col("Dt", "Дата", 95, 16, 95),
          col("Customer", "Клиент", 260, 42, 240), col("Amount", "Сумма", 120, 20, 120)}},
        {THistoryTab::ActionLog,
         QStringLiteral("Журнал действий"),
         QStringLiteral("ActionLog"),
         {},
         // A shop's journal soon counts its rows in tens of thousands: the ID column holds six digits.
         {col("ID", "ID", 70, 4, 70), col("CreatedText", "Дата/время", 145, 10, 145),
          col("LoginText", "Пользователь", 120, 8, 120), col("RoleText", "Роль", 110, 8, 110),
          col("ActionText", "Действие", 140, 10, 140), col("SectionText", "Раздел", 120, 8, 120),
          col("EntityText", "Объект", 150, 10, 150), col("EntityIDText", "ID объекта", 80, 6, 80),
          col("DetailsText", "Подробности", 360, 20, 360), col("OldValueText", "Было", 576, 32, 576),
          col("NewValueText", "Стало", 576, 32, 576)}},
    };
    return tabs;
}

const THistoryTabInfo& HistoryTabInfo(THistoryTab tab) {
    // Using at() makes a value beyond the table throw std::out_of_range instead of reading past
    // its end.
    return HistoryTabs().at(size_t(tab));
}

// A caption for the list only. The queries here take an empty text for all months and would treat
// this caption as an ordinary month, so it has to be turned into an empty text first.
QString AllMonthsCaption() {
    return QStringLiteral("Все месяцы");
}

// Gives 50 items: the caption, then 49 months from 24 before to 24 after the current one. For a
// day in March 2025 they run from 2023-03 to 2027-03, and the current month has index 25. The
// format matches the seven characters that the month test compares.
QStringList HistoryMonthList(const QDate& today) {
    QStringList items{AllMonthsCaption()};
    const QDate first(today.year(), today.month(), 1);
    for (int i = -24; i <= 24; ++i)
        items << first.addMonths(i).toString(QStringLiteral("yyyy-MM"));
    return items;
}

TMonthRange MonthTextRange(const QString& month) {
    // Also protects the code below, which would otherwise index the character before the start of
    // an empty text.
    if (month.isEmpty())
        return {};
    // Texts beginning with the month share its characters but the last, which is smaller than in the
    // month with that last character raised by one.
    QString to = month;
    // No carry into the year is needed, because the bound is compared as text and need not be a
    // real month: "2025-03" gives "2025-04", "2025-12" gives "2025-13", and "2025-09" gives
    // "2025-0:", as ":" follows "9". All of "2025-09-30" and the like lie below it, and "2025-10"
    // lies above.
    to[to.size() - 1] = QChar(to.at(to.size() - 1).unicode() + 1);
    return {month, to};
}

QString HistoryTabSql(THistoryTab tab, bool monthFiltered) {
    switch (tab) {
    case THistoryTab::Sales:
        return salesSql(monthFiltered);
    case THistoryTab::Returns:
        return returnsSql(monthFiltered);
    case THistoryTab::Production:
        return productionSql(monthFiltered);
    case THistoryTab::Purchases:
        return purchasesSql(monthFiltered);
    case THistoryTab::WriteOffs:
        return writeOffsSql(monthFiltered);
    case THistoryTab::Salaries:
        return salariesSql(monthFiltered);
    case THistoryTab::DebtPay:
        return debtPaySql(monthFiltered);
    case THistoryTab::ActionLog:
        break;
    }
    // The journal uses the parameters :lm, :lmfrom and :lmto, so its text goes with
    // BindActionLogFilters and not with BindHistoryMonth.
    return ActionLogTabSql(monthFiltered, false);
}

void BindHistoryMonth(Dataset& ds, const QString& month) {
    // Mirrors monthFiltered being false in HistoryTabSql, whose text then has none of these three
    // parameters.
    if (month.isEmpty())
        return;
    const TMonthRange range = MonthTextRange(month);
    ds.setParam(QStringLiteral("m"), month);
    ds.setParam(QStringLiteral("mfrom"), range.From);
    ds.setParam(QStringLiteral("mto"), range.To);
}

// Wraps the journal in an outer select, so that later conditions can use the display aliases,
// which a where clause on the inner select is not meant to see. It ends without a where clause;
// ActionLogTabSql adds it.
QString BuildActionLogDisplaySql() {
    return QStringLiteral("select * from (select ID, CAST(CreatedAt AS VARCHAR(19)) as CreatedText, "
                          "coalesce(Login, '') as LoginText, ") +
           simpleCase(QStringLiteral("lower(coalesce(RoleCode, ''))"), roleCaptions(),
                      QStringLiteral("coalesce(RoleCode, '')")) +
           QStringLiteral(" as RoleText, ") +
           simpleCase(QStringLiteral("ActionType"), actionCaptions(), QStringLiteral("coalesce(ActionType, '')")) +
           QStringLiteral(" as ActionText, ") + sectionExpression() + QStringLiteral(" as SectionText, ") +
           simpleCase(QStringLiteral("EntityName"), entityCaptions(), QStringLiteral("coalesce(EntityName, '')")) +
           QStringLiteral(" as EntityText, case when EntityID is null then '' else CAST(EntityID AS VARCHAR(20)) "
                          "end as EntityIDText, ") +
           detailsExpression() +
           QStringLiteral(" as DetailsText, CAST(coalesce(OldValue, '') as VARCHAR(500)) as OldValueText, "
                          "CAST(coalesce(NewValue, '') as VARCHAR(500)) as NewValueText from ActionLog)");
}

QString ActionLogTabSql(bool monthFiltered, bool textFiltered) {
    QStringList l{BuildActionLogDisplaySql() + QStringLiteral(" where 1=1")};
    // The substr test works on the display text. The subselect repeats the month as a range on the
    // raw CreatedAt column, a form that an index on that column can serve.
    if (monthFiltered)
        l << QStringLiteral("and substr(CreatedText,1,7)=:lm")
          << QStringLiteral("and ID in (select ID from ActionLog where CreatedAt >= :lmfrom and CreatedAt < "
                            ":lmto)");
    if (textFiltered) {
        // Searches the nine displayed texts, captions included; the row ID and the date are not
        // among them. All nine calls share the single parameter :lf.
        QStringList any;
        for (const char* f : {"LoginText", "RoleText", "ActionText", "SectionText", "EntityText", "EntityIDText",
                              "DetailsText", "OldValueText", "NewValueText"})
            any << QStringLiteral("HistoryHasText(%1, :lf)").arg(QLatin1String(f));
        // The brackets hold the "or" chain together. Without them "and" would bind tighter, and a
        // match in any column but the first would bring in rows of other months.
        l << QStringLiteral("and (") + any.join(QStringLiteral(" or ")) + QLatin1Char(')');
    }
    l << QStringLiteral("order by ID desc");
    return l.join(QLatin1Char('\n'));
}

void BindActionLogFilters(Dataset& ds, const QString& month, const QString& text) {
    // Month and text are independent here, so each is bound only when its own part of the SQL is
    // present. Callers must pass the same month and the same trimmed text that decided the flags
    // of ActionLogTabSql.
    if (!month.isEmpty()) {
        const TMonthRange range = MonthTextRange(month);
        ds.setParam(QStringLiteral("lm"), month);
        ds.setParam(QStringLiteral("lmfrom"), range.From);
        ds.setParam(QStringLiteral("lmto"), range.To);
    }
    if (!text.isEmpty())
        ds.setParam(QStringLiteral("lf"), text);
}

void RegisterHistoryFunctions(db::Connection& conn) {
    if (!conn.isOpen())
        return;
    // SQLite holds functions per connection, so a newly opened one does not know the name yet;
    // registering again merely replaces the earlier entry. The two is the argument count, and the
    // deterministic flag promises that equal arguments give equal results.
    sqlite3_create_function_v2(conn.handle(), "HistoryHasText", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               &hasTextFunction, nullptr, nullptr, nullptr);
}

void ApplyHistoryFilter(Dataset& ds, THistoryTab tab, const QString& typed) {
    if (!ds.isOpen())
        return;
    // Cleared before the tests below, so that each early return leaves the dataset unfiltered.
    // Emptying the search box thus brings all the rows back.
    ds.clearFilter();
    const QString text = typed.trimmed();
    const QStringList& fields = HistoryTabInfo(tab).FilterFields;
    if (text.isEmpty() || fields.isEmpty() || ds.isEmpty())
        return;
    // Works on the rows already loaded, so a change of the typed text needs no new query, unlike
    // in the journal.
    ds.setContainsFilter(fields, text, false);
}

namespace {
// Views see one reset however the statement ends.
class TUpdateGuard {
public:
    // Pairs beginUpdate with an endUpdate in the destructor, which also runs when an exception
    // leaves the function.
    explicit TUpdateGuard(Dataset& ds) : m_ds(ds) { m_ds.beginUpdate(); }
    ~TUpdateGuard() { m_ds.endUpdate(); }
    // A copy would call endUpdate a second time for one beginUpdate.
    TUpdateGuard(const TUpdateGuard&) = delete;
    TUpdateGuard& operator=(const TUpdateGuard&) = delete;

private:
    // Held by reference, so the dataset must outlive the guard.
    Dataset& m_ds;
};
} // namespace

void RunDocumentTabQuery(Dataset& ds, THistoryTab tab, const QString& month, const QString& typed) {
    // Declared first and therefore destroyed last: closing, opening and filtering all fall within
    // one update.
    TUpdateGuard guard(ds);
    ds.close();
    ds.clearFilter();
    // The month's emptiness is tested here and again in BindHistoryMonth, so both need the same
    // text.
    ds.setSql(HistoryTabSql(tab, !month.isEmpty()));
    BindHistoryMonth(ds, month);
    ds.open();
    // Comes after open because it needs loaded rows: on a closed dataset it returns at once.
    ApplyHistoryFilter(ds, tab, typed);
}

void RunJournalQuery(Dataset& ds, const QString& month, const QString& typed) {
    TUpdateGuard guard(ds);
    ds.close();
    // Trimmed once and used for both the flag and the binding, so a text of blanks alone counts as
    // no filter in both.
    const QString text = typed.trimmed();
    // Has to come before the statement is opened, since SQLite refuses a statement that names an
    // unknown function.
    RegisterHistoryFunctions(ds.connection());
    ds.setSql(ActionLogTabSql(!month.isEmpty(), !text.isEmpty()));
    BindActionLogFilters(ds, month, text);
    ds.open();
}

// keyOf reads a key column of the chosen row by name and must answer 0 or less when the row has no
// such key; only values above 0 count as keys.
THistoryOpenTarget HistoryOpenTarget(THistoryTab tab, const std::function<qint64(const QString&)>& keyOf) {
    auto key = [&](const char* name) { return keyOf(QString::fromLatin1(name)); };
    // For tabs whose rows carry a document key or an older record's key. Both values are passed on
    // as read, and when neither is above 0 the result is the default target.
    auto pair = [&](THistoryView view, const char* docKey, const char* legacyKey) -> THistoryOpenTarget {
        const qint64 doc = key(docKey);
        const qint64 legacy = key(legacyKey);
        if (doc > 0 || legacy > 0)
            return {view, doc, legacy};
        return {};
    };
    switch (tab) {
    case THistoryTab::Sales:
        return pair(THistoryView::Sale, "SaleDocID", "LegacySaleID");
    case THistoryTab::Returns:
        // Tested first because a return document opens its own view and its row has null sale
        // keys.
        if (const qint64 id = key("ReturnDocID"); id > 0)
            return {THistoryView::Return, id, 0};
        // Older return lines open the sale they belong to.
        return pair(THistoryView::Sale, "SaleDocID", "LegacySaleID");
    case THistoryTab::Production:
        return pair(THistoryView::Production, "ProductionDocID", "LegacyBatchID");
    case THistoryTab::Purchases:
        return pair(THistoryView::Purchase, "PurchaseDocID", "LegacyPurchaseID");
    // The four keys are tried in turn, and since each row of writeOffsSql fills just one, their
    // order does not change the result. Older rows put their ID in the first slot like a document;
    // here the view value tells which table it belongs to.
    case THistoryTab::WriteOffs: {
        if (const qint64 id = key("ReturnDocID"); id > 0)
            return {THistoryView::Return, id, 0};
        if (const qint64 id = key("WriteOffDocID"); id > 0)
            return {THistoryView::WriteOff, id, 0};
        if (const qint64 id = key("LegacyIngredientWriteOffID"); id > 0)
            return {THistoryView::LegacyIngredientWriteOff, id, 0};
        if (const qint64 id = key("LegacyProductWriteOffID"); id > 0)
            return {THistoryView::LegacyProductWriteOff, id, 0};
        return {};
    }
    case THistoryTab::Salaries:
        return pair(THistoryView::Salary, "SalaryDocID", "LegacySalaryID");
    case THistoryTab::DebtPay:
        return pair(THistoryView::Payment, "PaymentDocID", "LegacyPaymentID");
    // Journal rows describe actions and open no view, so they get the default target.
    case THistoryTab::ActionLog:
        break;
    }
    return {};
}

} // namespace history

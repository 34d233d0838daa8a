/*
 * Builds the SQL text that orders the catalog lists by a chosen column and applies it, or a name
 * filter, to a Dataset. Column names are pasted into the statement, so each sort builder accepts
 * only names it knows and answers an unknown one with an empty string. ReopenSorted takes that
 * empty string as an order to leave the dataset alone. A caller works out the next TSortToggle,
 * passes its field and direction to a builder and hands the result to ReopenSorted. The employees
 * statements also carry :Month, which has to be bound before they are opened.
 */
#include "catalog/CatalogLists.h"

#include "common/Clock.h"
#include "data/Dataset.h"
#include "documents/DocShared.h"

#include <QStringList>

namespace {
QString direction(bool desc) {
    return desc ? QStringLiteral(" desc") : QStringLiteral(" asc");
}

// The match is exact and case-sensitive. It guards the builders that append the field to SQL, so a
// name added to a list must be a real column or alias of that query.
bool oneOf(const QString& field, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (field == QLatin1String(n))
            return true;
    return false;
}

// The left join keeps products without a recipe, whose CalcCost is then NULL. A missing price
// counts as 0: 0.5 at 60 plus 2 at an unknown price gives 30. The sum is not among the selected
// columns and serves ordering only.
const QString kProductsSelect = QStringLiteral(
    "select p.ID, p.Name, p.SalePrice, p.Stock, p.BaseUnit, p.PhotoPath   from Products p  left join (    "
    "select ri.ProductID, sum(ri.QtyInBase * ifnull(i.LastPurchasePrice, 0)) as CalcCost      from "
    "RecipeItems ri      left join Ingredients i on i.ID = ri.IngredientID     group by ri.ProductID  ) rc "
    "on rc.ProductID = p.ID order by ");

const QString kRecipeSelect = QStringLiteral(
    "select ri.ProductID, ri.IngredientID, ri.QtyInBase, ri.UnitOverride,       i.Name as IngredientName, "
    "i.BaseUnit  from RecipeItems ri  left join Ingredients i on i.ID = ri.IngredientID where ri.ProductID "
    "= :ID order by ");
} // namespace

// Field starts empty, so the first click on a named column sorts it ascending; Name, Name, Stock
// gives Name asc, Name desc, Stock asc.
void TSortToggle::click(const QString& field) {
    if (field == Field) {
        Desc = !Desc;
    } else {
        Field = field;
        Desc = false;
    }
}

QString IngredientsSortSql(const QString& field, bool desc) {
    const QString head = QStringLiteral("select * from Ingredients order by ");
    if (field == QLatin1String("Name"))
        return head + FirstLetterLowerSql(QStringLiteral("Name")) + direction(desc) + QStringLiteral(", ID");
    // These columns are ordered by their raw values, while Name goes through a first-letter
    // expression. ID needs no second key, as it is the tie-breaker itself.
    if (oneOf(field, {"ID", "BaseUnit", "StockInBase", "LastPurchasePrice"}))
        return head + field + direction(desc) +
               (field == QLatin1String("ID") ? QString() : QStringLiteral(", ID"));
    return {};
}

QString ProductsSortSql(const QString& field, bool desc) {
    QString expr;
    // Products without a recipe sort as cost 0 instead of NULL, so they mix with other zero-cost
    // products in ID order.
    if (field == QLatin1String("CalcCost"))
        expr = QStringLiteral("coalesce(rc.CalcCost, 0)");
    else if (oneOf(field, {"ID", "Name", "SalePrice", "Stock", "BaseUnit", "PhotoPath"}))
        expr = QStringLiteral("p.") + field;
    else
        return {};
    return kProductsSelect + expr + direction(desc) +
           (field == QLatin1String("ID") ? QString() : QStringLiteral(", p.ID"));
}

QString RecipeItemsSortSql(const QString& field, bool desc) {
    QString expr;
    if (oneOf(field, {"NameLookup", "IngredientName"}))
        expr = FirstLetterFoldSql(QStringLiteral("i.Name"));
    else if (oneOf(field, {"IngredientID", "QtyInBase", "UnitOverride"}))
        expr = QStringLiteral("ri.") + field;
    else
        return {};
    return kRecipeSelect + expr + direction(desc) +
           (field == QLatin1String("IngredientID") ? QString() : QStringLiteral(", ri.IngredientID"));
}

QString CustomersSortSql(const QString& field, bool desc) {
    if (!oneOf(field, {"ID", "Name", "Phone", "Comment", "Balance"}))
        return {};
    return QStringLiteral("select * from Customers order by ") + field + direction(desc) +
           (field == QLatin1String("ID") ? QString() : QStringLiteral(", ID"));
}

QString EmployeesSelectSql() {
    // The month is bound by the program in local time: SQLite's 'now' is UTC and would show the previous
    // month in the first hours of a month east of Greenwich.
    return QStringLiteral(
        "select e.ID, e.FullName, e.Comment, CAST(coalesce((select sum(Amount) from Salaries s where "
        "s.EmployeeID = e.ID),0) AS REAL) as PaidTotal, CAST(coalesce((select sum(Amount) from Salaries s "
        "where s.EmployeeID = e.ID and strftime('%Y-%m', s.Dt)=:Month),0) AS REAL) as PaidMonth from "
        "Employees e");
}

QString EmployeesSortSql(const QString& field, bool desc) {
    if (!oneOf(field, {"ID", "FullName", "Comment", "PaidTotal", "PaidMonth"}))
        return {};
    // PaidTotal and PaidMonth are aliases of computed columns, not columns of Employees, so they
    // must stay without the "e." prefix.
    const QString expr = oneOf(field, {"ID", "FullName", "Comment"}) ? QStringLiteral("e.") + field : field;
    return EmployeesSelectSql() + QStringLiteral(" order by ") + expr + direction(desc) +
           (field == QLatin1String("ID") ? QString() : QStringLiteral(", e.ID"));
}

QString CurrentLocalMonth() {
    // The month is compared as text with strftime('%Y-%m'), so the pattern must keep its hyphen
    // and two-digit month.
    return Clock::now().toLocalTime().toString(QStringLiteral("yyyy-MM"));
}

void BindEmployeesMonth(Dataset& ds) {
    ds.setParam(QStringLiteral(":Month"), CurrentLocalMonth());
}

void ApplyNameFilter(Dataset& ds, const QString& field, const QString& typed, bool caseSensitive) {
    if (!ds.isOpen())
        return;
    // The old filter goes off before isEmpty is asked, so rows it hid cannot make the list count
    // as empty. Blank text therefore leaves the list unfiltered.
    ds.clearFilter();
    const QString text = typed.trimmed();
    if (!ds.isEmpty() && !text.isEmpty())
        ds.setContainsFilter(field, text, caseSensitive);
}

// False means the dataset was not touched, and the list form then keeps its previous sort state
// and arrow.
bool ReopenSorted(Dataset& ds, const QString& sql) {
    if (sql.isEmpty() || !ds.isOpen() || ds.isEmpty())
        return false;
    ds.beginUpdate();
    try {
        ds.close();
        ds.setSql(sql);
        ds.open();
    } catch (...) {
        // beginUpdate needs its endUpdate on the failure path too, or the views would stay frozen;
        // the error still reaches the caller.
        ds.endUpdate();
        throw;
    }
    ds.endUpdate();
    return true;
}

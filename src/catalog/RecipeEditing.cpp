/*
 * Carries a recipe from RecipeItems, where quantities are in the ingredient's base unit, to rows
 * of text in the unit the user entered, and back again. LoadRecipeRows converts on the way out,
 * CheckRecipeRows resolves names and converts on the way in, and SaveRecipe writes the checked
 * lines. The result of the check must be asked for a duplicate before it is saved: its Lines are
 * empty then, and SaveRecipe would replace the stored recipe with nothing.
 */
#include "catalog/RecipeEditing.h"

#include "common/AppError.h"
#include "data/Sqlite.h"
#include "data/Units.h"

// " КГ " gives "кг", while "г" is not in the list and gives an empty string, which the other
// functions treat as an unknown unit.
QString RecipeNormalUnit(const QString& text) {
    const QString u = text.trimmed().toLower();
    static const QStringList known{QStringLiteral("кг"), QStringLiteral("гр"), QStringLiteral("л"),
                                   QStringLiteral("мл"), QStringLiteral("шт")};
    return known.contains(u) ? u : QString();
}

// The choice stays within mass, volume or pieces, so a quantity can be converted between the units
// offered. The order does not depend on the argument: "гр" also gives кг, гр.
QStringList RecipeUnitChoices(const QString& unit) {
    const QString u = RecipeNormalUnit(unit);
    if (u.isEmpty())
        return {};
    if (u == QStringLiteral("кг") || u == QStringLiteral("гр"))
        return {QStringLiteral("кг"), QStringLiteral("гр")};
    if (u == QStringLiteral("л") || u == QStringLiteral("мл"))
        return {QStringLiteral("л"), QStringLiteral("мл")};
    return {QStringLiteral("шт")};
}

// Empty has two meanings here: the ID is not in the list, or the ingredient has no recognised
// unit.
QString TRecipeIngredients::baseUnitOf(qint64 id) const {
    for (const CatalogItemRef& i : Items)
        if (i.ID == id)
            return i.Unit;
    return {};
}

// Relies on DisplayTexts and Items sharing their indexes; value() gives an empty string should the
// text list be shorter.
QString TRecipeIngredients::displayTextOf(qint64 id) const {
    for (size_t k = 0; k < Items.size(); ++k)
        if (Items[k].ID == id)
            return DisplayTexts.value(qsizetype(k));
    return {};
}

TRecipeIngredients LoadRecipeIngredients(db::Connection& conn) {
    TRecipeIngredients r;
    db::Statement st(conn, QStringLiteral("select ID, Name, BaseUnit from Ingredients order by ") +
                               FirstLetterLowerSql(QStringLiteral("Name")) + QStringLiteral(", ID"));
    while (st.next()) {
        CatalogItemRef item;
        item.ID = st.getInt(0);
        item.Name = st.getText(1);
        item.Unit = RecipeNormalUnit(st.getText(2));
        // One text is added for each item in the same pass, which keeps the two lists parallel for
        // displayTextOf.
        r.DisplayTexts << (item.Unit.isEmpty() ? item.Name : NameWithUnit(item.Name, item.Unit));
        r.Items.push_back(item);
    }
    return r;
}

// The left join keeps a recipe line even when its ingredient no longer exists, so it is not
// silently left out of the grid.
std::vector<TRecipeRow> LoadRecipeRows(db::Connection& conn, qint64 productId) {
    std::vector<TRecipeRow> rows;
    db::Statement st(conn,
                     QStringLiteral("select ri.IngredientID, i.Name, i.BaseUnit, ri.UnitOverride, "
                                    "ri.QtyInBase from RecipeItems ri left join Ingredients i on i.ID = "
                                    "ri.IngredientID where ri.ProductID = :pid order by ") +
                         FirstLetterLowerSql(QStringLiteral("i.Name")) + QStringLiteral(", i.ID"));
    st.bindInt(":pid", productId);
    while (st.next()) {
        TRecipeRow row;
        row.PickedID = st.getInt(0);
        const QString name = st.getText(1);
        const QString base = RecipeNormalUnit(st.getText(2));
        row.Product = base.isEmpty() ? name : NameWithUnit(name, base);
        const QString entry = RecipeNormalUnit(st.getText(3));
        // A missing or unrecognised override falls back to the base unit. With base кг and
        // override гр, a stored 0.25 is shown as 250 гр.
        row.Unit = entry.isEmpty() ? base : entry;
        // The full value: "0.##" would show 0,004 кг of salt as 0 and save it back as nothing.
        row.Qty = EditNumberText(BaseToDisplayQty(st.getDouble(4), base, row.Unit));
        rows.push_back(row);
    }
    return rows;
}

// Stops at the first problem: bad input throws, a duplicate is returned for the caller to report.
// Within a row the duplicate test comes before the quantity test, so a repeated ingredient is
// reported even if its quantity is invalid.
TRecipeCheck CheckRecipeRows(const std::vector<TRecipeRow>& rows, const TRecipeIngredients& ingredients) {
    TRecipeCheck check;
    QHash<qint64, int> seen; // ingredient -> 1-based row
    for (size_t k = 0; k < rows.size(); ++k) {
        const TRecipeRow& r = rows[k];
        // Blank rows are counted though skipped, so the number in a message matches the row in the
        // grid.
        const int rowNo = int(k) + 1;
        if (r.Product.trimmed().isEmpty())
            continue;
        const std::optional<qint64> id = ResolveItemName(r.Product, ingredients.Items, r.PickedID);
        if (!id)
            throw AppError(QStringLiteral("Строка %1: продукт \"%2\" не найден.").arg(rowNo).arg(r.Product));
        // Duplicates are found by ingredient ID, not by text. Flour in row 1, a blank row 2 and
        // flour again in row 3 give EarlierRow 1 and DuplicateRow 3.
        if (seen.contains(*id)) {
            check.DuplicateRow = rowNo;
            check.EarlierRow = seen.value(*id);
            check.DuplicateText = r.Product;
            check.Lines.clear();
            return check;
        }
        seen.insert(*id, rowNo);
        const std::optional<double> qty = TryParseDecimal(r.Qty);
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // numbers.
        if (!qty || !(*qty > 0))
            throw AppError(QStringLiteral("Строка %1: количество должно быть больше 0.").arg(rowNo));
        const QString base = ingredients.baseUnitOf(*id);
        QString entry = RecipeNormalUnit(r.Unit);
        if (entry.isEmpty())
            entry = base;
        // 250 гр of an ingredient kept in кг is stored as 0.25, with "гр" beside it so that the
        // editor can show 250 again.
        check.Lines.push_back({*id, DisplayToBaseQty(*qty, base, entry), entry});
    }
    return check;
}

QString DuplicateRecipeMessage(const QString& text, int earlierRow, int row) {
    return QStringLiteral("Продукт '%1' указан в рецепте дважды. Исправьте строки %2 и %3.")
        .arg(text)
        .arg(earlierRow)
        .arg(row);
}

// An empty list of lines is valid and leaves the product without a recipe.
void SaveRecipe(db::Connection& conn, qint64 productId, const std::vector<TRecipeLine>& lines) {
    db::Transaction tr(conn);
    {
        db::Statement del(conn, QStringLiteral("delete from RecipeItems where ProductID = :pid"));
        del.bindInt(":pid", productId);
        del.exec();
    }
    db::Statement ins(conn, QStringLiteral("insert into RecipeItems(ProductID, IngredientID, QtyInBase, "
                                           "UnitOverride) values(:pid, :iid, :qty, :unit)"));
    for (const TRecipeLine& l : lines) {
        // SQLite refuses new bindings on a statement that has been run and not reset, so this
        // comes before the values of each line.
        ins.reset();
        ins.bindInt(":pid", productId);
        ins.bindInt(":iid", l.IngredientID);
        ins.bindDouble(":qty", l.QtyInBase);
        ins.bindText(":unit", l.Unit);
        ins.exec();
    }
    // The delete and the inserts take effect together here; an exception before this point leaves
    // the transaction uncommitted.
    tr.commit();
}

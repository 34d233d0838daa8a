#pragma once
#include "documents/DocShared.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace db {
class Connection;
}

// The recipe editor's rules without its window: the ingredient list, the lines of a stored recipe as the
// grid shows them, the checks of a save and the save itself.

// Lower-cased and trimmed; kept only when it is one of кг, гр, л, мл, шт, else empty.
QString RecipeNormalUnit(const QString& text);
// Units the unit picker offers for a line whose unit (or base unit) is unit: кг/гр, л/мл or шт; empty
// when no unit is known.
QStringList RecipeUnitChoices(const QString& unit);

struct TRecipeIngredients {
    std::vector<CatalogItemRef> Items; // in catalog order; Unit = normalised base unit (may be empty)
    QStringList DisplayTexts;          // "Мука (кг)", or the bare name when the unit is unknown
    QString baseUnitOf(qint64 id) const;
    QString displayTextOf(qint64 id) const;
};
TRecipeIngredients LoadRecipeIngredients(db::Connection& conn);

// One grid row as typed: ingredient text (with the ID the picker stored, 0 when typed), entry unit and
// quantity text in that unit.
struct TRecipeRow {
    QString Product;
    qint64 PickedID = 0;
    QString Unit;
    QString Qty;
};
// The stored recipe as grid rows, quantities in their entry units with their full value.
std::vector<TRecipeRow> LoadRecipeRows(db::Connection& conn, qint64 productId);

struct TRecipeLine {
    qint64 IngredientID = 0;
    double QtyInBase = 0;
    QString Unit; // the entry unit stored in UnitOverride
};
// Result of checking the grid: the lines to store, or the duplicate found (1-based rows).
struct TRecipeCheck {
    std::vector<TRecipeLine> Lines;
    int DuplicateRow = 0;
    int EarlierRow = 0;
    QString DuplicateText;
    bool hasDuplicate() const { return DuplicateRow > 0; }
};
// Rows with an empty ingredient cell are skipped. An unknown ingredient or a quantity that is not a
// number above 0 throws AppError with the message for the user.
TRecipeCheck CheckRecipeRows(const std::vector<TRecipeRow>& rows, const TRecipeIngredients& ingredients);
QString DuplicateRecipeMessage(const QString& text, int earlierRow, int row);
// Replaces the product's recipe in one transaction; on failure the stored recipe stays as it was.
void SaveRecipe(db::Connection& conn, qint64 productId, const std::vector<TRecipeLine>& lines);

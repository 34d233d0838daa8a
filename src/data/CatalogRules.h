#pragma once
#include <QString>
#include <QVariant>

// Unit rules of a recipe line: its quantity is stored in the ingredient's base unit and shown and typed in
// the line's display unit (UnitOverride) of the same family. baseUnit is the line's BaseUnit, already
// filled from the ingredient by the caller where the line had none.

// Display unit typed by the user -> the text to store in UnitOverride (empty means NULL). A unit from
// another family than the base unit gives way to the base unit.
QString RecipeUnitOverrideFromTyped(const QString& typed, const QString& baseUnit);

// Stored QtyInBase shown in the display unit (the base unit when no override); NULL shows empty.
QString RecipeQtyDisplayText(const QVariant& value, const QString& baseUnit, const QString& unitOverride);

// Text typed for the quantity -> QtyInBase (NULL for blank text). Throws AppError when it is not a number.
QVariant RecipeQtyFromTyped(const QString& text, const QString& baseUnit, const QString& unitOverride);

// Display unit to store when the line is posted. Throws AppError with the message for the user when the
// unit is not one of кг, гр, л, мл, шт.
QString RecipeUnitForPost(const QString& unitOverride, const QString& baseUnit);

// The database refusing a write to a catalog table, in words that say what to do: a row without its name,
// a name already taken, a row that documents or recipes still use. sqliteCode is SQLite's extended
// result code, sqliteText its message ("NOT NULL constraint failed: Ingredients.Name"). Empty when the
// error is not a constraint of these tables.
QString CatalogWriteRefusal(const QString& table, bool deleting, int sqliteCode, const QString& sqliteText);

#pragma once
#include <QString>
#include <QStringList>

// Quantity units. Ingredient quantities are stored in the ingredient's base unit; mass ("кг"/"гр") and
// volume ("л"/"мл") convert by 1000 inside their family, "шт" converts to nothing.
enum class UnitFamily { None, Mass, Volume, Pieces };

// Trims and folds Latin letters to lower case (Cyrillic stays as typed), then maps the accepted
// spellings to the program's units; anything else comes back folded and trimmed.
QString NormalizeUnit(const QString& text);
// "кг", "л", "шт", "гр", "мл" in this order.
const QStringList& BaseUnits();
// One of BaseUnits, Latin letters compared without case (so "Кг" is not a unit).
bool IsBaseUnit(const QString& unit);

UnitFamily UnitFamilyOf(const QString& unit); // of the normalised unit
bool IsMassUnit(const QString& unit);
bool IsVolumeUnit(const QString& unit);
bool IsPiecesUnit(const QString& unit);

// Quantity in baseUnit shown in displayUnit, and back; pairs other than кг/гр and л/мл pass unchanged.
double BaseToDisplayQty(double qty, const QString& baseUnit, const QString& displayUnit);
double DisplayToBaseQty(double qty, const QString& baseUnit, const QString& displayUnit);

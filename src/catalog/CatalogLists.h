#pragma once
#include <QString>

class Dataset;

// Sorting and filtering of the catalog lists. Sort fields come from the grids' fixed columns; a field a
// list does not know gives an empty statement and the list is left alone. Every order ends with the row
// ID, so equal values keep one stable order in both directions.

// A title click: the same column flips the direction, another column starts ascending.
struct TSortToggle {
    QString Field;
    bool Desc = false;
    void click(const QString& field);
};

QString IngredientsSortSql(const QString& field, bool desc);
QString ProductsSortSql(const QString& field, bool desc);
// Keeps the product parameter ":ID".
QString RecipeItemsSortSql(const QString& field, bool desc);
QString CustomersSortSql(const QString& field, bool desc);
QString EmployeesSortSql(const QString& field, bool desc);

// The employees list with the salary paid in total and in the month of ":Month" ("yyyy-MM").
QString EmployeesSelectSql();
// The month of the program's clock in local time, as the Dt columns spell it.
QString CurrentLocalMonth();
// Binds the current local month to the employees list; the data module calls it before every open.
void BindEmployeesMonth(Dataset& ds);

// Name filter of a list: off first; on again when the list has rows and the trimmed text is not empty.
// The text is only text: quotes, % and _ match themselves.
void ApplyNameFilter(Dataset& ds, const QString& field, const QString& typed, bool caseSensitive);

// Reopens ds with sql, views frozen meanwhile. Nothing happens for an empty statement or an empty list.
bool ReopenSorted(Dataset& ds, const QString& sql);

/*
 * Converts recipe quantities and units between what the user sees and what is stored, and turns
 * SQLite constraint errors on catalog tables into messages for the user. The unit functions pass
 * units through NormalizeUnit first, so the family checks work on normalized spelling.
 * CatalogWriteRefusal stands apart: it looks the table up in a constant list and returns a text,
 * leaving it to the caller to raise it.
 */
#include "data/CatalogRules.h"

#include "common/AppError.h"
#include "common/Format.h"
#include "data/Dataset.h"
#include "data/Units.h"

#include <sqlite3.h>

// With base кг, typed гр is kept but мл is replaced by кг. A base unit outside the three families,
// or none, leaves the typed unit as it is.
QString RecipeUnitOverrideFromTyped(const QString& typed, const QString& baseUnit) {
    const QString u = NormalizeUnit(typed);
    const QString b = NormalizeUnit(baseUnit);
    if (b.isEmpty())
        return u;
    if (IsMassUnit(b) && !IsMassUnit(u))
        return b;
    if (IsVolumeUnit(b) && !IsVolumeUnit(u))
        return b;
    if (IsPiecesUnit(b) && !IsPiecesUnit(u))
        return b;
    return u;
}

QString RecipeQtyDisplayText(const QVariant& value, const QString& baseUnit, const QString& unitOverride) {
    if (value.isNull())
        return {};
    const double v = value.toDouble();
    const QString b = NormalizeUnit(baseUnit);
    // Without a base unit there is nothing to convert from, so the stored number is shown
    // unchanged even when an override is set.
    if (b.isEmpty())
        return Fmt::formatGeneralShown(v);
    QString d = NormalizeUnit(unitOverride);
    if (d.isEmpty())
        d = b;
    return Fmt::formatGeneralShown(BaseToDisplayQty(v, b, d));
}

// Must choose the display unit the same way as RecipeQtyDisplayText, or showing a value and saving
// it again would change it: 0.25 кг is shown as 250 with override гр, and 250 typed goes back to
// 0.25.
QVariant RecipeQtyFromTyped(const QString& text, const QString& baseUnit, const QString& unitOverride) {
    if (text.trimmed().isEmpty())
        return {};
    const double typed = TextToFloat(text);
    const QString b = NormalizeUnit(baseUnit);
    QString d = NormalizeUnit(unitOverride);
    if (d.isEmpty())
        d = b;
    return DisplayToBaseQty(typed, b, d);
}

QString RecipeUnitForPost(const QString& unitOverride, const QString& baseUnit) {
    const QString b = NormalizeUnit(baseUnit);
    QString u = NormalizeUnit(unitOverride);
    if (u.isEmpty())
        u = b;
    // Runs before the family checks, so an unknown unit is refused even when the base unit could
    // replace it; мл on a кг base passes here and becomes кг below.
    if (!IsBaseUnit(u))
        throw AppError(QStringLiteral(
            "Внесите корректные данные или выберите из выпадающего списка (кг, гр, л, мл, шт)."));
    if (IsMassUnit(b) && !IsMassUnit(u))
        return b;
    if (IsVolumeUnit(b) && !IsVolumeUnit(u))
        return b;
    return u;
}

namespace {
struct TCatalogWords {
    const char* table;
    const char* inUse;     // a delete refused by a reference to the row
    const char* nameField; // the column the user must fill
    const char* noName;
    const char* nameTaken; // null where names may repeat
};

// One line per catalog table; the texts say what the user can do about it.
const TCatalogWords kCatalogWords[] = {
    {"Ingredients", "Ингредиент используется в документах или рецептах: удалить его нельзя.", "Name",
     "Укажите наименование ингредиента: без него строку сохранить нельзя.",
     "Ингредиент с таким наименованием уже есть: укажите другое наименование."},
    {"Products", "Изделие используется в документах: удалить его нельзя.", "Name",
     "Укажите наименование изделия: без него строку сохранить нельзя.",
     "Изделие с таким наименованием уже есть: укажите другое наименование."},
    {"Customers", "Клиент используется в документах (продажи, возвраты, платежи): удалить его нельзя.",
     "Name", "Укажите имя клиента: без него строку сохранить нельзя.", nullptr},
    {"Employees", "Сотруднику уже выдавалась зарплата: удалить его нельзя.", "FullName",
     "Укажите ФИО сотрудника: без него строку сохранить нельзя.", nullptr},
    {"RecipeItems", "Строка рецепта используется в других данных: удалить её нельзя.", "IngredientID",
     "Выберите продукт.", "Этот продукт уже добавлен в рецепт"},
};

// "NOT NULL constraint failed: Ingredients.Name" -> "Name"; the first column of a list.
QString failedColumn(const QString& sqliteText) {
    const qsizetype colon = sqliteText.indexOf(QLatin1String("failed: "));
    if (colon < 0)
        return {};
    // "failed: " is 8 characters long. From "UNIQUE constraint failed: T.A, T.B" the cut at the
    // comma leaves "T.A", and its last part after a dot is "A".
    QString target = sqliteText.mid(colon + 8).section(QLatin1Char(','), 0, 0).trimmed();
    return target.section(QLatin1Char('.'), -1);
}
} // namespace

QString CatalogWriteRefusal(const QString& table, bool deleting, int sqliteCode, const QString& sqliteText) {
    // The low byte is the primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 255 = 19,
    // which is SQLITE_CONSTRAINT.
    if ((sqliteCode & 0xff) != SQLITE_CONSTRAINT)
        return {};
    const TCatalogWords* words = nullptr;
    for (const TCatalogWords& w : kCatalogWords)
        if (table.compare(QLatin1String(w.table), Qt::CaseInsensitive) == 0)
            words = &w;
    if (!words)
        return {};
    const QString column = failedColumn(sqliteText);
    const bool nameColumn = column.compare(QLatin1String(words->nameField), Qt::CaseInsensitive) == 0;
    // Needs the extended code; a bare SQLITE_CONSTRAINT matches no case and gets the general text
    // at the end.
    switch (sqliteCode) {
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        if (deleting)
            return QString::fromUtf8(words->inUse);
        break;
    case SQLITE_CONSTRAINT_NOTNULL:
        if (nameColumn)
            return QString::fromUtf8(words->noName);
        if (QLatin1String(words->table) == QLatin1String("Ingredients") &&
            column == QLatin1String("BaseUnit"))
            return QStringLiteral("Неверная базовая единица. Используйте: кг, л, шт, гр, мл.");
        break;
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        // For a key over several columns failedColumn gives just the first, which need not be
        // IngredientID, so RecipeItems skips the column test.
        if (words->nameTaken && (nameColumn || QLatin1String(words->table) == QLatin1String("RecipeItems")))
            return QString::fromUtf8(words->nameTaken);
        break;
    case SQLITE_CONSTRAINT_CHECK:
        // A CHECK message carries the constraint's name or expression rather than Table.Column, so
        // the whole text is searched.
        if (QLatin1String(words->table) == QLatin1String("Ingredients") &&
            sqliteText.contains(QLatin1String("BaseUnit")))
            return QStringLiteral("Неверная базовая единица. Используйте: кг, л, шт, гр, мл.");
        break;
    default:
        break;
    }
    // Reached when no case had its own text. A delete refused under another code, such as by a
    // trigger, is also reported as a row in use.
    return deleting
               ? QString::fromUtf8(words->inUse)
               : QStringLiteral("Строка не сохранена: база данных не принимает такие значения. Проверьте, "
                                "что все поля заполнены верно.");
}

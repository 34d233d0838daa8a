#include "data/CatalogRules.h"

#include "common/AppError.h"
#include "common/Format.h"
#include "data/Dataset.h"
#include "data/Units.h"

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
    if (b.isEmpty())
        return Fmt::formatGeneral(v);
    QString d = NormalizeUnit(unitOverride);
    if (d.isEmpty())
        d = b;
    return Fmt::formatGeneral(BaseToDisplayQty(v, b, d));
}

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
    if (!IsBaseUnit(u))
        throw AppError(QStringLiteral(
            "Внесите корректные данные или выберите из выпадающего списка (кг, гр, л, мл, шт)."));
    if (IsMassUnit(b) && !IsMassUnit(u))
        return b;
    if (IsVolumeUnit(b) && !IsVolumeUnit(u))
        return b;
    return u;
}

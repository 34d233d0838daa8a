#include "data/Units.h"

namespace {
QString foldLatin(const QString& s) {
    QString r = s;
    for (QChar& c : r)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return r;
}

const QString kKg = QStringLiteral("кг");
const QString kG = QStringLiteral("гр");
const QString kL = QStringLiteral("л");
const QString kMl = QStringLiteral("мл");
const QString kPcs = QStringLiteral("шт");

// Factor that turns a quantity in `from` into one in `to`; 1 for pairs that do not convert.
double factor(const QString& from, const QString& to) {
    const QString f = NormalizeUnit(from), t = NormalizeUnit(to);
    if ((f == kKg && t == kG) || (f == kL && t == kMl))
        return 1000.0;
    if ((f == kG && t == kKg) || (f == kMl && t == kL))
        return 0.001;
    return 1.0;
}

double scale(double qty, double k) {
    if (k == 1.0)
        return qty;
    // Dividing by 1000 gives the double nearest to the decimal result (9 -> 0.009), which multiplying by
    // 0.001 would not (0.009000000000000001). Multiplying by 1000 can still land one step off
    // (1.001 -> 1000.9999999999999); the quantity text, with 15 significant digits, does not show it.
    return k > 1.0 ? qty * k : qty / 1000.0;
}
} // namespace

QString NormalizeUnit(const QString& text) {
    const QString u = foldLatin(text.trimmed());
    if (u == QLatin1String("kg") || u == kKg)
        return kKg;
    if (u == QLatin1String("l") || u == kL)
        return kL;
    if (u == QLatin1String("pcs") || u == kPcs)
        return kPcs;
    if (u == QLatin1String("g") || u == kG || u == QLatin1String("gram"))
        return kG;
    if (u == QLatin1String("ml") || u == kMl)
        return kMl;
    return u;
}

const QStringList& BaseUnits() {
    static const QStringList units{kKg, kL, kPcs, kG, kMl};
    return units;
}

bool IsBaseUnit(const QString& unit) {
    return BaseUnits().contains(foldLatin(unit));
}

UnitFamily UnitFamilyOf(const QString& unit) {
    const QString u = NormalizeUnit(unit);
    if (u == kKg || u == kG)
        return UnitFamily::Mass;
    if (u == kL || u == kMl)
        return UnitFamily::Volume;
    if (u == kPcs)
        return UnitFamily::Pieces;
    return UnitFamily::None;
}

bool IsMassUnit(const QString& unit) {
    return UnitFamilyOf(unit) == UnitFamily::Mass;
}
bool IsVolumeUnit(const QString& unit) {
    return UnitFamilyOf(unit) == UnitFamily::Volume;
}
bool IsPiecesUnit(const QString& unit) {
    return UnitFamilyOf(unit) == UnitFamily::Pieces;
}

double BaseToDisplayQty(double qty, const QString& baseUnit, const QString& displayUnit) {
    return scale(qty, factor(baseUnit, displayUnit));
}

double DisplayToBaseQty(double qty, const QString& baseUnit, const QString& displayUnit) {
    return scale(qty, factor(displayUnit, baseUnit));
}

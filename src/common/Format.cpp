/*
 * Converts numbers and stored time stamps to display text. Number functions work on text with a
 * point and swap in the shared separator as their last step, so it should be set before the first
 * text is made. formatFloat rounds on decimal digits to a picture, while the general formats keep
 * up to 15 significant digits.
 */
#include "common/Format.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace {
QChar g_sep = QLatin1Char(',');
}

namespace Fmt {
QChar decimalSeparator() {
    return g_sep;
}
void setDecimalSeparator(QChar sep) {
    g_sep = sep;
}

void initDecimalSeparatorFromLocale() {
    const QLocale sys = QLocale::system();
    if (sys.language() == QLocale::C)
        g_sep = QLatin1Char(',');
    else
        g_sep = sys.decimalPoint().isEmpty() ? QLatin1Char(',') : sys.decimalPoint().at(0);
}

namespace {
// |value| rounded half away from zero to `decimals` places on its 15-significant-digit decimal form,
// so that 2.675 (stored as 2.67499999…) shows as 2.68 like the written number.
QString roundedDecimal(double value, int decimals) {
    // For 2.675 this gives the digits 267500000000000 with point = 1. At two decimals the digit at
    // index 3 is 5, so 267 becomes 268 and the result is 2.68.
    const QString e = QString::number(std::fabs(value), 'e', 14); // d.dddddddddddddde±XX
    QString digits = e.left(1) + e.mid(2, 14);
    int point = e.mid(e.indexOf(QLatin1Char('e')) + 1).toInt() + 1; // digits before the decimal point
    // Leading zeros restore the places of a small number: 0.05 has point = -1, so one zero is
    // prepended and the digits start 05 right after the decimal point.
    if (point <= 0) {
        digits.prepend(QString(-point, QLatin1Char('0')));
        point = 0;
    }
    if (digits.size() < point + decimals + 1)
        digits.append(QString(point + decimals + 1 - digits.size(), QLatin1Char('0')));
    const bool up = digits.at(point + decimals) >= QLatin1Char('5');
    QString kept = digits.left(point + decimals);
    if (up) {
        int i = kept.size() - 1;
        for (; i >= 0; --i) {
            if (kept[i] == QLatin1Char('9')) {
                kept[i] = QLatin1Char('0');
            } else {
                kept[i] = QChar(kept[i].unicode() + 1);
                break;
            }
        }
        // The carry ran through every digit: 9.996 at two decimals keeps 999, which turns into
        // 000, then 1000 with point = 2, giving 10.00.
        if (i < 0) {
            kept.prepend(QLatin1Char('1'));
            ++point;
        }
    }
    QString intPart = kept.left(point);
    while (intPart.size() > 1 && intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    const QString frac = kept.mid(point);
    return frac.isEmpty() ? intPart : intPart + QLatin1Char('.') + frac;
}
} // namespace

QString formatFloat(double value, const QString& picture) {
    int required = 0, optional = 0;
    const int dot = picture.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        for (int i = dot + 1; i < picture.size(); ++i) {
            if (picture[i] == QLatin1Char('0'))
                required = i - dot; // zeros count up to their position
            else if (picture[i] == QLatin1Char('#'))
                optional = i - dot;
        }
    }
    const int decimals = std::max(required, optional);
    if (!std::isfinite(value))
        return QString::number(value);
    QString text = roundedDecimal(value, decimals);
    if (decimals > required) {
        const int point = text.indexOf(QLatin1Char('.'));
        if (point >= 0) {
            int cut = text.size();
            // Zeros are cut back to the required places: with "0.0#" the text 2.00 becomes 2.0.
            // With "0.##" it shrinks to "2." and the bare point is removed next.
            const int minLen = required > 0 ? point + required + 1 : point;
            while (cut > minLen && text[cut - 1] == QLatin1Char('0'))
                --cut;
            if (cut == point + 1)
                --cut;
            text.truncate(cut);
        }
    }
    // Tested on the rounded text, so -0.001 under "0.00" shows as 0.00 without a minus sign.
    const bool zero = text.count(QLatin1Char('0')) + text.count(QLatin1Char('.')) == text.size();
    if (value < 0 && !zero)
        text.prepend(QLatin1Char('-'));
    text.replace(QLatin1Char('.'), g_sep);
    return text;
}

bool isNumeric(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString formatGeneral(double value) {
    QString text = QString::number(value, 'g', 15);
    // The 'g' form switches to an exponent below 1e-4. 0.00002 arrives as 2e-05, is rewritten with
    // 15 + 5 - 1 = 19 decimals and loses its trailing zeros. Below 1e-5 and from 1e15 up the
    // exponent stays.
    if (text.contains(QLatin1Char('e'))) {
        // keep plain notation like the toolkit's general format for ordinary magnitudes
        if (std::fabs(value) >= 1e-5 && std::fabs(value) < 1e15)
            text = QString::number(value, 'f', 15 - int(std::floor(std::log10(std::fabs(value)))) - 1);
        if (text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(QLatin1Char('.')))
                text.chop(1);
        }
    }
    text.replace(QLatin1Char('.'), g_sep);
    return text;
}
QString formatGeneralShown(double value) {
    if (!std::isfinite(value) || value == 0)
        return formatGeneral(value);
    const double rounded = QString::number(value, 'g', 12).toDouble();
    // The tolerance is relative to the value. 1.00000000000123 differs from its 12-digit form by
    // about 1.2e-12, far above 5e-14, so it keeps its digits.
    if (std::fabs(value - rounded) <= std::fabs(value) * 5e-14)
        return formatGeneral(rounded);
    return formatGeneral(value);
}

QString stampText(const QString& stored) {
    const QString text = stored.trimmed();
    if (text.size() < 16 || (text[10] != QLatin1Char('T') && text[10] != QLatin1Char(' ')))
        return stored;
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11, 5), QStringLiteral("HH:mm"));
    const QString rest = text.mid(16);
    // Seconds are dropped, not rounded. A fraction or a zone suffix after them makes the whole
    // text come back as stored.
    const bool secondsOnly = rest.isEmpty() || (rest.size() == 3 && rest[0] == QLatin1Char(':') &&
                                                rest[1].isDigit() && rest[2].isDigit());
    if (!date.isValid() || !time.isValid() || !secondsOnly)
        return stored;
    return date.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') +
           time.toString(QStringLiteral("HH:mm"));
}

} // namespace Fmt

#include "common/Format.h"

#include <QLocale>
#include <cmath>

namespace {
QChar g_sep = QLatin1Char(',');
}

namespace Fmt {
QChar decimalSeparator() { return g_sep; }
void setDecimalSeparator(QChar sep) { g_sep = sep; }

void initDecimalSeparatorFromLocale() {
    const QLocale sys = QLocale::system();
    if (sys.language() == QLocale::C)
        g_sep = QLatin1Char(',');
    else
        g_sep = sys.decimalPoint().isEmpty() ? QLatin1Char(',') : sys.decimalPoint().at(0);
}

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
    // Halves away from zero, on the decimal text of the value so that 2.675 stays 2.68.
    QString text = QString::number(value, 'f', decimals);
    {
        const QString exact = QString::number(value, 'f', decimals + 3);
        const double scaled = exact.toDouble() * std::pow(10.0, decimals);
        double r = std::round(scaled);
        text = QString::number(r / std::pow(10.0, decimals), 'f', decimals);
    }
    if (decimals > required) {
        int cut = text.size();
        const int point = text.indexOf(QLatin1Char('.'));
        if (point >= 0) {
            const int minLen = point + (required > 0 ? required + 1 : 0);
            while (cut > minLen && text[cut - 1] == QLatin1Char('0'))
                --cut;
            if (cut == point + 1)
                --cut;
            text.truncate(cut);
        }
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    else if (text.startsWith(QLatin1String("-0")) && text.toDouble() == 0.0)
        text.remove(0, 1);
    text.replace(QLatin1Char('.'), g_sep);
    return text;
}

QString formatGeneral(double value) {
    QString text = QString::number(value, 'g', 15);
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
} // namespace Fmt

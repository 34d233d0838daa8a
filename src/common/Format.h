#pragma once
#include <QChar>
#include <QString>
#include <QVariant>

// Number pictures of the program: "0.##", "0.00", "0.####" and the general floating format.
// The decimal separator is one process-wide setting taken from the system locale; the C/POSIX locale
// counts as Russian (",").
namespace Fmt {
QChar decimalSeparator();
void setDecimalSeparator(QChar sep);
void initDecimalSeparatorFromLocale();

// picture: "0" followed optionally by "." and any mix of "0" (kept digits) and "#" (optional digits).
QString formatFloat(double value, const QString& picture);
// True for integer and floating values (not for text that looks like a number).
bool isNumeric(const QVariant& v);
// General format: up to 15 significant digits, no trailing zeros, locale separator.
QString formatGeneral(double value);
// The general format for reading in a grid: a stored sum of decimal quantities carries binary rounding
// noise in its last digits (5.68 kept as 5.680000000000029); a value within that noise of its
// 12-significant-digit form is shown in that form ("5,68"), any other as formatGeneral.
QString formatGeneralShown(double value);
// A stored stamp, "yyyy-mm-dd hh:nn[:ss]" with a space or a "T", as the windows show times:
// "dd.mm.yyyy hh:nn". Any other text (a note such as "входа не было") is shown as it is.
QString stampText(const QString& stored);
} // namespace Fmt

#include "documents/DocShared.h"

namespace {
QString cyrillicCapitalCases() {
    static const QString capitals = QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
    QString out;
    for (const QChar c : capitals)
        out += QStringLiteral(" when '%1' then '%2'").arg(c, c.toLower());
    return out;
}
} // namespace

QString FirstLetterLowerSql(const QString& column) {
    return QStringLiteral("case substr(") + column + QStringLiteral(", 1, 1)") + cyrillicCapitalCases() +
           QStringLiteral(" else substr(") + column + QStringLiteral(", 1, 1) end || substr(") + column +
           QStringLiteral(", 2)");
}

QString FirstLetterFoldSql(const QString& column) {
    return QStringLiteral("(case substr(") + column + QStringLiteral(", 1, 1)") + cyrillicCapitalCases() +
           QStringLiteral(" else lower(substr(") + column + QStringLiteral(", 1, 1)) end) || substr(") +
           column + QStringLiteral(", 2)");
}

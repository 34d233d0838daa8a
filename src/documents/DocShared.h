#pragma once
#include <QString>

// ORDER BY expressions that sort Cyrillic names regardless of the case of their first letter
// (SQLite's own lower() folds Latin letters only).
QString FirstLetterLowerSql(const QString& column);
// Also folds a first character that is not a Cyrillic capital through lower().
QString FirstLetterFoldSql(const QString& column);

#pragma once
#include <QString>

// Qt's own texts (the file and folder dialogs, the context menus of edit boxes, the calendar of a date
// field) in Russian, from Qt's translations (Debian: qt6-translations-l10n). Returns false when they cannot
// be found: the program then runs on with Qt's English texts. folder: where the .qm files are; empty:
// Qt's own translations folder. Installing again replaces the earlier translation.
bool InstallQtTranslations(const QString& folder = QString());

#pragma once
#include <QString>

// Qt's own texts (the file and folder dialogs, the context menus of edit boxes, the calendar of a date
// field) in Russian, from Qt's translations (Debian: qt6-translations-l10n). Returns false when they cannot
// be found: the program then runs on with Qt's English texts. folder: where the .qm files are; empty:
// Qt's own translations folder. Installing again replaces the earlier translation.
bool InstallQtTranslations(const QString& folder = QString());

// The program speaks Russian whatever the system's language: Qt's own formatting (the file dialog's dates
// and file types, the month names of a date field's calendar) follows this default locale. The program's
// numbers keep their own decimal separator (common/Format).
void UseRussianLocale();

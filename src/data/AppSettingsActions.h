#pragma once
#include "data/DatabaseOperations.h"

#include <QString>
#include <QStringList>
#include <functional>

class TDataModule1;
namespace db {
class Connection;
}

// What the buttons of the application settings window do, without the window: the questions, the
// operations, the action-log rows and the messages. Errors are raised as AppError with the message for the
// user; questions and messages go through AppMessages. The window's status is brought up to date through
// refresh once the change is made (before the message that reports it).
using TStatusRefresh = std::function<void()>;

// What the window shows about the working database.
struct TAppSettingsStatus {
    QString Folder;    // the folder edit
    QStringList Lines; // the status label, one line each
    bool UsersMode = false;
    QString ToggleUsersCaption;
    QString Text() const { return Lines.join(QStringLiteral("\r\n")); }
};
TAppSettingsStatus ReadAppSettingsStatus(TDataModule1& dm);

QString NoRightsMessage(); // "Недостаточно прав для выполнения действия."
// The signed-in user's role code is "admin" (any letter case).
bool CurrentRoleIsAdmin();

// "Применить путь".
void ApplyDatabaseFolder(TDataModule1& dm, const QString& folderText, const TStatusRefresh& refresh = {});
// "CrumbelBackup_" + the program's clock as yyyymmdd_hhnnss.
QString BackupPackageName();
// "Экспорт базы" once a folder was chosen: exports into a new package folder there and returns its path.
QString ExportBackup(TDataModule1& dm, const QString& chosenFolder, const TCopyProgress& progress = {},
                     const TStatusRefresh& refresh = {});
// "Импорт базы" once a folder was chosen; false when the user said no to the question.
bool ImportBackup(TDataModule1& dm, const QString& chosenFolder, const TCopyProgress& progress = {},
                  const TStatusRefresh& refresh = {});
// "Удалить базу"; false when the user said no.
bool DeleteBusinessData(TDataModule1& dm, const TCopyProgress& progress = {},
                        const TStatusRefresh& refresh = {});
// The users-mode switch, refused to anyone but an administrator.
void ToggleUsersMode(TDataModule1& dm, const TStatusRefresh& refresh = {});
// Each in one transaction: on, the built-in administrator gets the initial password to change at the
// next login; off, every other account is disabled with the initial password to change.
void SwitchUsersModeOn(db::Connection& conn);
void SwitchUsersModeOff(db::Connection& conn);

// "Удалить все настройки": the question.
bool ConfirmSettingsReset();
QString SettingsResetDoneMessage(); // "Все настройки сброшены. Программа будет перезапущена."

// The same program file with the same arguments, started again about one second later by a shell that is
// started detached, so that this run has ended by then. Each value is a separate argument of the shell and
// never part of its command text.
struct TRestartCommand {
    QString Program;
    QStringList Arguments;
    QString WorkingFolder;
};
TRestartCommand DelayedRestartCommand(const QString& programFile, const QStringList& arguments);
// Starts the command detached; false when it could not be started.
bool StartDetached(const TRestartCommand& command);

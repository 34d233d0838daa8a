/*
 * Carries out the settings window's actions on the working database and reports the outcome.
 * Changing the folder, export, import, deletion and the users-mode switch share one path: check or
 * ask, let TDataModule1 or one transaction do the work, write an action-log row, then refresh and
 * show a message. An operation that fails leaves by exception, so no log row or success message
 * follows it. The last functions prepare and launch the program's restart.
 */
#include "data/AppSettingsActions.h"

#include "access/AdminPasswordSetting.h"
#include "access/uActionLog.h"
#include "access/uAuth.h"
#include "common/AppError.h"
#include "common/AppMessages.h"
#include "common/Clock.h"
#include "config/uAppConfig.h"
#include "data/Sqlite.h"
#include "data/uDM.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QProcess>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kAdmin = QStringLiteral("admin");
const QString kSection = QStringLiteral("settings");

// VirtualStoreShadowOf can give an empty path, so that is tested before the disk is asked. A
// 4096-byte copy at P reads "VirtualStore: P (4096 байт)".
QString virtualStoreLine(const QString& databaseFile) {
    const QString shadow = VirtualStoreShadowOf(databaseFile);
    if (!shadow.isEmpty() && platform::fileExists(shadow))
        return QStringLiteral("VirtualStore: %1 (%2 %3)")
            .arg(shadow)
            .arg(platform::fileSize(shadow))
            .arg(QStringLiteral("байт"));
    return QStringLiteral("VirtualStore: ") + QStringLiteral("копия не найдена");
}

// The refresh argument defaults to an empty std::function, and calling one throws
// std::bad_function_call.
void refreshed(const TStatusRefresh& refresh) {
    if (refresh)
        refresh();
}

// The safety copy named in a success message.
QString withSafetyCopy(const QString& message, const TDatabaseOperationResult& result) {
    if (result.SafetyCopyFolder.isEmpty())
        return message;
    return message + kCrLf + kCrLf + QStringLiteral("Прежняя база и её фото сохранены в папке:") + kCrLf +
           result.SafetyCopyFolder;
}

} // namespace

TAppSettingsStatus ReadAppSettingsStatus(TDataModule1& dm) {
    TAppSettingsStatus s;
    s.UsersMode = UsersModeEnabled(dm.FDConnection1);
    s.Folder = dm.GetDatabaseFolder();
    QString current = QStringLiteral("Текущая база: ") + dm.GetDatabasePath();
    if (!dm.FDConnection1.isOpen())
        current += QStringLiteral(" (не открыта)");
    s.Lines = QStringList{current, QStringLiteral("Папка фото: ") + dm.GetPhotosFolder(),
                          virtualStoreLine(dm.GetDatabasePath()),
                          QStringLiteral("Пользователи: ") +
                              (s.UsersMode ? QStringLiteral("включены") : QStringLiteral("отключены"))};
    // The caption names the opposite of the current mode, because pressing the button switches it.
    s.ToggleUsersCaption =
        s.UsersMode ? QStringLiteral("Отключить пользователей") : QStringLiteral("Включить пользователей");
    return s;
}

QString NoRightsMessage() {
    return QStringLiteral("Недостаточно прав для выполнения действия.");
}

bool CurrentRoleIsAdmin() {
    return GetCurrentUser().RoleCode.compare(kAdmin, Qt::CaseInsensitive) == 0;
}

void ApplyDatabaseFolder(TDataModule1& dm, const QString& folderText, const TStatusRefresh& refresh) {
    if (folderText.trimmed().isEmpty())
        throw AppError(QStringLiteral("Укажите папку для базы данных."));
    dm.ChangeDatabaseFolder(folderText);
    // ChangeDatabaseFolder throws on failure, so this row is written only after the switch and
    // lands in the newly opened database.
    LogAction(&dm.FDConnection1, QStringLiteral("settings_db_path_change"), kSection,
              QStringLiteral("DatabaseFolder"), 0, QStringLiteral("Новый путь: ") + folderText);
    refreshed(refresh);
    ShowInfo(QStringLiteral("Путь к базе сохранен и база успешно подключена."));
}

QString BackupPackageName() {
    return QStringLiteral("CrumbelBackup_") + Clock::now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

QString ExportBackup(TDataModule1& dm, const QString& chosenFolder, const TCopyProgress& progress,
                     const TStatusRefresh& refresh) {
    if (chosenFolder.trimmed().isEmpty())
        throw AppError(DbOpText::ExportFolderEmpty());
    const QString target =
        platform::joinPath(platform::expandPath(chosenFolder.trimmed()), BackupPackageName());
    dm.ExportDatabasePackage(target, progress);
    // ExportDatabasePackage has reopened the working database by now. The row is therefore in the
    // working database but not in the package, which was copied before it.
    LogAction(&dm.FDConnection1, QStringLiteral("database_export"), kSection, QStringLiteral("Backup"), 0,
              QStringLiteral("Папка экспорта: ") + target);
    refreshed(refresh);
    ShowInfo(QStringLiteral("Экспорт завершен: ") + target);
    return target;
}

bool ImportBackup(TDataModule1& dm, const QString& chosenFolder, const TCopyProgress& progress,
                  const TStatusRefresh& refresh) {
    if (!ConfirmYesNo(QStringLiteral("Импорт заменит текущую базу и фотографии продукции. Продолжить?")))
        return false;
    // The folder is checked in here, after the question. When the swap fails, the module tries to
    // put the old files back before its error arrives.
    const TDatabaseOperationResult result = dm.ImportDatabasePackage(chosenFolder, progress);
    // Written into the imported database, which is the working one now.
    LogAction(&dm.FDConnection1, QStringLiteral("database_import"), kSection, QStringLiteral("Backup"), 0,
              QStringLiteral("Папка импорта: ") + chosenFolder);
    refreshed(refresh);
    ShowInfo(withSafetyCopy(QStringLiteral("Импорт завершен."), result));
    return true;
}

bool DeleteBusinessData(TDataModule1& dm, const TCopyProgress& progress, const TStatusRefresh& refresh) {
    if (!ConfirmYesNo(QStringLiteral("Удалить текущую базу и все фото продукции?")))
        return false;
    const TDatabaseOperationResult result = dm.ResetCurrentDatabase(progress);
    // Must follow the reset: ActionLog is one of the tables it empties, so an earlier row would be
    // deleted with the rest.
    LogAction(&dm.FDConnection1, QStringLiteral("database_delete_business_data"), kSection,
              QStringLiteral("Database"), 0,
              QStringLiteral("Удалены рабочие данные без удаления пользователей и ролей"));
    refreshed(refresh);
    ShowInfo(withSafetyCopy(QStringLiteral("База удалена."), result));
    // The tables are already empty when a warning is set; it reports a later step, such as moving
    // the photos, so the result stays true.
    if (!result.Warning.isEmpty())
        ShowWarning(result.Warning);
    return true;
}

void SwitchUsersModeOn(db::Connection& conn) {
    // The password reset and the mode flag belong together: commit is reached only when both calls
    // have returned.
    db::Transaction tr(conn);
    ResetAdminPassword(conn);
    SetUsersModeEnabled(conn, true);
    tr.commit();
}

void SwitchUsersModeOff(db::Connection& conn) {
    db::Transaction tr(conn);
    DeactivateNonAdminUsers(conn);
    SetUsersModeEnabled(conn, false);
    tr.commit();
}

// The mode is read through the connection at the moment of the press, not taken from the caption
// shown. Only switching off asks first, since it also resets passwords; answering no leaves
// without a log row or refresh.
void ToggleUsersMode(TDataModule1& dm, const TStatusRefresh& refresh) {
    if (!CurrentRoleIsAdmin()) {
        ShowWarning(NoRightsMessage());
        return;
    }
    db::Connection& conn = dm.FDConnection1;
    if (UsersModeEnabled(conn)) {
        if (!ConfirmYesNo(QStringLiteral("Отключить всех пользователей кроме ") + kAdmin +
                          QStringLiteral("? Их пароли будут сброшены на ") + InitialAdminPassword() +
                          QStringLiteral(", а вход в программу будет автоматическим под ") + kAdmin +
                          QStringLiteral(".")))
            return;
        SwitchUsersModeOff(conn);
        LogAction(&conn, QStringLiteral("users_disable_all"), kSection, QStringLiteral("Users"), 0,
                  QStringLiteral("Пользователи отключены. Вход выполняется под admin"));
        ShowInfo(QStringLiteral("Пользователи отключены. Следующий вход будет автоматическим под ") + kAdmin +
                 QStringLiteral("."));
        refreshed(refresh);
    } else {
        SwitchUsersModeOn(conn);
        LogAction(&conn, QStringLiteral("users_enable"), kSection, QStringLiteral("Users"), 0,
                  QStringLiteral("Режим пользователей включен"));
        ShowInfo(QStringLiteral("Режим пользователей включен. Нужных пользователей можно активировать в "
                                "разделе \"Пользователи\"."));
        refreshed(refresh);
    }
}

bool ConfirmSettingsReset() {
    return ConfirmYesNo(QStringLiteral("Удалить все настройки? Путь к базе и оформление будут сброшены к "
                                       "значениям по умолчанию."));
}

QString SettingsResetDoneMessage() {
    return QStringLiteral("Все настройки сброшены. Программа будет перезапущена.");
}

// With "sh -c", the first value after the script becomes $0 and the rest $@. For /opt/app/prog
// with one argument "a b", the shell gets -c, the script, /opt/app/prog and "a b" as four values.
// exec then replaces the shell, so none stays behind as a parent.
TRestartCommand DelayedRestartCommand(const QString& programFile, const QStringList& arguments) {
    TRestartCommand c;
    c.Program = QStringLiteral("/bin/sh");
    // "$0" is the program file and "$@" its arguments, each passed to the shell as an argument of its own:
    // no file name or argument ever becomes shell text.
    c.Arguments =
        QStringList{QStringLiteral("-c"), QStringLiteral("sleep 1; exec \"$0\" \"$@\""), programFile};
    c.Arguments += arguments;
    // The shell starts in this folder, so programFile must be absolute: a relative one would be
    // looked up from here instead of from the current folder.
    c.WorkingFolder = QFileInfo(programFile).absolutePath();
    return c;
}

// True says only that the shell was started; whether the program came up a second later is not
// known here.
bool StartDetached(const TRestartCommand& command) {
    QProcess process;
    process.setProgram(command.Program);
    process.setArguments(command.Arguments);
    process.setWorkingDirectory(command.WorkingFolder);
    // All three streams go to the null device, so the new run does not hold on to the terminal or
    // pipes of this one.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

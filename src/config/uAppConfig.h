#pragma once
#include <QString>

// Where everything the program writes is stored: settings files, export folder, reset flag,
// database folder with the database file and photos, and the access-check file.
// Every routine is a plain function without state; the environment comes from platform::env().

QString AppFolderName();        // "Крамбель"
QString DamagedAppFolderName(); // the UTF-8 bytes of AppFolderName read as Windows-1251
QString Windows1251ToUnicode(const QByteArray& bytes);

QString GetAppDataFolder();
QString GetLegacyAppDataFolder();
QString GetDefaultDatabaseFolder();
QString GetLegacyDatabaseFolder();
QString GetExportsFolder();
QString GetAppSettingsPath();
QString GetUiSettingsPath();

void RequestSettingsReset();
void EnsureAppFolders(); // never raises

QString NormalizeDatabaseFolder(const QString& folder);
bool IsDefaultDatabaseFolder(const QString& folder);
QString LoadDatabaseFolderSetting();
void SaveDatabaseFolderSetting(const QString& folder);
void CheckDatabaseFolderAccess(const QString& folder);
// Text of crumbel_access_check.txt for a database folder (written with a UTF-8 byte-order mark).
QString AccessCheckText(const QString& folder);

QString DatabaseFileOf(const QString& folder);
QString PhotosFolderOf(const QString& folder);

QString VirtualStoreShadowOf(const QString& path);
bool IsVirtualStorePath(const QString& path);
QString VirtualStoreToRealPath(const QString& path);
bool IsSqliteFile(const QString& path);
void RecoverDatabaseFromVirtualStore(const QString& databaseFolder);

// Path helpers of the active flavour (also used by the data module).
bool SamePath(const QString& a, const QString& b); // case-insensitive, without trailing separators
QString JoinPath(const QString& a, const QString& b);
// Where a path of these routines lies on the real file system: open files returned above through it
// (the identity in the program; tests map Windows paths into a temporary folder).
QString HostPath(const QString& path);

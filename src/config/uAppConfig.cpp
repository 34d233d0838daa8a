/*
 * Works out where settings, exports and the database live, and repairs what older locations, a
 * wrongly decoded folder name and redirected writes left behind. Loading and saving the database
 * folder both start with EnsureAppFolders, which renames, creates, resets or migrates before
 * app_settings.ini is used. Folder texts pass through NormalizeDatabaseFolder, so comparisons and
 * stored values rest on one form. Housekeeping swallows its errors, while the access check, the
 * reset request and the database recovery report theirs as AppError. Paths are built anew from the
 * environment at each call.
 */
#include "config/uAppConfig.h"

#include "common/AppError.h"
#include "config/IniFile.h"
#include "platform/Environment.h"
#include "platform/Paths.h"

#include <QStringDecoder>

using namespace platform;

namespace {

// Put in front of the access check file so that decodeByBom recognises it as UTF-8 when it is read
// back.
const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QString kAppSettingsName = QStringLiteral("app_settings.ini");
const QString kUiSettingsName = QStringLiteral("ui_settings.ini");
const QString kResetFlagName = QStringLiteral("reset_settings.flag");
const QString kAccessCheckName = QStringLiteral("crumbel_access_check.txt");
const QString kDatabaseSection = QStringLiteral("Database");

QString virtualStoreName() {
    return QStringLiteral("VirtualStore");
}

// Runs a step whose failure must not stop the steps after it.
template <typename F> void ignoringErrors(F&& step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

// The PUBLIC variable decides when it is set. Without it, Windows gets the usual fixed path and
// other systems the documents folder of the environment.
QString publicDocumentsFolder() {
    const QString pub = variable(QStringLiteral("PUBLIC"));
    if (!pub.isEmpty())
        return joinPath(pub, QStringLiteral("Documents"));
    if (env().flavour() == PathFlavour::Windows)
        return QStringLiteral("C:\\Users\\Public\\Documents");
    return env().documentsFolder();
}

// Loads the file first, so that other sections survive the rewrite. The default folder is stored
// as flag 0 and the relative name "Data" instead of a full path, so the setting still fits when
// the app data folder is somewhere else. A failed save throws.
void writeDatabaseSection(const QString& folder) {
    IniFile ini(toHostPath(GetAppSettingsPath()));
    if (IsDefaultDatabaseFolder(folder)) {
        ini.writeBool(kDatabaseSection, QStringLiteral("UseCustomFolder"), false);
        ini.writeString(kDatabaseSection, QStringLiteral("Folder"), QStringLiteral("Data"));
    } else {
        ini.writeBool(kDatabaseSection, QStringLiteral("UseCustomFolder"), true);
        ini.writeString(kDatabaseSection, QStringLiteral("Folder"), folder);
    }
    ini.save();
}

void deleteIfExists(const QString& path) {
    ignoringErrors([&] {
        if (fileExists(path))
            removeFile(path);
    });
}

// All four places have to be cleared: a copy left in the legacy folder would come back through
// migrateFromLegacy, and a shadow of app_settings.ini through syncWithVirtualStore. The shadow
// path is computed before deleteIfExists is entered, hence the extra guard around those calls.
void deleteSettingsFileEverywhere(const QString& name) {
    const QString here = joinPath(GetAppDataFolder(), name);
    const QString legacy = joinPath(GetLegacyAppDataFolder(), name);
    deleteIfExists(here);
    ignoringErrors([&] { deleteIfExists(VirtualStoreShadowOf(here)); });
    deleteIfExists(legacy);
    ignoringErrors([&] { deleteIfExists(VirtualStoreShadowOf(legacy)); });
}

void migrateFromLegacy(const QString& name) {
    ignoringErrors([&] {
        const QString target = joinPath(GetAppDataFolder(), name);
        // A file already at the new place is never replaced, so migration takes effect only while
        // the target is missing. The source is copied and stays where it was.
        if (fileExists(target))
            return;
        const QString legacy = joinPath(GetLegacyAppDataFolder(), name);
        const QString shadow = VirtualStoreShadowOf(legacy);
        const bool legacyThere = fileExists(legacy);
        const bool shadowThere = fileExists(shadow);
        if (!legacyThere && !shadowThere)
            return;
        // With both present the legacy file is used unless its shadow is strictly newer.
        QString source = legacyThere ? legacy : shadow;
        if (legacyThere && shadowThere && lastWriteTime(shadow) > lastWriteTime(legacy))
            source = shadow;
        createFolder(parentFolder(target));
        copyFile(source, target, false);
    });
}

// Windows may have redirected writes of app_settings.ini into the VirtualStore; the newer copy wins.
void syncWithVirtualStore(const QString& file) {
    ignoringErrors([&] {
        const QString real = expandPath(file);
        const QString shadow = VirtualStoreShadowOf(real);
        // No shadow can be named for this path, so there is nothing to compare.
        if (shadow.isEmpty())
            return;
        const bool realThere = fileExists(real);
        const bool shadowThere = fileExists(shadow);
        if (!realThere && !shadowThere)
            return;
        // A lone file wins by default. With two, the later time decides, then the larger size: at
        // equal times a shadow of 250 bytes beats a real file of 200. A full tie goes to the real
        // file.
        bool shadowWins = shadowThere;
        if (realThere && shadowThere) {
            const QDateTime realTime = lastWriteTime(real);
            const QDateTime shadowTime = lastWriteTime(shadow);
            shadowWins =
                shadowTime > realTime || (shadowTime == realTime && fileSize(shadow) > fileSize(real));
        }
        createFolder(parentFolder(real));
        createFolder(parentFolder(shadow));
        // The winner overwrites the other side, or creates it, so both hold the same content
        // afterwards whichever one a program gets to see.
        if (shadowWins)
            copyFile(shadow, real, true);
        else
            copyFile(real, shadow, true);
    });
}

QString accessFolderMessage(const QString& folder, const QString& reason) {
    return QStringLiteral("Нет доступа к папке базы данных:\r\n%1\r\n\r\n"
                          "Выберите другую папку для хранения базы данных.\r\nТехническая причина: %2")
        .arg(folder, reason);
}

QString accessWriteMessage(const QString& folder, const QString& reason) {
    return QStringLiteral("Нет доступа на запись в папку базы данных:\r\n%1\r\n\r\n"
                          "Выберите другую папку для хранения базы данных.\r\nТехническая причина: %2")
        .arg(folder, reason);
}

// Text as a reader that trusts the byte-order mark would see it.
QString decodeByBom(const QByteArray& bytes) {
    // Called without an expected first character, encodingForData goes by a byte-order mark alone.
    // The decoder drops the mark, so the result can be compared directly with the text that was
    // written.
    if (const auto enc = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*enc);
        return decoder(bytes);
    }
    return QString::fromLocal8Bit(bytes);
}

} // namespace

QString AppFolderName() {
    return QStringLiteral("Крамбель");
}

QString Windows1251ToUnicode(const QByteArray& bytes) {
    // Upper half of code page 1251 from 0x80 to 0xBF; 0xC0..0xFF are А..я in order. 0x98 is unassigned
    // and kept as the control character of the same number, as Windows does.
    static const char16_t upper[64] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
        0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
        0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
        0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
        0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        // char may be signed; without the cast, bytes from 0x80 up would be negative and pass the
        // ASCII test. A worked case for the last branch: 0xE0 gives 0x0410 + 0x20 = 0x0430, the
        // small а.
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out += QChar(b);
        else if (b < 0xC0)
            out += QChar(upper[b - 0x80]);
        else
            out += QChar(char16_t(0x0410 + (b - 0xC0)));
    }
    return out;
}

// The name as it looks when its UTF-8 bytes are taken for code page 1251. Each Cyrillic letter has
// two bytes in UTF-8 and each byte becomes one character, so the eight letters turn into sixteen
// characters.
QString DamagedAppFolderName() {
    return Windows1251ToUnicode(AppFolderName().toUtf8());
}

QString GetAppDataFolder() {
    return joinPath(publicDocumentsFolder(), AppFolderName());
}

// The former location below ProgramData, or below the program's own folder when that variable is
// empty. It serves as a source for migration and for recognising old database paths.
QString GetLegacyAppDataFolder() {
    QString base = variable(QStringLiteral("ProgramData"));
    if (base.isEmpty())
        base = withoutTrailingSeparator(env().programFolder());
    return joinPath(base, AppFolderName());
}

QString GetDefaultDatabaseFolder() {
    return joinPath(GetAppDataFolder(), QStringLiteral("Data"));
}

QString GetLegacyDatabaseFolder() {
    return joinPath(GetLegacyAppDataFolder(), QStringLiteral("Data"));
}

QString GetExportsFolder() {
    return joinPath(GetAppDataFolder(), QStringLiteral("Exports"));
}

QString GetAppSettingsPath() {
    return joinPath(GetAppDataFolder(), kAppSettingsName);
}

QString GetUiSettingsPath() {
    return joinPath(GetAppDataFolder(), kUiSettingsName);
}

// Only leaves a marker; the settings files are deleted by the next EnsureAppFolders. The marker's
// presence is what counts there, its content is not read.
void RequestSettingsReset() {
    const QString folder = GetAppDataFolder();
    QString error;
    if (!createFolder(folder, &error) ||
        !writeFile(joinPath(folder, kResetFlagName), kUtf8Bom + QByteArray("reset"), &error))
        throw AppError(error);
}

// Each step has its own guard, so a failed rename does not keep the folders from being created or
// the settings from being migrated. Callers learn nothing of a failure.
void EnsureAppFolders() {
    ignoringErrors([] {
        const QString docs = publicDocumentsFolder();
        const QString proper = joinPath(docs, AppFolderName());
        const QString damaged = joinPath(docs, DamagedAppFolderName());
        // Must run before the proper folder is created: once that exists the rename is skipped,
        // and the data would stay under the damaged name. An existing proper folder is never
        // merged or replaced.
        if (!samePath(proper, damaged) && folderExists(damaged) && !pathExists(proper))
            renamePath(damaged, proper);
    });
    ignoringErrors([] { createFolder(GetAppDataFolder()); });
    ignoringErrors([] { createFolder(GetExportsFolder()); });
    ignoringErrors([] {
        const QString flag = joinPath(GetAppDataFolder(), kResetFlagName);
        if (fileExists(flag)) {
            deleteSettingsFileEverywhere(kAppSettingsName);
            deleteSettingsFileEverywhere(kUiSettingsName);
            // Removed last, so that a reset cut short is taken up again on the next run. Migration
            // is left out in this branch.
            removeFile(flag);
        } else {
            migrateFromLegacy(kAppSettingsName);
            migrateFromLegacy(kUiSettingsName);
        }
        syncWithVirtualStore(GetAppSettingsPath());
    });
}

// Brings a folder text into the one form the other functions compare and store. Empty text means
// the default folder, and relative text is taken from the app data folder, so "Data" is the
// default folder as well.
QString NormalizeDatabaseFolder(const QString& folder) {
    QString text = folder.trimmed();
    text.replace(DamagedAppFolderName(), AppFolderName());
    if (text.isEmpty())
        return GetDefaultDatabaseFolder();
    QString result = isRooted(text) ? expandPath(text) : expandPath(joinPath(GetAppDataFolder(), text));
    // Blanks that end up at the end once "." and ".." are resolved ("Магазин /.") go too, as the text's own
    // did, and what is left is resolved again ("a/. /."): the folder then normalises to itself.
    for (QString cut = result.trimmed(); cut != result; cut = result.trimmed())
        result = expandPath(cut);
    // Compared after the path is resolved, so that a relative or dotted spelling of the old folder
    // is recognised too and leads to the new default.
    if (samePath(result, GetLegacyDatabaseFolder()))
        return GetDefaultDatabaseFolder();
    if (IsVirtualStorePath(result)) {
        result = VirtualStoreToRealPath(result);
        // Empty here means that no real path could be derived from the shadow path.
        if (result.isEmpty())
            return GetDefaultDatabaseFolder();
    }
    return result;
}

bool IsDefaultDatabaseFolder(const QString& folder) {
    // Through normalisation an empty text, "Data" and the legacy database folder count as the
    // default too.
    return samePath(NormalizeDatabaseFolder(folder), GetDefaultDatabaseFolder());
}

QString LoadDatabaseFolderSetting() {
    EnsureAppFolders();
    const QString settings = GetAppSettingsPath();
    if (!fileExists(settings))
        return GetDefaultDatabaseFolder();
    const IniFile ini(toHostPath(settings));
    // With the flag off, the stored Folder is not even looked at.
    if (!ini.readBool(kDatabaseSection, QStringLiteral("UseCustomFolder"), false))
        return GetDefaultDatabaseFolder();
    QString stored = ini.readString(kDatabaseSection, QStringLiteral("Folder")).trimmed();
    stored.replace(DamagedAppFolderName(), AppFolderName());
    if (stored.isEmpty())
        return GetDefaultDatabaseFolder();
    QString result = NormalizeDatabaseFolder(stored);
    // Tests the stored text, not the result: normalisation has already led the result out of the
    // VirtualStore, and the need for a repair would go unnoticed.
    if (IsVirtualStorePath(stored)) {
        const QString real = VirtualStoreToRealPath(stored);
        result = real.isEmpty() ? GetDefaultDatabaseFolder() : NormalizeDatabaseFolder(real);
        // Pointing the settings at the real folder is a repair; the folder found is used either way.
        ignoringErrors([&] { writeDatabaseSection(result); });
    }
    return result;
}

void SaveDatabaseFolderSetting(const QString& folder) {
    EnsureAppFolders();
    const QString normalized = NormalizeDatabaseFolder(folder);
    // Comes before the write, so that a folder which fails the check throws and the former setting
    // stays in force.
    CheckDatabaseFolderAccess(normalized);
    writeDatabaseSection(normalized);
}

// CheckDatabaseFolderAccess writes this text and compares it with what it reads back. As the
// folder is part of it, the characters of the path make the same round trip.
QString AccessCheckText(const QString& folder) {
    return QStringLiteral("Крамбель: проверка доступа к папке базы данных\r\n"
                          "Этот файл подтверждает, что программа может записывать и читать выбранную папку "
                          "базы данных.\r\nПапка базы данных: ") +
           folder + QStringLiteral("\r\nКодировка файла: UTF-8\r\n");
}

// Proves access by doing it: create the folder, write a file, find it, read it and compare. The
// first step that fails throws, with the folder message for creation and the write message for the
// rest. The check file stays in the folder and is rewritten at the next check.
void CheckDatabaseFolderAccess(const QString& folder) {
    const QString target = NormalizeDatabaseFolder(folder);
    QString error;
    if (!createFolder(target, &error))
        throw AppError(accessFolderMessage(target, error));

    const QString file = joinPath(target, kAccessCheckName);
    const QString text = AccessCheckText(target);
    if (!writeFile(file, kUtf8Bom + text.toUtf8(), &error))
        throw AppError(accessWriteMessage(target, error));
    if (!fileExists(file))
        throw AppError(accessWriteMessage(target, QStringLiteral("Контрольный файл доступа не был создан.")));
    QByteArray back;
    if (!readFile(file, &back, &error))
        throw AppError(accessWriteMessage(target, error));
    if (decodeByBom(back) != text)
        throw AppError(accessWriteMessage(
            target, QStringLiteral("Контрольный файл доступа прочитан с другим содержимым.")));
}

// Normalises first, so that different spellings of one folder lead to the same database file;
// PhotosFolderOf does likewise.
QString DatabaseFileOf(const QString& folder) {
    return joinPath(NormalizeDatabaseFolder(folder), QStringLiteral("crumbel.db"));
}

QString PhotosFolderOf(const QString& folder) {
    return joinPath(NormalizeDatabaseFolder(folder), QStringLiteral("Photos"));
}

QString VirtualStoreShadowOf(const QString& path) {
    const QString full = expandPath(path.trimmed());
    const QString drive = drivePart(full);
    const QString local = variable(QStringLiteral("LOCALAPPDATA"));
    if (drive.isEmpty() || local.isEmpty())
        return QString();
    QString rest = full.mid(drive.size());
    if (rest.startsWith(separator()))
        rest.remove(0, 1);
    if (rest.isEmpty())
        return QString();
    return joinPath(joinPath(local, virtualStoreName()), rest);
}

bool IsVirtualStorePath(const QString& path) {
    const QString full = expandPath(path.trimmed());
    if (full.isEmpty())
        return false;
    // Matches the store of another user's profile too. The separators on both sides keep a folder
    // such as VirtualStoreOld from counting.
    if (env().flavour() == PathFlavour::Windows)
        return full.toLower().contains(QStringLiteral("\\virtualstore\\"));
    // Without Windows file virtualisation only a path below our own stand-in of it counts.
    const QString local = variable(QStringLiteral("LOCALAPPDATA"));
    return !local.isEmpty() && pathStartsWith(full, joinPath(local, virtualStoreName()) + separator());
}

// Reverses VirtualStoreShadowOf. A path outside the store comes back merely expanded, and an empty
// result means that the real place cannot be told.
QString VirtualStoreToRealPath(const QString& path) {
    const QString full = expandPath(path.trimmed());
    if (full.isEmpty() || !IsVirtualStorePath(full))
        return full;
    const QString local = variable(QStringLiteral("LOCALAPPDATA"));
    if (local.isEmpty())
        return QString();
    const QString prefix = joinPath(local, virtualStoreName()) + separator();
    QString relative;
    if (pathStartsWith(full, prefix)) {
        relative = full.mid(prefix.size());
    } else {
        // A store below some other profile does not begin with our own prefix, so the part after
        // the folder name is taken instead.
        const QString marker = separator() + virtualStoreName() + separator();
        const int at = int(full.indexOf(marker));
        if (at < 0)
            return QString();
        relative = full.mid(at + marker.size());
    }
    if (relative.isEmpty())
        return QString();
    // A shadow path does not record the drive of the original, so the drive of LOCALAPPDATA is
    // assumed, or C: on Windows when that has none.
    QString drive = drivePart(local);
    if (drive.isEmpty() && env().flavour() == PathFlavour::Windows)
        drive = QStringLiteral("C:");
    return expandPath(drive + separator() + relative);
}

// Looks at the header alone, which says nothing about the rest of the database. Missing,
// unreadable and shorter files give false.
bool IsSqliteFile(const QString& path) {
    if (path.trimmed().isEmpty() || !fileExists(path) || fileSize(path) < 16)
        return false;
    QByteArray bytes;
    if (!readFile(path, &bytes, nullptr, 16))
        return false;
    // The explicit length is needed because the header ends in a zero byte; without it the literal
    // would stop at 15 bytes and never be equal.
    return bytes.left(16) == QByteArray("SQLite format 3\0", 16);
}

void RecoverDatabaseFromVirtualStore(const QString& databaseFolder) {
    const QString real = DatabaseFileOf(databaseFolder);
    const QString shadow = VirtualStoreShadowOf(real);
    if (shadow.isEmpty())
        return;
    // Copies only when the real file is missing or lacks the SQLite header and the shadow has it.
    // A real file with that header is never overwritten, even when the shadow is newer.
    if (IsSqliteFile(real) || !IsSqliteFile(shadow))
        return;
    QString error;
    if (!createFolder(parentFolder(real), &error) || !copyFile(shadow, real, true, &error))
        throw AppError(error);
}

// From here down, plain forwards to the platform functions for callers that use this unit's names.
bool SamePath(const QString& a, const QString& b) {
    return samePath(a, b);
}

QString JoinPath(const QString& a, const QString& b) {
    return joinPath(a, b);
}

QString HostPath(const QString& path) {
    return toHostPath(path);
}

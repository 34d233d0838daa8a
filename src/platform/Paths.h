#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

// Path text and file access in the flavour of platform::env(). Every file access of the folder rules
// goes through the functions below, which map the path with platform::toHostPath first.
namespace platform {

QChar separator();
bool caseInsensitivePaths();

// Throws AppError when the text holds characters no path may contain.
void checkPathChars(const QString& path);
// a + one separator + b; an empty part gives the other.
QString joinPath(const QString& a, const QString& b);
// Absolute form: relative paths are taken from the current folder, "." and ".." resolved, repeated
// separators merged, a trailing separator kept. Empty stays empty. Throws on invalid characters.
QString expandPath(const QString& path);
// "C:" or "\\server\share" (Windows flavour); always empty for the Posix flavour.
QString drivePart(const QString& path);
// A drive, a volume separator or a leading separator.
bool isRooted(const QString& path);
QString withoutTrailingSeparator(const QString& path);
// Equal paths after dropping trailing separators; case-insensitive for the Windows flavour.
bool samePath(const QString& a, const QString& b);
bool pathStartsWith(const QString& path, const QString& prefix);
// The folder part of a path, empty when there is none.
QString parentFolder(const QString& path);

// File system, by paths of the current flavour.
bool fileExists(const QString& path);   // a file (not a folder)
bool folderExists(const QString& path); // a folder
bool pathExists(const QString& path);   // either
qint64 fileSize(const QString& path);
QDateTime lastWriteTime(const QString& path);
// Creates the folder with all missing parents; on failure returns false and a reason in *error.
bool createFolder(const QString& path, QString* error = nullptr);
bool writeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// At most maxBytes from the start when maxBytes >= 0.
bool readFile(const QString& path, QByteArray* bytes, QString* error = nullptr, qint64 maxBytes = -1);
// Copies a file, keeping its last-write time as Windows does. Without overwrite an existing target
// makes it fail.
bool copyFile(const QString& from, const QString& to, bool overwrite, QString* error = nullptr);
bool removeFile(const QString& path);
bool renamePath(const QString& from, const QString& to);

// Names of the files (symbolic links to files included) and of the folders directly in a folder, sorted;
// empty when it cannot be read. Folders reached through a symbolic link are left out, so that a copy of a
// tree never walks into a loop.
QStringList fileNames(const QString& folder);
QStringList folderNames(const QString& folder);
// Removes a folder with everything in it (a symbolic link inside is removed, not followed). True when the
// folder is gone, or was never there; otherwise false and a reason in *error.
bool removeFolderTree(const QString& path, QString* error = nullptr);

// Where a path leads on the disk, for comparing places: absolute, symbolic links of the existing part
// resolved, no trailing separator; the part that does not exist yet is appended as written.
QString canonicalLocation(const QString& path);
// Both paths lead to the same place ("D:\Shop\" and "d:\shop", a link and its target).
bool sameLocation(const QString& a, const QString& b);
// The path leads to the folder itself or to something below it.
bool locationInside(const QString& path, const QString& folder);

} // namespace platform

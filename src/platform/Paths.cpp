/*
 * Turns path text into absolute form and runs file operations on it, in the flavour reported by
 * env(). The text half works on strings alone: expandPath checks the characters, picks a root and
 * lets collapse resolve the dots, and parentFolder, createFolder and canonicalLocation build on
 * its result. The file half maps a path with toHostPath just before handing it to Qt. Operations
 * such as createFolder, copyFile and removeFolderTree report failure by returning false and
 * filling an optional text, while invalid characters throw AppError out of expandPath.
 */
#include "platform/Paths.h"

#include "common/AppError.h"
#include "platform/Environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>

namespace platform {

namespace {

// Asked anew on each call, because a cached flavour would go stale when ScopedEnvironment swaps
// the environment.
bool isWindows() {
    return env().flavour() == PathFlavour::Windows;
}

bool isSep(QChar c) {
    return c == QLatin1Char('/') || (isWindows() && c == QLatin1Char('\\'));
}

// The limit of 128 keeps out non-Latin letters, which isLetter alone would accept as a drive.
bool hasDriveLetter(const QString& p) {
    return p.size() >= 2 && p[1] == QLatin1Char(':') && p[0].unicode() < 128 && p[0].isLetter();
}

// Length of the root: "C:\" = 3, "\\srv\share\" = its length, "/" = 1, none = 0.
int rootLength(const QString& expanded) {
    if (!isWindows())
        return expanded.startsWith(QLatin1Char('/')) ? 1 : 0;
    const QString drive = drivePart(expanded);
    int n = int(drive.size());
    if (n < expanded.size() && expanded[n] == QLatin1Char('\\'))
        ++n;
    return n;
}

// Joins the parts of a path below its root, resolving "." and "..".
QString collapse(const QString& root, const QString& rest) {
    const QChar sep = separator();
    QStringList kept;
    for (const QString& part : rest.split(sep, Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        // A ".." with nothing left to remove is dropped, so the path cannot climb above its root:
        // "C:\a\..\..\b" gives "C:\b".
        if (part == QLatin1String("..")) {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept << part;
    }
    // The separator after the root is written even when no part is kept, so "C:" with an empty
    // rest becomes "C:\". The trailing one is restored only after a kept part, or the root would
    // end in two.
    QString result = root + sep + kept.join(sep);
    if (!kept.isEmpty() && rest.endsWith(sep))
        result += sep;
    return result;
}

// Splits the path into a root and a rest by its shape. With the current folder "D:\shop", "\x"
// gives "D:\x", both "x" and "D:x" give "D:\shop\x", and "E:x" gives "E:\x". The network shape is
// tested before the single leading backslash, since it starts with one too.
QString expandWindows(QString p) {
    // Kept with the caller's own slashes for the error text.
    const QString path = p;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const auto currentParts = [] {
        QString cwd = env().currentFolder();
        cwd.replace(QLatin1Char('/'), QLatin1Char('\\'));
        const QString drive = drivePart(cwd);
        return std::pair<QString, QString>(drive.isEmpty() ? QStringLiteral("C:") : drive,
                                           cwd.mid(drive.size()));
    };
    QString root;
    QString rest;
    if (p.startsWith(QLatin1String("\\\\"))) {
        root = drivePart(p);
        rest = p.mid(root.size());
        // A network path names a server and a share.
        const QStringList parts = root.mid(2).split(QLatin1Char('\\'));
        // "\\srv" splits into one part and "\\srv\" into "srv" and an empty part; both are
        // refused.
        if (parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty())
            throw AppError(QStringLiteral("В сетевом пути не указаны сервер и общая папка "
                                          "(\\\\сервер\\папка):\r\n%1")
                               .arg(path));
    } else if (hasDriveLetter(p)) {
        root = p.left(2);
        rest = p.mid(2);
        if (!rest.startsWith(QLatin1Char('\\'))) {
            // "D:folder" is relative to the current folder of that drive; other drives count from the root.
            const auto [drive, cwdRest] = currentParts();
            rest = (drive.compare(root, Qt::CaseInsensitive) == 0 ? cwdRest : QString()) + QLatin1Char('\\') +
                   rest;
        }
    } else if (p.startsWith(QLatin1Char('\\'))) {
        root = currentParts().first;
        rest = p;
    } else {
        const auto [drive, cwdRest] = currentParts();
        root = drive;
        rest = cwdRest + QLatin1Char('\\') + p;
    }
    return collapse(root, rest);
}

QString expandPosix(QString p) {
    if (!p.startsWith(QLatin1Char('/')))
        p = env().currentFolder() + QLatin1Char('/') + p;
    // The root is empty because collapse writes the leading "/" itself.
    const QString result = collapse(QString(), p);
    return result;
}

// Reads errno, so callers clear it before the operation and call this before anything else can
// change it.
QString lastErrorText() {
    return qt_error_string(errno);
}

} // namespace

QChar separator() {
    return isWindows() ? QLatin1Char('\\') : QLatin1Char('/');
}

bool caseInsensitivePaths() {
    return isWindows();
}

void checkPathChars(const QString& path) {
    bool bad = false;
    // A colon passes only as the second character after a drive letter: "C:\a" is accepted,
    // "C:\a:b" is not. The Posix flavour refuses nothing but the null character.
    if (isWindows()) {
        for (int i = 0; i < path.size() && !bad; ++i) {
            const QChar c = path[i];
            bad = c.unicode() < 32 || QStringLiteral("\"<>|*?").contains(c) ||
                  (c == QLatin1Char(':') && !(i == 1 && hasDriveLetter(path)));
        }
    } else {
        bad = path.contains(QChar(0));
    }
    if (bad)
        throw AppError(QStringLiteral("Путь содержит недопустимые символы:\r\n%1").arg(path));
}

QString joinPath(const QString& a, const QString& b) {
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    // Separators are stripped from both sides of the joint, so a leading one in b does not make it
    // absolute: "/a" and "/b" give "/a/b".
    QString left = a;
    while (!left.isEmpty() && isSep(left.back()))
        left.chop(1);
    int skip = 0;
    while (skip < b.size() && isSep(b[skip]))
        ++skip;
    return left + separator() + b.mid(skip);
}

QString expandPath(const QString& path) {
    if (path.isEmpty())
        return QString();
    checkPathChars(path);
    return isWindows() ? expandWindows(path) : expandPosix(path);
}

QString drivePart(const QString& path) {
    if (!isWindows())
        return QString();
    if (hasDriveLetter(path))
        return path.left(2);
    // Works before expansion too, so either slash counts. In "\\srv\share\x" the scan stops at
    // index 5 after the server, steps over that separator and stops at 11, giving "\\srv\share".
    // Without a share the index runs one past the end, which qMin corrects.
    if (path.size() > 2 && isSep(path[0]) && isSep(path[1])) {
        // \\server\share
        int i = 2;
        while (i < path.size() && !isSep(path[i]))
            ++i;
        ++i;
        while (i < path.size() && !isSep(path[i]))
            ++i;
        return path.left(qMin(i, int(path.size())));
    }
    return QString();
}

bool isRooted(const QString& path) {
    if (path.isEmpty())
        return false;
    return isSep(path[0]) || (isWindows() && hasDriveLetter(path));
}

// Strips a root as well: "/" becomes empty and "C:\" becomes "C:".
QString withoutTrailingSeparator(const QString& path) {
    QString p = path;
    while (!p.isEmpty() && isSep(p.back()))
        p.chop(1);
    return p;
}

// Compares text only, without expanding it or looking at the disk; sameLocation does both.
bool samePath(const QString& a, const QString& b) {
    return withoutTrailingSeparator(a).compare(withoutTrailingSeparator(b), caseInsensitivePaths()
                                                                                ? Qt::CaseInsensitive
                                                                                : Qt::CaseSensitive) == 0;
}

// A plain text prefix: "C:\ab" starts with "C:\a". For a test on whole folder names the prefix has
// to end in a separator.
bool pathStartsWith(const QString& path, const QString& prefix) {
    return path.startsWith(prefix, caseInsensitivePaths() ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

QString parentFolder(const QString& path) {
    QString e = expandPath(path);
    // The root is never cut: "C:\a\b\" gives "C:\a", "C:\a" gives "C:\", and "C:\" gives an empty
    // string. That empty result is what ends the loop in createFolder.
    const int root = rootLength(e);
    while (e.size() > root && isSep(e.back()))
        e.chop(1);
    if (e.size() <= root)
        return QString();
    const int idx = int(e.lastIndexOf(separator()));
    if (idx < root)
        return e.left(root);
    return e.left(idx);
}

bool fileExists(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo fi(toHostPath(path));
    return fi.exists() && !fi.isDir();
}

bool folderExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(toHostPath(path)).isDir();
}

bool pathExists(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(toHostPath(path));
}

// A missing file gives 0, the same as an empty one.
qint64 fileSize(const QString& path) {
    return QFileInfo(toHostPath(path)).size();
}

QDateTime lastWriteTime(const QString& path) {
    return QFileInfo(toHostPath(path)).lastModified();
}

bool createFolder(const QString& path, QString* error) {
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (path.trimmed().isEmpty())
        return fail(QStringLiteral("Не указана папка."));
    QStringList chain;
    // Lists the path and its parents from the root down; "C:\a\b" gives "C:\", "C:\a", "C:\a\b".
    // Making one level at a time lets the error name the folder that failed.
    for (QString p = expandPath(path); !p.isEmpty(); p = parentFolder(p))
        chain.prepend(p);
    for (const QString& p : std::as_const(chain)) {
        const QString host = toHostPath(p);
        const QFileInfo fi(host);
        if (fi.isDir())
            continue;
        if (fi.exists())
            return fail(
                QStringLiteral("Не удалось создать папку \"%1\": по этому пути находится файл.").arg(p));
        errno = 0;
        if (!QDir().mkdir(host)) {
            const QString reason = lastErrorText();
            // mkdir also fails when someone else has just created the folder, which is good enough
            // here. The reason was read first because this check may change errno.
            if (!QFileInfo(host).isDir())
                return fail(QStringLiteral("Не удалось создать папку \"%1\": %2").arg(p, reason));
        }
    }
    return true;
}

bool writeFile(const QString& path, const QByteArray& bytes, QString* error) {
    QFile f(toHostPath(path));
    // Writes are buffered, so a full disk may show up only in flush; a short write counts as a
    // failure too.
    const bool ok =
        f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
    if (!ok && error)
        *error = QStringLiteral("Не удалось записать файл \"%1\": %2").arg(path, f.errorString());
    return ok;
}

bool readFile(const QString& path, QByteArray* bytes, QString* error, qint64 maxBytes) {
    QFile f(toHostPath(path));
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(path, f.errorString());
        return false;
    }
    *bytes = maxBytes >= 0 ? f.read(maxBytes) : f.readAll();
    return true;
}

bool copyFile(const QString& from, const QString& to, bool overwrite, QString* error) {
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = QStringLiteral("Не удалось скопировать файл \"%1\" в \"%2\": %3").arg(from, to, reason);
        return false;
    };
    const QString hostFrom = toHostPath(from);
    const QString hostTo = toHostPath(to);
    if (!QFileInfo(hostFrom).isFile())
        return fail(QStringLiteral("исходный файл не найден."));
    const bool replacing = QFileInfo::exists(hostTo);
    if (replacing && !overwrite)
        return fail(QStringLiteral("файл уже существует."));
    // A replaced file is removed only once its new content is safely beside it.
    const QString target = replacing ? hostTo + QStringLiteral(".copying") : hostTo;
    // QFile::copy refuses an existing target, so the leftover has to go first.
    if (replacing)
        QFile::remove(target); // a leftover of an interrupted copy
    QFile src(hostFrom);
    if (!src.copy(target))
        return fail(src.errorString());
    if (replacing) {
        QFile old(hostTo);
        // QFile::rename does not overwrite either, hence the removal before it. If the old file
        // cannot be removed, the new copy is dropped and the old content stays.
        if (!old.remove()) {
            QFile::remove(target);
            return fail(old.errorString());
        }
        if (!QFile::rename(target, hostTo))
            return fail(QStringLiteral("не удалось переименовать временный файл."));
    }
    const QDateTime stamp = QFileInfo(hostFrom).lastModified();
    QFile copy(hostTo);
    // ReadWrite opens the copy without truncating it, as WriteOnly would. Failing to set the time
    // does not fail the copy.
    if (copy.open(QIODevice::ReadWrite))
        copy.setFileTime(stamp, QFileDevice::FileModificationTime);
    return true;
}

bool removeFile(const QString& path) {
    return QFile::remove(toHostPath(path));
}

bool renamePath(const QString& from, const QString& to) {
    return QDir().rename(toHostPath(from), toHostPath(to));
}

} // namespace platform

namespace platform {

QStringList fileNames(const QString& folder) {
    const QDir dir(toHostPath(folder));
    // The empty name needs its own test, because QDir takes an empty path for the current folder.
    if (folder.isEmpty() || !dir.exists())
        return {};
    return dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList folderNames(const QString& folder) {
    const QDir dir(toHostPath(folder));
    if (folder.isEmpty() || !dir.exists())
        return {};
    return dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
}

namespace {

// Depth first; a link is removed as a link. The first failure is kept in *error, the rest goes on so
// that as much as possible is removed.
bool removeHostTree(const QString& host, QString* error) {
    const QFileInfo fi(host);
    const auto fail = [error, &host](const QString& reason) {
        if (error && error->isEmpty())
            *error = QStringLiteral("\"%1\": %2").arg(QDir::toNativeSeparators(host), reason);
        return false;
    };
    // isDir follows links, so the link test must come first, or the contents of a linked folder
    // would be deleted.
    if (fi.isSymLink() || !fi.isDir()) {
        QFile f(host);
        return f.remove() || fail(f.errorString());
    }
    bool ok = true;
    const QFileInfoList entries =
        QDir(host).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The recursive call stands left of && so that it runs even after an earlier entry failed.
    for (const QFileInfo& e : entries)
        ok = removeHostTree(e.filePath(), error) && ok;
    // An entry that stayed would make rmdir fail as well, and its reason is already recorded.
    if (!ok)
        return false;
    errno = 0;
    return QDir().rmdir(host) || fail(lastErrorText());
}

} // namespace

bool removeFolderTree(const QString& path, QString* error) {
    if (path.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("Не указана папка.");
        return false;
    }
    const QString host = toHostPath(path);
    const QFileInfo fi(host);
    // A link to a missing target does not "exist" for Qt but is still there to be removed.
    if (!fi.exists() && !fi.isSymLink())
        return true;
    QString reason;
    if (removeHostTree(host, &reason))
        return true;
    if (error)
        *error = QStringLiteral("Не удалось удалить папку \"%1\" полностью: %2").arg(path, reason);
    return false;
}

QString canonicalLocation(const QString& path) {
    const QString expanded = expandPath(path);
    if (expanded.isEmpty())
        return QString();
    // The deepest part that exists is resolved by the file system; the rest is kept as written.
    QString host = QDir::cleanPath(toHostPath(expanded));
    QStringList missing;
    // canonicalFilePath returns nothing for a path that does not exist, so missing parts are cut
    // off the end first. If "/link" points to "/data", "/link/new/x" sets "new" and "x" aside,
    // resolves "/link" and ends as "/data/new/x".
    while (!host.isEmpty() && !QFileInfo::exists(host)) {
        const int slash = int(host.lastIndexOf(QLatin1Char('/')));
        if (slash < 0)
            break;
        missing.prepend(host.mid(slash + 1));
        host = slash == 0 ? QStringLiteral("/") : host.left(slash);
    }
    QString resolved = QFileInfo(host).canonicalFilePath();
    if (resolved.isEmpty())
        resolved = host;
    for (const QString& part : std::as_const(missing))
        if (!part.isEmpty())
            resolved = QDir::cleanPath(resolved + QLatin1Char('/') + part);
    return resolved;
}

bool sameLocation(const QString& a, const QString& b) {
    const QString ca = canonicalLocation(a);
    const QString cb = canonicalLocation(b);
    // An empty path leads nowhere, so two empty paths are not the same place.
    if (ca.isEmpty() || cb.isEmpty())
        return false;
    return ca.compare(cb, caseInsensitivePaths() ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

bool locationInside(const QString& path, const QString& folder) {
    const QString p = canonicalLocation(path);
    QString f = canonicalLocation(folder);
    if (p.isEmpty() || f.isEmpty())
        return false;
    const Qt::CaseSensitivity cs = caseInsensitivePaths() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (p.compare(f, cs) == 0)
        return true;
    // Without the closing slash "/shop2" would count as lying inside "/shop". The root "/" already
    // has one.
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return p.startsWith(f, cs);
}

} // namespace platform

/*
 * Decides whether a folder may take the demo shop and builds the shop there. MakeDemoShop first
 * asks DemoFolderRefusal, then generates into a temporary folder beside the target, adds the
 * marker file and finally swaps the result in by renaming. The marker links the steps: a folder
 * with contents is accepted for replacement only if it holds one, and a shop counts as ready only
 * with both marker and database.
 */
#include "DemoShop.h"

#include "ShopGenerator.h"
#include "config/IniFile.h"
#include "config/uAppConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <stdexcept>

namespace bench {

namespace {

// The path with symbolic links resolved as far as the folders exist, so that two spellings of one folder
// compare equal.
QString resolved(const QString& path) {
    // Climbs from the path to the nearest existing ancestor, collecting the missing names, then
    // puts them back under that ancestor's real location. If /link points to /data and has no a/b
    // in it, /link/a/b becomes /data/a/b.
    QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList tail;
    while (!p.isEmpty() && !QFileInfo::exists(p)) {
        tail.prepend(QFileInfo(p).fileName());
        const QString up = QFileInfo(p).absolutePath();
        // The root is its own parent, so the climb has to stop here or it would never end.
        if (up == p)
            break;
        p = up;
    }
    QString base = QFileInfo(p).canonicalFilePath();
    if (base.isEmpty())
        base = p;
    for (const QString& part : tail)
        base = QDir(base).filePath(part);
    return QDir::cleanPath(base);
}

// Letter case is ignored, so on a file system that tells cases apart two different folders can
// count as one; the check then errs towards refusing. The slash added before the prefix test keeps
// /data/shop2 from counting as inside /data/shop.
bool sameOrInside(const QString& inner, const QString& outer) {
    const QString a = resolved(inner).toCaseFolded();
    const QString b = resolved(outer).toCaseFolded();
    return a == b || a.startsWith(b.endsWith(QLatin1Char('/')) ? b : b + QLatin1Char('/'));
}

const QString kStateFile = QStringLiteral("Documents/Крамбель/Data/crumbel.db");

} // namespace

QString DemoMarkerName() {
    return QStringLiteral("crumbel-demo.txt");
}

QString UserAppDataFolder() {
    return GetAppDataFolder();
}

QString UserDatabaseFolder() {
    const IniFile ini(HostPath(GetAppSettingsPath()));
    // The switch decides, not the path: a folder left in the settings has no effect while
    // UseCustomFolder is off. A blank folder with the switch on also falls back to the default.
    if (!ini.readBool(QStringLiteral("Database"), QStringLiteral("UseCustomFolder"), false))
        return GetDefaultDatabaseFolder();
    const QString folder = ini.readString(QStringLiteral("Database"), QStringLiteral("Folder")).trimmed();
    return folder.isEmpty() ? GetDefaultDatabaseFolder() : NormalizeDatabaseFolder(folder);
}

QString DemoFolderRefusal(const QString& folder) {
    if (folder.trimmed().isEmpty())
        return QStringLiteral("Не указана папка для демо-магазина.");
    for (const QString& own : {UserAppDataFolder(), UserDatabaseFolder()}) {
        if (own.isEmpty())
            continue;
        // Both directions matter: the target is deleted recursively when it is replaced, so a
        // folder that merely contains the user's data would take that data with it.
        if (sameOrInside(folder, own) || sameOrInside(own, folder))
            return QStringLiteral("Папка %1 совпадает с вашими данными Крамбеля (%2) или содержит их: "
                                  "демо-магазин туда не пишется. Выберите другую папку.")
                .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(own));
    }
    const QDir dir(folder);
    // Hidden and system entries are asked for explicitly, so a folder holding nothing but hidden
    // files still counts as not empty.
    if (dir.exists() && !dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) &&
        !QFileInfo::exists(dir.filePath(DemoMarkerName())))
        return QStringLiteral("Папка %1 не пуста и создана не демо-магазином: она не трогается. "
                              "Выберите пустую или новую папку.")
            .arg(QDir::toNativeSeparators(folder));
    return QString();
}

bool DemoShopReady(const QString& folder) {
    const QDir dir(folder);
    return QFileInfo::exists(dir.filePath(DemoMarkerName())) && QFileInfo::exists(dir.filePath(kStateFile));
}

void MakeDemoShop(const QString& folder, const QDate& today) {
    const QString refusal = DemoFolderRefusal(folder);
    if (!refusal.isEmpty())
        throw std::runtime_error(refusal.toStdString());
    // Cleaning also drops a trailing slash; with it, the parent computed next would be the folder
    // itself.
    const QString target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString parent = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(parent))
        throw std::runtime_error("cannot create the folder " + parent.toStdString());
    // Placed beside the target so that the final move is normally a rename within one file system.
    // Until auto-removal is switched off at the end, leaving by an exception deletes this folder.
    QTemporaryDir work(parent + QStringLiteral("/.crumbel-demo-building-XXXXXX"));
    if (!work.isValid())
        throw std::runtime_error("cannot create a working folder in " + parent.toStdString());
    const QByteArray publicBefore = qgetenv("PUBLIC");
    // Kept apart from the value because qgetenv returns an empty array both for an unset variable
    // and for one set to nothing.
    const bool hadPublic = qEnvironmentVariableIsSet("PUBLIC");
    GenerateShop(work.path(), DemoShopShape(today)); // sets PUBLIC to the working folder
    if (hadPublic)
        qputenv("PUBLIC", publicBefore);
    else
        qunsetenv("PUBLIC");
    // Written after generation has finished, so the marker does not appear on a half-built shop.
    QFile marker(QDir(work.path()).filePath(DemoMarkerName()));
    if (!marker.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the demo marker");
    // The text names the shop's last day, the one before today: for 01.03.2025 it says 28.02.2025.
    marker.write(QStringLiteral("Демо-магазин Крамбеля: год кондитерского цеха до %1.\n"
                                "Папку можно удалить; scripts/demo.sh создаст её заново.\n")
                     .arg(today.addDays(-1).toString(QStringLiteral("dd.MM.yyyy")))
                     .toUtf8());
    // Closed before the move, since Windows does not rename a folder while a file in it is open.
    marker.close();
    // Only a folder the demo made is replaced.
    if (QFileInfo::exists(target) && !QDir(target).removeRecursively())
        throw std::runtime_error("cannot remove the old demo shop in " + target.toStdString());
    // Qt does not rename onto an existing name, which is why the old folder, even an empty one, is
    // removed first.
    if (!QDir().rename(work.path(), target))
        throw std::runtime_error("cannot move the demo shop into " + target.toStdString());
    // Comes only after the rename succeeded: the shop now belongs to the target, while a failed
    // move still leaves the working folder to be cleaned up.
    work.setAutoRemove(false);
}

} // namespace bench

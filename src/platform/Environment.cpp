/*
 * Answers where the program runs: environment variables, standard folders, path flavour, and where
 * a path lies on disk. Callers go through env(), so variable() and toHostPath() follow whatever
 * environment is installed at that moment. The fake environment answers from its fields and maps
 * paths with expandPath and drivePart, which ask env() for the flavour in turn. A fake must
 * therefore be installed, for instance by ScopedEnvironment, before its toHostPath works in its
 * own flavour.
 */
#include "platform/Environment.h"

#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {
Environment* g_installed = nullptr;

// Built on first use, so it is ready even when env() is called during static initialisation.
NativeEnvironment& native() {
    static NativeEnvironment e;
    return e;
}
} // namespace

Environment& env() {
    return g_installed ? *g_installed : native();
}

void setEnvironment(Environment* e) {
    g_installed = e;
}

QString variable(const QString& name) {
    return env().variable(name).trimmed();
}

QString toHostPath(const QString& path) {
    return env().toHostPath(path);
}

QString NativeEnvironment::variable(const QString& name) const {
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

QString NativeEnvironment::programFolder() const {
    // Before QCoreApplication exists Qt cannot tell; the working folder is the best guess then.
    const QString dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir::toNativeSeparators(dir);
}

QString NativeEnvironment::documentsFolder() const {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt returns an empty location when it cannot determine one; desktopFolder has no such
    // fallback and passes the empty text on.
    if (dir.isEmpty())
        dir = QDir::homePath();
    return QDir::toNativeSeparators(dir);
}

QString NativeEnvironment::desktopFolder() const {
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

QString NativeEnvironment::currentFolder() const {
    return QDir::toNativeSeparators(QDir::currentPath());
}

PathFlavour NativeEnvironment::flavour() const {
#ifdef Q_OS_WIN
    return PathFlavour::Windows;
#else
    return PathFlavour::Posix;
#endif
}

// cleanPath drops a trailing slash, so toHostPath can append "/C" or "/a/b" without doubling it.
FakeEnvironment::FakeEnvironment(PathFlavour flavour, const QString& hostRoot)
    : m_flavour(flavour), m_hostRoot(QDir::cleanPath(hostRoot)) {
    if (flavour == PathFlavour::Windows) {
        m_programFolder = QStringLiteral("C:\\Program Files\\Crumbel");
        m_documentsFolder = QStringLiteral("C:\\Users\\user\\Documents");
        m_desktopFolder = QStringLiteral("C:\\Users\\user\\Desktop");
        m_currentFolder = QStringLiteral("C:\\");
    } else {
        m_programFolder = QStringLiteral("/opt/crumbel");
        m_documentsFolder = QStringLiteral("/home/user/Documents");
        m_desktopFolder = QStringLiteral("/home/user/Desktop");
        m_currentFolder = QStringLiteral("/");
    }
}

QString FakeEnvironment::variable(const QString& name) const {
    // Windows variable names ignore letter case.
    if (m_flavour == PathFlavour::Windows) {
        // Keys keep the case they were set with, so a hash lookup for "PATH" would miss "Path".
        for (auto it = m_vars.cbegin(); it != m_vars.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return it.value();
        return QString();
    }
    return m_vars.value(name);
}

QString FakeEnvironment::toHostPath(const QString& path) const {
    const QString full = expandPath(path);
    if (full.isEmpty())
        return QString();
    if (m_flavour == PathFlavour::Posix)
        return m_hostRoot + full;
    // The drive letter is upper-cased below so that "c:\x" and "C:\x" meet in one host folder.
    const QString drive = drivePart(full);
    QString host = m_hostRoot;
    if (drive.startsWith(QLatin1String("\\\\")))
        host += QStringLiteral("/UNC/") + QString(drive.mid(2)).replace(QLatin1Char('\\'), QLatin1Char('/'));
    else
        host += QLatin1Char('/') + drive.left(1).toUpper();
    // Windows names ignore letter case: follow an existing entry that differs only in case.
    const QStringList parts = full.mid(drive.size()).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        QString name = part;
        // The listing is read only when the exact name is absent. Without a match the given
        // spelling stays, so a new file gets that name.
        if (!QFileInfo::exists(host + QLatin1Char('/') + part)) {
            const QStringList entries = QDir(host).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
            for (const QString& entry : entries)
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    name = entry;
                    break;
                }
        }
        host += QLatin1Char('/') + name;
    }
    // Splitting lost the trailing separator; it is put back except for a bare root.
    if (full.endsWith(QLatin1Char('\\')) && !parts.isEmpty())
        host += QLatin1Char('/');
    return host;
}

// Saves the raw pointer, so null comes back as null. Nested scopes must end in reverse order.
ScopedEnvironment::ScopedEnvironment(Environment* e) : m_previous(g_installed) {
    setEnvironment(e);
}

ScopedEnvironment::~ScopedEnvironment() {
    setEnvironment(m_previous);
}

} // namespace platform

#pragma once
#include <QHash>
#include <QString>

// The folder rules are written for Windows paths and environment variables. They run over this
// environment so that tests can play a Windows machine on Linux, while the program uses the native one.
namespace platform {

enum class PathFlavour {
    Windows, // drive letters, backslashes, case-insensitive names
    Posix    // '/', case-sensitive names
};

class Environment {
public:
    virtual ~Environment() = default;
    // Value of an environment variable, empty when unset.
    virtual QString variable(const QString& name) const = 0;
    // Folder of the running executable, without a trailing separator.
    virtual QString programFolder() const = 0;
    // The user's documents folder: stands in for Public Documents where PUBLIC is not set.
    virtual QString documentsFolder() const = 0;
    // The user's desktop folder (Posix flavour; the Windows rules build it from USERPROFILE), whether it
    // exists or not.
    virtual QString desktopFolder() const = 0;
    // Base of relative paths.
    virtual QString currentFolder() const = 0;
    virtual PathFlavour flavour() const = 0;
    // Where a path of this environment lies on the real file system.
    virtual QString toHostPath(const QString& path) const = 0;
};

// The environment in use: the one installed by setEnvironment, else the native one.
Environment& env();
// nullptr restores the native environment. The caller keeps ownership.
void setEnvironment(Environment* e);

// Shorthands over env().
QString variable(const QString& name); // trimmed
QString toHostPath(const QString& path);

// The process itself.
class NativeEnvironment : public Environment {
public:
    QString variable(const QString& name) const override;
    QString programFolder() const override;
    QString documentsFolder() const override;
    QString desktopFolder() const override;
    QString currentFolder() const override;
    PathFlavour flavour() const override;
    QString toHostPath(const QString& path) const override { return path; }
};

// A made-up machine for tests: chosen variables and folders, and every path of the chosen flavour
// mapped below one host folder. With the Windows flavour, "C:\Users\x" lives in <hostRoot>/C/Users/x
// and "\\srv\share\x" in <hostRoot>/UNC/srv/share/x, names matched without regard to letter case as
// Windows does; with the Posix flavour, "/a/b" lives in <hostRoot>/a/b.
class FakeEnvironment : public Environment {
public:
    FakeEnvironment(PathFlavour flavour, const QString& hostRoot);

    void setVariable(const QString& name, const QString& value) { m_vars.insert(name, value); }
    void unsetVariable(const QString& name) { m_vars.remove(name); }
    void setProgramFolder(const QString& path) { m_programFolder = path; }
    void setDocumentsFolder(const QString& path) { m_documentsFolder = path; }
    void setDesktopFolder(const QString& path) { m_desktopFolder = path; }
    void setCurrentFolder(const QString& path) { m_currentFolder = path; }

    QString variable(const QString& name) const override;
    QString programFolder() const override { return m_programFolder; }
    QString documentsFolder() const override { return m_documentsFolder; }
    QString desktopFolder() const override { return m_desktopFolder; }
    QString currentFolder() const override { return m_currentFolder; }
    PathFlavour flavour() const override { return m_flavour; }
    QString toHostPath(const QString& path) const override;

private:
    PathFlavour m_flavour;
    QString m_hostRoot;
    QHash<QString, QString> m_vars;
    QString m_programFolder;
    QString m_documentsFolder;
    QString m_desktopFolder;
    QString m_currentFolder;
};

// Installs an environment for the lifetime of a scope and restores the previous one.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(Environment* e);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    Environment* m_previous;
};

} // namespace platform

#pragma once
#include "common/AppMessages.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <ostream>
#include <vector>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// Colours as #rrggbb (defined with the window-test support). Declared here so that every test file sees
// the same printer: one that fell back to raw bytes would win in some files.
class QColor;
void PrintTo(const QColor& c, std::ostream* os);

// A fresh temporary folder for one test.
class TempFolder {
public:
    TempFolder();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const;
    void writeFile(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
};

QByteArray readAll(const QString& path);

// Text of a file kept beside the tests (tests/data/fixtures); throws when it is missing.
QString fixtureText(const QString& name);

// Sets an environment variable for one scope (the folder rules read PUBLIC, ProgramData…) and restores it.
class ScopedEnvVar {
public:
    ScopedEnvVar(const char* name, const QString& value);
    ~ScopedEnvVar();
    ScopedEnvVar(const ScopedEnvVar&) = delete;
    ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

private:
    const char* m_name;
    QByteArray m_old;
    bool m_wasSet;
};

// Answers message dialogs from a script and records what was asked. Installs itself while alive.
class ScriptedResponder : public DialogPresenter {
public:
    ScriptedResponder();
    ~ScriptedResponder() override;
    // Answers given in order; when the script runs out, OK / No / Cancel as Esc would give.
    void answer(MsgAnswer a) { m_script.push_back(a); }
    MsgAnswer present(const MessageRequest& request) override;
    const std::vector<MessageRequest>& seen() const { return m_seen; }
    int count() const { return int(m_seen.size()); }
    const MessageRequest& last() const { return m_seen.back(); }
    void clear() { m_seen.clear(); }

private:
    std::deque<MsgAnswer> m_script;
    std::vector<MessageRequest> m_seen;
    DialogPresenter* m_previous = nullptr;
};

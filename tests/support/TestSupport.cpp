/*
 * Gives tests their scratch files, fixture texts, temporary environment variables and scripted
 * answers to dialogs. The scoped helpers change process-wide state when constructed and put the
 * old state back when destroyed, so nested ones must end in reverse order.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

TempFolder::TempFolder() {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

QString TempFolder::file(const QString& name) const {
    return QDir(path()).filePath(name);
}

void TempFolder::writeFile(const QString& name, const QByteArray& bytes) const {
    const QString p = file(name);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
}

// A missing file and an empty one look alike here, whereas fixtureText() throws.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QString fixtureText(const QString& name) {
    QFile f(QDir(QStringLiteral(CRUMBEL_TEST_FIXTURES)).filePath(name));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing test fixture " + name.toStdString());
    return QString::fromUtf8(f.readAll());
}

// The old value reads as empty both for an unset and for an empty variable, so m_wasSet tells them
// apart.
ScopedEnvVar::ScopedEnvVar(const char* name, const QString& value)
    : m_name(name), m_old(qgetenv(name)), m_wasSet(qEnvironmentVariableIsSet(name)) {
    qputenv(name, value.toUtf8());
}

ScopedEnvVar::~ScopedEnvVar() {
    if (m_wasSet)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

ScriptedResponder::ScriptedResponder() : m_previous(dialogPresenter()) {
    setDialogPresenter(this);
}
ScriptedResponder::~ScriptedResponder() {
    setDialogPresenter(m_previous);
}

// Scripted answers are used up in order. After them comes the most cautious one: No, Cancel where
// a question offers it, and OK for a plain message.
MsgAnswer ScriptedResponder::present(const MessageRequest& request) {
    m_seen.push_back(request);
    if (!m_script.empty()) {
        const MsgAnswer a = m_script.front();
        m_script.pop_front();
        return a;
    }
    if (request.variant == MessageRequest::Variant::Choice || (request.question && !request.withCancel))
        return MsgAnswer::No;
    return request.question ? MsgAnswer::Cancel : MsgAnswer::OK;
}

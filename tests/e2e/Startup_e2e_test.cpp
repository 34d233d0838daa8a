/*
 * Runs the built program as a child process with its folders redirected into a temporary one, then
 * judges the start-up by what it left on disk. The test polls the program's database until the
 * automatic sign-in is logged, stops the program, and only then checks the seeded rows, the access
 * check file and the export folder.
 */
#include "TestSupport.h"
#include "data/Sqlite.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

namespace {
QProcessEnvironment programEnvironment(const TempFolder& tmp) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the windows open on a machine without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("PUBLIC", tmp.path());
    env.insert("HOME", tmp.path());
    env.insert("ProgramData", tmp.file("ProgramData"));
    // An inherited value would still point into the real user's profile.
    env.remove("LOCALAPPDATA");
    return env;
}

qint64 countRows(const QString& dbPath, const QString& sql) {
    try {
        db::Connection c;
        c.open(dbPath);
        return c.scalar(sql).toLongLong();
    } catch (const DbError&) {
        // Not above 0, so the polling loop simply tries again.
        return -1; // not created yet, or busy
    }
}
} // namespace

TEST(Startup, ProgramCreatesItsDatabaseAndSignsInSilently) {
    TempFolder tmp;
    const QString dbPath = tmp.file("Documents/Крамбель/Data/crumbel.db");
    QProcess program;
    program.setProcessEnvironment(programEnvironment(tmp));
    program.start(QString::fromUtf8(CRUMBEL_BINARY), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    QDeadlineTimer deadline(60000);
    qint64 logins = 0;
    while (!deadline.hasExpired() && program.state() == QProcess::Running) {
        if (QFileInfo::exists(dbPath))
            logins =
                countRows(dbPath, "select count(*) from ActionLog where ActionType = 'auto_login_admin'");
        if (logins > 0)
            break;
        QThread::msleep(200);
    }
    // Must be read before terminate(), after which even a healthy program counts as stopped.
    const bool stillRunning = program.state() == QProcess::Running;
    program.terminate();
    if (!program.waitForFinished(10000))
        program.kill();
    ASSERT_TRUE(stillRunning) << program.readAllStandardError().toStdString();
    // Fails on 0 or -1 when no sign-in was seen, and on 2 if it was logged twice.
    ASSERT_EQ(logins, 1);

    db::Connection c;
    c.open(dbPath);
    EXPECT_EQ(c.scalar("select count(*) from AdminBalance").toLongLong(), 1);
    EXPECT_EQ(c.scalar("select Value from AuthSettings where Key = 'UsersEnabled'").toString(), QString("0"));
    EXPECT_EQ(c.scalar("select count(*) from Users where Login = 'admin'").toLongLong(), 1);
    EXPECT_EQ(c.scalar("select count(*) from ActionLog where ActionType = 'auto_seed_admin'").toLongLong(),
              1);
    EXPECT_TRUE(QFileInfo::exists(tmp.file("Documents/Крамбель/Data/crumbel_access_check.txt")));
    EXPECT_TRUE(QFileInfo(tmp.file("Documents/Крамбель/Exports")).isDir());
}

// The program's windows under a real window manager: a virtual X display (Xvfb) with openbox, and the
// program's own start-up and windows run there by tests/tools/window_probe on the xcb platform. Only a
// window manager draws frames and title bars, so only here can a window wander by its frame or open with
// its title bar off the screen. Skipped, with the reason, where no such display can be made.
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

// Readable rectangles in failure messages (found by gtest beside QRect, in the global namespace).
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

namespace {

std::string text(const QRect& r) {
    std::ostringstream os;
    PrintTo(r, &os);
    return os.str();
}

void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(2000);
    }
}

// A virtual screen of the given size with openbox running on it, for as long as the object lives.
class VirtualDesktop {
public:
    // Empty when it runs; otherwise why it could not be made.
    QString start(const QSize& size, const QString& home) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (xvfb.isEmpty())
            return QStringLiteral("Xvfb is not installed (scripts/setup-deps.sh installs it)");
        if (openbox.isEmpty())
            return QStringLiteral("openbox is not installed (scripts/setup-deps.sh installs it)");

        // Xvfb picks a free display itself and writes its number to the descriptor given.
        m_x.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_x.waitForStarted(5000))
            return QStringLiteral("Xvfb did not start: ") + m_x.errorString();
        QDeadlineTimer deadline(15000);
        QByteArray number;
        while (!deadline.hasExpired() && !number.contains('\n') && m_x.state() == QProcess::Running) {
            m_x.waitForReadyRead(200);
            number += m_x.readAllStandardOutput();
        }
        if (!number.contains('\n'))
            return QStringLiteral("Xvfb made no display: ") +
                   QString::fromLocal8Bit(m_x.readAllStandardError());
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

        // openbox runs its start-up command once it manages the screen.
        const QString ready = QDir(home).filePath(QStringLiteral("openbox.ready"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(home).filePath(QStringLiteral(".cache")));
        m_wm.setProcessEnvironment(env);
        m_wm.start(openbox, {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                             QStringLiteral("touch ") + ready});
        if (!m_wm.waitForStarted(5000))
            return QStringLiteral("openbox did not start: ") + m_wm.errorString();
        while (!deadline.hasExpired() && !QFileInfo::exists(ready) && m_wm.state() == QProcess::Running)
            QThread::msleep(50);
        if (!QFileInfo::exists(ready))
            return QStringLiteral("openbox did not take the screen: ") +
                   QString::fromLocal8Bit(m_wm.readAllStandardError());
        return {};
    }
    ~VirtualDesktop() {
        stop(m_wm);
        stop(m_x);
    }
    QString display() const { return m_display; }

private:
    QProcess m_x, m_wm;
    QString m_display;
};

// What window_probe reported in one run.
struct ProbeRun {
    QStringList lines;
    QString errors;
    int exitCode = -1;

    QStringList starting(const QString& word) const {
        QStringList found;
        for (const QString& l : lines)
            if (l.startsWith(word + QLatin1Char(' ')))
                found << l;
        return found;
    }
    // "… frame x y w h …" of a report line.
    static QRect frame(const QString& line) { return rectAfter(line, QStringLiteral("frame")); }
    static QRect client(const QString& line) { return rectAfter(line, QStringLiteral("client")); }
    static QRect rectAfter(const QString& line, const QString& word) {
        const QRegularExpression re(word + QStringLiteral(" (-?\\d+) (-?\\d+) (\\d+) (\\d+)"));
        const QRegularExpressionMatch m = re.match(line);
        if (!m.hasMatch())
            return {};
        return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                     m.captured(4).toInt());
    }
    QString value(const QString& word) const {
        const QStringList l = starting(word);
        return l.isEmpty() ? QString() : l.first().mid(word.size() + 1);
    }
};

class WindowManagerTest : public ::testing::Test {
protected:
    // Skips the test when no display can be made.
    bool startDesktop(const QSize& size) {
        desktop = std::make_unique<VirtualDesktop>();
        whyNot = desktop->start(size, tmp.path());
        return whyNot.isEmpty();
    }

    ProbeRun probe(const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), desktop->display());
        env.insert(QStringLiteral("HOME"), tmp.path());
        env.insert(QStringLiteral("PUBLIC"), tmp.path());
        env.insert(QStringLiteral("ProgramData"), tmp.file(QStringLiteral("ProgramData")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.file(QStringLiteral("runtime")));
        env.remove(QStringLiteral("LOCALAPPDATA"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QDir().mkpath(tmp.file(QStringLiteral("runtime")));
        QFile::setPermissions(tmp.file(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QString::fromUtf8(CRUMBEL_WINDOW_PROBE), args);
        ProbeRun run;
        if (!p.waitForStarted(10000)) {
            run.errors = p.errorString();
            return run;
        }
        if (!p.waitForFinished(120000))
            stop(p);
        run.lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        run.errors = QString::fromLocal8Bit(p.readAllStandardError());
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return run;
    }

    // The run ended normally and showed no message.
    static void expectClean(const ProbeRun& run) {
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_FALSE(run.starting(QStringLiteral("DONE")).isEmpty()) << run.lines.join('\n').toStdString();
        EXPECT_TRUE(run.starting(QStringLiteral("MESSAGE")).isEmpty()) << run.lines.join('\n').toStdString();
        EXPECT_TRUE(run.starting(QStringLiteral("ERROR")).isEmpty()) << run.lines.join('\n').toStdString();
    }

    TempFolder tmp;
    std::unique_ptr<VirtualDesktop> desktop;
    QString whyNot;
};

} // namespace

TEST_F(WindowManagerTest, SectionWindowReopensOnTheSamePixelFiveTimes) {
    if (!startDesktop(QSize(1400, 900)))
        GTEST_SKIP() << "no display with a window manager: " << whyNot.toStdString();
    const ProbeRun run = probe({QStringLiteral("sections"), QStringLiteral("5")});
    expectClean(run);
    const QStringList opened = run.starting(QStringLiteral("SECTION"));
    ASSERT_EQ(opened.size(), 5) << run.lines.join('\n').toStdString();
    const QRect first = ProbeRun::frame(opened[0]);
    ASSERT_FALSE(first.isEmpty()) << opened[0].toStdString();
    EXPECT_TRUE(QRect(0, 0, 1400, 900).contains(first)) << text(first);
    for (const QString& line : opened)
        EXPECT_EQ(ProbeRun::frame(line), first) << line.toStdString();
}

TEST_F(WindowManagerTest, MainWindowReopensOnTheSamePixelAtTheNextStart) {
    if (!startDesktop(QSize(1400, 900)))
        GTEST_SKIP() << "no display with a window manager: " << whyNot.toStdString();
    const ProbeRun first = probe({QStringLiteral("start")});
    expectClean(first);
    const ProbeRun second = probe({QStringLiteral("start")});
    expectClean(second);
    const QRect before = ProbeRun::frame(first.value(QStringLiteral("MAIN")));
    ASSERT_FALSE(before.isEmpty()) << first.lines.join('\n').toStdString();
    EXPECT_EQ(ProbeRun::frame(second.value(QStringLiteral("MAIN"))), before);
    // Only closing wrote the placement, never the start-up itself.
    EXPECT_EQ(first.value(QStringLiteral("WRITTEN_AT_START")), QStringLiteral("0"));
    EXPECT_EQ(second.value(QStringLiteral("WRITTEN_AT_START")), QStringLiteral("0"));
    EXPECT_FALSE(first.value(QStringLiteral("STORED_MAIN")).isEmpty());
    EXPECT_EQ(second.value(QStringLiteral("STORED_MAIN")), first.value(QStringLiteral("STORED_MAIN")));
}

TEST_F(WindowManagerTest, OnA1366By768ScreenEveryTitleBarStaysOnScreen) {
    const QRect screen(0, 0, 1366, 768);
    if (!startDesktop(screen.size()))
        GTEST_SKIP() << "no display with a window manager: " << whyNot.toStdString();
    const ProbeRun run = probe({QStringLiteral("sections"), QStringLiteral("1")});
    expectClean(run);
    const QString main = run.value(QStringLiteral("MAIN"));
    const QRect mainFrame = ProbeRun::frame(main);
    ASSERT_FALSE(mainFrame.isEmpty()) << run.lines.join('\n').toStdString();
    EXPECT_TRUE(screen.contains(mainFrame)) << text(mainFrame);
    // The frame is drawn above the client area: the title bar is on screen.
    EXPECT_GT(ProbeRun::client(main).top(), mainFrame.top());
    EXPECT_EQ(run.value(QStringLiteral("WRITTEN_AT_START")), QStringLiteral("0"));
    const QStringList opened = run.starting(QStringLiteral("SECTION"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(screen.contains(ProbeRun::frame(opened[0]))) << text(ProbeRun::frame(opened[0]));
    // The stored placement is the one the window had: it reopens there.
    const ProbeRun again = probe({QStringLiteral("start")});
    expectClean(again);
    EXPECT_EQ(ProbeRun::frame(again.value(QStringLiteral("MAIN"))), mainFrame);
}

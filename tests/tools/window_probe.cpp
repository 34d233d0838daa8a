// Runs the program's own start-up on a real display and reports where its windows end up, for the window
// tests that need a window manager (tests/e2e/WindowManager_e2e_test.cpp starts Xvfb and openbox):
//   window_probe start        the main window: its frame, whether start-up already wrote its placement,
//                             then it closes the main window and reports what that stored
//   window_probe sections N   the main window, then the ingredients window opened and closed N times
// Every line it prints is "WORD values…"; the last one is "DONE". Messages the program would show are
// answered by a script and printed as "MESSAGE text". With WINDOW_PROBE_SHOTS=<folder> it also saves a
// picture of the whole screen at every report, for a person to look at.
#include "TestSupport.h"
#include "common/Format.h"
#include "config/IniFile.h"
#include "config/uAppConfig.h"
#include "ui/CrumbelApplication.h"
#include "ui/Startup.h"
#include "ui/uMain.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>

namespace {

// How long a window is given after it was shown, for the window manager's framing and the program's own
// placement steps, before it is measured.
constexpr int kSettleMs = 900;

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString rect(const QRect& r) {
    return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// With WINDOW_PROBE_SHOTS set to a folder, the whole screen is saved there at every report.
void shoot(const QString& what, QWidget* w) {
    const QString folder = qEnvironmentVariable("WINDOW_PROBE_SHOTS");
    if (folder.isEmpty() || !w->screen())
        return;
    QDir().mkpath(folder);
    QString name = what;
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    w->screen()->grabWindow(0).save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

void report(const QString& what, QWidget* w) {
    shoot(what, w);
    say(QStringLiteral("%1 frame %2 client %3 min %4 %5 icon %6")
            .arg(what, rect(w->frameGeometry()), rect(w->geometry()))
            .arg(w->minimumWidth())
            .arg(w->minimumHeight())
            .arg(w->windowHandle() && !w->windowHandle()->icon().isNull() ? 1 : 0));
}

// The keys of a window's placement section as one text ("" without a section).
QString storedPlacement(const QString& windowClass) {
    const IniFile ini(HostPath(GetUiSettingsPath()));
    const QString section = QStringLiteral("WindowPlacement.") + windowClass;
    QStringList values;
    for (const char* key : {"Left", "Top", "Width", "Height", "WindowState"})
        if (ini.hasKey(section, QLatin1String(key)))
            values << QStringLiteral("%1=%2").arg(QLatin1String(key),
                                                  ini.readString(section, QLatin1String(key)));
    return values.join(QLatin1Char(' '));
}

QString g_storedBeforeStart;

QWidget* openWindowOf(const char* className) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits(className) && w->isVisible())
            return w;
    return nullptr;
}

void settle(QWidget* w) {
    (void)QTest::qWaitForWindowExposed(w, 5000);
    QTest::qWait(kSettleMs);
}

void runScenario(TFormMain* main, const QStringList& args) {
    if (QScreen* s = main->screen())
        say(QStringLiteral("SCREEN %1 available %2").arg(rect(s->geometry()), rect(s->availableGeometry())));
    settle(main);
    report(QStringLiteral("MAIN"), main);
    // Start-up alone must not write the main window's placement.
    say(QStringLiteral("WRITTEN_AT_START %1")
            .arg(storedPlacement(QStringLiteral("TFormMain")) != g_storedBeforeStart ? 1 : 0));
    if (args.value(1) == QLatin1String("sections")) {
        const int times = std::max(1, args.value(2).toInt());
        for (int i = 0; i < times; ++i) {
            main->btnIngredientsClick();
            QWidget* w = openWindowOf("TFmIngredients");
            if (!w) {
                say(QStringLiteral("ERROR the ingredients window did not open"));
                break;
            }
            settle(w);
            report(QStringLiteral("SECTION %1").arg(i), w);
            w->close();
            QTest::qWait(300);
        }
    }
    main->close();
    say(QStringLiteral("STORED_MAIN ") + storedPlacement(QStringLiteral("TFormMain")));
}

} // namespace

int main(int argc, char** argv) {
    CrumbelApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Крамбель"));
    InitialiseUnits();
    Fmt::setDecimalSeparator(QLatin1Char(','));
    const QStringList args = QCoreApplication::arguments();
    g_storedBeforeStart = storedPlacement(QStringLiteral("TFormMain"));
    ScriptedResponder responder;
    StartupOptions options;
    options.installDialogs = false;
    options.onMainWindowShown = [&args](TFormMain* main) {
        QTimer::singleShot(0, main, [main, &args] { runScenario(main, args); });
    };
    const int rc = RunCrumbel(app, options);
    for (const MessageRequest& m : responder.seen())
        say(QStringLiteral("MESSAGE ") + m.text);
    say(QStringLiteral("DONE %1").arg(rc));
    return rc;
}

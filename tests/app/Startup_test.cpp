/*
 * Starts the program in-process through RunCrumbel and checks what the user would see and what is
 * left on disk. The fixture points PUBLIC at a temporary folder, where the tests place or expect
 * files under Documents/Крамбель, while a responder records the messages shown. With the message
 * loop switched off, RunCrumbel returns without waiting for a user, so its result and the leftover
 * windows can be checked. The last two tests cover dialogs opened over the splash and the stored
 * theme.
 */
#include "TestSupport.h"
#include "app/uSplashForm.h"
#include "common/Clock.h"
#include "config/IniFile.h"
#include "ui/Startup.h"
#include "ui/dialogs/uAppDialogs.h"
#include "ui/uMain.h"
#include "ui/uUIStyle.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLocale>
#include <QWindow>
#include <gtest/gtest.h>

namespace {
class StartupTest : public ::testing::Test {
protected:
    // Hidden windows count too, as topLevelWidgets() lists them, so 0 means that no main window
    // object is left.
    static int mainWindows() {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<TFormMain*>(w) != nullptr;
        return n;
    }
    TempFolder tmp;
    // Must stay below tmp: its initialiser reads tmp.path(), and members are built in the order
    // they are declared.
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
};
} // namespace

TEST_F(StartupTest, UnusableDatabaseFolderShowsTheAccessErrorAndEnds) {
    // A plain file takes the place of a parent folder, so blocker/Data can't be created.
    tmp.writeFile("blocker", "x");
    tmp.writeFile(
        "Documents/Крамбель/app_settings.ini",
        ("[Database]\r\nUseCustomFolder=1\r\nFolder=" + tmp.file("blocker/Data") + "\r\n").toUtf8());
    ScriptedResponder responder;
    StartupOptions options;
    options.installDialogs = false;
    options.runMessageLoop = false;
    const int rc = RunCrumbel(*qApp, options);
    EXPECT_NE(rc, 0);
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().kind, MsgKind::Error);
    EXPECT_EQ(responder.last().caption, QString("Ошибка"));
    EXPECT_EQ(responder.last().heading, QString("Нужно исправить"));
    EXPECT_TRUE(responder.last().text.startsWith("Нет доступа к папке базы данных:\r\n"));
    EXPECT_EQ(mainWindows(), 0);
    EXPECT_EQ(CurrentSplash(), nullptr);
}

TEST_F(StartupTest, FreshFolderReachesTheMainWindow) {
    ScriptedResponder responder;
    StartupOptions options;
    options.installDialogs = false;
    options.runMessageLoop = false;
    QString caption;
    bool splashOverMain = false;
    bool mainHasIcon = false;
    // The state is copied out while the window is up, because the splash is gone once RunCrumbel
    // returns.
    options.onMainWindowShown = [&](TFormMain* w) {
        caption = w->windowTitle();
        splashOverMain = w->isVisible() && CurrentSplash() && CurrentSplash()->isVisible();
        mainHasIcon = !w->windowIcon().isNull() && w->windowHandle() && !w->windowHandle()->icon().isNull();
    };
    EXPECT_EQ(RunCrumbel(*qApp, options), 0);
    EXPECT_EQ(responder.count(), 0);
    EXPECT_EQ(caption, QString("Главное меню"));
    // The program's icon in the title bar and the task bar, and Qt's own dialogs in Russian.
    EXPECT_TRUE(mainHasIcon);
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), QString("Открыть"));
    EXPECT_EQ(QLocale().language(), QLocale::Russian) << "month names and file types in Russian";
    EXPECT_TRUE(splashOverMain);
    EXPECT_EQ(CurrentSplash(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(tmp.file("Documents/Крамбель/Data/crumbel.db")));
}

TEST(StartupDialogs, ModalWindowsOpenAboveTheSplash) {
    QDialog before;
    KeepAboveTopmostWindows(&before);
    EXPECT_FALSE(before.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    ShowSplash();
    QDialog during;
    KeepAboveTopmostWindows(&during);
    EXPECT_TRUE(during.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    HideSplash();
}

TEST_F(StartupTest, UnitInitialisationResetsTheStoredTheme) {
    // Both the file and the running program start at 2, so each 0 below proves a reset; the
    // default of -1 tells a missing key from a stored 0.
    tmp.writeFile("Documents/Крамбель/ui_settings.ini", "[UI]\r\nTheme=2\r\n");
    SetThemeIndex(2);
    InitialiseUnits();
    EXPECT_EQ(ThemeIndex(), 0);
    EXPECT_EQ(IniFile(tmp.file("Documents/Крамбель/ui_settings.ini")).readInteger("UI", "Theme", -1), 0);
}

/*
 * Checks how windows remember their place: where they open, what is written to the settings file
 * and when. Each test attaches a placement hook to a window, moves, closes or destroys it, and
 * reads back either its geometry or the stored keys. Section windows are stored with an offset
 * from the main window as well as absolute bounds, so most tests open a main window first. The
 * fixture replaces the real monitors with a layout of its own and points the settings path into a
 * temporary folder. Saving happens after a delay, so the tests wait with settle() before they read
 * the file.
 */
#include "TestSupport.h"
#include "config/IniFile.h"
#include "config/uAppConfig.h"
#include "ui/WindowPlacement.h"
#include "ui/uMain.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

// Readable rectangles and points in failure messages.
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
// GoogleTest finds these by argument-dependent lookup, so they stand in the global namespace, as
// the Qt types do.
inline void PrintTo(const QPoint& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}

// Windows with class names of their own, as the program's windows have.
class TFmPlacementMain : public QWidget {
    Q_OBJECT
public:
    // The expected rectangles depend on this size; centring on 1920 x 1040, for instance, gives
    // 460 and 170.
    TFmPlacementMain() { resize(1000, 700); }
};

// The program's main window is this large at its smallest.
class TFmPlacementLargeMain : public QWidget {
    Q_OBJECT
public:
    TFmPlacementLargeMain() {
        // A minimum height of 780 is more than a 768-pixel screen offers, which forces the hook to
        // lower it.
        setMinimumSize(1175, 780);
        resize(1260, 800);
    }
};

class TFmPlacementSection : public QWidget {
    Q_OBJECT
public:
    TFmPlacementSection() { resize(600, 400); }
};

// Places itself while it is shown for the first time, as some windows do.
class TFmSelfPlacing : public QWidget {
    Q_OBJECT
public:
    TFmSelfPlacing() { resize(300, 200); }

protected:
    // Undoes the position restored before the show, so the hook has to apply it again afterwards.
    void showEvent(QShowEvent*) override { move(5, 5); }
};

namespace probe {
// Its meta-object name includes "probe::", which must not reach the section name.
class TFmNamespaced : public QWidget {
    Q_OBJECT
};
} // namespace probe

namespace {

using Placement::ScreenLayout;
using Placement::WithFrame;

// The second monitor adjoins the first on the right and spans x = 1920..3199.
const QRect kPrimary(0, 0, 1920, 1040);
const QRect kSecond(1920, 0, 1280, 984);

// The hook's settings are global to the process, so SetUp and TearDown bring them to a known state
// around every test.
class WindowPlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda reads the member at each call, so a test can assign another layout before it
        // attaches a hook.
        SetScreenLayoutProvider([this] { return layout; });
        // Until a window of this test is on screen, no frame is known.
        ForgetMeasuredFrameForTests();
    }
    void TearDown() override {
        // The provider captures this fixture and must be gone before the fixture is destroyed.
        SetScreenLayoutProvider({});
        SetPlacementMainWindow(nullptr);
        // One test suspends saving; without this call the tests after it would store nothing.
        ResumePlacementSavingForTests();
    }

    QString iniPath() const { return HostPath(GetUiSettingsPath()); }
    void writeIni(const QByteArray& text) const {
        // Opening for writing truncates the file, so whatever an earlier window saved is replaced
        // completely.
        QFile f(iniPath());
        QDir().mkpath(QFileInfo(iniPath()).absolutePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    int stored(const char* section, const char* key) const {
        // The default is a value no test expects, so a missing key cannot pass for a stored one. A
        // new IniFile is made for each read.
        return IniFile(iniPath()).readInteger(QLatin1String(section), QLatin1String(key), -999999);
    }
    bool hasKey(const char* section, const char* key) const {
        return IniFile(iniPath()).hasKey(QLatin1String(section), QLatin1String(key));
    }
    QRect storedBounds(const char* section) const {
        return QRect(stored(section, "Left"), stored(section, "Top"), stored(section, "Width"),
                     stored(section, "Height"));
    }
    // What the hook stores and sets: the client rectangle.
    static QRect bounds(const QWidget& w) { return w.geometry(); }
    // Shown as the program shows it; the window's first moments on screen (its own placement, the window
    // manager's framing) have settled when this returns, so later moves count as the user's.
    static void show(QWidget& w) {
        w.show();
        // A failed ASSERT here leaves this helper only; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents(); // the second application of the restored placement
        // Waiting here also lets a save that the showing had wrongly started reach the file, where
        // the tests would notice it.
        settle();
    }
    // Long enough for a settled move or resize to be saved.
    static void settle() { QTest::qWait(kPlacementSaveDelayMs + 200); }
    // The user drags the window so that its client area starts at p.
    static void drag(QWidget& w, const QPoint& p) { w.setGeometry(QRect(p, w.size())); }

    // The main window, shown with its client area at a given place.
    std::unique_ptr<TFmPlacementMain> openMain(const QPoint& at) {
        auto main = std::make_unique<TFmPlacementMain>();
        SetPlacementMainWindow(main.get());
        AttachPlacementHook(main.get());
        drag(*main, at);
        show(*main);
        return main;
    }

    TempFolder tmp;
    // Initialised from tmp, so it must stay declared after it.
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    // One monitor unless a test assigns something else.
    ScreenLayout layout{{kPrimary}, kPrimary, QRect(0, 0, 1920, 1080)};
};

const char* const kSection = "WindowPlacement.TFmPlacementSection";
const char* const kMain = "WindowPlacement.TFmPlacementMain";

} // namespace

// The first opening is 48 pixels right of and below the main window: 300 + 48 and 100 + 48. Later
// the offset decides, not the absolute position: 600 + 200 = 800 and 250 + 30 = 280, although Left
// was stored as 500.
TEST_F(WindowPlacementTest, SectionWindowKeepsItsOffsetAfterTheMainWindowMoves) {
    auto main = openMain(QPoint(300, 100));
    {
        // The inner scope ends this window before the main one moves, so the stored offset is
        // still measured from (300, 100).
        TFmPlacementSection w;
        AttachPlacementHook(&w);
        EXPECT_EQ(bounds(w).topLeft(), QPoint(348, 148)); // first opening
        show(w);
        EXPECT_EQ(bounds(w).topLeft(), QPoint(348, 148));
        drag(w, QPoint(500, 130)); // the user drags it 200 pixels right of the main window
        settle();
        EXPECT_EQ(storedBounds(kSection), QRect(500, 130, 600, 400));
        EXPECT_EQ(stored(kSection, "RelLeft"), 200);
        EXPECT_EQ(stored(kSection, "RelTop"), 30);
        EXPECT_EQ(stored(kSection, "WindowState"), 0);
        w.close();
    }
    drag(*main, QPoint(600, 250));
    settle();
    EXPECT_EQ(storedBounds(kMain), QRect(600, 250, 1000, 700));
    EXPECT_FALSE(hasKey(kMain, "RelLeft")); // the main window stores no offset

    TFmPlacementSection again;
    AttachPlacementHook(&again);
    show(again);
    EXPECT_EQ(bounds(again), QRect(800, 280, 600, 400));
}

// The main window, stored at x = 2500, lies outside the single monitor and is centred: (1920 -
// 1000) / 2 = 460 and (1040 - 700) / 2 = 170. The section's offset then leads to x = 460 + 2100 =
// 2560, which is pushed back to the right edge, while y = 170 + 40 = 210 fits and stays.
TEST_F(WindowPlacementTest, MissingMonitorCentresTheMainWindowAndClampsTheSectionIntoItsMonitor) {
    // Both windows were last on a second monitor that is gone now.
    writeIni("[WindowPlacement.TFmPlacementMain]\r\nLeft=2500\r\nTop=100\r\nWidth=1000\r\nHeight=700\r\n"
             "WindowState=0\r\n\r\n[WindowPlacement.TFmPlacementSection]\r\nLeft=4600\r\nTop=140\r\n"
             "Width=600\r\nHeight=400\r\nWindowState=0\r\nRelLeft=2100\r\nRelTop=40\r\n");
    TFmPlacementMain main;
    SetPlacementMainWindow(&main);
    AttachPlacementHook(&main);
    show(main);
    EXPECT_EQ(bounds(main), QRect(460, 170, 1000, 700));

    // Clamped with its frame: the frame's right edge meets the monitor's.
    const QMargins frame = WindowFrameMargins(&main);
    TFmPlacementSection w;
    AttachPlacementHook(&w);
    show(w);
    EXPECT_EQ(bounds(w), QRect(1920 - frame.right() - 600, 210, 600, 400));
    // QRect::right() is the last pixel inside the rectangle, hence the + 1.
    EXPECT_EQ(WithFrame(bounds(w), WindowFrameMargins(&w)).right() + 1, 1920);
}

// Here the main window stands on the second monitor, and 2000 + 5000 = 7000 lies beyond both. The
// section is clamped to that monitor's right edge at 3200, not to the primary one's. The file has
// no Left or Top: the offset alone is enough.
TEST_F(WindowPlacementTest, SectionBeyondEveryMonitorFollowsTheMainWindowsMonitor) {
    layout = ScreenLayout{{kPrimary, kSecond}, kPrimary, QRect(0, 0, 3200, 1080)};
    writeIni(
        "[WindowPlacement.TFmPlacementSection]\r\nWidth=600\r\nHeight=400\r\nRelLeft=5000\r\nRelTop=0\r\n");
    auto main = openMain(QPoint(2000, 50));
    const QMargins frame = WindowFrameMargins(main.get());
    TFmPlacementSection w;
    AttachPlacementHook(&w);
    EXPECT_EQ(bounds(w), QRect(3200 - frame.right() - 600, 50, 600, 400));
}

TEST_F(WindowPlacementTest, WindowLargerThanTheWorkAreaShrinksIntoIt) {
    writeIni("[WindowPlacement.TFmPlacementMain]\r\nLeft=300\r\nTop=200\r\nWidth=2500\r\nHeight=1300\r\n");
    TFmPlacementMain main;
    SetPlacementMainWindow(&main);
    AttachPlacementHook(&main);
    // Before the first show no frame is known, so the client area fills the work area; once it is
    // shown, the frame must fit in as well.
    EXPECT_EQ(bounds(main), QRect(0, 0, 1920, 1040));
    show(main);
    EXPECT_TRUE(kPrimary.contains(main.frameGeometry())) << main.frameGeometry().y();
}

// Width and height are treated separately: 1260 fits into 1366 and stays, with its minimum of
// 1175, while the height shrinks to 768 less the frame and takes the minimum down with it.
TEST_F(WindowPlacementTest, OnASmallScreenTheTitleBarStaysOnItAndTheMinimumGivesWay) {
    const QRect small(0, 0, 1366, 768);
    layout = ScreenLayout{{small}, small, small};
    // What a start-up right after the window had been centred too high once stored.
    writeIni("[WindowPlacement.TFmPlacementLargeMain]\r\nLeft=53\r\nTop=-17\r\nWidth=1260\r\nHeight=800\r\n");
    TFmPlacementLargeMain main;
    SetPlacementMainWindow(&main);
    AttachPlacementHook(&main);
    show(main);
    const QRect frame = main.frameGeometry();
    EXPECT_TRUE(small.contains(frame)) << frame.y() << " " << frame.height();
    EXPECT_EQ(frame.top(), 0);
    EXPECT_EQ(main.width(), 1260);
    EXPECT_EQ(main.height(), 768 - (frame.height() - main.height()));
    EXPECT_EQ(main.minimumHeight(), main.height());
    EXPECT_EQ(main.minimumWidth(), 1175);
}

// Storing follows a user's move or a close, and for the window concerned alone: after the section
// is dragged, the main window's keys are still missing until it closes.
TEST_F(WindowPlacementTest, ShowingAWindowStoresNothingUntilTheUserMovesItOrClosesIt) {
    auto main = openMain(QPoint(300, 100));
    TFmPlacementSection w;
    AttachPlacementHook(&w);
    show(w);
    settle();
    EXPECT_FALSE(QFileInfo::exists(iniPath()));
    drag(w, QPoint(320, 110));
    settle();
    EXPECT_EQ(storedBounds(kSection), QRect(320, 110, 600, 400));
    EXPECT_FALSE(hasKey(kMain, "Left")) << "the main window was not moved";
    main->close();
    EXPECT_EQ(storedBounds(kMain), QRect(300, 100, 1000, 700));
}

// Compares the whole frame over five openings, each starting from what the previous one saved. An
// error of one frame margin would add up with every round.
TEST_F(WindowPlacementTest, AWindowReopenedWithoutBeingMovedComesBackToTheSamePixel) {
    auto main = openMain(QPoint(300, 100));
    QRect first;
    for (int i = 0; i < 5; ++i) {
        TFmPlacementSection w;
        AttachPlacementHook(&w);
        show(w);
        if (i == 0)
            first = w.frameGeometry();
        EXPECT_EQ(w.frameGeometry(), first) << "opening " << i;
        w.close();
    }
}

// The second text holds the smallest 32-bit integer as Left. That makes the whole section count as
// absent, so Top = 5 and Width = 90 are ignored too, and no second application is pending.
TEST_F(WindowPlacementTest, FirstStartAndAStoredSentinelKeepTheDesignedPlacement) {
    for (const QByteArray& ini : {QByteArray(), QByteArray("[WindowPlacement.TFmPlacementMain]\r\n"
                                                           "Left=-2147483648\r\nTop=5\r\nWidth=90\r\n")}) {
        writeIni(ini);
        TFmPlacementMain main;
        SetPlacementMainWindow(&main);
        main.move(12, 34);
        AttachPlacementHook(&main);
        EXPECT_EQ(bounds(main), QRect(12, 34, 1000, 700)) << ini.constData();
        EXPECT_FALSE(FindPlacementHook(&main)->PendingRestore());
    }
}

// WindowState is stored as 0 for normal, 1 for minimised and 2 for maximised. While maximised, the
// file keeps the normal bounds, so leaving that state after a restart returns to 900 x 650.
TEST_F(WindowPlacementTest, MaximisedStoresTwoKeepsTheNormalBoundsAndReopensMaximised) {
    {
        auto main = openMain(QPoint(100, 50));
        main->resize(900, 650);
        settle();
        // The normal bounds must be in the file before maximising, or the later comparison would
        // prove nothing.
        ASSERT_EQ(storedBounds(kMain), QRect(100, 50, 900, 650));
        main->showMaximized();
        settle();
        EXPECT_EQ(stored(kMain, "WindowState"), 2);
        main->close();
        EXPECT_EQ(stored(kMain, "WindowState"), 2);
        EXPECT_EQ(storedBounds(kMain), QRect(100, 50, 900, 650));
    }
    TFmPlacementMain again;
    SetPlacementMainWindow(&again);
    AttachPlacementHook(&again);
    show(again);
    EXPECT_TRUE(again.isMaximized());
    again.showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(bounds(again), QRect(100, 50, 900, 650));
}

// A minimised window's geometry is not taken over, neither by the delayed save nor on closing;
// just the state changes to 1.
TEST_F(WindowPlacementTest, MinimisedDoesNotOverwriteTheBounds) {
    auto main = openMain(QPoint(100, 50));
    drag(*main, QPoint(120, 60));
    settle();
    ASSERT_EQ(storedBounds(kMain), QRect(120, 60, 1000, 700));
    main->showMinimized();
    main->setGeometry(700, 700, 200, 100); // whatever the minimised window reports
    settle();
    EXPECT_EQ(storedBounds(kMain), QRect(120, 60, 1000, 700));
    main->close();
    EXPECT_EQ(storedBounds(kMain), QRect(120, 60, 1000, 700));
    EXPECT_EQ(stored(kMain, "WindowState"), 1);
}

TEST_F(WindowPlacementTest, AfterSuspendingClosingAndDestroyingLeaveTheFileUntouched) {
    // The offsets match the main window opened below: 10 - 300 = -290 and 20 - 100 = -80. The
    // comparison at the end is byte for byte, so a rewrite with equal values but another layout
    // would fail too.
    const QByteArray before =
        "[UI]\r\nTheme=0\r\n\r\n[WindowPlacement.TFmPlacementSection]\r\nLeft=10\r\n"
        "Top=20\r\nWidth=600\r\nHeight=400\r\nWindowState=0\r\nRelLeft=-290\r\nRelTop=-80\r\n\r\n";
    writeIni(before);
    auto main = openMain(QPoint(300, 100));
    auto w = std::make_unique<TFmPlacementSection>();
    AttachPlacementHook(w.get());
    show(*w);
    SuspendPlacementSaving();
    drag(*w, QPoint(700, 500));
    drag(*main, QPoint(50, 50));
    settle();
    w->close();
    // Closing and destroying are separate occasions to save, so both are tried for each window.
    w.reset();
    main->close();
    main.reset();
    EXPECT_EQ(readAll(iniPath()), before);
}

TEST_F(WindowPlacementTest, DestroyingTheWindowSavesItsPlacement) {
    auto main = openMain(QPoint(300, 100));
    auto w = std::make_unique<TFmPlacementSection>();
    AttachPlacementHook(w.get());
    show(*w);
    drag(*w, QPoint(640, 90));
    // Destruction comes before the save delay has passed, so the hook has to save on its way out.
    // A window left of or above the main one gives a negative offset: 90 - 100 = -10.
    w.reset(); // before the move has settled
    EXPECT_EQ(storedBounds(kSection), QRect(640, 90, 600, 400));
    EXPECT_EQ(stored(kSection, "RelLeft"), 340);
    EXPECT_EQ(stored(kSection, "RelTop"), -10);
}

// The position is applied when the hook is attached and once more after the first show.
// PendingRestore() is true in between, and the second application replaces the (5, 5) the window
// chose.
TEST_F(WindowPlacementTest, SecondApplicationOverridesAWindowPlacingItselfOnFirstShow) {
    writeIni("[WindowPlacement.TFmSelfPlacing]\r\nLeft=400\r\nTop=300\r\n");
    TFmSelfPlacing w;
    AttachPlacementHook(&w);
    EXPECT_TRUE(FindPlacementHook(&w)->PendingRestore());
    show(w);
    EXPECT_EQ(bounds(w).topLeft(), QPoint(400, 300));
    EXPECT_FALSE(FindPlacementHook(&w)->PendingRestore());
}

// Dialogs are recognised by window type, not just by the QDialog class, and child widgets are
// refused. A second attach to the same window adds no second hook.
TEST_F(WindowPlacementTest, DialogsGetNoHookAndAWindowGetsOne) {
    QDialog dialog;
    AttachPlacementHook(&dialog);
    EXPECT_EQ(FindPlacementHook(&dialog), nullptr);

    QWidget dialogTyped(nullptr, Qt::Dialog);
    AttachPlacementHook(&dialogTyped);
    EXPECT_EQ(FindPlacementHook(&dialogTyped), nullptr);

    TFmPlacementSection w;
    auto* child = new QWidget(&w);
    AttachPlacementHook(child); // not a window
    EXPECT_EQ(FindPlacementHook(child), nullptr);
    AttachPlacementHook(&w);
    AttachPlacementHook(&w);
    EXPECT_EQ(w.findChildren<TWindowPlacementHook*>().size(), 1);
    EXPECT_EQ(FindPlacementHook(&w)->objectName(), QString("WindowPlacementHook"));
    EXPECT_EQ(FindPlacementHook(&w)->SectionName(), QString(kSection));

    probe::TFmNamespaced named;
    AttachPlacementHook(&named);
    EXPECT_EQ(FindPlacementHook(&named)->SectionName(), QString("WindowPlacement.TFmNamespaced"));
}

// With no window there is nothing to own the hook, so the test holds it itself. Saving then writes
// nothing and does not create the file.
TEST_F(WindowPlacementTest, WithoutAWindowTheSectionIsThePlainName) {
    std::unique_ptr<TWindowPlacementHook> hook(TWindowPlacementHook::CreateForForm(nullptr));
    EXPECT_EQ(hook->SectionName(), QString("WindowPlacement"));
    hook->SavePlacement();
    EXPECT_FALSE(QFileInfo::exists(iniPath()));
}

// No main window is registered here: TFormMain is found by itself, and the section opens 48 pixels
// from it.
TEST_F(WindowPlacementTest, TheProgramsMainWindowIsFoundByItsClass) {
    EXPECT_EQ(PlacementMainWindow(), nullptr);
    TFormMain main;
    drag(main, QPoint(200, 100));
    EXPECT_EQ(PlacementMainWindow(), &main);
    TFmPlacementSection w;
    AttachPlacementHook(&w);
    EXPECT_EQ(bounds(w).topLeft(), QPoint(248, 148));
}

#include "WindowPlacement_test.moc"

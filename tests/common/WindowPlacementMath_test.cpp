/*
 * Feeds stored window placements, monitor layouts and size limits to the placement functions and
 * compares the rectangles that come back, so no real window or screen is needed. Restoring picks a
 * rectangle from the stored values, finds a monitor for it, and sizes and moves it until it lies
 * in that monitor's work area. Saving is the way back: it turns a window's state and bounds into
 * values to store. The larger checks run over tables whose rows hold a description, the inputs and
 * the expected result; the description is printed on failure.
 */
#include "TestSupport.h"
#include "common/WindowPlacementMath.h"

#include <gtest/gtest.h>

using namespace Placement;

// Readable rectangles and points in failure messages.
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
// gtest finds this overload through the namespace of its argument, so it has to stand in the
// global namespace beside QPoint; inside the unnamed namespace below it would not be found.
inline void PrintTo(const QPoint& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}

namespace {

// Monitor layouts (work areas; the taskbar takes the bottom 40 or so pixels).
const QRect kPrimary(0, 0, 1920, 1040);
// Starts at x = 1920, right after the primary's last column (1919), so the two areas touch without
// sharing a pixel.
const QRect kRightSecond(1920, 0, 1280, 984);
const QRect kLeftSecond(-1280, 0, 1280, 984);

// The parts are the work areas, the primary's work area and the whole desktop. The desktop is 1080
// high while the work area ends at 1040, so a centred result shows which of the two was used.
const ScreenLayout kOne{{kPrimary}, kPrimary, QRect(0, 0, 1920, 1080)};
const ScreenLayout kTwoRight{{kPrimary, kRightSecond}, kPrimary, QRect(0, 0, 3200, 1080)};
// The primary monitor listed second, the other one at negative coordinates.
const ScreenLayout kTwoLeft{{kLeftSecond, kPrimary}, kPrimary, QRect(-1280, 0, 3200, 1080)};
// The list still holds a work area here, but a lost window is centred in the desktop: (1080 - 780)
// / 2 = 150 from the top instead of (1040 - 780) / 2 = 130.
const ScreenLayout kNoPrimary{{kPrimary}, std::nullopt, QRect(0, 0, 1920, 1080)};

// Leaves RelLeft and RelTop untouched, so the placement counts as absolute.
StoredPlacement at(int left, int top, int width, int height) {
    StoredPlacement s;
    s.Left = left;
    s.Top = top;
    s.Width = width;
    s.Height = height;
    return s;
}

// Leaves Left and Top untouched; the position then comes from the main window's corner plus this
// offset.
StoredPlacement rel(int relLeft, int relTop, int width, int height) {
    StoredPlacement s;
    s.RelLeft = relLeft;
    s.RelTop = relTop;
    s.Width = width;
    s.Height = height;
    return s;
}

// Changes its own copy and returns it, so a partly filled placement can be written as one
// expression inside a table row. A plain {} works as the first argument because that type is not
// deduced.
template <typename F> StoredPlacement with(StoredPlacement s, F change) {
    change(s);
    return s;
}

} // namespace

// ComputeRestore gives no result when no usable position is stored and no main window is passed. A
// rectangle that touches a monitor is clamped into it: 1500, 500 with a size of 1175 x 780 moves
// to 1920 - 1175 = 745 and 1040 - 780 = 260. One that touches none is centred, at (1920 - 1175) /
// 2 = 372, rounded down, and 130. The size is settled first, because the clamped edges depend on
// it.
TEST(WindowPlacementMath, RestoreOverMonitorLayouts) {
    // No row stores a Top of 77, so a 77 in a result proves that the value came from the window
    // itself.
    const QRect designed(0, 77, 800, 600);
    const QRect main(300, 100, 1175, 780);
    // A row may leave out the last two sizes; they are then default QSize values, which Qt counts
    // as invalid, and stand for a window without limits of its own. An empty mainWindow marks the
    // placement of the main window itself.
    struct Case {
        const char* what;
        ScreenLayout screens;
        StoredPlacement stored;
        std::optional<QRect> mainWindow;
        std::optional<QRect> expected; // empty: the designed placement stays
        QSize minSize = {}, maxSize = {};
    } cases[] = {
        // The main window (absolute placement).
        {"first start keeps the designed placement", kOne, {}, {}, std::nullopt},
        {"a Top alone is not a placement", kOne, with({}, [](auto& s) { s.Top = 10; }), {}, std::nullopt},
        {"stored on the primary monitor", kOne, at(100, 50, 1175, 780), {}, QRect(100, 50, 1175, 780)},
        {"missing Top and size come from the window",
         kOne,
         with({}, [](auto& s) { s.Left = 100; }),
         {},
         QRect(100, 77, 800, 600)},
        {"stored on a disconnected monitor: centred on the primary",
         kOne,
         at(3500, 100, 1175, 780),
         {},
         QRect(372, 130, 1175, 780)},
        {"centred on the primary even when it is not the first monitor",
         kTwoLeft,
         at(5000, 5000, 1175, 780),
         {},
         QRect(372, 130, 1175, 780)},
        {"no primary monitor: centred in the desktop",
         kNoPrimary,
         at(5000, 100, 1175, 780),
         {},
         QRect(372, 150, 1175, 780)},
        {"partly off the bottom right: clamped in",
         kOne,
         at(1500, 500, 1175, 780),
         {},
         QRect(745, 260, 1175, 780)},
        {"mostly on the second monitor: clamped into it",
         kTwoRight,
         at(1800, 300, 1175, 780),
         {},
         QRect(1920, 204, 1175, 780)},
        {"equal overlap: the earlier monitor wins",
         kTwoRight,
         at(1820, 0, 200, 100),
         {},
         QRect(1720, 0, 200, 100)},
        {"a monitor at negative coordinates keeps its windows",
         kTwoLeft,
         at(-1000, 100, 800, 600),
         {},
         QRect(-1000, 100, 800, 600)},
        {"larger than the work area: shrunk into it",
         kOne,
         at(300, 200, 2500, 1300),
         {},
         QRect(0, 0, 1920, 1040)},
        {"larger than the second monitor: shrunk into it",
         kTwoRight,
         at(2000, 100, 1500, 1100),
         {},
         QRect(1920, 0, 1280, 984)},
        {"absurd coordinates do not overflow",
         kOne,
         at(INT_MAX, INT_MAX, 1175, 780),
         {},
         QRect(372, 130, 1175, 780)},
        {"tiny sizes grow to 80 x 60", kOne, at(10, 10, 20, 5), {}, QRect(10, 10, 80, 60)},
        {"without a maximum sizes stop at 10000, then at the work area",
         kOne,
         at(10, 10, 20000, 20000),
         {},
         QRect(0, 0, 1920, 1040)},
        {"the window's minimum size",
         kOne,
         at(10, 10, 200, 100),
         {},
         QRect(10, 10, 400, 300),
         QSize(400, 300)},
        {"the window's maximum size",
         kOne,
         at(10, 10, 900, 700),
         {},
         QRect(10, 10, 500, 400),
         QSize(),
         QSize(500, 400)},
        {"a maximum below the floor wins",
         kOne,
         at(10, 10, 900, 700),
         {},
         QRect(10, 10, 50, 40),
         QSize(),
         QSize(50, 40)},
        // Section windows (relative to the main window).
        {"first opening: 48 right of and below the main window", kOne, {}, main, QRect(348, 148, 800, 600)},
        {"the stored offset", kOne, rel(200, 30, 600, 400), main, QRect(500, 130, 600, 400)},
        {"the offset follows a moved main window", kOne, rel(200, 30, 600, 400), QRect(600, 250, 1175, 780),
         QRect(800, 280, 600, 400)},
        {"absolute Left and Top without an offset", kOne, at(50, 60, 600, 400), main,
         QRect(50, 60, 600, 400)},
        {"RelLeft without RelTop: Left and Top with their defaults", kOne,
         with({},
              [](auto& s) {
                  // Half an offset is not used. Left is missing too and falls back to 300 + 48 =
                  // 348, while the stored Top of 70 stays in force.
                  s.RelLeft = 200;
                  s.Top = 70;
              }),
         main, QRect(348, 70, 800, 600)},
        {"a Top alone is ignored", kOne, with({}, [](auto& s) { s.Top = 500; }), main,
         QRect(348, 148, 800, 600)},
        {"a partly visible window is clamped into the monitor it touches", kOne, rel(-400, 0, 600, 400), main,
         QRect(0, 100, 600, 400)},
        {"an offset beyond every monitor: clamped into the main window's monitor", kTwoRight,
         rel(5000, 0, 600, 400), QRect(2000, 50, 1175, 780), QRect(2600, 50, 600, 400)},
        {"main window off every monitor too: clamped into the primary", kTwoRight, rel(100, 100, 600, 400),
         QRect(9000, 9000, 1175, 780), QRect(1320, 640, 600, 400)},
        {"beside a main window recentred after its monitor went away", kOne, rel(2100, 40, 600, 400),
         QRect(372, 130, 1175, 780), QRect(1320, 170, 600, 400)},
    };
    for (const Case& c : cases) {
        RestoreInput in;
        in.Stored = c.stored;
        in.Current = designed;
        in.MinSize = c.minSize;
        in.MaxSize = c.maxSize;
        // A section window off every monitor goes to the main window's monitor before the primary
        // is tried. With an offset of 5000 it would start at 2000 + 5000 = 7000; the main window
        // is on the second monitor, so its left edge becomes 3200 - 600 = 2600.
        in.MainWindow = c.mainWindow;
        // The order of the list matters for ties. From 1820 a window 200 wide has 100 columns on
        // both monitors, and the earlier entry wins; from 1800 one of 1175 has 120 and 1055, so
        // the second monitor takes it.
        in.Screens = c.screens;
        const auto r = ComputeRestore(in);
        // Has to stop the test on a mismatch: the comparison below dereferences the expected
        // rectangle, which is empty where no restore is wanted.
        ASSERT_EQ(r.has_value(), c.expected.has_value()) << c.what;
        if (r) {
            EXPECT_EQ(r->Bounds, *c.expected) << c.what;
            // No row stores a WindowState, so nothing may reopen maximised.
            EXPECT_FALSE(r->Maximized) << c.what;
        }
    }
}

// Bounds describes the client area, so its limits move in by the frame: the top is at least 22,
// and a screen 768 high leaves 768 - 22 - 1 = 745 for the client. Off every monitor the frame of
// 802 x 623 is centred at 559, 208, which puts the client at 559 + 1 = 560 and 208 + 22 = 230.
TEST(WindowPlacementMath, RestoreKeepsTheFrameOnTheMonitor) {
    // A title bar 22 high, borders of 1: the frame must stay in the work area, the client inside it.
    const QMargins frame(1, 22, 1, 1);
    const QRect small(0, 0, 1366, 768);
    const ScreenLayout kSmall{{small}, small, small};
    struct Case {
        const char* what;
        ScreenLayout screens;
        StoredPlacement stored;
        std::optional<QRect> mainWindow;
        QSize minSize;
        QRect expected;
        QSize expectedMin;
    } cases[] = {
        {"stored at the very top: moved down by the title bar",
         kOne,
         at(100, 0, 800, 600),
         {},
         {},
         QRect(100, 22, 800, 600),
         {}},
        {"stored above the screen", kOne, at(100, -17, 800, 600), {}, {}, QRect(100, 22, 800, 600), {}},
        {"stored at the right edge: moved left by the border",
         kOne,
         at(1120, 100, 800, 600),
         {},
         {},
         QRect(1119, 100, 800, 600),
         {}},
        {"the main window on 1366 x 768: shrunk, the minimum gives way",
         kSmall,
         at(53, -17, 1260, 800),
         {},
         QSize(1175, 780),
         QRect(53, 22, 1260, 745),
         QSize(1175, 745)},
        {"a section window on 1366 x 768 keeps its minimum", kSmall, rel(48, 48, 800, 450),
         QRect(53, 22, 1260, 745), QSize(760, 420), QRect(101, 70, 800, 450), QSize(760, 420)},
        {"off every monitor: the frame is centred",
         kOne,
         at(5000, 100, 800, 600),
         {},
         {},
         QRect(560, 230, 800, 600),
         {}},
    };
    for (const Case& c : cases) {
        RestoreInput in;
        in.Stored = c.stored;
        in.Current = QRect(0, 0, 640, 480);
        // A minimum that the screen cannot hold is reduced: 780 becomes 745, while the width of
        // 1175 fits and stays. Left at 780 it would keep the window taller than the room it has.
        in.MinSize = c.minSize;
        in.MainWindow = c.mainWindow;
        in.Screens = c.screens;
        in.Frame = frame;
        const auto r = ComputeRestore(in);
        ASSERT_TRUE(r.has_value()) << c.what;
        EXPECT_EQ(r->Bounds, c.expected) << c.what;
        EXPECT_EQ(r->MinSize, c.expectedMin) << c.what;
    }
}

// Exercises fitting and centring on their own, without stored values. Both return the client
// rectangle together with the minimum size that still fits.
TEST(WindowPlacementMath, FittingAndCentringKeepTheFrameInTheWorkArea) {
    const QMargins frame(1, 22, 1, 1);
    const QRect area(0, 0, 1366, 768);
    // Already inside: unchanged.
    FitResult r = FitIntoWorkArea(QRect(100, 100, 800, 450), frame, QSize(760, 420), area);
    EXPECT_EQ(r.Client, QRect(100, 100, 800, 450));
    EXPECT_EQ(r.MinSize, QSize(760, 420));
    // Centred on a screen too low for it: top edge of the frame at the top of the area.
    r = CentreInWorkArea(QSize(1260, 800), frame, QSize(1175, 780), area);
    // The frame is 1260 + 2 = 1262 wide, so it starts at (1366 - 1262) / 2 = 52 and the client at
    // 53.
    EXPECT_EQ(r.Client, QRect(53, 22, 1260, 745));
    EXPECT_EQ(r.MinSize, QSize(1175, 745));
    EXPECT_EQ(WithFrame(r.Client, frame), QRect(52, 0, 1262, 768));
    // Centred where it fits: the frame, not the client, is centred.
    r = CentreInWorkArea(QSize(800, 600), frame, QSize(), QRect(0, 0, 1920, 1040));
    EXPECT_EQ(WithFrame(r.Client, frame), QRect(559, 208, 802, 623));
    // A work area that does not start at 0 (a panel on top, a monitor on the left).
    r = FitIntoWorkArea(QRect(-2000, 0, 800, 600), frame, QSize(), QRect(-1280, 30, 1280, 954));
    // The limits count from the area's own corner: -1280 + 1 = -1279 and 30 + 22 = 52.
    EXPECT_EQ(r.Client, QRect(-1279, 52, 800, 600));
}

// States 0, 1 and 3 do not ask for a maximised window, so one that was closed while minimised
// comes back in its normal bounds.
TEST(WindowPlacementMath, OnlyStateTwoReopensMaximisedWithTheNormalBounds) {
    for (int state : {0, 1, 2, 3}) {
        RestoreInput in;
        in.Stored = with(at(100, 50, 1175, 780), [&](auto& s) { s.WindowState = state; });
        in.Current = QRect(0, 0, 800, 600);
        in.Screens = kOne;
        const auto r = ComputeRestore(in);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->Maximized, state == 2) << state;
        // The bounds are given for state 2 as well, so a maximised window has a normal size to
        // return to.
        EXPECT_EQ(r->Bounds, QRect(100, 50, 1175, 780)) << state;
    }
}

// The result is an index into the list, or nothing when no area is touched. In the first check the
// overlaps are 120 x 780 and 1055 x 780, so index 1 is expected.
TEST(WindowPlacementMath, BestWorkAreaTakesTheLargestOverlap) {
    const QList<QRect> areas{kPrimary, kRightSecond};
    EXPECT_EQ(BestWorkArea(QRect(1800, 100, 1175, 780), areas), 1);
    EXPECT_EQ(BestWorkArea(QRect(100, 100, 1175, 780), areas), 0);
    EXPECT_EQ(BestWorkArea(QRect(-5000, 0, 100, 100), areas), std::nullopt);
    // Touching edges do not overlap.
    EXPECT_EQ(BestWorkArea(QRect(3200, 0, 100, 100), areas), std::nullopt);
    // Column 3199 is the last one of the second area (1920 + 1280 - 1); a single shared column is
    // enough.
    EXPECT_EQ(BestWorkArea(QRect(3199, 0, 100, 100), areas), 1);
}

// Relative is the window's corner minus the main window's: 500 - 300 = 200 and 130 - 100 = 30. It
// turns negative for a window left of or above the main one, and restoring adds the same offset
// back.
TEST(WindowPlacementMath, SaveValues) {
    const QRect main(300, 100, 1175, 780);
    // An empty expectedRelative is told apart by expectedRemove: true asks for a stored offset to
    // go, as for the main window, and false asks for no change, as for a maximised or minimised
    // window.
    struct Case {
        const char* what;
        int state;
        QRect bounds;
        bool isMain;
        std::optional<QRect> mainWindow;
        std::optional<QRect> expectedBounds;
        std::optional<QPoint> expectedRelative;
        bool expectedRemove;
    } cases[] = {
        {"main window: absolute only", 0, QRect(100, 50, 1175, 780), true, main, QRect(100, 50, 1175, 780),
         std::nullopt, true},
        {"section window: offset from the main window", 0, QRect(500, 130, 600, 400), false, main,
         QRect(500, 130, 600, 400), QPoint(200, 30), false},
        {"section window left of and above the main window", 0, QRect(100, 20, 600, 400), false, main,
         QRect(100, 20, 600, 400), QPoint(-200, -80), false},
        {"no main window: no offset", 0, QRect(500, 130, 600, 400), false, std::nullopt,
         QRect(500, 130, 600, 400), std::nullopt, true},
        {"maximised keeps the normal bounds", 2, QRect(0, 0, 1920, 1040), false, main, std::nullopt,
         std::nullopt, false},
        {"minimised keeps the normal bounds", 1, QRect(0, 5000, 160, 30), true, main, std::nullopt,
         std::nullopt, false},
    };
    // In states 1 and 2 the current bounds are not the normal ones. Storing them would lose the
    // size to return to, so Bounds stays empty and just the state is passed on.
    for (const Case& c : cases) {
        const SaveValues v = ComputeSave(c.state, c.bounds, c.isMain, c.mainWindow);
        EXPECT_EQ(v.WindowState, c.state) << c.what;
        EXPECT_EQ(v.Bounds, c.expectedBounds) << c.what;
        EXPECT_EQ(v.Relative, c.expectedRelative) << c.what;
        EXPECT_EQ(v.RemoveRelative, c.expectedRemove) << c.what;
    }
}

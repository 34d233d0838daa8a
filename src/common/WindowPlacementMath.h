#pragma once
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <climits>
#include <optional>

// Where a remembered window reopens and what it stores, as plain arithmetic over rectangles and monitor
// work areas. Rectangles are window bounds in screen pixels; right and bottom edges are left + width and
// top + height. Everything runs in integers; positions are computed in 64 bits so that absurd stored
// values cannot overflow.
namespace Placement {

// Read with this default, Left, RelLeft and RelTop count as absent.
constexpr int kAbsent = INT_MIN;

// Values of the window's ui_settings.ini section (WindowState 0 normal, 1 minimised, 2 maximised).
constexpr int wsNormal = 0;
constexpr int wsMinimized = 1;
constexpr int wsMaximized = 2;

// The keys of one section; an empty optional is a key that is missing (or holds the sentinel where the
// sentinel applies).
struct StoredPlacement {
    std::optional<int> Left, Top, Width, Height, WindowState, RelLeft, RelTop;
};

struct ScreenLayout {
    QList<QRect> WorkAreas; // one per monitor, in the system's order
    std::optional<QRect> PrimaryWorkArea;
    QRect Desktop; // all monitors together; stands in for a missing primary monitor
};

struct RestoreInput {
    StoredPlacement Stored;
    QRect Current;                   // the window's bounds before restoring
    QSize MinSize;                   // 0 in a dimension: no minimum
    QSize MaxSize;                   // 0 in a dimension: no maximum
    std::optional<QRect> MainWindow; // set for every window but the main window while a main window exists
    ScreenLayout Screens;
};

struct RestoreResult {
    QRect Bounds;
    bool Maximized = false;
};

// Empty when the window keeps its designed placement (the main window without a stored Left).
std::optional<RestoreResult> ComputeRestore(const RestoreInput& in);

// Index of the work area with the largest intersection with r; an earlier area wins a tie. Empty when
// none intersects.
std::optional<int> BestWorkArea(const QRect& r, const QList<QRect>& areas);

struct SaveValues {
    int WindowState = wsNormal;
    std::optional<QRect> Bounds;    // Left, Top, Width, Height: only in the normal state
    std::optional<QPoint> Relative; // RelLeft, RelTop to write
    bool RemoveRelative = false;    // RelLeft, RelTop to delete
};

// mainWindow: the main window's bounds when a main window exists; isMainWindow: the window is that one.
SaveValues ComputeSave(int windowState, const QRect& bounds, bool isMainWindow,
                       const std::optional<QRect>& mainWindow);

} // namespace Placement

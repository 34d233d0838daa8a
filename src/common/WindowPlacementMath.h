#pragma once
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <climits>
#include <optional>

// Where a remembered window reopens and what it stores, as plain arithmetic over rectangles and monitor
// work areas. Rectangles are a window's client area in screen pixels (what QWidget::geometry() reports and
// setGeometry() takes); right and bottom edges are left + width and top + height. The frame the window
// manager draws around the client area (title bar, borders) is given as margins: it is what must stay on
// screen. Everything runs in integers; positions are computed in 64 bits so that absurd stored values
// cannot overflow.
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
    QRect Current;                   // the window's client rectangle before restoring
    QSize MinSize;                   // 0 in a dimension: no minimum
    QSize MaxSize;                   // 0 in a dimension: no maximum
    std::optional<QRect> MainWindow; // set for every window but the main window while a main window exists
    ScreenLayout Screens;
    QMargins Frame; // the window's frame (known, or the best guess before the window manager framed it)
};

struct RestoreResult {
    QRect Bounds;  // the client rectangle
    QSize MinSize; // the window's minimum size, lowered where the work area is smaller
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

// A client rectangle moved (and, where it is larger, shrunk) so that its frame lies inside the work area:
// the title bar and the close button are never off screen. Where the area is smaller than the window's
// minimum size, the minimum is lowered to what fits (MinSize of the result); sizes never go below 1.
struct FitResult {
    QRect Client;
    QSize MinSize;
};
FitResult FitIntoWorkArea(const QRect& client, const QMargins& frame, const QSize& minSize,
                          const QRect& area);
// The same size centred in the work area (frame included), then fitted as above.
FitResult CentreInWorkArea(const QSize& client, const QMargins& frame, const QSize& minSize,
                           const QRect& area);
// The rectangle a client rectangle takes on screen with its frame.
QRect WithFrame(const QRect& client, const QMargins& frame);

// mainWindow: the main window's bounds when a main window exists; isMainWindow: the window is that one.
SaveValues ComputeSave(int windowState, const QRect& bounds, bool isMainWindow,
                       const std::optional<QRect>& mainWindow);

} // namespace Placement

/*
 * Computes where a window should open from its stored placement, and which values to store for it,
 * as arithmetic on rectangles without touching a window. ComputeRestore settles the size, then the
 * position, picks the work area the framed window overlaps most, and shifts or shrinks the window
 * to fit there. ComputeSave is its counterpart and produces the offset from the main window that
 * ComputeRestore adds back. Client rectangles go in and come out; frame margins are added just for
 * the fitting.
 */
#include "common/WindowPlacementMath.h"

#include <algorithm>

namespace Placement {

namespace {

constexpr int kMinWidth = 80;
constexpr int kMinHeight = 60;
constexpr int kNoMaximum = 10000;
constexpr int kSectionOffset = 48; // a section window's first opening, right of and below the main window

struct Box {
    qint64 left, top, right, bottom;
};

// The right and bottom edges are exclusive, x + width, unlike QRect::right(), which is one less.
// The sums are made in 64 bits so that extreme stored coordinates do not overflow.
Box boxOf(const QRect& r) {
    return {r.x(), r.y(), qint64(r.x()) + r.width(), qint64(r.y()) + r.height()};
}

qint64 overlap(const Box& a, const Box& b) {
    const qint64 l = std::max(a.left, b.left), t = std::max(a.top, b.top);
    const qint64 r = std::min(a.right, b.right), btm = std::min(a.bottom, b.bottom);
    if (r <= l || btm <= t)
        return 0;
    return (r - l) * (btm - t);
}

std::optional<int> bestArea(const Box& r, const QList<QRect>& areas) {
    std::optional<int> best;
    qint64 bestOverlap = 0;
    for (int i = 0; i < areas.size(); ++i) {
        const qint64 a = overlap(r, boxOf(areas[i]));
        // The strict comparison lets the first of equally covered areas win, and leaves the result
        // empty when nothing overlaps.
        if (a > bestOverlap) {
            bestOverlap = a;
            best = i;
        }
    }
    return best;
}

// Lower bound first, then the upper one, so a maximum below the minimum wins.
int clampSize(int v, int minimum, int maximum, int floor) {
    const int lo = std::max(minimum, floor);
    // A maximum of 0 or less means none was set; the size is then still capped at 10000.
    const int hi = maximum > 0 ? maximum : kNoMaximum;
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return v;
}

qint64 clampInto(qint64 v, qint64 lo, qint64 right, qint64 size) {
    // Keeps hi from falling below lo, which std::clamp requires. Something larger than the area is
    // aligned to its left or top edge.
    const qint64 hi = std::max(lo, right - size);
    return std::clamp(v, lo, hi);
}

QRect primaryOrDesktop(const ScreenLayout& s) {
    return s.PrimaryWorkArea ? *s.PrimaryWorkArea : s.Desktop;
}

Box withFrame(const Box& client, const QMargins& m) {
    return {client.left - m.left(), client.top - m.top(), client.right + m.right(),
            client.bottom + m.bottom()};
}

// x, y: the client's top-left corner in 64 bits (stored values may be absurd).
FitResult fit(qint64 x, qint64 y, QSize size, const QMargins& m, QSize minSize, const QRect& area) {
    const int frameW = m.left() + m.right(), frameH = m.top() + m.bottom();
    const int roomW = std::max(1, area.width() - frameW), roomH = std::max(1, area.height() - frameH);
    size = QSize(std::min(size.width(), roomW), std::min(size.height(), roomH));
    // The minimum size is cut to the same room; otherwise it could exceed the size just fitted.
    minSize = QSize(std::min(minSize.width(), roomW), std::min(minSize.height(), roomH));
    const Box a = boxOf(area);
    // The frame is what gets clamped, and the margin is added back afterwards. In an area 0 to
    // 1920 with 8-pixel side margins, a client 800 wide at x = 1800 has its frame moved from 1792
    // to 1104, so the client starts at 1112.
    const qint64 frameLeft = clampInto(x - m.left(), a.left, a.right, size.width() + frameW);
    const qint64 frameTop = clampInto(y - m.top(), a.top, a.bottom, size.height() + frameH);
    return {QRect(int(frameLeft + m.left()), int(frameTop + m.top()), size.width(), size.height()), minSize};
}

} // namespace

QRect WithFrame(const QRect& client, const QMargins& frame) {
    return client.marginsAdded(frame);
}

FitResult FitIntoWorkArea(const QRect& client, const QMargins& frame, const QSize& minSize,
                          const QRect& area) {
    return fit(client.x(), client.y(), client.size(), frame, minSize, area);
}

FitResult CentreInWorkArea(const QSize& client, const QMargins& frame, const QSize& minSize,
                           const QRect& area) {
    const int outerW = client.width() + frame.left() + frame.right();
    const int outerH = client.height() + frame.top() + frame.bottom();
    // A 600-wide client with margins of 10 in an area 1000 wide from 0 leaves (1000 - 620) / 2 =
    // 190, so the client starts at 200.
    const qint64 x = qint64(area.x()) + std::max(0, (area.width() - outerW) / 2) + frame.left();
    const qint64 y = qint64(area.y()) + std::max(0, (area.height() - outerH) / 2) + frame.top();
    return fit(x, y, client, frame, minSize, area);
}

std::optional<int> BestWorkArea(const QRect& r, const QList<QRect>& areas) {
    return bestArea(boxOf(r), areas);
}

std::optional<RestoreResult> ComputeRestore(const RestoreInput& in) {
    const StoredPlacement& s = in.Stored;
    const int w =
        clampSize(s.Width.value_or(in.Current.width()), in.MinSize.width(), in.MaxSize.width(), kMinWidth);
    const int h = clampSize(s.Height.value_or(in.Current.height()), in.MinSize.height(), in.MaxSize.height(),
                            kMinHeight);
    const int state = s.WindowState.value_or(wsNormal);

    qint64 x = 0, y = 0;
    const bool relative = in.MainWindow.has_value();
    if (relative) {
        const QRect& m = *in.MainWindow;
        // The relative offset needs both parts and wins over absolute coordinates, so a section
        // window follows a main window that has moved.
        if (s.RelLeft && s.RelTop) {
            x = qint64(m.x()) + *s.RelLeft;
            y = qint64(m.y()) + *s.RelTop;
        } else if (s.Left || s.RelLeft) {
            // Each axis falls back separately to 48 pixels from the main window. A RelLeft without
            // RelTop is not used as an offset.
            x = s.Left ? qint64(*s.Left) : qint64(m.x()) + kSectionOffset;
            y = s.Top ? qint64(*s.Top) : qint64(m.y()) + kSectionOffset;
        } else {
            x = qint64(m.x()) + kSectionOffset;
            y = qint64(m.y()) + kSectionOffset;
        }
    } else {
        // A main window without a stored Left has no position to restore, and the caller gets no
        // result, even if a size was stored.
        if (!s.Left)
            return std::nullopt;
        x = *s.Left;
        y = s.Top.value_or(in.Current.y());
    }

    const QList<QRect>& areas = in.Screens.WorkAreas;
    const std::optional<int> hit = bestArea(withFrame({x, y, x + w, y + h}, in.Frame), areas);
    FitResult placed;
    // A section window that is off every screen is pulled into the main window's work area,
    // whereas a main window in that case is centred on the primary one.
    if (hit || relative) {
        QRect area;
        if (hit) {
            area = areas[*hit];
        } else {
            const std::optional<int> mainHit = BestWorkArea(WithFrame(*in.MainWindow, in.Frame), areas);
            area = mainHit ? areas[*mainHit] : primaryOrDesktop(in.Screens);
        }
        placed = fit(x, y, QSize(w, h), in.Frame, in.MinSize, area);
    } else {
        placed = CentreInWorkArea(QSize(w, h), in.Frame, in.MinSize, primaryOrDesktop(in.Screens));
    }
    return RestoreResult{placed.Client, placed.MinSize, state == wsMaximized};
}

SaveValues ComputeSave(int windowState, const QRect& bounds, bool isMainWindow,
                       const std::optional<QRect>& mainWindow) {
    SaveValues v;
    v.WindowState = windowState;
    // A window that is not in the normal state stores its state alone, because its present bounds
    // are not the ones to return to.
    if (windowState != wsNormal)
        return v;
    v.Bounds = bounds;
    // With the main window at (100, 50) and this one at (148, 98) the stored offset is (48, 48).
    // Without a main window to measure from, the old offset is marked for removal.
    if (isMainWindow || !mainWindow)
        v.RemoveRelative = true;
    else
        v.Relative = bounds.topLeft() - mainWindow->topLeft();
    return v;
}

} // namespace Placement

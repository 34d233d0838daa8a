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
    const int hi = maximum > 0 ? maximum : kNoMaximum;
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return v;
}

qint64 clampInto(qint64 v, qint64 lo, qint64 right, qint64 size) {
    const qint64 hi = std::max(lo, right - size);
    return std::clamp(v, lo, hi);
}

QRect primaryOrDesktop(const ScreenLayout& s) {
    return s.PrimaryWorkArea ? *s.PrimaryWorkArea : s.Desktop;
}

} // namespace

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
        if (s.RelLeft && s.RelTop) {
            x = qint64(m.x()) + *s.RelLeft;
            y = qint64(m.y()) + *s.RelTop;
        } else if (s.Left || s.RelLeft) {
            x = s.Left ? qint64(*s.Left) : qint64(m.x()) + kSectionOffset;
            y = s.Top ? qint64(*s.Top) : qint64(m.y()) + kSectionOffset;
        } else {
            x = qint64(m.x()) + kSectionOffset;
            y = qint64(m.y()) + kSectionOffset;
        }
    } else {
        if (!s.Left)
            return std::nullopt;
        x = *s.Left;
        y = s.Top.value_or(in.Current.y());
    }

    const QList<QRect>& areas = in.Screens.WorkAreas;
    const std::optional<int> hit = bestArea({x, y, x + w, y + h}, areas);
    if (hit || relative) {
        QRect area;
        if (hit) {
            area = areas[*hit];
        } else {
            const std::optional<int> mainHit = BestWorkArea(*in.MainWindow, areas);
            area = mainHit ? areas[*mainHit] : primaryOrDesktop(in.Screens);
        }
        const Box a = boxOf(area);
        x = clampInto(x, a.left, a.right, w);
        y = clampInto(y, a.top, a.bottom, h);
    } else {
        const QRect area = primaryOrDesktop(in.Screens);
        x = area.x() + std::max(0, (area.width() - w) / 2);
        y = area.y() + std::max(0, (area.height() - h) / 2);
    }
    return RestoreResult{QRect(int(x), int(y), w, h), state == wsMaximized};
}

SaveValues ComputeSave(int windowState, const QRect& bounds, bool isMainWindow,
                       const std::optional<QRect>& mainWindow) {
    SaveValues v;
    v.WindowState = windowState;
    if (windowState != wsNormal)
        return v;
    v.Bounds = bounds;
    if (isMainWindow || !mainWindow)
        v.RemoveRelative = true;
    else
        v.Relative = bounds.topLeft() - mainWindow->topLeft();
    return v;
}

} // namespace Placement

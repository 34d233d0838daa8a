#include "ui/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

using namespace Placement;

namespace {

std::function<ScreenLayout()>& screenProvider() {
    static std::function<ScreenLayout()> p;
    return p;
}

// The frame measured last on a framed window: the best guess for a window not framed yet.
QMargins& lastMeasuredFrame() {
    static QMargins m;
    return m;
}

bool frameless(const QWidget* w) {
    return w->windowFlags().testFlag(Qt::FramelessWindowHint) || w->windowType() == Qt::Popup ||
           w->windowType() == Qt::ToolTip || w->windowType() == Qt::SplashScreen;
}

QRect primaryOrDesktop(const ScreenLayout& l) {
    return l.PrimaryWorkArea ? *l.PrimaryWorkArea : l.Desktop;
}

bool normalState(const QWidget* w) {
    return !(w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

void apply(QWidget* w, const FitResult& r) {
    if (r.MinSize.width() < w->minimumWidth() || r.MinSize.height() < w->minimumHeight())
        w->setMinimumSize(r.MinSize.boundedTo(w->minimumSize()));
    const QRect now = w->geometry();
    if (r.Client == now)
        return;
    // Same place: only the size changes, so a window the window manager is to place stays its to place.
    if (r.Client.topLeft() == now.topLeft())
        w->resize(r.Client.size());
    else
        w->setGeometry(r.Client);
}

const QString kKeeperName = QStringLiteral("ScreenFitKeeper");
// The client rectangle CentreWindowOnScreen gave the window: while the window is still there, it is
// centred again once its real frame is known.
const char* const kCentredAt = "__centredAt";

void refit(QWidget* w) {
    if (!normalState(w))
        return;
    const QVariant centred = w->property(kCentredAt);
    if (centred.isValid() && centred.toRect() == w->geometry())
        CentreWindowOnScreen(w);
    else
        FitWindowIntoWorkArea(w);
}

// Fits its window when the program shows it and once more when the window manager has framed it (the
// first exposure after each showing).
class TScreenFitKeeper : public QObject {
public:
    explicit TScreenFitKeeper(QWidget* window) : QObject(window), FWindow(window) {
        setObjectName(kKeeperName);
        window->installEventFilter(this);
        watchHandle();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!FWindow)
            return false;
        if (watched == FWindow && event->type() == QEvent::Show && !event->spontaneous()) {
            watchHandle();
            FAwaitFramed = true;
            refit(FWindow);
        } else if (watched == FHandle && event->type() == QEvent::Expose && FAwaitFramed && FHandle &&
                   FHandle->isExposed()) {
            FAwaitFramed = false;
            // After the exposure has been handled: the frame is known by now.
            QTimer::singleShot(0, this, [this] {
                if (FWindow && FWindow->isVisible())
                    refit(FWindow);
            });
        }
        return false;
    }

private:
    void watchHandle() {
        QWindow* h = FWindow ? FWindow->windowHandle() : nullptr;
        if (h == FHandle)
            return;
        if (FHandle)
            FHandle->removeEventFilter(this);
        FHandle = h;
        if (FHandle)
            FHandle->installEventFilter(this);
    }

    QPointer<QWidget> FWindow;
    QPointer<QWindow> FHandle;
    bool FAwaitFramed = false;
};

} // namespace

ScreenLayout CurrentScreenLayout() {
    if (screenProvider())
        return screenProvider()();
    ScreenLayout l;
    for (QScreen* s : QGuiApplication::screens()) {
        l.WorkAreas << s->availableGeometry();
        l.Desktop |= s->geometry();
    }
    if (QScreen* primary = QGuiApplication::primaryScreen())
        l.PrimaryWorkArea = primary->availableGeometry();
    return l;
}

void SetScreenLayoutProvider(std::function<ScreenLayout()> provider) {
    screenProvider() = std::move(provider);
}

QMargins WindowFrameMargins(const QWidget* window) {
    if (!window || frameless(window))
        return {};
    if (QWindow* h = window->windowHandle(); h && h->handle() && window->isVisible()) {
        const QMargins m = h->frameMargins();
        if (!m.isNull()) {
            lastMeasuredFrame() = m;
            return m;
        }
    }
    return lastMeasuredFrame();
}

void ForgetMeasuredFrameForTests() {
    lastMeasuredFrame() = QMargins();
}

QRect WorkAreaOf(const QWidget* window) {
    const ScreenLayout l = CurrentScreenLayout();
    if (window) {
        const QRect outer = WithFrame(window->geometry(), WindowFrameMargins(window));
        if (const std::optional<int> best = BestWorkArea(outer, l.WorkAreas))
            return l.WorkAreas[*best];
    }
    return primaryOrDesktop(l);
}

void FitWindowIntoWorkArea(QWidget* window) {
    if (!window || !window->isWindow() || !normalState(window))
        return;
    const QRect area = WorkAreaOf(window);
    if (area.isEmpty())
        return;
    FitResult r =
        FitIntoWorkArea(window->geometry(), WindowFrameMargins(window), window->minimumSize(), area);
    // Not placed by the program and not on screen yet: the window manager chooses the place, only the
    // size is the program's.
    const QWindow* handle = window->windowHandle();
    if (!window->testAttribute(Qt::WA_Moved) && !(handle && handle->isExposed()))
        r.Client.moveTopLeft(window->geometry().topLeft());
    apply(window, r);
}

void CentreWindowOnScreen(QWidget* window) {
    if (!window)
        return;
    const ScreenLayout l = CurrentScreenLayout();
    const QRect area = primaryOrDesktop(l);
    if (area.isEmpty())
        return;
    apply(window, CentreInWorkArea(window->size(), WindowFrameMargins(window), window->minimumSize(), area));
    window->setProperty(kCentredAt, window->geometry());
}

void KeepWindowOnScreen(QWidget* window) {
    if (!window || !window->isWindow() ||
        window->findChild<QObject*>(kKeeperName, Qt::FindDirectChildrenOnly))
        return;
    new TScreenFitKeeper(window);
}

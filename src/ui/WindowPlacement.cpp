#include "ui/WindowPlacement.h"

#include "config/IniFile.h"
#include "config/uAppConfig.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

using namespace Placement;

namespace {

bool g_savingSuspended = false;

QPointer<QWidget>& mainWindowRef() {
    static QPointer<QWidget> w;
    return w;
}

// The second application of a restored placement, posted once the window is first shown.
const QEvent::Type kApplyPendingPlacement = QEvent::Type(QEvent::registerEventType());

const QString kHookName = QStringLiteral("WindowPlacementHook");

QString uiSettingsFile() {
    return HostPath(GetUiSettingsPath());
}

// sentinelMeansAbsent: Left, RelLeft and RelTop are read with the sentinel as their default, so a stored
// sentinel counts as missing; the other keys take any number, the sentinel included.
std::optional<int> readKey(const IniFile& ini, const QString& section, const char* key,
                           bool sentinelMeansAbsent) {
    const QString k = QLatin1String(key);
    const int v = ini.readInteger(section, k, kAbsent);
    if (v != kAbsent)
        return v;
    if (!sentinelMeansAbsent && ini.readInteger(section, k, 0) == kAbsent)
        return kAbsent;
    return std::nullopt;
}

StoredPlacement readStored(const IniFile& ini, const QString& section) {
    StoredPlacement s;
    s.Left = readKey(ini, section, "Left", true);
    s.Top = readKey(ini, section, "Top", false);
    s.Width = readKey(ini, section, "Width", false);
    s.Height = readKey(ini, section, "Height", false);
    s.WindowState = readKey(ini, section, "WindowState", false);
    s.RelLeft = readKey(ini, section, "RelLeft", true);
    s.RelTop = readKey(ini, section, "RelTop", true);
    return s;
}

int stateOf(const QWidget* w) {
    const Qt::WindowStates s = w->windowState();
    if (s & Qt::WindowMinimized)
        return wsMinimized;
    if (s & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return wsMaximized;
    return wsNormal;
}

// The client rectangle: what setGeometry() takes back, known before the window manager framed the window.
QRect boundsOf(const QWidget* w) {
    return w->geometry();
}

int limitOrNone(int v) {
    return v >= QWIDGETSIZE_MAX ? 0 : v;
}

} // namespace

TWindowPlacementHook* TWindowPlacementHook::CreateForForm(QWidget* AForm) {
    auto* hook = new TWindowPlacementHook(AForm);
    hook->RestorePlacement();
    return hook;
}

TWindowPlacementHook::TWindowPlacementHook(QWidget* form) : QObject(form), FForm(form) {
    setObjectName(kHookName);
    FSection = QStringLiteral("WindowPlacement");
    if (form) {
        QString cls = QString::fromLatin1(form->metaObject()->className());
        const int ns = cls.lastIndexOf(QLatin1String("::"));
        if (ns >= 0)
            cls = cls.mid(ns + 2);
        FSection += QLatin1Char('.') + cls;
        FShown = form->isVisible();
        form->installEventFilter(this);
    }
    FSaveTimer.setSingleShot(true);
    FSaveTimer.setInterval(kPlacementSaveDelayMs);
    connect(&FSaveTimer, &QTimer::timeout, this, &TWindowPlacementHook::onSaveTimer);
}

TWindowPlacementHook::~TWindowPlacementHook() {
    FSaveTimer.stop();
    // A window that was never on screen has no placement of the user's to keep.
    if (FShown)
        SavePlacement();
    if (FForm)
        FForm->removeEventFilter(this);
}

QString TWindowPlacementHook::SectionName() const {
    return FSection;
}

void TWindowPlacementHook::RestorePlacement() {
    if (!FForm || FRestoring)
        return;
    FRestoring = true;
    try {
        const IniFile ini(uiSettingsFile());
        RestoreInput in;
        in.Stored = readStored(ini, FSection);
        in.Current = boundsOf(FForm);
        in.MinSize = FForm->minimumSize();
        in.MaxSize = QSize(limitOrNone(FForm->maximumWidth()), limitOrNone(FForm->maximumHeight()));
        QWidget* main = PlacementMainWindow();
        if (main && main != FForm)
            in.MainWindow = boundsOf(main);
        in.Screens = CurrentScreenLayout();
        in.Frame = WindowFrameMargins(FForm);
        if (const std::optional<RestoreResult> r = ComputeRestore(in)) {
            applyBounds(r->Bounds, r->MinSize, r->Maximized);
            FPendingRect = r->Bounds;
            FPendingMinSize = r->MinSize;
            FPendingState = r->Maximized ? wsMaximized : wsNormal;
            FPendingRestore = true;
            if (FShown)
                QCoreApplication::postEvent(this, new QEvent(kApplyPendingPlacement));
        }
    } catch (...) {
        // A placement that cannot be read leaves the window where it was designed to open.
    }
    FRestoring = false;
}

void TWindowPlacementHook::applyBounds(const QRect& bounds, const QSize& minSize, bool maximized) {
    QWidget* w = FForm;
    const Qt::WindowStates special = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    if (maximized && (w->windowState() & Qt::WindowMaximized))
        return; // its normal bounds were set before it was shown
    // Normal state first, so that the bounds become the normal ones.
    if (w->windowState() & special)
        w->setWindowState(w->windowState() & ~special);
    // The work area is smaller than the window's minimum: the minimum gives way.
    if (minSize.isValid() && (minSize.width() < w->minimumWidth() || minSize.height() < w->minimumHeight()))
        w->setMinimumSize(minSize.boundedTo(w->minimumSize()));
    w->setGeometry(bounds);
    if (maximized)
        w->setWindowState(w->windowState() | Qt::WindowMaximized);
}

void TWindowPlacementHook::SavePlacement() {
    if (PlacementSavingSuspended() || !FForm || FRestoring)
        return;
    try {
        const QString path = uiSettingsFile();
        IniFile ini;
        // An unreadable file would be rewritten with this section alone: keep it instead.
        if (!ini.load(path) && QFileInfo::exists(path))
            return;
        QWidget* main = PlacementMainWindow();
        std::optional<QRect> mainBounds;
        if (main)
            mainBounds = boundsOf(main);
        const SaveValues v = ComputeSave(stateOf(FForm), boundsOf(FForm), main == FForm, mainBounds);
        ini.writeInteger(FSection, QStringLiteral("WindowState"), v.WindowState);
        if (v.Bounds) {
            ini.writeInteger(FSection, QStringLiteral("Left"), v.Bounds->x());
            ini.writeInteger(FSection, QStringLiteral("Top"), v.Bounds->y());
            ini.writeInteger(FSection, QStringLiteral("Width"), v.Bounds->width());
            ini.writeInteger(FSection, QStringLiteral("Height"), v.Bounds->height());
        }
        if (v.Relative) {
            ini.writeInteger(FSection, QStringLiteral("RelLeft"), v.Relative->x());
            ini.writeInteger(FSection, QStringLiteral("RelTop"), v.Relative->y());
        }
        if (v.RemoveRelative) {
            ini.deleteKey(FSection, QStringLiteral("RelLeft"));
            ini.deleteKey(FSection, QStringLiteral("RelTop"));
        }
        ini.save(path);
    } catch (...) {
        // Placement memory is a convenience: a settings file that cannot be written must not take the
        // window (or, from a destructor, the program) down with it.
    }
}

TWindowPlacementHook::TSnapshot TWindowPlacementHook::snapshot() const {
    return {boundsOf(FForm), stateOf(FForm)};
}

void TWindowPlacementHook::scheduleSave() {
    if (FRestoring || !FForm || !FForm->isVisible() || FForm->isMinimized())
        return;
    FSaveTimer.start();
}

void TWindowPlacementHook::onSaveTimer() {
    if (!FForm || !FForm->isVisible() || FForm->isMinimized() || FRestoring)
        return;
    if (!FSettled) {
        // Still being shown: not exposed yet, or its own placement still to come.
        const QWindow* handle = FForm->windowHandle();
        if (FPendingRestore || !handle || !handle->isExposed()) {
            FSaveTimer.start();
            return;
        }
        FSettled = true;
        FBaseline = snapshot();
        return;
    }
    const TSnapshot now = snapshot();
    // The bounds of a maximised window are not its own: only its state counts then.
    const bool changed =
        now.State != FBaseline.State || (now.State == wsNormal && now.Bounds != FBaseline.Bounds);
    if (!changed)
        return;
    SavePlacement();
    FBaseline = now;
}

bool TWindowPlacementHook::eventFilter(QObject* watched, QEvent* event) {
    if (watched != FForm)
        return false;
    switch (event->type()) {
    case QEvent::Close:
        FSaveTimer.stop();
        SavePlacement();
        // A refused close leaves the window as it was: what it saved is the baseline.
        if (FSettled)
            FBaseline = snapshot();
        break;
    case QEvent::Show:
        if (event->spontaneous())
            break;
        if (!FShown) {
            FShown = true;
            if (FPendingRestore)
                QCoreApplication::postEvent(this, new QEvent(kApplyPendingPlacement));
        }
        // Each showing settles anew before a change counts as the user's.
        FSettled = false;
        FSaveTimer.start();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        scheduleSave();
        break;
    default:
        break;
    }
    return false;
}

void TWindowPlacementHook::customEvent(QEvent* event) {
    if (event->type() != kApplyPendingPlacement) {
        QObject::customEvent(event);
        return;
    }
    if (!FPendingRestore || !FForm)
        return;
    FRestoring = true;
    applyBounds(FPendingRect, FPendingMinSize, FPendingState == wsMaximized);
    FRestoring = false;
    FPendingRestore = false;
    // The frame may be known by now, and the window placed itself meanwhile: keep it on the screen.
    FitWindowIntoWorkArea(FForm);
    FSaveTimer.start();
}

// ---------------------------------------------------------------------------------------------------------------

bool IsDialogWindow(const QWidget* w) {
    if (!w)
        return false;
    // A QDialog that asks for an ordinary window frame (the users list) is a window, not a dialog.
    const Qt::WindowType type = w->windowType();
    return type == Qt::Dialog || type == Qt::Sheet || w->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint);
}

TWindowPlacementHook* FindPlacementHook(const QWidget* form) {
    if (!form)
        return nullptr;
    return qobject_cast<TWindowPlacementHook*>(
        form->findChild<QObject*>(kHookName, Qt::FindDirectChildrenOnly));
}

void AttachPlacementHook(QWidget* form) {
    if (!form || !form->isWindow() || IsDialogWindow(form))
        return;
    if (form->findChild<QObject*>(kHookName, Qt::FindDirectChildrenOnly))
        return;
    TWindowPlacementHook::CreateForForm(form);
}

void SuspendPlacementSaving() {
    g_savingSuspended = true;
}

bool PlacementSavingSuspended() {
    return g_savingSuspended;
}

void ResumePlacementSavingForTests() {
    g_savingSuspended = false;
}

QWidget* PlacementMainWindow() {
    QPointer<QWidget>& main = mainWindowRef();
    if (main)
        return main;
    // Kept once found: while the main window is being destroyed it no longer reports its class, and the
    // windows it takes down with it still save against it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("TFormMain")) {
            main = w;
            return w;
        }
    return nullptr;
}

void SetPlacementMainWindow(QWidget* w) {
    mainWindowRef() = w;
}

#pragma once
#include "common/WindowPlacementMath.h"
#include "ui/ScreenFit.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <functional>

class QWidget;

// Remembers where a window was and how large, in ui_settings.ini (one section per window class), and
// reopens it there: the main window at its absolute position, every other window relative to the main
// window. Owned by its window and named "WindowPlacementHook"; it watches the window's events through an
// event filter.
//
// What it stores and restores is one rectangle, the client area (QWidget::geometry(), set back with
// setGeometry()): the frame is unknown until the window manager has drawn it, so a window reopened without
// being moved comes back to the same pixel whatever frame it gets. The restored rectangle is fitted into
// the work area with the frame included (ui/ScreenFit).
//
// When it saves: on a close request, when the hook of a window that was shown is destroyed with it, and
// once a move or resize by the user has settled. Qt reports no "end of move" (a drag delivers one Move
// event per step, and a maximise may deliver its Resize before the new state), so Move, Resize and
// WindowStateChange events of a visible, not minimised window restart a short single-shot timer. The
// first time the timer fires after the window was shown and exposed it only takes the settled bounds as
// the baseline (what the program and the window manager did while showing it is not the user's doing);
// afterwards it saves whenever the bounds or the state differ from the baseline.
class TWindowPlacementHook : public QObject {
    Q_OBJECT
public:
    // Owner = the window; restores the placement at once. Use AttachPlacementHook to respect the rules
    // on dialogs and on a hook already there.
    static TWindowPlacementHook* CreateForForm(QWidget* AForm);
    ~TWindowPlacementHook() override;

    // "WindowPlacement." + the window's class name (without namespaces), "WindowPlacement" without one.
    QString SectionName() const;
    void RestorePlacement();
    void SavePlacement();
    bool PendingRestore() const { return FPendingRestore; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    struct TSnapshot {
        QRect Bounds;
        int State = Placement::wsNormal;
        bool operator==(const TSnapshot&) const = default;
    };
    explicit TWindowPlacementHook(QWidget* form);
    void applyBounds(const QRect& bounds, const QSize& minSize, bool maximized);
    void scheduleSave();
    void onSaveTimer();
    TSnapshot snapshot() const;

    QPointer<QWidget> FForm;
    QString FSection; // fixed at creation: during destruction the window no longer knows its class
    bool FRestoring = false;
    bool FPendingRestore = false;
    QRect FPendingRect;
    QSize FPendingMinSize;
    int FPendingState = Placement::wsNormal;
    bool FShown = false;   // shown at least once
    bool FSettled = false; // shown, exposed and quiet since: later changes are the user's
    TSnapshot FBaseline;   // the bounds and state when last settled or saved
    QTimer FSaveTimer;
};

// How long a move or resize must have settled before it is saved.
constexpr int kPlacementSaveDelayMs = 250;

// Gives a window its hook, unless it is a dialog, not a window, or has one already.
void AttachPlacementHook(QWidget* form);
// The window's hook, or nullptr.
TWindowPlacementHook* FindPlacementHook(const QWidget* form);
// Dialogs (QDialog or the dialog window type) remember no placement.
bool IsDialogWindow(const QWidget* w);

// From now on until the program ends no hook writes anything (set before a settings reset).
void SuspendPlacementSaving();
bool PlacementSavingSuspended();

// The main window the others are placed against: the one set here, else the program's TFormMain.
QWidget* PlacementMainWindow();
void SetPlacementMainWindow(QWidget* w);

// Tests only: lifts SuspendPlacementSaving again.
void ResumePlacementSavingForTests();

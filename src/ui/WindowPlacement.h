#pragma once
#include "common/WindowPlacementMath.h"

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
// When it saves: on a close request, when the hook is destroyed with its window, and once a user move or
// resize has settled. Qt reports no "end of move" (a drag delivers one Move event per step, and a
// maximise may deliver its Resize before the new state), so Move, Resize and WindowStateChange events of
// a visible, not minimised window restart a short single-shot timer and the save runs when it fires.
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
    explicit TWindowPlacementHook(QWidget* form);
    void applyBounds(const QRect& bounds, bool maximized);
    void scheduleSave();

    QPointer<QWidget> FForm;
    QString FSection; // fixed at creation: during destruction the window no longer knows its class
    bool FRestoring = false;
    bool FPendingRestore = false;
    QRect FPendingRect;
    int FPendingState = Placement::wsNormal;
    bool FShown = false;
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

// Monitor work areas; the screens of the running application unless replaced (tests).
Placement::ScreenLayout CurrentScreenLayout();
void SetScreenLayoutProvider(std::function<Placement::ScreenLayout()> provider); // empty: the real screens

// Tests only: lifts SuspendPlacementSaving again.
void ResumePlacementSavingForTests();

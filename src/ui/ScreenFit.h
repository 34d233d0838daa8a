#pragma once
#include "common/WindowPlacementMath.h"

#include <QMargins>
#include <QRect>
#include <functional>

class QWidget;

// Keeps windows on the screen: every placed or centred window is moved (and, where it is larger than the
// work area, shrunk) so that its frame, title bar and close button included, lies inside the work area of
// its monitor. Positions and sizes are the client rectangle (QWidget::geometry()); the frame is measured
// once the window manager has drawn it, and guessed from the last frame measured before that.

// Monitor work areas; the screens of the running application unless replaced (tests).
Placement::ScreenLayout CurrentScreenLayout();
void SetScreenLayoutProvider(std::function<Placement::ScreenLayout()> provider); // empty: the real screens

// The frame around the window's client area: measured when the window manager has framed the window,
// otherwise the last frame measured on any window of the program (none before the first; frameless
// windows have none).
QMargins WindowFrameMargins(const QWidget* window);
// Tests only: forget the frame measured last.
void ForgetMeasuredFrameForTests();

// The work area whose overlap with the window's frame is largest; the primary monitor's when none overlaps.
QRect WorkAreaOf(const QWidget* window);

// A window in the normal state is moved into its work area, shrunk where it is larger, and its minimum size
// lowered where the area is smaller than that. A window that has never been placed (the window manager
// will place it) keeps its position and is only shrunk.
void FitWindowIntoWorkArea(QWidget* window);
// Centres the window (frame included) in the primary monitor's work area, fitted as above.
void CentreWindowOnScreen(QWidget* window);
// From now on the window is fitted each time the program shows it, and again once the window manager has
// framed it (its frame is known only then). Run by ApplyFormStyle for every window; running it again adds
// nothing.
void KeepWindowOnScreen(QWidget* window);

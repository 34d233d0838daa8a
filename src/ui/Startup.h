#pragma once
#include <functional>

class TFormMain;

class QApplication;

struct StartupOptions {
    // Tests keep their scripted responder instead of the real dialogs.
    bool installDialogs = true;
    // Tests stop before the message loop.
    bool runMessageLoop = true;
    // Called once the main window is shown, before the splash goes.
    std::function<void(TFormMain*)> onMainWindowShown;
};

// What the program's units prepare before the start-up order: the application folders and settings files,
// then the stored theme back to the first one. Never fails visibly.
void InitialiseUnits();

// Runs the start-up order on an existing application object and then the message loop.
// Returns the process exit code.
int RunCrumbel(QApplication& app, const StartupOptions& options = {});

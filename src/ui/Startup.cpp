#include "ui/Startup.h"

#include "access/AdminPasswordSetting.h"
#include "access/uLoginForm.h"
#include "app/uSplashForm.h"
#include "common/AppError.h"
#include "common/AppMessages.h"
#include "config/uAppConfig.h"
#include "data/uDM.h"
#include "ui/FluentStyle.h"
#include "ui/QtTranslations.h"
#include "ui/WindowPlacement.h"
#include "ui/dialogs/uAppDialogs.h"
#include "ui/uMain.h"
#include "ui/uUIStyle.h"

#include <QApplication>
#include <QThread>
#include <memory>

void InitialiseUnits() {
    EnsureAppFolders();
    try {
        ResetThemeSetting();
    } catch (const std::exception&) {
        // An unwritable settings file only keeps its old theme number; start-up goes on.
    }
}

int RunCrumbel(QApplication& app, const StartupOptions& options) {
    // Qt's own dialogs speak Russian too (without Qt's translations: English, and the program runs on).
    UseRussianLocale();
    InstallQtTranslations();
    // The kit's style and palette are in place before the first window appears, and so is the program's
    // icon, which every window shows in its title bar and the task bar.
    EnsureFluentStyle();
    QApplication::setWindowIcon(ApplicationIcon());
    SetPlacementAttacher(&AttachPlacementHook);
    SetAdminPasswordSettingsPathProvider(&GetAppSettingsPath);
    InstallAppExceptionHandler();
    if (options.installDialogs)
        InstallWidgetDialogPresenter();

    ShowSplash();
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<TFormMain> mainForm;
    try {
        dm = std::make_unique<TDataModule1>();
        try {
            dm->DataModuleCreate();
        } catch (const AppError& e) {
            // The splash stays on top of everything: take it away so the error can be read.
            HideSplash();
            ShowError(e.message());
            return 1;
        }
        if (!RunLoginGate(dm->FDConnection1)) {
            HideSplash();
            return 0;
        }
        mainForm = std::make_unique<TFormMain>();
        mainForm->show();
        mainForm->repaint();
        // Without a window manager "stay on top" means nothing: keep the splash above by hand.
        if (TFormSplash* splash = CurrentSplash())
            splash->raise();
        QCoreApplication::processEvents();
        // The splash stays over the freshly drawn main window for a second; input waits.
        QThread::msleep(1000);
        if (options.onMainWindowShown)
            options.onMainWindowShown(mainForm.get());
    } catch (...) {
        HideSplash();
        throw;
    }
    HideSplash();
    const int rc = options.runMessageLoop ? app.exec() : 0;
    mainForm.reset();
    dm.reset();
    return rc;
}

#include "common/AppError.h"
#include "common/AppMessages.h"
#include "common/Format.h"
#include "ui/CrumbelApplication.h"
#include "ui/Startup.h"

#include <cstdio>

int main(int argc, char** argv) {
    // Without a display Qt would only print a backtrace.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs("Крамбель: нет графического экрана (DISPLAY не задан). Запустите программу в графическом "
                   "сеансе или через xvfb-run.\n",
                   stderr);
        return 2;
    }
    CrumbelApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Крамбель"));
    // Lets a desktop match the windows with the installed crumbel.desktop (its name and icon).
    QGuiApplication::setDesktopFileName(QStringLiteral("crumbel"));
    InitialiseUnits();
    Fmt::initDecimalSeparatorFromLocale();
    try {
        return RunCrumbel(app);
    } catch (const std::exception& e) {
        // Whatever escaped the start-up order still deserves a readable message instead of an abort.
        ShowError(exceptionMessage(e));
        return 1;
    }
}

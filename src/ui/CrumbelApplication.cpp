/*
 * Keeps exceptions thrown by event handlers from passing through Qt's event loop, handing them to
 * the exception bridge when there is one and to the fallback display otherwise.
 */
#include "ui/CrumbelApplication.h"

#include "common/AppError.h"
#include "ui/dialogs/uAppDialogs.h"

#include <stdexcept>

namespace {
void dispatch(QObject* receiver, const std::exception& e) {
    // A silent stop cancels an operation: nothing to log or show.
    if (dynamic_cast<const SilentStop*>(&e))
        return;
    if (TAppDialogExceptionBridge* bridge = AppExceptionBridge())
        bridge->HandleException(receiver, e);
    else
        ShowFallbackException(e);
}
} // namespace

CrumbelApplication::CrumbelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool CrumbelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        dispatch(receiver, e);
    } catch (...) {
        // A thrown object outside std::exception carries no known text, so a general message
        // replaces it.
        dispatch(receiver, std::runtime_error("Неизвестная ошибка."));
    }
    return false;
}

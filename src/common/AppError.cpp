#include "common/AppError.h"

#include <typeinfo>

QString exceptionMessage(const std::exception& e) {
    if (auto* app = dynamic_cast<const AppError*>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

QString exceptionClassName(const std::exception& e) {
    if (auto* app = dynamic_cast<const AppError*>(&e))
        return QString::fromLatin1(app->className());
    return QString::fromLatin1(typeid(e).name());
}

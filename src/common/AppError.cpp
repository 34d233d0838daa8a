/*
 * Turns an exception into text for the user and for the error log. An AppError supplies its own
 * message and class name; other exceptions fall back on what() and their runtime type name.
 */
#include "common/AppError.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

QString exceptionMessage(const std::exception& e) {
    if (auto* app = dynamic_cast<const AppError*>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

QString exceptionClassName(const std::exception& e) {
    if (auto* app = dynamic_cast<const AppError*>(&e))
        return QString::fromLatin1(app->className());
    // Readable names ("std::runtime_error") rather than the compiler's mangled ones.
    int status = 0;
    char* readable = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && readable ? readable : typeid(e).name());
    // __cxa_demangle allocates its result with malloc, so it is released with free, which accepts
    // the null left by a failure.
    std::free(readable);
    return name;
}

QString exceptionLogText(const std::exception& e) {
    const QString message = exceptionMessage(e);
    if (auto* db = dynamic_cast<const DbError*>(&e);
        db && !db->sqliteText().isEmpty() && db->sqliteText() != message)
        return message + QStringLiteral(" (SQLite: ") + db->sqliteText() + QLatin1Char(')');
    return message;
}

#pragma once
#include <QString>
#include <exception>

namespace db {
class Connection;
}

// The error log writes through one registered connection (the data module's).
void SetErrorLogConnection(db::Connection* conn);
// Clears the registration only when it still names this connection.
void ClearErrorLogConnection(db::Connection* conn);
void EnsureErrorLogTable(db::Connection* conn);
// One ErrorLog row; never raises. Writes nothing until the registered connection is open.
void LogError(const std::exception* e, const QString& context);
// For failures that are not std::exception (class and message given by the caller).
void LogErrorText(const QString& errorClass, const QString& message, const QString& context);
// The program's file name without folder, or "unknown".
QString AppModuleName();

#pragma once
#include <QString>
#include <stdexcept>

// The one error type of the program: it carries a finished Russian message for the user.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const noexcept { return m_message; }
    // Class name as it goes to the error log.
    virtual const char* className() const noexcept { return "AppError"; }

private:
    QString m_message;
};

// A database failure. Raised by the SQLite wrapper with SQLite's own message, extended result code and
// text; a layer that knows what was being written may raise it again with a message for the user,
// keeping SQLite's code and text for the error log.
class DbError : public AppError {
public:
    using AppError::AppError;
    DbError(const QString& message, int sqliteCode, const QString& sqliteText)
        : AppError(message), m_sqliteCode(sqliteCode), m_sqliteText(sqliteText) {}
    const char* className() const noexcept override { return "DbError"; }
    // SQLite's extended result code (SQLITE_CONSTRAINT_NOTNULL, …); 0 when SQLite gave none.
    int sqliteCode() const noexcept { return m_sqliteCode; }
    // SQLite's own words; empty when SQLite gave none.
    const QString& sqliteText() const noexcept { return m_sqliteText; }

private:
    int m_sqliteCode = 0;
    QString m_sqliteText;
};

// Cancels an operation without any message: never logged, never shown.
class SilentStop : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// Message text of any exception as the user should see it.
QString exceptionMessage(const std::exception& e);
// Class name of any exception for the error log.
QString exceptionClassName(const std::exception& e);
// Message of any exception for the error log: what the user saw, and SQLite's own words when they differ.
QString exceptionLogText(const std::exception& e);

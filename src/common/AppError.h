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

// A database failure; the message is SQLite's own.
class DbError : public AppError {
public:
    using AppError::AppError;
    const char* className() const noexcept override { return "DbError"; }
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

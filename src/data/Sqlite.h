#pragma once
#include "common/AppError.h"

#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

// Thin RAII layer over the SQLite C API with the program's connection conventions:
// text read back loses its trailing blanks, an empty text is bound as NULL, foreign keys are on.
namespace db {

// A failure of the disk or of the file (full disk, read or write error, damaged file, no write access)
// carries a Russian sentence for the user; SQLite's code and words stay for the log.

// The file stayed locked by another connection (another program) longer than the busy timeout.
class BusyError : public DbError {
public:
    BusyError();
    const char* className() const noexcept override { return "DbBusyError"; }
};

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens (creating when missing) with the durability settings (rollback journal, full sync) and switches
    // foreign keys on.
    void open(const QString& path);
    // The registered SQLite VFS later opens go through (empty: SQLite's default); the disk-fault tests put
    // their own between the program and the disk this way.
    void setVfs(const QByteArray& name);
    // How long a statement waits for another connection's lock before failing with BusyError; applies at
    // once and to later opens.
    void setBusyTimeout(int ms);
    int busyTimeout() const { return m_busyTimeoutMs; }
    static constexpr int kDefaultBusyTimeoutMs = 5000;
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }
    sqlite3* handle() const { return m_db; }

    // Runs one or more statements without parameters.
    void exec(const QString& sql);
    qint64 lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;

    void beginTransaction();
    void commit();
    void rollback();

    // Shorthands for one-value queries.
    QVariant scalar(const QString& sql);

private:
    sqlite3* m_db = nullptr;
    QString m_path;
    QByteArray m_vfs;
    int m_busyTimeoutMs = kDefaultBusyTimeoutMs;
};

class Statement {
public:
    Statement(Connection& conn, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binding by parameter name (":docno"). A null QVariant and an empty text bind NULL.
    Statement& bind(const char* name, const QVariant& value);
    Statement& bindNull(const char* name);
    Statement& bindInt(const char* name, qint64 value);
    Statement& bindDouble(const char* name, double value);
    Statement& bindText(const char* name, const QString& value);
    bool hasParameter(const char* name) const;

    // Advances to the next row; false at the end.
    bool next();
    // Runs to completion (for statements without rows).
    void exec();
    void reset();

    // False once the connection it was prepared on has been closed or reopened.
    bool onCurrentConnection() const { return m_db == m_conn.handle(); }

    int columnCount() const;
    QString columnName(int i) const;
    int columnIndex(const QString& name) const; // case-insensitive; -1 when absent
    // Declared type of a result column taken straight from a table; empty for expressions.
    QString declType(int i) const;

    bool isNull(int i) const;
    bool isNull(const QString& name) const { return isNull(requireColumn(name)); }
    qint64 getInt(int i) const;
    qint64 getInt(const QString& name) const { return getInt(requireColumn(name)); }
    double getDouble(int i) const;
    double getDouble(const QString& name) const { return getDouble(requireColumn(name)); }
    QString getText(int i) const;
    QString getText(const QString& name) const { return getText(requireColumn(name)); }
    // Value as stored: null, qint64, double, QString (trailing blanks removed) or QByteArray.
    QVariant value(int i) const;
    QVariant value(const QString& name) const { return value(requireColumn(name)); }

private:
    int requireColumn(const QString& name) const;
    int paramIndex(const char* name) const;
    void check(int rc) const;

    Connection& m_conn;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_done = false;
};

// Rolls back in its destructor unless commit() was called.
class Transaction {
public:
    explicit Transaction(Connection& conn);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& m_conn;
    bool m_active = false;
};

// Text convention of the connection: trailing blanks are not kept.
QString trimRight(const QString& s);

} // namespace db

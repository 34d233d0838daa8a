/*
 * Wraps SQLite's C interface in classes that own the connection, the prepared statement and the
 * transaction, and turns its error codes into exceptions. A Connection is opened first; a
 * Statement is then prepared on it, bound by parameter name, stepped with next and read by column
 * index. Failed calls meet in throwCode, which separates a busy database from storage failures and
 * other errors. A Transaction rolls back in its destructor unless commit succeeded, so an
 * exception on the way undoes the writes.
 */
#include "data/Sqlite.h"

#include <sqlite3.h>

namespace db {

BusyError::BusyError()
    : DbError(QStringLiteral("База данных занята другой программой. Дождитесь, пока она закончит работу с "
                             "файлом базы данных, или закройте её и повторите действие.")) {}

namespace {
// Extended codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
// 0xff gives 5, SQLITE_BUSY. Comparing the full value would miss such variants.
bool isLockCode(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// The user's sentence for a failure of the disk or the file, whatever statement met it; SQLite's own words
// stay in the error for the log. Other failures (constraints and the like) keep SQLite's message, which the
// layers that know what was written turn into their own sentences.
QString storageFailureText(int code) {
    switch (code & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("На диске не хватает места для базы данных. Освободите место на диске и "
                              "повторите действие.");
    case SQLITE_IOERR:
        return QStringLiteral("Ошибка чтения или записи файла базы данных на диске. Проверьте диск или "
                              "сетевую папку базы данных и повторите действие.");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("Файл базы данных повреждён. Восстановите базу данных из резервной копии.");
    case SQLITE_READONLY:
        return QStringLiteral("Файл базы данных открыт только для чтения, изменения записать нельзя. "
                              "Проверьте права доступа к папке базы данных.");
    case SQLITE_CANTOPEN:
        return QStringLiteral("Не удалось открыть файл базы данных. Проверьте, что папка базы данных "
                              "доступна.");
    default:
        // Empty means that this is no storage failure; throwCode then shows SQLite's own message.
        return QString();
    }
}

[[noreturn]] void throwCode(int code, const QString& sqliteText) {
    if (isLockCode(code))
        throw BusyError();
    const QString text = storageFailureText(code);
    throw DbError(text.isEmpty() ? sqliteText : text, code, sqliteText);
}

// Code and message belong to the latest call on the connection, so this must run before another
// SQLite call replaces them. Without a handle just the general text for rc is available.
[[noreturn]] void throwDb(sqlite3* db, int rc) {
    throwCode(db ? sqlite3_extended_errcode(db) : rc,
              db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc)));
}
} // namespace

// Removes spaces only, not tabs or line breaks. A text of nothing but spaces becomes empty.
QString trimRight(const QString& s) {
    int n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return n == s.size() ? s : s.left(n);
}

Connection::~Connection() {
    close();
}

void Connection::open(const QString& path) {
    close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                   m_vfs.isEmpty() ? nullptr : m_vfs.constData());
    if (rc != SQLITE_OK) {
        const QString msg =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        // SQLite usually returns a handle even when opening fails, and it must be closed. Message
        // and code are read before this, as they are gone with the handle.
        sqlite3_close(db);
        throwCode(code, msg);
    }
    m_db = db;
    m_path = path;
    try {
        // Durability (docs/DESIGN.md): a rollback journal, deleted at each commit, so that the database is
        // one file whenever no transaction runs; every commit waits until the disk has the journal and the
        // file. A file another tool switched to WAL comes back to the journal here; while another program
        // holds the file this is not waited for (the first real statement waits), and a file in WAL stays
        // so, which with a full sync is as safe.
        sqlite3_busy_timeout(m_db, 0);
        try {
            exec(QStringLiteral("PRAGMA journal_mode = DELETE;"));
        } catch (const DbError&) {
        }
        sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
        exec(QStringLiteral("PRAGMA synchronous = FULL;"));
        // This setting belongs to the connection, not the file, and SQLite ignores it inside a
        // transaction, so it is made at each opening. Without it the REFERENCES and ON DELETE
        // clauses of the schema may have no effect.
        exec(QStringLiteral("PRAGMA foreign_keys = ON;"));
    } catch (...) {
        close();
        throw;
    }
}

// Takes effect at the next open; an empty name selects SQLite's default.
void Connection::setVfs(const QByteArray& name) {
    m_vfs = name;
}

void Connection::setBusyTimeout(int ms) {
    m_busyTimeoutMs = ms < 0 ? 0 : ms;
    if (m_db)
        sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
}

void Connection::close() {
    if (!m_db)
        return;
    // With statements still unfinalized, close_v2 defers the release until the last of them is
    // finalized, where sqlite3_close would refuse.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_path.clear();
}

// Runs one or several statements and drops any result rows. It stops at the first failure; outside
// a transaction the statements before it stay in effect.
void Connection::exec(const QString& sql) {
    if (!m_db)
        throw DbError(QStringLiteral("Соединение с базой данных не открыто."));
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throwCode(sqlite3_extended_errcode(m_db), msg);
    }
}

qint64 Connection::lastInsertRowId() const {
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}
// Counts the rows changed directly by the latest INSERT, UPDATE or DELETE. Deleting a document
// whose three lines go by cascade gives 1, not 4.
int Connection::changes() const {
    return m_db ? sqlite3_changes(m_db) : 0;
}
bool Connection::inTransaction() const {
    return m_db && !sqlite3_get_autocommit(m_db);
}

// A plain BEGIN takes no lock yet, so BusyError may first appear at a later statement. It fails
// inside a running transaction: transactions do not nest.
void Connection::beginTransaction() {
    exec(QStringLiteral("BEGIN"));
}
void Connection::commit() {
    exec(QStringLiteral("COMMIT"));
}
void Connection::rollback() {
    // SQLite ends the transaction by itself after some errors, such as a full disk; a ROLLBACK
    // would then fail and hide the first error.
    if (inTransaction())
        exec(QStringLiteral("ROLLBACK"));
}

// No row and a NULL value both give an invalid QVariant, so the caller cannot tell them apart.
QVariant Connection::scalar(const QString& sql) {
    Statement st(*this, sql);
    if (!st.next())
        return {};
    return st.value(0);
}

Statement::Statement(Connection& conn, const QString& sql) : m_conn(conn), m_db(conn.handle()) {
    if (!m_db)
        throw DbError(QStringLiteral("Соединение с базой данных не открыто."));
    const QByteArray utf8 = sql.toUtf8();
    // Compiles just the first statement of the text. On failure SQLite leaves m_stmt null, so
    // nothing has to be finalized.
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK)
        throwDb(m_db, rc);
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

void Statement::check(int rc) const {
    if (rc != SQLITE_OK)
        throwDb(m_db, rc);
}

// The name includes its prefix, as in ":id". SQLite numbers parameters from 1 and answers 0 for an
// unknown one, which throws here so that a misspelling does not leave a parameter NULL.
int Statement::paramIndex(const char* name) const {
    const int idx = sqlite3_bind_parameter_index(m_stmt, name);
    if (idx == 0)
        throw DbError(QStringLiteral("Параметр %1 не найден в запросе.").arg(QString::fromUtf8(name)));
    return idx;
}

bool Statement::hasParameter(const char* name) const {
    return sqlite3_bind_parameter_index(m_stmt, name) != 0;
}

Statement& Statement::bindNull(const char* name) {
    check(sqlite3_bind_null(m_stmt, paramIndex(name)));
    return *this;
}

Statement& Statement::bindInt(const char* name, qint64 value) {
    check(sqlite3_bind_int64(m_stmt, paramIndex(name), value));
    return *this;
}

Statement& Statement::bindDouble(const char* name, double value) {
    check(sqlite3_bind_double(m_stmt, paramIndex(name), value));
    return *this;
}

Statement& Statement::bindText(const char* name, const QString& value) {
    // Empty text is stored as NULL: a NOT NULL column refuses it, and a comparison with "="
    // against it matches no row.
    if (value.isEmpty())
        return bindNull(name);
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 ends with this
    // call.
    check(sqlite3_bind_text(m_stmt, paramIndex(name), utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(const char* name, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return bindNull(name);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return bindInt(name, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return bindDouble(name, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        check(sqlite3_bind_blob(m_stmt, paramIndex(name), b.constData(), int(b.size()), SQLITE_TRANSIENT));
        return *this;
    }
    default:
        return bindText(name, value.toString());
    }
}

bool Statement::next() {
    // A further step after the end would restart the statement and, for an INSERT, write the row
    // again. The flag prevents this until reset.
    if (m_done)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    m_done = true;
    if (rc == SQLITE_DONE)
        return false;
    // The step error carries the detailed message; reset returns the same code.
    const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
    const int code = sqlite3_extended_errcode(m_db);
    sqlite3_reset(m_stmt);
    throwCode(code, msg);
}

void Statement::exec() {
    while (next()) {
    }
}

// Bound values survive a reset, so a loop needs to bind just what changes. Binding again without a
// reset after a step is refused by SQLite.
void Statement::reset() {
    sqlite3_reset(m_stmt);
    m_done = false;
}

int Statement::columnCount() const {
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int i) const {
    return QString::fromUtf8(sqlite3_column_name(m_stmt, i));
}

QString Statement::declType(int i) const {
    const char* t = sqlite3_column_decltype(m_stmt, i);
    return t ? QString::fromUtf8(t) : QString();
}

int Statement::columnIndex(const QString& name) const {
    const int n = columnCount();
    for (int i = 0; i < n; ++i)
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Statement::requireColumn(const QString& name) const {
    const int i = columnIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("Поле %1 не найдено.").arg(name));
    return i;
}

// Ask this before getText: reading may convert the value, and its type is then undefined. getInt
// and getDouble return 0 for NULL.
bool Statement::isNull(int i) const {
    return sqlite3_column_type(m_stmt, i) == SQLITE_NULL;
}
qint64 Statement::getInt(int i) const {
    return sqlite3_column_int64(m_stmt, i);
}
double Statement::getDouble(int i) const {
    return sqlite3_column_double(m_stmt, i);
}

QString Statement::getText(int i) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
    if (!p)
        return {};
    // The byte count is asked after sqlite3_column_text, so that it is the length of the UTF-8
    // form.
    return trimRight(QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, i)));
}

QVariant Statement::value(int i) const {
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, i));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, i)),
                                   sqlite3_column_bytes(m_stmt, i)));
    default:
        return QVariant(getText(i));
    }
}

Transaction::Transaction(Connection& conn) : m_conn(conn) {
    m_conn.beginTransaction();
    m_active = true;
}

Transaction::~Transaction() {
    if (m_active) {
        // An exception leaving a destructor during unwinding would end the program, so a failed
        // rollback is swallowed.
        try {
            m_conn.rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit() {
    m_conn.commit();
    // Reached only when COMMIT succeeded. If it throws, for instance because the database is busy,
    // the transaction still counts as active and the destructor rolls it back.
    m_active = false;
}

} // namespace db

/*
 * Watches a connection through SQLite's trace hook and, at its first real commit, opens a second
 * connection to the same file and takes an exclusive lock. The lock is held until release() or the
 * destructor, which also puts the default busy timeout back.
 */
#include "LockAfterCommit.h"

#include "data/Sqlite.h"

#include <QString>

ExclusiveLockAfterCommit::ExclusiveLockAfterCommit(db::Connection& conn, int busyTimeoutMs) : m_conn(conn) {
    m_conn.setBusyTimeout(busyTimeoutMs);
    // The profile event comes when a statement finishes, so the outcome of a COMMIT is already
    // known in onTrace.
    sqlite3_trace_v2(m_conn.handle(), SQLITE_TRACE_PROFILE, &ExclusiveLockAfterCommit::onTrace, this);
}

ExclusiveLockAfterCommit::~ExclusiveLockAfterCommit() {
    release();
    m_conn.setBusyTimeout(db::Connection::kDefaultBusyTimeoutMs);
}

// Can be called twice, as the destructor calls it again.
void ExclusiveLockAfterCommit::release() {
    if (m_watching) {
        sqlite3_trace_v2(m_conn.handle(), 0, nullptr, nullptr);
        m_watching = false;
    }
    if (m_other) {
        sqlite3_exec(m_other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_other);
        m_other = nullptr;
    }
}

int ExclusiveLockAfterCommit::onTrace(unsigned type, void* self, void* stmt, void*) {
    auto* me = static_cast<ExclusiveLockAfterCommit*>(self);
    if (type != SQLITE_TRACE_PROFILE)
        return 0;
    const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))).trimmed();
    if (!sql.startsWith(QLatin1String("COMMIT"), Qt::CaseInsensitive) &&
        !sql.startsWith(QLatin1String("END"), Qt::CaseInsensitive))
        return 0;
    // A COMMIT that failed leaves the transaction open; only a real commit counts.
    if (!sqlite3_get_autocommit(me->m_conn.handle()))
        return 0;
    // Later commits are only counted.
    if (++me->m_commits > 1 || me->m_other)
        return 0;
    const char* file = sqlite3_db_filename(me->m_conn.handle(), "main");
    // A failed open can still leave a handle, which release() closes. holding() stays false then.
    if (sqlite3_open_v2(file, &me->m_other, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 0;
    me->m_locked = sqlite3_exec(me->m_other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    return 0;
}

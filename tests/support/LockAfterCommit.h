#pragma once
// Plays another program that takes the database file with BEGIN EXCLUSIVE the moment a connection
// commits, and keeps it until released: everything the program does after its commit then fails busy.
#include <sqlite3.h>

namespace db {
class Connection;
}

class ExclusiveLockAfterCommit {
public:
    // Watches conn from now on; its busy timeout is shortened so the failures come at once.
    explicit ExclusiveLockAfterCommit(db::Connection& conn, int busyTimeoutMs = 20);
    ~ExclusiveLockAfterCommit();
    ExclusiveLockAfterCommit(const ExclusiveLockAfterCommit&) = delete;
    ExclusiveLockAfterCommit& operator=(const ExclusiveLockAfterCommit&) = delete;

    // How many commits were seen, and whether the other program got its lock at the first.
    int commits() const { return m_commits; }
    bool holding() const { return m_other != nullptr && m_locked; }
    // Ends the other program's transaction and stops watching.
    void release();

private:
    static int onTrace(unsigned type, void* self, void* stmt, void* x);

    db::Connection& m_conn;
    sqlite3* m_other = nullptr;
    int m_commits = 0;
    bool m_locked = false;
    bool m_watching = true;
};

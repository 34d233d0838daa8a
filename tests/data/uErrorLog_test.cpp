/*
 * Follows one connection through registration, opening, a read-only spell and removal, to show
 * that LogError writes a row when it can and otherwise does nothing, without ever throwing.
 */
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/Clock.h"
#include "data/Sqlite.h"
#include "data/uErrorLog.h"

#include <gtest/gtest.h>

TEST(ErrorLog, WritesOneRowOnlyThroughAnOpenRegisteredConnection) {
    TempFolder tmp;
    db::Connection conn;
    ClearCurrentUser();
    Clock::setFixed(QDateTime(QDate(2026, 3, 1), QTime(9, 0, 1)));
    const AppError error("Количество должно быть > 0.");

    SetErrorLogConnection(&conn);
    LogError(&error, "Application.OnException"); // not open yet: nothing, no throw
    conn.open(tmp.file("e.db"));
    EnsureErrorLogTable(&conn);
    LogError(&error, "Application.OnException");
    // Without an error object there is nothing to record, so the query below must find a single
    // row.
    LogError(nullptr, "Application.OnException");

    db::Statement st(
        conn, "select CreatedAt, ErrorClass, ErrorMessage, Context, UserLogin, AppModule from ErrorLog");
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.getText(0), QString("2026-03-01 09:00:01"));
    EXPECT_EQ(st.getText(1), QString("AppError"));
    EXPECT_EQ(st.getText(2), QString("Количество должно быть > 0."));
    EXPECT_EQ(st.getText(3), QString("Application.OnException"));
    EXPECT_EQ(st.getText(4), QString("anonymous"));
    EXPECT_EQ(st.getText(5), QString("core_tests"));
    EXPECT_FALSE(st.next());

    TAuthUser u;
    u.ID = 1;
    // The spaces check that the stored login is trimmed.
    u.Login = "  admin ";
    SetCurrentUser(u, {"*"});
    LogError(&error, "ctx");
    EXPECT_EQ(conn.scalar("select UserLogin from ErrorLog where Context = 'ctx'").toString(),
              QString("admin"));

    // Makes the INSERT fail. LogError runs while another error is being handled, so its own
    // failure must stay inside it.
    conn.exec("PRAGMA query_only = ON");
    EXPECT_NO_THROW(LogError(&error, "ro"));
    conn.exec("PRAGMA query_only = OFF");

    db::Connection other;
    ClearErrorLogConnection(&other); // names another connection: registration stays
    LogError(&error, "still");
    // Three rows: the first error, "ctx" and "still". The "ro" attempt left none.
    EXPECT_EQ(conn.scalar("select count(*) from ErrorLog").toLongLong(), 3);
    ClearErrorLogConnection(&conn);
    LogError(&error, "gone");
    EXPECT_EQ(conn.scalar("select count(*) from ErrorLog").toLongLong(), 3);
    ClearCurrentUser();
    Clock::setFixed(QDateTime());
}

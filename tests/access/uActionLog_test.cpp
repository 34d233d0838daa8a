/*
 * Checks what LogAction stores and what EnsureActionLogTable builds, using a real SQLite file, and
 * then how role and payment codes turn into display text. LogAction takes its timestamp and user
 * columns from process-wide state, not from its arguments, so the fixture freezes the clock and
 * signs everybody out before a test. The tests then read the rows back with plain SQL.
 */
#include "TestSupport.h"
#include "access/uActionLog.h"
#include "access/uAuth.h"
#include "common/Clock.h"
#include "data/Sqlite.h"

#include <gtest/gtest.h>

namespace {
class ActionLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        conn.open(tmp.file("log.db"));
        EnsureActionLogTable(&conn);
        // Makes CreatedAt predictable: this moment is stored as 2026-03-01 14:05:09, with a space
        // between date and time.
        Clock::setFixed(QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9)));
        ClearCurrentUser();
    }
    void TearDown() override {
        // The clock setting and the signed-in user outlive the fixture object, so both are reset
        // to keep them out of the next test.
        Clock::setFixed(QDateTime());
        ClearCurrentUser();
    }
    qint64 rows() { return conn.scalar("select count(*) from ActionLog").toLongLong(); }
    TempFolder tmp;
    db::Connection conn;
};
} // namespace

TEST_F(ActionLogTest, RowWithNobodyLoggedInAndNullRules) {
    // An ID of 0 here and of -3 below both mean that there is no entity, and column 6 must be NULL
    // for them. Empty texts must become NULL as well.
    LogAction(&conn, "save", "dataset", "qryCustomers", 0, "", "", "");
    LogAction(&conn, "login", "auth", "admin", -3);
    db::Statement st(conn,
                     "select UserID, Login, RoleCode, ActionType, Section, EntityName, EntityID, Details, "
                     "OldValue, NewValue, CreatedAt from ActionLog order by ID");
    ASSERT_TRUE(st.next());
    for (int col : {0, 1, 2, 6, 7, 8, 9})
        EXPECT_TRUE(st.isNull(col)) << st.columnName(col).toStdString();
    EXPECT_EQ(st.getText(3), QString("save"));
    EXPECT_EQ(st.getText(5), QString("qryCustomers"));
    EXPECT_EQ(st.getText(10), QString("2026-03-01 14:05:09"));
    ASSERT_TRUE(st.next());
    EXPECT_TRUE(st.isNull(6));
}

TEST_F(ActionLogTest, RowCarriesTheSignedInUser) {
    TAuthUser u;
    u.ID = 7;
    u.Login = "olga";
    u.RoleCode = "seller";
    SetCurrentUser(u, {"sale.open"});
    LogAction(&conn, "sale_create", "sale", "SaleDocs", 12, "Документ ПР-20260301-001");
    db::Statement st(conn, "select UserID, Login, RoleCode, EntityID, Details from ActionLog");
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.getInt(0), 7);
    EXPECT_EQ(st.getText(1), QString("olga"));
    EXPECT_EQ(st.getText(2), QString("seller"));
    EXPECT_EQ(st.getInt(3), 12);
    EXPECT_EQ(st.getText(4), QString("Документ ПР-20260301-001"));
}

TEST_F(ActionLogTest, RowJoinsTheOpenTransaction) {
    {
        // The log row is written on the same connection, so it disappears together with the
        // uncommitted change it describes.
        db::Transaction tr(conn);
        LogAction(&conn, "sale_create", "sale", "SaleDocs", 1);
    } // rolled back
    EXPECT_EQ(rows(), 0);
    {
        db::Transaction tr(conn);
        LogAction(&conn, "sale_create", "sale", "SaleDocs", 1);
        tr.commit();
    }
    EXPECT_EQ(rows(), 1);
}

TEST_F(ActionLogTest, FailuresAreSwallowed) {
    // Makes SQLite reject the insert, which gives LogAction a real database error to absorb.
    conn.exec("PRAGMA query_only = ON");
    EXPECT_NO_THROW(LogAction(&conn, "save", "dataset", "qryIngredients", 1));
    conn.exec("PRAGMA query_only = OFF");
    EXPECT_EQ(rows(), 0);
    db::Connection closed;
    EXPECT_NO_THROW(LogAction(&closed, "save", "dataset"));
    EXPECT_NO_THROW(LogAction(nullptr, "save", "dataset"));
}

TEST_F(ActionLogTest, OlderTableGainsItsColumnsAndIndexes) {
    TempFolder other;
    db::Connection old;
    old.open(other.file("old.db"));
    // OldValue and NewValue are absent here. As LogAction swallows its errors, a column that was
    // not added would show up only as a missing row.
    old.exec("CREATE TABLE ActionLog (ID INTEGER PRIMARY KEY AUTOINCREMENT,UserID INTEGER,Login VARCHAR(100),"
             "RoleCode VARCHAR(50),ActionType VARCHAR(50) NOT NULL,Section VARCHAR(100) NOT NULL,"
             "EntityName VARCHAR(200),EntityID INTEGER,Details TEXT,CreatedAt TEXT NOT NULL)");
    EnsureActionLogTable(&old);
    EnsureActionLogTable(&old); // idempotent
    LogAction(&old, "purchase_update", "purchase", "PurchaseDocs", 3, "", "было", "стало");
    EXPECT_EQ(old.scalar("select NewValue from ActionLog").toString(), QString("стало"));
    // An INTEGER PRIMARY KEY has no index entry of its own, so these 4 come from
    // EnsureActionLogTable and were not doubled by the second call.
    EXPECT_EQ(old.scalar("select count(*) from sqlite_master where type = 'index' and tbl_name = 'ActionLog'")
                  .toLongLong(),
              4);
}

TEST(DisplayNames, RolesAndPayTypes) {
    // Each code goes through both functions, which also covers the fallback: Cash becomes наличные
    // as a payment type but comes back unchanged as a role.
    struct Case {
        QString code, role, payType;
    } cases[] = {
        {"admin", "Администратор", "admin"},
        {"MANAGER", "Управляющий", "MANAGER"},
        {"seller", "Продавец", "seller"},
        {"purchase", "Закупщик", "purchase"},
        {"production", "Производство", "production"},
        {"accountant", "Бухгалтер", "accountant"},
        {"Cash", "Cash", "наличные"},
        {"credit", "credit", "долг"},
        {"free", "free", "бесплатно"},
        {"нечто", "нечто", "нечто"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoleDisplayName(c.code), c.role) << c.code.toStdString();
        EXPECT_EQ(PayTypeDisplayName(c.code), c.payType) << c.code.toStdString();
    }
}

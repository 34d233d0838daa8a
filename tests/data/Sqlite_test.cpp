#include "TestSupport.h"
#include "data/Sqlite.h"

#include <gtest/gtest.h>

TEST(Sqlite, ConventionsTrimEmptyNullAndForeignKeys) {
    TempFolder tmp;
    db::Connection c;
    c.open(tmp.file("t.db"));
    EXPECT_EQ(c.scalar("PRAGMA foreign_keys").toLongLong(), 1);
    c.exec("create table T(ID INTEGER PRIMARY KEY, Name TEXT)");
    db::Statement ins(c, "insert into T(Name) values(:name)");
    ins.bindText(":name", "");
    ins.exec();
    ins.reset();
    ins.bindText(":name", "Мука   ");
    ins.exec();
    db::Statement sel(c, "select Name from T order by ID");
    ASSERT_TRUE(sel.next());
    EXPECT_TRUE(sel.isNull(0));
    ASSERT_TRUE(sel.next());
    EXPECT_EQ(sel.getText(0), QString("Мука"));
    EXPECT_FALSE(sel.next());
}

TEST(Sqlite, TransactionRollsBackUnlessCommitted) {
    TempFolder tmp;
    db::Connection c;
    c.open(tmp.file("t.db"));
    c.exec("create table T(V INTEGER)");
    {
        db::Transaction tr(c);
        c.exec("insert into T values(1)");
    }
    EXPECT_EQ(c.scalar("select count(*) from T").toLongLong(), 0);
    {
        db::Transaction tr(c);
        c.exec("insert into T values(1)");
        tr.commit();
    }
    EXPECT_EQ(c.scalar("select count(*) from T").toLongLong(), 1);
    EXPECT_THROW(c.exec("insert into Missing values(1)"), DbError);
}

#include "TestSupport.h"
#include "data/Sqlite.h"

#include <QFile>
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

// The durability of every connection is its own, whatever the SQLite library defaults to: a rollback journal
// (a file another tool switched to WAL comes back to it) and a full sync at each commit.
TEST(Sqlite, EveryConnectionKeepsARollbackJournalAndSyncsFully) {
    TempFolder tmp;
    {
        db::Connection tool;
        tool.open(tmp.file("t.db"));
        tool.exec("PRAGMA journal_mode = WAL; create table T(V INTEGER); insert into T values(7)");
        ASSERT_EQ(tool.scalar("PRAGMA journal_mode").toString(), "wal");
    }
    db::Connection c;
    c.open(tmp.file("t.db"));
    EXPECT_EQ(c.scalar("PRAGMA journal_mode").toString(), "delete");
    EXPECT_EQ(c.scalar("PRAGMA synchronous").toLongLong(), 2); // FULL
    EXPECT_EQ(c.scalar("select V from T").toLongLong(), 7);
    c.close();
    EXPECT_FALSE(QFile::exists(tmp.file("t.db-wal")));
}

// A damaged file or a full disk reaches the user as a Russian sentence; SQLite's words stay for the log.
TEST(Sqlite, AFailureOfTheFileSpeaksRussian) {
    TempFolder tmp;
    tmp.writeFile("t.db", QByteArray(4096, 'x'));
    db::Connection c;
    try {
        c.open(tmp.file("t.db"));
        c.scalar("select count(*) from sqlite_master");
        FAIL() << "a damaged file was read";
    } catch (const DbError& e) {
        EXPECT_EQ(e.sqliteCode() & 0xff, 26); // SQLITE_NOTADB
        EXPECT_EQ(e.message(), "Файл базы данных повреждён. Восстановите базу данных из резервной копии.");
        EXPECT_FALSE(e.sqliteText().isEmpty());
    }
}

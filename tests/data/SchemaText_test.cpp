/*
 * Compares what SQLite really holds or runs with SQL text from the fixtures, using a database file
 * under a temporary folder. One test reads sqlite_master of a fresh file, one traces a repeated
 * CreateSchema, and one writes a file from old_database.sql and lets DataModuleCreate upgrade it.
 * In the upgrade test kMigrations serves twice: its statements are replayed on a second file to
 * get the expected table text, and its columns and values are appended to the old rows. The old
 * file has to be written and closed before DataModuleCreate runs, since that call opens and
 * upgrades it.
 */
#include "TestSupport.h"
#include "config/uAppConfig.h"
#include "data/uDM.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sqlite3.h>

// The schema and its upgrades checked against statements written out in full in tests/data/fixtures,
// never against the program's own definitions.

namespace {

// One fixture statement with its head already parsed: name is the key for the lookup in
// sqlite_master, statement is the whole line, including any closing ";".
struct Created {
    QString type; // "table" or "index"
    QString name;
    QString statement;
};

// The CREATE statements of schema.sql in order: one per line, "--" lines are comments.
std::vector<Created> expectedSchema() {
    // For "CREATE TABLE IF NOT EXISTS Sales (..." this captures "TABLE" and "Sales". Single spaces
    // are required, and other forms such as CREATE UNIQUE INDEX do not match.
    static const QRegularExpression head(QStringLiteral("^CREATE (TABLE|INDEX) IF NOT EXISTS (\\w+) "));
    std::vector<Created> v;
    for (const QString& line : fixtureText(QStringLiteral("schema.sql")).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1String("--")))
            continue;
        const auto m = head.match(line);
        // A line that does not match stops the test instead of being skipped: a statement wrapped
        // over two lines would otherwise quietly weaken the expectation.
        if (!m.hasMatch())
            throw std::runtime_error("schema.sql: not a CREATE statement: " + line.toStdString());
        // Lower case because sqlite_master spells the kinds "table" and "index".
        v.push_back({m.captured(1).toLower(), m.captured(2), line});
    }
    return v;
}

// SQLite keeps the statement's text as written, without "IF NOT EXISTS" and the closing ";".
QString asStored(QString statement) {
    // The spaces on both sides are part of the match and one is put back: "CREATE TABLE IF NOT
    // EXISTS T (ID);" becomes "CREATE TABLE T (ID)".
    statement.replace(QStringLiteral(" IF NOT EXISTS "), QStringLiteral(" "));
    if (statement.endsWith(QLatin1Char(';')))
        statement.chop(1);
    return statement;
}

struct MasterRow {
    QString type;
    QString sql;
};

// Keyed by object name, which works because tables and indexes share one namespace in SQLite. The
// map is sorted by name, so the order of creation is lost; the tracing test checks order instead.
std::map<QString, MasterRow> sqliteMaster(db::Connection& c) {
    std::map<QString, MasterRow> m;
    db::Statement st(c, QStringLiteral("select type, name, sql from sqlite_master"));
    while (st.next())
        m[st.getText(1)] = {st.getText(0), st.getText(2)};
    return m;
}

// A value with its kind, so that 5 and "5" differ in a failure message and in a comparison.
QString shown(const QVariant& v) {
    // NULL is handled first so that it cannot look like a typed value. A text шт reads
    // "QString:шт", the form in which the upgrade test writes its expected defaults.
    if (v.isNull())
        return QStringLiteral("NULL");
    return QString::fromLatin1(v.typeName()) + QLatin1Char(':') + v.toString();
}

class SchemaTextTest : public ::testing::Test {
protected:
    QString dbFile() const { return DatabaseFileOf(GetDefaultDatabaseFolder()); }

    // Declared before the two variables because their initialisers call it. Members are destroyed
    // in reverse order, so both variables are gone before the folder is.
    TempFolder tmp;
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    ScopedEnvVar programData{"ProgramData", tmp.file("ProgramData")};
};

} // namespace

TEST_F(SchemaTextTest, FreshDatabaseHoldsEveryStatementExactly) {
    TDataModule1 dm;
    dm.DataModuleCreate();
    const auto master = sqliteMaster(dm.FDConnection1);
    const auto expected = expectedSchema();
    // Stops here if the fixture lost or gained a line; the loop below checks what it is given and
    // would pass with a shorter list.
    ASSERT_EQ(expected.size(), 48u); // 33 tables and 15 indexes in the fixture

    std::set<QString> names;
    for (const Created& e : expected) {
        names.insert(e.name);
        const auto it = master.find(e.name);
        if (it == master.end()) {
            // Reported without stopping, so one run lists all missing objects; the continue keeps
            // the end iterator from being dereferenced.
            ADD_FAILURE() << "missing " << e.type.toStdString() << " " << e.name.toStdString();
            continue;
        }
        EXPECT_EQ(it->second.type, e.type) << e.name.toStdString();
        EXPECT_EQ(it->second.sql, asStored(e.statement)) << e.name.toStdString();
    }
    // Beyond these only indexes may exist (SQLite's own for UNIQUE keys, or extra ones for speed),
    // SQLite's counter table of the AUTOINCREMENT keys, and the FIFO lists.
    for (const auto& [name, row] : master) {
        if (names.count(name))
            continue;
        // The FIFO costing's lists of open batches and sales, with the triggers that keep them.
        const bool fifoLists = name.startsWith(QLatin1String("FifoOpen")) ||
                               name.startsWith(QLatin1String("trg_FifoOpen_")) ||
                               name.startsWith(QLatin1String("idx_FifoOpen"));
        // An index passes by its type, whatever its name. A table or trigger has to be
        // sqlite_sequence or carry a FIFO prefix, so a stray table fails here.
        EXPECT_TRUE(row.type == QLatin1String("index") || name == QLatin1String("sqlite_sequence") ||
                    fifoLists)
            << "unexpected " << row.type.toStdString() << " " << name.toStdString();
    }
}

namespace {
// For SQLITE_TRACE_STMT, SQLite passes the running statement as p and the pointer given at
// registration as ctx. sqlite3_sql returns the source text with its closing ";", which
// sqlite_master drops.
int collectStatement(unsigned, void* ctx, void* p, void*) {
    auto* out = static_cast<QStringList*>(ctx);
    out->append(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(p))));
    return 0;
}
} // namespace

// The stored text cannot show a closing ";" (the action log's statements have none): watch what runs.
TEST_F(SchemaTextTest, EveryOpeningRunsTheStatementsAsWrittenInOrder) {
    TDataModule1 dm;
    dm.DataModuleCreate();
    QStringList executed;
    // Switched on after DataModuleCreate, so the list holds just the second run, against a schema
    // that already exists.
    sqlite3_trace_v2(dm.FDConnection1.handle(), SQLITE_TRACE_STMT, collectStatement, &executed);
    dm.CreateSchema();
    // The trace must end here: executed is destroyed before dm, and a statement run while the
    // connection closes would append to a dead list.
    sqlite3_trace_v2(dm.FDConnection1.handle(), 0, nullptr, nullptr);

    int from = 0;
    for (const Created& e : expectedSchema()) {
        // The search starts behind the previous match, which enforces order but allows other
        // statements in between. After a match at 4 the next search begins at 5.
        const int at = int(executed.indexOf(e.statement, from));
        if (at < 0) {
            // Here from stays as it was, so the following statements are still judged from the
            // last match. A text found elsewhere in the list ran too early; one not found at all
            // never ran in this form.
            ADD_FAILURE() << "not run as written" << (executed.contains(e.statement) ? " (out of order)" : "")
                          << ":\n"
                          << e.statement.toStdString();
            continue;
        }
        from = at + 1;
    }
}

namespace {
// One added column and what rows written before it must show. SQLite fills such rows with the
// column's DEFAULT, or NULL without one, which is why BaseUnit alone has a value in the list.
struct Migration {
    const char* table;
    const char* column;
    const char* statement;
    const char* valueInOldRows; // nullptr: NULL
};

// In the order they run.
const Migration kMigrations[] = {
    {"Products", "BaseUnit", "ALTER TABLE Products ADD COLUMN BaseUnit VARCHAR(10) NOT NULL DEFAULT 'шт';",
     "шт"},
    {"RecipeItems", "UnitOverride", "ALTER TABLE RecipeItems ADD COLUMN UnitOverride VARCHAR(3);", nullptr},
    {"Purchases", "PurchaseDocID", "ALTER TABLE Purchases ADD COLUMN PurchaseDocID INTEGER;", nullptr},
    {"Sales", "SaleDocID", "ALTER TABLE Sales ADD COLUMN SaleDocID INTEGER;", nullptr},
    {"ProductionBatches", "ProductionDocID",
     "ALTER TABLE ProductionBatches ADD COLUMN ProductionDocID INTEGER;", nullptr},
    {"Salaries", "SalaryDocID", "ALTER TABLE Salaries ADD COLUMN SalaryDocID INTEGER;", nullptr},
    {"CustomerPayments", "PaymentDocID", "ALTER TABLE CustomerPayments ADD COLUMN PaymentDocID INTEGER;",
     nullptr},
    {"SaleReturns", "ReturnDocID", "ALTER TABLE SaleReturns ADD COLUMN ReturnDocID INTEGER;", nullptr},
    {"WriteOffs", "WriteOffDocID", "ALTER TABLE WriteOffs ADD COLUMN WriteOffDocID INTEGER;", nullptr},
    {"WriteOffs", "LineNo", "ALTER TABLE WriteOffs ADD COLUMN LineNo INTEGER;", nullptr},
    {"WriteOffs", "IngredientNameSnapshot",
     "ALTER TABLE WriteOffs ADD COLUMN IngredientNameSnapshot VARCHAR(200);", nullptr},
    {"WriteOffs", "UnitSnapshot", "ALTER TABLE WriteOffs ADD COLUMN UnitSnapshot VARCHAR(20);", nullptr},
    {"ProductWriteOffs", "WriteOffDocID", "ALTER TABLE ProductWriteOffs ADD COLUMN WriteOffDocID INTEGER;",
     nullptr},
    {"ProductWriteOffs", "LineNo", "ALTER TABLE ProductWriteOffs ADD COLUMN LineNo INTEGER;", nullptr},
    {"ProductWriteOffs", "ProductNameSnapshot",
     "ALTER TABLE ProductWriteOffs ADD COLUMN ProductNameSnapshot VARCHAR(200);", nullptr},
    {"ProductWriteOffs", "UnitSnapshot", "ALTER TABLE ProductWriteOffs ADD COLUMN UnitSnapshot VARCHAR(20);",
     nullptr},
    // The action log's own two, run while the schema is created.
    {"ActionLog", "OldValue", "ALTER TABLE ActionLog ADD COLUMN OldValue TEXT", nullptr},
    {"ActionLog", "NewValue", "ALTER TABLE ActionLog ADD COLUMN NewValue TEXT", nullptr},
};

struct TableSnapshot {
    QString sql;
    QStringList columns;
    std::vector<QStringList> rows; // shown() values, by rowid
};

std::vector<QStringList> rowsOf(db::Connection& c, const QString& table, const QStringList& columns) {
    std::vector<QStringList> rows;
    // Ordering by rowid makes index r the same row before and after the upgrade. The table must
    // have a rowid and columns must not be empty.
    db::Statement st(c, QStringLiteral("select %1 from %2 order by rowid").arg(columns.join(", "), table));
    while (st.next()) {
        QStringList r;
        for (int i = 0; i < columns.size(); ++i)
            r << shown(st.value(i));
        rows.push_back(r);
    }
    return rows;
}

QStringList columnsOf(db::Connection& c, const QString& table) {
    QStringList cols;
    db::Statement st(c, QStringLiteral("PRAGMA table_info(%1)").arg(table));
    while (st.next())
        cols << st.getText(QStringLiteral("name"));
    return cols;
}
} // namespace

TEST_F(SchemaTextTest, OlderFileGainsEveryMigratedColumnAndKeepsItsRows) {
    std::map<QString, TableSnapshot> before;
    {
        // SQLite creates a missing file but not a missing folder.
        ASSERT_TRUE(QDir().mkpath(GetDefaultDatabaseFolder()));
        db::Connection old;
        old.open(dbFile());
        old.exec(fixtureText(QStringLiteral("old_database.sql")));
        for (const auto& [name, row] : sqliteMaster(old)) {
            if (row.type != QLatin1String("table") || name == QLatin1String("sqlite_sequence"))
                continue;
            TableSnapshot& t = before[name];
            t.sql = row.sql;
            t.columns = columnsOf(old, name);
            t.rows = rowsOf(old, name, t.columns);
            // Without rows the later comparison would succeed while proving nothing about kept
            // data.
            ASSERT_FALSE(t.rows.empty()) << name.toStdString() << ": the fixture needs rows";
        }
    }
    for (const Migration& m : kMigrations) {
        // The table is checked first because operator[] in the next check would insert an empty
        // snapshot for an unknown name.
        ASSERT_TRUE(before.count(m.table)) << m.table;
        // A column already in the old file would need no upgrade, and its entry would test
        // nothing.
        ASSERT_FALSE(before[m.table].columns.contains(m.column)) << m.table << "." << m.column;
    }

    // SQLite itself tells how the stored text of each table reads after these statements.
    std::map<QString, MasterRow> expectedMaster;
    {
        db::Connection e;
        e.open(tmp.file("expected.db"));
        e.exec(fixtureText(QStringLiteral("old_database.sql")));
        for (const Migration& m : kMigrations)
            e.exec(QString::fromUtf8(m.statement));
        expectedMaster = sqliteMaster(e);
    }

    TDataModule1 dm;
    dm.DataModuleCreate();
    db::Connection& c = dm.FDConnection1;
    const auto master = sqliteMaster(c);
    for (const auto& [table, old] : before) {
        SCOPED_TRACE(table.toStdString());
        QStringList added;
        QStringList addedValues;
        // Collected in list order, which is also column order. WriteOffs gets WriteOffDocID,
        // LineNo, IngredientNameSnapshot and UnitSnapshot with four "NULL" values; a table without
        // entries must come through unchanged.
        for (const Migration& m : kMigrations) {
            if (table != QLatin1String(m.table))
                continue;
            added << QString::fromLatin1(m.column);
            addedValues << (m.valueInOldRows
                                ? QStringLiteral("QString:") + QString::fromUtf8(m.valueInOldRows)
                                : QStringLiteral("NULL"));
        }
        EXPECT_EQ(master.at(table).sql, expectedMaster.at(table).sql);
        EXPECT_EQ(columnsOf(c, table), old.columns + added);

        const auto after = rowsOf(c, table, old.columns + added);
        // Stops on a different row count, which keeps old.rows[r] in range below.
        ASSERT_EQ(after.size(), old.rows.size());
        for (size_t r = 0; r < after.size(); ++r)
            EXPECT_EQ(after[r], old.rows[r] + addedValues) << "row " << r;
    }
}

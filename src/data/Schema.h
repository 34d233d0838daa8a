#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace db {
class Connection;
}

// Every table and index of crumbel.db, written exactly as the database stores them.
namespace Schema {

struct TableDef {
    QString name;
    QStringList columns;     // full column definitions, in order
    QStringList constraints; // table constraints, in order
    bool closingSemicolon = true;
    QString createStatement() const;
};

struct IndexDef {
    QString name;
    QString table;
    QString column;
    bool closingSemicolon = true;
    QString createStatement() const;
};

// One step of the creation order: tables and indexes interleaved as they are created.
struct SchemaItem {
    const TableDef* table = nullptr;
    const IndexDef* index = nullptr;
};

// Business tables and their indexes in creation order (access and log tables excluded).
const std::vector<SchemaItem>& businessItems();
const std::vector<TableDef>& businessTables();
const std::vector<IndexDef>& businessIndexes();
// Indexes of our own beside the ones above, for the statements that read years of movement rows.
const std::vector<IndexDef>& extraIndexes();
const std::vector<TableDef>& authTables();
const TableDef& actionLogTableDef();
const TableDef& errorLogTableDef();
const std::vector<IndexDef>& actionLogIndexDefs();

QString actionLogTable();
QStringList actionLogIndexes();
QString errorLogTable();

struct ColumnMigration {
    QString table;
    QString column;
    QString statement;
};
const std::vector<ColumnMigration>& columnMigrations();

// "PRAGMA table_info(<table>)", names compared case-insensitively.
bool columnExists(db::Connection& conn, const QString& table, const QString& column);

} // namespace Schema

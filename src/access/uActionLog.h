#pragma once
#include <QString>

namespace db {
class Connection;
}

// Writes one ActionLog row on the given connection, inside whatever transaction is open there.
// Never raises.
void LogAction(db::Connection* conn, const QString& actionType, const QString& section,
               const QString& entityName = QString(), qint64 entityId = 0, const QString& details = QString(),
               const QString& oldValue = QString(), const QString& newValue = QString());

// Table, its two later columns and its four indexes. Nothing happens without a connection.
void EnsureActionLogTable(db::Connection* conn);

QString RoleDisplayName(const QString& code);
QString PayTypeDisplayName(const QString& code);

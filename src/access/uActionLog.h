#pragma once
#include <QString>
#include <QVariant>
#include <functional>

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

// A field value in an audit text: NULL → empty, numbers with the picture "0.####", anything else as text.
QString AuditFieldText(const QVariant& value);
// Audit text of a catalog record ("Наименование: …; ед.: …"); empty for datasets without one.
QString CatalogAuditText(const QString& datasetName, const std::function<QVariant(const QString&)>& value);

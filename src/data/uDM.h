#pragma once
#include "data/Sqlite.h"

#include <QHash>
#include <QString>
#include <memory>

// The data module: owns the program's only database connection and the catalog datasets.
class TDataModule1 {
public:
    TDataModule1();
    ~TDataModule1();
    TDataModule1(const TDataModule1&) = delete;
    TDataModule1& operator=(const TDataModule1&) = delete;

    // Creation handler: resolves the database folder and opens it. Errors propagate to start-up.
    void DataModuleCreate();

    // (Re)opens the database in that folder: access check, photo folder, legacy copy, VirtualStore
    // recovery, quarantine of a damaged file, schema upgrade in one transaction, catalog datasets.
    void OpenDatabase(const QString& folder);
    void CreateSchema();
    bool ColumnExists(const QString& table, const QString& column);
    void MigrateLegacyDatabase();
    static void QuarantineInvalidDatabase(const QString& path);

    void ConfigureCatalogDatasets();
    void OpenCatalogDatasets();
    void CloseCatalogDatasets();

    QString GetDatabaseFolder() const { return FCurrentDbFolder; }
    QString GetDatabasePath() const;
    QString GetPhotosFolder() const;

    db::Connection FDConnection1;
    QString FCurrentDbFolder;
    QHash<QString, QString> FAuditOldValues;
    QHash<QString, QString> FAuditNewValues;
    QHash<qint64, double> FProductCostCache;

private:
    void RepairDocumentNumbers();
};

// The one data module of the running program (set while it exists).
TDataModule1* DataModule1();

#pragma once
#include "data/DatabaseOperations.h"
#include "data/Dataset.h"
#include "data/Sqlite.h"

#include <QHash>
#include <QString>
#include <exception>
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

    // Database folder operations (data/DatabaseOperations.cpp). Each leaves the working database open and
    // its datasets open, whether it worked or not; errors carry the message for the user.
    // Opens the database in that folder and records the folder; on failure the previous one is open again.
    void ChangeDatabaseFolder(const QString& folder);
    // Copies crumbel.db and Photos into the target folder.
    void ExportDatabasePackage(const QString& target, const TCopyProgress& progress = {});
    // Replaces the working database and photos by those of the source folder, keeping the old ones as a
    // safety copy.
    TDatabaseOperationResult ImportDatabasePackage(const QString& source, const TCopyProgress& progress = {});
    // Empties the business tables and the photo folder, keeping users, roles and the error log, after a
    // safety copy.
    TDatabaseOperationResult ResetCurrentDatabase(const TCopyProgress& progress = {});
    // Copies a folder with its sub-folders, overwriting files; a missing source copies nothing.
    static void CopyFolderTree(const QString& source, const QString& target,
                               const TCopyProgress& progress = {});

    // Product cost cache: recipe cost of one unit at the last purchase prices.
    void RebuildProductCostCache();
    double ProductCostByProductID(qint64 productId) const;

    // FIFO costing of sales on the shared connection, inside the caller's transaction (data/Fifo.h).
    double AllocateSaleFIFO(qint64 saleId, qint64 productId, double qty);
    double ReallocateMissingFIFOForProduct(qint64 productId);

    // Catalog audit.
    void CaptureAuditValues(Dataset& ds);
    void AnyMasterAfterPost(Dataset& ds);
    void AnyMasterBeforeDelete(Dataset& ds);
    QString DatasetName(const Dataset& ds) const;

    // Field rules of the catalog datasets.
    void qryIngredientsNewRecord(Dataset& ds);
    void qryIngredientsBeforePost(Dataset& ds);
    void qryProductsNewRecord(Dataset& ds);
    void qryProductsBeforePost(Dataset& ds);
    void qryProductsCalcFields(Dataset& ds);
    void qryCustomersNewRecord(Dataset& ds);
    void qryCustomersBeforePost(Dataset& ds);
    void qryEmployeesBeforePost(Dataset& ds);
    void qryRecipeItemsBeforeInsert(Dataset& ds);
    void qryRecipeItemsBeforePost(Dataset& ds);
    void qryRecipeItemsAfterPost(Dataset& ds);
    void qryRecipeItemsIngredientIDSetText(Dataset& ds, const QString& field, const QString& text);
    void qryRecipeItemsIngredientNameSetText(Dataset& ds, const QString& field, const QString& text);
    void qryRecipeItemsUnitOverrideSetText(Dataset& ds, const QString& field, const QString& text);
    QString qryRecipeItemsQtyInBaseGetText(Dataset& ds, const QString& field);
    void qryRecipeItemsQtyInBaseSetText(Dataset& ds, const QString& field, const QString& text);

    db::Connection FDConnection1;
    QString FCurrentDbFolder;
    QHash<QString, QString> FAuditOldValues;
    QHash<QString, QString> FAuditNewValues;
    QHash<qint64, double> FProductCostCache;

    // Declared after the connection they read through.
    Dataset qryIngredients{FDConnection1};
    Dataset qryProducts{FDConnection1};
    Dataset qryRecipeItems{FDConnection1};
    Dataset qryCustomers{FDConnection1};
    Dataset qryEmployees{FDConnection1};
    Dataset qryPurchases{FDConnection1};
    Dataset qrySalaries{FDConnection1};
    Dataset qryAdminBalance{FDConnection1};
    Dataset qryCustomersDebt{FDConnection1};

private:
    void RepairDocumentNumbers();
    void CreateSpeedStructures();
    void EmptyBusinessTables();
    [[noreturn]] void ReopenAndRethrow(const QString& folder, const std::exception_ptr& error);
    // Row of qryIngredients by name (any letter case) or by ID; -1 when absent.
    int IngredientRowByName(const QString& name) const;
    int IngredientRowByID(const QVariant& id) const;
    QVariant CurrentProductID() const;
    bool FCatalogConfigured = false;
};

// The one data module of the running program (set while it exists).
TDataModule1* DataModule1();
// The same, for windows that cannot work without it: "База данных не открыта." when there is none.
TDataModule1& RequireDataModule();

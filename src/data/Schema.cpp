/*
 * Builds the CREATE statements for the SQLite tables and indexes from definitions kept as strings,
 * and serves the definitions as fixed lists for business data, access data and logs. The lists are
 * function-local statics, filled on first use and handed out by const reference, so pointers into
 * them stay valid while the program uses them. businessItems relies on this: it finds tables and
 * indexes by name and stores their addresses in creation order. These functions return text and
 * create nothing themselves. Columns that older databases may lack come from columnMigrations, and
 * columnExists asks the open database whether one is already there.
 */
#include "data/Schema.h"

#include "data/Sqlite.h"

namespace Schema {

// Columns go first and constraints after them, because SQLite accepts table constraints only
// behind the last column. The parts are joined by a bare comma: BackupReminder becomes "CREATE
// TABLE IF NOT EXISTS BackupReminder (ID INTEGER PRIMARY KEY CHECK(ID=1),LastReminder
// VARCHAR(20));". A table that already exists under this name is left as it is, whatever its
// columns, so a column added to a definition does not reach an existing database by this
// statement; it needs an entry in columnMigrations too.
QString TableDef::createStatement() const {
    QStringList parts = columns;
    parts += constraints;
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + name + QStringLiteral(" (") +
           parts.join(QLatin1Char(',')) + (closingSemicolon ? QStringLiteral(");") : QStringLiteral(")"));
}

// The column text is pasted between the brackets unchanged, so it may be one column, a
// comma-separated list or an expression. The entry for idx_Sales_ProductDt gives "CREATE INDEX IF
// NOT EXISTS idx_Sales_ProductDt ON Sales(ProductID, Dt);". Changing the columns under an existing
// name has no effect where that index is already stored: it must be dropped first or given a new
// name.
QString IndexDef::createStatement() const {
    return QStringLiteral("CREATE INDEX IF NOT EXISTS ") + name + QStringLiteral(" ON ") + table +
           QLatin1Char('(') + column + (closingSemicolon ? QStringLiteral(");") : QStringLiteral(")"));
}

namespace {
// With AUTOINCREMENT SQLite does not hand the ID of a deleted row to a later one, so an old ID
// kept somewhere cannot come to mean another record.
const QString kId = QStringLiteral("ID INTEGER PRIMARY KEY AUTOINCREMENT");

// Puts a document table's own columns between the shared ones: the ID, number and date in front,
// the comment and the created and updated marks behind. ProductionDocs passes one column and so
// gets nine (3 + 1 + 5). UNIQUE on DocNo holds within one table; a purchase and a sale may carry
// the same number. A change here alters the definition of each document table at once, but not the
// tables already stored.
QStringList docHeader(const QStringList& middle) {
    QStringList c{kId, QStringLiteral("DocNo VARCHAR(30) NOT NULL UNIQUE"),
                  QStringLiteral("DocDate TEXT NOT NULL")};
    c += middle;
    c += QStringList{QStringLiteral("Comment VARCHAR(500)"), QStringLiteral("CreatedAt TEXT"),
                     QStringLiteral("CreatedBy VARCHAR(100)"), QStringLiteral("UpdatedAt TEXT"),
                     QStringLiteral("UpdatedBy VARCHAR(100)")};
    return c;
}

// For tables with a plain numbered row. RecipeItems and SalesCostFIFO go without it: the first is
// keyed by its pair of IDs, the second declares no key.
QStringList withId(const QStringList& cols) {
    QStringList c{kId};
    c += cols;
    return c;
}

// Some tables name a parent that comes later in the list, as Sales does with SaleDocs. SQLite
// allows this, since it looks for the parent table when rows are written and not at CREATE TABLE.
// The literals are turned into QString as UTF-8, so the Cyrillic units in the CHECK and DEFAULT
// clauses depend on the source being saved in that encoding.
std::vector<TableDef> makeBusinessTables() {
    std::vector<TableDef> t;
    // The CHECK compares the unit text exactly, so another spelling, a capital letter or a
    // trailing space makes the insert fail. Products.BaseUnit below has no such check and takes
    // any text.
    t.push_back({"Ingredients",
                 {kId, "Name VARCHAR(200) NOT NULL UNIQUE",
                  "BaseUnit VARCHAR(10) NOT NULL CHECK(BaseUnit IN ('кг','л','шт','гр','мл'))",
                  "StockInBase REAL NOT NULL DEFAULT 0", "LastPurchasePrice REAL DEFAULT 0"},
                 {}});
    t.push_back(
        {"Products",
         {kId, "Name VARCHAR(200) NOT NULL UNIQUE", "SalePrice REAL NOT NULL",
          "Stock REAL NOT NULL DEFAULT 0", "BaseUnit VARCHAR(10) NOT NULL DEFAULT 'шт'", "PhotoPath TEXT"},
         {}});
    // The two-column key lets an ingredient appear once per product, so a second amount for the
    // same pair must be an update. Deleting a product takes its recipe with it; deleting an
    // ingredient is refused while a recipe still names it.
    t.push_back({"RecipeItems",
                 {"ProductID INTEGER NOT NULL", "IngredientID INTEGER NOT NULL", "QtyInBase REAL NOT NULL",
                  "UnitOverride VARCHAR(3)"},
                 {"PRIMARY KEY (ProductID, IngredientID)",
                  "FOREIGN KEY(ProductID) REFERENCES Products(ID) ON DELETE CASCADE",
                  "FOREIGN KEY(IngredientID) REFERENCES Ingredients(ID)"}});
    t.push_back({"Employees", {kId, "FullName VARCHAR(200) NOT NULL", "Comment VARCHAR(500)"}, {}});
    t.push_back({"Customers",
                 {kId, "Name VARCHAR(200) NOT NULL", "Phone VARCHAR(50)", "Comment VARCHAR(500)",
                  "Balance REAL NOT NULL DEFAULT 0"},
                 {}});
    t.push_back(
        {"PurchaseDocs",
         docHeader({"SupplierName VARCHAR(200)", "ReceiverName VARCHAR(200)",
                    "AutoFillReceiver INTEGER NOT NULL DEFAULT 0", "TotalAmount REAL NOT NULL DEFAULT 0"}),
         {}});
    // IngredientID may be NULL while the name snapshot may not, so a line stays readable without a
    // link to an ingredient, and renaming the ingredient later does not change what the document
    // shows. The lines are deleted with their document.
    t.push_back({"PurchaseDocItems",
                 withId({"PurchaseDocID INTEGER NOT NULL", "LineNo INTEGER NOT NULL", "IngredientID INTEGER",
                         "IngredientNameSnapshot VARCHAR(200) NOT NULL", "UnitSnapshot VARCHAR(20)",
                         "Qty REAL NOT NULL", "PricePerUnit REAL NOT NULL", "LineTotal REAL NOT NULL"}),
                 {"FOREIGN KEY(PurchaseDocID) REFERENCES PurchaseDocs(ID) ON DELETE CASCADE",
                  "FOREIGN KEY(IngredientID) REFERENCES Ingredients(ID)"}});
    // The movement rows behind a purchase document. Unlike PurchaseDocItems they have no ON DELETE
    // CASCADE: a document that they still point to cannot be deleted until they are removed or
    // their PurchaseDocID is cleared. PurchaseDocID is NULL for records made without a document.
    t.push_back({"Purchases",
                 withId({"IngredientID INTEGER NOT NULL", "Dt TEXT NOT NULL", "Volume REAL NOT NULL",
                         "Cost REAL NOT NULL", "PurchaseDocID INTEGER", "PricePerUnit REAL"}),
                 {"FOREIGN KEY(IngredientID) REFERENCES Ingredients(ID)",
                  "FOREIGN KEY(PurchaseDocID) REFERENCES PurchaseDocs(ID)"}});
    t.push_back({"ProductionDocs", docHeader({"TotalAmount REAL NOT NULL DEFAULT 0"}), {}});
    t.push_back({"ProductionDocItems",
                 withId({"ProductionDocID INTEGER NOT NULL", "LineNo INTEGER NOT NULL", "ProductID INTEGER",
                         "ProductNameSnapshot VARCHAR(200) NOT NULL", "Qty REAL NOT NULL",
                         "UnitCost REAL NOT NULL", "LineTotal REAL NOT NULL"}),
                 {"FOREIGN KEY(ProductionDocID) REFERENCES ProductionDocs(ID) ON DELETE CASCADE",
                  "FOREIGN KEY(ProductID) REFERENCES Products(ID)"}});
    // Each row is one batch with its own unit cost, from which FIFO costing takes quantity in
    // order of Dt and then ID. Qty is the quantity produced; what has been taken is not subtracted
    // here but recorded in SalesCostFIFO.
    t.push_back({"ProductionBatches",
                 withId({"ProductID INTEGER NOT NULL", "Dt TEXT NOT NULL", "Qty REAL NOT NULL",
                         "UnitCost REAL NOT NULL", "ProductionDocID INTEGER"}),
                 {"FOREIGN KEY(ProductID) REFERENCES Products(ID)",
                  "FOREIGN KEY(ProductionDocID) REFERENCES ProductionDocs(ID)"}});
    // PayType accepts just the three listed words in this exact spelling. CustomerID may be NULL,
    // and nothing in the table ties it to the pay type, so a credit sale without a customer is not
    // refused here.
    t.push_back({"Sales",
                 withId({"ProductID INTEGER NOT NULL", "Dt TEXT NOT NULL", "Qty REAL NOT NULL",
                         "SalePrice REAL NOT NULL",
                         "PayType VARCHAR(10) NOT NULL CHECK(PayType IN ('cash','credit','free'))",
                         "CustomerID INTEGER", "SaleDocID INTEGER", "Comment VARCHAR(500)"}),
                 {"FOREIGN KEY(ProductID) REFERENCES Products(ID)",
                  "FOREIGN KEY(CustomerID) REFERENCES Customers(ID)",
                  "FOREIGN KEY(SaleDocID) REFERENCES SaleDocs(ID)"}});
    t.push_back({"SaleDocs",
                 docHeader({"CustomerID INTEGER", "CustomerNameSnapshot VARCHAR(200)",
                            "PayType VARCHAR(10) NOT NULL CHECK(PayType IN ('cash','credit','free'))",
                            "TotalAmount REAL NOT NULL DEFAULT 0"}),
                 {"FOREIGN KEY(CustomerID) REFERENCES Customers(ID)"}});
    t.push_back({"SaleDocItems",
                 withId({"SaleDocID INTEGER NOT NULL", "LineNo INTEGER NOT NULL", "ProductID INTEGER",
                         "ProductNameSnapshot VARCHAR(200) NOT NULL", "Qty REAL NOT NULL",
                         "SalePrice REAL NOT NULL", "LineTotal REAL NOT NULL"}),
                 {"FOREIGN KEY(SaleDocID) REFERENCES SaleDocs(ID) ON DELETE CASCADE",
                  "FOREIGN KEY(ProductID) REFERENCES Products(ID)"}});
    // One row per piece of a sale taken from a batch. A sale of 5 that uses the last 2 of one
    // batch and 3 of the next has two rows, 2 and 3, each with the unit cost of its batch.
    // Deleting the sale removes its rows and so frees the quantity, while a batch cannot be
    // deleted as long as a row names it.
    t.push_back({"SalesCostFIFO",
                 {"SaleID INTEGER NOT NULL", "BatchID INTEGER NOT NULL", "QtyFromBatch REAL NOT NULL",
                  "BatchUnitCost REAL NOT NULL"},
                 {"FOREIGN KEY(SaleID) REFERENCES Sales(ID) ON DELETE CASCADE",
                  "FOREIGN KEY(BatchID) REFERENCES ProductionBatches(ID)"}});
    // A return goes away with its sale, but outlives its return document: deleting the document
    // sets ReturnDocID to NULL and keeps the row. The lines in ReturnDocItems, in contrast, are
    // deleted with the document. CustomerID is required here although a sale may have none.
    t.push_back({"SaleReturns",
                 withId({"SaleID INTEGER NOT NULL", "ReturnDocID INTEGER", "ProductID INTEGER NOT NULL",
                         "CustomerID INTEGER NOT NULL", "Dt TEXT NOT NULL", "Qty REAL NOT NULL",
                         "SalePrice REAL NOT NULL",
                         "ReturnMode VARCHAR(10) NOT NULL CHECK(ReturnMode IN ('writeoff','restock'))",
                         "Comment VARCHAR(500)"}),
                 {"FOREIGN KEY(SaleID) REFERENCES Sales(ID) ON DELETE CASCADE",
                  "FOREIGN KEY(ReturnDocID) REFERENCES ReturnDocs(ID) ON DELETE SET NULL",
                  "FOREIGN KEY(ProductID) REFERENCES Products(ID)",
                  "FOREIGN KEY(CustomerID) REFERENCES Customers(ID)"}});
    t.push_back({"ReturnDocs",
                 docHeader({"CustomerID INTEGER", "CustomerNameSnapshot VARCHAR(200)",
                            "ReturnMode VARCHAR(10) NOT NULL CHECK(ReturnMode IN ('writeoff','restock'))",
                            "TotalAmount REAL NOT NULL DEFAULT 0"}),
                 {"FOREIGN KEY(CustomerID) REFERENCES Customers(ID)"}});
    t.push_back({"ReturnDocItems",
                 withId({"ReturnDocID INTEGER NOT NULL", "LineNo INTEGER NOT NULL", "ProductID INTEGER",
                         "ProductNameSnapshot VARCHAR(200) NOT NULL", "Qty REAL NOT NULL",
                         "SalePrice REAL NOT NULL", "LineTotal REAL NOT NULL"}),
                 {"FOREIGN KEY(ReturnDocID) REFERENCES ReturnDocs(ID) ON DELETE CASCADE",
                  "FOREIGN KEY(ProductID) REFERENCES Products(ID)"}});
    // One document table serves both kinds of write-off. WriteOffKind tells them apart, and the
    // lines lie in WriteOffs for ingredients and in ProductWriteOffs for products.
    t.push_back(
        {"WriteOffDocs",
         docHeader({"WriteOffKind VARCHAR(20) NOT NULL CHECK(WriteOffKind IN ('ingredient','product'))"}),
         {}});
    // There is no separate line table for write-offs: these rows are movement and document line in
    // one, which is why they carry LineNo and the snapshots and are deleted with their document.
    // Those columns may be NULL, as in rows written without a document.
    t.push_back({"WriteOffs",
                 withId({"IngredientID INTEGER NOT NULL", "WriteOffDocID INTEGER", "LineNo INTEGER",
                         "IngredientNameSnapshot VARCHAR(200)", "UnitSnapshot VARCHAR(20)",
                         "Dt TEXT NOT NULL", "QtyBase REAL NOT NULL", "Reason VARCHAR(500)"}),
                 {"FOREIGN KEY(IngredientID) REFERENCES Ingredients(ID)",
                  "FOREIGN KEY(WriteOffDocID) REFERENCES WriteOffDocs(ID) ON DELETE CASCADE"}});
    t.push_back({"ProductWriteOffs",
                 withId({"ProductID INTEGER NOT NULL", "WriteOffDocID INTEGER", "LineNo INTEGER",
                         "ProductNameSnapshot VARCHAR(200)", "UnitSnapshot VARCHAR(20)", "Dt TEXT NOT NULL",
                         "Qty REAL NOT NULL", "Reason VARCHAR(500)"}),
                 {"FOREIGN KEY(ProductID) REFERENCES Products(ID)",
                  "FOREIGN KEY(WriteOffDocID) REFERENCES WriteOffDocs(ID) ON DELETE CASCADE"}});
    // As with purchases, a salary document cannot be deleted while a row here still refers to it,
    // because the key has no delete action.
    t.push_back({"Salaries",
                 withId({"EmployeeID INTEGER NOT NULL", "Dt TEXT NOT NULL", "Amount REAL NOT NULL",
                         "SalaryDocID INTEGER"}),
                 {"FOREIGN KEY(EmployeeID) REFERENCES Employees(ID)",
                  "FOREIGN KEY(SalaryDocID) REFERENCES SalaryDocs(ID)"}});
    t.push_back({"SalaryDocs",
                 docHeader({"EmployeeID INTEGER", "EmployeeNameSnapshot VARCHAR(200)",
                            "Amount REAL NOT NULL DEFAULT 0"}),
                 {"FOREIGN KEY(EmployeeID) REFERENCES Employees(ID)"}});
    t.push_back({"CustomerPayments",
                 withId({"CustomerID INTEGER NOT NULL", "Dt TEXT NOT NULL", "Amount REAL NOT NULL",
                         "PaymentDocID INTEGER"}),
                 {"FOREIGN KEY(CustomerID) REFERENCES Customers(ID)",
                  "FOREIGN KEY(PaymentDocID) REFERENCES PaymentDocs(ID)"}});
    t.push_back({"PaymentDocs",
                 docHeader({"CustomerID INTEGER", "CustomerNameSnapshot VARCHAR(200)",
                            "Amount REAL NOT NULL DEFAULT 0"}),
                 {"FOREIGN KEY(CustomerID) REFERENCES Customers(ID)"}});
    // CHECK(ID=1) on the primary key limits the table to a single row: any other ID fails the
    // check and a second 1 fails the key. The row is not created with the table, so a reader has
    // to expect none.
    t.push_back({"AdminBalance", {"ID INTEGER PRIMARY KEY CHECK(ID=1)", "Balance REAL NOT NULL"}, {}});
    t.push_back({"BackupReminder", {"ID INTEGER PRIMARY KEY CHECK(ID=1)", "LastReminder VARCHAR(20)"}, {}});
    return t;
}

// Exact, case-sensitive search through the list. An unknown name throws instead of returning null,
// so a misspelling in businessItems shows at its first call and not as a table that is silently
// never created. The reference points into the static list and may be kept.
const TableDef& tableByName(const QString& name) {
    for (const TableDef& t : businessTables())
        if (t.name == name)
            return t;
    throw DbError(QStringLiteral("Unknown table ") + name);
}

// Looks in businessIndexes alone; a name from extraIndexes is unknown here and throws.
const IndexDef& indexByName(const QString& name) {
    for (const IndexDef& i : businessIndexes())
        if (i.name == name)
            return i;
    throw DbError(QStringLiteral("Unknown index ") + name);
}
} // namespace

const std::vector<TableDef>& businessTables() {
    static const std::vector<TableDef> t = makeBusinessTables();
    return t;
}

// Document tables are indexed by date for lists over a period, and line tables by their document,
// which also serves the cascade when a document is deleted: SQLite then has to find the lines by
// that column.
const std::vector<IndexDef>& businessIndexes() {
    static const std::vector<IndexDef> i = {
        {"idx_PurchaseDocs_DocDate", "PurchaseDocs", "DocDate"},
        {"idx_PurchaseDocItems_DocID", "PurchaseDocItems", "PurchaseDocID"},
        {"idx_ProductionDocs_DocDate", "ProductionDocs", "DocDate"},
        {"idx_ProductionDocItems_DocID", "ProductionDocItems", "ProductionDocID"},
        {"idx_SaleDocs_DocDate", "SaleDocs", "DocDate"},
        {"idx_SaleDocItems_DocID", "SaleDocItems", "SaleDocID"},
        {"idx_ReturnDocs_DocDate", "ReturnDocs", "DocDate"},
        {"idx_ReturnDocItems_DocID", "ReturnDocItems", "ReturnDocID"},
        {"idx_WriteOffDocs_DocDate", "WriteOffDocs", "DocDate"},
        {"idx_SalaryDocs_DocDate", "SalaryDocs", "DocDate"},
        {"idx_PaymentDocs_DocDate", "PaymentDocs", "DocDate"},
    };
    return i;
}

// These are not part of businessItems and have to be created separately. Many of them name columns
// from columnMigrations, such as Sales.SaleDocID, so in an older database the columns must be
// added first or CREATE INDEX fails. An expression index serves a query just when the query spells
// the same expression: strftime('%Y-%m', Dt), which turns 2024-03-15 into 2024-03, must appear
// there in that form.
const std::vector<IndexDef>& extraIndexes() {
    // The employees' paid totals sum Salaries by employee, in all and in the current month: this index
    // answers the first without the table and finds the month's rows of the second directly.
    static const std::vector<IndexDef> i = {
        {"idx_Salaries_EmployeeMonth", "Salaries", "EmployeeID, strftime('%Y-%m', Dt), Amount"},
        // FIFO costing sums what each sale and each batch already gave, once per row it looks at, and walks
        // a product's sales and batches oldest first: without these every step scans the whole table.
        {"idx_SalesCostFIFO_SaleQty", "SalesCostFIFO", "SaleID, QtyFromBatch"},
        {"idx_SalesCostFIFO_BatchQty", "SalesCostFIFO", "BatchID, QtyFromBatch"},
        {"idx_Sales_ProductDt", "Sales", "ProductID, Dt"},
        {"idx_ProductionBatches_ProductDt", "ProductionBatches", "ProductID, Dt"},
        // Reallocation reads every sale of a product with its quantity: with Qty in the index the rows
        // themselves are not read.
        {"idx_Sales_ProductDtQty", "Sales", "ProductID, Dt, Qty"},
        // A correction finds the movement rows of its document, and every delete of a parent row looks for
        // children through the foreign keys; without these each is a scan of years of movements.
        {"idx_Purchases_DocID", "Purchases", "PurchaseDocID"},
        {"idx_ProductionBatches_DocID", "ProductionBatches", "ProductionDocID"},
        {"idx_Sales_DocID", "Sales", "SaleDocID"},
        // Returnable quantities sum the returns of each sale row.
        {"idx_SaleReturns_SaleQty", "SaleReturns", "SaleID, Qty"},
        {"idx_SaleReturns_DocID", "SaleReturns", "ReturnDocID"},
        {"idx_WriteOffs_DocID", "WriteOffs", "WriteOffDocID"},
        {"idx_ProductWriteOffs_DocID", "ProductWriteOffs", "WriteOffDocID"},
        {"idx_Salaries_DocID", "Salaries", "SalaryDocID"},
        {"idx_CustomerPayments_DocID", "CustomerPayments", "PaymentDocID"},
        // The history lists the older per-line records (no document ID) of one month: without the date
        // beside the document ID every month reads all of them.
        {"idx_Sales_DocDt", "Sales", "SaleDocID, Dt"},
        {"idx_Purchases_DocDt", "Purchases", "PurchaseDocID, Dt"},
        {"idx_ProductionBatches_DocDt", "ProductionBatches", "ProductionDocID, Dt"},
        {"idx_WriteOffs_DocDt", "WriteOffs", "WriteOffDocID, Dt"},
        {"idx_ProductWriteOffs_DocDt", "ProductWriteOffs", "WriteOffDocID, Dt"},
        {"idx_Salaries_DocDt", "Salaries", "SalaryDocID, Dt"},
        {"idx_CustomerPayments_DocDt", "CustomerPayments", "PaymentDocID, Dt"},
        {"idx_SaleReturns_DocDt", "SaleReturns", "ReturnDocID, Dt"},
        // The period report sums the rows of a date range in each movement table: with the date first and
        // the summed columns beside it, a range is read from the index alone instead of the whole table.
        {"idx_Sales_DtPayQtyPrice", "Sales", "Dt, PayType, Qty, SalePrice"},
        {"idx_Purchases_DtIngredientCost", "Purchases", "Dt, IngredientID, Cost"},
        {"idx_Salaries_DtEmployeeAmount", "Salaries", "Dt, EmployeeID, Amount"},
        {"idx_CustomerPayments_DtAmount", "CustomerPayments", "Dt, Amount"},
        // A purchase correction sets each touched ingredient's price from its latest purchase row (latest
        // date, then the higher ID): the ingredient's rows in date order, the rowid breaking ties, so the
        // row is found at the end of the index without reading or sorting the table.
        {"idx_Purchases_IngredientDt", "Purchases", "IngredientID, Dt"},
    };
    return i;
}

// The list is written by hand, not derived from businessTables: a new business table or index has
// to be entered here as well, or a caller that walks this list will not see it. An index must
// stand after its table, since CREATE INDEX needs the table to exist.
const std::vector<SchemaItem>& businessItems() {
    static const std::vector<SchemaItem> items = [] {
        std::vector<SchemaItem> v;
        // Both helpers set one pointer and leave the other null, so whoever walks the list can
        // tell a table from an index by which of the two is set. The commas in the calls below are
        // comma operators, which run from left to right, so the entries keep the written order.
        auto T = [&](const char* n) { v.push_back({&tableByName(QString::fromLatin1(n)), nullptr}); };
        auto I = [&](const char* n) { v.push_back({nullptr, &indexByName(QString::fromLatin1(n))}); };
        T("Ingredients"), T("Products"), T("RecipeItems"), T("Employees"), T("Customers"), T("PurchaseDocs"),
            T("PurchaseDocItems"), I("idx_PurchaseDocs_DocDate"), I("idx_PurchaseDocItems_DocID");
        T("Purchases"), T("ProductionDocs"), T("ProductionDocItems"), I("idx_ProductionDocs_DocDate"),
            I("idx_ProductionDocItems_DocID");
        T("ProductionBatches"), T("Sales"), T("SaleDocs"), T("SaleDocItems"), I("idx_SaleDocs_DocDate"),
            I("idx_SaleDocItems_DocID");
        T("SalesCostFIFO"), T("SaleReturns"), T("ReturnDocs"), T("ReturnDocItems"),
            I("idx_ReturnDocs_DocDate"), I("idx_ReturnDocItems_DocID");
        T("WriteOffDocs"), I("idx_WriteOffDocs_DocDate"), T("WriteOffs"), T("ProductWriteOffs");
        T("Salaries"), T("SalaryDocs"), I("idx_SalaryDocs_DocDate"), T("CustomerPayments"), T("PaymentDocs"),
            I("idx_PaymentDocs_DocDate");
        T("AdminBalance"), T("BackupReminder");
        return v;
    }();
    return items;
}

// Roles stands before the tables that refer to it. Deleting a role removes its permissions, but is
// refused while a user still has it. The key over RoleID and Permission keeps a permission from
// being granted twice to one role. AuthSettings spells out NOT NULL on its key because SQLite
// otherwise accepts NULL in a primary key that is not an integer one.
const std::vector<TableDef>& authTables() {
    static const std::vector<TableDef> t = {
        {"Roles",
         {kId, "Code VARCHAR(50) NOT NULL UNIQUE", "Name VARCHAR(100) NOT NULL",
          "IsSystem INTEGER NOT NULL DEFAULT 0"},
         {}},
        {"RolePermissions",
         {"RoleID INTEGER NOT NULL", "Permission VARCHAR(100) NOT NULL"},
         {"PRIMARY KEY(RoleID, Permission)", "FOREIGN KEY(RoleID) REFERENCES Roles(ID) ON DELETE CASCADE"}},
        {"Users",
         {kId, "Login VARCHAR(100) NOT NULL UNIQUE", "DisplayName VARCHAR(200) NOT NULL",
          "PasswordHash VARCHAR(128) NOT NULL", "PasswordSalt VARCHAR(128) NOT NULL",
          "HashVersion INTEGER NOT NULL DEFAULT 1", "RoleID INTEGER NOT NULL",
          "IsActive INTEGER NOT NULL DEFAULT 1", "ForcePasswordChange INTEGER NOT NULL DEFAULT 0",
          "CreatedAt TEXT NOT NULL", "UpdatedAt TEXT", "LastLoginAt TEXT", "LastFailedLoginAt TEXT",
          "FailedLoginCount INTEGER NOT NULL DEFAULT 0", "PasswordChangedAt TEXT", "PasswordResetAt TEXT"},
         {"FOREIGN KEY(RoleID) REFERENCES Roles(ID)"}},
        {"AuthSettings", {"Key VARCHAR(100) NOT NULL PRIMARY KEY", "Value VARCHAR(200) NOT NULL"}, {}},
    };
    return t;
}

// UserID is a plain number without a foreign key, and login and role code are stored as text
// beside it, so an entry neither blocks the deletion of a user nor loses the name afterwards. The
// last value switches off the closing semicolon.
const TableDef& actionLogTableDef() {
    static const TableDef t{"ActionLog",
                            {kId, "UserID INTEGER", "Login VARCHAR(100)", "RoleCode VARCHAR(50)",
                             "ActionType VARCHAR(50) NOT NULL", "Section VARCHAR(100) NOT NULL",
                             "EntityName VARCHAR(200)", "EntityID INTEGER", "Details TEXT", "OldValue TEXT",
                             "NewValue TEXT", "CreatedAt TEXT NOT NULL"},
                            {},
                            false};
    return t;
}

// Each entry switches off the semicolon, like the table they belong to. An entry that leaves the
// flag out would get one by default.
const std::vector<IndexDef>& actionLogIndexDefs() {
    static const std::vector<IndexDef> i = {
        {"idx_ActionLog_CreatedAt", "ActionLog", "CreatedAt", false},
        {"idx_ActionLog_Login", "ActionLog", "Login", false},
        {"idx_ActionLog_Section", "ActionLog", "Section", false},
        {"idx_ActionLog_ActionType", "ActionLog", "ActionType", false},
    };
    return i;
}

// Leaves the flag at its default, so this statement ends with a semicolon, unlike that of the
// action log. Context, login and module may be NULL, which lets an error be recorded before anyone
// has logged in.
const TableDef& errorLogTableDef() {
    static const TableDef t{"ErrorLog",
                            {kId, "CreatedAt TEXT NOT NULL", "ErrorClass VARCHAR(120) NOT NULL",
                             "ErrorMessage TEXT NOT NULL", "Context TEXT", "UserLogin VARCHAR(120)",
                             "AppModule VARCHAR(260)"},
                            {}};
    return t;
}

QString actionLogTable() {
    return actionLogTableDef().createStatement();
}

// One statement per entry, in the order of the definitions. They have no semicolon, so they must
// be run one by one or joined with a separator.
QStringList actionLogIndexes() {
    QStringList l;
    for (const IndexDef& i : actionLogIndexDefs())
        l << i.createStatement();
    return l;
}

QString errorLogTable() {
    return errorLogTableDef().createStatement();
}

// ALTER TABLE ADD COLUMN has no IF NOT EXISTS form and fails on a column that is already there;
// table and column are named beside the statement so that columnExists can be asked first. A NOT
// NULL column needs a default for the rows already stored, hence the one on BaseUnit. SQLite
// appends the new column at the end: SaleDocID stands before Comment in a new Sales table but last
// in an altered one, so rows should be read and inserted by column name.
const std::vector<ColumnMigration>& columnMigrations() {
    static const std::vector<ColumnMigration> m = {
        {"Products", "BaseUnit",
         "ALTER TABLE Products ADD COLUMN BaseUnit VARCHAR(10) NOT NULL DEFAULT 'шт';"},
        {"RecipeItems", "UnitOverride", "ALTER TABLE RecipeItems ADD COLUMN UnitOverride VARCHAR(3);"},
        {"Purchases", "PurchaseDocID", "ALTER TABLE Purchases ADD COLUMN PurchaseDocID INTEGER;"},
        {"Sales", "SaleDocID", "ALTER TABLE Sales ADD COLUMN SaleDocID INTEGER;"},
        {"ProductionBatches", "ProductionDocID",
         "ALTER TABLE ProductionBatches ADD COLUMN ProductionDocID INTEGER;"},
        {"Salaries", "SalaryDocID", "ALTER TABLE Salaries ADD COLUMN SalaryDocID INTEGER;"},
        {"CustomerPayments", "PaymentDocID", "ALTER TABLE CustomerPayments ADD COLUMN PaymentDocID INTEGER;"},
        {"SaleReturns", "ReturnDocID", "ALTER TABLE SaleReturns ADD COLUMN ReturnDocID INTEGER;"},
        {"WriteOffs", "WriteOffDocID", "ALTER TABLE WriteOffs ADD COLUMN WriteOffDocID INTEGER;"},
        {"WriteOffs", "LineNo", "ALTER TABLE WriteOffs ADD COLUMN LineNo INTEGER;"},
        {"WriteOffs", "IngredientNameSnapshot",
         "ALTER TABLE WriteOffs ADD COLUMN IngredientNameSnapshot VARCHAR(200);"},
        {"WriteOffs", "UnitSnapshot", "ALTER TABLE WriteOffs ADD COLUMN UnitSnapshot VARCHAR(20);"},
        {"ProductWriteOffs", "WriteOffDocID",
         "ALTER TABLE ProductWriteOffs ADD COLUMN WriteOffDocID INTEGER;"},
        {"ProductWriteOffs", "LineNo", "ALTER TABLE ProductWriteOffs ADD COLUMN LineNo INTEGER;"},
        {"ProductWriteOffs", "ProductNameSnapshot",
         "ALTER TABLE ProductWriteOffs ADD COLUMN ProductNameSnapshot VARCHAR(200);"},
        {"ProductWriteOffs", "UnitSnapshot",
         "ALTER TABLE ProductWriteOffs ADD COLUMN UnitSnapshot VARCHAR(20);"},
    };
    return m;
}

bool columnExists(db::Connection& conn, const QString& table, const QString& column) {
    db::Statement st(conn, QStringLiteral("PRAGMA table_info(%1)").arg(table));
    const int nameCol = st.columnIndex(QStringLiteral("name"));
    while (st.next())
        if (st.getText(nameCol).compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace Schema

/*
 * Gives the catalog datasets their SQL, field rules and event handlers, and writes their audit
 * rows. ConfigureCatalogDatasets has to run before OpenCatalogDatasets, because the queries and
 * the handlers that bind parameters and refill costs are set there. An edit passes through the
 * text handlers, then a before-post handler that fills gaps or refuses the row, then an after-post
 * handler that logs it. Audit texts wait in two hashes between those last two steps. Product costs
 * sit in a shared cache refilled before products are read, and recipe lines are reopened when the
 * current product changes.
 */
#include "data/uDM.h"

#include "access/uActionLog.h"
#include "catalog/CatalogLists.h"
#include "catalog/ProductCatalog.h"
#include "common/AppMessages.h"
#include "data/CatalogRules.h"
#include "data/Units.h"
#include "documents/DocShared.h"

// Catalog datasets of the data module, their field rules and the catalog audit.

namespace {
// Text made only of spaces counts as blank too, not just NULL.
bool isBlank(const QVariant& v) {
    return v.isNull() || v.toString().trimmed().isEmpty();
}

// Gives 0 when the dataset has no ID column or the row has no ID yet. The audit logs that 0 as it
// is, and ProductCostByProductID answers it with a zero cost.
qint64 idOf(const Dataset& ds) {
    if (!ds.hasField(QStringLiteral("ID")))
        return 0;
    const QVariant v = ds.fieldValue(QStringLiteral("ID"));
    return v.isNull() ? 0 : v.toLongLong();
}
} // namespace

// Finds the name by the address of the object, so it works only for the members listed here;
// another dataset gives an empty string. The name is the key of the audit hashes and goes into the
// action log, so a new audited dataset needs an entry in this table.
QString TDataModule1::DatasetName(const Dataset& ds) const {
    const std::pair<const Dataset*, const char*> names[] = {
        {&qryIngredients, "qryIngredients"},    {&qryProducts, "qryProducts"},
        {&qryRecipeItems, "qryRecipeItems"},    {&qryCustomers, "qryCustomers"},
        {&qryEmployees, "qryEmployees"},        {&qryPurchases, "qryPurchases"},
        {&qrySalaries, "qrySalaries"},          {&qryAdminBalance, "qryAdminBalance"},
        {&qryCustomersDebt, "qryCustomersDebt"}};
    for (const auto& [p, n] : names)
        if (p == &ds)
            return QString::fromLatin1(n);
    return {};
}

// Runs at every opening of a database. Update tables, SQL, flags and error texts are simply set
// again, while added fields and event handlers accumulate and are therefore guarded by
// FCatalogConfigured.
void TDataModule1::ConfigureCatalogDatasets() {
    using namespace std::placeholders;
    // The text conventions (trailing blanks, empty text as NULL) live in the connection wrapper itself.
    qryRecipeItems.setUpdateTable(QStringLiteral("RecipeItems"), QStringLiteral("ProductID;IngredientID"));
    qryIngredients.setUpdateTable(QStringLiteral("Ingredients"), QStringLiteral("ID"), true);
    qryProducts.setUpdateTable(QStringLiteral("Products"), QStringLiteral("ID"), true);
    qryCustomers.setUpdateTable(QStringLiteral("Customers"), QStringLiteral("ID"), true);
    qryEmployees.setUpdateTable(QStringLiteral("Employees"), QStringLiteral("ID"), true);

    // ID settles the order of ingredients whose names compare equal, so the list does not shuffle
    // between readings.
    qryIngredients.setSql(QStringLiteral("select * from Ingredients order by ") +
                          FirstLetterLowerSql(QStringLiteral("Name")) + QStringLiteral(", ID"));
    qryProducts.setSql(
        QStringLiteral("select p.ID, p.Name, p.SalePrice, p.Stock, p.BaseUnit, p.PhotoPath from "
                       "Products p"));
    // The left join keeps a recipe line visible even when its ingredient row is absent; the name
    // and the unit are then NULL. :ID is bound by the onBeforeOpen handler below.
    qryRecipeItems.setSql(QStringLiteral("select ri.ProductID, ri.IngredientID, ri.QtyInBase, "
                                         "ri.UnitOverride,       i.Name as IngredientName, "
                                         "i.BaseUnit  from RecipeItems ri  left join Ingredients i on i.ID = "
                                         "ri.IngredientID where ri.ProductID = "
                                         ":ID"));
    qryCustomers.setSql(QStringLiteral("select * from Customers"));
    qryEmployees.setSql(EmployeesSelectSql());
    qryPurchases.setSql(QStringLiteral("select * from Purchases"));
    qrySalaries.setSql(QStringLiteral("select * from Salaries"));
    qryAdminBalance.setSql(QStringLiteral("select Balance from AdminBalance where ID = 1"));
    // With no customers SUM gives NULL, so Debt is then NULL and not 0. Rounding removes binary
    // fractions: 0.1 + 0.2 shows as 0.3.
    qryCustomersDebt.setSql(QStringLiteral("select round(SUM(Balance), 2) as Debt from Customers"));

    // Read before the flag is set, because the same answer is needed again further down, where the
    // handlers are attached.
    const bool firstTime = !FCatalogConfigured;
    if (firstTime) {
        FCatalogConfigured = true;
        qryProducts.addCalculatedField(QStringLiteral("CalcCost"), Dataset::FieldType::Float);
        qryRecipeItems.addLookupField(QStringLiteral("NameLookup"), QStringLiteral("IngredientID"),
                                      &qryIngredients, QStringLiteral("ID"), QStringLiteral("Name"));
    }
    // These values belong to Ingredients, not to RecipeItems, so saving a recipe line must not try
    // to write them. The handlers below still assign BaseUnit in the row, for display and unit
    // conversion.
    for (const char* f : {"IngredientName", "NameLookup", "BaseUnit"})
        qryRecipeItems.setFieldFlags(QString::fromLatin1(f), Dataset::NoWrite);
    qryRecipeItems.setFieldType(QStringLiteral("QtyInBase"), Dataset::FieldType::Float);
    qryRecipeItems.setFieldType(QStringLiteral("IngredientID"), Dataset::FieldType::Integer);
    qryRecipeItems.setFieldType(QStringLiteral("ProductID"), Dataset::FieldType::Integer);
    for (Dataset* ds : {&qryIngredients, &qryProducts, &qryCustomers, &qryEmployees})
        ds->setFieldFlags(QStringLiteral("ID"), Dataset::ReadOnly);
    for (const char* f : {"PaidTotal", "PaidMonth"})
        qryEmployees.setFieldFlags(QString::fromLatin1(f), Dataset::ReadOnly | Dataset::NoWrite);
    // The database's refusals reach the user as sentences; SQLite's own words go to the error log.
    for (Dataset* ds : {&qryIngredients, &qryProducts, &qryCustomers, &qryEmployees, &qryRecipeItems})
        ds->setWriteErrorText([](const Dataset& d, Dataset::WriteKind kind, const DbError& e) {
            return CatalogWriteRefusal(d.updateTable(), kind == Dataset::WriteKind::Delete, e.sqliteCode(),
                                       e.sqliteText());
        });

    // Events hold every handler added, so they are attached once, not at every reopening.
    if (!firstTime)
        return;
    qryIngredients.onNewRecord.add([this](Dataset& ds) { qryIngredientsNewRecord(ds); });
    qryIngredients.onBeforePost.add([this](Dataset& ds) { qryIngredientsBeforePost(ds); });
    qryProducts.onNewRecord.add([this](Dataset& ds) { qryProductsNewRecord(ds); });
    qryProducts.onBeforePost.add([this](Dataset& ds) { qryProductsBeforePost(ds); });
    qryProducts.onCalcFields.add([this](Dataset& ds) { qryProductsCalcFields(ds); });
    // The cost column is current whenever the products are read: at every opening and every refresh,
    // the one that documents run after their save included.
    qryProducts.onBeforeOpen.add([this](Dataset&) { RebuildProductCostCache(); });
    qryProducts.onBeforeRefresh.add([this](Dataset&) { RebuildProductCostCache(); });
    // Reread ingredients may carry new prices (a purchase saved, corrected or removed).
    qryIngredients.onAfterRefresh.add([this](Dataset&) {
        // A product being edited is left alone so that its unsaved values are not reread over.
        // Once it is posted, AnyMasterAfterPost refreshes the products and the costs are rebuilt
        // then.
        if (qryProducts.isOpen() && !qryProducts.isEditing())
            qryProducts.refresh();
    });
    // The recipe lines follow the current product.
    qryProducts.onAfterScroll.add([this](Dataset&) {
        // Compares the bound product with the current one, so a scroll event that stays on the
        // same product does not reread the lines. Closed recipe lines stay closed. Closing and
        // opening is what binds the new :ID, through onBeforeOpen.
        if (qryRecipeItems.isOpen() && qryRecipeItems.param(QStringLiteral(":ID")) != CurrentProductID()) {
            qryRecipeItems.close();
            qryRecipeItems.open();
        }
    });
    qryCustomers.onNewRecord.add([this](Dataset& ds) { qryCustomersNewRecord(ds); });
    qryCustomers.onBeforePost.add([this](Dataset& ds) { qryCustomersBeforePost(ds); });
    qryEmployees.onBeforePost.add([this](Dataset& ds) { qryEmployeesBeforePost(ds); });
    qryEmployees.onBeforeOpen.add([](Dataset& ds) { BindEmployeesMonth(ds); });

    qryRecipeItems.onBeforeOpen.add(
        [this](Dataset& ds) { ds.setParam(QStringLiteral(":ID"), CurrentProductID()); });
    qryRecipeItems.onBeforeInsert.add([this](Dataset& ds) { qryRecipeItemsBeforeInsert(ds); });
    qryRecipeItems.onBeforePost.add([this](Dataset& ds) { qryRecipeItemsBeforePost(ds); });
    qryRecipeItems.onAfterPost.add([this](Dataset& ds) { qryRecipeItemsAfterPost(ds); });
    qryRecipeItems.setSetTextHandler(
        QStringLiteral("IngredientID"),
        std::bind(&TDataModule1::qryRecipeItemsIngredientIDSetText, this, _1, _2, _3));
    // Both name fields share one handler: typing into either one looks up the ingredient and fills
    // IngredientID.
    for (const char* f : {"IngredientName", "NameLookup"})
        qryRecipeItems.setSetTextHandler(
            QString::fromLatin1(f),
            std::bind(&TDataModule1::qryRecipeItemsIngredientNameSetText, this, _1, _2, _3));
    qryRecipeItems.setSetTextHandler(
        QStringLiteral("UnitOverride"),
        std::bind(&TDataModule1::qryRecipeItemsUnitOverrideSetText, this, _1, _2, _3));
    qryRecipeItems.setGetTextHandler(QStringLiteral("QtyInBase"),
                                     std::bind(&TDataModule1::qryRecipeItemsQtyInBaseGetText, this, _1, _2));
    qryRecipeItems.setSetTextHandler(
        QStringLiteral("QtyInBase"),
        std::bind(&TDataModule1::qryRecipeItemsQtyInBaseSetText, this, _1, _2, _3));

    for (Dataset* ds : {&qryIngredients, &qryProducts, &qryCustomers, &qryEmployees}) {
        ds->onAfterPost.add([this](Dataset& d) { AnyMasterAfterPost(d); });
        ds->onBeforeDelete.add([this](Dataset& d) { AnyMasterBeforeDelete(d); });
    }
    // Recipe lines share only the delete entry. Their saves are logged by qryRecipeItemsAfterPost,
    // which records the product and ingredient IDs, since the line has no ID column of its own.
    qryRecipeItems.onBeforeDelete.add([this](Dataset& d) { AnyMasterBeforeDelete(d); });
}

void TDataModule1::OpenCatalogDatasets() {
    // Ingredients come first because product costs and the name lookup of the recipe lines depend
    // on them.
    qryIngredients.open();
    RebuildProductCostCache();
    qryProducts.open();
    qryEmployees.open();
    qrySalaries.open();
    qryCustomers.open();
    if (qryRecipeItems.isOpen())
        qryRecipeItems.close(); // the products window opens it
    qryPurchases.open();
    qryAdminBalance.open();
    qryCustomersDebt.open();
}

void TDataModule1::CloseCatalogDatasets() {
    // The reverse of the opening order, so recipe lines close before the products and ingredients
    // they read from. Closed datasets are skipped, which lets the destructor and OpenDatabase call
    // this in any state.
    for (Dataset* ds : {&qryCustomersDebt, &qryAdminBalance, &qryPurchases, &qryRecipeItems, &qryCustomers,
                        &qrySalaries, &qryEmployees, &qryProducts, &qryIngredients})
        if (ds->isOpen())
            ds->close();
}

void TDataModule1::RebuildProductCostCache() {
    // Cleared before the connection check, so without an open database no costs of the previous
    // one remain.
    FProductCostCache.clear();
    if (!FDConnection1.isOpen())
        return;
    // Sums quantity times last purchase price per product: 0.5 kg at 80 plus 2 pieces at 10 gives
    // 60. A missing ingredient or price counts as 0 and does not turn the sum into NULL. Products
    // without recipe lines get no entry.
    db::Statement st(
        FDConnection1,
        QStringLiteral("select ri.ProductID, CAST(sum(ri.QtyInBase * ifnull(i.LastPurchasePrice, 0)) "
                       "AS REAL) as CalcCost from RecipeItems ri left join Ingredients i on i.ID = "
                       "ri.IngredientID group by ri.ProductID"));
    while (st.next())
        FProductCostCache.insert(st.getInt(0), st.getDouble(1));
}

double TDataModule1::ProductCostByProductID(qint64 productId) const {
    // New rows have no positive ID yet and cost 0, as does a product with no recipe in the cache.
    if (productId <= 0)
        return 0;
    return FProductCostCache.value(productId, 0.0);
}

// --- audit --------------------------------------------------------------------------------------

void TDataModule1::CaptureAuditValues(Dataset& ds) {
    // Called last in the before-post handlers, so the new text already contains the defaults and
    // corrected units, while the old values can still be read. If the write then fails, the pair
    // stays in the hashes until the next capture for the same dataset replaces it.
    const QString name = DatasetName(ds);
    // A field name the dataset lacks is passed on as a null value instead of being read.
    FAuditOldValues.insert(name, CatalogAuditText(name, [&](const QString& f) {
                               return ds.hasField(f) ? ds.oldValue(f) : QVariant();
                           }));
    FAuditNewValues.insert(name, CatalogAuditText(name, [&](const QString& f) {
                               return ds.hasField(f) ? ds.fieldValue(f) : QVariant();
                           }));
}

void TDataModule1::AnyMasterAfterPost(Dataset& ds) {
    // Everything the "save" row needs is read now: the refresh below may lose the posted row (a filter
    // hides it and the cursor falls back to a neighbour) or fail after the record is already written.
    const QString name = DatasetName(ds);
    const qint64 id = idOf(ds);
    // Taking removes the entry, so a later save cannot be logged with the texts of this one.
    const QString oldText = FAuditOldValues.take(name);
    const QString newText = FAuditNewValues.take(name);
    const auto logSave = [&] {
        LogAction(&FDConnection1, QStringLiteral("save"), QStringLiteral("dataset"), name, id, QString(),
                  oldText, newText);
    };
    try {
        if (&ds == &qryIngredients) {
            // Product costs follow the new prices.
            if (qryProducts.isOpen()) {
                // Reopening, unlike a plain refresh of the ingredients, runs onBeforeOpen and so
                // rebuilds the cost cache with the new price. endUpdate must match beginUpdate on
                // both paths, otherwise a failed reopening would leave the products in the update
                // state.
                qryProducts.beginUpdate();
                try {
                    qryProducts.close();
                    qryProducts.open();
                } catch (...) {
                    qryProducts.endUpdate();
                    throw;
                }
                qryProducts.endUpdate();
            }
        } else {
            ds.refresh();
        }
    } catch (...) {
        logSave(); // the record is saved whatever became of the refresh
        throw;
    }
    logSave();
}

void TDataModule1::AnyMasterBeforeDelete(Dataset& ds) {
    // Written before the row goes, while its ID can still be read. The entry therefore records an
    // attempt and does not prove that the deletion succeeded.
    LogAction(&FDConnection1, QStringLiteral("delete_attempt"), QStringLiteral("dataset"), DatasetName(ds),
              idOf(ds));
}

// --- ingredients, products, customers, employees --------------------------------------------------

void TDataModule1::qryIngredientsNewRecord(Dataset& ds) {
    ds.setFieldValue(QStringLiteral("BaseUnit"), QStringLiteral("кг"));
    ds.setFieldValue(QStringLiteral("StockInBase"), 0.0);
    ds.setFieldValue(QStringLiteral("LastPurchasePrice"), 0.0);
}

void TDataModule1::qryIngredientsBeforePost(Dataset& ds) {
    // The unit is checked in its normalized form, and that form is what gets stored below, so
    // different spellings of one unit end up the same in the table.
    const QString unit = NormalizeUnit(ds.fieldString(QStringLiteral("BaseUnit")));
    if (!IsBaseUnit(unit))
        throw AppError(QStringLiteral("Неверная базовая единица. Используйте: кг, л, шт, гр, мл."));
    // Stock, prices, movements and recipe lines hold quantities in the saved unit: changing it would
    // silently turn 25 кг into 25 гр.
    if (ds.state() == Dataset::State::Edit) {
        // Both sides are normalized, so a mere change of spelling is not treated as a change of
        // unit. New rows skip this check, as nothing has been recorded in their unit yet.
        const QString before = NormalizeUnit(ds.oldValue(QStringLiteral("BaseUnit")).toString());
        if (before != unit) {
            // An empty text means the change is allowed; otherwise it is the message shown to the
            // user.
            const QString refusal =
                IngredientUnitChangeRefusal(FDConnection1, ds.fieldValue(QStringLiteral("ID")).toLongLong());
            if (!refusal.isEmpty()) {
                // The row stays in edit with the rest of what was typed, showing the unit it keeps.
                ds.setFieldValue(QStringLiteral("BaseUnit"), ds.oldValue(QStringLiteral("BaseUnit")));
                throw AppError(refusal);
            }
        }
    }
    ds.setFieldValue(QStringLiteral("BaseUnit"), unit);
    for (const char* f : {"StockInBase", "LastPurchasePrice"})
        if (ds.isNull(QString::fromLatin1(f)))
            ds.setFieldValue(QString::fromLatin1(f), 0.0);
    // Must stay after the corrections above, or the audit would show values that differ from the
    // saved ones.
    CaptureAuditValues(ds);
}

void TDataModule1::qryProductsNewRecord(Dataset& ds) {
    ds.setFieldValue(QStringLiteral("SalePrice"), 0.0);
    ds.setFieldValue(QStringLiteral("Stock"), 0.0);
    ds.setFieldValue(QStringLiteral("BaseUnit"), QStringLiteral("шт"));
}

void TDataModule1::qryProductsBeforePost(Dataset& ds) {
    for (const char* f : {"SalePrice", "Stock"})
        if (ds.isNull(QString::fromLatin1(f)))
            ds.setFieldValue(QString::fromLatin1(f), 0.0);
    // Only a blank unit is replaced here; unlike ingredients, a product's unit is not checked
    // against the list of base units.
    if (isBlank(ds.fieldValue(QStringLiteral("BaseUnit"))))
        ds.setFieldValue(QStringLiteral("BaseUnit"), QStringLiteral("шт"));
    CaptureAuditValues(ds);
}

void TDataModule1::qryProductsCalcFields(Dataset& ds) {
    // Runs for product rows as they are calculated, so it reads the cache and not the database.
    // The cache must be filled before the rows are read, which onBeforeOpen and onBeforeRefresh
    // take care of.
    ds.setFieldValue(QStringLiteral("CalcCost"), ProductCostByProductID(idOf(ds)));
}

void TDataModule1::qryCustomersNewRecord(Dataset& ds) {
    ds.setFieldValue(QStringLiteral("Balance"), 0.0);
}

void TDataModule1::qryCustomersBeforePost(Dataset& ds) {
    // An emptied balance is saved as 0, and the user is told because this changes an amount of
    // money.
    if (ds.isNull(QStringLiteral("Balance"))) {
        ShowInfo(QStringLiteral("Баланс пользователя обнулён"));
        ds.setFieldValue(QStringLiteral("Balance"), 0.0);
    }
    CaptureAuditValues(ds);
}

void TDataModule1::qryEmployeesBeforePost(Dataset& ds) {
    CaptureAuditValues(ds);
}

// --- recipe lines ---------------------------------------------------------------------------------

QVariant TDataModule1::CurrentProductID() const {
    // Null when products are closed or have no current row; callers pass it on as the product of
    // the recipe lines.
    if (!qryProducts.isOpen() || qryProducts.recNo() < 0)
        return {};
    return qryProducts.fieldValue(QStringLiteral("ID"));
}

int TDataModule1::IngredientRowByName(const QString& name) const {
    if (!qryIngredients.isOpen() || !qryIngredients.hasField(QStringLiteral("Name")))
        return -1;
    // The last argument makes the search ignore letter case. The result is a row index for
    // valueAt, not an ingredient ID.
    return qryIngredients.findRow(QStringLiteral("Name"), name, true);
}

int TDataModule1::IngredientRowByID(const QVariant& id) const {
    // The null check matters because a null converted to a number would become a search for ID 0.
    if (id.isNull() || !qryIngredients.isOpen() || !qryIngredients.hasField(QStringLiteral("ID")))
        return -1;
    return qryIngredients.findRow(QStringLiteral("ID"), id.toLongLong());
}

void TDataModule1::qryRecipeItemsBeforeInsert(Dataset&) {
    // A product still being typed has to be saved first, since the recipe line stores its ID. If
    // that post is refused, its error also stops the insert.
    if (qryProducts.isEditing())
        qryProducts.post();
    if (qryProducts.isEmpty())
        throw AppError(QStringLiteral("Сначала создайте продукт, затем добавляйте рецепт."));
}

void TDataModule1::qryRecipeItemsIngredientNameSetText(Dataset& ds, const QString& field,
                                                       const QString& text) {
    // A known name sets the ID and the unit together, so a quantity typed next is read in the
    // right unit. Unknown or empty text is only kept in the field, and qryRecipeItemsBeforePost
    // decides about it later.
    const int row = text.isEmpty() ? -1 : IngredientRowByName(text);
    if (row < 0) {
        ds.setFieldValue(field, text);
        return;
    }
    ds.setFieldValue(QStringLiteral("IngredientID"),
                     qryIngredients.valueAt(row, qryIngredients.fieldIndex(QStringLiteral("ID"))));
    ds.setFieldValue(QStringLiteral("BaseUnit"),
                     qryIngredients.valueAt(row, qryIngredients.fieldIndex(QStringLiteral("BaseUnit"))));
}

void TDataModule1::qryRecipeItemsIngredientIDSetText(Dataset& ds, const QString& field, const QString& text) {
    // Text is tried as an ingredient name before it is read as a number. Typing 12 therefore means
    // ID 12 unless some ingredient is actually named "12".
    if (!text.isEmpty() && IngredientRowByName(text) >= 0) {
        qryRecipeItemsIngredientNameSetText(ds, field, text);
        return;
    }
    ds.setDefaultFieldText(field, text); // not a whole number: conversion error
}

void TDataModule1::qryRecipeItemsUnitOverrideSetText(Dataset& ds, const QString& field, const QString& text) {
    // Only the unit changes here; a quantity already stored in QtyInBase is not recalculated.
    ds.setFieldValue(field, RecipeUnitOverrideFromTyped(text, ds.fieldString(QStringLiteral("BaseUnit"))));
}

QString TDataModule1::qryRecipeItemsQtyInBaseGetText(Dataset& ds, const QString& field) {
    const QVariant value = ds.fieldValue(field);
    if (value.isNull())
        return {};
    QString base = NormalizeUnit(ds.fieldString(QStringLiteral("BaseUnit")));
    // The joined unit can be empty on a line whose ingredient was set by ID alone, so it is looked
    // up among the loaded ingredients.
    if (base.isEmpty() && !ds.isNull(QStringLiteral("IngredientID"))) {
        const int row = IngredientRowByID(ds.fieldValue(QStringLiteral("IngredientID")));
        if (row >= 0) {
            base = NormalizeUnit(
                qryIngredients.valueAt(row, qryIngredients.fieldIndex(QStringLiteral("BaseUnit")))
                    .toString());
            // Kept in the row so that the next display or typed quantity finds the unit without
            // another search. BaseUnit is marked NoWrite, so this does not reach RecipeItems.
            ds.setFieldValue(QStringLiteral("BaseUnit"), base);
        }
    }
    return RecipeQtyDisplayText(value, base, ds.fieldString(QStringLiteral("UnitOverride")));
}

void TDataModule1::qryRecipeItemsQtyInBaseSetText(Dataset& ds, const QString& field, const QString& text) {
    // The typed text is read with the units the row has at this moment, so the ingredient and the
    // unit should be set before the quantity.
    ds.setFieldValue(field, RecipeQtyFromTyped(text, ds.fieldString(QStringLiteral("BaseUnit")),
                                               ds.fieldString(QStringLiteral("UnitOverride"))));
}

void TDataModule1::qryRecipeItemsBeforePost(Dataset& ds) {
    const QString pid = QStringLiteral("ProductID"), iid = QStringLiteral("IngredientID");
    if (ds.isNull(pid))
        ds.setFieldValue(pid, CurrentProductID());
    const QString lookupName = ds.fieldString(QStringLiteral("NameLookup"));
    // A second chance for a name that was kept as text because nothing matched when it was typed:
    // the ingredient may have been added since.
    if (ds.isNull(iid) && !lookupName.trimmed().isEmpty()) {
        const int row = IngredientRowByName(lookupName);
        if (row >= 0)
            ds.setFieldValue(iid,
                             qryIngredients.valueAt(row, qryIngredients.fieldIndex(QStringLiteral("ID"))));
    }
    const bool isNew = ds.state() == Dataset::State::Insert;
    if (isNew && ds.isNull(iid) && lookupName.trimmed().isEmpty()) {
        // Yes drops the empty line, No leaves it open for editing. Either way the post must not go
        // on, so SilentStop ends it without another message.
        if (ConfirmYesNo(QStringLiteral("Вы добавили строку, но не внесли продукт. Удалить пустую строку?")))
            ds.cancel();
        throw SilentStop();
    }
    if (ds.isNull(iid))
        throw AppError(QStringLiteral("Выберите продукт."));
    // Checked as a number in the base unit; NULL, zero and negative quantities are all refused.
    const QVariant qty = ds.fieldValue(QStringLiteral("QtyInBase"));
    if (qty.isNull() || qty.toDouble() <= 0)
        throw AppError(QStringLiteral("Количество должно быть > 0."));

    // An unchanged key is not counted, because the line would find itself. Changing only the
    // quantity of product 5, ingredient 12 would give a count of 1 and be refused; moving it to
    // ingredient 14 searches for the pair 5 and 14.
    const bool keyChanged = ds.oldValue(pid) != ds.fieldValue(pid) || ds.oldValue(iid) != ds.fieldValue(iid);
    if (isNew || keyChanged) {
        db::Statement st(FDConnection1,
                         QStringLiteral("select count(*) as Cnt from RecipeItems where ProductID = "
                                        ":pid and IngredientID = :iid"));
        st.bind(":pid", ds.fieldValue(pid)).bind(":iid", ds.fieldValue(iid));
        if (st.next() && st.getInt(0) > 0) {
            // The user has already seen the warning, so SilentStop is thrown in place of an error
            // with its own text.
            ShowWarning(QStringLiteral("Этот продукт уже добавлен в рецепт"));
            throw SilentStop();
        }
    }

    QString base = NormalizeUnit(ds.fieldString(QStringLiteral("BaseUnit")));
    if (base.isEmpty()) {
        const int row = IngredientRowByID(ds.fieldValue(iid));
        // Stays empty when the ingredient is not among the loaded rows; the post still goes on.
        base = row < 0
                   ? QString()
                   : NormalizeUnit(
                         qryIngredients.valueAt(row, qryIngredients.fieldIndex(QStringLiteral("BaseUnit")))
                             .toString());
        ds.setFieldValue(QStringLiteral("BaseUnit"), base);
    }
    // Comes last because the chosen unit is settled against the base unit, which is only certain
    // after the lookup above.
    ds.setFieldValue(QStringLiteral("UnitOverride"),
                     RecipeUnitForPost(ds.fieldString(QStringLiteral("UnitOverride")), base));
}

void TDataModule1::qryRecipeItemsAfterPost(Dataset& ds) {
    // The product's ID is logged as the record and the ingredient's ID goes into the details,
    // since the pair identifies the line. The cost cache is not touched here: CalcCost follows at
    // the next opening or refresh of the products.
    const QVariant pid = ds.fieldValue(QStringLiteral("ProductID"));
    const QVariant iid = ds.fieldValue(QStringLiteral("IngredientID"));
    LogAction(&FDConnection1, QStringLiteral("recipe_save"), QStringLiteral("products"),
              QStringLiteral("RecipeItems"), pid.isNull() ? 0 : pid.toLongLong(),
              QStringLiteral("ID ингредиента: ") + QString::number(iid.isNull() ? 0 : iid.toLongLong()));
}

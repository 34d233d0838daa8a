#pragma once
#include "common/AppError.h"
#include "documents/DocShared.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace db {
class Connection;
}
class TDataModule1;

// ---- Ingredients offered by the purchase window ----

struct TPurchaseIngredient {
    qint64 ID = 0;
    QString Name;
    QString BaseUnit;
    double LastPurchasePrice = 0;
    // What the picker lists and the name cell shows: the name with its unit in parentheses.
    QString DisplayText() const { return NameWithUnit(Name, BaseUnit); }
};

// Every ingredient in catalog order (name without letter case, then ID).
std::vector<TPurchaseIngredient> LoadPurchaseIngredients(db::Connection& conn);
std::vector<CatalogItemRef> PurchaseItemRefs(const std::vector<TPurchaseIngredient>& ingredients);

// ---- The document as the window holds it ----

// One grid row as the user left it (texts as typed, or as the program filled them).
struct TPurchaseRow {
    QString Name;        // name cell
    qint64 PickedID = 0; // ingredient picked for the row while the cell still shows it; 0 otherwise
    QString Qty;
    QString Price;
    QString Sum;
};

struct TPurchaseDocument {
    qint64 ID = 0; // 0 for a new document
    QString DocNo; // empty until a new document is saved
    QDate DocDate;
    QString SupplierName;
    QString ReceiverName;
    bool AutoFillReceiver = true;
    QString Comment; // no window offers one; stored as NULL
    std::vector<TPurchaseRow> Rows;
};

// A validated line.
struct TPurchaseLine {
    int Row = 0; // grid row, counted from 1
    qint64 IngredientID = 0;
    QString IngredientName; // the cell text without its unit suffix: the name snapshot
    QString UnitSnapshot;
    double Volume = 0;
    double Price = 0;
    double Total = 0;
};

// A row the save refuses. A duplicate ingredient is told with ShowInfo alone and puts the cursor on the
// row's name cell; every other refusal is an error message.
class TPurchaseRowError : public AppError {
public:
    TPurchaseRowError(const QString& message, int row, bool duplicate)
        : AppError(message), m_row(row), m_duplicate(duplicate) {}
    const char* className() const noexcept override { return "TPurchaseRowError"; }
    int row() const { return m_row; }
    bool isDuplicate() const { return m_duplicate; }

private:
    int m_row;
    bool m_duplicate;
};

// ---- Grid arithmetic ----

// After a change of quantity or price: the sum cell ("0.##"), or empty text when either does not parse.
QString PurchaseSumText(const QString& qty, const QString& price);
// After a change of the sum: the price cell (full value), or nothing when the price stays as it is
// (quantity not positive, or either text does not parse).
std::optional<QString> PurchasePriceText(const QString& qty, const QString& sum);
// Sum of the sum cells that parse.
double PurchaseGridTotal(const QStringList& sums);

// Checks the rows in order and stops at the first refusal (TPurchaseRowError). Rows with an empty name
// cell are skipped. An empty price or sum is computed from the other and written back into the row, also
// when a later row is then refused. unitOf gives an ingredient's current unit (empty when unknown).
std::vector<TPurchaseLine> ValidatePurchaseRows(std::vector<TPurchaseRow>& rows,
                                                const std::vector<CatalogItemRef>& items,
                                                const std::function<QString(qint64)>& unitOf);

// ---- Receiver settings ----

// The organisation that keeps these books: installation setting [Organisation] OrganisationName in
// app_settings.ini; empty when it is not set.
QString OrganisationName();

struct TPurchaseReceiverSettings {
    bool AutoFillReceiver = true;
    QString ReceiverName;
};
// [PurchaseDocs] AutoFillReceiver and ReceiverName; without the file: on, and OrganisationName.
TPurchaseReceiverSettings LoadPurchaseReceiverSettings();
void SavePurchaseReceiverSettings(const TPurchaseReceiverSettings& settings);

// ---- Loading and saving ----

// A stored document for correction: header, rows with their ingredient IDs, numbers as full values.
// AppError "Документ закупа не найден." when it does not exist.
TPurchaseDocument LoadPurchaseDocument(db::Connection& conn, qint64 docId);

// Last price of an ingredient from its latest-dated purchase row (ties: the higher row ID); 0 without one.
void RefreshLastPurchasePrice(db::Connection& conn, qint64 ingredientId);

struct TPurchaseSaveResult {
    qint64 DocID = 0;
    QString DocNo;
    bool Edited = false;
    int LineCount = 0;
    double Total = 0;
    AfterCommit After{QString()};
    // "Закуп сохранен. " / "Изменения по закупу сохранены. " + number
    QString SavedText() const;
};

// The whole save of the purchase window: pending catalog rows posted, receiver filled in, rows validated
// (doc.Rows get the computed prices and sums), receiver settings stored, number made, every write in one
// transaction (a correction's recalculation of the last prices too), then the action log and the dataset
// refreshes.
// Throws before the commit, leaving the database as it was; never throws after it (result.After).
TPurchaseSaveResult SavePurchase(TDataModule1& dm, TPurchaseDocument& doc,
                                 const std::vector<CatalogItemRef>& items);

#pragma once
#include "common/AppError.h"
#include "documents/DocShared.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace db {
class Connection;
}
class TDataModule1;

// ---- Products offered by the sale window and the return editor ----

struct TSaleProduct {
    qint64 ID = 0;
    QString Name;
    double SalePrice = 0;
};

// "select ID, Name, SalePrice from Products" in catalog order (first letter folded, then ID).
std::vector<TSaleProduct> LoadSaleProducts(db::Connection& conn);
std::vector<CatalogItemRef> SaleProductRefs(const std::vector<TSaleProduct>& products);

// Grid columns shared by the sale window and the return editor: "№", "Изделие", "Количество", "Цена",
// "Сумма".
constexpr int kSaleColNo = 0;
constexpr int kSaleColProduct = 1;
constexpr int kSaleColQty = 2;
constexpr int kSaleColPrice = 3;
constexpr int kSaleColSum = 4;

// After a change of quantity or price: quantity × price ("0.##"), or empty text when either does not parse.
QString SaleSumText(const QString& qty, const QString& price);
// After a non-empty change of the sum: sum ÷ quantity ("0.##"); nothing when the quantity is not positive
// or either text does not parse.
std::optional<QString> SalePriceText(const QString& qty, const QString& sum);

// One grid row as the user left it.
struct TSaleGridRow {
    QString ProductText;
    qint64 PickedID = 0; // product picked for the row while the cell still shows it; 0 when typed
    QString Qty;
    QString Price;
    QString Sum;
};

// A validated line.
struct TSaleLine {
    int GridRow = 0; // data row, counted from 1
    qint64 ProductID = 0;
    double Qty = 0;
    double Price = 0;
    double Total = 0; // RoundMoney(Qty × Price)
};

// A row the save refuses; the window puts the cursor on it.
class TSaleRowError : public AppError {
public:
    TSaleRowError(const QString& message, int gridRow, int column)
        : AppError(message), FGridRow(gridRow), FColumn(column) {}
    int gridRow() const { return FGridRow; }
    int column() const { return FColumn; }
    const char* className() const noexcept override { return "AppError"; }

private:
    int FGridRow;
    int FColumn;
};

// Quantities of one document added up per product, in the order the products first appear.
struct TProductQty {
    qint64 ProductID = 0;
    double Qty = 0;
};
void AddProductQty(std::vector<TProductQty>& totals, qint64 productId, double qty);

struct TSalePlan {
    std::vector<TSaleLine> Lines;
    std::vector<TProductQty> PerProduct;
    double Total = 0;
};

// Checks the rows top to bottom (rows with an empty product cell are skipped) and stops at the first bad
// one with TSaleRowError. An empty price takes the catalog price and is written back; every line's sum cell
// becomes RoundMoney(quantity × price). No line at all is an AppError.
TSalePlan ValidateSaleRows(std::vector<TSaleGridRow>& rows, const std::vector<TSaleProduct>& products);

// ---- The document ----

struct TSaleDocument {
    qint64 ID = 0; // 0 for a new sale
    QString DocNo; // the stored number when correcting
    QString PayType;
    QDate DocDate;
    qint64 CustomerID = 0; // -1 (or 0) when nothing is chosen
    bool CustomerChosen = false;
    QString CustomerName; // the customer box's text
    std::vector<TSaleGridRow> Rows;
};

// "Редактирование недоступно: по этой продаже уже есть возвраты." when the sale has any return row.
void EnsureSaleHasNoReturns(db::Connection& conn, qint64 saleDocId);

// A stored sale for correction: refused when it has returns, AppError "Документ продажи не найден." when
// missing. Rows carry their product IDs and full values.
TSaleDocument LoadSaleDocument(db::Connection& conn, qint64 saleDocId);

// The first product whose new total exceeds its stock (plus what this document already took when it is a
// correction). Only a warning: a sale may take the stock below zero.
bool SaleStockIsShort(db::Connection& conn, const std::vector<TProductQty>& perProduct, qint64 editingDocId);

struct TSalePosted {
    qint64 DocID = 0;
    QString DocNo;
    QString PayType;
    bool Edited = false;
    int LineCount = 0;
    double Total = 0;
    QString FifoShortfall; // one "- name (ID=…): не распределено по FIFO …" line per uncovered line
    QString OldText; // corrections: the stored document as it was
};

// Writes a validated sale in one transaction: header, movement rows, lines, FIFO allocation, stock and
// money. A correction undoes the stored document first (re-read inside the transaction), refuses one that
// has returns by now, and afterwards covers the open sales of every product involved again, since deleting
// the old allocation frees batch quantity. nameOf gives the line's name snapshot.
TSalePosted PostSale(db::Connection& conn, const TSaleDocument& doc, const TSalePlan& plan,
                     const QHash<qint64, QString>& nameOf);

// "Внимание: для части количества не хватило партий для FIFO.\r\n" + the shortfall; empty without one.
QString SaleFifoWarning(const TSalePosted& posted);

// Action log and dataset refresh after the commit; never throws.
AfterCommit FinishSale(TDataModule1& dm, const TSalePosted& posted, const TSaleDocument& doc);

// The whole save of the sale window: pending catalog rows, customer checks, rows, the payment question
// (new sales; Cancel gives nullopt with nothing written), the number, the stock warning, the posting, the
// log. Throws before the commit with nothing written.
struct TSaleSaveResult {
    TSalePosted Posted;
    AfterCommit After{QString()};
    // "Продажа сохранена." / "Изменения по продаже сохранены. " + number
    QString SavedText() const;
};
std::optional<TSaleSaveResult> SaveSale(TDataModule1& dm, TSaleDocument& doc,
                                        const std::vector<TSaleProduct>& products);

// "Выберите покупателя." / "Некорректный покупатель."
void CheckSaleCustomer(bool chosen, qint64 customerId);

#pragma once
#include "common/AppError.h"
#include "documents/DocShared.h"
#include "documents/SalePosting.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace db {
class Connection;
}
class TDataModule1;

// ---- Candidate purchases ----

// A sale row of the customer and product within the 14 days up to the return date.
struct TReturnCandidate {
    qint64 SaleID = 0;
    QString Dt;
    double Qty = 0;
    double SalePrice = 0;
    double ReturnedQty = 0;
    double returnable() const { return Qty - ReturnedQty; }
};

// Sales of the product to the customer dated from 14 days before the return date up to that date, newest
// first (same date: higher ID first), each with what was returned of it. exceptDocId > 0 leaves that return
// document's own rows out of the returned quantity (the editor's check before it undoes the document).
std::vector<TReturnCandidate> LoadReturnCandidates(db::Connection& conn, qint64 customerId, qint64 productId,
                                                   const QDate& returnDate, qint64 exceptDocId = 0);

struct TReturnTake {
    qint64 SaleID = 0;
    double Qty = 0;
    double SalePrice = 0;
};

struct TReturnMatch {
    std::vector<TReturnTake> Taken;
    double Unmatched = 0;
    bool MetReturnable = false; // some candidate with a returnable quantity was met
    QString LatestDt;           // the newest such candidate's date
};

// Takes qty from the candidates in their order, skipping rows with nothing returnable.
TReturnMatch MatchReturn(const std::vector<TReturnCandidate>& candidates, double qty);

// ---- Lines ----

struct TReturnLine {
    int GridRow = 0;
    qint64 ProductID = 0;
    double Qty = 0;
    double Price = 0; // the line's price cell; the sale window stores 0 for one that does not parse
};

// Rows with a product become lines ("Строка %d: изделие \"%s\" не найдено.", "Строка %d: количество должно
// быть больше 0."). With checkPrice (the editor) a non-empty price must parse and be ≥ 0, an empty one takes
// the catalog price and is written back, and the sum cell becomes RoundMoney(quantity × price); without it
// the price cell is read as typed and never refuses. No line: "Добавьте хотя бы одну позицию для возврата.".
std::vector<TReturnLine> ValidateReturnRows(std::vector<TSaleGridRow>& rows,
                                            const std::vector<TSaleProduct>& products, bool checkPrice,
                                            std::vector<TProductQty>* perProduct = nullptr);

// "writeoff" → "Списать", anything else → "На склад".
QString ReturnModeText(const QString& mode);

// ---- Posting ----

struct TReturnPosted {
    qint64 DocID = 0;
    QString DocNo;
    QString Mode;
    bool Edited = false;
    int LineCount = 0;
    double Total = 0;
    double BalanceBefore = 0;
    double BalanceAfter = 0;
    QString OldText; // corrections
    QString NewText; // corrections
};

// The return as the sale window posts it, in one transaction: header, lines at their typed prices, one
// SaleReturns row per matched piece of a sale (newest first, earlier lines counting as returned), restock,
// the customer's credit at the matched sale prices. A quantity that no longer matches raises "Не удалось
// распределить возврат по исходным продажам." and nothing stays written.
TReturnPosted PostSaleReturn(db::Connection& conn, const QString& docNo, const QDate& docDate,
                             qint64 customerId, const QString& customerName, const QString& mode,
                             const std::vector<TReturnLine>& lines, const QHash<qint64, QString>& nameOf);

struct TReturnSaveResult {
    TReturnPosted Posted;
    AfterCommit After{QString()};
    // "Возврат оформлен. " + number, or "Изменения по возврату сохранены."; then the overpayment message when
    // the customer's balance is above 0.
    void report() const;
};

// "У этого клиента больше нет задолженности, а также образовалась переплата в сумме … руб."
QString ReturnOverpaymentText(double balance);

// The "Возврат" button of the sale window: customer and rows checked, purchases checked (warnings headed
// "ВНИМАНИЕ!" end it), the mode asked ("Списать" / "На склад"), then posted, logged and the datasets
// refreshed. nullopt when a warning or the dialog ended it with nothing written.
std::optional<TReturnSaveResult> ReturnFromSale(TDataModule1& dm, TSaleDocument& doc,
                                                const std::vector<TSaleProduct>& products);

// ---- The return editor ----

struct TReturnDocument {
    qint64 ID = 0;
    QString DocNo;
    QDate DocDate;
    qint64 CustomerID = 0;
    bool CustomerChosen = false;
    QString CustomerName;
    QString Mode; // "writeoff" or "restock"
    std::vector<TSaleGridRow> Rows;
};

// AppError "Документ возврата не найден." when missing.
TReturnDocument LoadReturnDocument(db::Connection& conn, qint64 returnDocId);

// Undoes the stored document (re-read inside the transaction) and posts doc under the same ID and number;
// each line's price and total become what its matched sales give.
TReturnPosted PostReturnCorrection(db::Connection& conn, const TReturnDocument& doc,
                                   const std::vector<TReturnLine>& lines,
                                   const QHash<qint64, QString>& nameOf);

// The editor's save: customer, rows, the purchase check with the document's own rows left out, posting,
// log, refresh. Throws with nothing written.
TReturnSaveResult SaveReturnEdit(TDataModule1& dm, TReturnDocument& doc,
                                 const std::vector<TSaleProduct>& products);

#pragma once
#include "documents/DocInputRefusal.h"
#include "documents/DocShared.h"

#include <QDate>
#include <QString>
#include <optional>

class TDataModule1;
namespace db {
class Connection;
}

// The amount of a customer payment: "," or "." as separator, rounded with RoundMoney, and not 0 after
// rounding (so "0,004" is refused rather than stored as a payment of 0). Negative amounts are accepted.
std::optional<double> ParsePaymentAmount(const QString& text);

struct TPaymentInput {
    qint64 DocID = 0; // 0 for a new payment
    qint64 CustomerID = 0;
    QString CustomerName; // text of the customer box
    QDate DocDate;
    QString AmountText;
};

struct TPaymentDocument {
    qint64 ID = 0;
    QString DocNo;
    QDate DocDate;
    QString StoredDate; // DocDate as stored
    qint64 CustomerID = 0;
    QString CustomerName; // snapshot
    double Amount = 0;
};

// "Документ оплаты не найден." when it does not exist.
TPaymentDocument LoadPaymentDocument(db::Connection& conn, qint64 docId);

struct TPaymentSaved {
    qint64 DocID = 0;
    QString DocNo;
    bool Edited = false;
    double Amount = 0;
    AfterCommit After{QString()};
};

// Refuses with TDocInputRefusal ("Выберите клиента.", "Введите корректную сумму.") before anything is
// written. A new payment raises the customer's and the company balance by the amount; a correction takes
// the stored amount back from the stored customer, gives the new one to the chosen customer and moves the
// company balance by the difference; every balance written is rounded to two decimals. One transaction;
// the log and the dataset refreshes after it.
TPaymentSaved SavePayment(TDataModule1& dm, const TPaymentInput& input);

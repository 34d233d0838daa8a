#pragma once
#include "documents/uMoneyDocForm.h"

// "Внести платеж": money received from a customer.
class TFmCustomerPayment : public TFmMoneyDoc {
    Q_OBJECT
public:
    explicit TFmCustomerPayment(QWidget* parent = nullptr);
    // Opens the stored payment modally; true when saved. "Документ оплаты не найден." goes to the caller.
    static bool ExecuteEdit(qint64 APaymentDocID, QWidget* parent = nullptr);
    void LoadDocument(qint64 docId);

protected:
    void SaveDocument() override;
};

#pragma once
#include "catalog/uCatalogListForm.h"

class QPushButton;

// Customers with their balance (a negative balance is a debt), edited in place; opens a new payment.
class TFmCustomers : public TCatalogListForm {
    Q_OBJECT
public:
    explicit TFmCustomers(QWidget* parent = nullptr);
    ~TFmCustomers() override;

    QPushButton* btnPayment = nullptr;

public slots:
    void btnPaymentClick();
};

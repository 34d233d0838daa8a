#pragma once
#include "catalog/uCatalogListForm.h"

class QPushButton;

// Employees with the salary paid this month and in total, edited in place; opens a new salary payment.
class TFmEmployees : public TCatalogListForm {
    Q_OBJECT
public:
    explicit TFmEmployees(QWidget* parent = nullptr);
    ~TFmEmployees() override;

    QPushButton* btnPaySalary = nullptr;

public slots:
    void btnPaySalaryClick();

protected:
    void ListChanged() override;
};

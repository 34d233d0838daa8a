#pragma once
#include "documents/uMoneyDocForm.h"

// "Выплата зарплаты": money paid to an employee.
class TFmSalary : public TFmMoneyDoc {
    Q_OBJECT
public:
    explicit TFmSalary(QWidget* parent = nullptr);
    // Opens the stored payment modally; true when saved. "Документ зарплаты не найден." goes to the caller.
    static bool ExecuteEdit(qint64 ASalaryDocID, QWidget* parent = nullptr);
    void LoadDocument(qint64 docId);

public slots:
    void btnOkClick() { btnSaveClick(); }

protected:
    void SaveDocument() override;
};

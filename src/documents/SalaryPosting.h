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

// The amount of a salary payment: "," or "." as separator, not 0, used as entered (no rounding).
std::optional<double> ParseSalaryAmount(const QString& text);

struct TSalaryInput {
    qint64 DocID = 0; // 0 for a new payment
    qint64 EmployeeID = 0;
    QString EmployeeName; // text of the employee box
    QDate DocDate;
    QString AmountText;
};

struct TSalaryDocument {
    qint64 ID = 0;
    QString DocNo;
    QDate DocDate;
    QString StoredDate;
    qint64 EmployeeID = 0;
    QString EmployeeName; // snapshot
    double Amount = 0;
};

// "Документ зарплаты не найден." when it does not exist.
TSalaryDocument LoadSalaryDocument(db::Connection& conn, qint64 docId);

struct TSalarySaved {
    qint64 DocID = 0;
    QString DocNo;
    bool Edited = false;
    double Amount = 0;
    AfterCommit After{QString()};
};

// Refuses with TDocInputRefusal ("Выберите сотрудника", "Введите корректную сумму") before anything is
// written. A new payment lowers the company balance by the amount; a correction moves the Salaries row
// with the document and the company balance by the difference. No rounding. One transaction; the log
// (with the employee's totals paid overall and in the month) and the dataset refreshes after it.
TSalarySaved SaveSalary(TDataModule1& dm, const TSalaryInput& input);

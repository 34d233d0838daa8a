/*
 * Supplies the salary version of the money document window: its captions and employee query, the
 * loading of a stored payment and the saving. ExecuteEdit loads first and then runs the window
 * modally, while SaveDocument is the override that hands the entered values to SaveSalary.
 */
#include "documents/uSalaryForm.h"

#include "common/AppError.h"
#include "common/AppMessages.h"
#include "data/uDM.h"
#include "documents/SalaryPosting.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

namespace {
TMoneyDocLayout salaryLayout() {
    // The values are matched to the fields of TMoneyDocLayout by position, so their order must not
    // change. In the query, ID settles the order of employees with equal names.
    return {QStringLiteral("TFmSalary"),
            QStringLiteral("Выплата зарплаты"),
            QSize(420, 280),
            QStringLiteral("lblEmployee"),
            QStringLiteral("Сотрудник"),
            QStringLiteral("cbEmployee"),
            QStringLiteral("btnOk"),
            QStringLiteral("select ID, FullName from Employees order by FullName collate nocase, ID")};
}
} // namespace

TFmSalary::TFmSalary(QWidget* parent) : TFmMoneyDoc(salaryLayout(), parent) {}

bool TFmSalary::ExecuteEdit(qint64 ASalaryDocID, QWidget* parent) {
    TFmSalary form(parent);
    form.LoadDocument(ASalaryDocID);
    return form.exec() == QDialog::Accepted;
}

void TFmSalary::LoadDocument(qint64 docId) {
    TDataModule1* dm = &RequireDataModule();
    FillParties();
    const TSalaryDocument doc = LoadSalaryDocument(dm->FDConnection1, docId);
    FEditingDocID = doc.ID;
    FEditingDocNo = doc.DocNo;
    setWindowTitle(QStringLiteral("Редактирование зарплаты: ") + doc.DocNo);
    dtPay->setDate(doc.DocDate);
    // The full amount: a correction that leaves it alone saves it unchanged.
    edAmount->setText(EditNumberText(doc.Amount));
    // Needs the list that FillParties loaded above.
    ChooseParty(doc.EmployeeID, doc.EmployeeName);
}

void TFmSalary::SaveDocument() {
    TDataModule1* dm = &RequireDataModule();
    const TSalarySaved saved = SaveSalary(
        *dm, {FEditingDocID, ChosenPartyID(), cbParty->currentText(), dtPay->date(), edAmount->text()});
    // A failure reported in After is shown only as a warning; SaveDocument still returns normally.
    if (saved.After.failed())
        ShowWarning(saved.After.failureMessage());
}

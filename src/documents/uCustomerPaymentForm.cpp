/*
 * Supplies the customer payment's texts, loading and saving to the shared party, date and amount
 * dialog. A correction is loaded before the dialog opens, so the base class finds a document ID
 * and leaves the fields alone.
 */
#include "documents/uCustomerPaymentForm.h"

#include "common/AppError.h"
#include "common/AppMessages.h"
#include "data/uDM.h"
#include "documents/PaymentPosting.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

namespace {
// The query must return the ID first and the name second, because FillParties reads the columns by
// position.
TMoneyDocLayout paymentLayout() {
    return {QStringLiteral("TFmCustomerPayment"),
            QStringLiteral("Внести платеж"),
            QSize(420, 250),
            QStringLiteral("lblCustomer"),
            QStringLiteral("Клиент"),
            QStringLiteral("cbCustomer"),
            QStringLiteral("btnSave"),
            QStringLiteral("select ID, Name from Customers order by Name collate nocase, ID")};
}
} // namespace

TFmCustomerPayment::TFmCustomerPayment(QWidget* parent) : TFmMoneyDoc(paymentLayout(), parent) {}

bool TFmCustomerPayment::ExecuteEdit(qint64 APaymentDocID, QWidget* parent) {
    TFmCustomerPayment form(parent);
    form.LoadDocument(APaymentDocID);
    return form.exec() == QDialog::Accepted;
}

void TFmCustomerPayment::LoadDocument(qint64 docId) {
    TDataModule1* dm = &RequireDataModule();
    // Has to come before ChooseParty, since it clears the box and the choice.
    FillParties();
    const TPaymentDocument doc = LoadPaymentDocument(dm->FDConnection1, docId);
    FEditingDocID = doc.ID;
    FEditingDocNo = doc.DocNo;
    setWindowTitle(QStringLiteral("Редактирование оплаты: ") + doc.DocNo);
    dtPay->setDate(doc.DocDate);
    edAmount->setText(EditNumberText(doc.Amount));
    ChooseParty(doc.CustomerID, doc.CustomerName);
}

void TFmCustomerPayment::SaveDocument() {
    TDataModule1* dm = &RequireDataModule();
    const TPaymentSaved saved = SavePayment(
        *dm, {FEditingDocID, ChosenPartyID(), cbParty->currentText(), dtPay->date(), edAmount->text()});
    // The payment is stored by now, so a later failure is only a warning; returning normally lets
    // btnSaveClick close the window.
    if (saved.After.failed())
        ShowWarning(saved.After.failureMessage());
}

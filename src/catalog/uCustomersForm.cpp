#include "catalog/uCustomersForm.h"

#include "common/AppMessages.h"
#include "data/uDM.h"
#include "documents/uCustomerPaymentForm.h"

#include <QPushButton>
#include <QTableView>

TFmCustomers::TFmCustomers(QWidget* parent)
    : TCatalogListForm(*DataModule1(), DataModule1()->qryCustomers, parent) {
    setObjectName(QStringLiteral("TFmCustomers"));
    setWindowTitle(QStringLiteral("Клиенты"));
    resize(800, 450);
    setMinimumSize(820, 420);
    FClearFilterOnShow = true;
    BuildList({{QStringLiteral("ID"), QStringLiteral("ID"), 40},
               {QStringLiteral("Name"), QStringLiteral("Имя"), 180},
               {QStringLiteral("Phone"), QStringLiteral("Телефон"), 140},
               {QStringLiteral("Comment"), QStringLiteral("Комментарий"), 240},
               {QStringLiteral("Balance"), QStringLiteral("Баланс"), 80}},
              QStringLiteral("Name"), true, &CustomersSortSql);
    btnPayment = AddToolbarButton(QStringLiteral("btnPayment"), QStringLiteral("Внести платеж"));
    connect(btnPayment, &QPushButton::clicked, this, &TFmCustomers::btnPaymentClick);
    // The balance changes only through documents.
    FDataset.setFieldFlags(QStringLiteral("Balance"), Dataset::ReadOnly);
    FinishLayout();
}

TFmCustomers::~TFmCustomers() = default;

void TFmCustomers::btnPaymentClick() {
    if (!FDataset.isOpen() || FDataset.isEmpty()) {
        ShowInfo(QStringLiteral("В списке нет клиентов для платежа."));
        return;
    }
    if (!Guarded([&] {
            if (FDataset.isEditing())
                FDataset.post();
        }))
        return;
    const QVariant id = CurrentID();
    TFmCustomerPayment payment(this);
    if (payment.exec() != QDialog::Accepted)
        return;
    Guarded([&] {
        FDataset.refresh();
        if (!id.isNull())
            FDataset.locate(QStringLiteral("ID"), id);
    });
    ListChanged();
}

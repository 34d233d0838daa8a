/*
 * Titles the window and binds it to the data module, which must already exist.
 */
#include "catalog/uCustomersForm.h"

#include "data/uDM.h"

TFmCustomers::TFmCustomers(QWidget* parent) : QWidget(parent), FDM(*DataModule1()) {
    setWindowTitle(QStringLiteral("Клиенты"));
}

TFmCustomers::~TFmCustomers() = default;

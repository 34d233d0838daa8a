#include "catalog/uProductsForm.h"

#include "data/uDM.h"

TFmProducts::TFmProducts(QWidget* parent) : QWidget(parent), FDM(*DataModule1()) {
    setWindowTitle(QStringLiteral("Продукция"));
}

TFmProducts::~TFmProducts() = default;

/*
 * Titles the window and binds it to the data module, which must already exist.
 */
#include "catalog/uEmployeesForm.h"

#include "data/uDM.h"

TFmEmployees::TFmEmployees(QWidget* parent) : QWidget(parent), FDM(*DataModule1()) {
    setWindowTitle(QStringLiteral("Сотрудники"));
}

TFmEmployees::~TFmEmployees() = default;

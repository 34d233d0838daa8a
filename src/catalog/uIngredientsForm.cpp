/*
 * Titles the window and binds it to the data module, which must already exist.
 */
#include "catalog/uIngredientsForm.h"

#include "data/uDM.h"

TFmIngredients::TFmIngredients(QWidget* parent) : QWidget(parent), FDM(*DataModule1()) {
    setWindowTitle(QStringLiteral("Ингредиенты"));
}

TFmIngredients::~TFmIngredients() = default;

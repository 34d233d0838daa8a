#pragma once
#include "catalog/uCatalogListForm.h"

class QPushButton;

// Ingredients ("Продукты" to the user): name, base unit, stock and last purchase price, edited in place.
// The stock of a saved ingredient is changed only by documents.
class TFmIngredients : public TCatalogListForm {
    Q_OBJECT
public:
    explicit TFmIngredients(QWidget* parent = nullptr);
    ~TFmIngredients() override;

    QPushButton* btnWriteOff = nullptr;

public slots:
    void btnWriteOffClick();

protected:
    void FormShow() override;
    void FormActivate() override;
    void ListChanged() override;

private:
    // Opens the list when closed; reopens it in catalog order when it shows nothing although the table has
    // rows; then filters again.
    void EnsureListLoaded();
    void UpdateStockLock();
};

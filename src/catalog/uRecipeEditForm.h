#pragma once
#include "catalog/RecipeEditing.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class TFluentCardPanel;
class TGridItemPicker;

// Column numbers of the recipe grid.
enum { kRecColNo = 0, kRecColProduct = 1, kRecColUnit = 2, kRecColQty = 3 };

// Edits the whole recipe of one product and replaces the stored recipe in one transaction. Each line is
// entered in a unit of the ingredient's family and stored in the ingredient's base unit.
class TFmRecipeEdit : public QDialog {
    Q_OBJECT
public:
    // Shows the editor modally; true when the recipe was saved.
    static bool Execute(QWidget* AOwner, qint64 AProductID, const QString& AProductName);
    static TFmRecipeEdit* CreateForProduct(QWidget* AOwner, qint64 AProductID, const QString& AProductName);
    ~TFmRecipeEdit() override;

    QTableWidget* Grid() const { return gridRecipe; }
    TGridItemPicker* IngredientPicker() const { return FPicker; }
    QComboBox* UnitPicker() const { return FUnitPicker; }
    // Opens the unit picker over the unit cell of row; false when no unit is known there.
    bool OpenUnitPicker(int row);
    // Writes the unit picker's choice into its cell and hides it.
    void CloseUnitPicker(bool write = true);

public slots:
    void btnAddRowClick();
    void btnDeleteRowClick();
    void btnSaveClick();
    void btnCloseClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitColumns();
    TFmRecipeEdit(QWidget* owner, qint64 productId, const QString& productName);
    void LoadIngredients();
    void LoadRecipe();
    void AppendRow(const TRecipeRow& row = TRecipeRow());
    void Renumber();
    void OnIngredientCommitted(int row, qint64 id);
    void OnCellPressed(int row, int column);
    void SaveRecipeRows();

    qint64 FProductID = 0;
    QString FProductName;
    TRecipeIngredients FIngredients;

    TFluentCardPanel* pnlTop = nullptr;
    TFluentCardPanel* pnlGrid = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblHint = nullptr;
    QLabel* lblGridTitle = nullptr;
    QTableWidget* gridRecipe = nullptr;
    TGridItemPicker* FPicker = nullptr;
    QComboBox* FUnitPicker = nullptr;
    int FUnitRow = -1;
    QPushButton* btnAddRow = nullptr;
    QPushButton* btnDeleteRow = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;
};

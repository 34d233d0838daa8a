#pragma once
#include "catalog/uCatalogListForm.h"

#include <functional>

class DatasetModel;
class QLabel;
class QPushButton;
class QTableView;
class TFluentCardPanel;

// Finished products with sale price, recipe cost and stock, edited in place; the selected product's recipe
// (edited in the recipe editor) and its photo kept in the photos folder.
class TFmProducts : public TCatalogListForm {
    Q_OBJECT
public:
    explicit TFmProducts(QWidget* parent = nullptr);
    ~TFmProducts() override;

    // Asks for the photo file to load; empty when cancelled. Tests replace it.
    using TPhotoChooser = std::function<QString(QWidget* parent)>;
    static void SetPhotoChooser(TPhotoChooser chooser);
    // Opens the recipe editor; true when it saved. Tests replace it.
    using TRecipeEditorRunner = std::function<bool(QWidget* owner, qint64 productId, const QString& name)>;
    static void SetRecipeEditorRunner(TRecipeEditorRunner runner);

    QTableView* RecipeGrid() const { return gridRecipe; }
    QLabel* PhotoLabel() const { return imgPhoto; }
    QLabel* PhotoInfo() const { return lblPhotoInfo; }
    QPushButton* RecipeButton() const { return btnRecipe; }

    QPushButton* btnProdRefresh = nullptr;
    QPushButton* btnWriteOff = nullptr;
    QPushButton* btnPhotoLoad = nullptr;
    QPushButton* btnPhotoDelete = nullptr;

public slots:
    void btnAddClick() override;
    void btnDelClick() override;
    void btnSaveClick() override;
    void btnProdRefreshClick();
    void btnRecipeClick();
    void btnPhotoLoadClick();
    void btnPhotoDeleteClick();
    void btnWriteOffClick();
    void gridRecipeTitleClick(int section);
    // Shows the photo of the selected product (or why there is none).
    void RefreshPhoto();

protected:
    void FormShow() override;
    void FormClose() override;
    void ListChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void FitColumns() override;

private:
    void ProductSelected();
    void ReloadRecipe();
    void UpdateRecipeButton();
    void CancelRecipeEdit();
    void ReopenProducts(const QVariant& keepId);

    TSortToggle FRecipeSort;
    QVariant FShownProduct; // the product whose recipe and photo are shown
    QPixmap FPhoto;

    TFluentCardPanel* pnlCatalog = nullptr;
    TFluentCardPanel* pnlPhoto = nullptr;
    TFluentCardPanel* pnlRecipe = nullptr;
    QLabel* lblCatalogTitle = nullptr;
    QLabel* imgPhoto = nullptr;
    QLabel* lblPhotoInfo = nullptr;
    QLabel* lblRecipeTitle = nullptr;
    QPushButton* btnRecipe = nullptr;
    QTableView* gridRecipe = nullptr;
    DatasetModel* FRecipeModel = nullptr;
};

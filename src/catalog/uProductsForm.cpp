/*
 * Shows the product list with a photo card beside it and the selected product's recipe lines
 * below. A row change in the list model reaches ProductSelected, which reopens the recipe query
 * when the product differs and then redraws the photo and the recipe button. Both datasets live in
 * the data module and are shared, so the handlers post or cancel a pending edit before they reopen
 * or delete anything. FShownProduct remembers whose recipe is loaded; clearing it forces the next
 * ProductSelected to load again.
 */
#include "catalog/uProductsForm.h"

#include "access/uAuth.h"
#include "catalog/ProductCatalog.h"
#include "catalog/uRecipeEditForm.h"
#include "common/AppError.h"
#include "common/AppMessages.h"
#include "data/uDM.h"
#include "data/uErrorLog.h"
#include "documents/uWriteOffForm.h"
#include "ui/DatasetModel.h"
#include "ui/dialogs/uAppDialogs.h"
#include "ui/uUIStyle.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The chooser is built on first use and returned by reference, so SetPhotoChooser can replace it
// for every product window. An empty result means that no file was chosen.
TFmProducts::TPhotoChooser& photoChooser() {
    static TFmProducts::TPhotoChooser chooser = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Выберите фото изделия"), QString(),
                                            QStringLiteral("Изображения (*.jpg *.jpeg *.png *.bmp)"));
    };
    return chooser;
}

// Same scheme as photoChooser. A true result makes btnRecipeClick reopen the products; false
// leaves the list as it is.
TFmProducts::TRecipeEditorRunner& recipeEditorRunner() {
    static TFmProducts::TRecipeEditorRunner runner = [](QWidget* owner, qint64 id, const QString& name) {
        return TFmRecipeEdit::Execute(owner, id, name);
    };
    return runner;
}

QLabel* titleLabel(QWidget* parent, const QString& name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() + 1);
    l->setFont(f);
    return l;
}
} // namespace

void TFmProducts::SetPhotoChooser(TPhotoChooser chooser) {
    photoChooser() = std::move(chooser);
}

void TFmProducts::SetRecipeEditorRunner(TRecipeEditorRunner runner) {
    recipeEditorRunner() = std::move(runner);
}

// The data module must exist before this runs. BuildList comes first because the grid, the
// standard buttons and FModel used further down come from it, and FinishLayout comes last because
// it takes the finished body.
TFmProducts::TFmProducts(QWidget* parent)
    : TCatalogListForm(*DataModule1(), DataModule1()->qryProducts, parent) {
    setObjectName(QStringLiteral("TFmProducts"));
    setWindowTitle(QStringLiteral("Изделия"));
    resize(1120, 760);
    setMinimumSize(1040, 700);

    BuildList({{QStringLiteral("ID"), QStringLiteral("ID"), 50},
               {QStringLiteral("Name"), QStringLiteral("Наименование"), 240},
               {QStringLiteral("SalePrice"), QStringLiteral("Цена продажи"), 120},
               {QStringLiteral("CalcCost"), QStringLiteral("Себестоимость"), 130},
               {QStringLiteral("Stock"), QStringLiteral("Остаток (шт)"), 120},
               {QStringLiteral("PhotoPath"), QStringLiteral("Путь к фото"), 100}},
              QStringLiteral("Name"), true, &ProductsSortSql);
    FBtnAdd->setObjectName(QStringLiteral("btnProdAdd"));
    FBtnDel->setObjectName(QStringLiteral("btnProdDel"));
    FBtnSave->setObjectName(QStringLiteral("btnProdSave"));
    btnProdRefresh = AddToolbarButton(QStringLiteral("btnProdRefresh"), QStringLiteral("Обновить"));
    btnWriteOff = AddToolbarButton(QStringLiteral("btnWriteOff"), QStringLiteral("Списать"));
    SetWidgetTag(btnWriteOff, StyleTag::WarningButton);
    grid->setColumnHidden(FModel->columnOf(QStringLiteral("PhotoPath")), true);
    // Weights pair with the visible columns by position. PhotoPath is the last of the six columns
    // given to BuildList, so dropping the last weight leaves five for the five columns shown; if
    // that column moves in the list, this line must change too.
    FColumnWeights.pop_back(); // the hidden photo path
    grid->setAccessibleName(QStringLiteral("Каталог изделий"));

    // Catalog card: the list with the photo card to its right.
    pnlCatalog = MakeCatalogCard(this, QStringLiteral("pnlCatalog"));
    lblCatalogTitle =
        titleLabel(pnlCatalog, QStringLiteral("lblCatalogTitle"), QStringLiteral("Каталог изделий"));
    lblCatalogTitle->setBuddy(grid);
    grid->setParent(pnlCatalog);
    pnlGrid->hide(); // the list sits on the catalog card instead
    pnlPhoto = MakeCatalogCard(pnlCatalog, QStringLiteral("pnlPhoto"));
    pnlPhoto->setFixedWidth(300);
    imgPhoto = new QLabel(pnlPhoto);
    imgPhoto->setObjectName(QStringLiteral("imgPhoto"));
    imgPhoto->setAlignment(Qt::AlignCenter);
    imgPhoto->setMinimumSize(260, 220);
    imgPhoto->setAccessibleName(QStringLiteral("Фото изделия"));
    lblPhotoInfo = new QLabel(pnlPhoto);
    lblPhotoInfo->setObjectName(QStringLiteral("lblPhotoInfo"));
    lblPhotoInfo->setWordWrap(true);
    lblPhotoInfo->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    btnPhotoLoad =
        MakeCatalogButton(pnlPhoto, QStringLiteral("btnPhotoLoad"), QStringLiteral("Загрузить фото"));
    btnPhotoDelete =
        MakeCatalogButton(pnlPhoto, QStringLiteral("btnPhotoDelete"), QStringLiteral("Удалить фото"));
    auto* photoButtons = new QHBoxLayout;
    photoButtons->setSpacing(8);
    photoButtons->addWidget(btnPhotoLoad);
    photoButtons->addWidget(btnPhotoDelete);
    auto* photo = new QVBoxLayout(pnlPhoto);
    photo->setContentsMargins(14, 14, 14, 14);
    photo->setSpacing(8);
    photo->addWidget(imgPhoto, 1);
    photo->addWidget(lblPhotoInfo);
    photo->addLayout(photoButtons);

    auto* catalogRow = new QHBoxLayout;
    catalogRow->setSpacing(14);
    catalogRow->addWidget(grid, 1);
    catalogRow->addWidget(pnlPhoto);
    auto* catalog = new QVBoxLayout(pnlCatalog);
    catalog->setContentsMargins(18, 14, 18, 16);
    catalog->setSpacing(10);
    catalog->addWidget(lblCatalogTitle);
    catalog->addLayout(catalogRow, 1);

    // Recipe card: read-only lines of the selected product.
    pnlRecipe = MakeCatalogCard(this, QStringLiteral("pnlRecipe"));
    lblRecipeTitle =
        titleLabel(pnlRecipe, QStringLiteral("lblRecipeTitle"), QStringLiteral("Рецепт выбранного изделия"));
    btnRecipe = MakeCatalogButton(pnlRecipe, QStringLiteral("btnRecipe"), QStringLiteral("Добавить"));
    gridRecipe = new QTableView(pnlRecipe);
    gridRecipe->setObjectName(QStringLiteral("gridRecipe"));
    gridRecipe->setAccessibleName(QStringLiteral("Рецепт выбранного изделия"));
    lblRecipeTitle->setBuddy(gridRecipe);
    // The grid owns the model and deletes it, while the dataset stays with the data module.
    FRecipeModel = new DatasetModel(&FDM.qryRecipeItems, gridRecipe);
    FRecipeModel->setColumns(
        {QStringLiteral("NameLookup"), QStringLiteral("UnitOverride"), QStringLiteral("QtyInBase")});
    FRecipeModel->setColumnCaption(QStringLiteral("NameLookup"), QStringLiteral("Продукт"));
    FRecipeModel->setColumnCaption(QStringLiteral("UnitOverride"), QStringLiteral("Ед. ввода"));
    FRecipeModel->setColumnCaption(QStringLiteral("QtyInBase"), QStringLiteral("Кол-во (в выбранной ед.)"));
    FRecipeModel->setReadOnly(true);
    gridRecipe->setModel(FRecipeModel);
    gridRecipe->verticalHeader()->setVisible(false);
    gridRecipe->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridRecipe->setTabKeyNavigation(false); // a view of the recipe: Tab goes on to the next control
    gridRecipe->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridRecipe->setSelectionMode(QAbstractItemView::SingleSelection);
    gridRecipe->setMinimumHeight(170);
    // The viewport's resize events arrive in eventFilter, which fits the recipe columns to the new
    // width.
    gridRecipe->viewport()->installEventFilter(this);
    auto* recipeHead = new QHBoxLayout;
    recipeHead->addWidget(lblRecipeTitle);
    recipeHead->addStretch(1);
    recipeHead->addWidget(btnRecipe);
    auto* recipe = new QVBoxLayout(pnlRecipe);
    recipe->setContentsMargins(18, 14, 18, 16);
    recipe->setSpacing(10);
    recipe->addLayout(recipeHead);
    recipe->addWidget(gridRecipe, 1);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("pnlBody"));
    SetWidgetTag(body, StyleTag::WindowPanel);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(14);
    // Both cards were created as children of the window, before the body existed, and move into it
    // here. The stretches 3 and 2 divide spare height: of 500 spare pixels about 300 go to the
    // catalog and 200 to the recipe.
    pnlCatalog->setParent(body);
    pnlRecipe->setParent(body);
    bodyLayout->addWidget(pnlCatalog, 3);
    bodyLayout->addWidget(pnlRecipe, 2);

    connect(btnProdRefresh, &QPushButton::clicked, this, &TFmProducts::btnProdRefreshClick);
    connect(btnWriteOff, &QPushButton::clicked, this, &TFmProducts::btnWriteOffClick);
    connect(btnPhotoLoad, &QPushButton::clicked, this, &TFmProducts::btnPhotoLoadClick);
    connect(btnPhotoDelete, &QPushButton::clicked, this, &TFmProducts::btnPhotoDeleteClick);
    connect(btnRecipe, &QPushButton::clicked, this, &TFmProducts::btnRecipeClick);
    connect(gridRecipe->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TFmProducts::gridRecipeTitleClick);
    // Connected before the dataset is opened below, so the handlers can run during the opening;
    // every widget they touch has to exist by now.
    connect(FModel, &DatasetModel::currentRowChanged, this, &TFmProducts::ProductSelected);
    connect(FModel, &DatasetModel::stateChanged, this, &TFmProducts::UpdateRecipeButton);

    FinishLayout(body);
    btnWriteOff->setEnabled(IsAdmin());
    // The shared dataset may already be open, and then it is used as it stands. A failed opening
    // is reported by Guarded and the window is still built, with nothing selected.
    Guarded([&] {
        if (!FDataset.isOpen())
            FDataset.open();
    });
    // Called directly because a dataset that was open beforehand need not announce a row change to
    // this new window.
    ProductSelected();
}

TFmProducts::~TFmProducts() = default;

// The rights are read again on each showing, since the window can outlive a change of user.
void TFmProducts::FormShow() {
    btnWriteOff->setEnabled(IsAdmin());
    // The products are read again, and with them the costs at the prices of now.
    Guarded([&] {
        // A row in edit is not refreshed, so that values not yet posted are not put at risk.
        if (FDataset.isOpen() && !FDataset.isEditing())
            FDataset.refresh();
    });
    TCatalogListForm::FormShow();
    ProductSelected();
}

// The recipe dataset outlives this window, so an edit left pending in it is cancelled before the
// base class closes up.
void TFmProducts::FormClose() {
    CancelRecipeEdit();
    TCatalogListForm::FormClose();
}

// Adding, deleting or saving can change the current ID without a move to another row, so the
// recipe and photo are checked again.
void TFmProducts::ListChanged() {
    ProductSelected();
}

bool TFmProducts::eventFilter(QObject* watched, QEvent* event) {
    // Events can come from the base class's grid before gridRecipe is created, hence the null
    // test. The weights 6, 2, 3 follow the model's column order: NameLookup, UnitOverride,
    // QtyInBase. The event is still passed on, so the base class keeps its own key and resize
    // handling.
    if (event->type() == QEvent::Resize && gridRecipe && watched == gridRecipe->viewport())
        FitGridColumns(gridRecipe, {6, 2, 3});
    return TCatalogListForm::eventFilter(watched, event);
}

void TFmProducts::FitColumns() {
    TCatalogListForm::FitColumns();
    if (gridRecipe)
        FitGridColumns(gridRecipe, {6, 2, 3});
}

void TFmProducts::resizeEvent(QResizeEvent* event) {
    TCatalogListForm::resizeEvent(event);
    // Scales from the full picture kept in FPhoto, not from the pixmap on screen, so repeated
    // resizing does not blur it. The proportions stay: an 800 by 400 photo in a 260 by 220 label
    // becomes 260 by 130.
    if (!FPhoto.isNull())
        imgPhoto->setPixmap(FPhoto.scaled(imgPhoto->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TFmProducts::CancelRecipeEdit() {
    if (FDM.qryRecipeItems.isOpen() && FDM.qryRecipeItems.isEditing())
        FDM.qryRecipeItems.cancel();
}

void TFmProducts::ProductSelected() {
    const QVariant id = CurrentID();
    // The query is reopened only for another product, a closed query or no product at all; a
    // repeated call for the same row keeps the loaded lines. After a failed opening the query is
    // not open, so the next call tries again.
    if (id != FShownProduct || !FDM.qryRecipeItems.isOpen() || id.isNull()) {
        CancelRecipeEdit();
        // Set before ReloadRecipe, which reads it to decide between closing and reopening.
        FShownProduct = id;
        ReloadRecipe();
    }
    // Done even for the same product, because its photo path can change while its ID does not.
    RefreshPhoto();
    UpdateRecipeButton();
}

// With no product the query is only closed, which empties the recipe grid. Otherwise it is closed
// and opened again, since the product parameter is taken at opening; the dataset's current row
// must therefore already be the wanted product.
void TFmProducts::ReloadRecipe() {
    Dataset& recipe = FDM.qryRecipeItems;
    Guarded([&] {
        if (FShownProduct.isNull()) {
            if (recipe.isOpen())
                recipe.close();
            return;
        }
        if (recipe.isOpen())
            recipe.close();
        recipe.open(); // takes the current product as its parameter
    });
}

void TFmProducts::UpdateRecipeButton() {
    // A negative recNo means there is no current row, as in an empty or fully filtered list.
    const bool selected = FDataset.isOpen() && FDataset.recNo() >= 0;
    btnRecipe->setEnabled(selected);
    const bool hasLines = FDM.qryRecipeItems.isOpen() && !FDM.qryRecipeItems.isEmpty();
    btnRecipe->setText(hasLines ? QStringLiteral("Редактировать") : QStringLiteral("Добавить"));
}

void TFmProducts::RefreshPhoto() {
    // Cleared first, so that each early return below leaves no picture of the previous product and
    // resizeEvent has nothing to scale.
    FPhoto = QPixmap();
    imgPhoto->clear();
    if (!FDataset.isOpen() || FDataset.recNo() < 0) {
        lblPhotoInfo->setText(QStringLiteral("Выберите изделие, чтобы увидеть фото"));
        return;
    }
    const QString stored = FDataset.fieldString(QStringLiteral("PhotoPath"));
    const QString path = ResolvePhotoPath(stored, FDM.GetPhotosFolder());
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        QImageReader reader(path);
        // Applies the orientation stored in the file, so a photo taken with the camera turned is
        // shown upright.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (image.isNull()) {
            lblPhotoInfo->setText(QStringLiteral("Не удалось открыть файл фото:\r\n") + path);
            return;
        }
        FPhoto = QPixmap::fromImage(image);
        imgPhoto->setPixmap(FPhoto.scaled(imgPhoto->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        lblPhotoInfo->setText(QFileInfo(path).fileName());
        return;
    }
    // Tells a stored path whose file is missing from a product that has no photo; a path of blanks
    // counts as none.
    if (!stored.trimmed().isEmpty())
        lblPhotoInfo->setText(QStringLiteral("Файл фото не найден:\r\n") + path);
    else
        lblPhotoInfo->setText(QStringLiteral("Фото изделия не выбрано"));
}

// Closes and opens the products, then restores the filter, the row and the recipe. Pending edits
// must be settled by the caller beforehand.
void TFmProducts::ReopenProducts(const QVariant& keepId) {
    Guarded([&] {
        FDataset.beginUpdate();
        try {
            FDataset.close();
            FDataset.open();
        } catch (...) {
            // endUpdate has to match beginUpdate on the failure path too, or the dataset would
            // stay in its update state; the rethrow lets Guarded show the error.
            FDataset.endUpdate();
            throw;
        }
        FDataset.endUpdate();
    });
    ReapplyFilter(keepId);
    Guarded([&] {
        // A second attempt to find the row, for when applying the filter left the cursor
        // elsewhere.
        if (!keepId.isNull() && CurrentID() != keepId)
            FDataset.locate(QStringLiteral("ID"), keepId);
    });
    // Forces the recipe to load again even when the same product is current, as it is after its
    // recipe was edited.
    FShownProduct = QVariant();
    ProductSelected();
}

void TFmProducts::btnAddClick() {
    CancelRecipeEdit();
    TCatalogListForm::btnAddClick();
}

void TFmProducts::btnSaveClick() {
    TCatalogListForm::btnSaveClick();
}

void TFmProducts::btnProdRefreshClick() {
    // A failed post stops the refresh, because reopening would lose what the user typed. CurrentID
    // is read after the post, so a row just saved is found by the ID it has then.
    if (FDataset.isEditing() && !Guarded([&] { FDataset.post(); }))
        return;
    ReopenProducts(CurrentID());
}

// Deletes the current product after a history check and a confirmation. A product with any history
// is only reported, and a failed check also stops the deletion.
void TFmProducts::btnDelClick() {
    if (!FDataset.isOpen() || FDataset.recNo() < 0)
        return;
    CancelRecipeEdit();
    if (FDataset.state() == Dataset::State::Insert) {
        FDataset.cancel(); // never saved: nothing to count or delete
        ProductSelected();
        return;
    }
    // Cancelled before the name is read, so the messages show the stored name and not a half-typed
    // one.
    if (FDataset.isEditing())
        FDataset.cancel();
    const qint64 id = CurrentID().toLongLong();
    const QString name = FDataset.fieldString(QStringLiteral("Name"));
    TProductHistory history;
    if (!Guarded([&] { history = ProductHistory(FDM.FDConnection1, id); }))
        return;
    if (history.any()) {
        ShowInfo(ProductHasHistoryMessage(name, history));
        return;
    }
    if (!ConfirmYesNo(ConfirmProductDeleteMessage(name)))
        return;
    // Caught here and not by Guarded, so that the log entry carries the name of the operation.
    // Only AppError is handled; other exceptions pass on to the caller.
    try {
        DeleteProductWithRecipe(FDM, id, name);
    } catch (const AppError& e) {
        LogError(&e, QStringLiteral("Удаление изделия"));
        ShowError(e.message());
    }
    // Runs after a failed deletion too, so the list, recipe and photo follow whatever row is
    // current now.
    ReapplyFilter();
    FShownProduct = QVariant();
    ProductSelected();
}

// Recipe lines need a saved product, so a new row must have a name and is posted before the editor
// opens.
void TFmProducts::btnRecipeClick() {
    if (!FDataset.isOpen() || FDataset.recNo() < 0) {
        ShowInfo(QStringLiteral("Сначала добавьте изделие, затем добавляйте рецепт."));
        return;
    }
    if (FDataset.state() == Dataset::State::Insert) {
        if (FDataset.fieldString(QStringLiteral("Name")).trimmed().isEmpty()) {
            ShowInfo(QStringLiteral("Сначала укажите наименование изделия."));
            return;
        }
    }
    // A post can fail by an exception or by returning false; throwing SilentStop turns the second
    // case into a failed Guarded as well, and the editor does not open.
    if (FDataset.isEditing() && !Guarded([&] {
            if (!FDataset.post())
                throw SilentStop();
        }))
        return;
    const QVariant id = CurrentID();
    // Only a positive ID counts as saved: null, 0 or -1 ends here with a message.
    if (id.isNull() || id.toLongLong() <= 0) {
        ShowInfo(QStringLiteral("Не удалось сохранить изделие перед добавлением рецепта."));
        return;
    }
    const QString name = FDataset.fieldString(QStringLiteral("Name")).trimmed();
    if (!recipeEditorRunner()(this, id.toLongLong(), name))
        return;
    // The cost column is cached at the opening of the products: open them again for the new recipe.
    ReopenProducts(id);
}

void TFmProducts::gridRecipeTitleClick(int section) {
    Dataset& recipe = FDM.qryRecipeItems;
    if (!recipe.isOpen() || recipe.isEmpty())
        return;
    // The click is tried on a copy. FRecipeSort and the header arrow change only when ReopenSorted
    // succeeds, so after a failure they still describe the last sort that worked.
    TSortToggle next = FRecipeSort;
    next.click(FRecipeModel->fieldAt(section));
    Guarded([&] {
        CancelRecipeEdit();
        if (ReopenSorted(recipe, RecipeItemsSortSql(next.Field, next.Desc))) {
            FRecipeSort = next;
            gridRecipe->horizontalHeader()->setSortIndicatorShown(true);
            gridRecipe->horizontalHeader()->setSortIndicator(section, FRecipeSort.Desc ? Qt::DescendingOrder
                                                                                       : Qt::AscendingOrder);
            FitGridColumns(gridRecipe, {6, 2, 3});
        }
    });
}

void TFmProducts::btnPhotoLoadClick() {
    if (!FDataset.isOpen() || FDataset.recNo() < 0) {
        HandleAppException(AppError(QStringLiteral("Сначала выберите или сохраните изделие.")));
        return;
    }
    const QString chosen = photoChooser()(this);
    if (chosen.isEmpty())
        return;
    // Checked before the photo is stored; a file of exactly kMaxPhotoBytes is still accepted.
    if (QFileInfo(chosen).size() > kMaxPhotoBytes) {
        ShowWarning(PhotoTooLargeMessage());
        return;
    }
    Guarded([&] { StoreProductPhoto(FDM, chosen); });
    // Redrawn after a failure too, so the card shows what the product row holds and not what was
    // chosen.
    RefreshPhoto();
}

void TFmProducts::btnPhotoDeleteClick() {
    // With no row or no stored path there is nothing to confirm, so the card is just redrawn.
    if (!FDataset.isOpen() || FDataset.recNo() < 0 ||
        FDataset.fieldString(QStringLiteral("PhotoPath")).trimmed().isEmpty()) {
        RefreshPhoto();
        return;
    }
    if (ConfirmYesNo(QStringLiteral("Удалить фото у выбранного изделия?")))
        Guarded([&] { RemoveProductPhoto(FDM); });
    RefreshPhoto();
}

void TFmProducts::btnWriteOffClick() {
    // Asked again at the click, because the button's enabled state dates from the last showing of
    // the window.
    if (!IsAdmin()) {
        ShowInfo(AdminOnlyMessage());
        return;
    }
    if (TFmProductWriteOff::ExecuteNew(this))
        Guarded([&] {
            // A write-off can change the stock, so the rows are read again, unless one is being
            // edited; then the figures wait for a later refresh.
            if (FDataset.isOpen() && !FDataset.isEditing())
                FDataset.refresh();
        });
}

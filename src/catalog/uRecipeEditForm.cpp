/*
 * Builds a dialog that edits one product's recipe as a table, one ingredient per row. The
 * constructor creates the widgets and loads the ingredient list and the stored rows; from then on
 * the table cells hold the working data, including the picked ingredient id, until saving reads
 * them back. An ingredient picker and a unit combo box serve the table, and the button handlers
 * settle both, by writing or dropping what is pending, before they touch any row. Saving collects
 * the rows, stops at a duplicate, and closes the dialog after the write has succeeded; an
 * exception leaves it open.
 */
#include "catalog/uRecipeEditForm.h"

#include "catalog/uCatalogListForm.h"
#include "common/AppError.h"
#include "common/AppMessages.h"
#include "data/uDM.h"
#include "ui/GridItemPicker.h"
#include "ui/dialogs/uAppDialogs.h"
#include "ui/uUIStyle.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Clearing the editable flag keeps the grid's edit triggers from opening a text editor on the
// number, product and unit cells. The quantity cell is created without this helper, so it is typed
// into directly.
QTableWidgetItem* fixedItem(const QString& text = QString()) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}
} // namespace

bool TFmRecipeEdit::Execute(QWidget* AOwner, qint64 AProductID, const QString& AProductName) {
    // The unique_ptr destroys the dialog as soon as exec() ends, although it may have a parent. Qt
    // removes a deleted child from its parent, so the parent does not delete it a second time.
    std::unique_ptr<TFmRecipeEdit> form(CreateForProduct(AOwner, AProductID, AProductName));
    return form->exec() == QDialog::Accepted;
}

TFmRecipeEdit* TFmRecipeEdit::CreateForProduct(QWidget* AOwner, qint64 AProductID,
                                               const QString& AProductName) {
    return new TFmRecipeEdit(AOwner, AProductID, AProductName);
}

TFmRecipeEdit::TFmRecipeEdit(QWidget* owner, qint64 productId, const QString& productName)
    : QDialog(owner), FProductID(productId), FProductName(productName.trimmed()) {
    setObjectName(QStringLiteral("TFmRecipeEdit"));
    setWindowTitle(QStringLiteral("Редактирование рецепта"));
    // On a widget that is not shown yet Qt holds the resize event back until showing, so
    // resizeEvent does not run here while gridRecipe is still null.
    resize(980, 620);
    setMinimumSize(900, 560);

    pnlTop = MakeCatalogCard(this, QStringLiteral("pnlTop"));
    lblTitle = new QLabel(QStringLiteral("Рецепт изделия") + QStringLiteral(": ") + FProductName, pnlTop);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = lblTitle->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 2);
    lblTitle->setFont(bold);
    lblHint = new QLabel(QStringLiteral("Укажите продукты, единицу ввода и количество."), pnlTop);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setWordWrap(true);

    pnlGrid = MakeCatalogCard(this, QStringLiteral("pnlGrid"));
    lblGridTitle = new QLabel(QStringLiteral("Строки рецепта"), pnlGrid);
    lblGridTitle->setObjectName(QStringLiteral("lblGridTitle"));
    QFont titleFont = lblGridTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() + 1);
    lblGridTitle->setFont(titleFont);

    gridRecipe = new QTableWidget(0, 4, pnlGrid);
    gridRecipe->setObjectName(QStringLiteral("gridRecipe"));
    gridRecipe->setAccessibleName(QStringLiteral("Строки рецепта"));
    gridRecipe->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Продукт"),
                                           QStringLiteral("Ед. ввода"),
                                           QStringLiteral("Кол-во (в выбранной ед.)")});
    gridRecipe->verticalHeader()->setVisible(false);
    gridRecipe->setSelectionMode(QAbstractItemView::SingleSelection);
    gridRecipe->setSelectionBehavior(QAbstractItemView::SelectItems);
    gridRecipe->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::DoubleClicked);
    lblGridTitle->setBuddy(gridRecipe);

    TGridItemPicker::TOptions options;
    options.QuantityColumn = kRecColQty;
    options.WholeListOnOpen = true;
    options.SelectTextOnOpen = true;
    options.AccessibleName = QStringLiteral("Продукт");
    FPicker = new TGridItemPicker(gridRecipe, kRecColProduct, options);
    // The provider reads FIngredients through this each time it is called, so it can be installed
    // before LoadIngredients fills the list. Ids and display texts are paired by index; value()
    // gives an empty text if the second list is shorter.
    FPicker->setItemsProvider([this] {
        QList<TPickerItem> items;
        for (size_t i = 0; i < FIngredients.Items.size(); ++i)
            items.push_back({FIngredients.Items[i].ID, FIngredients.DisplayTexts.value(qsizetype(i))});
        return items;
    });
    connect(FPicker, &TGridItemPicker::itemCommitted, this, &TFmRecipeEdit::OnIngredientCommitted);

    FUnitPicker = new QComboBox(CellEditorHost(gridRecipe)); // where screen readers find it
    FUnitPicker->setObjectName(QStringLiteral("cbUnitPicker"));
    FUnitPicker->setAccessibleName(QStringLiteral("Ед. ввода"));
    FUnitPicker->setEditable(false);
    FUnitPicker->setMaxVisibleItems(4);
    FUnitPicker->hide();
    // activated is emitted for a choice made by the user and not for setCurrentIndex, so preparing
    // the list in OpenUnitPicker does not run this handler.
    connect(FUnitPicker, &QComboBox::activated, this, [this](int) {
        // The row is copied first because CloseUnitPicker resets FUnitRow to -1, and the cursor
        // still has to move on to the quantity of the same row.
        const int row = FUnitRow;
        CloseUnitPicker(true);
        if (row >= 0 && row < gridRecipe->rowCount())
            gridRecipe->setCurrentCell(row, kRecColQty);
        gridRecipe->setFocus();
    });
    connect(gridRecipe, &QTableWidget::cellClicked, this, &TFmRecipeEdit::OnCellPressed);
    connect(gridRecipe, &QTableWidget::currentCellChanged, this, [this](int row, int column, int, int) {
        // Selecting any cell closes the pickers with their current choice first.
        if (FUnitPicker->isVisible() && (row != FUnitRow || column != kRecColUnit))
            CloseUnitPicker(true);
    });

    btnAddRow = MakeCatalogButton(pnlGrid, QStringLiteral("btnAddRow"), QStringLiteral("Добавить строку"));
    btnDeleteRow =
        MakeCatalogButton(pnlGrid, QStringLiteral("btnDeleteRow"), QStringLiteral("Удалить строку"));
    btnSave = MakeCatalogButton(pnlGrid, QStringLiteral("btnSave"), QStringLiteral("Сохранить"));
    btnClose = MakeCatalogButton(pnlGrid, QStringLiteral("btnClose"), QStringLiteral("Закрыть"));

    auto* top = new QVBoxLayout(pnlTop);
    top->setContentsMargins(20, 16, 20, 16);
    top->setSpacing(6);
    top->addWidget(lblTitle);
    top->addWidget(lblHint);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(btnAddRow);
    buttons->addWidget(btnDeleteRow);
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);

    auto* body = new QVBoxLayout(pnlGrid);
    body->setContentsMargins(20, 16, 20, 16);
    body->setSpacing(12);
    body->addWidget(lblGridTitle);
    body->addWidget(gridRecipe, 1);
    body->addLayout(buttons);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(12);
    root->addWidget(pnlTop);
    root->addWidget(pnlGrid, 1);

    connect(btnAddRow, &QPushButton::clicked, this, &TFmRecipeEdit::btnAddRowClick);
    connect(btnDeleteRow, &QPushButton::clicked, this, &TFmRecipeEdit::btnDeleteRowClick);
    connect(btnSave, &QPushButton::clicked, this, &TFmRecipeEdit::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &TFmRecipeEdit::btnCloseClick);

    LoadIngredients();
    LoadRecipe();
    ApplyFormStyle(this);
    gridRecipe->horizontalHeader()->setMinimumSectionSize(24);
    FitColumns();
    // The viewport also changes size when a vertical scroll bar appears or goes, without any
    // resize of the dialog, so resizeEvent alone would leave the columns at a stale width.
    gridRecipe->viewport()->installEventFilter(this);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Half the dialog is subtracted from the centre of the free screen area. With a 980 by 620
        // dialog and a centre at (959, 519) the top-left corner lands at (469, 209).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

TFmRecipeEdit::~TFmRecipeEdit() = default;

void TFmRecipeEdit::FitColumns() {
    FitStringGridColumns(gridRecipe, {1, 10, 3, 4}, {44, 200, 90, 120});
}

bool TFmRecipeEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == gridRecipe->viewport())
        FitColumns();
    return QDialog::eventFilter(watched, event);
}

void TFmRecipeEdit::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FitColumns();
}

void TFmRecipeEdit::LoadIngredients() {
    FIngredients = LoadRecipeIngredients(DataModule1()->FDConnection1);
}

void TFmRecipeEdit::LoadRecipe() {
    // Starts from an empty grid, so a repeated load does not append to old rows. A product without
    // a stored recipe gets one blank row; btnDeleteRowClick also keeps the last row, so there is
    // always one to type into.
    gridRecipe->setRowCount(0);
    const std::vector<TRecipeRow> rows = LoadRecipeRows(DataModule1()->FDConnection1, FProductID);
    for (const TRecipeRow& r : rows)
        AppendRow(r);
    if (rows.empty())
        AppendRow();
}

// Puts an item into all four cells of the new row. Other methods call item(...)->text() without a
// null check and depend on this.
void TFmRecipeEdit::AppendRow(const TRecipeRow& row) {
    const int r = gridRecipe->rowCount();
    gridRecipe->insertRow(r);
    gridRecipe->setItem(r, kRecColNo, fixedItem());
    auto* product = fixedItem();
    gridRecipe->setItem(r, kRecColProduct, product);
    TGridItemPicker::SetCellItem(gridRecipe, r, kRecColProduct, row.Product, row.PickedID);
    gridRecipe->item(r, kRecColProduct)->setFlags(product->flags() & ~Qt::ItemIsEditable);
    gridRecipe->setItem(r, kRecColUnit, fixedItem(row.Unit));
    gridRecipe->setItem(r, kRecColQty, new QTableWidgetItem(row.Qty));
    Renumber();
}

// Rewrites the whole number column, because removing a row shifts those below it: after deleting
// the second of three rows, the one that showed 3 must show 2.
void TFmRecipeEdit::Renumber() {
    for (int r = 0; r < gridRecipe->rowCount(); ++r)
        if (QTableWidgetItem* it = gridRecipe->item(r, kRecColNo))
            it->setText(QString::number(r + 1));
}

void TFmRecipeEdit::OnIngredientCommitted(int row, qint64 id) {
    // Another ingredient: its entry unit starts from its own base unit.
    if (QTableWidgetItem* unit = gridRecipe->item(row, kRecColUnit))
        unit->setText(FIngredients.baseUnitOf(id));
}

void TFmRecipeEdit::OnCellPressed(int row, int column) {
    if (column == kRecColUnit)
        OpenUnitPicker(row);
}

// Looks for a unit in three places: the unit cell, the base unit of the picked ingredient, and the
// base unit of an ingredient matched by the product text. The choices offered are derived from
// that unit, and an empty list means the picker does not open.
bool TFmRecipeEdit::OpenUnitPicker(int row) {
    if (row < 0 || row >= gridRecipe->rowCount())
        return false;
    // Must come before the unit cell is read: a committed ingredient reaches
    // OnIngredientCommitted, which replaces that cell's text.
    FPicker->commit();
    QString unit = RecipeNormalUnit(gridRecipe->item(row, kRecColUnit)->text());
    if (unit.isEmpty()) {
        const qint64 id = TGridItemPicker::CellItemID(gridRecipe, row, kRecColProduct);
        if (id > 0)
            unit = FIngredients.baseUnitOf(id);
        else if (const auto found =
                     ResolveItemName(gridRecipe->item(row, kRecColProduct)->text(), FIngredients.Items))
            unit = FIngredients.baseUnitOf(*found);
    }
    const QStringList choices = RecipeUnitChoices(unit);
    if (choices.isEmpty())
        return false;
    // Set before the combo box is shown, since the currentCellChanged handler compares the new
    // cell with FUnitRow to decide whether to close it.
    FUnitRow = row;
    {
        // Keeps the combo box from announcing index changes while its list is rebuilt. If the unit
        // is not among the choices, indexOf gives -1 and qMax turns that into the first entry.
        const QSignalBlocker block(FUnitPicker);
        FUnitPicker->clear();
        FUnitPicker->addItems(choices);
        FUnitPicker->setCurrentIndex(qMax(0, choices.indexOf(unit)));
    }
    PlaceOverCell(FUnitPicker, gridRecipe, gridRecipe->visualItemRect(gridRecipe->item(row, kRecColUnit)));
    FUnitPicker->show();
    FUnitPicker->setFocus();
    FUnitPicker->showPopup();
    return true;
}

void TFmRecipeEdit::CloseUnitPicker(bool write) {
    if (!FUnitPicker->isVisible() && FUnitRow < 0)
        return;
    const int row = FUnitRow;
    // Reset before writing and hiding, so a nested call set off by the hiding finds -1 and cannot
    // write a second time.
    FUnitRow = -1;
    if (write && row >= 0 && row < gridRecipe->rowCount() && !FUnitPicker->currentText().isEmpty())
        gridRecipe->item(row, kRecColUnit)->setText(FUnitPicker->currentText());
    FUnitPicker->hidePopup();
    FUnitPicker->hide();
}

void TFmRecipeEdit::btnAddRowClick() {
    // Pending choices are written while their row is still the current one; after that the cursor
    // moves to the product cell of the new last row.
    FPicker->commit();
    CloseUnitPicker(true);
    AppendRow();
    gridRecipe->setCurrentCell(gridRecipe->rowCount() - 1, kRecColProduct);
    gridRecipe->setFocus();
}

void TFmRecipeEdit::btnDeleteRowClick() {
    FPicker->hidePicker();
    // The pending unit is dropped instead of written, as the current row is about to be removed or
    // blanked.
    CloseUnitPicker(false);
    const int row = gridRecipe->currentRow();
    if (row < 0)
        return;
    // The last remaining row is blanked, with its ingredient id set back to 0, so the grid does
    // not become empty.
    if (gridRecipe->rowCount() == 1) {
        TGridItemPicker::SetCellItem(gridRecipe, 0, kRecColProduct, QString(), 0);
        gridRecipe->item(0, kRecColUnit)->setText(QString());
        gridRecipe->item(0, kRecColQty)->setText(QString());
    } else {
        gridRecipe->removeRow(row);
    }
    Renumber();
    gridRecipe->setFocus();
}

void TFmRecipeEdit::btnSaveClick() {
    FPicker->commit();
    CloseUnitPicker(true);
    // A quantity still open in the cell editor holds text the grid has not taken yet.
    if (QWidget* editor = gridRecipe->indexWidget(gridRecipe->currentIndex())) {
        QAbstractItemDelegate* delegate = gridRecipe->itemDelegateForIndex(gridRecipe->currentIndex());
        // commitData makes the view copy the editor's text into the model, so it has to precede
        // closeEditor. NoHint closes the editor without opening a neighbouring cell.
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    // Qt does not support exceptions passing through its event loop, so they must be caught inside
    // the slot.
    try {
        SaveRecipeRows();
    } catch (const std::exception& e) {
        // The window stays open with its rows as typed.
        HandleAppException(e);
    }
}

void TFmRecipeEdit::SaveRecipeRows() {
    std::vector<TRecipeRow> rows;
    for (int r = 0; r < gridRecipe->rowCount(); ++r) {
        TRecipeRow row;
        row.Product = gridRecipe->item(r, kRecColProduct)->text();
        row.PickedID = TGridItemPicker::CellItemID(gridRecipe, r, kRecColProduct);
        row.Unit = gridRecipe->item(r, kRecColUnit)->text();
        row.Qty = gridRecipe->item(r, kRecColQty)->text();
        rows.push_back(row);
    }
    const TRecipeCheck check = CheckRecipeRows(rows, FIngredients);
    if (check.hasDuplicate()) {
        ShowInfo(DuplicateRecipeMessage(check.DuplicateText, check.EarlierRow, check.DuplicateRow));
        // DuplicateRow counts from 1 like the number column, while the grid counts from 0: a
        // duplicate in row 3 puts the cursor on grid row 2. Nothing has been written at this
        // point.
        gridRecipe->setCurrentCell(check.DuplicateRow - 1, kRecColProduct);
        gridRecipe->setFocus();
        return;
    }
    // Stores the checked lines, not the raw cell texts. If this throws, accept() is skipped and
    // Execute does not report a save.
    SaveRecipe(DataModule1()->FDConnection1, FProductID, check.Lines);
    accept();
}

void TFmRecipeEdit::btnCloseClick() {
    FPicker->hidePicker();
    CloseUnitPicker(false);
    reject();
}

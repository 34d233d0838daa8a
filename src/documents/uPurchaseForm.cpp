/*
 * Runs a purchase window with header fields and a grid of lines whose price and sum follow each
 * other while the user types. A new purchase gets its defaults in FormShow, and the window is
 * emptied for the next one after a save; a correction is filled by LoadDocument and closes once
 * saved. Edits reach gridItemsSetEditText through itemChanged, and FUpdatingGrid marks the
 * program's own cell changes so that they do not start another recalculation. Saving takes in open
 * input, copies the grid into a document and writes prices and sums back afterwards.
 */
#include "documents/uPurchaseForm.h"

#include "common/AppError.h"
#include "common/AppMessages.h"
#include "common/Clock.h"
#include "data/uDM.h"
#include "data/uErrorLog.h"
#include "ui/GridItemPicker.h"
#include "ui/uUIStyle.h"

#include <QAbstractItemDelegate>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false); // Enter in the grid or an edit must not save
    b->setMinimumSize(150, 32);
    return b;
}

} // namespace

TFmPurchase::TFmPurchase(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFmPurchase"));
    setWindowTitle(QStringLiteral("Закуп"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    resize(980, 700);
    setMinimumSize(900, 620);

    pnlHeader = MakeCardPanel(this, QStringLiteral("pnlHeader"));
    dtPurchase = new QDateEdit(pnlHeader);
    dtPurchase->setObjectName(QStringLiteral("dtPurchase"));
    dtPurchase->setCalendarPopup(true);
    dtPurchase->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    dtPurchase->setDate(Clock::today());
    dtPurchase->setMinimumSize(160, 30);
    edtSupplier = new QLineEdit(pnlHeader);
    edtSupplier->setObjectName(QStringLiteral("edtSupplier"));
    edtSupplier->setMinimumHeight(30);
    edtReceiver = new QLineEdit(pnlHeader);
    edtReceiver->setObjectName(QStringLiteral("edtReceiver"));
    edtReceiver->setMinimumHeight(30);
    chkAutoFillReceiver = new QCheckBox(QStringLiteral("Заполнять автоматически"), pnlHeader);
    chkAutoFillReceiver->setObjectName(QStringLiteral("chkAutoFillReceiver"));
    chkAutoFillReceiver->setChecked(true);
    lblDate = makeLabel(pnlHeader, QStringLiteral("lblDate"), QStringLiteral("Дата"), dtPurchase);
    lblSupplier =
        makeLabel(pnlHeader, QStringLiteral("lblSupplier"), QStringLiteral("Поставщик"), edtSupplier);
    lblReceiver =
        makeLabel(pnlHeader, QStringLiteral("lblReceiver"), QStringLiteral("Получатель"), edtReceiver);

    auto* head = new QGridLayout(pnlHeader);
    head->setContentsMargins(20, 16, 20, 14);
    head->setHorizontalSpacing(16);
    head->setVerticalSpacing(6);
    head->addWidget(lblDate, 0, 0);
    head->addWidget(dtPurchase, 1, 0);
    head->addWidget(lblSupplier, 0, 1);
    head->addWidget(edtSupplier, 1, 1);
    head->addWidget(lblReceiver, 0, 2);
    head->addWidget(edtReceiver, 1, 2);
    head->addWidget(chkAutoFillReceiver, 2, 2);
    head->setColumnStretch(1, 1);
    head->setColumnStretch(2, 1);

    pnlLines = MakeCardPanel(this, QStringLiteral("pnlLines"));
    lblLinesTitle = new QLabel(QStringLiteral("Строки закупа"), pnlLines);
    lblLinesTitle->setObjectName(QStringLiteral("lblLinesTitle"));
    QFont titleFont = lblLinesTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSize(titleFont.pointSize() + 1);
    lblLinesTitle->setFont(titleFont);

    gridItems = new QTableWidget(0, ColCount, pnlLines);
    gridItems->setObjectName(QStringLiteral("gridItems"));
    gridItems->setAccessibleName(QStringLiteral("Строки закупа"));
    gridItems->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Наименование продукта"),
                                          QStringLiteral("Количество"), QStringLiteral("Цена за ед."),
                                          QStringLiteral("Сумма")});
    gridItems->verticalHeader()->setVisible(false);
    gridItems->setSelectionMode(QAbstractItemView::SingleSelection);
    gridItems->setSelectionBehavior(QAbstractItemView::SelectItems);
    // InitRow takes the editable flag from the number and name cells, so these triggers open an
    // editor only for quantity, price and sum.
    gridItems->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                               QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // Tab leaves the grid for the row buttons instead of walking through the cells.
    gridItems->setTabKeyNavigation(false);
    QHeaderView* header = gridItems->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionResizeMode(ColName, QHeaderView::Stretch);
    header->setHighlightSections(false);
    gridItems->setColumnWidth(ColNo, 36);
    gridItems->setColumnWidth(ColName, 270);
    for (int c : {ColQty, ColPrice, ColSum})
        gridItems->setColumnWidth(c, 120);

    btnAddRow = makeButton(pnlLines, QStringLiteral("btnAddRow"), QStringLiteral("Добавить строку"));
    btnDeleteRow = makeButton(pnlLines, QStringLiteral("btnDeleteRow"), QStringLiteral("Удалить строку"));
    lblTotalCaption = new QLabel(QStringLiteral("Итого закуп:"), pnlLines);
    lblTotalCaption->setObjectName(QStringLiteral("lblTotalCaption"));
    lblTotal = new QLabel(QStringLiteral("0"), pnlLines);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    lblTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblTotal->setMinimumWidth(60);
    QFont totalFont = lblTotal->font();
    totalFont.setBold(true);
    totalFont.setPointSize(totalFont.pointSize() + 2);
    lblTotal->setFont(totalFont);
    lblTotalCaption->setBuddy(gridItems);
    btnSave = makeButton(pnlLines, QStringLiteral("btnSave"), QStringLiteral("Сохранить"));
    btnCancel = makeButton(pnlLines, QStringLiteral("btnCancel"), QStringLiteral("Закрыть"));

    auto* lines = new QVBoxLayout(pnlLines);
    lines->setContentsMargins(20, 16, 20, 16);
    lines->setSpacing(10);
    lines->addWidget(lblLinesTitle);
    lines->addWidget(gridItems, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    auto* rowButtons = new QHBoxLayout;
    rowButtons->setSpacing(12);
    rowButtons->addWidget(btnAddRow);
    rowButtons->addWidget(btnDeleteRow);
    auto* left = new QVBoxLayout;
    left->addStretch(1);
    left->addLayout(rowButtons);
    bottom->addLayout(left);
    bottom->addStretch(1);
    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    auto* totalRow = new QHBoxLayout;
    totalRow->addStretch(1);
    totalRow->addWidget(lblTotalCaption);
    totalRow->addWidget(lblTotal);
    right->addLayout(totalRow);
    auto* saveRow = new QHBoxLayout;
    saveRow->setSpacing(12);
    saveRow->addWidget(btnSave);
    saveRow->addWidget(btnCancel);
    right->addLayout(saveRow);
    bottom->addLayout(right);
    lines->addLayout(bottom);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(14);
    root->addWidget(pnlHeader);
    root->addWidget(pnlLines, 1);

    TGridPickerOptions options;
    // Typing on the name cell opens it as well, so the grid can be filled without a mouse.
    options.Triggers = otMouseRelease | otKeyPress;
    options.QuantityColumn = ColQty;
    FPicker = new TGridItemPicker(gridItems, ColName, options);
    FPicker->setItemsProvider([this] { return PickerItems(); });
    connect(FPicker, &TGridItemPicker::itemCommitted, this, &TFmPurchase::PickerItemCommitted);

    // This signal fires for changes made in code as well as for typing; the handler tells them
    // apart by FUpdatingGrid.
    connect(gridItems, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { gridItemsSetEditText(item->row(), item->column()); });
    connect(btnAddRow, &QPushButton::clicked, this, &TFmPurchase::btnAddRowClick);
    connect(btnDeleteRow, &QPushButton::clicked, this, &TFmPurchase::btnDeleteRowClick);
    connect(btnSave, &QPushButton::clicked, this, &TFmPurchase::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFmPurchase::btnCancelClick);

    setTabOrder(dtPurchase, edtSupplier);
    setTabOrder(edtSupplier, edtReceiver);
    setTabOrder(edtReceiver, chkAutoFillReceiver);
    setTabOrder(chkAutoFillReceiver, gridItems);
    setTabOrder(gridItems, btnAddRow);
    setTabOrder(btnAddRow, btnDeleteRow);
    setTabOrder(btnDeleteRow, btnSave);
    setTabOrder(btnSave, btnCancel);

    // itemChanged is already connected here. SetRowCount holds FUpdatingGrid while it creates the
    // cells, so no recalculation runs for each of them.
    SetRowCount(1);
    RecalcTotal();

    ApplyFormStyle(this);
    // The kit sizes every column by weight; the name takes what the fixed number columns leave.
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionResizeMode(ColName, QHeaderView::Stretch);
    gridItems->setColumnWidth(ColNo, 36);
    for (int c : {ColQty, ColPrice, ColSum})
        gridItems->setColumnWidth(c, 120);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Half the window size is taken off the centre of the usable area: with the centre at
        // 959,519 a 980 by 700 window goes to 469,169.
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

TFmPurchase::~TFmPurchase() = default;

// The document is loaded before exec(), so one that cannot be loaded throws to the caller and no
// window appears. Closing without a save ends in a rejected dialog and gives false.
bool TFmPurchase::ExecuteEdit(qint64 APurchaseDocID, QWidget* parent) {
    TFmPurchase form(parent);
    form.LoadDocument(APurchaseDocID);
    return form.exec() == QDialog::Accepted;
}

void TFmPurchase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring a minimised window sends a spontaneous event; running FormShow then would reset
    // the date and receiver of a purchase still being entered.
    if (event->spontaneous())
        return;
    // An exception must not escape into Qt's event handling, so a failed load becomes a message
    // and the window stays open.
    try {
        FormShow();
    } catch (const std::exception& e) {
        ShowError(exceptionMessage(e));
    }
}

void TFmPurchase::FormShow() {
    ReloadIngredients();
    // A correction also needs the fresh ingredient list, but the defaults below would overwrite
    // the date and receiver it was loaded with.
    if (FEditingDocID > 0)
        return;
    ApplyReceiverDefaults();
    dtPurchase->setDate(Clock::today());
}

// ---- Ingredients and receiver ----

void TFmPurchase::ReloadIngredients() {
    // FLastPrices indexes the prices by ingredient ID and is rebuilt along with the list. A failed
    // load throws before either of them is touched.
    FIngredients = LoadPurchaseIngredients(RequireDataModule().FDConnection1);
    FLastPrices.clear();
    for (const TPurchaseIngredient& i : FIngredients)
        FLastPrices.insert(i.ID, i.LastPurchasePrice);
}

QList<TPickerItem> TFmPurchase::PickerItems() {
    // An empty list is taken as not loaded, so each opening of the picker tries again. If that
    // fails too, the error is shown and the picker gets no items.
    if (FIngredients.empty()) {
        try {
            ReloadIngredients();
        } catch (const std::exception& e) {
            ShowError(exceptionMessage(e));
        }
    }
    QList<TPickerItem> items;
    items.reserve(qsizetype(FIngredients.size()));
    for (const TPurchaseIngredient& i : FIngredients)
        items.append({i.ID, i.DisplayText()});
    return items;
}

// For new purchases only; a correction shows the receiver and the box as stored with the document.
void TFmPurchase::ApplyReceiverDefaults() {
    const TPurchaseReceiverSettings s = LoadPurchaseReceiverSettings();
    chkAutoFillReceiver->setChecked(s.AutoFillReceiver);
    // With the box on the organisation is the receiver, whatever name was remembered.
    edtReceiver->setText(s.AutoFillReceiver ? OrganisationName() : s.ReceiverName);
}

void TFmPurchase::StoreReceiverSettings() {
    // Called once the purchase is stored, so a failure to remember these settings is only logged
    // and does not look like a failed save.
    try {
        SavePurchaseReceiverSettings({chkAutoFillReceiver->isChecked(), edtReceiver->text().trimmed()});
    } catch (const std::exception& e) {
        LogError(&e, QStringLiteral("Настройки получателя закупа"));
    }
}

// ---- Grid ----

QString TFmPurchase::CellText(int row, int column) const {
    const QTableWidgetItem* item = gridItems->item(row, column);
    // A cell without an item reads as empty text, so callers need no null check.
    return item ? item->text() : QString();
}

void TFmPurchase::SetCellText(int row, int column, const QString& text) {
    // Writes the cell without starting gridItemsSetEditText. The earlier flag value is put back
    // rather than false, so a call inside a longer guarded block, such as the loop in
    // LoadDocument, does not end that block's protection.
    const bool was = FUpdatingGrid;
    FUpdatingGrid = true;
    if (QTableWidgetItem* item = gridItems->item(row, column))
        item->setText(text);
    FUpdatingGrid = was;
}

// SetCellText writes only into items that exist, so a new row has to pass through here before it
// can be filled.
void TFmPurchase::InitRow(int row) {
    const bool was = FUpdatingGrid;
    FUpdatingGrid = true;
    for (int c = 0; c < ColCount; ++c) {
        auto* item = new QTableWidgetItem;
        // The number is the program's, the name comes from the picker.
        if (c == ColNo || c == ColName)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        gridItems->setItem(row, c, item);
    }
    gridItems->setRowHeight(row, 34);
    FUpdatingGrid = was;
}

void TFmPurchase::SetRowCount(int rows) {
    const bool was = FUpdatingGrid;
    FUpdatingGrid = true;
    // Going through zero rows discards the old items, so no text or picked ID survives in a row
    // that keeps its index.
    gridItems->setRowCount(0);
    gridItems->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        InitRow(r);
    FUpdatingGrid = was;
    RenumberRows();
}

// The number is the row index plus one and must be rewritten after a removal: with row 2 of 4
// gone, the old 3 and 4 become 2 and 3.
void TFmPurchase::RenumberRows() {
    for (int r = 0; r < gridItems->rowCount(); ++r)
        SetCellText(r, ColNo, QString::number(r + 1));
}

void TFmPurchase::RecalcTotal() {
    // The total is taken from the texts in the sum column, not from quantity times price, so a sum
    // typed by the user counts as it stands.
    QStringList sums;
    for (int r = 0; r < gridItems->rowCount(); ++r)
        sums << CellText(r, ColSum);
    lblTotal->setText(DisplayNumber(PurchaseGridTotal(sums)));
}

void TFmPurchase::gridItemsSetEditText(int row, int column) {
    // The number and name columns lie before ColQty and are ignored here; the effect of a new name
    // on the price comes from PickerItemCommitted.
    if (FUpdatingGrid || row < 0 || column < ColQty)
        return;
    // A changed quantity or price gives a new sum, and a changed sum gives a new price; the
    // quantity itself is not rewritten. The results go through SetCellText, because a sum written
    // without the guard would come back as a sum edit and change the price.
    if (column == ColQty || column == ColPrice) {
        SetCellText(row, ColSum, PurchaseSumText(CellText(row, ColQty), CellText(row, ColPrice)));
    } else if (column == ColSum) {
        // When no price can be worked out, the price cell keeps its text.
        if (const auto price = PurchasePriceText(CellText(row, ColQty), CellText(row, ColSum)))
            SetCellText(row, ColPrice, *price);
    }
    RecalcTotal();
}

void TFmPurchase::PickerItemCommitted(int row, qint64 id) {
    // The picked ingredient brings its last purchase price, which replaces any price already in
    // the row; an ID missing from the map gives 0. The sum follows only if the quantity parses as
    // a number and is otherwise left as it was.
    const double price = FLastPrices.value(id, 0.0);
    SetCellText(row, ColPrice, EditNumberText(price));
    if (TryParseDecimal(CellText(row, ColQty)))
        SetCellText(row, ColSum, PurchaseSumText(CellText(row, ColQty), CellText(row, ColPrice)));
    RecalcTotal();
}

// Returns one entry per grid row, blank ones included. The position in the list therefore equals
// the grid row, which WriteBackFilledCells relies on.
std::vector<TPurchaseRow> TFmPurchase::GridRows() const {
    std::vector<TPurchaseRow> rows;
    for (int r = 0; r < gridItems->rowCount(); ++r)
        rows.push_back({CellText(r, ColName), TGridItemPicker::CellItemID(gridItems, r, ColName),
                        CellText(r, ColQty), CellText(r, ColPrice), CellText(r, ColSum)});
    return rows;
}

void TFmPurchase::WriteBackFilledCells(const std::vector<TPurchaseRow>& rows) {
    // Runs after a refused save as well as a successful one, so the grid shows the prices and sums
    // held in the document that went through the save. Cells that already agree are left alone,
    // and the loop ends with the shorter of the two.
    for (int r = 0; r < int(rows.size()) && r < gridItems->rowCount(); ++r) {
        if (CellText(r, ColPrice) != rows[size_t(r)].Price)
            SetCellText(r, ColPrice, rows[size_t(r)].Price);
        if (CellText(r, ColSum) != rows[size_t(r)].Sum)
            SetCellText(r, ColSum, rows[size_t(r)].Sum);
    }
    RecalcTotal();
}

void TFmPurchase::CommitCellEditor() {
    // A cell still being typed into counts as typed.
    if (QWidget* editor = gridItems->indexWidget(gridItems->currentIndex())) {
        QAbstractItemDelegate* delegate = gridItems->itemDelegateForIndex(gridItems->currentIndex());
        // The view takes the editor's text on the first signal and removes the editor on the
        // second, so the order matters. The text change raises itemChanged, which updates the
        // price or sum before the rows are read.
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// ---- Buttons ----

void TFmPurchase::btnAddRowClick() {
    FPicker->hidePicker();
    const int row = gridItems->rowCount();
    gridItems->insertRow(row);
    InitRow(row);
    RenumberRows();
}

void TFmPurchase::btnDeleteRowClick() {
    // Closed first, because the row it is open on may be the one removed.
    FPicker->hidePicker();
    const int row = gridItems->currentRow();
    // The last row is kept as a place to type, and currentRow() is -1 when no cell is current.
    if (gridItems->rowCount() <= 1 || row < 0)
        return;
    gridItems->removeRow(row);
    RenumberRows();
    // Removing a row does not raise itemChanged, so the total has to be recomputed here.
    RecalcTotal();
}

void TFmPurchase::btnCancelClick() {
    FPicker->hidePicker();
    close();
}

void TFmPurchase::btnSaveClick() {
    // Input still open in the picker or in a cell editor has to land in the grid before GridRows
    // reads it.
    FPicker->commit();
    CommitCellEditor();

    TPurchaseDocument doc;
    // For a correction these are the values LoadDocument remembered, so the save goes to the
    // document that was opened.
    doc.ID = FEditingDocID;
    doc.DocNo = FEditingDocNo;
    doc.DocDate = dtPurchase->date();
    doc.SupplierName = edtSupplier->text();
    doc.ReceiverName = edtReceiver->text();
    doc.AutoFillReceiver = chkAutoFillReceiver->isChecked();
    doc.Rows = GridRows();

    TPurchaseSaveResult result;
    try {
        TDataModule1& dm = RequireDataModule();
        result = SavePurchase(dm, doc, PurchaseItemRefs(FIngredients));
    } catch (const TPurchaseRowError& e) {
        WriteBackFilledCells(doc.Rows);
        // A repeated ingredient is shown as information with the cursor on its name cell; row()
        // counts from 1, so row 3 selects index 2. Other refused rows are shown as errors and the
        // cursor stays where it was.
        if (e.isDuplicate()) {
            ShowInfo(e.message());
            gridItems->setCurrentCell(e.row() - 1, ColName);
            gridItems->setFocus();
        } else {
            ShowError(QStringLiteral("Ошибка при сохранении: ") + e.message());
        }
        // Each handler returns before the reset at the end, so the user's rows stay for another
        // try.
        return;
    } catch (const SilentStop&) {
        WriteBackFilledCells(doc.Rows);
        return;
    } catch (const std::exception& e) {
        WriteBackFilledCells(doc.Rows);
        // Only database errors are written to the log; the others are just shown.
        if (dynamic_cast<const DbError*>(&e))
            LogError(&e, QStringLiteral("Сохранение закупа"));
        ShowError(QStringLiteral("Ошибка при сохранении: ") + exceptionMessage(e));
        return;
    }

    // Stored: whatever failed afterwards is told as such, and the window goes on as after any save.
    WriteBackFilledCells(doc.Rows);
    result.After.report(result.SavedText());
    // A correction closes as accepted, which ExecuteEdit reports as true. A new purchase keeps the
    // window open and goes on to the reset.
    if (result.Edited) {
        accept();
        return;
    }
    ResetForNewDocument();
}

void TFmPurchase::ResetForNewDocument() {
    FPicker->hidePicker();
    dtPurchase->setDate(Clock::today());
    // Must run before the receiver can be overwritten below, so that the name just used is the one
    // remembered.
    StoreReceiverSettings();
    edtSupplier->clear();
    // With the box off, the receiver typed by hand carries over to the next purchase.
    if (chkAutoFillReceiver->isChecked())
        edtReceiver->setText(OrganisationName());
    try {
        // The purchase just stored may have changed the last prices, and the next lines should
        // start from the current ones.
        ReloadIngredients();
    } catch (const std::exception& e) {
        FIngredients.clear(); // reloaded when the picker next opens
        LogError(&e, QStringLiteral("Список продуктов закупа"));
    }
    // Placed after the handler, so the stored lines leave the grid even when the reload failed and
    // cannot be saved a second time.
    SetRowCount(1);
    RecalcTotal();
    gridItems->setCurrentCell(0, ColName);
    gridItems->setFocus();
}

// ---- Loading ----

void TFmPurchase::LoadDocument(qint64 docId) {
    TDataModule1& dm = RequireDataModule();
    ReloadIngredients();
    // No field is set until this has returned, so a failed load throws while the window is still
    // as constructed.
    const TPurchaseDocument doc = LoadPurchaseDocument(dm.FDConnection1, docId);
    // Has to be set before the window is shown, because FormShow uses it to decide whether to
    // apply its defaults.
    FEditingDocID = doc.ID;
    FEditingDocNo = doc.DocNo;
    setWindowTitle(QStringLiteral("Редактирование закупа: ") + doc.DocNo);
    dtPurchase->setDate(doc.DocDate);
    edtSupplier->setText(doc.SupplierName);
    edtReceiver->setText(doc.ReceiverName);
    chkAutoFillReceiver->setChecked(doc.AutoFillReceiver);

    // A document with 3 lines gets 3 rows, and one without lines still gets an empty row.
    SetRowCount(std::max<int>(1, int(doc.Rows.size())));
    const bool was = FUpdatingGrid;
    // Held over the whole loop because SetCellItem also changes a cell. The stored quantity, price
    // and sum then appear as loaded instead of being derived from one another.
    FUpdatingGrid = true;
    for (int r = 0; r < int(doc.Rows.size()); ++r) {
        const TPurchaseRow& row = doc.Rows[size_t(r)];
        // The ID goes into the cell together with the name; GridRows reads it back through
        // CellItemID when saving.
        TGridItemPicker::SetCellItem(gridItems, r, ColName, row.Name, row.PickedID);
        SetCellText(r, ColQty, row.Qty);
        SetCellText(r, ColPrice, row.Price);
        SetCellText(r, ColSum, row.Sum);
    }
    FUpdatingGrid = was;
    RenumberRows();
    // The guard kept the total from following the cells, so it is computed once at the end.
    RecalcTotal();
}

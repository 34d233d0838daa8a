/*
 * Shows one write-off document in a modal window, for either kind of item, and saves it. RunNew
 * and RunEdit check for an administrator, build the form and turn its dialog result into true or
 * false; RunEdit fills it through LoadDocument first. Names enter the grid through the picker,
 * quantities by typing. btnSaveClick flushes pending input, copies the grid into a document and
 * passes it to SaveWriteOff with FItems, the item list shared with the picker. Errors leave the
 * window open, and success closes it.
 */
#include "documents/uWriteOffForm.h"

#include "access/uAuth.h"
#include "common/AppError.h"
#include "common/AppMessages.h"
#include "common/Clock.h"
#include "data/uDM.h"
#include "data/uErrorLog.h"
#include "ui/GridItemPicker.h"
#include "ui/uUIStyle.h"

#include <QAbstractItemDelegate>
#include <QDateEdit>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false); // Enter in the grid must not save
    b->setMinimumSize(130, 32);
    return b;
}

} // namespace

TFmWriteOff::TFmWriteOff(TWriteOffKind kind, QWidget* parent) : QDialog(parent), FKind(kind) {
    const TWriteOffKindInfo& info = WriteOffKindInfo(kind);
    // One class serves both kinds, so the object name is what tells the two windows apart for
    // lookups by name.
    setObjectName(kind == TWriteOffKind::Ingredient ? QStringLiteral("TFmIngredientWriteOff")
                                                    : QStringLiteral("TFmProductWriteOff"));
    setWindowTitle(info.Caption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(620, 440);

    pnlTop = MakeCardPanel(this, QStringLiteral("pnlTop"));
    dtWriteOff = new QDateEdit(pnlTop);
    dtWriteOff->setObjectName(QStringLiteral("dtWriteOff"));
    dtWriteOff->setCalendarPopup(true);
    dtWriteOff->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    dtWriteOff->setDate(Clock::today());
    dtWriteOff->setMinimumSize(160, 30);
    lblDate = new QLabel(QStringLiteral("Дата"), pnlTop);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    lblDate->setBuddy(dtWriteOff);
    auto* top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(20, 12, 20, 12);
    top->setSpacing(12);
    top->addWidget(lblDate);
    top->addWidget(dtWriteOff);
    top->addStretch(1);

    pnlItems = MakeCardPanel(this, QStringLiteral("pnlItems"));
    lblItemsTitle = new QLabel(QStringLiteral("Строки списания"), pnlItems);
    lblItemsTitle->setObjectName(QStringLiteral("lblItemsTitle"));
    QFont titleFont = lblItemsTitle->font();
    titleFont.setBold(true);
    lblItemsTitle->setFont(titleFont);
    gridItems = new QTableWidget(0, ColCount, pnlItems);
    gridItems->setObjectName(QStringLiteral("gridItems"));
    gridItems->setAccessibleName(QStringLiteral("Строки списания"));
    lblItemsTitle->setBuddy(gridItems);
    gridItems->setHorizontalHeaderLabels({info.NameHeader, QStringLiteral("Количество")});
    gridItems->verticalHeader()->setVisible(false);
    gridItems->setSelectionMode(QAbstractItemView::SingleSelection);
    gridItems->setSelectionBehavior(QAbstractItemView::SelectItems);
    gridItems->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                               QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    gridItems->setTabKeyNavigation(false);
    gridItems->horizontalHeader()->setHighlightSections(false);

    btnAddRow = makeButton(pnlItems, QStringLiteral("btnAddRow"), QStringLiteral("Добавить строку"));
    btnDeleteRow = makeButton(pnlItems, QStringLiteral("btnDeleteRow"), QStringLiteral("Удалить строку"));
    btnSave = makeButton(pnlItems, QStringLiteral("btnSave"), QStringLiteral("Сохранить"));
    btnClose = makeButton(pnlItems, QStringLiteral("btnClose"), QStringLiteral("Закрыть"));
    SetModalResult(btnClose, mrCancel);

    auto* items = new QVBoxLayout(pnlItems);
    items->setContentsMargins(20, 14, 20, 14);
    items->setSpacing(10);
    items->addWidget(lblItemsTitle);
    items->addWidget(gridItems, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(btnAddRow);
    buttons->addWidget(btnDeleteRow);
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    items->addLayout(buttons);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 14, 14, 14);
    root->setSpacing(12);
    root->addWidget(pnlTop);
    root->addWidget(pnlItems, 1);

    TGridPickerOptions options;
    options.Triggers = otMouseRelease | otKeyPress;
    // The kinds open the picker differently. With PickerOnSelect, selecting a cell is a trigger
    // too, and the pause and the skipped trigger after closing are switched off. Otherwise the
    // picker is told which column holds the quantity.
    if (info.PickerOnSelect) {
        options.Triggers |= otCellSelected;
        options.SuppressAfterCloseMs = 0;
        options.SkipFirstAfterClose = false;
    } else {
        options.QuantityColumn = ColQty;
    }
    FPicker = new TGridItemPicker(gridItems, ColName, options);
    // The callback reads FItems when the picker asks, so a list loaded later is used without
    // setting the picker up again.
    FPicker->setItemsProvider([this] { return PickerItems(); });

    connect(btnAddRow, &QPushButton::clicked, this, &TFmWriteOff::btnAddRowClick);
    connect(btnDeleteRow, &QPushButton::clicked, this, &TFmWriteOff::btnDeleteRowClick);
    connect(btnSave, &QPushButton::clicked, this, &TFmWriteOff::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &TFmWriteOff::btnCloseClick);
    setTabOrder(dtWriteOff, gridItems);
    setTabOrder(gridItems, btnAddRow);
    setTabOrder(btnAddRow, btnDeleteRow);
    setTabOrder(btnDeleteRow, btnSave);
    setTabOrder(btnSave, btnClose);

    // A new document starts with one blank row. LoadDocument replaces it with the stored rows.
    SetRowCount(1);
    ApplyFormStyle(this);
    // This call sets the mode of every column, so the stretch for the name column has to come
    // after it.
    gridItems->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    gridItems->horizontalHeader()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    gridItems->horizontalHeader()->setMinimumSectionSize(60);
    // The viewport is watched and not the window: the window has a fixed size, but the viewport
    // still narrows when a vertical scroll bar appears.
    gridItems->viewport()->installEventFilter(this);
    FitColumns();
    // A failed load must not prevent the window from opening. FItems then stays empty, which
    // PickerItems and btnSaveClick both take as the sign to load again.
    try {
        ReloadItems();
    } catch (const std::exception& e) {
        LogError(&e, info.Caption); // the picker asks again when it opens
    }
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

TFmWriteOff::~TFmWriteOff() = default;

bool TFmWriteOff::RunNew(TWriteOffKind kind, QWidget* parent) {
    // The right is checked before the form exists, so a refused user causes no item query.
    if (!IsAdmin()) {
        ShowInfo(AdminOnlyMessage());
        return false;
    }
    TFmWriteOff form(kind, parent);
    // Accepted comes from the accept call at the end of btnSaveClick, so true means that the save
    // went through.
    return form.exec() == QDialog::Accepted;
}

bool TFmWriteOff::RunEdit(TWriteOffKind kind, qint64 docId, QWidget* parent) {
    if (!IsAdmin()) {
        ShowInfo(AdminOnlyMessage());
        return false;
    }
    TFmWriteOff form(kind, parent);
    // Loading happens before exec. An exception from it goes on to the caller, the local form is
    // destroyed and no window is shown.
    form.LoadDocument(docId);
    return form.exec() == QDialog::Accepted;
}

bool TFmWriteOff::eventFilter(QObject* watched, QEvent* event) {
    if (watched == gridItems->viewport() && event->type() == QEvent::Resize)
        FitColumns();
    // The resize is only observed. Passing the event on lets the table do its own layout.
    return QDialog::eventFilter(watched, event);
}

void TFmWriteOff::FitColumns() {
    // The quantity takes a quarter (at least 140), the name the rest (at least 160).
    const int width = gridItems->viewport()->width();
    // A viewport 800 wide gives the quantity 200, and one 500 wide gives it 140 because a quarter
    // would be just 125. The name column stretches over what is left.
    const int qty = std::max(140, width / 4);
    gridItems->setColumnWidth(ColQty, std::min(qty, std::max(140, width - 160)));
}

void TFmWriteOff::ReloadItems() {
    // If the query throws, the assignment does not happen and the previous list remains.
    FItems = LoadWriteOffItems(RequireDataModule().FDConnection1, FKind);
}

QList<TPickerItem> TFmWriteOff::PickerItems() {
    if (FItems.empty()) {
        // The picker calls this through its provider, so an error is shown here instead of being
        // thrown into the picker's code. The picker then gets an empty list.
        try {
            ReloadItems();
        } catch (const std::exception& e) {
            ShowError(exceptionMessage(e));
        }
    }
    QList<TPickerItem> items;
    for (const TWriteOffItem& i : FItems)
        items.append({i.ID, i.DisplayText()});
    return items;
}

QString TFmWriteOff::CellText(int row, int column) const {
    // A cell without an item reads as empty text.
    const QTableWidgetItem* item = gridItems->item(row, column);
    return item ? item->text() : QString();
}

// Rows made by insertRow or setRowCount have no items yet. LoadDocument uses the quantity item
// without a null test, so each new row must pass through here first. The table owns the items.
void TFmWriteOff::InitRow(int row) {
    auto* name = new QTableWidgetItem;
    name->setFlags(name->flags() & ~Qt::ItemIsEditable); // filled through the picker
    gridItems->setItem(row, ColName, name);
    gridItems->setItem(row, ColQty, new QTableWidgetItem);
    gridItems->setRowHeight(row, 34);
}

void TFmWriteOff::SetRowCount(int rows) {
    // Going through zero rows discards the old texts and item IDs before the blank rows are made.
    gridItems->setRowCount(0);
    gridItems->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        InitRow(r);
}

void TFmWriteOff::CommitCellEditor() {
    // Text in an open editor is not in the cell yet. commitData writes it there, and NoHint closes
    // the editor without starting another edit.
    if (QWidget* editor = gridItems->indexWidget(gridItems->currentIndex())) {
        QAbstractItemDelegate* delegate = gridItems->itemDelegateForIndex(gridItems->currentIndex());
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TFmWriteOff::LoadDocument(qint64 docId) {
    TDataModule1& dm = RequireDataModule();
    // Both reads come before the first change to the fields and widgets. If the document cannot be
    // loaded, the form keeps its ID, title and rows.
    ReloadItems();
    const TWriteOffDocument doc = LoadWriteOffDocument(dm.FDConnection1, FKind, docId);
    // The ID and number are kept for btnSaveClick, which hands them back with the edited rows. In
    // a new document the ID stays 0.
    FEditingDocID = doc.ID;
    FEditingDocNo = doc.DocNo;
    setWindowTitle(WriteOffKindInfo(FKind).EditCaption + doc.DocNo);
    dtWriteOff->setDate(doc.DocDate);
    SetRowCount(int(doc.Rows.size()));
    for (int r = 0; r < int(doc.Rows.size()); ++r) {
        const TWriteOffRow& row = doc.Rows[size_t(r)];
        // The cell gets the item's ID along with its name, so saving an untouched row passes on
        // the same item.
        TGridItemPicker::SetCellItem(gridItems, r, ColName, row.Name, row.PickedID);
        gridItems->item(r, ColQty)->setText(row.Qty);
    }
}

void TFmWriteOff::btnAddRowClick() {
    FPicker->hidePicker();
    const int row = gridItems->rowCount();
    // The new row goes to the end with a blank quantity, and the current cell does not move.
    gridItems->insertRow(row);
    InitRow(row);
}

void TFmWriteOff::btnDeleteRowClick() {
    FPicker->hidePicker();
    const int row = gridItems->currentRow();
    // The last row cannot be removed, and without a current cell there is nothing to delete.
    if (gridItems->rowCount() <= 1 || row < 0)
        return;
    gridItems->removeRow(row);
}

void TFmWriteOff::btnCloseClick() {
    FPicker->hidePicker();
    // Rejecting makes exec return a result other than Accepted, so RunNew and RunEdit report
    // false.
    reject();
}

void TFmWriteOff::btnSaveClick() {
    // The picker's choice and the open editor's text must both reach the cells before the grid is
    // read below, or the last input would be missing from the document.
    FPicker->commit();
    CommitCellEditor();

    TWriteOffDocument doc;
    doc.ID = FEditingDocID;
    doc.DocNo = FEditingDocNo;
    doc.DocDate = dtWriteOff->date();
    // Blank rows are copied too. Document row and grid row therefore share the same position,
    // which the cursor move after a shortage depends on.
    for (int r = 0; r < gridItems->rowCount(); ++r)
        doc.Rows.push_back(
            {CellText(r, ColName), TGridItemPicker::CellItemID(gridItems, r, ColName), CellText(r, ColQty)});

    TWriteOffSaved saved;
    try {
        TDataModule1& dm = RequireDataModule();
        // Loading inside the try block means a failure is logged and shown like a failed save,
        // with the entries kept.
        if (FItems.empty())
            ReloadItems();
        saved = SaveWriteOff(dm, FKind, doc, FItems);
    } catch (const TWriteOffRowError& e) {
        // A shortage is something the user can correct, so it is shown as a warning without a log
        // entry. Other row errors are logged as well as shown.
        if (e.isShortage()) {
            ShowWarningTitled(e.message(), WriteOffShortageHeading());
            // Error rows count from 1: a shortage on row 2 selects index 1. The cursor moves after
            // the warning closes, so the user can type a new quantity at once.
            gridItems->setCurrentCell(e.row() - 1, ColQty);
            gridItems->setFocus();
        } else {
            LogError(&e, WriteOffKindInfo(FKind).Caption);
            ShowError(e.message());
        }
        // Returning without accept keeps the window and its entries for another attempt.
        return;
    } catch (const SilentStop&) {
        return;
    } catch (const std::exception& e) {
        LogError(&e, WriteOffKindInfo(FKind).Caption);
        ShowError(exceptionMessage(e));
        return;
    }
    // Reached only when SaveWriteOff has returned normally. The report comes before accept, while
    // the window is still open.
    saved.After.report(saved.SavedText());
    accept();
}

/*
 * Runs a window where products and piece counts are entered in a grid and stored as one production
 * document after another. Showing or activating the window reloads FProducts, which feeds the
 * picker and limits the number of rows; an empty list makes the picker load it again. SaveDocument
 * takes in unfinished input, posts pending catalog edits, reads and validates the grid, posts the
 * result and then empties the window. A validation refusal leaves the rows in place for
 * correction.
 */
#include "documents/uProductionForm.h"

#include "common/AppError.h"
#include "common/AppMessages.h"
#include "common/Clock.h"
#include "data/uDM.h"
#include "data/uErrorLog.h"
#include "documents/ProductionPosting.h"
#include "ui/GridItemPicker.h"
#include "ui/dialogs/uAppDialogs.h"
#include "ui/uUIStyle.h"

#include <QApplication>
#include <QDateEdit>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // The width follows the caption but is at least 120: a size hint of 90 gives 106 and so 120, a
    // hint of 130 gives 146.
    button->setMinimumWidth(qMax(120, button->sizeHint().width() + 16));
    button->setFixedHeight(34);
    // Enter in the grid must not press a button the user did not choose.
    button->setAutoDefault(false);
    return button;
}

QTableWidgetItem* fixedItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // Without the editable flag the grid's edit triggers cannot open the cell; the row numbers use
    // this.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

TFmProduction::TFmProduction(TDataModule1& dm, QWidget* parent) : QWidget(parent, Qt::Window), FDM(dm) {
    setObjectName(QStringLiteral("TFmProduction"));
    setWindowTitle(QStringLiteral("Производство"));
    resize(940, 680);
    setMinimumSize(860, 600);

    pnlTop = MakeCardPanel(this, QStringLiteral("pnlTop"));
    lblDate = new QLabel(QStringLiteral("Дата"), pnlTop);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    dtProduction = new QDateEdit(pnlTop);
    dtProduction->setObjectName(QStringLiteral("dtProduction"));
    dtProduction->setCalendarPopup(true);
    dtProduction->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    dtProduction->setMinimumWidth(150);
    dtProduction->setMinimumHeight(30);
    lblDate->setBuddy(dtProduction);

    pnlItems = MakeCardPanel(this, QStringLiteral("pnlItems"));
    lblItemsTitle = new QLabel(QStringLiteral("Позиции производства"), pnlItems);
    lblItemsTitle->setObjectName(QStringLiteral("lblItemsTitle"));
    QFont bold = lblItemsTitle->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 1);
    lblItemsTitle->setFont(bold);
    // The designed hint "Добавляйте позиции производства" is not shown.
    lblHint = new QLabel(QString(), pnlItems);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->hide();

    gridItems = new QTableWidget(1, 3, pnlItems);
    gridItems->setObjectName(QStringLiteral("gridItems"));
    gridItems->setAccessibleName(QStringLiteral("Позиции производства"));
    gridItems->setHorizontalHeaderLabels(
        {QStringLiteral("№"), QStringLiteral("Продукция"), QStringLiteral("Количество шт")});
    gridItems->verticalHeader()->setVisible(false);
    gridItems->setSelectionMode(QAbstractItemView::SingleSelection);
    gridItems->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Typing or F2 edits a cell; a mouse release on a product cell opens the picker instead.
    gridItems->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    gridItems->horizontalHeader()->setStretchLastSection(false);
    gridItems->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    TGridItemPicker::TOptions options;
    options.QuantityColumn = kProdColQty;
    options.AccessibleName = QStringLiteral("Продукция");
    FPicker = new TGridItemPicker(gridItems, kProdColProduct, options);
    // The list is loaded on demand, so a picker opened after a failed load tries again. An error
    // from that load is not caught here.
    FPicker->setItemsProvider([this] {
        if (FProducts.empty())
            LoadProducts();
        QList<TPickerItem> items;
        for (const CatalogItemRef& p : FProducts)
            items.push_back({p.ID, p.Name});
        return items;
    });

    btnAddRow = makeButton(pnlItems, QStringLiteral("btnAddRow"), QStringLiteral("Добавить строку"));
    btnDeleteRow = makeButton(pnlItems, QStringLiteral("btnDeleteRow"), QStringLiteral("Удалить строку"));
    btnSave = makeButton(pnlItems, QStringLiteral("btnSave"), QStringLiteral("Сохранить"));
    btnClose = makeButton(pnlItems, QStringLiteral("btnClose"), QStringLiteral("Закрыть"));

    auto* top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(20, 16, 20, 16);
    top->setSpacing(12);
    top->addWidget(lblDate);
    top->addWidget(dtProduction);
    top->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(btnAddRow);
    buttons->addWidget(btnDeleteRow);
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);

    auto* items = new QVBoxLayout(pnlItems);
    items->setContentsMargins(20, 16, 20, 16);
    items->setSpacing(12);
    items->addWidget(lblItemsTitle);
    items->addWidget(lblHint);
    items->addWidget(gridItems, 1);
    items->addLayout(buttons);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(12);
    root->addWidget(pnlTop);
    root->addWidget(pnlItems, 1);

    connect(btnAddRow, &QPushButton::clicked, this, &TFmProduction::btnAddRowClick);
    connect(btnDeleteRow, &QPushButton::clicked, this, &TFmProduction::btnDeleteRowClick);
    connect(btnSave, &QPushButton::clicked, this, &TFmProduction::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &TFmProduction::btnCloseClick);

    setTabOrder(dtProduction, gridItems);
    setTabOrder(gridItems, btnAddRow);
    setTabOrder(btnAddRow, btnDeleteRow);
    setTabOrder(btnDeleteRow, btnSave);
    setTabOrder(btnSave, btnClose);

    // Leaves one numbered row and loads the products before the window is first shown; a failed
    // load is only logged at this point.
    ResetDocument();
    ApplyFormStyle(this);
    // The header font would otherwise keep the number column wider than designed.
    gridItems->horizontalHeader()->setMinimumSectionSize(24);
    // Set after ApplyFormStyle, so that the styling cannot replace these widths, and after the
    // minimum section size, which could otherwise hold the column above 36.
    gridItems->setColumnWidth(kProdColNo, 36);
    gridItems->setColumnWidth(kProdColProduct, 390);
    gridItems->setColumnWidth(kProdColQty, 180);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // On an available area of 1920 by 1040 starting at 0,0 the centre is 959,519, so a 940 by
        // 680 window goes to 489,179.
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

TFmProduction::~TFmProduction() = default;

int TFmProduction::DataRowCount() const {
    return gridItems->rowCount();
}

void TFmProduction::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Restoring a minimised window is a spontaneous event and must not reset the date. A window
    // hidden and shown again from code gets today's date but keeps its rows.
    if (!event->spontaneous())
        FormShow();
}

void TFmProduction::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The event arrives both when the window gains and when it loses activation; the second test
    // keeps only the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TFmProduction::FormShow() {
    dtProduction->setDate(Clock::today());
    // The focus is left to the next activation, where FormActivate puts it on the first product
    // cell.
    FFocusPending = true;
    try {
        LoadProducts();
    } catch (const std::exception& e) {
        HandleAppException(e);
    }
}

void TFmProduction::FormActivate() {
    // Only a refresh: an error dialog here would come back with every activation while the file is busy.
    try {
        LoadProducts();
    } catch (const std::exception& e) {
        LogError(&e, QStringLiteral("Список изделий производства"));
    }
    // Done once per show, so later activations do not pull the user away from the cell being
    // filled.
    if (FFocusPending) {
        FFocusPending = false;
        FocusCell(0, kProdColProduct);
    }
}

void TFmProduction::LoadProducts() {
    // The list is replaced only after the load has returned, so a failed refresh keeps the earlier
    // products.
    FProducts = LoadProductionProducts(FDM.FDConnection1);
}

// The quantity starts at 1. The number cell stays blank until Renumber, which has to follow each
// call.
void TFmProduction::AppendRow() {
    const int row = gridItems->rowCount();
    gridItems->insertRow(row);
    gridItems->setItem(row, kProdColNo, fixedItem(QString()));
    gridItems->setItem(row, kProdColProduct, new QTableWidgetItem(QString()));
    gridItems->setItem(row, kProdColQty, new QTableWidgetItem(QStringLiteral("1")));
}

void TFmProduction::Renumber() {
    for (int r = 0; r < gridItems->rowCount(); ++r) {
        QTableWidgetItem* item = gridItems->item(r, kProdColNo);
        // A missing number cell is created here, so the numbering does not depend on how the row
        // was made.
        if (!item)
            gridItems->setItem(r, kProdColNo, item = fixedItem(QString()));
        item->setText(QString::number(r + 1));
    }
}

void TFmProduction::FocusCell(int row, int column) {
    // Rows outside the grid are ignored: an error that reports row 0 becomes index -1 and moves
    // nothing.
    if (row < 0 || row >= gridItems->rowCount())
        return;
    gridItems->setCurrentCell(row, column);
    gridItems->setFocus(Qt::OtherFocusReason);
}

void TFmProduction::ResetDocument() {
    // Runs after a commit: the grid empties whatever happens next, so the same rows cannot be posted twice.
    FPicker->hidePicker();
    dtProduction->setDate(Clock::today());
    // Dropping all rows first also drops their picked IDs, so the new row starts without any.
    gridItems->setRowCount(0);
    AppendRow();
    Renumber();
    FocusCell(0, kProdColProduct);
    // Caught here because a document may just have been stored: an exception reaching btnSaveClick
    // would look like a failed save.
    try {
        LoadProducts();
    } catch (const std::exception& e) {
        FProducts.clear(); // reloaded when the picker next opens or the window is activated
        LogError(&e, QStringLiteral("Список изделий производства"));
    }
}

void TFmProduction::btnAddRowClick() {
    FPicker->hidePicker();
    // With 5 products loaded the fifth row is still added and a sixth is refused. An empty list
    // says nothing about the number of products, so no limit applies then.
    if (!FProducts.empty() && DataRowCount() >= int(FProducts.size())) {
        ShowWarning(QStringLiteral("Количество строк не может быть больше, чем количество изделий."));
        return;
    }
    AppendRow();
    Renumber();
}

void TFmProduction::btnDeleteRowClick() {
    FPicker->hidePicker();
    const int row = gridItems->currentRow();
    // The last row is kept so that there is always one to fill in, and a negative index means that
    // no cell is current.
    if (row < 0 || DataRowCount() <= 1)
        return;
    gridItems->removeRow(row);
    Renumber();
}

void TFmProduction::btnCloseClick() {
    FPicker->hidePicker();
    close();
}

void TFmProduction::btnSaveClick() {
    try {
        // SilentStop ends the save without a further message, while other standard exceptions go
        // to the common handler. In both cases an unposted grid keeps its rows.
        SaveDocument();
    } catch (const SilentStop&) {
    } catch (const std::exception& e) {
        HandleAppException(e);
    }
}

void TFmProduction::SaveDocument() {
    // Has to run before the rows are read, so that a choice still open in the picker counts.
    FPicker->commit();
    // A cell still open in the grid's own editor holds text the grid has not taken yet.
    if (QWidget* editor = QApplication::focusWidget(); editor && gridItems->isAncestorOf(editor))
        gridItems->setFocus(Qt::OtherFocusReason);
    // Comes before validation, which works on the database, so that catalog changes not yet posted
    // are part of what is checked.
    PostPendingCatalogEdits(FDM, CatalogProducts | CatalogIngredients);

    // Blank rows are passed on too, and a missing cell counts as empty text. This keeps the
    // position in the list equal to the grid row, which the error handling below needs to find the
    // cell.
    std::vector<TProdGridRow> rows;
    for (int r = 0; r < gridItems->rowCount(); ++r) {
        const QTableWidgetItem* product = gridItems->item(r, kProdColProduct);
        const QTableWidgetItem* qty = gridItems->item(r, kProdColQty);
        rows.push_back({product ? product->text() : QString(), qty ? qty->text() : QString(),
                        TGridItemPicker::CellItemID(gridItems, r, kProdColProduct)});
    }

    TProductionPlan plan;
    try {
        plan = ValidateProduction(FDM.FDConnection1, rows);
    } catch (const TProductionRowError& e) {
        // gridRow() counts from 1, so an error in row 3 selects index 2. The cursor moves before
        // any message appears. A duplicate is only information and ends here; other refusals go on
        // to btnSaveClick.
        FocusCell(e.gridRow() - 1, e.column());
        if (!e.duplicate())
            throw;
        ShowInfo(e.message());
        return;
    }
    // Missing ingredients do not stop the save: after the message is closed the posting goes
    // ahead.
    if (!plan.ShortIngredients.isEmpty())
        ShowInfo(plan.shortageMessage());

    // The validated lines are posted, not the raw cell texts. An exception up to and including
    // this call skips the reset, so the entered rows remain.
    const TProductionSaved saved = PostProduction(FDM.FDConnection1, dtProduction->date(), plan.Lines);
    // Stored from here on: whatever fails next is reported as such and the window still starts anew,
    // so a second press cannot post the same document again.
    const AfterCommit after = FinishProduction(FDM, saved);
    after.report(ProductionSavedText(saved));
    ResetDocument();
}

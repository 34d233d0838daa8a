/*
 * Runs the shared part of a sale-type window: a customer box and a five-column product grid whose
 * price and sum follow each other. A derived window calls BuildCustomerBox and BuildGrid, then
 * FinishBuilding, which needs the widgets of both. Cell edits reach gridItemsSetEditText through
 * itemChanged, and picked products reach PickerItemCommitted. FUpdatingGrid is raised around the
 * program's own writes so that they do not count as typing. Before saving, FinishEditing brings
 * pending input into the cells and GridRows copies them out. Guarded turns exceptions into
 * messages and moves the cursor to a refused row.
 */
#include "documents/uSaleGridForm.h"

#include "common/AppError.h"
#include "common/AppMessages.h"
#include "data/uDM.h"
#include "ui/GridItemPicker.h"
#include "ui/dialogs/uAppDialogs.h"
#include "ui/uUIStyle.h"

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

TSaleGridForm::TSaleGridForm(TDataModule1& dm, QWidget* parent) : QDialog(parent), FDM(dm) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    resize(980, 700);
    setMinimumSize(900, 620);
}

TSaleGridForm::~TSaleGridForm() = default;

QPushButton* TSaleGridForm::MakeButton(QWidget* parent, const QString& name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // The width follows the translated caption: hint plus 16 pixels, but at least 120. A hint of
    // 90 gives 106 and so becomes 120, while a hint of 150 gives 166.
    button->setMinimumWidth(qMax(120, button->sizeHint().width() + 16));
    button->setFixedHeight(34);
    // Enter in the grid must not press a button the user did not choose.
    button->setAutoDefault(false);
    return button;
}

void TSaleGridForm::Centre() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The position is worked out from the current size, so the window must be resized before
        // this runs. On a free area of 1920 x 1040 at the origin the centre is (959, 519), and a
        // 980 x 700 window lands at (469, 169).
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

// Needs gridItems, FPicker and cbCustomer to exist already. Both lists load in one guarded action,
// so a failure in LoadProducts also skips LoadCustomers. The error is reported and the window is
// still built to the end.
void TSaleGridForm::FinishBuilding() {
    ResetGrid();
    Guarded([this] {
        LoadProducts();
        LoadCustomers();
    });
    ApplyFormStyle(this);
    gridItems->horizontalHeader()->setMinimumSectionSize(24);
    const int widths[] = {36, 250, 120, 120, 130};
    for (int c = 0; c < 5; ++c)
        gridItems->setColumnWidth(c, widths[c]);
    Centre();
}

void TSaleGridForm::BuildCustomerBox(QWidget* parent) {
    cbCustomer = new QComboBox(parent);
    cbCustomer->setObjectName(QStringLiteral("cbCustomer"));
    cbCustomer->setEditable(false);
    cbCustomer->setMinimumSize(320, 30);
    lblCustomer = new QLabel(QStringLiteral("Покупатель"), parent);
    lblCustomer->setObjectName(QStringLiteral("lblCustomer"));
    lblCustomer->setBuddy(cbCustomer);
}

void TSaleGridForm::BuildGrid(QWidget* parent, const QString& accessibleName,
                              const TGridPickerOptions& pickerOptions) {
    gridItems = new QTableWidget(0, 5, parent);
    gridItems->setObjectName(QStringLiteral("gridItems"));
    gridItems->setAccessibleName(accessibleName);
    gridItems->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Изделие"),
                                          QStringLiteral("Количество"), QStringLiteral("Цена"),
                                          QStringLiteral("Сумма")});
    gridItems->verticalHeader()->setVisible(false);
    gridItems->setSelectionMode(QAbstractItemView::SingleSelection);
    gridItems->setSelectionBehavior(QAbstractItemView::SelectItems);
    gridItems->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    gridItems->setTabKeyNavigation(false);
    gridItems->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    gridItems->horizontalHeader()->setHighlightSections(false);

    // The picker works on the product column only. It gets its list through a callback, so it sees
    // the products held at the moment it asks and not a copy made here.
    FPicker = new TGridItemPicker(gridItems, kSaleColProduct, pickerOptions);
    FPicker->setItemsProvider([this] { return PickerItems(); });
    connect(FPicker, &TGridItemPicker::itemCommitted, this, &TSaleGridForm::PickerItemCommitted);
    // itemChanged fires for writes by code as well as by the user. Without the flag test, a
    // calculated sum would start a price calculation, which would start a sum calculation again.
    connect(gridItems, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!FUpdatingGrid)
            gridItemsSetEditText(item->row(), item->column());
    });

    btnAddRow = MakeButton(parent, QStringLiteral("btnAddRow"), QStringLiteral("Добавить строку"));
    btnDeleteRow = MakeButton(parent, QStringLiteral("btnDeleteRow"), QStringLiteral("Удалить строку"));
    btnClose = MakeButton(parent, QStringLiteral("btnClose"), QStringLiteral("Закрыть"));
    connect(btnAddRow, &QPushButton::clicked, this, &TSaleGridForm::btnAddRowClick);
    connect(btnDeleteRow, &QPushButton::clicked, this, &TSaleGridForm::btnDeleteRowClick);
    connect(btnClose, &QPushButton::clicked, this, &TSaleGridForm::btnCloseClick);
}

void TSaleGridForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // ActivationChange arrives both when the window gains and when it loses activation. The
    // isActiveWindow test lets only the gain through.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TSaleGridForm::FormActivate() {
    // Products are read again at each activation, so changes made while another window was in
    // front reach the picker and the default prices.
    Guarded([this] { LoadProducts(); });
    if (FFocusPending) {
        // The request is cleared before the focus moves, so it is served once and later
        // activations leave the user's cell alone.
        FFocusPending = false;
        FocusCell(0, kSaleColProduct);
    }
}

// ---- Lists ----

void TSaleGridForm::LoadProducts() {
    // The assignment comes first on purpose: if the query throws, the old list and both lookup
    // tables stay as they were and still agree with each other.
    FProducts = LoadSaleProducts(FDM.FDConnection1);
    FProductNameByID.clear();
    FProductPriceByID.clear();
    for (const TSaleProduct& p : FProducts) {
        FProductNameByID.insert(p.ID, p.Name);
        FProductPriceByID.insert(p.ID, p.SalePrice);
    }
}

QList<TPickerItem> TSaleGridForm::PickerItems() {
    // An empty list may mean that an earlier load failed, so it is tried again here. If that fails
    // too, the error is shown and the picker gets no items.
    if (FProducts.empty())
        Guarded([this] { LoadProducts(); });
    QList<TPickerItem> items;
    items.reserve(qsizetype(FProducts.size()));
    for (const TSaleProduct& p : FProducts)
        items.append({p.ID, p.Name});
    return items;
}

void TSaleGridForm::LoadCustomers() {
    Dataset& ds = FDM.qryCustomers;
    // An open dataset is used as it stands and is not queried again.
    if (!ds.isOpen())
        ds.open();
    const int id = ds.fieldIndex(QStringLiteral("ID"));
    const int name = ds.fieldIndex(QStringLiteral("Name"));
    cbCustomer->clear();
    const int rows = ds.recordCount();
    for (int r = 0; r < rows; ++r)
        cbCustomer->addItem(ds.valueAt(r, name).toString(), ds.valueAt(r, id));
    // Qt selects the first item added to an empty combo box. Without this reset CustomerChosen
    // would report a customer the user did not pick.
    cbCustomer->setCurrentIndex(-1);
}

void TSaleGridForm::SelectCustomer(qint64 id, const QString& snapshot) {
    int index = -1;
    for (int i = 0; i < cbCustomer->count(); ++i)
        if (cbCustomer->itemData(i).toLongLong() == id) {
            index = i;
            break;
        }
    // Adding the missing customer keeps the document's ID and name selectable. The extra item
    // lasts until LoadCustomers clears the box.
    if (index < 0) {
        cbCustomer->addItem(snapshot, id);
        index = cbCustomer->count() - 1;
    }
    cbCustomer->setCurrentIndex(index);
}

bool TSaleGridForm::CustomerChosen() const {
    return cbCustomer->currentIndex() >= 0;
}

qint64 TSaleGridForm::ChosenCustomerID() const {
    // With nothing selected the data is an invalid QVariant, the conversion fails and the result
    // is 0.
    const QVariant data = cbCustomer->currentData();
    bool ok = false;
    const qint64 id = data.toLongLong(&ok);
    return ok ? id : 0;
}

QString TSaleGridForm::CustomerText() const {
    return cbCustomer->currentText().trimmed();
}

// ---- Grid ----

int TSaleGridForm::DataRowCount() const {
    return gridItems->rowCount();
}

QString TSaleGridForm::CellText(int row, int column) const {
    const QTableWidgetItem* item = gridItems->item(row, column);
    return item ? item->text() : QString();
}

void TSaleGridForm::SetCellText(int row, int column, const QString& text) {
    // The former flag value is restored instead of a plain false, so a call made while a caller
    // holds the flag does not release it early. A cell without an item is left alone.
    const bool was = FUpdatingGrid;
    FUpdatingGrid = true;
    if (QTableWidgetItem* item = gridItems->item(row, column))
        item->setText(text);
    FUpdatingGrid = was;
}

void TSaleGridForm::AppendRow(const QString& qty) {
    const bool was = FUpdatingGrid;
    FUpdatingGrid = true;
    const int row = gridItems->rowCount();
    gridItems->insertRow(row);
    // Each column gets an item, because SetCellText ignores cells that have none. Only the
    // quantity starts with text.
    for (int c = 0; c < 5; ++c) {
        auto* item = new QTableWidgetItem(c == kSaleColQty ? qty : QString());
        // The number is the program's and the product comes from the picker.
        if (c == kSaleColNo || c == kSaleColProduct)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        gridItems->setItem(row, c, item);
    }
    gridItems->setRowHeight(row, 34);
    FUpdatingGrid = was;
}

// Must follow each insertion or removal. The numbers start at 1, like the row numbers carried by
// TSaleRowError.
void TSaleGridForm::Renumber() {
    for (int r = 0; r < gridItems->rowCount(); ++r)
        SetCellText(r, kSaleColNo, QString::number(r + 1));
}

void TSaleGridForm::ResetGrid() {
    // The picker is hidden before the rows go, since it may be open on one of them.
    FPicker->hidePicker();
    gridItems->setRowCount(0);
    AppendRow(QStringLiteral("1"));
    Renumber();
}

void TSaleGridForm::FocusCell(int row, int column) {
    // Rows outside the grid are ignored, which lets Guarded pass on an error's row without
    // checking it.
    if (row < 0 || row >= gridItems->rowCount())
        return;
    gridItems->setCurrentCell(row, column);
    gridItems->setFocus(Qt::OtherFocusReason);
}

// Blank rows are included, so entry r describes grid row r. WriteBack relies on that order.
std::vector<TSaleGridRow> TSaleGridForm::GridRows() const {
    std::vector<TSaleGridRow> rows;
    for (int r = 0; r < gridItems->rowCount(); ++r)
        rows.push_back({CellText(r, kSaleColProduct),
                        TGridItemPicker::CellItemID(gridItems, r, kSaleColProduct), CellText(r, kSaleColQty),
                        CellText(r, kSaleColPrice), CellText(r, kSaleColSum)});
    return rows;
}

void TSaleGridForm::FillGrid(const std::vector<TSaleGridRow>& rows) {
    FPicker->hidePicker();
    gridItems->setRowCount(0);
    for (const TSaleGridRow& r : rows) {
        AppendRow(r.Qty);
        const int row = gridItems->rowCount() - 1;
        TGridItemPicker::SetCellItem(gridItems, row, kSaleColProduct, r.ProductText, r.PickedID);
        // Price and sum are shown as given and not recalculated, because SetCellText suppresses
        // the change handler.
        SetCellText(row, kSaleColPrice, r.Price);
        SetCellText(row, kSaleColSum, r.Sum);
    }
    if (rows.empty())
        AppendRow(QStringLiteral("1"));
    Renumber();
}

void TSaleGridForm::WriteBack(const std::vector<TSaleGridRow>& rows) {
    // Stops at the shorter of the two lists, and touches only price and sum cells whose text
    // differs.
    for (int r = 0; r < int(rows.size()) && r < gridItems->rowCount(); ++r) {
        if (CellText(r, kSaleColPrice) != rows[size_t(r)].Price)
            SetCellText(r, kSaleColPrice, rows[size_t(r)].Price);
        if (CellText(r, kSaleColSum) != rows[size_t(r)].Sum)
            SetCellText(r, kSaleColSum, rows[size_t(r)].Sum);
    }
}

void TSaleGridForm::FinishEditing() {
    // For a cell being edited, indexWidget returns its editor. commitData stores the text, which
    // also triggers the sum or price calculation, and NoHint closes the editor without opening a
    // neighbouring cell.
    if (QWidget* editor = gridItems->indexWidget(gridItems->currentIndex())) {
        QAbstractItemDelegate* delegate = gridItems->itemDelegateForIndex(gridItems->currentIndex());
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    FPicker->commit();
}

void TSaleGridForm::gridItemsSetEditText(int row, int column) {
    if (row < 0 || column < kSaleColQty)
        return;
    // The last edited field decides: quantity or price rewrites the sum, and a typed sum rewrites
    // the price. Quantity is not derived from the others. Edits left of the quantity column
    // calculate nothing.
    if (column == kSaleColQty || column == kSaleColPrice) {
        SetCellText(row, kSaleColSum, SaleSumText(CellText(row, kSaleColQty), CellText(row, kSaleColPrice)));
    } else if (column == kSaleColSum) {
        // When no price can be derived the result is empty and the old price stays.
        if (const auto price = SalePriceText(CellText(row, kSaleColQty), CellText(row, kSaleColSum)))
            SetCellText(row, kSaleColPrice, *price);
    }
}

void TSaleGridForm::PickerItemCommitted(int row, qint64 id) {
    // A price already in the row is kept along with its sum, even if another product is picked.
    // Only a blank price takes the product's own, or 0 when the ID is unknown.
    if (!CellText(row, kSaleColPrice).trimmed().isEmpty())
        return;
    SetCellText(row, kSaleColPrice, DisplayNumber(FProductPriceByID.value(id, 0.0)));
    SetCellText(row, kSaleColSum, SaleSumText(CellText(row, kSaleColQty), CellText(row, kSaleColPrice)));
}

void TSaleGridForm::Guarded(const std::function<void()>& action) {
    // Handlers are tried in order, so the row error must stay ahead of std::exception to get its
    // cursor move. SilentStop ends the action without a message.
    try {
        action();
    } catch (const SilentStop&) {
    } catch (const TSaleRowError& e) {
        // gridRow counts from 1: an error on row 3 selects index 2, the line numbered 3.
        FocusCell(e.gridRow() - 1, e.column());
        HandleAppException(e);
    } catch (const std::exception& e) {
        HandleAppException(e);
    }
}

// ---- Buttons ----

void TSaleGridForm::btnAddRowClick() {
    FPicker->hidePicker();
    if (FProducts.empty())
        Guarded([this] { LoadProducts(); });
    // With five products a fifth row can be added but a sixth is refused. If no products could be
    // loaded, the limit is not applied.
    if (!FProducts.empty() && DataRowCount() >= int(FProducts.size())) {
        ShowWarning(QStringLiteral("Количество строк не может быть больше, чем количество изделий."));
        return;
    }
    AppendRow(QStringLiteral("1"));
    Renumber();
}

void TSaleGridForm::btnDeleteRowClick() {
    FPicker->hidePicker();
    const int row = gridItems->currentRow();
    // The grid keeps at least one row, and currentRow is -1 when no cell is current.
    if (row < 0 || DataRowCount() < 2)
        return;
    gridItems->removeRow(row);
    Renumber();
}

void TSaleGridForm::btnCloseClick() {
    FPicker->hidePicker();
    close();
}

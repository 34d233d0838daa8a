/*
 * Builds the window that corrects a stored return and carries the document through loading,
 * editing and saving. ExecuteEdit loads the record before showing the window, LoadDocument spreads
 * it over the widgets and keeps its ID and number in fields, and BtnSaveClick gathers both back
 * into one document for SaveReturnEdit. The customer box, the grid and the product list FProducts
 * come from the base class. A save that yields a result closes the window as accepted.
 */
#include "documents/uReturnEditForm.h"

#include "common/AppError.h"
#include "common/Clock.h"
#include "data/uDM.h"
#include "documents/ReturnPosting.h"
#include "ui/GridItemPicker.h"
#include "ui/uUIStyle.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

TGridPickerOptions pickerOptions() {
    TGridPickerOptions o;
    o.Triggers = otMouseRelease | otKeyPress;
    o.QuantityColumn = kSaleColQty;
    o.WholeListOnOpen = true; // a plain list of every product
    o.AccessibleName = QStringLiteral("Изделие");
    return o;
}

} // namespace

// BuildCustomerBox and BuildGrid must run before the layouts, which place the base-class widgets
// lblCustomer, cbCustomer, gridItems and the row buttons beside the ones created here.
TFmReturnEdit::TFmReturnEdit(TDataModule1& dm, QWidget* parent) : TSaleGridForm(dm, parent) {
    setObjectName(QStringLiteral("TFmReturnEdit"));
    setWindowTitle(QStringLiteral("Редактирование возврата"));

    pnlTop = MakeCardPanel(this, QStringLiteral("pnlTop"));
    BuildCustomerBox(pnlTop);
    dtReturn = new QDateEdit(pnlTop);
    dtReturn->setObjectName(QStringLiteral("dtReturn"));
    dtReturn->setCalendarPopup(true);
    dtReturn->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    dtReturn->setMinimumSize(160, 30);
    dtReturn->setDate(Clock::today());
    lblDate = new QLabel(QStringLiteral("Дата"), pnlTop);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    lblDate->setBuddy(dtReturn);
    cbMode = new QComboBox(pnlTop);
    cbMode->setObjectName(QStringLiteral("cbMode"));
    // The order of the items matters: LoadDocument and BtnSaveClick both treat index 0 as
    // "writeoff" and index 1 as "restock", so reordering them means changing both methods.
    cbMode->addItems({QStringLiteral("Списать"), QStringLiteral("На склад")});
    cbMode->setMinimumSize(160, 30);
    lblMode = new QLabel(QStringLiteral("Режим"), pnlTop);
    lblMode->setObjectName(QStringLiteral("lblMode"));
    lblMode->setBuddy(cbMode);
    auto* top = new QGridLayout(pnlTop);
    top->setContentsMargins(20, 16, 20, 14);
    top->setHorizontalSpacing(16);
    top->setVerticalSpacing(6);
    top->addWidget(lblCustomer, 0, 0);
    top->addWidget(cbCustomer, 1, 0);
    top->addWidget(lblDate, 0, 1);
    top->addWidget(dtReturn, 1, 1);
    top->addWidget(lblMode, 0, 2);
    top->addWidget(cbMode, 1, 2);
    top->setColumnStretch(3, 1);

    pnlItems = MakeCardPanel(this, QStringLiteral("pnlItems"));
    lblItemsTitle = new QLabel(QStringLiteral("Состав возврата"), pnlItems);
    lblItemsTitle->setObjectName(QStringLiteral("lblItemsTitle"));
    QFont bold = lblItemsTitle->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 1);
    lblItemsTitle->setFont(bold);
    BuildGrid(pnlItems, QStringLiteral("Состав возврата"), pickerOptions());
    btnSave = MakeButton(pnlItems, QStringLiteral("btnSave"), QStringLiteral("Сохранить"));
    SetWidgetTag(btnSave, StyleTag::SuccessButton);
    connect(btnSave, &QPushButton::clicked, this, &TFmReturnEdit::BtnSaveClick);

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
    items->addWidget(gridItems, 1);
    items->addLayout(buttons);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(12);
    root->addWidget(pnlTop);
    root->addWidget(pnlItems, 1);

    // The calls form one chain, each starting from the widget where the previous one ended. A new
    // control has to be linked to both of its neighbours.
    setTabOrder(cbCustomer, dtReturn);
    setTabOrder(dtReturn, cbMode);
    setTabOrder(cbMode, gridItems);
    setTabOrder(gridItems, btnAddRow);
    setTabOrder(btnAddRow, btnDeleteRow);
    setTabOrder(btnDeleteRow, btnSave);
    setTabOrder(btnSave, btnClose);

    FinishBuilding();
}

TFmReturnEdit::~TFmReturnEdit() = default;

// Loading comes before exec(), so an exception from LoadDocument leaves here with no window shown.
// Closing the window without a save gives false.
bool TFmReturnEdit::ExecuteEdit(qint64 AReturnDocID, QWidget* parent) {
    TFmReturnEdit form(RequireDataModule(), parent);
    form.LoadDocument(AReturnDocID);
    return form.exec() == QDialog::Accepted;
}

void TFmReturnEdit::LoadDocument(qint64 returnDocId) {
    FLoadingDoc = true;
    // Both lists are refreshed before SelectCustomer and FillGrid put the stored customer and rows
    // into the window.
    LoadProducts();
    LoadCustomers();
    const TReturnDocument doc = LoadReturnDocument(FDM.FDConnection1, returnDocId);
    FEditingReturnDocID = doc.ID;
    FEditingDocNo = doc.DocNo;
    setWindowTitle(QStringLiteral("Редактирование возврата: ") + doc.DocNo);
    dtReturn->setDate(doc.DocDate);
    SelectCustomer(doc.CustomerID, doc.CustomerName);
    // Any mode other than "writeoff" selects index 1, and a later save then writes it as
    // "restock".
    cbMode->setCurrentIndex(doc.Mode == QLatin1String("writeoff") ? 0 : 1);
    FillGrid(doc.Rows);
    FLoadingDoc = false;
}

void TFmReturnEdit::BtnSaveClick() {
    // Runs before any widget is read, so whatever it settles in the grid is included in the rows
    // collected below.
    FinishEditing();
    TReturnDocument doc;
    doc.ID = FEditingReturnDocID;
    doc.DocNo = FEditingDocNo;
    doc.DocDate = dtReturn->date();
    doc.CustomerChosen = CustomerChosen();
    doc.CustomerID = ChosenCustomerID();
    doc.CustomerName = CustomerText();
    doc.Mode = cbMode->currentIndex() == 0 ? QStringLiteral("writeoff") : QStringLiteral("restock");
    doc.Rows = GridRows();
    std::optional<TReturnSaveResult> result;
    Guarded([&] {
        try {
            result = SaveReturnEdit(FDM, doc, FProducts);
        } catch (...) {
            // The rows return to the grid after a failed save too, and the bare throw then passes
            // the same exception on to Guarded.
            WriteBack(doc.Rows);
            throw;
        }
    });
    // An empty result means the save threw; the window stays open so that the user can correct the
    // entries and try again.
    if (!result)
        return;
    WriteBack(doc.Rows);
    result->report();
    // Ends the exec() in ExecuteEdit, which then returns true.
    accept();
}

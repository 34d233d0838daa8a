/*
 * Enters new sales, posts returns from the same grid and corrects stored sales. While
 * FEditingSaleDocID is not above 0, showing the window refreshes the lists and the date, and a
 * finished sale or return clears it for the next one. LoadDocument sets that ID, which turns the
 * refresh off and travels with the document to SaveSale. Both action buttons collect their input
 * through WindowDocument, and after a save the Edited flag of the result decides whether the
 * window closes or starts over.
 */
#include "documents/uSaleForm.h"

#include "common/AppError.h"
#include "common/AppMessages.h"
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
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

TGridPickerOptions pickerOptions() {
    TGridPickerOptions o;
    o.Triggers = otMouseRelease | otKeyPress;
    o.QuantityColumn = kSaleColQty;
    o.SelectTextOnOpen = true;
    o.AccessibleName = QStringLiteral("Изделие");
    return o;
}

} // namespace

// The base-class helpers BuildCustomerBox and BuildGrid come before the layouts that place their
// widgets, and FinishBuilding comes last, when all controls and the tab order are in place.
TFmSale::TFmSale(TDataModule1& dm, QWidget* parent) : TSaleGridForm(dm, parent) {
    setObjectName(QStringLiteral("TFmSale"));
    setWindowTitle(QStringLiteral("Продажа"));

    pnlTop = MakeCardPanel(this, QStringLiteral("pnlTop"));
    BuildCustomerBox(pnlTop);
    dtSale = new QDateEdit(pnlTop);
    dtSale->setObjectName(QStringLiteral("dtSale"));
    dtSale->setCalendarPopup(true);
    dtSale->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    dtSale->setMinimumSize(160, 30);
    dtSale->setDate(Clock::today());
    lblDate = new QLabel(QStringLiteral("Дата"), pnlTop);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    lblDate->setBuddy(dtSale);
    auto* top = new QGridLayout(pnlTop);
    top->setContentsMargins(20, 16, 20, 14);
    top->setHorizontalSpacing(16);
    top->setVerticalSpacing(6);
    top->addWidget(lblCustomer, 0, 0);
    top->addWidget(cbCustomer, 1, 0);
    top->addWidget(lblDate, 0, 1);
    top->addWidget(dtSale, 1, 1);
    // Column 2 holds no widget; its stretch takes up the spare width and keeps the customer and
    // date fields together on the left.
    top->setColumnStretch(2, 1);

    pnlItems = MakeCardPanel(this, QStringLiteral("pnlItems"));
    lblItemsTitle = new QLabel(QStringLiteral("Позиции продажи"), pnlItems);
    lblItemsTitle->setObjectName(QStringLiteral("lblItemsTitle"));
    QFont bold = lblItemsTitle->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 1);
    lblItemsTitle->setFont(bold);
    lblInfo = new QLabel(QString(), pnlItems);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->hide();
    BuildGrid(pnlItems, QStringLiteral("Позиции продажи"), pickerOptions());
    btnSave = MakeButton(pnlItems, QStringLiteral("btnSave"), QStringLiteral("Продать"));
    SetWidgetTag(btnSave, StyleTag::SuccessButton);
    btnReturn = MakeButton(pnlItems, QStringLiteral("btnReturn"), QStringLiteral("Возврат"));
    SetWidgetTag(btnReturn, StyleTag::WarningButton);
    connect(btnSave, &QPushButton::clicked, this, &TFmSale::btnSaveClick);
    connect(btnReturn, &QPushButton::clicked, this, &TFmSale::btnReturnClick);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(btnAddRow);
    buttons->addWidget(btnDeleteRow);
    buttons->addStretch(1);
    buttons->addWidget(btnReturn);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    auto* items = new QVBoxLayout(pnlItems);
    items->setContentsMargins(20, 16, 20, 16);
    items->setSpacing(12);
    items->addWidget(lblItemsTitle);
    items->addWidget(lblInfo);
    items->addWidget(gridItems, 1);
    items->addLayout(buttons);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(12);
    root->addWidget(pnlTop);
    root->addWidget(pnlItems, 1);

    setTabOrder(cbCustomer, dtSale);
    setTabOrder(dtSale, gridItems);
    setTabOrder(gridItems, btnAddRow);
    setTabOrder(btnAddRow, btnDeleteRow);
    setTabOrder(btnDeleteRow, btnReturn);
    setTabOrder(btnReturn, btnSave);
    setTabOrder(btnSave, btnClose);

    FinishBuilding();
}

TFmSale::~TFmSale() = default;

// The document is loaded before exec() shows the window, so FormShow already finds the ID set and
// leaves the loaded values alone.
bool TFmSale::ExecuteEdit(qint64 ASaleDocID, QWidget* parent) {
    TFmSale form(RequireDataModule(), parent);
    form.LoadDocument(ASaleDocID);
    return form.exec() == QDialog::Accepted;
}

void TFmSale::LoadDocument(qint64 saleDocId) {
    FLoadingDoc = true;
    // Nothing in this class shows the button again or restores the caption, so a window that has
    // loaded a sale remains an editing window.
    btnReturn->hide();
    btnSave->setText(QStringLiteral("Сохранить"));
    LoadProducts();
    LoadCustomers();
    const TSaleDocument doc = LoadSaleDocument(FDM.FDConnection1, saleDocId);
    FEditingSaleDocID = doc.ID;
    FEditingDocNo = doc.DocNo;
    // The payment type has no control in this window. It is kept here so that WindowDocument can
    // pass the stored value back on saving.
    FEditingPayType = doc.PayType;
    setWindowTitle(QStringLiteral("Редактирование продажи: ") + doc.DocNo);
    dtSale->setDate(doc.DocDate);
    SelectCustomer(doc.CustomerID, doc.CustomerName);
    FillGrid(doc.Rows);
    FLoadingDoc = false;
}

void TFmSale::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Skipping them keeps a half-entered sale from having its date reset and its lists
    // reloaded.
    if (!event->spontaneous())
        FormShow();
}

void TFmSale::FormShow() {
    // A loaded sale already has its lists, and going on would replace its stored date with
    // today's.
    if (FEditingSaleDocID > 0)
        return;
    Guarded([this] {
        LoadProducts();
        LoadCustomers();
    });
    dtSale->setDate(Clock::today());
    FFocusPending = true;
}

// Builds the document for both saving and returning. The ID, number and payment type come from the
// fields set by LoadDocument, the rest from the widgets as they are now, so callers run
// FinishEditing first.
TSaleDocument TFmSale::WindowDocument() const {
    TSaleDocument doc;
    doc.ID = FEditingSaleDocID;
    doc.DocNo = FEditingDocNo;
    doc.PayType = FEditingPayType;
    doc.DocDate = dtSale->date();
    doc.CustomerChosen = CustomerChosen();
    doc.CustomerID = ChosenCustomerID();
    doc.CustomerName = CustomerText();
    doc.Rows = GridRows();
    return doc;
}

void TFmSale::btnSaveClick() {
    FinishEditing();
    TSaleDocument doc = WindowDocument();
    std::optional<TSaleSaveResult> result;
    Guarded([&] {
        try {
            result = SaveSale(FDM, doc, FProducts);
        } catch (...) {
            // SaveSale works on this same document, so its rows go back to the grid even when it
            // throws; the exception then continues to Guarded and result stays empty.
            WriteBack(doc.Rows);
            throw;
        }
    });
    if (!result)
        return;
    // Stored from here on: whatever fails next is told as such and the window still moves on.
    WriteBack(doc.Rows);
    // An empty text means there is nothing to warn about. The sale is already stored at this
    // point, so the warning does not stop it.
    const QString fifo = SaleFifoWarning(result->Posted);
    if (!fifo.isEmpty())
        ShowWarning(fifo);
    result->After.report(result->SavedText());
    // A corrected sale closes the window, which makes ExecuteEdit return true. A new sale skips
    // this branch and leaves the window open, cleared for the next one.
    if (result->Posted.Edited) {
        accept();
        return;
    }
    ResetForNextSale();
}

void TFmSale::btnReturnClick() {
    FinishEditing();
    TSaleDocument doc = WindowDocument();
    std::optional<TReturnSaveResult> result;
    // Posts the entered rows as a return instead of a sale. Unlike btnSaveClick, nothing is
    // written back to the grid: success clears it below, and failure leaves the entries for
    // another try.
    Guarded([&] { result = ReturnFromSale(FDM, doc, FProducts); });
    if (!result)
        return;
    result->report();
    ResetForNextSale();
}

void TFmSale::ResetForNextSale() {
    // The picker is hidden before the grid it serves is reset.
    FPicker->hidePicker();
    dtSale->setDate(Clock::today());
    // Products are read again after each stored document, before the grid is reset; the customer
    // list is not reloaded here.
    Guarded([this] { LoadProducts(); });
    ResetGrid();
    // Index -1 leaves no customer selected, so the previous buyer is not carried over into the
    // next sale.
    cbCustomer->setCurrentIndex(-1);
    FocusCell(0, kSaleColProduct);
}

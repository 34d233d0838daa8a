/*
 * Shows one stored document, or an older record, in a modal window with a header card, a grid and
 * a row of buttons, the seven kinds differing by a table of layouts. An entry point builds the
 * view, loads the content and runs Execute(), which returns whether the document was corrected.
 * Loading always ends in ShowContent(), which keeps the content in FContent, fills labels and grid
 * and lays the window out; editing and export later work from that same FContent. Geometry is
 * computed by hand in LayoutControls(), on each resize and after each load, and column widths also
 * follow the grid's viewport. A successful correction reloads the document into the open window.
 */
#include "history/uDocViewForm.h"

#include "access/uAuth.h"
#include "common/AppError.h"
#include "common/AppMessages.h"
#include "data/uDM.h"
#include "documents/uCustomerPaymentForm.h"
#include "documents/uPurchaseForm.h"
#include "documents/uReturnEditForm.h"
#include "documents/uSalaryForm.h"
#include "documents/uSaleForm.h"
#include "documents/uWriteOffForm.h"
#include "history/uDocExportForm.h"
#include "ui/DocumentPrinting.h"
#include "ui/dialogs/uAppDialogs.h"
#include "ui/uUIStyle.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>

namespace {

using L = TDocLabel;

// A label's place on the header card: a negative left counts from the card's right edge, a width of zero
// or less is the card width plus it.
struct TLabelPlace {
    // Also the index into FLabels and into the content's Labels, so a label missing from a layout
    // simply has no widget.
    TDocLabel Label;
    int Left, Top, Width, Height;
    int PointSize;
    bool Bold;
    QRgb Colour;
};

using TEditor = bool (*)(const TDocViewContent& content, QWidget* parent);

// What the seven views look like and which window corrects their documents.
struct TViewLayout {
    QSize Size;
    QSize Minimum;
    int HeaderHeight;
    std::vector<TLabelPlace> Labels;
    // Purchase and sale: the grid 28 pixels in with the proportional column rule, "Закрыть" 104 wide.
    bool Wide;
    int GridTitleWidth;
    // One entry per grid column, in column order, for both the weights and the minimums: five for
    // the views with quantities and prices, three for the short ones.
    std::vector<int> Weights;
    std::vector<int> Minimums;
    TEditor Editor; // nullptr: no "Редактировать" (production)
};

constexpr QRgb kText = 0x482C21;
constexpr QRgb kMuted = 0x84685A; // the purchase and sale views' date
constexpr QRgb kSoft = 0x7C5E48;  // the other views' second row

// Purchase and sale share the header rows; the sale's pay type sits where the receiver is, 260 wide.
std::vector<TLabelPlace> wideLabels(TDocLabel party, TDocLabel second, int secondWidth) {
    // On a card 940 wide the number runs from 24 to 916 (940 - 48 = 892 wide), and the total
    // starts at 940 - 220 = 720 and also ends at 916, so both keep 24 pixels free at the right.
    return {{L::DocNo, 24, 16, -48, 28, 12, true, kText},
            {L::DocDate, 24, 48, 220, 22, 10, false, kMuted},
            {party, 24, 72, -48, 22, 10, false, kText},
            {second, 24, 94, secondWidth, 22, 10, false, kText},
            {L::Total, -220, 48, 196, 22, 10, true, kText}};
}
const TLabelPlace kNumber{L::DocNo, 28, 20, -56, 30, 14, true, kText};
const TLabelPlace kTotal{L::Total, -220, 56, 180, 28, 13, true, kText};
// A place in the soft colour, 24 high at 11 points; a negative left still counts from the right
// edge. The return's mode at -470 with width 230 ends 240 before that edge, 20 short of the total
// at -220.
TLabelPlace second(TDocLabel l, int left, int top, int width) {
    return {l, left, top, width, 24, 11, false, kSoft};
}

const TViewLayout& ViewLayout(TDocViewKind kind) {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The entries are picked by int(kind) and must stand in the order of TDocViewKind; a kind
    // added there needs its entry at the same position here.
    static const TViewLayout layouts[] = {
        // Purchase
        {{980, 660},
         {960, 620},
         130,
         wideLabels(L::Supplier, L::Receiver, -48),
         true,
         260,
         {6, 56, 13, 12, 13},
         {40, 420, 110, 120, 120},
         [](const TDocViewContent& c, QWidget* p) { return TFmPurchase::ExecuteEdit(c.DocID, p); }},
        // Sale
        {{980, 660},
         {960, 620},
         130,
         wideLabels(L::Customer, L::PayType, 260),
         true,
         260,
         {6, 56, 13, 12, 13},
         {40, 420, 110, 120, 120},
         [](const TDocViewContent& c, QWidget* p) { return TFmSale::ExecuteEdit(c.DocID, p); }},
        // Return: the mode 250 to the left of the total.
        {{980, 660},
         {920, 620},
         128,
         {kNumber, second(L::DocDate, 28, 56, 320), second(L::Customer, 28, 84, 520),
          second(L::Mode, -470, 56, 230), kTotal},
         false,
         360,
         {8, 46, 16, 14, 16},
         {48, 260, 100, 120, 120},
         [](const TDocViewContent& c, QWidget* p) { return TFmReturnEdit::ExecuteEdit(c.DocID, p); }},
        // Production: never corrected.
        {{980, 660},
         {920, 620},
         104,
         {kNumber, second(L::DocDate, 28, 56, 320), kTotal},
         false,
         360,
         {8, 46, 16, 14, 16},
         {48, 260, 100, 120, 120},
         nullptr},
        // Salary
        {{920, 620},
         {860, 560},
         104,
         {kNumber, second(L::Employee, 28, 56, 520), kTotal},
         false,
         360,
         {10, 62, 28},
         {48, 260, 140},
         [](const TDocViewContent& c, QWidget* p) { return TFmSalary::ExecuteEdit(c.DocID, p); }},
        // Payment
        {{920, 620},
         {860, 560},
         104,
         {kNumber, second(L::Customer, 28, 56, 520), kTotal},
         false,
         360,
         {10, 62, 28},
         {48, 260, 140},
         [](const TDocViewContent& c, QWidget* p) { return TFmCustomerPayment::ExecuteEdit(c.DocID, p); }},
        // Write-off: the window of the document's own kind.
        {{940, 620},
         {860, 560},
         110,
         {kNumber, second(L::DocDate, 28, 56, 320), second(L::Type, 360, 56, 360)},
         false,
         360,
         {8, 68, 24},
         {48, 480, 140},
         [](const TDocViewContent& c, QWidget* p) {
             // Both kinds of write-off share one view, so the choice needs the WriteOffKind of the
             // loaded content and not just the document's id.
             return c.WriteOffKind == TWriteOffKind::Ingredient ? TFmIngredientWriteOff::ExecuteEdit(c.DocID, p)
                                                                 : TFmProductWriteOff::ExecuteEdit(c.DocID, p);
         }},
    };
    return layouts[int(kind)];
}

QString labelName(TDocLabel l) {
    // Indexed by the label's enum value, so the order has to follow TDocLabel. The names become
    // the object names of the label widgets.
    static const char* const names[kDocLabelCount] = {
        "FDocNoLabel",   "FDocDateLabel", "FSupplierLabel", "FReceiverLabel", "FCustomerLabel",
        "FPayTypeLabel", "FModeLabel",    "FEmployeeLabel", "FTypeLabel",     "FTotalLabel"};
    return QString::fromLatin1(names[int(l)]);
}

void setTextColour(QWidget* w, QRgb colour) {
    QPalette p = w->palette();
    // The colour constants carry no alpha byte; QColor built from a QRgb ignores alpha and is
    // opaque. WindowText is the role a QLabel draws its text with, and paintEvent() passes that
    // foreground role on.
    p.setColor(QPalette::WindowText, QColor(colour));
    w->setPalette(p);
}

QFont georgia(int pointSize, bool bold) {
    QFont f(QStringLiteral("Georgia"), pointSize, bold ? QFont::Bold : QFont::Normal);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

// ---- TDocViewLabel ----

bool TDocViewLabel::isCut() const {
    // Measures the full text on one line against the room inside the margins; a text that fits
    // exactly is not cut.
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

void TDocViewLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = contentsRect();
    // Only the painted string is shortened. text() keeps the whole value, which isCut() and the
    // tooltip need.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
    style()->drawItemText(&p, r, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

void TDocViewLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updateToolTip();
}

void TDocViewLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // The font decides the text's width as much as the label's size does, so both events renew the
    // tooltip. A new text raises neither, which is why ShowContent() sets the tooltip itself.
    if (event->type() == QEvent::FontChange)
        updateToolTip();
}

void TDocViewLabel::updateToolTip() {
    setToolTip(isCut() ? text() : QString());
}

// ---- TFmDocView ----

TFmDocView::TFmDocView(TDocViewKind kind, QWidget* parent) : QDialog(parent), FKind(kind) {
    const TDocViewKindInfo& info = DocViewKindInfo(kind);
    const TViewLayout& layout = ViewLayout(kind);
    // Set before the first ShowContent() below, which shows this still empty content and passes it
    // to DocViewGridCells().
    FContent.Kind = kind;
    setObjectName(info.ClassName);
    setWindowTitle(info.Caption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setMinimumSize(layout.Minimum);
    resize(layout.Size);

    FMetaCard = MakeCardPanel(this, QStringLiteral("FMetaCard"));
    for (const TLabelPlace& place : layout.Labels) {
        auto* label = new TDocViewLabel(FMetaCard);
        label->setObjectName(labelName(place.Label));
        label->setFont(georgia(place.PointSize, place.Bold));
        label->setAutoFillBackground(false);
        setTextColour(label, place.Colour);
        SetWidgetTag(label, StyleTag::SelfStyled);
        FLabels[size_t(place.Label)] = label;
    }

    FGridCard = MakeCardPanel(this, QStringLiteral("FGridCard"));
    FGridTitle = new QLabel(info.GridTitle, FGridCard);
    FGridTitle->setObjectName(QStringLiteral("FGridTitle"));
    FGridTitle->setFont(georgia(11, true));
    setTextColour(FGridTitle, kText);
    SetWidgetTag(FGridTitle, StyleTag::SelfStyled);

    FGrid = new QTableWidget(1, int(info.Columns.size()), FGridCard);
    FGrid->setObjectName(QStringLiteral("FGrid"));
    FGrid->setAccessibleName(info.GridTitle);
    FGrid->setHorizontalHeaderLabels(info.Columns);
    FGrid->verticalHeader()->setVisible(false);
    // The user cannot drag the columns; their widths come from FitColumns(), which would overwrite
    // a dragged width at the next resize anyway.
    FGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FGrid->horizontalHeader()->setHighlightSections(false);
    FGrid->horizontalHeader()->setMinimumSectionSize(24);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Tab leaves the grid for the buttons instead of walking through the cells; the arrow keys
    // still move inside it.
    FGrid->setTabKeyNavigation(false);
    FGrid->setWordWrap(false);
    FGridTitle->setBuddy(FGrid);
    FGrid->viewport()->installEventFilter(this);

    // A kind without an editor gets no button at all, so code that touches FBtnEdit has to check
    // it for null. For other users than administrators the button is there but disabled.
    if (layout.Editor) {
        FBtnEdit = makeButton(FGridCard, "FBtnEdit", QStringLiteral("Редактировать"));
        FBtnEdit->setEnabled(IsAdmin());
        connect(FBtnEdit, &QPushButton::clicked, this, &TFmDocView::btnEditClick);
    }
    FBtnExport = makeButton(FGridCard, "FBtnExport", QStringLiteral("Экспорт"));
    FBtnPrint = makeButton(FGridCard, "FBtnPrint", QStringLiteral("Печать"));
    FBtnClose = makeButton(FGridCard, "FBtnClose", QStringLiteral("Закрыть"));
    connect(FBtnExport, &QPushButton::clicked, this, &TFmDocView::btnExportClick);
    connect(FBtnPrint, &QPushButton::clicked, this, &TFmDocView::btnPrintClick);
    connect(FBtnClose, &QPushButton::clicked, this, &QDialog::reject);

    // Reading goes through the grid; the buttons follow in their row's order.
    QWidget* chain[] = {FGrid, FBtnEdit, FBtnExport, FBtnPrint, FBtnClose};
    QWidget* previous = nullptr;
    // Links each existing widget to the one before it. Without an edit button the grid leads
    // straight to the export button.
    for (QWidget* w : chain) {
        if (!w)
            continue;
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }

    ApplyFormStyle(this);
    ShowContent(FContent);
    FGrid->setFocus();
}

TFmDocView::~TFmDocView() = default;

void TFmDocView::LoadDocument(qint64 id) {
    ShowContent(LoadDocViewDocument(RequireDataModule().FDConnection1, FKind, id));
}

void TFmDocView::LoadLegacyRecord(qint64 id) {
    ShowContent(LoadDocViewLegacy(RequireDataModule().FDConnection1, FKind, id));
}

// The kind is passed along because the write-off view serves ingredients and products alike, and
// the id alone does not tell which of the two older records is meant.
void TFmDocView::LoadLegacyIngredientWriteOff(qint64 id) {
    ShowContent(LoadDocViewLegacy(RequireDataModule().FDConnection1, FKind, id, TWriteOffKind::Ingredient));
}

void TFmDocView::LoadLegacyProductWriteOff(qint64 id) {
    ShowContent(LoadDocViewLegacy(RequireDataModule().FDConnection1, FKind, id, TWriteOffKind::Product));
}

// Replaces everything shown, so it serves the first filling, a load and the reload after a
// correction.
void TFmDocView::ShowContent(const TDocViewContent& content) {
    FContent = content;
    for (size_t i = 0; i < FLabels.size(); ++i)
        if (FLabels[i]) {
            FLabels[i]->setText(content.Labels[i]);
            // Needed besides the label's own events: when the new text arrives and the size stays
            // the same, no resize follows and the old tooltip would remain.
            FLabels[i]->setToolTip(FLabels[i]->isCut() ? content.Labels[i] : QString());
        }
    const std::vector<QStringList> cells = DocViewGridCells(content);
    // Empties the cells but keeps the column captions set in the constructor. Without it a
    // reloaded row with fewer cells would keep old items in the rest.
    FGrid->clearContents();
    // The first row of cells is left out, as the grid has its captions already: four rows of cells
    // give three grid rows, and cell row r goes to grid row r - 1.
    FGrid->setRowCount(int(cells.size()) - 1);
    for (int r = 1; r < int(cells.size()); ++r)
        for (int c = 0; c < cells[size_t(r)].size(); ++c) {
            auto* item = new QTableWidgetItem(cells[size_t(r)][c]);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            FGrid->setItem(r - 1, c, item);
        }
    FGrid->setCurrentCell(0, 0);
    LayoutControls();
}

void TFmDocView::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayoutControls();
}

void TFmDocView::LayoutControls() {
    // A resize may arrive before the cards exist; the constructor's ShowContent() does the first
    // layout.
    if (!FMetaCard)
        return;
    const TViewLayout& layout = ViewLayout(FKind);
    // The client panel fills the window without margins, but its layout resizes it only once shown.
    const int cw = width(), ch = height();
    const int cardW = cw - 40;

    FMetaCard->setGeometry(20, 20, cardW, layout.HeaderHeight);
    // Negative places are resolved against the present card width, so right-hand labels move and
    // full-width ones stretch with the window.
    for (const TLabelPlace& place : layout.Labels) {
        const int left = place.Left < 0 ? cardW + place.Left : place.Left;
        const int width = place.Width <= 0 ? cardW + place.Width : place.Width;
        FLabels[size_t(place.Label)]->setGeometry(left, place.Top, std::max(0, width), place.Height);
    }

    // For a purchase at 980 by 660 the grid card starts at 20 + 130 + 16 = 166 and is 660 - 166 -
    // 20 = 474 high. The grid then takes 474 - 106 = 368 from 42 down to 410, and the buttons
    // stand at 474 - 42 = 432. The lower bound of zero keeps a very low window from giving
    // negative heights.
    const int gridTop = 20 + layout.HeaderHeight + 16;
    const int cardH = std::max(0, ch - gridTop - 20);
    FGridCard->setGeometry(20, gridTop, cardW, cardH);
    FGridTitle->setGeometry(20, 10, layout.GridTitleWidth, 28);
    const int inset = layout.Wide ? 28 : 20;
    FGrid->setGeometry(inset, 42, std::max(0, cardW - 2 * inset), std::max(0, cardH - 106));

    const int top = cardH - 42;
    const int closeWidth = layout.Wide ? 104 : 118;
    // Both variants end 20 pixels before the card's right edge (104 + 20 and 118 + 20). The other
    // buttons are placed leftwards from here with gaps of 8: print at 112 = 104 + 8, export at
    // 224, edit at 352 = 224 + 120 + 8.
    const int closeLeft = cardW - (layout.Wide ? 124 : 138);
    FBtnClose->setGeometry(closeLeft, top, closeWidth, 32);
    FBtnPrint->setGeometry(closeLeft - 112, top, 104, 32);
    FBtnExport->setGeometry(closeLeft - 224, top, 104, 32);
    if (FBtnEdit)
        FBtnEdit->setGeometry(closeLeft - 352, top, 120, 32);

    FitColumns();
    SyncFluentProxies(this);
}

void TFmDocView::FitColumns() {
    const TViewLayout& layout = ViewLayout(FKind);
    // A caption wider than its column's floor ("Себестоимость ед." in the substitute fonts) raises the floor.
    std::vector<int> minimums = layout.Minimums;
    for (int c = 0; c < FGrid->columnCount() && c < int(minimums.size()); ++c)
        minimums[size_t(c)] = std::max(minimums[size_t(c)], FGrid->horizontalHeader()->sectionSizeHint(c));
    FitStringGridColumns(FGrid, layout.Weights, minimums);
    // Applied last, so for purchase and sale these widths replace the weighted ones in the columns
    // they cover. The viewport's width is used because it leaves out a visible vertical scroll
    // bar.
    if (layout.Wide) {
        const std::vector<int> widths = WideDocViewColumnWidths(FGrid->viewport()->width());
        for (int c = 0; c < int(widths.size()); ++c)
            FGrid->setColumnWidth(c, widths[size_t(c)]);
    }
}

bool TFmDocView::eventFilter(QObject* watched, QEvent* event) {
    // The grid's client area changes after the grid itself (shown, resized, a scroll bar coming or going).
    if (FGrid && watched == FGrid->viewport() && event->type() == QEvent::Resize)
        FitColumns();
    // The resize is only observed and passed on, so the grid still handles it itself.
    return QDialog::eventFilter(watched, event);
}

// docId only decides whether an editor may open; the editor takes the id and the kind from
// FContent, so the caller must pass the id of the document on show.
bool TFmDocView::RunEditor(qint64 docId) {
    const TEditor editor = ViewLayout(FKind).Editor;
    if (!editor || docId < 1)
        return false;
    return editor(FContent, this);
}

void TFmDocView::btnEditClick() {
    try {
        // Asked again at the click, since the button's state dates from when the window was built.
        if (!IsAdmin()) {
            ShowInfo(AdminOnlyMessage());
            return;
        }
        const qint64 id = FContent.DocID;
        // Without a document id there is nothing the editors could open. Kinds with a refusal text
        // explain this; for the others the click does nothing.
        if (id < 1) {
            if (const QString& refusal = DocViewKindInfo(FKind).LegacyEditRefusal; !refusal.isEmpty())
                ShowInfo(refusal);
            return;
        }
        if (!RunEditor(id))
            return;
        // Set before the reload, so Execute() still reports the correction if reading the document
        // again fails.
        FCorrected = true;
        LoadDocument(id);
    } catch (const SilentStop&) {
    } catch (const std::exception& e) {
        HandleAppException(e);
    }
}

void TFmDocView::btnExportClick() {
    try {
        ExportShownDocument(this, FContent);
    } catch (const SilentStop&) {
    } catch (const std::exception& e) {
        HandleAppException(e);
    }
}

void TFmDocView::btnPrintClick() {
    try {
        PrintDocView(*this, this);
    } catch (const SilentStop&) {
    } catch (const std::exception& e) {
        HandleAppException(e);
    }
}

bool TFmDocView::Execute() {
    // Centres the window on the parent's screen, or on the primary one without a parent, leaving
    // out the space of taskbars. On an area of 1920 by 1040 at the origin the centre is (959,
    // 519), so a frame of 980 by 660 goes to (469, 189).
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
    exec();
    // How the window was closed does not matter; the caller learns only whether a correction was
    // made.
    return FCorrected;
}

// ---- The seven entry points ----

bool TFmPurchaseDocView::ExecuteForPurchaseDoc(qint64 APurchaseDocID, qint64 ALegacyPurchaseID, QWidget* parent) {
    TFmPurchaseDocView view(parent);
    // A document id above zero wins and the older id is then ignored; ids 0 and 57 open the older
    // record 57. Loading happens before the window is shown and outside the slots' handlers, so a
    // failed read reaches the caller as an exception.
    APurchaseDocID > 0 ? view.LoadDocument(APurchaseDocID) : view.LoadLegacyRecord(ALegacyPurchaseID);
    return view.Execute();
}

bool TFmSaleDocView::ExecuteForSaleDoc(qint64 ASaleDocID, qint64 ALegacySaleID, QWidget* parent) {
    TFmSaleDocView view(parent);
    ASaleDocID > 0 ? view.LoadDocument(ASaleDocID) : view.LoadLegacyRecord(ALegacySaleID);
    return view.Execute();
}

bool TFmReturnDocView::ExecuteForReturnDoc(qint64 AReturnDocID, QWidget* parent) {
    // Returns take no older id, so the given id goes straight to LoadDocument().
    TFmReturnDocView view(parent);
    view.LoadDocument(AReturnDocID);
    return view.Execute();
}

bool TFmProductionDocView::ExecuteForProductionDoc(qint64 AProductionDocID, qint64 ALegacyBatchID,
                                                   QWidget* parent) {
    TFmProductionDocView view(parent);
    AProductionDocID > 0 ? view.LoadDocument(AProductionDocID) : view.LoadLegacyRecord(ALegacyBatchID);
    return view.Execute();
}

bool TFmSalaryDocView::ExecuteForSalaryDoc(qint64 ASalaryDocID, qint64 ALegacySalaryID, QWidget* parent) {
    TFmSalaryDocView view(parent);
    ASalaryDocID > 0 ? view.LoadDocument(ASalaryDocID) : view.LoadLegacyRecord(ALegacySalaryID);
    return view.Execute();
}

bool TFmPaymentDocView::ExecuteForPaymentDoc(qint64 APaymentDocID, qint64 ALegacyPaymentID, QWidget* parent) {
    TFmPaymentDocView view(parent);
    APaymentDocID > 0 ? view.LoadDocument(APaymentDocID) : view.LoadLegacyRecord(ALegacyPaymentID);
    return view.Execute();
}

bool TFmWriteOffDocView::ExecuteForWriteOffDoc(qint64 AWriteOffDocID, QWidget* parent) {
    TFmWriteOffDocView view(parent);
    view.LoadDocument(AWriteOffDocID);
    return view.Execute();
}

bool TFmWriteOffDocView::ExecuteForLegacyIngredientWriteOff(qint64 ALegacyID, QWidget* parent) {
    // The caller chooses the older record's kind by choosing between this method and the product
    // one below; the view does not work it out from the id.
    TFmWriteOffDocView view(parent);
    view.LoadLegacyIngredientWriteOff(ALegacyID);
    return view.Execute();
}

bool TFmWriteOffDocView::ExecuteForLegacyProductWriteOff(qint64 ALegacyID, QWidget* parent) {
    TFmWriteOffDocView view(parent);
    view.LoadLegacyProductWriteOff(ALegacyID);
    return view.Execute();
}

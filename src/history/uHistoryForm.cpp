/*
 * Builds the history window: a toolbar with month, text filter and open button above one page per
 * tab, each page holding a grid over its own query. A month change reruns the queries through
 * RefreshHistory, while typing filters the document rows already read and starts a short timer
 * that rereads the journal. OpenSelectedDocument turns the current row into a target, shows its
 * view through a replaceable opener, then reads the lists again and returns to the same document
 * number. Pages, grids, queries and models are held in parallel arrays indexed by THistoryTab, and
 * the page order has to match that enum. Sizes are computed by hand: tab widths first, then the
 * controls, then the grid columns.
 */
#include "history/uHistoryForm.h"

#include "access/uActionLog.h"
#include "access/uAuth.h"
#include "common/Clock.h"
#include "data/Dataset.h"
#include "data/Sqlite.h"
#include "data/uDM.h"
#include "history/uDocViewForm.h"
#include "ui/DatasetModel.h"
#include "ui/dialogs/uAppDialogs.h"
#include "ui/uUIStyle.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

using namespace history;

namespace {

const QColor kLabelColour(0x48, 0x2C, 0x21);

// Given to both the page widget and its bar. SizeTabs measures the captions in the bar's font, so
// the computed widths hold for what is drawn.
QFont tabFont() {
    QFont f(QStringLiteral("Segoe UI Semibold"), 10);
    f.setWeight(QFont::DemiBold);
    return f;
}

// Tabs 40 pixels high, each as wide as it was told.
class THistoryTabBar : public QTabBar {
public:
    explicit THistoryTabBar(QWidget* parent) : QTabBar(parent) {}
    // Indexed by tab position, hidden tabs included. Empty until SetTabWidths is first called;
    // tabSizeHint then answers 156.
    std::vector<int> FWidths;

protected:
    QSize tabSizeHint(int index) const override {
        const int width = index >= 0 && index < int(FWidths.size()) ? FWidths[size_t(index)] : 156;
        return {width, 40};
    }
    // The same as the hint, so the bar is offered no smaller size to squeeze a caption into.
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
};

} // namespace

// The custom bar has to be in place before the first addTab, because Qt does not allow setTabBar
// once pages exist. SetTabWidths also casts tabBar() to this type without a check, so the bar must
// not be swapped for another.
THistoryPages::THistoryPages(QWidget* parent) : QTabWidget(parent) {
    auto* bar = new THistoryTabBar(this);
    bar->setObjectName(QStringLiteral("FPageTabs"));
    setTabBar(bar);
}

void THistoryPages::SetTabWidths(const std::vector<int>& widths) {
    auto* bar = static_cast<THistoryTabBar*>(tabBar());
    // Window resizes come through here repeatedly; unchanged widths skip the relayout.
    if (bar->FWidths == widths)
        return;
    bar->FWidths = widths;
    // The bar keeps its tab rectangles until its own layout is redone; a font change asks for that.
    QEvent changed(QEvent::FontChange);
    // sendEvent delivers the event before it returns, which is why it may live on the stack.
    // postEvent would take ownership and need one from the heap.
    QCoreApplication::sendEvent(bar, &changed);
    bar->updateGeometry();
}

// With visible captions of 100, 80 and 60 pixels, a room of 500 gives 156 each (468 in all). A
// room of 400 gives max(128, 133) = 133 each. A room of 350 cannot hold 3 x 128 = 384, but the own
// widths 128 + 108 + 88 = 324 fit, so those are used. A room of 300 holds neither, so the tabs
// stay at 128 and run past the room. The visible list must be at least as long as captionWidths.
std::vector<int> HistoryTabWidths(const std::vector<int>& captionWidths, const std::vector<bool>& visible,
                                  int room) {
    int widest = 0, count = 0, natural = 0;
    for (size_t i = 0; i < captionWidths.size(); ++i) {
        if (!visible[i])
            continue;
        ++count;
        widest = std::max(widest, captionWidths[i]);
        natural += captionWidths[i] + 28;
    }
    // One entry per caption, hidden ones too, so that a position here is also the index in the
    // bar. With nothing visible the zeros are returned.
    std::vector<int> widths(captionWidths.size(), 0);
    if (count == 0)
        return widths;
    int uniform = std::max(156, widest + 52);
    // The division rounds down, so the sum stays within the room unless the floor of widest + 28
    // takes over.
    if (uniform * count > room)
        uniform = std::max(widest + 28, room / count);
    const bool each = uniform * count > room && natural <= room;
    for (size_t i = 0; i < captionWidths.size(); ++i)
        widths[i] = each ? captionWidths[i] + 28 : uniform;
    return widths;
}

// Qt::Window keeps this a window of its own even when it has a parent. The opener is set to the
// real views here and can be replaced through SetViewOpener.
TFmHistory::TFmHistory(QWidget* parent) : QWidget(parent, Qt::Window), FDM(RequireDataModule()) {
    FOpenView = &TFmHistory::OpenDocumentView;
    FormCreate();
}

TFmHistory::~TFmHistory() {
    // The models go with their grids; they must let go of the queries before those are freed.
    for (QTableView* grid : FGrids)
        if (grid)
            grid->setModel(nullptr);
    // The models were created without a parent, so they are deleted by hand. This has to happen in
    // the destructor's body: the queries they point to are freed with the members right after it,
    // and the grids later still, with the base class.
    for (DatasetModel* source : FSources)
        delete source;
}

// Called once, from the constructor. It builds the controls and makes sure two tables exist but
// runs no tab query; the first read comes with FormShow.
void TFmHistory::FormCreate() {
    setObjectName(QStringLiteral("FmHistory"));
    setWindowTitle(QStringLiteral("История"));
    setMinimumSize(1040, 720);
    // The minimum size wins on both axes, max(900, 1040) and max(500, 720), so the window starts
    // at 1040 x 720.
    resize(std::max(900, minimumWidth()), std::max(500, minimumHeight()));
    // Decided once for the life of the window, ignoring letter case. The flag controls both the
    // journal tab's visibility and whether its query is run at all.
    FJournalVisible = GetCurrentUser().RoleCode.compare(QStringLiteral("admin"), Qt::CaseInsensitive) == 0;

    // The client panel carries everything and is laid out by hand from its size.
    FClient = new QWidget(this);
    FClient->setObjectName(QStringLiteral("pnlClient"));
    SetWidgetTag(FClient, StyleTag::ClientPanel);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(FClient);
    // Lets eventFilter see the panel's resizes and pass them to FormResize.
    FClient->installEventFilter(this);

    PnlFilters = new QWidget(FClient);
    PnlFilters->setObjectName(QStringLiteral("PnlFilters"));
    PnlFilters->setGeometry(0, 0, 0, 0);
    PnlFilters->hide();

    FToolbarCard = new TFluentCardPanel(FClient);
    FToolbarCard->setObjectName(QStringLiteral("FToolbarCard"));
    FToolbarCard->setBackgroundColor(QColor(0xF8, 0xF4, 0xEF));
    FToolbarCard->setCardColor(QColor(0xFF, 0xFD, 0xFA));
    FToolbarCard->setBorderColor(QColor(0xEC, 0xE4, 0xDC));
    FToolbarCard->setCornerRadius(20);
    SetWidgetTag(FToolbarCard, StyleTag::SelfStyled);

    QFont labelFont(QStringLiteral("Georgia"), 11);
    labelFont.setBold(true);
    auto makeLabel = [&](const QString& name, const QString& text) {
        auto* l = new QLabel(text, FToolbarCard);
        l->setObjectName(name);
        l->setFont(labelFont);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, kLabelColour);
        l->setPalette(pal);
        l->setAutoFillBackground(false);
        SetWidgetTag(l, StyleTag::SelfStyled);
        l->adjustSize();
        return l;
    };
    lblMonth = makeLabel(QStringLiteral("lblMonth"), QStringLiteral("Месяц:"));
    cbMonth = new QComboBox(FToolbarCard);
    cbMonth->setObjectName(QStringLiteral("cbMonth"));
    cbMonth->setEditable(false);
    cbMonth->setMinimumHeight(30);
    lblMonth->setBuddy(cbMonth);
    lblName = makeLabel(QStringLiteral("lblName"), QStringLiteral("Фильтр:"));
    edName = new QLineEdit(FToolbarCard);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMinimumHeight(30);
    edName->setClearButtonEnabled(true);
    lblName->setBuddy(edName);
    btnOpen = new QPushButton(QStringLiteral("Открыть"), FToolbarCard);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnOpen->setAutoDefault(false);
    QFont buttonFont(QStringLiteral("Segoe UI"), 9);
    buttonFont.setBold(true);
    btnOpen->setFont(buttonFont);
    SetWidgetTag(btnOpen, StyleTag::SelfStyled);

    FPage = new THistoryPages(FClient);
    FPage->setObjectName(QStringLiteral("FPage"));
    FPage->setFont(tabFont());
    FPage->tabBar()->setFont(tabFont());
    FPage->tabBar()->setElideMode(Qt::ElideNone);
    FPage->tabBar()->setUsesScrollButtons(true);
    FPage->tabBar()->setAttribute(Qt::WA_Hover);
    FPage->setFocusPolicy(Qt::NoFocus);
    FPage->tabBar()->setFocusPolicy(Qt::NoFocus);
    // The kit would give the tabs its plain font.
    SetWidgetTag(FPage, StyleTag::SelfStyled);
    SetWidgetTag(FPage->tabBar(), StyleTag::SelfStyled);

    // Addresses of the named fields, in the order of the THistoryTab values, so the loop can fill
    // them by index along with the arrays. A new tab needs its place in both lists.
    QWidget** tabFields[] = {&TabSales,     &TabReturns,  &TabProduction, &TabPurchases,
                             &TabWriteOffs, &TabSalaries, &TabDebtPay,    &TabActionLog};
    QTableView** gridFields[] = {&GridSales,     &GridReturns,  &GridProduction, &GridPurchases,
                                 &GridWriteOffs, &GridSalaries, &GridDebtPay,    &GridActionLog};
    for (const THistoryTabInfo& info : HistoryTabs()) {
        const size_t i = size_t(info.Tab);
        auto* tab = new QWidget;
        tab->setObjectName(QStringLiteral("Tab") + info.Suffix);
        SetWidgetTag(tab, StyleTag::WindowPanel);
        // The page index has to equal the enum value: ActiveTab casts the current index to
        // THistoryTab, and setTabVisible below casts the other way. HistoryTabs() therefore has to
        // list the tabs in enum order.
        FPage->addTab(tab, info.Caption);
        auto* grid = new QTableView(tab);
        grid->setObjectName(QStringLiteral("Grid") + info.Suffix);
        grid->setAccessibleName(info.Caption);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Nothing to edit: Tab goes on to the next control, the arrows walk the rows, Ctrl+Tab turns the
        // page.
        grid->setTabKeyNavigation(false);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->verticalHeader()->setVisible(false);
        grid->setFrameShape(QFrame::NoFrame);
        grid->setWordWrap(false);

        // The query of the tab and the model the grid shows it through (the data source).
        FQueries[i] = std::make_unique<Dataset>(FDM.FDConnection1);
        auto* source = new DatasetModel(FQueries[i].get());
        source->setObjectName(QStringLiteral("DS") + info.Suffix);
        source->setReadOnly(true);
        QStringList shown;
        for (const THistoryColumn& c : info.Columns) {
            shown << c.Field;
            source->setColumnCaption(c.Field, c.Caption);
        }
        source->setColumns(shown);
        grid->setModel(source);
        source->followView(grid);
        // Each grid follows its page's size, and its columns the grid's width.
        tab->installEventFilter(this);
        // The viewport is watched rather than the grid because it also narrows when a vertical
        // scroll bar appears, while the grid keeps its size.
        grid->viewport()->installEventFilter(this);
        if (IsDocumentTab(info.Tab)) {
            connect(grid, &QTableView::doubleClicked, this, [this] { OpenSelectedDocument(); });
            // Key presses go to the grid, not to its viewport, so Enter needs a filter on the grid
            // itself.
            grid->installEventFilter(this);
        }
        *tabFields[i] = tab;
        *gridFields[i] = grid;
        FTabs[i] = tab;
        FGrids[i] = grid;
        FSources[i] = source;
    }
    // The pay type reads as the Russian name of its code.
    Query(THistoryTab::Sales)
        .setGetTextHandler(QStringLiteral("PayType"), [](Dataset& ds, const QString& field) {
            return PayTypeDisplayName(ds.fieldString(field));
        });
    // The journal page is created for everybody and merely hidden, which keeps the tab indexes the
    // same for all users.
    FPage->setTabVisible(int(THistoryTab::ActionLog), FJournalVisible);

    // A failure here is reported and the window is still built. If the first statement throws, the
    // journal table is not ensured either.
    Guarded([&] {
        FDM.FDConnection1.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS CustomerPayments (ID INTEGER PRIMARY KEY AUTOINCREMENT,CustomerID "
            "INTEGER NOT NULL,Dt TEXT NOT NULL,Amount REAL NOT NULL,FOREIGN KEY(CustomerID) REFERENCES "
            "Customers(ID))"));
        EnsureActionLogTable(&FDM.FDConnection1);
    });

    {
        // Filled silently, and before the change handler is connected, so choosing the starting
        // month does not run the queries in the middle of construction.
        const QSignalBlocker block(cbMonth);
        cbMonth->addItems(HistoryMonthList(Clock::today()));
        cbMonth->setCurrentIndex(kCurrentMonthItem);
    }

    connect(cbMonth, &QComboBox::currentIndexChanged, this, [this] { RefreshKeepingPlace(); });
    FJournalTimer = new QTimer(this);
    FJournalTimer->setSingleShot(true);
    // Each start() begins the wait anew. Keys at 0, 200 and 350 ms lead to one journal read, at
    // about 650 ms.
    FJournalTimer->setInterval(300);
    connect(FJournalTimer, &QTimer::timeout, this, [this] { RefreshJournal(); });
    connect(edName, &QLineEdit::textChanged, this, [this] { ApplyFilters(); });
    connect(btnOpen, &QPushButton::clicked, this, [this] { OpenSelectedDocument(); });
    // Connected after the pages are added, because the first addTab already makes a page current
    // and would call the layout too early.
    connect(FPage, &QTabWidget::currentChanged, this, [this] {
        LayoutControls();
        UpdateOpenButton();
    });
    setTabOrder(cbMonth, edName);
    setTabOrder(edName, btnOpen);

    ApplyFormStyle(this);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // On an available area of 1920 x 1040 the centre is (959, 519); less half of 1040 x 720
        // this puts the corner at (439, 159).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // Measured after the styling, since both steps depend on fonts and size hints.
    SizeTabs();
    LayoutControls();
    UpdateOpenButton();
}

// Runs the work and reports a std::exception instead of letting it escape into Qt's event loop,
// which cannot carry it. The rest of f is skipped, but the caller goes on, so what follows a
// Guarded call must cope with half-done work.
void TFmHistory::Guarded(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        HandleAppException(e);
    }
}

THistoryTab TFmHistory::ActiveTab() const {
    // currentIndex() is -1 when there is no page; the clamp turns that into the first tab, so the
    // result can index the arrays.
    return THistoryTab(std::clamp(FPage->currentIndex(), 0, kHistoryTabCount - 1));
}

QString TFmHistory::SelectedMonth() const {
    // The first item and an empty selection (-1) both give an empty string, meaning no particular
    // month; the other items give their own text.
    return cbMonth->currentIndex() > 0 ? cbMonth->currentText() : QString();
}

void TFmHistory::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window, and do not reread the data. A show() from the program does.
    if (!event->spontaneous())
        FormShow();
}

// Resizes are acted on but not consumed. Placing a grid resizes its viewport, which comes back
// here through the second branch and refits the columns.
bool TFmHistory::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == FClient)
            FormResize();
        for (size_t i = 0; i < FTabs.size(); ++i) {
            if (watched == FTabs[i]) {
                const QSize client = FTabs[i]->size();
                // A margin of 20 on each side: a page of 1000 x 600 gives a grid of 960 x 560.
                // Neither side goes below 120.
                FGrids[i]->setGeometry(20, 20, std::max(120, client.width() - 40),
                                       std::max(120, client.height() - 40));
            } else if (FGrids[i] && watched == FGrids[i]->viewport()) {
                FitColumns(THistoryTab(i));
            }
        }
    } else if (event->type() == QEvent::KeyPress && qobject_cast<QTableView*>(watched)) {
        // Enter opens the row, as a double-click does.
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            OpenSelectedDocument();
            // Consumed, so the grid does not handle the same key again.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFmHistory::FormShow() {
    SizeTabs();
    LayoutControls();
    RefreshHistory();
    UpdateOpenButton();
}

void TFmHistory::FormResize() {
    SizeTabs();
    LayoutControls();
}

// Goes over all pages, hidden ones too, because widths are matched to tabs by index.
void TFmHistory::SizeTabs() {
    const QFontMetrics fm(FPage->tabBar()->font());
    std::vector<int> captions;
    std::vector<bool> visible;
    for (int i = 0; i < FPage->count(); ++i) {
        captions.push_back(fm.horizontalAdvance(FPage->tabText(i)));
        visible.push_back(FPage->isTabVisible(i));
    }
    // The room repeats the page width set in LayoutControls, less 4 pixels, so the two must change
    // together. At a client width of 1040 it is 996: seven visible tabs at 156 would need 1092, so
    // they get 142 each if the widest caption allows it.
    FPage->SetTabWidths(HistoryTabWidths(captions, visible, std::max(120, FClient->width() - 40) - 4));
}

// QRect's right() and bottom() name the last pixel inside, hence each + 1. The month box spans 20
// to 159, so the filter starts at 159 + 1 + 24 = 184 and ends at 443, and the button starts at
// 476. Controls on the card use the card's own coordinates.
void TFmHistory::LayoutControls() {
    const int W = FClient->width();
    const int H = FClient->height();
    FToolbarCard->setGeometry(8, 20, W - 16, 78);
    lblMonth->adjustSize();
    lblMonth->move(20, 14);
    cbMonth->setGeometry(20, lblMonth->geometry().bottom() + 1 + 6, 140, cbMonth->sizeHint().height());
    lblName->adjustSize();
    lblName->move(cbMonth->geometry().right() + 1 + 24, 14);
    edName->setGeometry(lblName->x(), lblName->geometry().bottom() + 1 + 6, 260, cbMonth->height());
    btnOpen->setGeometry(edName->geometry().right() + 1 + 32, 26, 170, 40);

    // The card ends at pixel 97, so the pages start at 112; in a client 720 high they get 720 -
    // 112 - 20 = 588.
    const int top = FToolbarCard->geometry().bottom() + 1 + 14;
    FPage->setGeometry(20, top, std::max(120, W - 40), std::max(120, H - top - 20));
    FitColumns();
    SyncFluentProxies(this);
}

void TFmHistory::FitColumns() {
    for (const THistoryTabInfo& info : HistoryTabs())
        FitColumns(info.Tab);
}

void TFmHistory::FitColumns(THistoryTab tab) {
    QTableView* grid = FGrids[size_t(tab)];
    // The fonts standing in for the designed ones run wider: a column is never narrower than its title.
    const QFontMetrics fm(grid->horizontalHeader()->font());
    std::vector<int> weights, minimums;
    for (const THistoryColumn& c : HistoryTabInfo(tab).Columns) {
        weights.push_back(c.Weight);
        // A title 70 pixels wide with a MinWidth of 80 gives max(80, 94) = 94.
        minimums.push_back(std::max(c.MinWidth, fm.horizontalAdvance(c.Caption) + 24));
    }
    FitGridColumns(grid, weights, minimums);
}

// Has to follow whatever changes the active tab or its rows. It checks for rows only; whether one
// is current is checked when opening.
void TFmHistory::UpdateOpenButton() {
    const THistoryTab tab = ActiveTab();
    bool rows = false;
    if (IsDocumentTab(tab)) {
        const Dataset& ds = Query(tab);
        try {
            rows = ds.isOpen() && !ds.isEmpty();
        } catch (const std::exception&) {
            rows = false; // a packet that cannot be read shows nothing to open
        }
    }
    btnOpen->setEnabled(rows);
}

// Month and text are read once, so all tabs are queried with the same values. The layout and the
// button are updated even after a failure.
void TFmHistory::RefreshHistory() {
    const QString month = SelectedMonth();
    const QString text = edName->text().trimmed();
    // A failing tab ends the refresh there: it stays empty, the tabs after it keep their rows.
    Guarded([&] {
        for (const THistoryTabInfo& info : HistoryTabs())
            if (IsDocumentTab(info.Tab))
                RunDocumentTabQuery(Query(info.Tab), info.Tab, month, text);
        // The journal is about to be read with the current text, so a pending read would repeat
        // it. If a document tab fails first, this line is not reached and a waiting timer still
        // fires.
        FJournalTimer->stop();
        if (FJournalVisible)
            RunJournalQuery(Query(THistoryTab::ActionLog), month, text);
    });
    LayoutControls();
    UpdateOpenButton();
}

// Runs on each change of the text, so it sends no query itself.
void TFmHistory::ApplyFilters() {
    // The filter works on the rows already read; only the journal, filtered by its statement, is read
    // again, once the typing pauses (years of journal take a noticeable moment to look through).
    const QString text = edName->text().trimmed();
    Guarded([&] {
        for (const THistoryTabInfo& info : HistoryTabs())
            if (IsDocumentTab(info.Tab))
                ApplyHistoryFilter(Query(info.Tab), info.Tab, text);
    });
    if (FJournalVisible)
        FJournalTimer->start();
    FitColumns();
    UpdateOpenButton();
}

// Month and text are taken when the timer fires, not when the key was pressed, so the latest input
// counts.
void TFmHistory::RefreshJournal() {
    FJournalTimer->stop();
    if (!FJournalVisible)
        return;
    Guarded(
        [&] { RunJournalQuery(Query(THistoryTab::ActionLog), SelectedMonth(), edName->text().trimmed()); });
    FitColumns(THistoryTab::ActionLog);
    UpdateOpenButton();
}

// Empty for the journal, a closed query or no current row; LocateDocNo then leaves the cursor
// alone.
QString TFmHistory::CurrentDocNo() const {
    const THistoryTab tab = ActiveTab();
    if (!IsDocumentTab(tab))
        return {};
    const Dataset& ds = Query(tab);
    if (!ds.isOpen() || ds.recNo() < 0)
        return {};
    return ds.fieldString(QStringLiteral("DocNo"));
}

// Searches by number because a row's position may shift when the list is read again. It looks in
// the tab active now, which must still be the one CurrentDocNo read from.
void TFmHistory::LocateDocNo(const QString& docNo) {
    const THistoryTab tab = ActiveTab();
    if (docNo.isEmpty() || !IsDocumentTab(tab))
        return;
    Dataset& ds = Query(tab);
    if (ds.isOpen())
        Guarded([&] { ds.locate(QStringLiteral("DocNo"), docNo); });
}

void TFmHistory::RefreshKeepingPlace() {
    // Taken before the refresh, which reruns the query and with it loses the old cursor.
    const QString docNo = CurrentDocNo();
    RefreshHistory();
    LocateDocNo(docNo);
}

// The number and the target are copied out of the row before the view opens, because nothing of
// the old row can be relied on after the refresh. Reading the row and opening the view have
// separate handlers, and a failure in either ends the method without a refresh.
void TFmHistory::OpenSelectedDocument() {
    const THistoryTab tab = ActiveTab();
    if (!IsDocumentTab(tab))
        return;
    Dataset& ds = Query(tab);
    THistoryOpenTarget target;
    QString docNo;
    try {
        if (!ds.isOpen() || ds.isEmpty() || ds.recNo() < 0)
            return;
        docNo = ds.fieldString(QStringLiteral("DocNo"));
        target = HistoryOpenTarget(tab, [&ds](const QString& field) -> qint64 {
            // Zero stands for both a missing field and a NULL, so HistoryOpenTarget may ask for a
            // field this tab's query does not have.
            return ds.hasField(field) && !ds.isNull(field) ? ds.fieldValue(field).toLongLong() : 0;
        });
    } catch (const std::exception& e) {
        HandleAppException(e);
        return;
    }
    // The write-off tab reads the list again even when its row names nothing to open.
    if (target.View == THistoryView::None && tab != THistoryTab::WriteOffs)
        return;
    if (target.View != THistoryView::None) {
        try {
            // The result is not used: the lists are read again whether or not a correction was
            // saved. The view is modal, so this returns once it is closed.
            FOpenView(target, this);
        } catch (const std::exception& e) {
            // The view could not find its record: the list stays as it is.
            HandleAppException(e);
            return;
        }
    }
    RefreshHistory();
    LocateDocNo(docNo);
}

// Static, so it fits TViewOpener without an instance. Errors from a view pass through to the
// caller, and OpenSelectedDocument reports them.
bool TFmHistory::OpenDocumentView(const THistoryOpenTarget& target, QWidget* parent) {
    switch (target.View) {
    case THistoryView::Sale:
        return TFmSaleDocView::ExecuteForSaleDoc(target.DocID, target.LegacyID, parent);
    case THistoryView::Return:
        return TFmReturnDocView::ExecuteForReturnDoc(target.DocID, parent);
    case THistoryView::Production:
        return TFmProductionDocView::ExecuteForProductionDoc(target.DocID, target.LegacyID, parent);
    case THistoryView::Purchase:
        return TFmPurchaseDocView::ExecuteForPurchaseDoc(target.DocID, target.LegacyID, parent);
    case THistoryView::WriteOff:
        return TFmWriteOffDocView::ExecuteForWriteOffDoc(target.DocID, parent);
    case THistoryView::LegacyIngredientWriteOff:
        // For the two legacy write-off views DocID holds the id of the old row itself; LegacyID is
        // not used.
        return TFmWriteOffDocView::ExecuteForLegacyIngredientWriteOff(target.DocID, parent);
    case THistoryView::LegacyProductWriteOff:
        return TFmWriteOffDocView::ExecuteForLegacyProductWriteOff(target.DocID, parent);
    case THistoryView::Salary:
        return TFmSalaryDocView::ExecuteForSalaryDoc(target.DocID, target.LegacyID, parent);
    case THistoryView::Payment:
        return TFmPaymentDocView::ExecuteForPaymentDoc(target.DocID, target.LegacyID, parent);
    case THistoryView::None:
        // There is no default branch, so a compiler that warns about unhandled enum values can
        // point here when a view is added.
        break;
    }
    return false;
}

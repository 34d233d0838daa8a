#include "catalog/uCatalogListForm.h"

#include "data/Dataset.h"
#include "data/uDM.h"
#include "ui/DatasetModel.h"
#include "ui/StyledGrid.h"
#include "ui/dialogs/uAppDialogs.h"
#include "ui/uUIStyle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>
#include <utility>

QPushButton* MakeCatalogButton(QWidget* parent, const QString& name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setMinimumWidth(qMax(90, button->sizeHint().width() + 16));
    button->setFixedHeight(34);
    // Enter in the grid posts the row; it must not press a button.
    button->setAutoDefault(false);
    return button;
}

QWidget* CellEditorOf(const QTableView* grid) {
    return grid ? grid->indexWidget(grid->currentIndex()) : nullptr;
}

TFluentCardPanel* MakeCatalogCard(QWidget* parent, const QString& name) {
    auto* card = new TFluentCardPanel(parent);
    card->setObjectName(name);
    SetWidgetTag(card, StyleTag::CardPanel);
    return card;
}

TCatalogListForm::TCatalogListForm(TDataModule1& dm, Dataset& ds, QWidget* parent)
    : QWidget(parent, Qt::Window), FDM(dm), FDataset(ds) {
    setAttribute(Qt::WA_DeleteOnClose, false);
}

TCatalogListForm::~TCatalogListForm() {
    // The dataset outlives the window: leave it unfiltered for the others.
    if (!FFilterField.isEmpty() && FDataset.isOpen() && FDataset.isFiltered() && !FDataset.isEditing())
        Guarded([&] { FDataset.clearFilter(); });
}

bool TCatalogListForm::Guarded(const std::function<void()>& f) {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        HandleAppException(e);
        return false;
    }
}

void TCatalogListForm::BuildList(const QList<TColumn>& columns, const QString& filterField,
                                 bool filterCaseSensitive, TSortSql sortSql) {
    FFilterField = filterField;
    FFilterCaseSensitive = filterCaseSensitive;
    FSortSql = sortSql;

    FToolbarCard = MakeCatalogCard(this, QStringLiteral("FToolbarCard"));
    lblFind = new QLabel(QStringLiteral("Фильтр по имени"), FToolbarCard);
    lblFind->setObjectName(QStringLiteral("lblFind"));
    edFind = new QLineEdit(FToolbarCard);
    edFind->setObjectName(QStringLiteral("edFind"));
    edFind->setMinimumWidth(140);
    edFind->setFixedHeight(32);
    lblFind->setBuddy(edFind);
    FBtnAdd = MakeCatalogButton(FToolbarCard, QStringLiteral("FBtnAdd"), QStringLiteral("Добавить"));
    FBtnDel = MakeCatalogButton(FToolbarCard, QStringLiteral("FBtnDel"), QStringLiteral("Удалить"));
    FBtnSave = MakeCatalogButton(FToolbarCard, QStringLiteral("FBtnSave"), QStringLiteral("Сохранить"));

    FToolbarLayout = new QHBoxLayout(FToolbarCard);
    FToolbarLayout->setContentsMargins(16, 12, 16, 12);
    FToolbarLayout->setSpacing(10);
    FToolbarLayout->addWidget(lblFind);
    FToolbarLayout->addWidget(edFind, 1);
    FToolbarLayout->addSpacing(6);
    FToolbarLayout->addWidget(FBtnAdd);
    FToolbarLayout->addWidget(FBtnDel);
    FToolbarLayout->addWidget(FBtnSave);

    pnlGrid = MakeCatalogCard(this, QStringLiteral("pnlGrid"));
    grid = new QTableView(pnlGrid);
    auto* gridLayout = new QVBoxLayout(pnlGrid);
    gridLayout->setContentsMargins(14, 14, 14, 14);
    gridLayout->addWidget(grid);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setAccessibleName(windowTitle());
    FModel = new DatasetModel(&FDataset, grid);
    QStringList fields;
    for (const TColumn& c : columns) {
        fields << c.Field;
        FModel->setColumnCaption(c.Field, c.Caption);
    }
    FModel->setColumns(fields);
    grid->setModel(FModel);
    FModel->followView(grid);
    grid->verticalHeader()->setVisible(false);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    grid->horizontalHeader()->setSectionsClickable(true);
    for (const TColumn& c : columns)
        FColumnWeights.push_back(c.Width);
    // The columns follow the grid's own width, known only once the layout has placed it.
    grid->viewport()->installEventFilter(this);
    // Enter posts and Escape cancels the row being edited.
    grid->installEventFilter(this);

    // A catalog's after-post refresh may reload the list, and the view then puts its cursor in the first
    // column, the ID; once the save has settled the cursor goes where the next typing starts.
    FBeforePost = FDataset.onBeforePost.subscribe(
        [this](Dataset& ds) { FPostingNewRow = ds.state() == Dataset::State::Insert; });
    FAfterPost = FDataset.onAfterPost.subscribe([this](Dataset&) {
        if (!std::exchange(FPostingNewRow, false))
            return;
        QMetaObject::invokeMethod(
            this, [this] { GoToFirstEditableCell(); }, Qt::QueuedConnection);
    });
    connect(edFind, &QLineEdit::textChanged, this, &TCatalogListForm::edFindChange);
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TCatalogListForm::gridTitleClick);
    connect(FBtnAdd, &QPushButton::clicked, this, &TCatalogListForm::btnAddClick);
    connect(FBtnDel, &QPushButton::clicked, this, &TCatalogListForm::btnDelClick);
    connect(FBtnSave, &QPushButton::clicked, this, &TCatalogListForm::btnSaveClick);
}

QPushButton* TCatalogListForm::AddToolbarButton(const QString& name, const QString& text) {
    QPushButton* b = MakeCatalogButton(FToolbarCard, name, text);
    FToolbarLayout->addWidget(b);
    // Made after the grid, it still comes before it with Tab, as it stands on the screen.
    QWidget::setTabOrder(b, grid);
    return b;
}

void TCatalogListForm::FinishLayout(QWidget* body) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(14);
    root->addWidget(FToolbarCard);
    root->addWidget(body ? body : pnlGrid, 1);
    ApplyFormStyle(this);
    FitColumns();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TCatalogListForm::edFindChange() {
    if (FFilterField.isEmpty() || !FDataset.isOpen())
        return;
    Guarded([&] {
        if (FDataset.isEditing() && !FDataset.post())
            return;
        ApplyNameFilter(FDataset, FFilterField, edFind->text(), FFilterCaseSensitive);
    });
    ListChanged();
}

QVariant TCatalogListForm::CurrentID() const {
    if (!FDataset.isOpen() || FDataset.recNo() < 0 || !FDataset.hasField(QStringLiteral("ID")))
        return {};
    return FDataset.fieldValue(QStringLiteral("ID"));
}

void TCatalogListForm::ReapplyFilter(const QVariant& keepId) {
    if (FFilterField.isEmpty() || !FDataset.isOpen() || FDataset.isEditing())
        return;
    const QVariant id = keepId.isNull() ? CurrentID() : keepId;
    Guarded([&] {
        ApplyNameFilter(FDataset, FFilterField, edFind->text(), FFilterCaseSensitive);
        if (!id.isNull())
            FDataset.locate(QStringLiteral("ID"), id);
    });
}

void TCatalogListForm::gridTitleClick(int section) {
    if (!FSortSql || !FDataset.isOpen())
        return;
    const QString field = FModel->fieldAt(section);
    Guarded([&] {
        if (FDataset.isEditing() && !FDataset.post())
            return;
        if (FDataset.isEmpty())
            return;
        const QVariant id = FDataset.fieldValue(QStringLiteral("ID"));
        TSortToggle next = FSort;
        next.click(field);
        if (!ReopenSorted(FDataset, FSortSql(next.Field, next.Desc)))
            return;
        FSort = next;
        grid->horizontalHeader()->setSortIndicatorShown(true);
        grid->horizontalHeader()->setSortIndicator(section,
                                                   FSort.Desc ? Qt::DescendingOrder : Qt::AscendingOrder);
        FitColumns(); // the sorted column's title makes room for the arrow
        if (!id.isNull())
            FDataset.locate(QStringLiteral("ID"), id);
    });
    ListChanged();
}

void TCatalogListForm::btnAddClick() {
    const bool added = Guarded([&] {
        if (!FDataset.isOpen())
            FDataset.open();
        FDataset.append();
    });
    // Typing starts in the first cell the user fills, not in the generated ID.
    if (added && FDataset.state() == Dataset::State::Insert)
        GoToFirstEditableCell();
    grid->setFocus();
    ListChanged();
}

void TCatalogListForm::GoToFirstEditableCell() {
    if (!grid || !FDataset.isOpen() || FDataset.recNo() < 0 || CellEditorOf(grid))
        return;
    for (int c = 0; c < FModel->columnCount(); ++c) {
        const QModelIndex cell = FModel->index(FDataset.recNo(), c);
        if (!grid->isColumnHidden(c) && (FModel->flags(cell) & Qt::ItemIsEditable)) {
            grid->setCurrentIndex(cell);
            return;
        }
    }
}

void TCatalogListForm::btnDelClick() {
    Guarded([&] {
        if (FDataset.isOpen() && FDataset.recNo() >= 0)
            FDataset.deleteRecord();
    });
    grid->setFocus();
    ListChanged();
}

void TCatalogListForm::btnSaveClick() {
    Guarded([&] {
        if (FDataset.isEditing())
            FDataset.post();
    });
    grid->setFocus();
    ListChanged();
}

void TCatalogListForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TCatalogListForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (isActiveWindow()) {
        FormActivate();
    } else if (FUnfilterWhenInactive && !edFind->text().trimmed().isEmpty() &&
               !QApplication::activeModalWidget() && FDataset.isOpen() && !FDataset.isEditing()) {
        // Another window works with the same dataset now; it sees every row until we come back.
        const QVariant id = CurrentID();
        Guarded([&] {
            FDataset.clearFilter();
            if (!id.isNull())
                FDataset.locate(QStringLiteral("ID"), id);
        });
    }
}

void TCatalogListForm::closeEvent(QCloseEvent* event) {
    if (!LeavePendingRow()) {
        event->ignore();
        return;
    }
    FormClose();
    QWidget::closeEvent(event);
}

bool TCatalogListForm::LeavePendingRow() {
    // The dataset outlives the window: a row left in edit or insert state would be posted by whatever
    // touches the dataset next (a document's save), long after the user forgot it.
    if (QWidget* editor = CellEditorOf(grid))
        QMetaObject::invokeMethod(grid, "commitData", Q_ARG(QWidget*, editor));
    if (!FDataset.isOpen() || !FDataset.isEditing())
        return true;
    if (!FDataset.isModified()) {
        FDataset.cancel();
        return true;
    }
    bool posted = false;
    Guarded([&] { posted = FDataset.post(); });
    return posted; // a refused row keeps the window open, to be corrected or dropped with Escape
}

void TCatalogListForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitColumns();
}

bool TCatalogListForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && grid && watched == grid->viewport())
        FitColumns();
    if (grid && watched == grid && event->type() == QEvent::KeyPress &&
        GridKeyPress(*static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool TCatalogListForm::GridKeyPress(const QKeyEvent& key) {
    // With a cell editor open, its delegate has the key first: Enter writes the cell and submits the row
    // (posting it), Escape reverts. The grid itself sees Enter only after the editor let it through,
    // before the typed text is written: posting then would store the row without it.
    if (key.modifiers() & ~Qt::KeypadModifier || CellEditorOf(grid) || !FDataset.isOpen() ||
        !FDataset.isEditing())
        return false;
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Guarded([&] { FDataset.post(); });
        break;
    case Qt::Key_Escape:
        // The row being edited is dropped first; the next Escape closes the window.
        Guarded([&] { FDataset.cancel(); });
        break;
    default:
        return false;
    }
    ListChanged();
    return true;
}

void TCatalogListForm::FitColumns() {
    if (grid)
        FitGridColumns(grid, FColumnWeights);
}

void TCatalogListForm::FormShow() {
    if (FClearFilterOnShow) {
        const QSignalBlocker block(edFind);
        edFind->clear();
    }
    Guarded([&] {
        if (!FDataset.isOpen())
            FDataset.open();
    });
    ReapplyFilter();
    ListChanged();
}

void TCatalogListForm::FormActivate() {
    // Only when the filter was switched off meanwhile: refiltering resets the grid's scroll position.
    if (FUnfilterWhenInactive && !edFind->text().trimmed().isEmpty() && FDataset.isOpen() &&
        !FDataset.isFiltered())
        ReapplyFilter();
}

void TCatalogListForm::FormClose() {
    if (!FFilterField.isEmpty()) {
        {
            const QSignalBlocker block(edFind);
            if (FClearFilterOnShow)
                edFind->clear();
        }
        if (FDataset.isOpen() && FDataset.isFiltered())
            Guarded([&] {
                if (FDataset.isEditing())
                    FDataset.post();
                FDataset.clearFilter();
            });
    }
}

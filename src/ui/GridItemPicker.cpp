/*
 * Lets the user fill cells of one grid column from a list: a line edit is laid over the cell and a
 * list of matching entries opens beside it. Event filters on the grid, its viewport and the edit
 * turn keys, clicks and focus changes into openAt and close. Typing rebuilds the list through
 * refill, and placeControls keeps both widgets on the cell as the grid scrolls or resizes. Every
 * way of closing ends in close, which writes the highlighted entry unless cancelled, then emits
 * the signals. FOpen, FClosing and FMovingCursor stop the picker from reacting to its own focus
 * and cursor changes.
 */
#include "ui/GridItemPicker.h"

#include "ui/uUIStyle.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableWidget>
#include <algorithm>

namespace {

// Milliseconds since the first call, unaffected by changes to the system clock. Only differences
// between two readings carry meaning. This is the default time source, which FTicks can replace.
qint64 monotonicTicks() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

// Keys that type something into a cell: they open a key-triggered picker.
bool isTypingKey(const QKeyEvent* k) {
    switch (k->key()) {
    // These three count whatever modifiers are held, because they are tested before the modifier
    // check. Other keys count only without Ctrl, Alt or Meta and when they produce a printable
    // character, so Ctrl+C does not open the picker.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace:
        return true;
    default:
        break;
    }
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = k->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

// This set has to match the keys handled under KeyPress in eventFilter. A key missing here could
// be taken by a window shortcut before the picker sees it.
bool isPickerKey(const QKeyEvent* k) {
    switch (k->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

// The edit becomes a sibling of the grid, not a child of its viewport. The result is null for a
// grid without a parent, and the constructor then falls back to the viewport.
QWidget* CellEditorHost(const QAbstractItemView* grid) {
    return grid ? grid->parentWidget() : nullptr;
}

// cell is in viewport coordinates. A cell 80 wide starting at x 100 in a viewport 150 wide gets an
// editor 50 wide, so the editor never spills over the grid's edge.
void PlaceOverCell(QWidget* editor, const QAbstractItemView* grid, const QRect& cell) {
    if (!editor || !grid)
        return;
    QWidget* host = editor->parentWidget();
    const QWidget* viewport = grid->viewport();
    // mapTo needs the target to be the viewport itself or one of its ancestors. With any other
    // parent the editor stays where it is.
    if (!host || !(host == viewport || host->isAncestorOf(viewport)))
        return;
    QRect shown = cell.intersected(viewport->rect());
    // Shrinking instead of hiding matters: hiding a focused edit moves the focus on, and losing
    // the focus closes the picker.
    if (shown.isEmpty())
        shown = QRect(cell.topLeft(), QSize(0, 0)); // scrolled out of sight: kept, with nothing to show
    editor->setGeometry(QRect(viewport->mapTo(host, shown.topLeft()), shown.size()));
    editor->raise();
}

TGridItemPicker::TGridItemPicker(QTableWidget* grid, int nameColumn, const TOptions& options)
    : QObject(grid), FGridObject(grid), FViewportObject(grid ? grid->viewport() : nullptr), FColumn(nameColumn),
      FOptions(options), FTicks(monotonicTicks) {
    setObjectName(QStringLiteral("GridItemPicker"));
    Q_ASSERT(grid);

    // The edit is not a child of the picker, so the destructor has to delete it explicitly.
    FEdit = new QLineEdit(CellEditorHost(grid) ? CellEditorHost(grid) : grid->viewport());
    FEdit->setObjectName(QStringLiteral("FPicker"));
    FEdit->hide();
    FEditObject = FEdit.data();
    FEdit->installEventFilter(this);
    connect(FEdit, &QLineEdit::textEdited, this, &TGridItemPicker::onTextEdited);

    // Parented to the window when it opens; never takes the focus from the editor.
    FList = new QListWidget(grid);
    FList->setObjectName(QStringLiteral("FPickerList"));
    FList->setAccessibleName(QStringLiteral("Список для выбора"));
    FList->hide();
    // If a click on the list took the focus, the edit would get FocusOut and the picker would
    // close before itemClicked arrived.
    FList->setFocusPolicy(Qt::NoFocus);
    FList->viewport()->setFocusPolicy(Qt::NoFocus);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows of equal height let placeControls work out the list's height from row 0 alone.
    FList->setUniformItemSizes(true);
    FList->setTextElideMode(Qt::ElideRight);
    // The drop-down takes the grid's look: the kit's line colour, roomy rows, the selection colour.
    const TStylePalette& pal = GridPalette();
    FList->setStyleSheet(
        QStringLiteral("QListWidget#FPickerList { background: %1; color: %2; border: 1px solid %3; }"
                       "QListWidget#FPickerList::item { padding: 5px 9px; }"
                       "QListWidget#FPickerList::item:selected { background: #FFEDDF; color: %2; }")
            .arg(pal.InputBackground.name(), pal.Text.name(), pal.Line.name()));
    connect(FList, &QListWidget::itemClicked, this, &TGridItemPicker::onEntryClicked);

    // Two filters are needed because key presses arrive at the grid itself while mouse releases
    // arrive at its viewport.
    grid->installEventFilter(this);
    grid->viewport()->installEventFilter(this);
    connect(grid, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { onCurrentCellChanged(row, column); });
    // Anything that can move or resize the cell leads here. placeControls returns at once while
    // the picker is closed, so the connections can stay for the picker's whole life.
    const auto replace = [this] { placeControls(); };
    connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this, replace);
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, replace);
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, replace);
    connect(grid->verticalHeader(), &QHeaderView::sectionResized, this, replace);
    connect(grid->model(), &QAbstractItemModel::rowsRemoved, this, [this] {
        // The persistent index turns invalid when its own row is removed, and then there is no
        // cell left to write to. If another row went, the index has followed its cell and only the
        // position needs updating.
        if (FOpen && !FCell.isValid())
            close(TCloseHow::Cancel);
        else
            placeControls();
    });
    connect(grid->model(), &QAbstractItemModel::rowsInserted, this, replace);
}

TGridItemPicker::~TGridItemPicker() {
    // The editor's events must not reach a picker that is going away.
    if (FEditObject)
        FEditObject->removeEventFilter(this);
    stopWatchingGrid();
    // The stored pointers are null if a parent has already destroyed the widgets, and deleting
    // null does nothing.
    delete FList.data(); // it may live in the window rather than under the grid
    delete FEdit.data();
}

QTableWidget* TGridItemPicker::liveGrid() const {
    // A grid being destroyed is no longer a QTableWidget to qobject_cast, from its first base destructor on.
    return qobject_cast<QTableWidget*>(FGridObject.data());
}

// Works through plain QObject pointers, so it can still run when the grid is partly destroyed and
// liveGrid already returns null.
void TGridItemPicker::stopWatchingGrid() {
    if (FGridObject)
        FGridObject->removeEventFilter(this);
    if (FViewportObject)
        FViewportObject->removeEventFilter(this);
}

// Gives -1 while closed and also once the open row has been removed. close relies on this to tell
// whether there is still a cell to write.
int TGridItemPicker::row() const {
    return FOpen && FCell.isValid() ? FCell.row() : -1;
}

// Returns false, changing nothing, when the row or the column lies outside the grid. Opening the
// row that is already open returns true and keeps what has been typed.
bool TGridItemPicker::openAt(int row) {
    QTableWidget* const table = liveGrid();
    if (!table || !FEdit || !FList || row < 0 || row >= table->rowCount() || FColumn < 0 ||
        FColumn >= table->columnCount())
        return false;
    if (FOpen) {
        if (this->row() == row)
            return true;
        // Moving to another row first writes the highlighted entry of the old one, but leaves the
        // cursor alone, since it is about to be set here.
        close(TCloseHow::CellLeft);
    }

    // The provider is asked at every opening, so the list reflects the catalogue as it is then.
    // Without a provider the list is empty.
    FCatalog = FProvider ? FProvider() : QList<TPickerItem>();
    FCell = QPersistentModelIndex(table->model()->index(row, FColumn));
    if (table->currentRow() != row || table->currentColumn() != FColumn) {
        // The cursor move makes the grid emit currentCellChanged. The flag keeps that handler from
        // calling openAt again while this call is only half done.
        FMovingCursor = true;
        table->setCurrentCell(row, FColumn);
        FMovingCursor = false;
    }
    // Inside the window the list can reach beyond the grid's borders. setParent hides a widget, so
    // this has to come before the show calls.
    if (QWidget* window = table->window(); FList->parentWidget() != window)
        FList->setParent(window);
    // The grid may have moved onto another panel since (the style kit's client panel).
    if (QWidget* host = CellEditorHost(table); host && FEdit->parentWidget() != host)
        FEdit->setParent(host);

    const QTableWidgetItem* cell = table->item(row, FColumn);
    const QString text = cell ? cell->text() : QString();
    FEdit->setAccessibleName(accessibleName());
    FEdit->setText(text);
    // Must be set before refill, because placeControls does nothing while the picker is closed.
    // setText above does not emit textEdited, so it causes no refill of its own.
    FOpen = true;
    refill(FOptions.WholeListOnOpen ? QString() : text);
    FEdit->show();
    FEdit->raise();
    if (FOptions.SelectTextOnOpen)
        FEdit->selectAll();
    else
        FEdit->setCursorPosition(int(text.size()));
    FEdit->setFocus(Qt::OtherFocusReason);
    hookWindowButtons();
    return true;
}

void TGridItemPicker::commit() {
    close(TCloseHow::Commit);
}

void TGridItemPicker::hidePicker() {
    close(TCloseHow::Cancel);
}

// Commit and FocusLost write the highlighted entry and move on to the quantity column, CellLeft
// only writes, and Cancel does neither. A second call while closed or closing does nothing, which
// covers the FocusOut caused by handing the focus back below.
void TGridItemPicker::close(TCloseHow how) {
    QTableWidget* const table = liveGrid();
    if (!FOpen || FClosing)
        return;
    FClosing = true;
    // Has to be read before FOpen is cleared, since row() gives -1 for a closed picker.
    const int r = row();
    FOpen = false;

    qint64 id = 0;
    QString text;
    bool write = false;
    if (how != TCloseHow::Cancel && r >= 0 && FList) {
        // Only a highlighted entry is written. Text typed without choosing an entry is dropped and
        // the cell keeps its old content. ID and text are copied now, before anything below can
        // change the list.
        if (const QListWidgetItem* chosen = FList->currentItem()) {
            id = chosen->data(Qt::UserRole).toLongLong();
            text = chosen->text();
            write = true;
        }
    }

    if (FList)
        FList->hide();
    if (FEdit) {
        // Hand the focus back before hiding, or Qt would pass it on to the next control of the window.
        if (FEdit->hasFocus() && table && how != TCloseHow::FocusLost)
            table->setFocus(Qt::OtherFocusReason);
        FEdit->hide();
    }
    FClosedAt = ticks();
    FEverClosed = true;
    FSkipNextOpen = FOptions.SkipFirstAfterClose;
    FCell = QPersistentModelIndex();

    if (write && table)
        SetCellItem(table, r, FColumn, text, id);
    const bool moveCursor = how == TCloseHow::Commit || how == TCloseHow::FocusLost;
    // A negative QuantityColumn turns the move off. The move happens even if nothing was written,
    // as long as the row still exists.
    if (moveCursor && table && r >= 0 && FOptions.QuantityColumn >= 0 &&
        FOptions.QuantityColumn < table->columnCount()) {
        FMovingCursor = true;
        table->setCurrentCell(r, FOptions.QuantityColumn);
        FMovingCursor = false;
    }
    FClosing = false;

    // The signals go out last, with the flags settled, so a handler may open the picker again.
    // itemCommitted comes only after a write and precedes pickerClosed, which follows every close
    // and carries -1 if the row is gone.
    if (write)
        emit itemCommitted(r, id);
    emit pickerClosed(r);
}

void TGridItemPicker::refill(const QString& typed) {
    if (!FList)
        return;
    const QList<TPickerItem> entries = FilterPickerItems(FCatalog, typed);
    FList->clear();
    for (const TPickerItem& e : entries) {
        auto* item = new QListWidgetItem(e.Text);
        item->setData(Qt::UserRole, e.ID);
        FList->addItem(item);
    }
    // Filtering leaves nothing highlighted. After pressing Down and then typing another letter,
    // the user has to choose again before Enter writes anything.
    FList->setCurrentRow(-1);
    FList->clearSelection();
    placeControls();
}

void TGridItemPicker::placeControls() {
    QTableWidget* const table = liveGrid();
    if (!FOpen || !table || !FEdit || !FList || !FCell.isValid())
        return;
    const QRect cell = table->visualRect(FCell);
    PlaceOverCell(FEdit, table, cell);

    QWidget* host = FList->parentWidget();
    // The list is hidden when it has no entries or when its parent does not contain the grid, in
    // which case positions could not be mapped.
    if (!host || !(host == table || host->isAncestorOf(table)) || FList->count() == 0) {
        FList->hide();
        return;
    }
    const int frame = 2 * FList->frameWidth();
    const int rowHeight = std::max(1, FList->sizeHintForRow(0));
    // With 20 entries, 8 visible rows, a row height of 24 and a 1-pixel frame this gives 8 * 24 +
    // 2 = 194. The width below is at least 160 but never more than the host's.
    int height = int(std::min(FList->count(), std::max(1, FOptions.VisibleRows))) * rowHeight + frame;
    const int width = std::min(std::max(cell.width(), 160), host->width());
    const QPoint below = table->viewport()->mapTo(host, cell.bottomLeft() + QPoint(0, 1));
    const QPoint above = table->viewport()->mapTo(host, cell.topLeft());
    const int roomBelow = host->height() - below.y();
    const int roomAbove = above.y();
    int top;
    // Below the cell is preferred. A 194-pixel list with 100 below and 300 above goes above in
    // full; with 120 below and 80 above it stays below, cut to 120. Below, it keeps room for at
    // least one row.
    if (height <= roomBelow || roomBelow >= roomAbove) {
        height = std::min(height, std::max(roomBelow, rowHeight + frame));
        top = below.y();
    } else {
        height = std::min(height, roomAbove);
        top = above.y() - height;
    }
    // Shifts the list left when it would stick out: a list 160 wide for a cell at x 700 in a host
    // 800 wide starts at 640.
    const int left = std::clamp(below.x(), 0, std::max(0, host->width() - width));
    FList->setGeometry(left, top, width, height);
    FList->show();
    FList->raise();
}

void TGridItemPicker::moveHighlight(int delta) {
    const int count = FList ? FList->count() : 0;
    if (count == 0)
        return;
    const int current = FList->currentRow();
    // With nothing highlighted, either direction picks the first entry. Otherwise the move stops
    // at the ends without wrapping: from row 2 of 5, a step of 8 lands on row 4.
    const int next = current < 0 ? 0 : std::clamp(current + delta, 0, count - 1);
    FList->setCurrentRow(next);
    FList->scrollToItem(FList->currentItem());
}

// A button that takes no focus would leave the picker open while its action runs, so pressing one
// commits first. The pressed signal comes before clicked, which means the cell is written by the
// time a click handler reads it.
void TGridItemPicker::hookWindowButtons() {
    QTableWidget* const table = liveGrid();
    if (!table)
        return;
    QWidget* window = table->window();
    const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
    // The window test leaves out buttons of child dialogs, which findChildren also returns. This
    // runs at every opening, and UniqueConnection prevents repeated connections to the same
    // button.
    for (QAbstractButton* b : buttons)
        if (b->window() == window && !table->isAncestorOf(b))
            connect(b, &QAbstractButton::pressed, this, &TGridItemPicker::onWindowButtonPressed,
                    Qt::UniqueConnection);
}

void TGridItemPicker::onTextEdited(const QString& text) {
    if (!FOpen)
        return;
    refill(text);
    FEdit->setCursorPosition(int(FEdit->text().size()));
}

void TGridItemPicker::onCurrentCellChanged(int row, int column) {
    QTableWidget* const table = liveGrid();
    if (FMovingCursor || FClosing || !table)
        return;
    // An open picker is left alone: the user can only leave it through the focus or a button, and a row
    // removed under it closes it without writing.
    if (FOpen)
        return;
    // Requiring the focus means that code moving the current cell while the user is elsewhere does
    // not open the picker.
    if ((FOptions.Triggers & otCellSelected) && column == FColumn && row >= 0 && table->hasFocus())
        openAt(row);
}

void TGridItemPicker::onEntryClicked(QListWidgetItem* item) {
    if (!FOpen || !item)
        return;
    // close writes the list's current item, so the clicked one has to be made current first.
    FList->setCurrentItem(item);
    close(TCloseHow::Commit);
}

void TGridItemPicker::onWindowButtonPressed() {
    close(TCloseHow::Commit);
}

bool TGridItemPicker::handleGridKey(const QKeyEvent* key) {
    QTableWidget* const table = liveGrid();
    if (!table || FOpen || !(FOptions.Triggers & otKeyPress) || !isTypingKey(key))
        return false;
    const bool onNameCell = table->currentColumn() == FColumn && table->currentRow() >= 0;
    // After a close the first typing key is used up without opening anything. On the name column
    // it is swallowed; elsewhere it clears the flag and still reaches the grid.
    if (FOptions.SkipFirstAfterClose && FSkipNextOpen) {
        FSkipNextOpen = false;
        return onNameCell;
    }
    if (!onNameCell)
        return false;
    openAt(table->currentRow());
    return true; // the key that opened it is not typed into it
}

void TGridItemPicker::handleGridMouseRelease(const QMouseEvent* mouse) {
    QTableWidget* const table = liveGrid();
    if (!table || mouse->button() != Qt::LeftButton || FOpen || !(FOptions.Triggers & otMouseRelease))
        return;
    // The release of the click that closed the picker must not open it again at once.
    if (FOptions.SkipFirstAfterClose && FSkipNextOpen) {
        FSkipNextOpen = false;
        return;
    }
    if (suppressedByTime())
        return;
    const QModelIndex index = table->indexAt(mouse->position().toPoint());
    if (index.isValid() && index.column() == FColumn)
        openAt(index.row());
}

// With a limit of 300 and a close at 1000, a release at 1250 is ignored and one at 1300 opens the
// picker. FEverClosed keeps the rule off until a close has set FClosedAt, and a limit of zero
// disables it.
bool TGridItemPicker::suppressedByTime() const {
    return FOptions.SuppressAfterCloseMs > 0 && FEverClosed &&
           ticks() - FClosedAt < FOptions.SuppressAfterCloseMs;
}

qint64 TGridItemPicker::ticks() const {
    return FTicks ? FTicks() : monotonicTicks();
}

// Takes the configured name, then the column's header text, then a fixed phrase. openAt asks each
// time, so a renamed header is picked up at the next opening.
QString TGridItemPicker::accessibleName() const {
    QTableWidget* const table = liveGrid();
    if (!FOptions.AccessibleName.isEmpty())
        return FOptions.AccessibleName;
    if (const QTableWidgetItem* header = table ? table->horizontalHeaderItem(FColumn) : nullptr)
        if (!header->text().trimmed().isEmpty())
            return header->text().trimmed();
    return QStringLiteral("Выбор из списка");
}

bool TGridItemPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FEditObject && FEditObject) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Keep the window's shortcuts off the keys the picker handles itself.
            if (FOpen && isPickerKey(static_cast<QKeyEvent*>(event))) {
                // Accepting the override makes Qt deliver the key as an ordinary KeyPress, which
                // is handled below.
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress: {
            if (!FOpen)
                break;
            const auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
            case Qt::Key_Escape:
                close(TCloseHow::Cancel);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                close(TCloseHow::Commit);
                return true;
            case Qt::Key_Down:
                moveHighlight(1);
                return true;
            case Qt::Key_Up:
                moveHighlight(-1);
                return true;
            case Qt::Key_PageDown:
                moveHighlight(std::max(1, FOptions.VisibleRows));
                return true;
            case Qt::Key_PageUp:
                moveHighlight(-std::max(1, FOptions.VisibleRows));
                return true;
            default:
                break;
            }
            break;
        }
        case QEvent::FocusOut: {
            // A context menu or another application taking the focus does not close the picker.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                close(TCloseHow::FocusLost);
            break;
        }
        default:
            break;
        }
        // Other events, FocusOut included, go on to the edit so that it can do its own work. Only
        // handled keys are kept from it.
        return false;
    }

    if (!watched || (watched != FGridObject && watched != FViewportObject))
        return false;
    QTableWidget* const table = liveGrid();
    if (!table) {
        // The grid is being destroyed: its children go one by one, each telling the grid.
        stopWatchingGrid();
        return false;
    }
    if (watched == table->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease)
            handleGridMouseRelease(static_cast<QMouseEvent*>(event));
        else if (event->type() == QEvent::Resize)
            placeControls();
    } else if (watched == table) {
        if (event->type() == QEvent::KeyPress)
            return handleGridKey(static_cast<QKeyEvent*>(event));
        // A spontaneous hide comes from the window system, as when the window is minimised, and
        // leaves the picker open. A hide made by the program, such as a page switch, closes it
        // without writing.
        if (event->type() == QEvent::Hide && !event->spontaneous())
            close(TCloseHow::Cancel);
    }
    return false;
}

// Gives the ID only while the cell still shows the text stored with it. If an entry with ID 7 was
// picked and the text was changed afterwards, the ID is stale and the result is 0, the same as for
// an empty cell.
qint64 TGridItemPicker::CellItemID(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* cell = grid ? grid->item(row, column) : nullptr;
    if (!cell)
        return 0;
    const QVariant picked = cell->data(PickedTextRole);
    if (!picked.isValid() || picked.toString() != cell->text())
        return 0;
    return cell->data(Qt::UserRole).toLongLong();
}

// Stores the text twice, once for display and once under PickedTextRole, so that CellItemID can
// notice a later edit. A position outside the grid is ignored.
void TGridItemPicker::SetCellItem(QTableWidget* grid, int row, int column, const QString& text, qint64 id) {
    if (!grid || row < 0 || row >= grid->rowCount() || column < 0 || column >= grid->columnCount())
        return;
    QTableWidgetItem* cell = grid->item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        // The grid takes ownership of the new item.
        grid->setItem(row, column, cell);
    }
    // ID first, text last: a handler of the grid's itemChanged sees the pair complete.
    cell->setData(Qt::UserRole, id);
    cell->setData(PickedTextRole, text);
    cell->setText(text);
}

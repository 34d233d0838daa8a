#pragma once
#include "documents/PickerFilter.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QListWidget>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableWidget>
#include <functional>

class QKeyEvent;
class QMouseEvent;

// Editors floated over a grid cell (the item picker's edit box, the recipe editor's unit list) are children
// of the grid's parent, not of the grid's viewport: Qt publishes a grid to screen readers as its cells and
// headers only, so a widget inside the viewport is missing from the window's accessibility tree and its
// focus is announced as the cell's.
QWidget* CellEditorHost(const QAbstractItemView* grid);
// Places an editor hosted by CellEditorHost over a cell rectangle given in the grid's viewport coordinates
// (visualRect, visualItemRect), cut to the part of the viewport it covers, and brings it to the front.
void PlaceOverCell(QWidget* editor, const QAbstractItemView* grid, const QRect& cell);

// What opens a grid's item picker.
enum TPickerOpenTrigger {
    otMouseRelease = 0x1, // left mouse button released over a name cell
    otKeyPress = 0x2,     // a typing key (printable text, Enter, Backspace) while a name cell is current;
                          // the key is swallowed
    otCellSelected = 0x4, // a name cell becomes current while the grid has the focus
};
Q_DECLARE_FLAGS(TPickerOpenTriggers, TPickerOpenTrigger)
Q_DECLARE_OPERATORS_FOR_FLAGS(TPickerOpenTriggers)

struct TGridPickerOptions {
    TPickerOpenTriggers Triggers = otMouseRelease;
    // Mouse releases within this many milliseconds after a close do not open it (0: no such rule).
    int SuppressAfterCloseMs = 250;
    // The first mouse release (or, with otKeyPress, typing key) on the grid after a close opens nothing.
    bool SkipFirstAfterClose = true;
    // Column the grid's cursor moves to, in the picker's row, when the picker closes (-1: it stays).
    int QuantityColumn = -1;
    bool WholeListOnOpen = false;  // open with every entry instead of filtering by the cell text
    bool SelectTextOnOpen = false; // the cell text opens selected; otherwise the caret is at its end
    int VisibleRows = 16;
    QString AccessibleName; // empty: the name column's header text
};

// The type-ahead item picker of a document grid: a one-line editor floated over the name cell of a
// QTableWidget (hosted by CellEditorHost, so screen readers find it) with its list dropped down below it.
// Typing refilters the list with FilterPickerItems and keeps the caret at the end; no entry is highlighted
// until the user moves to one (Down/Up, PageDown/PageUp) or clicks it.
//
// Closing: Enter or a click on an entry (close-up), losing the focus, or a press on any button of the
// window (before the button's own handler runs) write the highlighted entry, if any, into the cell and hide
// the picker. Escape hides it without writing and is not passed on (so it does not close the window).
// Typed text that was not chosen from the list is never written.
//
// A written cell gets the entry's text, its item ID in Qt::UserRole and the text as picked in
// PickedTextRole; CellItemID reads the ID back while the cell still shows that text, so each row keeps the
// item the user picked even when two items share a lookup key.
class TGridItemPicker : public QObject {
    Q_OBJECT
public:
    using TOptions = TGridPickerOptions;
    using TItemsProvider = std::function<QList<TPickerItem>()>;

    static constexpr int PickedTextRole = Qt::UserRole + 1;

    // Lives as long as the grid (its QObject parent).
    TGridItemPicker(QTableWidget* grid, int nameColumn, const TOptions& options = TOptions());
    ~TGridItemPicker() override;

    // The catalog in catalog order; asked each time the picker opens.
    void setItemsProvider(TItemsProvider provider) { FProvider = std::move(provider); }
    const TOptions& options() const { return FOptions; }
    void setOptions(const TOptions& options) { FOptions = options; }

    bool isOpen() const { return FOpen; }
    int row() const; // the grid row being edited, -1 when hidden
    int nameColumn() const { return FColumn; }
    QTableWidget* grid() const { return liveGrid(); }
    QLineEdit* editor() const { return FEdit; }
    QListWidget* list() const { return FList; }

    // Opens over the name cell of row, which becomes the grid's current cell; false when the row does not
    // exist. Opening over another row first commits the open one.
    bool openAt(int row);
    // Writes the highlighted entry (if any) into the cell and hides: what the save button does first.
    void commit();
    // Hides without writing.
    void hidePicker();

    // The item ID stored by the picker for a cell; 0 when none, or when the cell no longer shows the text
    // that was picked (typed over, or cleared).
    static qint64 CellItemID(const QTableWidget* grid, int row, int column);
    // Fills a cell as a commit would, without signals of the picker (a loaded document's rows).
    static void SetCellItem(QTableWidget* grid, int row, int column, const QString& text, qint64 id);

    // Millisecond tick source of the suppression rule; tests replace it.
    void setTickSource(std::function<qint64()> ticks) { FTicks = std::move(ticks); }

signals:
    // A highlighted entry was written into the name cell of row.
    void itemCommitted(int row, qint64 id);
    // The picker was hidden (after itemCommitted when something was written).
    void pickerClosed(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Commit: close-up, Enter or a button; FocusLost: the focus went elsewhere; CellLeft: opened over
    // another row (the cursor is not moved); Cancel: Escape, hidePicker, or the row or grid went away.
    enum class TCloseHow { Commit, FocusLost, CellLeft, Cancel };
    void close(TCloseHow how);
    void refill(const QString& typed);
    void placeControls();
    void moveHighlight(int delta);
    void hookWindowButtons();
    void onTextEdited(const QString& text);
    void onCurrentCellChanged(int row, int column);
    void onEntryClicked(QListWidgetItem* item);
    void onWindowButtonPressed();
    bool handleGridKey(const QKeyEvent* key);
    void handleGridMouseRelease(const QMouseEvent* mouse);
    bool suppressedByTime() const;
    qint64 ticks() const;
    QString accessibleName() const;

    // The grid and its viewport are kept as plain objects: the event filter compares the watched object with
    // them while the grid may be half destroyed (~QWidget deletes the children after ~QTableWidget has run),
    // when treating it as a QTableWidget would be undefined. liveGrid() is the grid only while it still is one.
    QTableWidget* liveGrid() const;
    void stopWatchingGrid();
    QPointer<QObject> FGridObject;
    QPointer<QObject> FViewportObject;
    QPointer<QObject> FEditObject;
    int FColumn;
    TOptions FOptions;
    TItemsProvider FProvider;
    std::function<qint64()> FTicks;
    QPointer<QLineEdit> FEdit;
    QPointer<QListWidget> FList; // a child of the grid's window, so it may reach beyond the grid
    QList<TPickerItem> FCatalog;
    QPersistentModelIndex FCell;
    bool FOpen = false;
    bool FClosing = false;
    bool FMovingCursor = false;
    bool FSkipNextOpen = false;
    qint64 FClosedAt = 0;
    bool FEverClosed = false;
};

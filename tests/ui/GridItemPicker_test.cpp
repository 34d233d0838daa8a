/*
 * Drives a picker that puts an edit box and a filtered list over one column of a grid. The fixture
 * builds a window with a grid, two buttons and another edit box; make() then attaches the picker,
 * and show() activates the window, since keys and clicks depend on focus. A click, key or cell
 * selection opens the picker, typing narrows the list, and a close either writes the highlighted
 * entry with its ID or leaves the cell alone. Catalog and clock are fixture members that the
 * picker reads through callbacks, so tests change them between steps. Commits and button presses
 * are recorded for the checks.
 */
#include "TestSupport.h"
#include "ui/GridItemPicker.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// In alphabetical order. For "сахар" two names begin with the text and one only contains it, which
// lets the tests see that beginnings are listed first: 3, 4, then 1.
const QList<TPickerItem> kSweets{{1, "Ванильный сахар"}, {2, "Мука"}, {3, "Сахар"}, {4, "Сахарная пудра"}};

// Counts Escape presses that reach the window (where the style kit closes secondary windows).
class EscapeCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
            ++count;
        // Only watches: returning false lets the event go on to the window.
        return false;
    }
};

// A snapshot taken while a button's handler runs, to show whether the picker had already closed
// and written by then.
struct ButtonSeen {
    bool pickerOpen = true;
    QString cellText;
};

class GridItemPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(600, 800);
        auto* layout = new QVBoxLayout(&window);
        edtSupplier = new QLineEdit;
        edtSupplier->setObjectName("edtSupplier");
        layout->addWidget(edtSupplier);
        grid = new QTableWidget(4, 3);
        grid->setObjectName("gridItems");
        grid->setHorizontalHeaderLabels({"№", "Наименование продукта", "Количество"});
        // Turns off the table's own cell editor, so a click or key on a cell can open nothing but
        // the picker.
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        layout->addWidget(grid, 1);
        btnAddRow = new QPushButton("Добавить строку");
        btnAddRow->setObjectName("btnAddRow");
        // Pressing this button moves no focus, so the picker cannot learn of the press from a
        // focus loss.
        btnAddRow->setFocusPolicy(Qt::NoFocus);
        btnSave = new QPushButton("Сохранить");
        btnSave->setObjectName("btnSave");
        layout->addWidget(btnAddRow);
        layout->addWidget(btnSave);
        // Connected before make() creates the picker. Qt calls slots in the order of connection,
        // so a picker that merely listened to clicked would come too late, and the snapshot would
        // show it open.
        for (QPushButton* b : {btnAddRow, btnSave})
            QObject::connect(b, &QPushButton::clicked, [this] {
                seen.push_back({picker->isOpen(), cellText(seenRow, 1)});
            });
        window.installEventFilter(&escapes);
    }

    // Called after SetUp, once per test, with the options under test.
    void make(TGridItemPicker::TOptions options = {}) {
        picker = new TGridItemPicker(grid, 1, options);
        // Both callbacks read the fixture when they are called, so a later change of catalog or
        // now takes effect without a new picker.
        picker->setItemsProvider([this] { return catalog; });
        picker->setTickSource([this] { return now; });
        QObject::connect(picker, &TGridItemPicker::itemCommitted, [this](int row, qint64 id) {
            commits.push_back({row, id});
        });
    }
    static TGridItemPicker::TOptions purchaseLike() {
        TGridItemPicker::TOptions o;
        // After a commit the cursor moves to this column; without it the cursor stays on the name.
        o.QuantityColumn = 2;
        return o;
    }
    void show() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // In the coordinates of the viewport, the inner widget that receives a table's mouse events.
    QPoint cellCentre(int row, int column) const {
        return grid->visualRect(grid->model()->index(row, column)).center();
    }
    void clickCell(int row, int column) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(row, column));
    }
    // Sent to whatever has the focus, as a real key would be, so a test also depends on the picker
    // passing focus correctly.
    void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }
    // QTest::keyClicks knows ASCII only; Cyrillic goes as key events carrying their text.
    void type(const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
    }
    QString cellText(int row, int column) const {
        const QTableWidgetItem* item = grid->item(row, column);
        // An untouched cell has no item and reads as empty text.
        return item ? item->text() : QString();
    }
    QStringList listed() const {
        QStringList out;
        for (int i = 0; i < picker->list()->count(); ++i)
            out << picker->list()->item(i)->text();
        return out;
    }
    QString highlighted() const {
        const QListWidgetItem* item = picker->list()->currentItem();
        // Empty text means that no entry is highlighted.
        return item ? item->text() : QString();
    }

    QWidget window;
    QLineEdit* edtSupplier = nullptr;
    QTableWidget* grid = nullptr;
    QPushButton* btnAddRow = nullptr;
    QPushButton* btnSave = nullptr;
    TGridItemPicker* picker = nullptr;
    QList<TPickerItem> catalog = kSweets;
    // The picker's time in milliseconds. It stands still unless a test moves it, so the delay
    // rules do not depend on the speed of the machine.
    qint64 now = 1000;
    std::vector<std::pair<int, qint64>> commits;
    std::vector<ButtonSeen> seen;
    // The row the button handlers look at; set it before the press.
    int seenRow = 0;
    EscapeCounter escapes;
};

} // namespace

TEST_F(GridItemPickerTest, MouseReleaseOnTheNameCellOpensItFilteredByTheCellText) {
    make(purchaseLike());
    grid->setItem(1, 1, new QTableWidgetItem("сахар"));
    show();

    clickCell(1, 2);
    EXPECT_FALSE(picker->isOpen()) << "only the name column opens the picker";
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(1, 1));
    EXPECT_FALSE(picker->isOpen()) << "it opens on the release, not on the press";
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(1, 1));

    ASSERT_TRUE(picker->isOpen());
    EXPECT_EQ(picker->row(), 1);
    QLineEdit* editor = picker->editor();
    EXPECT_TRUE(editor->isVisible());
    // Over the cell, as a sibling of the grid rather than inside it (screen readers find it there).
    EXPECT_EQ(editor->parentWidget(), grid->parentWidget());
    // The edit box and the cell have different parents, so the box is converted to viewport
    // coordinates before the two rectangles are compared.
    const QPoint inViewport = grid->viewport()->mapFrom(editor->parentWidget(), editor->geometry().topLeft());
    EXPECT_EQ(QRect(inViewport, editor->size()), grid->visualRect(grid->model()->index(1, 1)));
    EXPECT_EQ(QApplication::focusWidget(), editor);
    EXPECT_EQ(editor->text(), "сахар");
    // After the fifth and last letter of "сахар", so typing continues the text.
    EXPECT_EQ(editor->cursorPosition(), 5);
    EXPECT_FALSE(editor->hasSelectedText());
    EXPECT_EQ(listed(), QStringList({"Сахар", "Сахарная пудра", "Ванильный сахар"}));
    EXPECT_TRUE(picker->list()->isVisible());
    // It matters because only a highlighted entry is written: opening and closing at once leaves
    // the cell as it was.
    EXPECT_EQ(picker->list()->currentRow(), -1) << "no entry is highlighted on opening";
    EXPECT_EQ(editor->accessibleName(), "Наименование продукта");
    EXPECT_FALSE(picker->list()->accessibleName().isEmpty());
}

TEST_F(GridItemPickerTest, TypingRefiltersAndKeepsTheCaretAtTheEnd) {
    make(purchaseLike());
    show();
    clickCell(0, 1);
    ASSERT_TRUE(picker->isOpen());
    // An empty cell filters nothing, and the list keeps the catalog's order.
    EXPECT_EQ(listed(), QStringList({"Ванильный сахар", "Мука", "Сахар", "Сахарная пудра"}));

    type("САХ");
    EXPECT_EQ(picker->editor()->text(), "САХ");
    // Upper case finds the same three names, so the comparison ignores case.
    EXPECT_EQ(listed(), QStringList({"Сахар", "Сахарная пудра", "Ванильный сахар"}));
    EXPECT_EQ(picker->editor()->cursorPosition(), 3);

    // The key goes to the edit box, which has the focus, and moves the highlight in the list.
    key(Qt::Key_Down);
    EXPECT_EQ(highlighted(), "Сахар");
    // "САХа" still matches the same names, yet the highlight is dropped because the list is filled
    // again.
    type("а");
    EXPECT_EQ(highlighted(), "") << "a refilled list has no entry highlighted";

    picker->editor()->selectAll();
    type("Мк");
    // Places the caret between "М" and "к", so the next letter goes into the middle and gives
    // "Мук".
    picker->editor()->setCursorPosition(1);
    type("у");
    EXPECT_EQ(picker->editor()->text(), "Мук");
    EXPECT_EQ(picker->editor()->cursorPosition(), 3) << "the caret returns to the end after each change";
    EXPECT_EQ(listed(), QStringList({"Мука"}));

    type("x");
    EXPECT_TRUE(listed().isEmpty());
    // With "Мукx" nothing matches: the empty list is hidden, but the picker stays open so that the
    // text can be corrected.
    EXPECT_FALSE(picker->list()->isVisible());
    EXPECT_TRUE(picker->isOpen());
}

TEST_F(GridItemPickerTest, ListShowsSixteenRows) {
    catalog.clear();
    for (int i = 1; i <= 20; ++i)
        catalog << TPickerItem{i, QString("Позиция %1").arg(i, 2, 10, QChar('0'))};
    make(purchaseLike());
    show();
    clickCell(0, 1);
    ASSERT_EQ(picker->list()->count(), 20);
    QListWidget* list = picker->list();
    const int viewportHeight = list->viewport()->height();
    // Index 15 is the sixteenth row and must fit completely; the next line requires the
    // seventeenth to start below the visible area.
    EXPECT_LE(list->visualItemRect(list->item(15)).bottom(), viewportHeight - 1);
    EXPECT_GE(list->visualItemRect(list->item(16)).top(), viewportHeight);
    EXPECT_GE(list->geometry().top(), picker->editor()->mapTo(&window, QPoint(0, 0)).y())
        << "the list drops down below the cell";
}

TEST_F(GridItemPickerTest, CloseUpWritesTheHighlightedEntryWithItsID) {
    make(purchaseLike());
    show();

    // Enter closes the list up.
    clickCell(2, 1);
    ASSERT_TRUE(picker->isOpen());
    type("сах");
    // The first Down goes from no highlight to "Сахар", the second to "Сахарная пудра", whose ID
    // is 4.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(highlighted(), "Сахарная пудра");
    key(Qt::Key_Return);
    EXPECT_FALSE(picker->isOpen());
    EXPECT_FALSE(picker->editor()->isVisible());
    EXPECT_FALSE(picker->list()->isVisible());
    EXPECT_EQ(cellText(2, 1), "Сахарная пудра");
    // The ID is stored in the cell's own item, so it moves with the row.
    EXPECT_EQ(grid->item(2, 1)->data(Qt::UserRole).toLongLong(), 4);
    EXPECT_EQ(TGridItemPicker::CellItemID(grid, 2, 1), 4);
    EXPECT_EQ(grid->currentRow(), 2);
    EXPECT_EQ(grid->currentColumn(), 2) << "the cursor goes on to the quantity";
    EXPECT_EQ(QApplication::focusWidget(), grid);

    // A click on an entry closes it up too.
    ASSERT_TRUE(picker->openAt(3));
    QListWidget* list = picker->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(1)).center());
    EXPECT_FALSE(picker->isOpen());
    EXPECT_EQ(cellText(3, 1), "Мука");
    EXPECT_EQ(TGridItemPicker::CellItemID(grid, 3, 1), 2);
    // One signal for each close that wrote something, in order, as pairs of row and ID.
    EXPECT_EQ((std::vector<std::pair<int, qint64>>{{2, 4}, {3, 2}}), commits);
}

TEST_F(GridItemPickerTest, TextTypedButNotChosenIsNotWritten) {
    make(purchaseLike());
    TGridItemPicker::SetCellItem(grid, 0, 1, "Мука", 2);
    show();
    clickCell(0, 1);
    ASSERT_TRUE(picker->isOpen());
    picker->editor()->selectAll();
    // This is the exact name of a catalog entry, but it was only typed and not highlighted, so
    // Enter closes without writing and the old text and ID remain.
    type("Сахар");
    key(Qt::Key_Enter);
    EXPECT_FALSE(picker->isOpen());
    EXPECT_EQ(cellText(0, 1), "Мука");
    EXPECT_EQ(TGridItemPicker::CellItemID(grid, 0, 1), 2);
    EXPECT_TRUE(commits.empty());
}

TEST_F(GridItemPickerTest, LosingTheFocusCommits) {
    make(purchaseLike());
    show();
    clickCell(1, 1);
    // Highlights the first entry; without it there would be nothing to commit.
    key(Qt::Key_Down);
    QTest::mouseClick(edtSupplier, Qt::LeftButton);
    EXPECT_FALSE(picker->isOpen());
    EXPECT_EQ(cellText(1, 1), "Ванильный сахар");
    EXPECT_EQ(TGridItemPicker::CellItemID(grid, 1, 1), 1);
    // Enter returns the focus to the grid, but here that would pull the user out of the field just
    // clicked.
    EXPECT_EQ(QApplication::focusWidget(), edtSupplier) << "the focus stays where the user put it";
}

TEST_F(GridItemPickerTest, EscapeHidesWithoutWritingAndDoesNotCloseTheWindow) {
    make(purchaseLike());
    show();
    clickCell(1, 1);
    key(Qt::Key_Down);
    key(Qt::Key_Escape);
    EXPECT_FALSE(picker->isOpen());
    EXPECT_EQ(cellText(1, 1), "");
    EXPECT_TRUE(commits.empty());
    // The picker used up the key itself, so the window did not see it.
    EXPECT_EQ(escapes.count, 0);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(grid->currentColumn(), 1) << "cancelling leaves the cursor on the name";

    // With the picker hidden Escape goes on to the window as usual.
    key(Qt::Key_Escape);
    EXPECT_EQ(escapes.count, 1);
}

TEST_F(GridItemPickerTest, AButtonHidesAndCommitsThePickerBeforeItsOwnHandler) {
    make(purchaseLike());
    show();
    struct Case {
        const char* how;
        int row;
        // The cells are empty and list the whole catalog, so one, two and three Downs stand for
        // its first, second and third name.
        int downs;
        QString expected;
        std::function<void()> press;
    };
    // Three ways to press that give the picker different signs: a focus change, a mouse press
    // without one, and a bare click() with neither.
    const std::vector<Case> cases = {
        {"mouse on a button that takes the focus", 0, 1, "Ванильный сахар",
         [this] { QTest::mouseClick(btnSave, Qt::LeftButton); }},
        {"mouse on a button that takes no focus", 1, 2, "Мука",
         [this] { QTest::mouseClick(btnAddRow, Qt::LeftButton); }},
        {"a button clicked from the keyboard or by code", 2, 3, "Сахар", [this] { btnSave->click(); }},
    };
    for (const Case& c : cases) {
        seen.clear();
        // Set before the press, because the handler reads this row's text while the button is
        // being clicked.
        seenRow = c.row;
        ASSERT_TRUE(picker->openAt(c.row)) << c.how;
        for (int i = 0; i < c.downs; ++i)
            key(Qt::Key_Down);
        c.press();
        // Exactly one snapshot: the press that closed the picker also reached the button, and only
        // once.
        ASSERT_EQ(seen.size(), 1u) << c.how;
        EXPECT_FALSE(seen[0].pickerOpen) << c.how;
        EXPECT_EQ(seen[0].cellText, c.expected) << c.how;
    }
}

TEST_F(GridItemPickerTest, DoesNotReopenRightAfterClosing) {
    make(purchaseLike());
    show();

    ASSERT_TRUE(picker->openAt(0));
    key(Qt::Key_Return); // closed at 1000
    // Two rules apply after a close: the first release is ignored, and releases within 250 ms are
    // ignored. At 300 ms the delay is over, so only the first rule can stop this click.
    now = 1300;
    clickCell(1, 1);
    EXPECT_FALSE(picker->isOpen()) << "the first mouse release after a close is ignored";
    // The earlier click has used up the ignored release, and 301 ms have passed, so this one
    // opens.
    now = 1301;
    clickCell(1, 1);
    ASSERT_TRUE(picker->isOpen());
    key(Qt::Key_Escape); // closed at 1301

    now = 1302;
    clickCell(2, 2); // spends the ignored release
    // 1550 − 1301 = 249, one short of the delay. The ignored release is already spent, so only the
    // delay is tested here.
    now = 1550;
    clickCell(2, 1);
    EXPECT_FALSE(picker->isOpen()) << "249 ms after the close";
    now = 1551;
    clickCell(2, 1);
    EXPECT_TRUE(picker->isOpen()) << "250 ms after the close";
    key(Qt::Key_Escape);

    // With both rules off, the click below opens the picker at the very tick of the close.
    TGridItemPicker::TOptions noRules = purchaseLike();
    noRules.SuppressAfterCloseMs = 0;
    noRules.SkipFirstAfterClose = false;
    picker->setOptions(noRules);
    ASSERT_TRUE(picker->openAt(3));
    key(Qt::Key_Escape);
    clickCell(3, 1);
    EXPECT_TRUE(picker->isOpen()) << "without the rules it reopens at once";
}

TEST_F(GridItemPickerTest, AKeyOnTheNameCellOpensItAndIsSwallowed) {
    TGridItemPicker::TOptions saleLike = purchaseLike();
    saleLike.Triggers = otMouseRelease | otKeyPress;
    saleLike.SelectTextOnOpen = true;
    make(saleLike);
    TGridItemPicker::SetCellItem(grid, 0, 1, "Мука", 2);
    show();
    grid->setFocus();

    grid->setCurrentCell(0, 2);
    QTest::keyClick(grid, Qt::Key_X);
    EXPECT_FALSE(picker->isOpen());
    grid->setCurrentCell(0, 1);
    // Moves the cursor from the name to the first column; the line after next puts it back.
    QTest::keyClick(grid, Qt::Key_Left);
    EXPECT_FALSE(picker->isOpen()) << "moving keys do not open it";
    grid->setCurrentCell(0, 1);
    QTest::keyClick(grid, Qt::Key_X);
    ASSERT_TRUE(picker->isOpen());
    // The text is still "Мука" without an x: the key only opened the picker and was not typed over
    // the selection.
    EXPECT_EQ(picker->editor()->text(), "Мука");
    EXPECT_EQ(picker->editor()->selectedText(), "Мука");
    // Filtered by the cell's text although that text is selected for overwriting.
    EXPECT_EQ(listed(), QStringList({"Мука"}));

    key(Qt::Key_Escape);
    ASSERT_EQ(QApplication::focusWidget(), grid);
    QTest::keyClick(grid, Qt::Key_Y);
    EXPECT_FALSE(picker->isOpen()) << "the first key after a close is ignored";
    EXPECT_EQ(grid->currentColumn(), 1);
    // The clock still stands at the moment of the close, so the 250 ms delay does not hold back
    // keys; only the first key is lost.
    QTest::keyClick(grid, Qt::Key_Y);
    EXPECT_TRUE(picker->isOpen());
}

TEST_F(GridItemPickerTest, SelectingTheNameCellOpensIt) {
    TGridItemPicker::TOptions writeOffLike;
    writeOffLike.Triggers = otMouseRelease | otCellSelected;
    // Both rules are off because moving to the next row straight after a commit must open the
    // picker there.
    writeOffLike.SuppressAfterCloseMs = 0;
    writeOffLike.SkipFirstAfterClose = false;
    make(writeOffLike);
    show();
    grid->setFocus();
    // Starts beside the name column, so that the Left below really enters it; the opening comes
    // from the change of cell.
    grid->setCurrentCell(0, 2);
    EXPECT_FALSE(picker->isOpen());

    QTest::keyClick(grid, Qt::Key_Left);
    ASSERT_TRUE(picker->isOpen());
    EXPECT_EQ(picker->row(), 0);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(cellText(0, 1), "Ванильный сахар");
    EXPECT_EQ(grid->currentColumn(), 1) << "no quantity column configured: the cursor stays";

    // The cursor stayed on the name, so one Down selects the name cell of row 1 and opens the
    // picker on it.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_TRUE(picker->isOpen());
    EXPECT_EQ(picker->row(), 1);
}

TEST_F(GridItemPickerTest, EachRowKeepsTheItemPickedEvenWhenTextsAreEqual) {
    // The texts cannot tell these two apart; only the stored ID can.
    catalog = {{7, "Масло (кг)"}, {9, "Масло (кг)"}};
    make(purchaseLike());
    show();
    ASSERT_TRUE(picker->openAt(0));
    key(Qt::Key_Down);
    // The second entry is ID 9. Looking the ID up again by text could return 7.
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(TGridItemPicker::CellItemID(grid, 0, 1), 9);

    // Pushes the picked row from 0 to 1; the new row 0 has no item and gives ID 0.
    grid->insertRow(0);
    EXPECT_EQ(TGridItemPicker::CellItemID(grid, 1, 1), 9) << "the ID travels with its row";
    EXPECT_EQ(TGridItemPicker::CellItemID(grid, 0, 1), 0);
    // The ID counts only while the cell still shows the picked text, so changing the text alone is
    // enough to drop it.
    grid->item(1, 1)->setText("Масло");
    EXPECT_EQ(TGridItemPicker::CellItemID(grid, 1, 1), 0) << "a text typed over is no longer the picked item";
}

TEST_F(GridItemPickerTest, RecipeStyleOpeningShowsTheWholeListWithTheTextSelected) {
    TGridItemPicker::TOptions o = purchaseLike();
    // The cell's text is left out of the filter on opening; from the first typed letter the list
    // is filtered as usual.
    o.WholeListOnOpen = true;
    o.SelectTextOnOpen = true;
    make(o);
    TGridItemPicker::SetCellItem(grid, 0, 1, "Мука", 2);
    show();
    clickCell(0, 1);
    ASSERT_TRUE(picker->isOpen());
    EXPECT_EQ(listed(), QStringList({"Ванильный сахар", "Мука", "Сахар", "Сахарная пудра"}));
    EXPECT_EQ(picker->editor()->selectedText(), "Мука");
    // Replaces the selected "Мука"; appended to it, the letters would match nothing.
    type("сах");
    EXPECT_EQ(listed(), QStringList({"Сахар", "Сахарная пудра", "Ванильный сахар"}));
}

TEST_F(GridItemPickerTest, CatalogIsAskedAtEachOpeningAndARemovedRowClosesIt) {
    make(purchaseLike());
    show();
    ASSERT_TRUE(picker->openAt(3));
    key(Qt::Key_Down);
    // An entry is highlighted at this point, but its row is gone, so the picker closes without a
    // commit instead of writing into another row.
    grid->removeRow(3);
    EXPECT_FALSE(picker->isOpen());
    EXPECT_FALSE(picker->editor()->isVisible());
    EXPECT_TRUE(commits.empty());

    // Added after make() and still listed, since the provider is called again on opening.
    catalog << TPickerItem{5, "Яйцо"};
    ASSERT_TRUE(picker->openAt(2));
    EXPECT_EQ(listed().size(), 5);
    // Three rows remain, 0 to 2; openAt refuses row 3 by returning false.
    EXPECT_FALSE(picker->openAt(3)) << "no such row";
}

TEST_F(GridItemPickerTest, ListStaysInsideTheWindowAboveALowCell) {
    catalog.clear();
    for (int i = 1; i <= 20; ++i)
        catalog << TPickerItem{i, QString("Позиция %1").arg(i)};
    // A low window and twenty entries, so the full list has no room under a cell near the bottom.
    window.resize(600, 420);
    grid->setRowCount(30);
    make(purchaseLike());
    show();
    // Two pixels above the lower edge, to hit the last row that shows.
    const int lastVisible = grid->rowAt(grid->viewport()->height() - 2);
    ASSERT_GT(lastVisible, 3);
    ASSERT_TRUE(picker->openAt(lastVisible));
    const QRect list = picker->list()->geometry();
    // Mapped to window coordinates so that it can be compared with the list's rectangle.
    const QRect cell(picker->editor()->mapTo(&window, QPoint(0, 0)), picker->editor()->size());
    EXPECT_TRUE(window.rect().contains(list)) << "the list is not cut off by the window";
    EXPECT_LE(list.bottom(), cell.top()) << "no room below: the list opens above the cell";
}

TEST_F(GridItemPickerTest, ClosingTheWindowHidesThePickerWithoutWriting) {
    make(purchaseLike());
    show();
    ASSERT_TRUE(picker->openAt(0));
    key(Qt::Key_Down);
    // Unlike a focus loss, closing the window discards the highlighted entry.
    window.close();
    EXPECT_FALSE(picker->isOpen());
    EXPECT_EQ(cellText(0, 1), "");
    // Showing a window again also shows children that were not hidden on purpose, so this proves
    // that the picker hid its parts itself.
    show();
    EXPECT_FALSE(picker->editor()->isVisible());
    EXPECT_FALSE(picker->list()->isVisible());
}

TEST_F(GridItemPickerTest, TheEditBoxFollowsItsCellWhenTheGridScrollsAndStaysInsideTheGrid) {
    make(purchaseLike());
    grid->setRowCount(40);
    show();
    ASSERT_TRUE(picker->openAt(3));
    QLineEdit* editor = picker->editor();
    // Measured anew at each call, because the edit box moves while the grid scrolls.
    const auto inViewport = [&] {
        return QRect(grid->viewport()->mapFrom(editor->parentWidget(), editor->geometry().topLeft()),
                     editor->size());
    };
    EXPECT_EQ(inViewport(), grid->visualRect(grid->model()->index(3, 1)));
    // Row 3 is still in view. The comparison is cut to the viewport because the box may cover only
    // the visible part of its cell.
    grid->verticalScrollBar()->setValue(2);
    EXPECT_EQ(inViewport(),
              grid->visualRect(grid->model()->index(3, 1)).intersected(grid->viewport()->rect()));
    // Scrolled out of sight: nothing of it shows over the header or beside the grid.
    grid->verticalScrollBar()->setValue(20);
    EXPECT_TRUE(inViewport().isEmpty() || grid->viewport()->rect().contains(inViewport()));
    // Scrolling the cell away hides the box but does not end the choice.
    EXPECT_TRUE(picker->isOpen());
}

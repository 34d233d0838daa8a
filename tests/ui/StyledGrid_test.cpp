/*
 * Checks, by pixel and by measured geometry, how the form style draws grids, shares out their
 * column widths and puts a card behind them. The tests build a window with a grid, call
 * ApplyFormStyle, then either take an image of a widget and compare pixels or read back widths,
 * heights and rectangles. The pixel tests wait for the window to appear on screen before they take
 * the image. Their coordinates rest on the 120-pixel columns of makeGrid and the 34-pixel rows the
 * style sets, so the cell in row r and column c starts at x = 120 * c, y = 34 * r in the viewport.
 */
#include "PaintChecks.h"
#include "ui/StyledGrid.h"
#include "ui/uUIStyle.h"

#include <QApplication>
#include <QHeaderView>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <numeric>

namespace {
// The expected colours are literals, so a shade changed in the style makes the pixel checks fail
// until it is changed here too.
const QColor kOdd(0xFF, 0xFC, 0xF9);
const QColor kEven(0xFA, 0xF6, 0xF1);
const QColor kSelected(0xFF, 0xED, 0xDF);
const QColor kLine(0xE8, 0xDD, 0xD3);
const QColor kAccent(0xE7, 0x7E, 0x23);
const QColor kCellText(0x48, 0x2C, 0x21);

// The parent owns the returned grid, so the tests don't delete it. Every cell of row r holds the
// same short text ending in r, which leaves plenty of bare background to sample.
QTableWidget* makeGrid(QWidget* parent, int rows = 4) {
    auto* grid = new QTableWidget(rows, 3, parent);
    grid->setObjectName(QStringLiteral("gridItems"));
    grid->setHorizontalHeaderLabels(
        {QStringLiteral("Название"), QStringLiteral("Кол-во"), QStringLiteral("Сумма")});
    // Without the row numbers the full width belongs to the columns.
    grid->verticalHeader()->hide();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 3; ++c)
            grid->setItem(r, c, new QTableWidgetItem(QStringLiteral("Я%1").arg(r)));
    // 400 pixels leave room for the 360 pixels of columns, so nothing is scrolled sideways and
    // viewport coordinates equal cell coordinates.
    grid->setGeometry(30, 30, 400, 260);
    // With 120 pixels each, the last pixel columns of the cells are x = 119, 239 and 359; the line
    // checks below sample there.
    for (int c = 0; c < 3; ++c)
        grid->setColumnWidth(c, 120);
    return grid;
}
} // namespace

// Rows 0 to 3 cover y = 0..33, 34..67, 68..101 and 102..135, which is why the samples add 10 to
// multiples of 34.
TEST(StyledGridPaint, StripesSelectionLinesAndRowHeights) {
    QWidget window;
    window.resize(500, 360);
    QTableWidget* grid = makeGrid(&window);
    ApplyFormStyle(&window);
    grid->selectRow(2);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(grid->rowHeight(0), 34);
    EXPECT_EQ(grid->rowHeight(3), 34);
    EXPECT_EQ(grid->horizontalHeader()->height(), 40);

    // The viewport excludes the header, so y = 0 is the top of the first row.
    const QImage img = Shot(grid->viewport());
    // x = 5 lies left of the text, which starts 10 pixels in, so the sample hits plain background.
    EXPECT_EQ(At(img, 5, 10), kOdd);           // row 1 counts as odd
    EXPECT_EQ(At(img, 5, 34 + 10), kEven);     // row 2
    EXPECT_EQ(At(img, 5, 68 + 10), kSelected); // the selected third row
    EXPECT_EQ(At(img, 5, 102 + 10), kEven);
    EXPECT_EQ(At(img, 5, 33), kLine);   // bottom edge of the first row
    EXPECT_EQ(At(img, 119, 10), kLine); // right edge of the first column
    // Each cell draws its line on the right and bottom edges; one on the left or top as well would
    // double the line between neighbours.
    EXPECT_EQ(At(img, 0, 10), kOdd) << "no line on the left edge";
    EXPECT_EQ(At(img, 60, 0), kOdd) << "no line on the top edge";
}

// Texts and alignment are set before the style is applied, so the test also shows that styling
// leaves them as they were.
TEST(StyledGridPaint, TextInsetEllipsisAndAlignment) {
    QWidget window;
    window.resize(500, 360);
    QTableWidget* grid = makeGrid(&window, 2);
    grid->item(0, 0)->setText(QStringLiteral("Торт «Наполеон» большой праздничный с кремом и ягодами"));
    grid->item(1, 2)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->setFocusPolicy(Qt::NoFocus); // no focus rectangle in the way
    ApplyFormStyle(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage img = Shot(grid->viewport());

    // Long text: starts 10 pixels in, stops 10 pixels before the line, and reaches that margin.
    const auto [first, last] = InkSpan(img, QRect(0, 4, 119, 26), kOdd);
    // A glyph's first inked pixel may lie slightly right of where its text starts, hence 10 to 12
    // rather than exactly 10. The measured strip is 119 wide and 26 high to keep the grid lines at
    // x = 119 and y = 33 out of it, since they would count as ink.
    EXPECT_GE(first, 10);
    EXPECT_LE(first, 12);
    EXPECT_LE(last, 119 - 10);
    // Eliding drops whole characters, so the ink may end a little short of the margin: anything
    // from x = 101 to 109 passes. Text cut much earlier would fail here.
    EXPECT_GE(last, 119 - 18);
    EXPECT_GT(CountColour(img, kCellText, QRect(0, 0, 119, 33)), 0) << "cell text colour";

    // Right-aligned cell keeps its alignment, 10 pixels from its right edge.
    const auto [rFirst, rLast] = InkSpan(img, QRect(240, 34 + 4, 119, 26), kEven);
    // The third column covers x = 240..359, so starting right of 300 means the short text sits in
    // the right half. Its end must fall within 346..349.
    EXPECT_GT(rFirst, 240 + 60);
    EXPECT_LE(rLast, 359 - 10);
    EXPECT_GE(rLast, 359 - 13);
}

// Cell (1, 1) covers x = 120..239 and y = 34..67. The samples lie 3 pixels inside its left, top
// and right edges, where the rectangle is expected.
TEST(StyledGridPaint, FocusedCellOfTheFocusedGridGetsTheAccentRectangle) {
    QWidget window;
    window.resize(500, 360);
    QTableWidget* grid = makeGrid(&window);
    ApplyFormStyle(&window);
    window.show();
    // Waits for the active window, not merely an exposed one, because a widget has keyboard focus
    // only while its window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    grid->setCurrentCell(1, 1);
    grid->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(grid->hasFocus());
    QImage img = Shot(grid->viewport());
    EXPECT_EQ(At(img, 120 + 3, 34 + 17), kAccent);
    EXPECT_EQ(At(img, 120 + 60, 34 + 3), kAccent);
    EXPECT_EQ(At(img, 239 - 3, 34 + 17), kAccent);
    EXPECT_NE(At(img, 120 + 3, 17), kAccent) << "only the focused cell";

    // The current cell stays (1, 1) after this; just the grid's focus is gone, so the second image
    // separates "current" from "focused".
    grid->clearFocus();
    QApplication::processEvents();
    img = Shot(grid->viewport());
    EXPECT_NE(At(img, 120 + 3, 34 + 17), kAccent) << "an unfocused grid shows no focus rectangle";
}

// The header is 40 pixels high, so y = 39 is its bottom line, and x = 119 is the line after the
// first caption.
TEST(StyledGridPaint, HeaderColoursAndBoldCaptions) {
    QWidget window;
    window.resize(500, 360);
    QTableWidget* grid = makeGrid(&window);
    ApplyFormStyle(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage img = Shot(grid->horizontalHeader());
    EXPECT_EQ(At(img, 4, 5), QColor(0xFF, 0xF4, 0xEA));
    EXPECT_EQ(At(img, 60, 39), kLine);
    EXPECT_EQ(At(img, 119, 20), kLine);
    // The counted area stops short of both lines, so the match has to come from the caption
    // itself.
    EXPECT_GT(CountColour(img, QColor(0x48, 0x2C, 0x21), QRect(0, 0, 119, 39)), 0);
    EXPECT_TRUE(grid->horizontalHeader()->font().bold());
}

// Table of width sharing: each column gets its weight's share, but a column whose minimum exceeds
// that share is held at the minimum and the others divide the rest again. For 400 with minimums
// 200, 110 and 24, the even share of 133 is below 200, so the first column takes 200; the
// remaining 200 would give 100 each, below 110, so the second takes 110 and the third gets 90.
TEST(FitColumns, IntegerArithmetic) {
    struct Case {
        const char* label;
        int available;
        int count;
        // The lists may be shorter than count, or empty: a missing weight counts as 1, and with no
        // minimums given each column gets at least 60.
        std::vector<int> weights, minimums, expected;
    };
    const std::vector<Case> cases = {
        {"three columns, no weights", 300, 3, {}, {}, {100, 100, 100}},
        {"the last absorbs the remainder", 301, 3, {}, {}, {100, 100, 101}},
        {"narrow grid: minimum 60 each", 66, 3, {}, {}, {60, 60, 60}},
        {"weights beyond the list count 1", 400, 3, {2}, {}, {200, 100, 100}},
        {"non-positive weights count 1, minimums below 24 become 24", 100, 2, {0, -3}, {10, 5}, {50, 50}},
        {"a wide minimum: the others share what is left", 400, 3, {}, {60, 150, 60}, {125, 150, 125}},
        {"a wide last column: the remainder goes to the last that shares",
         401,
         3,
         {},
         {60, 60, 150},
         {125, 126, 150}},
        {"a minimum met only after another one binds", 400, 3, {}, {200, 110, 24}, {200, 110, 90}},
        {"uneven division", 100, 3, {}, {30, 30, 30}, {33, 33, 34}},
        {"minimums wider than the grid: every column at its minimum, the grid scrolls",
         200,
         2,
         {},
         {10, 200},
         {24, 200}},
    };
    for (const Case& c : cases) {
        // Names the failing row of the table in the message.
        SCOPED_TRACE(c.label);
        const std::vector<int> widths = FitColumnWidths(c.available, c.count, c.weights, c.minimums);
        EXPECT_EQ(widths, c.expected);
        // Skipped where the minimums alone exceed the space, as with 60 * 3 = 180 in 66 or 24 +
        // 200 = 224 in 200; there the columns are wider than the grid.
        if (std::accumulate(c.expected.begin(), c.expected.end(), 0) <= c.available)
            EXPECT_EQ(std::accumulate(widths.begin(), widths.end(), 0), c.available) << "fills the width";
    }
    EXPECT_TRUE(FitColumnWidths(300, 0, {}, {}).empty());
}

// Weights go by position on screen, not by model column: model column 3 stands first and takes the
// weight 2, so 400 pixels split into 200, 100 and 100. The hidden column uses up no weight.
TEST(FitColumns, DataGridFitsVisibleColumnsInScreenOrder) {
    QWidget window;
    auto* grid = new QTableView(&window);
    QStandardItemModel model(3, 4);
    grid->setModel(&model);
    grid->verticalHeader()->hide();
    // The width is set before hiding, because the check at the end shows the column again and
    // expects this value back.
    grid->setColumnWidth(1, 77);
    grid->setColumnHidden(1, true);
    grid->horizontalHeader()->moveSection(3, 0); // on screen: 3, 0, 2
    grid->setGeometry(0, 0, 400, 200);
    ApplyFormStyle(&window);
    FitGridColumns(grid, {2, 1, 1});
    EXPECT_EQ(grid->columnWidth(3), 200);
    EXPECT_EQ(grid->columnWidth(0), 100);
    EXPECT_EQ(grid->columnWidth(2), 100);
    grid->setColumnHidden(1, false);
    EXPECT_EQ(grid->columnWidth(1), 77) << "hidden columns keep their width";
    EXPECT_EQ(grid->rowHeight(0), 34);
    EXPECT_EQ(grid->horizontalHeader()->height(), 40);
}

TEST(FitColumns, StringGridFitsAllColumnsAndResetsRowHeights) {
    QWidget window;
    QTableWidget* grid = makeGrid(&window);
    grid->setGeometry(0, 0, 300, 200);
    ApplyFormStyle(&window);
    // Both heights are spoiled after the style has run, so it must be the fitting call that brings
    // them back to 34 and 40.
    grid->setRowHeight(1, 50);
    grid->horizontalHeader()->setFixedHeight(22);
    FitStringGridColumns(grid);
    EXPECT_EQ(grid->columnWidth(0), 100);
    EXPECT_EQ(grid->columnWidth(2), 100);
    EXPECT_EQ(grid->rowHeight(1), 34);
    EXPECT_EQ(grid->horizontalHeader()->height(), 40);
}

// Thirty rows of 34 pixels make 1020, far more than the 240-pixel grid can show, so the vertical
// scroll bar takes some of the width.
TEST(FitColumns, TheColumnsFillTheViewportBesideAShownScrollBar) {
    QWidget window;
    window.resize(500, 300);
    QTableWidget* grid = makeGrid(&window, 30);
    grid->setGeometry(20, 20, 420, 240);
    ApplyFormStyle(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(grid->verticalScrollBar()->isVisible());
    // Fitting has to follow the showing: the viewport has its reduced width once the scroll bar is
    // visible. Weights 2, 1, 1 give the first column half of that width.
    FitStringGridColumns(grid, {2, 1, 1});
    const int viewport = grid->viewport()->width();
    ASSERT_LT(viewport, 420);
    EXPECT_EQ(grid->columnWidth(0) + grid->columnWidth(1) + grid->columnWidth(2), viewport);
    EXPECT_EQ(grid->columnWidth(0), viewport / 2);
    // Lets pending layout work run, so that a horizontal scroll bar would have appeared by now if
    // the columns were too wide.
    QApplication::processEvents();
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
}

// A title's own width acts as a further minimum. The even share of about 140 pixels and the given
// minimum of 20 are both too small for the long middle title, so its column grows and the other
// two divide what remains.
TEST(FitColumns, NoTitleIsCut) {
    QWidget window;
    window.resize(500, 300);
    auto* grid = new QTableView(&window);
    QStandardItemModel model(2, 3);
    model.setHorizontalHeaderLabels(
        {QStringLiteral("ID"), QStringLiteral("Стоимость за 1 единицу"), QStringLiteral("Баланс")});
    grid->setModel(&model);
    grid->verticalHeader()->hide();
    grid->setGeometry(0, 0, 420, 200);
    ApplyFormStyle(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    FitGridColumns(grid, {1, 1, 1}, {20, 20, 20});
    const QFontMetrics fm(grid->horizontalHeader()->font());
    const int viewport = grid->viewport()->width();
    // The 20 stands for the caption's two insets of 10 pixels.
    EXPECT_GE(grid->columnWidth(1), fm.horizontalAdvance(model.horizontalHeaderItem(1)->text()) + 20);
    EXPECT_GE(grid->columnWidth(2), fm.horizontalAdvance(QStringLiteral("Баланс")) + 20);
    EXPECT_GT(grid->columnWidth(1), viewport / 3) << "the long title takes more than its share";
    EXPECT_EQ(grid->columnWidth(0), grid->columnWidth(2)) << "the others share the rest alike";
    EXPECT_EQ(grid->columnWidth(0) + grid->columnWidth(1) + grid->columnWidth(2), viewport);

    // The label area a style gives a section, inside which the caption keeps its 10-pixel insets.
    const auto labelWidth = [&](int column, bool sorted) {
        // Builds the option a header section would be drawn with, so the style reports the room
        // left for the caption. The column width is read at each call, so the same lambda serves
        // after the second fit.
        QStyleOptionHeader opt;
        opt.initFrom(grid->horizontalHeader());
        opt.state |= QStyle::State_Horizontal;
        opt.rect = QRect(0, 0, grid->columnWidth(column), grid->horizontalHeader()->height());
        opt.sortIndicator = sorted ? QStyleOptionHeader::SortDown : QStyleOptionHeader::None;
        // Qt's header drawing asks the style under the kit's proxy for the label rectangle.
        QStyle* style = grid->style();
        if (auto* proxy = qobject_cast<QProxyStyle*>(style))
            style = proxy->baseStyle();
        return style->subElementRect(QStyle::SE_HeaderLabel, &opt, grid->horizontalHeader()).width() - 20;
    };
    const int title2 = fm.horizontalAdvance(QStringLiteral("Баланс"));
    EXPECT_GE(labelWidth(2, false), title2);
    // A sorted column shows an arrow beside its title: it gets room for both.
    grid->horizontalHeader()->setSortIndicatorShown(true);
    // The indicator must be on before the columns are fitted again; the widths from the first fit
    // include no room for the arrow.
    grid->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
    FitGridColumns(grid, {1, 1, 1}, {20, 20, 20});
    EXPECT_GE(labelWidth(1, true), fm.horizontalAdvance(model.horizontalHeaderItem(1)->text()));
    EXPECT_GE(labelWidth(2, false), title2);
    EXPECT_EQ(grid->columnWidth(0) + grid->columnWidth(1) + grid->columnWidth(2), viewport);
}

// The card is the grid's rectangle enlarged by 12 on each side: (20, 20, 200, 100) becomes (8, 8,
// 224, 124). It is a sibling of the grid, found by the prefix of its "hint" property.
TEST(GridCard, SitsBehindTheGridTwelvePixelsLargerAndFollowsIt) {
    QWidget window;
    window.resize(400, 300);
    auto* panel = new QWidget(&window);
    panel->setGeometry(0, 0, 400, 300);
    QTableWidget* grid = makeGrid(panel);
    grid->setGeometry(20, 20, 200, 100);
    ApplyFormStyle(&window);
    // Applied twice on purpose: a second run must reuse the card.
    ApplyFormStyle(&window);
    QList<TFluentCardPanel*> cards;
    for (auto* c : panel->findChildren<TFluentCardPanel*>(Qt::FindDirectChildrenOnly))
        if (c->property("hint").toString().startsWith(QStringLiteral("__grid_card:")))
            cards << c;
    ASSERT_EQ(cards.size(), 1) << "one card however often the style runs";
    TFluentCardPanel* card = cards.first();
    EXPECT_EQ(card->geometry(), QRect(8, 8, 224, 124));
    EXPECT_EQ(card->toolTip(), QString()) << "the card's hint is never shown";

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage img = Shot(panel);
    EXPECT_EQ(At(img, 14, 70), QColor(0xFF, 0xFB, 0xF7)); // card around the grid
    EXPECT_EQ(At(img, 9, 70), kLine);                     // its border, one pixel in
    EXPECT_EQ(At(img, 4, 70), QColor(0xFF, 0xFD, 0xFA)) << "the panel's own card colour outside";

    // Enlarged, this would be (-12, 138, 144, 224). Cut to the 400 x 300 panel it keeps x = 0..131
    // and y = 138..299, hence 132 x 162.
    grid->setGeometry(0, 150, 120, 200); // runs past the panel's bottom
    EXPECT_EQ(card->geometry(), QRect(0, 138, 132, 162));
    grid->hide();
    EXPECT_FALSE(card->isVisible());
}

// A grid that already lies on a tagged card panel must show no second card around it. The loop
// accepts a hidden card as well as none, and searches all levels below the window.
TEST(GridCard, NoCardForAGridOnACard) {
    QWidget window;
    auto* card = new TFluentCardPanel(&window);
    // The tag has to be set before the style runs, which is when the panel is treated as a card.
    SetWidgetTag(card, StyleTag::CardPanel);
    card->setGeometry(0, 0, 400, 300);
    QTableWidget* grid = makeGrid(card);
    grid->setGeometry(20, 20, 200, 100);
    ApplyFormStyle(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (auto* c : window.findChildren<TFluentCardPanel*>())
        if (c->property("hint").toString().startsWith(QStringLiteral("__grid_card:")))
            EXPECT_FALSE(c->isVisible());
}

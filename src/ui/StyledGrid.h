#pragma once
#include <QStyledItemDelegate>
#include <vector>

class QTableView;

// Draws every cell of a styled grid: odd and even stripes counted from 1, the selection colour, lines on
// the bottom and right edges, the text 10 pixels in with an end ellipsis and the accent rectangle around
// the focused cell. Windows that need their own editors derive from it and keep its painting.
class TStyledGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // Wide enough for the text 10 pixels in from both sides; rows 34 high.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Column widths that fill the available width exactly: weights (1 beyond the list or when not positive)
// share it with integer division, the last sharing column taking the remainder; a column whose share is
// below its minimum (60 beyond the list, never below 24) gets the minimum and the others share the rest.
// When the minimums alone need the width or more, every column gets its minimum.
std::vector<int> FitColumnWidths(int available, int columnCount, const std::vector<int>& weights,
                                 const std::vector<int>& minimums);

// Grid look: fonts, colours, row heights 34 / header 40, the cell painter, then the grid card. Ctrl+Tab and
// Ctrl+Shift+Tab leave a grid whose Tab walks the cells.
void StyleGrid(QTableView* grid);

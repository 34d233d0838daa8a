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

// Column widths for a client width: weights (1 beyond the list or when not positive) share the available
// width (client width - 34, at least the sum of the minimums) with integer division; a minimum is 60 beyond
// the list and never below 24; the last column takes what is left, but never less than its own minimum.
std::vector<int> FitColumnWidths(int clientWidth, int columnCount, const std::vector<int>& weights,
                                 const std::vector<int>& minimums);

// Grid look: fonts, colours, row heights 34 / header 40, the cell painter, then the grid card.
void StyleGrid(QTableView* grid);

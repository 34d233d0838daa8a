#include "ui/StyledGrid.h"

#include "ui/FluentStyle.h"
#include "ui/uUIStyle.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTableView>
#include <QTableWidget>
#include <algorithm>
#include <numeric>

namespace {

constexpr int kRowHeight = 34;
constexpr int kHeaderHeight = 40;
constexpr int kCardMargin = 12;

const QColor kSelected(0xFF, 0xED, 0xDF);
const QColor kOddRow(0xFF, 0xFC, 0xF9);
const QColor kEvenRow(0xFA, 0xF6, 0xF1);

QFont segoe(int points, bool bold = false) {
    QFont f(QStringLiteral("Segoe UI"), points);
    f.setBold(bold);
    return f;
}

// Tab walks the cells of a grid that edits in place, as in a spreadsheet; Ctrl+Tab and Ctrl+Shift+Tab leave
// it for the next or the previous control, so the keyboard never gets stuck inside.
class TGridTabExit : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!(key->modifiers() & Qt::ControlModifier) ||
            (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab))
            return false;
        auto* grid = qobject_cast<QTableView*>(watched);
        if (!grid || !grid->tabKeyNavigation())
            return false; // a grid that leaves on Tab lets Ctrl+Tab go on to its window (a tab control)
        const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        // Qt's own focus chain, walked as a plain Tab walks it when the grid keeps off its cells.
        QKeyEvent plain(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        grid->setTabKeyNavigation(false);
        QCoreApplication::sendEvent(grid, &plain);
        grid->setTabKeyNavigation(true);
        return true;
    }
};

TGridTabExit* gridTabExit() {
    static TGridTabExit* exit = new TGridTabExit; // lives for the whole run
    return exit;
}

QString cardHintOf(const QTableView* grid) {
    // A number of its own for every grid, kept for the grid's lifetime.
    static int next = 0;
    QVariant id = grid->property("gridCardId");
    if (!id.isValid()) {
        id = ++next;
        const_cast<QTableView*>(grid)->setProperty("gridCardId", id);
    }
    return QStringLiteral("__grid_card:") + QString::number(id.toInt());
}

QList<TFluentCardPanel*> cardsOf(const QTableView* grid) {
    QList<TFluentCardPanel*> found;
    const QString hint = cardHintOf(grid);
    for (TFluentCardPanel* card : grid->window()->findChildren<TFluentCardPanel*>())
        if (card->property("hint").toString() == hint)
            found << card;
    return found;
}

void rowHeights(QTableView* grid) {
    grid->verticalHeader()->setMinimumSectionSize(
        std::min(grid->verticalHeader()->minimumSectionSize(), kRowHeight));
    grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid->horizontalHeader()->setFixedHeight(kHeaderHeight);
}

// Keeps a grid's card under the grid whenever the grid moves, resizes, shows or hides.
class TGridCardFollower : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        switch (ev->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            if (auto* grid = qobject_cast<QTableView*>(obj))
                ApplyGridCard(grid);
            break;
        default:
            break;
        }
        return false;
    }
};

TGridCardFollower* follower() {
    static TGridCardFollower* f = new TGridCardFollower; // lives for the whole run
    return f;
}

// The width the columns share: the viewport Qt lays out, which already leaves out a row header and a
// shown vertical scroll bar. A grid not laid out yet has no viewport size of its own; it gets the
// area without scroll bars and is fitted again when its viewport is resized on showing.
int availableWidthOf(const QTableView* grid) {
    if (grid->isVisible())
        return grid->viewport()->width();
    return grid->maximumViewportSize().width();
}

// Wide enough for the column's title, so that no title is cut: the header's label area is the section
// less the style's header margin on both sides, and less half the header's height and two more margins
// for the sort arrow on the section that shows it; the caption keeps 10 pixels from both its sides.
int titleWidthOf(const QTableView* grid, int logical) {
    const QHeaderView* header = grid->horizontalHeader();
    const QString title =
        grid->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString().simplified();
    if (title.isEmpty())
        return 0;
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    int width = QFontMetrics(header->font()).horizontalAdvance(title) + 2 * 10 + 2 * margin + 2;
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == logical)
        width += header->height() / 2 + 2 * margin;
    return width;
}

void applyWidths(QTableView* grid, const std::vector<int>& columns, const std::vector<int>& weights,
                 const std::vector<int>& minimums) {
    const int available = availableWidthOf(grid);
    if (columns.empty() || available <= 0)
        return;
    std::vector<int> floors(columns.size());
    for (size_t i = 0; i < columns.size(); ++i)
        floors[i] = std::max(i < minimums.size() ? minimums[i] : 60, titleWidthOf(grid, columns[i]));
    const std::vector<int> widths = FitColumnWidths(available, int(columns.size()), weights, floors);
    for (size_t i = 0; i < columns.size(); ++i)
        grid->setColumnWidth(columns[i], widths[i]);
}

} // namespace

void TStyledGridDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const TStylePalette& g = GridPalette();
    const QRect r = opt.rect;
    p->save();
    const bool selected = opt.state & QStyle::State_Selected;
    // Rows count from 1: the first row is odd.
    p->fillRect(r, selected ? kSelected : ((index.row() + 1) % 2 ? kOddRow : kEvenRow));
    p->setPen(g.Line);
    p->drawLine(r.bottomLeft(), r.bottomRight());
    p->drawLine(r.topRight(), r.bottomRight());

    QRect textRect = r.adjusted(10, 0, -10, 0);
    if (opt.features & QStyleOptionViewItem::HasCheckIndicator) {
        QStyleOptionViewItem check(opt);
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        const int side = style->pixelMetric(QStyle::PM_IndicatorWidth, &opt, w);
        check.rect = QRect(textRect.x(), r.y() + (r.height() - side) / 2, side, side);
        check.state = check.state & ~QStyle::State_HasFocus;
        check.state |= opt.checkState == Qt::Checked     ? QStyle::State_On
                       : opt.checkState == Qt::Unchecked ? QStyle::State_Off
                                                         : QStyle::State_NoChange;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, p, w);
        textRect.setLeft(textRect.left() + side + 6);
    }

    const QVariant fg = index.data(Qt::ForegroundRole);
    const QColor colour = fg.canConvert<QBrush>() && fg.value<QBrush>().style() != Qt::NoBrush
                              ? fg.value<QBrush>().color()
                              : g.Text;
    const int hAlign = int(opt.displayAlignment & (Qt::AlignRight | Qt::AlignHCenter));
    QString text = opt.text;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    p->setFont(opt.font);
    p->setPen(colour);
    p->drawText(textRect, (hAlign ? hAlign : int(Qt::AlignLeft)) | Qt::AlignVCenter | Qt::TextSingleLine,
                QFontMetrics(opt.font).elidedText(text, Qt::ElideRight, std::max(0, textRect.width())));

    if (opt.state & QStyle::State_HasFocus) {
        p->setPen(g.Accent);
        p->setBrush(Qt::NoBrush);
        p->drawRect(r.adjusted(3, 3, -4, -4));
    }
    p->restore();
}

QSize TStyledGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    int width = QFontMetrics(opt.font).horizontalAdvance(opt.text) + 24;
    if (opt.features & QStyleOptionViewItem::HasCheckIndicator)
        width += 22;
    return QSize(width, kRowHeight);
}

std::vector<int> FitColumnWidths(int available, int columnCount, const std::vector<int>& weights,
                                 const std::vector<int>& minimums) {
    std::vector<int> w(size_t(std::max(0, columnCount))), m(w.size()), widths(w.size());
    if (w.empty())
        return widths;
    for (size_t i = 0; i < w.size(); ++i) {
        w[i] = i < weights.size() && weights[i] > 0 ? weights[i] : 1;
        m[i] = std::max(24, i < minimums.size() ? minimums[i] : 60);
    }
    if (std::accumulate(m.begin(), m.end(), 0) >= available)
        return m; // the grid scrolls sideways
    // A column whose share falls below its minimum keeps the minimum; the others share what is left by
    // their weights, so the columns always fill the width exactly.
    std::vector<bool> atMinimum(w.size(), false);
    qint64 rest = 0, restWeight = 0;
    for (bool changed = true; changed;) {
        changed = false;
        rest = available;
        restWeight = 0;
        for (size_t i = 0; i < w.size(); ++i) {
            if (atMinimum[i])
                rest -= m[i];
            else
                restWeight += w[i];
        }
        for (size_t i = 0; i < w.size(); ++i)
            if (!atMinimum[i] && restWeight > 0 && w[i] * rest / restWeight < m[i])
                atMinimum[i] = changed = true;
    }
    size_t last = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        widths[i] = atMinimum[i] ? m[i] : int(w[i] * rest / restWeight);
        if (!atMinimum[i])
            last = i;
    }
    // The division's remainder goes to the last column that shares.
    widths[last] += available - std::accumulate(widths.begin(), widths.end(), 0);
    return widths;
}

void StyleGrid(QTableView* grid) {
    const TStylePalette& g = GridPalette();
    const bool stringGrid = qobject_cast<QTableWidget*>(grid) != nullptr;
    grid->setFont(segoe(10));
    QPalette pal = grid->palette();
    pal.setColor(QPalette::Text, QColor(0x1F, 0x29, 0x37));
    pal.setColor(QPalette::Base, g.Card);
    pal.setColor(QPalette::Window, g.Card);
    grid->setPalette(pal);
    grid->setFrameShape(QFrame::NoFrame);
    grid->setShowGrid(false); // the cell painter draws the lines
    // Windows with an editor of their own derive their delegate from TStyledGridDelegate.
    if (QAbstractItemDelegate* d = grid->itemDelegate();
        !d || d->metaObject() == &QStyledItemDelegate::staticMetaObject)
        grid->setItemDelegate(new TStyledGridDelegate(grid));
    QFont title = stringGrid ? segoe(10, true) : QFont(QStringLiteral("Segoe UI Semibold"), 10);
    if (!stringGrid)
        title.setWeight(QFont::DemiBold);
    for (QHeaderView* h : {grid->horizontalHeader(), grid->verticalHeader()}) {
        h->setFont(title);
        QPalette hp = h->palette();
        hp.setColor(QPalette::ButtonText, g.HeaderText);
        hp.setColor(QPalette::Button, g.HeaderBackground);
        h->setPalette(hp);
    }
    if (!stringGrid)
        grid->horizontalHeader()->setHighlightSections(false);
    rowHeights(grid);
    grid->removeEventFilter(gridTabExit());
    grid->installEventFilter(gridTabExit());
    ApplyGridCard(grid);
}

void ApplyGridCard(QTableView* grid) {
    if (!grid)
        return;
    QWidget* parent = grid->parentWidget();
    const QList<TFluentCardPanel*> cards = cardsOf(grid);
    TFluentCardPanel* card = nullptr;
    for (TFluentCardPanel* c : cards) {
        if (c->parentWidget() == parent && !card)
            card = c;
        else
            c->hide();
    }
    grid->removeEventFilter(follower());
    grid->installEventFilter(follower());
    if (!parent || (WidgetTag(parent) == StyleTag::CardPanel && parent->inherits("TFluentCardPanel"))) {
        if (card)
            card->hide();
        return;
    }
    if (!card) {
        card = new TFluentCardPanel(parent);
        card->setObjectName(QStringLiteral("__grid_card_") + grid->objectName());
        card->setProperty("hint", cardHintOf(grid));
        SetWidgetTag(card, StyleTag::SelfStyled);
        card->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QRect r =
        grid->geometry().adjusted(-kCardMargin, -kCardMargin, kCardMargin, kCardMargin) & parent->rect();
    if (r.width() < 1)
        r.setWidth(1);
    if (r.height() < 1)
        r.setHeight(1);
    card->setGeometry(r);
    card->setBackgroundColor(parent->isWindow() || IsPanelWidget(parent) ? PanelColour(parent)
                                                                         : StylePalette().WindowBackground);
    card->setCardColor(GridPalette().Card);
    card->setBorderColor(GridPalette().Line);
    card->setCornerRadius(24);
    card->setVisible(!grid->isHidden());
    card->lower();
}

void FitGridColumns(QTableView* grid, const std::vector<int>& weights, const std::vector<int>& minimums) {
    if (!grid || !grid->model() || grid->model()->columnCount() == 0 || availableWidthOf(grid) <= 0)
        return;
    rowHeights(grid);
    ApplyGridCard(grid);
    std::vector<int> visible;
    const QHeaderView* header = grid->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!grid->isColumnHidden(logical))
            visible.push_back(logical);
    }
    applyWidths(grid, visible, weights, minimums);
    rowHeights(grid);
}

void FitStringGridColumns(QTableView* grid, const std::vector<int>& weights,
                          const std::vector<int>& minimums) {
    if (!grid || !grid->model() || grid->model()->columnCount() == 0 || availableWidthOf(grid) <= 0)
        return;
    rowHeights(grid);
    ApplyGridCard(grid);
    std::vector<int> all(size_t(grid->model()->columnCount()));
    std::iota(all.begin(), all.end(), 0);
    applyWidths(grid, all, weights, minimums);
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        grid->setRowHeight(r, kRowHeight);
    grid->horizontalHeader()->setFixedHeight(kHeaderHeight);
}

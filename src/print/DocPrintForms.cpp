/*
 * Lays out and draws waybills, write-off documents and payment or salary statements with QPainter,
 * and can write them to a PDF. PrintSourceOf turns view content into labels and rows; DrawDocForm
 * then measures the page, wraps the painter in a TCanvas and picks the drawing routine by kind.
 * Fixed distances are design pixels at 96 per inch, scaled by TPageMetrics, while some margins and
 * column widths are percentages of the page. The paged forms split their rows with PageRowCounts
 * before drawing, because every title states the page count when there is more than one page.
 */
#include "print/DocPrintForms.h"

#include "common/AppError.h"

#include <QFile>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace docprint {

namespace {

using L = TDocLabel;

// n / d rounded to the nearest integer, halves to even (n >= 0, d > 0).
int roundHalfEven(qint64 n, qint64 d) {
    // Comparing twice the remainder with d avoids fractions: 250 / 100 leaves a tie on the even 2
    // and stays 2, while 350 / 100 leaves a tie on the odd 3 and becomes 4.
    const qint64 q = n / d, r = n % d;
    if (2 * r > d || (2 * r == d && q % 2 != 0))
        return int(q + 1);
    return int(q);
}
// p percent of v, halves to even.
int percent(int p, int v) {
    // The product is taken in 64 bits so that a large v cannot overflow, and a negative v counts
    // as 0 because roundHalfEven needs n >= 0. percent(7, 794) is 55.58, so 56.
    return roundHalfEven(qint64(p) * std::max(v, 0), 100);
}

// The label prefixes that leave the document number, and the print job's title word, per kind.
struct TKindTexts {
    QString NumberPrefix;
    QString LegacyPrefix; // empty: the kind has no older records
    QString JobTitle;
};
// The table is indexed by the enum value, so its rows must stand in the order of TDocViewKind, and
// a new kind needs its row at the matching position.
const TKindTexts& KindTexts(TDocViewKind kind) {
    static const TKindTexts texts[] = {
        {QStringLiteral("Накладная закупа № "), QStringLiteral("Старая запись закупа № "),
         QStringLiteral("Накладная закупа ")},
        {QStringLiteral("Накладная продажи № "), QStringLiteral("Старая запись продажи № "),
         QStringLiteral("Накладная продажи ")},
        {QStringLiteral("Накладная возврата № "), QString(), QStringLiteral("Накладная возврата ")},
        {QStringLiteral("Накладная производства № "), QStringLiteral("Старая запись производства № "),
         QStringLiteral("Накладная производства ")},
        {QStringLiteral("Ведомость выплаты зарплаты № "), QStringLiteral("Старая выплата зарплаты № "),
         QStringLiteral("Ведомость зарплаты ")},
        {QStringLiteral("Документ оплаты № "), QStringLiteral("Старый платеж № "),
         QStringLiteral("Документ оплаты ")},
        {QStringLiteral("Документ списания № "), QString(), QStringLiteral("Документ списания ")},
    };
    return texts[size_t(kind)];
}

// Removes one occurrence wherever it stands in the text, not only at the start.
void removeFirst(QString& text, const QString& part) {
    if (part.isEmpty())
        return;
    const qsizetype at = text.indexOf(part);
    if (at >= 0)
        text.remove(at, part.size());
}

// Rows may be shorter than the form has columns; the missing cells print blank.
QString cell(const QStringList& row, int column) {
    return column < row.size() ? row[column] : QString();
}

// The rows a paged form prints: those whose name is not blank, in grid order.
std::vector<QStringList> namedRows(const TPrintSource& s) {
    std::vector<QStringList> rows;
    for (const QStringList& row : s.Rows)
        if (!cell(row, 1).trimmed().isEmpty())
            rows.push_back(row);
    return rows;
}

// A single page carries no mark; page 2 of 3 gives " стр2/3".
QString pageText(int page, int pages) {
    return pages > 1 ? QStringLiteral(" стр%1/%2").arg(page).arg(pages) : QString();
}

// ---- Drawing ----

// A rectangle by its edges, right and bottom excluded.
QRect edges(int left, int top, int right, int bottom) {
    // QRect takes a width and a height. Crossed edges give a size of 0 instead of a negative one,
    // and textIn skips a rectangle without width.
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

// The page canvas: "Arial" (fontconfig finds a substitute with Cyrillic, such as Liberation Sans), a
// transparent background, a 1-pixel black pen.
class TCanvas {
public:
    explicit TCanvas(QPainter& painter) : p(painter) {
        p.setBackgroundMode(Qt::TransparentMode);
        QPen pen(Qt::black);
        pen.setWidth(1);
        // A cosmetic pen stays one device pixel wide whatever transformation the painter has.
        pen.setCosmetic(true);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        setFont(10, false);
    }

    // The font is kept in the canvas as well as in the painter, because textIn sets a smaller one
    // for a moment and needs this one to measure from and to return to.
    void setFont(int pointSize, bool bold) {
        font = QFont();
        font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                          QStringLiteral("Noto Sans")});
        font.setPointSize(pointSize);
        font.setBold(bold);
        font.setHintingPreference(QFont::PreferNoHinting);
        p.setFont(font);
    }
    // Measured against the painter's device, since the same point size takes more pixels at a
    // higher resolution.
    int lineHeight() const { return QFontMetrics(font, p.device()).height(); }

    // The text with its top left corner at (x, y), up to the right edge (a longer text is fitted).
    void textOut(int x, int y, const QString& text, int right) {
        // The box is exactly one line high, so the vertical centring in textIn leaves the text at
        // y.
        textIn(edges(x, y, right, y + lineHeight()), text, Qt::AlignLeft);
    }
    // One line in the rectangle, vertically centred. A text wider than the rectangle is set a little smaller,
    // down to three quarters of the size, and only then cut with an ellipsis.
    void textIn(const QRect& r, const QString& text, Qt::Alignment align) {
        if (text.isEmpty() || r.width() <= 0)
            return;
        QFont f = font;
        QFontMetricsF fm(f, p.device());
        // At 11 points the floor is 8.25, so the size goes down in half points to 8.5 and stops,
        // as 8.0 would be below it. The width is measured again after each step.
        const qreal floor = font.pointSizeF() * 0.75;
        while (fm.horizontalAdvance(text) > r.width() && f.pointSizeF() - 0.5 >= floor) {
            f.setPointSizeF(f.pointSizeF() - 0.5);
            fm = QFontMetricsF(f, p.device());
        }
        p.setFont(f);
        // A text that fits comes back unchanged, so the ellipsis appears only when shrinking was
        // not enough.
        const QString shown = QFontMetrics(f, p.device()).elidedText(text, Qt::ElideRight, r.width());
        p.drawText(r, int(align | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip), shown);
        // Without this the next text would start from the reduced size.
        p.setFont(font);
    }
    void line(int x1, int y1, int x2, int y2) { p.drawLine(x1, y1, x2, y2); }
    void frame(int left, int top, int right, int bottom) {
        line(left, top, right, top);
        line(right, top, right, bottom);
        line(right, bottom, left, bottom);
        line(left, bottom, left, top);
    }

private:
    QPainter& p;
    QFont font;
};

// A caption with a value written above a line that runs from valueX to the right edge.
void partyLine(TCanvas& c, const TPageMetrics& m, int x0, int xr, int y, int valueX, int valueDrop,
               const QString& caption, const QString& value) {
    // Leaves the canvas at 11 points, regular weight, so a caller that needs another font sets it
    // afterwards.
    c.setFont(11, false);
    c.textOut(x0, y, caption, valueX);
    c.line(valueX, y + m.sy(18), xr, y + m.sy(18));
    // The line is drawn even without a value, leaving room to fill it in by hand.
    if (!value.isEmpty())
        c.textOut(valueX + m.sx(4), y + m.sy(valueDrop), value, xr);
}

// ---- Waybills ----

struct TParty {
    QString Caption;
    TDocLabel Label;
};
// A signature on the last page: caption, the line to sign on (to the right edge when LineTo is 0) and the
// hint below it; design pixels from the left margin.
struct TSignature {
    QString Caption;
    int CaptionX, LineFrom, LineTo, HintX;
};
// The layout of one waybill kind. Distances are unscaled and pass through sx or sy when drawn;
// TitleSize is in points. The forms below are initialised by position, so a field inserted here
// shifts the values in each of them.
struct TWaybillForm {
    QString Title;
    int TitleSize;
    // From the title's top to the first party line, or to the table head when there are no
    // parties.
    int AfterTitle;
    std::vector<TParty> Parties;
    int ValueX;    // where the value lines start
    int ValueDrop; // the value's drop below the caption's top
    int PartyStep; // from the first party line to the second
    int HeadHeight;
    QString NameCaption;
    QString PriceCaption;
    bool CostColumn; // production: the wider unit cost column
    bool Stamp;      // "М.П."
    // When empty, the total is the last thing printed, and the space reserved for the footer
    // shrinks to match.
    std::vector<TSignature> Signatures;
};

const TWaybillForm& WaybillForm(TDocViewKind kind) {
    // Declared before the forms because they copy it while being initialised.
    static const QString price = QStringLiteral("Цена за 1 ед.");
    static const TWaybillForm purchase{
        QStringLiteral("НАКЛАДНАЯ ЗАКУПА № "),
        13,
        52,
        {{QStringLiteral("Кому:"), L::Receiver}, {QStringLiteral("От кого:"), L::Supplier}},
        70,
        2,
        34,
        46,
        QStringLiteral("Наименование продукта"),
        price,
        false,
        true,
        {{QStringLiteral("Сдал:"), 56, 105, 330, 150}, {QStringLiteral("Принял:"), 410, 475, 0, 520}}};
    static const TWaybillForm sale{
        QStringLiteral("НАКЛАДНАЯ ПРОДАЖИ № "),
        11,
        52,
        {{QStringLiteral("Покупатель:"), L::Customer}, {QStringLiteral("Оплата:"), L::PayType}},
        145,
        2,
        34,
        46,
        QStringLiteral("Наименование изделия"),
        price,
        false,
        false,
        {{QStringLiteral("Отпустил:"), 0, 70, 330, 115}, {QStringLiteral("Получил:"), 410, 475, 0, 520}}};
    static const TWaybillForm ret{
        QStringLiteral("НАКЛАДНАЯ ВОЗВРАТА № "),
        11,
        52,
        {{QStringLiteral("Покупатель:"), L::Customer}, {QStringLiteral("Режим:"), L::Mode}},
        145,
        0,
        42,
        40,
        QStringLiteral("Изделие"),
        price,
        false,
        false,
        {{QStringLiteral("Сдал:"), 0, 55, 330, 118}, {QStringLiteral("Принял:"), 410, 475, 0, 520}}};
    static const TWaybillForm production{QStringLiteral("НАКЛАДНАЯ ПРОИЗВОДСТВА № "),
                                         11,
                                         44,
                                         {}, // no party lines
                                         0,
                                         0,
                                         0,
                                         40,
                                         QStringLiteral("Изделие"),
                                         QStringLiteral("Себестоимость ед."),
                                         true,
                                         false,
                                         {}}; // the total only
    switch (kind) {
    case TDocViewKind::Sale:
        return sale;
    case TDocViewKind::Return:
        return ret;
    case TDocViewKind::Production:
        return production;
    // Purchase, and any kind without a form of its own.
    default:
        return purchase;
    }
}

// Upper limits per page; rowsThatFit lowers them when the page is not high enough.
constexpr int kWaybillRows = 24;
constexpr int kWriteOffRows = 28;
constexpr int kRowHeight = 28;
constexpr int kBottomMargin = 40; // the write-off form's; waybills keep the same

// Rows that fit between the top of the rows and the bottom limit, at most the form's count, at least one.
int rowsThatFit(int rowsTop, int limit, int rowHeight, int formRows) {
    // A row height of 0 would divide by zero, so the form's count is used. A page too low for a
    // single row still gets one. formRows must be at least 1, or the clamp bounds would cross.
    const int fit = rowHeight > 0 ? (limit - rowsTop) / rowHeight : formRows;
    return std::clamp(fit, 1, formRows);
}

int drawWaybill(TCanvas& c, QPagedPaintDevice& device, const TPageMetrics& m, const TPrintSource& s) {
    const TWaybillForm& form = WaybillForm(s.Kind);
    const QString n = DocNumberOf(s.Kind, s.label(L::DocNo));
    const QString d = DateToDisplay(AfterColon(s.label(L::DocDate)));
    const QString total = AfterColon(s.label(L::Total));
    const std::vector<QStringList> rows = namedRows(s);

    const int left = percent(7, m.PW);
    const int top = percent(6, m.PH);
    const int cw = m.PW - 2 * left;
    // Each column takes the larger of a fixed minimum and a share of the table width; the name
    // column gets what is left. On a page 794 pixels wide at 96 dpi the margins are 56 and the
    // table 682. The number, quantity, price and sum columns of a purchase take 42, 90, 110 and
    // 110, which leaves 330 for the name.
    const int wNo = std::max(m.sx(42), percent(6, cw));
    const int wQty = std::max(m.sx(90), percent(13, cw));
    const int wPrice =
        form.CostColumn ? std::max(m.sx(130), percent(16, cw)) : std::max(m.sx(110), percent(15, cw));
    const int wSum = std::max(m.sx(110), percent(13, cw));
    const int x0 = left, x1 = x0 + wNo, xr = m.PW - left;
    const int x4 = xr - wSum, x3 = x4 - wPrice, x2 = x3 - wQty;

    // Where the rows start is the same on every page; what fits below decides the rows per page.
    int rowsTop = top + m.sy(form.AfterTitle);
    // Has to add up to the same height as the drawing loop below: one PartyStep between two party
    // lines and 44 after the last. A form with a different number of parties needs this sum
    // changed as well.
    if (!form.Parties.empty())
        rowsTop += m.sy(form.PartyStep) + m.sy(44);
    rowsTop += m.sy(form.HeadHeight);
    // The footer height below includes a line of the signature hint, which is printed at 10
    // points, so that font must be set before lineHeight is asked.
    c.setFont(10, false);
    // Without signatures: the gap of 18 and the total's 24. With them: the gap, 36 down to the
    // captions, 20 more to the hint, and the hint's own line.
    const int footer = m.sy(18) + (form.Signatures.empty() ? m.sy(24) : m.sy(36) + m.sy(20) + c.lineHeight());
    const int limit = m.PH - m.sy(kBottomMargin);
    const int rowH = m.sy(kRowHeight);
    // Example for a purchase at 96 dpi on a page 794 pixels high: the rows start at 48 + 52 + 34 +
    // 44 + 46 = 224 and the limit is 754, so 530 / 28 gives 18 rows.
    const int perPage = rowsThatFit(rowsTop, limit, rowH, kWaybillRows);
    // Rows that leave room for the footer. In the same example, with a text line of 16 pixels, the
    // footer takes 90 and 440 / 28 leaves 15. The result may be 0, and the footer then stands on a
    // page without rows.
    const int withFooter = std::clamp((limit - footer - rowsTop) / std::max(rowH, 1), 0, perPage);
    const std::vector<int> pages = PageRowCounts(int(rows.size()), perPage, withFooter);
    const int pageCount = int(pages.size());

    // Runs on across the pages. The counts in pages add up to the number of rows, so it never
    // passes the end.
    size_t next = 0;
    for (int page = 1; page <= pageCount; ++page) {
        // The first page is already open when painting starts; only later ones are requested.
        if (page > 1 && !device.newPage())
            throw AppError(QStringLiteral("Не удалось начать новую страницу печати."));
        int y = top;
        c.setFont(form.TitleSize, true);
        c.textIn(edges(x0, y, xr, y + m.sy(36)),
                 form.Title + n + pageText(page, pageCount) + QStringLiteral(" от ") + d, Qt::AlignHCenter);
        y += m.sy(form.AfterTitle);

        for (size_t i = 0; i < form.Parties.size(); ++i) {
            const TParty& party = form.Parties[i];
            partyLine(c, m, x0, xr, y, x0 + m.sx(form.ValueX), form.ValueDrop, party.Caption,
                      AfterColon(s.label(party.Label)));
            // The last party line is followed by the fixed gap to the table head, the others by
            // the form's own step.
            y += i + 1 < form.Parties.size() ? m.sy(form.PartyStep) : m.sy(44);
        }

        const int headH = m.sy(form.HeadHeight);
        c.frame(x0, y, xr, y + headH);
        for (int x : {x1, x2, x3, x4})
            c.line(x, y, x, y + headH);
        c.setFont(10, true);
        const int hx = m.sx(2), hy = m.sy(2);
        c.textIn(edges(x0 + hx, y + hy, x1 - hx, y + headH - hy), QStringLiteral("№"), Qt::AlignHCenter);
        c.textIn(edges(x1 + m.sx(6), y + hy, x2 - hx, y + headH - hy), form.NameCaption, Qt::AlignLeft);
        c.textIn(edges(x2 + hx, y + hy, x3 - hx, y + headH - hy), QStringLiteral("Количество"),
                 Qt::AlignHCenter);
        c.textIn(edges(x3 + hx, y + hy, x4 - hx, y + headH - hy), form.PriceCaption, Qt::AlignHCenter);
        c.textIn(edges(x4 + hx, y + hy, xr - hx, y + headH - hy), QStringLiteral("Сумма"), Qt::AlignHCenter);
        y += headH;

        c.setFont(11, false);
        // The title, party lines and table head were drawn again for this page, but the row index
        // goes on from the page before.
        for (int i = 0; i < pages[size_t(page - 1)]; ++i, ++next) {
            const QStringList& row = rows[next];
            c.frame(x0, y, xr, y + rowH);
            for (int x : {x1, x2, x3, x4})
                c.line(x, y, x, y + rowH);
            c.textIn(edges(x0 + hx, y, x1 - hx, y + rowH), cell(row, 0), Qt::AlignHCenter);
            c.textIn(edges(x1 + m.sx(6), y, x2 - hx, y + rowH), cell(row, 1), Qt::AlignLeft);
            c.textIn(edges(x2 + hx, y, x3 - hx, y + rowH), cell(row, 2), Qt::AlignHCenter);
            c.textIn(edges(x3 + hx, y, x4 - m.sx(6), y + rowH), cell(row, 3), Qt::AlignRight);
            c.textIn(edges(x4 + hx, y, xr - m.sx(6), y + rowH), cell(row, 4), Qt::AlignRight);
            y += rowH;
        }

        // The total and the signatures belong to the last page only.
        if (page < pageCount)
            continue;
        y += m.sy(18);
        c.setFont(12, true);
        c.textIn(edges(x3, y, x4, y + m.sy(24)), QStringLiteral("Итого:"), Qt::AlignRight);
        c.textIn(edges(x4 + m.sx(2), y, xr - m.sx(4), y + m.sy(24)), total, Qt::AlignRight);
        if (form.Signatures.empty())
            continue;
        y += m.sy(36);
        c.setFont(10, false);
        // front() needs at least one signature, which the check above guarantees. The mark may run
        // up to the first caption.
        if (form.Stamp)
            c.textOut(x0, y, QStringLiteral("М.П."), x0 + m.sx(form.Signatures.front().CaptionX));
        for (const TSignature& sig : form.Signatures) {
            const int lineFrom = x0 + m.sx(sig.LineFrom);
            // A LineTo of 0 stands for the right edge of the table, so the second signature line
            // follows the page width.
            const int lineTo = sig.LineTo > 0 ? x0 + m.sx(sig.LineTo) : xr;
            c.textOut(x0 + m.sx(sig.CaptionX), y, sig.Caption, lineFrom);
            c.line(lineFrom, y + m.sy(16), lineTo, y + m.sy(16));
            // The hint may run into the right margin, never past the printable page.
            c.textOut(x0 + m.sx(sig.HintX), y + m.sy(20), QStringLiteral("(подпись, расшифровка)"), m.PW);
        }
    }
    return pageCount;
}

// ---- Write-off document ----

int drawWriteOff(TCanvas& c, QPagedPaintDevice& device, const TPageMetrics& m, const TPrintSource& s) {
    const QString n = DocNumberOf(s.Kind, s.label(L::DocNo));
    const QString d = DateToDisplay(AfterColon(s.label(L::DocDate)));
    const QString type = AfterColon(s.label(L::Type));
    const std::vector<QStringList> rows = namedRows(s);

    // The side margins are fixed design distances here, not percentages as in the waybill.
    const int x0 = m.sx(48), xr = m.PW - m.sx(48), top = m.sy(40);
    const int cw = m.PW - 2 * m.sx(48);
    // The number and quantity columns have a minimum width and grow with the table; the name
    // column lies between them.
    const int x1 = x0 + std::max(m.sx(44), percent(8, cw));
    const int x2 = xr - std::max(m.sx(120), percent(20, cw));
    const int headH = m.sy(40), rowH = m.sy(kRowHeight);

    // A page holds at most 28 rows and only as many as end above the bottom margin; the page count follows.
    const int rowsTop = top + m.sy(42) + m.sy(34) + m.sy(42) + headH;
    // The steps 42, 34 and 42 in the start of the rows repeat the moves of y in the loop below.
    // Change both together, or the rows run past the bottom margin.
    const int perPage = rowsThatFit(rowsTop, m.PH - m.sy(kBottomMargin), rowH, kWriteOffRows);
    // Nothing is printed below the rows, so the last page holds as many as the others: 29 rows at
    // 28 per page give 28 and 1.
    const std::vector<int> pages = PageRowCounts(int(rows.size()), perPage, perPage);
    const int pageCount = int(pages.size());

    size_t next = 0;
    for (int page = 1; page <= pageCount; ++page) {
        // A device that cannot open another page stops the print with an exception, so the rest is
        // not drawn over the current page.
        if (page > 1 && !device.newPage())
            throw AppError(QStringLiteral("Не удалось начать новую страницу печати."));
        int y = top;
        c.setFont(13, true);
        c.textIn(edges(x0, y, xr, y + m.sy(36)),
                 QStringLiteral("ДОКУМЕНТ СПИСАНИЯ № ") + n + pageText(page, pageCount) +
                     QStringLiteral(" от ") + d,
                 Qt::AlignHCenter);
        y += m.sy(42);
        // Sets its own font, which is why the bold font for the table head is chosen only after
        // both of these lines.
        partyLine(c, m, x0, xr, y, x0 + m.sx(50), 2, QStringLiteral("Тип:"), type);
        y += m.sy(34);
        partyLine(c, m, x0, xr, y, x0 + m.sx(50), 2, QStringLiteral("Дата:"), d);
        y += m.sy(42);

        const int hx = m.sx(2), hy = m.sy(2);
        c.frame(x0, y, xr, y + headH);
        c.line(x1, y, x1, y + headH);
        c.line(x2, y, x2, y + headH);
        c.setFont(10, true);
        c.textIn(edges(x0 + hx, y + hy, x1 - hx, y + headH - hy), QStringLiteral("№"), Qt::AlignHCenter);
        c.textIn(edges(x1 + m.sx(6), y + hy, x2 - hx, y + headH - hy), QStringLiteral("Наименование"),
                 Qt::AlignLeft);
        c.textIn(edges(x2 + hx, y + hy, xr - hx, y + headH - hy), QStringLiteral("Количество"),
                 Qt::AlignHCenter);
        y += headH;

        c.setFont(10, false);
        for (int i = 0; i < pages[size_t(page - 1)]; ++i, ++next) {
            const QStringList& row = rows[next];
            c.frame(x0, y, xr, y + rowH);
            c.line(x1, y, x1, y + rowH);
            c.line(x2, y, x2, y + rowH);
            c.textIn(edges(x0 + hx, y, x1 - hx, y + rowH), cell(row, 0), Qt::AlignHCenter);
            c.textIn(edges(x1 + m.sx(6), y, x2 - hx, y + rowH), cell(row, 1), Qt::AlignLeft);
            c.textIn(edges(x2 + hx, y, xr - m.sx(6), y + rowH), cell(row, 2), Qt::AlignRight);
            y += rowH;
        }
    }
    return pageCount;
}

// ---- Payment and salary statements: one page, one row ----

int drawStatement(TCanvas& c, const TPageMetrics& m, const TPrintSource& s) {
    const bool salary = s.Kind == TDocViewKind::Salary;
    const QString n = DocNumberOf(s.Kind, s.label(L::DocNo));
    const QString party = AfterColon(s.label(salary ? L::Employee : L::Customer));
    const QString total = AfterColon(s.label(L::Total));
    // Only the first row is printed. Without rows the list is empty and cell() leaves the table
    // line blank.
    const QStringList row = s.Rows.empty() ? QStringList() : s.Rows.front();

    const int x0 = percent(7, m.PW), xr = m.PW - x0, top = percent(8, m.PH);
    const int cw = xr - x0;
    const int x1 = x0 + m.sx(60);
    // The left edge of the sum column. At 96 dpi this is x0 + 60 + cw - 220, or 160 pixels before
    // the right edge, whatever the page width.
    const int k = x1 + (cw - m.sx(220));

    c.setFont(11, true);
    c.textIn(
        edges(x0, top, xr, top + m.sy(36)),
        (salary ? QStringLiteral("ВЕДОМОСТЬ ВЫПЛАТЫ ЗАРПЛАТЫ № ") : QStringLiteral("ДОКУМЕНТ ОПЛАТЫ № ")) + n,
        Qt::AlignHCenter);
    int y = top + m.sy(50);

    c.setFont(11, false);
    c.textIn(edges(x0, y, xr, y + m.sy(24)),
             (salary ? QStringLiteral("Сотрудник: ") : QStringLiteral("Клиент: ")) + party, Qt::AlignLeft);
    y += m.sy(38);

    // Captures y by reference and draws at its current value, so y must be moved to the next table
    // line before the second call.
    const auto grid = [&](int height) {
        c.line(x0, y, xr, y);
        c.line(x0, y + height, xr, y + height);
        for (int x : {x0, x1, k, xr})
            c.line(x, y, x, y + height);
    };
    const int headH = m.sy(36), rowH = m.sy(kRowHeight);
    grid(headH);
    c.setFont(10, true);
    c.textIn(edges(x0 + m.sx(2), y, x1 - m.sx(2), y + headH), QStringLiteral("№"), Qt::AlignHCenter);
    c.textIn(edges(x1 + m.sx(6), y, k - m.sx(2), y + headH),
             salary ? QStringLiteral("Сотрудник") : QStringLiteral("Клиент"), Qt::AlignLeft);
    c.textIn(edges(k + m.sx(2), y, xr - m.sx(6), y + headH), QStringLiteral("Сумма"), Qt::AlignRight);
    y += headH;

    grid(rowH);
    c.setFont(11, false);
    c.textIn(edges(x0 + m.sx(2), y, x1 - m.sx(2), y + rowH), cell(row, 0), Qt::AlignHCenter);
    c.textIn(edges(x1 + m.sx(6), y, k - m.sx(2), y + rowH), cell(row, 1), Qt::AlignLeft);
    c.textIn(edges(k + m.sx(2), y, xr - m.sx(6), y + rowH), cell(row, 2), Qt::AlignRight);
    // Counted from the top of the row: its height of 28 plus a gap of 18, the same gap as above a
    // waybill's total.
    y += m.sy(46);

    c.setFont(12, true);
    c.textIn(edges(k - m.sx(120), y, k, y + m.sy(24)), QStringLiteral("Итого:"), Qt::AlignRight);
    c.textIn(edges(k + m.sx(2), y, xr - m.sx(6), y + m.sy(24)), total, Qt::AlignRight);
    return 1;
}

} // namespace

TPrintSource PrintSourceOf(const TDocViewContent& content) {
    TPrintSource s;
    s.Kind = content.Kind;
    s.Labels = content.Labels;
    std::vector<QStringList> grid = DocViewGridCells(content);
    // The first grid line is left out, so the grid must have at least one line for begin() + 1 to
    // be valid.
    s.Rows.assign(grid.begin() + 1, grid.end());
    return s;
}

QString AfterColon(const QString& text) {
    // Only the first colon separates caption and value, so "a: 10:30" gives "10:30". A text
    // without a colon is returned whole, trimmed.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    return (colon < 0 ? text : text.mid(colon + 1)).trimmed();
}

// Tries both prefixes of the kind, so "Накладная продажи № 15" gives "15" for a sale. A label with
// neither prefix comes back unchanged.
QString DocNumberOf(TDocViewKind kind, const QString& numberLabel) {
    QString n = numberLabel;
    removeFirst(n, KindTexts(kind).NumberPrefix);
    removeFirst(n, KindTexts(kind).LegacyPrefix);
    return n;
}

QString PrintJobTitle(const TPrintSource& source) {
    return KindTexts(source.Kind).JobTitle + DocNumberOf(source.Kind, source.label(L::DocNo));
}

TPageMetrics TPageMetrics::Of(const QPaintDevice& device) {
    TPageMetrics m;
    m.PW = device.width();
    m.PH = device.height();
    // A device that reports no usable resolution is treated as 96 dpi, where sx and sy return
    // their argument unchanged.
    m.Dpx = device.logicalDpiX() < 1 ? 96 : device.logicalDpiX();
    m.Dpy = device.logicalDpiY() < 1 ? 96 : device.logicalDpiY();
    return m;
}

// Multiply, then divide with rounding half away from zero.
static int mulDiv(int n, int mul, int div) {
    // Taken in 64 bits so the product cannot overflow. At 120 dpi, 2 design pixels are 2.5: (240 +
    // 48) / 96 gives 3, and -2 gives -3, since the sign is set aside before the integer division.
    const qint64 p = qint64(n) * mul;
    return int(p >= 0 ? (p + div / 2) / div : -((-p + div / 2) / div));
}
int TPageMetrics::sx(int n) const {
    return mulDiv(n, Dpx, 96);
}
int TPageMetrics::sy(int n) const {
    return mulDiv(n, Dpy, 96);
}

// Splits the rows into pages whose last one also has room for the footer. With 24 per page and 20
// beside the footer, 50 rows give 24, 24, 2, and 24 rows give 23, 1. With no room beside the
// footer, 24 rows give 24, 0. The result has at least one entry, so an empty document still prints
// one page.
std::vector<int> PageRowCounts(int rows, int rowsPerPage, int rowsWithFooter) {
    const int cap = std::max(rowsPerPage, 1);
    const int last = std::clamp(rowsWithFooter, 0, cap);
    std::vector<int> pages;
    int rest = std::max(rows, 0);
    // Each round takes at least one row, so the loop ends: the reduced take applies only when last
    // is 1 or more, and then rest is at least 2.
    while (rest > last) {
        int take = std::min(cap, rest);
        if (take == rest && last > 0)
            take = rest - 1; // keep a row to stand above the footer
        pages.push_back(take);
        rest -= take;
    }
    pages.push_back(rest);
    return pages;
}

int DrawDocForm(QPainter& painter, QPagedPaintDevice& device, const TPrintSource& source) {
    // The caller must have begun the painter on this same device, since the page size is read from
    // the device and the drawing goes through the painter.
    if (!painter.isActive())
        throw AppError(QStringLiteral("Печать не началась: устройство печати недоступно."));
    const TPageMetrics m = TPageMetrics::Of(device);
    TCanvas canvas(painter);
    switch (source.Kind) {
    case TDocViewKind::Salary:
    case TDocViewKind::Payment:
        return drawStatement(canvas, m, source);
    case TDocViewKind::WriteOff:
        return drawWriteOff(canvas, device, m, source);
    // Purchase, sale, return and production share one routine and differ in their TWaybillForm.
    default:
        return drawWaybill(canvas, device, m, source);
    }
}

int WriteDocFormPdf(const TPrintSource& source, const QString& path, const QPageLayout& layout,
                    int resolution) {
    QPdfWriter writer(path);
    // Resolution and page layout are set before painting begins, because TPageMetrics::Of takes
    // the page size and dpi that follow from them.
    writer.setResolution(resolution);
    writer.setPageLayout(layout);
    writer.setTitle(PrintJobTitle(source));
    writer.setCreator(QStringLiteral("Крамбель"));
    QPainter painter;
    if (!painter.begin(&writer))
        throw AppError(QStringLiteral("Не удалось записать файл PDF: ") + path);
    int pages = 0;
    try {
        pages = DrawDocForm(painter, writer, source);
    } catch (...) {
        // Painting must end before the file is removed: the writer keeps it open until then, and
        // Windows does not delete an open file.
        painter.end();
        QFile::remove(path); // no half-written form is left behind
        throw;
    }
    // Ending the painter completes the document, so an error at this last step is reported as well
    // and does not pass for a finished form.
    if (!painter.end())
        throw AppError(QStringLiteral("Не удалось записать файл PDF: ") + path);
    return pages;
}

} // namespace docprint

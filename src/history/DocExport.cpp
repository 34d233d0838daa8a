/*
 * Writes a business document, such as a waybill, payroll sheet, payment or write-off, to a CSV
 * file, an xlsx workbook or the older xls format. RunDocExport asks the host for a target path,
 * chooses the writer from the test mode and the suffix of that path, and hands over to finish,
 * which remembers the folder and reports success. For a workbook, sheetFor gathers the labels and
 * grid rows, a layout function lays them out page by page in a TSheet held in memory, and
 * TSheet::write passes that to libxlsxwriter. Workbooks are built in a temporary folder, where
 * LibreOffice also makes the xls, and the target is replaced only at the end. Failures in these
 * steps are thrown as AppError. State kept between exports is the last folder of each document
 * kind in the settings file, and an optional override of the converter program.
 */
#include "history/DocExport.h"

#include "common/AppError.h"
#include "common/AppMessages.h"
#include "config/IniFile.h"
#include "config/uAppConfig.h"
#include "data/uErrorLog.h"
#include "documents/DocShared.h"
#include "platform/Environment.h"
#include "platform/Paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <map>
#include <tuple>

#include <xlsxwriter.h>

namespace {

using L = TDocLabel;

// The same key is used in the settings section of each document kind, so every kind remembers its
// own folder.
const QString kLastDir = QStringLiteral("LastDir");

// ---- Files ----

QString withCrLf(const QString& text) {
    // Existing CR LF pairs are folded to LF first, otherwise their LF would be expanded again into
    // CR CR LF. For example "a\r\nb\nc" becomes "a\r\nb\r\nc". Callers apply this to the message
    // template before arg, so inserted paths and reasons are not altered.
    return QString(text)
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// mkpath creates missing parents too and succeeds when the folder already exists, so this can run
// before every save.
void makeFolderOf(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw AppError(withCrLf(QStringLiteral("Не удалось создать папку для файла:\n%1")).arg(folder));
}

// Replaces the file only once the new content is complete beside it.
void saveBytes(const QString& path, const QByteArray& bytes) {
    // The folder has to exist before the open below, because QSaveFile puts its temporary file
    // next to the target.
    makeFolderOf(path);
    QSaveFile f(path);
    // A short write counts as a failure just as a failed open or commit does. When commit is not
    // reached, QSaveFile drops its temporary file on destruction and an existing target keeps its
    // old content.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw AppError(withCrLf(QStringLiteral("Не удалось сохранить файл:\n%1\n\nТехническая причина: %2"))
                           .arg(QDir::toNativeSeparators(path), f.errorString()));
}

// Copies through memory instead of renaming, so the work folder and the target may lie on
// different drives. The whole file is held at once, and the target gets the all-or-nothing
// replacement of saveBytes.
void placeFile(const QString& from, const QString& to) {
    QFile f(from);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(
            withCrLf(QStringLiteral("Не удалось прочитать созданный файл:\n%1\n\nТехническая причина: %2"))
                .arg(QDir::toNativeSeparators(from), f.errorString()));
    saveBytes(to, f.readAll());
}

// The workbook is built in a folder of its own and only then copied to where the user wants it.
struct TWorkFolder {
    // Qt turns the trailing XXXXXX into a unique name, so exports running side by side do not
    // meet. The destructor deletes the folder with its contents, so paths inside it are usable
    // only while this object lives.
    QTemporaryDir Dir{QDir::tempPath() + QStringLiteral("/crumbel-export-XXXXXX")};
    TWorkFolder() {
        if (!Dir.isValid())
            throw AppError(withCrLf(QStringLiteral("Не удалось создать временную папку для экспорта.\n"
                                                   "Техническая причина: %1"))
                               .arg(Dir.errorString()));
    }
    // Only composes the path; the file is not created here.
    QString file(const QString& name) const { return Dir.filePath(name); }
};

// ---- The sheet: cells, merges and formats as the spreadsheet application keeps them ----

enum class HAlign { General, Left, Center };
enum class VAlign { Bottom, Center };
// Bit flags, so a cell can collect edges from several calls: 1 + 2 + 4 + 8 gives 15 for all four.
enum Edge : unsigned { EdgeTop = 1, EdgeBottom = 2, EdgeLeft = 4, EdgeRight = 8, EdgeAll = 15 };

// Columns A to K.
enum Col { A = 1, B, C, D, E, F, G, H, I, J, K };

// Both corners are inclusive and count from 1.
struct TRange {
    int Row1, Col1, Row2, Col2;
};
// Takes the column before the row, as in the spreadsheet notation B8:G9, but stores the row first.
// cells(B, 8, G, 9) therefore gives {8, 2, 9, 7}.
TRange cells(int col1, int row1, int col2, int row2) {
    return {row1, col1, row2, col2};
}
TRange cellsInRow(int col1, int col2, int row) {
    return {row, col1, row, col2};
}

// The defaults are what a cell has when no formatting call reaches it. Each formatting method of
// TSheet changes one of these fields and leaves the others.
struct TCellStyle {
    double Size = 11;
    bool Bold = false;
    HAlign H = HAlign::General;
    VAlign V = VAlign::Bottom;
    unsigned Borders = 0;
    // TSheet::write looks up formats by this tuple. A new style field must be added here and to
    // the map type there, or cells that differ only in that field would share one format.
    auto key() const { return std::make_tuple(Size, Bold, int(H), int(V), Borders); }
};

// Number counts only while IsNumber is set, and Text only while it is not. With neither a number
// nor text, the cell is still written as a formatted blank.
struct TCell {
    bool IsNumber = false;
    double Number = 0;
    QString Text;
    TCellStyle Style;
};

// A worksheet built the way the automation of a spreadsheet application builds one: values, merges and
// formatting of ranges, each later step over the earlier ones. Rows and columns count from 1.
class TSheet {
public:
    explicit TSheet(QString name) : m_name(std::move(name)) {}

    // Clearing the flag lets text replace an earlier number in the same cell; the old Number stays
    // behind but is no longer read. The style is not touched, so values and formatting can be set
    // in either order.
    void text(int row, int col, const QString& s) {
        TCell& c = cell(row, col);
        c.IsNumber = false;
        c.Text = s;
    }
    // A number when the text reads as one ("," or "."), else the text itself.
    void value(int row, int col, const QString& s) {
        // The value is parsed before the cell is looked up, and an unparsable string goes through
        // text, so quantities or prices that are not numbers still appear on the sheet.
        if (const auto n = TryParseDecimal(s)) {
            TCell& c = cell(row, col);
            c.IsNumber = true;
            c.Number = *n;
            c.Text.clear();
        } else {
            text(row, col, s);
        }
    }
    // The empty callback matters: visiting the range creates every cell in it. TSheet::write
    // relies on this when it fetches the first cell with at(), which throws for a missing one, and
    // when it gives the covered cells their own borders.
    void merge(const TRange& r) {
        m_merges.push_back(r);
        each(r, [](TCell&) {});
    }
    // Like the other range formatters, this creates cells that do not exist yet. Calls on the same
    // field override each other in call order, while calls on different fields are independent.
    void size(const TRange& r, double points) {
        each(r, [&](TCell& c) { c.Style.Size = points; });
    }
    void bold(const TRange& r) {
        each(r, [](TCell& c) { c.Style.Bold = true; });
    }
    void hAlign(const TRange& r, HAlign a) {
        each(r, [&](TCell& c) { c.Style.H = a; });
    }
    void vAlign(const TRange& r, VAlign a) {
        each(r, [&](TCell& c) { c.Style.V = a; });
    }
    // Thin continuous lines on every edge of every cell.
    void borders(const TRange& r) {
        // Edges are added with OR, so a line set earlier by bottomEdge survives.
        each(r, [](TCell& c) { c.Style.Borders |= EdgeAll; });
    }
    // Only the last row of the range gets the line. For a range in a single row, that is the row
    // itself.
    void bottomEdge(const TRange& r) {
        each({r.Row2, r.Col1, r.Row2, r.Col2}, [](TCell& c) { c.Style.Borders |= EdgeBottom; });
    }
    // A second height for the same row replaces the first. Rows without an entry keep the default
    // height.
    void rowHeight(int row, double points) { m_rowHeights[row] = points; }
    // The first entry is column A, the second is B and so on, without gaps.
    void columnWidths(const std::vector<double>& widths) { m_widths = widths; }
    // The row must be greater than 1: row 1 would turn into 0, which ends the break list in write.
    // The layouts call this only from the second page on.
    void breakBefore(int row) { m_breaks.push_back(row); }
    void fitOnePageTall() { m_fitTall = true; }

    void write(lxw_workbook* wb) const;

private:
    // Creates the cell with default style on first use, so merely asking for a cell puts it on the
    // sheet.
    TCell& cell(int row, int col) { return m_cells[{row, col}]; }
    template <typename Fn> void each(const TRange& r, Fn fn) {
        for (int row = r.Row1; row <= r.Row2; ++row)
            for (int col = r.Col1; col <= r.Col2; ++col)
                fn(cell(row, col));
    }

    QString m_name;
    // Keyed by row, then column, so write emits the cells from top to bottom and left to right
    // within a row.
    std::map<std::pair<int, int>, TCell> m_cells;
    std::vector<TRange> m_merges;
    std::map<int, double> m_rowHeights;
    std::vector<double> m_widths;
    std::vector<int> m_breaks;
    bool m_fitTall = false;
};

[[noreturn]] void workbookFailed(lxw_error error) {
    throw AppError(withCrLf(QStringLiteral("Не удалось построить книгу Excel.\nТехническая причина: %1"))
                       .arg(QString::fromUtf8(lxw_strerror(error))));
}
// Every libxlsxwriter call that returns a code goes through here, so the first error ends the
// export instead of leaving a partly filled sheet.
void check(lxw_error error) {
    if (error != LXW_NO_ERROR)
        workbookFailed(error);
}

// Replays the collected sheet into a workbook that the caller opened and has to close, whether or
// not this throws. Rows and columns become zero-based here and nowhere else.
void TSheet::write(lxw_workbook* wb) const {
    lxw_worksheet* ws = workbook_add_worksheet(wb, m_name.toUtf8().constData());
    // The library returns only a null pointer here, without a code, so a fixed code supplies the
    // text of the message.
    if (!ws)
        workbookFailed(LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED);

    // Formats are created once per distinct style and shared by the cells using it. The workbook
    // owns them, so the map only borrows the pointers and nothing is freed here.
    std::map<std::tuple<double, bool, int, int, unsigned>, lxw_format*> formats;
    auto formatOf = [&](const TCellStyle& s) {
        // A reference to the map slot: a new key starts as null, and assigning f below fills the
        // slot for the next cell of that style.
        lxw_format*& f = formats[s.key()];
        if (!f) {
            f = workbook_add_format(wb);
            format_set_font_name(f, "Arial");
            format_set_font_size(f, s.Size);
            if (s.Bold)
                format_set_bold(f);
            // General alignment sets nothing, which leaves the application's own rule of numbers
            // to the right and text to the left.
            if (s.H == HAlign::Left)
                format_set_align(f, LXW_ALIGN_LEFT);
            else if (s.H == HAlign::Center)
                format_set_align(f, LXW_ALIGN_CENTER);
            format_set_align(f,
                             s.V == VAlign::Center ? LXW_ALIGN_VERTICAL_CENTER : LXW_ALIGN_VERTICAL_BOTTOM);
            if (s.Borders & EdgeTop)
                format_set_top(f, LXW_BORDER_THIN);
            if (s.Borders & EdgeBottom)
                format_set_bottom(f, LXW_BORDER_THIN);
            if (s.Borders & EdgeLeft)
                format_set_left(f, LXW_BORDER_THIN);
            if (s.Borders & EdgeRight)
                format_set_right(f, LXW_BORDER_THIN);
        }
        return f;
    };

    // The index is already zero-based here, unlike the stored rows and cells.
    for (size_t c = 0; c < m_widths.size(); ++c)
        check(worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), m_widths[c], nullptr));
    for (const auto& [row, height] : m_rowHeights)
        check(worksheet_set_row(ws, lxw_row_t(row - 1), height, nullptr));
    // A merge writes its first cell and blanks the others with one format; each cell then gets its own.
    for (const TRange& r : m_merges)
        check(worksheet_merge_range(ws, lxw_row_t(r.Row1 - 1), lxw_col_t(r.Col1 - 1), lxw_row_t(r.Row2 - 1),
                                    lxw_col_t(r.Col2 - 1), "", formatOf(m_cells.at({r.Row1, r.Col1}).Style)));
    // This has to follow the merges. They write an empty first cell and blanks, so running them
    // afterwards would erase the values and the borders of the covered cells.
    for (const auto& [at, c] : m_cells) {
        const lxw_row_t row = lxw_row_t(at.first - 1);
        const lxw_col_t col = lxw_col_t(at.second - 1);
        lxw_format* f = formatOf(c.Style);
        if (c.IsNumber)
            check(worksheet_write_number(ws, row, col, c.Number, f));
        else if (!c.Text.isEmpty())
            // Always a text cell: a name such as "=1+2" is shown as typed, never computed.
            check(worksheet_write_string(ws, row, col, c.Text.toUtf8().constData(), f));
        else
            check(worksheet_write_blank(ws, row, col, f));
    }
    // libxlsxwriter expects the number of the row after which the page ends. A break before row 40
    // is passed as 39, so row 39 closes the page.
    if (!m_breaks.empty()) {
        std::vector<lxw_row_t> breaks;
        for (int row : m_breaks)
            breaks.push_back(lxw_row_t(row - 1));
        // The array carries no length; the zero marks its end.
        breaks.push_back(0);
        check(worksheet_set_h_pagebreaks(ws, breaks.data()));
    }
    worksheet_set_portrait(ws);
    worksheet_set_paper(ws, 9); // A4
    // One page wide in every case. A height of 0 means as many pages as needed, and 1 squeezes the
    // sheet onto a single page.
    worksheet_fit_to_pages(ws, 1, m_fitTall ? 1 : 0);
}

// ---- The sheet layouts ----

struct TSheetInput {
    // Already stripped of the document title by DocExportNumber.
    QString N;                      // document number
    QString Date;                   // dd.mm.yyyy
    QString Total;                  // as the label shows it
    std::vector<QStringList> Items; // grid rows with a name
    // Borrowed, not owned: the content must outlive this struct. sheetFor sets it before the
    // labels are read through value().
    const TDocViewContent* Content;
    QString value(TDocLabel l) const { return AfterColon(Content->label(l)); }
};

// Rounds up and gives at least one page, so an empty document still gets its title and headings.
// With 24 per page, 0 items give 1 page, 24 give 47 / 24 = 1, and 25 give 48 / 24 = 2.
int pagesFor(size_t items, int perPage) {
    return std::max(1, int((items + perPage - 1) / perPage));
}

// The page mark appears only when there are several pages: page 2 of 3 adds " стр2/3" between the
// number and the date.
QString pageTitle(const QString& head, const TSheetInput& in, int page, int pages) {
    QString t = head + in.N;
    if (pages > 1)
        t += QStringLiteral(" стр%1/%2").arg(page).arg(pages);
    return t + QStringLiteral(" от ") + in.Date;
}

const QString kSignLine = QStringLiteral("(подпись, расшифровка)");
const QString kGave = QStringLiteral("Сдал: _______________________");
const QString kTook = QStringLiteral("Принял: _____________________________");

// The three waybills share one layout and differ in these captions, in the labels they read and in
// where the signature block starts.
struct TWaybillForm {
    QString Sheet;
    QString Title;
    QString FirstCaption; // row R + 2
    TDocLabel FirstLabel;
    QString SecondCaption; // row R + 4
    TDocLabel SecondLabel;
    QString NameHead;
    bool Stamp; // "М.П." and the signatures from C; else the signatures from B
    QString Gave, Took;
};

// The forms are static, so the returned reference stays valid. Every kind other than sale and
// return gets the purchase form.
const TWaybillForm& waybillForm(TDocViewKind kind) {
    static const TWaybillForm purchase{QStringLiteral("Накладная"),
                                       QStringLiteral("НАКЛАДНАЯ ЗАКУПА № "),
                                       QStringLiteral("Кому:"),
                                       L::Receiver,
                                       QStringLiteral("От кого:"),
                                       L::Supplier,
                                       QStringLiteral("Наименование товарно-материальных ценностей"),
                                       true,
                                       kGave,
                                       kTook};
    static const TWaybillForm sale{QStringLiteral("Накладная"),
                                   QStringLiteral("НАКЛАДНАЯ ПРОДАЖИ № "),
                                   QStringLiteral("Покупатель:"),
                                   L::Customer,
                                   QStringLiteral("Оплата:"),
                                   L::PayType,
                                   QStringLiteral("Наименование изделия"),
                                   false,
                                   QStringLiteral("Отпустил: _______________________"),
                                   QStringLiteral("Получил: _____________________________")};
    static const TWaybillForm ret{QStringLiteral("Возврат"),
                                  QStringLiteral("НАКЛАДНАЯ ВОЗВРАТА № "),
                                  QStringLiteral("Покупатель:"),
                                  L::Customer,
                                  QStringLiteral("Режим:"),
                                  L::Mode,
                                  QStringLiteral("Изделие"),
                                  false,
                                  kGave,
                                  kTook};
    return kind == TDocViewKind::Sale ? sale : kind == TDocViewKind::Return ? ret : purchase;
}

// Distance between the first rows of neighbouring pages: they start at rows 1, 40, 79 and so on,
// however few rows the page before used.
constexpr int kRowsPerPage = 39;
// Bound to the row count above. On a full last page starting at r the items end at r + 32, the
// total is at r + 34 and the signatures take r + 36 and r + 37, within the last row r + 38. More
// items could run into the next page's title or off the printed page.
constexpr int kWaybillItemsPerPage = 24;
// The write-off has fewer heading rows and no total or signatures, so more items fit: a full page
// ends at r + 33.
constexpr int kWriteOffItemsPerPage = 28;

// Items of a page as the waybills write them: number (text), name (text), quantity, price, sum.
void waybillItem(TSheet& s, int row, const QStringList& item) {
    s.merge(cellsInRow(B, G, row));
    s.merge(cellsInRow(H, I, row));
    // QStringList::value gives an empty string for a missing index, so a short row leaves blank
    // cells instead of failing. The number is written as text, while quantity, price and sum
    // become numbers where they parse.
    s.text(row, A, item.value(0));
    s.text(row, B, item.value(1));
    s.value(row, H, item.value(2));
    s.value(row, J, item.value(3));
    s.value(row, K, item.value(4));
    s.rowHeight(row, 20.4);
    s.size(cellsInRow(A, K, row), 12);
    s.hAlign(cellsInRow(B, G, row), HAlign::Left);
    s.hAlign(cellsInRow(H, I, row), HAlign::Center);
    s.hAlign(cellsInRow(J, K, row), HAlign::General);
}

// The total is written as text exactly as the label shows it; it is not computed from the rows, so
// it can be compared with the document on screen.
void totalRow(TSheet& s, int row, const QString& total) {
    s.text(row, J, QStringLiteral("Итого:"));
    s.text(row, K, total);
    s.size(cellsInRow(J, K, row), 12);
    s.bold(cellsInRow(J, K, row));
}

// Spans A to K, so it suits the layouts with eleven columns. The one-line sheet has seven and
// formats its title itself.
void titleRow(TSheet& s, int row, const QString& title, double height) {
    s.text(row, A, title);
    s.merge(cellsInRow(A, K, row));
    s.size(cellsInRow(A, K, row), 12);
    s.bold(cellsInRow(A, K, row));
    s.hAlign(cellsInRow(A, K, row), HAlign::Center);
    s.vAlign(cellsInRow(A, K, row), VAlign::Bottom);
    s.rowHeight(row, height);
}

// Each page repeats the title, the two parties and the table heading; the total and signatures
// follow only on the last. With 30 items, page 1 holds 24 in rows 10 to 33. Page 2 starts at row
// 40 and holds the other 6 in rows 49 to 54, with the total in row 56 and the signatures in rows
// 58 and 59.
TSheet waybillSheet(TDocViewKind kind, const TSheetInput& in, const TExportProgress& progress) {
    const TWaybillForm& form = waybillForm(kind);
    TSheet s(form.Sheet);
    s.columnWidths({2.56, 7.33, 8.33, 14.11, 4.89, 2.44, 4.11, 0.94, 7.22, 10.44, 13.33});
    const int pages = pagesFor(in.Items.size(), kWaybillItemsPerPage);
    // Runs on through all pages, while i in the inner loop starts again on each.
    size_t next = 0;
    for (int page = 1; page <= pages; ++page) {
        const int r = kRowsPerPage * (page - 1) + 1;
        if (page > 1)
            s.breakBefore(r);
        titleRow(s, r, pageTitle(form.Title, in, page, pages), 15.6);

        s.text(r + 2, A, form.FirstCaption);
        s.merge(cellsInRow(C, K, r + 2));
        s.text(r + 2, C, in.value(form.FirstLabel));
        s.text(r + 4, A, form.SecondCaption);
        s.merge(cellsInRow(C, K, r + 4));
        s.text(r + 4, C, in.value(form.SecondLabel));
        s.size(cells(A, r + 2, K, r + 4), 11);
        for (int row : {r + 2, r + 4}) {
            s.hAlign(cellsInRow(C, K, row), HAlign::Center);
            s.bottomEdge(cellsInRow(C, K, row));
        }

        // The heading takes two rows. Number, price and sum use them as two separate lines of
        // text, while name and quantity are merged over both.
        const int head = r + 7;
        s.text(head, A, QStringLiteral("№"));
        s.text(head + 1, A, QStringLiteral("п/п"));
        s.merge(cells(B, head, G, head + 1));
        s.text(head, B, form.NameHead);
        s.merge(cells(H, head, I, head + 1));
        s.text(head, H, QStringLiteral("Кол-во"));
        s.text(head, J, QStringLiteral("Цена,"));
        s.text(head + 1, J, QStringLiteral("руб. коп."));
        s.text(head, K, QStringLiteral("Сумма,"));
        s.text(head + 1, K, QStringLiteral("руб. коп."));
        s.size(cells(A, head, K, head + 1), 10);
        s.hAlign(cells(A, head, K, head + 1), HAlign::Center);
        s.vAlign(cells(B, head, G, head + 1), VAlign::Center);
        s.vAlign(cells(H, head, I, head + 1), VAlign::Center);

        // Without items this stays at the first item row, so the table keeps one empty bordered
        // line and the rows below have a position to count from.
        int last = r + 9;
        for (int i = 0; i < kWaybillItemsPerPage && next < in.Items.size(); ++i, ++next) {
            last = r + 9 + i;
            waybillItem(s, last, in.Items[next]);
            // Reports items finished over the whole document, not per page: the first item of page
            // 2 is reported as 25.
            if (progress)
                progress(QStringLiteral("Заполнение книги…"), int(next + 1), int(in.Items.size()));
        }
        // Done after the loop, when the last used row is known, so the frame covers the heading
        // and exactly the filled rows.
        s.borders(cells(A, head, K, last));
        s.vAlign(cells(A, head, K, last), VAlign::Bottom);

        if (page == pages) {
            totalRow(s, last + 2, in.Total);
            const int sign = last + 4;
            // With the stamp mark in B, the giving side takes C to G and the receiving side H to
            // K. Without it they take B to F and G to K. Both halves end next to each other, so
            // the merges never overlap.
            const int from = form.Stamp ? C : B;
            const int split = form.Stamp ? H : G; // first column of the receiving side
            if (form.Stamp)
                s.text(sign, B, QStringLiteral("М.П."));
            s.merge(cellsInRow(from, split - 1, sign));
            s.text(sign, from, form.Gave);
            s.merge(cellsInRow(split, K, sign));
            s.text(sign, split, form.Took);
            s.hAlign(cellsInRow(split, K, sign), HAlign::Left);
            s.size(cellsInRow(B, K, sign), 10);
            s.merge(cellsInRow(from, split - 1, sign + 1));
            s.text(sign + 1, from, kSignLine);
            s.merge(cellsInRow(split, K, sign + 1));
            s.text(sign + 1, split, kSignLine);
            s.size(cellsInRow(from, K, sign + 1), 10);
            s.hAlign(cellsInRow(from, K, sign + 1), HAlign::Center);
        }
    }
    return s;
}

TSheet productionSheet(const TSheetInput& in, const TExportProgress& progress) {
    TSheet s(QStringLiteral("Производство"));
    s.columnWidths({2.56, 7.33, 8.33, 15.5, 4.89, 2.44, 4.11, 0.94, 7.22, 11.44, 13.33});
    const int pages = pagesFor(in.Items.size(), kWaybillItemsPerPage);
    size_t next = 0;
    for (int page = 1; page <= pages; ++page) {
        const int r = kRowsPerPage * (page - 1) + 1;
        if (page > 1)
            s.breakBefore(r);
        titleRow(s, r, pageTitle(QStringLiteral("НАКЛАДНАЯ ПРОИЗВОДСТВА № "), in, page, pages), 15.6);

        const int head = r + 3;
        s.text(head, A, QStringLiteral("№"));
        s.merge(cellsInRow(B, G, head));
        s.text(head, B, QStringLiteral("Изделие"));
        s.merge(cellsInRow(H, I, head));
        s.text(head, H, QStringLiteral("Кол-во"));
        s.text(head, J, QStringLiteral("Себестоимость ед."));
        s.text(head, K, QStringLiteral("Сумма"));
        s.size(cellsInRow(A, K, head), 10);
        s.hAlign(cellsInRow(A, K, head), HAlign::Center);
        s.vAlign(cellsInRow(A, K, head), VAlign::Center);

        // Starts at the first item row, so an empty document still shows one framed line.
        int last = r + 4;
        for (int i = 0; i < kWaybillItemsPerPage && next < in.Items.size(); ++i, ++next) {
            last = r + 4 + i;
            waybillItem(s, last, in.Items[next]);
            if (progress)
                progress(QStringLiteral("Заполнение книги…"), int(next + 1), int(in.Items.size()));
        }
        s.borders(cells(A, head, K, last));
        if (page == pages)
            totalRow(s, last + 2, in.Total);
    }
    return s;
}

// Has its own column grouping: A and B for the number, C to G for the name, H to K for the
// quantity. Prices, total and signatures are left out, which is why it formats its items here and
// not through waybillItem.
TSheet writeOffSheet(const TSheetInput& in, const TExportProgress& progress) {
    TSheet s(QStringLiteral("Списание"));
    s.columnWidths({2.2, 6.2, 8, 16.5, 16.5, 16.5, 16.5, 7.5, 7.5, 7.5, 7.5});
    const int pages = pagesFor(in.Items.size(), kWriteOffItemsPerPage);
    size_t next = 0;
    for (int page = 1; page <= pages; ++page) {
        const int r = kRowsPerPage * (page - 1) + 1;
        if (page > 1)
            s.breakBefore(r);
        titleRow(s, r, pageTitle(QStringLiteral("ДОКУМЕНТ СПИСАНИЯ № "), in, page, pages), 18);

        s.text(r + 2, A, QStringLiteral("Тип:"));
        s.merge(cellsInRow(C, K, r + 2));
        s.text(r + 2, C, in.value(L::Type));
        s.bottomEdge(cellsInRow(C, K, r + 2));
        s.size(cellsInRow(A, K, r + 2), 11);

        const int head = r + 4;
        s.merge(cellsInRow(A, B, head));
        s.text(head, A, QStringLiteral("№"));
        s.merge(cellsInRow(C, G, head));
        s.text(head, C, QStringLiteral("Наименование"));
        s.merge(cellsInRow(H, K, head));
        s.text(head, H, QStringLiteral("Количество"));
        s.size(cellsInRow(A, K, head), 11);
        s.bold(cellsInRow(A, K, head));
        s.hAlign(cellsInRow(A, K, head), HAlign::Center);
        s.vAlign(cellsInRow(A, K, head), VAlign::Center);

        // Items start two rows below the heading. The row between them stays empty, but the frame
        // drawn after the loop includes it.
        int last = r + 6;
        for (int i = 0; i < kWriteOffItemsPerPage && next < in.Items.size(); ++i, ++next) {
            // Moves last along with the current row, so after the loop it holds the final item row
            // for the frame.
            const int row = last = r + 6 + i;
            const QStringList& item = in.Items[next];
            s.merge(cellsInRow(A, B, row));
            s.text(row, A, item.value(0));
            s.hAlign(cellsInRow(A, B, row), HAlign::Center);
            s.merge(cellsInRow(C, G, row));
            s.text(row, C, item.value(1));
            s.hAlign(cellsInRow(C, G, row), HAlign::Left);
            s.merge(cellsInRow(H, K, row));
            // General alignment on the merged cells below puts a numeric quantity to the right and
            // one that stayed text to the left.
            s.value(row, H, item.value(2));
            s.hAlign(cellsInRow(H, K, row), HAlign::General);
            s.rowHeight(row, 20);
            s.size(cellsInRow(A, K, row), 12);
            s.vAlign(cellsInRow(A, K, row), VAlign::Center);
            if (progress)
                progress(QStringLiteral("Заполнение книги…"), int(next + 1), int(in.Items.size()));
        }
        s.borders(cells(A, head, K, last));
    }
    return s;
}

// Salary and payment: one line.
TSheet singleRowSheet(TDocViewKind kind, const TSheetInput& in) {
    // The two kinds differ only in captions and in whether the employee or the customer label is
    // read, so one flag selects all of them.
    const bool salary = kind == TDocViewKind::Salary;
    TSheet s(salary ? QStringLiteral("Зарплата") : QStringLiteral("Оплата"));
    s.columnWidths({3.5, 8, 18, 18, 18, 15, 16});
    s.merge(cellsInRow(A, G, 1));
    s.text(1, A,
           (salary ? QStringLiteral("ВЕДОМОСТЬ ВЫПЛАТЫ ЗАРПЛАТЫ № ") : QStringLiteral("ДОКУМЕНТ ОПЛАТЫ № ")) +
               in.N);
    s.size(cellsInRow(A, G, 1), 12);
    s.bold(cellsInRow(A, G, 1));
    s.hAlign(cellsInRow(A, G, 1), HAlign::Center);

    // The caption runs on into the empty B: a value from B would cut it to "Сотр" in the narrow A.
    s.text(3, A, salary ? QStringLiteral("Сотрудник:") : QStringLiteral("Клиент:"));
    s.merge(cellsInRow(C, G, 3));
    s.text(3, C, in.value(salary ? L::Employee : L::Customer));
    s.size(cellsInRow(A, G, 3), 11);

    s.text(5, A, QStringLiteral("№"));
    s.merge(cellsInRow(B, E, 5));
    s.text(5, B, salary ? QStringLiteral("Сотрудник") : QStringLiteral("Клиент"));
    s.merge(cellsInRow(F, G, 5));
    s.text(5, F, QStringLiteral("Сумма"));
    s.size(cellsInRow(A, G, 5), 10);
    s.bold(cellsInRow(A, G, 5));
    s.hAlign(cellsInRow(A, G, 5), HAlign::Center);
    s.vAlign(cellsInRow(A, G, 5), VAlign::Center);

    const std::vector<QStringList> grid = DocViewGridCells(*in.Content);
    // Row 0 of the grid is the heading, and the single line is row 1. It is taken straight from
    // the grid and not from in.Items, so a line with an empty name is still printed. A grid
    // without that row makes at() throw.
    const QStringList& line = grid.at(1);
    s.text(6, A, line.value(0));
    s.merge(cellsInRow(B, E, 6));
    s.text(6, B, line.value(1));
    s.hAlign(cellsInRow(B, E, 6), HAlign::Left);
    s.merge(cellsInRow(F, G, 6));
    s.value(6, F, line.value(2));
    s.hAlign(cellsInRow(F, G, 6), HAlign::General);
    s.size(cellsInRow(A, G, 6), 12);
    // Frames the heading and the line together, rows 5 and 6.
    s.borders(cells(A, 5, G, 6));

    s.text(8, F, QStringLiteral("Итого:"));
    s.text(8, G, in.Total);
    s.size(cellsInRow(F, G, 8), 12);
    s.bold(cellsInRow(F, G, 8));
    s.fitOnePageTall();
    return s;
}

// Drops the heading row and the rows whose name column is blank. The rest are copied whole, so
// they keep the numbers shown in the grid and are not renumbered.
std::vector<QStringList> namedRows(const TDocViewContent& content) {
    const std::vector<QStringList> grid = DocViewGridCells(content);
    std::vector<QStringList> rows;
    for (size_t r = 1; r < grid.size(); ++r)
        if (!grid[r].value(1).trimmed().isEmpty())
            rows.push_back(grid[r]);
    return rows;
}

TSheet sheetFor(const TDocViewContent& content, const TExportProgress& progress) {
    TSheetInput in;
    in.Content = &content;
    in.N = DocExportNumber(content);
    in.Date = DateToDisplay(AfterColon(content.label(L::DocDate)));
    in.Total = AfterColon(content.label(L::Total));
    in.Items = namedRows(content);
    // There is no default branch, so a compiler that warns about unhandled enumerators points here
    // when a kind is added. Until it gets a case, such a kind falls through to the waybill layout.
    switch (content.Kind) {
    case TDocViewKind::Production:
        return productionSheet(in, progress);
    case TDocViewKind::WriteOff:
        return writeOffSheet(in, progress);
    case TDocViewKind::Salary:
    case TDocViewKind::Payment:
        return singleRowSheet(content.Kind, in);
    case TDocViewKind::Purchase:
    case TDocViewKind::Sale:
    case TDocViewKind::Return:
        break;
    }
    return waybillSheet(content.Kind, in, progress);
}

void buildWorkbook(const TDocViewContent& content, const QString& path, const TExportProgress& progress) {
    // The layout is finished before the workbook is opened, so an exception during layout leaves
    // nothing to free.
    const TSheet sheet = sheetFor(content, progress);
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    if (!wb)
        workbookFailed(LXW_ERROR_CREATING_XLSX_FILE);
    try {
        sheet.write(wb);
    } catch (...) {
        workbook_close(wb); // frees it; the half-built file stays in the work folder
        throw;
    }
    // workbook_close writes the file and frees the workbook even when it reports an error. It
    // stands outside the try block so that a failure here does not lead to a second close of freed
    // memory.
    check(workbook_close(wb));
}

// ---- LibreOffice ----

std::optional<QString>& converterOverride() {
    // Three states: no value means the usual search, a path means that program, and an empty
    // string means that no converter is found.
    static std::optional<QString> program;
    return program;
}

// The reason usually stands at the end of the output, so only the last 400 characters go into the
// message.
QString tail(const QByteArray& output) {
    const QString text = QString::fromLocal8Bit(output).trimmed();
    return text.size() > 400 ? text.right(400) : text;
}

[[noreturn]] void conversionFailed(const QString& reason) {
    throw AppError(
        withCrLf(QStringLiteral("Не удалось сохранить книгу в формате Excel 97-2003 (LibreOffice).\n"
                                "Техническая причина: %1"))
            .arg(reason));
}

// soffice converts into outFolder under the source's name with the extension "xls". A profile of its own
// keeps it from handing the work to a LibreOffice the user has open (which would return at once).
QString convertToXls(const QString& program, const QString& xlsx, const QString& workFolder,
                     const TExportProgress& progress, int timeoutMs) {
    // A separate folder for the result; the caller's work folder holds it together with the
    // profile and the source, and removes all of them at once.
    const QString outFolder = workFolder + QStringLiteral("/xls");
    QDir().mkpath(outFolder);
    QProcess proc;
    proc.setProgram(program);
    proc.setArguments(
        {QStringLiteral("-env:UserInstallation=") +
             QUrl::fromLocalFile(workFolder + QStringLiteral("/profile")).toString(QUrl::FullyEncoded),
         QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nologo"),
         QStringLiteral("--convert-to"), QStringLiteral("xls:MS Excel 97"), QStringLiteral("--outdir"),
         outFolder, xlsx});
    // Both output streams end up in one buffer, so the single readAll after the run also picks up
    // error messages.
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.start();
    if (!proc.waitForStarted(30000))
        conversionFailed(proc.errorString());
    QElapsedTimer clock;
    clock.start();
    // Waits in slices of 100 ms, so progress is called about ten times a second while the
    // converter runs. Its zero counts mean that no amount is known.
    while (proc.state() != QProcess::NotRunning) {
        if (proc.waitForFinished(100))
            break;
        if (progress)
            progress(QStringLiteral("Сохранение в формате Excel 97-2003…"), 0, 0);
        if (clock.elapsed() > timeoutMs) {
            proc.kill();
            // Gives the killed process time to end before the exception unwinds to the caller,
            // which then deletes the folder the process was using.
            proc.waitForFinished(5000);
            conversionFailed(QStringLiteral("LibreOffice не ответил за %1 с.").arg(timeoutMs / 1000));
        }
    }
    const QString output = tail(proc.readAll());
    // A crash and a non-zero exit code are treated alike. The converter's own output is preferred
    // as the reason, and the code is shown only when there was none.
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0)
        conversionFailed(output.isEmpty() ? QStringLiteral("код завершения %1").arg(proc.exitCode())
                                          : output);
    // completeBaseName removes only the last suffix, so export.xlsx gives export.xls in the output
    // folder.
    const QString result =
        outFolder + QLatin1Char('/') + QFileInfo(xlsx).completeBaseName() + QStringLiteral(".xls");
    // soffice may end with 0 and only say that it could not convert.
    if (!QFileInfo(result).isFile() || QFileInfo(result).size() == 0)
        conversionFailed(output.isEmpty() ? QStringLiteral("файл не был создан") : output);
    return result;
}

// ---- The export dialogs' requests ----

const QString kXlsxFilter = QStringLiteral("Excel Workbook (*.xlsx)");
const QString kXlsFilter = QStringLiteral("Excel 97-2003 (*.xls)");
const QString kCsvFilter = QStringLiteral("CSV (*.csv)");

// The suggested folder is the one remembered for this kind, and the suffix serves both as the
// default and as the ending of the suggested name.
TSaveFileRequest request(const TDocViewContent& c, const QString& suffix, const QStringList& filters) {
    return {suffix, filters, HostPath(InitialExportFolder(c.Kind)),
            DocExportFileName(c.Kind, DocExportNumber(c), suffix)};
}

// Closes the progress window however the export ends.
struct TProgressClose {
    // Held by reference, so the host must outlive this object.
    const TDocExportHost& Host;
    ~TProgressClose() {
        if (Host.ProgressDone)
            Host.ProgressDone();
    }
};

// Closes the progress display before the message is shown, so the two are not on screen together.
// The guard in RunDocExport calls ProgressDone again afterwards, so the callback must tolerate a
// second call.
void finish(const TDocViewContent& c, const QString& path, const TDocExportHost& host) {
    if (host.ProgressDone)
        host.ProgressDone();
    try {
        RememberExportFolder(c.Kind, path);
    } catch (const std::exception& e) {
        // The file is saved; a settings file that cannot be written only loses the remembered folder.
        LogError(&e, QStringLiteral("Папка экспорта документов"));
    }
    ShowInfo(ExportDoneMessage());
}

void exportCsv(const TDocViewContent& c, const TDocExportHost& host) {
    const QString path = host.ChooseFile(request(c, QStringLiteral("csv"), {kCsvFilter}));
    // An empty path means the dialog was cancelled: nothing is written, remembered or reported.
    if (path.isEmpty())
        return;
    WriteDocCsv(c, path);
    finish(c, path, host);
}

// Looks only at the part after the last dot and ignores case: "a.XLSX" matches xlsx, and
// "a.csv.xlsx" does not match csv.
bool hasSuffix(const QString& path, const char* suffix) {
    return QFileInfo(path).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

} // namespace

const TDocExportKindInfo& DocExportKindInfo(TDocViewKind kind) {
    // Indexed by the numeric value of the kind, so the entries must stand in the order of the
    // enumerators; inserting one in only one of the two places would shift file names, settings
    // sections and captions to the wrong kinds. Being static, the table is built once and the
    // returned references stay valid.
    static const TDocExportKindInfo kinds[] = {
        {QStringLiteral("Накладная_Закуп"),
         QStringLiteral("PurchaseDocExport"),
         {QStringLiteral("Накладная закупа № "), QStringLiteral("Старая запись закупа № ")},
         QStringLiteral("Накладная закупа № "),
         {{QStringLiteral("Дата"), L::DocDate},
          {QStringLiteral("Поставщик"), L::Supplier},
          {QStringLiteral("Получатель"), L::Receiver},
          {QStringLiteral("Итого"), L::Total}},
         true},
        {QStringLiteral("Накладная_Продажа"),
         QStringLiteral("SaleDocExport"),
         {QStringLiteral("Накладная продажи № "), QStringLiteral("Старая запись продажи № ")},
         QStringLiteral("Накладная продажи № "),
         {{QStringLiteral("Дата"), L::DocDate},
          {QStringLiteral("Покупатель"), L::Customer},
          {QStringLiteral("Оплата"), L::PayType},
          {QStringLiteral("Итого"), L::Total}},
         true},
        {QStringLiteral("Накладная_Возврат"),
         QStringLiteral("ReturnDocExport"),
         {QStringLiteral("Накладная возврата № ")},
         QStringLiteral("Накладная возврата № "),
         {{QStringLiteral("Дата"), L::DocDate},
          {QStringLiteral("Покупатель"), L::Customer},
          {QStringLiteral("Режим"), L::Mode},
          {QStringLiteral("Итого"), L::Total}},
         true},
        {QStringLiteral("Накладная_Производство"),
         QStringLiteral("ProductionDocExport"),
         {QStringLiteral("Накладная производства № "), QStringLiteral("Старая запись производства № ")},
         QStringLiteral("Накладная производства № "),
         {{QStringLiteral("Итого"), L::Total}},
         true},
        {QStringLiteral("Ведомость_Зарплата"),
         QStringLiteral("SalaryDocExport"),
         {QStringLiteral("Ведомость выплаты зарплаты № "), QStringLiteral("Старая выплата зарплаты № ")},
         QStringLiteral("Ведомость выплаты зарплаты № "),
         {{QStringLiteral("Сотрудник"), L::Employee}, {QStringLiteral("Итого"), L::Total}},
         false},
        {QStringLiteral("Платеж_Клиент"),
         QStringLiteral("PaymentDocExport"),
         {QStringLiteral("Документ оплаты № "), QStringLiteral("Старый платеж № ")},
         QStringLiteral("Документ оплаты № "),
         {{QStringLiteral("Клиент"), L::Customer}, {QStringLiteral("Итого"), L::Total}},
         false},
        {QStringLiteral("Документ_Списания"),
         QStringLiteral("WriteOffDocExport"),
         {QStringLiteral("Документ списания № ")},
         QStringLiteral("Документ списания № "),
         {{QStringLiteral("Дата"), L::DocDate}, {QStringLiteral("Тип"), L::Type}},
         false},
    };
    return kinds[int(kind)];
}

QString ExportDoneMessage() {
    return QStringLiteral("Экспорт успешно выполнен");
}

QString ExportNoSpreadsheetMessage() {
    return QStringLiteral("Microsoft Excel не найден. Будет выполнен упрощённый экспорт CSV.");
}

QString ExportTestModeMessage() {
    return QStringLiteral("Тестовый режим: выполняется упрощённый экспорт.");
}

// Cuts at the first colon only, so a value containing colons stays whole: "Режим: a:b" gives
// "a:b". Text without a colon is returned complete, trimmed.
QString AfterColon(const QString& text) {
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    return colon < 0 ? text.trimmed() : text.mid(colon + 1).trimmed();
}

// Removes each known title of the kind from the label wherever it stands, so current and old
// records both yield the bare number: "Старая запись закупа № 7" gives "7". A label without a
// known title is returned unchanged.
QString DocExportNumber(const TDocViewContent& content) {
    QString n = content.label(L::DocNo);
    for (const QString& prefix : DocExportKindInfo(content.Kind).NumberPrefixes) {
        const qsizetype at = n.indexOf(prefix, 0, Qt::CaseSensitive);
        if (at >= 0)
            n.remove(at, prefix.size());
    }
    return n;
}

// Whitespace is dropped and characters that file names cannot hold become underscores, as does the
// hyphen. A purchase numbered "12-3 /a" with extension xlsx gives "Накладная_Закуп_12_3_a.xlsx".
QString DocExportFileName(TDocViewKind kind, const QString& number, const QString& extension) {
    QString n;
    for (const QChar ch : number) {
        // Tested before the control characters, so tabs and line breaks disappear instead of
        // turning into underscores.
        if (ch.isSpace())
            continue;
        const bool forbidden =
            ch == QLatin1Char('-') || ch.unicode() < 32 || QStringLiteral("\\/:*?\"<>|").contains(ch);
        n += forbidden ? QLatin1Char('_') : ch;
    }
    return DocExportKindInfo(kind).FilePrefix + QLatin1Char('_') + n + QLatin1Char('.') + extension;
}

// The order is title, header captions with their values, an empty line, column headings, then
// rows. The grid must contain at least its heading row, because grid[0] is read without a check.
QStringList DocCsvLines(const TDocViewContent& content) {
    const TDocExportKindInfo& info = DocExportKindInfo(content.Kind);
    QStringList lines{info.CsvTitle + DocExportNumber(content)};
    for (const auto& [caption, label] : info.CsvHeader)
        lines << caption + QLatin1Char(';') + AfterColon(content.label(label));
    lines << QString();
    const std::vector<QStringList> grid = DocViewGridCells(content);
    lines << grid[0].join(QLatin1Char(';'));
    for (size_t r = 1; r < grid.size(); ++r) {
        // The single line of a payment is kept even without a name, matching the workbook, where
        // that line is taken unfiltered. Other rows with a blank name are skipped.
        const bool always = content.Kind == TDocViewKind::Payment && r == 1;
        if (always || !grid[r].value(1).trimmed().isEmpty())
            lines << grid[r].join(QLatin1Char(';'));
    }
    return lines;
}

QByteArray DocCsvBytes(const TDocViewContent& content) {
    // The UTF-8 byte order mark lets Excel recognise the encoding; without it Cyrillic text may be
    // read in the local code page.
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString& line : DocCsvLines(content))
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

void WriteDocCsv(const TDocViewContent& content, const QString& path) {
    saveBytes(path, DocCsvBytes(content));
}

// The target is touched only after the workbook is closed and complete, so an error while building
// leaves an existing file as it was. The work folder disappears on return and on an exception.
void WriteDocWorkbook(const TDocViewContent& content, const QString& path, const TExportProgress& progress) {
    const TWorkFolder work;
    const QString built = work.file(QStringLiteral("export.xlsx"));
    buildWorkbook(content, built, progress);
    placeFile(built, path);
}

void WriteDocXls(const TDocViewContent& content, const QString& path, const QString& program,
                 const TExportProgress& progress, int timeoutMs) {
    const TWorkFolder work;
    const QString built = work.file(QStringLiteral("export.xlsx"));
    buildWorkbook(content, built, progress);
    // The conversion finishes before placeFile starts, so a failed or timed-out converter never
    // reaches the target. The work folder has to live through both calls, since the xls lies
    // inside it.
    placeFile(convertToXls(program, built, work.Dir.path(), progress, timeoutMs), path);
}

// The order decides which program wins: the override, then the search path with soffice before
// libreoffice, then the fixed locations, then the folders under /opt. An empty result means that
// none was found, and RunDocExport then turns to CSV.
QString SpreadsheetConverterProgram() {
    // Tests whether a value is present, not whether it is empty, so an empty override is returned
    // as it is and stops the search.
    if (converterOverride())
        return *converterOverride();
    for (const char* name : {"soffice", "libreoffice"})
        if (const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name)); !found.isEmpty())
            return found;
    QStringList candidates{QStringLiteral("/usr/lib/libreoffice/program/soffice"),
                           QStringLiteral("C:/Program Files/LibreOffice/program/soffice.exe"),
                           QStringLiteral("C:/Program Files (x86)/LibreOffice/program/soffice.exe")};
    // Builds from the LibreOffice site go to /opt/libreoffice<version>.
    for (const QString& dir :
         QDir(QStringLiteral("/opt")).entryList({QStringLiteral("libreoffice*")}, QDir::Dirs))
        candidates << QStringLiteral("/opt/") + dir + QStringLiteral("/program/soffice");
    // A candidate that does not exist is not executable either, so the paths of other platforms
    // are skipped without a separate check.
    for (const QString& c : candidates)
        if (QFileInfo(c).isExecutable())
            return c;
    return QString();
}

// Passing no value brings back the normal search, while an empty string makes exports behave as if
// no converter were installed. The setting lasts until the next call.
void OverrideSpreadsheetConverter(std::optional<QString> program) {
    converterOverride() = std::move(program);
}

// Prefers the desktop, found through the user profile on Windows and through the environment
// object elsewhere. When it is unknown or does not exist, the application's exports folder is
// used.
QString DefaultExportFolder() {
    using namespace platform;
    QString desktop;
    if (env().flavour() == PathFlavour::Windows) {
        if (const QString profile = variable(QStringLiteral("USERPROFILE")); !profile.isEmpty())
            desktop = joinPath(profile, QStringLiteral("Desktop"));
    } else {
        desktop = env().desktopFolder().trimmed();
    }
    if (!desktop.isEmpty() && folderExists(desktop))
        return desktop;
    return GetExportsFolder();
}

// A remembered folder counts only while it still exists; after it is deleted, or its drive is
// removed, the dialog opens in the default folder again.
QString InitialExportFolder(TDocViewKind kind) {
    const QString fallback = DefaultExportFolder();
    const QString settings = GetAppSettingsPath();
    if (!platform::fileExists(settings))
        return fallback;
    const IniFile ini(HostPath(settings));
    const QString dir = ini.readString(DocExportKindInfo(kind).SettingsSection, kLastDir, fallback).trimmed();
    if (dir.isEmpty() || !platform::folderExists(dir))
        return fallback;
    return dir;
}

// Stores the folder, not the file name, under the section and key that InitialExportFolder reads.
// An exception from here goes to finish, which logs it, since the document itself is already
// saved.
void RememberExportFolder(TDocViewKind kind, const QString& savedFile) {
    const QString folder = platform::parentFolder(savedFile).trimmed();
    const QString path = HostPath(GetAppSettingsPath());
    IniFile ini(path);
    ini.writeString(DocExportKindInfo(kind).SettingsSection, kLastDir, folder);
    ini.save(path);
}

void RunDocExport(const TDocViewContent& content, bool testMode, const TDocExportHost& host) {
    // Declared first so that it covers every way out below: cancelling, the early returns and
    // exceptions.
    const TProgressClose closeProgress{host};
    // The write-off is handled apart because its dialog offers xlsx and CSV but not xls, so it
    // never needs LibreOffice. In test mode it goes to CSV without the message other kinds may
    // show.
    if (content.Kind == TDocViewKind::WriteOff) {
        if (testMode) {
            exportCsv(content, host);
            return;
        }
        // One dialog offers both; the workbook is written whatever else the name ends in.
        const QString path =
            host.ChooseFile(request(content, QStringLiteral("xlsx"), {kXlsxFilter, kCsvFilter}));
        if (path.isEmpty())
            return;
        if (hasSuffix(path, "csv"))
            WriteDocCsv(content, path);
        else
            WriteDocWorkbook(content, path, host.Progress);
        finish(content, path, host);
        return;
    }

    if (testMode) {
        // The message depends on the kind: payroll and payment switch to CSV silently.
        if (DocExportKindInfo(content.Kind).TestModeMessage)
            ShowInfo(ExportTestModeMessage());
        exportCsv(content, host);
        return;
    }
    const QString path = host.ChooseFile(request(content, QStringLiteral("xlsx"), {kXlsxFilter, kXlsFilter}));
    if (path.isEmpty())
        return;
    // Any other ending, and a name without one, takes the xls route below, where the file is
    // written in the old format under the name as chosen.
    if (hasSuffix(path, "xlsx")) {
        WriteDocWorkbook(content, path, host.Progress);
    } else {
        // The older format needs LibreOffice; without it the user still gets the document as CSV.
        const QString program = SpreadsheetConverterProgram();
        if (program.isEmpty()) {
            ShowInfo(ExportNoSpreadsheetMessage());
            // Opens a second dialog for the CSV name, so the path chosen for the xls is not used.
            // exportCsv calls finish itself, hence the return.
            exportCsv(content, host);
            return;
        }
        WriteDocXls(content, path, program, host.Progress);
    }
    finish(content, path, host);
}

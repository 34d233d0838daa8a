/*
 * Reads the first worksheet of an xlsx file into cells, sizes, merges and page settings that tests
 * can compare. The file is a zip of XML parts, each fetched by running unzip. Shared strings and
 * styles are read before the sheet, because a cell refers to both by index. The constructor does
 * all the reading, and the lookups then answer from memory.
 */
#include "XlsxReader.h"

#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cmath>
#include <stdexcept>

namespace {

QString attr(const QXmlStreamReader& x, const char* name) {
    // A missing attribute gives an empty string, which toInt() turns into 0; callers rely on that
    // for defaults.
    return x.attributes().value(QLatin1String(name)).toString();
}

// A string may be split into several formatted runs, each with its own t, so the pieces are
// joined: "Ab" and "cd" become "Abcd". Empty strings are kept too, since the position in the list
// is the index cells use.
QStringList sharedStrings(const QByteArray& xml) {
    QStringList out;
    QXmlStreamReader x(xml);
    QString current;
    bool inSi = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("si")) {
            inSi = true;
            current.clear();
        } else if (x.isStartElement() && x.name() == QLatin1String("t") && inSi) {
            current += x.readElementText();
        } else if (x.isEndElement() && x.name() == QLatin1String("si")) {
            inSi = false;
            out << current;
        }
    }
    return out;
}

struct Font {
    QString Name;
    double Size = 0;
    bool Bold = false;
};
struct Border {
    QString Top, Bottom, Left, Right;
};

std::vector<XlsxFormat> cellFormats(const QByteArray& xml) {
    std::vector<Font> fonts;
    std::vector<Border> borders;
    std::vector<XlsxFormat> formats;
    QXmlStreamReader x(xml);
    // The same element names occur in several parts of the styles: xf also under cellStyleXfs,
    // font also in conditional formats. The enclosing section decides which ones count. Fonts and
    // borders come before cellXfs in the file, so they are complete when a format looks them up.
    QString section;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const auto n = x.name();
            if (n == QLatin1String("fonts") || n == QLatin1String("borders") ||
                n == QLatin1String("cellXfs") || n == QLatin1String("cellStyleXfs"))
                section = n.toString();
            else if (section == QLatin1String("fonts") && n == QLatin1String("font"))
                fonts.emplace_back();
            else if (section == QLatin1String("fonts") && n == QLatin1String("b"))
                fonts.back().Bold = attr(x, "val") != QLatin1String("0");
            else if (section == QLatin1String("fonts") && n == QLatin1String("sz"))
                fonts.back().Size = attr(x, "val").toDouble();
            else if (section == QLatin1String("fonts") && n == QLatin1String("name"))
                fonts.back().Name = attr(x, "val");
            else if (section == QLatin1String("borders") && n == QLatin1String("border"))
                borders.emplace_back();
            else if (section == QLatin1String("borders") &&
                     (n == QLatin1String("left") || n == QLatin1String("right") ||
                      n == QLatin1String("top") || n == QLatin1String("bottom"))) {
                // The conditional picks the field to assign, with bottom as the remaining case. A
                // side without a style stays an empty string.
                Border& b = borders.back();
                (n == QLatin1String("left")    ? b.Left
                 : n == QLatin1String("right") ? b.Right
                 : n == QLatin1String("top")   ? b.Top
                                               : b.Bottom) = attr(x, "style");
            } else if (section == QLatin1String("cellXfs") && n == QLatin1String("xf")) {
                XlsxFormat f;
                // An index beyond the fonts read so far throws and does not pass as a default
                // font.
                const Font& font = fonts.at(size_t(attr(x, "fontId").toInt()));
                f.FontName = font.Name;
                f.FontSize = font.Size;
                f.Bold = font.Bold;
                const Border& b = borders.at(size_t(attr(x, "borderId").toInt()));
                f.Top = b.Top;
                f.Bottom = b.Bottom;
                f.Left = b.Left;
                f.Right = b.Right;
                // The defaults of the format, kept when no alignment element follows or it leaves
                // one direction out.
                f.HAlign = QStringLiteral("general");
                f.VAlign = QStringLiteral("bottom");
                formats.push_back(f);
            } else if (section == QLatin1String("cellXfs") && n == QLatin1String("alignment")) {
                // The alignment is a child of xf, so the format it changes is the one added last.
                if (const QString h = attr(x, "horizontal"); !h.isEmpty())
                    formats.back().HAlign = h;
                if (const QString v = attr(x, "vertical"); !v.isEmpty())
                    formats.back().VAlign = v;
            }
        } else if (x.isEndElement()) {
            const auto n = x.name();
            if (n == QLatin1String("fonts") || n == QLatin1String("borders") ||
                n == QLatin1String("cellXfs") || n == QLatin1String("cellStyleXfs"))
                section.clear();
        }
    }
    return formats;
}

int rowOf(const QString& ref) {
    // Takes the digits at the end: "AB12" gives 12. A reference without digits gives 0, which is
    // no valid row.
    static const QRegularExpression digits(QStringLiteral("\\d+$"));
    return digits.match(ref).captured(0).toInt();
}

} // namespace

QByteArray UnzipEntry(const QString& zipPath, const QString& entry) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zipPath, entry});
    // Also false when the program could not be started. An entry that is not in the archive does
    // not throw: the output is simply empty, and the caller decides what that means.
    if (!unzip.waitForFinished(30000))
        throw std::runtime_error("unzip did not run (scripts/setup-deps.sh installs it)");
    return unzip.readAllStandardOutput();
}

double StoredColumnWidth(double characters) {
    // Ten characters make 70 + 5 = 75 pixels, stored as 2742 / 256 = 10.7109375. Below one
    // character the padding is scaled in: 0.5 gives 6 pixels. Both formulas meet at 12 pixels for
    // one character.
    const int pixels = characters < 1 ? int(characters * 12 + 0.5) : int(characters * 7 + 0.5) + 5;
    return std::floor(pixels / 7.0 * 256.0) / 256.0;
}

XlsxSheet::XlsxSheet(const QString& xlsxPath) {
    SheetXml = UnzipEntry(xlsxPath, QStringLiteral("xl/worksheets/sheet1.xml"));
    if (SheetXml.isEmpty())
        throw std::runtime_error("no first worksheet in " + xlsxPath.toStdString());
    // A workbook without text may have no such part; the list is then empty and no error is
    // raised.
    const QStringList strings = sharedStrings(UnzipEntry(xlsxPath, QStringLiteral("xl/sharedStrings.xml")));
    const std::vector<XlsxFormat> formats =
        cellFormats(UnzipEntry(xlsxPath, QStringLiteral("xl/styles.xml")));

    QXmlStreamReader wb(UnzipEntry(xlsxPath, QStringLiteral("xl/workbook.xml")));
    while (!wb.atEnd())
        if (wb.readNext() == QXmlStreamReader::StartElement && wb.name() == QLatin1String("sheet")) {
            Name = attr(wb, "name");
            break;
        }

    QXmlStreamReader x(SheetXml);
    // The cell being read. Its value and formula arrive as later child elements without a
    // reference of their own.
    QString ref;
    bool inRowBreaks = false;
    while (!x.atEnd()) {
        x.readNext();
        // Column breaks use the same brk element, so the flag limits the list to row breaks.
        if (x.isEndElement() && x.name() == QLatin1String("rowBreaks"))
            inRowBreaks = false;
        if (!x.isStartElement())
            continue;
        const auto n = x.name();
        if (n == QLatin1String("row") && attr(x, "customHeight") == QLatin1String("1")) {
            RowHeights[attr(x, "r").toInt()] = attr(x, "ht").toDouble();
        } else if (n == QLatin1String("col")) {
            // One element may cover a span: min 2 and max 4 set columns 2, 3 and 4.
            for (int c = attr(x, "min").toInt(); c <= attr(x, "max").toInt(); ++c)
                ColumnWidths[c] = attr(x, "width").toDouble();
        } else if (n == QLatin1String("c")) {
            ref = attr(x, "r");
            XlsxCell c;
            // No type: a number once a value follows, else an empty formatted cell.
            const QString type = attr(x, "t");
            c.Type = type.isEmpty() ? QStringLiteral("blank") : type;
            c.Format = formats.at(size_t(attr(x, "s").toInt())); // no "s": the default format 0
            m_cells[ref] = c;
        } else if (n == QLatin1String("v")) {
            XlsxCell& c = m_cells[ref];
            const QString v = x.readElementText();
            if (c.Type == QLatin1String("s")) {
                // The value is an index into the shared strings; one out of range gives an empty
                // text.
                c.Text = strings.value(v.toInt());
            } else if (c.Type == QLatin1String("blank") || c.Type == QLatin1String("n")) {
                // Turns "blank" into a number now that a value is known. Other types, such as
                // booleans, keep their type and get neither text nor number.
                c.Type = QStringLiteral("n");
                c.Number = v.toDouble();
            }
        } else if (n == QLatin1String("f")) {
            m_cells[ref].HasFormula = true;
        } else if (n == QLatin1String("mergeCell")) {
            Merges << attr(x, "ref");
        } else if (n == QLatin1String("rowBreaks")) {
            inRowBreaks = true;
        } else if (n == QLatin1String("brk") && inRowBreaks) {
            RowBreaks.push_back(attr(x, "id").toInt());
        } else if (n == QLatin1String("pageSetup")) {
            for (const QXmlStreamAttribute& a : x.attributes())
                PageSetup[a.name().toString()] = a.value().toString();
        } else if (n == QLatin1String("pageSetUpPr")) {
            FitToPage = attr(x, "fitToPage") == QLatin1String("1");
        }
    }
}

XlsxCell XlsxSheet::cell(const QString& ref) const {
    // Uses find, so asking for an absent cell adds nothing to the map and returns a default cell.
    const auto it = m_cells.find(ref);
    return it == m_cells.end() ? XlsxCell{} : it->second;
}

std::map<QString, XlsxCell> XlsxSheet::filledCellsOfRow(int row) const {
    // Sorted by reference as text, so "AA5" comes before "B5". Cells that have a format but no
    // value are left out.
    std::map<QString, XlsxCell> out;
    for (const auto& [ref, c] : m_cells)
        if (rowOf(ref) == row &&
            (c.Type == QLatin1String("n") || (c.Type == QLatin1String("s") && !c.Text.isEmpty())))
            out[ref] = c;
    return out;
}

#pragma once
// Reads a workbook written by the program back from the XML inside the .xlsx (taken out with `unzip -p`):
// the first sheet's cells with their resolved texts and formats, merges, widths, heights, page breaks and
// page set-up. Only what the export tests look at.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

struct XlsxFormat {
    QString FontName;
    double FontSize = 0;
    bool Bold = false;
    QString HAlign;                   // "general", "left", "center"
    QString VAlign;                   // "bottom", "center", …
    QString Top, Bottom, Left, Right; // border styles, "" for none
    bool allBorders(const QString& style = QStringLiteral("thin")) const {
        return Top == style && Bottom == style && Left == style && Right == style;
    }
};

struct XlsxCell {
    QString Type; // "s" text, "n" number, "blank", "" when the cell is not in the file
    QString Text; // the text of a text cell
    double Number = 0;
    bool HasFormula = false;
    XlsxFormat Format;
};

class XlsxSheet {
public:
    // Reads the first worksheet; throws std::runtime_error when the file cannot be read.
    explicit XlsxSheet(const QString& xlsxPath);

    QString Name;
    QByteArray SheetXml;
    QStringList Merges;                   // "A1:K1"
    std::map<int, double> RowHeights;     // 1-based row -> points (custom heights only)
    std::map<int, double> ColumnWidths;   // 1-based column -> width as stored in the file
    std::vector<int> RowBreaks;           // the brk ids: the last row (1-based) before each break
    std::map<QString, QString> PageSetup; // attributes of <pageSetup>
    bool FitToPage = false;               // <pageSetUpPr fitToPage="1"/>

    XlsxCell cell(const QString& ref) const;
    // The cells of a row that hold something (text or number), by reference.
    std::map<QString, XlsxCell> filledCellsOfRow(int row) const;
    bool merged(const QString& range) const { return Merges.contains(range); }

private:
    std::map<QString, XlsxCell> m_cells;
};

// One entry of a zip file (`unzip -p`); empty when it is missing.
QByteArray UnzipEntry(const QString& zipPath, const QString& entry);
// The width a spreadsheet application stores in the file for a column width in characters, for the
// default font's 7-pixel digits (what the application's own "ColumnWidth" property gives).
double StoredColumnWidth(double characters);

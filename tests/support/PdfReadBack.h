#pragma once
// Reads a PDF back with poppler's tools (pdftotext, pdfinfo, pdffonts), as a person would check a printed
// form: its pages, its text and where each word stands.
#include <QString>
#include <QStringList>
#include <vector>

// Empty when the tools are there, else why a test cannot read PDF files (for GTEST_SKIP).
QString PdfToolsMissing();

int PdfPageCount(const QString& path);
// The "Key: value" lines of pdfinfo, such as "Title".
QString PdfInfoField(const QString& path, const QString& key);
// The text of each page in reading order, one entry per page.
QStringList PdfPageTexts(const QString& path);
// pdffonts' table, one font a line (after its two heading lines).
QStringList PdfFonts(const QString& path);

struct PdfWord {
    int Page = 0; // from 1
    QString Text;
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0; // points from the page's top left corner
};
struct PdfPageBox {
    double Width = 0, Height = 0; // points
};
struct PdfWords {
    std::vector<PdfPageBox> Pages;
    std::vector<PdfWord> Words;
    // The words of one page, in reading order, joined by blanks.
    QString pageText(int page) const;
    // The first word with this text on the page (0: any page), nullptr when there is none.
    const PdfWord* find(const QString& text, int page = 0) const;
};
PdfWords PdfWordBoxes(const QString& path);

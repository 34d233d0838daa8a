#pragma once
// Paper forms of the document views: a waybill (purchase, sale, return, production), a write-off document, or
// a one-line payment or salary statement, drawn on any paged device (a printer, a PDF file). The form is
// read back from what the view shows, its header label texts and its grid cells, never from the database.
// Positions are in device pixels: offsets scale with the device's pixels per inch (sx, sy), margins and
// column shares with the printable page.
#include "history/DocViewData.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

class QPageLayout;
class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

namespace docprint {

// What the view shows: its label texts (caption and value in one text) and its grid's data rows.
struct TPrintSource {
    TDocViewKind Kind = TDocViewKind::Purchase;
    std::array<QString, kDocLabelCount> Labels;
    std::vector<QStringList> Rows; // the grid below its caption row, cell texts as shown

    const QString& label(TDocLabel l) const { return Labels[size_t(l)]; }
};
// The same texts as a view built from this content shows them.
TPrintSource PrintSourceOf(const TDocViewContent& content);

// The text after the first ":", trimmed; the whole trimmed text when there is none.
QString AfterColon(const QString& text);
// The document number of a number label: its kind's title prefix removed (first occurrence, letter case as
// written), then the older-record prefix ("Накладная закупа № ЗК-…" → "ЗК-…", "Старая запись закупа №
// LEGACY-8" → "LEGACY-8").
QString DocNumberOf(TDocViewKind kind, const QString& numberLabel);
// The print job's title: "Накладная закупа " + number and the like.
QString PrintJobTitle(const TPrintSource& source);

// The printable page in device pixels and the device's pixels per inch (96 when it reports less than 1).
struct TPageMetrics {
    int PW = 0, PH = 0;
    int Dpx = 96, Dpy = 96;

    static TPageMetrics Of(const QPaintDevice& device);
    // n design pixels (1/96 inch) in device pixels, rounded half away from zero.
    int sx(int n) const;
    int sy(int n) const;
};

// Rows on each page of a paged form, in order: a page holds at most rowsPerPage rows; the last page also
// carries the footer and holds at most rowsWithFooter (0 .. rowsPerPage). When the rest does not fit with the
// footer, the page before keeps one row back, so the footer goes with at least one row whenever a row fits
// beside it. No document has fewer than one page; every row is on exactly one page.
std::vector<int> PageRowCounts(int rows, int rowsPerPage, int rowsWithFooter);

// Draws the whole form on the device the painter is active on, starting a new page for every page after the
// first; returns the number of pages drawn. AppError when the painter is not active.
int DrawDocForm(QPainter& painter, QPagedPaintDevice& device, const TPrintSource& source);

// The form as a PDF file with the given page and resolution (dots per inch), titled like the print job.
// AppError when the file cannot be written. Returns the number of pages.
int WriteDocFormPdf(const TPrintSource& source, const QString& path, const QPageLayout& layout,
                    int resolution = 1200);

} // namespace docprint

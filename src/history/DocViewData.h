#pragma once
// What the read-only document views show, read without any window: the header label texts and the grid
// lines of one posted document or one older record. The seven views differ only by the rows of the kind
// table below; export and printing read the same label texts and cells back.
#include "documents/WriteOffPosting.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace db {
class Connection;
}

enum class TDocViewKind { Purchase, Sale, Return, Production, Salary, Payment, WriteOff };

// The header labels a view may show. Each label holds its caption and its value in one text
// ("Дата: 2025-03-14"); the number label holds the whole title ("Накладная закупа № ЗК-20250314-001").
enum class TDocLabel { DocNo, DocDate, Supplier, Receiver, Customer, PayType, Mode, Employee, Type, Total };
constexpr int kDocLabelCount = int(TDocLabel::Total) + 1;

struct TDocViewKindInfo {
    TDocViewKind Kind;
    QString ClassName;            // "TFmPurchaseDocView"
    QString Caption;              // window caption
    QString GridTitle;            // "Состав закупа"
    QStringList Columns;          // grid column captions
    std::vector<TDocLabel> Labels; // the labels the view shows, top to bottom, left to right
    bool Editable = true;          // production documents are never corrected
    // Information message when "Редактировать" is pressed on an older record; empty: the press does nothing.
    QString LegacyEditRefusal;
};
const TDocViewKindInfo& DocViewKindInfo(TDocViewKind kind);

struct TDocViewContent {
    TDocViewKind Kind = TDocViewKind::Purchase;
    qint64 DocID = 0;    // the shown document; 0 while an older record is shown
    qint64 LegacyID = 0; // the shown older record; 0 while a document is shown
    // Write-off view: which table the document or the older record is in.
    TWriteOffKind WriteOffKind = TWriteOffKind::Ingredient;
    std::array<QString, kDocLabelCount> Labels; // empty for the labels the kind does not show
    std::vector<QStringList> Lines;             // one cell text per column, numbers in "0.##"

    const QString& label(TDocLabel l) const { return Labels[size_t(l)]; }
    bool isLegacy() const { return DocID <= 0 && LegacyID > 0; }
};

// The document of the kind. AppError with the kind's "not found" text when it is missing; the write-off
// view instead gets empty labels and no lines.
TDocViewContent LoadDocViewDocument(db::Connection& conn, TDocViewKind kind, qint64 docId);
// An older record made before document tables existed ("LEGACY-" + its ID): Purchases, Sales,
// ProductionBatches, Salaries and CustomerPayments rows; for the write-off view a WriteOffs or a
// ProductWriteOffs row (writeOffKind). AppError when it is missing (the write-off view: empty) or when the
// kind has no older records (returns).
TDocViewContent LoadDocViewLegacy(db::Connection& conn, TDocViewKind kind, qint64 legacyId,
                                  TWriteOffKind writeOffKind = TWriteOffKind::Ingredient);

// The grid as the view shows it: row 0 the column captions, then the lines; a document without lines
// leaves one empty data row.
std::vector<QStringList> DocViewGridCells(const TDocViewContent& content);

// "yyyy-mm-dd…" as "dd.mm.yyyy" when characters 1-4, 6-7 and 9-10 are numbers, else the trimmed text.
QString DateToDisplay(const QString& text);

// Column widths of the purchase and sale views for a grid client width: W = client width - 6 (not below 0);
// № max(40, 6% of W), name max(420, 56%), quantity max(110, 13%), price max(120, 12%), sum what the four
// leave of W but at least 120. Percentages round to the nearest integer, halves to even. When the floors
// make the columns wider than W, the name column gives the excess back, down to 420; below that the
// columns overrun the grid.
std::vector<int> WideDocViewColumnWidths(int gridClientWidth);

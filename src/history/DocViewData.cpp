/*
 * Turns one stored record, found by kind and id, into the label texts and grid cells that a
 * document view shows. Each kind is described by a TDocSource table of SQL texts and small row
 * readers. The two public loaders pick a table, put the kind and id into the content and hand both
 * to load, which runs the header query, fills the labels, then adds the lines. Newer documents and
 * older one-movement records share that path and differ in their tables. DocViewGridCells then
 * fits the lines to the kind's columns, and the remaining functions format dates and compute
 * column widths.
 */
#include "history/DocViewData.h"

#include "access/uActionLog.h"
#include "common/AppError.h"
#include "data/Sqlite.h"
#include "documents/DocShared.h"

#include <algorithm>
#include <functional>

namespace {

using L = TDocLabel;

// The column name must be one the statement returns, including aliases: for an older purchase
// "IngredientName" exists only because the query names its coalesce(i.Name, '') that way. Renaming
// an alias in the SQL therefore means changing the readers beside it too.
QString num(const db::Statement& st, const char* column) {
    return DisplayNumber(st.getDouble(QString::fromLatin1(column)));
}
QString text(const db::Statement& st, const char* column) {
    return st.getText(QString::fromLatin1(column));
}
// Line numbers as stored; an older row without one shows nothing.
QString lineNo(const db::Statement& st) {
    return st.isNull(QStringLiteral("LineNo")) ? QString() : QString::number(st.getInt(QStringLiteral("LineNo")));
}
// Multiplies the stored values first and formats once, so the shown sum is not built from factors
// already shortened for display.
QString product(const db::Statement& st, const char* a, const char* b) {
    return DisplayNumber(st.getDouble(QString::fromLatin1(a)) * st.getDouble(QString::fromLatin1(b)));
}

// One way of reading a record into a view: its header statement (":id"), the labels it fills, and either a
// lines statement (":id") with the cells of one line, or, for a record of one line, the cells of that line
// read from the header row itself.
struct TDocSource {
    // Must select every column that Labels reads, and for a record of one line also those that
    // Line reads, since both then work on the same row.
    QString HeaderSql;
    QString NotFound; // empty: a missing record leaves the view empty (write-offs)
    // May set more than labels: the write-off reader also decides WriteOffKind, which load needs
    // before it can build the lines query.
    std::function<void(const db::Statement&, TDocViewContent&)> Labels;
    // Empty means a record of one line; load then calls Line on the header row and runs no second
    // query.
    QString LinesSql;
    // Cells must come in the order of the kind's Columns in DocViewKindInfo. DocViewGridCells
    // matches them by position, cutting extra cells and padding missing ones.
    std::function<QStringList(const db::Statement&)> Line;
};

// The unit has no column of its own in the grids, so it travels inside the name cell. Trimming
// makes a unit of blanks count as empty.
QString itemWithUnit(const db::Statement& st, const char* name, const char* unit) {
    return NameWithUnit(text(st, name), text(st, unit).trimmed());
}

// The enum value is the index into Labels, with no range check, so a new label needs room in that
// array. A label that is not set keeps its initial text.
void setLabel(TDocViewContent& c, TDocLabel l, const QString& s) {
    c.Labels[size_t(l)] = s;
}

// Reads the ID column, so a header query used with it has to select ID. A row with ID 8 gives
// "LEGACY-8".
QString legacyNo(const db::Statement& st) {
    return QStringLiteral("LEGACY-") + QString::number(st.getInt(QStringLiteral("ID")));
}

// Number, name, quantity, price, sum: the five-column layout shared by sales, returns and
// production. The price column is a parameter because production stores UnitCost where the other
// two store SalePrice.
QStringList saleLikeLine(const db::Statement& st, const char* price) {
    return {lineNo(st), text(st, "ProductNameSnapshot"), num(st, "Qty"), num(st, price), num(st, "LineTotal")};
}

// ---- The documents ----

const TDocSource kPurchaseDoc{
    QStringLiteral("select DocNo, DocDate, coalesce(SupplierName, '') as SupplierName, coalesce(ReceiverName, '') "
                   "as ReceiverName, TotalAmount from PurchaseDocs where ID = :id"),
    QStringLiteral("Документ закупа не найден."),
    [](const db::Statement& st, TDocViewContent& c) {
        // The export gets the bare number back by removing the kind's NumberPrefixes from this
        // text. If the caption changes here and not there, it ends up in the proposed file name
        // and the CSV title.
        setLabel(c, L::DocNo, QStringLiteral("Накладная закупа № ") + text(st, "DocNo"));
        // Captions end at their first colon because AfterColon cuts there when the export reads
        // the value back. Colons later in the value survive: "Дата: 2025-01-10 14:30" gives
        // "2025-01-10 14:30".
        setLabel(c, L::DocDate, QStringLiteral("Дата: ") + text(st, "DocDate"));
        setLabel(c, L::Supplier, QStringLiteral("Поставщик: ") + text(st, "SupplierName"));
        setLabel(c, L::Receiver, QStringLiteral("Получатель: ") + text(st, "ReceiverName"));
        setLabel(c, L::Total, QStringLiteral("Итого: ") + num(st, "TotalAmount"));
    },
    QStringLiteral("select LineNo, IngredientNameSnapshot, Qty, UnitSnapshot, PricePerUnit, LineTotal from "
                   "PurchaseDocItems where PurchaseDocID = :id order by LineNo"),
    [](const db::Statement& st) {
        return QStringList{lineNo(st), itemWithUnit(st, "IngredientNameSnapshot", "UnitSnapshot"), num(st, "Qty"),
                           num(st, "PricePerUnit"), num(st, "LineTotal")};
    }};

// Customer and product names come from the sale's own rows, without a join to the customer or
// product tables, so a rename there does not change what this query returns.
const TDocSource kSaleDoc{
    QStringLiteral("select DocNo, DocDate, coalesce(CustomerNameSnapshot, '') as CustomerNameSnapshot, PayType, "
                   "TotalAmount from SaleDocs where ID = :id"),
    QStringLiteral("Документ продажи не найден."),
    [](const db::Statement& st, TDocViewContent& c) {
        setLabel(c, L::DocNo, QStringLiteral("Накладная продажи № ") + text(st, "DocNo"));
        setLabel(c, L::DocDate, QStringLiteral("Дата: ") + text(st, "DocDate"));
        setLabel(c, L::Customer, QStringLiteral("Покупатель: ") + text(st, "CustomerNameSnapshot"));
        setLabel(c, L::PayType, QStringLiteral("Оплата: ") + PayTypeDisplayName(text(st, "PayType")));
        setLabel(c, L::Total, QStringLiteral("Итого: ") + num(st, "TotalAmount"));
    },
    QStringLiteral("select LineNo, ProductNameSnapshot, Qty, SalePrice, LineTotal from SaleDocItems where "
                   "SaleDocID = :id order by LineNo"),
    [](const db::Statement& st) { return saleLikeLine(st, "SalePrice"); }};

const TDocSource kReturnDoc{
    QStringLiteral("select DocNo, DocDate, coalesce(CustomerNameSnapshot, '') as CustomerNameSnapshot, ReturnMode, "
                   "TotalAmount from ReturnDocs where ID = :id"),
    QStringLiteral("Документ возврата не найден."),
    [](const db::Statement& st, TDocViewContent& c) {
        // Only "writeoff", in either letter case, counts as a write-off. Any other stored mode,
        // including an empty one, is shown as a return to stock.
        const bool writeOff = text(st, "ReturnMode").compare(QLatin1String("writeoff"), Qt::CaseInsensitive) == 0;
        setLabel(c, L::DocNo, QStringLiteral("Накладная возврата № ") + text(st, "DocNo"));
        setLabel(c, L::DocDate, QStringLiteral("Дата: ") + text(st, "DocDate"));
        setLabel(c, L::Customer, QStringLiteral("Покупатель: ") + text(st, "CustomerNameSnapshot"));
        setLabel(c, L::Mode, writeOff ? QStringLiteral("Режим: Списание") : QStringLiteral("Режим: На склад"));
        setLabel(c, L::Total, QStringLiteral("Итого: ") + num(st, "TotalAmount"));
    },
    QStringLiteral("select LineNo, ProductNameSnapshot, Qty, SalePrice, LineTotal from ReturnDocItems where "
                   "ReturnDocID = :id order by LineNo"),
    [](const db::Statement& st) { return saleLikeLine(st, "SalePrice"); }};

const TDocSource kProductionDoc{
    QStringLiteral("select DocNo, DocDate, TotalAmount from ProductionDocs where ID = :id"),
    QStringLiteral("Документ производства не найден."),
    [](const db::Statement& st, TDocViewContent& c) {
        setLabel(c, L::DocNo, QStringLiteral("Накладная производства № ") + text(st, "DocNo"));
        setLabel(c, L::DocDate, QStringLiteral("Дата: ") + text(st, "DocDate"));
        setLabel(c, L::Total, QStringLiteral("Итого: ") + num(st, "TotalAmount"));
    },
    QStringLiteral("select LineNo, ProductNameSnapshot, Qty, UnitCost, LineTotal from ProductionDocItems where "
                   "ProductionDocID = :id order by LineNo"),
    [](const db::Statement& st) { return saleLikeLine(st, "UnitCost"); }};

// A salary document is its own single line: the header row supplies the labels and then the one
// grid row, so the total and the line show the same Amount.
const TDocSource kSalaryDoc{
    QStringLiteral("select DocNo, DocDate, coalesce(EmployeeNameSnapshot, '') as EmployeeNameSnapshot, Amount from "
                   "SalaryDocs where ID = :id"),
    QStringLiteral("Документ зарплаты не найден."),
    [](const db::Statement& st, TDocViewContent& c) {
        // The salary view has no date label, so the date is part of the number label, as in "№
        // ЗП-20250110-002 от 10.01.2025". It also stays in the number the export extracts.
        setLabel(c, L::DocNo, QStringLiteral("Ведомость выплаты зарплаты № ") + text(st, "DocNo") +
                                  QStringLiteral(" от ") + DateToDisplay(text(st, "DocDate")));
        setLabel(c, L::Employee, QStringLiteral("Сотрудник: ") + text(st, "EmployeeNameSnapshot"));
        setLabel(c, L::Total, QStringLiteral("Итого: ") + num(st, "Amount"));
    },
    QString(),
    [](const db::Statement& st) {
        return QStringList{QStringLiteral("1"), text(st, "EmployeeNameSnapshot"), num(st, "Amount")};
    }};

const TDocSource kPaymentDoc{
    QStringLiteral("select DocNo, DocDate, coalesce(CustomerNameSnapshot, '') as CustomerNameSnapshot, Amount from "
                   "PaymentDocs where ID = :id"),
    QStringLiteral("Документ оплаты не найден."),
    [](const db::Statement& st, TDocViewContent& c) {
        setLabel(c, L::DocNo, QStringLiteral("Документ оплаты № ") + text(st, "DocNo"));
        setLabel(c, L::Customer, QStringLiteral("Клиент: ") + text(st, "CustomerNameSnapshot"));
        setLabel(c, L::Total, QStringLiteral("Итого: ") + num(st, "Amount"));
    },
    QString(),
    [](const db::Statement& st) {
        // The line number is a fixed "1" because the record has no lines table to take one from.
        return QStringList{QStringLiteral("1"), text(st, "CustomerNameSnapshot"), num(st, "Amount")};
    }};

// The header names the kind, and the lines are read from that kind's table (%1 name snapshot, %2 quantity,
// %3 table, from the write-off kind table). A missing document leaves the view empty.
const TDocSource kWriteOffDoc{
    QStringLiteral("select DocNo, DocDate, WriteOffKind from WriteOffDocs where ID = :id"),
    QString(),
    [](const db::Statement& st, TDocViewContent& c) {
        // Anything other than "ingredient", compared without regard to case, is treated as a
        // product write-off, so an unknown kind reads its lines from the product table.
        const bool ingredient =
            text(st, "WriteOffKind").compare(QLatin1String("ingredient"), Qt::CaseInsensitive) == 0;
        // Has to be set while the labels are filled: load looks at it right afterwards to choose
        // the lines table and its columns.
        c.WriteOffKind = ingredient ? TWriteOffKind::Ingredient : TWriteOffKind::Product;
        setLabel(c, L::DocNo, QStringLiteral("Документ списания № ") + text(st, "DocNo"));
        setLabel(c, L::DocDate, QStringLiteral("Дата: ") + text(st, "DocDate"));
        setLabel(c, L::Type, ingredient ? QStringLiteral("Тип: Продукты") : QStringLiteral("Тип: Изделия"));
    },
    QStringLiteral("select LineNo, %1 as ItemName, UnitSnapshot, %2 as Qty from %3 where WriteOffDocID = :id "
                   "order by LineNo"),
    [](const db::Statement& st) {
        return QStringList{lineNo(st), itemWithUnit(st, "ItemName", "UnitSnapshot"), num(st, "Qty")};
    }};

// ---- Older records: one movement row each, shown as a document of one line ----

const TDocSource kPurchaseLegacy{
    QStringLiteral("select pu.ID, pu.Dt, pu.Volume, pu.PricePerUnit, pu.Cost, coalesce(i.Name, '') as "
                   "IngredientName, coalesce(i.BaseUnit, '') as BaseUnit from Purchases pu left join Ingredients i "
                   "on i.ID = pu.IngredientID where pu.ID = :id"),
    QStringLiteral("Старая запись закупа не найдена."),
    [](const db::Statement& st, TDocViewContent& c) {
        // The number label reads "Старая запись закупа № LEGACY-8" for ID 8, so an older record
        // can be told from a numbered document by its label alone.
        setLabel(c, L::DocNo, QStringLiteral("Старая запись закупа № ") + legacyNo(st));
        setLabel(c, L::DocDate, QStringLiteral("Дата: ") + text(st, "Dt"));
        // The query for older purchases reads no supplier or receiver, yet the purchase view lists
        // both labels. They are set to the bare caption, which the export reads as an empty value.
        setLabel(c, L::Supplier, QStringLiteral("Поставщик: "));
        setLabel(c, L::Receiver, QStringLiteral("Получатель: "));
        setLabel(c, L::Total, QStringLiteral("Итого: ") + num(st, "Cost"));
    },
    QString(),
    [](const db::Statement& st) {
        return QStringList{QStringLiteral("1"), itemWithUnit(st, "IngredientName", "BaseUnit"), num(st, "Volume"),
                           num(st, "PricePerUnit"), num(st, "Cost")};
    }};

// The left joins keep the sale readable when its product or customer row no longer exists: the
// name becomes an empty string. With inner joins such a sale would be reported as not found.
const TDocSource kSaleLegacy{
    QStringLiteral("select s.ID, s.Dt, s.Qty, s.SalePrice, s.PayType, coalesce(p.Name, '') as ProductName, "
                   "coalesce(c.Name, '') as CustomerName from Sales s left join Products p on p.ID = s.ProductID "
                   "left join Customers c on c.ID = s.CustomerID where s.ID = :id"),
    QStringLiteral("Старая запись продажи не найдена."),
    [](const db::Statement& st, TDocViewContent& c) {
        setLabel(c, L::DocNo, QStringLiteral("Старая запись продажи № ") + legacyNo(st));
        setLabel(c, L::DocDate, QStringLiteral("Дата: ") + text(st, "Dt"));
        setLabel(c, L::Customer, QStringLiteral("Покупатель: ") + text(st, "CustomerName"));
        setLabel(c, L::PayType, QStringLiteral("Оплата: ") + PayTypeDisplayName(text(st, "PayType")));
        // The query reads no stored total, so it is computed as quantity times price, by the same
        // call as the line's sum. The two texts therefore agree: 3 pieces at 50 give 150 in both.
        setLabel(c, L::Total, QStringLiteral("Итого: ") + product(st, "Qty", "SalePrice"));
    },
    QString(),
    [](const db::Statement& st) {
        return QStringList{QStringLiteral("1"), text(st, "ProductName"), num(st, "Qty"), num(st, "SalePrice"),
                           product(st, "Qty", "SalePrice")};
    }};

const TDocSource kProductionLegacy{
    QStringLiteral("select pb.ID, pb.Dt, pb.Qty, pb.UnitCost, coalesce(p.Name, '') as ProductName from "
                   "ProductionBatches pb left join Products p on p.ID = pb.ProductID where pb.ID = :id"),
    QStringLiteral("Старая запись производства не найдена."),
    [](const db::Statement& st, TDocViewContent& c) {
        setLabel(c, L::DocNo, QStringLiteral("Старая запись производства № ") + legacyNo(st));
        setLabel(c, L::DocDate, QStringLiteral("Дата: ") + text(st, "Dt"));
        setLabel(c, L::Total, QStringLiteral("Итого: ") + product(st, "Qty", "UnitCost"));
    },
    QString(),
    [](const db::Statement& st) {
        return QStringList{QStringLiteral("1"), text(st, "ProductName"), num(st, "Qty"), num(st, "UnitCost"),
                           product(st, "Qty", "UnitCost")};
    }};

const TDocSource kSalaryLegacy{
    QStringLiteral("select sa.ID, sa.Dt, sa.Amount, coalesce(e.FullName, '') as EmployeeName from Salaries sa "
                   "left join Employees e on e.ID = sa.EmployeeID where sa.ID = :id"),
    QStringLiteral("Старая выплата зарплаты не найдена."),
    [](const db::Statement& st, TDocViewContent& c) {
        // DateToDisplay drops a time of day, so a Dt of "2024-03-05 10:15:00" appears here as
        // 05.03.2024. The purchase, sale and production labels of older records show Dt as stored.
        setLabel(c, L::DocNo, QStringLiteral("Старая выплата зарплаты № ") + legacyNo(st) + QStringLiteral(" от ") +
                                  DateToDisplay(text(st, "Dt")));
        setLabel(c, L::Employee, QStringLiteral("Сотрудник: ") + text(st, "EmployeeName"));
        setLabel(c, L::Total, QStringLiteral("Итого: ") + num(st, "Amount"));
    },
    QString(),
    [](const db::Statement& st) {
        return QStringList{QStringLiteral("1"), text(st, "EmployeeName"), num(st, "Amount")};
    }};

const TDocSource kPaymentLegacy{
    QStringLiteral("select cp.ID, cp.Dt, cp.Amount, coalesce(c.Name, '') as CustomerName from CustomerPayments cp "
                   "left join Customers c on c.ID = cp.CustomerID where cp.ID = :id"),
    QStringLiteral("Старый платеж не найден."),
    [](const db::Statement& st, TDocViewContent& c) {
        setLabel(c, L::DocNo, QStringLiteral("Старый платеж № ") + legacyNo(st));
        setLabel(c, L::Customer, QStringLiteral("Клиент: ") + text(st, "CustomerName"));
        setLabel(c, L::Total, QStringLiteral("Итого: ") + num(st, "Amount"));
    },
    QString(),
    [](const db::Statement& st) {
        return QStringList{QStringLiteral("1"), text(st, "CustomerName"), num(st, "Amount")};
    }};

// Both older write-off queries must provide the aliases ItemName and UnitName. The quantity column
// differs between their tables and is passed in.
QStringList legacyWriteOffLine(const db::Statement& st, const char* qty) {
    return {QStringLiteral("1"), itemWithUnit(st, "ItemName", "UnitName"), num(st, qty)};
}

// The name saved with the write-off wins, then the ingredient's current name, then an empty
// string. coalesce skips only null, so a saved empty name is kept and does not fall through to the
// current one.
const TDocSource kIngredientWriteOffLegacy{
    QStringLiteral("select w.ID, w.Dt, w.QtyBase, coalesce(w.IngredientNameSnapshot, i.Name, '') as ItemName, "
                   "coalesce(w.UnitSnapshot, i.BaseUnit, '') as UnitName from WriteOffs w left join Ingredients i "
                   "on i.ID = w.IngredientID where w.ID = :id"),
    QString(),
    [](const db::Statement& st, TDocViewContent& c) {
        // Ingredient and product write-offs live in separate tables, so their IDs can coincide.
        // The extra letters keep them apart: ID 8 is LEGACY-WI-8 here and LEGACY-WP-8 in the
        // product table.
        setLabel(c, L::DocNo, QStringLiteral("Документ списания № LEGACY-WI-") +
                                  QString::number(st.getInt(QStringLiteral("ID"))));
        setLabel(c, L::DocDate, QStringLiteral("Дата: ") + text(st, "Dt"));
        setLabel(c, L::Type, QStringLiteral("Тип: Продукты"));
    },
    QString(),
    [](const db::Statement& st) { return legacyWriteOffLine(st, "QtyBase"); }};

const TDocSource kProductWriteOffLegacy{
    QStringLiteral("select w.ID, w.Dt, w.Qty, coalesce(w.ProductNameSnapshot, p.Name, '') as ItemName, "
                   "coalesce(w.UnitSnapshot, p.BaseUnit, '') as UnitName from ProductWriteOffs w left join Products "
                   "p on p.ID = w.ProductID where w.ID = :id"),
    QString(),
    [](const db::Statement& st, TDocViewContent& c) {
        setLabel(c, L::DocNo, QStringLiteral("Документ списания № LEGACY-WP-") +
                                  QString::number(st.getInt(QStringLiteral("ID"))));
        setLabel(c, L::DocDate, QStringLiteral("Дата: ") + text(st, "Dt"));
        setLabel(c, L::Type, QStringLiteral("Тип: Изделия"));
    },
    QString(),
    [](const db::Statement& st) { return legacyWriteOffLine(st, "Qty"); }};

// The switch has no default, which lets a compiler warn when a new kind is left out. Until it is
// added, such a kind would get the write-off source from the last return.
const TDocSource& documentSource(TDocViewKind kind) {
    switch (kind) {
    case TDocViewKind::Purchase:
        return kPurchaseDoc;
    case TDocViewKind::Sale:
        return kSaleDoc;
    case TDocViewKind::Return:
        return kReturnDoc;
    case TDocViewKind::Production:
        return kProductionDoc;
    case TDocViewKind::Salary:
        return kSalaryDoc;
    case TDocViewKind::Payment:
        return kPaymentDoc;
    case TDocViewKind::WriteOff:
        break;
    }
    return kWriteOffDoc;
}

// Returns a pointer because return documents have no older form; the caller must handle null.
// writeOffKind matters for write-offs alone, where it chooses between two tables that the id
// cannot tell apart.
const TDocSource* legacySource(TDocViewKind kind, TWriteOffKind writeOffKind) {
    switch (kind) {
    case TDocViewKind::Purchase:
        return &kPurchaseLegacy;
    case TDocViewKind::Sale:
        return &kSaleLegacy;
    case TDocViewKind::Production:
        return &kProductionLegacy;
    case TDocViewKind::Salary:
        return &kSalaryLegacy;
    case TDocViewKind::Payment:
        return &kPaymentLegacy;
    case TDocViewKind::WriteOff:
        return writeOffKind == TWriteOffKind::Ingredient ? &kIngredientWriteOffLegacy : &kProductWriteOffLegacy;
    case TDocViewKind::Return:
        break;
    }
    return nullptr;
}

// Takes the content by value, already carrying its kind and id, and returns it filled. The order
// is fixed: header row, labels, lines.
TDocViewContent load(db::Connection& conn, const TDocSource& src, TDocViewContent c, qint64 id) {
    db::Statement header(conn, src.HeaderSql);
    header.bindInt(":id", id);
    if (!header.next()) {
        // A missing write-off comes back with its kind and id set but without labels or lines,
        // while the other kinds raise AppError. Callers cannot rely on an exception to detect a
        // missing write-off.
        if (src.NotFound.isEmpty())
            return c;
        throw AppError(src.NotFound);
    }
    src.Labels(header, c);
    if (src.LinesSql.isEmpty()) {
        // The header statement still stands on its row here, so Line can read the same columns the
        // labels used. Calling next() again before this would lose them.
        c.Lines.push_back(src.Line(header));
        return c;
    }
    QString sql = src.LinesSql;
    // SQL parameters can stand for values but not for table or column names, so these are put into
    // the text. They come from the fixed kind table, while the id is still bound. Older write-offs
    // never reach this point, having no lines query.
    if (c.Kind == TDocViewKind::WriteOff) {
        const TWriteOffKindInfo& info = WriteOffKindInfo(c.WriteOffKind);
        sql = sql.arg(info.SnapshotColumn, info.QtyColumn, info.LineTable);
    }
    db::Statement lines(conn, sql);
    lines.bindInt(":id", id);
    // A document without item rows simply leaves Lines empty; DocViewGridCells supplies the blank
    // row for it.
    while (lines.next())
        c.Lines.push_back(src.Line(lines));
    return c;
}

// n / d rounded to the nearest integer, halves to even (n, d >= 0).
int roundHalfEven(qint64 n, qint64 d) {
    // For 52.5 (5250 / 100) q is 52 and even, so the tie stays at 52; for 55.5 (5550 / 100) q is
    // 55 and odd, so it becomes 56.
    const qint64 q = n / d, r = n % d;
    if (2 * r > d || (2 * r == d && q % 2 != 0))
        return int(q + 1);
    return int(q);
}

} // namespace

const TDocViewKindInfo& DocViewKindInfo(TDocViewKind kind) {
    // Rows must stand in the order of the enum values, because the lookup below uses the kind as
    // an index and does not compare the kind stored in the row. The table is built on the first
    // call and lives until the program ends, so returned references stay valid.
    static const TDocViewKindInfo kinds[] = {
        {TDocViewKind::Purchase,
         QStringLiteral("TFmPurchaseDocView"),
         QStringLiteral("Документ закупа"),
         QStringLiteral("Состав закупа"),
         {QStringLiteral("№"), QStringLiteral("Наименование продукта"), QStringLiteral("Количество"),
          QStringLiteral("Цена за 1 ед."), QStringLiteral("Сумма")},
         {L::DocNo, L::DocDate, L::Supplier, L::Receiver, L::Total},
         true,
         QStringLiteral("Редактирование доступно только для новых документов закупа.")},
        {TDocViewKind::Sale,
         QStringLiteral("TFmSaleDocView"),
         QStringLiteral("Документ продажи"),
         QStringLiteral("Состав продажи"),
         {QStringLiteral("№"), QStringLiteral("Наименование изделия"), QStringLiteral("Количество"),
          QStringLiteral("Цена за 1 ед."), QStringLiteral("Сумма")},
         {L::DocNo, L::DocDate, L::Customer, L::PayType, L::Total},
         true,
         QStringLiteral("Редактирование доступно только для новых документов продажи.")},
        {TDocViewKind::Return,
         QStringLiteral("TFmReturnDocView"),
         QStringLiteral("Документ возврата"),
         QStringLiteral("Состав возврата"),
         {QStringLiteral("№"), QStringLiteral("Изделие"), QStringLiteral("Количество"),
          QStringLiteral("Цена за 1 ед."), QStringLiteral("Сумма")},
         {L::DocNo, L::DocDate, L::Customer, L::Mode, L::Total},
         true,
         QString()},
        {TDocViewKind::Production,
         QStringLiteral("TFmProductionDocView"),
         QStringLiteral("Документ производства"),
         QStringLiteral("Состав производства"),
         {QStringLiteral("№"), QStringLiteral("Изделие"), QStringLiteral("Количество"),
          QStringLiteral("Себестоимость ед."), QStringLiteral("Сумма")},
         {L::DocNo, L::DocDate, L::Total},
         false,
         QString()},
        {TDocViewKind::Salary,
         QStringLiteral("TFmSalaryDocView"),
         QStringLiteral("Документ зарплаты"),
         QStringLiteral("Состав выплаты"),
         {QStringLiteral("№"), QStringLiteral("Сотрудник"), QStringLiteral("Сумма")},
         {L::DocNo, L::Employee, L::Total},
         true,
         QStringLiteral("Редактирование доступно только для новых документов зарплаты.")},
        {TDocViewKind::Payment,
         QStringLiteral("TFmPaymentDocView"),
         QStringLiteral("Документ оплаты"),
         QStringLiteral("Состав платежа"),
         {QStringLiteral("№"), QStringLiteral("Клиент"), QStringLiteral("Сумма")},
         {L::DocNo, L::Customer, L::Total},
         true,
         QStringLiteral("Редактирование доступно только для новых документов оплаты.")},
        {TDocViewKind::WriteOff,
         QStringLiteral("TFmWriteOffDocView"),
         QStringLiteral("Документ списания"),
         QStringLiteral("Состав списания"),
         {QStringLiteral("№"), QStringLiteral("Наименование"), QStringLiteral("Количество")},
         {L::DocNo, L::DocDate, L::Type},
         true,
         QStringLiteral("Редактирование доступно только для новых документов списания.")},
    };
    return kinds[int(kind)];
}

// For write-offs the WriteOffKind is not known yet; it is read from the header row during the
// load.
TDocViewContent LoadDocViewDocument(db::Connection& conn, TDocViewKind kind, qint64 docId) {
    TDocViewContent c;
    c.Kind = kind;
    c.DocID = docId;
    return load(conn, documentSource(kind), std::move(c), docId);
}

TDocViewContent LoadDocViewLegacy(db::Connection& conn, TDocViewKind kind, qint64 legacyId,
                                  TWriteOffKind writeOffKind) {
    const TDocSource* src = legacySource(kind, writeOffKind);
    if (!src) // only return documents have a view
        throw AppError(QStringLiteral("Документ возврата не найден."));
    TDocViewContent c;
    c.Kind = kind;
    c.LegacyID = legacyId;
    // The older write-off readers do not set this themselves, unlike the reader of newer
    // documents, so the caller's choice has to be stored here.
    c.WriteOffKind = writeOffKind;
    return load(conn, *src, std::move(c), legacyId);
}

// The first row holds the captions, and each row after it has exactly as many cells as there are
// captions. There are at least two rows, so a grid built from them has a data row even for an
// empty or missing document.
std::vector<QStringList> DocViewGridCells(const TDocViewContent& content) {
    const QStringList& columns = DocViewKindInfo(content.Kind).Columns;
    std::vector<QStringList> cells{columns};
    for (const QStringList& line : content.Lines) {
        // Works on a copy, leaving the content's lines as loaded. A line of two cells in a
        // three-column view gets one empty cell at the end.
        QStringList row = line.mid(0, columns.size());
        while (row.size() < columns.size())
            row << QString();
        cells.push_back(row);
    }
    if (content.Lines.empty())
        cells.push_back(QStringList(QList<QString>(columns.size(), QString())));
    return cells;
}

// Turns "2025-01-10", with or without a time after it, into "10.01.2025". Text that does not fit
// is returned trimmed and otherwise unchanged, so an odd stored date remains visible.
QString DateToDisplay(const QString& text) {
    const QString t = text.trimmed();
    if (t.size() <= 9)
        return t;
    bool okY = false, okM = false, okD = false;
    // The parts are taken by position; separators and ranges are not checked. Text already in
    // display form stays as it is: "10.01.2025" yields "10.0" for the year, which is not an
    // integer.
    const int y = t.mid(0, 4).toInt(&okY);
    const int m = t.mid(5, 2).toInt(&okM);
    const int d = t.mid(8, 2).toInt(&okD);
    if (!okY || !okM || !okD)
        return t;
    return QStringLiteral("%1.%2.%3")
        .arg(d, 2, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(y, 4, 10, QLatin1Char('0'));
}

// Gives five widths, matching the views with number, name, quantity, price and sum.
std::vector<int> WideDocViewColumnWidths(int gridClientWidth) {
    // Clamped at zero for a grid narrower than the margin, which also meets the non-negative input
    // roundHalfEven expects.
    const qint64 w = std::max(0, gridClientWidth - 6);
    std::vector<int> widths(5);
    widths[0] = std::max(40, roundHalfEven(6 * w, 100));
    widths[1] = std::max(420, roundHalfEven(56 * w, 100));
    widths[2] = std::max(110, roundHalfEven(13 * w, 100));
    widths[3] = std::max(120, roundHalfEven(12 * w, 100));
    // The sum takes what is left instead of a rounded share, so rounding leaves no gap: for w =
    // 1010 the others get 61, 566, 131 and 121, and 131 remains.
    widths[4] = std::max<int>(120, int(w) - widths[0] - widths[1] - widths[2] - widths[3]);
    // The floors of the price and the sum outgrow their shares below W = 1000: the name gives that back
    // (down to its own floor), or the default window would scroll sideways for 20 pixels.
    const int over = widths[0] + widths[1] + widths[2] + widths[3] + widths[4] - int(w);
    // For w = 900 the widths are 54, 504, 117, 120 and 120, which is 15 too many, so the name
    // drops to 489. For w = 800 the name stops at 420 and the total is 818, so the grid still
    // scrolls sideways.
    if (over > 0)
        widths[1] = std::max(420, widths[1] - over);
    return widths;
}

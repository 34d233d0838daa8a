/*
 * Turns the rows of a write-off editor into stored document lines and stock deductions, for
 * ingredients and products alike. A table of SQL names and texts per kind steers one shared code
 * path. SaveWriteOff is the main route: it reads what the stored document already took, has
 * ValidateWriteOffRows resolve names and check stock, then writes header, lines and stock in one
 * transaction. Logging and the catalog refresh follow only after that. A correction first returns
 * its old quantities to stock and then takes the new ones.
 */
#include "documents/WriteOffPosting.h"

#include "access/uActionLog.h"
#include "common/Clock.h"
#include "data/Sqlite.h"
#include "data/uDM.h"

namespace {
// Absolute slack in the stock's own unit, not a percentage: a request 1e-10 above the stock
// passes, one 0.001 above it is refused.
constexpr double kStockTolerance = 1e-9;

const QString kNotFound = QStringLiteral("Документ списания не найден.");

// Table and column names from here are pasted into SQL text, because identifiers cannot be bound
// as parameters. They must match the schema and stay fixed literals; user text goes through
// bindings.
TWriteOffKindInfo makeIngredientInfo() {
    TWriteOffKindInfo i;
    i.Kind = DocKind::IngredientWriteOff;
    i.KindCode = QStringLiteral("ingredient");
    i.Caption = QStringLiteral("Списание продуктов");
    i.EditCaption = QStringLiteral("Редактирование списания продуктов: ");
    i.WrongKind = QStringLiteral("Документ не относится к списанию продуктов.");
    i.NameHeader = QStringLiteral("Наименование продукта");
    i.ItemsSql = QStringLiteral("select ID, Name, BaseUnit from Ingredients order by ") +
                 FirstLetterLowerSql(QStringLiteral("Name")) + QStringLiteral(", ID");
    // Sends typed names through ResolveItemName instead of the exact display-text match used for
    // products.
    i.BareNameKey = true;
    i.LineTable = QStringLiteral("WriteOffs");
    i.ItemColumn = QStringLiteral("IngredientID");
    i.QtyColumn = QStringLiteral("QtyBase");
    i.SnapshotColumn = QStringLiteral("IngredientNameSnapshot");
    i.StockTable = QStringLiteral("Ingredients");
    i.StockColumn = QStringLiteral("StockInBase");
    // %1 takes the row number and %2 the typed name, filled in that order by ValidateWriteOffRows.
    i.NotFound = QStringLiteral("Строка %1: продукт \"%2\" не найден.");
    i.BadQty = QStringLiteral("Строка %1: объем списания должен быть больше 0.");
    i.UnitInWarningName = false;
    i.ShortageTail = QStringLiteral("Исправьте объем списания.");
    i.ActionCreate = QStringLiteral("writeoff_create");
    i.ActionUpdate = QStringLiteral("writeoff_update");
    i.Section = QStringLiteral("writeoff");
    i.PickerOnSelect = false;
    return i;
}

// Has to fill the same fields as the ingredient version, since the shared code reads them without
// checking the kind.
TWriteOffKindInfo makeProductInfo() {
    TWriteOffKindInfo i;
    i.Kind = DocKind::ProductWriteOff;
    i.KindCode = QStringLiteral("product");
    i.Caption = QStringLiteral("Списание изделий");
    i.EditCaption = QStringLiteral("Редактирование списания изделий: ");
    i.WrongKind = QStringLiteral("Документ не относится к списанию изделий.");
    i.NameHeader = QStringLiteral("Наименование изделия");
    i.ItemsSql = QStringLiteral("select ID, Name, BaseUnit from Products order by ") +
                 FirstLetterLowerSql(QStringLiteral("Name"));
    i.BareNameKey = false;
    i.LineTable = QStringLiteral("ProductWriteOffs");
    i.ItemColumn = QStringLiteral("ProductID");
    i.QtyColumn = QStringLiteral("Qty");
    i.SnapshotColumn = QStringLiteral("ProductNameSnapshot");
    i.StockTable = QStringLiteral("Products");
    i.StockColumn = QStringLiteral("Stock");
    i.NotFound = QStringLiteral("Строка %1: изделие \"%2\" не найдено.");
    i.BadQty = QStringLiteral("Строка %1: количество должно быть больше 0.");
    // The shortage message then shows the name with its unit, as in "Торт (шт)", which is also the
    // form a product row is matched by.
    i.UnitInWarningName = true;
    i.ShortageTail = QStringLiteral("Исправьте количество.");
    i.ActionCreate = QStringLiteral("product_writeoff_create");
    i.ActionUpdate = QStringLiteral("product_writeoff_update");
    i.Section = QStringLiteral("product_writeoff");
    i.PickerOnSelect = true;
    return i;
}

struct TStockItem {
    double Stock = 0;
    QString Name;
    QString Unit;
};

// Reads the item's current row, so stock and names come from the database and not from the list
// loaded for the editor. An unknown ID gives zero stock and empty texts instead of an error.
TStockItem readItem(db::Connection& conn, const TWriteOffKindInfo& info, qint64 id) {
    db::Statement st(conn, QStringLiteral("select %1, Name, BaseUnit from %2 where ID = :id")
                               .arg(info.StockColumn, info.StockTable));
    st.bindInt(":id", id);
    TStockItem item;
    if (st.next()) {
        // A null stock counts as zero, the same reading the coalesce in the stock updates gives
        // it.
        item.Stock = st.isNull(0) ? 0.0 : st.getDouble(0);
        item.Name = st.getText(1).trimmed();
        item.Unit = st.getText(2).trimmed();
    }
    return item;
}

// Builds the multi-line log text of a document; the count line stays even when there are no lines
// to list.
QString describe(const QString& docNo, const QDate& date, const QStringList& lineTexts) {
    QString d = QStringLiteral("№: ") + docNo + QStringLiteral("\r\nДата: ") + LogDateText(date) +
                QStringLiteral("\r\nПозиций: ") + QString::number(lineTexts.size());
    if (!lineTexts.isEmpty())
        d += QStringLiteral("\r\n") + lineTexts.join(QStringLiteral("\r\n"));
    return d;
}

QString lineText(const QString& name, const QString& unit, double qty) {
    return QStringLiteral(" - ") + name + QStringLiteral(" (") + unit + QStringLiteral("): ") +
           DisplayNumber(qty);
}

} // namespace

// Each table is built once, on the first call, and lives until the program ends, so callers may
// keep the returned reference.
const TWriteOffKindInfo& WriteOffKindInfo(TWriteOffKind kind) {
    static const TWriteOffKindInfo ingredient = makeIngredientInfo();
    static const TWriteOffKindInfo product = makeProductInfo();
    return kind == TWriteOffKind::Ingredient ? ingredient : product;
}

QString WriteOffShortageHeading() {
    return QStringLiteral("ВНИМАНИЕ!");
}

// A name "Мука" with unit "г" gives "Мука (г)"; a blank unit leaves the bare name without empty
// brackets. LoadWriteOffDocument builds row text in the same form, which lets a loaded row match
// its item again.
QString TWriteOffItem::DisplayText() const {
    const QString unit = BaseUnit.trimmed();
    return unit.isEmpty() ? Name.trimmed() : Name.trimmed() + QStringLiteral(" (") + unit + QLatin1Char(')');
}

std::vector<TWriteOffItem> LoadWriteOffItems(db::Connection& conn, TWriteOffKind kind) {
    std::vector<TWriteOffItem> out;
    db::Statement st(conn, WriteOffKindInfo(kind).ItemsSql);
    while (st.next())
        out.push_back({st.getInt(0), st.getText(1), st.getText(2).trimmed()});
    return out;
}

// Gives the item ID for a row's text, or nothing when the text names no item or cannot be pinned
// to one. A row with a picked ID is checked against that item alone; other rows are looked up by
// text.
std::optional<qint64> ResolveWriteOffItem(TWriteOffKind kind, const QString& typed,
                                          const std::vector<TWriteOffItem>& items, qint64 pickedId) {
    // A picked or loaded row names only that item, and only while the item still carries the row's text.
    if (pickedId > 0) {
        const QString t = typed.trimmed();
        for (const TWriteOffItem& i : items)
            if (i.ID == pickedId && !t.isEmpty() &&
                (i.Name.trimmed().compare(t, Qt::CaseInsensitive) == 0 ||
                 i.DisplayText().compare(t, Qt::CaseInsensitive) == 0))
                return pickedId;
        // There is no fallback to a search by text: a row whose item has been renamed is reported
        // as not found, not moved to another item that happens to bear the old name.
        return std::nullopt;
    }
    if (WriteOffKindInfo(kind).BareNameKey) {
        std::vector<CatalogItemRef> refs;
        refs.reserve(items.size());
        for (const TWriteOffItem& i : items)
            refs.push_back({i.ID, i.Name, i.BaseUnit});
        return ResolveItemName(typed, refs);
    }
    // Products: only the display text is a key; two products behind one text mean "not found".
    const QString key = typed.trimmed().toLower();
    std::optional<qint64> found;
    for (const TWriteOffItem& i : items) {
        if (i.DisplayText().toLower() != key)
            continue;
        // With products 4 and 9 both shown as "Торт (шт)", the second match ends the search with
        // no result, so stock is not taken from an arbitrary one.
        if (found)
            return std::nullopt;
        found = i.ID;
    }
    return found;
}

// Rebuilds the editor rows from the stored snapshots, not from current catalog names. Throws when
// the document is missing or belongs to the other kind.
TWriteOffDocument LoadWriteOffDocument(db::Connection& conn, TWriteOffKind kind, qint64 docId) {
    const TWriteOffKindInfo& info = WriteOffKindInfo(kind);
    TWriteOffDocument doc;
    {
        db::Statement st(
            conn, QStringLiteral("select DocNo, DocDate, WriteOffKind from WriteOffDocs where ID = :id"));
        st.bindInt(":id", docId);
        if (!st.next())
            throw AppError(kNotFound);
        // Both kinds share WriteOffDocs, so an ID alone could open a document whose lines sit in
        // the other table.
        if (st.getText(2).trimmed().compare(info.KindCode, Qt::CaseInsensitive) != 0)
            throw AppError(info.WrongKind);
        doc.ID = docId;
        doc.DocNo = st.getText(0);
        doc.DocDate = ParseStoredDate(st.getText(1), Clock::today());
    }
    db::Statement st(conn, QStringLiteral("select LineNo, %1, UnitSnapshot, %2, %3 from %4 where "
                                          "WriteOffDocID = :id order by LineNo")
                               .arg(info.SnapshotColumn, info.QtyColumn, info.ItemColumn, info.LineTable));
    st.bindInt(":id", docId);
    while (st.next()) {
        TWriteOffRow r;
        const QString name = st.getText(1).trimmed();
        const QString unit = st.getText(2).trimmed();
        r.Name = unit.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, unit);
        r.Qty = EditNumberText(st.getDouble(3));
        // A line without an item ID becomes 0, and the row is then resolved by its text like a
        // typed one.
        r.PickedID = st.isNull(4) ? 0 : st.getInt(4);
        doc.Rows.push_back(r);
    }
    // The result holds at least one row. Validation skips this blank one, so saving it untouched
    // still ends in the error about adding a line.
    if (doc.Rows.empty())
        doc.Rows.push_back({});
    return doc;
}

// Checks rows top to bottom and throws at the first bad one; it only reads the database. ownStored
// holds what the document being corrected has already taken, and is empty for a new one.
std::vector<TWriteOffLine> ValidateWriteOffRows(db::Connection& conn, TWriteOffKind kind,
                                                const std::vector<TWriteOffRow>& rows,
                                                const std::vector<TWriteOffItem>& items,
                                                const QHash<qint64, double>& ownStored) {
    const TWriteOffKindInfo& info = WriteOffKindInfo(kind);
    std::vector<TWriteOffLine> lines;
    QHash<qint64, double> taken; // per item, by the rows checked so far
    for (size_t i = 0; i < rows.size(); ++i) {
        const TWriteOffRow& r = rows[i];
        // Blank rows count too, so the number in an error matches the row's place in the list
        // passed in.
        const int row = int(i) + 1;
        if (r.Name.trimmed().isEmpty())
            continue;
        const std::optional<qint64> id = ResolveWriteOffItem(kind, r.Name, items, r.PickedID);
        if (!id)
            throw TWriteOffRowError(info.NotFound.arg(row).arg(r.Name), row, false);
        const std::optional<double> qty = TryParseDecimal(r.Qty);
        if (!qty || *qty <= 0)
            throw TWriteOffRowError(info.BadQty.arg(row), row, false);

        const TStockItem item = readItem(conn, info, *id);
        // The old lines are still deducted from stock at this point. With 3 in stock and 5 taken
        // by this document, 8 may be written off, while 9 is refused.
        const double available = item.Stock + ownStored.value(*id, 0.0);
        // Rows for one item share its stock: against a stock of 5, two rows of 4 each pass alone,
        // but the second brings the sum to 8 and is refused.
        const double wanted = taken.value(*id, 0.0) + *qty;
        // Summed rows meet binary dust (0.1 + 0.2 > 0.3): the same 1e-9 the sale stock check allows.
        if (wanted > available + kStockTolerance) {
            QString name = item.Name.isEmpty() ? r.Name.trimmed() : item.Name;
            if (info.UnitInWarningName && !item.Name.isEmpty() && !item.Unit.isEmpty())
                name += QStringLiteral(" (") + item.Unit + QLatin1Char(')');
            // The last argument is true only for a shortage; the unknown name and bad quantity
            // errors pass false.
            throw TWriteOffRowError(QStringLiteral("На складе недостаточно \"") + name +
                                        QStringLiteral("\" для списания. ") + info.ShortageTail,
                                    row, true);
        }
        taken[*id] = wanted;
        // Repeated items stay separate lines; only the stock check adds them up.
        lines.push_back({row, *id, *qty});
    }
    return lines;
}

QString TWriteOffSaved::SavedText() const {
    return Edited ? QStringLiteral("Изменения по списанию сохранены. ") + DocNo
                  : QStringLiteral("Списание сохранено.");
}

// Saves a new document when doc.ID is 0 and corrects the stored one otherwise. Row checks throw
// before the transaction starts, so a refused document leaves no header, lines or stock change.
TWriteOffSaved SaveWriteOff(TDataModule1& dm, TWriteOffKind kind, const TWriteOffDocument& doc,
                            const std::vector<TWriteOffItem>& items) {
    const TWriteOffKindInfo& info = WriteOffKindInfo(kind);
    db::Connection& conn = dm.FDConnection1;
    // Has to precede the reads of stock and names below, which could otherwise see the catalog
    // without its pending edits.
    PostPendingCatalogEdits(dm, kind == TWriteOffKind::Ingredient ? CatalogIngredients : CatalogProducts);
    const bool edited = doc.ID > 0;

    // What the stored document already took, and its description for the log.
    QHash<qint64, double> ownStored;
    QStringList oldLineTexts;
    QString docNo = doc.DocNo;
    if (edited) {
        // Also serves as a check: a missing document or one of the wrong kind throws here. The
        // stored number replaces whatever the caller passed.
        const TWriteOffDocument stored = LoadWriteOffDocument(conn, kind, doc.ID);
        docNo = stored.DocNo;
        // The left join keeps lines whose item has gone from the catalog, and coalesce falls back
        // from the snapshot to the current name, then to empty text.
        db::Statement st(
            conn,
            QStringLiteral("select w.%1, w.%2, coalesce(w.%3, i.Name, '') as NameSnapshot, "
                           "coalesce(w.UnitSnapshot, i.BaseUnit, '') as UnitSnapshot from %4 w "
                           "left join %5 i on i.ID = w.%1 where w.WriteOffDocID = :id order by w.LineNo")
                .arg(info.ItemColumn, info.QtyColumn, info.SnapshotColumn, info.LineTable, info.StockTable));
        st.bindInt(":id", doc.ID);
        while (st.next()) {
            // Adds up because one item may stand on several lines: 2 and 3 must give 5, or the
            // stock check would allow too little.
            ownStored[st.getInt(0)] += st.getDouble(1);
            oldLineTexts << lineText(st.getText(2).trimmed(), st.getText(3).trimmed(), st.getDouble(1));
        }
    }

    const std::vector<TWriteOffLine> lines = ValidateWriteOffRows(conn, kind, doc.Rows, items, ownStored);
    if (lines.empty())
        throw AppError(QStringLiteral("Добавьте хотя бы одну строку списания."));

    // Taken only after the rows have passed; a correction keeps its stored number even if the date
    // changes.
    if (!edited)
        docNo = NextDocNo(conn, info.Kind, doc.DocDate);
    const QString author = DocAuthor();
    const QString docDate = StoredDateText(doc.DocDate);
    qint64 docId = doc.ID;
    QStringList newLineTexts;

    // Captures by reference, since the new docId and newLineTexts are needed afterwards for the
    // result and the log.
    RunSaveTransaction(conn, [&] {
        if (edited) {
            // The old lines are collected first, so the reading statement is closed before stock
            // is updated and the lines are deleted. They must be read before the delete, as
            // nothing else here records how much to put back line by line.
            std::vector<std::pair<qint64, double>> old;
            {
                db::Statement st(conn, QStringLiteral("select %1, %2 from %3 where WriteOffDocID = :id")
                                           .arg(info.ItemColumn, info.QtyColumn, info.LineTable));
                st.bindInt(":id", docId);
                while (st.next())
                    old.emplace_back(st.getInt(0), st.getDouble(1));
            }
            // In SQL null plus a number is null, so without coalesce an item with no stock value
            // would lose the returned quantity.
            db::Statement back(conn, QStringLiteral("update %1 set %2 = coalesce(%2, 0) + :q where ID = :id")
                                         .arg(info.StockTable, info.StockColumn));
            for (const auto& [id, q] : old) {
                back.reset();
                back.bindDouble(":q", q).bindInt(":id", id).exec();
            }
            // Lines are replaced as a whole, not compared. With stock 3, an old line of 5 and a
            // new one of 6, stock goes to 8 and then to 2. The header row stays, keeping its
            // number and creation data.
            db::Statement del(conn,
                              QStringLiteral("delete from %1 where WriteOffDocID = :id").arg(info.LineTable));
            del.bindInt(":id", docId).exec();
            db::Statement header(conn,
                                 QStringLiteral("update WriteOffDocs set DocDate = :docdate, UpdatedAt = "
                                                ":updatedat, UpdatedBy = :updatedby where ID = :id"));
            header.bindText(":docdate", docDate)
                .bindText(":updatedat", LocalDocStamp())
                .bindText(":updatedby", author)
                .bindInt(":id", docId)
                .exec();
        } else {
            db::Statement header(
                conn,
                QStringLiteral("insert into WriteOffDocs(DocNo, DocDate, WriteOffKind, Comment, CreatedAt, "
                               "CreatedBy, UpdatedAt, UpdatedBy) values (:docno, :docdate, :kind, "
                               ":comment, datetime('now'), :user, datetime('now'), :user)"));
            header.bindText(":docno", docNo)
                .bindText(":docdate", docDate)
                .bindText(":kind", info.KindCode)
                .bindText(":comment", QString())
                .bindText(":user", author)
                .exec();
            // Must be read before the line inserts below, because SQLite keeps only the latest row
            // ID for the connection.
            docId = conn.scalar(QStringLiteral("select last_insert_rowid()")).toLongLong();
        }

        db::Statement insert(conn,
                             QStringLiteral("insert into %1(%2, WriteOffDocID, LineNo, %3, UnitSnapshot, "
                                            "Dt, %4, Reason) values (:id, :docid, :lineno, :name, :unit, "
                                            ":dt, :q, :r)")
                                 .arg(info.LineTable, info.ItemColumn, info.SnapshotColumn, info.QtyColumn));
        db::Statement take(conn, QStringLiteral("update %1 set %2 = coalesce(%2, 0) - :q where ID = :id")
                                     .arg(info.StockTable, info.StockColumn));
        int lineNo = 0;
        for (const TWriteOffLine& l : lines) {
            // The name and unit are copied into the line, so a later rename in the catalog does
            // not alter the stored document.
            const TStockItem item = readItem(conn, info, l.ItemID);
            insert.reset();
            insert.bindInt(":id", l.ItemID)
                .bindInt(":docid", docId)
                .bindInt(":lineno", ++lineNo)
                .bindText(":name", item.Name)
                .bindText(":unit", item.Unit)
                .bindText(":dt", docDate)
                .bindDouble(":q", l.Qty)
                .bindText(":r", QString())
                .exec();
            // A prepared statement has to be reset before SQLite accepts new bindings for the next
            // line.
            take.reset();
            take.bindDouble(":q", l.Qty).bindInt(":id", l.ItemID).exec();
            newLineTexts << lineText(item.Name, item.Unit, l.Qty);
        }
    });

    TWriteOffSaved saved;
    saved.DocID = docId;
    saved.DocNo = docNo;
    saved.Edited = edited;
    saved.LineCount = int(lines.size());
    saved.After = AfterCommit(docNo);
    // Runs once the transaction has returned, so the log describes only a document that was
    // stored. A correction logs the text before and after; a new document logs just its number and
    // line count.
    saved.After.run([&] {
        if (edited)
            LogAction(&conn, info.ActionUpdate, info.Section, QStringLiteral("WriteOffDocs"), docId,
                      QStringLiteral("№: ") + docNo, describe(docNo, doc.DocDate, oldLineTexts),
                      describe(docNo, doc.DocDate, newLineTexts));
        else
            LogAction(&conn, info.ActionCreate, info.Section, QStringLiteral("WriteOffDocs"), docId,
                      QStringLiteral("№: ") + docNo + QStringLiteral("; Позиций: ") +
                          QString::number(lines.size()));
    });
    // Only the catalog whose stock changed is refreshed, and a closed dataset is left closed.
    Dataset& ds = kind == TWriteOffKind::Ingredient ? dm.qryIngredients : dm.qryProducts;
    saved.After.run([&ds] {
        if (ds.isOpen())
            ds.refresh();
    });
    return saved;
}

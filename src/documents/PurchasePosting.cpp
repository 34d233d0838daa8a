/*
 * Checks, prices and posts purchase documents, both new and corrected. SavePurchase drives the
 * work: ValidatePurchaseRows resolves the rows and fills in a missing price or sum, then one
 * transaction writes the header, lines, purchase movements, ingredient stock and the admin
 * balance. A correction first takes its stored lines back out of stock and deletes them, then runs
 * through the same insert code as a new purchase. Logging and dataset refreshes follow the commit.
 * LoadPurchaseDocument returns a stored document in the row form that SavePurchase accepts, so it
 * can be edited and saved back.
 */
#include "documents/PurchasePosting.h"

#include "access/uActionLog.h"
#include "common/Clock.h"
#include "config/IniFile.h"
#include "config/uAppConfig.h"
#include "data/Sqlite.h"
#include "data/uDM.h"
#include "data/uErrorLog.h"

namespace {

const QString kSettingsSection = QStringLiteral("PurchaseDocs");
const QString kNotFound = QStringLiteral("Документ закупа не найден.");

// The cell text without the ingredient's unit suffix (as many times as it is there).
QString withoutUnitSuffix(const QString& text, const QString& unit) {
    QString n = text.trimmed();
    if (unit.isEmpty())
        return n;
    const QString suffix = QStringLiteral(" (") + unit + QLatin1Char(')');
    // Trimming after each cut exposes the next suffix: with unit "kg", "Flour (kg) (kg)" becomes
    // "Flour". The suffix begins with a space, so "Flour(kg)" is left as it is.
    while (n.endsWith(suffix, Qt::CaseInsensitive))
        n = n.left(n.size() - suffix.size()).trimmed();
    return n;
}

QString storedDateForLog(const QString& stored) {
    // The invalid default date marks a text that cannot be parsed. Such a text goes into the log
    // unchanged, so the entry still shows what was stored.
    const QDate d = ParseStoredDate(stored, QDate());
    return d.isValid() ? LogDateText(d) : stored;
}

void appendOnce(QList<qint64>& ids, qint64 id) {
    // An ID of 0 stands for a stored line without an ingredient, which has no stock or price to
    // refresh.
    if (id > 0 && !ids.contains(id))
        ids << id;
}

} // namespace

// ---- Ingredients ----

std::vector<TPurchaseIngredient> LoadPurchaseIngredients(db::Connection& conn) {
    std::vector<TPurchaseIngredient> out;
    // SQLite's nocase folds only ASCII letters, so Cyrillic names are still ordered by letter
    // case. The ID settles ties and keeps the order stable between loads.
    db::Statement st(conn, QStringLiteral("select ID, Name, BaseUnit, LastPurchasePrice from Ingredients "
                                          "order by Name collate nocase, ID"));
    while (st.next()) {
        TPurchaseIngredient i;
        i.ID = st.getInt(0);
        i.Name = st.getText(1);
        i.BaseUnit = st.getText(2).trimmed();
        i.LastPurchasePrice = st.isNull(3) ? 0.0 : st.getDouble(3);
        out.push_back(std::move(i));
    }
    return out;
}

std::vector<CatalogItemRef> PurchaseItemRefs(const std::vector<TPurchaseIngredient>& ingredients) {
    std::vector<CatalogItemRef> out;
    out.reserve(ingredients.size());
    for (const TPurchaseIngredient& i : ingredients)
        out.push_back({i.ID, i.Name, i.BaseUnit});
    return out;
}

// ---- Grid arithmetic ----

QString PurchaseSumText(const QString& qty, const QString& price) {
    // Only readability matters here: zero and negative numbers are multiplied like others, since
    // refusing them is the job of ValidatePurchaseRows. One unreadable cell blanks the sum.
    const auto q = TryParseDecimal(qty);
    const auto p = TryParseDecimal(price);
    if (!q || !p)
        return QString();
    return DisplayNumber(*q * *p);
}

std::optional<QString> PurchasePriceText(const QString& qty, const QString& sum) {
    const auto q = TryParseDecimal(qty);
    const auto s = TryParseDecimal(sum);
    // No value means that a price cannot be derived, which also covers division by a zero
    // quantity. A sum of 10 over a quantity of 4 gives 2.5.
    if (!q || *q <= 0 || !s)
        return std::nullopt;
    return EditNumberText(*s / *q);
}

double PurchaseGridTotal(const QStringList& sums) {
    double total = 0;
    // Cells that do not parse are passed over, so a total can be shown while rows are half filled:
    // "10", an empty cell and "5" give 15.
    for (const QString& s : sums)
        if (const auto v = TryParseDecimal(s))
            total += *v;
    return total;
}

// ---- Validation ----

std::vector<TPurchaseLine> ValidatePurchaseRows(std::vector<TPurchaseRow>& rows,
                                                const std::vector<CatalogItemRef>& items,
                                                const std::function<QString(qint64)>& unitOf) {
    std::vector<TPurchaseLine> lines;
    for (size_t i = 0; i < rows.size(); ++i) {
        // A reference, because a derived price or sum is written back into the caller's row. Rows
        // handled before a refusal keep the cells filled so far.
        TPurchaseRow& r = rows[i];
        const int row = int(i) + 1;
        const QString name = r.Name.trimmed();
        if (name.isEmpty())
            continue;
        // Builds the error but leaves throwing to the caller. The false flag sets these refusals
        // apart from the duplicate error below, which passes true.
        auto refuse = [row](const QString& text) {
            return TPurchaseRowError(QStringLiteral("Строка %1: ").arg(row) + text, row, false);
        };

        const std::optional<qint64> found = ResolveItemName(name, items, r.PickedID);
        if (!found)
            throw refuse(QStringLiteral("ингредиент \"%1\" не найден.").arg(r.Name));
        // Compares resolved IDs, so different spellings of one ingredient count as the same. Only
        // rows that passed every check are in the list, and their Row supplies the first number of
        // the message.
        for (const TPurchaseLine& earlier : lines)
            if (earlier.IngredientID == *found)
                throw TPurchaseRowError(
                    QStringLiteral("Ингредиент '%1' указан в закупе дважды. Исправьте строки %2 и %3.")
                        .arg(r.Name)
                        .arg(earlier.Row)
                        .arg(row),
                    row, true);

        // Has to come before the pricing, which divides by the quantity when only the sum was
        // entered.
        const auto qty = TryParseDecimal(r.Qty);
        if (!qty || *qty <= 0)
            throw refuse(QStringLiteral("объем должен быть больше 0."));

        // A filled price cell takes precedence, and a price of 0 is accepted. If the sum is filled
        // too, both are kept as typed without being compared: quantity 3, price 0.33 and sum 1 are
        // posted just so.
        double price = 0;
        if (!r.Price.trimmed().isEmpty()) {
            const auto p = TryParseDecimal(r.Price);
            if (!p || *p < 0)
                throw refuse(QStringLiteral("неверная цена."));
            price = *p;
        } else {
            const auto s = TryParseDecimal(r.Sum);
            if (!s)
                throw refuse(QStringLiteral("заполните цену или сумму."));
            // A sum of 100 for a quantity of 8 gives a price of 12.5. The sign of the sum is
            // checked in the next step, which serves both branches.
            price = *s / *qty;
            r.Price = EditNumberText(price);
        }

        double sum = 0;
        if (!r.Sum.trimmed().isEmpty()) {
            const auto s = TryParseDecimal(r.Sum);
            if (!s || *s < 0)
                throw refuse(QStringLiteral("неверная сумма."));
            sum = *s;
        } else {
            // The cell shows "0.##", but the line and the balance take the full product (3 × 0,333 is 0,999).
            sum = *qty * price;
            r.Sum = DisplayNumber(sum);
        }

        TPurchaseLine line;
        line.Row = row;
        line.IngredientID = *found;
        // The snapshot comes only from unitOf and stays empty without it. The unit from the item
        // list below is used just to recognise the suffix in the name and is not stored.
        line.UnitSnapshot = unitOf ? unitOf(*found).trimmed() : QString();
        QString unitForName = line.UnitSnapshot;
        if (unitForName.isEmpty())
            for (const CatalogItemRef& item : items)
                if (item.ID == *found)
                    unitForName = item.Unit.trimmed();
        // The name is stored bare because LoadPurchaseDocument joins name and unit again. Keeping
        // the suffix would add another one with each load and save.
        line.IngredientName = withoutUnitSuffix(r.Name, unitForName);
        line.Volume = *qty;
        line.Price = price;
        line.Total = sum;
        lines.push_back(line);
    }
    return lines;
}

// ---- Receiver settings ----

QString OrganisationName() {
    const IniFile ini(HostPath(GetAppSettingsPath()));
    return ini.readString(QStringLiteral("Organisation"), QStringLiteral("OrganisationName")).trimmed();
}

TPurchaseReceiverSettings LoadPurchaseReceiverSettings() {
    const IniFile ini(HostPath(GetAppSettingsPath()));
    TPurchaseReceiverSettings s;
    s.AutoFillReceiver = ini.readBool(kSettingsSection, QStringLiteral("AutoFillReceiver"), true);
    // Testing for the key separates a name saved as empty, which stays empty, from one never
    // saved, which falls back to the organisation's name.
    s.ReceiverName = ini.hasKey(kSettingsSection, QStringLiteral("ReceiverName"))
                         ? ini.readString(kSettingsSection, QStringLiteral("ReceiverName"))
                         : OrganisationName();
    return s;
}

void SavePurchaseReceiverSettings(const TPurchaseReceiverSettings& settings) {
    const QString path = HostPath(GetAppSettingsPath());
    IniFile ini(path);
    // Every purchase saves them, and they seldom change: a file that holds them already is not rewritten
    // (a rewrite waits for the disk, longer than the whole document's statements).
    const QString autoFill = settings.AutoFillReceiver ? QStringLiteral("1") : QStringLiteral("0");
    // Both keys must be present, since a missing key could otherwise read as equal to an empty
    // name and never be written. The flag is compared as text, so any spelling other than "1" or
    // "0" leads to a rewrite.
    if (ini.hasKey(kSettingsSection, QStringLiteral("AutoFillReceiver")) &&
        ini.readString(kSettingsSection, QStringLiteral("AutoFillReceiver")) == autoFill &&
        ini.hasKey(kSettingsSection, QStringLiteral("ReceiverName")) &&
        ini.readString(kSettingsSection, QStringLiteral("ReceiverName")) == settings.ReceiverName)
        return;
    ini.writeBool(kSettingsSection, QStringLiteral("AutoFillReceiver"), settings.AutoFillReceiver);
    ini.writeString(kSettingsSection, QStringLiteral("ReceiverName"), settings.ReceiverName);
    ini.save(path);
}

// ---- Loading ----

TPurchaseDocument LoadPurchaseDocument(db::Connection& conn, qint64 docId) {
    TPurchaseDocument doc;
    {
        db::Statement st(conn, QStringLiteral("select DocNo, DocDate, coalesce(SupplierName, '') as "
                                              "SupplierName, coalesce(ReceiverName, '') as ReceiverName, "
                                              "AutoFillReceiver from PurchaseDocs where ID = :id"));
        st.bindInt(":id", docId);
        if (!st.next())
            throw AppError(kNotFound);
        doc.ID = docId;
        doc.DocNo = st.getText(0);
        // A stored date that cannot be parsed opens as today's date, and saving the document then
        // stores that date.
        doc.DocDate = ParseStoredDate(st.getText(1), Clock::today());
        doc.SupplierName = st.getText(2);
        doc.ReceiverName = st.getText(3);
        // A null flag counts as off here, although the window's own setting defaults to on when
        // nothing has been saved.
        doc.AutoFillReceiver = !st.isNull(4) && st.getInt(4) != 0;
    }
    db::Statement st(conn,
                     QStringLiteral("select LineNo, IngredientID, IngredientNameSnapshot, UnitSnapshot, "
                                    "Qty, PricePerUnit, LineTotal from PurchaseDocItems where "
                                    "PurchaseDocID = :id order by LineNo"));
    st.bindInt(":id", docId);
    while (st.next()) {
        TPurchaseRow r;
        r.Name = NameWithUnit(st.getText(2), st.getText(3));
        // Carrying the stored ID ties the row to its ingredient when it is validated again. A null
        // ID becomes 0, so the row is resolved from its text like a typed one.
        r.PickedID = st.isNull(1) ? 0 : st.getInt(1);
        // Full values: a correction that leaves a line alone must post it unchanged.
        r.Qty = EditNumberText(st.getDouble(4));
        r.Price = EditNumberText(st.getDouble(5));
        r.Sum = EditNumberText(st.getDouble(6));
        doc.Rows.push_back(r);
    }
    return doc;
}

// ---- Saving ----

void RefreshLastPurchasePrice(db::Connection& conn, qint64 ingredientId) {
    // Stays 0 when the ingredient has no purchase rows left, for instance after a correction
    // removed its only one, so the old price does not linger.
    double price = 0;
    {
        // The purchase date decides, not the order of entry: with 40 on 3 May and 50 on 1 May
        // entered later, the result is 40. On the same date the higher ID wins.
        db::Statement st(conn, QStringLiteral("select PricePerUnit from Purchases where IngredientID = :id "
                                              "order by Dt desc, ID desc limit 1"));
        st.bindInt(":id", ingredientId);
        if (st.next() && !st.isNull(0))
            price = st.getDouble(0);
    }
    db::Statement up(conn, QStringLiteral("update Ingredients set LastPurchasePrice = :p where ID = :id"));
    up.bindDouble(":p", price).bindInt(":id", ingredientId).exec();
}

QString TPurchaseSaveResult::SavedText() const {
    return (Edited ? QStringLiteral("Изменения по закупу сохранены. ") : QStringLiteral("Закуп сохранен. ")) +
           DocNo;
}

TPurchaseSaveResult SavePurchase(TDataModule1& dm, TPurchaseDocument& doc,
                                 const std::vector<CatalogItemRef>& items) {
    db::Connection& conn = dm.FDConnection1;
    // Comes first because the units are looked up in qryIngredients below, and the transaction
    // then updates the same table through SQL.
    PostPendingCatalogEdits(dm, CatalogIngredients);

    // The document is normalised in place, so the caller sees the trimmed names and a filled-in
    // receiver even if the save is refused later.
    doc.SupplierName = doc.SupplierName.trimmed();
    doc.ReceiverName = doc.ReceiverName.trimmed();
    if (doc.AutoFillReceiver && doc.ReceiverName.isEmpty())
        doc.ReceiverName = OrganisationName();

    const auto unitOf = [&dm](qint64 id) {
        return dm.qryIngredients.lookupValue(QStringLiteral("ID"), id, QStringLiteral("BaseUnit")).toString();
    };
    // Row errors surface here, before the settings file is touched, a number is requested or the
    // transaction starts.
    const std::vector<TPurchaseLine> lines = ValidatePurchaseRows(doc.Rows, items, unitOf);
    if (lines.empty())
        throw AppError(QStringLiteral("Добавьте хотя бы одну строку закупа."));
    // Adds the unrounded line totals, not the displayed texts: a derived 0.999 enters the header
    // and the balance as 0.999.
    double total = 0;
    for (const TPurchaseLine& l : lines)
        total += l.Total;

    // A convenience of the window: a settings file that cannot be written must not stop the purchase.
    try {
        SavePurchaseReceiverSettings({doc.AutoFillReceiver, doc.ReceiverName});
    } catch (const std::exception& e) {
        LogError(&e, QStringLiteral("Настройки получателя закупа"));
    }

    const bool edited = doc.ID > 0;
    // A correction keeps its number, which is read from the stored header inside the transaction.
    // Until then docNo is empty.
    QString docNo = edited ? QString() : NextDocNo(conn, DocKind::Purchase, doc.DocDate);
    const QString author = DocAuthor();
    // Taken once, so a new document has identical creation and update times.
    const QString stamp = LocalDocStamp();
    const QString docDate = StoredDateText(doc.DocDate);
    qint64 docId = doc.ID;
    QString oldDescription;
    // Ingredients of the old and the new lines together, for the price refresh that ends a
    // correction.
    QList<qint64> touched;

    RunSaveTransaction(conn, [&] {
        // Stays 0 for a new document, which lets one balance formula serve both cases.
        double oldTotal = 0;
        if (edited) {
            {
                // The old description comes from the stored header, not from what the window now shows.
                db::Statement st(
                    conn, QStringLiteral("select coalesce(TotalAmount, 0) as TotalAmount, DocNo, DocDate, "
                                         "coalesce(SupplierName, '') as SupplierName, "
                                         "coalesce(ReceiverName, '') as ReceiverName "
                                         "from PurchaseDocs where ID = :id"));
                st.bindInt(":id", docId);
                // The document may have been deleted since the window loaded it. Throwing here
                // ends the transaction before any stock has been changed.
                if (!st.next())
                    throw AppError(kNotFound);
                oldTotal = st.getDouble(0);
                docNo = st.getText(1);
                oldDescription = QStringLiteral("№: ") + docNo + QStringLiteral("; Дата: ") +
                                 storedDateForLog(st.getText(2)) + QStringLiteral("; Поставщик: ") +
                                 st.getText(3) + QStringLiteral("; Получатель: ") + st.getText(4) +
                                 QStringLiteral("; Сумма: ") + DisplayNumber(oldTotal);
            }
            // The old lines are copied out and the query is closed before the statements that
            // change stock and delete these same rows.
            std::vector<std::pair<qint64, double>> oldLines;
            {
                db::Statement st(
                    conn, QStringLiteral(
                              "select IngredientID, Qty from PurchaseDocItems where PurchaseDocID = :id"));
                st.bindInt(":id", docId);
                while (st.next())
                    oldLines.emplace_back(st.isNull(0) ? 0 : st.getInt(0), st.getDouble(1));
            }
            // Takes the stored quantities back, so that adding the new ones leaves only the
            // difference. With a stock of 50, an old quantity of 10 and a new one of 7, it goes to
            // 40 and then 47. An ingredient dropped from the document simply loses its 10.
            db::Statement undo(
                conn, QStringLiteral("update Ingredients set StockInBase = StockInBase - :v where ID = :id"));
            for (const auto& [id, qty] : oldLines) {
                undo.reset();
                undo.bindDouble(":v", qty).bindInt(":id", id).exec();
                // Recorded from the old lines as well, since an ingredient no longer in the
                // document also needs its last price worked out again.
                appendOnce(touched, id);
            }
            db::Statement delItems(conn,
                                   QStringLiteral("delete from PurchaseDocItems where PurchaseDocID = :id"));
            delItems.bindInt(":id", docId).exec();
            // The old movements must be gone before RefreshLastPurchasePrice runs, or it could
            // pick a price that the correction has replaced.
            db::Statement delMoves(conn, QStringLiteral("delete from Purchases where PurchaseDocID = :id"));
            delMoves.bindInt(":id", docId).exec();
            // Number, comment and creation fields are not in the list, so a correction leaves them
            // as first stored.
            db::Statement header(
                conn, QStringLiteral(
                          "update PurchaseDocs set DocDate = :docdate, SupplierName = :supplier, "
                          "ReceiverName = :receiver, AutoFillReceiver = :autofill, TotalAmount = :total, "
                          "UpdatedAt = :updatedat, UpdatedBy = :updatedby where ID = :id"));
            header.bindText(":docdate", docDate)
                .bindText(":supplier", doc.SupplierName)
                .bindText(":receiver", doc.ReceiverName)
                .bindInt(":autofill", doc.AutoFillReceiver ? 1 : 0)
                .bindDouble(":total", total)
                .bindText(":updatedat", stamp)
                .bindText(":updatedby", author)
                .bindInt(":id", docId)
                .exec();
        } else {
            db::Statement header(
                conn,
                QStringLiteral("insert into PurchaseDocs(DocNo, DocDate, SupplierName, ReceiverName, "
                               "AutoFillReceiver, TotalAmount, Comment, CreatedAt, CreatedBy, UpdatedAt, "
                               "UpdatedBy) values (:docno, :docdate, :supplier, :receiver, :autofill, "
                               ":total, :comment, :createdat, :createdby, :updatedat, :updatedby)"));
            header.bindText(":docno", docNo)
                .bindText(":docdate", docDate)
                .bindText(":supplier", doc.SupplierName)
                .bindText(":receiver", doc.ReceiverName)
                .bindInt(":autofill", doc.AutoFillReceiver ? 1 : 0)
                .bindDouble(":total", total)
                .bindText(":comment", doc.Comment)
                .bindText(":createdat", stamp)
                .bindText(":createdby", author)
                .bindText(":updatedat", stamp)
                .bindText(":updatedby", author)
                .exec();
            // Read before any line is inserted, because the line inserts change last_insert_rowid.
            // From here on docId is valid for both branches.
            docId = conn.scalar(QStringLiteral("select last_insert_rowid()")).toLongLong();
        }

        db::Statement item(
            conn, QStringLiteral("insert into PurchaseDocItems(PurchaseDocID, LineNo, IngredientID, "
                                 "IngredientNameSnapshot, UnitSnapshot, Qty, PricePerUnit, LineTotal) values "
                                 "(:docid, :lineno, :ingredientid, :name, :unit, :qty, :price, :total)"));
        db::Statement move(
            conn, QStringLiteral("insert into Purchases(IngredientID, Dt, Volume, Cost, "
                                 "PurchaseDocID, PricePerUnit) values (:id, :dt, :v, :c, :docid, :p)"));
        db::Statement stock(conn, QStringLiteral("update Ingredients set StockInBase = StockInBase + :v, "
                                                 "LastPurchasePrice = :p where ID = :id"));
        int lineNo = 0;
        for (const TPurchaseLine& l : lines) {
            item.reset();
            item.bindInt(":docid", docId)
                .bindInt(":lineno", ++lineNo)
                .bindInt(":ingredientid", l.IngredientID)
                .bindText(":name", l.IngredientName)
                .bindText(":unit", l.UnitSnapshot)
                .bindDouble(":qty", l.Volume)
                .bindDouble(":price", l.Price)
                .bindDouble(":total", l.Total)
                .exec();
            // The movement's cost is the line total as entered, not volume times price, so it
            // agrees with the header and the balance when the typed sum was rounded.
            move.reset();
            move.bindInt(":id", l.IngredientID)
                .bindText(":dt", docDate)
                .bindDouble(":v", l.Volume)
                .bindDouble(":c", l.Total)
                .bindInt(":docid", docId)
                .bindDouble(":p", l.Price)
                .exec();
            stock.reset();
            // For a new purchase this price stands, whatever the document's date. For a correction
            // it is provisional and is replaced by the refresh at the end of the transaction.
            stock.bindDouble(":v", l.Volume).bindDouble(":p", l.Price).bindInt(":id", l.IngredientID).exec();
            appendOnce(touched, l.IngredientID);
        }

        // A purchase lowers the balance, and a correction moves it by the difference only: an old
        // total of 100 and a new one of 130 change it by -30, while a new document of 130 changes
        // it by -130.
        db::Statement balance(conn, QStringLiteral("update AdminBalance set Balance = coalesce(Balance,0) + "
                                                   ":oldsum - :newsum where ID = 1"));
        balance.bindDouble(":oldsum", oldTotal).bindDouble(":newsum", total).exec();

        // A correction leaves each ingredient it touched the price of its latest-dated purchase row. Inside
        // the transaction: a crash or a disk error after the commit must not leave the old price behind.
        if (edited)
            for (qint64 id : touched)
                RefreshLastPurchasePrice(conn, id);
    });

    // Reached only when the transaction did not throw, so a failed save leaves the caller's
    // document without a new number.
    doc.DocNo = docNo;
    TPurchaseSaveResult result;
    result.DocID = docId;
    result.DocNo = docNo;
    result.Edited = edited;
    result.LineCount = int(lines.size());
    result.Total = total;
    result.After = AfterCommit(docNo);

    // Logging waits for the commit, so the log never describes a purchase that was rolled back. An
    // update records the old description, built from the stored header, next to the new one, while
    // a creation has only its own.
    result.After.run([&] {
        const QString count = QString::number(lines.size());
        if (edited)
            LogAction(&conn, QStringLiteral("purchase_update"), QStringLiteral("purchase"),
                      QStringLiteral("PurchaseDocs"), docId, QStringLiteral("№: ") + docNo, oldDescription,
                      QStringLiteral("№: ") + docNo + QStringLiteral("; Дата: ") + LogDateText(doc.DocDate) +
                          QStringLiteral("; Поставщик: ") + doc.SupplierName +
                          QStringLiteral("; Получатель: ") + doc.ReceiverName +
                          QStringLiteral("; Позиций: ") + count + QStringLiteral("; Сумма: ") +
                          DisplayNumber(total));
        else
            LogAction(&conn, QStringLiteral("purchase_create"), QStringLiteral("purchase"),
                      QStringLiteral("PurchaseDocs"), docId,
                      QStringLiteral("№: ") + docNo + QStringLiteral("; Позиций: ") + count +
                          QStringLiteral("; сумма: ") + DisplayNumber(total));
    });
    // These datasets show tables that were changed by direct SQL, so open ones would otherwise
    // keep the old stock, movements and balance. The pointer is captured by value, which gives
    // each step its own dataset.
    for (Dataset* ds : {&dm.qryIngredients, &dm.qryPurchases, &dm.qryAdminBalance})
        result.After.run([ds] {
            if (ds->isOpen())
                ds->refresh();
        });
    return result;
}

/*
 * Takes back goods a customer bought in the 14 days up to the return date: it traces each quantity
 * to earlier sales, credits the customer at those sales' prices and, in restock mode, puts the
 * goods back into stock. A new return enters through ReturnFromSale and a correction through
 * SaveReturnEdit. Both validate the grid rows, match the product totals without writing, and then
 * post in one transaction that matches again line by line. LoadReturnCandidates supplies sales
 * newest first, and MatchReturn depends on that order. Logging and dataset refreshes follow the
 * transaction, through the result's AfterCommit.
 */
#include "documents/ReturnPosting.h"

#include "access/uActionLog.h"
#include "common/AppMessages.h"
#include "common/Clock.h"
#include "data/Fifo.h"
#include "data/Sqlite.h"
#include "data/uDM.h"
#include "documents/ProductionPosting.h"

namespace {

const QString kNotFound = QStringLiteral("Документ возврата не найден.");
const QString kNotDistributed = QStringLiteral("Не удалось распределить возврат по исходным продажам.");
const QString kCrLf = QStringLiteral("\r\n");

QHash<qint64, QString> namesOf(const std::vector<TSaleProduct>& products) {
    QHash<qint64, QString> out;
    for (const TSaleProduct& p : products)
        out.insert(p.ID, p.Name);
    return out;
}

// A product missing from the map is shown by its ID as text, so a snapshot or log line still
// identifies it.
QString nameFor(const QHash<qint64, QString>& nameOf, qint64 id) {
    return nameOf.value(id, QString::number(id));
}

// A missing customer and a NULL balance both read as 0. A positive balance is the customer's
// overpayment, so debt is below zero.
double customerBalance(db::Connection& conn, qint64 customerId) {
    db::Statement st(conn, QStringLiteral("select Balance from Customers where ID = :id"));
    st.bindInt(":id", customerId);
    return st.next() && !st.isNull(0) ? st.getDouble(0) : 0.0;
}

// A return raises the balance towards or past zero. Rounding happens in the update itself, so
// repeated credits do not build up fractions of a hundredth, and coalesce keeps a NULL balance
// from swallowing the sum.
void creditCustomer(db::Connection& conn, qint64 customerId, double sum) {
    db::Statement st(conn,
                     QStringLiteral("update Customers set Balance = round(coalesce(Balance, 0) + :sum, 2) "
                                    "where ID = :id"));
    st.bindDouble(":sum", sum).bindInt(":id", customerId).exec();
}

// LineTotal here follows the price passed in, not the prices of the matched sales.
// PostReturnCorrection overwrites both price and total once a line has been matched.
void insertItem(db::Connection& conn, qint64 docId, int lineNo, qint64 productId, const QString& name,
                double qty, double price) {
    db::Statement st(conn, QStringLiteral("insert into ReturnDocItems(ReturnDocID, LineNo, ProductID, "
                                          "ProductNameSnapshot, Qty, SalePrice, LineTotal) values (:docid, "
                                          ":lineno, :pid, :pname, :qty, :price, :total)"));
    st.bindInt(":docid", docId)
        .bindInt(":lineno", lineNo)
        .bindInt(":pid", productId)
        .bindText(":pname", name)
        .bindDouble(":qty", qty)
        .bindDouble(":price", price)
        .bindDouble(":total", RoundMoney(qty * price))
        .exec();
}

// Matches one line against the candidates as they stand now (rows written for earlier lines of the same
// document count as returned), writes a SaleReturns row per piece and restocks. Returns the line's money.
double postMatchedLine(db::Connection& conn, qint64 docId, qint64 customerId, const QDate& date,
                       const QString& mode, const TReturnLine& line) {
    const TReturnMatch m =
        MatchReturn(LoadReturnCandidates(conn, customerId, line.ProductID, date), line.Qty);
    // The totals were checked before the transaction, but the sales are read afresh here. If they
    // no longer cover the line, posting stops before the customer is credited.
    if (m.Unmatched > kFifoTolerance)
        throw AppError(kNotDistributed);
    db::Statement ins(conn,
                      QStringLiteral("insert into SaleReturns(SaleID, ReturnDocID, ProductID, CustomerID, "
                                     "Dt, Qty, SalePrice, ReturnMode, Comment) values (:sid, :docid, :pid, "
                                     ":cid, :dt, :qty, :price, :mode, :cmt)"));
    db::Statement stock(conn,
                        QStringLiteral("update Products set Stock = coalesce(Stock, 0) + :qty where ID = "
                                       ":pid"));
    // The line's own price plays no part in this sum: each piece is valued at the price of the
    // sale it came from. Two units from a sale at 10.00 and one from a sale at 9.50 give 29.50.
    // Each piece is rounded before it is added, so the sum equals that of the rounded pieces.
    double sum = 0;
    for (const TReturnTake& t : m.Taken) {
        // One prepared statement serves every piece of the line, so it is reset before the next
        // values are bound.
        ins.reset();
        ins.bindInt(":sid", t.SaleID)
            .bindInt(":docid", docId)
            .bindInt(":pid", line.ProductID)
            .bindInt(":cid", customerId)
            .bindText(":dt", StoredDateText(date))
            .bindDouble(":qty", t.Qty)
            .bindDouble(":price", t.SalePrice)
            .bindText(":mode", mode)
            .bindText(":cmt", QString())
            .exec();
        // A write-off still gets its SaleReturns row and its credit; only the stock stays as it
        // was.
        if (mode == QLatin1String("restock")) {
            stock.reset();
            stock.bindDouble(":qty", t.Qty).bindInt(":pid", line.ProductID).exec();
        }
        sum = RoundMoney(sum + RoundMoney(t.SalePrice * t.Qty));
    }
    return sum;
}

// The document's total is known only after all lines are matched, so the header is first stored
// with 0 and gets its real amount here, inside the same transaction.
void updateReturnTotal(db::Connection& conn, qint64 docId, double total, const QString& user) {
    db::Statement st(conn,
                     QStringLiteral("update ReturnDocs set TotalAmount = :sum, UpdatedAt = datetime('now'), "
                                    "UpdatedBy = :user where ID = :id"));
    st.bindDouble(":sum", total).bindText(":user", user).bindInt(":id", docId).exec();
}

// The trial match of one product's whole quantity. Callers read from it whether a returnable sale
// was met, the date of the latest one and the quantity left uncovered.
struct ProductCheck {
    qint64 ProductID = 0;
    TReturnMatch Match;
};

// Every product total matched against its candidates, without writing.
std::vector<ProductCheck> checkPurchases(db::Connection& conn, qint64 customerId, const QDate& date,
                                         const std::vector<TProductQty>& perProduct, qint64 exceptDocId) {
    // Totals are matched rather than single lines because lines of one product share the same
    // sales. With 5 units returnable, lines of 3 and 4 would each pass alone, while their total of
    // 7 leaves 2 unmatched.
    std::vector<ProductCheck> out;
    for (const TProductQty& p : perProduct)
        out.push_back(
            {p.ProductID,
             MatchReturn(LoadReturnCandidates(conn, customerId, p.ProductID, date, exceptDocId), p.Qty)});
    return out;
}

// One returnable sale of one product is enough, even if it does not cover the quantity; shortages
// are judged separately through Unmatched.
bool anyMet(const std::vector<ProductCheck>& checks) {
    for (const ProductCheck& c : checks)
        if (c.Match.MetReturnable)
            return true;
    return false;
}

// These datasets show stock or balances that a return changes. Each refresh is a separate step of
// the AfterCommit, and a dataset that is closed stays closed.
void refreshAfterReturn(TDataModule1& dm, AfterCommit& after) {
    for (Dataset* ds : {&dm.qryProducts, &dm.qryCustomers, &dm.qryCustomersDebt, &dm.qryAdminBalance})
        after.run([ds] {
            if (ds->isOpen())
                ds->refresh();
        });
}

} // namespace

// ---- Candidates and matching ----

std::vector<TReturnCandidate> LoadReturnCandidates(db::Connection& conn, qint64 customerId, qint64 productId,
                                                   const QDate& returnDate, qint64 exceptDocId) {
    // date() alone decides. The plain range on Dt beside it only lets the (ProductID, Dt) index seek, so it
    // must hold every row date() accepts: a stored date may carry a time and a zone ("2025-03-21T01:00+03:00"
    // is 2025-03-20), which moves its day up to one day either way from the day its text starts with, and an
    // SQLite that carries a day past the month's end over (2025-02-31) moves it up to three more days later.
    // A week before the window and two days after it cover every text that starts with a date.
    const QString returned =
        exceptDocId > 0
            ? QStringLiteral("ifnull((select sum(sr.Qty) from SaleReturns sr where sr.SaleID = s.ID and "
                             "ifnull(sr.ReturnDocID, 0) <> :docid), 0)")
            : QStringLiteral("ifnull((select sum(sr.Qty) from SaleReturns sr where sr.SaleID = s.ID), 0)");
    // Both ends of the window count: a return dated 2025-03-20 accepts sales from 2025-03-06 to
    // 2025-03-20, while the index range on Dt runs from 2025-02-27 up to but not including
    // 2025-03-22. Sorting by day and then by ID, both descending, puts the newest sale first,
    // which MatchReturn needs for its takes and for LatestDt.
    db::Statement st(conn,
                     QStringLiteral("select s.ID, s.Dt, s.Qty, s.SalePrice, ") + returned +
                         QStringLiteral(" as ReturnedQty from Sales s where s.CustomerID = :cid and "
                                        "s.ProductID = :pid and date(s.Dt) >= date(:dt, '-14 day') and "
                                        "date(s.Dt) <= date(:dt) and s.Dt >= date(:dt, '-21 day') and "
                                        "s.Dt < date(:dt, '+2 day') order by date(s.Dt) desc, s.ID desc"));
    st.bindInt(":cid", customerId).bindInt(":pid", productId).bindText(":dt", StoredDateText(returnDate));
    // The :docid parameter exists in the SQL only in this case. A return row without a document
    // still counts as returned, because ifnull turns its NULL into 0, which differs from any
    // positive document ID.
    if (exceptDocId > 0)
        st.bindInt(":docid", exceptDocId);
    std::vector<TReturnCandidate> out;
    while (st.next())
        out.push_back({st.getInt(0), st.getText(1), st.getDouble(2), st.getDouble(3), st.getDouble(4)});
    return out;
}

// Takes as much as possible from each sale in the given order until the quantity is covered. For 5
// units against returnable amounts of 3, 0 and 4 it takes 3, skips the second sale and takes 2
// from the third, leaving nothing unmatched. Nothing is written, so the same function serves both
// the trial check and the posting.
TReturnMatch MatchReturn(const std::vector<TReturnCandidate>& candidates, double qty) {
    TReturnMatch m;
    double need = qty;
    for (const TReturnCandidate& c : candidates) {
        if (need <= kFifoTolerance)
            break;
        const double returnable = c.returnable();
        if (returnable <= kFifoTolerance)
            continue;
        // The first sale with something left to return is also the latest one, given the
        // candidates' order. Sales already returned in full are skipped above and do not set the
        // date.
        if (!m.MetReturnable) {
            m.MetReturnable = true;
            m.LatestDt = c.Dt;
        }
        const double take = std::min(returnable, need);
        need -= take;
        m.Taken.push_back({c.SaleID, take, c.SalePrice});
    }
    // A remainder within the tolerance becomes exactly 0, so floating-point residue is not
    // reported as a shortage.
    m.Unmatched = need > kFifoTolerance ? need : 0.0;
    return m;
}

// ---- Lines ----

std::vector<TReturnLine> ValidateReturnRows(std::vector<TSaleGridRow>& rows,
                                            const std::vector<TSaleProduct>& products, bool checkPrice,
                                            std::vector<TProductQty>* perProduct) {
    // Turns the grid rows into lines and stops at the first bad one with the row and column to
    // blame. With checkPrice the price and sum cells are also checked and filled in, and rows
    // already processed keep those texts even if a later row is refused. Without it the cells are
    // left alone.
    const std::vector<CatalogItemRef> refs = SaleProductRefs(products);
    std::vector<TReturnLine> lines;
    for (int i = 0; i < int(rows.size()); ++i) {
        TSaleGridRow& r = rows[size_t(i)];
        // Blank rows are counted too, so the number in a message matches the grid: with row 1
        // empty, an error in the next row names row 2.
        const int gridRow = i + 1;
        const QString name = r.ProductText.trimmed();
        if (name.isEmpty())
            continue;
        const std::optional<qint64> pid = ResolveProductName(name, refs, r.PickedID);
        if (!pid)
            throw TSaleRowError(
                QStringLiteral("Строка %1: изделие \"%2\" не найдено.").arg(gridRow).arg(name), gridRow,
                kSaleColProduct);
        const auto qty = TryParseDecimal(r.Qty);
        // Written as a negated "greater than" so that NaN would be refused as well; a test for
        // "less than or equal to 0" would let it through.
        if (!qty || !(*qty > 0))
            throw TSaleRowError(QStringLiteral("Строка %1: количество должно быть больше 0.").arg(gridRow),
                                gridRow, kSaleColQty);
        double price = 0;
        // For a return from the sale window a missing or unreadable price becomes 0 instead of an
        // error. It only reaches the stored item row, since the credit is worked out from the
        // matched sales.
        if (!checkPrice) {
            price = TryParseDecimal(r.Price).value_or(0.0);
        } else if (!r.Price.trimmed().isEmpty()) {
            const auto p = TryParseDecimal(r.Price);
            if (!p || *p < 0)
                throw TSaleRowError(QStringLiteral("Строка %1: укажите корректную цену.").arg(gridRow),
                                    gridRow, kSaleColPrice);
            price = *p;
        } else {
            // An empty price cell takes the product's current catalog price and shows it in the
            // row. A typed 0 is not empty and is kept.
            for (const TSaleProduct& p : products)
                if (p.ID == *pid)
                    price = p.SalePrice;
            r.Price = DisplayNumber(price);
        }
        if (checkPrice)
            r.Sum = DisplayNumber(RoundMoney(*qty * price));
        lines.push_back({gridRow, *pid, *qty, price});
        // Gathers the quantities by product for the trial match, which needs totals across lines.
        if (perProduct)
            AddProductQty(*perProduct, *pid, *qty);
    }
    if (lines.empty())
        throw AppError(QStringLiteral("Добавьте хотя бы одну позицию для возврата."));
    return lines;
}

// Any value other than "writeoff" reads as a return to stock, the same default that loading and
// saving a correction apply.
QString ReturnModeText(const QString& mode) {
    return mode == QLatin1String("writeoff") ? QStringLiteral("Списать") : QStringLiteral("На склад");
}

QString ReturnOverpaymentText(double balance) {
    return QStringLiteral(
               "У этого клиента больше нет задолженности, а также образовалась переплата в сумме ") +
           DisplayNumber(balance) + QStringLiteral(" ") + QStringLiteral("руб.");
}

// The overpayment notice comes after the outcome of the save and only when the new balance is
// above zero; a balance of exactly 0 means the debt is just settled and is not mentioned.
void TReturnSaveResult::report() const {
    After.report(Posted.Edited ? QStringLiteral("Изменения по возврату сохранены.")
                               : QStringLiteral("Возврат оформлен. ") + Posted.DocNo);
    if (Posted.BalanceAfter > 0)
        ShowInfo(ReturnOverpaymentText(Posted.BalanceAfter));
}

// ---- The sale window's return ----

TReturnPosted PostSaleReturn(db::Connection& conn, const QString& docNo, const QDate& docDate,
                             qint64 customerId, const QString& customerName, const QString& mode,
                             const std::vector<TReturnLine>& lines, const QHash<qint64, QString>& nameOf) {
    const QString user = DocAuthor();
    TReturnPosted posted;
    posted.DocNo = docNo;
    posted.Mode = mode;
    posted.LineCount = int(lines.size());
    RunSaveTransaction(conn, [&] {
        // Read before any write of this transaction, so that it and BalanceAfter differ by this
        // return's credit and its rounding.
        posted.BalanceBefore = customerBalance(conn, customerId);
        db::Statement header(
            conn,
            QStringLiteral("insert into ReturnDocs(DocNo, DocDate, CustomerID, CustomerNameSnapshot, "
                           "ReturnMode, TotalAmount, Comment, CreatedAt, CreatedBy, UpdatedAt, UpdatedBy) "
                           "values (:docno, :docdate, :cid, :cname, :mode, :total, :cmt, datetime('now'), "
                           ":user, datetime('now'), :user)"));
        header.bindText(":docno", docNo)
            .bindText(":docdate", StoredDateText(docDate))
            .bindInt(":cid", customerId)
            .bindText(":cname", customerName.trimmed())
            .bindText(":mode", mode)
            .bindDouble(":total", 0)
            .bindText(":cmt", QString())
            .bindText(":user", user)
            .exec();
        // The ID has to be fetched straight after the header insert, because the item and
        // SaleReturns inserts below would each replace the last row ID.
        posted.DocID = conn.scalar(QStringLiteral("select last_insert_rowid()")).toLongLong();
        int lineNo = 0;
        // Lines are numbered from 1 without gaps, so LineNo can differ from the grid row when
        // blank rows were skipped.
        for (const TReturnLine& l : lines)
            insertItem(conn, posted.DocID, ++lineNo, l.ProductID, nameFor(nameOf, l.ProductID), l.Qty,
                       l.Price);
        double total = 0;
        for (const TReturnLine& l : lines)
            total = RoundMoney(total + postMatchedLine(conn, posted.DocID, customerId, docDate, mode, l));
        creditCustomer(conn, customerId, total);
        updateReturnTotal(conn, posted.DocID, total, user);
        posted.Total = total;
        posted.BalanceAfter = customerBalance(conn, customerId);
    });
    return posted;
}

// Gives no result when the purchases do not cover the return or the user closes the question
// without a choice; up to that point nothing has been written. The question is asked before the
// transaction opens, so the database is not held while the user decides, and posting therefore
// matches the sales again.
std::optional<TReturnSaveResult> ReturnFromSale(TDataModule1& dm, TSaleDocument& doc,
                                                const std::vector<TSaleProduct>& products) {
    db::Connection& conn = dm.FDConnection1;
    CheckSaleCustomer(doc.CustomerChosen, doc.CustomerID);
    std::vector<TProductQty> perProduct;
    const std::vector<TReturnLine> lines = ValidateReturnRows(doc.Rows, products, false, &perProduct);
    const QHash<qint64, QString> nameOf = namesOf(products);

    const QString heading = QStringLiteral("ВНИМАНИЕ!");
    // A new document has no stored rows of its own to leave out, hence the 0.
    const std::vector<ProductCheck> checks = checkPurchases(conn, doc.CustomerID, doc.DocDate, perProduct, 0);
    // Without a single returnable purchase the customer-wide message says more than a per-product one.
    if (!anyMet(checks)) {
        ShowWarningTitled(
            QStringLiteral("За последние 14 дней у выбранного клиента нет подходящих покупок для возврата."),
            heading);
        return std::nullopt;
    }
    // Finds the latest purchase among all the products for the question below. The stored texts
    // are compared as dates, and the empty start yields an invalid QDate, which sorts before any
    // valid one.
    QString latest;
    for (const ProductCheck& c : checks) {
        if (c.Match.Unmatched > kFifoTolerance) {
            ShowWarningTitled(QStringLiteral("Недостаточно покупок изделия \"") +
                                  nameFor(nameOf, c.ProductID) + QStringLiteral("\" ") +
                                  QStringLiteral("у ") + QStringLiteral("данного ") +
                                  QStringLiteral("клиента ") + QStringLiteral("за ") +
                                  QStringLiteral("последние 14 ") + QStringLiteral("дней."),
                              heading);
            return std::nullopt;
        }
        if (c.Match.MetReturnable &&
            ParseStoredDate(c.Match.LatestDt, QDate()) > ParseStoredDate(latest, QDate()))
            latest = c.Match.LatestDt;
    }

    const MsgAnswer choice = AskChoice(
        QStringLiteral("Последняя покупка данного покупателя была %1. Списать указанные изделия или "
                       "вернуть на склад для последующей продажи?")
            .arg(LogDateText(ParseStoredDate(latest, doc.DocDate))),
        QString(), QString(), QStringLiteral("Списать"), QStringLiteral("На склад"));
    QString mode;
    if (choice == MsgAnswer::Yes)
        mode = QStringLiteral("writeoff");
    else if (choice == MsgAnswer::No)
        mode = QStringLiteral("restock"); // "На склад" is also the dialog's cancel button: Esc lands here
    else
        return std::nullopt;

    const QString docNo = NextDocNo(conn, DocKind::Return, doc.DocDate);
    TReturnSaveResult result;
    result.Posted =
        PostSaleReturn(conn, docNo, doc.DocDate, doc.CustomerID, doc.CustomerName, mode, lines, nameOf);
    result.After = AfterCommit(docNo);
    const TReturnPosted& p = result.Posted;
    // The log entry carries the customer's balance before and after the return as its old and new
    // values.
    result.After.run([&] {
        LogAction(&conn, QStringLiteral("sale_return"), QStringLiteral("sale"), QStringLiteral("ReturnDocs"),
                  p.DocID,
                  QStringLiteral("№: ") + p.DocNo + QStringLiteral("; ") + QStringLiteral("Позиций: ") +
                      QString::number(p.LineCount) + QStringLiteral("; ") + QStringLiteral("сумма ") +
                      DisplayNumber(p.Total) + QStringLiteral("; ") + QStringLiteral("режим ") +
                      (p.Mode == QLatin1String("writeoff") ? QStringLiteral("списание")
                                                           : QStringLiteral("на склад")),
                  DisplayNumber(p.BalanceBefore), DisplayNumber(p.BalanceAfter));
    });
    refreshAfterReturn(dm, result.After);
    return result;
}

// ---- The return editor ----

TReturnDocument LoadReturnDocument(db::Connection& conn, qint64 returnDocId) {
    TReturnDocument doc;
    {
        db::Statement st(
            conn, QStringLiteral("select DocNo, DocDate, CustomerID, coalesce(CustomerNameSnapshot, '') "
                                 "as CustomerNameSnapshot, ReturnMode from ReturnDocs where ID = :id"));
        st.bindInt(":id", returnDocId);
        if (!st.next())
            throw AppError(kNotFound);
        doc.ID = returnDocId;
        doc.DocNo = st.getText(0);
        // A stored date that cannot be read falls back to today.
        doc.DocDate = ParseStoredDate(st.getText(1), Clock::today());
        doc.CustomerID = st.isNull(2) ? 0 : st.getInt(2);
        doc.CustomerChosen = true;
        doc.CustomerName = st.getText(3);
        doc.Mode = st.getText(4).trimmed() == QLatin1String("writeoff") ? QStringLiteral("writeoff")
                                                                        : QStringLiteral("restock");
    }
    db::Statement st(
        conn, QStringLiteral("select LineNo, ProductNameSnapshot, Qty, SalePrice, LineTotal, ProductID "
                             "from ReturnDocItems where ReturnDocID = :id order by LineNo"));
    st.bindInt(":id", returnDocId);
    while (st.next()) {
        TSaleGridRow r;
        r.ProductText = st.getText(1);
        r.PickedID = st.isNull(5) ? 0 : st.getInt(5);
        // Quantity and price go back into the cells as text that ValidateReturnRows will parse
        // again. The sum is for display only, as validation recalculates it from the other two.
        r.Qty = EditNumberText(st.getDouble(2));
        r.Price = EditNumberText(st.getDouble(3));
        r.Sum = DisplayNumber(st.getDouble(4));
        doc.Rows.push_back(r);
    }
    return doc;
}

TReturnPosted PostReturnCorrection(db::Connection& conn, const TReturnDocument& doc,
                                   const std::vector<TReturnLine>& lines,
                                   const QHash<qint64, QString>& nameOf) {
    const QString user = DocAuthor();
    TReturnPosted posted;
    posted.Edited = true;
    posted.DocID = doc.ID;
    posted.Mode = doc.Mode;
    posted.LineCount = int(lines.size());
    // The correction undoes the stored return and posts the new one under the same ID and number.
    // If the balance is -300 after an old return of 100, the undo makes it -400, and a new total
    // of 150 brings it to -250. Both halves must stay in one transaction, or a failure between
    // them would leave the old return cancelled with nothing in its place.
    RunSaveTransaction(conn, [&] {
        // The stored document is read here, so that the undo matches what is stored at this moment.
        QString oldMode;
        qint64 oldCustomer = 0;
        double oldTotal = 0;
        {
            db::Statement st(
                conn, QStringLiteral("select DocDate, CustomerID, coalesce(CustomerNameSnapshot, '') as "
                                     "CustomerNameSnapshot, ReturnMode, coalesce(TotalAmount, 0) as "
                                     "TotalAmount, DocNo from ReturnDocs where ID = :id"));
            st.bindInt(":id", doc.ID);
            if (!st.next())
                throw AppError(kNotFound);
            oldCustomer = st.isNull(1) ? 0 : st.getInt(1);
            oldMode = st.getText(3).trimmed();
            oldTotal = st.getDouble(4);
            posted.DocNo = st.getText(5);
            posted.OldText = QStringLiteral("№: ") + posted.DocNo + kCrLf + QStringLiteral("Дата: ") +
                             LogDateText(ParseStoredDate(st.getText(0), doc.DocDate)) + kCrLf +
                             QStringLiteral("Покупатель: ") + st.getText(2) + kCrLf +
                             QStringLiteral("Режим: ") + ReturnModeText(oldMode);
        }
        struct OldItem {
            qint64 ProductID;
            QString Name;
            double Qty;
        };
        std::vector<OldItem> oldItems;
        {
            // The left join keeps items whose product no longer exists. The name comes from the
            // snapshot, then from the catalog, and is otherwise empty.
            db::Statement st(
                conn, QStringLiteral("select rdi.LineNo, rdi.ProductID, coalesce(rdi.ProductNameSnapshot, "
                                     "p.Name, '') as ProductNameSnapshot, coalesce(rdi.Qty, 0) as Qty, "
                                     "coalesce(rdi.SalePrice, 0) as SalePrice from ReturnDocItems rdi "
                                     "left join Products p on p.ID = rdi.ProductID where "
                                     "rdi.ReturnDocID = :id order by rdi.LineNo"));
            st.bindInt(":id", doc.ID);
            while (st.next())
                oldItems.push_back({st.isNull(1) ? 0 : st.getInt(1), st.getText(2), st.getDouble(3)});
        }
        posted.OldText += kCrLf + QStringLiteral("Позиций: ") + QString::number(oldItems.size()) + kCrLf +
                          QStringLiteral("Итого: ") + DisplayNumber(oldTotal);
        for (const OldItem& o : oldItems)
            posted.OldText +=
                kCrLf + QStringLiteral(" - ") + o.Name + QStringLiteral(": ") + DisplayNumber(o.Qty);

        // The stored mode decides here, not the edited one. When a return changes from restock to
        // write-off, its goods leave the stock here and postMatchedLine does not add them again.
        if (oldMode == QLatin1String("restock")) {
            db::Statement st(
                conn, QStringLiteral("update Products set Stock = coalesce(Stock, 0) - :qty where ID = "
                                     ":pid"));
            for (const OldItem& o : oldItems) {
                st.reset();
                st.bindDouble(":qty", o.Qty).bindInt(":pid", o.ProductID).exec();
            }
        }
        // The amount is taken back from the customer it was credited to, who may differ from the
        // one now chosen.
        if (oldCustomer > 0) {
            db::Statement st(
                conn, QStringLiteral("update Customers set Balance = round(coalesce(Balance, 0) - :sum, "
                                     "2) where ID = :id"));
            st.bindDouble(":sum", RoundMoney(oldTotal)).bindInt(":id", oldCustomer).exec();
        }
        // The old rows must go before the lines are matched, or their quantities would still count
        // as returned and reduce what the sales can cover.
        for (const char* sql : {"delete from SaleReturns where ReturnDocID = :id",
                                "delete from ReturnDocItems where ReturnDocID = :id"}) {
            db::Statement del(conn, QString::fromUtf8(sql));
            del.bindInt(":id", doc.ID).exec();
        }
        // The number and the creation fields stay as they were; the total is 0 until the new lines
        // are matched.
        db::Statement header(
            conn, QStringLiteral("update ReturnDocs set DocDate = :docdate, CustomerID = :cid, "
                                 "CustomerNameSnapshot = :cname, ReturnMode = :mode, TotalAmount = "
                                 "0, UpdatedAt = datetime('now'), UpdatedBy = :user where ID = :id"));
        header.bindText(":docdate", StoredDateText(doc.DocDate))
            .bindInt(":cid", doc.CustomerID)
            .bindText(":cname", doc.CustomerName.trimmed())
            .bindText(":mode", doc.Mode)
            .bindText(":user", user)
            .bindInt(":id", doc.ID)
            .exec();

        // After matching, the item row gets the average price of its pieces in place of the typed
        // one. Three units worth 29.50 store a price of 9.83 and a total of 29.50; the total comes
        // from the matched money, since 3 times 9.83 would give 29.49.
        db::Statement rewrite(
            conn, QStringLiteral("update ReturnDocItems set SalePrice = :price, LineTotal = :total "
                                 "where ReturnDocID = :docid and LineNo = :lineno"));
        double total = 0;
        int lineNo = 0;
        for (const TReturnLine& l : lines) {
            ++lineNo;
            insertItem(conn, doc.ID, lineNo, l.ProductID, nameFor(nameOf, l.ProductID), l.Qty, l.Price);
            // The document's old rows are gone by now, so the plain candidate query counts the rows of
            // earlier lines of this document as returned.
            const double lineSum = postMatchedLine(conn, doc.ID, doc.CustomerID, doc.DocDate, doc.Mode, l);
            total = RoundMoney(total + lineSum);
            rewrite.reset();
            // The tolerance test avoids dividing by a quantity that is practically zero.
            rewrite.bindDouble(":price", l.Qty > kFifoTolerance ? RoundMoney(lineSum / l.Qty) : 0.0)
                .bindDouble(":total", RoundMoney(lineSum))
                .bindInt(":docid", doc.ID)
                .bindInt(":lineno", lineNo)
                .exec();
        }
        creditCustomer(conn, doc.CustomerID, RoundMoney(total));
        updateReturnTotal(conn, doc.ID, total, user);
        posted.Total = total;
        posted.BalanceAfter = customerBalance(conn, doc.CustomerID);
    });
    // Laid out in the same order as OldText, so the two log values can be compared line by line.
    // It uses the posted total, which exists only once the transaction has run.
    posted.NewText =
        QStringLiteral("№: ") + posted.DocNo + kCrLf + QStringLiteral("Дата: ") + LogDateText(doc.DocDate) +
        kCrLf + QStringLiteral("Покупатель: ") + doc.CustomerName.trimmed() + kCrLf +
        QStringLiteral("Режим: ") + ReturnModeText(doc.Mode) + kCrLf + QStringLiteral("Позиций: ") +
        QString::number(lines.size()) + kCrLf + QStringLiteral("Итого: ") + DisplayNumber(posted.Total);
    for (const TReturnLine& l : lines)
        posted.NewText += kCrLf + QStringLiteral(" - ") + nameFor(nameOf, l.ProductID) +
                          QStringLiteral(": ") + DisplayNumber(l.Qty);
    return posted;
}

// Unlike ReturnFromSale, it takes the mode from the document instead of asking, and reports
// uncovered quantities as an AppError. The document passed in is changed: its rows get prices and
// sums, and its mode and customer name are normalised.
TReturnSaveResult SaveReturnEdit(TDataModule1& dm, TReturnDocument& doc,
                                 const std::vector<TSaleProduct>& products) {
    db::Connection& conn = dm.FDConnection1;
    CheckSaleCustomer(doc.CustomerChosen, doc.CustomerID);
    std::vector<TProductQty> perProduct;
    const std::vector<TReturnLine> lines = ValidateReturnRows(doc.Rows, products, true, &perProduct);
    if (doc.Mode != QLatin1String("writeoff"))
        doc.Mode = QStringLiteral("restock");
    doc.CustomerName = doc.CustomerName.trimmed();
    {
        // Checked before the purchases so that a deleted document is reported as such.
        // PostReturnCorrection looks again inside its transaction, as the row could vanish in
        // between.
        db::Statement st(conn, QStringLiteral("select count(*) from ReturnDocs where ID = :id"));
        st.bindInt(":id", doc.ID);
        if (!st.next() || st.getInt(0) == 0)
            throw AppError(kNotFound);
    }
    // This document's own stored rows still exist at this point and must not count against it. If
    // it returned 3 of a sale of 5, a correction to 4 has 5 units available; counting its own rows
    // would leave 2 and refuse it.
    const std::vector<ProductCheck> checks =
        checkPurchases(conn, doc.CustomerID, doc.DocDate, perProduct, doc.ID);
    if (!anyMet(checks))
        throw AppError(
            QStringLiteral("По указанному клиенту нет подтверждённых покупок за последние 14 дней."));
    for (const ProductCheck& c : checks)
        if (c.Match.Unmatched > kFifoTolerance)
            throw AppError(
                QStringLiteral("Для указанного количества не найдено подходящих покупок за последние 14 "
                               "дней."));

    TReturnSaveResult result;
    result.Posted = PostReturnCorrection(conn, doc, lines, namesOf(products));
    const TReturnPosted& p = result.Posted;
    result.After = AfterCommit(p.DocNo);
    result.After.run([&] {
        LogAction(&conn, QStringLiteral("return_update"), QStringLiteral("sale"),
                  QStringLiteral("ReturnDocs"), p.DocID, QStringLiteral("№: ") + p.DocNo, p.OldText,
                  p.NewText);
    });
    refreshAfterReturn(dm, result.After);
    return result;
}

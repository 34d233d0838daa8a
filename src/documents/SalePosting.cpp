/*
 * Turns the typed rows of a sale into checked lines and posts them as a document, its sale rows,
 * stock movements, FIFO cost allocations and a change to a money balance. SaveSale drives the
 * path: it validates the rows into a plan, settles the payment type and number, warns about short
 * stock, then hands the plan to PostSale and the result to FinishSale for the log and refreshes. A
 * correction goes through the same posting loop, but PostSale first undoes the stored document
 * inside the same transaction. Quantities, money and FIFO rows are therefore reversed from what is
 * stored, not from what the window holds. A document with returns cannot be opened or corrected.
 */
#include "documents/SalePosting.h"

#include "access/uActionLog.h"
#include "common/AppMessages.h"
#include "common/Clock.h"
#include "data/Fifo.h"
#include "data/Sqlite.h"
#include "data/uDM.h"
#include "documents/ProductionPosting.h"

#include <algorithm>

namespace {

const QString kNotFound = QStringLiteral("Документ продажи не найден.");
const QString kHasReturns = QStringLiteral("Редактирование недоступно: по этой продаже уже есть возвраты.");

// Case and surrounding spaces are ignored. Anything other than "cash", including an empty type, is
// treated as credit and goes to the customer's balance.
bool isCash(const QString& payType) {
    return payType.trimmed().compare(QLatin1String("cash"), Qt::CaseInsensitive) == 0;
}

// Returns point at single Sales rows, not at the document, so they are counted through the join.
qint64 returnCount(db::Connection& conn, qint64 saleDocId) {
    db::Statement st(conn, QStringLiteral("select count(*) as Cnt from SaleReturns sr join Sales s on s.ID = "
                                          "sr.SaleID where s.SaleDocID = :id"));
    st.bindInt(":id", saleDocId);
    return st.next() ? st.getInt(0) : 0;
}

// Gives one entry per product however many lines it had: lines of 2 and 3 of the same product come
// back as a single 5.
std::vector<TProductQty> storedQuantities(db::Connection& conn, qint64 saleDocId) {
    std::vector<TProductQty> out;
    db::Statement st(conn,
                     QStringLiteral("select ProductID, sum(Qty) as Qty from Sales where SaleDocID = :id "
                                    "group by ProductID"));
    st.bindInt(":id", saleDocId);
    while (st.next())
        out.push_back({st.getInt(0), st.isNull(1) ? 0.0 : st.getDouble(1)});
    return out;
}

// The old date as the log shows dates; a stored date that cannot be read gives the window's date, the
// one the correction was made with, never raw text.
QString logDate(const QString& stored, const QDate& windowDate) {
    return LogDateText(ParseStoredDate(stored, windowDate));
}

} // namespace

// ---- Products ----

std::vector<TSaleProduct> LoadSaleProducts(db::Connection& conn) {
    // The ID as second sort key keeps products with equal names in a stable order. A null price is
    // loaded as 0.
    std::vector<TSaleProduct> out;
    db::Statement st(conn, QStringLiteral("select ID, Name, SalePrice from Products order by ") +
                               FirstLetterFoldSql(QStringLiteral("Name")) + QStringLiteral(", ID"));
    while (st.next())
        out.push_back({st.getInt(0), st.getText(1), st.isNull(2) ? 0.0 : st.getDouble(2)});
    return out;
}

std::vector<CatalogItemRef> SaleProductRefs(const std::vector<TSaleProduct>& products) {
    std::vector<CatalogItemRef> out;
    out.reserve(products.size());
    for (const TSaleProduct& p : products)
        out.push_back({p.ID, p.Name, QString()});
    return out;
}

// ---- Grid arithmetic ----

QString SaleSumText(const QString& qty, const QString& price) {
    // The product is passed on without RoundMoney. ValidateSaleRows later replaces this text with
    // the rounded line total.
    const auto q = TryParseDecimal(qty);
    const auto p = TryParseDecimal(price);
    if (!q || !p)
        return QString();
    return DisplayNumber(*q * *p);
}

// The reverse of SaleSumText: a sum of 250 for a quantity of 4 gives a price of 62.5. An empty
// result means that no price can be derived, and requiring a quantity above 0 also rules out
// division by zero.
std::optional<QString> SalePriceText(const QString& qty, const QString& sum) {
    if (sum.trimmed().isEmpty())
        return std::nullopt;
    const auto q = TryParseDecimal(qty);
    const auto s = TryParseDecimal(sum);
    if (!q || *q <= 0 || !s)
        return std::nullopt;
    return DisplayNumber(*s / *q);
}

// Repeated products are merged and first-seen order is kept: adding 2 and then 3 of one product
// leaves one entry of 5. The stock check needs this, since each line alone might fit the stock
// while their sum does not.
void AddProductQty(std::vector<TProductQty>& totals, qint64 productId, double qty) {
    for (TProductQty& t : totals)
        if (t.ProductID == productId) {
            t.Qty += qty;
            return;
        }
    totals.push_back({productId, qty});
}

// ---- Validation ----

void CheckSaleCustomer(bool chosen, qint64 customerId) {
    // A loaded document always counts as chosen, so one stored without a customer passes this test
    // and is refused by the ID test below.
    if (!chosen)
        throw AppError(QStringLiteral("Выберите покупателя."));
    if (customerId < 1)
        throw AppError(QStringLiteral("Некорректный покупатель."));
}

// Stops at the first bad row by throwing an error that carries the grid row and column. Prices and
// sums are written back into the rows as it goes, so rows before the bad one may already have
// changed. A grid with no products gives an empty plan and no error; the caller has to refuse
// that.
TSalePlan ValidateSaleRows(std::vector<TSaleGridRow>& rows, const std::vector<TSaleProduct>& products) {
    const std::vector<CatalogItemRef> refs = SaleProductRefs(products);
    TSalePlan plan;
    for (int i = 0; i < int(rows.size()); ++i) {
        TSaleGridRow& r = rows[size_t(i)];
        // Counted from 1 with blank rows included, so the number in a message matches the row in
        // the grid.
        const int gridRow = i + 1;
        const QString name = r.ProductText.trimmed();
        // A row without a product is skipped whole, even if it has a quantity or price.
        if (name.isEmpty())
            continue;
        const std::optional<qint64> pid = ResolveProductName(name, refs, r.PickedID);
        if (!pid)
            throw TSaleRowError(QStringLiteral("Строка %1: продукт \"%2\" не найден.").arg(gridRow).arg(name),
                                gridRow, kSaleColProduct);
        const auto qty = TryParseDecimal(r.Qty);
        // Written as a negated comparison so that a NaN is refused too; a plain "<= 0" test would
        // let it pass.
        if (!qty || !(*qty > 0))
            throw TSaleRowError(QStringLiteral("Строка %1: количество должно быть больше 0.").arg(gridRow),
                                gridRow, kSaleColQty);
        double price = 0;
        // Only an empty cell takes the catalog price; a typed 0 is kept as a price of 0.
        if (!r.Price.trimmed().isEmpty()) {
            const auto p = TryParseDecimal(r.Price);
            if (!p || *p < 0)
                throw TSaleRowError(QStringLiteral("Строка %1: укажите корректную цену.").arg(gridRow),
                                    gridRow, kSaleColPrice);
            price = *p;
        } else {
            for (const TSaleProduct& p : products)
                if (p.ID == *pid)
                    price = p.SalePrice;
            // Written back so that the window shows the price the line is posted with.
            r.Price = DisplayNumber(price);
        }
        TSaleLine line;
        line.GridRow = gridRow;
        line.ProductID = *pid;
        line.Qty = *qty;
        line.Price = price;
        // Each line is rounded before it is added, so the document total equals the sum of the
        // line totals shown. Rounded to two decimals, three lines of 1 × 0.333 give 0.33 each and
        // 0.99 together, not 1.00.
        line.Total = RoundMoney(*qty * price);
        r.Sum = DisplayNumber(line.Total);
        plan.Total = RoundMoney(plan.Total + line.Total);
        AddProductQty(plan.PerProduct, *pid, *qty);
        plan.Lines.push_back(line);
    }
    return plan;
}

// ---- Loading ----

void EnsureSaleHasNoReturns(db::Connection& conn, qint64 saleDocId) {
    if (returnCount(conn, saleDocId) > 0)
        throw AppError(kHasReturns);
}

TSaleDocument LoadSaleDocument(db::Connection& conn, qint64 saleDocId) {
    // A document that does not exist has no returns either, so it passes this check and is
    // reported as not found below.
    EnsureSaleHasNoReturns(conn, saleDocId);
    TSaleDocument doc;
    {
        db::Statement st(conn,
                         QStringLiteral("select DocNo, DocDate, CustomerID, coalesce(CustomerNameSnapshot, "
                                        "'') as CustomerNameSnapshot, PayType from SaleDocs where ID = :id"));
        st.bindInt(":id", saleDocId);
        if (!st.next())
            throw AppError(kNotFound);
        doc.ID = saleDocId;
        doc.DocNo = st.getText(0);
        doc.DocDate = ParseStoredDate(st.getText(1), Clock::today());
        // A null customer becomes 0, which CheckSaleCustomer refuses on saving.
        doc.CustomerID = st.isNull(2) ? 0 : st.getInt(2);
        doc.CustomerChosen = true;
        doc.CustomerName = st.getText(3);
        doc.PayType = st.getText(4).trimmed();
    }
    db::Statement st(conn,
                     QStringLiteral("select LineNo, ProductNameSnapshot, Qty, SalePrice, LineTotal, "
                                    "ProductID from SaleDocItems where SaleDocID = :id order by LineNo"));
    st.bindInt(":id", saleDocId);
    while (st.next()) {
        TSaleGridRow r;
        // The text is the name saved with the document, while PickedID carries the stored product.
        // Both are given to ResolveProductName when the row is validated.
        r.ProductText = st.getText(1);
        r.PickedID = st.isNull(5) ? 0 : st.getInt(5);
        // Quantity and price are formatted for editing because validation parses them again. The
        // sum is only displayed: validation overwrites it without reading it.
        r.Qty = EditNumberText(st.getDouble(2));
        r.Price = EditNumberText(st.getDouble(3));
        r.Sum = DisplayNumber(st.getDouble(4));
        doc.Rows.push_back(r);
    }
    return doc;
}

// ---- Saving ----

bool SaleStockIsShort(db::Connection& conn, const std::vector<TProductQty>& perProduct, qint64 editingDocId) {
    // When a document is being corrected, its own stored quantity counts as available, because
    // posting puts it back first. With 2 in stock and 5 in the stored document, a need of 6 is
    // compared with 7 and is not short.
    std::vector<TProductQty> old;
    if (editingDocId > 0)
        old = storedQuantities(conn, editingDocId);
    db::Statement st(conn, QStringLiteral("select Stock from Products where ID = :id"));
    for (const TProductQty& need : perProduct) {
        st.reset();
        st.bindInt(":id", need.ProductID);
        // A product that is missing or has a null stock counts as having none.
        double available = st.next() && !st.isNull(0) ? st.getDouble(0) : 0.0;
        for (const TProductQty& o : old)
            if (o.ProductID == need.ProductID)
                available += o.Qty;
        // The tolerance keeps tiny floating-point differences from being reported as a shortage.
        if (need.Qty > available + kFifoTolerance)
            return true;
    }
    return false;
}

// Expects a plan that has already been validated, and checks neither the customer nor the stock. A
// document ID above 0 selects the correction path; an exception inside the transaction leaves
// through RunSaveTransaction before DocID is set.
TSalePosted PostSale(db::Connection& conn, const TSaleDocument& doc, const TSalePlan& plan,
                     const QHash<qint64, QString>& nameOf) {
    const bool edited = doc.ID > 0;
    const QString user = DocAuthor();
    const QString docDate = StoredDateText(doc.DocDate);
    const QString customerName = doc.CustomerName.trimmed();
    TSalePosted posted;
    posted.Edited = edited;
    posted.DocNo = doc.DocNo;
    posted.PayType = doc.PayType;
    posted.LineCount = int(plan.Lines.size());
    posted.Total = RoundMoney(plan.Total);
    qint64 docId = doc.ID;

    RunSaveTransaction(conn, [&] {
        // Collects the products of both the old and the new lines, as either may need their FIFO
        // allocation revisited after a correction.
        std::vector<qint64> touched;
        if (edited) {
            // The stored state is read here, not before, so that what is undone is what is stored now.
            qint64 oldCustomer = 0;
            QString oldPayType;
            double oldTotal = 0;
            {
                db::Statement st(
                    conn, QStringLiteral("select CustomerID, coalesce(CustomerNameSnapshot, '') as "
                                         "CustomerNameSnapshot, PayType, coalesce(TotalAmount, 0) "
                                         "as TotalAmount, DocNo, DocDate from SaleDocs where ID = :id"));
                st.bindInt(":id", docId);
                if (!st.next())
                    throw AppError(kNotFound);
                // The old customer, payment type and total come from the stored header because the
                // window may hold new ones. The money must be reversed where it was first booked.
                oldCustomer = st.isNull(0) ? 0 : st.getInt(0);
                oldPayType = st.getText(2).trimmed();
                oldTotal = st.getDouble(3);
                // The stored number replaces the one passed in, so a correction cannot renumber
                // the document.
                posted.DocNo = st.getText(4);
                posted.OldText = QStringLiteral("№: ") + posted.DocNo + QStringLiteral("; Дата: ") +
                                 logDate(st.getText(5), doc.DocDate) + QStringLiteral("; Покупатель: ") + st.getText(1) +
                                 QStringLiteral("; Сумма: ") + DisplayNumber(oldTotal) +
                                 QStringLiteral("; Оплата: ") + PayTypeDisplayName(oldPayType);
            }
            // Counted again under the transaction, since a return may have been posted after the
            // window loaded the sale. Its rows would lose the sale they refer to once the Sales
            // rows are deleted.
            if (returnCount(conn, docId) > 0)
                throw AppError(kHasReturns);
            db::Statement back(conn,
                               QStringLiteral("update Products set Stock = Stock + :qty where ID = :pid"));
            // Stock is put back before the deletes below, because the quantities are read from the
            // Sales rows that they remove.
            for (const TProductQty& o : storedQuantities(conn, docId)) {
                back.reset();
                back.bindDouble(":qty", o.Qty).bindInt(":pid", o.ProductID).exec();
                touched.push_back(o.ProductID);
            }
            // The order matters: the FIFO rows are found through Sales, so deleting Sales first
            // would leave the subquery empty and the old cost rows in place.
            for (const char* sql : {"delete from SalesCostFIFO where SaleID in (select ID from Sales where "
                                    "SaleDocID = :id)",
                                    "delete from Sales where SaleDocID = :id",
                                    "delete from SaleDocItems where SaleDocID = :id"}) {
                db::Statement del(conn, QString::fromUtf8(sql));
                del.bindInt(":id", docId).exec();
            }
            db::Statement header(conn,
                                 QStringLiteral("update SaleDocs set DocDate = :docdate, CustomerID = :cid, "
                                                "CustomerNameSnapshot = :cname, PayType = :paytype, "
                                                "TotalAmount = :total, UpdatedAt = datetime('now'), "
                                                "UpdatedBy = :user where ID = :id"));
            header.bindText(":docdate", docDate)
                .bindInt(":cid", doc.CustomerID)
                .bindText(":cname", customerName)
                .bindText(":paytype", doc.PayType)
                .bindDouble(":total", posted.Total)
                .bindText(":user", user)
                .bindInt(":id", docId)
                .exec();
            // The old booking is reversed by its stored type: cash is taken out of the company
            // balance, credit is given back to the old customer. For example, a customer at -300
            // after a 300 credit sale returns to 0 here, and reposting it at 250 ends at -250.
            if (isCash(oldPayType)) {
                db::Statement m(conn,
                                QStringLiteral("update AdminBalance set Balance = round(coalesce(Balance, 0) "
                                               "- :sum, 2) where ID = 1"));
                m.bindDouble(":sum", oldTotal).exec();
            } else if (oldCustomer > 0) {
                db::Statement m(conn,
                                QStringLiteral("update Customers set Balance = round(coalesce(Balance, 0) + "
                                               ":sum, 2) where ID = :id"));
                m.bindDouble(":sum", oldTotal).bindInt(":id", oldCustomer).exec();
            }
        } else {
            db::Statement header(
                conn,
                QStringLiteral("insert into SaleDocs(DocNo, DocDate, CustomerID, CustomerNameSnapshot, "
                               "PayType, TotalAmount, Comment, CreatedAt, CreatedBy, UpdatedAt, UpdatedBy) "
                               "values (:docno, :docdate, :cid, :cname, :paytype, :total, :cmt, "
                               "datetime('now'), :user, datetime('now'), :user)"));
            header.bindText(":docno", posted.DocNo)
                .bindText(":docdate", docDate)
                .bindInt(":cid", doc.CustomerID)
                .bindText(":cname", customerName)
                .bindText(":paytype", doc.PayType)
                .bindDouble(":total", posted.Total)
                .bindText(":cmt", QString())
                .bindText(":user", user)
                .exec();
            // Read at once, since the inserts into Sales below change the last row ID.
            docId = conn.scalar(QStringLiteral("select last_insert_rowid()")).toLongLong();
        }

        // The three statements are prepared once and reset for each line, so every parameter has
        // to be bound again on each pass.
        db::Statement sale(conn, QStringLiteral("insert into Sales(ProductID, Dt, Qty, SalePrice, PayType, "
                                                "CustomerID, SaleDocID, Comment) values (:pid, :dt, :qty, "
                                                ":price, :paytype, :cid, :docid, :cmt)"));
        db::Statement item(conn,
                           QStringLiteral("insert into SaleDocItems(SaleDocID, LineNo, ProductID, "
                                          "ProductNameSnapshot, Qty, SalePrice, LineTotal) values (:docid, "
                                          ":lineno, :pid, :pname, :qty, :price, :total)"));
        db::Statement stock(conn, QStringLiteral("update Products set Stock = Stock - :qty where ID = :pid"));
        int lineNo = 0;
        for (const TSaleLine& l : plan.Lines) {
            sale.reset();
            sale.bindInt(":pid", l.ProductID)
                .bindText(":dt", docDate)
                .bindDouble(":qty", l.Qty)
                .bindDouble(":price", l.Price)
                .bindText(":paytype", doc.PayType)
                .bindInt(":cid", doc.CustomerID)
                .bindInt(":docid", docId)
                .bindText(":cmt", QString())
                .exec();
            // Taken before the SaleDocItems insert, which would replace it; the FIFO allocation
            // needs the ID of the Sales row.
            const qint64 saleId = conn.scalar(QStringLiteral("select last_insert_rowid()")).toLongLong();
            // If the product has no entry in nameOf, its ID as text is stored as the name.
            const QString name = nameOf.value(l.ProductID, QString::number(l.ProductID));
            item.reset();
            item.bindInt(":docid", docId)
                .bindInt(":lineno", ++lineNo)
                .bindInt(":pid", l.ProductID)
                .bindText(":pname", name)
                .bindDouble(":qty", l.Qty)
                .bindDouble(":price", l.Price)
                .bindDouble(":total", l.Total)
                .exec();
            // The result is the quantity that no batch covered: selling 10 with batches for 7
            // leaves 3, reported as 3.000. A shortfall is only noted for the later warning, and
            // the sale is still posted in full.
            const double open = AllocateSaleFIFO(conn, saleId, l.ProductID, l.Qty);
            if (open > kFifoTolerance)
                posted.FifoShortfall +=
                    QString::asprintf("- %s (ID=%lld): не распределено по FIFO %.3f шт.\r\n",
                                      name.toUtf8().constData(), qlonglong(l.ProductID), open);
            stock.reset();
            stock.bindDouble(":qty", l.Qty).bindInt(":pid", l.ProductID).exec();
            touched.push_back(l.ProductID);
        }

        // The old allocation freed batch quantity: other open sales of these products may be covered now.
        if (edited) {
            // Sorting brings duplicates together so that unique can drop them: 7, 3, 7 becomes 3,
            // 7, and each product is reallocated once. This runs after the loop above, so the
            // corrected sale draws on the freed batches before other sales do.
            std::sort(touched.begin(), touched.end());
            touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
            for (qint64 pid : touched)
                ReallocateMissingFIFOForProduct(conn, pid);
        }

        // Cash raises the company balance, while credit lowers the customer's, so a debt is a
        // negative balance. Only one of the two moves, and it is the reverse of the undo step
        // above.
        if (isCash(doc.PayType)) {
            db::Statement m(conn,
                            QStringLiteral("update AdminBalance set Balance = round(coalesce(Balance, 0) + "
                                           ":sum, 2) where ID = 1"));
            m.bindDouble(":sum", posted.Total).exec();
        } else {
            db::Statement m(conn,
                            QStringLiteral("update Customers set Balance = round(coalesce(Balance, 0) - "
                                           ":sum, 2) where ID = :id"));
            m.bindDouble(":sum", posted.Total).bindInt(":id", doc.CustomerID).exec();
        }
    });
    posted.DocID = docId;
    return posted;
}

// The shortfall text already holds one finished line per uncovered sale line, so its being empty
// is the test for having nothing to warn about.
QString SaleFifoWarning(const TSalePosted& posted) {
    if (posted.FifoShortfall.isEmpty())
        return QString();
    return QStringLiteral("Внимание: для части количества не хватило партий для FIFO.\r\n") +
           posted.FifoShortfall;
}

// Meant to be called once PostSale has returned: the log needs the final ID, number and, for a
// correction, the old text collected there.
AfterCommit FinishSale(TDataModule1& dm, const TSalePosted& posted, const TSaleDocument& doc) {
    AfterCommit after(posted.DocNo);
    db::Connection& conn = dm.FDConnection1;
    // Captures by reference, including the arguments, so the step must be called before this
    // function returns.
    after.run([&] {
        const QString count = QString::number(posted.LineCount);
        if (posted.Edited)
            LogAction(&conn, QStringLiteral("sale_update"), QStringLiteral("sale"),
                      QStringLiteral("SaleDocs"), posted.DocID, QStringLiteral("№: ") + posted.DocNo,
                      posted.OldText,
                      QStringLiteral("№: ") + posted.DocNo + QStringLiteral("; Дата: ") +
                          LogDateText(doc.DocDate) + QStringLiteral("; Покупатель: ") +
                          doc.CustomerName.trimmed() + QStringLiteral("; Позиций: ") + count +
                          QStringLiteral("; Сумма: ") + DisplayNumber(posted.Total) +
                          QStringLiteral("; Оплата: ") + PayTypeDisplayName(posted.PayType));
        else
            LogAction(&conn, QStringLiteral("sale_create"), QStringLiteral("sale"),
                      QStringLiteral("SaleDocs"), posted.DocID,
                      QStringLiteral("№ ") + posted.DocNo + QStringLiteral("; Позиций: ") + count +
                          QStringLiteral("; сумма: ") + DisplayNumber(posted.Total) +
                          QStringLiteral("; оплата: ") + PayTypeDisplayName(posted.PayType));
    });
    // These four show figures that a sale can change: stock, customer balances and the company
    // balance. The pointer is captured by value because ds changes on each pass, and closed
    // datasets stay closed.
    for (Dataset* ds : {&dm.qryProducts, &dm.qryCustomers, &dm.qryCustomersDebt, &dm.qryAdminBalance})
        after.run([ds] {
            if (ds->isOpen())
                ds->refresh();
        });
    return after;
}

QString TSaleSaveResult::SavedText() const {
    return Posted.Edited ? QStringLiteral("Изменения по продаже сохранены. ") + Posted.DocNo
                         : QStringLiteral("Продажа сохранена.");
}

// The document is changed in place as the save proceeds: row prices and sums, the trimmed name,
// payment type and number. After a cancel or an error it may therefore differ from what was typed,
// although the sale itself was not posted.
std::optional<TSaleSaveResult> SaveSale(TDataModule1& dm, TSaleDocument& doc,
                                        const std::vector<TSaleProduct>& products) {
    db::Connection& conn = dm.FDConnection1;
    // Comes before the stock query so that pending edits in these two catalogs are in the database
    // when it runs.
    PostPendingCatalogEdits(dm, CatalogProducts | CatalogCustomers);
    CheckSaleCustomer(doc.CustomerChosen, doc.CustomerID);
    const TSalePlan plan = ValidateSaleRows(doc.Rows, products);
    if (plan.Lines.empty())
        throw AppError(QStringLiteral("Добавьте хотя бы одну позицию продажи."));
    doc.CustomerName = doc.CustomerName.trimmed();

    const bool edited = doc.ID > 0;
    if (!edited) {
        // Asked only after the rows have passed, and only for a new sale; a correction keeps the
        // type already in the document. Cancel leaves before a number is requested.
        const MsgAnswer paid = ConfirmYesNoCancel(QStringLiteral("Данный заказ оплачен?"));
        if (paid == MsgAnswer::Yes)
            doc.PayType = QStringLiteral("cash");
        else if (paid == MsgAnswer::No)
            doc.PayType = QStringLiteral("credit");
        else
            return std::nullopt;
        doc.DocNo = NextDocNo(conn, DocKind::Sale, doc.DocDate);
    } else {
        {
            // A missing document would pass the returns check, as its count is 0, so its existence
            // is tested first.
            db::Statement st(conn, QStringLiteral("select count(*) from SaleDocs where ID = :id"));
            st.bindInt(":id", doc.ID);
            if (!st.next() || st.getInt(0) == 0)
                throw AppError(kNotFound);
        }
        // Refused before the stock warning; counted again inside the transaction.
        EnsureSaleHasNoReturns(conn, doc.ID);
    }

    // A warning only: the save goes on and stock is reduced by the full quantity. For a new sale
    // the ID is 0, so no stored quantity is added to what is available.
    if (SaleStockIsShort(conn, plan.PerProduct, doc.ID))
        ShowWarning(QStringLiteral("На складе недостаточно количества указанной продукции."));

    QHash<qint64, QString> nameOf;
    for (const TSaleProduct& p : products)
        nameOf.insert(p.ID, p.Name);
    TSaleSaveResult result;
    result.Posted = PostSale(conn, doc, plan, nameOf);
    // Copied back so that the window holds the number actually stored, which for a correction is
    // the one read inside the transaction.
    doc.DocNo = result.Posted.DocNo;
    result.After = FinishSale(dm, result.Posted, doc);
    return result;
}

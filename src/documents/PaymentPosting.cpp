/*
 * Saves a customer payment and keeps four places in step: the PaymentDocs header, its
 * CustomerPayments row, the customer's balance and the company balance in AdminBalance.
 * SavePayment checks the input, then does all these writes in one transaction, so either all of
 * them change or none does. An edit first loads the stored document, because its old customer and
 * amount have to be taken back before the new ones are applied. Once committed, the action log and
 * the open datasets are brought up to date, and failures there are returned with the result.
 */
#include "documents/PaymentPosting.h"

#include "access/uActionLog.h"
#include "common/Clock.h"
#include "data/Sqlite.h"
#include "data/uDM.h"

namespace {

const QString kNotFound = QStringLiteral("Документ оплаты не найден.");

// A missing row and a NULL both read as 0. The ID is bound only when the SQL names it, so the same
// helper serves the company balance query, which has no parameter.
double readDouble(db::Connection& conn, const QString& sql, qint64 id = 0) {
    db::Statement st(conn, sql);
    if (st.hasParameter(":id"))
        st.bindInt(":id", id);
    return st.next() && !st.isNull(0) ? st.getDouble(0) : 0.0;
}

// The amount is signed: a new payment adds, and the reversal in an edit passes the negated stored
// amount. A NULL balance counts as 0, since NULL plus a number would stay NULL in SQL.
void addToCustomer(db::Connection& conn, qint64 customerId, double amount) {
    db::Statement st(conn,
                     QStringLiteral("update Customers set Balance = round(coalesce(Balance, 0) + :a, 2) "
                                    "where ID = :id"));
    st.bindDouble(":a", amount).bindInt(":id", customerId).exec();
}

} // namespace

std::optional<double> ParsePaymentAmount(const QString& text) {
    const std::optional<double> v = TryParseDecimal(text);
    if (!v)
        return std::nullopt;
    const double amount = RoundMoney(*v);
    // Tested after rounding, so "0,004", which parses well but rounds to 0, is refused too. A
    // negative amount passes this test.
    if (amount == 0)
        return std::nullopt;
    return amount;
}

TPaymentDocument LoadPaymentDocument(db::Connection& conn, qint64 docId) {
    db::Statement st(conn,
                     QStringLiteral("select DocNo, DocDate, CustomerID, coalesce(CustomerNameSnapshot, '') "
                                    "as CustomerNameSnapshot, Amount from PaymentDocs where ID = :id"));
    st.bindInt(":id", docId);
    if (!st.next())
        throw AppError(kNotFound);
    TPaymentDocument d;
    d.ID = docId;
    d.DocNo = st.getText(0);
    d.StoredDate = st.getText(1);
    // A date that can't be read shows as today, while StoredDate keeps the raw text; the edit log
    // quotes that text, not the substitute.
    d.DocDate = ParseStoredDate(d.StoredDate, Clock::today());
    // A NULL customer becomes 0, the value SavePayment refuses as no customer chosen.
    d.CustomerID = st.isNull(2) ? 0 : st.getInt(2);
    d.CustomerName = st.getText(3);
    d.Amount = st.getDouble(4);
    return d;
}

TPaymentSaved SavePayment(TDataModule1& dm, const TPaymentInput& input) {
    if (input.CustomerID <= 0)
        throw TDocInputRefusal(QStringLiteral("Выберите клиента."));
    const std::optional<double> parsed = ParsePaymentAmount(input.AmountText);
    if (!parsed)
        throw TDocInputRefusal(QStringLiteral("Введите корректную сумму."));
    const double amount = *parsed;

    db::Connection& conn = dm.FDConnection1;
    const bool edited = input.DocID > 0;
    const QString author = DocAuthor();
    const QString docDate = StoredDateText(input.DocDate);
    const QString companySql = QStringLiteral("select coalesce(Balance, 0) from AdminBalance where ID = 1");

    TPaymentDocument stored;
    QString docNo;
    // An edited payment keeps its number even when its date moves to another day; only a new one
    // takes a number from the chosen date.
    if (edited) {
        stored = LoadPaymentDocument(conn, input.DocID);
        docNo = stored.DocNo;
    } else {
        docNo = NextDocNo(conn, DocKind::CustomerPayment, input.DocDate);
    }

    // The transaction body captures these by reference. For a new document it fills in the real
    // ID, and the log step after the commit reads the balances.
    qint64 docId = input.DocID;
    double customerBefore = 0, companyBefore = 0, customerAfter = 0, companyAfter = 0;
    RunSaveTransaction(conn, [&] {
        // Read before any balance is written: the edit branch computes its new company balance
        // from this value, and the creation log shows it as the balance before.
        companyBefore = readDouble(conn, companySql);
        if (edited) {
            // The old payment is taken back from the stored customer, who may differ from the new
            // one. Changing 100 for customer A into 150 for customer B lowers A by 100 and raises
            // B by 150; with the customer unchanged, the net effect is +50.
            addToCustomer(conn, stored.CustomerID, -stored.Amount);
            db::Statement header(
                conn, QStringLiteral("update PaymentDocs set DocDate = :docdate, CustomerID = :cid, "
                                     "CustomerNameSnapshot = :cname, Amount = :amount, UpdatedAt "
                                     "= datetime('now'), UpdatedBy = :user where ID = :id"));
            header.bindText(":docdate", docDate)
                .bindInt(":cid", input.CustomerID)
                .bindText(":cname", input.CustomerName)
                .bindDouble(":amount", amount)
                .bindText(":user", author)
                .bindInt(":id", docId)
                .exec();
            // The movement row is found by its document ID and rewritten in place, so one payment
            // keeps one movement.
            db::Statement move(conn, QStringLiteral("update CustomerPayments set CustomerID = :cid, Dt = :d, "
                                                    "Amount = :a where PaymentDocID = :docid"));
            move.bindInt(":cid", input.CustomerID)
                .bindText(":d", docDate)
                .bindDouble(":a", amount)
                .bindInt(":docid", docId)
                .exec();
            addToCustomer(conn, input.CustomerID, amount);
            db::Statement company(
                conn, QStringLiteral("update AdminBalance set Balance = round(:b, 2) where ID = 1"));
            // Writes a finished value instead of adding in SQL: with 1000 before, 100 stored and
            // 150 entered, the result is 1050. Hence the balance must be read within this same
            // transaction.
            company.bindDouble(":b", RoundMoney(companyBefore - stored.Amount + amount)).exec();
            // Leaves only the lambda, so the commit still follows. The customer balances stay 0
            // for an edit, whose log text doesn't use them.
            return;
        }
        // Has to be read before addToCustomer below, or the log would show the new balance as the
        // old one.
        customerBefore =
            readDouble(conn, QStringLiteral("select coalesce(Balance, 0) from Customers where ID = :id"),
                       input.CustomerID);
        db::Statement header(
            conn, QStringLiteral(
                      "insert into PaymentDocs(DocNo, DocDate, CustomerID, CustomerNameSnapshot, Amount, "
                      "Comment, CreatedAt, CreatedBy, UpdatedAt, UpdatedBy) values (:docno, :docdate, "
                      ":cid, :cname, :amount, :cmt, datetime('now'), :user, datetime('now'), :user)"));
        header.bindText(":docno", docNo)
            .bindText(":docdate", docDate)
            .bindInt(":cid", input.CustomerID)
            .bindText(":cname", input.CustomerName)
            .bindDouble(":amount", amount)
            .bindText(":cmt", QString())
            .bindText(":user", author)
            .exec();
        // Must come before the next insert: the CustomerPayments row would replace the
        // connection's last row ID, and the movement and the log would then point to the wrong
        // document.
        docId = conn.scalar(QStringLiteral("select last_insert_rowid()")).toLongLong();
        db::Statement move(
            conn, QStringLiteral("insert into CustomerPayments(CustomerID, Dt, Amount, PaymentDocID) "
                                 "values (:id, :d, :a, :docid)"));
        move.bindInt(":id", input.CustomerID)
            .bindText(":d", docDate)
            .bindDouble(":a", amount)
            .bindInt(":docid", docId)
            .exec();
        addToCustomer(conn, input.CustomerID, amount);
        db::Statement company(conn,
                              QStringLiteral("update AdminBalance set Balance = round(coalesce(Balance, 0) "
                                             "+ :a, 2) where ID = 1"));
        company.bindDouble(":a", amount).exec();
        // The log shows the balances as stored: SQLite's round() and RoundMoney may part by a kopeck
        // on a company balance that holds a fraction of one.
        customerAfter =
            readDouble(conn, QStringLiteral("select coalesce(Balance, 0) from Customers where ID = :id"),
                       input.CustomerID);
        companyAfter = readDouble(conn, companySql);
    });

    TPaymentSaved saved;
    saved.DocID = docId;
    saved.DocNo = docNo;
    saved.Edited = edited;
    saved.Amount = amount;
    // Set before the first step runs, so that every logged failure and the final message carry the
    // document number.
    saved.After = AfterCommit(docNo);
    saved.After.run([&] {
        // An edit logs the old and new customer, date and amount; a new payment logs both balances
        // before and after.
        if (edited)
            LogAction(&conn, QStringLiteral("customer_payment_edit"), QStringLiteral("customers"),
                      QStringLiteral("PaymentDocs"), docId, QStringLiteral("№: ") + docNo,
                      QStringLiteral("Клиент: ") + stored.CustomerName + QStringLiteral("; Дата: ") +
                          stored.StoredDate + QStringLiteral("; Сумма: ") + DisplayNumber(stored.Amount),
                      QStringLiteral("Клиент: ") + input.CustomerName + QStringLiteral("; Дата: ") + docDate +
                          QStringLiteral("; Сумма: ") + DisplayNumber(amount));
        else
            LogAction(&conn, QStringLiteral("customer_payment_create"), QStringLiteral("customers"),
                      QStringLiteral("PaymentDocs"), docId,
                      QStringLiteral("№: ") + docNo + QStringLiteral("; Клиент: ") + input.CustomerName +
                          QStringLiteral("; Сумма: ") + DisplayNumber(amount),
                      QStringLiteral("Баланс клиента: ") + DisplayNumber(customerBefore) +
                          QStringLiteral("; баланс компании: ") + DisplayNumber(companyBefore),
                      QStringLiteral("Баланс клиента: ") + DisplayNumber(customerAfter) +
                          QStringLiteral("; баланс компании: ") + DisplayNumber(companyAfter));
    });
    // Each refresh is a step of its own, so one failing dataset doesn't keep the others from being
    // refreshed. Closed datasets are left closed.
    for (Dataset* ds : {&dm.qryCustomers, &dm.qryCustomersDebt, &dm.qryAdminBalance})
        saved.After.run([ds] {
            if (ds->isOpen())
                ds->refresh();
        });
    return saved;
}

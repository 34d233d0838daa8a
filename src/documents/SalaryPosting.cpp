/*
 * Records a salary payment across three tables: the document in SalaryDocs, its movement row in
 * Salaries and the company balance in AdminBalance. SaveSalary refuses bad input first, then takes
 * the insert path for a new payment or the update path for an existing one, and does all three
 * writes in one transaction. The two paths share the balance read at the start of that
 * transaction. The old and new figures are kept in locals outside it, because the log entry is
 * built from them once the writes are done. LoadSalaryDocument supplies the earlier state that a
 * correction needs for the balance difference and the log.
 */
#include "documents/SalaryPosting.h"

#include "access/uActionLog.h"
#include "common/Clock.h"
#include "data/Sqlite.h"
#include "data/uDM.h"

namespace {

const QString kNotFound = QStringLiteral("Документ зарплаты не найден.");

// Each parameter is bound only if the SQL text contains it, so the same helper serves the balance
// query with no parameters and the Salaries sums with one or two. A missing row and a null value
// both give 0.
double readDouble(db::Connection& conn, const QString& sql, qint64 id = 0, const QString& month = QString()) {
    db::Statement st(conn, sql);
    if (st.hasParameter(":id"))
        st.bindInt(":id", id);
    if (st.hasParameter(":m"))
        st.bindText(":m", month);
    return st.next() && !st.isNull(0) ? st.getDouble(0) : 0.0;
}

} // namespace

// Zero is folded into the same empty result as text that does not parse, so the caller has one
// refusal to make. The sign is not checked here.
std::optional<double> ParseSalaryAmount(const QString& text) {
    const std::optional<double> v = TryParseDecimal(text);
    if (!v || *v == 0)
        return std::nullopt;
    return *v;
}

TSalaryDocument LoadSalaryDocument(db::Connection& conn, qint64 docId) {
    db::Statement st(conn,
                     QStringLiteral("select DocNo, DocDate, EmployeeID, coalesce(EmployeeNameSnapshot, '') "
                                    "as EmployeeNameSnapshot, Amount from SalaryDocs where ID = :id"));
    st.bindInt(":id", docId);
    if (!st.next())
        throw AppError(kNotFound);
    TSalaryDocument d;
    d.ID = docId;
    d.DocNo = st.getText(0);
    d.StoredDate = st.getText(1);
    // The stored text is kept beside the parsed date: the log of a correction quotes it as it was,
    // while DocDate falls back to today when the text cannot be read.
    d.DocDate = ParseStoredDate(d.StoredDate, Clock::today());
    // A null employee becomes 0, which SaveSalary refuses, so such a document can be saved again
    // only after an employee is chosen.
    d.EmployeeID = st.isNull(2) ? 0 : st.getInt(2);
    d.EmployeeName = st.getText(3);
    d.Amount = st.getDouble(4);
    return d;
}

TSalarySaved SaveSalary(TDataModule1& dm, const TSalaryInput& input) {
    if (input.EmployeeID <= 0)
        throw TDocInputRefusal(QStringLiteral("Выберите сотрудника"));
    const std::optional<double> parsed = ParseSalaryAmount(input.AmountText);
    if (!parsed)
        throw TDocInputRefusal(QStringLiteral("Введите корректную сумму"));
    const double amount = *parsed;

    db::Connection& conn = dm.FDConnection1;
    const bool edited = input.DocID > 0;
    const QString author = DocAuthor();
    const QString docDate = StoredDateText(input.DocDate);
    const QString month = input.DocDate.toString(QStringLiteral("yyyy-MM"));

    TSalaryDocument stored;
    QString docNo;
    if (edited) {
        // A document that no longer exists throws here, before the transaction starts.
        stored = LoadSalaryDocument(conn, input.DocID);
        docNo = stored.DocNo;
    } else {
        // Only a new payment takes a number; a correction keeps its own even when its date
        // changes.
        docNo = NextDocNo(conn, DocKind::SalaryPayment, input.DocDate);
    }

    qint64 docId = input.DocID;
    double balance = 0, totalPaid = 0, monthPaid = 0, newBalance = 0;
    RunSaveTransaction(conn, [&] {
        // Read before either path writes, so the log can show the balance as it stood before this
        // save.
        balance =
            readDouble(conn, QStringLiteral("select coalesce(Balance, 0) from AdminBalance where ID = 1"));
        if (edited) {
            // The old payment is given back and the new one taken: with a balance of 10000, a
            // stored amount of 3000 and a new one of 3500, the result is 10000 + 3000 - 3500 =
            // 9500.
            newBalance = balance + stored.Amount - amount;
            db::Statement header(
                conn, QStringLiteral("update SalaryDocs set DocDate = :docdate, EmployeeID = :eid, "
                                     "EmployeeNameSnapshot = :ename, Amount = :amount, UpdatedAt = "
                                     "datetime('now'), UpdatedBy = :user where ID = :id"));
            header.bindText(":docdate", docDate)
                .bindInt(":eid", input.EmployeeID)
                .bindText(":ename", input.EmployeeName)
                .bindDouble(":amount", amount)
                .bindText(":user", author)
                .bindInt(":id", docId)
                .exec();
            // The row is found by its document and not by employee or date, since both may be
            // changing. Moving it shifts the payment between the totals of employees and months,
            // which are summed from this table.
            db::Statement move(conn,
                               QStringLiteral("update Salaries set EmployeeID = :e, Dt = :d, Amount = :a "
                                              "where SalaryDocID = :docid"));
            move.bindInt(":e", input.EmployeeID)
                .bindText(":d", docDate)
                .bindDouble(":a", amount)
                .bindInt(":docid", docId)
                .exec();
            db::Statement company(conn, QStringLiteral("update AdminBalance set Balance = :b where ID = 1"));
            company.bindDouble(":b", newBalance).exec();
            // This leaves only the lambda: the inserts below are skipped, and the steps after
            // RunSaveTransaction still run.
            return;
        }
        // Both sums are taken before the new Salaries row is inserted, so they exclude this
        // payment. The log adds the amount itself for the "after" figures; reading them later
        // would count it twice.
        totalPaid = readDouble(
            conn, QStringLiteral("select coalesce(sum(Amount), 0) from Salaries where EmployeeID = :id"),
            input.EmployeeID);
        // The month is matched on the first seven characters of Dt, for example "2024-03", so it
        // relies on dates being stored with the year and month first.
        monthPaid =
            readDouble(conn,
                       QStringLiteral("select coalesce(sum(Amount), 0) from Salaries where EmployeeID = :id "
                                      "and substr(Dt,1,7) = :m"),
                       input.EmployeeID, month);
        db::Statement header(
            conn,
            QStringLiteral("insert into SalaryDocs(DocNo, DocDate, EmployeeID, EmployeeNameSnapshot, Amount, "
                           "Comment, CreatedAt, CreatedBy, UpdatedAt, UpdatedBy) values (:docno, :docdate, "
                           ":eid, :ename, :amount, :cmt, datetime('now'), :user, datetime('now'), :user)"));
        header.bindText(":docno", docNo)
            .bindText(":docdate", docDate)
            .bindInt(":eid", input.EmployeeID)
            .bindText(":ename", input.EmployeeName)
            .bindDouble(":amount", amount)
            .bindText(":cmt", QString())
            .bindText(":user", author)
            .exec();
        // Must be read before the Salaries insert, which would replace the last row ID and leave
        // the movement linked to the wrong document.
        docId = conn.scalar(QStringLiteral("select last_insert_rowid()")).toLongLong();
        db::Statement move(conn,
                           QStringLiteral("insert into Salaries(EmployeeID, Dt, Amount, SalaryDocID) values "
                                          "(:e, :d, :a, :docid)"));
        move.bindInt(":e", input.EmployeeID)
            .bindText(":d", docDate)
            .bindDouble(":a", amount)
            .bindInt(":docid", docId)
            .exec();
        // A relative update, unlike the correction's absolute one; a null balance counts as 0.
        db::Statement company(conn,
                              QStringLiteral("update AdminBalance set Balance = coalesce(Balance, 0) - :a "
                                             "where ID = 1"));
        company.bindDouble(":a", amount).exec();
    });

    TSalarySaved saved;
    saved.DocID = docId;
    saved.DocNo = docNo;
    saved.Edited = edited;
    saved.Amount = amount;
    saved.After = AfterCommit(docNo);
    // The lambda holds references to locals of this function, so it has to be called before the
    // function returns. A correction logs the old and new document, a new payment logs the
    // employee's totals as well; those stay 0 on a correction and are not used there.
    saved.After.run([&] {
        if (edited)
            LogAction(&conn, QStringLiteral("salary_edit"), QStringLiteral("salary"),
                      QStringLiteral("SalaryDocs"), docId, QStringLiteral("№: ") + docNo,
                      QStringLiteral("Сотрудник: ") + stored.EmployeeName + QStringLiteral("; Дата: ") +
                          stored.StoredDate + QStringLiteral("; Сумма: ") + DisplayNumber(stored.Amount) +
                          QStringLiteral("; Баланс компании: ") + DisplayNumber(balance),
                      QStringLiteral("Сотрудник: ") + input.EmployeeName + QStringLiteral("; Дата: ") +
                          docDate + QStringLiteral("; Сумма: ") + DisplayNumber(amount) +
                          QStringLiteral("; Баланс компании: ") + DisplayNumber(newBalance));
        else
            LogAction(&conn, QStringLiteral("salary_create"), QStringLiteral("salary"),
                      QStringLiteral("SalaryDocs"), docId,
                      QStringLiteral("№: ") + docNo + QStringLiteral("; Сотрудник: ") + input.EmployeeName +
                          QStringLiteral("; Сумма: ") + DisplayNumber(amount),
                      QStringLiteral("Баланс компании: ") + DisplayNumber(balance) +
                          QStringLiteral("; выплачено всего: ") + DisplayNumber(totalPaid) +
                          QStringLiteral("; выплачено за месяц: ") + DisplayNumber(monthPaid),
                      QStringLiteral("Баланс компании: ") + DisplayNumber(balance - amount) +
                          QStringLiteral("; выплачено всего: ") + DisplayNumber(totalPaid + amount) +
                          QStringLiteral("; выплачено за месяц: ") + DisplayNumber(monthPaid + amount));
    });
    // The employee dataset is opened if it was closed, whereas the balance dataset below is
    // refreshed only if already open.
    saved.After.run([&dm] {
        if (!dm.qryEmployees.isOpen())
            dm.qryEmployees.open();
        else
            dm.qryEmployees.refresh();
    });
    saved.After.run([&dm] {
        if (dm.qryAdminBalance.isOpen())
            dm.qryAdminBalance.refresh();
    });
    return saved;
}

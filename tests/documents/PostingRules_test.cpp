// Rules of the sale, return and money documents that a change could break without any other test noticing.
#include "SaleFixture.h"
#include "common/AppError.h"
#include "common/AppMessages.h"
#include "common/Clock.h"
#include "documents/PaymentPosting.h"
#include "documents/SalaryPosting.h"

#include <cmath>

namespace {

// Dates written out as text below are counted from this day, for example kDay plus one is
// 2025-03-21.
const QDate kDay(2025, 3, 20);

class PostingRulesTest : public SaleFixture {
protected:
    QString text(const QString& sql) { return conn().scalar(sql).toString(); }
    // Compares only the beginning of each recorded message, so names and figures further on in the
    // text don't matter.
    bool saw(const ScriptedResponder& r, const QString& start) {
        for (const MessageRequest& m : r.seen())
            if (m.text.startsWith(start))
                return true;
        return false;
    }
};

} // namespace

TEST_F(PostingRulesTest, ASaleCorrectionCountsWhatItTookItselfAsStock) {
    const qint64 cake = addProduct("Торт", 100, 5);
    const qint64 anna = addCustomer("Анна");
    const TSalePosted p = sell(anna, kDay, {{"Торт", 0, "4", "", ""}});
    ASSERT_EQ(stockOf(cake), 1.0);
    // 5 of a stock of 1 plus the 4 this sale holds: enough. A new sale of 5 is short.
    EXPECT_FALSE(SaleStockIsShort(conn(), {{cake, 5}}, p.DocID));
    // Document 0 means no sale of its own to add back, so only the 1 left on stock counts.
    EXPECT_TRUE(SaleStockIsShort(conn(), {{cake, 5}}, 0));
    // Half a piece more than 1 + 4 is short even for the sale itself: the correction gets back
    // what it took and nothing beyond.
    EXPECT_TRUE(SaleStockIsShort(conn(), {{cake, 5.5}}, p.DocID));

    TSaleDocument d = LoadSaleDocument(conn(), p.DocID);
    d.Rows[0].Qty = "5";
    // The responder is never handed to SaveSale; it records messages simply by being alive during
    // the call, so it has to be created first.
    ScriptedResponder r;
    ASSERT_TRUE(SaveSale(*dm, d, products()));
    EXPECT_FALSE(saw(r, "На складе недостаточно")) << "a warning for stock the sale already holds";
    // Going from 4 to 5 takes one more cake from the remaining 1. Taking the full 5 again would
    // end at -4.
    EXPECT_EQ(stockOf(cake), 0.0);
}

TEST_F(PostingRulesTest, TheAnswerToThePaymentQuestionIsTheStoredPayType) {
    addProduct("Торт", 100, 10);
    const qint64 anna = addCustomer("Анна");
    for (const bool cash : {true, false}) {
        const TSalePosted p = sell(anna, kDay, {{"Торт", 0, "1", "", ""}}, cash);
        const QString expected = cash ? "cash" : "credit";
        // With distinct, rows that all agree give a single word; a mix would come back as a list
        // of both and fail.
        EXPECT_EQ(text(QString("select group_concat(distinct PayType) from Sales where SaleDocID = %1")
                           .arg(p.DocID)),
                  expected);
        EXPECT_EQ(text(QString("select PayType from SaleDocs where ID = %1").arg(p.DocID)), expected);
    }
}

TEST_F(PostingRulesTest, ACorrectedSaleOrReturnMovesItsRowsToTheNewDate) {
    const qint64 cake = addProduct("Торт", 100, 10);
    const qint64 anna = addCustomer("Анна");
    // Two lines of the same product, so that a row left on the old date would show up as a second
    // value in the distinct list.
    const TSalePosted p = sell(anna, kDay, {{"Торт", 0, "2", "", ""}, {"Торт", 0, "1", "", ""}});
    TSaleDocument d = LoadSaleDocument(conn(), p.DocID);
    d.DocDate = kDay.addDays(1);
    {
        // The braces end this responder before giveBack runs.
        ScriptedResponder r;
        ASSERT_TRUE(SaveSale(*dm, d, products()));
    }
    EXPECT_EQ(text(QString("select group_concat(distinct Dt) from Sales where SaleDocID = %1").arg(p.DocID)),
              "2025-03-21");
    EXPECT_EQ(text(QString("select DocDate from SaleDocs where ID = %1").arg(p.DocID)), "2025-03-21");

    const TReturnPosted ret = giveBack(anna, kDay.addDays(2), {{"Торт", 0, "1", "", ""}}, true);
    TReturnDocument doc = LoadReturnDocument(conn(), ret.DocID);
    doc.DocDate = kDay.addDays(3);
    {
        ScriptedResponder r;
        SaveReturnEdit(*dm, doc, products());
    }
    EXPECT_EQ(text(QString("select group_concat(distinct Dt) from SaleReturns where ReturnDocID = %1")
                       .arg(ret.DocID)),
              "2025-03-23");
    EXPECT_EQ(text(QString("select DocDate from ReturnDocs where ID = %1").arg(ret.DocID)), "2025-03-23");
    // 10 - 3 sold + 1 returned. Correcting only the dates must not move the stock a second time.
    EXPECT_EQ(stockOf(cake), 8.0);
}

// The cake is sold at 80 though its list price is 100, and the return line is typed with 100. The
// stored row must take the 80 from the sale it was matched to, and the date of the return, five
// days after the sale.
TEST_F(PostingRulesTest, AReturnRowCarriesTheReturnDateAndTheMatchedSalePrice) {
    addProduct("Торт", 100, 10);
    const qint64 anna = addCustomer("Анна");
    sell(anna, kDay, {{"Торт", 0, "2", "80", ""}});
    giveBack(anna, kDay.addDays(5), {{"Торт", 0, "1", "100", ""}}, false);
    EXPECT_EQ(text("select Dt from SaleReturns"), "2025-03-25");
    EXPECT_EQ(num("select SalePrice from SaleReturns"), 80.0);
}

TEST_F(PostingRulesTest, TheSaleWindowsReturnChecksEachProductAcrossItsLines) {
    addProduct("Торт", 100, 10);
    addProduct("Пирог", 30, 10);
    const qint64 anna = addCustomer("Анна");
    sell(anna, kDay, {{"Торт", 0, "3", "", ""}, {"Пирог", 0, "1", "", ""}});
    // The return must be refused as a whole: the pie line is valid by itself, yet nothing of it
    // may be written.
    const QString before = dump();
    // Each line alone fits in the 3 bought; together they do not.
    EXPECT_THROW(giveBack(anna, kDay, {{"Торт", 0, "2", "", ""}, {"Пирог", 0, "1", "", ""},
                                       {"торт", 0, "2", "", ""}},
                          true),
                 std::runtime_error);
    EXPECT_EQ(dump(), before);
    // 2 + 1 is exactly what was bought, and the limit itself is allowed.
    EXPECT_NO_THROW(giveBack(anna, kDay, {{"Торт", 0, "2", "", ""}, {"Торт", 0, "1", "", ""}}, true));
}

// The credit sale takes 100 off the balance and the return gives it back, so the customer ends
// where he started. From 0.01 he goes to -99.99 and back to 0.01, which is an overpayment and is
// told; ending at exactly 0 is not.
TEST_F(PostingRulesTest, TheOverpaymentIsToldOnlyAboveZero) {
    addProduct("Торт", 100, 10);
    const struct {
        double balanceBefore; // before the credit sale of 100
        bool told;
    } cases[] = {{0, false}, {-0.01, false}, {0.01, true}, {50, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.balanceBefore);
        // A new customer for each case, named after the balance, so that no earlier sale or return
        // counts here.
        const qint64 cid = addCustomer(QString("Клиент %1").arg(c.balanceBefore), c.balanceBefore);
        sell(cid, kDay, {{"Торт", 0, "1", "", ""}});
        ScriptedResponder r;
        // The answer is queued before the call, because the question is asked while ReturnFromSale
        // runs.
        r.answer(MsgAnswer::No); // back on stock
        TSaleDocument d = saleDoc(cid, kDay, {{"Торт", 0, "1", "", ""}});
        auto res = ReturnFromSale(*dm, d, products());
        ASSERT_TRUE(res);
        // Called while r is still alive, so that messages shown by the report are recorded as
        // well.
        res->report();
        EXPECT_NEAR(balanceOf(cid), c.balanceBefore, 1e-9);
        EXPECT_EQ(saw(r, "У этого клиента больше нет задолженности"), c.told);
    }
}

TEST_F(PostingRulesTest, AnUnreadableStoredSaleDateIsLoggedAsTheWindowsDate) {
    addProduct("Торт", 100, 10);
    const qint64 anna = addCustomer("Анна");
    const TSalePosted p = sell(anna, kDay, {{"Торт", 0, "1", "", ""}});
    // Written directly with SQL, to get a date into the header that cannot be parsed.
    conn().exec(QString("update SaleDocs set DocDate = 'вчера' where ID = %1").arg(p.DocID));
    TSaleDocument d = LoadSaleDocument(conn(), p.DocID);
    d.DocDate = kDay.addDays(1);
    ScriptedResponder r;
    ASSERT_TRUE(SaveSale(*dm, d, products()));
    // The old value shows 21.03.2025, the date set in the document being saved, because the stored
    // text gives no date to show. The other parts still describe the sale as it was: 1 cake at
    // 100, on credit.
    EXPECT_EQ(text("select OldValue from ActionLog where ActionType = 'sale_update'"),
              "№: " + p.DocNo + "; Дата: 21.03.2025; Покупатель: Анна; Сумма: 100; Оплата: долг");
}

TEST_F(PostingRulesTest, PaymentLogShowsTheBalancesAsStored) {
    // A salary of 1000,555 leaves a fraction of a kopeck on the company balance, as salaries move it
    // unrounded; the payment then rounds it in SQL.
    conn().exec("update AdminBalance set Balance = 0 where ID = 1");
    const qint64 anna = addCustomer("Анна", -200);
    const qint64 ivan = [&] {
        conn().exec("insert into Employees(FullName) values ('Иванов')");
        return conn().lastInsertRowId();
    }();
    SaveSalary(*dm, {0, ivan, "Иванов", kDay, "1000,555"});
    ASSERT_NEAR(num("select Balance from AdminBalance"), -1000.555, 1e-9);
    // -1000,555 + 0,1: SQLite's round() gives -1000,46 where RoundMoney gives -1000,45.
    const TPaymentSaved saved = SavePayment(*dm, {0, anna, "Анна", kDay, "0,1"});
    EXPECT_FALSE(saved.After.failed());
    // Read back from the table, since the log must show this very figure. A log text worked out in
    // C++ with RoundMoney would be one kopeck off and fail the comparison below.
    const double stored = num("select Balance from AdminBalance");
    EXPECT_NEAR(stored, -1000.46, 1e-9);
    EXPECT_EQ(text("select NewValue from ActionLog where ActionType = 'customer_payment_create'"),
              "Баланс клиента: " + DisplayNumber(balanceOf(anna)) + "; баланс компании: " +
                  DisplayNumber(stored));
    EXPECT_NEAR(balanceOf(anna), -199.9, 1e-9);
}

TEST_F(PostingRulesTest, AReopenedPaymentWithAFractionOfAKopeck) {
    // An older program stored 100,555 unrounded. Saved again unchanged, both balances move by the same
    // difference between the stored and the rounded amount, and the two tables agree.
    conn().exec("update AdminBalance set Balance = 1000 where ID = 1");
    const qint64 anna = addCustomer("Анна", -200);
    const TPaymentSaved first = SavePayment(*dm, {0, anna, "Анна", kDay, "100"});
    // Both tables get the same unrounded amount, while the balances keep the effect of the 100
    // posted first. Only the movement caused by the next save is measured, so this gap does not
    // matter.
    conn().exec(QString("update PaymentDocs set Amount = 100.555 where ID = %1").arg(first.DocID));
    conn().exec(QString("update CustomerPayments set Amount = 100.555 where PaymentDocID = %1").arg(first.DocID));
    const TPaymentDocument doc = LoadPaymentDocument(conn(), first.DocID);
    const double customerBefore = balanceOf(anna), companyBefore = adminBalance();
    const TPaymentSaved again =
        SavePayment(*dm, {doc.ID, doc.CustomerID, doc.CustomerName, doc.DocDate, EditNumberText(doc.Amount)});
    const double amount = num("select Amount from PaymentDocs");
    // Compared exactly, not within a tolerance: document and movement must hold the same rounded
    // number.
    EXPECT_EQ(amount, RoundMoney(100.555));
    EXPECT_EQ(num("select Amount from CustomerPayments"), amount);
    // The amount changes by half a kopeck, but a balance kept in whole kopecks can only move by 0
    // or 0.01, so it may miss the difference by 0.005. The limit of 0.0051 allows that plus
    // floating-point noise, and no full kopeck.
    EXPECT_NEAR(balanceOf(anna) - customerBefore, amount - 100.555, 0.0051);
    EXPECT_NEAR(adminBalance() - companyBefore, amount - 100.555, 0.0051);
    // Balances stay whole kopecks.
    EXPECT_NEAR(balanceOf(anna) * 100, std::round(balanceOf(anna) * 100), 1e-6);
    EXPECT_NEAR(adminBalance() * 100, std::round(adminBalance() * 100), 1e-6);
    EXPECT_TRUE(again.Edited);
}

TEST_F(PostingRulesTest, HeaderStampsComeFromSQLitesClock) {
    // The program's clock is fixed in 2024; stamps written as datetime('now') must not follow it.
    Clock::setFixed(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    addProduct("Торт", 100, 10);
    const qint64 anna = addCustomer("Анна");
    conn().exec("insert into Employees(FullName) values ('Иванов')");
    const qint64 ivan = conn().lastInsertRowId();
    sell(anna, kDay, {{"Торт", 0, "1", "", ""}});
    giveBack(anna, kDay, {{"Торт", 0, "1", "", ""}}, true);
    SavePayment(*dm, {0, anna, "Анна", kDay, "10"});
    SaveSalary(*dm, {0, ivan, "Иванов", kDay, "10"});
    // Now is taken from SQLite too and parsed the same way as the stamps. Both are UTC read as
    // local time, so the time zone cancels out.
    const QDateTime now =
        QDateTime::fromString(text("select datetime('now')"), "yyyy-MM-dd HH:mm:ss");
    // One document of each kind was posted above, so each table has a single row and the query
    // needs no condition.
    for (const char* table : {"SaleDocs", "ReturnDocs", "PaymentDocs", "SalaryDocs"}) {
        SCOPED_TRACE(table);
        for (const char* column : {"CreatedAt", "UpdatedAt"}) {
            const QString stamp = text(QString("select %1 from %2").arg(column, table));
            const QDateTime t = QDateTime::fromString(stamp, "yyyy-MM-dd HH:mm:ss");
            // Must be checked before the difference: secsTo returns 0 for an invalid date, and an
            // unreadable stamp would pass as exact.
            ASSERT_TRUE(t.isValid()) << column << " " << stamp.toStdString();
            // Five seconds cover the time spent posting; a stamp taken from the fixed clock would
            // be off by far more.
            EXPECT_LE(std::abs(t.secsTo(now)), 5) << column;
        }
    }
    // The fixed time is shared by the whole process, so it is cleared here to keep 2024 out of the
    // tests that follow.
    Clock::setFixed(QDateTime());
}

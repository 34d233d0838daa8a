/*
 * Posts customer payments through SavePayment into the test database and reads the result back
 * with plain SQL. Each test starts from the same books: two customers at -200 and 10, and a
 * company balance of 1000. A payment has to show up alike in its document, in the customer's
 * movement row, in both balances and in the action log, whether it is new or a correction. Refused
 * or failed saves are compared through a dump of the books taken beforehand. The expected figures
 * are worked out from the starting balances, so changing those means recalculating the tests.
 */
#include "DocumentDbFixture.h"
#include "documents/PaymentPosting.h"

#include <gtest/gtest.h>

namespace {

// The expected document number and the stored dates contain this day, so it can't be changed
// alone.
const QDate kMar14(2025, 3, 14);

class PaymentTest : public DocumentDbTest {
protected:
    // The company row is updated, not inserted, so the base SetUp must already have created it: an
    // update that finds no row 1 reports no error and leaves the balance as it was.
    void SetUp() override {
        DocumentDbTest::SetUp();
        anna = insert("insert into Customers(Name, Balance) values ('Анна', -200)");
        boris = insert("insert into Customers(Name, Balance) values ('Борис', 10)");
        conn().exec("update AdminBalance set Balance = 1000 where ID = 1");
    }
    double customer(qint64 id) {
        return scalar(QString("select Balance from Customers where ID = %1").arg(id)).toDouble();
    }
    double company() { return scalar("select Balance from AdminBalance where ID = 1").toDouble(); }
    // A docId of 0 posts a new payment, any other value corrects that document. Every id except
    // anna's is sent with the name Борис.
    TPaymentSaved pay(qint64 cid, const QString& amount, qint64 docId = 0, const QDate& date = kMar14) {
        return SavePayment(*dm, {docId, cid, cid == anna ? "Анна" : "Борис", date, amount});
    }
    // One string to compare before and after a save: each customer's balance, the company's
    // balance, and how many documents and movements exist. The last two count rows and do not look
    // at their contents.
    QString dump() {
        return scalar("select group_concat(ID || ':' || Balance, ' ') from Customers").toString() + "|" +
               scalar("select Balance from AdminBalance").toString() + "|" +
               scalar("select count(*) from PaymentDocs").toString() + "|" +
               scalar("select count(*) from CustomerPayments").toString();
    }
    qint64 anna = 0, boris = 0;
};

// Rounding comes before the zero check: 0,005 becomes 0.01 and is accepted, while 0,004 becomes 0
// and is refused just like "0". The case 2,675 is there because its nearest double lies slightly
// below it, so rounding the exact binary value would give 2.67. Spaces around the number are
// dropped, a space inside it is not.
TEST_F(PaymentTest, AmountsReadWithEitherSeparatorAndRoundedToKopecks) {
    const struct {
        const char* text;
        std::optional<double> amount;
    } cases[] = {{"1.5", 1.5},
                 {"1,5", 1.5},
                 {" 150 ", 150},
                 {"-20", -20},
                 {"0,125", 0.13},
                 {"2,675", 2.68},
                 {"0,005", 0.01},
                 {"0", std::nullopt},
                 {"0,004", std::nullopt},
                 {"-0,004", std::nullopt},
                 {"сто", std::nullopt},
                 {"", std::nullopt},
                 {"1 000", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> got = ParsePaymentAmount(c.text);
        // An assert, so that below a value in got means there is one in c.amount to dereference.
        ASSERT_EQ(got.has_value(), c.amount.has_value());
        if (got)
            EXPECT_DOUBLE_EQ(*got, *c.amount);
    }
}

TEST_F(PaymentTest, RefusedInputWritesNothing) {
    // Customer 1 in this table stands for Anna, whose real ID is known only after SetUp; 0 and -1
    // are passed on as they are.
    const struct {
        qint64 cid;
        const char* amount;
        const char* message;
    } cases[] = {{0, "100", "Выберите клиента."},
                 {-1, "100", "Выберите клиента."},
                 {1, "0", "Введите корректную сумму."},
                 {1, "0,004", "Введите корректную сумму."},
                 {1, "abc", "Введите корректную сумму."}};
    // Taken once for all cases, so a trace left by one refusal also fails the cases after it.
    const QString before = dump();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        try {
            SavePayment(*dm, {0, c.cid == 1 ? anna : c.cid, "Анна", kMar14, c.amount});
            ADD_FAILURE() << "saved";
        } catch (const TDocInputRefusal& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(dump(), before);
    }
}

// A debt is a negative balance, so a payment of 150 takes Anna from -200 to -50 and the company
// from 1000 to 1150. The log must hold both pairs, before and after.
TEST_F(PaymentTest, NewPaymentRaisesCustomerAndCompany) {
    const TPaymentSaved s = pay(anna, "150");
    EXPECT_EQ(s.DocNo, "ПЛ-20250314-001");
    EXPECT_DOUBLE_EQ(customer(anna), -50);
    EXPECT_DOUBLE_EQ(company(), 1150);
    db::Statement h(conn(),
                    "select DocDate, CustomerID, CustomerNameSnapshot, Amount, Comment, CreatedBy from "
                    "PaymentDocs");
    ASSERT_TRUE(h.next());
    EXPECT_EQ(h.getText(0), "2025-03-14");
    EXPECT_EQ(h.getInt(1), anna);
    EXPECT_EQ(h.getText(2), "Анна");
    EXPECT_DOUBLE_EQ(h.getDouble(3), 150);
    // pay() passes no comment, and the column must then be null, not an empty text.
    EXPECT_TRUE(h.isNull(4));
    EXPECT_EQ(h.getText(5), "admin");
    db::Statement m(conn(), "select CustomerID, Dt, Amount, PaymentDocID from CustomerPayments");
    ASSERT_TRUE(m.next());
    EXPECT_EQ(m.getInt(0), anna);
    EXPECT_EQ(m.getText(1), "2025-03-14");
    EXPECT_DOUBLE_EQ(m.getDouble(2), 150);
    EXPECT_EQ(m.getInt(3), s.DocID);
    // One payment makes exactly one movement; a second row would count the money twice in the
    // customer's history.
    EXPECT_FALSE(m.next());

    db::Statement log(conn(), "select ActionType, Section, EntityName, EntityID, Details, OldValue, NewValue "
                              "from ActionLog where ActionType like 'customer_payment%'");
    ASSERT_TRUE(log.next());
    EXPECT_EQ(log.getText(0), "customer_payment_create");
    EXPECT_EQ(log.getText(1), "customers");
    EXPECT_EQ(log.getText(2), "PaymentDocs");
    EXPECT_EQ(log.getInt(3), s.DocID);
    EXPECT_EQ(log.getText(4), "№: ПЛ-20250314-001; Клиент: Анна; Сумма: 150");
    EXPECT_EQ(log.getText(5), "Баланс клиента: -200; баланс компании: 1000");
    EXPECT_EQ(log.getText(6), "Баланс клиента: -50; баланс компании: 1150");
}

// Only zero is refused, not a minus sign: 10 - 20.5 = -10.5 and 1000 - 20.5 = 979.5.
TEST_F(PaymentTest, NegativeAmountLowersBothBalances) {
    pay(boris, "-20,5");
    EXPECT_DOUBLE_EQ(customer(boris), -10.5);
    EXPECT_DOUBLE_EQ(company(), 979.5);
}

// A correction replaces the old effect instead of adding to it. From 150 to 120 for the same
// customer moves both balances by -30, giving -80 and 1120. Moved to Boris, Anna returns to -200,
// Boris gets 10 + 120 = 130 and the company still ends at 1120. An amount of 150,004 rounds to 150
// and moves nothing.
TEST_F(PaymentTest, CorrectionMovesTheDifferenceOrTheCustomer) {
    const struct {
        const char* what;
        bool other;
        const char* amount;
        double anna, boris, company;
    } cases[] = {{"same customer, 120", false, "120", -80, 10, 1120},
                 {"other customer, 120", true, "120", -200, 130, 1120},
                 {"same customer, 150.004", false, "150,004", -50, 10, 1150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Balances are put back for each case, but documents and log entries pile up, so the
        // queries below must pick out the right ones.
        conn().exec(QString("update Customers set Balance = -200 where ID = %1").arg(anna));
        conn().exec(QString("update Customers set Balance = 10 where ID = %1").arg(boris));
        conn().exec("update AdminBalance set Balance = 1000 where ID = 1");
        const TPaymentSaved s = pay(anna, "150");
        ASSERT_DOUBLE_EQ(company(), 1150);
        const TPaymentSaved e = pay(c.other ? boris : anna, c.amount, s.DocID, QDate(2025, 3, 20));
        EXPECT_TRUE(e.Edited);
        EXPECT_EQ(e.DocNo, s.DocNo);
        EXPECT_DOUBLE_EQ(customer(anna), c.anna);
        EXPECT_DOUBLE_EQ(customer(boris), c.boris);
        EXPECT_DOUBLE_EQ(company(), c.company);
        db::Statement m(conn(),
                        QString("select CustomerID, Dt, Amount from CustomerPayments where PaymentDocID = %1")
                            .arg(s.DocID));
        ASSERT_TRUE(m.next());
        EXPECT_EQ(m.getInt(0), c.other ? boris : anna);
        EXPECT_EQ(m.getText(1), "2025-03-20");
        EXPECT_DOUBLE_EQ(m.getDouble(2), RoundMoney(TryParseDecimal(c.amount).value()));
    }
    // Each case logs one edit, so skipping the first in ID order gives the second case, the move
    // to Boris.
    db::Statement log(conn(), "select Details, OldValue, NewValue from ActionLog where ActionType = "
                              "'customer_payment_edit' order by ID limit 1 offset 1");
    ASSERT_TRUE(log.next());
    EXPECT_EQ(log.getText(1), "Клиент: Анна; Дата: 2025-03-14; Сумма: 150");
    EXPECT_EQ(log.getText(2), "Клиент: Борис; Дата: 2025-03-20; Сумма: 120");
}

TEST_F(PaymentTest, MissingDocumentAndFailedWriteChangeNothing) {
    EXPECT_THROW(LoadPaymentDocument(conn(), 42), AppError);
    try {
        pay(anna, "10", 42);
        ADD_FAILURE() << "saved";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Документ оплаты не найден.");
    }
    const TPaymentSaved s = pay(anna, "150");
    const QString before = dump();
    // The trigger stops the correction at the movement row. Whatever the save wrote before that
    // must be rolled back, or the balances would differ from the dump.
    conn().exec("create trigger fail_move before update on CustomerPayments begin select raise(abort, "
                "'locked'); end");
    EXPECT_THROW(pay(boris, "120", s.DocID), std::exception);
    EXPECT_EQ(dump(), before);
}

} // namespace

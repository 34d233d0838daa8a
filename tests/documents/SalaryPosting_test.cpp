/*
 * Checks salary payments end to end against a database: typed amounts are parsed, bad input is
 * refused, and payments are saved, corrected and loaded again. The tests go through pay(), which
 * hands one document to SaveSalary, and then read AdminBalance, SalaryDocs, Salaries and ActionLog
 * with plain SQL. SetUp gives each test two employees and a company balance of 10000, so expected
 * balances follow from the amounts paid. Stored values are compared unrounded, while the log texts
 * are expected with two decimals.
 */
#include "DocumentDbFixture.h"
#include "documents/SalaryPosting.h"

#include <gtest/gtest.h>

namespace {

const QDate kMar14(2025, 3, 14);

class SalaryTest : public DocumentDbTest {
protected:
    // The base set-up comes first because the inserts below already use its connection.
    void SetUp() override {
        DocumentDbTest::SetUp();
        ivan = insert("insert into Employees(FullName) values ('Иванов Иван')");
        olga = insert("insert into Employees(FullName) values ('Петрова Ольга')");
        conn().exec("update AdminBalance set Balance = 10000 where ID = 1");
    }
    double company() { return scalar("select Balance from AdminBalance where ID = 1").toDouble(); }
    // A docId of 0 saves a new document and an existing ID corrects that document. The name
    // follows eid: whatever is not ivan goes out under Olga's name, so a third employee would need
    // a change here.
    TSalarySaved pay(qint64 eid, const QString& amount, qint64 docId = 0, const QDate& date = kMar14) {
        return SaveSalary(*dm, {docId, eid, eid == ivan ? "Иванов Иван" : "Петрова Ольга", date, amount});
    }
    // Meant only for comparing the state before and after. On empty tables group_concat yields
    // null, which becomes empty text between the bars.
    QString dump() {
        return scalar("select Balance from AdminBalance").toString() + "|" +
               scalar("select group_concat(ID || EmployeeID || Amount, ' ') from SalaryDocs").toString() +
               "|" + scalar("select group_concat(EmployeeID || Dt || Amount, ' ') from Salaries").toString();
    }
    qint64 ivan = 0, olga = 0;
};

// Point and comma both work as the decimal separator, and extra decimals survive. Zero is refused
// like empty text or a word, but a negative amount such as -300 is accepted.
TEST_F(SalaryTest, AmountIsUsedAsEntered) {
    const struct {
        const char* text;
        std::optional<double> amount;
    } cases[] = {{"1.5", 1.5},   {"1,5", 1.5},        {"1000,555", 1000.555}, {"0,004", 0.004},
                 {"-300", -300}, {"0", std::nullopt}, {"", std::nullopt},     {"тысяча", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> got = ParseSalaryAmount(c.text);
        // Stops the test on a mismatch, so the dereference below cannot reach an empty expected
        // amount.
        ASSERT_EQ(got.has_value(), c.amount.has_value());
        if (got)
            EXPECT_DOUBLE_EQ(*got, *c.amount);
    }
}

TEST_F(SalaryTest, RefusedInputWritesNothing) {
    const QString before = dump();
    const struct {
        qint64 eid;
        const char* amount;
        const char* message;
    } cases[] = {{0, "100", "Выберите сотрудника"},
                 {1, "0", "Введите корректную сумму"},
                 {1, "сто", "Введите корректную сумму"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            // The eid in the table is only a flag: 0 stays "no employee", while 1 is replaced by
            // the real ID of ivan.
            SaveSalary(*dm, {0, c.eid ? ivan : 0, "Иванов Иван", kMar14, c.amount});
            ADD_FAILURE() << "saved";
        } catch (const TDocInputRefusal& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // Compared once after the loop, so a write by one of the three refused saves would show here.
    EXPECT_EQ(dump(), before);
}

TEST_F(SalaryTest, NewPaymentLowersTheCompanyAndLogsTotals) {
    // Earlier payments: one in March, one in February, one of another employee.
    pay(ivan, "1000", 0, QDate(2025, 3, 1));
    pay(ivan, "500", 0, QDate(2025, 2, 28));
    pay(olga, "700", 0, QDate(2025, 3, 2));
    // The earlier payments took 2200 from the balance; it is put back so that the old balance in
    // the log is a round 10000.
    conn().exec("update AdminBalance set Balance = 10000 where ID = 1");

    const TSalarySaved s = pay(ivan, "30000,555");
    // Three documents exist already, but on other dates, so the number for this date still starts
    // at 001.
    EXPECT_EQ(s.DocNo, "ЗП-20250314-001");
    EXPECT_DOUBLE_EQ(company(), 10000 - 30000.555); // no rounding
    db::Statement m(
        conn(), QString("select EmployeeID, Dt, Amount from Salaries where SalaryDocID = %1").arg(s.DocID));
    ASSERT_TRUE(m.next());
    EXPECT_EQ(m.getInt(0), ivan);
    EXPECT_EQ(m.getText(1), "2025-03-14");
    // The movement row keeps the third decimal, whereas the log below shows the same amount as
    // 30000,56.
    EXPECT_DOUBLE_EQ(m.getDouble(2), 30000.555);
    db::Statement log(conn(),
                      QString("select ActionType, Section, EntityName, Details, OldValue, NewValue from "
                              "ActionLog where EntityID = %1 and ActionType = 'salary_create'")
                          .arg(s.DocID));
    ASSERT_TRUE(log.next());
    EXPECT_EQ(log.getText(1), "salary");
    EXPECT_EQ(log.getText(2), "SalaryDocs");
    EXPECT_EQ(log.getText(3), "№: ЗП-20250314-001; Сотрудник: Иванов Иван; Сумма: 30000,56");
    // Totals cover this employee only: 1000 + 500 = 1500 in all and 1000 in March. Olga's 700
    // appears in neither.
    EXPECT_EQ(log.getText(4), "Баланс компании: 10000; выплачено всего: 1500; выплачено за месяц: 1000");
    // After the payment: 10000 - 30000.555 = -20000.555, 1500 + 30000.555 = 31500.555 and 1000 +
    // 30000.555 = 31000.555, each rounded only for the text.
    EXPECT_EQ(log.getText(5),
              "Баланс компании: -20000,56; выплачено всего: 31500,56; выплачено за месяц: 31000,56");
}

TEST_F(SalaryTest, CorrectionMovesBalanceAndTheSalariesRow) {
    const TSalarySaved s = pay(ivan, "30000");
    EXPECT_DOUBLE_EQ(company(), -20000);
    // The old amount is returned before the new one is taken: -20000 + 30000 - 25000 = -15000.
    const TSalarySaved e = pay(ivan, "25000", s.DocID);
    EXPECT_TRUE(e.Edited);
    EXPECT_DOUBLE_EQ(company(), -15000);
    // The same amount for another employee and date leaves the balance alone, but the single
    // Salaries row must move to Olga and to April.
    pay(olga, "25000", s.DocID, QDate(2025, 4, 1));
    EXPECT_DOUBLE_EQ(company(), -15000);
    EXPECT_EQ(scalar("select count(*) from Salaries").toInt(), 1);
    EXPECT_EQ(scalar("select EmployeeID from Salaries").toLongLong(), olga);
    EXPECT_EQ(scalar("select Dt from Salaries").toString(), "2025-04-01");
    EXPECT_EQ(scalar("select EmployeeNameSnapshot from SalaryDocs").toString(), "Петрова Ольга");
    // The number is kept from the first save, even though the document date is now in April.
    EXPECT_EQ(scalar("select DocNo from SalaryDocs").toString(), "ЗП-20250314-001");
    // Two corrections were logged; ordering by ID makes the first row read the one from 30000 to
    // 25000.
    db::Statement log(
        conn(), "select OldValue, NewValue from ActionLog where ActionType = 'salary_edit' order by ID");
    ASSERT_TRUE(log.next());
    EXPECT_EQ(log.getText(0),
              "Сотрудник: Иванов Иван; Дата: 2025-03-14; Сумма: 30000; Баланс компании: -20000");
    EXPECT_EQ(log.getText(1),
              "Сотрудник: Иванов Иван; Дата: 2025-03-14; Сумма: 25000; Баланс компании: -15000");
}

TEST_F(SalaryTest, LoadingKeepsTheFullAmount) {
    const TSalarySaved s = pay(ivan, "1000,555");
    const TSalaryDocument d = LoadSalaryDocument(conn(), s.DocID);
    EXPECT_EQ(d.Amount, 1000.555);
    EXPECT_EQ(d.EmployeeName, "Иванов Иван");
    try {
        // Only one document was saved in this test, so 77 is an ID that does not exist.
        LoadSalaryDocument(conn(), 77);
        ADD_FAILURE() << "loaded";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Документ зарплаты не найден.");
    }
}

} // namespace

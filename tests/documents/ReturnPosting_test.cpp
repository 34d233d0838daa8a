/*
 * Posts customer returns against a test database and checks what is left in the tables, stock,
 * balances, log and messages. A typical test seeds products, customers and past sales, runs
 * giveBack, ReturnFromSale or SaveReturnEdit, then reads the rows back. Matching a quantity to
 * earlier sales underlies all of these paths: it sets the credited amount and which sales count as
 * used up. Where an action must be refused, a dump() taken beforehand is compared with one taken
 * afterwards. A ScriptedResponder is declared before the call whose questions and warnings a test
 * wants to answer or inspect.
 */
#include "SaleFixture.h"
#include "common/AppError.h"

#include <QRegularExpression>
#include <algorithm>
#include <sqlite3.h>

namespace {

// The return date that the other dates are counted from. With 14 days allowed, purchases from
// 2025-03-06 to 2025-03-20 qualify, and the day also appears inside the expected document numbers.
const QDate kD(2025, 3, 20);

class ReturnPostingTest : public SaleFixture {
protected:
    // (SaleID, Qty) of the document's SaleReturns rows in the order they were written.
    std::vector<std::pair<qint64, double>> returnRows(qint64 docId) {
        std::vector<std::pair<qint64, double>> out;
        // Ordering by ID gives the order of insertion, so a test can check which sale was used
        // first and not just which sales were used.
        db::Statement st(conn(), "select SaleID, Qty from SaleReturns where ReturnDocID = :id order by ID");
        st.bindInt(":id", docId);
        while (st.next())
            out.emplace_back(st.getInt(0), st.getDouble(1));
        return out;
    }
    // Turns a refusal into text that can be compared in one line. Only AppError is caught, so an
    // exception of another type still fails the test, and a call that wrongly succeeds yields "(no
    // error)", which differs from each expected message.
    QString errorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const AppError& e) {
            return QString::fromUtf8(e.what());
        }
        return "(no error)";
    }
};

} // namespace

TEST_F(ReturnPostingTest, AQuantityIsMatchedAgainstTheNewestPurchasesFirst) {
    const qint64 cake = addProduct("Торт", 100, 0);
    const qint64 anna = addCustomer("Анна");
    // Sales of 5 at 90 and 5 at 110. Returning 7 takes all 5 of the newer and 2 of the older: 550
    // + 180 = 730. Taking the older first would give 450 + 220 = 670, so the total also reveals a
    // wrong order.
    const qint64 older = addSaleRow(cake, anna, kD.addDays(-3), 5, 90);
    const qint64 newer = addSaleRow(cake, anna, kD.addDays(-1), 5, 110);
    const TReturnPosted p = giveBack(anna, kD, {{"Торт", 0, "7", "", ""}}, false);
    EXPECT_EQ(returnRows(p.DocID), (std::vector<std::pair<qint64, double>>{{newer, 5}, {older, 2}}));
    EXPECT_EQ(p.Total, 5 * 110.0 + 2 * 90.0);
    // addSaleRow inserts the sale without charging the customer or touching stock, so the balance
    // here is the credit of the return alone.
    EXPECT_EQ(balanceOf(anna), 730.0);
    EXPECT_EQ(stockOf(cake), 0.0); // written off
    EXPECT_EQ(p.DocNo, "ВЗ-20250320-001");
    // The item keeps the typed (here empty) price while the total is the matched one.
    EXPECT_EQ(num("select LineTotal from ReturnDocItems"), 0.0);
    EXPECT_EQ(num("select TotalAmount from ReturnDocs"), 730.0);
}

TEST_F(ReturnPostingTest, OnlyTheFourteenDaysUpToTheReturnDateQualify) {
    const qint64 cake = addProduct("Торт", 100, 0);
    const qint64 anna = addCustomer("Анна");
    const qint64 boris = addCustomer("Борис");
    struct Case {
        int daysBefore;
        bool qualifies;
    };
    // Both ends of the window are included: the return day itself and the day 14 days earlier. The
    // value -1 is a sale dated one day after the return, which must not be matched.
    for (const Case c : {Case{0, true}, Case{14, true}, Case{15, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.daysBefore);
        // Each case starts without sales; a qualifying row left from the case before would spoil
        // the expected counts of 1 and 0.
        conn().exec("delete from Sales");
        const qint64 sale = addSaleRow(cake, anna, kD.addDays(-c.daysBefore), 2, 100);
        addSaleRow(cake, boris, kD, 2, 100); // someone else's purchase never counts
        const auto cands = LoadReturnCandidates(conn(), anna, cake, kD);
        // An assertion, because the next check reads the first element and would run past the end
        // of an empty list.
        ASSERT_EQ(cands.size(), c.qualifies ? 1u : 0u);
        if (c.qualifies)
            EXPECT_EQ(cands[0].SaleID, sale);
    }
    // Same date: the higher sale ID first.
    conn().exec("delete from Sales");
    // Inserted first, so it has the lower ID and must come second.
    const qint64 a = addSaleRow(cake, anna, kD.addDays(-2), 1, 100);
    const qint64 b = addSaleRow(cake, anna, kD.addDays(-2), 1, 100);
    const auto cands = LoadReturnCandidates(conn(), anna, cake, kD);
    ASSERT_EQ(cands.size(), 2u);
    EXPECT_EQ(cands[0].SaleID, b);
    EXPECT_EQ(cands[1].SaleID, a);
}

namespace {
// Trace callback for SQLite. For a statement event the third argument is the prepared statement,
// and the context is the list given at registration. sqlite3_sql returns the text with its
// placeholders unexpanded, which lets the test prepare the same query again to look at its plan.
int collectStatement(unsigned, void* ctx, void* p, void*) {
    static_cast<QStringList*>(ctx)->append(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(p))));
    return 0;
}
} // namespace

// A stored date with a time and a zone counts by the day date() gives it, whatever day its text starts
// with; the index on (ProductID, Dt) still finds the rows.
TEST_F(ReturnPostingTest, DatesWithAZoneCountByTheDayDateGivesThem) {
    const qint64 cake = addProduct("Торт", 100, 0);
    const qint64 anna = addCustomer("Анна");
    // The offset decides the day, because date() converts to UTC. 2025-03-21T01:00:00+03:00 is
    // 22:00 on the 20th and counts, while 2025-03-20T23:30:00-01:00 is 00:30 on the 21st and does
    // not, although its text starts with the return date.
    const struct {
        const char* dt;
        const char* day; // the day date() gives, empty when outside 2025-03-06 … 2025-03-20
    } cases[] = {
        {"2025-03-21T01:00:00+03:00", "2025-03-20"}, {"2025-03-21 10:00+14:00", "2025-03-20"},
        {"2025-03-20T12:00:00Z", "2025-03-20"},      {"2025-03-06 08:15:00", "2025-03-06"},
        {"2025-03-05T22:00:00-05:00", "2025-03-06"}, {"2025-03-05T23:59:59.999-00:30", "2025-03-06"},
        {"2025-03-20T23:30:00-01:00", ""},           {"2025-03-22T01:00:00+03:00", ""},
        {"2025-03-06T00:30:00+01:00", ""},           {"2025-03-05T12:00:00", ""},
    };
    std::vector<std::pair<QString, qint64>> expected; // (day, sale)
    for (const auto& c : cases) {
        // addSaleRow takes a plain date, so the row is created with one and its stored text is
        // replaced afterwards.
        const qint64 sale = addSaleRow(cake, anna, kD, 1, 100);
        db::Statement st(conn(), "update Sales set Dt = :dt where ID = :id");
        st.bindText(":dt", c.dt).bindInt(":id", sale).exec();
        // An empty day marks a row that must not be found; it stays in the table but is left out
        // of the expected list.
        if (*c.day) {
            expected.emplace_back(c.day, sale);
            // Checks the table of cases itself against SQLite, so a mistake in an expected day is
            // not taken for a mistake in the query.
            db::Statement day(conn(), "select date(:dt)");
            day.bindText(":dt", c.dt);
            ASSERT_TRUE(day.next());
            EXPECT_EQ(day.getText(0), c.day) << c.dt;
        }
    }
    // Newest day first, then the higher sale ID.
    std::sort(expected.rbegin(), expected.rend());
    const auto ids = [](const std::vector<TReturnCandidate>& cands) {
        std::vector<qint64> out;
        for (const TReturnCandidate& c : cands)
            out.push_back(c.SaleID);
        return out;
    };
    std::vector<qint64> expectedIds;
    for (const auto& e : expected)
        expectedIds.push_back(e.second);

    // Tracing surrounds a single call, so the list holds only what LoadReturnCandidates executes.
    QStringList executed;
    sqlite3_trace_v2(conn().handle(), SQLITE_TRACE_STMT, collectStatement, &executed);
    const auto fromWindow = LoadReturnCandidates(conn(), anna, cake, kD);
    // An empty mask and a null callback switch tracing off. Left on, the later load and the plan
    // query would be recorded too, and the connection would keep a pointer to a list that dies
    // with this test.
    sqlite3_trace_v2(conn().handle(), 0, nullptr, nullptr);
    EXPECT_EQ(ids(fromWindow), expectedIds);
    // The editor's form, its own rows aside, reads the same rows.
    EXPECT_EQ(ids(LoadReturnCandidates(conn(), anna, cake, kD, 12345)), expectedIds);

    // Requires the candidates to be read by one statement, which also makes it certain that
    // front() is the query to explain.
    ASSERT_EQ(executed.size(), 1);
    // EXPLAIN QUERY PLAN describes the query without running it, so the placeholders can stay
    // unbound.
    db::Statement plan(conn(), "EXPLAIN QUERY PLAN " + executed.front());
    QStringList details;
    while (plan.next())
        details << plan.getText("detail");
    // Both bounds on Dt must be part of the index search, so that only a slice of the product's
    // sales is read. The pattern follows SQLite's own wording and the alias s: renaming the alias
    // or wrapping Dt in a function within the condition would fail it.
    EXPECT_TRUE(details.join('\n').contains(QRegularExpression(
        R"(SEARCH s USING INDEX idx_Sales_ProductDt\w* \(ProductID=\? AND Dt>\? AND Dt<\?\))")))
        << details.join('\n').toStdString();
}

// The second line has to see what the first one took. Line one uses up the sale at 100 and line
// two goes on to the sale at 80: 300 + 240 = 540. Matched independently, both would take the newer
// sale and credit 600.
TEST_F(ReturnPostingTest, TwoLinesOfOneProductMatchDifferentSales) {
    const qint64 cake = addProduct("Торт", 100, 0);
    const qint64 anna = addCustomer("Анна");
    const qint64 s0 = addSaleRow(cake, anna, kD.addDays(-5), 3, 80);
    const qint64 s1 = addSaleRow(cake, anna, kD.addDays(-1), 3, 100);
    const TReturnPosted p = giveBack(anna, kD, {{"Торт", 0, "3", "", ""}, {"Торт", 0, "3", "", ""}}, true);
    EXPECT_EQ(returnRows(p.DocID), (std::vector<std::pair<qint64, double>>{{s1, 3}, {s0, 3}}));
    EXPECT_EQ(balanceOf(anna), 540.0);
    EXPECT_EQ(stockOf(cake), 6.0);
    // Everything is returned now: a later return finds nothing.
    ScriptedResponder r;
    // Both sales are still inside the 14 days, but nothing of them is left to return, so the
    // answer is the same as for a customer without purchases.
    TSaleDocument d = saleDoc(anna, kD, {{"Торт", 0, "1", "", ""}});
    EXPECT_FALSE(ReturnFromSale(*dm, d, products()));
    EXPECT_EQ(r.last().text,
              "За последние 14 дней у выбранного клиента нет подходящих покупок для возврата.");
}

TEST_F(ReturnPostingTest, WarningsEndTheReturnWithNothingWritten) {
    const qint64 cake = addProduct("Торт", 100, 0);
    addProduct("Эклер", 50, 0);
    const qint64 anna = addCustomer("Анна");
    addSaleRow(cake, anna, kD.addDays(-1), 2, 100);
    struct Case {
        std::vector<TSaleGridRow> rows;
        QString warning;
    };
    // The text depends on how much matches. If some purchase is found but a line falls short, the
    // warning names that product; if nothing in the document matches, the general text is shown.
    // That is why "Эклер" is named beside a matching "Торт" but not when it stands alone.
    const std::vector<Case> cases = {
        {{{"Торт", 0, "3", "", ""}},
         "Недостаточно покупок изделия \"Торт\" у данного клиента за последние 14 дней."},
        {{{"Торт", 0, "2", "", ""}, {"Эклер", 0, "1", "", ""}},
         "Недостаточно покупок изделия \"Эклер\" у данного клиента за последние 14 дней."},
        {{{"Эклер", 0, "1", "", ""}},
         "За последние 14 дней у выбранного клиента нет подходящих покупок для возврата."},
    };
    const QString before = dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning.toStdString());
        ScriptedResponder r;
        TSaleDocument d = saleDoc(anna, kD, c.rows);
        EXPECT_FALSE(ReturnFromSale(*dm, d, products()));
        // Exactly one message: after a warning, the question whether to write off or restock must
        // not be asked.
        ASSERT_EQ(r.count(), 1);
        EXPECT_EQ(r.last().text, c.warning);
        EXPECT_EQ(r.last().heading, "ВНИМАНИЕ!");
        EXPECT_EQ(dump(), before);
    }
    // Closing the mode question other than with its buttons writes nothing either.
    ScriptedResponder r;
    // Yes stands for writing off and No for restocking, so Cancel must be treated as neither, not
    // as a default mode.
    r.answer(MsgAnswer::Cancel);
    TSaleDocument d = saleDoc(anna, kD, {{"Торт", 0, "1", "", ""}});
    EXPECT_FALSE(ReturnFromSale(*dm, d, products()));
    // The date in the question is that of the customer's purchase, one day before the return.
    EXPECT_EQ(r.last().text,
              "Последняя покупка данного покупателя была 19.03.2025. Списать указанные изделия или "
              "вернуть на склад для последующей продажи?");
    EXPECT_EQ(r.last().yesText, "Списать");
    EXPECT_EQ(r.last().noText, "На склад");
    EXPECT_EQ(dump(), before);
}

TEST_F(ReturnPostingTest, ReturnRowErrors) {
    addProduct("Торт", 100, 0);
    const qint64 anna = addCustomer("Анна");
    struct Case {
        std::vector<TSaleGridRow> rows;
        QString error;
    };
    // Row numbers count blank rows: the blank first row is skipped, yet the error speaks of row 2.
    // A row with a quantity but no product is blank as well, so the last document has no positions
    // at all.
    const std::vector<Case> cases = {
        {{{"Пирог", 0, "1", "", ""}}, "Строка 1: изделие \"Пирог\" не найдено."},
        {{{"", 0, "", "", ""}, {"Торт", 0, "-2", "", ""}}, "Строка 2: количество должно быть больше 0."},
        {{{"", 0, "1", "", ""}}, "Добавьте хотя бы одну позицию для возврата."},
    };
    for (const Case& c : cases) {
        ScriptedResponder r;
        TSaleDocument d = saleDoc(anna, kD, c.rows);
        EXPECT_EQ(errorOf([&] { ReturnFromSale(*dm, d, products()); }), c.error);
        // These errors are thrown to the caller; nothing is shown through the responder.
        EXPECT_EQ(r.count(), 0);
    }
}

// A point and a comma both work as the decimal separator, and text that is not a number is stored
// as 0 instead of being refused. With a quantity of 1, the line total equals the price, so one
// expected value serves both columns.
TEST_F(ReturnPostingTest, ATypedPriceIsReadWithEitherSeparator) {
    const qint64 cake = addProduct("Торт", 100, 0);
    const qint64 anna = addCustomer("Анна");
    addSaleRow(cake, anna, kD, 4, 100);
    giveBack(anna, kD,
             {{"Торт", 0, "1", "12.5", ""}, {"Торт", 0, "1", "7,5", ""}, {"Торт", 0, "1", "abc", ""}}, false);
    db::Statement st(conn(), "select SalePrice, LineTotal from ReturnDocItems order by LineNo");
    for (const double want : {12.5, 7.5, 0.0}) {
        ASSERT_TRUE(st.next());
        EXPECT_EQ(st.getDouble(0), want);
        EXPECT_EQ(st.getDouble(1), want);
    }
}

TEST_F(ReturnPostingTest, AQuantityThatNoLongerMatchesInsideTheSaveRollsBack) {
    const qint64 cake = addProduct("Торт", 100, 0);
    const qint64 anna = addCustomer("Анна", -500);
    addSaleRow(cake, anna, kD, 2, 100);
    const QString before = dump();
    // Checked against 2 bought; meanwhile the posting is asked for 3.
    EXPECT_EQ(
        errorOf([&] {
            // Calls the posting directly and so bypasses the check that ReturnFromSale makes
            // first. Only 2 were bought, so matching 3 fails inside the save, and the unchanged
            // dump shows that no document, row or credit remains.
            PostSaleReturn(conn(), "ВЗ-20250320-001", kD, anna, "Анна", "restock", {{1, cake, 3, 0}}, {});
        }),
        "Не удалось распределить возврат по исходным продажам.");
    EXPECT_EQ(dump(), before);
}

TEST_F(ReturnPostingTest, ACashPurchaseReturnedCreditsTheCustomerAndReportsTheOverpayment) {
    addProduct("Торт", 100, 5);
    const qint64 anna = addCustomer("Анна", 0);
    // Starts the cash at zero so that the 200 from the cash sale of 2 at 100 can be checked
    // exactly.
    conn().exec("update AdminBalance set Balance = 0");
    sell(anna, kD.addDays(-2), {{"Торт", 0, "2", "", ""}}, true);
    EXPECT_EQ(adminBalance(), 200.0);
    ScriptedResponder r;
    r.answer(MsgAnswer::No); // "На склад"
    TSaleDocument d = saleDoc(anna, kD, {{"Торт", 0, "2", "", ""}});
    const auto res = ReturnFromSale(*dm, d, products());
    ASSERT_TRUE(res);
    // The return takes no money out of the cash. The 200 goes to the customer's balance, which was
    // 0, and so becomes an overpayment.
    EXPECT_EQ(adminBalance(), 200.0);
    EXPECT_EQ(balanceOf(anna), 200.0);
    // The stock went from 5 to 3 with the sale, and restocking brings it back to 5.
    EXPECT_EQ(stockOf(1), 5.0);
    // Forgets the mode question, so that the count below covers only what report() shows. The
    // messages come from that separate call, after the return has been saved.
    r.clear();
    res->report();
    ASSERT_EQ(r.count(), 2);
    EXPECT_EQ(r.seen()[0].text, "Возврат оформлен. " + res->Posted.DocNo);
    EXPECT_EQ(r.seen()[1].text,
              "У этого клиента больше нет задолженности, а также образовалась переплата в сумме 200 руб.");
    db::Statement log(conn(),
                      "select Details, OldValue, NewValue from ActionLog where ActionType = 'sale_return'");
    ASSERT_TRUE(log.next());
    EXPECT_EQ(log.getText(0), "№: " + res->Posted.DocNo + "; Позиций: 1; сумма 200; режим на склад");
    EXPECT_EQ(log.getText(1), "0");
    EXPECT_EQ(log.getText(2), "200");
}

// ---- The return editor ----

TEST_F(ReturnPostingTest, SwitchingTheModeInTheEditorMovesStockBothWays) {
    const qint64 cake = addProduct("Торт", 100, 10);
    const qint64 anna = addCustomer("Анна");
    addSaleRow(cake, anna, kD.addDays(-1), 4, 100);
    const TReturnPosted p = giveBack(anna, kD, {{"Торт", 0, "3", "", ""}}, false);
    EXPECT_EQ(stockOf(cake), 10.0);
    struct Step {
        QString mode;
        double stock;
    };
    // A restock adds the 3 returned pieces to 10, and a write-off takes them out again. The
    // repeated last step matters: saving an unchanged restock must undo and reapply it, leaving 13
    // and not 16.
    for (const Step s :
         {Step{"restock", 13}, Step{"writeoff", 10}, Step{"restock", 13}, Step{"restock", 13}}) {
        SCOPED_TRACE(s.mode.toStdString());
        // Loaded anew at each step, so the edit starts from what the previous save stored.
        TReturnDocument doc = LoadReturnDocument(conn(), p.DocID);
        doc.Mode = s.mode;
        ScriptedResponder r;
        SaveReturnEdit(*dm, doc, products());
        EXPECT_EQ(stockOf(cake), s.stock);
        EXPECT_EQ(balanceOf(anna), 300.0);
        EXPECT_EQ(conn().scalar("select ReturnMode from SaleReturns").toString(), s.mode);
    }
}

// The old credit is taken back before the new one is given. Анна goes from -800 back to -1000, and
// Борис gets 2 at his own purchase price of 150, from -1000 to -700. The price therefore comes
// from matching again, not from the stored line.
TEST_F(ReturnPostingTest, CorrectingAReturnToAnotherCustomerMovesTheCredit) {
    const qint64 cake = addProduct("Торт", 100, 0);
    const qint64 anna = addCustomer("Анна", -1000);
    const qint64 boris = addCustomer("Борис", -1000);
    addSaleRow(cake, anna, kD.addDays(-1), 2, 100);
    addSaleRow(cake, boris, kD.addDays(-2), 2, 150);
    const TReturnPosted p = giveBack(anna, kD, {{"Торт", 0, "2", "", ""}}, false);
    EXPECT_EQ(balanceOf(anna), -800.0);

    TReturnDocument doc = LoadReturnDocument(conn(), p.DocID);
    doc.CustomerID = boris;
    doc.CustomerName = "Борис";
    ScriptedResponder r;
    const TReturnSaveResult res = SaveReturnEdit(*dm, doc, products());
    EXPECT_EQ(balanceOf(anna), -1000.0);
    EXPECT_EQ(balanceOf(boris), -700.0);
    EXPECT_EQ(conn().scalar("select CustomerID from SaleReturns").toLongLong(), boris);
    EXPECT_EQ(num("select TotalAmount from ReturnDocs"), 300.0);
    // The line's price and total are what the matched sales give.
    EXPECT_EQ(num("select SalePrice from ReturnDocItems"), 150.0);
    EXPECT_EQ(num("select LineTotal from ReturnDocItems"), 300.0);
    EXPECT_EQ(res.Posted.DocNo, p.DocNo);
    db::Statement log(conn(),
                      "select Details, OldValue, NewValue from ActionLog where ActionType = 'return_update'");
    ASSERT_TRUE(log.next());
    EXPECT_EQ(log.getText(0), "№: " + p.DocNo);
    // For a correction the old and new values are whole descriptions of the document, with lines
    // separated by \r\n, unlike the plain numbers logged for a new return.
    EXPECT_EQ(log.getText(1),
              "№: " + p.DocNo +
                  "\r\nДата: 20.03.2025\r\nПокупатель: Анна\r\nРежим: Списать\r\nПозиций: 1\r\n"
                  "Итого: 200\r\n - Торт: 2");
    EXPECT_EQ(log.getText(2),
              "№: " + p.DocNo +
                  "\r\nДата: 20.03.2025\r\nПокупатель: Борис\r\nРежим: Списать\r\nПозиций: 1\r\n"
                  "Итого: 300\r\n - Торт: 2");
    r.clear();
    res.report();
    EXPECT_EQ(r.seen().front().text, "Изменения по возврату сохранены.");
}

// The document's own rows must not count as already returned while it is matched again. If they
// did, both sales would look used up and an unchanged save would be refused.
TEST_F(ReturnPostingTest, SavingTwoLinesOfOneProductUnchangedInTheEditorKeepsTheCredit) {
    const qint64 cake = addProduct("Торт", 100, 0);
    const qint64 anna = addCustomer("Анна");
    const qint64 s0 = addSaleRow(cake, anna, kD.addDays(-5), 3, 80);
    const qint64 s1 = addSaleRow(cake, anna, kD.addDays(-1), 3, 100);
    const TReturnPosted p = giveBack(anna, kD, {{"Торт", 0, "3", "", ""}, {"Торт", 0, "3", "", ""}}, false);
    EXPECT_EQ(balanceOf(anna), 540.0);
    TReturnDocument doc = LoadReturnDocument(conn(), p.DocID);
    ScriptedResponder r;
    SaveReturnEdit(*dm, doc, products());
    EXPECT_EQ(balanceOf(anna), 540.0);
    EXPECT_EQ(num("select TotalAmount from ReturnDocs"), 540.0);
    EXPECT_EQ(returnRows(p.DocID), (std::vector<std::pair<qint64, double>>{{s1, 3}, {s0, 3}}));
    // Each line keeps the price of the sale it matched: 3 at 100 and 3 at 80. The inner query
    // sorts the lines before they are joined into one text.
    EXPECT_EQ(conn()
                  .scalar("select group_concat(SalePrice || '/' || LineTotal, ';') from (select * from "
                          "ReturnDocItems order by LineNo)")
                  .toString(),
              "100.0/300.0;80.0/240.0");
}

TEST_F(ReturnPostingTest, EditorChecksRefuseWithNothingWritten) {
    const qint64 cake = addProduct("Торт", 100, 0);
    const qint64 anna = addCustomer("Анна");
    const qint64 boris = addCustomer("Борис");
    addSaleRow(cake, anna, kD.addDays(-1), 2, 100);
    const TReturnPosted p = giveBack(anna, kD, {{"Торт", 0, "2", "", ""}}, false);
    const QString before = dump();
    struct Case {
        // Spoils one thing in a freshly loaded document, so that each refusal has a single cause.
        std::function<void(TReturnDocument&)> change;
        QString error;
    };
    // Only 2 were bought, so 3 is too many, and Борис bought nothing. Moving the date 20 days on
    // shifts the window to 2025-03-26 … 2025-04-09, which leaves out the purchase of 2025-03-19.
    const std::vector<Case> cases = {
        {[](TReturnDocument& d) { d.Rows[0].Qty = "3"; },
         "Для указанного количества не найдено подходящих покупок за последние 14 дней."},
        {[&](TReturnDocument& d) { d.CustomerID = boris; },
         "По указанному клиенту нет подтверждённых покупок за последние 14 дней."},
        {[](TReturnDocument& d) { d.DocDate = kD.addDays(20); },
         "По указанному клиенту нет подтверждённых покупок за последние 14 дней."},
        {[](TReturnDocument& d) { d.Rows[0].Price = "-1"; }, "Строка 1: укажите корректную цену."},
        {[](TReturnDocument& d) {
             d.Rows[0].ProductText = "Пирог";
             // Clears the picked item so that the row is looked up by its new text, as a typed
             // name would be.
             d.Rows[0].PickedID = 0;
         },
         "Строка 1: изделие \"Пирог\" не найдено."},
        {[](TReturnDocument& d) { d.CustomerChosen = false; }, "Выберите покупателя."},
        {[](TReturnDocument& d) { d.ID = 999; }, "Документ возврата не найден."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        // A new copy for each case keeps one change from leaking into the next.
        TReturnDocument doc = LoadReturnDocument(conn(), p.DocID);
        c.change(doc);
        ScriptedResponder r;
        EXPECT_EQ(errorOf([&] { SaveReturnEdit(*dm, doc, products()); }), c.error);
        EXPECT_EQ(dump(), before);
    }
    EXPECT_EQ(errorOf([&] { LoadReturnDocument(conn(), 999); }), "Документ возврата не найден.");
}

TEST_F(ReturnPostingTest, AnEditorCorrectionUndoesWhatIsStoredNow) {
    const qint64 cake = addProduct("Торт", 100, 10);
    const qint64 anna = addCustomer("Анна");
    addSaleRow(cake, anna, kD.addDays(-1), 5, 100);
    const TReturnPosted p = giveBack(anna, kD, {{"Торт", 0, "2", "", ""}}, false);
    // Two copies of the program: the first makes it a restock of 4, then the second a write-off of 1.
    TReturnDocument first = LoadReturnDocument(conn(), p.DocID);
    // Read before the first copy is saved, so it still describes a write-off of 2 when its own
    // save comes.
    TReturnDocument second = LoadReturnDocument(conn(), p.DocID);
    first.Mode = "restock";
    first.Rows[0].Qty = "4";
    second.Rows[0].Qty = "1";
    ScriptedResponder r;
    SaveReturnEdit(*dm, first, products());
    EXPECT_EQ(stockOf(cake), 14.0);
    SaveReturnEdit(*dm, second, products());
    // The stored restock of 4 is undone: 14 - 4 = 10, and the credit of 400 becomes 100. Undoing
    // the write-off of 2 that this copy was loaded with would leave the stock at 14 and the
    // balance at 300.
    EXPECT_EQ(stockOf(cake), 10.0);
    EXPECT_EQ(balanceOf(anna), 100.0);
}

TEST_F(ReturnPostingTest, MatchingSkipsRowsWithNothingReturnable) {
    // The last number is what was returned earlier, so the returnable quantities are 2 - 2 = 0, 3
    // - 1 = 2 and 5 - 0 = 5, newest sale first.
    const std::vector<TReturnCandidate> cands = {
        {1, "2025-03-19", 2, 100, 2}, {2, "2025-03-18", 3, 90, 1}, {3, "2025-03-10", 5, 80, 0}};
    struct Case {
        double qty;
        std::vector<std::pair<qint64, double>> taken;
        double unmatched;
    };
    // A quantity of 4 takes 2 from sale 2 and 2 from sale 3. For 8 only 2 + 5 = 7 can be found,
    // and the missing 1 is reported as unmatched while the matched part is kept.
    for (const Case& c : {Case{1, {{2, 1}}, 0}, Case{4, {{2, 2}, {3, 2}}, 0}, Case{8, {{2, 2}, {3, 5}}, 1}}) {
        SCOPED_TRACE(c.qty);
        const TReturnMatch m = MatchReturn(cands, c.qty);
        std::vector<std::pair<qint64, double>> taken;
        for (const TReturnTake& t : m.Taken)
            taken.emplace_back(t.SaleID, t.Qty);
        EXPECT_EQ(taken, c.taken);
        EXPECT_DOUBLE_EQ(m.Unmatched, c.unmatched);
        // The latest date comes from the newest sale actually used. Sale 1 is newer but has
        // nothing left, so its date must not appear.
        EXPECT_EQ(m.LatestDt, "2025-03-18");
    }
}

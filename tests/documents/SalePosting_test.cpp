/*
 * Checks how sales are validated, posted, corrected and logged, using the fixture's database and
 * scripted answers. A new sale goes from grid rows through SaveSale, which checks the rows, asks
 * about payment and then posts; a correction loads the document, changes it and saves it again
 * without that question. The tests then compare stock, the company and customer balances, batch
 * cover and log texts. Refused, cancelled or failed saves are checked with dump(), which must be
 * the same before and after.
 */
#include "SaleFixture.h"
#include "common/AppError.h"

namespace {

// Also appears in the expected texts, as 20250314 in document numbers and 14.03.2025 in the log.
const QDate kDay(2025, 3, 14);

class SalePostingTest : public SaleFixture {};

} // namespace

TEST_F(SalePostingTest, AShortStockWarnsAndTheSaleTakesItBelowZero) {
    const qint64 cake = addProduct("Торт", 500, 2);
    const qint64 anna = addCustomer("Анна");
    ScriptedResponder r;
    // The one scripted answer is for the payment question; the stock warning follows it and does
    // not stop the sale.
    r.answer(MsgAnswer::No);
    TSaleDocument d = saleDoc(anna, kDay, {{"Торт", 0, "3", "", ""}});
    ASSERT_TRUE(SaveSale(*dm, d, products()));
    // At least two, not exactly two, because further messages may follow. The check also protects
    // the indexing below.
    ASSERT_GE(r.count(), 2);
    EXPECT_EQ(r.seen()[0].text, "Данный заказ оплачен?");
    EXPECT_EQ(r.seen()[1].text, "На складе недостаточно количества указанной продукции.");
    EXPECT_EQ(r.seen()[1].kind, MsgKind::Warning);
    // 2 in stock minus 3 sold gives -1, and the unpaid 3 x 500 becomes a customer balance of
    // -1500.
    EXPECT_EQ(stockOf(cake), -1.0);
    EXPECT_EQ(balanceOf(anna), -1500.0);
}

TEST_F(SalePostingTest, LinesOfOneProductAreCheckedAsTheirSum) {
    struct Case {
        double stock;
        bool warned;
    };
    // Two lines of 3 need 6. With 5 in stock each line would fit alone, yet the sum does not, so a
    // warning is due; with 6 it just fits.
    for (const Case c : {Case{5, true}, Case{6, false}}) {
        SCOPED_TRACE(c.stock);
        // The stock is part of the name, so the second pass cannot pick up the product of the
        // first.
        const qint64 cake = addProduct(QString("Торт %1").arg(c.stock), 100, c.stock);
        ScriptedResponder r;
        r.answer(MsgAnswer::Yes);
        TSaleDocument d = saleDoc(addCustomer("Борис"), kDay,
                                  {{QString("Торт %1").arg(c.stock), 0, "3", "", ""},
                                   {QString("Торт %1").arg(c.stock), 0, "3", "", ""}});
        const auto res = SaveSale(*dm, d, products());
        ASSERT_TRUE(res);
        bool warned = false;
        // Searches all messages, since others can appear besides the stock warning.
        for (const MessageRequest& m : r.seen())
            warned = warned || m.text == "На складе недостаточно количества указанной продукции.";
        EXPECT_EQ(warned, c.warned);
        EXPECT_EQ(stockOf(cake), c.stock - 6);
        // Only the stock check adds the lines up; they are still stored as two separate rows here
        // and in SaleDocItems.
        EXPECT_EQ(count(QString("select count(*) from Sales where SaleDocID = %1").arg(res->Posted.DocID)),
                  2);
        EXPECT_EQ(
            count(QString("select count(*) from SaleDocItems where SaleDocID = %1").arg(res->Posted.DocID)),
            2);
    }
}

TEST_F(SalePostingTest, WithoutBatchesTheSalePostsAndNamesTheUncoveredQuantity) {
    const qint64 cake = addProduct("Торт", 100, 10);
    const TSalePosted p = sell(addCustomer("Анна"), kDay, {{"Торт", 0, "2,5", "", ""}});
    EXPECT_EQ(count("select count(*) from SalesCostFIFO"), 0);
    // With no batches the whole 2,5 stays uncovered. The warning prints it with a point and three
    // decimals, unlike the comma used elsewhere.
    EXPECT_EQ(SaleFifoWarning(p), QString("Внимание: для части количества не хватило партий для FIFO.\r\n"
                                          "- Торт (ID=%1): не распределено по FIFO 2.500 шт.\r\n")
                                      .arg(cake));
    // Stock falls by the full quantity, 10 - 2.5 = 7.5, whether or not batches cover it.
    EXPECT_EQ(stockOf(cake), 7.5);

    // Batches that cover the line leave no warning.
    addBatch(cake, "2025-03-01", 10, 40);
    const TSalePosted covered = sell(addCustomer("Борис"), kDay, {{"Торт", 0, "1", "", ""}});
    EXPECT_EQ(SaleFifoWarning(covered), QString());
}

// Five pieces at 50 make 250: "Yes" adds it to the company balance, "No" takes it from the
// customer's balance, and "Cancel" posts nothing.
TEST_F(SalePostingTest, ThePaymentAnswerDecidesWhichBalanceMoves) {
    struct Case {
        MsgAnswer answer;
        bool posted;
        double admin;
        double customer;
        const char* payType;
    };
    for (const Case c :
         {Case{MsgAnswer::Yes, true, 250, 0, "cash"}, Case{MsgAnswer::No, true, 0, -250, "credit"},
          Case{MsgAnswer::Cancel, false, 0, 0, ""}}) {
        SCOPED_TRACE(int(c.answer));
        // Each pass needs an empty set of sales, because the checks below read a single SaleDocs
        // row and expect number 001 again. Rows that refer to others are deleted before the rows
        // they refer to.
        conn().exec(
            "delete from SalesCostFIFO; delete from Sales; delete from SaleDocItems; delete from SaleDocs; "
            "update AdminBalance set Balance = 0");
        const qint64 cid = addCustomer(QString("Клиент %1").arg(int(c.answer)));
        addProduct(QString("Эклер %1").arg(int(c.answer)), 50, 100);
        // Taken after the customer and product are added, so that only the sale itself could make
        // a difference.
        const QString before = dump();
        ScriptedResponder r;
        r.answer(c.answer);
        TSaleDocument d = saleDoc(cid, kDay, {{QString("Эклер %1").arg(int(c.answer)), 0, "5", "", ""}});
        const auto res = SaveSale(*dm, d, products());
        EXPECT_EQ(bool(res), c.posted);
        if (!c.posted) {
            EXPECT_EQ(dump(), before);
            // Only the payment question was shown; after a cancel no stock or batch message may
            // follow.
            EXPECT_EQ(r.count(), 1);
            continue;
        }
        EXPECT_EQ(adminBalance(), c.admin);
        EXPECT_EQ(balanceOf(cid), c.customer);
        EXPECT_EQ(conn().scalar("select PayType from SaleDocs").toString(), c.payType);
        EXPECT_EQ(conn().scalar("select DocNo from SaleDocs").toString(), "ПР-20250314-001");
        EXPECT_EQ(num("select TotalAmount from SaleDocs"), 250.0);
    }
}

TEST_F(SalePostingTest, RowsAreValidatedInOrderWithTheirMessages) {
    addProduct("Торт", 500, 10);
    // Two names that differ only in case make "CAKE" ambiguous. It equals neither exactly, so the
    // last case expects "not found" and not a guess.
    addProduct("Cake", 10, 10);
    addProduct("cake", 20, 10);
    struct Case {
        std::vector<TSaleGridRow> rows;
        QString error;
    };
    // Row numbers in the messages are those of the grid: the blank first row is skipped but still
    // counted, so the error names row 2. A row without a name is skipped even when it has a
    // quantity, which leaves nothing to sell. A price with two separators, such as "12,5.1", is
    // not a number.
    const std::vector<Case> cases = {
        {{{"Пирог", 0, "1", "", ""}}, "Строка 1: продукт \"Пирог\" не найден."},
        {{{"", 0, "", "", ""}, {"Торт", 0, "0", "", ""}}, "Строка 2: количество должно быть больше 0."},
        {{{"Торт", 0, "abc", "", ""}}, "Строка 1: количество должно быть больше 0."},
        {{{"Торт", 0, "1", "-1", ""}}, "Строка 1: укажите корректную цену."},
        {{{"Торт", 0, "1", "12,5.1", ""}}, "Строка 1: укажите корректную цену."},
        {{{"", 0, "1", "", ""}}, "Добавьте хотя бы одну позицию продажи."},
        {{{"CAKE", 0, "1", "", ""}}, "Строка 1: продукт \"CAKE\" не найден."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        ScriptedResponder r;
        TSaleDocument d = saleDoc(addCustomer("Анна"), kDay, c.rows);
        try {
            SaveSale(*dm, d, products());
            ADD_FAILURE() << "saved";
        } catch (const AppError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.error);
        }
        EXPECT_EQ(count("select count(*) from SaleDocs"), 0);
        EXPECT_EQ(r.count(), 0); // refused before the payment question
    }
    ScriptedResponder r;
    try {
        // The fixture leaves CustomerChosen false for ID 0, which leads to the "choose a customer"
        // message.
        TSaleDocument none = saleDoc(0, kDay, {{"Торт", 0, "1", "", ""}});
        SaveSale(*dm, none, products());
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Выберите покупателя.");
    }
    try {
        TSaleDocument bad = saleDoc(0, kDay, {{"Торт", 0, "1", "", ""}});
        bad.CustomerChosen = true;
        // A customer marked as chosen but with a negative ID is refused by a separate check with
        // its own message.
        bad.CustomerID = -1;
        SaveSale(*dm, bad, products());
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Некорректный покупатель.");
    }
}

TEST_F(SalePostingTest, PricesSkippedRowsAndLineNumbers) {
    const qint64 cake = addProduct("Торт", 500, 10);
    // Here the typed "cake" equals this name exactly, so it is found despite the similar "Cake".
    const qint64 lower = addProduct("cake", 20, 10);
    addProduct("Cake", 10, 10);
    ScriptedResponder r;
    r.answer(MsgAnswer::No);
    // Rows 1 and 3 of the grid have no product name and are dropped, although row 3 has a quantity
    // and a price.
    TSaleDocument d = saleDoc(addCustomer("Анна"), kDay,
                              {{"", 0, "", "", ""},
                               {"Торт", 0, "2", "", ""},
                               {"", 0, "1", "5", ""},
                               {"cake", 0, "1,236", "1", ""},
                               {"Торт", 0, "1", "0", ""}});
    const auto res = SaveSale(*dm, d, products());
    ASSERT_TRUE(res);
    // An empty price takes the catalog price and is written back; 0 typed stays 0.
    EXPECT_EQ(d.Rows[1].Price, "500");
    EXPECT_EQ(d.Rows[1].Sum, "1000");
    // 1.236 x 1 is rounded to two decimals, 1,24. SaveSale writes this back into the document it
    // was given, under the grid index and not the stored line number.
    EXPECT_EQ(d.Rows[3].Sum, "1,24");
    db::Statement st(conn(),
                     "select LineNo, ProductID, SalePrice, LineTotal from SaleDocItems order by LineNo");
    // The kept rows are numbered 1, 2, 3 without gaps. The line total is stored rounded, while a
    // typed price of 0 gives a line worth 0.
    const std::vector<std::tuple<int, qint64, double, double>> want = {
        {1, cake, 500, 1000}, {2, lower, 1, 1.24}, {3, cake, 0, 0}};
    for (const auto& w : want) {
        ASSERT_TRUE(st.next());
        EXPECT_EQ(st.getInt(0), std::get<0>(w));
        EXPECT_EQ(st.getInt(1), std::get<1>(w));
        EXPECT_DOUBLE_EQ(st.getDouble(2), std::get<2>(w));
        EXPECT_DOUBLE_EQ(st.getDouble(3), std::get<3>(w));
    }
    EXPECT_FALSE(st.next());
    // The document total adds the rounded lines: 1000 + 1.24 + 0 = 1001.24.
    EXPECT_DOUBLE_EQ(num("select TotalAmount from SaleDocs"), 1001.24);
}

TEST_F(SalePostingTest, APickedProductWinsOverATypedNameOfAnotherCase) {
    addProduct("Cake", 10, 10);
    const qint64 lower = addProduct("cake", 20, 10);
    // The second field carries the ID of the picked product. With the price left empty the catalog
    // price is used, so 20 instead of 10 confirms which product was sold.
    sell(addCustomer("Анна"), kDay, {{"cake", lower, "1", "", ""}});
    EXPECT_EQ(count("select ProductID from Sales"), lower);
    EXPECT_EQ(num("select SalePrice from Sales"), 20.0);
}

TEST_F(SalePostingTest, CorrectingACashSaleIntoALargerOne) {
    const qint64 cake = addProduct("Торт", 100, 10);
    const qint64 pie = addProduct("Пирог", 30, 10);
    const qint64 anna = addCustomer("Анна");
    // A non-zero start shows that postings are added to the balance: 1000 + 2 x 100 = 1200.
    conn().exec("update AdminBalance set Balance = 1000");
    const TSalePosted p = sell(anna, kDay, {{"Торт", 0, "2", "", ""}}, true);
    EXPECT_EQ(adminBalance(), 1200.0);

    TSaleDocument d = LoadSaleDocument(conn(), p.DocID);
    EXPECT_EQ(d.DocNo, p.DocNo);
    d.Rows[0].Qty = "3";
    d.Rows.push_back({"Пирог", 0, "4", "", ""});
    // No answer is scripted, because a correction keeps the payment type of the stored sale and
    // must not ask again.
    ScriptedResponder r;
    const auto res = SaveSale(*dm, d, products());
    ASSERT_TRUE(res);
    for (const MessageRequest& m : r.seen())
        EXPECT_NE(m.text, "Данный заказ оплачен?");
    EXPECT_EQ(res->Posted.DocNo, p.DocNo);
    // The old 200 is taken back and the new total added: 1200 - 200 + (3 x 100 + 4 x 30) = 1420.
    EXPECT_EQ(adminBalance(), 1000.0 + 420.0);
    // The two pieces of the first version return to stock before three are taken: 8 + 2 - 3 = 7.
    EXPECT_EQ(stockOf(cake), 7.0);
    EXPECT_EQ(stockOf(pie), 6.0);
    EXPECT_EQ(balanceOf(anna), 0.0);
    // One row per current line: the rows of the first version must not remain beside the new ones.
    EXPECT_EQ(count("select count(*) from Sales"), 2);
    EXPECT_EQ(conn().scalar("select PayType from SaleDocs").toString(), "cash");
    EXPECT_EQ(res->SavedText(), "Изменения по продаже сохранены. " + p.DocNo);
    // The old text has no count of positions; the new one does.
    EXPECT_EQ(conn().scalar("select OldValue from ActionLog where ActionType = 'sale_update'").toString(),
              "№: " + p.DocNo + "; Дата: 14.03.2025; Покупатель: Анна; Сумма: 200; Оплата: наличные");
    EXPECT_EQ(conn().scalar("select NewValue from ActionLog where ActionType = 'sale_update'").toString(),
              "№: " + p.DocNo +
                  "; Дата: 14.03.2025; Покупатель: Анна; Позиций: 2; Сумма: 420; Оплата: наличные");
}

TEST_F(SalePostingTest, CorrectingACreditSaleToAnotherCustomerMovesTheDebt) {
    addProduct("Торт", 100, 10);
    const qint64 anna = addCustomer("Анна", 50);
    const qint64 boris = addCustomer("Борис", 0);
    const TSalePosted p = sell(anna, kDay, {{"Торт", 0, "2", "", ""}});
    // The credit sale lowers the opening balance: 50 - 2 x 100 = -150.
    EXPECT_EQ(balanceOf(anna), -150.0);

    TSaleDocument d = LoadSaleDocument(conn(), p.DocID);
    // The name is changed along with the ID, as the document carries both and the stored name
    // snapshot is checked below.
    d.CustomerID = boris;
    d.CustomerName = "Борис";
    d.Rows[0].Qty = "3";
    ScriptedResponder r;
    ASSERT_TRUE(SaveSale(*dm, d, products()));
    // Anna gets the full 200 back and returns to her opening 50, while Boris owes the corrected 3
    // x 100.
    EXPECT_EQ(balanceOf(anna), 50.0);
    EXPECT_EQ(balanceOf(boris), -300.0);
    EXPECT_EQ(adminBalance(), 0.0);
    EXPECT_EQ(count(QString("select count(*) from Sales where CustomerID = %1").arg(boris)), 1);
    EXPECT_EQ(conn().scalar("select CustomerNameSnapshot from SaleDocs").toString(), "Борис");
}

TEST_F(SalePostingTest, ASaleWithReturnsIsRefusedForCorrection) {
    addProduct("Торт", 100, 10);
    const qint64 anna = addCustomer("Анна");
    const TSalePosted p = sell(anna, kDay, {{"Торт", 0, "2", "", ""}});
    // Loaded before the return was made: the save must still see the return.
    TSaleDocument d = LoadSaleDocument(conn(), p.DocID);
    giveBack(anna, kDay, {{"Торт", 0, "1", "", ""}}, true);
    const QString refused = "Редактирование недоступно: по этой продаже уже есть возвраты.";
    try {
        LoadSaleDocument(conn(), p.DocID);
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), refused);
    }
    // Taken after the return, so the one comparison further down covers both refused saves.
    const QString before = dump();
    d.Rows[0].Qty = "1";
    ScriptedResponder r;
    try {
        SaveSale(*dm, d, products());
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), refused);
    }
    // The same guard inside the transaction, for a return that arrives after the checks.
    TSalePlan plan = ValidateSaleRows(d.Rows, products());
    EXPECT_THROW(PostSale(conn(), d, plan, {}), AppError);
    EXPECT_EQ(dump(), before);
    try {
        LoadSaleDocument(conn(), 999);
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Документ продажи не найден.");
    }
}

TEST_F(SalePostingTest, ACorrectionCoversOtherOpenSalesWithTheFreedBatches) {
    const qint64 cake = addProduct("Торт", 100, 0);
    // The batch of 5 is the only source of cover. The first sale uses all of it, so the second,
    // for 3, starts with none.
    addBatch(cake, "2025-03-01", 5, 40);
    const qint64 anna = addCustomer("Анна");
    const TSalePosted first = sell(anna, kDay, {{"Торт", 0, "5", "", ""}});
    const TSalePosted second = sell(anna, kDay, {{"Торт", 0, "3", "", ""}});
    // The second sale has a single line, so the query gives exactly one ID.
    const qint64 secondSale = count(QString("select ID from Sales where SaleDocID = %1").arg(second.DocID));
    EXPECT_EQ(fifoOf(secondSale), 0.0);

    TSaleDocument d = LoadSaleDocument(conn(), first.DocID);
    d.Rows[0].Qty = "2";
    ScriptedResponder r;
    ASSERT_TRUE(SaveSale(*dm, d, products()));
    // Cutting the first sale from 5 to 2 frees 3 units, just what the second sale lacks. The total
    // taken stays at 5, the size of the batch.
    EXPECT_EQ(fifoOf(secondSale), 3.0);
    EXPECT_EQ(num("select sum(QtyFromBatch) from SalesCostFIFO"), 5.0);
}

TEST_F(SalePostingTest, ACorrectionUndoesWhatIsStoredNowNotWhatWasLoaded) {
    const qint64 cake = addProduct("Торт", 100, 10);
    const qint64 anna = addCustomer("Анна");
    conn().exec("update AdminBalance set Balance = 0");
    const TSalePosted p = sell(anna, kDay, {{"Торт", 0, "2", "", ""}}, true);
    // Two copies of the program open the same sale; the first saves 5, then the second saves 1.
    TSaleDocument first = LoadSaleDocument(conn(), p.DocID);
    TSaleDocument second = LoadSaleDocument(conn(), p.DocID);
    first.Rows[0].Qty = "5";
    second.Rows[0].Qty = "1";
    ScriptedResponder r;
    // The first copy turns 2 into 5, leaving 5 in stock and a company balance of 500.
    ASSERT_TRUE(SaveSale(*dm, first, products()));
    ASSERT_TRUE(SaveSale(*dm, second, products()));
    // The second save must undo the stored 5, not the 2 it loaded: 5 + 5 - 1 = 9. Undoing 2 would
    // give 6, and a balance of 400 instead of 100.
    EXPECT_EQ(stockOf(cake), 9.0);
    EXPECT_EQ(adminBalance(), 100.0);
    // The newest entry comes first. Its old sum is 500, the state left by the other copy, and not
    // the 200 of the original sale.
    EXPECT_EQ(conn()
                  .scalar("select OldValue from ActionLog where ActionType = 'sale_update' order by ID desc")
                  .toString(),
              "№: " + p.DocNo + "; Дата: 14.03.2025; Покупатель: Анна; Сумма: 500; Оплата: наличные");
}

TEST_F(SalePostingTest, ADatabaseFailureLeavesEverythingAsItWas) {
    addProduct("Торт", 100, 10);
    addCustomer("Анна", 20);
    const QString before = dump();
    // A customer that is gone: the movement rows refer to it and the foreign key refuses them.
    TSaleDocument d = saleDoc(0, kDay, {{"Торт", 0, "2", "", ""}});
    // The fixture leaves these fields unset for ID 0; filling them by hand gets the document past
    // the customer checks and as far as the database.
    d.CustomerChosen = true;
    d.CustomerID = 777;
    d.CustomerName = "Призрак";
    ScriptedResponder r;
    r.answer(MsgAnswer::Yes);
    // Any standard exception will do; what counts is that the dump, which includes balances, stock
    // and the log, is unchanged.
    EXPECT_THROW(SaveSale(*dm, d, products()), std::exception);
    EXPECT_EQ(dump(), before);
}

TEST_F(SalePostingTest, GridArithmetic) {
    EXPECT_EQ(SaleSumText("2", "1,5"), "3");
    // 3 x 0.333 = 0.999 is rounded to two decimals and shown without trailing zeros, hence "1".
    // Text that is not a number gives an empty sum.
    EXPECT_EQ(SaleSumText("3", "0.333"), "1");
    EXPECT_EQ(SaleSumText("x", "2"), "");
    // The price is worked back from quantity and sum: 10 / 4 = 2,5. A zero quantity or an empty
    // sum gives no price at all, so no division by zero takes place.
    EXPECT_EQ(SalePriceText("4", "10"), std::optional<QString>("2,5"));
    EXPECT_EQ(SalePriceText("0", "10"), std::nullopt);
    EXPECT_EQ(SalePriceText("2", ""), std::nullopt);
}

TEST_F(SalePostingTest, ANewSaleIsLoggedWithItsCountTotalAndPayment) {
    addProduct("Торт", 100, 10);
    const TSalePosted p =
        sell(addCustomer("Анна"), kDay, {{"Торт", 0, "2", "", ""}, {"Торт", 0, "1", "", ""}});
    EXPECT_EQ(conn().scalar("select Details from ActionLog where ActionType = 'sale_create'").toString(),
              "№ " + p.DocNo + "; Позиций: 2; сумма: 300; оплата: долг");
    EXPECT_EQ(conn().scalar("select CreatedBy from SaleDocs").toString(), "cashier");
}

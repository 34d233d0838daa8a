/*
 * Checks write-off posting for ingredients and products against a test database. Grid rows go in
 * through SaveWriteOff, and most results are read back with plain SQL, so posting mistakes cannot
 * hide behind the loading code. One flag picks the kind in the helpers, which lets the
 * table-driven tests run both kinds through the same body. A refused save is checked by comparing
 * text dumps of the stock and document tables, an accepted one by its stock, lines and log
 * entries. Many expected figures are literals that rest on the seeded stock, so changing a seed
 * value means recalculating them.
 */
#include "DocumentDbFixture.h"
#include "common/AppError.h"
#include "common/Clock.h"
#include "data/Sqlite.h"
#include "documents/WriteOffPosting.h"

#include <gtest/gtest.h>

namespace {

// Default document date in save(). The 20250314 inside the expected document numbers comes from
// it.
const QDate kMar14(2025, 3, 14);

// The base set-up runs before the seeding, and each test gets its own fixture object with freshly
// inserted items. Tests may therefore change stock freely, but cases inside one test share it.
class WriteOffTest : public DocumentDbTest {
protected:
    void SetUp() override {
        DocumentDbTest::SetUp();
        // Flour and cake both start at 4, so the shortage table can use the same limits for either
        // kind and reset either to the same number. The Cyrillic names also make the lookups with
        // other letter case cover more than ASCII.
        flour = add("insert into Ingredients(Name, BaseUnit, StockInBase) values ('Мука', 'кг', 4)");
        sugar = add("insert into Ingredients(Name, BaseUnit, StockInBase) values ('Сахар', 'кг', 10)");
        cake = add("insert into Products(Name, SalePrice, Stock, BaseUnit) values ('Торт', 900, 4, 'шт')");
        eclair = add("insert into Products(Name, SalePrice, Stock, BaseUnit) values ('Эклер', 90, 20, 'шт')");
    }
    qint64 add(const QString& sql) { return insert(sql); }
    TWriteOffKind kindOf(bool product) const {
        return product ? TWriteOffKind::Product : TWriteOffKind::Ingredient;
    }
    // Reads the column straight from the table, so it shows what was really stored rather than a
    // figure held in a loaded item list.
    double stock(bool product, qint64 id) {
        return scalar(product ? QString("select Stock from Products where ID = %1").arg(id)
                              : QString("select StockInBase from Ingredients where ID = %1").arg(id))
            .toDouble();
    }
    TWriteOffSaved save(TWriteOffKind kind, const std::vector<TWriteOffRow>& rows, qint64 docId = 0,
                        const QDate& date = kMar14) {
        // The item list is loaded anew on each call, so the save is judged against current stock.
        // Exceptions are left to the caller, since the refusal tests need to catch them.
        TWriteOffDocument doc;
        doc.ID = docId;
        doc.DocDate = date;
        doc.Rows = rows;
        return SaveWriteOff(*dm, kind, doc, LoadWriteOffItems(conn(), kind));
    }
    // Everything a write-off save may change, as text: a refused save must leave it as it was.
    QString dump() {
        // Ordering by ID makes two dumps comparable as plain strings. The document tables use
        // select *, so a column added later is compared without touching this helper.
        QString out;
        for (const char* sql :
             {"select ID, StockInBase from Ingredients order by ID",
              "select ID, Stock from Products order by ID", "select * from WriteOffDocs order by ID",
              "select * from WriteOffs order by ID", "select * from ProductWriteOffs order by ID"}) {
            db::Statement st(conn(), sql);
            while (st.next()) {
                for (int c = 0; c < st.columnCount(); ++c)
                    out += st.value(c).toString() + '|';
                out += '\n';
            }
        }
        return out;
    }
    qint64 flour = 0, sugar = 0, cake = 0, eclair = 0;
};

// The same refusals and limits hold for both kinds; only the texts differ.
struct ShortageCase {
    const char* what;
    // Picks the kind to save and also the item whose stock is measured: cake for products, flour
    // for ingredients. Rows of an accepted case must name that item only, or the total would not
    // match.
    bool product;
    std::vector<TWriteOffRow> rows;
    // When true, the save must throw and leave the dump as it was. When false, the stock must fall
    // by the sum of the rows.
    bool refused;
    QString message; // shortage warning, or empty
};

// Quantities of one item are added up before they are held against the stock: 3 + 3 = 6 is refused
// against 4 although each row would fit alone, while 2 + 2 = 4 passes. Reaching exactly zero is
// allowed.
TEST_F(WriteOffTest, StockLimitCountsAllRowsOfOneItem) {
    // Rows that spell one item differently must still be counted together: "Мука" with "Мука
    // (кг)", and "Торт (шт)" with "торт (шт)". The limits are tried with both a decimal comma and
    // a decimal point.
    const std::vector<ShortageCase> cases = {
        {"whole ingredient stock", false, {{"Мука", 0, "4"}}, false, {}},
        {"0.001 over ingredient stock",
         false,
         {{"Мука", 0, "4,001"}},
         true,
         "На складе недостаточно \"Мука\" для списания. Исправьте объем списания."},
        {"two rows of 3 against 4",
         false,
         {{"Мука", 0, "3"}, {"Мука (кг)", 0, "3"}},
         true,
         "На складе недостаточно \"Мука\" для списания. Исправьте объем списания."},
        {"two rows of 2 against 4", false, {{"Мука", 0, "2"}, {"Мука", 0, "2"}}, false, {}},
        {"whole product stock", true, {{"Торт (шт)", 0, "4"}}, false, {}},
        {"0.001 over product stock",
         true,
         {{"Торт (шт)", 0, "4.001"}},
         true,
         "На складе недостаточно \"Торт (шт)\" для списания. Исправьте количество."},
        {"two product rows of 3 against 4",
         true,
         {{"Торт (шт)", 0, "3"}, {"торт (шт)", 0, "3"}},
         true,
         "На складе недостаточно \"Торт (шт)\" для списания. Исправьте количество."},
    };
    for (const ShortageCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = dump();
        const qint64 id = c.product ? cake : flour;
        // Read per case because the expected result is a difference, not a fixed number.
        const double stockBefore = stock(c.product, id);
        if (c.refused) {
            try {
                save(kindOf(c.product), c.rows);
                // Reached only if nothing was thrown. It records a failure without leaving the
                // test, so the remaining cases still run.
                ADD_FAILURE() << "saved";
            } catch (const TWriteOffRowError& e) {
                EXPECT_TRUE(e.isShortage());
                EXPECT_EQ(e.message(), c.message);
                // Row numbers start at 1. Each refused list goes over the limit on its last row,
                // so the list size is the expected number: with 3 + 3 against 4, the running total
                // passes 4 at row 2.
                EXPECT_EQ(e.row(), int(c.rows.size()));
            }
            EXPECT_EQ(dump(), before);
        } else {
            save(kindOf(c.product), c.rows);
            // Uses the same decimal parser as the row texts need, so comma and point both work
            // here. For "2" and "2" the total is 4 and the expected stock is 4 - 4 = 0.
            double total = 0;
            for (const TWriteOffRow& r : c.rows)
                total += TryParseDecimal(r.Qty).value();
            EXPECT_DOUBLE_EQ(stock(c.product, id), stockBefore - total);
            // EXPECT_DOUBLE_EQ accepts a difference of a few last binary digits, so a stock just
            // below zero has to be ruled out separately.
            EXPECT_GE(stock(c.product, id), 0.0);
            // Put the stock back for the next case.
            conn().exec(c.product
                            ? QString("update Products set Stock = 4 where ID = %1").arg(cake)
                            : QString("update Ingredients set StockInBase = 4 where ID = %1").arg(flour));
        }
    }
}

// Unlike the shortage table this one has no accepted cases, so it needs no flag and no stock reset
// between cases.
struct RefusalCase {
    const char* what;
    bool product;
    std::vector<TWriteOffRow> rows;
    // The complete expected text. The row number is checked as part of it.
    QString message;
};

// Row numbers follow the grid, blank rows included: with an empty first row and sugar at -1 in the
// second, the message must say row 2. This differs from the stored LineNo, which skips blanks.
TEST_F(WriteOffTest, RowRefusalsNameTheRow) {
    // An empty, non-numeric, zero or negative quantity, or one with two separators, gets the same
    // "must be greater than 0" text for its kind. A row without a name counts as blank even if it
    // has a quantity, so a lone "5" ends in the request to add a row, which names no row number.
    const std::vector<RefusalCase> cases = {
        {"unknown ingredient",
         false,
         {{"Мука", 0, "1"}, {"Соль", 0, "1"}},
         "Строка 2: продукт \"Соль\" не найден."},
        {"unknown product", true, {{"Пирог (шт)", 0, "1"}}, "Строка 1: изделие \"Пирог (шт)\" не найдено."},
        // Products are known by their display text only.
        {"product by bare name", true, {{"Торт", 0, "1"}}, "Строка 1: изделие \"Торт\" не найдено."},
        {"zero ingredient", false, {{"Мука", 0, "0"}}, "Строка 1: объем списания должен быть больше 0."},
        {"negative ingredient",
         false,
         {{"", 0, ""}, {"Сахар", 0, "-1"}},
         "Строка 2: объем списания должен быть больше 0."},
        {"empty product qty", true, {{"Эклер (шт)", 0, ""}}, "Строка 1: количество должно быть больше 0."},
        {"text product qty", true, {{"Эклер (шт)", 0, "два"}}, "Строка 1: количество должно быть больше 0."},
        {"two separators", false, {{"Мука", 0, "2,5.1"}}, "Строка 1: объем списания должен быть больше 0."},
        {"no rows", false, {{"", 0, "5"}}, "Добавьте хотя бы одну строку списания."},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = dump();
        try {
            save(kindOf(c.product), c.rows);
            ADD_FAILURE() << "saved";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), c.message);
            // The handler takes the base type because a refusal about the whole document need not
            // be a row error. For such an exception the cast gives null and the shortage check is
            // skipped.
            if (auto* row = dynamic_cast<const TWriteOffRowError*>(&e))
                EXPECT_FALSE(row->isShortage());
        }
        // Matters most for the first case, where the flour row is valid and only row 2 fails: none
        // of the flour may have been taken.
        EXPECT_EQ(dump(), before);
    }
}

TEST_F(WriteOffTest, NewDocumentStoresHeaderLinesSnapshotsAndLog) {
    // Six days after the document date, so a number or line date taken from the program clock
    // would show the 20th instead of the 14th.
    Clock::setFixed(QDateTime(QDate(2025, 3, 20), QTime(10, 15, 0)));
    const TWriteOffSaved s =
        save(TWriteOffKind::Ingredient, {{"мука (кг)", 0, "1,5"}, {"", 0, ""}, {"Сахар", 0, "2"}});
    EXPECT_EQ(s.DocNo, "СП-20250314-001");
    EXPECT_EQ(s.SavedText(), "Списание сохранено.");
    // Products have their own prefix and their own counter: this is the second document for the
    // date, yet its number ends in 001.
    const TWriteOffSaved p = save(TWriteOffKind::Product, {{"Эклер (шт)", 0, "3"}});
    EXPECT_EQ(p.DocNo, "СИ-20250314-001");

    db::Statement h(conn(),
                    "select DocNo, DocDate, WriteOffKind, Comment, CreatedAt, CreatedBy, UpdatedAt from "
                    "WriteOffDocs order by ID");
    ASSERT_TRUE(h.next());
    EXPECT_EQ(h.getText(1), "2025-03-14");
    EXPECT_EQ(h.getText(2), "ingredient");
    // No comment was given, and the column must then hold NULL rather than an empty text.
    EXPECT_TRUE(h.isNull(3));
    // Stamped by SQLite's own clock (UTC), not the program's fixed one.
    EXPECT_LE(std::abs(QDateTime::fromString(h.getText(4), "yyyy-MM-dd HH:mm:ss")
                           .secsTo(QDateTime::fromString(conn().scalar("select datetime('now')").toString(),
                                                         "yyyy-MM-dd HH:mm:ss"))),
              5)
        << h.getText(4).toStdString();
    EXPECT_EQ(h.getText(5), "admin");
    ASSERT_TRUE(h.next());
    EXPECT_EQ(h.getText(2), "product");

    db::Statement l(conn(),
                    "select IngredientID, LineNo, IngredientNameSnapshot, UnitSnapshot, Dt, QtyBase, Reason "
                    "from WriteOffs order by LineNo");
    ASSERT_TRUE(l.next());
    EXPECT_EQ(l.getInt(0), flour);
    EXPECT_EQ(l.getInt(1), 1);
    // The row was typed as "мука (кг)". The snapshot takes the item's own spelling and keeps the
    // unit in a separate column.
    EXPECT_EQ(l.getText(2), "Мука");
    EXPECT_EQ(l.getText(3), "кг");
    EXPECT_EQ(l.getText(4), "2025-03-14");
    EXPECT_DOUBLE_EQ(l.getDouble(5), 1.5);
    EXPECT_TRUE(l.isNull(6));
    ASSERT_TRUE(l.next());
    EXPECT_EQ(l.getInt(0), sugar);
    EXPECT_EQ(l.getInt(1), 2); // the blank grid row is not counted
    // The seeded stock less the rows: 4 - 1.5 = 2.5 flour, 10 - 2 = 8 sugar and 20 - 3 = 17
    // eclairs.
    EXPECT_DOUBLE_EQ(stock(false, flour), 2.5);
    EXPECT_DOUBLE_EQ(stock(false, sugar), 8);
    EXPECT_DOUBLE_EQ(stock(true, eclair), 17);

    db::Statement log(conn(),
                      "select ActionType, Section, EntityName, EntityID, Details from ActionLog order by ID");
    ASSERT_TRUE(log.next());
    EXPECT_EQ(log.getText(0), "writeoff_create");
    EXPECT_EQ(log.getText(1), "writeoff");
    EXPECT_EQ(log.getText(2), "WriteOffDocs");
    EXPECT_EQ(log.getInt(3), s.DocID);
    // Three grid rows were passed in, but the log counts the two that were stored.
    EXPECT_EQ(log.getText(4), "№: СП-20250314-001; Позиций: 2");
    ASSERT_TRUE(log.next());
    EXPECT_EQ(log.getText(0), "product_writeoff_create");
    EXPECT_EQ(log.getText(1), "product_writeoff");
    Clock::setFixed(QDateTime());
}

TEST_F(WriteOffTest, EditingCountsTheDocumentsOwnQuantityAndMovesStock) {
    // The document will use up the whole 5, leaving nothing in stock. Whatever the edit may then
    // take has to come from the document's own quantity.
    conn().exec(QString("update Ingredients set StockInBase = 5 where ID = %1").arg(flour));
    const TWriteOffSaved s = save(TWriteOffKind::Ingredient, {{"Мука", 0, "5"}});
    EXPECT_DOUBLE_EQ(stock(false, flour), 0);

    TWriteOffDocument doc = LoadWriteOffDocument(conn(), TWriteOffKind::Ingredient, s.DocID);
    // An ASSERT, because the next lines index the first row and must not run on an empty list.
    ASSERT_EQ(doc.Rows.size(), 1u);
    EXPECT_EQ(doc.Rows[0].Name, "Мука (кг)");
    // 5 again is allowed, 5.001 is not.
    doc.Rows[0].Qty = "5,001";
    // The limit while editing is the stock plus what the document already holds, 0 + 5 = 5, so
    // 5.001 is one thousandth too much.
    EXPECT_THROW(SaveWriteOff(*dm, TWriteOffKind::Ingredient, doc,
                              LoadWriteOffItems(conn(), TWriteOffKind::Ingredient)),
                 TWriteOffRowError);
    // Lowering 5 to 3 returns 2 to the empty flour stock, and the added row takes 1 of the 10
    // sugar. That gives the 2 and 9 expected below.
    doc.Rows[0].Qty = "3";
    doc.Rows.push_back({"Сахар", 0, "1"});
    doc.DocDate = QDate(2025, 4, 2);
    // Read before the edit, as there is nothing else to compare the creation stamp with
    // afterwards.
    const QString createdAt = scalar("select CreatedAt from WriteOffDocs").toString();
    Clock::setFixed(QDateTime(QDate(2025, 4, 3), QTime(8, 30, 15)));
    const TWriteOffSaved e = SaveWriteOff(*dm, TWriteOffKind::Ingredient, doc,
                                          LoadWriteOffItems(conn(), TWriteOffKind::Ingredient));
    EXPECT_TRUE(e.Edited);
    EXPECT_EQ(e.DocNo, s.DocNo); // the number stays, the date moves
    EXPECT_EQ(e.SavedText(), "Изменения по списанию сохранены. " + s.DocNo);
    EXPECT_DOUBLE_EQ(stock(false, flour), 2);
    EXPECT_DOUBLE_EQ(stock(false, sugar), 9);
    // The edit replaces the stored lines. If the old one stayed beside the new ones, the count
    // would be 3.
    EXPECT_EQ(scalar("select count(*) from WriteOffs").toInt(), 2);
    EXPECT_EQ(scalar("select DocDate from WriteOffDocs").toString(), "2025-04-02");
    // An edit stamps local time; the creation stamp stays.
    EXPECT_EQ(scalar("select UpdatedAt from WriteOffDocs").toString(), "2025-04-03T08:30:15");
    EXPECT_EQ(scalar("select CreatedAt from WriteOffDocs").toString(), createdAt);
    // Both lines must carry the new date, the flour line that existed before the edit as well as
    // the added sugar line.
    EXPECT_EQ(scalar("select group_concat(Dt) from WriteOffs").toString(), "2025-04-02,2025-04-02");

    // Creating the document was logged too, so the filter is needed to reach the edit's entry.
    db::Statement log(conn(), "select ActionType, Details, OldValue, NewValue from ActionLog "
                              "where ActionType = 'writeoff_update'");
    ASSERT_TRUE(log.next());
    EXPECT_EQ(log.getText(1), "№: " + s.DocNo);
    EXPECT_EQ(log.getText(2), "№: " + s.DocNo + "\r\nДата: 02.04.2025\r\nПозиций: 1\r\n - Мука (кг): 5");
    EXPECT_EQ(log.getText(3),
              "№: " + s.DocNo + "\r\nДата: 02.04.2025\r\nПозиций: 2\r\n - Мука (кг): 3\r\n - Сахар (кг): 1");
}

TEST_F(WriteOffTest, LoadingKeepsFullQuantitiesAndRefusesTheOtherKind) {
    // The seeded 10 would not cover 1000.555, and the save would be refused as a shortage.
    conn().exec(QString("update Ingredients set StockInBase = 2000 where ID = %1").arg(sugar));
    const TWriteOffSaved s =
        save(TWriteOffKind::Ingredient, {{"Мука", 0, "0,125"}, {"Сахар", 0, "1000,555"}});
    const TWriteOffDocument doc = LoadWriteOffDocument(conn(), TWriteOffKind::Ingredient, s.DocID);
    ASSERT_EQ(doc.Rows.size(), 2u);
    // Compared with EXPECT_EQ on purpose, without tolerance. 0.125 is exact in binary but 1000.555
    // is not, so the loaded text must carry enough digits to parse back to the very same double.
    EXPECT_EQ(TryParseDecimal(doc.Rows[0].Qty).value(), 0.125);
    EXPECT_EQ(TryParseDecimal(doc.Rows[1].Qty).value(), 1000.555);
    // Saved back unchanged, the stored quantities stay exact.
    SaveWriteOff(*dm, TWriteOffKind::Ingredient, doc, LoadWriteOffItems(conn(), TWriteOffKind::Ingredient));
    // So far this is the only document with ingredient lines, so LineNo alone identifies a row.
    EXPECT_EQ(scalar("select QtyBase from WriteOffs where LineNo = 1").toDouble(), 0.125);
    EXPECT_EQ(scalar("select QtyBase from WriteOffs where LineNo = 2").toDouble(), 1000.555);

    const TWriteOffSaved p = save(TWriteOffKind::Product, {{"Эклер (шт)", 0, "1"}});
    // Each kind is asked for a document of the other kind, and one ID does not exist. The message
    // names the kind that was requested, not the kind the document has.
    const struct {
        TWriteOffKind kind;
        qint64 id;
        QString message;
    } wrong[] = {{TWriteOffKind::Product, s.DocID, "Документ не относится к списанию изделий."},
                 {TWriteOffKind::Ingredient, p.DocID, "Документ не относится к списанию продуктов."},
                 {TWriteOffKind::Ingredient, 999, "Документ списания не найден."}};
    for (const auto& w : wrong) {
        try {
            LoadWriteOffDocument(conn(), w.kind, w.id);
            ADD_FAILURE() << "loaded " << w.id;
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), w.message);
        }
    }
}

TEST_F(WriteOffTest, ARenamedItemShowsItsSnapshot) {
    const TWriteOffSaved p = save(TWriteOffKind::Product, {{"Торт (шт)", 0, "1"}});
    // Renamed directly in the table, so the document's lines keep the text they were posted with.
    conn().exec(QString("update Products set Name = 'Торт «Прага»' where ID = %1").arg(cake));
    const TWriteOffDocument doc = LoadWriteOffDocument(conn(), TWriteOffKind::Product, p.DocID);
    EXPECT_EQ(doc.Rows[0].Name, "Торт (шт)");
    // Typed, the old text names nothing any more.
    EXPECT_FALSE(ResolveWriteOffItem(TWriteOffKind::Product, "Торт (шт)",
                                     LoadWriteOffItems(conn(), TWriteOffKind::Product)));
}

// Edits an existing document rather than creating one, so there is a header, a line and a stock
// movement that a half-finished save could damage.
TEST_F(WriteOffTest, AFailingWriteRollsEverythingBack) {
    const TWriteOffSaved s = save(TWriteOffKind::Ingredient, {{"Мука", 0, "1"}});
    const QString before = dump();
    // Created after the first save, which has to insert a line itself. In SQLite, raise(abort)
    // undoes only the failing statement and leaves the transaction open, so earlier changes are
    // undone only if the save rolls back.
    conn().exec(
        "create trigger fail_line before insert on WriteOffs begin select raise(abort, 'disk full'); end");
    TWriteOffDocument doc = LoadWriteOffDocument(conn(), TWriteOffKind::Ingredient, s.DocID);
    doc.Rows[0].Qty = "2";
    EXPECT_THROW(SaveWriteOff(*dm, TWriteOffKind::Ingredient, doc,
                              LoadWriteOffItems(conn(), TWriteOffKind::Ingredient)),
                 std::exception);
    EXPECT_EQ(dump(), before);
}

} // namespace

// Rounding noise is forgiven, a real excess is not: 0.1 + 0.2 passes against 0.3, but 0.1 +
// 0.200001 is over by 0.000001 and must be refused.
TEST_F(WriteOffTest, RowsAddingUpToTheWholeStockAreAccepted) {
    // 0.1 + 0.2 is above 0.3 in binary; the shop means exactly its stock.
    for (const bool product : {false, true}) {
        SCOPED_TRACE(product ? "product" : "ingredient");
        const qint64 id = product ? cake : flour;
        const QString name = product ? "Торт (шт)" : "Мука";
        const QString setStock = product ? "update Products set Stock = %2 where ID = %1"
                                         : "update Ingredients set StockInBase = %2 where ID = %1";
        // QString::arg fills the lowest-numbered placeholder first, so the ID goes to %1 and the
        // stock to %2 although %2 stands earlier in the text.
        conn().exec(setStock.arg(id).arg(0.3));
        ASSERT_NO_THROW(save(kindOf(product), {{name, 0, "0,1"}, {name, 0, "0,2"}}));
        // Subtracting 0.1 and 0.2 from 0.3 in binary can leave a remainder of about 3e-17 in size,
        // hence the tolerance.
        EXPECT_NEAR(stock(product, id), 0.0, 1e-12);

        // The accepted save used up the stock, so it is set again. Otherwise the next save would
        // be refused for the wrong reason.
        conn().exec(setStock.arg(id).arg(0.3));
        EXPECT_THROW(save(kindOf(product), {{name, 0, "0,1"}, {name, 0, "0,200001"}}), TWriteOffRowError);
    }
}

/*
 * Checks purchases from the text in the grid cells to the posted document and its later
 * corrections. Plain tests cover the grid arithmetic and ValidatePurchaseRows, which resolves
 * names to catalog items, fills in a missing price or sum and returns the lines to book. The
 * database tests go through SavePurchase, which validates, writes the header, lines, movements,
 * stocks, prices and balance together, and then logs and refreshes; a document with an ID is
 * corrected instead of added. Their fixture fixes the user, the clock, four ingredients and a
 * balance of 1000, so later figures can be worked out by hand. Failure tests plant a trigger in
 * the database and compare snapshots around the save.
 */
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/AppError.h"
#include "common/Clock.h"
#include "config/IniFile.h"
#include "config/uAppConfig.h"
#include "data/Sqlite.h"
#include "data/uDM.h"
#include "documents/PurchasePosting.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

// ---- Grid arithmetic ----

TEST(PurchaseGrid, SumFromQuantityAndPrice) {
    // The sum shown is rounded to two places, halves upwards: 3 × 0,085 = 0,255 shows 0,26. 1,005
    // × 1 must show 1,01 although the nearest double lies slightly below 1.005. A cell that is
    // empty or does not parse, including one with a space between digits, leaves the sum empty,
    // while a real 0 gives "0".
    struct Case {
        const char* qty;
        const char* price;
        const char* sum;
    } cases[] = {
        {"4", "2,5", "10"},     {"4", "2.5", "10"}, {"2", "5", "10"}, {"2,125", "4", "8,5"},
        {"3", "0,085", "0,26"}, {"1", "0", "0"},    {"", "5", ""},    {"2", "", ""},
        {"abc", "5", ""},       {"2", "1 000", ""}, {"0", "7", "0"},  {"1,005", "1", "1,01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PurchaseSumText(QString::fromUtf8(c.qty), QString::fromUtf8(c.price)),
                  QString::fromUtf8(c.sum))
            << c.qty << " x " << c.price;
}

TEST(PurchaseGrid, PriceFromSumKeepsTheFullValue) {
    // The price is not rounded to money: 2 / 500 stays 0,004, and 10 / 3 keeps 15 significant
    // digits. Rounding it would make quantity times price drift away from the sum the user typed.
    // With a quantity of zero or less there is no price to work out.
    struct Case {
        const char* qty;
        const char* sum;
        std::optional<QString> price; // nothing: the price cell stays as it is
    } cases[] = {
        {"2", "10", QString("5")},
        {"500", "2", QString("0,004")}, // not "0"
        {"3", "10", QString("3,33333333333333")},
        {"2,5", "0", QString("0")},
        {"0", "10", std::nullopt},
        {"-2", "10", std::nullopt},
        {"", "10", std::nullopt},
        {"2", "", std::nullopt},
        {"2", "x", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PurchasePriceText(QString::fromUtf8(c.qty), QString::fromUtf8(c.sum)), c.price)
            << c.qty << " / " << c.sum;
}

TEST(PurchaseGrid, TotalCountsTheSumsThatParse) {
    // 10 + 2,5 + 0.25 = 12.75: both decimal separators count, and cells that are empty or
    // unreadable are passed over without spoiling the total.
    EXPECT_DOUBLE_EQ(PurchaseGridTotal({"10", "", "x", "2,5", "0.25"}), 12.75);
    EXPECT_EQ(PurchaseGridTotal({}), 0.0);
}

// ---- Validation ----

namespace {

// Items 3 and 4 become the same word once their bracketed part is dropped, so they test that such
// a pair is neither mixed up nor guessed at.
const std::vector<CatalogItemRef> kItems{
    {1, "Мука", "кг"},   {2, "Сахар", "кг"}, {3, "Масло (растительное)", "л"}, {4, "Масло (сливочное)", "кг"},
    {5, "Ваниль", "гр"},
};

// Handed to ValidatePurchaseRows as its source for the unit stored with a line; an unknown ID
// gives an empty text.
QString unitOfItem(qint64 id) {
    for (const CatalogItemRef& i : kItems)
        if (i.ID == id)
            return i.Unit;
    return QString();
}

TPurchaseRow row(const QString& name, const QString& qty, const QString& price, const QString& sum,
                 qint64 picked = 0) {
    // The picked ID comes last in the helper but second in the struct, so that most rows can leave
    // it out. Its default of 0 means nothing was picked.
    return TPurchaseRow{name, picked, qty, price, sum};
}

} // namespace

TEST(PurchaseValidation, EveryRefusalNamesItsRow) {
    // A price that is filled in but negative or unreadable is a wrong price. With the price empty,
    // an unreadable sum counts as missing, so the message asks for either one. A bad sum beside a
    // good price is refused too, not replaced by the product.
    struct Case {
        std::vector<TPurchaseRow> rows;
        const char* message;
    } cases[] = {
        {{row("Корица", "1", "2", "")}, "Строка 1: ингредиент \"Корица\" не найден."},
        {{row("масло", "1", "2", "")}, "Строка 1: ингредиент \"масло\" не найден."}, // two items, one key
        {{row("Мука (кг)", "0", "2", "")}, "Строка 1: объем должен быть больше 0."},
        {{row("Мука (кг)", "-1", "2", "")}, "Строка 1: объем должен быть больше 0."},
        {{row("Мука (кг)", "", "2", "")}, "Строка 1: объем должен быть больше 0."},
        {{row("Мука (кг)", "2,5.1", "2", "")}, "Строка 1: объем должен быть больше 0."},
        {{row("Мука (кг)", "1", "-2", "")}, "Строка 1: неверная цена."},
        {{row("Мука (кг)", "1", "два", "")}, "Строка 1: неверная цена."},
        {{row("Мука (кг)", "1", "", "")}, "Строка 1: заполните цену или сумму."},
        {{row("Мука (кг)", "1", "", "x")}, "Строка 1: заполните цену или сумму."},
        {{row("Мука (кг)", "1", "2", "-2")}, "Строка 1: неверная сумма."},
        {{row("Мука (кг)", "1", "2", "1 000")}, "Строка 1: неверная сумма."},
        // Blank rows are skipped but still counted.
        {{row("", "", "", ""), row("  ", "5", "", ""), row("Сахар (кг)", "1", "x", "")},
         "Строка 3: неверная цена."},
        {{row("Мука (кг)", "1", "2", ""), row("Корица", "1", "2", "")},
         "Строка 2: ингредиент \"Корица\" не найден."},
    };
    // The loop variable is not const because validation writes the prices and sums it works out
    // back into the rows.
    for (Case& c : cases) {
        try {
            ValidatePurchaseRows(c.rows, kItems, unitOfItem);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const TPurchaseRowError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
            // The duplicate flag is reserved for the same ingredient appearing twice; other
            // refusals must leave it off.
            EXPECT_FALSE(e.isDuplicate());
        }
    }
}

TEST(PurchaseValidation, TheSameIngredientTwiceNamesBothRows) {
    // The first and third rows resolve to the same item although one has the unit and a capital
    // letter and the other has neither. Comparing the cell texts would miss this.
    std::vector<TPurchaseRow> rows{row("Мука (кг)", "1", "2", ""), row("Сахар (кг)", "1", "2", ""),
                                   row("мука", "3", "2", "")};
    try {
        ValidatePurchaseRows(rows, kItems, unitOfItem);
        ADD_FAILURE() << "duplicate accepted";
    } catch (const TPurchaseRowError& e) {
        EXPECT_TRUE(e.isDuplicate());
        // The error points to the later of the two rows and quotes its text; the message names
        // both.
        EXPECT_EQ(e.row(), 3);
        EXPECT_EQ(e.message(), "Ингредиент 'мука' указан в закупе дважды. Исправьте строки 1 и 3.");
    }
}

TEST(PurchaseValidation, TwoItemsSharingALookupKeyStayApart) {
    // Typed, picked, and shown as the picker shows them: each row books to its own item.
    std::vector<TPurchaseRow> rows{row("Масло (растительное) (л)", "2", "150", ""),
                                   row("Масло (сливочное)", "1,5", "", "900"),
                                   row("Масло (сливочное) (кг)", "1", "1", "", 4)};
    rows.pop_back(); // the third row would be the same item as the second: checked below
    // Only the unit in the last brackets may be ignored. Dropping (растительное) as well would
    // leave a word that fits two items.
    const auto lines = ValidatePurchaseRows(rows, kItems, unitOfItem);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].IngredientID, 3);
    EXPECT_EQ(lines[0].UnitSnapshot, "л");
    // The line takes the catalog's name without the unit that was typed in the cell; the unit is
    // kept separately in UnitSnapshot.
    EXPECT_EQ(lines[0].IngredientName, "Масло (растительное)");
    EXPECT_EQ(lines[1].IngredientID, 4);
    EXPECT_EQ(lines[1].UnitSnapshot, "кг");
    EXPECT_EQ(lines[1].IngredientName, "Масло (сливочное)");

    // This row arrives at item 4 through its picked ID, the second row through its name.
    // Duplicates are therefore found by item, whichever way it was resolved.
    rows.push_back(row("Масло (сливочное) (кг)", "1", "1", "", 4));
    try {
        ValidatePurchaseRows(rows, kItems, unitOfItem);
        ADD_FAILURE() << "duplicate accepted";
    } catch (const TPurchaseRowError& e) {
        EXPECT_TRUE(e.isDuplicate());
        EXPECT_EQ(e.message(),
                  "Ингредиент 'Масло (сливочное) (кг)' указан в закупе дважды. Исправьте строки 2 и 3.");
    }
}

TEST(PurchaseValidation, PriceOrSumFilledInTypedValuesKept) {
    std::vector<TPurchaseRow> rows{
        row("Мука (кг)", "2", "", "10"),        // price 5 from the sum
        row("Сахар (кг)", "4", "2,5", ""),      // sum 10 from the price
        row("Ваниль (гр)", "3", "2", "7"),      // both typed: not reconciled
        row("Масло (сливочное)", "1", "0", ""), // a price of 0 is accepted
        row("Масло (растительное)", "500", "", "2"),
    };
    const auto lines = ValidatePurchaseRows(rows, kItems, unitOfItem);
    ASSERT_EQ(lines.size(), 5u);
    struct Expect {
        double price, total;
        const char* priceText;
        const char* sumText;
    } expect[] = {{5, 10, "5", "10"},
                  {2.5, 10, "2,5", "10"},
                  {2, 7, "2", "7"},
                  {0, 0, "0", "0"},
                  {0.004, 2, "0,004", "2"}};
    // Both results are checked: the numbers to be posted, and the texts put into the cells that
    // were left empty. Cells the user filled keep their text, even in the third row, where 3 × 2
    // is not 7.
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_DOUBLE_EQ(lines[i].Price, expect[i].price) << i;
        EXPECT_DOUBLE_EQ(lines[i].Total, expect[i].total) << i;
        EXPECT_EQ(rows[i].Price, QString::fromUtf8(expect[i].priceText)) << i;
        EXPECT_EQ(rows[i].Sum, QString::fromUtf8(expect[i].sumText)) << i;
        // Line rows are 1-based grid rows, so a later message can point to the right place.
        EXPECT_EQ(lines[i].Row, int(i) + 1);
    }
    EXPECT_EQ(lines[2].IngredientName, "Ваниль");
    EXPECT_EQ(lines[2].UnitSnapshot, "гр");
}

TEST(PurchaseValidation, CellsFilledBeforeALaterRefusalStayFilled) {
    std::vector<TPurchaseRow> rows{row("Мука (кг)", "2", "", "10"), row("Корица", "1", "1", "")};
    // The first row gets its price of 10 / 2 = 5 before the second row is refused. The grid is not
    // put back, so the user keeps what was worked out.
    EXPECT_THROW(ValidatePurchaseRows(rows, kItems, unitOfItem), TPurchaseRowError);
    EXPECT_EQ(rows[0].Price, "5");
}

// ---- Posting ----

namespace {

// Builds a data module with a signed-in buyer for each test. Ingredients start without stock or
// purchases, so the figures a test finds come from its own documents.
class PurchaseDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearCurrentUser();
        TAuthUser u;
        u.ID = 1;
        u.Login = "zakup";
        u.DisplayName = "Иванова";
        u.RoleCode = "purchase";
        SetCurrentUser(u, {"purchase.open"});
        // With the clock fixed, creation and change stamps can be compared as exact texts, and a
        // test can move the time to tell the two apart.
        Clock::setFixed(QDateTime(QDate(2025, 3, 14), QTime(9, 5, 0)));
        dm = std::make_unique<TDataModule1>();
        dm->DataModuleCreate();
        flour = addIngredient("Мука", "кг");
        sugar = addIngredient("Сахар", "кг");
        oil = addIngredient("Масло (растительное)", "л");
        butter = addIngredient("Масло (сливочное)", "кг");
        conn().exec("update AdminBalance set Balance = 1000 where ID = 1");
        // The ingredients were inserted by plain SQL, which the module's dataset does not notice
        // by itself.
        dm->qryIngredients.refresh();
    }
    void TearDown() override {
        dm.reset();
        ClearCurrentUser();
        // The fixed time is shared by the whole process and must not carry over into other tests.
        Clock::setFixed(QDateTime());
    }
    db::Connection& conn() { return dm->FDConnection1; }

    qint64 addIngredient(const QString& name, const QString& unit) {
        db::Statement st(conn(), "insert into Ingredients(Name, BaseUnit) values (:n, :u)");
        st.bindText(":n", name).bindText(":u", unit).exec();
        return conn().lastInsertRowId();
    }
    // Reads the catalog anew on each call, so a test that renames an ingredient validates against
    // the new name.
    std::vector<CatalogItemRef> items() { return PurchaseItemRefs(LoadPurchaseIngredients(conn())); }

    TPurchaseDocument newDoc(std::vector<TPurchaseRow> rows, const QDate& date = QDate(2025, 3, 14)) {
        TPurchaseDocument d;
        d.DocDate = date;
        // The spaces around the supplier are deliberate: the stored header is expected to be
        // trimmed.
        d.SupplierName = "  ООО Мельница ";
        d.ReceiverName = "Цех";
        d.AutoFillReceiver = false;
        d.Rows = std::move(rows);
        return d;
    }
    // Takes the document by reference because saving fills the empty price and sum cells in it,
    // and tests read them afterwards.
    TPurchaseSaveResult save(TPurchaseDocument& d) { return SavePurchase(*dm, d, items()); }

    double num(const QString& sql) { return conn().scalar(sql).toDouble(); }
    qint64 count(const QString& sql) { return conn().scalar(sql).toLongLong(); }
    QString text(const QString& sql) { return conn().scalar(sql).toString(); }
    double stock(qint64 id) {
        return num(QString("select StockInBase from Ingredients where ID = %1").arg(id));
    }
    double lastPrice(qint64 id) {
        return num(QString("select LastPurchasePrice from Ingredients where ID = %1").arg(id));
    }
    double balance() { return num("select Balance from AdminBalance where ID = 1"); }

    // Everything a failed save must leave untouched.
    QStringList snapshot() {
        QStringList out;
        // Each query folds a table into one text. In SQL, joining a null makes the whole text
        // null, and group_concat skips nulls, so the ifnull calls keep a document without a
        // supplier or change stamp from dropping out of the snapshot unseen.
        for (const char* sql :
             {"select group_concat(ID || ':' || StockInBase || ':' || LastPurchasePrice, ' ') from "
              "Ingredients",
              "select Balance from AdminBalance",
              "select group_concat(ID || DocNo || DocDate || ifnull(SupplierName,'') || TotalAmount || "
              "ifnull(UpdatedAt,''), ' ') from PurchaseDocs",
              "select group_concat(PurchaseDocID || ':' || LineNo || ':' || IngredientID || ':' || Qty || "
              "':' || "
              "LineTotal, ' ') from PurchaseDocItems",
              "select group_concat(IngredientID || ':' || Dt || ':' || Volume || ':' || Cost, ' ') from "
              "Purchases",
              "select count(*) from ActionLog where Section = 'purchase'"})
            out << conn().scalar(sql).toString();
        return out;
    }

    TempFolder tmp;
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    std::unique_ptr<TDataModule1> dm;
    // Filled in by SetUp and used wherever a test needs an ingredient's ID.
    qint64 flour = 0, sugar = 0, oil = 0, butter = 0;
};

} // namespace

TEST_F(PurchaseDbTest, ANewPurchaseRaisesStockSetsPricesAndPaysFromTheBalance) {
    ScriptedResponder dialogs;
    // 10 × 45 = 450 and a typed sum of 150 give 600, which takes the balance from 1000 to 400. The
    // sugar's price is worked out as 150 / 2 = 75, and the blank row takes no line number.
    auto doc =
        newDoc({row("Мука (кг)", "10", "45", ""), row("", "", "", ""), row("Сахар (кг)", "2", "", "150")});
    const TPurchaseSaveResult r = save(doc);
    EXPECT_FALSE(r.After.failed()) << r.After.failureMessage().toStdString();
    EXPECT_EQ(r.DocNo, "ЗК-20250314-001");
    EXPECT_EQ(r.SavedText(), "Закуп сохранен. ЗК-20250314-001");
    EXPECT_EQ(r.LineCount, 2);
    EXPECT_DOUBLE_EQ(r.Total, 600);

    db::Statement h(conn(),
                    "select DocNo, DocDate, SupplierName, ReceiverName, AutoFillReceiver, TotalAmount, "
                    "Comment, CreatedAt, CreatedBy, UpdatedAt, UpdatedBy from PurchaseDocs where ID = :id");
    h.bindInt(":id", r.DocID);
    ASSERT_TRUE(h.next());
    EXPECT_EQ(h.getText(0), "ЗК-20250314-001");
    EXPECT_EQ(h.getText(1), "2025-03-14");
    EXPECT_EQ(h.getText(2), "ООО Мельница");
    EXPECT_EQ(h.getText(3), "Цех");
    EXPECT_EQ(h.getInt(4), 0);
    EXPECT_EQ(h.getDouble(5), 600);
    EXPECT_TRUE(h.isNull(6));
    // Both stamps come from the fixed clock. A new document counts as changed at the moment it is
    // created, by the same user.
    EXPECT_EQ(h.getText(7), "2025-03-14T09:05:00");
    EXPECT_EQ(h.getText(8), "zakup");
    EXPECT_EQ(h.getText(9), "2025-03-14T09:05:00");
    EXPECT_EQ(h.getText(10), "zakup");

    // The ordered subquery feeds group_concat line by line. The ".0" endings show that quantities
    // and money are stored as real numbers.
    EXPECT_EQ(
        text("select group_concat(LineNo || '|' || IngredientID || '|' || IngredientNameSnapshot || '|' || "
             "UnitSnapshot || '|' || Qty || '|' || PricePerUnit || '|' || LineTotal, ';') from "
             "(select * from PurchaseDocItems order by LineNo)"),
        QString("1|%1|Мука|кг|10.0|45.0|450.0;2|%2|Сахар|кг|2.0|75.0|150.0").arg(flour).arg(sugar));
    // Each line also makes one movement row that carries the document's date and ID. These rows
    // are what last prices are later recomputed from.
    EXPECT_EQ(text("select group_concat(IngredientID || '|' || Dt || '|' || Volume || '|' || Cost || '|' || "
                   "PurchaseDocID || '|' || PricePerUnit, ';') from (select * from Purchases order by ID)"),
              QString("%1|2025-03-14|10.0|450.0|%3|45.0;%2|2025-03-14|2.0|150.0|%3|75.0")
                  .arg(flour)
                  .arg(sugar)
                  .arg(r.DocID));
    EXPECT_EQ(stock(flour), 10);
    EXPECT_EQ(stock(sugar), 2);
    EXPECT_EQ(lastPrice(flour), 45);
    EXPECT_EQ(lastPrice(sugar), 75);
    EXPECT_EQ(balance(), 400);

    db::Statement log(conn(),
                      "select ActionType, Section, EntityName, EntityID, Details, OldValue, NewValue, "
                      "Login from ActionLog where Section = 'purchase'");
    ASSERT_TRUE(log.next());
    EXPECT_EQ(log.getText(0), "purchase_create");
    EXPECT_EQ(log.getText(2), "PurchaseDocs");
    EXPECT_EQ(log.getInt(3), r.DocID);
    EXPECT_EQ(log.getText(4), "№: ЗК-20250314-001; Позиций: 2; сумма: 600");
    // For a new purchase the figures are in Details, and there is no old or new value; only a
    // correction fills those two columns.
    EXPECT_TRUE(log.isNull(5));
    EXPECT_TRUE(log.isNull(6));
    EXPECT_EQ(log.getText(7), "zakup");
    EXPECT_FALSE(log.next());

    // The data module sees the new figures.
    ASSERT_TRUE(dm->qryAdminBalance.isOpen());
    EXPECT_EQ(dm->qryAdminBalance.fieldValue("Balance").toDouble(), 400);
    EXPECT_EQ(dm->qryIngredients.lookupValue("ID", flour, "StockInBase").toDouble(), 10);
    EXPECT_EQ(dialogs.count(), 0); // the window tells the result, not the core

    // A second purchase on the same day takes the next number, and its price of 50 replaces the 45
    // set by the first.
    auto second = newDoc({row("Мука (кг)", "1", "50", "")});
    EXPECT_EQ(save(second).DocNo, "ЗК-20250314-002");
    EXPECT_EQ(lastPrice(flour), 50);
}

TEST_F(PurchaseDbTest, NothingIsWrittenWhenARowIsRefused) {
    const QStringList before = snapshot();
    // The first row is fine and only the second is refused. The good row must not be booked
    // either, because the whole grid is validated before anything is written.
    auto doc = newDoc({row("Мука (кг)", "10", "45", ""), row("Сахар (кг)", "0", "1", "")});
    EXPECT_THROW(save(doc), TPurchaseRowError);
    // A grid of blank rows names no row to correct, so the error is a general one.
    auto empty = newDoc({row("", "", "", "")});
    try {
        save(empty);
        ADD_FAILURE() << "an empty purchase was saved";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Добавьте хотя бы одну строку закупа.");
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(PurchaseDbTest, BothOilsBookedToTheirOwnIngredient) {
    // One oil is picked by ID and the other is only typed with its full name; neither may end up
    // on the other's stock or price.
    auto doc = newDoc(
        {row("Масло (растительное) (л)", "3", "120", "", oil), row("Масло (сливочное)", "2", "800", "")});
    save(doc);
    EXPECT_EQ(stock(oil), 3);
    EXPECT_EQ(lastPrice(oil), 120);
    EXPECT_EQ(stock(butter), 2);
    EXPECT_EQ(lastPrice(butter), 800);
    EXPECT_EQ(text("select group_concat(IngredientNameSnapshot || '/' || UnitSnapshot, ';') from "
                   "(select * from PurchaseDocItems order by LineNo)"),
              "Масло (растительное)/л;Масло (сливочное)/кг");
}

TEST_F(PurchaseDbTest, CorrectionUndoesTheOldLinesAndAppliesTheNew) {
    auto doc = newDoc({row("Мука (кг)", "10", "6", ""), row("Сахар (кг)", "4", "10", "")});
    // 10 × 6 + 4 × 10 = 100, leaving 900 of the starting 1000.
    const auto first = save(doc);
    ASSERT_EQ(balance(), 900);
    // Stock is taken away between the purchase and its correction, so the correction has to adjust
    // the current stock and cannot simply set it to the new quantity.
    conn().exec(
        QString("update Ingredients set StockInBase = StockInBase - 3 where ID = %1").arg(flour)); // used

    TPurchaseDocument edit = LoadPurchaseDocument(conn(), first.DocID);
    EXPECT_EQ(edit.DocNo, "ЗК-20250314-001");
    ASSERT_EQ(edit.Rows.size(), 2u);
    EXPECT_EQ(edit.Rows[0].PickedID, flour);
    EXPECT_EQ(edit.Rows[0].Name, "Мука (кг)");
    // A typed price and sum are not reconciled, so the quantity and the sum are changed together.
    // The loaded sum of 60 would otherwise be posted for 8 at a price of 6.
    edit.Rows[0].Qty = "8";
    edit.Rows[0].Sum = "48";
    // Sugar leaves the purchase and butter takes its place, so the correction has one ingredient
    // changed, one removed and one added.
    edit.Rows[1] = row("Масло (сливочное) (кг)", "1", "32", "", butter);
    edit.DocDate = QDate(2025, 3, 20); // moved to another day: the number stays
    edit.SupplierName = "ИП Сахаров";
    edit.ReceiverName = "Склад";
    // A week later than the creation: CreatedAt must stay and UpdatedAt must move.
    Clock::setFixed(QDateTime(QDate(2025, 3, 21), QTime(18, 0, 0)));
    // The loaded document carries its ID, which makes this a correction of the same document and
    // not a second purchase.
    const auto r = SavePurchase(*dm, edit, items());
    EXPECT_FALSE(r.After.failed()) << r.After.failureMessage().toStdString();
    EXPECT_TRUE(r.Edited);
    EXPECT_EQ(r.DocID, first.DocID);
    EXPECT_EQ(r.DocNo, "ЗК-20250314-001");
    EXPECT_EQ(r.SavedText(), "Изменения по закупу сохранены. ЗК-20250314-001");

    // 100 → 80: the balance gets the difference back.
    EXPECT_DOUBLE_EQ(balance(), 920);
    EXPECT_EQ(stock(flour), 5); // 10 - 3 used, then 10 undone and 8 applied
    EXPECT_EQ(stock(sugar), 0); // removed from the purchase
    EXPECT_EQ(stock(butter), 1);
    EXPECT_EQ(lastPrice(sugar), 0); // no purchase of it is left
    // The price of the corrected movement, still 6; for an ingredient left without purchases, like
    // sugar, it falls to 0.
    EXPECT_EQ(lastPrice(flour), 6);
    EXPECT_EQ(lastPrice(butter), 32);
    EXPECT_EQ(count("select count(*) from PurchaseDocs"), 1);
    EXPECT_EQ(
        text("select DocDate || '|' || SupplierName || '|' || ReceiverName || '|' || TotalAmount || '|' || "
             "CreatedAt || '|' || UpdatedAt from PurchaseDocs"),
        "2025-03-20|ИП Сахаров|Склад|80.0|2025-03-14T09:05:00|2025-03-21T18:00:00");
    // The movements follow the corrected lines and their new date; no row for sugar and no row
    // dated 14 March is left.
    EXPECT_EQ(text("select group_concat(IngredientID || '|' || Dt || '|' || Volume, ';') from "
                   "(select * from Purchases order by ID)"),
              QString("%1|2025-03-20|8.0;%2|2025-03-20|1.0").arg(flour).arg(butter));

    db::Statement log(conn(), "select Details, OldValue, NewValue from ActionLog where ActionType = "
                              "'purchase_update'");
    ASSERT_TRUE(log.next());
    // Details holds just the number here, since the full descriptions before and after go into
    // OldValue and NewValue.
    EXPECT_EQ(log.getText(0), "№: ЗК-20250314-001");
    // The old text shows what was stored, not what the window now holds.
    EXPECT_EQ(log.getText(1),
              "№: ЗК-20250314-001; Дата: 14.03.2025; Поставщик: ООО Мельница; Получатель: Цех; "
              "Сумма: 100");
    EXPECT_EQ(log.getText(2),
              "№: ЗК-20250314-001; Дата: 20.03.2025; Поставщик: ИП Сахаров; Получатель: Склад; "
              "Позиций: 2; Сумма: 80");
}

TEST_F(PurchaseDbTest, CorrectionRecomputesLastPricesFromTheLatestDatedPurchase) {
    // Four purchases of one ingredient whose dates, prices and order of entry disagree, so each
    // rule for choosing the last price would give a different answer.
    auto a = newDoc({row("Мука (кг)", "1", "40", "")}, QDate(2025, 3, 10));
    auto b = newDoc({row("Мука (кг)", "1", "50", "")}, QDate(2025, 3, 12));
    auto c = newDoc({row("Мука (кг)", "1", "30", "")}, QDate(2025, 3, 12)); // same date, higher row ID
    auto d = newDoc({row("Мука (кг)", "1", "20", "")}, QDate(2025, 3, 1));  // dated earlier, entered last
    save(a);
    save(b);
    const auto rc = save(c);
    const auto rd = save(d);
    // A new purchase sets the price from its own lines whatever its date.
    EXPECT_EQ(lastPrice(flour), 20);

    TPurchaseDocument edit = LoadPurchaseDocument(conn(), rd.DocID);
    // The price stays 20. Correcting the purchase of 1 March must not make it the last price
    // again, because corrections go by date.
    edit.Rows[0].Qty = "2";
    edit.Rows[0].Sum = "40";
    SavePurchase(*dm, edit, items());
    EXPECT_EQ(lastPrice(flour), 30); // 12 March, the higher ID of the two

    TPurchaseDocument editC = LoadPurchaseDocument(conn(), rc.DocID);
    // With this flour row gone, the purchases of 1, 10 and 12 March remain, and the one of 12
    // March has the price 50.
    editC.Rows[0] = row("Сахар (кг)", "1", "7", "");
    SavePurchase(*dm, editC, items());
    EXPECT_EQ(lastPrice(flour), 50);
    EXPECT_EQ(lastPrice(sugar), 7);
}

TEST_F(PurchaseDbTest, ACorrectionThatTouchesNothingPostsTheSameFigures) {
    // Values chosen to expose rounding: 2,125 × 0,085 = 0,180625 has more than two decimals, and
    // 10 / 3 never ends.
    auto doc = newDoc({row("Мука (кг)", "2,125", "0,085", ""), row("Сахар (кг)", "3", "", "10")});
    const auto first = save(doc);
    EXPECT_EQ(doc.Rows[1].Price, "3,33333333333333");
    const QString stored =
        text("select group_concat(Qty || '|' || PricePerUnit || '|' || LineTotal, ';') from "
             "(select * from PurchaseDocItems order by LineNo)");
    const double total = num("select TotalAmount from PurchaseDocs");
    const double bal = balance();

    // Loading turns the stored numbers into cell text and saving parses them again; this round
    // trip must not change a quantity, price or sum.
    TPurchaseDocument edit = LoadPurchaseDocument(conn(), first.DocID);
    EXPECT_EQ(edit.Rows[0].Qty, "2,125");
    EXPECT_EQ(edit.Rows[0].Price, "0,085");
    SavePurchase(*dm, edit, items());
    EXPECT_EQ(text("select group_concat(Qty || '|' || PricePerUnit || '|' || LineTotal, ';') from "
                   "(select * from PurchaseDocItems order by LineNo)"),
              stored);
    // Compared exactly, not within a tolerance: 2.125 has an exact binary form, so any difference
    // would be real.
    EXPECT_EQ(num("select Qty from PurchaseDocItems where LineNo = 1"), 2.125);
    EXPECT_EQ(num("select TotalAmount from PurchaseDocs"), total);
    // The old total is given back and the same total is taken again, which has to cancel out.
    EXPECT_EQ(balance(), bal);
    EXPECT_EQ(stock(flour), 2.125);
}

TEST_F(PurchaseDbTest, AFailingStatementLeavesEverythingAsItWas) {
    auto doc = newDoc({row("Мука (кг)", "10", "6", ""), row("Сахар (кг)", "4", "10", "")});
    const auto first = save(doc);
    // The second movement row of any save fails, after the header, the first line and a stock change.
    conn().exec("create trigger FailSecondMove before insert on Purchases "
                "when new.IngredientID = " +
                QString::number(sugar) + " begin select raise(abort, 'Диск переполнен'); end");
    const QStringList before = snapshot();
    // Remembered to show that a save that fails does not use up a document number.
    const QString nextNo = NextDocNo(conn(), DocKind::Purchase, QDate(2025, 3, 14));

    // Flour comes first and passes the trigger; sugar then fails, when part of the document has
    // already been written.
    auto fresh = newDoc({row("Мука (кг)", "1", "6", ""), row("Сахар (кг)", "1", "10", "")});
    try {
        save(fresh);
        ADD_FAILURE() << "saved despite the failing statement";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("Диск переполнен")) << e.message().toStdString();
    }
    // The failed save has to end its own transaction, or the statements that follow would run
    // inside it.
    EXPECT_FALSE(conn().inTransaction());
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(NextDocNo(conn(), DocKind::Purchase, QDate(2025, 3, 14)), nextNo);

    TPurchaseDocument edit = LoadPurchaseDocument(conn(), first.DocID);
    edit.Rows[0].Qty = "1";
    edit.Rows[0].Sum = "6";
    // A correction has also taken the old lines back by the time it fails, so the snapshot must
    // show that undoing undone as well.
    EXPECT_THROW(SavePurchase(*dm, edit, items()), DbError);
    EXPECT_EQ(snapshot(), before);

    conn().exec("drop trigger FailSecondMove");
    // The document that failed is saved again as it stands, which shows it is still usable. Flour
    // goes 10 - 10 + 1 = 1.
    SavePurchase(*dm, edit, items());
    EXPECT_EQ(stock(flour), 1);
}

// The last prices a correction recomputes belong to the books: a failure there (a full disk, a crash) must
// not leave the corrected document with the old prices, which productions would then cost with. The whole
// correction goes back.
TEST_F(PurchaseDbTest, AFailureWhileRecomputingTheLastPricesUndoesTheCorrection) {
    auto doc = newDoc({row("Мука (кг)", "10", "6", "")});
    const auto first = save(doc);
    // Only a change of the price alone fails: the posting itself always moves the stock too.
    conn().exec("create trigger FailPriceOnly before update on Ingredients "
                "when new.StockInBase = old.StockInBase begin select raise(abort, 'Файл занят'); end");
    TPurchaseDocument edit = LoadPurchaseDocument(conn(), first.DocID);
    // 30 for 5 keeps the price at 6. The trigger still fires, because SQLite runs it for an
    // updated row even when the new value equals the old one.
    edit.Rows[0].Qty = "5";
    edit.Rows[0].Sum = "30";
    try {
        SavePurchase(*dm, edit, items());
        FAIL() << "the correction was saved without its last prices";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains("Файл занят")) << e.message().toStdString();
    }
    // The figures of the first save are back: stock 10 and a total of 60, not the corrected 5 and
    // 30.
    EXPECT_EQ(stock(flour), 10);
    EXPECT_EQ(num("select TotalAmount from PurchaseDocs"), 60);
    EXPECT_EQ(num("select LastPurchasePrice from Ingredients where ID = " + QString::number(flour)), 6);
    // The log must not tell of a correction that was taken back.
    EXPECT_EQ(count("select count(*) from ActionLog where ActionType = 'purchase_update'"), 0);
    conn().exec("drop trigger FailPriceOnly");
    // With the trigger gone the same edited document goes through, and 10 - 10 + 5 leaves 5.
    SavePurchase(*dm, edit, items());
    EXPECT_EQ(stock(flour), 5);
}

TEST_F(PurchaseDbTest, ReceiverFilledFromTheOrganisationAndRemembered) {
    IniFile ini;
    ini.writeString("Organisation", "OrganisationName", "Кондитерская «Крамбель»");
    ini.save(GetAppSettingsPath());
    EXPECT_EQ(OrganisationName(), "Кондитерская «Крамбель»");

    auto doc = newDoc({row("Мука (кг)", "1", "1", "")});
    doc.AutoFillReceiver = true;
    // A receiver made only of spaces counts as empty, so automatic filling puts in the
    // organisation's name.
    doc.ReceiverName = "   ";
    save(doc);
    EXPECT_EQ(text("select ReceiverName || '|' || AutoFillReceiver from PurchaseDocs"),
              "Кондитерская «Крамбель»|1");
    // The remembered name is the one that was filled in, not the spaces that were typed.
    TPurchaseReceiverSettings s = LoadPurchaseReceiverSettings();
    EXPECT_TRUE(s.AutoFillReceiver);
    EXPECT_EQ(s.ReceiverName, "Кондитерская «Крамбель»");

    auto off = newDoc({row("Мука (кг)", "1", "1", "")});
    off.AutoFillReceiver = false;
    off.ReceiverName = "";
    const auto r = save(off);
    // With automatic filling off, an empty receiver stays empty even though an organisation name
    // is set, and it is stored as null.
    EXPECT_TRUE(
        conn().scalar(QString("select ReceiverName from PurchaseDocs where ID = %1").arg(r.DocID)).isNull());
    s = LoadPurchaseReceiverSettings();
    EXPECT_FALSE(s.AutoFillReceiver);
    EXPECT_EQ(s.ReceiverName, "");
}

// The receiver settings are written when they change; a purchase with the same ones leaves the file alone.
TEST_F(PurchaseDbTest, UnchangedReceiverSettingsLeaveTheFileAlone) {
    // A date years back makes a write easy to recognise. Two saves in quick succession could get
    // the same file time, so comparing those would prove little.
    const QDateTime old(QDate(2020, 1, 1), QTime(12, 0));
    const auto modified = [] { return QFileInfo(GetAppSettingsPath()).lastModified(); };
    // The file has to be open for its time to be set. The ASSERT macros return from the lambda
    // only, so a failure here is recorded but does not end the test by itself.
    const auto backdate = [&] {
        QFile f(GetAppSettingsPath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    };
    // The steps build on each other: whether a save writes depends on the settings the step before
    // it left, so their order must be kept.
    const struct {
        const char* what;
        bool autoFill;
        const char* receiver;
        bool written;
    } steps[] = {
        {"first purchase", false, "Цех", true},
        {"the same settings", false, "Цех", false},
        {"another receiver", false, "Склад", true},
        {"the same again", false, "Склад", false},
        {"filled in automatically", true, "Склад", true},
        {"no receiver", false, "", true},
        {"still none", false, "", false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        // Before the first purchase the settings file may not exist yet; the save then creates it.
        if (QFileInfo::exists(GetAppSettingsPath()))
            backdate();
        auto doc = newDoc({row("Мука (кг)", "1", "1", "")});
        doc.AutoFillReceiver = s.autoFill;
        doc.ReceiverName = s.receiver;
        save(doc);
        // Any time other than the planted one means that the file was written.
        EXPECT_EQ(modified() != old, s.written);
        const TPurchaseReceiverSettings stored = LoadPurchaseReceiverSettings();
        EXPECT_EQ(stored.AutoFillReceiver, s.autoFill);
        // With automatic filling on, the name to be stored is not necessarily the one given in the
        // step, so only the flag is checked.
        if (!s.autoFill)
            EXPECT_EQ(stored.ReceiverName, s.receiver);
    }
}

TEST_F(PurchaseDbTest, ReceiverSettingsDefaultsWithoutTheFile) {
    const TPurchaseReceiverSettings s = LoadPurchaseReceiverSettings();
    // Automatic filling is on by default, with no name to fill in until the organisation is
    // entered.
    EXPECT_TRUE(s.AutoFillReceiver);
    EXPECT_EQ(s.ReceiverName, "");
    EXPECT_EQ(OrganisationName(), "");
}

TEST_F(PurchaseDbTest, AMissingDocumentCannotBeLoadedOrCorrected) {
    try {
        LoadPurchaseDocument(conn(), 77);
        ADD_FAILURE() << "loaded";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Документ закупа не найден.");
    }
    auto doc = newDoc({row("Мука (кг)", "1", "1", "")});
    // An ID other than 0 asks for a correction. As no such document exists, the save must fail and
    // not quietly add a new purchase.
    doc.ID = 77;
    const QStringList before = snapshot();
    try {
        save(doc);
        ADD_FAILURE() << "saved";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Документ закупа не найден.");
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(PurchaseDbTest, ARenamedIngredientIsRefusedUntilPickedAgain) {
    auto doc = newDoc({row("Мука (кг)", "1", "1", "")});
    const auto first = save(doc);
    conn().exec(QString("update Ingredients set Name = 'Мука пшеничная' where ID = %1").arg(flour));
    TPurchaseDocument edit = LoadPurchaseDocument(conn(), first.DocID);
    // The loaded row shows the name stored with the purchase, together with the ID that was picked
    // for it.
    EXPECT_EQ(edit.Rows[0].Name, "Мука (кг)"); // the snapshot
    try {
        SavePurchase(*dm, edit, items());
        ADD_FAILURE() << "saved";
    } catch (const TPurchaseRowError& e) {
        // The picked ID still belongs to flour, but it counts only while the text fits that item's
        // name. The items are read after the rename, so the old name no longer matches.
        EXPECT_EQ(e.message(), "Строка 1: ингредиент \"Мука (кг)\" не найден.");
    }
}

TEST_F(PurchaseDbTest, AnEmptySumIsStoredAsTheFullProduct) {
    // The grid would show these sums rounded to two places, 0.999 as 1 and 0.0025 as 0. What is
    // booked is the unrounded product, and the line, the movement, the total and the balance must
    // agree on it.
    const struct {
        const char* qty;
        const char* price;
        double sum;
    } cases[] = {{"3", "0,333", 0.999}, {"0,5", "0,005", 0.0025}, {"2", "45", 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qty + std::string(" × ") + c.price);
        // Each case pays from the same balance, so the change is measured from the value just
        // before it.
        const double balanceBefore = balance();
        auto doc = newDoc({row("Мука", c.qty, c.price, "")});
        const TPurchaseSaveResult r = save(doc);
        const QString where = QString(" where PurchaseDocID = %1").arg(r.DocID);
        EXPECT_DOUBLE_EQ(num("select LineTotal from PurchaseDocItems" + where), c.sum);
        EXPECT_DOUBLE_EQ(num("select Cost from Purchases" + where), c.sum);
        EXPECT_DOUBLE_EQ(num(QString("select TotalAmount from PurchaseDocs where ID = %1").arg(r.DocID)), c.sum);
        EXPECT_NEAR(balance(), balanceBefore - c.sum, 1e-9);
    }
}

TEST_F(PurchaseDbTest, AHalfTypedProductRowDoesNotStopAPurchase) {
    // An empty new row left in the products window: the purchase reads no products.
    dm->qryProducts.append();
    auto doc = newDoc({row("Мука", "1", "40", "")});
    EXPECT_NO_THROW(save(doc));
    EXPECT_EQ(count("select count(*) from PurchaseDocs"), 1);
    // The unfinished row must still be there: the purchase may neither store it nor throw away
    // what the user has begun.
    EXPECT_TRUE(dm->qryProducts.isEditing());
    dm->qryProducts.cancel();
}

// The last price comes from the latest-dated purchase row, the higher ID on a tie, whatever order the rows
// were written in; other ingredients' rows never count. The lookup walks an index and sorts nothing.
TEST_F(PurchaseDbTest, LastPriceTakesTheLatestRowWithoutSortingTheTable) {
    struct Row {
        qint64 id;
        const char* dt;
        std::optional<double> price;
    };
    // The dates are compared as text, so a stamp with a time sorts after the bare date it begins
    // with. In the tie the higher ID is written first, so taking the row written last would give
    // 80 instead of 70.
    const struct {
        const char* what;
        std::vector<Row> rows;
        double expected;
    } cases[] = {
        {"the latest date wins",
         {{10, "2025-03-01", 40}, {11, "2025-03-05", 50}, {12, "2025-03-03", 60}},
         50},
        {"one date: the higher ID, though written first",
         {{21, "2025-03-05", 70}, {20, "2025-03-05", 80}},
         70},
        {"a stamp with a time sorts after its bare date",
         {{30, "2025-03-05T09:00:00", 90}, {31, "2025-03-05", 95}},
         90},
        {"the latest row without a price gives 0",
         {{40, "2025-03-01", 40}, {41, "2025-03-09", std::nullopt}},
         0},
        {"no purchase at all gives 0", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs inside a savepoint and is taken back, so its rows cannot affect the next
        // one.
        conn().exec("savepoint prices");
        db::Statement ins(conn(), "insert into Purchases(ID, IngredientID, Dt, Volume, Cost, PricePerUnit) "
                                  "values (:id, :i, :dt, 1, 1, :p)");
        for (const Row& r : c.rows) {
            // A statement that has been run must be reset before it can be bound and run again.
            ins.reset();
            ins.bindInt(":id", r.id).bindInt(":i", flour).bindText(":dt", r.dt);
            if (r.price)
                ins.bindDouble(":p", *r.price);
            else
                ins.bindNull(":p");
            ins.exec();
        }
        // Another ingredient's later and higher-numbered row.
        ins.reset();
        ins.bindInt(":id", 99).bindInt(":i", sugar).bindText(":dt", "2025-12-31").bindDouble(":p", 1).exec();
        // A price that no case expects. If the refresh skipped its update, this would show, also
        // in the cases that should give 0.
        conn().exec(QString("update Ingredients set LastPurchasePrice = 12345 where ID = %1").arg(flour));
        RefreshLastPurchasePrice(conn(), flour);
        EXPECT_EQ(lastPrice(flour), c.expected);
        conn().exec("rollback to prices");
        // Rolling back to a savepoint undoes its changes but leaves it open; the release closes
        // it.
        conn().exec("release prices");
    }

    QStringList plan;
    // The query is written out here, so a change to the lookup's own filter or order needs the
    // same change in this text.
    db::Statement explain(conn(),
                          "explain query plan select PricePerUnit from Purchases where IngredientID = "
                          ":id order by Dt desc, ID desc limit 1");
    explain.bindInt(":id", flour);
    // The fourth column of SQLite's query plan is the readable description of a step.
    while (explain.next())
        plan << explain.getText(3);
    const QString text = plan.join(" | ");
    EXPECT_TRUE(text.contains("SEARCH Purchases USING INDEX")) << text.toStdString();
    // SQLite names a temporary B-tree when it has to sort the rows itself. Without one, the index
    // already delivers them by date and ID, and the lookup can stop at the first row.
    EXPECT_FALSE(text.contains("TEMP B-TREE")) << text.toStdString();
}

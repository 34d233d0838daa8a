/*
 * Checks the helpers that the document windows share: sort expressions, numbering, parsing and
 * showing of numbers and dates, item names, the save transaction, the steps after a commit and the
 * posting of catalog edits. The pure text and number helpers run over tables of cases, while those
 * that need tables use DocDbTest, which opens a fresh database with the real schema for each test.
 * Numbering and saving belong together: NextDocNo only reads, so a number counts as used once its
 * header has been stored, and a save that is rolled back gives it free again. Current user, clock
 * and decimal separator are shared by the whole process, so the tests set them as they need.
 */
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/AppError.h"
#include "common/Clock.h"
#include "common/Format.h"
#include "data/Sqlite.h"
#include "data/uDM.h"
#include "documents/DocShared.h"

#include <ctime>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

TEST(SortExpressions, CyrillicFirstLetterIgnoresCase) {
    TempFolder tmp;
    db::Connection c;
    c.open(tmp.file("s.db"));
    c.exec("create table T(Name TEXT)");
    // Capital and small letters are mixed in both alphabets, so a plain comparison of the stored
    // text would give another order than either expression.
    for (const char* n : {"ёжик", "Яблоко", "арахис", "Ёлка", "Banana", "Ваниль", "apple"}) {
        db::Statement st(c, "insert into T values(:n)");
        st.bindText(":n", QString::fromUtf8(n)).exec();
    }
    auto order = [&](const QString& expr) {
        QStringList l;
        db::Statement st(c, "select Name from T order by " + expr);
        while (st.next())
            l << st.getText(0);
        return l;
    };
    // Only the first letter is folded; the rest compares as stored, so "ё" (U+0451) sorts after "я".
    EXPECT_EQ(order(FirstLetterLowerSql("Name")),
              QStringList({"Banana", "apple", "арахис", "Ваниль", "Яблоко", "ёжик", "Ёлка"}));
    // The two expressions differ in Latin letters. The first leaves them alone, so "B" (0x42)
    // precedes "a" (0x61); this one folds them too and "apple" moves ahead of "Banana".
    EXPECT_EQ(order(FirstLetterFoldSql("Name")),
              QStringList({"apple", "Banana", "арахис", "Ваниль", "Яблоко", "ёжик", "Ёлка"}));
    // "Ё" (U+0401) lies outside the run of the other capitals and SQLite's own lower() handles
    // only ASCII, so it needs its own branch. Without it "Ёлка" would sort before "арахис".
    EXPECT_TRUE(FirstLetterLowerSql("Name").contains(" when 'Ё' then 'ё'"));
}

namespace {

// A database with the real schema, opened the way the program opens it.
class DocDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearCurrentUser();
        dm = std::make_unique<TDataModule1>();
        dm->DataModuleCreate();
    }
    void TearDown() override {
        // The module goes first, while the folder and the PUBLIC variable it was opened with are
        // still in place.
        dm.reset();
        ClearCurrentUser();
        Clock::setFixed(QDateTime());
    }
    db::Connection& conn() { return dm->FDConnection1; }

    // A header row with just the columns every kind requires.
    void addHeader(DocKind kind, const QString& docNo, const QString& docDate = "2025-03-14") {
        const QString table = DocHeaderTable(kind);
        // The required columns differ by table, so column names and values are extended side by
        // side and must stay in the same order. WriteOffKind matters most: both write-off kinds go
        // into WriteOffDocs, and this column tells them apart.
        QString cols = "DocNo, DocDate", vals = ":no, :dt";
        if (table == "SaleDocs")
            cols += ", PayType", vals += ", 'cash'";
        else if (table == "ReturnDocs")
            cols += ", ReturnMode", vals += ", 'restock'";
        else if (table == "WriteOffDocs")
            cols += ", WriteOffKind",
                vals += kind == DocKind::IngredientWriteOff ? ", 'ingredient'" : ", 'product'";
        db::Statement st(conn(), "insert into " + table + "(" + cols + ") values (" + vals + ")");
        st.bindText(":no", docNo).bindText(":dt", docDate).exec();
    }
    qint64 count(const QString& sql) { return conn().scalar(sql).toLongLong(); }

    TempFolder tmp;
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    // Declared last and therefore destroyed first, before the folder that holds its database file.
    std::unique_ptr<TDataModule1> dm;
};

// The day behind every 20250314 in the numbers below.
const QDate kMar14(2025, 3, 14);

} // namespace

TEST_F(DocDbTest, EveryKindNumbersWithItsPrefixAndItsOwnDayCounter) {
    struct Case {
        DocKind kind;
        const char* first;
        const char* second;
    } cases[] = {
        {DocKind::Purchase, "ЗК-20250314-001", "ЗК-20250314-002"},
        {DocKind::Production, "ПВ-20250314-001", "ПВ-20250314-002"},
        {DocKind::Sale, "ПР-20250314-001", "ПР-20250314-002"},
        {DocKind::Return, "ВЗ-20250314-001", "ВЗ-20250314-002"},
        {DocKind::IngredientWriteOff, "СП-20250314-001", "СП-20250314-002"},
        {DocKind::ProductWriteOff, "СИ-20250314-001", "СИ-20250314-002"},
        {DocKind::CustomerPayment, "ПЛ-20250314-001", "ПЛ-20250314-002"},
        {DocKind::SalaryPayment, "ЗП-20250314-001", "ЗП-20250314-002"},
    };
    // Kinds are saved one after another on one date: no kind's documents move another kind's counter,
    // the two write-off kinds included although they share one table.
    for (const Case& c : cases) {
        // Asking for a number reserves nothing; the header stored two lines later is what moves
        // the counter on.
        const QString first = NextDocNo(conn(), c.kind, kMar14);
        EXPECT_EQ(first, QString::fromUtf8(c.first));
        addHeader(c.kind, first);
    }
    // A second pass after all eight headers are in. If a kind counted another kind's documents, it
    // would skip past 002 here.
    for (const Case& c : cases)
        EXPECT_EQ(NextDocNo(conn(), c.kind, kMar14), QString::fromUtf8(c.second));
}

TEST_F(DocDbTest, CounterFollowsTheDateInTheNumberNotTheStoredDate) {
    addHeader(DocKind::Purchase, "ЗК-20250314-001", "2025-03-14");
    // An edited purchase moved to 20 March keeps its number.
    addHeader(DocKind::Purchase, "ЗК-20250314-002", "2025-03-20");
    // A number of the day before, which must not count towards 14 March.
    addHeader(DocKind::Purchase, "ЗК-20250313-001", "2025-03-13");
    // Both 14 March numbers count, although one document is now stored under 20 March, so the next
    // is 003. Going by DocDate would find only 001 and hand out 002 a second time.
    EXPECT_EQ(NextDocNo(conn(), DocKind::Purchase, kMar14), "ЗК-20250314-003");
    // The document moved to this day carries a number of 14 March, so the 20 March counter still
    // starts at 001.
    EXPECT_EQ(NextDocNo(conn(), DocKind::Purchase, QDate(2025, 3, 20)), "ЗК-20250320-001");
    EXPECT_EQ(NextDocNo(conn(), DocKind::Purchase, QDate(2025, 3, 15)), "ЗК-20250315-001");
}

TEST_F(DocDbTest, TheThousandthDocumentOfADayGetsFourDigits) {
    // One transaction for all 999 rows; otherwise each INSERT would be a commit of its own and
    // wait for the disk.
    RunSaveTransaction(conn(), [&] {
        for (int i = 1; i <= 999; ++i)
            addHeader(DocKind::Sale, QStringLiteral("ПР-20250314-%1").arg(i, 3, 10, QLatin1Char('0')));
    });
    // Three digits are the least width, not a limit.
    EXPECT_EQ(NextDocNo(conn(), DocKind::Sale, kMar14), "ПР-20250314-1000");
    addHeader(DocKind::Sale, "ПР-20250314-1000");
    // Guards against taking the highest number as text: "1000" sorts before "999", so a text
    // maximum would still be 999 and give 1000 again.
    EXPECT_EQ(NextDocNo(conn(), DocKind::Sale, kMar14), "ПР-20250314-1001");
}

TEST(DecimalInput, BothSeparatorsOneNumberNothingElse) {
    // A comma and a point are both decimal separators and neither groups thousands, so "1.000,5"
    // is refused instead of being read as 1000.5. The value in a refused case is not used.
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"2,5", true, 2.5},
        {"2.5", true, 2.5},
        {" 1,5 ", true, 1.5},
        {"10", true, 10},
        {"0,085", true, 0.085},
        {"-3,25", true, -3.25},
        {",5", true, 0.5},
        {"2,5.1", false, 0},
        {"1 000", false, 0},
        {"1.000,5", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"abc", false, 0},
        {"12кг", false, 0},
        {"1,5,", false, 0},
        {"--1", false, 0},
        {"1\u00a0000", false, 0},
        {"nan", false, 0},
        {"inf", false, 0},
        // Magnitudes no shop has, whose sums would lose the kopecks or overflow ("3E306" came from fuzzing).
        {"9999999999999,99", true, 9999999999999.99},
        {"9999999999999,995", false, 0}, // shown as 10000000000000, which is refused
        {"10000000000000", false, 0},
        {"-1e13", false, 0},
        {"3E306", false, 0},
        {"1e12", true, 1e12},
    };
    for (const Case& c : cases) {
        // A value that no case contains, so an output written before a refusal would show up.
        double v = 42;
        const bool ok = TryParseDecimal(QString::fromUtf8(c.text), v);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 42.0) << c.text; // a failure leaves the value alone
        // The overload returning an optional must accept and refuse the same texts.
        EXPECT_EQ(TryParseDecimal(QString::fromUtf8(c.text)).has_value(), c.ok) << c.text;
    }
}

TEST(Money, TwoDecimalsHalvesAwayFromZeroDustIsZero) {
    // Includes both signs of each half: 0.005 goes to 0.01 and -0.005 to -0.01, so a debt and a
    // credit of the same size round to the same size.
    struct Case {
        double value;
        double expected;
    } cases[] = {
        {0.004, 0},    {-0.004, 0},     {1.236, 1.24}, {-1.236, -1.24}, {1.234, 1.23},
        {0.005, 0.01}, {-0.005, -0.01}, {2.5, 2.5},    {150, 150},      {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(RoundMoney(c.value), c.expected, 1e-12) << c.value;
    // -0.0 equals 0.0 in a comparison, so the check above cannot see the sign; signbit can.
    EXPECT_FALSE(std::signbit(RoundMoney(-0.004))); // never a stored "-0"
}

TEST(DecimalInput, EditTextReadsBackTheFullValueWhileTheDisplayRounds) {
    // The separator is a global setting, so it is fixed here and the expected texts do not depend
    // on the machine or on an earlier test.
    Fmt::setDecimalSeparator(QLatin1Char(','));
    // The pairs show why an editor must not be filled with the display text: 0.085 is shown as
    // "0,09", and saving that back would change the stored value. For 0.0025 it would even become
    // 0.
    struct Case {
        double value;
        const char* display;
        const char* edit;
    } cases[] = {
        {2.125, "2,13", "2,125"}, {0.085, "0,09", "0,085"},
        {0.0025, "0", "0,0025"},  {1234567.891, "1234567,89", "1234567,891"},
        {10, "10", "10"},         {-0.5, "-0,5", "-0,5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayNumber(c.value), QString::fromUtf8(c.display)) << c.value;
        EXPECT_EQ(EditNumberText(c.value), QString::fromUtf8(c.edit)) << c.value;
        // Compared exactly, since these values have to return without any change.
        EXPECT_EQ(TryParseDecimal(EditNumberText(c.value)), c.value);
    }
    // A derived price such as 1/3 keeps its fifteen significant digits.
    const double third = 100.0 / 3;
    const auto back = TryParseDecimal(EditNumberText(third));
    ASSERT_TRUE(back.has_value());
    // 33.3333333333333 is about 3e-14 away from the true value, well inside this tolerance, while
    // a text rounded to two decimals would miss it by 0.003.
    EXPECT_NEAR(*back, third, 1e-12);
}

TEST(StoredDates, IsoTextPositionsOrTheDefault) {
    // Differs from kMar14, so falling back to the default cannot be mistaken for a parsed date.
    const QDate today(2026, 1, 2);
    // Year, month and day are taken from fixed places after trimming; the separators and whatever
    // follows the tenth character do not matter, so "2025/03/14" and "2025-03-14xyz" pass.
    // "2025-3-14" has its digits in the wrong places and "2025-02-30" is no real day, so both give
    // the default.
    struct Case {
        const char* text;
        QDate expected;
    } cases[] = {
        {"2025-03-14", kMar14},
        {" 2025-03-14 ", kMar14},
        {"2025-03-14T09:05:00", kMar14},
        {"2025-03-14 09:05:00", kMar14},
        {"2025/03/14", kMar14},
        {"2025-03-14xyz", kMar14},
        {"", today},
        {"вчера", today},
        {"14.03.2025", today},
        {"2025-02-30", today},
        {"2025-3-14", today},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseStoredDate(QString::fromUtf8(c.text), today), c.expected) << c.text;
    EXPECT_EQ(StoredDateText(kMar14), "2025-03-14");
    EXPECT_EQ(LogDateText(kMar14), "14.03.2025");
}

TEST(ItemNames, DisplayTextCarriesTheUnitOnce) {
    // Trailing copies of the unit are removed without regard to case, then one is added in the
    // catalog's spelling: "Мука (кг) (кг)" ends as "Мука (кг)". Other parentheses belong to the
    // name and stay, even another unit, as in "Молоко (л) (мл)".
    struct Case {
        const char* name;
        const char* unit;
        const char* expected;
    } cases[] = {
        {"Мука", "кг", "Мука (кг)"},
        {"Мука (кг)", "кг", "Мука (кг)"},
        {" Мука (КГ) ", "кг", "Мука (кг)"},
        {"Мука (кг) (кг)", "кг", "Мука (кг)"},
        {"Мука", "", "Мука"},
        {" Мука ", "", "Мука"},
        {"Масло (сливочное)", "кг", "Масло (сливочное) (кг)"},
        {"Молоко (л)", "мл", "Молоко (л) (мл)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameWithUnit(QString::fromUtf8(c.name), QString::fromUtf8(c.unit)),
                  QString::fromUtf8(c.expected))
            << c.name;
}

TEST(ItemNames, LookupKeyCutsAtAParenthesisAfterTheFirstCharacter) {
    // A name that begins with a parenthesis is kept whole, because cutting it there would leave an
    // empty key shared by all such names.
    struct Case {
        const char* text;
        const char* key;
    } cases[] = {
        {" Мука (кг) ", "мука"},
        {"САХАР", "сахар"},
        {"Масло (растительное)", "масло"},
        {"(без названия)", "(без названия)"},
        {"Ёлка(шт)", "ёлка"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameLookupKey(QString::fromUtf8(c.text)), QString::fromUtf8(c.key)) << c.text;
}

TEST(ItemNames, TypedNameFindsOneItemOrNone) {
    // Chosen to collide: 1 and 2 share the cut key "масло", 4 and 5 differ only in case, and 6 can
    // be found by its key alone.
    const std::vector<CatalogItemRef> items = {
        {1, "Масло (растительное)", "л"},
        {2, "Масло (сливочное)", "кг"},
        {3, "Мука", "кг"},
        {4, "Торт", ""},
        {5, "торт", ""},
        {6, "Ваниль (стручок)", "шт"},
    };
    // A picked value of 0 means that the name was typed and no item was chosen from the list.
    struct Case {
        const char* typed;
        qint64 picked;
        qint64 expected; // 0: not found
    } cases[] = {
        {"Масло (растительное)", 0, 1},
        {"Масло (сливочное) (кг)", 0, 2},
        {"масло (СЛИВОЧНОЕ)", 0, 2},
        {"Масло", 0, 0}, // the cut key names two items
        {"масло (топлёное)", 0, 0},
        {"Мука (кг)", 0, 3},
        {" мука ", 0, 3},
        {"Мука (пшеничная)", 0, 3}, // key fallback, one item
        {"Ваниль", 0, 6},
        {"Торт", 0, 4},
        {"торт", 0, 5},
        {"ТОРТ", 0, 0}, // two items differ only in case
        {"Соль", 0, 0},
        {"", 0, 0},
        {"Масло (сливочное) (кг)", 2, 2},
        {"Масло (растительное) (л)", 2, 0}, // never another item than the one picked
        {"Масло (растительное) (л)", 0, 1}, // typed: the name decides
        {"ТОРТ", 5, 5},                     // the picked item settles the tie
        {"Масло", 1, 0},
    };
    for (const Case& c : cases) {
        // Closer matches win: "Торт" is exactly item 4, though 5 equals it apart from case, while
        // "ТОРТ" fits both equally and gives none. A picked item settles such a tie but is not
        // taken when the text no longer names it: "Масло" with 1 picked finds nothing, so a
        // document cannot silently get the wrong item.
        const auto id = ResolveItemName(QString::fromUtf8(c.typed), items, c.picked);
        EXPECT_EQ(id.value_or(0), c.expected) << c.typed << " picked " << c.picked;
    }
}

TEST(Authors, LoginOrElseTheUserName) {
    ClearCurrentUser();
    SetCurrentUser(TAuthUser{7, "ivan", "Иван Петров", "seller", "Продавец", false}, {"sale.open"});
    EXPECT_EQ(DocAuthor(), "ivan");
    // The same user without a login, so the author has to come from the full name; a document is
    // not left without an author.
    SetCurrentUser(TAuthUser{7, "", "Иван Петров", "seller", "Продавец", false}, {"sale.open"});
    EXPECT_EQ(DocAuthor(), "Иван Петров");
    ClearCurrentUser();
}

TEST_F(DocDbTest, LocalStampIsTheProgramsLocalTime) {
    Clock::setFixed(QDateTime(kMar14, QTime(9, 5, 0)));
    // The stamp is the fixed time with a "T" and no zone or offset, so it is read back as local
    // time.
    EXPECT_EQ(LocalDocStamp(), "2025-03-14T09:05:00");
    Clock::setFixed(QDateTime());
}

TEST_F(DocDbTest, AFailingSaveLeavesNothingAndIsRaisedAgain) {
    const QString no = NextDocNo(conn(), DocKind::Purchase, kMar14);
    // The valid header goes in first and the failing line second, so at the moment of the error
    // there really is half a document to roll back.
    EXPECT_THROW(RunSaveTransaction(conn(),
                                    [&] {
                                        addHeader(DocKind::Purchase, no);
                                        // A line naming an ingredient that does not exist.
                                        conn().exec("insert into Purchases(IngredientID, Dt, Volume, Cost) "
                                                    "values (999, '2025-03-14', 1, 1)");
                                    }),
                 DbError);
    // A transaction left open would swallow the next save or make it fail to begin.
    EXPECT_FALSE(conn().inTransaction());
    EXPECT_EQ(count("select count(*) from PurchaseDocs"), 0);
    // With the header gone, the same number is offered again and the day's numbering has no gap.
    EXPECT_EQ(NextDocNo(conn(), DocKind::Purchase, kMar14), no);

    // The same connection must be able to save after a failure.
    RunSaveTransaction(conn(), [&] { addHeader(DocKind::Purchase, no); });
    EXPECT_FALSE(conn().inTransaction());
    EXPECT_EQ(count("select count(*) from PurchaseDocs"), 1);
}

TEST(AfterCommitSteps, AFailureAfterTheCommitSaysTheDocumentWasSaved) {
    // Stands in for the message boxes and records them, so report() can be checked without a user.
    ScriptedResponder dialogs;
    {
        AfterCommit after("ЗК-20250314-001");
        int ran = 0;
        after.run([&] { ++ran; });
        // By this time the document is already committed, so an error here must not escape: the
        // caller would take it for a failed save and the user might enter the document twice.
        after.run([&] { throw AppError("Не удалось обновить справочник."); });
        after.run([&] { ++ran; });
        EXPECT_EQ(ran, 2); // later steps still run
        ASSERT_TRUE(after.failed());
        // Because a step failed, the success text passed in is not shown; one warning takes its
        // place, saying both that the document is saved and what went wrong.
        after.report("Закупка сохранена.");
        ASSERT_EQ(dialogs.count(), 1);
        EXPECT_EQ(dialogs.last().kind, MsgKind::Warning);
        EXPECT_TRUE(dialogs.last().text.contains("ЗК-20250314-001 сохранён"))
            << dialogs.last().text.toStdString();
        EXPECT_TRUE(dialogs.last().text.contains("Не удалось обновить справочник."))
            << dialogs.last().text.toStdString();
    }
    // The counts below are per case, so the recorded warning has to go first.
    dialogs.clear();
    {
        AfterCommit after("ЗК-20250314-002");
        after.run([] {});
        EXPECT_FALSE(after.failed());
        EXPECT_TRUE(after.failureMessage().isEmpty());
        after.report("Закупка сохранена.");
        ASSERT_EQ(dialogs.count(), 1);
        EXPECT_EQ(dialogs.last().kind, MsgKind::Information);
        EXPECT_EQ(dialogs.last().text, "Закупка сохранена.");
    }
}

TEST_F(DocDbTest, PendingCatalogRowsArePostedBeforeTheDocument) {
    Dataset& ing = dm->qryIngredients;
    ing.append();
    ing.setFieldValue("Name", QString("Мука"));
    Dataset& prod = dm->qryProducts;
    prod.append();
    prod.setFieldValue("Name", QString("Эклер"));
    prod.setFieldValue("SalePrice", 90.0);
    // The flags combine, so one call posts both editors. Until then the new rows exist only in the
    // datasets, and a document line could not refer to them.
    PostPendingCatalogEdits(*dm, CatalogIngredients | CatalogProducts);
    EXPECT_FALSE(ing.isEditing());
    EXPECT_FALSE(prod.isEditing());
    EXPECT_EQ(count("select count(*) from Ingredients where Name = 'Мука'"), 1);
    EXPECT_EQ(count("select count(*) from Products where Name = 'Эклер'"), 1);

    // A refused row stops the save and stays in the editor.
    ing.append();
    ing.setFieldValue("Name", QString("Сахар"));
    // The unit is not an accepted one, so the row is refused while being posted.
    ing.setFieldText("BaseUnit", QString("ящик"));
    EXPECT_THROW(PostPendingCatalogEdits(*dm, CatalogIngredients), AppError);
    EXPECT_TRUE(ing.isEditing());
    // Still only "Мука" from the first part.
    EXPECT_EQ(count("select count(*) from Ingredients"), 1);
    // Ends the edit that the refusal left open before the module is torn down.
    ing.cancel();
}

TEST_F(DocDbTest, OnlyTheCatalogsADocumentReadsArePosted) {
    // An empty new row left in one catalog window must not stop a document that never reads that catalog.
    const struct {
        const char* document;
        unsigned catalogs;
        bool ingredientPosted, productPosted, customerPosted;
    } cases[] = {
        {"purchase", CatalogIngredients, true, false, false},
        {"sale", CatalogProducts | CatalogCustomers, false, true, true},
        {"production", CatalogProducts | CatalogIngredients, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        Dataset* all[] = {&dm->qryIngredients, &dm->qryProducts, &dm->qryCustomers};
        for (Dataset* ds : all)
            ds->append(); // nothing typed: posting any of them would fail on its empty name
        // In the same order as the datasets in all[], because the loop below pairs them by index.
        const bool expected[] = {c.ingredientPosted, c.productPosted, c.customerPosted};
        bool threw = false;
        // The kind of exception is left open here, since only the refusal itself matters.
        try {
            PostPendingCatalogEdits(*dm, c.catalogs);
        } catch (const std::exception&) {
            threw = true;
        }
        // Every catalog it reads was tried (the empty name refused), none it does not read.
        EXPECT_TRUE(threw);
        // A catalog outside the mask must still be in edit state, which shows that it was not
        // touched.
        for (int i = 0; i < 3; ++i)
            if (!expected[i])
                EXPECT_TRUE(all[i]->isEditing()) << i;
        // Drops the unfinished rows, so the next case starts with none of the three datasets in
        // edit state.
        for (Dataset* ds : all)
            if (ds->isEditing())
                ds->cancel();
    }
}

/*
 * Runs Dataset against a small SQLite file and checks what the dataset shows, and in many tests
 * also what SQL reads back from the tables. The fixture fills two tables through one connection,
 * and helpers return datasets already opened on them. A test then moves, edits, posts, filters or
 * refreshes, and reads the tables through the same connection to tell a stored value from one held
 * in memory. Later groups cover views notified of changes, locked files, reading in packets and
 * event handlers. Expected row numbers count from zero, while generated IDs count from one, so the
 * row with ID 3 is row 2.
 */
#include "data/Dataset.h"

#include "TestSupport.h"
#include "common/AppError.h"
#include "common/Format.h"
#include "data/Sqlite.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// GoogleTest builds a fresh fixture for each test, so IDs restart at 1 and rows written by one
// test are not seen by the next.
class DatasetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Texts such as "12,5" and "0,75" in the tests are parsed and printed with this separator,
        // so it is fixed here instead of depending on the machine's settings.
        Fmt::setDecimalSeparator(QLatin1Char(','));
        conn.open(tmp.file("t.db"));
        conn.exec("create table Items(ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(200) NOT NULL, "
                  "Unit VARCHAR(10), Price REAL)");
        // The key spans two columns and neither is generated, so an update that tested just one of
        // them could hit several rows.
        conn.exec("create table Lines(ProductID INTEGER NOT NULL, IngredientID INTEGER NOT NULL, Qty REAL "
                  "NOT NULL, "
                  "PRIMARY KEY (ProductID, IngredientID))");
        // The generated IDs follow the insertion order: Мука 1, Сахар 2, Яйцо 3. Tests use these
        // numbers directly, so a new row belongs at the end.
        conn.exec("insert into Items(Name, Unit, Price) values ('Мука', 'кг', 40), ('Сахар', 'кг', 60), "
                  "('Яйцо', 'шт', 12)");
        // Ingredient 1 occurs under both products on purpose: it shows whether a write to product
        // 1 leaks into product 2.
        conn.exec("insert into Lines values (1, 1, 0.5), (1, 3, 2), (2, 1, 0.25)");
    }

    // The last argument of setUpdateTable goes with a key the database generates: after an insert
    // is posted, the dataset reads the new ID back. The update table is named before open, and
    // without one the dataset is read-only.
    std::unique_ptr<Dataset> items() {
        auto ds = std::make_unique<Dataset>(conn, "select * from Items order by ID");
        ds->setUpdateTable("Items", "ID", true);
        ds->open();
        return ds;
    }

    // The key columns are given as one text separated by a semicolon. The parameter is set before
    // open because the query needs its value to run.
    std::unique_ptr<Dataset> lines(qint64 productId) {
        auto ds = std::make_unique<Dataset>(
            conn,
            "select ProductID, IngredientID, Qty from Lines where ProductID = :ID order by IngredientID");
        ds->setUpdateTable("Lines", "ProductID;IngredientID");
        ds->setParam("ID", productId);
        ds->open();
        return ds;
    }

    // Asks the database itself, past the rows a dataset holds, so a check on it proves that a
    // value was or was not written.
    QVariant scalar(const QString& sql) { return conn.scalar(sql); }

    // Members are destroyed in reverse order, so conn goes before the folder holding its file.
    // Keep this order.
    TempFolder tmp;
    db::Connection conn;
};

TEST_F(DatasetTest, ReadsRowsFieldsAndNavigates) {
    auto ds = items();
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_EQ(ds->fieldNames(), (QStringList{"ID", "Name", "Unit", "Price"}));
    EXPECT_EQ(ds->fieldType("Price"), Dataset::FieldType::Float);
    EXPECT_EQ(ds->fieldType("ID"), Dataset::FieldType::Integer);
    QStringList names;
    // The loop asks for "name" although the column is Name: field names are found regardless of
    // letter case.
    for (ds->first(); !ds->eof(); ds->next())
        names << ds->fieldString("name");
    EXPECT_EQ(names, (QStringList{"Мука", "Сахар", "Яйцо"}));
    // Stepping past the end sets eof but keeps the last row current, row 2 of 0 to 2. That is why
    // prior() then lands on row 1, Сахар.
    EXPECT_EQ(ds->recNo(), 2);
    ds->prior();
    EXPECT_EQ(ds->fieldString("Name"), "Сахар");
    EXPECT_FALSE(ds->bof());
    ds->first();
    ds->prior();
    EXPECT_TRUE(ds->bof());
    // Here true means ignore letter case. The last argument of setFilter and LikeMatch has the
    // opposite sense, where true means respect it.
    EXPECT_TRUE(ds->locate("Name", "яйцо", true));
    EXPECT_EQ(ds->fieldValue("ID").toLongLong(), 3);
    EXPECT_FALSE(ds->locate("Name", "яйцо", false));
    EXPECT_EQ(ds->fieldValue("ID").toLongLong(), 3); // a failed locate does not move
}

TEST_F(DatasetTest, InsertReadsBackGeneratedIdAndWritesEmptyTextAsNull) {
    auto ds = items();
    ds->append();
    // The key stays null until the insert has reached the database, so code handling a new row
    // cannot rely on its ID before post().
    EXPECT_TRUE(ds->fieldValue("ID").isNull());
    ds->setFieldValue("Name", "Масло");
    // Empty text is stored as NULL, not as an empty string; the isNull check on Unit below depends
    // on it.
    ds->setFieldText("Unit", "");
    ds->setFieldText("Price", "12,5");
    ASSERT_TRUE(ds->post());
    EXPECT_EQ(ds->state(), Dataset::State::Browse);
    EXPECT_EQ(ds->fieldValue("ID").toLongLong(), 4);
    EXPECT_EQ(scalar("select Name from Items where ID = 4").toString(), "Масло");
    EXPECT_TRUE(scalar("select Unit from Items where ID = 4").isNull());
    EXPECT_DOUBLE_EQ(scalar("select Price from Items where ID = 4").toDouble(), 12.5);

    ds->append();
    ds->setFieldValue("Name", "Ваниль");
    ds->post();
    // The posted row stays current, so the generated key can be read from the dataset straight
    // after post().
    EXPECT_EQ(ds->fieldValue("ID").toLongLong(), 5);
    EXPECT_EQ(ds->recordCount(), 5);
}

TEST_F(DatasetTest, UpdateWritesOnlyChangedColumnsOfTheEditedRow) {
    auto ds = items();
    ASSERT_TRUE(ds->locate("ID", 2));
    // Another writer changes a column the dataset still holds the old value of.
    conn.exec("update Items set Price = 99 where ID = 2");
    // The dataset still holds Price 60 while the table now has 99. If post() wrote the whole row,
    // 60 would come back; since just Name changed, 99 must survive.
    ds->edit();
    ds->setFieldValue("Name", "Сахар-песок");
    ASSERT_TRUE(ds->post());
    EXPECT_EQ(scalar("select Name from Items where ID = 2").toString(), "Сахар-песок");
    EXPECT_DOUBLE_EQ(scalar("select Price from Items where ID = 2").toDouble(), 99.0);
    EXPECT_EQ(scalar("select Name from Items where ID = 1").toString(), "Мука");
}

TEST_F(DatasetTest, CompositeKeyUpdateAndDeleteTouchOnlyTheirRow) {
    auto ds = lines(1);
    ASSERT_EQ(ds->recordCount(), 2);
    // The two lists run in parallel: the first name goes with the first value, and a row must
    // match both.
    ASSERT_TRUE(ds->locate(QStringList{"ProductID", "IngredientID"}, QVariantList{1, 1}));
    ds->edit();
    ds->setFieldText("Qty", "0,75");
    ds->post();
    EXPECT_DOUBLE_EQ(scalar("select Qty from Lines where ProductID = 1 and IngredientID = 1").toDouble(),
                     0.75);
    // Product 2 also has a line for ingredient 1. An update that looked for the ingredient alone
    // would have changed its 0.25 as well.
    EXPECT_DOUBLE_EQ(scalar("select Qty from Lines where ProductID = 2 and IngredientID = 1").toDouble(),
                     0.25);

    // Changing a key column finds the row by its old key.
    ds->edit();
    ds->setFieldValue("IngredientID", 2);
    ds->post();
    // The row went from key (1, 1) to (1, 2). Searching by the new key would have matched nothing
    // and left (1, 1) in place.
    EXPECT_EQ(scalar("select count(*) from Lines where ProductID = 1 and IngredientID = 1").toLongLong(), 0);
    EXPECT_DOUBLE_EQ(scalar("select Qty from Lines where ProductID = 1 and IngredientID = 2").toDouble(),
                     0.75);

    // Deletes line (1, 3), leaving (1, 2) for product 1, while the single line of product 2 stays.
    ASSERT_TRUE(ds->locate("IngredientID", 3));
    ds->deleteRecord();
    EXPECT_EQ(ds->recordCount(), 1);
    EXPECT_EQ(scalar("select count(*) from Lines where ProductID = 1").toLongLong(), 1);
    EXPECT_EQ(scalar("select count(*) from Lines where ProductID = 2").toLongLong(), 1);
}

TEST_F(DatasetTest, ParameterSelectsTheDetailRows) {
    auto ds = lines(2);
    EXPECT_EQ(ds->recordCount(), 1);
    ds->close();
    // The name is accepted with or without its colon: lines() set the same parameter as "ID".
    ds->setParam(":ID", 1);
    ds->open();
    EXPECT_EQ(ds->recordCount(), 2);
    // Changing the SQL of an open dataset runs the new query at once and keeps the parameter. With
    // ID still 1, the quantities are 0.5 and 2, and one of them is above 1.
    ds->setSql("select ProductID, IngredientID, Qty from Lines where ProductID = :ID and Qty > 1");
    EXPECT_TRUE(ds->isOpen());
    EXPECT_EQ(ds->recordCount(), 1);
}

TEST_F(DatasetTest, OldValueIsTheValueWhenEditingBeganAndNullForNewRows) {
    auto ds = items();
    ds->edit();
    ds->setFieldValue("Name", "Мука в/с");
    EXPECT_EQ(ds->fieldString("Name"), "Мука в/с");
    // During an edit the current value and the value from before it are both available, so a
    // handler can compare them.
    EXPECT_EQ(ds->oldValue("Name").toString(), "Мука");
    ds->cancel();
    EXPECT_EQ(ds->fieldString("Name"), "Мука");

    ds->append();
    ds->setFieldValue("Name", "Соль");
    // A new row has no earlier state, so its old values are null even for a field that has just
    // been set.
    EXPECT_TRUE(ds->oldValue("Name").isNull());
    EXPECT_TRUE(ds->oldValue("ID").isNull());
    ds->cancel();
    // Cancelling an append removes the new row, whereas cancelling an edit above merely restored
    // the values.
    EXPECT_EQ(ds->recordCount(), 3);
}

TEST_F(DatasetTest, FailingBeforePostKeepsTheRowInEditStateWithItsValues) {
    auto ds = items();
    bool reject = true;
    // The flag is captured by reference, so changing it later lets the same handler pass without
    // being registered again.
    ds->onBeforePost.add([&](Dataset&) {
        if (reject)
            throw AppError("Неверная базовая единица.");
    });
    ds->edit();
    ds->setFieldValue("Unit", "xx");
    EXPECT_THROW(ds->post(), AppError);
    // An exception from the handler leaves the edit open with what was typed, so the user can
    // correct it and post again; the table still holds the old unit.
    EXPECT_EQ(ds->state(), Dataset::State::Edit);
    EXPECT_EQ(ds->fieldString("Unit"), "xx");
    EXPECT_EQ(scalar("select Unit from Items where ID = 1").toString(), "кг");

    reject = false;
    EXPECT_TRUE(ds->post());
    EXPECT_EQ(scalar("select Unit from Items where ID = 1").toString(), "xx");
}

TEST_F(DatasetTest, SilentStopInBeforePostCancelsThePostQuietly) {
    auto ds = items();
    // SilentStop is treated differently from AppError: post() catches it and returns false, so
    // callers must check the result to know whether the row was saved. The token kept here is
    // needed to remove the handler later.
    const auto stop = ds->onBeforePost.add([](Dataset&) { throw SilentStop(); });
    ds->append();
    ds->setFieldValue("Name", "Соль");
    EXPECT_FALSE(ds->post());
    EXPECT_EQ(ds->state(), Dataset::State::Insert);
    EXPECT_EQ(ds->fieldString("Name"), "Соль");
    EXPECT_EQ(scalar("select count(*) from Items").toLongLong(), 3);
    // Moving away would need the post: the move is stopped too.
    EXPECT_THROW(ds->first(), SilentStop);
    EXPECT_EQ(ds->state(), Dataset::State::Insert);

    // A handler that drops the new row itself also stops the post.
    EXPECT_TRUE(ds->onBeforePost.remove(stop));
    // cancel() has already removed the row when the handler throws, and the exception keeps post()
    // from going on to write it. The dataset ends in Browse state, not in Insert as in the case
    // above.
    ds->onBeforePost.add([](Dataset& d) {
        d.cancel();
        throw SilentStop();
    });
    EXPECT_FALSE(ds->post());
    EXPECT_EQ(ds->state(), Dataset::State::Browse);
    EXPECT_EQ(ds->recordCount(), 3);
}

TEST_F(DatasetTest, DatabaseErrorOnPostKeepsTheRowInInsertState) {
    auto ds = items();
    ds->append();
    ds->setFieldValue("Unit", "кг"); // Name is NOT NULL
    // The constraint is checked by SQLite during the write, after the dataset has accepted the
    // value. The row survives the error, so adding the name is enough for the second post() to
    // succeed.
    EXPECT_THROW(ds->post(), DbError);
    EXPECT_EQ(ds->state(), Dataset::State::Insert);
    EXPECT_EQ(ds->fieldString("Unit"), "кг");
    ds->setFieldValue("Name", "Соль");
    EXPECT_TRUE(ds->post());
    EXPECT_EQ(scalar("select count(*) from Items").toLongLong(), 4);
}

TEST_F(DatasetTest, MovingAwayPostsEditsAndDropsUntouchedNewRows) {
    auto ds = items();
    // Runs while append() sets up the row. Values set here are defaults and do not count as
    // changes made by the user.
    ds->onNewRecord.add([](Dataset& d) { d.setFieldValue("Unit", "кг"); });
    ds->append();
    EXPECT_EQ(ds->fieldString("Unit"), "кг");
    // Name is still missing, so an attempt to save this row would break its NOT NULL rule. The
    // move succeeds because the untouched row is dropped instead.
    ds->first(); // only defaults: nothing to save
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_EQ(ds->state(), Dataset::State::Browse);

    ds->edit();
    ds->setFieldValue("Price", 41.0);
    // Leaving an edited row posts it first and moves afterwards, so Price 41 is in the table
    // without a call to post().
    ds->next();
    EXPECT_DOUBLE_EQ(scalar("select Price from Items where ID = 1").toDouble(), 41.0);
    EXPECT_EQ(ds->fieldValue("ID").toLongLong(), 2);
}

TEST_F(DatasetTest, RefreshRereadsAndKeepsTheCurrentRowByKey) {
    auto ds = std::make_unique<Dataset>(conn, "select * from Items order by Name");
    ds->setUpdateTable("Items", "ID", true);
    ds->open();
    ASSERT_TRUE(ds->locate("Name", "Сахар"));
    const int before = ds->recNo();
    conn.exec("insert into Items(Name) values ('Агар')"); // sorts first
    conn.exec("update Items set Price = 70 where ID = 2");
    ds->refresh();
    EXPECT_EQ(ds->recordCount(), 4);
    // Sorted by name, Сахар was row 1. Агар now comes before it, so the same record is row 2.
    // Restoring the old row number would have selected Мука; the key finds ID 2 again.
    EXPECT_EQ(ds->recNo(), before + 1);
    EXPECT_EQ(ds->fieldValue("ID").toLongLong(), 2);
    EXPECT_DOUBLE_EQ(ds->fieldValue("Price").toDouble(), 70.0);
}

TEST_F(DatasetTest, DefaultTextConversionFollowsTheFieldType) {
    auto ds = items();
    ds->edit();
    EXPECT_THROW(ds->setFieldText("Price", "abc"), AppError);
    EXPECT_THROW(ds->setFieldText("Price", "1.5"), AppError); // the separator in use is ","
    // A text that cannot be converted changes nothing: the field still holds 40 after both
    // refusals.
    EXPECT_DOUBLE_EQ(ds->fieldValue("Price").toDouble(), 40.0);
    // Spaces around the number are ignored, and the text read back is the plain "1,5".
    ds->setFieldText("Price", " 1,5 ");
    EXPECT_DOUBLE_EQ(ds->fieldValue("Price").toDouble(), 1.5);
    EXPECT_EQ(ds->fieldText("Price"), "1,5");
    ds->setFieldText("Price", "");
    EXPECT_TRUE(ds->isNull("Price"));
    EXPECT_THROW(ds->setFieldText("ID", "x"), AppError);
    // The pattern is written with a point whatever separator is in use, and the output takes the
    // separator: 2.0 is shown as "2,00".
    ds->setDisplayFormat("Price", "0.00");
    ds->setFieldValue("Price", 2.0);
    EXPECT_EQ(ds->fieldText("Price"), "2,00");
    ds->setFieldFlags("Name", Dataset::ReadOnly);
    EXPECT_THROW(ds->setFieldText("Name", "x"), AppError);
}

TEST_F(DatasetTest, TextHandlersCalculatedAndLookupFields) {
    // ds gets a plain pointer to this dataset for its lookups. Being declared first, it is
    // destroyed last and so outlives ds.
    auto ingredients = items();
    auto ds = lines(1);
    // lines() returns an open dataset; it is closed so that the extra fields are added before the
    // rows are read.
    ds->close();
    ds->addLookupField("NameLookup", "IngredientID", ingredients.get(), "ID", "Name");
    ds->addCalculatedField("Double", Dataset::FieldType::Float);
    // Writes the computed value through setFieldValue, although typing into the same field with
    // setFieldText is refused further down.
    ds->onCalcFields.add([](Dataset& d) { d.setFieldValue("Double", d.fieldValue("Qty").toDouble() * 2); });
    // Changes what is displayed, not what is stored: Qty 2 shows as "2 шт." while the calculation
    // still uses the number 2.
    ds->setGetTextHandler("Qty", [](Dataset& d, const QString& f) {
        return QStringLiteral("%1 шт.").arg(d.fieldValue(f).toDouble());
    });
    ds->setSetTextHandler("Qty", [](Dataset& d, const QString& f, const QString& text) {
        d.setFieldValue(f, text.toDouble() / 1000);
    });
    ds->open();
    EXPECT_EQ(ds->textAt(0, ds->fieldIndex("NameLookup")), "Мука");
    EXPECT_EQ(ds->textAt(1, ds->fieldIndex("NameLookup")), "Яйцо");
    EXPECT_EQ(ds->textAt(1, ds->fieldIndex("Qty")), "2 шт.");
    EXPECT_DOUBLE_EQ(ds->valueAt(1, ds->fieldIndex("Double")).toDouble(), 4.0);

    ds->edit();
    ds->setFieldText("Qty", "250");
    EXPECT_DOUBLE_EQ(ds->fieldValue("Qty").toDouble(), 0.25);
    // Calculated fields follow a change at once, before any post: 0.25 * 2 = 0.5. The lookup below
    // likewise follows the new ingredient ID.
    EXPECT_DOUBLE_EQ(ds->fieldValue("Double").toDouble(), 0.5);
    ds->setFieldValue("IngredientID", 2);
    EXPECT_EQ(ds->fieldString("NameLookup"), "Сахар");
    EXPECT_THROW(ds->setFieldText("Double", "1"), AppError);
    ds->post();
    EXPECT_DOUBLE_EQ(scalar("select Qty from Lines where ProductID = 1 and IngredientID = 2").toDouble(),
                     0.25);
}

struct LikeCase {
    const char* text;
    const char* pattern;
    bool caseSensitive;
    bool match;
};

// The pattern must cover the whole text. A percent sign stands for any run of characters, even
// none, and an underscore for exactly one; brackets and points are plain characters. Two quotes in
// a pattern mean two quotes, not one escaped quote, so "a' b" does not match "%''%".
TEST(LikeMatch, WildcardsQuotesAndLetterCase) {
    const LikeCase cases[] = {
        {"Мука", "мука", false, true},
        {"Мука", "мука", true, false},
        {"МУКА ВЫСШИЙ СОРТ", "%сорт%", false, true},
        {"Ёжик", "ёж%", false, true},
        {"O'Brien", "%o'b%", false, true},
        {"OBrien", "%o'b%", false, false},
        {"a'' b", "%''%", true, true},
        {"a' b", "%''%", true, false},
        {"мука", "м_ка", true, true},
        {"мкка", "м_ка", true, true},
        {"мка", "м_ка", true, false},
        {"abc", "a%c", true, true},
        {"ac", "a%c", true, true},
        {"abcbd", "a%b%d", true, true},
        {"abcbe", "a%b%d", true, false},
        {"", "%", true, true},
        {"", "_", true, false},
        {"x", "", true, false},
        {"100%", "100%", true, true},
        {"[a]", "[a]", true, true},
        {"a", "[a]", true, false},
        {"a.b", "a.b", true, true},
        {"axb", "a.b", true, false},
    };
    for (const LikeCase& c : cases)
        EXPECT_EQ(LikeMatch(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern), c.caseSensitive),
                  c.match)
            << c.text << " LIKE " << c.pattern;
}

TEST_F(DatasetTest, FilterTreatsUserTextAsTextAndFoldsCyrillic) {
    // The doubled quotes are SQL escaping, so the stored name has single ones: Сыр 'Российский'.
    conn.exec("insert into Items(Name) values ('Сыр ''Российский''')");
    conn.exec("insert into Items(Name) values ('мука ржаная')");
    auto ds = items();
    ASSERT_EQ(ds->recordCount(), 5);

    struct Case {
        const char* pattern;
        bool caseSensitive;
        QStringList names;
    };
    // The pattern containing "or 1=1" finds nothing because it is compared as text and no name
    // contains it. The upper-case Cyrillic pattern still finds lower-case names, which SQLite's
    // built-in LIKE would not do, as it folds ASCII letters by default.
    const Case cases[] = {
        {"%'%", false, {"Сыр 'Российский'"}},
        {"%' or 1=1 --%", false, {}},
        {"%мука%", false, {"Мука", "мука ржаная"}},
        {"%мука%", true, {"мука ржаная"}},
        {"%МУКА%", false, {"Мука", "мука ржаная"}},
        {"_а%", false, {"Сахар"}},
        {"%", false, {"Мука", "Сахар", "Яйцо", "Сыр 'Российский'", "мука ржаная"}},
    };
    for (const Case& c : cases) {
        // A new filter replaces the previous one instead of narrowing it, so the cases do not
        // depend on their order.
        ds->setFilter("Name", QString::fromUtf8(c.pattern), c.caseSensitive);
        QStringList got;
        for (ds->first(); !ds->eof(); ds->next())
            got << ds->fieldString("Name");
        EXPECT_EQ(got, c.names) << c.pattern;
    }
    ds->clearFilter();
    EXPECT_EQ(ds->recordCount(), 5);
}

TEST_F(DatasetTest, FilterSurvivesRefreshAndSkipsNulls) {
    auto ds = items();
    // Even a bare percent sign does not match NULL. After the refresh there are five rows, and the
    // one without a unit is hidden, which leaves four.
    ds->setFilter("Unit", "%", false);
    EXPECT_EQ(ds->recordCount(), 3);
    conn.exec("insert into Items(Name) values ('Без единицы')");
    conn.exec("insert into Items(Name, Unit) values ('Сода', 'кг')");
    ds->refresh();
    EXPECT_EQ(ds->recordCount(), 4);
    // Units equal to кг belong to Мука, Сахар and the new Сода, hence three rows.
    ds->setFilter("Unit", "кг", true);
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_THROW(ds->setFilter("Missing", "x", true), AppError);
}

// Keeps the notifications as text in their order of arrival, so a test can compare the whole
// sequence, including events that should not have come.
class RecordingListener : public DatasetListener {
public:
    void datasetAboutToReset(Dataset&) override { events << "aboutToReset"; }
    void datasetReset(Dataset&) override { events << "reset"; }
    void datasetRowInserted(Dataset&, int row) override { events << QStringLiteral("inserted %1").arg(row); }
    void datasetRowRemoved(Dataset&, int row) override { events << QStringLiteral("removed %1").arg(row); }
    QStringList events;
};

TEST_F(DatasetTest, FrozenViewsSeeOneResetForManyChanges) {
    auto ds = items();
    RecordingListener l;
    ds->addListener(&l);
    // Updates nest. The first beginUpdate announces the reset, and the closing "reset" waits for
    // the matching outermost endUpdate; the inner pair around refresh() adds nothing. In between,
    // inserts and reopenings are not reported separately.
    ds->beginUpdate();
    ds->close();
    ds->open();
    ds->append();
    ds->setFieldValue("Name", "Соль");
    ds->post();
    ds->beginUpdate();
    ds->refresh();
    ds->endUpdate();
    EXPECT_EQ(l.events, QStringList{"aboutToReset"});
    ds->endUpdate();
    EXPECT_EQ(l.events, (QStringList{"aboutToReset", "reset"}));

    l.events.clear();
    ds->first();
    // The new row goes before the current one, so it becomes row 0. Outside an update block, views
    // hear of single rows again.
    ds->insert();
    ds->cancel();
    EXPECT_EQ(l.events, (QStringList{"inserted 0", "removed 0"}));
    // The listener is destroyed before ds, because it was declared later, so its pointer has to be
    // taken out first.
    ds->removeListener(&l);
}

// Reads by row index and leaves the current row alone, so it can check a dataset without
// triggering the post that a move may cause. It covers just the rows fetched so far.
QStringList namesOfRows(const Dataset& ds) {
    QStringList names;
    for (int r = 0; r < ds.fetchedCount(); ++r)
        names << ds.valueAt(r, ds.fieldIndex("Name")).toString();
    return names;
}

// A grid told that a row is leaving moves its cursor and submits the row it leaves, before the row is
// gone: the dataset must already be out of insert state then.
class CallingBackListener : public DatasetListener {
public:
    explicit CallingBackListener(std::function<void(Dataset&)> f) : m_f(std::move(f)) {}
    void datasetRowAboutToBeRemoved(Dataset& ds, int) override {
        // The state is noted before the callback runs, so it shows what the view found and not
        // what the callback caused.
        seenStates.push_back(ds.state());
        m_f(ds);
    }
    std::vector<Dataset::State> seenStates;

private:
    std::function<void(Dataset&)> m_f;
};

TEST_F(DatasetTest, ARowBeingInsertedLeavesCleanlyWhenViewsCallBackDuringTheRemoval) {
    struct Case {
        const char* label;
        int insertBefore; // -1: append
        bool byDelete;
        std::function<void(Dataset&)> callBack;
    };
    const std::vector<Case> cases = {
        {"appended, cancelled, the view cancels too", -1, false, [](Dataset& d) { d.cancel(); }},
        {"appended, deleted, the view posts", -1, true, [](Dataset& d) { d.post(); }},
        {"inserted first, deleted, the view moves on", 0, true, [](Dataset& d) { d.setRecNo(2); }},
        {"inserted second, cancelled, the view moves back", 1, false, [](Dataset& d) { d.setRecNo(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto ds = items();
        if (c.insertBefore < 0) {
            ds->append();
        } else {
            // insert() places the new row before the current one, so this choice decides where it
            // appears: 0 puts it first, 1 second.
            ds->setRecNo(c.insertBefore);
            ds->insert();
        }
        ds->setFieldValue("Name", "Соль");
        CallingBackListener l(c.callBack);
        ds->addListener(&l);
        // On a row that was never saved, deleteRecord() must simply drop it, as cancel() does; no
        // record in the table belongs to it.
        if (c.byDelete)
            ds->deleteRecord();
        else
            ds->cancel();
        ds->removeListener(&l);
        // Exactly one entry is expected: a cancel, post or move made from inside the notification
        // must not start a second removal.
        EXPECT_EQ(l.seenStates, std::vector<Dataset::State>{Dataset::State::Browse});
        EXPECT_EQ(ds->state(), Dataset::State::Browse);
        EXPECT_EQ(namesOfRows(*ds), (QStringList{"Мука", "Сахар", "Яйцо"}));
        EXPECT_EQ(scalar("select count(*) from Items").toLongLong(), 3) << "nothing written, nothing deleted";
        // The callbacks leave the cursor in different places, so the test asks just for a valid
        // row.
        EXPECT_GE(ds->recNo(), 0);
        EXPECT_LT(ds->recNo(), 3);
    }
}

} // namespace

namespace {

TEST_F(DatasetTest, BeforeDeleteCanRefuseAndAfterEventsFollowTheWrite) {
    auto ds = items();
    QStringList events;
    // Throwing refuses the delete before anything is written. It happens ahead of the logging
    // line, so the refused attempt on Мука leaves no event.
    ds->onBeforeDelete.add([&](Dataset& d) {
        if (d.fieldString("Name") == "Мука")
            throw AppError("Используется в рецептах.");
        events << "beforeDelete " + d.fieldString("Name");
    });
    ds->onAfterDelete.add([&](Dataset&) { events << "afterDelete"; });
    // The count is read inside the handler to show that the insert is already in the table: 3
    // rows, minus one deleted, plus one added, makes 3.
    ds->onAfterPost.add([&](Dataset& d) {
        events << QStringLiteral("afterPost %1 in db: %2")
                      .arg(d.fieldString("Name"))
                      .arg(d.connection().scalar("select count(*) from Items").toLongLong());
    });
    EXPECT_THROW(ds->deleteRecord(), AppError);
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_EQ(scalar("select count(*) from Items").toLongLong(), 3);

    ds->next();
    ds->deleteRecord();
    EXPECT_EQ(ds->fieldString("Name"), "Яйцо"); // the next row becomes current
    EXPECT_EQ(scalar("select count(*) from Items where ID = 2").toLongLong(), 0);
    ds->append();
    ds->setFieldValue("Name", "Соль");
    ds->post();
    EXPECT_EQ(events, (QStringList{"beforeDelete Сахар", "afterDelete", "afterPost Соль in db: 3"}));
}

} // namespace

namespace {

// Walks the dataset, so it moves the current row to the last one, posts a pending edit on the way
// and, with packets, reads the table to its end.
QStringList namesOf(Dataset& ds) {
    QStringList names;
    for (ds.first(); !ds.eof(); ds.next())
        names << ds.fieldString("Name");
    return names;
}

TEST_F(DatasetTest, ReadFailingOnALockedFileLeavesTheDatasetAsItWas) {
    // Keeps each attempt on the locked file down to about 50 milliseconds of waiting.
    conn.setBusyTimeout(50);
    auto ds = std::make_unique<Dataset>(conn, "select * from Items order by Name");
    ds->setUpdateTable("Items", "ID", true);
    ds->open();
    ASSERT_TRUE(ds->locate("Name", "Сахар"));
    const int row = ds->recNo();
    Dataset closed(conn, "select * from Items");

    db::Connection other;
    other.open(tmp.file("t.db"));
    // Takes the lock that keeps the fixture's connection from reading. The delete that follows
    // stays uncommitted until the end of the test.
    other.exec("BEGIN EXCLUSIVE");
    other.exec("delete from Items where Name = 'Мука'");
    // Caught by hand because the wording matters too: the message must be the translated one,
    // without SQLite's own word "locked".
    try {
        ds->refresh();
        ADD_FAILURE() << "the refresh must fail while the file is locked";
    } catch (const db::BusyError& e) {
        EXPECT_TRUE(e.message().contains("другой программой")) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains("locked"));
    }
    EXPECT_TRUE(ds->isOpen());
    EXPECT_EQ(ds->state(), Dataset::State::Browse);
    EXPECT_EQ(ds->recNo(), row);
    EXPECT_EQ(ds->fieldString("Name"), "Сахар");
    EXPECT_EQ(ds->fieldNames(), (QStringList{"ID", "Name", "Unit", "Price"}));
    // The rows read earlier are still complete, Мука included: a failed refresh must not discard
    // the old rows before the new ones have arrived.
    EXPECT_EQ(namesOf(*ds), (QStringList{"Мука", "Сахар", "Яйцо"}));

    // A closed dataset that cannot be opened stays closed.
    EXPECT_THROW(closed.open(), db::BusyError);
    EXPECT_FALSE(closed.isOpen());
    EXPECT_EQ(closed.fieldCount(), 0);
    // Writing through the locked file fails the same way and keeps the edit.
    ds->edit();
    ds->setFieldValue("Price", 1.0);
    EXPECT_THROW(ds->post(), db::BusyError);
    EXPECT_EQ(ds->state(), Dataset::State::Edit);
    // Gives up the refused price; otherwise a later move would try to post it again.
    ds->cancel();

    // Releases the lock and makes the delete visible, so the next refresh succeeds and Мука is
    // gone.
    other.commit();
    ds->refresh();
    EXPECT_EQ(namesOf(*ds), (QStringList{"Сахар", "Яйцо"}));
}

// Adds seven rows to the three of the base fixture, enough to fill five packets of two.
class PacketTest : public DatasetTest {
protected:
    void SetUp() override {
        // Must come first, since it opens the connection and creates the table filled below.
        DatasetTest::SetUp();
        for (const char* n : {"Агар", "Ваниль", "Желатин", "Какао", "Мёд", "Соль", "Сода"})
            conn.exec(QStringLiteral("insert into Items(Name, Unit) values ('%1', 'кг')")
                          .arg(QString::fromUtf8(n)));
    }
    // Ten rows in ID order, read two at a time.
    std::unique_ptr<Dataset> packets(const QString& sql = "select * from Items order by ID") {
        auto ds = std::make_unique<Dataset>(conn, sql);
        ds->setUpdateTable("Items", "ID", true);
        // Set before open, so that opening reads two rows and not the whole table.
        ds->setPacketSize(2);
        ds->open();
        return ds;
    }
    const QStringList all{"Мука",    "Сахар", "Яйцо", "Агар", "Ваниль",
                          "Желатин", "Какао", "Мёд",  "Соль", "Сода"};
};

TEST_F(PacketTest, RowsAreReadAsFarAsTheyAreNeeded) {
    auto ds = packets();
    EXPECT_EQ(ds->fetchedCount(), 2);
    EXPECT_TRUE(ds->canFetchMore());
    // Row 4 is the fifth row, so two more packets are read: 2 + 2 + 2 = 6 rows. Reading ahead for
    // display leaves the current row where it was.
    EXPECT_EQ(ds->textAt(4, ds->fieldIndex("Name")), "Ваниль");
    EXPECT_EQ(ds->fetchedCount(), 6);
    EXPECT_EQ(ds->recNo(), 0);
    EXPECT_EQ(namesOf(*ds), all);
    EXPECT_FALSE(ds->canFetchMore());

    // What needs the whole table reads it, each from a fresh dataset.
    struct Case {
        const char* what;
        std::function<void(Dataset&)> run;
        // The name expected to be current afterwards. Counting and findRow() stay on the first
        // row, the others move; the filter hides Мука, so Сахар, the first match, takes over.
        const char* current;
    } cases[] = {
        {"recordCount", [](Dataset& d) { EXPECT_EQ(d.recordCount(), 10); }, "Мука"},
        {"last", [](Dataset& d) { d.last(); }, "Сода"},
        {"locate", [](Dataset& d) { EXPECT_TRUE(d.locate("Name", "мёд", true)); }, "Мёд"},
        {"setRecNo", [](Dataset& d) { d.setRecNo(8); }, "Соль"},
        {"findRow", [](Dataset& d) { EXPECT_EQ(d.findRow("ID", 9), 8); }, "Мука"},
        {"filter", [](Dataset& d) { d.setFilter("Name", "С%", false); }, "Сахар"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = packets();
        c.run(*d);
        EXPECT_EQ(d->fieldString("Name"), QString::fromUtf8(c.current));
    }
    auto filtered = packets();
    filtered->setFilter("Name", "С%", false);
    EXPECT_EQ(namesOf(*filtered), (QStringList{"Сахар", "Соль", "Сода"}));
}

TEST_F(PacketTest, RefreshReadsOnePacketAndFindsTheCurrentRowFurtherOn) {
    auto ds = packets();
    ds->refresh();
    EXPECT_EQ(ds->fetchedCount(), 2);

    ASSERT_TRUE(ds->locate("Name", "Какао"));
    conn.exec("update Items set Price = 5 where Name = 'Какао'");
    ds->refresh();
    EXPECT_EQ(ds->recNo(), 6);
    EXPECT_EQ(ds->fieldString("Name"), "Какао");
    EXPECT_DOUBLE_EQ(ds->fieldValue("Price").toDouble(), 5.0);
    // Какао is row 6, in the fourth packet, so eight rows are enough to find it again and the rest
    // can stay unread.
    EXPECT_LT(ds->fetchedCount(), 10);
    EXPECT_EQ(namesOf(*ds), all);
}

TEST_F(PacketTest, WritesBetweenPacketsNeitherDuplicateNorLoseRows) {
    auto ds = packets();
    // Only two rows have been read at this point. The new row must show up once at the end, even
    // though the unread part of the query could return it too.
    ds->append();
    ds->setFieldValue("Name", "Изюм");
    ASSERT_TRUE(ds->post());
    QStringList expected = all;
    expected << "Изюм";
    EXPECT_EQ(namesOf(*ds), expected);
    EXPECT_EQ(ds->recordCount(), 11);

    // A document saved on the same connection while rows remain to be read.
    auto other = packets();
    {
        db::Transaction tr(conn);
        conn.exec("update Items set Price = 1 where Name = 'Мука'");
        tr.commit();
    }
    other->fetchAll();
    EXPECT_EQ(namesOf(*other), expected);

    // A save that fails and rolls back while rows remain to be read.
    auto rolledBack = packets();
    {
        // There is no commit, so leaving the block rolls the insert back. Черновик must not
        // appear, and the unread rows must still arrive.
        db::Transaction tr(conn);
        conn.exec("insert into Items(Name) values ('Черновик')");
    }
    EXPECT_EQ(namesOf(*rolledBack), expected);

    // Deleting a row read in the first packet.
    auto third = packets();
    third->deleteRecord();
    // The table had eleven rows by now, with Изюм added above. Later rows move up by one, so Сахар
    // is found at row 0.
    EXPECT_EQ(third->recordCount(), 10);
    EXPECT_EQ(third->findRow("Name", "Сахар"), 0);
    EXPECT_EQ(third->findRow("Name", "Мука"), -1);
}

TEST_F(PacketTest, CloseEndsTheReadSoAnotherProgramCanWrite) {
    // With no waiting, a lock conflict is reported at once on both connections.
    conn.setBusyTimeout(0);
    auto ds = packets();
    db::Connection other;
    other.open(tmp.file("t.db"));
    other.setBusyTimeout(0);
    // The open statement keeps the file readable for this connection only.
    EXPECT_THROW(other.exec("BEGIN EXCLUSIVE"), db::BusyError);
    ds->close();
    EXPECT_NO_THROW(other.exec("BEGIN EXCLUSIVE"));
    other.rollback();

    // A connection reopened under a dataset: it keeps what it read and reads nothing through the old one.
    auto stale = packets();
    conn.close();
    conn.open(tmp.file("t.db"));
    // recordCount() normally reads to the end and would give ten. Here it gives the two rows of
    // the first packet, because their connection was closed.
    EXPECT_EQ(stale->recordCount(), 2);
    EXPECT_EQ(stale->fieldString("Name"), "Мука");
}

TEST_F(DatasetTest, FindRowUsesAHashThatFollowsPostsDeletesAndFilters) {
    // Its Unit is the text '12' and its Price the number 12, so searches can mix text and numbers.
    // It becomes row 3.
    conn.exec("insert into Items(Name, Unit, Price) values ('Ёлочная игрушка', '12', 12)");
    auto ds = items();
    struct Case {
        const char* field;
        QVariant value;
        bool caseInsensitive;
        int row;
    } cases[] = {
        {"Name", QString("яйцо"), true, 2},
        {"Name", QString("яйцо"), false, -1},
        {"Name", QString("ЁЛОЧНАЯ ИГРУШКА"), true, 3},
        {"ID", 2, false, 1},
        {"ID", QString("2"), false, 1}, // a number typed as text
        {"ID", 2.0, false, 1},
        {"Price", 60, false, 1},
        {"Unit", 12, false, 3}, // a number meets the text it prints as
        {"Unit", 12.5, false, -1},
        {"Unit", QString(""), false, -1},
        {"ID", 99, false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ds->findRow(c.field, c.value, c.caseInsensitive), c.row)
            << c.field << " " << c.value.toString().toStdString();
    EXPECT_EQ(ds->recNo(), 0); // finding does not move

    ASSERT_TRUE(ds->locate("Name", "Сахар"));
    ds->edit();
    ds->setFieldValue("Name", "Сахар-песок");
    ds->post();
    // The search must follow the post: the old name is no longer found, and the new one is found
    // at the same row.
    EXPECT_EQ(ds->findRow("Name", "Сахар"), -1);
    EXPECT_EQ(ds->findRow("Name", "сахар-песок", true), 1);
    ds->append();
    ds->setFieldValue("Name", "Соль");
    ds->post();
    EXPECT_EQ(ds->findRow("Name", "Соль"), 4);
    EXPECT_EQ(ds->findRow("ID", ds->fieldValue("ID")), 4);
    ds->first();
    ds->deleteRecord();
    // Deleting row 0 moves the later rows up, so Соль goes from 4 to 3. Row numbers remembered
    // from before the delete would be wrong.
    EXPECT_EQ(ds->findRow("Name", "Соль"), 3);
    EXPECT_EQ(ds->findRow("Name", "Мука"), -1);
    ds->setFilter("Unit", "кг", true);
    EXPECT_EQ(ds->findRow("Name", "Яйцо"), -1); // hidden by the filter
    // Found rows are numbered among the visible ones. Мука is deleted and Соль has no unit, so
    // this is the single row left, number 0.
    EXPECT_EQ(ds->findRow("Name", "Сахар-песок"), 0);
    EXPECT_TRUE(ds->lookupValue("ID", 3, "Name").toString() == "Яйцо"); // lookups ignore the filter
}

TEST_F(DatasetTest, EveryListenerOfAnEventRunsAndEachRemovesOnlyItself) {
    auto ds = items();
    QStringList calls;
    const auto module =
        ds->onAfterScroll.add([&](Dataset& d) { calls << "module " + d.fieldString("Name"); });
    const auto window =
        ds->onAfterScroll.add([&](Dataset& d) { calls << "window " + d.fieldString("Name"); });
    ds->next();
    // Handlers run in the order they were added.
    EXPECT_EQ(calls, (QStringList{"module Сахар", "window Сахар"}));

    calls.clear();
    EXPECT_TRUE(ds->onAfterScroll.remove(window));
    // A token works once: removing it again reports false and leaves the other handler in place.
    EXPECT_FALSE(ds->onAfterScroll.remove(window));
    ds->next();
    EXPECT_EQ(calls, QStringList{"module Яйцо"});

    calls.clear();
    {
        // The subscription removes its handler when it goes out of scope, so it hears first() but
        // not the next() after the block.
        EventSubscription sub = ds->onAfterScroll.subscribe([&](Dataset&) { calls << "scoped"; });
        ds->first();
    }
    ds->next();
    EXPECT_EQ(calls, (QStringList{"module Мука", "scoped", "module Сахар"}));
    EXPECT_TRUE(ds->onAfterScroll.remove(module));
    EXPECT_TRUE(ds->onAfterScroll.isEmpty());

    // A handler that removes a later one during the event: the later one does not run.
    calls.clear();
    // Declared ahead of both handlers so that the first can capture it by reference. The real
    // token is assigned below, before the event fires.
    Event<Dataset&>::Token later = 0;
    ds->onAfterScroll.add([&](Dataset&) { ds->onAfterScroll.remove(later); });
    later = ds->onAfterScroll.add([&](Dataset&) { calls << "later"; });
    ds->next();
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(DatasetTest, AnyBeforePostHandlerThatThrowsStopsThePost) {
    auto ds = items();
    QStringList calls;
    ds->onBeforePost.add([&](Dataset&) { calls << "first"; });
    const auto refuse = ds->onBeforePost.add([&](Dataset&) { throw AppError("Нельзя."); });
    ds->onBeforePost.add([&](Dataset&) { calls << "third"; });
    ds->onAfterPost.add([&](Dataset&) { calls << "after"; });
    ds->edit();
    ds->setFieldValue("Price", 1.0);
    EXPECT_THROW(ds->post(), AppError);
    // The exception ends the chain: the third handler and the after-post handler do not run, and
    // the table keeps 40.
    EXPECT_EQ(calls, QStringList{"first"});
    EXPECT_EQ(ds->state(), Dataset::State::Edit);
    EXPECT_DOUBLE_EQ(scalar("select Price from Items where ID = 1").toDouble(), 40.0);

    calls.clear();
    ds->onBeforePost.remove(refuse);
    // The edit is still open with its new price, so it can be posted without being entered again.
    EXPECT_TRUE(ds->post());
    EXPECT_EQ(calls, (QStringList{"first", "third", "after"}));
}

TEST_F(DatasetTest, WithoutAnUpdateTableNothingCanBeEdited) {
    Dataset ds(conn, "select * from Items order by ID");
    ds.open();
    EXPECT_TRUE(ds.isReadOnly());
    // The operations are kept as functions so that one loop can check the same refusal, message
    // and unchanged rows for each.
    const std::pair<const char*, std::function<void()>> ops[] = {
        {"edit", [&] { ds.edit(); }},
        {"insert", [&] { ds.insert(); }},
        {"append", [&] { ds.append(); }},
        {"deleteRecord", [&] { ds.deleteRecord(); }},
    };
    for (const auto& [name, op] : ops) {
        SCOPED_TRACE(name);
        try {
            op();
            ADD_FAILURE() << "must be refused";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.message().contains("только для просмотра")) << e.message().toStdString();
        }
        EXPECT_EQ(ds.state(), Dataset::State::Browse);
        EXPECT_EQ(ds.recordCount(), 3);
    }
    // No edit could be started, so setting a value is refused as well and the row keeps its name.
    EXPECT_THROW(ds.setFieldValue("Name", "x"), AppError);
    EXPECT_EQ(scalar("select count(*) from Items").toLongLong(), 3);
    EXPECT_EQ(ds.fieldString("Name"), "Мука");
}

} // namespace

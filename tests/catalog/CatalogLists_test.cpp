/*
 * Checks the filtering and sorting of the customer, employee, ingredient and product lists against
 * a real database. Rows are inserted, the catalogs reopened, and a filter or a sorted statement is
 * applied to a dataset of the module. The shown rows are then compared as lists of texts. Sorting
 * runs through one chain: a title click updates the toggle, the toggle's field and direction build
 * a statement, and ReopenSorted puts that statement into the dataset. The remaining tests cover
 * field names that must not reach a statement and the month that salaries are counted in.
 */
#include "CatalogFixture.h"
#include "catalog/CatalogLists.h"

#include <algorithm>

namespace {

// Takes a copy and orders it by character code, so two lists can be compared when the row order is
// not under test.
QStringList sorted(QStringList l) {
    std::sort(l.begin(), l.end());
    return l;
}

class CatalogListsTest : public CatalogTest {
protected:
    void addCustomer(const QString& name, double balance = 0) {
        db::Statement st(conn(), "insert into Customers(Name, Balance) values (:n, :b)");
        st.bindText(":n", name).bindDouble(":b", balance).exec();
    }
    qint64 addEmployee(const QString& name) {
        db::Statement st(conn(), "insert into Employees(FullName) values (:n)");
        st.bindText(":n", name).exec();
        return conn().lastInsertRowId();
    }
    void addSalary(qint64 employee, const QString& dt, double amount) {
        db::Statement st(conn(), "insert into Salaries(EmployeeID, Dt, Amount) values (:e, :d, :a)");
        st.bindInt(":e", employee).bindText(":d", dt).bindDouble(":a", amount).exec();
    }
    // Clicks the titles in turn and returns the shown order after each click.
    std::vector<QStringList> clickTitles(Dataset& ds, QString (*sql)(const QString&, bool),
                                         const QStringList& fields, const QString& shown) {
        // One toggle lives through the whole list of clicks: a repeated field reverses the
        // direction, and a different field starts ascending again.
        TSortToggle sort;
        std::vector<QStringList> out;
        for (const QString& f : fields) {
            sort.click(f);
            // A refused reopen is reported but the loop goes on, so the result still has one entry
            // per click and lines up with the expected lists.
            EXPECT_TRUE(ReopenSorted(ds, sql(sort.Field, sort.Desc))) << f.toStdString();
            out.push_back(column(ds, shown));
        }
        return out;
    }
};

TEST_F(CatalogListsTest, NameFiltersTakeQuotesPercentAndUnderscoreAsPlainText) {
    // The last two names differ in a single character, so a filter that took the underscore as a
    // wildcard would find both of them for "т_П" and fail.
    for (const char* n :
         {"O'Brien и сыновья", "Иванов", "Сок 100% натуральный", "100 рублей", "Торт_Прага", "ТортXПрага"})
        addCustomer(QString::fromUtf8(n));
    addEmployee("Иванова Ольга");
    addEmployee("Петров Пётр");
    addIngredient("Мука", "кг");
    addIngredient("Сахарная мука", "кг");
    addIngredient("Сахар", "кг");
    addProduct("Торт Мишка");
    addProduct("торт медовый");
    reopenCatalogs();

    struct Case {
        Dataset* ds;
        const char* field;
        bool caseSensitive;
        const char* typed;
        QStringList expected;
    };
    // The typed text is trimmed, so " Ива " finds Иванов and three spaces filter nothing. Matching
    // is by substring: "му" finds Сахарная мука as well as Мука. Case counts for customers and
    // products, where "ива" finds nobody and "торт" skips Торт Мишка, but not for employees and
    // ingredients.
    const std::vector<Case> cases = {
        {&dm->qryCustomers, "Name", true, "O'Brien", {"O'Brien и сыновья"}},
        {&dm->qryCustomers, "Name", true, "'", {"O'Brien и сыновья"}},
        {&dm->qryCustomers, "Name", true, "100%", {"Сок 100% натуральный"}},
        {&dm->qryCustomers, "Name", true, "%", {"Сок 100% натуральный"}},
        {&dm->qryCustomers, "Name", true, "т_П", {"Торт_Прага"}},
        {&dm->qryCustomers, "Name", true, "ива", {}},
        {&dm->qryCustomers, "Name", true, " Ива ", {"Иванов"}},
        {&dm->qryCustomers,
         "Name",
         true,
         "   ",
         {"O'Brien и сыновья", "Иванов", "Сок 100% натуральный", "100 рублей", "Торт_Прага", "ТортXПрага"}},
        {&dm->qryEmployees, "FullName", false, "ива", {"Иванова Ольга"}},
        {&dm->qryIngredients, "Name", false, "му", {"Мука", "Сахарная мука"}},
        {&dm->qryProducts, "Name", true, "торт", {"торт медовый"}},
    };
    for (const Case& c : cases) {
        ApplyNameFilter(*c.ds, c.field, QString::fromUtf8(c.typed), c.caseSensitive);
        EXPECT_EQ(sorted(column(*c.ds, c.field)), sorted(c.expected)) << "typed: " << c.typed;
        // Several cases share one dataset, so the filter is taken off before the next case; the
        // customer list must be back at its six rows after the loop.
        ApplyNameFilter(*c.ds, c.field, QString(), c.caseSensitive);
    }
    // An empty text switches the filter off again.
    EXPECT_EQ(dm->qryCustomers.recordCount(), 6);
    EXPECT_FALSE(dm->qryCustomers.isFiltered());
}

TEST_F(CatalogListsTest, TitleClicksToggleTheDirectionAndTiesKeepIdOrder) {
    addIngredient("Мука", "кг");
    addIngredient("абрикос", "кг");
    addIngredient("мука", "гр");
    addIngredient("Ягода", "шт");
    addCustomer("Первый", -500);
    addCustomer("Второй", 200);
    addCustomer("Третий", -500);
    addCustomer("Четвёртый", 0);
    reopenCatalogs();

    // Name twice: reversed, the two spellings of мука stay in ID order; then another column starts
    // ascending.
    const auto ingredients = clickTitles(dm->qryIngredients, &IngredientsSortSql,
                                         {"Name", "Name", "Name", "BaseUnit", "BaseUnit"}, "ID");
    // The numbers are IDs in order of insertion. By name, ignoring case, абрикос (2) comes first,
    // then Мука (1) and мука (3), then Ягода (4). By unit the groups are гр (3), кг (1, 2) and шт
    // (4); the reverse order turns the groups around but keeps 1 before 2.
    const std::vector<QStringList> expectedIngredients = {{"2", "1", "3", "4"},
                                                          {"4", "1", "3", "2"},
                                                          {"2", "1", "3", "4"},
                                                          {"3", "1", "2", "4"},
                                                          {"4", "1", "2", "3"}};
    EXPECT_EQ(ingredients, expectedIngredients);

    // The first click on the balance lists the largest debts first, the second one last.
    const auto customers =
        clickTitles(dm->qryCustomers, &CustomersSortSql, {"Balance", "Balance", "Name"}, "Name");
    // The balances ascend as -500, -500, 0, 200. In the reverse order the two debts of 500 move to
    // the end, yet Первый still precedes Третий because it was inserted first.
    const std::vector<QStringList> expectedCustomers = {{"Первый", "Третий", "Четвёртый", "Второй"},
                                                        {"Второй", "Четвёртый", "Первый", "Третий"},
                                                        {"Второй", "Первый", "Третий", "Четвёртый"}};
    EXPECT_EQ(customers, expectedCustomers);
}

TEST_F(CatalogListsTest, ProductsWithoutRecipeSortAsCostZero) {
    const qint64 flour = addIngredient("Мука", "кг", 0, 40);
    const qint64 eggs = addIngredient("Яйцо", "шт", 0, 12);
    addProduct("Безрецептный");
    const qint64 cake = addProduct("Пирог");
    addProduct("Ещё один");
    // The cost of Пирог is 0.5 * 40 + 2 * 12 = 44. The two products without a recipe count as 0,
    // so they tie and stay in ID order in both directions.
    addRecipe(cake, flour, 0.5);
    addRecipe(cake, eggs, 2);
    reopenCatalogs();

    const auto orders = clickTitles(dm->qryProducts, &ProductsSortSql, {"CalcCost", "CalcCost"}, "Name");
    const std::vector<QStringList> expected = {{"Безрецептный", "Ещё один", "Пирог"},
                                               {"Пирог", "Безрецептный", "Ещё один"}};
    EXPECT_EQ(orders, expected);
    // fieldValue reads the current row, so the product has to be located after the last reopening.
    ASSERT_TRUE(dm->qryProducts.locate("Name", "Пирог"));
    EXPECT_DOUBLE_EQ(dm->qryProducts.fieldValue("CalcCost").toDouble(), 44.0);
}

TEST_F(CatalogListsTest, OnlyTheGridsOwnFieldsBuildAStatement) {
    addCustomer("Иванов");
    reopenCatalogs();
    const QString before = dm->qryCustomers.sql();
    // PhotoPath is a real column, but of Products, so a name must belong to the customer list
    // itself to be accepted. The other names are an empty text and pieces of SQL.
    for (const char* f : {"Name; drop table Customers", "", "name) --", "PhotoPath"})
        EXPECT_FALSE(ReopenSorted(dm->qryCustomers, CustomersSortSql(QString::fromUtf8(f), false))) << f;
    // After a refusal the dataset must keep its previous statement, not just report false.
    EXPECT_EQ(dm->qryCustomers.sql(), before);
    EXPECT_EQ(scalar("select count(*) from Customers").toInt(), 1);
    // An empty list is left alone.
    EXPECT_FALSE(ReopenSorted(dm->qryEmployees, EmployeesSortSql("FullName", false)));
}

TEST_F(CatalogListsTest, PaidInTheMonthFollowsLocalTimeOnTheFirstNight) {
    // 01:30 on the 1st of March, local time: UTC is still in February east of Greenwich.
    Clock::setFixed(QDateTime(QDate(2026, 3, 1), QTime(1, 30)));
    const qint64 e = addEmployee("Кузнецова Анна");
    // One payment falls in the fixed month, one on the last day of the month before, and one in
    // the same month a year earlier. PaidMonth must therefore compare the year too and give 100,
    // while PaidTotal adds up 100 + 40 + 7 = 147.
    addSalary(e, "2026-03-01", 100);
    addSalary(e, "2026-02-28", 40);
    addSalary(e, "2025-03-01", 7);
    reopenCatalogs();
    Dataset& ds = dm->qryEmployees;
    ASSERT_TRUE(ds.locate("FullName", "Кузнецова Анна"));
    EXPECT_DOUBLE_EQ(ds.fieldValue("PaidMonth").toDouble(), 100.0);
    EXPECT_DOUBLE_EQ(ds.fieldValue("PaidTotal").toDouble(), 147.0);

    // The sorted statement counts the same month.
    addEmployee("Андреев Олег");
    // The second employee was inserted past the open dataset and appears after a refresh. With no
    // salary at all he must sort as 0, first when ascending and last when descending.
    ds.refresh();
    const auto orders = clickTitles(ds, &EmployeesSortSql, {"PaidMonth", "PaidMonth"}, "FullName");
    const std::vector<QStringList> expected = {{"Андреев Олег", "Кузнецова Анна"},
                                               {"Кузнецова Анна", "Андреев Олег"}};
    EXPECT_EQ(orders, expected);
    ASSERT_TRUE(ds.locate("FullName", "Кузнецова Анна"));
    EXPECT_DOUBLE_EQ(ds.fieldValue("PaidMonth").toDouble(), 100.0);
}

} // namespace

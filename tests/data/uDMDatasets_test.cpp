// The data module's datasets as a whole: handlers that survive reopening and windows, a locked file,
// read-only movement datasets and the index behind the employees' paid totals.
#include "DataModuleFixture.h"
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/Format.h"
#include "data/uDM.h"

#include <gtest/gtest.h>

namespace {

class ModuleDatasetsTest : public DataModuleTest {
protected:
    // Sets just the name, leaving the price and the other fields to the new-record defaults. The
    // ID is read from the current row, so post has to leave the dataset on the new product.
    qint64 addProduct(const QString& name) {
        Dataset& ds = dm->qryProducts;
        ds.append();
        ds.setFieldValue("Name", name);
        EXPECT_TRUE(ds.post());
        return ds.fieldValue("ID").toLongLong();
    }

    TempFolder tmp;
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
};

TEST_F(ModuleDatasetsTest, ReopeningTheDatabaseKeepsOneOfEachHandler) {
    // The module is already open when the test starts. Were handlers added at each opening, the
    // post below would run three sets of them and log three "save" rows instead of one.
    dm->OpenDatabase(dm->GetDatabaseFolder());
    dm->OpenDatabase(dm->GetDatabaseFolder());
    Dataset& c = dm->qryCustomers;
    c.append();
    c.setFieldValue("Name", "Иванова");
    ASSERT_TRUE(c.post());
    EXPECT_EQ(scalar("select count(*) from ActionLog where ActionType = 'save'").toLongLong(), 1);
    c.append();
    EXPECT_DOUBLE_EQ(c.fieldValue("Balance").toDouble(), 0.0); // the new-record rule still runs
    c.cancel();
}

TEST_F(ModuleDatasetsTest, AWindowHandlerRunsBesideTheRecipeLink) {
    const qint64 first = addProduct("Торт");
    const qint64 second = addProduct("Эклер");
    dm->qryRecipeItems.open();
    QList<qint64> seen;
    // The lambda refers to the local list, so it must be removed before the test returns; a later
    // scroll would otherwise write to a destroyed object.
    const auto token =
        dm->qryProducts.onAfterScroll.add([&](Dataset& d) { seen << d.fieldValue("ID").toLongLong(); });
    ASSERT_TRUE(dm->qryProducts.locate("ID", first));
    EXPECT_EQ(dm->qryRecipeItems.param("ID").toLongLong(), first);
    ASSERT_TRUE(dm->qryProducts.locate("ID", second));
    EXPECT_EQ(dm->qryRecipeItems.param("ID").toLongLong(), second);
    // Just the last ID is checked, which leaves open how many scroll events one locate may raise.
    EXPECT_EQ(seen.back(), second);

    dm->qryProducts.onAfterScroll.remove(token);
    const int calls = int(seen.size());
    ASSERT_TRUE(dm->qryProducts.locate("ID", first));
    EXPECT_EQ(int(seen.size()), calls);
    // Removing the window's handler by its token must leave the module's own link working: the
    // recipe parameter still follows the product.
    EXPECT_EQ(dm->qryRecipeItems.param("ID").toLongLong(), first);
}

TEST_F(ModuleDatasetsTest, IngredientsRefreshOnALockedFileKeepsTheCatalog) {
    for (const char* name : {"Мука", "Сахар", "Яйцо"}) {
        dm->qryIngredients.append();
        dm->qryIngredients.setFieldValue("Name", QString::fromUtf8(name));
        ASSERT_TRUE(dm->qryIngredients.post());
    }
    ASSERT_TRUE(dm->qryIngredients.locate("Name", "Яйцо"));
    const int row = dm->qryIngredients.recNo();
    // A short wait keeps the test quick, since the refresh below is bound to run into the lock.
    dm->FDConnection1.setBusyTimeout(50);

    db::Connection other;
    other.open(dm->FDConnection1.path());
    // The exclusive transaction on a second connection keeps the module from reading the file. The
    // delete inside it is never committed, so the rollback brings back all three rows.
    other.exec("BEGIN EXCLUSIVE");
    other.exec("delete from Ingredients");
    EXPECT_THROW(dm->qryIngredients.refresh(), db::BusyError);
    // A failed refresh must keep the rows already loaded and the current position, rather than
    // leave an empty list.
    EXPECT_EQ(dm->qryIngredients.recordCount(), 3);
    EXPECT_EQ(dm->qryIngredients.recNo(), row);
    EXPECT_EQ(dm->qryIngredients.fieldString("Name"), "Яйцо");
    other.rollback();
    dm->qryIngredients.refresh();
    EXPECT_EQ(dm->qryIngredients.fieldString("Name"), "Яйцо");
}

TEST_F(ModuleDatasetsTest, OnlyTheCatalogsCanBeEdited) {
    for (Dataset* ds : {&dm->qryPurchases, &dm->qrySalaries, &dm->qryAdminBalance, &dm->qryCustomersDebt}) {
        SCOPED_TRACE(dm->DatasetName(*ds).toStdString());
        EXPECT_TRUE(ds->isReadOnly());
        EXPECT_THROW(ds->edit(), AppError);
        EXPECT_THROW(ds->append(), AppError);
        // The refusal has to come before the state changes, or the dataset would be stuck in an
        // edit that cannot be posted.
        EXPECT_EQ(ds->state(), Dataset::State::Browse);
    }
    EXPECT_DOUBLE_EQ(scalar("select Balance from AdminBalance where ID = 1").toDouble(), 0.0);
    for (Dataset* ds :
         {&dm->qryIngredients, &dm->qryProducts, &dm->qryRecipeItems, &dm->qryCustomers, &dm->qryEmployees})
        EXPECT_FALSE(ds->isReadOnly()) << dm->DatasetName(*ds).toStdString();
}

TEST_F(ModuleDatasetsTest, EmployeesPaidTotalsAreAnsweredFromAnIndex) {
    // SQLite returns one row per step of the plan, with its wording in the "detail" column. The
    // checks below match that wording and the alias s, so renaming the alias in the employees
    // query breaks them even if the index is still used.
    db::Statement plan(dm->FDConnection1, "EXPLAIN QUERY PLAN " + dm->qryEmployees.sql());
    QStringList steps;
    while (plan.next())
        steps << plan.getText("detail");
    const QString all = steps.join('\n');
    // The total from the index alone, the month's rows found by employee and month.
    EXPECT_TRUE(all.contains("SEARCH s USING COVERING INDEX")) << all.toStdString();
    EXPECT_TRUE(all.contains("(EmployeeID=? AND <expr>=?)")) << all.toStdString();
    // A scan would read every salary row for each employee; a search goes straight to that
    // employee's entries.
    EXPECT_FALSE(all.contains("SCAN s")) << all.toStdString();

    dm->FDConnection1.exec("insert into Employees(FullName) values ('Петров')");
    // One payment is dated today in local time and one long ago, so the total is 100 + 50 = 150
    // while the month counts just the 100. Employee 1 is the row inserted just above.
    dm->FDConnection1.exec("insert into Salaries(EmployeeID, Dt, Amount) values (1, date('now', 'localtime'), 100), "
                           "(1, '2001-01-01', 50)");
    dm->qryEmployees.refresh();
    ASSERT_TRUE(dm->qryEmployees.locate("FullName", "Петров"));
    EXPECT_DOUBLE_EQ(dm->qryEmployees.fieldValue("PaidTotal").toDouble(), 150.0);
    EXPECT_DOUBLE_EQ(dm->qryEmployees.fieldValue("PaidMonth").toDouble(), 100.0);
}

} // namespace

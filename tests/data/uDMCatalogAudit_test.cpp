/*
 * Checks the action log row written when a catalog record is posted through its dataset, with a
 * table of names driving one scenario over four catalogs. The two filter tests seed rows with
 * plain SQL, filter the dataset and post a name the filter rejects; the last test breaks the
 * customers query instead. Each then looks up the record's ID in the table and compares it with
 * the ID in the log, using separate statements, so the answer does not depend on the row the
 * dataset ends up on.
 */
#include "DataModuleFixture.h"
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/AppError.h"
#include "common/Format.h"
#include "data/uDM.h"

#include <gtest/gtest.h>

// The "save" row of the catalog audit must name the record that was posted, even when the refresh that
// follows the post loses it (a filter hides it) or fails.

namespace {

struct Catalog {
    const char* dataset;
    const char* table;
    const char* nameField;
    // Includes the closing "; ", so the name has to match in full and not just as a prefix of a
    // longer one.
    const char* newTextStart; // how the audit text of a record named "Петров" begins
    const char* seedSql;      // a row written straight into the table, name as :n
};

// Order matters: the failing-refresh test takes the customers entry by index 2.
const Catalog kCatalogs[] = {
    {"qryIngredients", "Ingredients", "Name", "Наименование: Петров; ",
     "insert into Ingredients(Name, BaseUnit) values(:n, 'кг')"},
    {"qryProducts", "Products", "Name", "Наименование: Петров; ",
     "insert into Products(Name, SalePrice) values(:n, 0)"},
    {"qryCustomers", "Customers", "Name", "Имя: Петров; ", "insert into Customers(Name) values(:n)"},
    {"qryEmployees", "Employees", "FullName", "Сотрудник: Петров; ",
     "insert into Employees(FullName) values(:n)"},
};

class CatalogAuditTest : public DataModuleTest {
protected:
    Dataset& datasetOf(const Catalog& c) {
        for (Dataset* ds : {&dm->qryIngredients, &dm->qryProducts, &dm->qryCustomers, &dm->qryEmployees})
            if (dm->DatasetName(*ds) == QLatin1String(c.dataset))
                return *ds;
        throw std::logic_error("unknown dataset");
    }
    // Rows written straight into the table, then read by the dataset.
    void seed(const Catalog& c, const QStringList& names) {
        // These inserts bypass the dataset and so leave no "save" row, which lets the tests expect
        // exactly one after their own post.
        for (const QString& n : names) {
            db::Statement st(conn(), QString::fromUtf8(c.seedSql));
            st.bindText(":n", n);
            st.exec();
        }
        datasetOf(c).refresh();
    }
    qint64 idByName(const Catalog& c, const QString& name) {
        // Table and column names cannot be bound as SQL parameters, so they are pasted into the
        // text; the value sought is bound.
        db::Statement st(conn(), QStringLiteral("select ID from %1 where %2 = :n")
                                     .arg(QLatin1String(c.table), QLatin1String(c.nameField)));
        st.bindText(":n", name);
        return st.next() ? st.getInt(0) : -1;
    }
    struct SaveRow {
        int count = 0;
        qint64 entityId = -1;
        QString newValue;
    };
    // Counts the dataset's "save" rows but keeps the ID and text of the latest; with no rows the
    // ID stays -1.
    SaveRow saveRows(const Catalog& c) {
        SaveRow r;
        db::Statement st(conn(), QStringLiteral("select EntityID, NewValue from ActionLog where ActionType = "
                                                "'save' and EntityName = :ds order by ID"));
        st.bindText(":ds", QLatin1String(c.dataset));
        while (st.next()) {
            ++r.count;
            r.entityId = st.getInt(0);
            r.newValue = st.getText(1);
        }
        return r;
    }

    // Must stay declared before publicFolder, whose initialiser takes the path from it.
    TempFolder tmp;
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    ScriptedResponder responder;
};

} // namespace

TEST_F(CatalogAuditTest, NewRecordHiddenByTheFilterIsLoggedWithItsOwnID) {
    for (const Catalog& c : kCatalogs) {
        SCOPED_TRACE(c.dataset);
        seed(c, {"Иванова", "Ивлев", "Сидоров"});
        Dataset& ds = datasetOf(c);
        ds.setFilter(c.nameField, "%Ив%", false);
        // Иванова and Ивлев match, Сидоров does not; Петров will not match either, so the refresh
        // after the post drops it.
        ASSERT_EQ(ds.recordCount(), 2);
        ds.append();
        ds.setFieldValue(c.nameField, "Петров");
        ASSERT_TRUE(ds.post());

        const qint64 petrov = idByName(c, "Петров");
        // Both lookups give -1 when nothing is found, so a missing record stops the test before
        // two absent IDs could compare equal.
        ASSERT_GT(petrov, 0);
        const SaveRow row = saveRows(c);
        EXPECT_EQ(row.count, 1);
        EXPECT_EQ(row.entityId, petrov);
        EXPECT_TRUE(row.newValue.startsWith(QString::fromUtf8(c.newTextStart))) << row.newValue.toStdString();
        ds.clearFilter();
    }
}

TEST_F(CatalogAuditTest, RenamedRecordThatLeavesTheFilterIsLoggedWithItsOwnID) {
    for (const Catalog& c : kCatalogs) {
        SCOPED_TRACE(c.dataset);
        seed(c, {"Иванова", "Ивлев", "Сидоров"});
        Dataset& ds = datasetOf(c);
        ds.setFilter(c.nameField, "%Ив%", false);
        ASSERT_TRUE(ds.locate(c.nameField, "Ивлев"));
        // Taken before the edit, because after the post the dataset can no longer be relied on to
        // stand on this record.
        const qint64 ivlev = ds.fieldValue("ID").toLongLong();
        ds.edit();
        ds.setFieldValue(c.nameField, "Петров");
        ASSERT_TRUE(ds.post());

        EXPECT_EQ(idByName(c, "Петров"), ivlev);
        const SaveRow row = saveRows(c);
        EXPECT_EQ(row.count, 1);
        EXPECT_EQ(row.entityId, ivlev);
        EXPECT_TRUE(row.newValue.startsWith(QString::fromUtf8(c.newTextStart))) << row.newValue.toStdString();
        ds.clearFilter();
    }
}

TEST_F(CatalogAuditTest, SavedRecordIsLoggedEvenWhenTheRefreshAfterItFails) {
    // The customers window reads through its own statement; the table it joins disappears meanwhile.
    const Catalog& customers = kCatalogs[2];
    conn().exec("create table Gate(x)");
    Dataset& ds = dm->qryCustomers;
    // A count is at least 0 even for the empty Gate, so the condition hides no customer; it only
    // makes the query depend on a table that can be dropped.
    ds.setSql("select c.* from Customers c where (select count(*) from Gate) >= 0");
    conn().exec("drop table Gate");
    ds.append();
    ds.setFieldValue("Name", "Петров");
    EXPECT_THROW(ds.post(), AppError);

    const qint64 petrov = idByName(customers, "Петров");
    ASSERT_GT(petrov, 0); // the record itself was written
    const SaveRow row = saveRows(customers);
    EXPECT_EQ(row.count, 1);
    EXPECT_EQ(row.entityId, petrov);
    EXPECT_TRUE(row.newValue.startsWith(QString::fromUtf8(customers.newTextStart)))
        << row.newValue.toStdString();
}

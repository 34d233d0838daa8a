/*
 * Starts a test with an empty sign-in, a comma as decimal separator and a newly created data
 * module, and afterwards destroys the module and resets the clock. The add helpers insert straight
 * into the tables through the module's connection, past the datasets. A test therefore fills its
 * rows first and calls reopenCatalogs before it reads them through dm. The inserted row id that a
 * helper returns serves as the foreign key for later inserts.
 */
#pragma once
// A data module over a database in its own temporary folder, with helpers that fill the catalogs.
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/Clock.h"
#include "common/Format.h"
#include "data/Sqlite.h"
#include "data/uDM.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

class CatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fmt::setDecimalSeparator(QLatin1Char(','));
        ClearCurrentUser();
        dm = std::make_unique<TDataModule1>();
        dm->DataModuleCreate();
    }
    void TearDown() override {
        dm.reset();
        // A null QDateTime replaces a time that the test may have fixed, so it does not carry over
        // into the next test.
        Clock::setFixed(QDateTime());
    }
    db::Connection& conn() { return dm->FDConnection1; }
    QVariant scalar(const QString& sql) { return conn().scalar(sql); }

    qint64 addIngredient(const QString& name, const QString& unit, double stock = 0, double price = 0) {
        db::Statement st(conn(), "insert into Ingredients(Name, BaseUnit, StockInBase, LastPurchasePrice) "
                                 "values (:n, :u, :s, :p)");
        st.bindText(":n", name).bindText(":u", unit).bindDouble(":s", stock).bindDouble(":p", price).exec();
        return conn().lastInsertRowId();
    }
    qint64 addProduct(const QString& name, double price = 100, const QString& photo = QString()) {
        db::Statement st(conn(), "insert into Products(Name, SalePrice, PhotoPath) values (:n, :p, :f)");
        st.bindText(":n", name).bindDouble(":p", price).bindText(":f", photo).exec();
        return conn().lastInsertRowId();
    }
    void addRecipe(qint64 pid, qint64 iid, double qtyInBase, const QString& unit = QString()) {
        db::Statement st(conn(), "insert into RecipeItems(ProductID, IngredientID, QtyInBase, UnitOverride) "
                                 "values (:p, :i, :q, :u)");
        st.bindInt(":p", pid).bindInt(":i", iid).bindDouble(":q", qtyInBase).bindText(":u", unit).exec();
    }
    void reopenCatalogs() {
        dm->CloseCatalogDatasets();
        dm->OpenCatalogDatasets();
    }
    // Values of one field over the shown rows, in order.
    static QStringList column(Dataset& ds, const QString& field) {
        QStringList out;
        const int f = ds.fieldIndex(field);
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.valueAt(r, f).toString();
        return out;
    }

    TempFolder tmp;
    // Declared after tmp because it needs the folder's path, and before dm, so on destruction the
    // module goes first, then the variable, then the folder.
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    std::unique_ptr<TDataModule1> dm;
};

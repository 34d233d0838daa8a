/*
 * Prepares a new data module for each test and wraps the steps that sale and return tests repeat.
 * The add helpers write rows straight into the tables, saleDoc turns grid rows into a document,
 * and sell and giveBack post it with a scripted answer to the question asked. The remaining
 * helpers read stock, balances and batch cover back through the same connection. A test therefore
 * fills the tables first, posts next and compares last, with dump() for the cases where nothing
 * may change.
 */
#pragma once
// A data module with products, customers and a cashier signed in, for the sale and return tests.
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/Format.h"
#include "data/Sqlite.h"
#include "data/uDM.h"
#include "documents/ReturnPosting.h"
#include "documents/SalePosting.h"

#include <gtest/gtest.h>
#include <memory>

class SaleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Expected texts such as "1,24" contain a comma, so the separator is set here and not left
        // to an earlier test.
        Fmt::setDecimalSeparator(QLatin1Char(','));
        ClearCurrentUser();
        // The login matters beyond access: sales are expected to store "cashier" in CreatedBy.
        SetCurrentUser(TAuthUser{5, "cashier", "Кассир", "sales", "Продажи", false}, {"sale.open"});
        dm = std::make_unique<TDataModule1>();
        dm->DataModuleCreate();
    }
    void TearDown() override {
        // The module goes first, while the temporary folder and the PUBLIC variable are still in
        // place.
        dm.reset();
        ClearCurrentUser();
    }
    db::Connection& conn() { return dm->FDConnection1; }
    double num(const QString& sql) { return conn().scalar(sql).toDouble(); }
    qint64 count(const QString& sql) { return conn().scalar(sql).toLongLong(); }

    qint64 addProduct(const QString& name, double price, double stock) {
        db::Statement st(conn(), "insert into Products(Name, SalePrice, Stock) values (:n, :p, :s)");
        st.bindText(":n", name).bindDouble(":p", price).bindDouble(":s", stock).exec();
        return conn().lastInsertRowId();
    }
    qint64 addCustomer(const QString& name, double balance = 0) {
        db::Statement st(conn(), "insert into Customers(Name, Balance) values (:n, :b)");
        st.bindText(":n", name).bindDouble(":b", balance).exec();
        return conn().lastInsertRowId();
    }
    // Adds a batch without raising the product's Stock, so a test sets the two independently.
    qint64 addBatch(qint64 pid, const QString& dt, double qty, double unitCost) {
        db::Statement st(conn(),
                         "insert into ProductionBatches(ProductID, Dt, Qty, UnitCost) values (:p, :dt, "
                         ":q, :c)");
        st.bindInt(":p", pid).bindText(":dt", dt).bindDouble(":q", qty).bindDouble(":c", unitCost).exec();
        return conn().lastInsertRowId();
    }
    // A bare movement row, as an older sale without a document left it.
    qint64 addSaleRow(qint64 pid, qint64 cid, const QDate& dt, double qty, double price) {
        // The helper itself changes neither Stock nor Balance, and the payment type is fixed to
        // credit.
        db::Statement st(conn(),
                         "insert into Sales(ProductID, Dt, Qty, SalePrice, PayType, CustomerID) values "
                         "(:p, :dt, :q, :price, 'credit', :c)");
        st.bindInt(":p", pid)
            .bindText(":dt", dt.toString("yyyy-MM-dd"))
            .bindDouble(":q", qty)
            .bindDouble(":price", price)
            .bindInt(":c", cid)
            .exec();
        return conn().lastInsertRowId();
    }
    double stockOf(qint64 pid) { return num(QString("select Stock from Products where ID = %1").arg(pid)); }
    double balanceOf(qint64 cid) {
        return num(QString("select Balance from Customers where ID = %1").arg(cid));
    }
    double adminBalance() {
        // A missing row with ID 1 reads as 0.
        return num("select coalesce((select Balance from AdminBalance where ID = 1), 0)");
    }
    double fifoOf(qint64 saleId) {
        // A sum over no rows is null in SQL; coalesce turns a sale with no batch cover into 0.
        return num(QString("select coalesce(sum(QtyFromBatch), 0) from SalesCostFIFO where SaleID = %1")
                       .arg(saleId));
    }

    TSaleDocument saleDoc(qint64 cid, const QDate& date, std::vector<TSaleGridRow> rows) {
        TSaleDocument d;
        d.DocDate = date;
        d.CustomerID = cid;
        // An ID of 0 means that no customer was picked. A negative ID counts as picked but gets no
        // name, since the lookup below runs only for positive IDs.
        d.CustomerChosen = cid != 0;
        d.CustomerName =
            cid > 0 ? conn().scalar(QString("select Name from Customers where ID = %1").arg(cid)).toString()
                    : QString();
        d.Rows = std::move(rows);
        return d;
    }
    // Read again on each call, so products added just before a sale are in the list.
    std::vector<TSaleProduct> products() { return LoadSaleProducts(conn()); }

    // A new sale answered "Да" (cash) or "Нет" (credit).
    TSalePosted sell(qint64 cid, const QDate& date, std::vector<TSaleGridRow> rows, bool cash = false) {
        ScriptedResponder r;
        r.answer(cash ? MsgAnswer::Yes : MsgAnswer::No);
        TSaleDocument d = saleDoc(cid, date, std::move(rows));
        // An empty result means the sale was not posted. Throwing then fails the test at once,
        // before the result is dereferenced.
        auto res = SaveSale(*dm, d, products());
        if (!res)
            throw std::runtime_error("sale cancelled");
        return res->Posted;
    }
    // A return from the sale window answered with the given mode button.
    TReturnPosted giveBack(qint64 cid, const QDate& date, std::vector<TSaleGridRow> rows, bool restock) {
        ScriptedResponder r;
        // The answers run opposite to the flag: restock = true presses "No" and restock = false
        // presses "Yes".
        r.answer(restock ? MsgAnswer::No : MsgAnswer::Yes);
        TSaleDocument d = saleDoc(cid, date, std::move(rows));
        auto res = ReturnFromSale(*dm, d, products());
        if (!res)
            throw std::runtime_error("return not posted");
        return res->Posted;
    }

    // Every row of the tables a sale or a return may touch, as text.
    QString dump() {
        QString out;
        for (const char* table :
             {"SaleDocs", "SaleDocItems", "Sales", "SalesCostFIFO", "SaleReturns", "ReturnDocs",
              "ReturnDocItems", "Products", "Customers", "AdminBalance", "ActionLog"}) {
            // The fixed row order makes equal contents give equal text, so two dumps can be
            // compared directly.
            db::Statement st(conn(), QString("select * from %1 order by rowid").arg(table));
            out += QString("[%1]\n").arg(table);
            while (st.next()) {
                for (int i = 0; i < st.columnCount(); ++i)
                    out += st.value(i).toString() + "|";
                out += "\n";
            }
        }
        return out;
    }

    // The order of these members matters: the folder must exist before PUBLIC is set from its
    // path, and destruction runs in reverse, so the variable is restored before the folder goes.
    TempFolder tmp;
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    std::unique_ptr<TDataModule1> dm;
};

#include "data/Fifo.h"

#include "data/Sqlite.h"
#include "data/uDM.h"

#include <vector>

namespace {

// A batch's and a sale's open quantity, as the full statements of the routines compute it.
const char* const kBatchRest = "pb.Qty - ifnull((select sum(sc.QtyFromBatch) from SalesCostFIFO sc where "
                               "sc.BatchID = pb.ID), 0)";
const char* const kSaleRest = "s.Qty - ifnull((select sum(sc.QtyFromBatch) from SalesCostFIFO sc where "
                              "sc.SaleID = s.ID), 0)";

QString listedRest() {
    return QString::number(kFifoListedRest);
}

// Trigger bodies stay small (they are compiled into every statement that writes the tables) and never
// meet a conflict: the conflict clause of the statement that fires a trigger ("insert or abort", "update
// or fail") overrides the body's own, so an entry is deleted before it is written again.

// Brings one batch's entry up to date: present with its product while the batch has quantity left, gone
// when it is used up or deleted.
QString syncBatch(const char* id) {
    return QStringLiteral(
               "delete from FifoOpenBatches where BatchID = %1; insert into FifoOpenBatches(BatchID, "
               "ProductID) select pb.ID, pb.ProductID from ProductionBatches pb where pb.ID = %1 and "
               "%2 > %3; ")
        .arg(QLatin1String(id), QLatin1String(kBatchRest), listedRest());
}

QString syncSale(const char* id) {
    return QStringLiteral("delete from FifoOpenSales where SaleID = %1; insert into FifoOpenSales(SaleID, "
                          "ProductID) select s.ID, s.ProductID from Sales s where s.ID = %1 and %2 > %3; ")
        .arg(QLatin1String(id), QLatin1String(kSaleRest), listedRest());
}

// A REPLACE (or an "update or replace" onto a taken rowid) deletes the cost row already at that rowid
// without firing any delete trigger, and gives its batch and sale quantity back. Before the write, they are
// listed; should the write be ignored instead, they stay listed, which costs only a row read later.
QString listVictim(const char* where) {
    return QStringLiteral("insert into FifoOpenBatches(BatchID, ProductID) select pb.ID, pb.ProductID from "
                          "SalesCostFIFO v join ProductionBatches pb on pb.ID = v.BatchID where %1 and not "
                          "exists (select 1 from FifoOpenBatches ob where ob.BatchID = pb.ID); "
                          "insert into FifoOpenSales(SaleID, ProductID) select s.ID, s.ProductID from "
                          "SalesCostFIFO v join Sales s on s.ID = v.SaleID where %1 and not exists (select 1 "
                          "from FifoOpenSales os where os.SaleID = s.ID); ")
        .arg(QLatin1String(where));
}

enum class ObjectKind { Table, Index, Trigger };

struct ListObject {
    ObjectKind kind;
    QString name;
    QString sql; // exactly as SQLite stores it
};

QString trigger(const char* name, const char* event, const QString& body) {
    return QStringLiteral("CREATE TRIGGER %1 %2 for each row begin %3end")
        .arg(QLatin1String(name), QLatin1String(event), body);
}

// Everything the lists consist of, in creation order. Update triggers carry no column list: one naming
// columns does not fire for "set rowid = …", which changes the key all the same.
const std::vector<ListObject>& listObjects() {
    static const std::vector<ListObject> objects = [] {
        std::vector<ListObject> o;
        const auto add = [&o](ObjectKind kind, const char* name, const QString& sql) {
            o.push_back({kind, QLatin1String(name), sql});
        };
        add(ObjectKind::Table, "FifoOpenBatches",
            QStringLiteral("CREATE TABLE FifoOpenBatches(BatchID integer primary key, ProductID integer)"));
        add(ObjectKind::Index, "idx_FifoOpenBatches_Product",
            QStringLiteral("CREATE INDEX idx_FifoOpenBatches_Product on FifoOpenBatches(ProductID)"));
        add(ObjectKind::Table, "FifoOpenSales",
            QStringLiteral("CREATE TABLE FifoOpenSales(SaleID integer primary key, ProductID integer)"));
        add(ObjectKind::Index, "idx_FifoOpenSales_Product",
            QStringLiteral("CREATE INDEX idx_FifoOpenSales_Product on FifoOpenSales(ProductID)"));
        const auto trg = [&add](const char* name, const char* event, const QString& body) {
            add(ObjectKind::Trigger, name, trigger(name, event, body));
        };
        trg("trg_FifoOpen_BatchInsert", "after insert on ProductionBatches", syncBatch("new.ID"));
        trg("trg_FifoOpen_BatchUpdate", "after update on ProductionBatches",
            syncBatch("old.ID") + syncBatch("new.ID"));
        trg("trg_FifoOpen_BatchDelete", "after delete on ProductionBatches",
            QStringLiteral("delete from FifoOpenBatches where BatchID = old.ID; "));
        trg("trg_FifoOpen_SaleInsert", "after insert on Sales", syncSale("new.ID"));
        trg("trg_FifoOpen_SaleUpdate", "after update on Sales", syncSale("old.ID") + syncSale("new.ID"));
        trg("trg_FifoOpen_SaleDelete", "after delete on Sales",
            QStringLiteral("delete from FifoOpenSales where SaleID = old.ID; "));
        trg("trg_FifoOpen_CostReplaceInsert", "before insert on SalesCostFIFO",
            listVictim("v.rowid = new.rowid"));
        trg("trg_FifoOpen_CostReplaceUpdate", "before update on SalesCostFIFO",
            listVictim("v.rowid = new.rowid and v.rowid <> old.rowid"));
        trg("trg_FifoOpen_CostInsert", "after insert on SalesCostFIFO",
            syncBatch("new.BatchID") + syncSale("new.SaleID"));
        trg("trg_FifoOpen_CostUpdate", "after update on SalesCostFIFO",
            syncBatch("old.BatchID") + syncSale("old.SaleID") + syncBatch("new.BatchID") +
                syncSale("new.SaleID"));
        trg("trg_FifoOpen_CostDelete", "after delete on SalesCostFIFO",
            syncBatch("old.BatchID") + syncSale("old.SaleID"));
        return o;
    }();
    return objects;
}

const char* typeOf(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Table:
        return "table";
    case ObjectKind::Index:
        return "index";
    case ObjectKind::Trigger:
        break;
    }
    return "trigger";
}

// The stored statement of the object, or a null string when there is none of that name and type.
QString storedSql(db::Connection& conn, const ListObject& o) {
    db::Statement st(conn, QStringLiteral("select sql from sqlite_master where type = :t and name = :n"));
    st.bindText(":t", QLatin1String(typeOf(o.kind))).bindText(":n", o.name);
    return st.next() ? st.getText(0) : QString();
}

// Creates what is missing and replaces what differs. True when a list or a trigger was (re)made: writes
// may then have gone past the lists unseen, so they must be refilled.
bool ensureListObjects(db::Connection& conn) {
    bool listsAtRisk = false;
    for (const ListObject& o : listObjects()) {
        const QString stored = storedSql(conn, o);
        if (!stored.isNull() && stored == o.sql)
            continue;
        if (!stored.isNull())
            conn.exec(QStringLiteral("drop %1 if exists %2").arg(QLatin1String(typeOf(o.kind)), o.name));
        conn.exec(o.sql);
        if (o.kind != ObjectKind::Index)
            listsAtRisk = true;
    }
    return listsAtRisk;
}

void refillLists(db::Connection& conn) {
    conn.exec(QStringLiteral("delete from FifoOpenBatches"));
    conn.exec(QStringLiteral("delete from FifoOpenSales"));
    conn.exec(QStringLiteral("insert into FifoOpenBatches(BatchID, ProductID) select pb.ID, pb.ProductID "
                             "from ProductionBatches pb where %1 > %2")
                  .arg(QLatin1String(kBatchRest), listedRest()));
    conn.exec(QStringLiteral("insert into FifoOpenSales(SaleID, ProductID) select s.ID, s.ProductID from "
                             "Sales s where %1 > %2")
                  .arg(QLatin1String(kSaleRest), listedRest()));
}

// Rows with more than the tolerance open that are not listed under their own product, as texts; at most
// kShown of them, then their number.
void collectUnlisted(db::Connection& conn, const QString& sql, const QString& rowText,
                     const QString& moreText, QStringList& out) {
    constexpr int kShown = 20;
    db::Statement st(conn, sql);
    int found = 0;
    while (st.next()) {
        if (++found > kShown)
            continue;
        QString text = rowText.arg(st.getInt(0)).arg(st.getInt(1)).arg(st.getDouble(2), 0, 'g', 15);
        if (!st.isNull(3))
            text += QStringLiteral(" (в списке под изделием %1)").arg(st.getInt(3));
        out << text + QLatin1Char('.');
    }
    if (found > kShown)
        out << moreText.arg(found - kShown);
}

} // namespace

bool EnsureFifoOpenLists(db::Connection& conn) {
    if (!ensureListObjects(conn))
        return false;
    refillLists(conn);
    return true;
}

void RebuildFifoOpenLists(db::Connection& conn) {
    ensureListObjects(conn);
    refillLists(conn);
}

QStringList CheckFifoOpenLists(db::Connection& conn) {
    QStringList out;
    bool listsReadable = true;
    for (const ListObject& o : listObjects()) {
        const QString stored = storedSql(conn, o);
        if (stored.isNull())
            out << QStringLiteral("Нет служебного объекта FIFO %1.").arg(o.name);
        else if (stored != o.sql)
            out << QStringLiteral("Служебный объект FIFO %1 отличается от нужного.").arg(o.name);
        else
            continue;
        if (o.kind == ObjectKind::Table)
            listsReadable = false;
    }
    if (!listsReadable)
        return out;
    // The same availability the routines compute, and their tolerance: exactly the rows they act on.
    collectUnlisted(
        conn,
        QStringLiteral("select pb.ID, pb.ProductID, %1 as Rest, (select ob.ProductID from "
                       "FifoOpenBatches ob where ob.BatchID = pb.ID) from ProductionBatches pb where "
                       "not exists (select 1 from FifoOpenBatches ob where ob.BatchID = pb.ID and "
                       "ob.ProductID = pb.ProductID) and Rest > %2 order by pb.ID")
            .arg(QLatin1String(kBatchRest), QString::number(kFifoTolerance)),
        QStringLiteral("Партия %1 изделия %2 со свободным количеством %3 не внесена в список "
                       "открытых партий"),
        QStringLiteral("И ещё партий не в списке: %1."), out);
    collectUnlisted(
        conn,
        QStringLiteral("select s.ID, s.ProductID, %1 as Rest, (select os.ProductID from "
                       "FifoOpenSales os where os.SaleID = s.ID) from Sales s where not exists "
                       "(select 1 from FifoOpenSales os where os.SaleID = s.ID and os.ProductID = "
                       "s.ProductID) and Rest > %2 order by s.ID")
            .arg(QLatin1String(kSaleRest), QString::number(kFifoTolerance)),
        QStringLiteral("Продажа %1 изделия %2 с непокрытым количеством %3 не внесена в список "
                       "открытых продаж"),
        QStringLiteral("И ещё продаж не в списке: %1."), out);
    return out;
}

namespace {

// AllocateSaleFIFO; wrote tells whether any cost row was written.
double allocateSale(db::Connection& conn, qint64 saleId, qint64 productId, double qty, bool& wrote) {
    wrote = false;
    if (qty <= 0)
        return qty;

    struct Batch {
        qint64 id;
        double unitCost;
        double avail;
    };
    // Read once: each batch is visited once, so the rows written below need not be seen again.
    std::vector<Batch> batches;
    {
        db::Statement st(
            conn, QStringLiteral("select pb.ID, pb.UnitCost,        (pb.Qty - ifnull((select "
                                 "sum(sc.QtyFromBatch) from SalesCostFIFO sc where sc.BatchID = pb.ID),0)) "
                                 "as AvailQty from FifoOpenBatches ob cross join ProductionBatches pb "
                                 "where ob.ProductID = :pid and pb.ID = ob.BatchID and pb.ProductID = :pid "
                                 "order by pb.Dt asc, pb.ID asc"));
        st.bindInt(":pid", productId);
        while (st.next())
            batches.push_back({st.getInt(0), st.getDouble(1), st.getDouble(2)});
    }

    double remaining = qty;
    db::Statement ins(conn, QStringLiteral("insert into SalesCostFIFO(SaleID, BatchID, QtyFromBatch, "
                                           "BatchUnitCost) values (:sid, :bid, :q, :uc)"));
    for (const Batch& b : batches) {
        if (remaining <= kFifoTolerance)
            break;
        const double available = b.avail < 0 ? 0 : b.avail;
        if (available <= kFifoTolerance)
            continue;
        const double take = remaining <= available ? remaining : available;
        ins.reset();
        ins.bindInt(":sid", saleId)
            .bindInt(":bid", b.id)
            .bindDouble(":q", take)
            .bindDouble(":uc", b.unitCost);
        ins.exec();
        wrote = true;
        remaining -= take;
    }
    return remaining;
}

// Whether the allocation's batch statement would read any row for the product: the same list and join.
bool anyListedBatch(db::Connection& conn, qint64 productId) {
    db::Statement st(conn, QStringLiteral("select 1 from FifoOpenBatches ob cross join ProductionBatches pb "
                                          "where ob.ProductID = :pid and pb.ID = ob.BatchID and "
                                          "pb.ProductID = :pid limit 1"));
    st.bindInt(":pid", productId);
    return st.next();
}

} // namespace

double AllocateSaleFIFO(db::Connection& conn, qint64 saleId, qint64 productId, double qty) {
    bool wrote = false;
    return allocateSale(conn, saleId, productId, qty, wrote);
}

double ReallocateMissingFIFOForProduct(db::Connection& conn, qint64 productId) {
    if (productId < 1)
        return 0;

    struct OpenSale {
        qint64 id;
        double qty;
        double allocated;
    };
    std::vector<OpenSale> sales;
    {
        db::Statement st(
            conn,
            QStringLiteral("select s.ID, s.Qty,        ifnull((select sum(sc.QtyFromBatch) from "
                           "SalesCostFIFO sc where sc.SaleID = s.ID),0) as AllocQty from FifoOpenSales os "
                           "cross join Sales s where os.ProductID = :pid and s.ID = os.SaleID and "
                           "s.ProductID = :pid   and (s.Qty - ifnull((select "
                           "sum(sc.QtyFromBatch) from SalesCostFIFO sc where sc.SaleID = s.ID),0)) > "
                           "1e-9 order by s.Dt asc, s.ID asc"));
        st.bindInt(":pid", productId);
        while (st.next())
            sales.push_back({st.getInt(0), st.getDouble(1), st.getDouble(2)});
    }

    double total = 0;
    bool batchesLeft = true;
    for (const OpenSale& s : sales) {
        const double missing = s.qty - s.allocated;
        if (missing <= kFifoTolerance)
            continue;
        if (!batchesLeft) {
            // What the allocation would return: it finds nothing to take and writes nothing.
            total += missing;
            continue;
        }
        // Each call re-reads availability, so older sales take batch quantity first.
        bool wrote = false;
        const double rest = allocateSale(conn, s.id, productId, missing, wrote);
        if (rest > kFifoTolerance)
            total += rest;
        // A call that wrote nothing changed nothing: every later call reads the same and writes nothing
        // too. A call left open after writing gave out all it read; once the list holds no batch of the
        // product, later calls read no row at all.
        if (!wrote)
            batchesLeft = false;
        else if (rest > kFifoTolerance)
            batchesLeft = anyListedBatch(conn, productId);
    }
    return total;
}

double TDataModule1::AllocateSaleFIFO(qint64 saleId, qint64 productId, double qty) {
    return ::AllocateSaleFIFO(FDConnection1, saleId, productId, qty);
}

double TDataModule1::ReallocateMissingFIFOForProduct(qint64 productId) {
    return ::ReallocateMissingFIFOForProduct(FDConnection1, productId);
}

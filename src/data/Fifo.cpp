#include "data/Fifo.h"

#include "data/Sqlite.h"
#include "data/uDM.h"

#include <vector>

namespace {

// What batch {id} can still give and what sale {id} still misses, as the routines below compute them.
const char* const kBatchRest =
    "((select rb.Qty from ProductionBatches rb where rb.ID = {id}) - ifnull((select sum(rc.QtyFromBatch) "
    "from SalesCostFIFO rc where rc.BatchID = {id}), 0))";
const char* const kSaleRest =
    "((select rs.Qty from Sales rs where rs.ID = {id}) - ifnull((select sum(rc.QtyFromBatch) from "
    "SalesCostFIFO rc where rc.SaleID = {id}), 0))";

QString restOf(const char* rest, const char* id) {
    return QString::fromLatin1(rest).replace(QLatin1String("{id}"), QLatin1String(id));
}

// Brings one batch's entry up to date: gone when the batch is used up, moved or deleted; present with
// its product while it has quantity left.
QString syncBatch(const char* id) {
    const QString rest = restOf(kBatchRest, id);
    return QStringLiteral(
               "delete from FifoOpenBatches where BatchID = %1 and (coalesce(%2, 0) <= %3 or "
               "ProductID is not (select rb.ProductID from ProductionBatches rb where rb.ID = %1)); "
               "insert or ignore into FifoOpenBatches(BatchID, ProductID) select pb.ID, pb.ProductID "
               "from ProductionBatches pb where pb.ID = %1 and %2 > %3; ")
        .arg(QLatin1String(id), rest, QString::number(kFifoListedRest));
}

QString syncSale(const char* id) {
    const QString rest = restOf(kSaleRest, id);
    return QStringLiteral("delete from FifoOpenSales where SaleID = %1 and (coalesce(%2, 0) <= %3 or "
                          "ProductID is not (select rs.ProductID from Sales rs where rs.ID = %1)); "
                          "insert or ignore into FifoOpenSales(SaleID, ProductID) select s.ID, s.ProductID "
                          "from Sales s where s.ID = %1 and %2 > %3; ")
        .arg(QLatin1String(id), rest, QString::number(kFifoListedRest));
}

QString trigger(const char* name, const char* event, const QString& body) {
    return QStringLiteral("create trigger if not exists %1 after %2 for each row begin %3end")
        .arg(QLatin1String(name), QLatin1String(event), body);
}

bool tableExists(db::Connection& conn, const char* name) {
    db::Statement st(conn, QStringLiteral("select 1 from sqlite_master where type = 'table' and name = :n"));
    st.bindText(":n", QString::fromLatin1(name));
    return st.next();
}

} // namespace

void EnsureFifoOpenLists(db::Connection& conn) {
    const bool batchesListed = tableExists(conn, "FifoOpenBatches");
    const bool salesListed = tableExists(conn, "FifoOpenSales");
    conn.exec(QStringLiteral("create table if not exists FifoOpenBatches(BatchID integer primary key, "
                             "ProductID integer)"));
    conn.exec(QStringLiteral("create index if not exists idx_FifoOpenBatches_Product on "
                             "FifoOpenBatches(ProductID)"));
    conn.exec(QStringLiteral(
        "create table if not exists FifoOpenSales(SaleID integer primary key, ProductID integer)"));
    conn.exec(
        QStringLiteral("create index if not exists idx_FifoOpenSales_Product on FifoOpenSales(ProductID)"));
    if (!batchesListed)
        conn.exec(QStringLiteral("insert into FifoOpenBatches(BatchID, ProductID) select pb.ID, pb.ProductID "
                                 "from ProductionBatches pb where %1 > %2")
                      .arg(restOf(kBatchRest, "pb.ID"), QString::number(kFifoListedRest)));
    if (!salesListed)
        conn.exec(QStringLiteral("insert into FifoOpenSales(SaleID, ProductID) select s.ID, s.ProductID from "
                                 "Sales s where %1 > %2")
                      .arg(restOf(kSaleRest, "s.ID"), QString::number(kFifoListedRest)));

    conn.exec(trigger("trg_FifoOpen_BatchInsert", "insert on ProductionBatches", syncBatch("new.ID")));
    conn.exec(trigger("trg_FifoOpen_BatchUpdate", "update of ID, ProductID, Qty on ProductionBatches",
                      syncBatch("old.ID") + syncBatch("new.ID")));
    conn.exec(trigger("trg_FifoOpen_BatchDelete", "delete on ProductionBatches",
                      QStringLiteral("delete from FifoOpenBatches where BatchID = old.ID; ")));
    conn.exec(trigger("trg_FifoOpen_SaleInsert", "insert on Sales", syncSale("new.ID")));
    conn.exec(trigger("trg_FifoOpen_SaleUpdate", "update of ID, ProductID, Qty on Sales",
                      syncSale("old.ID") + syncSale("new.ID")));
    conn.exec(trigger("trg_FifoOpen_SaleDelete", "delete on Sales",
                      QStringLiteral("delete from FifoOpenSales where SaleID = old.ID; ")));
    conn.exec(trigger("trg_FifoOpen_CostInsert", "insert on SalesCostFIFO",
                      syncBatch("new.BatchID") + syncSale("new.SaleID")));
    conn.exec(trigger("trg_FifoOpen_CostUpdate", "update on SalesCostFIFO",
                      syncBatch("old.BatchID") + syncSale("old.SaleID") + syncBatch("new.BatchID") +
                          syncSale("new.SaleID")));
    conn.exec(trigger("trg_FifoOpen_CostDelete", "delete on SalesCostFIFO",
                      syncBatch("old.BatchID") + syncSale("old.SaleID")));
}

double AllocateSaleFIFO(db::Connection& conn, qint64 saleId, qint64 productId, double qty) {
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
        remaining -= take;
    }
    return remaining;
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
    for (const OpenSale& s : sales) {
        const double missing = s.qty - s.allocated;
        if (missing <= kFifoTolerance)
            continue;
        // Each call re-reads availability, so older sales take batch quantity first.
        const double rest = AllocateSaleFIFO(conn, s.id, productId, missing);
        if (rest > kFifoTolerance)
            total += rest;
    }
    return total;
}

double TDataModule1::AllocateSaleFIFO(qint64 saleId, qint64 productId, double qty) {
    return ::AllocateSaleFIFO(FDConnection1, saleId, productId, qty);
}

double TDataModule1::ReallocateMissingFIFOForProduct(qint64 productId) {
    return ::ReallocateMissingFIFOForProduct(FDConnection1, productId);
}

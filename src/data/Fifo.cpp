#include "data/Fifo.h"

#include "data/Sqlite.h"
#include "data/uDM.h"

#include <vector>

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
                                 "as AvailQty from ProductionBatches pb where pb.ProductID = :pid order by "
                                 "pb.Dt asc, pb.ID asc"));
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
            conn, QStringLiteral("select s.ID, s.Qty,        ifnull((select sum(sc.QtyFromBatch) from "
                                 "SalesCostFIFO sc where sc.SaleID = s.ID),0) as AllocQty from Sales s "
                                 "where s.ProductID = :pid   and (s.Qty - ifnull((select "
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

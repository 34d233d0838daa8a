#pragma once
#include <QStringList>
#include <QtGlobal>

namespace db {
class Connection;
}

// First-in, first-out costing of sales over production batches. Both run inside the caller's
// transaction on the given connection: they never begin, commit or roll back, and database errors
// propagate so that the caller's rollback removes every row they wrote.

// Quantities at or below this count as nothing.
constexpr double kFifoTolerance = 1e-9;

// The batches that may still give quantity and the sales that may still be open are listed in
// FifoOpenBatches and FifoOpenSales, kept by triggers on ProductionBatches, Sales and SalesCostFIFO in
// the writer's own transaction, whoever the writer is. Both routines read only the listed rows, so their
// cost follows what is open rather than the years of history. A row leaves a list only when its rest is
// at most kFifoListedRest, well below kFifoTolerance: the lists always hold every row the full queries
// would act on, and the routines apply the tolerance themselves, so results are the same.
constexpr double kFifoListedRest = 1e-10;

// Creates the lists, their indexes and triggers where missing and replaces any whose stored statement
// differs from the current one. When a list or a trigger had to be made, writes may have passed the lists
// unseen, so both are refilled from the stored rows (and true is returned). Otherwise it only reads the
// schema: it runs at every opening, inside the opening transaction.
bool EnsureFifoOpenLists(db::Connection& conn);

// What is wrong with the lists, one text per fault; empty when they are sound. A fault is a list, index
// or trigger missing or different, or a batch or sale with more than kFifoTolerance open that is not
// listed under its own product (the rows the routines would then miss). Listed rows with nothing left
// are no fault: the routines skip them. Reads every batch and sale, as much as a refill does.
QStringList CheckFifoOpenLists(db::Connection& conn);

// Restores the lists, indexes and triggers and refills both lists from the stored rows, inside the
// caller's transaction. No row of any other table changes.
void RebuildFifoOpenLists(db::Connection& conn);

// Allocates up to qty of the sale to the product's batches, oldest (Dt, then ID) first, and returns
// the part no batch could cover (a rest at or below kFifoTolerance means fully covered). A quantity
// of 0 or below is returned unchanged and nothing is written.
double AllocateSaleFIFO(db::Connection& conn, qint64 saleId, qint64 productId, double qty);

// Covers the open part of every sale of the product, oldest sale first, and returns the total that
// is still open afterwards. A product ID below 1 returns 0 without reading anything. Once the product has
// no batch left to give, the remaining open sales are added to the total without reading batches again:
// the rows written and the result are those of an allocation call per open sale.
double ReallocateMissingFIFOForProduct(db::Connection& conn, qint64 productId);

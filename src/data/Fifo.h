#pragma once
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

// Creates the lists and their triggers where missing, filling new lists from the stored rows. Part of
// the schema; runs inside the opening transaction.
void EnsureFifoOpenLists(db::Connection& conn);

// Allocates up to qty of the sale to the product's batches, oldest (Dt, then ID) first, and returns
// the part no batch could cover (a rest at or below kFifoTolerance means fully covered). A quantity
// of 0 or below is returned unchanged and nothing is written.
double AllocateSaleFIFO(db::Connection& conn, qint64 saleId, qint64 productId, double qty);

// Covers the open part of every sale of the product, oldest sale first, and returns the total that
// is still open afterwards. A product ID below 1 returns 0 without reading anything.
double ReallocateMissingFIFOForProduct(db::Connection& conn, qint64 productId);

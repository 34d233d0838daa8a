#pragma once
// What the books must hold after a series of documents, kept by plain arithmetic from the rules of each
// document kind: purchases raise ingredient stock, set the last price and cost the company their total;
// productions consume recipes and add product batches; sales lower product stock and raise the company
// (cash) or lower the customer (credit); returns are matched newest sale first within 14 days and credit
// the customer; write-offs lower stock; payments raise the customer and the company; salaries lower the
// company. Corrections undo the stored document and post the new one. Sales are costed first in, first out:
// each sale row takes from its product's batches, oldest (date, then write order) first, and a production
// covers the open rows of its products, oldest first. Nothing here reads the database.
#include <QDate>
#include <QHash>
#include <QString>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace ledger {

// Two decimals, halves away from zero: money as balances and sale totals keep it.
inline double Round2(double x) {
    const double r = std::round(x * 100.0) / 100.0;
    return std::fabs(r) < 0.005 ? 0.0 : r;
}

struct Recipe {
    qint64 Ingredient = 0;
    double QtyInBase = 0;
};

struct PurchaseLine {
    qint64 Ingredient = 0;
    double Qty = 0, Price = 0, Sum = 0;
};
struct PurchaseRow { // one movement row: what the last price is taken from
    qint64 Ingredient = 0;
    QString Dt;
    long Seq = 0;
    double Price = 0;
    int Doc = 0;
};
struct PurchaseDoc {
    qint64 DbID = 0;
    std::vector<PurchaseLine> Lines;
    double Total = 0;
};

struct Batch {
    double Qty = 0, UnitCost = 0;
    long Seq = 0; // write order, the order of the batches' IDs
    QDate Dt;
    qint64 Product = 0;
    double Used = 0; // taken by sale rows
};

struct SaleLine {
    qint64 Product = 0;
    double Qty = 0, Price = 0;
};
struct FifoTake {
    long BatchSeq = 0;
    double Qty = 0;
};
struct SaleRow {
    long Seq = 0; // write order, the order of the rows' IDs
    int Doc = 0;
    qint64 Product = 0, Customer = 0;
    QDate Dt;
    double Qty = 0, Price = 0, Returned = 0;
    double Allocated = 0; // covered by batches
    std::vector<FifoTake> Takes;
};
struct SaleDoc {
    qint64 DbID = 0;
    qint64 Customer = 0;
    bool Cash = false;
    QDate Date;
    std::vector<SaleLine> Lines;
    double Total = 0;
};

struct ReturnLine {
    qint64 Product = 0;
    double Qty = 0;
};
struct ReturnTake {
    long SaleSeq = 0;
    double Qty = 0;
};
struct ReturnDoc {
    qint64 DbID = 0;
    qint64 Customer = 0;
    bool Restock = false;
    QDate Date;
    std::vector<ReturnLine> Lines;
    std::vector<ReturnTake> Takes;
    double Total = 0;
};

struct WriteOffLine {
    qint64 Item = 0;
    double Qty = 0;
};
struct WriteOffDoc {
    qint64 DbID = 0;
    bool Product = false;
    std::vector<WriteOffLine> Lines;
};

struct MoneyDoc { // customer payment or salary
    qint64 DbID = 0;
    qint64 Party = 0;
    double Amount = 0;
};

class Model {
public:
    std::map<qint64, double> IngStock, LastPrice, ProdStock, CustBalance;
    std::map<qint64, std::vector<Recipe>> Recipes;
    std::map<qint64, std::vector<Batch>> Batches;
    double Company = 0;

    std::vector<PurchaseDoc> Purchases;
    std::vector<PurchaseRow> PurchaseRows;
    std::vector<SaleDoc> Sales;
    std::map<long, SaleRow> SaleRows; // by sequence: the order the rows were written
    std::map<qint64, double> SoldQty, ProducedQty;
    std::map<int, double> DocReturned; // per sale document
    std::vector<ReturnDoc> Returns;
    std::vector<WriteOffDoc> WriteOffs;
    std::vector<MoneyDoc> Payments, Salaries;
    int ProductionDocs = 0;

    // ---- Purchase ----
    static double TotalOf(const std::vector<PurchaseLine>& lines) {
        double t = 0;
        for (const PurchaseLine& l : lines)
            t += l.Sum;
        return t;
    }
    void PurchaseNew(qint64 dbId, const QDate& date, const std::vector<PurchaseLine>& lines) {
        Purchases.push_back({dbId, lines, TotalOf(lines)});
        applyPurchaseLines(int(Purchases.size()) - 1, date, lines);
        Company += 0 - Purchases.back().Total;
    }
    void PurchaseEdit(int doc, const QDate& date, const std::vector<PurchaseLine>& lines) {
        PurchaseDoc& d = Purchases[size_t(doc)];
        std::vector<qint64> touched;
        for (const PurchaseLine& l : d.Lines) {
            IngStock[l.Ingredient] -= l.Qty;
            touched.push_back(l.Ingredient);
        }
        std::erase_if(PurchaseRows, [doc](const PurchaseRow& r) { return r.Doc == doc; });
        applyPurchaseLines(doc, date, lines);
        for (const PurchaseLine& l : lines)
            touched.push_back(l.Ingredient);
        Company += d.Total - TotalOf(lines);
        d.Lines = lines;
        d.Total = TotalOf(lines);
        // An edited purchase leaves each touched ingredient the price of its latest-dated purchase row.
        for (qint64 ing : touched) {
            const PurchaseRow* latest = nullptr;
            for (const PurchaseRow& r : PurchaseRows)
                if (r.Ingredient == ing &&
                    (!latest || r.Dt > latest->Dt || (r.Dt == latest->Dt && r.Seq > latest->Seq)))
                    latest = &r;
            LastPrice[ing] = latest ? latest->Price : 0.0;
        }
    }

    // ---- Production ----
    double UnitCost(qint64 product) const {
        double c = 0;
        for (const Recipe& r : Recipes.at(product)) {
            const auto p = LastPrice.find(r.Ingredient);
            c += r.QtyInBase * (p == LastPrice.end() ? 0.0 : p->second);
        }
        return c;
    }
    void Production(const QDate& date, const std::vector<std::pair<qint64, double>>& lines) {
        ++ProductionDocs;
        for (const auto& [product, qty] : lines) {
            Batches[product].push_back({qty, UnitCost(product), ++m_batchSeq, date, product, 0});
            ProducedQty[product] += qty;
            ProdStock[product] += qty;
            for (const Recipe& r : Recipes.at(product))
                IngStock[r.Ingredient] -= r.QtyInBase * qty;
        }
        // Sales made before there was stock take the new batches.
        for (const auto& line : lines)
            CoverOpenSales(line.first);
    }
    double Produced(qint64 product) const {
        const auto q = ProducedQty.find(product);
        return q == ProducedQty.end() ? 0.0 : q->second;
    }
    double Sold(qint64 product) const {
        const auto q = SoldQty.find(product);
        return q == SoldQty.end() ? 0.0 : q->second;
    }

    // ---- Sale ----
    void SaleNew(qint64 dbId, qint64 customer, bool cash, const QDate& date,
                 const std::vector<SaleLine>& lines) {
        Sales.push_back({dbId, customer, cash, date, lines, 0});
        postSale(int(Sales.size()) - 1);
    }
    bool SaleHasReturns(int doc) const {
        const auto r = DocReturned.find(doc);
        return r != DocReturned.end() && r->second > 1e-9;
    }
    void SaleEdit(int doc, qint64 customer, const QDate& date, const std::vector<SaleLine>& lines) {
        SaleDoc& d = Sales[size_t(doc)];
        std::vector<qint64> touched;
        for (const SaleLine& l : d.Lines) {
            ProdStock[l.Product] += l.Qty;
            touched.push_back(l.Product);
        }
        for (const auto& [seq, r] : SaleRows)
            if (r.Doc == doc)
                releaseCover(r);
        std::erase_if(SaleRows, [doc](const auto& r) { return r.second.Doc == doc; });
        for (const SaleLine& l : d.Lines)
            SoldQty[l.Product] -= l.Qty;
        if (d.Cash)
            Company = Round2(Company - d.Total);
        else
            CustBalance[d.Customer] = Round2(CustBalance[d.Customer] + d.Total);
        d.Customer = customer;
        d.Date = date;
        d.Lines = lines;
        postSale(doc);
        // What the old rows took is free again: the other open sales of those products come first to it.
        for (const SaleLine& l : lines)
            touched.push_back(l.Product);
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        for (qint64 product : touched)
            CoverOpenSales(product);
    }

    // ---- FIFO cover ----
    // The product's batches oldest first: by date, then by write order.
    std::vector<const Batch*> BatchesInOrder(qint64 product) const {
        std::vector<const Batch*> v;
        if (const auto b = Batches.find(product); b != Batches.end())
            for (const Batch& x : b->second)
                v.push_back(&x);
        std::sort(v.begin(), v.end(), [](const Batch* a, const Batch* b) {
            return a->Dt != b->Dt ? a->Dt < b->Dt : a->Seq < b->Seq;
        });
        return v;
    }
    // The product's sale rows with more than the tolerance uncovered, oldest first.
    std::vector<const SaleRow*> OpenSalesInOrder(qint64 product) const {
        std::vector<const SaleRow*> v;
        for (const auto& [seq, r] : SaleRows)
            if (r.Product == product && r.Qty - r.Allocated > 1e-9)
                v.push_back(&r);
        std::sort(v.begin(), v.end(), [](const SaleRow* a, const SaleRow* b) {
            return a->Dt != b->Dt ? a->Dt < b->Dt : a->Seq < b->Seq;
        });
        return v;
    }
    void CoverOpenSales(qint64 product) {
        for (const SaleRow* r : OpenSalesInOrder(product))
            cover(SaleRows.at(r->Seq));
    }

    // ---- Return ----
    // Candidate rows newest first; nullopt when the quantities cannot all be matched.
    std::optional<std::vector<ReturnTake>> MatchReturn(qint64 customer, const QDate& date,
                                                       const std::vector<ReturnLine>& lines) const {
        std::map<long, double> returned;
        std::vector<ReturnTake> takes;
        for (const ReturnLine& l : lines) {
            std::vector<const SaleRow*> c;
            for (const auto& [seq, r] : SaleRows)
                if (r.Customer == customer && r.Product == l.Product && r.Dt <= date &&
                    r.Dt >= date.addDays(-14))
                    c.push_back(&r);
            std::sort(c.begin(), c.end(), [](const SaleRow* a, const SaleRow* b) {
                return a->Dt != b->Dt ? a->Dt > b->Dt : a->Seq > b->Seq;
            });
            double rest = l.Qty;
            for (const SaleRow* r : c) {
                if (rest <= 1e-9)
                    break;
                const double free = r->Qty - r->Returned - returned[r->Seq];
                if (free <= 1e-9)
                    continue;
                const double take = std::min(rest, free);
                takes.push_back({r->Seq, take});
                returned[r->Seq] += take;
                rest -= take;
            }
            if (rest > 1e-9)
                return std::nullopt;
        }
        return takes;
    }
    double Returnable(qint64 customer, qint64 product, const QDate& date) const {
        double q = 0;
        for (const auto& [seq, r] : SaleRows)
            if (r.Customer == customer && r.Product == product && r.Dt <= date && r.Dt >= date.addDays(-14))
                q += r.Qty - r.Returned;
        return q;
    }
    void ReturnNew(qint64 dbId, qint64 customer, bool restock, const QDate& date,
                   const std::vector<ReturnLine>& lines, const std::vector<ReturnTake>& takes) {
        Returns.push_back({dbId, customer, restock, date, lines, {}, 0});
        postReturn(Returns.back(), takes);
    }
    // Undoes the stored return (stock, credit, matched quantities); the new content is then matched anew.
    void ReturnUndo(int doc) {
        ReturnDoc& d = Returns[size_t(doc)];
        if (d.Restock)
            for (const ReturnLine& l : d.Lines)
                ProdStock[l.Product] -= l.Qty;
        CustBalance[d.Customer] = Round2(CustBalance[d.Customer] - Round2(d.Total));
        for (const ReturnTake& t : d.Takes) {
            SaleRows.at(t.SaleSeq).Returned -= t.Qty;
            DocReturned[SaleRows.at(t.SaleSeq).Doc] -= t.Qty;
        }
        d.Takes.clear();
        d.Total = 0;
    }
    void ReturnRepost(int doc, qint64 customer, bool restock, const QDate& date,
                      const std::vector<ReturnLine>& lines, const std::vector<ReturnTake>& takes) {
        ReturnDoc& d = Returns[size_t(doc)];
        d.Customer = customer;
        d.Restock = restock;
        d.Date = date;
        d.Lines = lines;
        postReturn(d, takes);
    }

    // ---- Write-off ----
    // Rows of one item are added up and compared with its stock plus what the edited document took.
    bool WriteOffFits(bool product, const std::vector<WriteOffLine>& lines, int editedDoc = -1) const {
        std::map<qint64, double> want, own;
        if (editedDoc >= 0)
            for (const WriteOffLine& l : WriteOffs[size_t(editedDoc)].Lines)
                own[l.Item] += l.Qty;
        const auto& stock = product ? ProdStock : IngStock;
        for (const WriteOffLine& l : lines) {
            want[l.Item] += l.Qty;
            const auto s = stock.find(l.Item);
            // Rows adding up to the whole stock fit: the same 1e-9 allowance for binary dust as the shop's rule.
            if (want[l.Item] > (s == stock.end() ? 0.0 : s->second) + own[l.Item] + 1e-9)
                return false;
        }
        return true;
    }
    void WriteOffNew(qint64 dbId, bool product, const std::vector<WriteOffLine>& lines) {
        WriteOffs.push_back({dbId, product, lines});
        for (const WriteOffLine& l : lines)
            stockOf(product)[l.Item] -= l.Qty;
    }
    void WriteOffEdit(int doc, const std::vector<WriteOffLine>& lines) {
        WriteOffDoc& d = WriteOffs[size_t(doc)];
        for (const WriteOffLine& l : d.Lines)
            stockOf(d.Product)[l.Item] += l.Qty;
        for (const WriteOffLine& l : lines)
            stockOf(d.Product)[l.Item] -= l.Qty;
        d.Lines = lines;
    }

    // ---- Customer payment and salary ----
    void PaymentNew(qint64 dbId, qint64 customer, double amount) {
        Payments.push_back({dbId, customer, amount});
        CustBalance[customer] = Round2(CustBalance[customer] + amount);
        Company = Round2(Company + amount);
    }
    void PaymentEdit(int doc, qint64 customer, double amount) {
        MoneyDoc& d = Payments[size_t(doc)];
        CustBalance[d.Party] = Round2(CustBalance[d.Party] - d.Amount);
        CustBalance[customer] = Round2(CustBalance[customer] + amount);
        Company = Round2(Company - d.Amount + amount);
        d.Party = customer;
        d.Amount = amount;
    }
    void SalaryNew(qint64 dbId, qint64 employee, double amount) {
        Salaries.push_back({dbId, employee, amount});
        Company -= amount;
    }
    void SalaryEdit(int doc, qint64 employee, double amount) {
        MoneyDoc& d = Salaries[size_t(doc)];
        Company = Company + d.Amount - amount;
        d.Party = employee;
        d.Amount = amount;
    }

private:
    long m_seq = 0;
    long m_batchSeq = 0;

    Batch& batchOf(qint64 product, long seq) {
        for (Batch& b : Batches.at(product))
            if (b.Seq == seq)
                return b;
        throw std::logic_error("no such batch");
    }
    // Takes the row's uncovered quantity from the batches with anything left, oldest first.
    void cover(SaleRow& r) {
        double rest = r.Qty - r.Allocated;
        for (const Batch* x : BatchesInOrder(r.Product)) {
            if (rest <= 1e-9)
                break;
            Batch& b = batchOf(r.Product, x->Seq);
            const double available = std::max(0.0, b.Qty - b.Used);
            if (available <= 1e-9)
                continue;
            const double take = std::min(rest, available);
            b.Used += take;
            r.Allocated += take;
            r.Takes.push_back({b.Seq, take});
            rest -= take;
        }
    }
    void releaseCover(const SaleRow& r) {
        for (const FifoTake& t : r.Takes)
            batchOf(r.Product, t.BatchSeq).Used -= t.Qty;
    }

    std::map<qint64, double>& stockOf(bool product) { return product ? ProdStock : IngStock; }
    void applyPurchaseLines(int doc, const QDate& date, const std::vector<PurchaseLine>& lines) {
        for (const PurchaseLine& l : lines) {
            IngStock[l.Ingredient] += l.Qty;
            LastPrice[l.Ingredient] = l.Price;
            PurchaseRows.push_back({l.Ingredient, date.toString(Qt::ISODate), ++m_seq, l.Price, doc});
        }
    }
    void postSale(int doc) {
        SaleDoc& d = Sales[size_t(doc)];
        d.Total = 0;
        for (const SaleLine& l : d.Lines) {
            ++m_seq;
            SaleRows[m_seq] = {m_seq, doc, l.Product, d.Customer, d.Date, l.Qty, l.Price, 0, 0, {}};
            cover(SaleRows[m_seq]);
            SoldQty[l.Product] += l.Qty;
            ProdStock[l.Product] -= l.Qty;
            d.Total = Round2(d.Total + Round2(l.Qty * l.Price));
        }
        if (d.Cash)
            Company = Round2(Company + d.Total);
        else
            CustBalance[d.Customer] = Round2(CustBalance[d.Customer] - d.Total);
    }
    void postReturn(ReturnDoc& d, const std::vector<ReturnTake>& takes) {
        d.Takes = takes;
        d.Total = 0;
        for (const ReturnTake& t : takes) {
            SaleRow& r = SaleRows.at(t.SaleSeq);
            r.Returned += t.Qty;
            DocReturned[r.Doc] += t.Qty;
            if (d.Restock)
                ProdStock[r.Product] += t.Qty;
            d.Total = Round2(d.Total + Round2(r.Price * t.Qty));
        }
        CustBalance[d.Customer] = Round2(CustBalance[d.Customer] + d.Total);
    }
};

} // namespace ledger

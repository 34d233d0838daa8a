/*
 * Turns the rows of a production grid into a posted document in three stages. ValidateProduction
 * resolves and checks the rows by reading only, PostProduction writes the lines and their stock
 * movements in one transaction, and FinishProduction logs the result and refreshes datasets after
 * the commit. Recipes are read again while posting, so the plan's need totals feed the shortage
 * message and are not what is subtracted from stock. PostProduction does not recheck its lines:
 * they are expected to come from a validated plan.
 */
#include "documents/ProductionPosting.h"

#include "access/uActionLog.h"
#include "data/Fifo.h"
#include "data/Sqlite.h"
#include "data/uDM.h"

#include <QHash>

QString TProductionPlan::shortageMessage() const {
    if (ShortIngredients.isEmpty())
        return QString();
    QString list;
    for (const QString& name : ShortIngredients)
        list += name + QStringLiteral("\r\n");
    return QStringLiteral("Недостаточно ингредиентов:\r\n") + list +
           QStringLiteral("Списание будет выполнено.");
}

std::vector<CatalogItemRef> LoadProductionProducts(db::Connection& conn) {
    std::vector<CatalogItemRef> products;
    db::Statement st(conn, QStringLiteral("select ID, Name from Products order by Name"));
    while (st.next())
        products.push_back({st.getInt(0), st.getText(1), QString()});
    return products;
}

std::optional<qint64> ResolveProductName(const QString& typed, const std::vector<CatalogItemRef>& products,
                                         qint64 pickedId) {
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const QString key = t.toLower();
    // A picked or loaded row names only that product (see ResolveItemName).
    if (pickedId > 0) {
        // The ID and the text must both match. With a picked ID of 5 and a cell that now reads
        // like another product, the answer is "not found"; the text search below is not tried.
        for (const CatalogItemRef& p : products)
            if (p.ID == pickedId && p.Name.trimmed().toLower() == key)
                return p.ID;
        return std::nullopt;
    }
    // The exact name first (names are unique as stored), then the lower-cased key, which two products
    // differing only in letter case share: such a key finds nothing rather than the wrong one.
    for (const CatalogItemRef& p : products)
        if (p.Name.trimmed() == t)
            return p.ID;
    std::optional<qint64> found;
    // The scan goes on after the first hit, because only a second product with another ID shows
    // that the key is ambiguous. With "Bun" as 1 and "BUN" as 2, typing "bun" finds nothing, while
    // "BUN" has already returned 2 above.
    for (const CatalogItemRef& p : products) {
        if (p.Name.trimmed().toLower() != key)
            continue;
        if (found && *found != p.ID)
            return std::nullopt;
        found = p.ID;
    }
    return found;
}

namespace {
struct RecipeRow {
    qint64 IngredientID;
    double QtyInBase;
};

// Validation and posting both read recipes through here, so a null quantity counts as 0 in the
// shortage check and in the stock update alike.
std::vector<RecipeRow> recipeOf(db::Connection& conn, qint64 productId) {
    std::vector<RecipeRow> rows;
    db::Statement st(
        conn, QStringLiteral("select IngredientID, QtyInBase from RecipeItems where ProductID = :pid"));
    st.bindInt(":pid", productId);
    while (st.next())
        rows.push_back({st.getInt(0), st.isNull(1) ? 0.0 : st.getDouble(1)});
    return rows;
}

// A need that exceeds the stock only by the noise of adding up fractions is covered.
constexpr double kStockTolerance = 1e-9;
} // namespace

TProductionPlan ValidateProduction(db::Connection& conn, const std::vector<TProdGridRow>& rows) {
    const std::vector<CatalogItemRef> products = LoadProductionProducts(conn);
    TProductionPlan plan;
    QHash<qint64, int> rowOfProduct;
    // Maps an ingredient to its position in plan.Need. A position stays valid when push_back moves
    // the vector's storage, which a pointer to the element would not.
    QHash<qint64, int> needIndex;
    for (int i = 0; i < int(rows.size()); ++i) {
        // Skipped blank rows are counted too, so the number in a message is the row the user sees
        // in the grid.
        const int gridRow = i + 1;
        const TProdGridRow& r = rows[size_t(i)];
        const QString name = r.ProductText.trimmed();
        if (name.isEmpty())
            continue;
        const std::optional<qint64> pid = ResolveProductName(name, products, r.PickedID);
        if (!pid)
            throw TProductionRowError(
                QStringLiteral("Строка %1: продукция \"%2\" не найдена.").arg(gridRow).arg(name), gridRow,
                kProdColProduct);
        // Compared by resolved ID, so two spellings of one product are still a duplicate. For rows
        // 1 and 3 the message names both, and the error carries row 3 for the cursor.
        if (rowOfProduct.contains(*pid))
            throw TProductionRowError(QStringLiteral("Продукция '%1' дублируется в строках %2 и %3.")
                                          .arg(name)
                                          .arg(rowOfProduct.value(*pid))
                                          .arg(gridRow),
                                      gridRow, kProdColProduct, true);
        double qty = 0;
        // Written as a negated comparison so that a NaN is refused together with zero and negative
        // numbers.
        if (!TryParseDecimal(r.QtyText, qty) || !(qty > 0))
            throw TProductionRowError(
                QStringLiteral("Строка %1: количество должно быть больше 0.").arg(gridRow), gridRow,
                kProdColQty);
        const std::vector<RecipeRow> recipe = recipeOf(conn, *pid);
        // Without a recipe the product would be posted at a unit cost of 0 and draw nothing from
        // ingredient stock, so the row is refused.
        if (recipe.empty())
            throw TProductionRowError(QStringLiteral("У продукции '%1' нет рецепта.").arg(name), gridRow,
                                      kProdColProduct);
        // Needs are added up across lines, because two products may each fit the stock and exceed
        // it together. At 0.2 per piece for 10 pieces and 0.5 for 4 pieces, the shared ingredient
        // has one entry of 2 + 2 = 4.
        for (const RecipeRow& ri : recipe) {
            const auto it = needIndex.constFind(ri.IngredientID);
            if (it == needIndex.constEnd()) {
                needIndex.insert(ri.IngredientID, int(plan.Need.size()));
                plan.Need.push_back({ri.IngredientID, ri.QtyInBase * qty});
            } else {
                plan.Need[size_t(*it)].Qty += ri.QtyInBase * qty;
            }
        }
        rowOfProduct.insert(*pid, gridRow);
        plan.Lines.push_back({*pid, name, qty, gridRow});
    }
    if (plan.Lines.empty())
        throw AppError(QStringLiteral("Добавьте хотя бы одну строку производства."));

    db::Statement st(conn, QStringLiteral("select Name, StockInBase from Ingredients where ID = :id"));
    for (const TIngredientNeed& n : plan.Need) {
        st.reset();
        st.bindInt(":id", n.IngredientID);
        if (!st.next())
            continue; // gone from the catalog: nothing to compare with
        const double stock = st.isNull(1) ? 0.0 : st.getDouble(1);
        // As doubles, 0.1 + 0.2 comes out slightly above 0.3. Against a stock of 0.3 the tolerance
        // keeps that from being reported as a shortage.
        if (n.Qty > stock + kStockTolerance)
            plan.ShortIngredients << st.getText(0);
    }
    return plan;
}

double ProductionUnitCost(db::Connection& conn, qint64 productId) {
    // For 0.2 at a price of 50 and 0.1 at 30 the cost is 10 + 3 = 13. SQL's sum skips a null
    // quantity, which matches the 0 that recipeOf gives it, and yields null when there are no
    // recipe rows, hence the null check below.
    db::Statement st(conn,
                     QStringLiteral("select sum(ri.QtyInBase * ifnull(i.LastPurchasePrice,0)) as Cost "
                                    "from RecipeItems ri left join Ingredients i on i.ID = ri.IngredientID "
                                    "where ri.ProductID = :pid"));
    st.bindInt(":pid", productId);
    return st.next() && !st.isNull(0) ? st.getDouble(0) : 0.0;
}

TProductionSaved PostProduction(db::Connection& conn, const QDate& docDate,
                                const std::vector<TProdLine>& lines) {
    TProductionSaved saved;
    saved.DocNo = NextDocNo(conn, DocKind::Production, docDate);
    const QString author = DocAuthor();
    const QString date = StoredDateText(docDate);

    RunSaveTransaction(conn, [&] {
        {
            // The header goes in first with a total of 0, because the lines and batches need its
            // ID and the total is known only after every line has been costed. The last update of
            // the transaction fills it in.
            db::Statement st(
                conn,
                QStringLiteral("insert into ProductionDocs(DocNo, DocDate, TotalAmount, Comment, CreatedAt, "
                               "CreatedBy, UpdatedAt, UpdatedBy) values (:docno, :docdate, :total, :cmt, "
                               "datetime('now'), :user, datetime('now'), :user)"));
            st.bindText(":docno", saved.DocNo)
                .bindText(":docdate", date)
                .bindDouble(":total", 0)
                .bindText(":cmt", QString())
                .bindText(":user", author);
            st.exec();
        }
        // Must be read before the next insert on this connection: a line or batch insert would
        // replace the value.
        saved.DocID = conn.scalar(QStringLiteral("select last_insert_rowid()")).toLongLong();

        db::Statement item(
            conn, QStringLiteral("insert into ProductionDocItems(ProductionDocID, LineNo, ProductID, "
                                 "ProductNameSnapshot, Qty, UnitCost, LineTotal) values (:docid, "
                                 ":lineno, :pid, :pname, :qty, :uc, :total)"));
        db::Statement batch(conn,
                            QStringLiteral("insert into ProductionBatches(ProductID, Dt, Qty, UnitCost, "
                                           "ProductionDocID) values (:pid, :dt, :qty, :uc, :docid)"));
        db::Statement productStock(
            conn, QStringLiteral("update Products set Stock = coalesce(Stock,0) + :q where ID = :pid"));
        db::Statement ingredientStock(
            conn, QStringLiteral(
                      "update Ingredients set StockInBase = coalesce(StockInBase,0) - :d where ID = :iid"));
        int lineNo = 0;
        for (const TProdLine& line : lines) {
            // The cost is fixed at this moment and stored in both the line and the batch, so later
            // price changes do not alter what was posted. Ten pieces at 13 give a line total of
            // 130.
            const double unitCost = ProductionUnitCost(conn, line.ProductID);
            const double lineTotal = line.Qty * unitCost;
            item.reset();
            item.bindInt(":docid", saved.DocID)
                .bindInt(":lineno", ++lineNo)
                .bindInt(":pid", line.ProductID)
                .bindText(":pname", line.ProductName)
                .bindDouble(":qty", line.Qty)
                .bindDouble(":uc", unitCost)
                .bindDouble(":total", lineTotal);
            item.exec();
            batch.reset();
            batch.bindInt(":pid", line.ProductID)
                .bindText(":dt", date)
                .bindDouble(":qty", line.Qty)
                .bindDouble(":uc", unitCost)
                .bindInt(":docid", saved.DocID);
            batch.exec();
            saved.Total += lineTotal;
            productStock.reset();
            productStock.bindDouble(":q", line.Qty).bindInt(":pid", line.ProductID);
            productStock.exec();
            // Stock is lowered without a floor, and a null stock starts from 0: using 4 from an
            // empty stock leaves -4. An ingredient that is gone from the catalog matches no row,
            // so nothing changes for it.
            for (const RecipeRow& ri : recipeOf(conn, line.ProductID)) {
                ingredientStock.reset();
                ingredientStock.bindDouble(":d", ri.QtyInBase * line.Qty).bindInt(":iid", ri.IngredientID);
                ingredientStock.exec();
            }
        }
        // Sales made before there was stock to cost them take the new batches now.
        for (const TProdLine& line : lines)
            ReallocateMissingFIFOForProduct(conn, line.ProductID);

        // Runs once saved.Total holds the sum of all line totals, and within the same transaction,
        // so a committed header never keeps the provisional 0.
        db::Statement total(conn, QStringLiteral("update ProductionDocs set TotalAmount = :sum, UpdatedAt = "
                                                 "datetime('now'), UpdatedBy = :user where ID = :id"));
        total.bindDouble(":sum", saved.Total).bindText(":user", author).bindInt(":id", saved.DocID);
        total.exec();
    });
    saved.LineCount = int(lines.size());
    return saved;
}

QString ProductionLogDetails(const TProductionSaved& saved) {
    return QStringLiteral("№: ") + saved.DocNo + QStringLiteral("; ") + QStringLiteral("Позиций: ") +
           QString::number(saved.LineCount) + QStringLiteral("; ") + QStringLiteral("Итого: ") +
           DisplayNumber(saved.Total);
}

AfterCommit FinishProduction(TDataModule1& dm, const TProductionSaved& saved) {
    AfterCommit after(saved.DocNo);
    after.run([&] {
        LogAction(&dm.FDConnection1, QStringLiteral("production_create"), QStringLiteral("production"),
                  QStringLiteral("ProductionDocs"), saved.DocID, ProductionLogDetails(saved));
    });
    // Each dataset is a step of its own, so a failed refresh of the products does not keep the
    // ingredients from being refreshed. A closed dataset stays closed.
    for (Dataset* ds : {&dm.qryProducts, &dm.qryIngredients})
        after.run([ds] {
            if (ds->isOpen())
                ds->refresh();
        });
    return after;
}

QString ProductionSavedText(const TProductionSaved& saved) {
    return QStringLiteral("Производство сохранено. ") + saved.DocNo;
}

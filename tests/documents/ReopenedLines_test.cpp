// A stored line names the item it was saved with. Renaming that item and giving its old name to another
// one must never move the line to the other item when the document is opened and saved again.
#include "SaleFixture.h"
#include "common/AppError.h"
#include "documents/ProductionPosting.h"
#include "documents/PurchasePosting.h"
#include "documents/ReturnPosting.h"
#include "documents/WriteOffPosting.h"

namespace {

const QDate kDay(2025, 3, 20);

class ReopenedLinesTest : public SaleFixture {
protected:
    QString refusal(const std::function<void()>& f) {
        try {
            f();
        } catch (const AppError& e) {
            return e.message();
        }
        return "(saved)";
    }
    qint64 eclairA = 0;
    // Sells 2 "Эклер" (A), renames A, and gives its old name to a new product B.
    void renameAndReplace() {
        conn().exec(QString("update Products set Name = 'Эклер классический' where ID = %1").arg(eclairA));
        addProduct("Эклер", 90, 10);
    }
};

} // namespace

TEST_F(ReopenedLinesTest, AReopenedSaleLineIsNotFoundRatherThanMovedToAnotherProduct) {
    eclairA = addProduct("Эклер", 60, 10);
    const qint64 anna = addCustomer("Анна");
    const TSalePosted p = sell(anna, kDay, {{"Эклер", 0, "2", "", ""}});
    renameAndReplace();
    const QString before = dump();

    TSaleDocument d = LoadSaleDocument(conn(), p.DocID);
    ASSERT_EQ(d.Rows.size(), 1u);
    EXPECT_EQ(d.Rows[0].ProductText, "Эклер"); // the snapshot
    ScriptedResponder r;
    EXPECT_EQ(refusal([&] { SaveSale(*dm, d, products()); }), "Строка 1: продукт \"Эклер\" не найден.");
    EXPECT_EQ(dump(), before);

    // Picked anew, the line goes where the user says.
    d.Rows[0].ProductText = "Эклер классический";
    d.Rows[0].PickedID = eclairA;
    ASSERT_TRUE(SaveSale(*dm, d, products()));
    EXPECT_EQ(count("select ProductID from Sales"), eclairA);
    EXPECT_EQ(stockOf(eclairA), 8.0);
}

TEST_F(ReopenedLinesTest, AReopenedReturnLineIsNotFoundRatherThanMovedToAnotherProduct) {
    eclairA = addProduct("Эклер", 60, 10);
    const qint64 anna = addCustomer("Анна");
    sell(anna, kDay, {{"Эклер", 0, "2", "", ""}});
    const TReturnPosted ret = giveBack(anna, kDay, {{"Эклер", 0, "1", "", ""}}, true);
    renameAndReplace();
    const QString before = dump();

    TReturnDocument doc = LoadReturnDocument(conn(), ret.DocID);
    ScriptedResponder r;
    EXPECT_EQ(refusal([&] { SaveReturnEdit(*dm, doc, products()); }),
              "Строка 1: изделие \"Эклер\" не найдено.");
    EXPECT_EQ(dump(), before);
}

TEST_F(ReopenedLinesTest, EveryLookupKeepsAPickedRowToItsOwnItem) {
    // Items as the catalog holds them after the rename: A (ID 1) renamed, B (ID 2) took A's old name.
    const std::vector<CatalogItemRef> ingredients = {{1, "Мука высшая", "кг"}, {2, "Мука", "кг"}};
    const std::vector<CatalogItemRef> products = {{1, "Эклер классический", ""}, {2, "Эклер", ""}};
    const std::vector<TWriteOffItem> wIngredients = {{1, "Мука высшая", "кг"}, {2, "Мука", "кг"}};
    const std::vector<TWriteOffItem> wProducts = {{1, "Эклер классический", "шт"}, {2, "Эклер", "шт"}};
    using Resolve = std::function<std::optional<qint64>(const QString&, qint64)>;
    const struct {
        const char* lookup;
        Resolve resolve;
        QString oldText;  // the text the row was stored with
        QString nowText;  // what A is called now, as the grid shows it
    } lookups[] = {
        {"purchase", [&](const QString& t, qint64 id) { return ResolveItemName(t, ingredients, id); },
         "Мука (кг)", "Мука высшая (кг)"},
        {"production, sale, return",
         [&](const QString& t, qint64 id) { return ResolveProductName(t, products, id); }, "Эклер",
         "Эклер классический"},
        {"ingredient write-off",
         [&](const QString& t, qint64 id) {
             return ResolveWriteOffItem(TWriteOffKind::Ingredient, t, wIngredients, id);
         },
         "Мука (кг)", "Мука высшая (кг)"},
        {"product write-off",
         [&](const QString& t, qint64 id) {
             return ResolveWriteOffItem(TWriteOffKind::Product, t, wProducts, id);
         },
         "Эклер (шт)", "Эклер классический (шт)"},
    };
    for (const auto& l : lookups) {
        SCOPED_TRACE(l.lookup);
        // Loaded with A under its old text: not found, never B.
        EXPECT_EQ(l.resolve(l.oldText, 1), std::nullopt);
        // Picked anew: A.
        EXPECT_EQ(l.resolve(l.nowText, 1), std::optional<qint64>(1));
        // A picked item that was deleted since: not found, never another item of that text.
        EXPECT_EQ(l.resolve(l.oldText, 99), std::nullopt);
        // Typed and never picked: the name decides.
        EXPECT_EQ(l.resolve(l.oldText, 0), std::optional<qint64>(2));
    }
}

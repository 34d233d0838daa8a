// The four catalog windows driven as a user drives them: new rows added, typed, dropped and saved from
// the keyboard, the grids' columns through every reload, and the database's refusals in Russian.
#include "DocumentDbFixture.h"
#include "TestSupport.h"
#include "catalog/uCustomersForm.h"
#include "catalog/uEmployeesForm.h"
#include "catalog/uIngredientsForm.h"
#include "catalog/uProductsForm.h"
#include "documents/PurchasePosting.h"
#include "ui/DatasetModel.h"
#include "ui/dialogs/uAppDialogs.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Checks catalog windows by sending them mouse and key events, then comparing the dataset's state,
// the grid's model and the rows in the database. A table of cases gives each window's maker,
// dataset, database table and name field, so one test body can loop over them. The fixture puts
// one row in each table and reopens the datasets to load it, while a scripted responder counts the
// messages shown. The datasets belong to the data module and outlive the windows, so a row left
// pending by one window would meet the next one. Events are processed after many steps because
// grids and cell writes can catch up through queued calls.
struct CatalogCase {
    const char* window;
    std::function<std::unique_ptr<TCatalogListForm>()> make;
    Dataset& (*dataset)(TDataModule1&);
    const char* table;
    const char* nameField;
};

// Built once and returned by reference, so begin() and end() taken from separate calls belong to
// the same vector. The order matters: some tests take ingredients as [0] and products as [1].
const std::vector<CatalogCase>& catalogs() {
    static const std::vector<CatalogCase> all = {
        {"ingredients", [] { return std::make_unique<TFmIngredients>(); },
         [](TDataModule1& dm) -> Dataset& { return dm.qryIngredients; }, "Ingredients", "Name"},
        {"products", [] { return std::make_unique<TFmProducts>(); },
         [](TDataModule1& dm) -> Dataset& { return dm.qryProducts; }, "Products", "Name"},
        {"customers", [] { return std::make_unique<TFmCustomers>(); },
         [](TDataModule1& dm) -> Dataset& { return dm.qryCustomers; }, "Customers", "Name"},
        {"employees", [] { return std::make_unique<TFmEmployees>(); },
         [](TDataModule1& dm) -> Dataset& { return dm.qryEmployees; }, "Employees", "FullName"},
    };
    return all;
}

class CatalogRowsTest : public DocumentDbTest {
protected:
    void SetUp() override {
        // The base set-up must come first, since the lines below already use its connection and
        // data module.
        DocumentDbTest::SetUp();
        // A saved row in every catalog, so that a new row is never the only one.
        conn().exec("insert into Ingredients(Name, BaseUnit, LastPurchasePrice) values ('Мука', 'кг', 40)");
        conn().exec("insert into Products(Name, SalePrice) values ('Кекс', 50)");
        conn().exec("insert into Customers(Name, Balance) values ('Иванов', 0)");
        conn().exec("insert into Employees(FullName) values ('Орлова')");
        // The rows above went in by plain SQL, past the datasets; closing and opening them again
        // is what loads those rows.
        dm->CloseCatalogDatasets();
        dm->OpenCatalogDatasets();
    }
    std::unique_ptr<TCatalogListForm> show(const CatalogCase& c) {
        auto w = c.make();
        w->show();
        // type() and key() send to the application's focus widget, and there is none until a
        // window is active. EXPECT is used because ASSERT cannot return from a function that has a
        // result.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }
    // Finds a button by its exact caption. With no match it records a failure and returns null, so
    // the caller's next use of the pointer is not guarded.
    static QPushButton* button(QWidget* w, const char* text) {
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(text))
                return b;
        ADD_FAILURE() << "no button " << text;
        return nullptr;
    }
    // Typed as a keyboard does, into whatever has the focus (the grid, then the cell editor it opens).
    static void type(const QString& text) {
        for (const QChar ch : text) {
            // Looked up again for every character: the first goes to the grid, which opens an
            // editor, and the following ones must go to that editor.
            QWidget* target = QApplication::focusWidget();
            // A failed ASSERT leaves only this helper; the calling test runs on and fails at its
            // own next check.
            ASSERT_NE(target, nullptr);
            // The letter travels as the event's text with no key code, so Cyrillic can be typed
            // whatever the keyboard layout.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            // The press may have moved the focus into a newly opened editor, so the release asks
            // for the focus widget once more.
            QApplication::sendEvent(QApplication::focusWidget(), &release);
        }
    }
    static void key(Qt::Key k) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, k);
        QApplication::processEvents(); // the delegate writes a cell through a queued call
    }
    int rows(const char* table) {
        // The table name is pasted into the SQL text as it is, so pass only fixed names such as
        // those in the cases.
        return scalar(QStringLiteral("select count(*) from %1").arg(table)).toInt();
    }
    // Counts add up over a whole test, loops included; googletest builds a new fixture for each
    // test, so each starts from a new responder.
    ScriptedResponder responder;
};

TEST_F(CatalogRowsTest, ARowBeingAddedIsDroppedByDeleteOrEscape) {
    for (const CatalogCase& c : catalogs()) {
        SCOPED_TRACE(c.window);
        Dataset& ds = c.dataset(*dm);
        auto w = show(c);
        QTableView* grid = w->Grid();
        // Each of the four ways of dropping the row below must bring the grid back to this count.
        const int before = grid->model()->rowCount();

        // Add, then delete at once.
        QTest::mouseClick(button(w.get(), "Добавить"), Qt::LeftButton);
        ASSERT_EQ(ds.state(), Dataset::State::Insert);
        EXPECT_EQ(grid->model()->rowCount(), before + 1);
        // No answer is scripted: dropping a row that was never saved must not ask anything, which
        // the responder count at the end of the pass confirms.
        QTest::mouseClick(button(w.get(), "Удалить"), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(ds.state(), Dataset::State::Browse);
        EXPECT_EQ(grid->model()->rowCount(), before);

        // Add, then Escape: the row goes, the window stays; the next Escape closes it.
        QTest::mouseClick(button(w.get(), "Добавить"), Qt::LeftButton);
        ASSERT_EQ(ds.state(), Dataset::State::Insert);
        // key() sends Escape to the focus widget, so this shows that adding a row moved the focus
        // from the button into the grid.
        ASSERT_TRUE(grid->hasFocus());
        key(Qt::Key_Escape);
        EXPECT_EQ(ds.state(), Dataset::State::Browse);
        EXPECT_EQ(grid->model()->rowCount(), before);
        EXPECT_TRUE(w->isVisible());

        // Add, type a name, Escape in the cell editor.
        QTest::mouseClick(button(w.get(), "Добавить"), Qt::LeftButton);
        type("Новый");
        ASSERT_NE(CellEditorOf(grid), nullptr);
        // One Escape has to do both jobs, closing the cell editor and dropping the new row.
        key(Qt::Key_Escape);
        EXPECT_EQ(ds.state(), Dataset::State::Browse);
        EXPECT_EQ(grid->model()->rowCount(), before);

        // Add, type a name, delete while the editor is still open.
        QTest::mouseClick(button(w.get(), "Добавить"), Qt::LeftButton);
        type("Новый");
        ASSERT_NE(CellEditorOf(grid), nullptr);
        QTest::mouseClick(button(w.get(), "Удалить"), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(ds.state(), Dataset::State::Browse);
        EXPECT_EQ(grid->model()->rowCount(), before);
        // The one row is the seeded one, so none of the four attempts reached the table.
        EXPECT_EQ(rows(c.table), 1) << "nothing written";
        EXPECT_EQ(responder.count(), 0) << responder.last().text.toStdString();

        // The click on the delete button may have left the focus elsewhere; Escape is meant for
        // the grid here.
        grid->setFocus();
        key(Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible()) << "Escape with nothing pending closes the window";
    }
}

TEST_F(CatalogRowsTest, AWholeNewRowIsTypedAndSavedFromTheKeyboard) {
    // "\t" is Tab; every row ends with Enter, in whatever cell the cursor then is.
    struct Case {
        const char* window;
        // In the ingredients case the second Tab passes over the unit without typing, so the
        // stored unit must come from the new row's default.
        QStringList keys;
        const char* stored; // what the new row holds afterwards
        // SQLite's || turns numbers into text, so 60 in a real column reads "60.0" and the typed
        // "2,5" reads "2.5". A null operand would make the whole result null, so a match also
        // proves that no joined field is null.
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"ingredients",
         {"Сахар", "\t", "\t", "2,5", "\t", "60"},
         "select BaseUnit || '|' || StockInBase || '|' || LastPurchasePrice from Ingredients where Name = "
         "'Сахар'",
         "кг|2.5|60.0"},
        {"products",
         {"Торт", "\t", "500"},
         "select '' || SalePrice from Products where Name = 'Торт'",
         "500.0"},
        {"customers",
         {"Петров", "\t", "+7 900", "\t", "оптовик"},
         "select Phone || '|' || Comment || '|' || Balance from Customers where Name = 'Петров'",
         "+7 900|оптовик|0.0"},
        // The last Tab lands on a read-only column: no editor is open when Enter comes.
        {"employees",
         {"Смирнова", "\t", "кондитер", "\t"},
         "select Comment from Employees where FullName = 'Смирнова'",
         "кондитер"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.window);
        // Matched by window name, so the two lists need not be in the same order.
        const auto c = std::find_if(catalogs().begin(), catalogs().end(), [&](const CatalogCase& x) {
            return QLatin1String(x.window) == k.window;
        });
        ASSERT_NE(c, catalogs().end());
        Dataset& ds = c->dataset(*dm);
        auto w = show(*c);
        QPushButton* add = button(w.get(), "Добавить");
        add->setFocus();
        // Space presses the focused button, which keeps the whole entry free of the mouse.
        QTest::keyClick(add, Qt::Key_Space);
        ASSERT_EQ(ds.state(), Dataset::State::Insert);
        for (const QString& step : k.keys) {
            if (step == "\t")
                key(Qt::Key_Tab);
            else
                type(step);
        }
        // A single Enter must commit the open editor, if there is one, and save the row as well.
        key(Qt::Key_Return);
        EXPECT_EQ(ds.state(), Dataset::State::Browse);
        // The seeded row and the new one.
        EXPECT_EQ(rows(c->table), 2);
        EXPECT_EQ(scalar(k.stored).toString(), QString::fromUtf8(k.expected));
        EXPECT_EQ(responder.count(), 0) << responder.last().text.toStdString();
        EXPECT_EQ(ds.fieldString(c->nameField), k.keys.first()) << "the cursor stays on the new row";
        // ... in the first column the user fills, never in the generated ID.
        QApplication::processEvents();
        const auto* model = static_cast<DatasetModel*>(w->Grid()->model());
        EXPECT_EQ(model->fieldAt(w->Grid()->currentIndex().column()), QString::fromUtf8(c->nameField));
        // The grid's row and recNo() are compared without an offset, so both count from the same
        // base.
        EXPECT_EQ(w->Grid()->currentIndex().row(), ds.recNo());
        w->close();
    }
}

// What the user sees of a grid's columns: which are shown and how wide.
QStringList columnsOf(QTableView* grid) {
    // Gives one entry per column in model order, such as "PhotoPath:hidden" or a field name with
    // its width in pixels. Comparing two lists therefore catches a changed field, width or
    // visibility at once. Hidden is tested first because Qt reports width 0 for a hidden column.
    QStringList out;
    auto* model = static_cast<DatasetModel*>(grid->model());
    for (int c = 0; c < grid->horizontalHeader()->count(); ++c)
        out << QStringLiteral("%1:%2")
                   .arg(model->fieldAt(c))
                   .arg(grid->isColumnHidden(c) ? QStringLiteral("hidden")
                                                : QString::number(grid->columnWidth(c)));
    return out;
}

TEST_F(CatalogRowsTest, ColumnsKeepTheirSetWidthsAndHiddenOnesThroughEveryReload) {
    for (const CatalogCase& c : catalogs()) {
        SCOPED_TRACE(c.window);
        Dataset& ds = c.dataset(*dm);
        auto w = show(c);
        QTableView* grid = w->Grid();
        // Taken once, before any reload, and used for all of them, so small shifts cannot build up
        // unnoticed from one reload to the next.
        const QStringList columns = columnsOf(grid);
        // Keeps the comparisons below from passing on an empty or nearly empty list.
        ASSERT_GE(columns.size(), 4);
        // Finds a visible column of width zero. A width of 100 is written ":100" and does not
        // match.
        EXPECT_FALSE(columns.join(' ').contains(QLatin1String(":0"))) << columns.join(' ').toStdString();
        auto* model = static_cast<DatasetModel*>(grid->model());
        // The steps run in this order on the same window, each from the state the one before it
        // left: clearing the filter needs the filter set, and the row is saved with no filter on.
        const std::vector<std::pair<const char*, std::function<void()>>> reloads = {
            {"a title click",
             [&] { grid->horizontalHeader()->sectionClicked(model->columnOf(c.nameField)); }},
            {"a filter", [&] { w->findChild<QLineEdit*>("edFind")->setText("о"); }},
            {"the filter cleared", [&] { w->findChild<QLineEdit*>("edFind")->clear(); }},
            {"a saved row",
             [&] {
                 QTest::mouseClick(button(w.get(), "Добавить"), Qt::LeftButton);
                 // Set directly in the dataset, since this test is about the reload after saving
                 // and not about typing.
                 ds.setFieldValue(c.nameField, "Новое имя");
                 QTest::mouseClick(button(w.get(), "Сохранить"), Qt::LeftButton);
             }},
            {"the dataset closed and opened again",
             [&] {
                 ds.close();
                 ds.open();
             }},
            {"the database reopened",
             [&] {
                 dm->CloseCatalogDatasets();
                 dm->OpenCatalogDatasets();
             }},
        };
        for (const auto& [label, reload] : reloads) {
            SCOPED_TRACE(label);
            reload();
            // Column settings may be applied again through queued calls, so they are compared only
            // after those have run.
            QApplication::processEvents();
            EXPECT_EQ(columnsOf(grid), columns);
            EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
        }
        w->close();
    }
}

TEST_F(CatalogRowsTest, DeletingAProductKeepsBothGridsAsTheyWere) {
    // With a single seeded row in each table, a select without a condition can return only that
    // row's ID.
    const qint64 flour = scalar("select ID from Ingredients").toLongLong();
    const qint64 cake = scalar("select ID from Products").toLongLong();
    conn().exec(
        QStringLiteral("insert into RecipeItems(ProductID, IngredientID, QtyInBase) values (%1, %2, 0.2)")
            .arg(cake)
            .arg(flour));
    // This second product has no recipe and is the one deleted; the first keeps its recipe line,
    // so the recipe grid can be checked before and after.
    conn().exec("insert into Products(Name, SalePrice) values ('Пирог', 300)");
    dm->CloseCatalogDatasets();
    dm->OpenCatalogDatasets();
    auto w = show(catalogs()[1]);
    auto* products = static_cast<TFmProducts*>(w.get());
    ASSERT_TRUE(dm->qryProducts.locate("ID", cake));
    // The recipe grid follows the current product; its rows are read once pending events have run.
    QApplication::processEvents();
    ASSERT_EQ(products->RecipeGrid()->model()->rowCount(), 1);
    const QStringList list = columnsOf(products->Grid());
    const QStringList recipe = columnsOf(products->RecipeGrid());
    EXPECT_TRUE(list.contains("PhotoPath:hidden")) << list.join(' ').toStdString();

    ASSERT_TRUE(dm->qryProducts.locate("Name", "Пирог"));
    // The answer must be scripted before the click, because the question is asked while the click
    // is being handled.
    responder.answer(MsgAnswer::Yes);
    QTest::mouseClick(button(w.get(), "Удалить"), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(scalar("select count(*) from Products").toInt(), 1);
    EXPECT_EQ(columnsOf(products->Grid()), list);
    EXPECT_FALSE(products->Grid()->horizontalScrollBar()->isVisible());
    // Back to the product with a recipe, so that the recipe grid is compared showing the same
    // single line as before.
    ASSERT_TRUE(dm->qryProducts.locate("ID", cake));
    QApplication::processEvents();
    EXPECT_EQ(products->RecipeGrid()->model()->rowCount(), 1);
    EXPECT_EQ(columnsOf(products->RecipeGrid()), recipe);

    QTest::mouseClick(button(w.get(), "Обновить"), Qt::LeftButton);
    EXPECT_EQ(columnsOf(products->Grid()), list);
    EXPECT_EQ(columnsOf(products->RecipeGrid()), recipe);
}

TEST_F(CatalogRowsTest, ARefusedUnitChangeShowsTheStoredUnitAgainAndKeepsTheRestOfTheEdit) {
    // Gives the ingredient a stock, the condition under which this test expects the change of unit
    // to be refused.
    conn().exec("update Ingredients set StockInBase = 25");
    dm->CloseCatalogDatasets();
    dm->OpenCatalogDatasets();
    auto w = show(catalogs()[0]);
    auto* model = static_cast<DatasetModel*>(w->Grid()->model());
    const QModelIndex unit = model->index(0, model->columnOf("BaseUnit"));
    EXPECT_TRUE(model->setData(model->index(0, model->columnOf("Name")), "Мука высший сорт"));
    // The model accepts the new unit without complaint; the refusal comes only when the row is
    // saved.
    EXPECT_TRUE(model->setData(unit, "гр"));
    EXPECT_EQ(unit.data().toString(), "гр");
    w->Grid()->setFocus();
    key(Qt::Key_Return);
    ASSERT_EQ(responder.count(), 1);
    EXPECT_TRUE(responder.last().text.startsWith("Единицу измерения нельзя изменить"))
        << responder.last().text.toStdString();
    EXPECT_EQ(unit.data().toString(), "кг") << "the grid shows the stored unit at once";
    EXPECT_EQ(model->index(0, model->columnOf("Name")).data().toString(), "Мука высший сорт");
    // The refused edit is still pending with its new name and the old unit, so a second Enter
    // saves it without another message.
    key(Qt::Key_Return);
    EXPECT_EQ(responder.count(), 1);
    EXPECT_EQ(scalar("select Name || '|' || BaseUnit from Ingredients").toString(), "Мука высший сорт|кг");
}

TEST_F(CatalogRowsTest, TheProductsWindowShowsTheCurrentCostWhenItOpens) {
    const qint64 cake = scalar("select ID from Products").toLongLong();
    // Half a unit of flour at the seeded price of 40 gives the cost of 20 expected first.
    conn().exec(QStringLiteral("insert into RecipeItems(ProductID, IngredientID, QtyInBase) "
                               "select %1, ID, 0.5 from Ingredients")
                    .arg(cake));
    dm->CloseCatalogDatasets();
    dm->OpenCatalogDatasets();
    const auto costShown = [&](TCatalogListForm& w) {
        auto* model = static_cast<DatasetModel*>(w.Grid()->model());
        return model->index(0, model->columnOf("CalcCost")).data().toString();
    };
    auto w = show(catalogs()[1]);
    EXPECT_EQ(costShown(*w), "20");
    w->close();
    // The old window is destroyed before the price changes, so the next cost comes from a newly
    // made window and not from one shown again.
    w.reset();

    // A price written by another copy of the program, say: the window opened again reads it.
    conn().exec("update Ingredients set LastPurchasePrice = 90");
    w = show(catalogs()[1]);
    // 0.5 at the new price of 90.
    EXPECT_EQ(costShown(*w), "45");

    // A purchase saved while the window is open.
    TPurchaseDocument doc;
    doc.DocDate = QDate(2025, 3, 14);
    // Quantity and price are given as text, and the ingredient by its label with the unit. The
    // price of 70 makes the cost 0.5 × 70 = 35.
    doc.Rows = {TPurchaseRow{"Мука (кг)", 0, "10", "70", ""}};
    // The references are built from the ingredients just loaded, so that the label in the row can
    // be matched to its ingredient.
    SavePurchase(*dm, doc, PurchaseItemRefs(LoadPurchaseIngredients(conn())));
    QApplication::processEvents();
    EXPECT_EQ(costShown(*w), "35");
}

TEST_F(CatalogRowsTest, RefusalsOfTheDatabaseReachTheUserInRussian) {
    InstallAppExceptionHandler(); // as the program does at start-up: errors shown are logged
    const qint64 flour = scalar("select ID from Ingredients").toLongLong();
    const qint64 cake = scalar("select ID from Products").toLongLong();
    // This recipe line refers to the flour, so the foreign key stops SQLite from deleting it.
    conn().exec(
        QStringLiteral("insert into RecipeItems(ProductID, IngredientID, QtyInBase) values (%1, %2, 1)")
            .arg(cake)
            .arg(flour));
    auto w = show(catalogs()[0]);
    ASSERT_TRUE(dm->qryIngredients.locate("ID", flour));
    QTest::mouseClick(button(w.get(), "Удалить"), Qt::LeftButton);
    // Exactly one message: the refusal itself, with no other before it.
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().text,
              "Ингредиент используется в документах или рецептах: удалить его нельзя.");
    // The log holds the sentence shown and adds SQLite's own text, which the user does not see.
    EXPECT_EQ(scalar("select ErrorMessage from ErrorLog order by ID desc limit 1").toString(),
              "Ингредиент используется в документах или рецептах: удалить его нельзя. (SQLite: FOREIGN KEY "
              "constraint failed)");
    EXPECT_EQ(rows("Ingredients"), 1);

    // A new row without its name: Enter is refused in words, and so is closing the window over it.
    QTest::mouseClick(button(w.get(), "Добавить"), Qt::LeftButton);
    key(Qt::Key_Tab); // past the name, into the unit
    key(Qt::Key_Tab);
    type("5");
    key(Qt::Key_Return);
    // The count carries on from the refused deletion above, so this is the second message.
    ASSERT_EQ(responder.count(), 2);
    EXPECT_EQ(responder.last().text, "Укажите наименование ингредиента: без него строку сохранить нельзя.");
    EXPECT_EQ(dm->qryIngredients.state(), Dataset::State::Insert) << "what was typed stays";
    // The close is refused with a third message, and the row stays pending in the dataset.
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(responder.count(), 3);
    // Escape in the grid drops the unfinished row, after which nothing holds the window open.
    w->Grid()->setFocus();
    key(Qt::Key_Escape);
    EXPECT_EQ(dm->qryIngredients.state(), Dataset::State::Browse);
    EXPECT_TRUE(w->close());
}

TEST_F(CatalogRowsTest, ClosingAWindowLeavesNoRowPendingInTheSharedDataset) {
    for (const CatalogCase& c : catalogs()) {
        SCOPED_TRACE(c.window);
        Dataset& ds = c.dataset(*dm);
        auto w = show(c);
        QTest::mouseClick(button(w.get(), "Добавить"), Qt::LeftButton);
        // The new row has no name, yet closing succeeds: an untouched row is dropped and not
        // checked as the half-filled one in the refusals test is.
        EXPECT_TRUE(w->close());
        EXPECT_EQ(ds.state(), Dataset::State::Browse) << "an untouched new row is dropped";

        w = show(c);
        QTest::mouseClick(button(w.get(), "Добавить"), Qt::LeftButton);
        type("Забытая строка");
        ASSERT_NE(CellEditorOf(w->Grid()), nullptr);
        // The text is still only in the open editor, so closing has to commit the editor first and
        // then save the row.
        EXPECT_TRUE(w->close());
        EXPECT_EQ(ds.state(), Dataset::State::Browse);
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from %1 where %2 = 'Забытая строка'")
                             .arg(c.table, c.nameField))
                      .toInt(),
                  1)
            << "the typed row is kept";
    }
    // Neither dropping the untouched row nor saving the typed one may show a message, in any of
    // the windows.
    EXPECT_EQ(responder.count(), 0);
}

} // namespace

/*
 * Drives the catalog windows as a user would, by clicking buttons, typing into fields and editing
 * cells, and compares the outcome in the grid, the message boxes and the database. The windows
 * share the datasets of the one data module, so a test inserts its rows, reopens the catalogs and
 * then shows the window. Buttons act on the dataset's current row, which is why tests locate a
 * product before clicking. The photo chooser and the recipe editor are replaced by functions that
 * the tests supply, and the responder answers the messages.
 */
#include "DocumentDbFixture.h"
#include "TestSupport.h"
#include "catalog/ProductCatalog.h"
#include "catalog/RecipeEditing.h"
#include "catalog/uCustomersForm.h"
#include "catalog/uEmployeesForm.h"
#include "catalog/uIngredientsForm.h"
#include "catalog/uProductsForm.h"
#include "catalog/uRecipeEditForm.h"
#include "ui/DatasetModel.h"
#include "ui/GridItemPicker.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class CatalogFormsTest : public DocumentDbTest {
protected:
    void TearDown() override {
        // Both hooks are static and outlive a test, while the functions set by the tests capture
        // local variables by reference. Clearing them keeps a later test from calling into
        // variables that are gone.
        TFmProducts::SetPhotoChooser(nullptr);
        TFmProducts::SetRecipeEditorRunner(nullptr);
        DocumentDbTest::TearDown();
    }
    // Waits until the window is really on screen before mouse and key events are sent to it. The
    // function returns a value, so it can use EXPECT but not ASSERT.
    template <typename W> std::unique_ptr<W> show() {
        auto w = std::make_unique<W>();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    // Reads the display texts from the model, so it sees what the user sees, including formatting
    // and the active filter. The cast is valid only for grids whose model is a DatasetModel.
    static QStringList shown(QTableView* grid, const QString& field) {
        auto* model = static_cast<DatasetModel*>(grid->model());
        const int col = model->columnOf(field);
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, col).data().toString();
        return out;
    }
    QString photo(const QString& name) const { return QDir(dm->GetPhotosFolder()).filePath(name); }
    static void writePng(const QString& path, int side) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage img(side, side, QImage::Format_RGB32);
        img.fill(Qt::darkRed);
        ASSERT_TRUE(img.save(path, "PNG"));
    }
    void reopen() {
        dm->CloseCatalogDatasets();
        dm->OpenCatalogDatasets();
    }
    // Takes the user's place at message boxes: a test sets the answer beforehand and afterwards
    // reads how many messages came and what the last one said.
    ScriptedResponder responder;
};

TEST_F(CatalogFormsTest, AProductWithHistoryStaysAndTheMessageCountsIt) {
    const qint64 p = insert("insert into Products(Name, SalePrice) values ('Эклер', 90)");
    insert(QStringLiteral(
               "insert into ProductionBatches(ProductID, Dt, Qty, UnitCost) values (%1, '2025-03-14', "
               "5, 20)")
               .arg(p));
    reopen();
    auto w = show<TFmProducts>();
    ASSERT_TRUE(dm->qryProducts.locate("ID", p));
    QTest::mouseClick(w->findChild<QPushButton*>("btnProdDel"), Qt::LeftButton);
    // Just one message is expected: the refusal comes instead of the question whether to delete,
    // not after it.
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().text, "Нельзя удалить изделие \"Эклер\". Для него уже есть связанные записи в "
                                     "истории.\r\nПроизводство: 1\r\nПродажи: 0");
    EXPECT_EQ(scalar("select count(*) from Products").toInt(), 1);
}

TEST_F(CatalogFormsTest, ConfirmedDeleteTakesRecipeAndPhotoAndNoAnswerKeepsThem) {
    const qint64 flour = insert("insert into Ingredients(Name, BaseUnit) values ('Мука', 'кг')");
    // The stored photo name does not contain the product's ID, so the delete has to go by the path
    // in the row and not by a name made from the ID.
    const qint64 p =
        insert("insert into Products(Name, SalePrice, PhotoPath) values ('Кекс', 50, 'product_x.png')");
    insert(QStringLiteral("insert into RecipeItems(ProductID, IngredientID, QtyInBase) values (%1, %2, 0.2)")
               .arg(p)
               .arg(flour));
    writePng(photo("product_x.png"), 8);
    reopen();
    auto w = show<TFmProducts>();
    auto* del = w->findChild<QPushButton*>("btnProdDel");

    ASSERT_TRUE(dm->qryProducts.locate("ID", p));
    // The answer must be set before the click, because the question is asked and answered within
    // it.
    responder.answer(MsgAnswer::No);
    QTest::mouseClick(del, Qt::LeftButton);
    EXPECT_EQ(responder.last().text, "Удалить изделие \"Кекс\"? Рецепт этого изделия тоже будет удалён.");
    EXPECT_EQ(scalar("select count(*) from Products").toInt(), 1);

    // Makes the product current again before the second click, as the button deletes the row the
    // dataset stands on.
    ASSERT_TRUE(dm->qryProducts.locate("ID", p));
    responder.answer(MsgAnswer::Yes);
    QTest::mouseClick(del, Qt::LeftButton);
    EXPECT_EQ(scalar("select count(*) from Products").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from RecipeItems").toInt(), 0);
    EXPECT_FALSE(QFileInfo::exists(photo("product_x.png")));
    // With no product left the photo area falls back to its prompt.
    EXPECT_EQ(w->PhotoInfo()->text(), "Выберите изделие, чтобы увидеть фото");
}

TEST_F(CatalogFormsTest, LoadingAPhotoShowsItAndAnOversizedFileIsRefused) {
    insert("insert into Products(ID, Name, SalePrice, PhotoPath) values (7, 'Торт', 900, 'product_7.jpg')");
    writePng(photo("product_7.jpg"), 4);
    const QString chosen = tmp.file("photo.PNG");
    writePng(chosen, 64);
    const QString big = tmp.file("big.png");
    {
        // The inner block closes the file at its end, so its full size is on disk before the
        // window looks at it. The size is 3.5 * 1024 * 1024 + 1, one byte over the limit. The
        // content is no image, yet the expected message speaks of the size.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3670017, '\0'));
    }
    reopen();
    auto w = show<TFmProducts>();
    ASSERT_TRUE(dm->qryProducts.locate("ID", 7));

    QString next = big;
    // The variable is captured by reference, so changing it is enough to make the next click
    // choose another file.
    TFmProducts::SetPhotoChooser([&](QWidget*) { return next; });
    QTest::mouseClick(w->btnPhotoLoad, Qt::LeftButton);
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().kind, MsgKind::Warning);
    EXPECT_EQ(responder.last().text, "Файл фото слишком большой. Разрешён размер не более 3,5 МБ.");
    EXPECT_EQ(scalar("select PhotoPath from Products where ID = 7").toString(), "product_7.jpg");

    next = chosen;
    QTest::mouseClick(w->btnPhotoLoad, Qt::LeftButton);
    // The count is still 1 from the refused file: a successful load shows no message.
    EXPECT_EQ(responder.count(), 1);
    EXPECT_EQ(scalar("select PhotoPath from Products where ID = 7").toString(), "product_7.PNG");
    EXPECT_TRUE(QFileInfo::exists(photo("product_7.PNG")));
    EXPECT_FALSE(QFileInfo::exists(photo("product_7.jpg")));
    ASSERT_FALSE(w->PhotoLabel()->pixmap().isNull());
    EXPECT_EQ(w->PhotoInfo()->text(), "product_7.PNG");

    // A stored name whose file is gone says so.
    QFile::remove(photo("product_7.PNG"));
    w->RefreshPhoto();
    EXPECT_EQ(w->PhotoInfo()->text(), "Файл фото не найден:\r\n" + photo("product_7.PNG"));
}

TEST_F(CatalogFormsTest, TheCostColumnFollowsARecipeSavedInTheEditor) {
    const qint64 flour =
        insert("insert into Ingredients(Name, BaseUnit, LastPurchasePrice) values ('Мука', 'кг', 40)");
    const qint64 eggs =
        insert("insert into Ingredients(Name, BaseUnit, LastPurchasePrice) values ('Яйцо', 'шт', 12)");
    const qint64 p = insert("insert into Products(Name, SalePrice) values ('Пирог', 300)");
    reopen();
    auto w = show<TFmProducts>();
    ASSERT_TRUE(dm->qryProducts.locate("ID", p));
    // The button's caption depends on the recipe: with no lines it offers to add one, and once
    // lines exist it offers to edit them.
    EXPECT_EQ(w->RecipeButton()->text(), "Добавить");
    qint64 editedFor = 0;
    // Stands in for the editor window and saves a recipe straight to the database. The return
    // value true tells the product window that something was saved, so it must read the cost
    // again. The quantities are already in base units: 0.5 * 40 + 2 * 12 = 44.
    TFmProducts::SetRecipeEditorRunner([&](QWidget*, qint64 id, const QString& name) {
        editedFor = id;
        EXPECT_EQ(name, "Пирог");
        SaveRecipe(conn(), id, {{flour, 0.5, "кг"}, {eggs, 2, "шт"}});
        return true;
    });
    QTest::mouseClick(w->RecipeButton(), Qt::LeftButton);
    EXPECT_EQ(editedFor, p);
    // Reading the list again must not lose the current product, or the recipe grid and the button
    // would belong to another row.
    EXPECT_EQ(dm->qryProducts.fieldValue("ID").toLongLong(), p);
    EXPECT_EQ(shown(w->Grid(), "CalcCost"), QStringList{"44"});
    EXPECT_EQ(w->RecipeButton()->text(), "Редактировать");
    EXPECT_EQ(w->RecipeGrid()->model()->rowCount(), 2);
}

TEST_F(CatalogFormsTest, IngredientStockCanBeTypedOnlyForANewRow) {
    insert("insert into Ingredients(Name, BaseUnit, StockInBase) values ('Мука', 'кг', 25)");
    reopen();
    auto w = show<TFmIngredients>();
    auto* model = static_cast<DatasetModel*>(w->Grid()->model());
    const int stock = model->columnOf("StockInBase");
    // An existing ingredient's stock is locked in the grid; the same column opens up for a row
    // that is being inserted.
    EXPECT_FALSE(model->flags(model->index(0, stock)) & Qt::ItemIsEditable);
    QTest::mouseClick(w->findChild<QPushButton*>("FBtnAdd"), Qt::LeftButton);
    ASSERT_EQ(dm->qryIngredients.state(), Dataset::State::Insert);
    // The record number is used directly as the model's row, so both count from 0.
    const int row = dm->qryIngredients.recNo();
    EXPECT_TRUE(model->flags(model->index(row, stock)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->setData(model->index(row, model->columnOf("Name")), "Сахар"));
    EXPECT_TRUE(model->setData(model->index(row, stock), "3,5"));
    QTest::mouseClick(w->findChild<QPushButton*>("FBtnSave"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(scalar("select StockInBase from Ingredients where Name = 'Сахар'").toDouble(), 3.5);
    // The record number is read again because saving may move the row. Once posted, the row counts
    // as existing and its stock is locked.
    EXPECT_FALSE(model->flags(model->index(dm->qryIngredients.recNo(), stock)) & Qt::ItemIsEditable);
}

TEST_F(CatalogFormsTest, AUsedIngredientKeepsItsUnitWithAMessage) {
    insert("insert into Ingredients(Name, BaseUnit, StockInBase) values ('Мука', 'кг', 25)");
    reopen();
    auto w = show<TFmIngredients>();
    auto* model = static_cast<DatasetModel*>(w->Grid()->model());
    // The grid accepts the new unit at first; the check runs when the row is submitted, and its
    // error reaches the user as a message.
    EXPECT_TRUE(model->setData(model->index(0, model->columnOf("BaseUnit")), "гр"));
    model->submit();
    ASSERT_GE(responder.count(), 1);
    EXPECT_TRUE(responder.last().text.contains("Единицу измерения нельзя изменить")) << responder.last().text.toStdString();
    EXPECT_EQ(scalar("select BaseUnit from Ingredients").toString(), "кг");
}

TEST_F(CatalogFormsTest, TypedFilterAndTitleClicksDriveTheCustomerList) {
    // The doubled quote is SQL's way to write one quote inside a text, so the stored name is
    // O'Brien.
    for (const char* sql : {"insert into Customers(Name, Balance) values ('O''Brien', -100)",
                            "insert into Customers(Name, Balance) values ('Иванов', 50)",
                            "insert into Customers(Name, Balance) values ('Сок 100%', -100)",
                            "insert into Customers(Name, Balance) values ('100 рублей', 0)"})
        conn().exec(sql);
    reopen();
    auto w = show<TFmCustomers>();
    auto* find = w->findChild<QLineEdit*>("edFind");
    // Typing sends one key at a time, while the later setText changes the whole text at once; the
    // list has to follow both.
    QTest::keyClicks(find, "O'B");
    EXPECT_EQ(shown(w->Grid(), "Name"), QStringList{"O'Brien"});
    find->setText("100%");
    EXPECT_EQ(shown(w->Grid(), "Name"), QStringList{"Сок 100%"});
    // Takes the filter off, so the sorting below works on the four customers.
    find->clear();

    QHeaderView* header = w->Grid()->horizontalHeader();
    const int balance = static_cast<DatasetModel*>(w->Grid()->model())->columnOf("Balance");
    // Emits the header's signal directly, which spares the test from working out where the title
    // is on screen.
    header->sectionClicked(balance);
    // The balances run -100, -100, 0, 50. The second click puts 50 first, while the two equal
    // debts keep their order of insertion.
    EXPECT_EQ(shown(w->Grid(), "Name"), (QStringList{"O'Brien", "Сок 100%", "100 рублей", "Иванов"}));
    header->sectionClicked(balance);
    EXPECT_EQ(shown(w->Grid(), "Name"), (QStringList{"Иванов", "100 рублей", "O'Brien", "Сок 100%"}));

    // Closing leaves the shared dataset unfiltered.
    find->setText("Ива");
    EXPECT_EQ(dm->qryCustomers.recordCount(), 1);
    // The dataset belongs to the data module and outlives the window, so a filter left on would
    // hide customers from whatever uses it next.
    w->close();
    EXPECT_EQ(dm->qryCustomers.recordCount(), 4);
}

TEST_F(CatalogFormsTest, TheSalaryButtonNeedsAnEmployee) {
    auto w = show<TFmEmployees>();
    // The employee list is empty here, so there is nobody to pay; the button becomes available
    // once the new employee is saved.
    EXPECT_FALSE(w->btnPaySalary->isEnabled());
    QTest::mouseClick(w->findChild<QPushButton*>("FBtnAdd"), Qt::LeftButton);
    auto* model = static_cast<DatasetModel*>(w->Grid()->model());
    EXPECT_TRUE(model->setData(model->index(dm->qryEmployees.recNo(), model->columnOf("FullName")), "Орлов"));
    QTest::mouseClick(w->findChild<QPushButton*>("FBtnSave"), Qt::LeftButton);
    EXPECT_EQ(scalar("select count(*) from Employees").toInt(), 1);
    EXPECT_TRUE(w->btnPaySalary->isEnabled());
}

class RecipeEditFormTest : public CatalogFormsTest {
protected:
    void SetUp() override {
        CatalogFormsTest::SetUp();
        flour = insert("insert into Ingredients(Name, BaseUnit) values ('Мука', 'кг')");
        eggs = insert("insert into Ingredients(Name, BaseUnit) values ('Яйцо', 'шт')");
        cake = insert("insert into Products(Name, SalePrice) values ('Пирог', 300)");
    }
    std::unique_ptr<TFmRecipeEdit> open() {
        // The product name is passed with spaces around it, and the title is expected without
        // them.
        std::unique_ptr<TFmRecipeEdit> w(TFmRecipeEdit::CreateForProduct(nullptr, cake, " Пирог "));
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    // Repeats what the picker does when the user chooses an ingredient: the cell gets its text and
    // ID first, then the signal tells the form, which fills in the unit. Setting the cell alone
    // would leave the unit unchanged.
    void choose(TFmRecipeEdit& w, int row, qint64 id, const QString& text) {
        TGridItemPicker::SetCellItem(w.Grid(), row, kRecColProduct, text, id);
        emit w.IngredientPicker()->itemCommitted(row, id);
    }
    qint64 flour = 0, eggs = 0, cake = 0;
};

TEST_F(RecipeEditFormTest, TwoHundredFiftyGramsAreStoredAsKilogramsAndShownAgainInGrams) {
    auto w = open();
    EXPECT_EQ(w->windowTitle(), "Редактирование рецепта");
    EXPECT_EQ(w->findChild<QLabel*>("lblTitle")->text(), "Рецепт изделия: Пирог");
    QTableWidget* grid = w->Grid();
    // A product without a recipe opens with one blank row ready for input.
    ASSERT_EQ(grid->rowCount(), 1);
    choose(*w, 0, flour, "Мука (кг)");
    EXPECT_EQ(grid->item(0, kRecColUnit)->text(), "кг");
    ASSERT_TRUE(w->OpenUnitPicker(0));
    EXPECT_EQ(w->UnitPicker()->count(), 2);
    w->UnitPicker()->setCurrentText("гр");
    // Closing with true writes the chosen unit into the cell. The quantity is typed after that, so
    // 250 is read as grams and stored as 0.25 of the base unit.
    w->CloseUnitPicker(true);
    EXPECT_EQ(grid->item(0, kRecColUnit)->text(), "гр");
    grid->item(0, kRecColQty)->setText("250");
    QTest::mouseClick(w->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(scalar("select QtyInBase || ' ' || UnitOverride from RecipeItems").toString(), "0.25 гр");

    // A second window loads the recipe from the database, which shows that the unit was stored and
    // not just remembered by the first window.
    auto again = open();
    EXPECT_EQ(again->Grid()->item(0, kRecColProduct)->text(), "Мука (кг)");
    EXPECT_EQ(again->Grid()->item(0, kRecColUnit)->text(), "гр");
    EXPECT_EQ(again->Grid()->item(0, kRecColQty)->text(), "250");
}

TEST_F(RecipeEditFormTest, AnotherIngredientResetsTheUnitAndPiecesOfferOnlyPieces) {
    auto w = open();
    choose(*w, 0, flour, "Мука (кг)");
    // Puts a unit into the row that does not fit the next ingredient; choosing eggs must replace
    // it with шт rather than keep it.
    w->Grid()->item(0, kRecColUnit)->setText("гр");
    choose(*w, 0, eggs, "Яйцо (шт)");
    EXPECT_EQ(w->Grid()->item(0, kRecColUnit)->text(), "шт");
    ASSERT_TRUE(w->OpenUnitPicker(0));
    ASSERT_EQ(w->UnitPicker()->count(), 1);
    EXPECT_EQ(w->UnitPicker()->itemText(0), "шт");
    w->CloseUnitPicker(false);
    // An empty row knows no unit: nothing opens.
    w->btnAddRowClick();
    EXPECT_FALSE(w->OpenUnitPicker(1));
}

TEST_F(RecipeEditFormTest, ADuplicateIsNamedAndNothingIsSaved) {
    insert(QStringLiteral("insert into RecipeItems(ProductID, IngredientID, QtyInBase) values (%1, %2, 2)")
               .arg(cake)
               .arg(eggs));
    // The stored line fills the first row of the window, so the row added next has index 1.
    auto w = open();
    w->btnAddRowClick();
    choose(*w, 1, eggs, "Яйцо (шт)");
    w->Grid()->item(1, kRecColQty)->setText("3");
    QTest::mouseClick(w->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().text, "Продукт 'Яйцо (шт)' указан в рецепте дважды. Исправьте строки 1 и 2.");
    // The message counts rows from 1 and the grid from 0, so index 1 is the second row, the later
    // of the two duplicates. The window stays open there for the user to correct it.
    EXPECT_EQ(w->Grid()->currentRow(), 1);
    EXPECT_TRUE(w->isVisible());
    // The stored quantity is still 2: neither the 3 from the new row nor a sum has been saved.
    EXPECT_DOUBLE_EQ(scalar("select QtyInBase from RecipeItems").toDouble(), 2.0);
}

} // namespace

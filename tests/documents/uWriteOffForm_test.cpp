/*
 * Checks the write-off windows for ingredients and for products against a test database, from the
 * typed rows to the stock left afterwards. One fixture opens either window, for a new document or
 * a saved one, fills its two-column grid and presses the save button. The tests then read the
 * message shown, the cursor, the window's result and the tables. Corrections start from documents
 * written by SaveWriteOff() without a window.
 */
#include "DocumentDbFixture.h"
#include "TestSupport.h"
#include "documents/uWriteOffForm.h"
#include "ui/GridItemPicker.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class WriteOffFormTest : public DocumentDbTest {
protected:
    void SetUp() override {
        DocumentDbTest::SetUp();
        Clock::setFixed(QDateTime(QDate(2025, 3, 14), QTime(10, 0, 0)));
        flour = insert("insert into Ingredients(Name, BaseUnit, StockInBase) values ('Мука', 'кг', 4)");
        cake = insert("insert into Products(Name, SalePrice, Stock, BaseUnit) values ('Торт', 900, 4, 'шт')");
        // The rows were added by plain SQL, so the queries are reloaded before a window or a save
        // looks names up in them.
        dm->qryIngredients.refresh();
        dm->qryProducts.refresh();
    }
    void TearDown() override {
        // The window is destroyed before the base fixture takes down the database underneath it.
        form.reset();
        DocumentDbTest::TearDown();
    }
    // A docId of 0 means a new document. A saved one is loaded before the window is shown. Calling
    // this again replaces the previous window, so the grid pointer is fetched anew each time.
    void open(TWriteOffKind kind, qint64 docId = 0) {
        form = kind == TWriteOffKind::Ingredient ? std::unique_ptr<TFmWriteOff>(new TFmIngredientWriteOff)
                                                 : std::unique_ptr<TFmWriteOff>(new TFmProductWriteOff);
        if (docId)
            form->LoadDocument(docId);
        grid = form->findChild<QTableWidget*>("gridItems");
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    // Adds rows until the wanted one exists, then sets the name in column 0 and the quantity in
    // column 1. It relies on the add button's handler really adding a row; if that refused, the
    // loop would not end.
    void fill(int row, const QString& name, const QString& qty) {
        while (grid->rowCount() <= row)
            form->btnAddRowClick();
        grid->item(row, 0)->setText(name);
        grid->item(row, 1)->setText(qty);
    }
    void save() { QTest::mouseClick(form->findChild<QPushButton*>("btnSave"), Qt::LeftButton); }
    double stock(const QString& sql) { return scalar(sql).toDouble(); }

    ScriptedResponder responder;
    std::unique_ptr<TFmWriteOff> form;
    QTableWidget* grid = nullptr;
    qint64 flour = 0, cake = 0;
};

TEST_F(WriteOffFormTest, EachKindShowsItsOwnTexts) {
    const struct {
        TWriteOffKind kind;
        const char* objectName;
        const char* caption;
        const char* header;
    } cases[] = {
        {TWriteOffKind::Ingredient, "TFmIngredientWriteOff", "Списание продуктов", "Наименование продукта"},
        {TWriteOffKind::Product, "TFmProductWriteOff", "Списание изделий", "Наименование изделия"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        // Replaces the window of the previous case, so both kinds are checked in one test.
        open(c.kind);
        EXPECT_EQ(form->objectName(), c.objectName);
        EXPECT_EQ(form->windowTitle(), c.caption);
        EXPECT_EQ(form->size(), QSize(620, 440));
        EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), c.header);
        EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Количество");
        EXPECT_EQ(grid->rowCount(), 1);
        EXPECT_GE(grid->columnWidth(1), 140);
        EXPECT_GE(grid->columnWidth(0), 160);
        EXPECT_EQ(form->findChild<QDateEdit*>("dtWriteOff")->date(), QDate(2025, 3, 14));
        // The product window opens its picker on selecting a name cell, the ingredient window does not.
        EXPECT_EQ(bool(form->Picker()->options().Triggers & otCellSelected),
                  c.kind == TWriteOffKind::Product);
    }
}

TEST_F(WriteOffFormTest, ShortageOfTwoRowsWarnsAndWritesNothing) {
    open(TWriteOffKind::Ingredient);
    // Both rows name the same ingredient, once with its unit and once without. Each 3 fits the
    // stock of 4, but together they need 6, so the shortage shows only if the rows are added up.
    // The cursor lands on the second row, where the total passes 4.
    fill(0, "Мука (кг)", "3");
    fill(1, "Мука", "3");
    save();
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().heading, "ВНИМАНИЕ!");
    EXPECT_EQ(responder.last().text,
              "На складе недостаточно \"Мука\" для списания. Исправьте объем списания.");
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->currentColumn(), 1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_DOUBLE_EQ(stock("select StockInBase from Ingredients"), 4);
    EXPECT_EQ(scalar("select count(*) from WriteOffDocs").toInt(), 0);

    // Now 3 + 1 = 4 uses up the stock exactly, which is allowed and leaves 0. The first attempt
    // must have taken nothing, or this one would fail.
    fill(1, "Мука", "1");
    save();
    EXPECT_EQ(responder.last().text, "Списание сохранено.");
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(stock("select StockInBase from Ingredients"), 0);
}

TEST_F(WriteOffFormTest, CorrectionShowsFullQuantitiesAndSavesThemBack) {
    conn().exec("update Products set Stock = 10");
    TWriteOffDocument doc;
    doc.DocDate = QDate(2025, 3, 10);
    // Three decimals test that the grid does not round the quantity. 0.125 has an exact binary
    // form, so it can be compared with plain equality later.
    doc.Rows = {{"Торт (шт)", 0, "0,125"}};
    const TWriteOffSaved s =
        SaveWriteOff(*dm, TWriteOffKind::Product, doc, LoadWriteOffItems(conn(), TWriteOffKind::Product));
    responder.clear();
    open(TWriteOffKind::Product, s.DocID);
    // The number carries the document's own date, 10 March, and not the fixed current date of 14
    // March.
    EXPECT_EQ(form->windowTitle(), "Редактирование списания изделий: СИ-20250310-001");
    EXPECT_EQ(grid->item(0, 0)->text(), "Торт (шт)");
    EXPECT_EQ(grid->item(0, 1)->text(), "0,125");
    save();
    EXPECT_EQ(responder.last().text, "Изменения по списанию сохранены. СИ-20250310-001");
    EXPECT_EQ(scalar("select Qty from ProductWriteOffs").toDouble(), 0.125);
    // Saving without changes must leave the stock where it was: the old 0.125 is given back before
    // it is taken again, so 9.875 stays and does not drop to 9.75.
    EXPECT_DOUBLE_EQ(stock("select Stock from Products"), 9.875);
}

TEST_F(WriteOffFormTest, WrongKindAndNonAdministratorsAreRefused) {
    TWriteOffDocument doc;
    doc.DocDate = QDate(2025, 3, 10);
    doc.Rows = {{"Мука", 0, "1"}};
    const TWriteOffSaved s = SaveWriteOff(*dm, TWriteOffKind::Ingredient, doc,
                                          LoadWriteOffItems(conn(), TWriteOffKind::Ingredient));
    TFmProductWriteOff w;
    try {
        w.LoadDocument(s.DocID);
        // Reached only if loading an ingredient document into the product window did not throw.
        ADD_FAILURE() << "loaded";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Документ не относится к списанию изделий.");
    }

    // This user may open sales but is no administrator. The document passed next is of the right
    // kind, so the refusal comes from the user's rights alone, with one message for each call.
    SetCurrentUser(TAuthUser{2, "seller", "Продавец", "seller", "Продавец", false}, {"sale.open"});
    responder.clear();
    EXPECT_FALSE(TFmIngredientWriteOff::ExecuteEdit(s.DocID));
    EXPECT_FALSE(TFmProductWriteOff::ExecuteNew());
    ASSERT_EQ(responder.count(), 2);
    EXPECT_EQ(responder.last().text, AdminOnlyMessage());
    EXPECT_EQ(responder.last().kind, MsgKind::Information);
}

} // namespace

TEST_F(WriteOffFormTest, ARefusedRowIsShownAndWrittenToTheErrorLog) {
    open(TWriteOffKind::Product);
    // No product has this name. The message repeats it as typed, unit included, and the same text
    // must appear in ErrorLog exactly once while the window stays open for a correction.
    fill(0, "Пряник (шт)", "1");
    save();
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().kind, MsgKind::Error);
    EXPECT_EQ(responder.last().text, "Строка 1: изделие \"Пряник (шт)\" не найдено.");
    EXPECT_EQ(scalar("select count(*) from ErrorLog where ErrorMessage = 'Строка 1: изделие \"Пряник (шт)\" не "
                     "найдено.'")
                  .toInt(),
              1);
    EXPECT_TRUE(form->isVisible());
}

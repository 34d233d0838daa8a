/*
 * Checks the model that shows a Dataset in Qt views: cell texts, captions, editable flags, edits
 * that reach the table only when posted, and row signals that follow the dataset. The fixture
 * stacks a database file with a two-row Items table, an updatable dataset and the model over it;
 * the last two tests put their own dataset and model on the same connection. Most tests act on one
 * layer and look at another, with direct SQL showing what was really saved.
 */
#include "ui/DatasetModel.h"

#include "TestSupport.h"
#include "common/AppError.h"
#include "data/Sqlite.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

class DatasetModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        conn.open(tmp.file("t.db"));
        conn.exec("create table Items(ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(200) NOT NULL, "
                  "Price REAL)");
        conn.exec("insert into Items(Name, Price) values ('Мука', 40), ('Сахар', 60.5)");
        ds = std::make_unique<Dataset>(conn, "select * from Items order by ID");
        ds->setUpdateTable("Items", "ID", true);
        // This flag is what makes the ID column refuse editing in the first test.
        ds->setFieldFlags("ID", Dataset::ReadOnly);
        ds->open();
        model = std::make_unique<DatasetModel>(ds.get());
    }

    QString cell(int row, const char* field) const {
        return model->data(model->index(row, model->columnOf(field))).toString();
    }

    // The order matters: members are destroyed in reverse, so the model goes before the dataset it
    // points to, and the dataset before its connection.
    TempFolder tmp;
    db::Connection conn;
    std::unique_ptr<Dataset> ds;
    std::unique_ptr<DatasetModel> model;
};

TEST_F(DatasetModelTest, ShowsFieldTextWithCaptionsAndEditableColumns) {
    ds->setGetTextHandler("Price",
                          [](Dataset& d, const QString& f) { return d.defaultFieldText(f) + " ₽"; });
    // No field is called Missing, so three names give two columns.
    model->setColumns({"Name", "Price", "Missing"});
    model->setColumnCaption("Name", "Наименование");
    ASSERT_EQ(model->columnCount(), 2);
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Наименование");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Price");
    // The default text of 60.5 has a decimal comma, and the handler adds the currency sign to it.
    EXPECT_EQ(cell(1, "Price"), "60,5 ₽");
    EXPECT_TRUE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    // An empty list brings back the dataset's own fields, among them ID, which had no column under
    // the list above.
    model->setColumns({});
    EXPECT_FALSE(model->flags(model->index(0, model->columnOf("ID"))) & Qt::ItemIsEditable);
}

TEST_F(DatasetModelTest, EditsGoThroughTheDatasetAndPostOnSubmit) {
    const QModelIndex price = model->index(1, model->columnOf("Price"));
    ASSERT_TRUE(model->setData(price, "61,25"));
    EXPECT_EQ(ds->state(), Dataset::State::Edit);
    // recNo counts from 0; setData moved the dataset to the edited row.
    EXPECT_EQ(ds->recNo(), 1);
    EXPECT_EQ(cell(1, "Price"), "61,25");
    // The edit lives only in the dataset so far; the table changes with submit().
    EXPECT_DOUBLE_EQ(conn.scalar("select Price from Items where ID = 2").toDouble(), 60.5);
    EXPECT_TRUE(model->submit());
    EXPECT_EQ(ds->state(), Dataset::State::Browse);
    EXPECT_DOUBLE_EQ(conn.scalar("select Price from Items where ID = 2").toDouble(), 61.25);

    ASSERT_TRUE(model->setData(price, "1"));
    model->revert();
    // revert() drops the edit and returns to the last posted value, not to the original 60,5.
    EXPECT_EQ(cell(1, "Price"), "61,25");
}

TEST_F(DatasetModelTest, BadTextShowsTheErrorAndLeavesTheValue) {
    ScriptedResponder responder;
    const QModelIndex price = model->index(0, model->columnOf("Price"));
    // The text is no number: setData reports the error in a dialog and returns false instead of
    // letting the exception out.
    EXPECT_FALSE(model->setData(price, "сорок"));
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().kind, MsgKind::Error);
    EXPECT_TRUE(responder.last().text.contains("сорок"));
    EXPECT_EQ(cell(0, "Price"), "40");
}

TEST_F(DatasetModelTest, FollowsInsertsRemovalsAndResets) {
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    ds->append();
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model->rowCount(), 3);
    // Cancelling the appended record takes its row out again, back to two.
    ds->cancel();
    EXPECT_EQ(removed.count(), 1);
    ds->beginUpdate();
    ds->close();
    ds->open();
    EXPECT_EQ(model->rowCount(), 0); // frozen views see nothing
    ds->endUpdate();
    // Closing and reopening inside the update block reach the views as one reset, sent by
    // endUpdate().
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model->rowCount(), 2);
}

TEST_F(DatasetModelTest, LeavingTheRowInTheViewPostsIt) {
    QTableView view;
    view.setModel(model.get());
    model->followView(&view);
    // Makes row 0 current first, so that the later move to row 1 is a real leaving of the edited
    // row.
    view.setCurrentIndex(model->index(0, 1));
    ASSERT_TRUE(model->setData(model->index(0, model->columnOf("Name")), "Мука в/с"));
    view.setCurrentIndex(model->index(1, 1));
    EXPECT_EQ(ds->state(), Dataset::State::Browse);
    EXPECT_EQ(ds->recNo(), 1);
    EXPECT_EQ(conn.scalar("select Name from Items where ID = 1").toString(), "Мука в/с");

    // A row that cannot be saved keeps the user on it.
    ScriptedResponder responder;
    // From here on every post fails, so leaving row 1 is refused: one message, the view back on
    // row 1 and the edit still open.
    ds->onBeforePost.add([](Dataset&) { throw AppError("Нельзя."); });
    ASSERT_TRUE(model->setData(model->index(1, model->columnOf("Name")), "Сахар-песок"));
    view.setCurrentIndex(model->index(0, 1));
    // Runs pending events first, so that anything the refused move has queued is done before the
    // checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(responder.count(), 1);
    EXPECT_EQ(ds->recNo(), 1);
    EXPECT_EQ(view.currentIndex().row(), 1);
    EXPECT_EQ(ds->state(), Dataset::State::Edit);
}

// Two fixture rows and five new ones make 7; with packets of 3 the model grows from 3 to 6 to 7
// rows.
TEST_F(DatasetModelTest, ShowsTheRowsReadAndFetchesMoreOnRequest) {
    for (int i = 1; i <= 5; ++i)
        conn.exec(QStringLiteral("insert into Items(Name, Price) values ('Товар %1', %1)").arg(i));
    Dataset big(conn, "select * from Items order by ID");
    big.setUpdateTable("Items", "ID", true);
    big.setPacketSize(3);
    big.open();
    DatasetModel m(&big);
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    EXPECT_EQ(m.rowCount(), 3);
    ASSERT_TRUE(m.canFetchMore(QModelIndex()));
    m.fetchMore(QModelIndex());
    ASSERT_EQ(inserted.count(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new row: the second packet fills
    // rows 3 to 5.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 3);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 5);
    EXPECT_EQ(m.rowCount(), 6);
    // Row 5 is the sixth record; after the two fixture rows that is the fourth inserted one.
    EXPECT_EQ(m.data(m.index(5, m.columnOf("Name"))).toString(), "Товар 4");
    m.fetchMore(QModelIndex());
    EXPECT_EQ(m.rowCount(), 7);
    EXPECT_FALSE(m.canFetchMore(QModelIndex()));

    // Whatever makes the dataset read on reaches the model as inserted rows too.
    big.refresh();
    // A refresh starts again with the first packet; last() then has to read to the end.
    EXPECT_EQ(m.rowCount(), 3);
    big.last();
    EXPECT_EQ(m.rowCount(), 7);
}

// Without setUpdateTable there is nowhere to save to, so the flags offer no editing and setData
// refuses quietly: it returns false, shows no message and leaves the dataset in Browse.
TEST_F(DatasetModelTest, ADatasetWithoutUpdateTableShowsNoEditableCell) {
    Dataset view(conn, "select * from Items order by ID");
    view.open();
    DatasetModel m(&view);
    ScriptedResponder responder;
    for (int c = 0; c < m.columnCount(); ++c)
        EXPECT_FALSE(m.flags(m.index(0, c)) & Qt::ItemIsEditable) << m.fieldAt(c).toStdString();
    EXPECT_FALSE(m.setData(m.index(0, m.columnOf("Name")), "Мука в/с"));
    EXPECT_EQ(view.state(), Dataset::State::Browse);
    EXPECT_EQ(conn.scalar("select Name from Items where ID = 1").toString(), "Мука");
    EXPECT_EQ(responder.count(), 0);
}

} // namespace

/*
 * Checks the work on products and ingredients that reaches beyond a single row: photo files, the
 * history of a product, its deletion, and the lock on an ingredient's unit. Photo functions act on
 * the current row of qryProducts, so a test selects the product before it calls them. Results are
 * read back from the tables and from the folders on disk, which shows whether the two still agree.
 * Failures are expected as AppError, and after them the rows and files must be as they were.
 */
#include "CatalogFixture.h"
#include "catalog/ProductCatalog.h"
#include "common/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class ProductCatalogTest : public CatalogTest {
protected:
    QString photos() const { return dm->GetPhotosFolder(); }
    QString photo(const QString& name) const { return QDir(photos()).filePath(name); }
    // Creates the folder if it is missing and writes exactly size bytes, which the test of the
    // size limit depends on. A failed ASSERT leaves just this helper, and the calling test runs
    // on.
    static void writeBytes(const QString& path, qint64 size, char fill = 'x') {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, fill));
    }
    // The ID is given by the caller because photo files are named after it: a test can write
    // product_7.jpg before the code under test runs.
    qint64 addProductWithId(qint64 id, const QString& name, const QString& photoPath = QString()) {
        db::Statement st(conn(),
                         "insert into Products(ID, Name, SalePrice, PhotoPath) values (:i, :n, 10, :f)");
        st.bindInt(":i", id).bindText(":n", name).bindText(":f", photoPath).exec();
        return id;
    }
    // Refreshes first, so the dataset reads the rows again, and then makes the product current.
    // StoreProductPhoto and RemoveProductPhoto get no ID and rely on this position.
    void selectProduct(qint64 id) {
        dm->qryProducts.refresh();
        ASSERT_TRUE(dm->qryProducts.locate("ID", id));
    }
    // Turns NULL into a visible marker, since a NULL and an empty path would otherwise both come
    // back as an empty text.
    QString storedPhoto(qint64 id) {
        return scalar(
                   QStringLiteral("select ifnull(PhotoPath, '<null>') from Products where ID = %1").arg(id))
            .toString();
    }
};

TEST_F(ProductCatalogTest, StoredPhotoPathsResolveToTheFileToShow) {
    writeBytes(photo("product_5.png"), 10);
    const QString elsewhere = tmp.file("Pictures/cake.jpg");
    writeBytes(elsewhere, 10);
    struct Case {
        QString stored;
        QString expected;
    };
    // A bare name is placed in the photos folder even when no such file exists, as with
    // product_12.png. A full path whose file exists is kept. If that file is missing, its last
    // part is looked up in the photos folder, with slashes or backslashes: product_5.png is found
    // there, product_6.png is not, so that path comes back unchanged.
    const std::vector<Case> cases = {
        {"", ""},
        {"  ", ""},
        {"product_12.png", photo("product_12.png")},
        {elsewhere, elsewhere},
        {"/home/other/Фото/product_5.png", photo("product_5.png")},
        {"C:\\Users\\Olga\\Pictures\\product_5.png", photo("product_5.png")},
        {"/home/other/Фото/product_6.png", "/home/other/Фото/product_6.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolvePhotoPath(c.stored, photos()), c.expected) << c.stored.toStdString();
}

TEST_F(ProductCatalogTest, PhotoFileNameKeepsTheExtensionAsWritten) {
    // Only the part after the last dot counts, so old.tar.bmp gives .bmp; its case is kept, and a
    // name without an extension gets .jpg.
    const std::vector<std::tuple<qint64, QString, QString>> cases = {
        {7, "/in/photo.PNG", "product_7.PNG"},
        {12, "/in/торт.jpeg", "product_12.jpeg"},
        {3, "/in/noextension", "product_3.jpg"},
        {4, "/in/old.tar.bmp", "product_4.bmp"},
    };
    for (const auto& [id, chosen, expected] : cases)
        EXPECT_EQ(ProductPhotoFileName(id, chosen), expected) << chosen.toStdString();
}

TEST_F(ProductCatalogTest, LoadingAPngStoresItUnderTheProductAndDropsTheEarlierJpeg) {
    addProductWithId(7, "Эклер", "product_7.jpg");
    // The two files differ in length and in fill byte, so the content check further down can tell
    // which one was stored.
    writeBytes(photo("product_7.jpg"), 50, 'j');
    const QString chosen = tmp.file("photo.PNG");
    writeBytes(chosen, 70, 'p');
    reopenCatalogs();
    selectProduct(7);

    StoreProductPhoto(*dm, chosen);

    EXPECT_EQ(storedPhoto(7), "product_7.PNG");
    EXPECT_EQ(readAll(photo("product_7.PNG")), QByteArray(70, 'p'));
    // The new extension gives a new file name, so the copy does not overwrite the earlier photo;
    // that one has to be deleted separately.
    EXPECT_FALSE(QFileInfo::exists(photo("product_7.jpg")));
    EXPECT_TRUE(QFileInfo::exists(chosen)); // the chosen file is copied, not moved
}

TEST_F(ProductCatalogTest, APhotoOverThreeAndAHalfMegabytesIsRefused) {
    addProductWithId(3, "Торт");
    reopenCatalogs();
    const QString exact = tmp.file("exact.jpg");
    const QString over = tmp.file("over.jpg");
    // The limit is 3.5 * 1024 * 1024 = 3670016 bytes and is itself still allowed; the second file
    // is one byte longer.
    writeBytes(exact, 3670016);
    writeBytes(over, 3670017);

    selectProduct(3);
    try {
        StoreProductPhoto(*dm, over);
        ADD_FAILURE() << "a file one byte over the limit was accepted";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Файл фото слишком большой. Разрешён размер не более 3,5 МБ.");
    }
    // The check has to come before any change: a refused file leaves neither a path in the row nor
    // a copy in the photos folder.
    EXPECT_EQ(storedPhoto(3), "<null>");
    EXPECT_FALSE(QFileInfo::exists(photo("product_3.jpg")));

    StoreProductPhoto(*dm, exact);
    EXPECT_EQ(storedPhoto(3), "product_3.jpg");
    EXPECT_EQ(QFileInfo(photo("product_3.jpg")).size(), 3670016);
}

TEST_F(ProductCatalogTest, PhotoFilesOutsideThePhotosFolderAreNeverDeleted) {
    const QString outside = tmp.file("Pictures/mine.jpg");
    writeBytes(outside, 10);
    addProductWithId(4, "Кекс", outside);
    const QString chosen = tmp.file("new.png");
    writeBytes(chosen, 10);
    reopenCatalogs();
    selectProduct(4);
    // The earlier path points outside the photos folder, so replacing it must leave that file on
    // disk. The product is not selected again before the removal below, so the dataset has to stay
    // on it through this call.
    StoreProductPhoto(*dm, chosen);
    EXPECT_EQ(storedPhoto(4), "product_4.png");
    EXPECT_TRUE(QFileInfo::exists(outside));

    // Removing the photo clears the path and deletes the copy inside the folder.
    RemoveProductPhoto(*dm);
    EXPECT_EQ(storedPhoto(4), "<null>");
    EXPECT_FALSE(QFileInfo::exists(photo("product_4.png")));
    EXPECT_TRUE(QFileInfo::exists(outside));
}

TEST_F(ProductCatalogTest, HistoryCountsProductionSalesAndWriteOffs) {
    const qint64 batch = addProduct("Эклер");
    const qint64 sold = addProduct("Пирожное");
    const qint64 written = addProduct("Кекс");
    const qint64 clean = addProduct("Маффин");
    conn().exec(QStringLiteral("insert into ProductionBatches(ProductID, Dt, Qty, UnitCost) values (%1, "
                               "'2025-03-14', 5, 20)")
                    .arg(batch));
    // Both %1 markers are filled by the one arg call. The two sales add up to a quantity of 3,
    // while 2 is expected below: the history counts rows, not pieces, just as the batch of 5
    // counts as 1.
    conn().exec(QStringLiteral("insert into Sales(ProductID, Dt, Qty, SalePrice, PayType) values (%1, "
                               "'2025-03-14', 1, 100, 'cash'), (%1, '2025-03-15', 2, 100, 'cash')")
                    .arg(sold));
    conn().exec(
        QStringLiteral("insert into ProductWriteOffs(ProductID, Dt, Qty) values (%1, '2025-03-14', 1)")
            .arg(written));
    struct Case {
        qint64 id;
        int batches, sales, writeOffs;
    };
    for (const Case& c :
         std::vector<Case>{{batch, 1, 0, 0}, {sold, 0, 2, 0}, {written, 0, 0, 1}, {clean, 0, 0, 0}}) {
        const TProductHistory h = ProductHistory(conn(), c.id);
        EXPECT_EQ(h.Batches, c.batches) << c.id;
        EXPECT_EQ(h.Sales, c.sales) << c.id;
        EXPECT_EQ(h.WriteOffs, c.writeOffs) << c.id;
        EXPECT_EQ(h.any(), c.batches + c.sales + c.writeOffs > 0) << c.id;
    }
    // Production and sales are listed even when they are 0, whereas the line for write-offs is
    // missing here and appears at the end of the text when there is one, as the next check shows.
    EXPECT_EQ(ProductHasHistoryMessage("Эклер", ProductHistory(conn(), batch)),
              "Нельзя удалить изделие \"Эклер\". Для него уже есть связанные записи в истории.\r\n"
              "Производство: 1\r\nПродажи: 0");
    EXPECT_TRUE(
        ProductHasHistoryMessage("Кекс", ProductHistory(conn(), written)).endsWith("\r\nСписания: 1"));
}

TEST_F(ProductCatalogTest, DeletingAProductWithoutHistoryTakesItsRecipeAndPhotoAlong) {
    const qint64 flour = addIngredient("Мука", "кг", 10, 40);
    const qint64 keep = addProduct("Остаётся");
    const qint64 gone = addProductWithId(9, "Удаляемый", "product_9.png");
    addRecipe(gone, flour, 0.2);
    // A second product uses the same flour, so the delete has to pick recipe lines by product and
    // not by ingredient.
    addRecipe(keep, flour, 0.3);
    writeBytes(photo("product_9.png"), 10);
    reopenCatalogs();
    // The recipe lines are opened as well, because both datasets are expected to be open again
    // once the delete is done.
    dm->qryRecipeItems.open();

    DeleteProductWithRecipe(*dm, gone, "Удаляемый");

    EXPECT_EQ(scalar("select count(*) from Products where ID = 9").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from RecipeItems where ProductID = 9").toInt(), 0);
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from RecipeItems where ProductID = %1").arg(keep)).toInt(), 1);
    EXPECT_FALSE(QFileInfo::exists(photo("product_9.png")));
    // The log entry has to carry the name and the ID itself, since the product row it speaks of no
    // longer exists.
    EXPECT_EQ(
        scalar("select EntityName || '/' || EntityID from ActionLog where ActionType = 'product_delete' "
               "and Section = 'products'")
            .toString(),
        "Удаляемый/9");
    EXPECT_TRUE(dm->qryProducts.isOpen());
    EXPECT_TRUE(dm->qryRecipeItems.isOpen());
    EXPECT_EQ(column(dm->qryProducts, "Name"), QStringList{"Остаётся"});
}

TEST_F(ProductCatalogTest, ARefusedDeleteLeavesTheProductItsRecipeAndTheDatasetsOpen) {
    const qint64 flour = addIngredient("Мука", "кг");
    const qint64 p = addProductWithId(5, "Списанный", "product_5.png");
    addRecipe(p, flour, 0.2);
    writeBytes(photo("product_5.png"), 10);
    // The write-off refers to the product through a foreign key, which makes the database refuse
    // the delete.
    conn().exec("insert into ProductWriteOffs(ProductID, Dt, Qty) values (5, '2025-03-14', 1)");
    reopenCatalogs();

    try {
        DeleteProductWithRecipe(*dm, p, "Списанный");
        ADD_FAILURE() << "deleted a product that has a write-off";
    } catch (const AppError& e) {
        // The user gets a Russian text without the database's own words; those go into the log
        // text, which ends with the SQLite message.
        EXPECT_TRUE(e.message().startsWith("Не удалось удалить изделие: ")) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains("constraint")) << "told in Russian";
        EXPECT_TRUE(exceptionLogText(e).endsWith("(SQLite: FOREIGN KEY constraint failed)"));
    }
    EXPECT_EQ(scalar("select count(*) from Products where ID = 5").toInt(), 1);
    // The recipe goes together with the product or not at all, so a refusal must leave the recipe
    // line in place too.
    EXPECT_EQ(scalar("select count(*) from RecipeItems where ProductID = 5").toInt(), 1);
    // Deleting a file cannot be rolled back, so the photo may go only after the database has
    // accepted the delete.
    EXPECT_TRUE(QFileInfo::exists(photo("product_5.png")));
    EXPECT_TRUE(dm->qryProducts.isOpen());
}

TEST_F(ProductCatalogTest, AnIngredientUnitChangesOnlyWhileNothingIsCountedInIt) {
    // Each of the first four ingredients is used in exactly one way: stock, a recipe, a purchase
    // or a write-off. The purchase and the write-off have quantity 0, so the mere existence of a
    // row is enough to lock the unit. The fifth has no use and may change.
    const qint64 stocked = addIngredient("Мука", "кг", 25);
    const qint64 inRecipe = addIngredient("Сахар", "кг");
    const qint64 bought = addIngredient("Масло", "кг");
    const qint64 writtenOff = addIngredient("Какао", "кг");
    const qint64 fresh = addIngredient("Ваниль", "кг");
    addRecipe(addProduct("Торт"), inRecipe, 0.3);
    conn().exec(
        QStringLiteral("insert into Purchases(IngredientID, Dt, Volume, Cost) values (%1, '2025-03-14', "
                       "0, 0)")
            .arg(bought));
    conn().exec(
        QStringLiteral("insert into WriteOffs(IngredientID, Dt, QtyBase) values (%1, '2025-03-14', 0)")
            .arg(writtenOff));
    reopenCatalogs();

    struct Case {
        qint64 id;
        bool allowed;
    };
    Dataset& ds = dm->qryIngredients;
    for (const Case& c : std::vector<Case>{
             {stocked, false}, {inRecipe, false}, {bought, false}, {writtenOff, false}, {fresh, true}}) {
        ASSERT_TRUE(ds.locate("ID", c.id));
        ds.edit();
        ds.setFieldValue("BaseUnit", "гр");
        if (c.allowed) {
            EXPECT_TRUE(ds.post());
        } else {
            // The refusal comes from post, not from setting the field, so the new unit sits in the
            // edited row until then.
            try {
                ds.post();
                ADD_FAILURE() << "unit changed for ingredient " << c.id;
            } catch (const AppError& e) {
                EXPECT_TRUE(e.message().startsWith("Единицу измерения нельзя изменить")) << c.id;
            }
            // Drops the refused edit, so the next ingredient is located with no pending change
            // left behind.
            ds.cancel();
        }
        EXPECT_EQ(
            scalar(QStringLiteral("select BaseUnit from Ingredients where ID = %1").arg(c.id)).toString(),
            c.allowed ? "гр" : "кг")
            << c.id;
    }
    // Other fields of a used ingredient still save, and so does a unit typed in another spelling.
    ASSERT_TRUE(ds.locate("ID", stocked));
    ds.edit();
    ds.setFieldValue("Name", "Мука пшеничная");
    // KG in Latin letters is recognised as кг, so it is no change of unit for the 25 in stock, and
    // кг is what gets stored. RecipeNormalUnit is stricter and returns an empty text for kg.
    ds.setFieldValue("BaseUnit", "KG");
    EXPECT_TRUE(ds.post());
    EXPECT_EQ(
        scalar(QStringLiteral("select Name || ' ' || BaseUnit from Ingredients where ID = %1").arg(stocked))
            .toString(),
        "Мука пшеничная кг");
}

} // namespace

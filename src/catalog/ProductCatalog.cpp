/*
 * Keeps product records and their photo files in step, deletes products and decides whether an
 * ingredient's unit may change. A photo file is put in place before the record names it, and an
 * old one is deleted only after the record has been posted or the deletion committed, so a refused
 * database write does not cost the old file its record. Photo changes go through the current row
 * of qryProducts, while deletion runs its own statements on the connection with the datasets
 * closed. DeleteProductWithRecipe does not ask for the history counts itself; a caller gets them
 * from ProductHistory beforehand.
 */
#include "catalog/ProductCatalog.h"

#include "access/uActionLog.h"
#include "common/AppError.h"
#include "data/CatalogRules.h"
#include "data/Sqlite.h"
#include "data/uDM.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
// The statement must name its parameter :id. It may use it several times, as the unit check does,
// because SQLite gives equal names one shared value.
int countOf(db::Connection& conn, const QString& sql, qint64 id) {
    db::Statement st(conn, sql);
    st.bindInt(":id", id);
    return st.next() ? int(st.getInt(0)) : 0;
}

QString photosFolderOf(TDataModule1& dm) {
    return dm.GetPhotosFolder();
}

// A photo that lies elsewhere, such as a file the user keeps in another folder, is left alone;
// only files directly in the given folder are deleted.
void removeFileIn(const QString& path, const QString& folder) {
    if (!path.isEmpty() && QFileInfo::exists(path) && LiesDirectlyIn(path, folder))
        QFile::remove(path); // a file that cannot be removed stays; the record no longer points to it
}
} // namespace

QString PhotoTooLargeMessage() {
    return QStringLiteral("Файл фото слишком большой. Разрешён размер не более 3,5 МБ.");
}

QString ResolvePhotoPath(const QString& stored, const QString& photosFolder) {
    const QString s = stored.trimmed();
    if (s.isEmpty())
        return {};
    const QFileInfo fi(s);
    // A path written on Windows (C:\…, \\server\…) counts as absolute here too.
    static const QRegularExpression windowsAbsolute(QStringLiteral("^([A-Za-z]:[\\\\/]|\\\\)"));
    // A relative path is joined to the folder without asking whether the file exists:
    // "product_7.jpg" becomes that name inside photosFolder.
    if (fi.isRelative() && !windowsAbsolute.match(s).hasMatch())
        return QDir(photosFolder).filePath(s);
    if (fi.exists())
        return s;
    // A path from another computer (Windows-style included): look for its file name here.
    const QString name = QFileInfo(QString(s).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    // For "C:\Old\product_7.jpg" the slashes are turned first, because QFileInfo does not split at
    // backslashes on every platform; the name left to look for is "product_7.jpg".
    const QString local = QDir(photosFolder).filePath(name);
    if (!name.isEmpty() && QFileInfo::exists(local))
        return local;
    return s;
}

QString ProductPhotoFileName(qint64 productId, const QString& chosenFile) {
    const QString name = QFileInfo(chosenFile).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The last dot counts and must not be the first character: for product 7, "a.b.PNG" gives
    // "product_7.PNG", while ".png" has no name before its dot and gives "product_7.jpg".
    const QString ext = dot > 0 ? name.mid(dot) : QStringLiteral(".jpg");
    return QStringLiteral("product_%1%2").arg(productId).arg(ext);
}

// Compares the cleaned absolute parent directory with the folder, ignoring case, so the file
// itself need not exist. With folder /data/photos, /data/photos/a.jpg passes and
// /data/photos/old/a.jpg does not. An empty argument never matches, which keeps an unset folder
// from meaning the working directory.
bool LiesDirectlyIn(const QString& path, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString dir = QFileInfo(path).absolutePath();
    return QDir::cleanPath(dir).compare(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()),
                                        Qt::CaseInsensitive) == 0;
}

void StoreProductPhoto(TDataModule1& dm, const QString& chosenFile) {
    Dataset& ds = dm.qryProducts;
    if (!ds.isOpen() || ds.recNo() < 0)
        throw AppError(QStringLiteral("Сначала выберите или сохраните изделие."));
    const QFileInfo chosen(chosenFile);
    if (!chosen.isFile())
        throw AppError(QStringLiteral("Файл фото не найден:\r\n") + chosenFile);
    // The limit is inclusive: a file of exactly kMaxPhotoBytes is accepted.
    if (chosen.size() > kMaxPhotoBytes)
        throw AppError(PhotoTooLargeMessage());
    // The row is posted before its ID is read, because the file name is built from that ID and a
    // pending new row may not have one yet.
    if (ds.isEditing() && !ds.post())
        throw SilentStop();
    const qint64 id = ds.fieldValue(QStringLiteral("ID")).toLongLong();
    if (id <= 0)
        throw AppError(QStringLiteral("Сначала сохраните изделие, затем добавьте фото."));

    const QString folder = photosFolderOf(dm);
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Не удалось создать папку для фото: ") + folder);
    const QString fileName = ProductPhotoFileName(id, chosenFile);
    const QString target = QDir(folder).filePath(fileName);
    // The earlier path has to be taken now, since PhotoPath is overwritten below and the old file
    // is deleted only at the end.
    const QString previous = ResolvePhotoPath(ds.fieldString(QStringLiteral("PhotoPath")), folder);

    // Copy into a temporary name first, so a failed copy leaves the earlier photo in place.
    const QString temp = target + QStringLiteral(".part");
    // QFile::copy does not overwrite, so a .part file left by an interrupted run would block the
    // copy.
    QFile::remove(temp);
    if (!QFile::copy(chosen.absoluteFilePath(), temp))
        throw AppError(QStringLiteral("Не удалось скопировать файл фото в папку: ") + folder);
    // QFile::rename does not replace an existing file either, so the target has to go first.
    // Choosing the product's present photo again still works, because its content is already in
    // temp by now.
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        QFile::remove(temp);
        throw AppError(QStringLiteral("Не удалось заменить файл фото: ") + target);
    }
    if (!QFile::rename(temp, target)) {
        QFile::remove(temp);
        throw AppError(QStringLiteral("Не удалось скопировать файл фото в папку: ") + folder);
    }

    ds.edit();
    ds.setFieldValue(QStringLiteral("PhotoPath"), fileName);
    if (!ds.post())
        throw SilentStop();

    // The names differ when the extension changed, for example product_7.png replaced by
    // product_7.jpg. When they are equal the path already holds the new photo and deleting it
    // would lose it; case is ignored because some file systems treat .JPG and .jpg as one file.
    if (!previous.isEmpty() && previous.compare(target, Qt::CaseInsensitive) != 0)
        removeFileIn(previous, folder);
}

void RemoveProductPhoto(TDataModule1& dm) {
    Dataset& ds = dm.qryProducts;
    if (!ds.isOpen() || ds.recNo() < 0)
        return;
    const QString folder = photosFolderOf(dm);
    // The path is resolved while the field still holds it; after setNull nothing would tell which
    // file to remove.
    const QString resolved = ResolvePhotoPath(ds.fieldString(QStringLiteral("PhotoPath")), folder);
    // A row already being edited is used as it is, so its other pending changes are posted
    // together with the cleared photo.
    if (!ds.isEditing())
        ds.edit();
    ds.setNull(QStringLiteral("PhotoPath"));
    if (!ds.post())
        throw SilentStop();
    // Reached only after a successful post, so a refused change leaves both the record's photo and
    // its file.
    removeFileIn(resolved, folder);
}

TProductHistory ProductHistory(db::Connection& conn, qint64 productId) {
    TProductHistory h;
    h.Batches = countOf(conn, QStringLiteral("select count(*) from ProductionBatches where ProductID = :id"),
                        productId);
    h.Sales = countOf(conn, QStringLiteral("select count(*) from Sales where ProductID = :id"), productId);
    h.WriteOffs = countOf(conn, QStringLiteral("select count(*) from ProductWriteOffs where ProductID = :id"),
                          productId);
    return h;
}

QString ProductHasHistoryMessage(const QString& name, const TProductHistory& h) {
    QString text = QStringLiteral("Нельзя удалить изделие \"%1\". Для него уже есть связанные записи в "
                                  "истории.\r\nПроизводство: %2\r\nПродажи: %3")
                       .arg(name)
                       .arg(h.Batches)
                       .arg(h.Sales);
    // Production and sales are listed even at 0, write-offs only when there are some.
    if (h.WriteOffs > 0)
        text += QStringLiteral("\r\nСписания: %1").arg(h.WriteOffs);
    return text;
}

QString ConfirmProductDeleteMessage(const QString& name) {
    return QStringLiteral("Удалить изделие \"%1\"? Рецепт этого изделия тоже будет удалён.").arg(name);
}

// The name serves the action log only; the product is found by its ID.
void DeleteProductWithRecipe(TDataModule1& dm, qint64 productId, const QString& name) {
    const QString folder = photosFolderOf(dm);
    QString photo;
    {
        // The path must be read before the row is deleted. The inner block ends this statement
        // before the datasets close and the transaction starts.
        db::Statement st(dm.FDConnection1, QStringLiteral("select PhotoPath from Products where ID = :id"));
        st.bindInt(":id", productId);
        if (st.next())
            photo = ResolvePhotoPath(st.getText(0), folder);
    }
    // The open states are remembered so that reopen restores just what was open. The recipe
    // dataset closes first and opens last.
    const bool recipeOpen = dm.qryRecipeItems.isOpen();
    const bool productsOpen = dm.qryProducts.isOpen();
    if (recipeOpen)
        dm.qryRecipeItems.close();
    if (productsOpen)
        dm.qryProducts.close();
    const auto reopen = [&] {
        if (productsOpen)
            dm.qryProducts.open();
        if (recipeOpen)
            dm.qryRecipeItems.open();
    };
    try {
        // The transaction lives inside the try block: on an exception it is destroyed uncommitted
        // before a handler runs, so the datasets are reopened after it has ended.
        db::Transaction tr(dm.FDConnection1);
        // Recipe lines go before the product they refer to, so a foreign key between them would
        // not stop the delete.
        for (const char* sql :
             {"delete from RecipeItems where ProductID = :pid", "delete from Products where ID = :pid"}) {
            db::Statement st(dm.FDConnection1, QString::fromLatin1(sql));
            st.bindInt(":pid", productId);
            st.exec();
        }
        tr.commit();
    } catch (const DbError& e) {
        reopen();
        // A reference the history counts do not cover is told in words; SQLite's stay for the error log.
        const bool inUse =
            !CatalogWriteRefusal(QStringLiteral("Products"), true, e.sqliteCode(), e.sqliteText()).isEmpty();
        // Only the wording is changed for the user; the SQLite code and text travel on in the new
        // exception.
        throw DbError(
            QStringLiteral("Не удалось удалить изделие: ") +
                (inUse ? QStringLiteral("оно используется в документах (производство, продажи, возвраты "
                                        "или списания).")
                       : e.message()),
            e.sqliteCode(), e.sqliteText());
    } catch (const AppError& e) {
        reopen();
        throw AppError(QStringLiteral("Не удалось удалить изделие: ") + e.message());
    }
    LogAction(&dm.FDConnection1, QStringLiteral("product_delete"), QStringLiteral("products"), name,
              productId);
    reopen();
    // The file goes last, after the commit, so a refused deletion keeps the photo.
    removeFileIn(photo, folder);
}

QString IngredientUnitChangeRefusal(db::Connection& conn, qint64 ingredientId) {
    // An unknown ingredient or a NULL stock counts as 0, so neither blocks the change by itself.
    const double stock = [&] {
        db::Statement st(conn,
                         QStringLiteral("select ifnull(StockInBase, 0) from Ingredients where ID = :id"));
        st.bindInt(":id", ingredientId);
        return st.next() ? st.getDouble(0) : 0.0;
    }();
    // One number adds up the rows of four tables: 1 recipe line and 2 purchases give 3.
    const int uses =
        countOf(conn,
                QStringLiteral(
                    "select (select count(*) from RecipeItems where IngredientID = :id) + (select count(*) "
                    "from Purchases where IngredientID = :id) + (select count(*) from PurchaseDocItems where "
                    "IngredientID = :id) + (select count(*) from WriteOffs where IngredientID = :id)"),
                ingredientId);
    // Quantities are stored as bare numbers, so 5 entered as кг would read as 5 гр after a change.
    // A negative stock blocks it as well, since the test is for exactly 0.
    if (stock == 0 && uses == 0)
        return {};
    return QStringLiteral("Единицу измерения нельзя изменить: у продукта есть остаток, движения или строки "
                          "рецептов, и их количества записаны в прежней единице.");
}

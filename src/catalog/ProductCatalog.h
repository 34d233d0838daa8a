#pragma once
#include <QString>

class TDataModule1;
namespace db {
class Connection;
}

// Product photos, product deletion and the ingredient unit lock: the rules behind the catalog screens.

// Largest photo file accepted: 3,5 MB.
constexpr qint64 kMaxPhotoBytes = 3670016;
QString PhotoTooLargeMessage();

// Stored PhotoPath -> file to show: empty -> empty; relative -> inside the photos folder; an absolute path
// that exists -> itself; one that does not -> the photos folder's file of that name when it exists, else
// the stored path unchanged.
QString ResolvePhotoPath(const QString& stored, const QString& photosFolder);
// "product_<id><extension as written>", ".jpg" when the chosen file has no extension.
QString ProductPhotoFileName(qint64 productId, const QString& chosenFile);
// True when path names a file directly inside folder (not in a subfolder, not elsewhere).
bool LiesDirectlyIn(const QString& path, const QString& folder);

// Copies the chosen file into the photos folder as the current product's photo, stores the bare name in
// its PhotoPath and deletes an earlier photo file of the product in the photos folder. The current row of
// qryProducts is posted first. Throws AppError with the message for the user.
void StoreProductPhoto(TDataModule1& dm, const QString& chosenFile);
// Clears the current product's PhotoPath and deletes its file when it lies in the photos folder.
void RemoveProductPhoto(TDataModule1& dm);

struct TProductHistory {
    int Batches = 0;
    int Sales = 0;
    int WriteOffs = 0;
    bool any() const { return Batches > 0 || Sales > 0 || WriteOffs > 0; }
};
TProductHistory ProductHistory(db::Connection& conn, qint64 productId);
// The refusal shown when a product with history is to be deleted.
QString ProductHasHistoryMessage(const QString& name, const TProductHistory& h);
QString ConfirmProductDeleteMessage(const QString& name);

// Deletes a product without history together with its recipe in one transaction, logs it, and removes its
// photo file from the photos folder (a failure to remove the file is ignored). The data module's product
// and recipe datasets are closed meanwhile and reopened as they were. Throws AppError with
// "Не удалось удалить изделие: …" when the database refuses; nothing is deleted then.
void DeleteProductWithRecipe(TDataModule1& dm, qint64 productId, const QString& name);

// Why the base unit of a saved ingredient may not change (stock, movements or recipe lines refer to
// quantities in the old unit); empty when it may.
QString IngredientUnitChangeRefusal(db::Connection& conn, qint64 ingredientId);

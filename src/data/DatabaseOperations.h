#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// Moving, exporting, importing and emptying the working database. The operations themselves are members
// of the data module (TDataModule1::ChangeDatabaseFolder and its neighbours, defined in
// DatabaseOperations.cpp); what they share is here.

// Bytes copied so far and in all; called before the first file and after every file copied.
using TCopyProgress = std::function<void(qint64 done, qint64 total)>;

// What an import or a reset leaves for the user to know.
struct TDatabaseOperationResult {
    // The package (crumbel.db and Photos) kept of the database as it was before the operation.
    QString SafetyCopyFolder;
    // A step after the point of no return that did not work (the photos of a reset); empty when none.
    QString Warning;
};

// Safety copies live in the database folder as "CrumbelSafety_" + yyyymmdd_hhnnss (+ "_n" when two fall
// in one second); each is a package that "Импорт базы" takes back. Only the newest kSafetyCopiesKept stay.
constexpr int kSafetyCopiesKept = 3;
QString SafetyCopyPrefix();
// The safety copies of a database folder, oldest first.
QStringList SafetyCopyFolders(const QString& databaseFolder);

// Total size of the files in a folder tree (0 when it does not exist).
qint64 FolderTreeSize(const QString& folder);

// The messages of the operations, for the window and the tests.
namespace DbOpText {
QString ExportFolderEmpty(); // "Укажите папку для экспорта."
QString ExportIntoWorkingFolder(); // "Нельзя экспортировать базу в текущую рабочую папку."
QString ExportIntoPhotos();
QString ImportFolderEmpty();   // "Укажите папку для импорта."
QString ImportNoDatabase();    // "В выбранной папке не найден файл crumbel.db."
QString ImportWorkingFolder(); // "Вы выбрали текущую рабочую папку базы."
QString ImportNotADatabase();
QString ResetTransactionOpen();
} // namespace DbOpText

// The tables a reset empties, in the order it empties them; Users, Roles, RolePermissions, AuthSettings
// and ErrorLog are kept.
const QStringList& ResetTables();

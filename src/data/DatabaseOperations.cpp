#include "data/DatabaseOperations.h"

#include "common/AppError.h"
#include "common/Clock.h"
#include "config/uAppConfig.h"
#include "data/Fifo.h"
#include "data/Sqlite.h"
#include "data/uDM.h"
#include "platform/Paths.h"

#include <QRegularExpression>
#include <algorithm>
#include <exception>
#include <sqlite3.h>
#include <vector>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kDbName = QStringLiteral("crumbel.db");
const QString kPhotosName = QStringLiteral("Photos");
const QString kImporting = QStringLiteral(".importing");
// Files SQLite may keep beside a database; they belong to it wherever it goes.
const QStringList kSideSuffixes{QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};

QString technical(const QString& reason) {
    return kCrLf + QStringLiteral("Техническая причина: ") + reason;
}

// Bytes of a whole operation, reported to the caller's progress display.
class CopyCounter {
public:
    CopyCounter(const TCopyProgress& progress, qint64 total) : m_progress(progress), m_total(total) {
        report();
    }
    void add(qint64 bytes) {
        m_done += bytes;
        report();
    }

private:
    void report() const {
        if (m_progress)
            m_progress(std::min(m_done, m_total), m_total);
    }
    const TCopyProgress& m_progress;
    qint64 m_total;
    qint64 m_done = 0;
};

void copyFileOrThrow(const QString& from, const QString& to, CopyCounter* counter) {
    QString error;
    if (!platform::copyFile(from, to, true, &error))
        throw AppError(error);
    if (counter)
        counter->add(platform::fileSize(from));
}

void createFolderOrThrow(const QString& folder) {
    QString error;
    if (!platform::createFolder(folder, &error))
        throw AppError(error);
}

// The source's entries are listed before the target is created, and a sub-folder that leads into the
// target of the whole copy is skipped, so a target inside the source never copies itself.
void copyTree(const QString& source, const QString& target, const QString& rootTarget, CopyCounter* counter) {
    if (!platform::folderExists(source))
        return;
    const QStringList files = platform::fileNames(source);
    const QStringList folders = platform::folderNames(source);
    createFolderOrThrow(target);
    for (const QString& name : files)
        copyFileOrThrow(platform::joinPath(source, name), platform::joinPath(target, name), counter);
    for (const QString& name : folders) {
        const QString sub = platform::joinPath(source, name);
        if (platform::locationInside(sub, rootTarget))
            continue;
        copyTree(sub, platform::joinPath(target, name), rootTarget, counter);
    }
}

QString expandedFolder(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QString() : platform::expandPath(trimmed);
}

void removeDatabaseFiles(const QString& file) {
    platform::removeFile(file);
    for (const QString& suffix : kSideSuffixes)
        platform::removeFile(file + suffix);
}

// A new, empty safety-copy folder in the database folder.
QString newSafetyCopyFolder(const QString& databaseFolder) {
    const QString stamp = Clock::now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString folder = platform::joinPath(databaseFolder, SafetyCopyPrefix() + stamp);
    for (int n = 2; platform::pathExists(folder); ++n)
        folder = platform::joinPath(databaseFolder,
                                    SafetyCopyPrefix() + stamp + QLatin1Char('_') + QString::number(n));
    createFolderOrThrow(folder);
    return folder;
}

// Only the newest copies stay; a copy the user is importing from right now is never removed. A copy that
// cannot be removed is left for the next time.
void pruneSafetyCopies(const QString& databaseFolder, const QString& keep) {
    QStringList copies = SafetyCopyFolders(databaseFolder);
    const int excess = int(copies.size()) - kSafetyCopiesKept;
    for (int i = 0; i < excess; ++i)
        if (keep.isEmpty() || !platform::locationInside(keep, copies[i]))
            platform::removeFolderTree(copies[i]);
}

// A consistent copy of the open database through SQLite's online backup, while the connection stays open.
void backupDatabase(db::Connection& source, const QString& targetFile, const TCopyProgress& progress) {
    db::Connection target;
    target.open(HostPath(targetFile));
    sqlite3_backup* backup = sqlite3_backup_init(target.handle(), "main", source.handle(), "main");
    if (!backup)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(target.handle())));
    const qint64 pageSize = source.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
    int rc = SQLITE_OK;
    do {
        rc = sqlite3_backup_step(backup, 4096);
        if (progress) {
            const qint64 pages = sqlite3_backup_pagecount(backup);
            progress((pages - sqlite3_backup_remaining(backup)) * pageSize, pages * pageSize);
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw DbError(QString::fromUtf8(sqlite3_errstr(rc)));
}

// The file about to be imported must be a SQLite database that passes the quick check and holds the
// program's tables; otherwise the working database must not be touched.
// With headerOnly only the file's first bytes are read (the source, which is never opened for writing).
void checkImportedFile(const QString& file, bool headerOnly = false) {
    QString reason;
    if (!IsSqliteFile(file)) {
        reason = QStringLiteral("файл не является базой данных SQLite.");
    } else if (!headerOnly) {
        try {
            db::Connection c;
            c.open(HostPath(file));
            QStringList problems;
            {
                db::Statement st(c, QStringLiteral("PRAGMA quick_check"));
                while (st.next() && problems.size() < 5)
                    problems << st.getText(0);
            }
            if (problems != QStringList{QStringLiteral("ok")})
                reason = QStringLiteral("проверка целостности: ") + problems.join(QStringLiteral("; "));
            else if (c.scalar(QStringLiteral("select count(*) from sqlite_master where type = 'table' and "
                                             "name in ('Ingredients', 'Products')"))
                         .toLongLong() == 0)
                reason = QStringLiteral("в файле нет таблиц программы.");
        } catch (const AppError& e) {
            reason = e.message();
        }
    }
    if (!reason.isEmpty())
        throw AppError(DbOpText::ImportNotADatabase() + technical(reason));
}

// Renames done so far, undone in reverse order when a later step fails.
class MoveLog {
public:
    void move(const QString& from, const QString& to) {
        if (!platform::renamePath(from, to))
            throw AppError(QStringLiteral("Не удалось переименовать \"%1\" в \"%2\".").arg(from, to));
        m_done.push_back({from, to});
    }
    // Moves a database file and whatever SQLite keeps beside it.
    void moveDatabase(const QString& from, const QString& to) {
        move(from, to);
        for (const QString& suffix : kSideSuffixes)
            if (platform::fileExists(from + suffix))
                move(from + suffix, to + suffix);
    }
    // True when everything went back.
    bool undo() noexcept {
        bool ok = true;
        for (auto it = m_done.rbegin(); it != m_done.rend(); ++it)
            ok = platform::renamePath(it->second, it->first) && ok;
        m_done.clear();
        return ok;
    }

private:
    std::vector<std::pair<QString, QString>> m_done;
};

QString exceptionText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return exceptionMessage(e);
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка.");
    }
}

} // namespace

QString SafetyCopyPrefix() {
    return QStringLiteral("CrumbelSafety_");
}

QStringList SafetyCopyFolders(const QString& databaseFolder) {
    static const QRegularExpression pattern(QStringLiteral("^CrumbelSafety_(\\d{8}_\\d{6})(?:_(\\d+))?$"));
    struct Copy {
        QString stamp;
        int n;
        QString name;
    };
    std::vector<Copy> copies;
    for (const QString& name : platform::folderNames(databaseFolder)) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (m.hasMatch())
            copies.push_back({m.captured(1), m.captured(2).isEmpty() ? 1 : m.captured(2).toInt(), name});
    }
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.n < b.n;
    });
    QStringList out;
    for (const Copy& c : copies)
        out << platform::joinPath(databaseFolder, c.name);
    return out;
}

qint64 FolderTreeSize(const QString& folder) {
    qint64 total = 0;
    for (const QString& name : platform::fileNames(folder))
        total += platform::fileSize(platform::joinPath(folder, name));
    for (const QString& name : platform::folderNames(folder))
        total += FolderTreeSize(platform::joinPath(folder, name));
    return total;
}

namespace DbOpText {
QString ExportFolderEmpty() {
    return QStringLiteral("Укажите папку для экспорта.");
}
QString ExportIntoWorkingFolder() {
    return QStringLiteral("Нельзя экспортировать базу в текущую рабочую папку.");
}
QString ExportIntoPhotos() {
    return QStringLiteral(
        "Нельзя экспортировать базу в папку фотографий текущей базы или в папку внутри неё.");
}
QString ImportFolderEmpty() {
    return QStringLiteral("Укажите папку для импорта.");
}
QString ImportNoDatabase() {
    return QStringLiteral("В выбранной папке не найден файл crumbel.db.");
}
QString ImportWorkingFolder() {
    return QStringLiteral("Вы выбрали текущую рабочую папку базы.");
}
QString ImportNotADatabase() {
    return QStringLiteral("Файл crumbel.db в выбранной папке повреждён или не является базой данных "
                          "программы. Импорт отменён, текущая база не изменена.");
}
QString ResetTransactionOpen() {
    return QStringLiteral("Базу нельзя удалить, пока не завершена запись документа. Повторите позже.");
}
} // namespace DbOpText

const QStringList& ResetTables() {
    static const QStringList tables{QStringLiteral("SalesCostFIFO"),     QStringLiteral("SaleReturns"),
                                    QStringLiteral("ReturnDocItems"),    QStringLiteral("Sales"),
                                    QStringLiteral("SaleDocItems"),      QStringLiteral("SaleDocs"),
                                    QStringLiteral("ReturnDocs"),        QStringLiteral("CustomerPayments"),
                                    QStringLiteral("PaymentDocs"),       QStringLiteral("Salaries"),
                                    QStringLiteral("SalaryDocs"),        QStringLiteral("WriteOffs"),
                                    QStringLiteral("ProductWriteOffs"),  QStringLiteral("WriteOffDocs"),
                                    QStringLiteral("ProductionBatches"), QStringLiteral("ProductionDocItems"),
                                    QStringLiteral("ProductionDocs"),    QStringLiteral("Purchases"),
                                    QStringLiteral("PurchaseDocItems"),  QStringLiteral("PurchaseDocs"),
                                    QStringLiteral("RecipeItems"),       QStringLiteral("Products"),
                                    QStringLiteral("Ingredients"),       QStringLiteral("Employees"),
                                    QStringLiteral("Customers"),         QStringLiteral("ActionLog"),
                                    QStringLiteral("AdminBalance"),      QStringLiteral("BackupReminder")};
    return tables;
}

void TDataModule1::CopyFolderTree(const QString& source, const QString& target,
                                  const TCopyProgress& progress) {
    if (!platform::folderExists(source))
        return;
    CopyCounter counter(progress, progress ? FolderTreeSize(source) : 0);
    copyTree(source, target, target, &counter);
}

// Reopens a folder after a failed operation and raises the operation's error again; when the reopening
// fails too, the user learns both.
void TDataModule1::ReopenAndRethrow(const QString& folder, const std::exception_ptr& error) {
    try {
        OpenDatabase(folder);
    } catch (const std::exception& again) {
        throw AppError(exceptionText(error) + kCrLf + kCrLf +
                       QStringLiteral("Базу данных не удалось открыть снова: ") + exceptionMessage(again));
    }
    std::rethrow_exception(error);
}

void TDataModule1::ChangeDatabaseFolder(const QString& folder) {
    const QString previous = FCurrentDbFolder;
    try {
        OpenDatabase(folder);
        SaveDatabaseFolderSetting(FCurrentDbFolder);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (previous.isEmpty())
            throw;
        // A check that failed before the old connection was touched leaves it serving the old database:
        // only the folder name goes back. Otherwise the previous database is opened again.
        const bool oldStillOpen = FDConnection1.isOpen() &&
                                  FDConnection1.path() == HostPath(DatabaseFileOf(previous)) &&
                                  qryIngredients.isOpen();
        if (oldStillOpen) {
            FCurrentDbFolder = previous;
            throw;
        }
        ReopenAndRethrow(previous, error);
    }
}

void TDataModule1::ExportDatabasePackage(const QString& targetText, const TCopyProgress& progress) {
    const QString target = expandedFolder(targetText);
    if (target.isEmpty())
        throw AppError(DbOpText::ExportFolderEmpty());
    const QString workingFolder = FCurrentDbFolder;
    const QString workingDb = GetDatabasePath();
    const QString workingPhotos = GetPhotosFolder();
    const QString targetDb = platform::joinPath(target, kDbName);
    if (platform::sameLocation(target, workingFolder) || platform::sameLocation(targetDb, workingDb))
        throw AppError(DbOpText::ExportIntoWorkingFolder());
    if (platform::locationInside(target, workingPhotos))
        throw AppError(DbOpText::ExportIntoPhotos());

    const bool targetExisted = platform::pathExists(target);
    CloseCatalogDatasets();
    FDConnection1.close();
    try {
        CopyCounter counter(progress,
                            progress ? platform::fileSize(workingDb) + FolderTreeSize(workingPhotos) : 0);
        createFolderOrThrow(target);
        copyFileOrThrow(workingDb, targetDb, &counter);
        const QString targetPhotos = platform::joinPath(target, kPhotosName);
        copyTree(workingPhotos, targetPhotos, target, &counter);
        createFolderOrThrow(targetPhotos); // a package always has its photo folder
    } catch (...) {
        // Half a backup must not pass for a whole one.
        if (!targetExisted)
            platform::removeFolderTree(target);
        ReopenAndRethrow(workingFolder, std::current_exception());
    }
    OpenDatabase(workingFolder);
}

TDatabaseOperationResult TDataModule1::ImportDatabasePackage(const QString& sourceText,
                                                             const TCopyProgress& progress) {
    const QString source = expandedFolder(sourceText);
    if (source.isEmpty())
        throw AppError(DbOpText::ImportFolderEmpty());
    const QString sourceDb = platform::joinPath(source, kDbName);
    if (!platform::fileExists(sourceDb))
        throw AppError(DbOpText::ImportNoDatabase());
    const QString workingFolder = FCurrentDbFolder;
    const QString workingDb = GetDatabasePath();
    const QString workingPhotos = GetPhotosFolder();
    if (platform::sameLocation(source, workingFolder) || platform::sameLocation(sourceDb, workingDb))
        throw AppError(DbOpText::ImportWorkingFolder());

    // Everything is first copied beside the working files under temporary names and checked there; the
    // working files are swapped only once the copy is complete.
    const QString newDb = workingDb + kImporting;
    const QString newPhotos = workingPhotos + kImporting;
    const auto removeTemporaries = [&] {
        removeDatabaseFiles(newDb);
        platform::removeFolderTree(newPhotos);
    };
    removeTemporaries(); // left by an import that was cut off
    try {
        const QString sourcePhotos = platform::joinPath(source, kPhotosName);
        CopyCounter counter(progress,
                            progress ? platform::fileSize(sourceDb) + FolderTreeSize(sourcePhotos) : 0);
        checkImportedFile(sourceDb, /*headerOnly=*/true); // refuses before anything is copied
        copyFileOrThrow(sourceDb, newDb, &counter);
        // An unfinished transaction of the source lives in its journal; the check below completes it.
        for (const QString& suffix : kSideSuffixes.mid(0, 2))
            if (platform::fileExists(sourceDb + suffix))
                copyFileOrThrow(sourceDb + suffix, newDb + suffix, nullptr);
        checkImportedFile(newDb);
        copyTree(sourcePhotos, newPhotos, newPhotos, &counter);
        createFolderOrThrow(newPhotos);
    } catch (...) {
        removeTemporaries();
        throw;
    }

    TDatabaseOperationResult result;
    MoveLog moves;
    QString safety;
    CloseCatalogDatasets();
    FDConnection1.close();
    try {
        // The working database and photos become the safety copy by a rename: nothing is copied twice.
        safety = newSafetyCopyFolder(workingFolder);
        if (platform::fileExists(workingDb))
            moves.moveDatabase(workingDb, platform::joinPath(safety, kDbName));
        if (platform::pathExists(workingPhotos))
            moves.move(workingPhotos, platform::joinPath(safety, kPhotosName));
        moves.move(newDb, workingDb);
        moves.move(newPhotos, workingPhotos);

        // Opening upgrades an older file and makes its speed structures; the open lists are then checked
        // against the rows themselves, and refilled when they disagree.
        OpenDatabase(workingFolder);
        if (!CheckFifoOpenLists(FDConnection1).isEmpty()) {
            db::Transaction tr(FDConnection1);
            RebuildFifoOpenLists(FDConnection1);
            tr.commit();
            const QStringList faults = CheckFifoOpenLists(FDConnection1);
            if (!faults.isEmpty())
                throw AppError(
                    QStringLiteral("Служебные списки FIFO выбранной базы не удалось восстановить:") + kCrLf +
                    faults.join(kCrLf));
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        CloseCatalogDatasets();
        FDConnection1.close();
        const bool restored = moves.undo();
        removeTemporaries();
        if (!safety.isEmpty() && restored)
            platform::removeFolderTree(safety);
        QString text = QStringLiteral("Импорт не выполнен: ") + exceptionText(error);
        if (!restored)
            text += kCrLf + kCrLf + QStringLiteral("Прежние файлы базы остались в папке: ") + safety;
        ReopenAndRethrow(workingFolder, std::make_exception_ptr(AppError(text)));
    }
    pruneSafetyCopies(workingFolder, source);
    result.SafetyCopyFolder = safety;
    return result;
}

TDatabaseOperationResult TDataModule1::ResetCurrentDatabase(const TCopyProgress& progress) {
    CloseCatalogDatasets();
    if (!FDConnection1.isOpen()) {
        OpenDatabase(FCurrentDbFolder);
        CloseCatalogDatasets();
    }
    const auto reopenDatasets = [this] {
        ConfigureCatalogDatasets();
        OpenCatalogDatasets();
    };

    TDatabaseOperationResult result;
    QString safety;
    try {
        // "PRAGMA foreign_keys" does nothing inside a transaction: one left open would make the deletes
        // below run under the foreign keys, in someone else's transaction.
        if (FDConnection1.inTransaction())
            throw AppError(DbOpText::ResetTransactionOpen());
        safety = newSafetyCopyFolder(FCurrentDbFolder);
        backupDatabase(FDConnection1, platform::joinPath(safety, kDbName), progress);
        FDConnection1.exec(QStringLiteral("PRAGMA foreign_keys = OFF;"));
        try {
            EmptyBusinessTables();
        } catch (...) {
            try {
                FDConnection1.exec(QStringLiteral("PRAGMA foreign_keys = ON;"));
            } catch (...) {
            }
            throw;
        }
        FDConnection1.exec(QStringLiteral("PRAGMA foreign_keys = ON;"));
    } catch (...) {
        if (!safety.isEmpty())
            platform::removeFolderTree(safety);
        try {
            reopenDatasets();
        } catch (...) {
        }
        throw;
    }
    result.SafetyCopyFolder = safety;

    // From here on the tables are empty for good: what fails now is a warning, not a failed reset.
    QStringList warnings;
    const QString photos = GetPhotosFolder();
    if (platform::pathExists(photos)) {
        const QString kept = platform::joinPath(safety, kPhotosName);
        if (!platform::renamePath(photos, kept)) {
            // A photo held open elsewhere: copy what is there, then delete what can be deleted.
            QString reason;
            try {
                CopyFolderTree(photos, kept, progress);
            } catch (const std::exception& e) {
                reason = exceptionMessage(e);
            }
            if (!reason.isEmpty())
                warnings << QStringLiteral("Фотографии продукции не удалены: их копию сделать не удалось.") +
                                technical(reason);
            else if (!platform::removeFolderTree(photos, &reason))
                warnings << QStringLiteral("Фотографии продукции удалены не полностью.") + technical(reason);
        }
    }
    QString reason;
    if (!platform::createFolder(photos, &reason))
        warnings << QStringLiteral("Папку фото не удалось создать заново.") + technical(reason);
    pruneSafetyCopies(FCurrentDbFolder, QString());
    try {
        reopenDatasets();
    } catch (const std::exception& e) {
        warnings << QStringLiteral("Списки справочников не удалось открыть заново.") +
                        technical(exceptionMessage(e));
    }
    result.Warning = warnings.join(kCrLf + kCrLf);
    return result;
}

void TDataModule1::EmptyBusinessTables() {
    db::Transaction tr(FDConnection1);
    CreateSchema();
    // Every row deleted from the movement tables would fire the triggers of the FIFO open lists. Without
    // the triggers each DELETE below is SQLite's truncation of the whole table; the lists are emptied with
    // the tables, and the triggers are made again before the commit.
    QStringList triggers;
    {
        db::Statement st(FDConnection1,
                         QStringLiteral("select name from sqlite_master where type = 'trigger' "
                                        "and name like 'trg\\_FifoOpen\\_%' escape '\\'"));
        while (st.next())
            triggers << st.getText(0);
    }
    for (const QString& name : std::as_const(triggers))
        FDConnection1.exec(QStringLiteral("drop trigger if exists \"%1\"").arg(name));
    for (const char* list : {"FifoOpenBatches", "FifoOpenSales"})
        if (FDConnection1
                .scalar(
                    QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = '%1'")
                        .arg(QLatin1String(list)))
                .toLongLong() > 0)
            FDConnection1.exec(QStringLiteral("DELETE FROM ") + QLatin1String(list));

    QStringList quoted;
    for (const QString& table : ResetTables()) {
        FDConnection1.exec(QStringLiteral("DELETE FROM ") + table);
        quoted << QLatin1Char('\'') + table + QLatin1Char('\'');
    }
    // Numbering of new rows starts again from 1.
    FDConnection1.exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE name IN (") +
                       quoted.join(QLatin1Char(',')) + QLatin1Char(')'));
    FDConnection1.exec(QStringLiteral("INSERT INTO AdminBalance(ID,Balance) VALUES(1,0);"));
    FDConnection1.exec(QStringLiteral("INSERT INTO BackupReminder(ID,LastReminder) VALUES(1,DATE('now'));"));
    EnsureFifoOpenLists(FDConnection1);
    tr.commit();
}

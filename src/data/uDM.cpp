#include "data/uDM.h"
#include "data/Fifo.h"

#include "access/uActionLog.h"
#include "common/Clock.h"
#include "config/uAppConfig.h"
#include "data/Schema.h"
#include "data/uErrorLog.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>

// Created with the other access tables at every opening.
void EnsureAuthSchema(db::Connection& conn);

namespace {
TDataModule1* g_module = nullptr;

const QString kCrLf = QStringLiteral("\r\n");

QString photoFolderMessage(const QString& folder, const QString& reason) {
    return QStringLiteral("Нет доступа к папке фото базы данных:") + kCrLf + folder + kCrLf + kCrLf +
           QStringLiteral("Выберите другую папку для хранения базы данных.") + kCrLf +
           QStringLiteral("Техническая причина: ") + reason;
}
} // namespace

TDataModule1* DataModule1() {
    return g_module;
}

TDataModule1& RequireDataModule() {
    if (!g_module)
        throw AppError(QStringLiteral("База данных не открыта."));
    return *g_module;
}

TDataModule1::TDataModule1() {
    if (!g_module)
        g_module = this;
}

TDataModule1::~TDataModule1() {
    CloseCatalogDatasets();
    FAuditOldValues.clear();
    FAuditNewValues.clear();
    FProductCostCache.clear();
    ClearErrorLogConnection(&FDConnection1);
    if (g_module == this)
        g_module = nullptr;
}

void TDataModule1::DataModuleCreate() {
    FAuditOldValues.clear();
    FAuditNewValues.clear();
    SetErrorLogConnection(&FDConnection1);
    OpenDatabase(LoadDatabaseFolderSetting());
}

QString TDataModule1::GetDatabasePath() const {
    return DatabaseFileOf(FCurrentDbFolder);
}
QString TDataModule1::GetPhotosFolder() const {
    return PhotosFolderOf(FCurrentDbFolder);
}

bool TDataModule1::ColumnExists(const QString& table, const QString& column) {
    return Schema::columnExists(FDConnection1, table, column);
}

void TDataModule1::OpenDatabase(const QString& folder) {
    QString f = folder.trimmed();
    if (f.isEmpty())
        f = GetDefaultDatabaseFolder();
    FCurrentDbFolder = NormalizeDatabaseFolder(f);

    CheckDatabaseFolderAccess(FCurrentDbFolder);

    const QString photos = GetPhotosFolder();
    QString reason;
    if (!platform::createFolder(photos, &reason))
        throw AppError(photoFolderMessage(photos, reason));

    MigrateLegacyDatabase();
    RecoverDatabaseFromVirtualStore(FCurrentDbFolder);

    const QString path = DatabaseFileOf(FCurrentDbFolder);
    if (QFileInfo::exists(HostPath(path)) && !IsSqliteFile(path))
        QuarantineInvalidDatabase(path);

    CloseCatalogDatasets();
    FDConnection1.close();
    FDConnection1.open(HostPath(path));

    {
        db::Transaction tr(FDConnection1);
        CreateSchema();
        for (const Schema::ColumnMigration& m : Schema::columnMigrations())
            if (!ColumnExists(m.table, m.column))
                FDConnection1.exec(m.statement);
        CreateSpeedStructures();
        RepairDocumentNumbers();
        if (FDConnection1.scalar(QStringLiteral("SELECT COUNT(*) FROM AdminBalance")).toLongLong() == 0)
            FDConnection1.exec(QStringLiteral("INSERT INTO AdminBalance(ID,Balance) VALUES(1,0);"));
        if (FDConnection1.scalar(QStringLiteral("SELECT COUNT(*) FROM BackupReminder")).toLongLong() == 0)
            FDConnection1.exec(
                QStringLiteral("INSERT INTO BackupReminder(ID,LastReminder) VALUES(1,DATE('now'));"));
        tr.commit();
    }

    ConfigureCatalogDatasets();
    OpenCatalogDatasets();
}

void TDataModule1::CreateSchema() {
    for (const Schema::SchemaItem& item : Schema::businessItems())
        FDConnection1.exec(item.table ? item.table->createStatement() : item.index->createStatement());
    FDConnection1.exec(QStringLiteral("update Customers set Balance = round(coalesce(Balance, 0), 2)"));
    FDConnection1.exec(
        QStringLiteral("update AdminBalance set Balance = round(coalesce(Balance, 0), 2) where ID = 1"));
    EnsureAuthSchema(FDConnection1);
    EnsureActionLogTable(&FDConnection1);
    EnsureErrorLogTable(&FDConnection1);
}

// Indexes and lists that only make reads faster. They name migrated columns, so they come after the
// migrations of an older file.
void TDataModule1::CreateSpeedStructures() {
    for (const Schema::IndexDef& index : Schema::extraIndexes())
        FDConnection1.exec(index.createStatement());
    EnsureFifoOpenLists(FDConnection1);
}

void TDataModule1::RepairDocumentNumbers() {
    // Older versions stored these prefixes as UTF-8 bytes read as Windows-1251.
    const struct {
        const char* table;
        const char16_t* bad;
        const char* good;
    } repairs[] = {
        {"SalaryDocs", u"\u0420\u2014\u0420\u045F-", "ЗП-"},
        {"PaymentDocs", u"\u0420\u045F\u0420\u203A-", "ПЛ-"},
    };
    for (const auto& r : repairs) {
        const QString bad = QString::fromUtf16(r.bad);
        // The LIKE alone reads every number of the table. The range beside it holds exactly the texts
        // that begin with the damaged prefix (DocNo compares as binary text, the prefix ends in "-" and
        // has no letter LIKE folds), so the unique index of DocNo finds them. A BLOB sorts after every
        // text, and an SQLite built to let LIKE match BLOBs reads their bytes as text: the second range
        // leaves such a value to the LIKE, as before.
        QString badEnd = bad;
        badEnd[badEnd.size() - 1] = QLatin1Char('.');
        db::Statement st(FDConnection1,
                         QStringLiteral("update %1 set DocNo = replace(DocNo, :bad, :good) where DocNo like "
                                        ":mask and (DocNo >= :bad and DocNo < :badend or DocNo >= x'')")
                             .arg(QString::fromLatin1(r.table)));
        st.bindText(":bad", bad);
        st.bindText(":good", QString::fromUtf8(r.good));
        st.bindText(":mask", bad + QLatin1Char('%'));
        st.bindText(":badend", badEnd);
        st.exec();
    }
}

void TDataModule1::MigrateLegacyDatabase() {
    if (!SamePath(FCurrentDbFolder, GetDefaultDatabaseFolder()))
        return;
    if (QFileInfo::exists(HostPath(DatabaseFileOf(FCurrentDbFolder))))
        return;
    const QString legacyFolder = GetLegacyDatabaseFolder();
    if (SamePath(legacyFolder, FCurrentDbFolder))
        return;

    const QString oldMain = JoinPath(legacyFolder, QStringLiteral("crumbel.db"));
    const QString oldCopy = VirtualStoreShadowOf(oldMain);
    const bool mainValid = IsSqliteFile(oldMain);
    const bool copyValid = !oldCopy.isEmpty() && IsSqliteFile(oldCopy);

    if (mainValid && copyValid)
        throw AppError(
            QStringLiteral("Обнаружены две старые базы данных: основная и VirtualStore-копия.") + kCrLf +
            kCrLf + QStringLiteral("Программа не может безопасно выбрать одну из них автоматически.") +
            kCrLf + QStringLiteral("Нужно вручную выбрать правильную базу и перенести ее в папку:") + kCrLf +
            FCurrentDbFolder + kCrLf + kCrLf + QStringLiteral("Основная база:") + kCrLf + oldMain + kCrLf +
            kCrLf + QStringLiteral("VirtualStore-база:") + kCrLf + oldCopy);
    if (!mainValid && !copyValid)
        return;

    // A failed copy must stop the opening: an empty database created in its place would hide the old data
    // for good, since the copy is only tried while the default folder has no database.
    QString reason;
    if (!platform::createFolder(FCurrentDbFolder, &reason) ||
        !platform::copyFile(mainValid ? oldMain : oldCopy, DatabaseFileOf(FCurrentDbFolder), false, &reason))
        throw AppError(QStringLiteral("Не удалось перенести старую базу данных в папку:") + kCrLf +
                       FCurrentDbFolder + kCrLf + kCrLf + QStringLiteral("Техническая причина: ") + reason);
}

void TDataModule1::QuarantineInvalidDatabase(const QString& path) {
    const QString host = HostPath(path);
    if (!QFileInfo::exists(host))
        return;
    const QString stampFormat = QStringLiteral("yyyyMMdd_HHmmss");
    QString target = host + QStringLiteral(".invalid_") + Clock::now().toString(stampFormat);
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = host + QStringLiteral(".invalid_") + Clock::now().toString(stampFormat) + QLatin1Char('_') +
                 QString::number(n);
    QFile file(host);
    // A damaged file that cannot be moved aside is kept: opening stops with the move error.
    if (!file.rename(target))
        throw AppError(QStringLiteral("Файл базы данных повреждён и не может быть перемещён:") + kCrLf +
                       path + kCrLf + kCrLf + QStringLiteral("Техническая причина: ") + file.errorString());
}

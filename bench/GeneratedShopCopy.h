#pragma once
// A private copy of a generated shop (ShopGenerator.h), opened through the data module as the program opens
// it; benchmarks that write work on such a copy, never on the cached shop.
#include "data/Sqlite.h"
#include "data/uDM.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <unistd.h>

namespace bench {

struct ShopCopy {
    QTemporaryDir dir;
    std::unique_ptr<TDataModule1> dm;

    // Copies the shop; open = false leaves the opening to the caller (PUBLIC points at the copy).
    explicit ShopCopy(const QString& from, bool open = true) {
        QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString src = it.next();
            const QString dst = dir.path() + src.mid(from.size());
            QDir().mkpath(QFileInfo(dst).path());
            QFile::copy(src, dst);
            // On disk before anything is timed: a copy of a large shop left to the kernel's write-back
            // would be flushed while the saves wait for their own syncs.
            QFile written(dst);
            if (written.open(QIODevice::ReadWrite))
                ::fsync(written.handle());
        }
        qputenv("PUBLIC", dir.path().toUtf8());
        if (!open)
            return;
        dm = std::make_unique<TDataModule1>();
        dm->DataModuleCreate();
        if (const QByteArray cache = qgetenv("BENCH_CACHE_KB"); !cache.isEmpty())
            dm->FDConnection1.exec(QStringLiteral("PRAGMA cache_size = -") + QString::fromLatin1(cache));
    }
    db::Connection& conn() { return dm->FDConnection1; }
};

} // namespace bench

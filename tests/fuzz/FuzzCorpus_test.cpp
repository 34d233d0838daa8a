// Every input kept in tests/fuzz/corpus/<target> (among them each input with which fuzzing once found a
// fault) goes through its fuzz target's rules again (FuzzTargets.h).
#include "FuzzTargets.h"
#include "common/AppError.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(FuzzCorpus, KeptInputsKeepTheRulesOfTheirReaders) {
    for (const FuzzTarget& target : FuzzTargets()) {
        const QDir folder(QStringLiteral(CRUMBEL_FUZZ_CORPUS "/") + QLatin1String(target.Name));
        for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
            SCOPED_TRACE((QLatin1String(target.Name) + QLatin1Char('/') + name).toStdString());
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray input = file.readAll();
            try {
                target.Run(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
            } catch (const std::exception& e) {
                ADD_FAILURE() << exceptionMessage(e).toStdString();
            }
        }
    }
}

} // namespace

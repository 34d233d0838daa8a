// Posts the seeded series of the randomized ledger test (tests/documents/LedgerSeries.h) into the database
// in a folder, as the program does it (the data module's opening, its durability settings, the document
// code), until it is killed:
//   crash_driver <folder> <seed> [steps]
// After the catalog and after every step it writes the number of the last step done (the catalog is step 0)
// into <folder>/progress and waits until the disk has it, so that the crash test (tests/documents/
// Crash_test.cpp) knows where to replay the model to: the file holds that step or the one after it.
// A step that breaks a rule of the series, or an error, ends it with a message on stderr and exit code 2.
#include "LedgerSeries.h"
#include "access/uAuth.h"
#include "common/AppError.h"
#include "common/Format.h"
#include "data/uDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

class Progress {
public:
    explicit Progress(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) {}
    ~Progress() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    // One fixed-width record at the start of the file, on the disk before the next step begins.
    void record(qint64 step) {
        char text[32];
        const int n = std::snprintf(text, sizeof text, "%019lld\n", static_cast<long long>(step));
        if (::pwrite(m_fd, text, size_t(n), 0) != n || ::fdatasync(m_fd) != 0) {
            std::fprintf(stderr, "progress record failed\n");
            std::exit(3);
        }
    }

private:
    int m_fd;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: crash_driver <folder> <seed> [steps]\n");
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const quint64 seed = QByteArray(argv[2]).toULongLong();
    const qint64 steps = argc > 3 ? QByteArray(argv[3]).toLongLong() : std::numeric_limits<qint64>::max();
    Fmt::setDecimalSeparator(QLatin1Char(','));
    SetCurrentUser(TAuthUser{1, "admin", "Хозяйка", "admin", "Администратор", false}, {"*"});
    QDir().mkpath(folder);
    Progress progress(QDir(folder).filePath(QStringLiteral("progress")));
    if (!progress.ok()) {
        std::fprintf(stderr, "cannot write the progress file\n");
        return 1;
    }
    qint64 step = 0;
    try {
        TDataModule1 dm;
        dm.OpenDatabase(folder);
        ledger::Series series(dm);
        series.SetUpCatalog();
        progress.record(0);
        series.Seed(seed);
        for (step = 1; step <= steps; ++step) {
            series.Step(step);
            if (!series.Faults.isEmpty()) {
                std::fprintf(stderr, "step %lld (%s): %s\n", static_cast<long long>(step),
                             series.CurrentStep(),
                             series.Faults.join(QStringLiteral("; ")).toUtf8().constData());
                return 2;
            }
            progress.record(step);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "step %lld: %s\n", static_cast<long long>(step),
                     exceptionMessage(e).toUtf8().constData());
        return 2;
    }
    return 0;
}

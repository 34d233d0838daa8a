// Builds the demo shop into a folder of its own (or finds it there) and prints the folder:
//   make_demo_shop FOLDER [--rebuild]
// The folder is then the program's PUBLIC; a folder holding the user's own data is refused.
#include "DemoShop.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool rebuild = args.removeAll(QStringLiteral("--rebuild")) > 0;
    if (args.size() != 1) {
        fprintf(stderr, "usage: make_demo_shop FOLDER [--rebuild]\n");
        return 2;
    }
    const QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(args[0]));
    const QString refusal = bench::DemoFolderRefusal(folder);
    if (!refusal.isEmpty()) {
        fprintf(stderr, "%s\n", qPrintable(refusal));
        return 3;
    }
    try {
        if (rebuild || !bench::DemoShopReady(folder)) {
            fprintf(stderr, "Создаётся демо-магазин в %s ...\n", qPrintable(folder));
            QElapsedTimer timer;
            timer.start();
            bench::MakeDemoShop(folder, QDate::currentDate());
            fprintf(stderr, "Демо-магазин готов за %.0f с.\n", timer.elapsed() / 1000.0);
        }
        printf("%s\n", qPrintable(folder));
    } catch (const std::exception& e) {
        fprintf(stderr, "make_demo_shop: %s\n", e.what());
        return 1;
    }
    return 0;
}

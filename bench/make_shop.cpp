// Builds a generated shop into the benchmark cache (or finds it there) and prints its folder:
//   make_shop standard 1     the standard shop of one year
//   make_shop busy 10        the busy shop of ten years (tens of minutes the first time)
#include "ShopGenerator.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || (args[1] != QLatin1String("standard") && args[1] != QLatin1String("busy"))) {
        fprintf(stderr, "usage: make_shop standard|busy YEARS\n");
        return 2;
    }
    const int years = args[2].toInt();
    if (years < 1) {
        fprintf(stderr, "make_shop: YEARS must be a whole number above 0\n");
        return 2;
    }
    try {
        const bench::GeneratedShopShape shape =
            args[1] == QLatin1String("busy") ? bench::BusyShopShape(years) : bench::StandardShopShape(years);
        printf("%s\n", qPrintable(bench::GeneratedShopFolder(shape)));
    } catch (const std::exception& e) {
        fprintf(stderr, "make_shop: %s\n", e.what());
        return 1;
    }
    return 0;
}

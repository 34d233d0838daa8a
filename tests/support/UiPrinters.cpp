/*
 * Prints a QColor without its alpha, which name() leaves out.
 */
#include "TestSupport.h"

#include <QColor>

void PrintTo(const QColor& c, std::ostream* os) {
    *os << c.name().toStdString();
}

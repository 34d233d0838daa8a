#include "common/Clock.h"

namespace {
QDateTime g_fixed;
}

namespace Clock {
QDateTime now() {
    return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime();
}
QDate today() {
    return now().date();
}
void setFixed(const QDateTime& dt) {
    g_fixed = dt;
}
} // namespace Clock

#pragma once
#include <QDate>
#include <QDateTime>

// The one source of "now" and "today"; tests fix it.
namespace Clock {
QDateTime now();
QDate today();
void setFixed(const QDateTime& dt); // an invalid value returns to the system clock
} // namespace Clock

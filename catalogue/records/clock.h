#pragma once
// "Now" and "today" for the whole program. Tests replace the source so that
// time statistics are computed on fixed dates.

#include <QDateTime>
#include <functional>

namespace Clock {
QDateTime now();
QDate today();
void setSource(std::function<QDateTime()> source);   // empty function: the system clock
}

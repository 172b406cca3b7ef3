/*
 * Serves the time from one replaceable source, created on first use; while it is empty, the system
 * clock answers.
 */
#include "records/clock.h"

namespace {
std::function<QDateTime()> &source()
{
    static std::function<QDateTime()> s;
    return s;
}
}

namespace Clock {
QDateTime now()
{
    return source() ? source()() : QDateTime::currentDateTime();
}
QDate today()
{
    return now().date();
}
void setSource(std::function<QDateTime()> s)
{
    source() = std::move(s);
}
}

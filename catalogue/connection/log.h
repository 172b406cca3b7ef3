#pragma once
// The program's log: one logging category, "vorna", written to the standard
// error. What a window tells the collector in its own words (the reason of
// a failure it shows as "Nepodařilo se ..."), what a save or a delete could
// not remove and each retry after another writer's conflict go here, so
// that the reason can be learnt afterwards. Nothing is written to a file.
// Information and warnings are on; debug detail is off unless switched on
// (QT_LOGGING_RULES="vorna.debug=true").

#include <QLoggingCategory>

#include <exception>

Q_DECLARE_LOGGING_CATEGORY(vzLog)

namespace Log {
// The reason of a failure that `action` (a window's action, in words)
// reported to the collector in its own words, or passed over.
void reason(const char *action, const std::exception &e);
}

/*
 * Turns a caught exception into one warning line, its wording chosen by the exception's runtime
 * type.
 */
#include "connection/log.h"
#include "connection/errors.h"

Q_LOGGING_CATEGORY(vzLog, "vorna", QtInfoMsg)

namespace Log {

void reason(const char *action, const std::exception &e)
{
    // A pointer cast yields null on a mismatch instead of throwing, so other exceptions fall
    // through to what().
    if (const auto *db = dynamic_cast<const DatabaseError *>(&e))
        qCWarning(vzLog, "%s: chyba databáze %d: %s", action, db->serverCode(), qUtf8Printable(db->serverMessage()));
    else if (const auto *app = dynamic_cast<const AppError *>(&e))
        qCWarning(vzLog, "%s: %s", action, qUtf8Printable(app->message()));
    else
        qCWarning(vzLog, "%s: %s", action, e.what());
}

}   // namespace Log

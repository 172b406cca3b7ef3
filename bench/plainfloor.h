#pragma once
// The physical floor of a listing: the statements that read the records of
// `zaznamy` it shows (all of them, or those a condition on their own columns
// chooses) and the seven lookup tables as they stand, no join, no sort.
// Whatever the program does, these bytes cross the socket once.

#include "listing/catalogueorder.h"
#include "listing/listing.h"

#include <QStringList>

namespace PlainFloor {
inline QStringList statements(const QString &condition = QString())
{
    QStringList s{condition.isEmpty() ? Listing::plainRecordStatement()
                                      : Listing::plainRecordStatement() + QStringLiteral(" WHERE ") + condition};
    for (const Listing::LookupTable &t : Listing::lookupTables())
        s << QStringLiteral("SELECT ID,%1 FROM %2").arg(QLatin1String(t.textColumn), QLatin1String(t.table));
    return s;
}
}

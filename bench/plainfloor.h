#pragma once
// The physical floor of the whole collection's listing: the statements that
// read `zaznamy` and the seven lookup tables as they stand, no join, no
// sort. Whatever the program does, these bytes cross the socket once.

#include "catalogue/catalogueorder.h"
#include "catalogue/listing.h"

#include <QStringList>

namespace PlainFloor {
inline QStringList statements()
{
    QStringList s{Listing::plainRecordStatement()};
    for (const Listing::LookupTable &t : Listing::lookupTables())
        s << QStringLiteral("SELECT ID,%1 FROM %2").arg(QLatin1String(t.textColumn), QLatin1String(t.table));
    return s;
}
}

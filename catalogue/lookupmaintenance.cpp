/*
 * Adds, renames and deletes entries of the lookup tables and checks whether a text fits into a
 * scan name. lookupRow turns a row number into table and column names, which are put into the
 * statement text because SQL cannot bind identifiers. Adding reads the ids in use, lets
 * chooseLookupId pick a free one and inserts under it.
 */
#include "catalogue/lookupmaintenance.h"

#include "catalogue/database.h"
#include "catalogue/errors.h"
#include "catalogue/lookuplists.h"
#include "catalogue/scanstore.h"

#include <QSet>
#include <QSqlQuery>

std::optional<int16_t> chooseLookupId(int loadedCount, const QList<int> &idsInUse)
{
    const QSet<int> used(idsInUse.begin(), idsInUse.end());
    const int wanted = qMax(1, loadedCount + 1);
    // The counter is an int, so stepping past 32767 ends the loop instead of overflowing. With
    // loadedCount 3 and ids 1, 2, 4 in use, 4 is taken and 5 is returned.
    for (int id = wanted; id <= INT16_MAX; ++id)
        if (!used.contains(id))
            return static_cast<int16_t>(id);
    // Reached when nothing from wanted upwards is free; looks for gaps below it.
    for (int id = 1; id < wanted && id <= INT16_MAX; ++id)
        if (!used.contains(id))
            return static_cast<int16_t>(id);
    return std::nullopt;
}

int16_t insertLookupValue(Database &db, int row, int loadedCount, const QString &text)
{
    const LookupRowInfo &info = lookupRow(row);
    QList<int> used;
    db.forEachRow(QStringLiteral("SELECT ID FROM %1").arg(QLatin1String(info.table)), {},
                  [&](const QSqlQuery &q) { used << q.value(0).toInt(); });
    // loadedCount just sets where the search starts; the ids read above decide what is free. A
    // full table throws before the INSERT.
    const auto id = chooseLookupId(loadedCount, used);
    if (!id)
        throw AppError(QStringLiteral("Seznam je plný."));
    db.exec(QStringLiteral("INSERT INTO %1 (ID, %2) VALUES (?, ?)").arg(QLatin1String(info.table), QLatin1String(info.column)),
            {int(*id), text});
    return *id;
}

void renameLookupValue(Database &db, int row, int16_t id, const QString &text)
{
    const LookupRowInfo &info = lookupRow(row);
    db.exec(QStringLiteral("UPDATE %1 SET %2=? WHERE id=?").arg(QLatin1String(info.table), QLatin1String(info.column)),
            {text, int(id)});
}

void deleteLookupValue(Database &db, int row, int16_t id)
{
    db.exec(QStringLiteral("DELETE FROM %1 WHERE id=?").arg(QLatin1String(lookupRow(row).table)), {int(id)});
}

ScanStore::NameCheck checkLookupText(int row, const QString &text)
{
    // The field of the scan name each row fills first (sizes, languages and
    // production are written twice; the first place names the field).
    static const int firstField[LastLookupRow + 1] = {0, 1, 3, 2, 4, 10, 6, 11};
    QStringList fields(ScanStore::kFieldCount);
    // Field numbers start at 1, hence the -1: row 2 has number 3 and fills index 2. The other
    // fields stay empty.
    fields[firstField[lookupRow(row).row] - 1] = text;
    return ScanStore::checkFields(fields);
}

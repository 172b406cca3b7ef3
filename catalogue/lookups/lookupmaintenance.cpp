#include "lookups/lookupmaintenance.h"

#include "connection/database.h"
#include "connection/errors.h"
#include "connection/reservation.h"
#include "records/lookuplists.h"
#include "pictures/scanstore.h"

#include <QSet>
#include <QSqlQuery>

std::optional<int16_t> chooseLookupId(int loadedCount, const QList<int> &idsInUse)
{
    const QSet<int> used(idsInUse.begin(), idsInUse.end());
    const int wanted = qMax(1, loadedCount + 1);
    for (int id = wanted; id <= INT16_MAX; ++id)
        if (!used.contains(id))
            return static_cast<int16_t>(id);
    for (int id = 1; id < wanted && id <= INT16_MAX; ++id)
        if (!used.contains(id))
            return static_cast<int16_t>(id);
    return std::nullopt;
}

const char *recordColumnOf(int row)
{
    switch (row) {
    case RowZnacky: return "znacka";
    case RowVelikosti: return "velikost";
    case RowVarianty: return "varianta";
    case RowJazyky: return "jazyk";
    case RowPotisky: return "potisk";
    case RowVyroba: return "vyroba";
    default: return "kod";
    }
}

LookupIdHook lookupIdChosenHookForTests;

namespace {
// One attempt: reads the ids in use (the table's and those records still
// point to), picks a free one and inserts under it. Another writer may take
// the same id between the two statements; the server then refuses the
// insert (DatabaseError of kind Conflict).
int16_t insertUnderFreeId(Database &db, const LookupRowInfo &info, int loadedCount, const QString &text)
{
    QList<int> used;
    const QLatin1String column(recordColumnOf(info.row));
    db.forEachRow(QStringLiteral("SELECT ID FROM %1 UNION SELECT DISTINCT %2 FROM zaznamy WHERE %2 IS NOT NULL")
                      .arg(QLatin1String(info.table), column),
                  {}, [&](const QSqlQuery &q) { used << q.value(0).toInt(); });
    const auto id = chooseLookupId(loadedCount, used);
    if (!id)
        throw AppError(QStringLiteral("Seznam je plný."));
    if (lookupIdChosenHookForTests)
        lookupIdChosenHookForTests(info.row, *id);
    db.exec(QStringLiteral("INSERT INTO %1 (ID, %2) VALUES (?, ?)").arg(QLatin1String(info.table), QLatin1String(info.column)),
            {int(*id), text});
    return *id;
}

// The id of an entry whose text is exactly `text`, if the table has one.
std::optional<int16_t> storedIdOf(Database &db, const LookupRowInfo &info, const QString &text)
{
    const QVariant id = db.scalar(QStringLiteral("SELECT ID FROM %1 WHERE BINARY %2 = BINARY ? ORDER BY ID LIMIT 1")
                                      .arg(QLatin1String(info.table), QLatin1String(info.column)),
                                  {text});
    if (!id.isValid() || id.isNull())
        return std::nullopt;
    return static_cast<int16_t>(id.toInt());
}
}   // namespace

int16_t insertLookupValue(Database &db, int row, int loadedCount, const QString &text)
{
    const LookupRowInfo &info = lookupRow(row);
    // The look for the text and the insert are one step (the reservation of
    // the text): two copies adding the same value at the same moment, on one
    // server or on two nodes of a cluster, store it once, and the second
    // gets the first one's id.
    const Reservation::Stored stored = Reservation::storeOnce(
        db, Reservation::keyOf(QLatin1String(info.table), text),
        [&](bool) {
            if (const std::optional<int16_t> id = storedIdOf(db, info, text))
                return Reservation::Stored{*id, false};
            return Reservation::Stored{insertUnderFreeId(db, info, loadedCount, text), true};
        },
        [&](qint64 id) { return storedIdOf(db, info, text) == std::optional<int16_t>(static_cast<int16_t>(id)); },
        kLookupInsertAttempts);
    return static_cast<int16_t>(stored.id);
}

void renameLookupValue(Database &db, int row, int16_t id, const QString &text)
{
    const LookupRowInfo &info = lookupRow(row);
    db.exec(QStringLiteral("UPDATE %1 SET %2=? WHERE id=?").arg(QLatin1String(info.table), QLatin1String(info.column)),
            {text, int(id)});
}

void deleteLookupValue(Database &db, int row, int16_t id)
{
    Reservation::inTransaction(db, [&] {
        Reservation::meetValueChange(db, Reservation::Value{row, id});
        db.exec(QStringLiteral("DELETE FROM %1 WHERE id=?").arg(QLatin1String(lookupRow(row).table)), {int(id)});
    });
}

ScanStore::NameCheck checkLookupText(int row, const QString &text)
{
    // The field of the scan name each row fills first (sizes, languages and
    // production are written twice; the first place names the field).
    static const int firstField[LastLookupRow + 1] = {0, 1, 3, 2, 4, 10, 6, 11};
    QStringList fields(ScanStore::kFieldCount);
    fields[firstField[lookupRow(row).row] - 1] = text;
    return ScanStore::checkFields(fields);
}

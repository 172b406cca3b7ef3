#pragma once
// Who names a scan, and the rule that keeps the pictures of different cans
// apart.
//
// The scan name is not one-to-one: "_" and "-" inside a text read like the
// separators around it, so brand "Zenit_Ultra" with variant "White" and
// brand "Zenit" with variant "Ultra_White" give one name, and so do batch
// "L1_2" with note "x" and batch "L1" with note "2_x". Texts may hold these
// characters (a can maker "Can-Pack", a note "dárek - 2019"), so they are
// not refused. Instead:
//
//  - A record is saved under a scan name only when every other stored record
//    with that name has the same 27 fields, the same data as far as the
//    picture is concerned (findNameClash). Such records share one pair of
//    picture files, which is how the pieces of a can kept for exchange
//    work. A record with other data under the same name refuses the save,
//    with a message that names the fields in which the two differ.
//  - The pictures of a name are removed or moved away only when no other
//    stored record has that name (scanNameUsedByOther), whatever its kind:
//    records stored before the rule above, or ids that share a text, are
//    found as well.
//
// Finding the records of a name does not read the catalogue. The name is
// read against the lookup lists: its first four fields are lookup texts
// (brand, variant, size, language) followed by the personal ID of at most
// five characters, so only the ids whose texts can stand at the start of the
// name, and the personal IDs that can follow them, are asked for (the
// columns of the "kind" index). Every way of splitting the name is tried,
// so the narrowing misses no record; the candidates' names are then derived
// with the codec and compared exactly.

#include "records/lookuplists.h"
#include "records/types.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

class Database;
class QSqlQuery;

// The scan name of a stored record with the texts of `lists`.
QString recordScanName(const TZaznam &record, const LookupLists &lists);

// Every stored record other than `excludeId` whose scan name (with the texts
// of `lists`) is `scanName`. Throws DatabaseError.
QList<TZaznam> recordsNamed(Database &db, const QString &scanName, qint64 excludeId, const LookupLists &lists);

// recordsNamed for many names at once (an import), no record excluded: the
// stored records of each name that has any, read with one statement per few
// hundred names. Throws DatabaseError.
QHash<QString, QList<TZaznam>> recordsNamedMany(Database &db, const QStringList &scanNames, const LookupLists &lists);

// True when a stored record other than `excludeId` has the same scan name as
// `record` (its name with the texts of `lists`). For a delete, pass the
// deleted record and its id; for an update, the record as it was stored
// before the update and its id. Throws DatabaseError.
bool scanNameUsedByOther(Database &db, const TZaznam &record, qint64 excludeId, const LookupLists &lists);

// A stored record that has the scan name of the 27 `fields` with other data.
struct NameClash {
    TZaznam owner;             // the stored record
    QStringList ownerFields;   // its 27 fields
    QStringList fields;        // the 27 fields of the record to be saved
    QList<int> differing;      // the fields (1..27) in which the two differ
    // The refusal, in Czech, naming the fields and both texts of each.
    QString message() const;
};
// The first stored record other than `excludeId` whose scan name is the one
// `fields` make and whose fields differ from them; none when the name is
// free or shared only with records of the same data. Throws DatabaseError.
std::optional<NameClash> findNameClash(Database &db, const QStringList &fields, qint64 excludeId, const LookupLists &lists);
// The same among `owners`, the stored records of that name already read.
std::optional<NameClash> nameClashAmong(const QList<TZaznam> &owners, const QStringList &fields, const LookupLists &lists);

// The record stored under `id`, or nothing when there is no such row.
// A NULL code reads as -1 (no code), NULL dates as the null date.
// Throws DatabaseError.
std::optional<TZaznam> readStoredRecord(Database &db, qint64 id);

// The statement recordsNamed runs: the records other than `excludeId` that
// can have the name, every value bound. An empty statement when no record
// can have it. Exposed for tests.
struct OwnerQuery {
    QString sql;
    QVariantList binds;
};
OwnerQuery ownerCandidatesQuery(const QString &scanName, qint64 excludeId, const LookupLists &lists);

// The 26 record columns in TZaznam order, as the statements above select
// them, and a row of them turned into a record.
QString recordColumns();
TZaznam recordFromRow(const QSqlQuery &row);

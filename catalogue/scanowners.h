#pragma once
// Who names a scan: whether a scan name is still the name of another stored
// record. Records with identical data share one pair of picture files, so a
// save that moves a record's pictures away from its old name, and a delete
// that removes them, must leave them in place while another record still has
// that name.
//
// The question is answered without loading the catalogue: only the records
// of the same can kind are read (the columns of the "kind" index), and the
// scan name of each is derived with the codec and the lookup lists and
// compared exactly. The narrowing is by lookup text, not by id, so records
// that reach the same name through other ids (two entries with the same
// text, or ids missing from the lists) are found as well.

#include "catalogue/lookuplists.h"
#include "catalogue/types.h"

#include <QString>
#include <QVariantList>
#include <optional>

class Database;
class QSqlQuery;

// The scan name of a stored record with the texts of `lists`.
QString recordScanName(const TZaznam &record, const LookupLists &lists);

// True when a stored record other than `excludeId` has the same scan name as
// `record` (its name with the texts of `lists`). For a delete, pass the
// deleted record and its id; for an update, the record as it was stored
// before the update and its id. Throws DatabaseError.
bool scanNameUsedByOther(Database &db, const TZaznam &record, qint64 excludeId, const LookupLists &lists);

// The record stored under `id`, or nothing when there is no such row.
// A NULL code reads as -1 (no code), NULL dates as the null date.
// Throws DatabaseError.
std::optional<TZaznam> readStoredRecord(Database &db, qint64 id);

// The statement scanNameUsedByOther runs: the records of the same kind as
// `record` other than `excludeId`, every value bound. Exposed for tests.
struct OwnerQuery {
    QString sql;
    QVariantList binds;
};
OwnerQuery sameKindQuery(const TZaznam &record, qint64 excludeId, const LookupLists &lists);

// The 26 record columns in TZaznam order, as the statements above select
// them, and a row of them turned into a record.
QString recordColumns();
TZaznam recordFromRow(const QSqlQuery &row);

#pragma once
// Storing a record with its pictures: the columns a save writes and the
// insert of a new record, shared by the editor's "Uložit" and the import of
// a folder of scans. The caller has checked the scan name (ScanStore::
// checkFields) and that no stored record has it with other data
// (findNameClash) before it calls insertRecordWithPictures.

#include "pictures/scanstore.h"
#include "records/lookuplists.h"
#include "records/types.h"

#include <QList>
#include <QVariant>

class Database;

namespace RecordSave {

// Column and bound value, in statement order.
struct Assignment {
    const char *column;
    QVariant value;
};

// The record's columns as a save writes them. The dates of production and
// best before follow the editor's flags (with `withDisabledDates` an unset
// date is written as NULL, as an update does; without it the column is left
// out, as an insert does); the date of entry is NULL when it is the null date.
// A code's bound value (NULL for no code), and a date's (NULL when not set).
QVariant codeValue(int16_t labelKod);
QVariant dateOrNull(bool set, const QDateTime &d);

QList<Assignment> recordAssignments(const TZaznam &z, bool datvyrSet, bool datspoSet, bool withDisabledDates);

// The condition that every lookup text the record's scan name was spelled
// from (`lists`, as the saver read them) is still stored under its id, byte
// for byte; its values are appended to `binds`. A row statement that holds
// it cannot give a record a name its pictures do not have, when another
// writer renamed one of those values meanwhile (or a restore put other
// values under the ids). The subqueries read the lookup rows with a shared
// lock, so a rename of one of them waits for the statement, and the
// statement for a rename that ran first.
QString lookupTextsUnchanged(const TZaznam &z, const LookupLists &lists, QVariantList &binds);

// The record with its typed texts (batch, note, personal ID, top colour,
// shelf, row, column, box and position in the box) as a save stores them:
// without blanks at their edges. Its scan name is the one the stored record
// has.
TZaznam withStoredTexts(TZaznam z);

// Stores the row once the plan's pictures are in place, the names it made
// synced to the disk with their folder. A failed row takes back what the
// plan wrote; a stored row lets the plan finish (the removals that wait for
// the row).
template <typename StoreRow>
void storeRowWithPictures(ScanStore::SavePlan &plan, StoreRow storeRow)
{
    ScanStore::saveStepDone("pictures ready");
    try {
        if (!plan.created().isEmpty())
            ScanStore::syncFolder();
        storeRow();
    } catch (...) {
        plan.rollback();
        throw;
    }
    ScanStore::saveStepDone("row stored");
    plan.commit();
}

// Inserts a new record: its pictures from `sourcePath` are written
// atomically under `scanName` (files that exist stay, shared with the stored
// record of the same data), then the row, only while the lookup values the
// name is spelled from (`lists`) are unchanged. A failed row removes exactly
// the files this insert wrote. Returns the new record's id. Throws
// DatabaseError (kind Conflict when a lookup value changed meanwhile) or
// AppError.
qint64 insertRecordWithPictures(Database &db, const TZaznam &z, bool datvyrSet, bool datspoSet,
                                const QString &sourcePath, const QString &scanName, const LookupLists &lists);

} // namespace RecordSave

#pragma once
// Storing a record with its pictures: the columns a save writes and the
// insert of a new record, shared by the editor's "Uložit" and the import of
// a folder of scans. The caller has checked the scan name (ScanStore::
// checkFields) and that no stored record has it with other data
// (findNameClash) before it calls insertRecordWithPictures.

#include "connection/errors.h"
#include "connection/reservation.h"
#include "pictures/scanstore.h"
#include "records/lookuplists.h"
#include "records/types.h"

#include <QList>
#include <QVariant>
#include <functional>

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

// The record with its typed texts (batch, note, personal ID, top colour,
// shelf, row, column, box and position in the box) as a save stores them:
// without blanks at their edges. Its scan name is the one the stored record
// has.
TZaznam withStoredTexts(TZaznam z);

// The record as its row reads back after a save: the typed texts without
// blanks at their edges, the dates of production and best before only when
// set (the null date otherwise), every date without its time.
TZaznam asStored(TZaznam z, bool datvyrSet, bool datspoSet);

// Thrown when the row is no longer as the collector saw it: another writer
// changed or deleted it meanwhile. Nothing was written.
struct ChangedMeanwhile : DatabaseError {
    ChangedMeanwhile()
        : DatabaseError(QStringLiteral("The record changed meanwhile."), DatabaseError::Kind::Conflict)
    {}
};

// Thrown when a lookup value that a new can's scan name is spelled from
// was renamed (or replaced by a restore) since the saver read the lists:
// the can would get a name its pictures do not have. Nothing was written.
class LookupChangedMeanwhile : public AppError {
public:
    LookupChangedMeanwhile()
        : AppError(QStringLiteral("Hodnotu v seznamech, ze které se skládá název scanu, mezitím změnil někdo jiný. "
                                  "Nic nebylo uloženo; zkontrolujte údaje a uložte znovu."))
    {}
};

// The condition that every lookup text the record's scan name was spelled
// from (`lists`, as the saver read them) is still stored under its id, byte
// for byte; its values are appended to `binds`. A row statement that holds
// it cannot give a record a name its pictures do not have when another
// writer renamed one of those values meanwhile (or a restore put other
// values under the ids). The subqueries read the lookup rows with a shared
// lock, so a rename of one of them waits for the statement, and the
// statement for a rename that ran first.
QString lookupTextsUnchanged(const TZaznam &z, const LookupLists &lists, QVariantList &binds);

// The condition "the row is still as `loaded`": its id and every column
// compared with the value loaded, NULL-safe, texts byte for byte (the
// column's collation would take "Monster" for "monster"). The record reads a
// NULL text as empty and a NULL number as 0, so those count as the same.
// The values are appended to `binds`.
QString stillAsLoaded(const TZaznam &loaded, QVariantList &binds);
// The same for a record as a listing shows it: its lookup ids come through
// joins, so an id without its lookup row (a deleted value) reads as 0 there;
// such an id is not compared.
QString stillAsShown(const TZaznam &shown, QVariantList &binds);
// Whether the row `record.id` is stored with exactly the data of `record`.
bool isStoredAs(Database &db, const TZaznam &record);

// Writes `z` over its row, but only while the row is still as `loaded`;
// otherwise writes nothing and throws ChangedMeanwhile (also when the row is
// gone). When the connection goes away with the statement on its way, the
// row is read again on a new connection: written as `z`, the update
// counts as done; still as `loaded`, the lost connection is thrown (nothing
// was written); otherwise ChangedMeanwhile. Reservation::OutcomeUnknown when
// the server cannot be asked.
// The new scan name's lookup values must still be the ones in `lists`
// (lookupTextsUnchanged), or ChangedMeanwhile.
void updateRecord(Database &db, const TZaznam &z, const TZaznam &loaded, bool datvyrSet, bool datspoSet,
                  const LookupLists &lists);

// Deletes the row of `shown`, but only while it is still as shown (the
// record as the listing read it: stillAsShown); otherwise deletes nothing
// and throws ChangedMeanwhile (also when the row is gone already). A lost
// connection is resolved as for updateRecord: the row gone counts as
// deleted.
void deleteRecord(Database &db, const TZaznam &shown);

// Stores the row once the plan's pictures are in place, the names it made
// synced to the disk with their folder. A failed row takes back what the
// plan wrote; a stored row lets the plan finish (the removals that wait for
// the row); a row whose fate is not known leaves every file where it is.
template <typename StoreRow>
void storeRowWithPictures(ScanStore::SavePlan &plan, StoreRow storeRow)
{
    ScanStore::saveStepDone("pictures ready");
    try {
        if (!plan.created().isEmpty())
            ScanStore::syncFolder();
        storeRow();
    } catch (const Reservation::OutcomeUnknown &) {
        plan.keepAll();   // the row may name the new files
        throw;
    } catch (...) {
        plan.rollback();
        throw;
    }
    ScanStore::saveStepDone("row stored");
    plan.commit();
}

// Inserts a new record: its pictures from `sourcePath` are written
// atomically under `scanName` (files that exist stay, shared with the stored
// record of the same data), then the row, in one transaction with the
// reservation of the scan name (connection/reservation.h), only while the
// lookup values the name is spelled from (`lists`, as the saver read them)
// are unchanged (LookupChangedMeanwhile otherwise). The lock of saving is
// held throughout (pictures/scanlock.h). A failed row removes exactly the
// files this insert wrote. Returns the new record's id.
//
// `stillAbsent` (for "add it unless it is in the catalogue") is asked inside
// the transaction whenever another store of the same scan name may have come
// first; it looks again and returns false to add nothing: then 0 is
// returned, and the pictures stay (the record that came first may share
// them). Without it the record is always added (another piece of a can).
//
// A commit whose answer was lost is looked up on a new connection: a stored
// row is a success, never stored twice. Whatever the outcome, the pictures
// then stay. Throws DatabaseError or AppError.
qint64 insertRecordWithPictures(Database &db, const TZaznam &z, bool datvyrSet, bool datspoSet, const QString &sourcePath,
                                const QString &scanName, const LookupLists &lists, const std::function<bool()> &stillAbsent = {});

}   // namespace RecordSave

#pragma once
// Lookup values and the pictures of the records that use them.
//
// A record's scan name is spelled from the texts of its lookup values, and
// its two picture files are found by that name only. So renaming a value
// renames the picture files of every record whose name holds it, and a
// value that records' names hold is not deleted (they would lose the text
// their pictures are named by, and with it their pictures).
//
// A rename, with the care of a save (catalogue/scanstore.h):
//   1. every record is named twice: with the lists as stored and with the
//      value renamed; the records whose name changes move;
//   2. it is refused before anything is written when a new name cannot
//      name a file, when two records of different names would end up
//      with one name, or when a record would move onto the name another
//      record has now (one of them would lose its own pictures);
//   3. files that lie under a new name are nobody's (no record has that
//      name now): they are set aside into "scan/nepouzite"
//      (pictures/unusedfiles.h), never taken for a record's pictures;
//      then for each moving name the new files are made beside the old
//      ones (hard links, or atomic copies); a failure takes back exactly
//      the files made so far; the folder is synced, so the new names are
//      on the disk before step 4;
//   4. the lookup row is renamed (one statement);
//   5. the old files are removed, unless a record still has the old name
//      (one of another entry with the same text).
// A kill before step 4 leaves every record on its old name with its files
// in place (the new files are named by nobody; a repeated rename keeps those
// that are links of the old files and sets the others aside); a kill after
// it leaves every record on its new name with its files in place (old
// files named by nobody may remain).

#include "connection/errors.h"
#include "records/lookuplists.h"
#include "records/types.h"

#include <QList>
#include <QString>

class Database;

// A lookup change the catalogue cannot take; the message is for the user.
class LookupChangeRefused : public AppError {
public:
    using AppError::AppError;
};

// Whether the scan name of `record` holds the entry `id` of lookup row
// `row`: its column has the id and, for a code, the brand is one with codes.
bool recordNamedBy(const TZaznam &record, const LookupLists &lists, int row, int16_t id);

// "Zenit, Mango, 250 ml, osobní ID b": the can as the collector knows it.
QString describeRecord(const TZaznam &record, const LookupLists &lists);

struct LookupRenamePlan {
    struct Move {
        QString from;         // scan name before the rename
        QString to;           // scan name after it
        bool fromStillUsed;   // a record keeps the old name after the rename
    };
    QList<Move> moves;   // in the order of the records
    QString refusal;     // for the user; empty when the rename may go ahead
    bool ok() const { return refusal.isEmpty(); }
};

// What renaming entry `id` of row `row` to `text` does to `records` (all
// records of the catalogue, `lists` as stored). No file is touched.
LookupRenamePlan planLookupRename(const QList<TZaznam> &records, const LookupLists &lists, int row, int16_t id,
                                  const QString &text);

// Renames entry `id` of row `row` to `text` and moves the pictures of the
// records whose names hold it, in the order above. Throws
// LookupChangeRefused (nothing changed), AppError when a file cannot be
// made (nothing changed), DatabaseError. Returns the names that moved.
QList<LookupRenamePlan::Move> renameLookupValueWithPictures(Database &db, int row, int16_t id, const QString &text);

// Merges entry `from` of row `row` into entry `into`, the same value stored
// twice: the records using `from` are given `into`, and `from` is deleted.
// Their pictures move first, by the rename of `from` to the text of `into`
// above (with its refusals: nothing changes when a picture cannot move);
// when the two texts are the very same, no name changes and no file moves.
// A kill between the steps leaves `from` named as `into`, still a value
// stored twice, which merges again. `from` stays when a record has taken it
// up again meanwhile (`stays` is then true). Throws LookupChangeRefused
// (nothing changed), AppError when a file cannot be made (nothing
// changed), DatabaseError. Returns the names that moved.
QList<LookupRenamePlan::Move> mergeLookupValue(Database &db, int row, int16_t from, int16_t into, bool *stays = nullptr);

// The number of records whose scan names hold entry `id` of row `row`.
// Throws DatabaseError.
int recordsNamedBy(Database &db, int row, int16_t id);

// Why the value `text` cannot be deleted while `count` records use it.
QString lookupInUseMessage(const QString &text, int count);

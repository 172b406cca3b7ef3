#pragma once
// Writing the lookup tables: adding, renaming and deleting one value. The
// typed text and every id travel as bound values.

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class Database;
namespace ScanStore {
struct NameCheck;
}

// The id for a new lookup value: the number of loaded entries plus one when
// no stored row has it, otherwise the next free id above it (then the lowest
// free one from 1). None when every positive 16-bit id is taken.
std::optional<int16_t> chooseLookupId(int loadedCount, const QList<int> &idsInUse);

// The column of `zaznamy` that holds the ids of lookup row `row`.
const char *recordColumnOf(int row);

// Inserts `text` (as given) into the row's table under a free id and returns
// that id. An id is free when neither a row of the table nor a record has
// it: records whose value was deleted keep its id, and a new value under
// that id would silently become theirs. When the table has the very same
// text already (another writer added it meanwhile, also at the same moment
// on another node), its id is returned and nothing more is stored: the look
// and the insert are one step (connection/reservation.h). When another
// writer takes the id first (duplicate key, deadlock, a cluster's
// certification failure), a free id is read again and the insert tried
// again, up to kLookupInsertAttempts times in all. Throws DatabaseError on a failed statement (kind
// Conflict when every attempt was refused), AppError when no id is free.
int16_t insertLookupValue(Database &db, int row, int loadedCount, const QString &text);
constexpr int kLookupInsertAttempts = 5;

// Called with the row and the id chosen, just before the insert. Null in the
// program; tests use it to let another writer take the id first.
using LookupIdHook = std::function<void(int row, int16_t id)>;
extern LookupIdHook lookupIdChosenHookForTests;
// Sets the text of the row's entry `id`.
void renameLookupValue(Database &db, int row, int16_t id, const QString &text);
// Deletes the row's entry `id`; records that use it keep the id.
void deleteLookupValue(Database &db, int row, int16_t id);

// Whether `text` can stand in the scan names of the records that use it:
// the rule and the message of the save's name check (ScanStore::checkFields)
// for the field the row fills.
ScanStore::NameCheck checkLookupText(int row, const QString &text);

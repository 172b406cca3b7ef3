#pragma once
// Storing a thing once, however many copies of the program store it at the
// same moment, on one server or on the nodes of a Galera cluster.
//
// "Add it unless it is there" is two steps, a look and an insert; two copies
// that look at the same moment both find nothing and both insert. A lock of
// the server (GET_LOCK) is local to one node of a cluster, and a cluster
// certifies an insert by the keys of the rows it writes, so two inserts of
// new records (new ids) on two nodes both pass. Therefore every store of a
// thing writes the row of its key in the small table `vyhrazene` (a unique
// key, one row per thing ever stored) in the same transaction as the thing,
// before it looks:
//
//  - on one server the row's lock holds the second store until the first
//    has committed; its look then sees the first one's thing;
//  - on a cluster two stores of one key on two nodes cannot both commit: the
//    cluster refuses the second (a certification failure, a conflict), and
//    it runs again and then finds the first one's thing.
//
// The row says nothing about whether the thing is stored (it stays when the
// thing is deleted); it is only the place where stores of one key meet. A
// backup leaves the table out, and a catalogue that lacks it gets it at the
// first store.
//
// A commit whose answer is lost (the connection dropped after COMMIT was
// sent) may have been stored or not: the store asks the server again on a
// new connection, by the id it inserted, and reports what is true.

#include "connection/errors.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Database;

namespace Reservation {

// The key of a thing: the SHA-256 of its kind and its exact text (a scan
// name, a lookup value), in hex.
QString keyOf(const QString &kind, const QString &text);

// Thrown when the connection went away after a change was sent, and the
// server could not be asked afterwards whether the change was stored. A
// lost connection, as far as the user's next step is concerned.
struct OutcomeUnknown : DatabaseError {
    explicit OutcomeUnknown(const QString &serverMessage, int code = 0, qint64 id = 0)
        : DatabaseError(serverMessage, DatabaseError::Kind::ConnectionLost, code)
        , id(id)
    {}
    qint64 id;   // storeOnce: the id the insert got, to be looked up later
};

// After a connection lost while a change was on its way: asks `question` on
// a new connection (the next statement connects again), again for a few
// seconds while the server cannot be reached. Throws OutcomeUnknown (with
// `lost`'s message) when it never answers.
bool askAgain(const DatabaseError &lost, const std::function<bool()> &question);

struct Stored {
    qint64 id = 0;        // the thing's id (added or found)
    bool added = false;   // false: `store` found it stored and added nothing
};

// Runs `store` in one transaction that first writes the row of `key`;
// `store` is told whether the row was there already (when it was not, no
// store of the key has come before, or one is being undone). `store` looks (it sees every store of the same key committed before it)
// and either inserts, returning {new id, true}, or finds the thing there,
// returning {its id, false} (the transaction then ends without a change).
// A conflict (another store of the key on another node, a deadlock, a
// duplicate key) undoes the transaction and runs it again, up to `attempts`
// times in all; then the conflict is thrown. A commit whose answer was lost
// is looked up with `isStored(id)`: stored, it is returned; not stored, the
// transaction runs again. Throws DatabaseError (OutcomeUnknown, with the
// id, when the commit's outcome could not be learnt).
Stored storeOnce(Database &db, const QString &key, const std::function<Stored(bool keyWasThere)> &store,
                 const std::function<bool(qint64 id)> &isStored, int attempts = 5);

// Where a save of a record meets a change of a lookup value its scan name
// is spelled from (a rename, a merge, the delete of an unused value).
// A save names the record's pictures after the values' texts and stores
// the row only while those texts are still the ones it read; a change of a
// value plans from the records there are and goes ahead only while they
// are still those. On one server the rows' locks order the two. A cluster
// certifies only the rows a transaction writes, not those it read: a save
// on one node and a rename on another both passed, and the new record kept
// pictures named after the old text. So both also write rows of
// `vyhrazene` in their transaction: a writer of a record one of
// kValueShards rows of each value it spells (two saves seldom meet), a
// change of a value all of them (it meets every save). Of a save and a
// change at the same moment the cluster then refuses one (a conflict); it
// runs again and sees the other.
constexpr int kValueShards = 8;
struct Value {
    int row;   // the lookup row (records/lookuplists.h)
    int16_t id;
};
// For a writer of a record that spells `values`; inside its transaction.
void meetValues(Database &db, const QList<Value> &values);
// For a change of `value`; inside its transaction.
void meetValueChange(Database &db, const Value &value);

// Runs `work` in one transaction and commits it. Any exception undoes it
// and is thrown on (a conflict too: the caller decides whether to run it
// again); a catalogue without `vyhrazene` gets it first (outside the
// transaction) and `work` runs again. A connection lost on the way is
// thrown as it is: the caller learns from the server what became of it.
void inTransaction(Database &db, const std::function<void()> &work);

}   // namespace Reservation

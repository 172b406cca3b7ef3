#pragma once
// The staging folder of a restore, and what becomes of one that a crash
// left behind.
//
// A restore unpacks the archive into a hidden folder `.obnova-XXXXXX` in
// the catalogue folder (the table files and the staged `scan`), then, in
// one transaction, replaces the tables, puts the staged `scan` in place of
// the catalogue's (whose old folder goes to `<staging>/predchozi`) and
// commits. A restore killed (or a computer switched off) on the way leaves
// the folder behind, and, between the two renames, no `scan` at all.
//
// So that whoever finds such a folder knows whether the tables were
// replaced, the folder holds, from its first moment:
//   .zamek   a lock file, held exclusively by the restore for its whole life
//            (an open file description lock, pictures/scanlock.h: it goes
//            with the process however that ends, and holds between copies
//            of the program and within one);
//   obnova   the restore's note: a random token and the archive's path.
// The restore's transaction stores the same token in the table `obnovy`
// (its first statement) and deletes it only after the folder is gone. A
// token in the table therefore means that the tables were committed; no
// token, that they were not (the dead restore's transaction is waited for
// until the server has committed or rolled it back). The state of the
// three folders (the catalogue's `scan`, the staged `scan`, `predchozi`)
// says how far the renames got.
//
// settleInterruptedRestores deals with every such folder it finds: a
// committed restore is finished (the restored pictures in place, the old
// ones removed, as the restore does), an uncommitted one is undone (the
// catalogue's pictures back in place); either way the folder goes, its note
// last. A folder still locked belongs to a running restore and is left
// alone. A folder without a note comes from an earlier version of the
// program (or is not the program's): it is kept and reported, never
// deleted; where the catalogue's `scan` is missing, the folder that belongs
// there is put back.

#include <QList>
#include <QString>

#include "pictures/scanlock.h"

class Database;

namespace Backup {

// A new staging folder in the catalogue folder, locked and noted, for one
// restore; it stays on disk until remove() (a failed or killed restore
// leaves it to be settled).
class Staging {
public:
    // Throws AppError when the folder cannot be made.
    Staging(const QString &catalogueDir, const QString &archivePath);
    Staging(const Staging &) = delete;
    Staging &operator=(const Staging &) = delete;

    QString path() const { return m_path; }
    QString name() const;
    QString token() const { return m_token; }

    // Removes the folder with everything in it, its note last, and releases
    // its lock. False when the note stayed: the folder still counts as this
    // restore's (what else stayed is of no meaning once the note is gone).
    bool remove();

private:
    QString m_path;
    QString m_token;
    FileLock m_lock;
};

// The table of the tokens. Made where an earlier version's database lacks
// it (its statement is the schema's); throws AppError when it cannot be.
void ensureTokenTable(Database &db);
// Stores the token in the open transaction of the restore.
void storeToken(Database &db, const Staging &staging);
// Deletes a token (autocommit).
void dropToken(Database &db, const QString &token);
// Whether the token is stored: waits for a transaction that still holds it
// (that of a restore whose process died and the server has not yet rolled
// back). Throws DatabaseError.
bool tokenStored(Database &db, const QString &token);

// What became of one staging folder left behind.
struct SettledRestore {
    enum class Outcome {
        Finished,   // the tables had been replaced: the restored pictures are in place
        Undone,     // they had not: the catalogue is as before the restore
        Kept,       // left as it is (an earlier version's, or what cannot be decided): see the message
        InUse,      // a restore is running with it now: left alone
    };
    Outcome outcome;
    QString folder;
    QString message;   // for the collector, in the program's words
};

// Whether the catalogue folder holds a staging folder of a restore (a
// look at the folder, nothing more: no connection is needed when none).
bool hasStagingFolders(const QString &catalogueDir);

// Settles every staging folder of restores in `catalogueDir` (see above);
// silent about an empty one, which is just removed. Throws DatabaseError.
QList<SettledRestore> settleInterruptedRestores(Database &db, const QString &catalogueDir);

}   // namespace Backup

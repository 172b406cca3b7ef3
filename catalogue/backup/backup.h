#pragma once
// Backing up and restoring the whole catalogue: its eight tables and the
// `scan` folder with every picture, in one archive file.
//
// The archive is a tar (GNU layout, UTF-8 names; earlier versions wrote the
// POSIX pax layout, which is read as well) that any archive tool opens:
//   tables/<table>.tsv   one file per table: a header line of column names,
//                        then one line per row; fields separated by a tab,
//                        "\N" for NULL, and \\ \t \n \r escaped
//   scan/<path>          every regular file of the `scan` folder, byte for byte
//   manifest.json        last: the program, the archive format, the date,
//                        the row count of every table and the size and
//                        SHA-256 of every other entry, listed in the
//                        archive's order, one a line after everything else
//                        (earlier versions wrote the same document indented;
//                        both are read). A path is a JSON string of the
//                        name's bytes as they are (a file name need not be
//                        UTF-8), with \" \\ and \u00XX for control
//                        characters, and is read back byte for byte: every
//                        name the scan folder holds comes back unchanged.
//
// Backup: the tables are read in one consistent snapshot (one transaction
// WITH CONSISTENT SNAPSHOT), so a backup taken while another client writes
// is still consistent, and the pictures are those of the same moment: the
// backup holds the scan folder's lock (pictures/scanlock.h) shared from
// before its snapshot until its walk of `scan` is done, and meanwhile no
// save, delete, lookup rename or repair removes a picture or moves it away
// (the old files stay; no record names them), so every record of the
// archive has its pictures in it. Pictures are streamed one at a time in the order the
// file system lists them, each read once (its checksum is computed on the
// way into the archive); memory does not grow with their number. What must
// be counted before it goes into the archive (each table file, the
// manifest's list of files) waits in files without a name beside the
// archive. The archive is written under a temporary name beside the chosen
// one and renamed over it only when complete and flushed to disk: a failed,
// cancelled or killed backup leaves nothing under the chosen name, and no
// leftovers.
//
// Restore: the archive is read once. Every entry is checked as it arrives
// (only the paths above, regular files, nothing outside the catalogue
// folder, no path twice and no name that is a picture and a folder at once:
// what could not be unpacked is refused by verify() as well, before a
// restore writes anything; the paths seen are held as 64-bit hashes, a few
// bytes each), its SHA-256 computed, and it is put into a staging folder inside
// the catalogue folder (the table files as well as the pictures, so memory
// does not grow with the catalogue). Only when the manifest has confirmed
// every entry (the same entries in the same order, each with its size and
// checksum; compared a line at a time, neither list held in memory) and
// every table's row count, and the staged pictures are flushed to disk, is
// anything changed: the tables are replaced in one transaction (all or
// nothing), read from their staged files a batch of rows at a time; before
// that transaction commits, the staged `scan` folder replaces the old one
// by two renames. A scan folder that cannot be moved (a disk or a network
// folder mounted there, a folder that refuses) thus stops the restore with
// the tables rolled back and the old folder in place, and the message says
// why. The transaction also notes the restore in the table `obnovy`, and
// the staging folder holds the same note: a restore killed on the way (or
// a computer switched off) is finished or undone at the next start of the
// program or check of the catalogue, whichever its commit decided
// (backup/staging.h). A commit whose answer does not arrive is decided the
// same way at once. A damaged archive is refused with a message saying what is wrong
// and changes nothing. Restoring over a catalogue that holds data is the caller's
// decision; the window and the command line first write a backup of the
// current state (writeSafetyBackup) into the catalogue's folder "zalohy".
// That backup never replaces a file: it is written without a name and
// linked under the first free name only when complete, so two restores in
// the same second, even from two programs at once, keep both states.
//
// Table and column names come from the program's fixed list and are checked
// against the server's own tables; every value travels escaped by the
// client library (or bound, where the connection has no client library of
// its own).

#include "connection/errors.h"
#include "pictures/scanlock.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <functional>

class Database;

namespace Backup {

// Reports progress: `done` of `total` steps, `item` being worked on.
// Returning false cancels (between two files or tables).
using Progress = std::function<bool(qint64 done, qint64 total, const QString &item)>;

// Thrown when the user cancelled; nothing was changed.
class Cancelled : public AppError {
public:
    Cancelled()
        : AppError(QStringLiteral("Zrušeno."))
    {}
};

// The catalogue's eight tables, in the order they are written.
const QStringList &tables();

struct Summary {
    QMap<QString, qint64> rows;   // rows per table
    qint64 files = 0;             // picture files
    qint64 bytes = 0;             // bytes of the picture files
    QDateTime created;            // when the backup was taken
    QString program;              // program that wrote it
    QString version;              // its version

    // "12 záznamů, 40 hodnot v seznamech a 24 souborů scanů (3.1 MB)"
    QString text() const;
};

// Writes the backup of the catalogue (tables through `db`, pictures from
// `catalogueDir`/scan) to `archivePath`. Throws DatabaseError, AppError
// (with a message for the user) or Cancelled.
Summary write(Database &db, const QString &catalogueDir, const QString &archivePath, const Progress &progress = {});

// Reads the whole archive and checks it (paths, manifest, checksums, row
// counts) without changing anything. Throws AppError saying what is wrong.
Summary verify(const QString &archivePath, const Progress &progress = {});

// Records in the catalogue now, and whether its `scan` folder holds files:
// what a restore would replace.
struct CurrentState {
    qint64 records = 0;
    qint64 lookupRows = 0;
    qint64 files = 0;
    bool empty() const { return records == 0 && lookupRows == 0 && files == 0; }
};
CurrentState currentState(Database &db, const QString &catalogueDir);

// Restores the archive into the catalogue (tables through `db`, pictures
// into `catalogueDir`/scan), replacing what is there. Throws DatabaseError,
// AppError or Cancelled; on any of them the catalogue is as it was.
Summary restore(Database &db, const QString &catalogueDir, const QString &archivePath, const Progress &progress = {});

// The lock a restore over a catalogue holds, from before its safety backup
// until the restore is done (pictures/scanlock.h, SaveLock): no can is saved
// meanwhile. Waits for the saves under way, calling `progress` while it
// waits (which may cancel: Cancelled).
FileLock excludeSaves(const QString &catalogueDir, const Progress &progress = {});

// A file name for the backup written before a restore replaces a catalogue
// that holds data: <catalogueDir>/zalohy/pred-obnovou-<date>-<time>.tar.
QString safetyBackupPath(const QString &catalogueDir, const QDateTime &now);

// Writes that backup (the folder "zalohy" is made when missing) under
// safetyBackupPath's name, or where that is taken, the first free one of
// pred-obnovou-<date>-<time>-2.tar, -3.tar, ...; returns the path. An
// existing file is never replaced, not even one another restore names at
// the same moment. Throws as write() does.
QString writeSafetyBackup(Database &db, const QString &catalogueDir, const QDateTime &now, const Progress &progress = {});

// One field of a table file, escaped; and the reverse. Exposed for tests.
QByteArray escapeField(const QByteArray *value);                // nullptr for NULL
void appendEscaped(QByteArray &out, const QByteArray *value);   // escapeField, appended to `out`
bool unescapeField(const QByteArray &field, QByteArray &value, bool &isNull);

}   // namespace Backup

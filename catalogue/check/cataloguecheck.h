#pragma once
// The check of the catalogue: records, their picture files and the lookup
// lists that no longer fit together, and the safe repairs of what it finds.
// No window: the check reports its progress through a callback, which can
// also stop it between two items.
//
// What the check reads, once each: the folder "scan" (one listing), the
// lookup tables and the records (one query), and then the header of every
// picture a record names (its pixel size, without decoding it) together with
// the last bytes of a JPEG (a truncated file lacks its end marker). The
// thorough check decodes every such picture fully instead.
//
// What it finds (Kind):
//   records whose full picture or thumbnail is missing;
//   pictures that cannot be read (empty, truncated, corrupt) and thumbnails
//   whose pixel size differs from their full picture;
//   picture names in "scan" that are no regular file (a named pipe, a socket,
//   a device, or a link to one), which the check never opens;
//   picture files in "scan" that no record's scan name names, and temporary
//   files that an interrupted save left behind;
//   records with different data but the same scan name (they share one
//   picture, which belongs to only one of them);
//   records whose lookup id has no row in its lookup table;
//   lookup values that no record uses, and values a lookup table holds more
//   than once (texts its collation takes for one, as every comparison of
//   the catalogue does: "Monster" and "MONSTER").
//
// The check itself changes nothing. The repairs change only what they name,
// each step atomic and never deleting a file:
//   remakeThumbnails  writes a missing thumbnail from its whole full picture;
//   moveUnusedFiles   moves orphans and temporaries into "scan/nepouzite"
//                     with their names kept (a name taken there gets " (2)"),
//                     each picture only while no record has its name, and
//                     only within the catalogue (a "scan" or "nepouzite" that
//                     is a symbolic link or no folder refuses the move);
//   deleteUnusedLookupValues  deletes lookup values, each only if still unused;
//   mergeDuplicateLookupValues  merges a value stored more than once into its
//                     entry of the lowest id: the records move to it, their
//                     pictures renamed as a rename of the value renames them
//                     (lookups/lookuppictures.h), refused as that rename is
//                     refused when a picture cannot move.

#include "records/lookuplists.h"
#include "records/types.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class Database;

namespace CatalogueCheck {

enum class Kind {
    MissingPicture,        // a record's full picture does not exist
    MissingThumbnail,      // a record's thumbnail does not exist
    UnreadablePicture,     // a picture of a record cannot be read (empty, truncated, corrupt)
    NotAFile,              // a picture name in "scan" that is a named pipe, a socket, a device (or a link to one)
    ThumbnailSize,         // thumbnail and full picture differ in pixel size
    OrphanFile,            // a picture file in "scan" that no record names
    TemporaryFile,         // a temporary file of an interrupted save
    SharedScanName,        // records with different data share one scan name
    MissingLookupRow,      // a record's lookup id has no row in its table
    UnusedLookupValue,     // a lookup value no record uses
    DuplicateLookupText,   // a lookup table holds the same text more than once
};
// Every kind, in the order of the report.
const QList<Kind> &kinds();
// The heading of a kind's group in the report.
QString kindTitle(Kind kind);

struct Finding {
    Kind kind = Kind::MissingPicture;
    QString text;               // the report's row: the record or the file, and what is wrong
    QList<qint64> recordIds;    // the records concerned (record kinds)
    QString scanName;           // the scan name concerned (picture kinds)
    QString file;               // the file's name in "scan" (file kinds)
    int lookupRow = 0;          // LookupRow (lookup kinds)
    QList<int16_t> lookupIds;   // the lookup ids concerned (lookup kinds)
    bool repairable = false;    // a safe repair exists (a thumbnail: its full picture is whole)
};

struct Report {
    QVector<Finding> findings;   // grouped by kind in the order of kinds()
    bool cancelled = false;      // stopped before the end: the findings are incomplete
    bool thorough = false;
    qint64 records = 0;    // records read
    qint64 files = 0;      // files in "scan"
    qint64 pictures = 0;   // pictures examined
    int count(Kind kind) const;
    bool clean() const { return findings.isEmpty() && !cancelled; }
};

struct Progress {
    QString phase;   // Czech, for the window
    qint64 done = 0;
    qint64 total = 0;   // 0 while unknown
};
// Called between items; returning false stops the check.
using ProgressFn = std::function<bool(const Progress &)>;

struct Options {
    bool thorough = false;   // decode every picture fully ("Důkladná kontrola")
};

// The folder orphans and temporaries are moved into, inside "scan".
QString unusedFolderName();   // "nepouzite"
QString unusedFolder();       // "scan/nepouzite"

// True for a name an interrupted atomic save leaves behind: the final file
// name followed by "." and six letters or digits ("X.jpg.aB3dE9").
bool isTemporaryName(const QString &fileName);

// Runs the check on the catalogue of `db` and the folder "scan" below the
// working directory. Throws DatabaseError when a statement fails, AppError
// when "scan" cannot be read.
Report run(Database &db, const Options &options = {}, const ProgressFn &progress = {});

// ---------------------------------------------------------------- repairs

struct RepairResult {
    QStringList done;     // Czech, one line for each change made
    QStringList failed;   // Czech, one line for each change that could not be made
    int inUse = 0;        // files left in "scan" because a record has their name again
};

// The findings a repair would act on.
QVector<Finding> thumbnailsToMake(const Report &report);
QVector<Finding> filesToMove(const Report &report);
QVector<Finding> unusedLookupValues(const Report &report);
QVector<Finding> duplicateLookupValues(const Report &report);

// Writes the missing thumbnails of `findings` (MissingThumbnail, repairable).
RepairResult remakeThumbnails(const QVector<Finding> &findings);
// Moves the files of `findings` (OrphanFile, TemporaryFile) into unusedFolder().
// Each picture is looked at again right before it moves: one whose scan name
// a stored record has by then (a can saved since the check) stays in "scan"
// and is counted in `inUse`. Throws DatabaseError.
RepairResult moveUnusedFiles(Database &db, const QVector<Finding> &findings);
// Deletes the lookup values of `findings` (UnusedLookupValue); a value that a
// record has started to use since the check stays.
RepairResult deleteUnusedLookupValues(Database &db, const QVector<Finding> &findings);

// Merges the values of each finding of `findings` (DuplicateLookupText)
// into its first, lowest id; one that cannot move its records' pictures
// stays, and says why. Throws DatabaseError.
RepairResult mergeDuplicateLookupValues(Database &db, const QVector<Finding> &findings);

// The report as plain lines (the command line prints them).
QStringList reportLines(const Report &report);
// "1 záznam", "3 záznamy", "5 záznamů" and the like.
QString countText(qint64 n, const char *one, const char *few, const char *many);

}   // namespace CatalogueCheck

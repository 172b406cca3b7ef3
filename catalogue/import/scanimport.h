#pragma once
// Importing a folder of scans whose file names spell out their records.
//
// Two steps, so that nothing is written before the collector has seen it:
//
//   1. scanFolder reads the folder (only the folder itself, not its
//      subfolders; symbolic links are never followed into directories, so a
//      link loop cannot make it walk in circles), checks every picture
//      with the capped reader (a JPEG to its end marker without decoding
//      it; the import decodes it once, for its thumbnail, and refuses it
//      then if it fails), decodes each file name with the decoder of "Načti ze
//      souboru..." and gives each file its state: ready, needing new lookup
//      values, a name whose structure is wrong (with the field where it
//      breaks), already in the catalogue, a picture that cannot be read, an
//      entry that is no regular file (a named pipe, a socket, a device: never
//      opened), a name that cannot be stored.
//   2. importFiles stores the files the collector chose, each through the
//      same insert as "Uložit" (pictures written atomically, then the row;
//      the same sharing and collision rules), after adding the missing lookup
//      values once each when asked. Every file is checked again shortly
//      before it is stored (the catalogue is asked about a few dozen files
//      at a time), so importing the same folder twice adds nothing twice.
//      A cancel stops between two files; a killed import leaves every stored
//      record whole with its pictures.
//
// The whole file name without its extension is decoded, so a scan the
// program stored itself (its scan name + ".jpg") gives back all 27 fields.
// Names are normalised to the composed Unicode form first. Typed texts
// (batch, note, personal ID, shelf, ...) are stored without blanks at their
// edges, as "Uložit" stores them, and the pictures are named after the
// record as stored; a required field that holds only blanks is empty.

#include "records/lookuplists.h"
#include "records/types.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

class Database;

namespace ScanImport {

// (done, total, item) -> go on?
using Progress = std::function<bool(qint64 done, qint64 total, const QString &item)>;

enum class State {
    Ready,               // can be imported as it is
    NeedsValues,         // its lookup texts are not all in the lists (`missing`)
    BadStructure,        // the name does not follow the scan-name pattern (`field`)
    AlreadyStored,       // a record with the same scan name is in the catalogue
    PictureUnreadable,   // not a picture, empty, truncated, corrupt or too large
    NotAFile,            // a named pipe, a socket, a device (or a link to one): never opened
    CannotStore,         // the name cannot name a file, does not fit the columns, or clashes
};
// Short Czech name of a state, for the review's column.
QString stateText(State state);

// A lookup value a file needs: lookup row (LookupRow) and its text.
struct MissingValue {
    int row = 0;
    QString text;
    bool operator==(const MissingValue &o) const = default;
};
// "Značka „Zenit“" and the like.
QString missingValueText(const MissingValue &v);

struct FileEntry {
    QString path;         // the picture file
    QString fileName;     // its name as in the folder
    QStringList fields;   // the 27 texts of the name (composed form), as decoded
    TZaznam record;       // the decoded record (ids of the values already in the lists)
    QString scanName;     // the name the record is stored under (ready files)
    State state = State::Ready;
    int field = 0;                 // BadStructure / CannotStore: the field to change, 1..27; 0 when unknown
    QList<MissingValue> missing;   // NeedsValues
    QString detail;                // Czech explanation of the state
};

enum class FolderState {
    Ok,
    Missing,      // no such folder
    NotAFolder,   // a file, not a folder
    Unreadable,   // cannot be listed (access rights)
    LinkLoop,     // a symbolic link that leads back to itself
};

struct Folder {
    QString path;
    FolderState state = FolderState::Ok;
    QString message;          // Czech, when not Ok
    QList<FileEntry> files;   // in name order
    bool cancelled = false;   // the reading was cancelled (files holds those read so far)
};

// The picture formats "Načti scan..." accepts, as file-name patterns ("*.jpg", ...).
QStringList pictureNamePatterns();

// Where the structure of a name (without its extension) breaks: 0 when it
// has 27 fields with the separators of the pattern, otherwise the field
// (1..27) after which a separator is of the wrong kind, the field after the
// last one present (too few fields), or 27 (text after the last field).
// `message` receives the Czech explanation.
int structureBreak(const QString &baseName, QString *message = nullptr);

// Reads the folder and gives every picture its state. Throws DatabaseError.
Folder scanFolder(Database &db, const QString &dir, const Progress &progress = {});

// Every lookup value the chosen files need, once each, in row order.
QList<MissingValue> missingValues(const QList<FileEntry> &files, const QList<bool> &chosen);

struct Options {
    bool addMissingValues = false;   // add the lookup values the files need
    bool dryRun = false;             // write nothing; say what would happen
};

enum class Outcome { Imported, Skipped, Failed };

struct FileResult {
    QString fileName;
    Outcome outcome = Outcome::Skipped;
    QString reason;   // Czech; empty for an imported file
};

struct Summary {
    QList<FileResult> results;   // one per file, in the folder's order
    QList<MissingValue> addedValues;
    bool dryRun = false;
    bool cancelled = false;
    QString error;   // a database failure that stopped the import
    int count(Outcome o) const;
    // The summary as text: the counts, then every file that was not imported
    // with its reason (and, with `all`, the imported ones too).
    QString text(bool all = true) const;
};

// Imports the chosen files of `folder` (`chosen` parallel to its files; an
// empty list chooses all). The listing is not reloaded here: the caller does
// that once at the end. Never throws for one file; a database failure stops
// the import and is reported in `error`.
Summary importFiles(Database &db, const Folder &folder, const QList<bool> &chosen, const Options &options,
                    const Progress &progress = {});

}   // namespace ScanImport

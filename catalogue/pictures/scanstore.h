#pragma once
// The scan picture files of the catalogue, without any window.
//
// Every record has two JPEG files in the directory "scan" below the working
// directory, named after its scan name N (ScanFiles in catalogue/types.h):
//   scan/N.jpg        the full picture
//   scan/mini_N.jpg   the thumbnail: the same picture, same pixel size,
//                     JPEG quality 1
// Records with identical data have the same scan name and so share one pair
// of files. The pictures are found by scan name only, never by record id.
//
// Order of work, so that a crash (even SIGKILL) at any moment leaves neither
// half a JPEG under a scan name nor a stored record without its pictures:
//
//   Insert:  plan = prepareInsert(source, N)   writes the missing files of N
//            syncFolder()                      the new names reach the disk
//            insert the row                    (throws -> plan rolls back)
//            plan.commit()
//   Update:  plan = prepareUpdate(old, N, oldStillUsed)
//                                              copies old -> N where N lacks files
//            syncFolder()
//            update the row                    (throws -> plan rolls back)
//            plan.commit()                     removes the old files unless still used
//   Delete:  delete the row
//            removeFiles(N, stillUsed)         removes both files unless still used
//
// Every file is written atomically (QSaveFile: a temporary file that is
// renamed to the final name only when complete, its contents synced to the
// disk first), so a file under a scan name is always a whole picture. The
// new name itself is an entry of the folder "scan": the folder is synced
// (syncFolder) before the row that names the file is stored, so a power cut
// after the row's commit cannot leave a row whose file's name never reached
// the disk. A crash between the file step and the row step
// leaves at most files that no record names (harmless: a later save of the
// same data reuses them); it never removes a file a stored record names,
// because old files are removed only after the row no longer names them.
// While a backup runs (pictures/scanlock.h), commit() and removeFiles()
// leave the old files where they are and report them as passed over.
//
// Sharing rules (pure functions below, see planInsert/planUpdate/planDelete):
//  - Insert when files of N already exist: the existing pictures stay as they
//    are and the new record shares them. They belong to a stored record with
//    the same data, which must not lose or change its pictures; the newly
//    loaded picture is then not stored. Only missing files are written (a
//    pair that lost one file gets it back from the new picture).
//  - Delete: the two files go only when no remaining record has the same
//    scan name; the caller knows that from the database (stillUsed).
//  - Update from name O to name N: where N has no file yet, O's file is
//    copied to N before the row changes. After the row is stored, O's files
//    are removed when no other record still has the name O (so the files
//    have moved), and kept when another record still uses O (so they have
//    been copied). Where N already has files (another record with the same
//    data owns them), they are kept as they are, and O's files are removed or
//    kept by the same rule. An old file that does not exist is passed over.
//
// Names are only ever handed to QFile/QDir calls (never to a shell or a
// command line), so a name that begins with "-" is an ordinary file name.
//
// Decoding is capped: a picture whose header announces more than kMaxPixels
// pixels, or a file larger than kMaxFileBytes, is refused before its pixels
// are decoded; truncated and corrupt pictures are errors, not half pictures.
//
// Errors: functions that are part of an action throw AppError with a Czech
// message for the log (the caller shows its own action message); the name
// check returns a message meant for the user. Removing files never throws.

#include "connection/errors.h"
#include "records/types.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace ScanStore {

constexpr int kFieldCount = 27;
// Longest file name (in bytes of UTF-8) of the usual Linux file systems.
constexpr int kFileNameMaxBytes = 255;
// Longest scan name: the thumbnail adds "mini_" and ".jpg".
constexpr int kNameMaxBytes = kFileNameMaxBytes - 5 - 4;
constexpr qint64 kMaxPixels = 100'000'000;
constexpr qint64 kMaxFileBytes = qint64(256) * 1024 * 1024;
constexpr int kFullQuality = 75;
constexpr int kThumbQuality = 1;

// ---------------------------------------------------------------- names

// The separator that follows field `field` (1..26) in a scan name:
// "_" after field 1, "-" after fields 2 to 5, "_" after the rest.
QChar separatorAfter(int field);
// The 27 fields joined with their separators (missing fields count as empty).
QString joinFields(const QStringList &fields);
// The editor's Czech label of the control that fills field 1..27.
QString fieldLabel(int field);

enum class NameFault {
    None,
    Empty,       // an empty name
    Slash,       // "/" would put the file into another directory
    Nul,         // NUL cannot be part of a file name
    LineBreak,   // CR or LF
    DotName,     // "." or ".."
    TooLong,     // "mini_" + name + ".jpg" is longer than kFileNameMaxBytes
};

struct NameCheck {
    NameFault fault = NameFault::None;
    int field = 0;       // the field to change, 1..27; 0 when not known
    QChar character;     // the refused character (Slash, Nul, LineBreak)
    int bytes = 0;       // UTF-8 length of the whole name
    int shortenBy = 0;   // TooLong with a field: characters to remove from it
    QString message;     // Czech text for the user; empty when ok
    bool ok() const { return fault == NameFault::None; }
};

// Checks a whole scan name. The message cannot name a field.
NameCheck checkName(const QString &scanName);
// Checks the name the 27 fields make (joinFields) and names the field to
// change: the field holding the first refused character, or for a name that
// is too long the field with the longest text.
NameCheck checkFields(const QStringList &fields);
// Throws AppError with checkName's message when the name cannot name a file.
void requireValidName(const QString &scanName);

// ---------------------------------------------------------------- sharing rules

// What a save does with one picture file (the full picture or the thumbnail).
struct FilePlan {
    bool createTarget = false;   // write (insert) or copy the old file (update) to the new name, before the row
    bool removeOld = false;      // remove the old name's file, after the row is stored (or the row is gone)
    bool operator==(const FilePlan &o) const = default;
};

FilePlan planInsert(bool targetExists);
FilePlan planUpdate(bool sameName, bool oldExists, bool targetExists, bool oldStillUsed);
FilePlan planDelete(bool fileExists, bool stillUsed);

// ---------------------------------------------------------------- reading pictures

// What an entry that is no regular file is, in Czech ("pojmenovaná roura
// (FIFO)", "soket", "zařízení", "složka"), from its st_mode; empty for a
// regular file. Such an entry is never opened as a picture: opening a named
// pipe waits for a writer, and a device may never end. The readers below
// refuse it without waiting.
QString notAFileKind(unsigned mode);

// Decodes a picture file of any readable format. With a valid `box` the
// picture is decoded scaled down to fit into it (aspect ratio kept; never
// scaled up), which for JPEG is much faster than a full decode. EXIF
// orientation is applied. Throws AppError for a missing, empty, unreadable,
// corrupt, truncated or oversized file, and for one that is no regular file.
QImage loadPicture(const QString &path, const QSize &box = QSize());
// Checks a picture file without decoding it where that is enough: whatever
// loadPicture refuses before it decodes the pixels (a missing, empty,
// unreadable, truncated or oversized file, or one that is not a picture), a
// JPEG's markers from its start to its end. Pictures of other formats are
// decoded small. Throws AppError with loadPicture's messages.
void checkPicture(const QString &path);
// The same for the thumbnail / full picture of a scan name (refuses a name
// that cannot name a file, so no path outside "scan" is ever opened).
QImage loadThumbnail(const QString &scanName, const QSize &box = QSize());
QImage loadFullPicture(const QString &scanName, const QSize &box = QSize());

// ---------------------------------------------------------------- writing and removing

struct RemoveReport {
    QStringList removed;      // paths removed
    QStringList passedOver;   // paths missing or not removable
    QStringList messages;     // Czech, for the log
};

// The files one save has created and the old files it will remove once the
// row is stored. Call commit() as soon as the row is stored, rollback() when
// storing it failed; a plan destroyed while still pending rolls back (so an
// exception between the file step and commit() takes the files back).
class SavePlan {
public:
    SavePlan() = default;
    SavePlan(SavePlan &&o) noexcept;
    SavePlan &operator=(SavePlan &&o) noexcept;
    SavePlan(const SavePlan &) = delete;
    SavePlan &operator=(const SavePlan &) = delete;
    ~SavePlan();

    // The row is stored: keep the created files and remove the old files
    // that the rules say go. Never throws; removals that fail are reported.
    RemoveReport commit();
    // The row could not be stored: remove exactly the files this save
    // created; everything that existed before stays. Never throws.
    RemoveReport rollback();
    // Whether the row was stored is not known (the connection went away
    // after the statement was sent): every file stays where it is, those
    // this save wrote and the old ones. A file no record names is harmless
    // (a later save of the same data reuses it, the check sets it aside);
    // a removed file that a stored row names would be lost.
    void keepAll() { m_pending = false; }

    bool pending() const { return m_pending; }
    const QStringList &created() const { return m_created; }     // files this save wrote
    const QStringList &kept() const { return m_kept; }           // target files that already existed
    const QStringList &toRemove() const { return m_toRemove; }   // old files commit() removes

private:
    friend SavePlan prepareInsert(const QString &, const QString &);
    friend SavePlan prepareUpdate(const QString &, const QString &, bool);
    friend SavePlan prepareRename(const QString &, const QString &, bool);
    // prepareUpdate and prepareRename differ only in how an old file gets
    // its new name.
    using Transfer = void (*)(const QString &from, const QString &to);
    static SavePlan move(const QString &oldName, const QString &newName, bool oldStillUsed, Transfer transfer);
    bool m_pending = false;
    QStringList m_created;
    QStringList m_kept;
    QStringList m_toRemove;
};

// Writes the pictures of a new record under `scanName` from the picture file
// `sourcePath`: the full picture (a JPEG source byte for byte, any other
// format converted at quality kFullQuality) and the thumbnail (quality
// kThumbQuality, same pixel size). Files that already exist are kept.
// Everything is decoded and encoded before the first file is written.
// Throws AppError (nothing of this save left behind).
SavePlan prepareInsert(const QString &sourcePath, const QString &scanName);

// Before the row of a record changes its scan name from `oldName` to
// `newName`: copies each old file to the new name where the new name has no
// file yet; commit() later removes the old files unless `oldStillUsed`
// (another record keeps the old name). Same names: nothing to do.
// Throws AppError (nothing of this save left behind).
SavePlan prepareUpdate(const QString &oldName, const QString &newName, bool oldStillUsed);

// The same as prepareUpdate for a name that changes because a lookup text
// changed: each old file gets the new name as a second name (a hard link,
// made in one step, so the new name is whole or absent); where the file
// system has no hard links, it is copied atomically. No picture data is
// copied where links work, so moving many records' pictures is quick.
// Throws AppError (nothing of this move left behind).
SavePlan prepareRename(const QString &oldName, const QString &newName, bool oldStillUsed);

// Sends the entries of the folder "scan" to the disk (fsync on the folder):
// the names a save has just stored, copied or linked there survive a power
// cut once this returns, and the row that names them may be stored. Throws
// AppError when the folder cannot be synced.
void syncFolder();

// After the row of a record is deleted: removes its full picture, then its
// thumbnail, unless `stillUsed` (a remaining record has the same scan name).
// Missing files and files that cannot be removed are passed over and
// reported. A name that cannot name a file removes nothing. Never throws.
RemoveReport removeFiles(const QString &scanName, bool stillUsed);

// Makes the thumbnail of `scanName` again from its full picture, as a save
// makes it: the same pixel size, JPEG quality kThumbQuality, written
// atomically. A thumbnail that exists is left as it is (returns false).
// Throws AppError when the full picture is missing, unreadable, truncated or
// corrupt, or the thumbnail cannot be written (nothing left behind then).
bool remakeThumbnail(const QString &scanName);

// ---------------------------------------------------------------- crash tests

// Called with a short name of the step a save, a rename or a delete has
// just finished ("half of a temporary file written", "file stored", "row
// stored", "file of a deleted record removed", ...), at each point
// after which a crash leaves a different state on disk or in the database.
// Null in the program. The crash tests set it to end their own process at a
// chosen step and then check that the catalogue is whole.
using SaveStepHook = void (*)(const char *step);
extern SaveStepHook saveStepHookForTests;
inline void saveStepDone(const char *step)
{
    if (saveStepHookForTests)
        saveStepHookForTests(step);
}

}   // namespace ScanStore

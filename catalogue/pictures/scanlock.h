#pragma once
// The lock of the scan folder: the tables and the pictures of a backup come
// from one moment.
//
// A backup reads the tables in one snapshot and then walks `scan`. A save
// that renames pictures, a delete and the rename of a lookup value remove
// the old files after the row that named them is committed; were they
// removed between the backup's snapshot and its walk, the archive would
// hold a record without its pictures. So:
//   - the backup takes the lock shared before it opens its snapshot of the
//     tables, and holds it until its walk of `scan` is done (several
//     backups share it);
//   - whoever removes a picture from `scan`, or renames it away, after a
//     row commit takes it exclusively, without waiting: while a backup
//     holds it, the old files simply stay where they are (a file no record
//     names is harmless; the check of the catalogue sets it aside). The
//     save's removal of replaced pictures, the delete's, the lookup
//     rename's removal of the old names (all in pictures/scanstore) and the
//     repair's move to scan/nepouzite (check/) do so;
//   - the restore waits for it before it puts the restored `scan` folder
//     in place, and holds it until its tables are committed, so that no
//     backup sees the new pictures with the old tables or the reverse.
//
// Files are only ever added to `scan` without the lock: a new file no
// stored record names is as harmless in an archive as out of it.
//
// The lock is an open file description lock (fcntl F_OFD_SETLK) on the file
// ".zamek-scanu" in the catalogue folder, beside `scan` and not in it. It
// goes with the process however that ends, holds between two copies of the
// program, even within one process (a backup and an edit of one program
// exclude each other too), and, through the lock manager of a network file
// system, between computers that share the catalogue folder. The lock file
// is made writable for everybody, so that the collectors sharing a folder
// can all lock it. Where the catalogue folder cannot hold the lock file, or
// its file system has no locks, nobody can hold the lock: a backup runs
// and files are removed as they would be without it.

#include <QString>
#include <functional>

class FileLock {
public:
    enum class Kind { Shared, Exclusive };

    // Locks the file `path` (made when missing); waits until granted.
    static FileLock wait(const QString &path, Kind kind);
    // The same without waiting: not held() when another holds it.
    static FileLock attempt(const QString &path, Kind kind);
    // Exclusively, waiting; `waiting` is called every tenth of a second
    // while another holds it (it may throw to give up).
    static FileLock waitExclusive(const QString &path, const std::function<void()> &waiting);

    FileLock() = default;
    FileLock(FileLock &&o) noexcept;
    FileLock &operator=(FileLock &&o) noexcept;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    ~FileLock() { release(); }

    // Whether the holder may go on: the lock is granted, or the file
    // cannot be locked at all (see above).
    bool held() const { return m_held; }
    void release();

private:
    static FileLock take(const QString &path, Kind kind, bool wait);
    int m_fd = -1;
    bool m_held = false;
};

// The lock of saving, a second lock file (".zamek-ukladani") beside the
// first: a save of a can (the editor's, the import's) and a lookup rename
// hold it shared from before they write their first picture until their row
// is stored; a restore holds it exclusively from before it writes the safety
// backup until it is done. So a can is never saved into the catalogue that
// a restore is replacing, where it would be in neither the safety backup
// nor the restored catalogue, or its row in the one and its pictures in the
// other. Saves wait while a restore runs, and a restore waits for the saves
// under way.
namespace SaveLock {
QString filePath(const QString &catalogueDir);
// For the savers, which work in the catalogue folder (the working
// directory): the lock taken shared, waiting.
FileLock forSaving();
}

namespace ScanLock {
// The lock file of the catalogue folder `catalogueDir`.
QString filePath(const QString &catalogueDir);
// For the removers of pictures, which work in the catalogue folder (the
// working directory): the lock taken exclusively, without waiting.
FileLock forRemoval();
// The message for a file left in place because a backup is running.
QString keptMessage(const QString &path);
}

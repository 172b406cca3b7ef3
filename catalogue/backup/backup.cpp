// Backup and restore themselves (backup/backup.h): the summary's text, the
// list of tables, the backup, the check of an archive, the catalogue's
// current state, the restore and the name of the backup written before it.
// These decide what is done and in what order; the file primitives
// (backup/files.h), the tar archive (backup/tararchive.h), the manifest
// (backup/manifest.h) and the table files (backup/tablefile.h) are in
// their own units.

#include "backup/backup.h"
#include "backup/files.h"
#include "backup/manifest.h"
#include "backup/staging.h"
#include "backup/tablefile.h"
#include "backup/tararchive.h"
#include "connection/database.h"
#include "pictures/scanlock.h"
#include "pictures/scanstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#ifndef VZ_VERSION
#define VZ_VERSION "1.0.0"
#endif

namespace Backup {

namespace {
// Rows per INSERT statement when a table is restored through the driver.
constexpr int kRowsPerInsert = 400;

// The scan folder, the staged one and the old one while it waits to go, in
// the catalogue folder and its staging folder.
QByteArray scanIn(const QByteArray &catalogue)
{
    return catalogue + "/scan";
}
QByteArray stagedIn(const QByteArray &staging)
{
    return staging + "/scan";
}
QByteArray previousIn(const QByteArray &staging)
{
    return staging + "/predchozi";
}

bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// Puts the staged scan folder in the place of the catalogue's, the old one
// into the staging folder; on a refusal everything is as it was and the
// AppError says why (where the old folder cannot return to its place,
// `keepStaging` is set: it is still there). True when the pictures moved.
bool placeStagedScan(const QByteArray &catalogue, const QString &staging, bool &keepStaging)
{
    const QByteArray scan = scanIn(catalogue), staged = stagedIn(QFile::encodeName(staging)),
                     previous = previousIn(QFile::encodeName(staging));
    auto refused = [&](int error) {
        QString why = systemMessage(error);
        if (error == EBUSY || error == EXDEV)
            why += QStringLiteral("; složka scan musí být obyčejnou složkou na stejném disku jako složka katalogu, "
                                  "ne samostatně připojeným diskem nebo síťovou složkou");
        return AppError(QStringLiteral("Obnova neproběhla, katalog zůstal beze změny: složku %1 nelze nahradit "
                                       "obnovenými scany (%2).")
                            .arg(QFile::decodeName(scan), why));
    };
    // The previous folder is there in the end even where the catalogue had
    // no scan folder (then empty): whoever settles a killed restore tells
    // by it that the staged folder has been put in place.
    const bool hadScan = exists(scan);
    if (hadScan ? ::rename(scan.constData(), previous.constData()) != 0 : ::mkdir(previous.constData(), 0777) != 0)
        throw refused(errno);
    ScanStore::saveStepDone("restore old scan moved aside");
    if (::rename(staged.constData(), scan.constData()) != 0) {
        const int error = errno;
        if (hadScan && ::rename(previous.constData(), scan.constData()) != 0) {
            keepStaging = true;
            throw AppError(QStringLiteral("Obnova neproběhla, tabulky zůstaly beze změny, ale složku %1 nelze nahradit "
                                          "obnovenými scany (%2) a předchozí scany nelze vrátit na místo: leží v %3.")
                               .arg(QFile::decodeName(scan), systemMessage(error), QFile::decodeName(previous)));
        }
        throw refused(error);
    }
    return true;
}

// Takes a placed scan folder back: the old one returns to its place. False
// when it cannot (it stays in the staging folder).
bool putBackPreviousScan(const QByteArray &catalogue, const QString &staging)
{
    const QByteArray scan = scanIn(catalogue), staged = stagedIn(QFile::encodeName(staging)),
                     previous = previousIn(QFile::encodeName(staging));
    if (::rename(scan.constData(), staged.constData()) != 0)
        return false;
    return !exists(previous) || ::rename(previous.constData(), scan.constData()) == 0;
}
}

QString Summary::text() const
{
    qint64 lookups = 0;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        if (it.key() != QLatin1String("zaznamy"))
            lookups += it.value();
    return QStringLiteral("%1 záznamů, %2 hodnot v seznamech a %3 souborů scanů (%4 MB)")
        .arg(rows.value(QStringLiteral("zaznamy")))
        .arg(lookups)
        .arg(files)
        .arg(QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1));
}

// The catalogue's tables. `vyhrazene` is left out on purpose: its rows are
// only where stores of one thing meet (connection/reservation.h) and say
// nothing about the catalogue, so a restored catalogue does without them.
const QStringList &tables()
{
    static const QStringList t = {QStringLiteral("zaznamy"),  QStringLiteral("znacky"), QStringLiteral("velikosti"),
                                  QStringLiteral("varianty"), QStringLiteral("jazyky"), QStringLiteral("potisky"),
                                  QStringLiteral("vyroba"),   QStringLiteral("kody")};
    return t;
}

namespace {
// Writes the backup into the open file `fd` of the archive `archivePath`;
// `commit` makes the complete archive the chosen file.
Summary writeArchive(Database &db, const QString &catalogueDir, int fd, const QString &archivePath, const Progress &progress,
                     const std::function<void()> &commit)
{
    const QString scanDir = QDir(catalogueDir).filePath(QStringLiteral("scan"));
    // Counted first only for the progress bar.
    const qint64 total = tables().size() + (progress ? countScanFiles(scanDir) : 0);
    qint64 done = 0;
    auto step = [&](const QString &item) {
        if (progress && !progress(done, total, item))
            throw Cancelled();
        ++done;
    };

    Summary summary;
    summary.program = kProgram;
    summary.version = QStringLiteral(VZ_VERSION);
    summary.created = QDateTime::currentDateTime();
    {
        // What must be counted before it goes into the archive (an entry
        // announces its size before its bytes) waits in unnamed files beside
        // it: the table being written and the manifest's list of files.
        const QString cannotWrite = QStringLiteral("Zálohu %1 nelze zapsat: %2").arg(archivePath);
        const QString dir = QFileInfo(archivePath).absolutePath();
        Scratch tableFile(dir, cannotWrite);
        Scratch listed(dir, cannotWrite);
        qint64 listedCount = 0;
        QByteArray line;
        auto list = [&](const QByteArray &name, qint64 size, const QByteArray &sha) {
            if (listedCount++)
                listed.write(",\n", 2);
            manifestLine(line, name, size, sha);
            listed.write(line);
        };
        Writer w(fd);
        Sha256 hash;
        QByteArray buffer(kChunk, Qt::Uninitialized);

        // The tables, all in one snapshot, and the pictures of that moment:
        // from before the snapshot until the walk of the scan folder is
        // done, no picture leaves it (pictures/scanlock.h).
        FileLock scanLock = FileLock::wait(ScanLock::filePath(catalogueDir), FileLock::Kind::Shared);
        db.exec(QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT"));
        try {
            for (const QString &t : tables()) {
                step(t);
                tableFile.clear();
                summary.rows.insert(t, writeTableFile(db, t, tableFile, hash));
                const QByteArray name = tableEntry(t).toUtf8();
                const qint64 size = tableFile.size();
                w.header(name, size);
                w.data(tableFile, buffer);
                list(name, size, hash.hex());
            }
            db.exec(QStringLiteral("COMMIT"));
        } catch (...) {
            try {
                db.exec(QStringLiteral("ROLLBACK"));
            } catch (...) {}
            throw;
        }

        // The pictures, one at a time, each read once: its checksum is
        // computed on the bytes on their way into the archive.
        walkScan(scanDir, [&](int dirFd, const char *fileName, const QByteArray &rel) {
            step(progress ? QFile::decodeName(rel) : QString());
            const Fd f(::openat(dirFd, fileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            struct stat st;
            if (!f.valid() || ::fstat(f.get(), &st) != 0)
                throw AppError(QStringLiteral("Scan %1 nelze přečíst: %2").arg(QFile::decodeName(rel), systemMessage()));
            if (!S_ISREG(st.st_mode))
                return;
            const qint64 size = st.st_size;
            const QByteArray name = kScanDir + rel;
            w.header(name, size);
            qint64 left = size;
            while (left > 0) {
                const ssize_t n = ::read(f.get(), buffer.data(), size_t(qMin(left, qint64(buffer.size()))));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    throw AppError(QStringLiteral("Scan %1 se během zálohování změnil.").arg(QFile::decodeName(rel)));
                hash.add(buffer.constData(), n);
                w.data(buffer.constData(), n);
                left -= n;
            }
            list(name, size, hash.hex());
            ++summary.files;
            summary.bytes += size;
        });
        scanLock.release();

        // The manifest, last: the list of files one a line after the rest,
        // so that a restore reads it a line at a time.
        QByteArray head = "{\n    \"program\": ";
        appendJson(head, kProgram.toUtf8());
        head += ",\n    \"format\": " + QByteArray::number(kFormat) + ",\n    \"version\": ";
        appendJson(head, summary.version.toUtf8());
        head += ",\n    \"created\": ";
        appendJson(head, summary.created.toString(Qt::ISODate).toUtf8());
        head += ",\n    \"tables\": {";
        for (const QString &t : tables()) {
            if (t != tables().first())
                head += ", ";
            appendJson(head, t.toUtf8());
            head += ": " + QByteArray::number(summary.rows.value(t));
        }
        head += "},\n    \"files\": [\n";
        const QByteArray tail = "\n    ]\n}\n";
        w.header(kManifest, head.size() + listed.size() + tail.size());
        w.data(head);
        w.data(listed, buffer);
        w.data(tail);
        w.close();
    }
    commit();
    if (progress)
        progress(total, total, QString());
    return summary;
}
}

Summary write(Database &db, const QString &catalogueDir, const QString &archivePath, const Progress &progress)
{
    QSaveFile out(archivePath);
    if (!out.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("Zálohu %1 nelze zapsat: %2").arg(archivePath, out.errorString()));
    return writeArchive(db, catalogueDir, int(out.handle()), archivePath, progress, [&] {
        if (::fsync(int(out.handle())) != 0 || !out.commit())
            throw AppError(QStringLiteral("Zálohu %1 nelze zapsat: %2").arg(archivePath, out.errorString()));
    });
}

QString writeSafetyBackup(Database &db, const QString &catalogueDir, const QDateTime &now, const Progress &progress)
{
    const QString first = safetyBackupPath(catalogueDir, now);
    const QString dir = QFileInfo(first).absolutePath();
    if (!QDir().mkpath(dir))
        throw AppError(QStringLiteral("Složku %1 nelze vytvořit.").arg(dir));
    NewFile file(dir, QStringLiteral("Zálohu současného stavu do složky %1 nelze zapsat: %2").arg(dir));
    QString path;
    writeArchive(db, catalogueDir, file.fd(), first, progress, [&] {
        path = file.publish([&](int n) { return n == 1 ? first : first.chopped(4) + QStringLiteral("-%1.tar").arg(n); });
    });
    return path;
}

Summary verify(const QString &archivePath, const Progress &progress)
{
    return readArchive(archivePath, progress, {}, QDir::tempPath()).summary;
}

CurrentState currentState(Database &db, const QString &catalogueDir)
{
    CurrentState s;
    s.records = db.scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy")).toLongLong();
    for (const QString &t : tables())
        if (t != QLatin1String("zaznamy"))
            s.lookupRows += db.scalar(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(t)).toLongLong();
    s.files = countScanFiles(QDir(catalogueDir).filePath(QStringLiteral("scan")));
    return s;
}

Summary restore(Database &db, const QString &catalogueDir, const QString &archivePath, const Progress &progress)
{
    // The restore notes itself in the database, in the transaction that
    // replaces the tables (backup/staging.h): an earlier version's database
    // gets the table for it first, before anything else happens.
    ensureTokenTable(db);
    // Staging inside the catalogue folder, so that the new scan folder
    // replaces the old one by a rename on the same file system. The table
    // files are staged there too, beside the pictures: the archive is read
    // once, and neither the pictures nor the tables' rows are ever held in
    // memory all at once. The folder is locked and noted from its first
    // moment, so that a restore killed on the way can be settled later.
    Staging staging(catalogueDir, archivePath);
    const QDir stagingDir(staging.path());
    bool keepStaging = false;
    const auto removeStaging = qScopeGuard([&] {
        if (!keepStaging)
            staging.remove();
    });
    const QString stagedScan = stagingDir.filePath(QStringLiteral("scan"));
    if (!QDir().mkpath(stagedScan) || !QDir().mkpath(stagingDir.filePath(QString::fromLatin1(kTablesDir))))
        throw AppError(QStringLiteral("Ve složce katalogu %1 nelze připravit obnovu.").arg(catalogueDir));

    const QByteArray stagingPrefix = QFile::encodeName(staging.path()) + '/';
    QSet<QByteArray> folders{QFile::encodeName(stagedScan),
                             QFile::encodeName(stagingDir.filePath(QString::fromLatin1(kTablesDir))).chopped(1)};
    Fd current;
    QByteArray currentEntry;
    auto cannotWrite = [&](const QByteArray &entry) {
        return AppError(
            QStringLiteral("Obnovu nelze připravit, soubor %1 nelze zapsat: %2").arg(QString::fromUtf8(entry), systemMessage()));
    };
    auto closeCurrent = [&] {
        if (current.valid() && !current.close())
            throw cannotWrite(currentEntry);
    };
    // Every entry's path was checked by readArchive before its bytes arrive:
    // a table file of the fixed list or a picture under scan/. Each folder
    // is made once; no file is ever written twice.
    const ReadResult read = readArchive(
        archivePath, progress,
        [&](const QByteArray &entry, bool begin, const char *data, qint64 n) {
            if (begin) {
                closeCurrent();
                currentEntry = entry;
                const QByteArray target = stagingPrefix + entry;
                const QByteArray folder = target.left(target.lastIndexOf('/'));
                if (!folders.contains(folder)) {
                    if (!makeFolders(folder))
                        throw cannotWrite(entry);
                    folders.insert(folder);
                }
                current = Fd(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
                if (!current.valid())
                    throw cannotWrite(entry);
                return;
            }
            if (!writeAll(current.get(), data, n))
                throw cannotWrite(entry);
        },
        staging.path());
    closeCurrent();
    ScanStore::saveStepDone("restore staged");

    // The restored pictures reach the disk before the tables that name them
    // are committed: one flush of the whole file system, not one per file,
    // done while the tables load.
    const Fd stagingFd(::open(stagingPrefix.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!stagingFd.valid())
        throw AppError(QStringLiteral("Obnovu nelze připravit, obnovené scany nelze uložit na disk: %1").arg(systemMessage()));
    int flushError = 0;
    std::thread flusher([&] {
        if (::syncfs(stagingFd.get()) != 0)
            flushError = errno;
    });
    const auto flushed = qScopeGuard([&] {
        if (flusher.joinable())
            flusher.join();
    });

    // Only now, with every checksum and row count confirmed, is the
    // catalogue touched. The columns are checked before the transaction;
    // a row that cannot be read rolls the whole transaction back.
    QHash<QString, QStringList> columns;
    for (const QString &t : tables())
        columns[t] = liveColumns(db, t);
    if (progress && !progress(1, 1, QStringLiteral("tabulky")))
        throw Cancelled();

    // The tables, all or nothing, read from the staged files a batch at a
    // time: straight through the client library where the connection has
    // one, otherwise with values bound by the driver.
    const bool direct = db.hasClientLibrary();
    // As a dump is loaded: without the checks of unique secondary keys and
    // foreign keys (the tables have neither; their primary keys are always
    // checked), so that the server fills an empty table in bulk, writing
    // one undo record instead of one per row. Empty tables are therefore
    // not emptied again. Both checks are on again afterwards, whatever
    // happens.
    db.exec(QStringLiteral("SET SESSION unique_checks=0, SESSION foreign_key_checks=0"));
    const auto checksBack = qScopeGuard([&db] {
        try {
            db.exec(QStringLiteral("SET SESSION unique_checks=1, SESSION foreign_key_checks=1"));
        } catch (...) {}
    });
    FileLock scanLock;
    bool scanPlaced = false;
    const QByteArray catalogue = QFile::encodeName(catalogueDir);
    bool commitSent = false, committed = false;
    db.exec(QStringLiteral("START TRANSACTION"));
    try {
        // First: the token that tells, after a crash, whether this
        // transaction was committed.
        storeToken(db, staging);
        for (const QString &t : tables())
            if (db.scalar(QStringLiteral("SELECT EXISTS(SELECT 1 FROM `%1`)").arg(t)).toInt() != 0)
                db.exec(QStringLiteral("DELETE FROM `%1`").arg(t));
        for (const QString &t : tables()) {
            const QString staged = stagingDir.filePath(tableEntry(t));
            qint64 rows = 0;
            if (direct) {
                rows = loadTable(db, t, columns[t], staged);
            } else {
                TableFile file(t, staged, columns[t]);
                QList<QVariantList> batch;
                batch.reserve(kRowsPerInsert);
                QVariantList values;
                while (file.next(values)) {
                    batch << values;
                    ++rows;
                    if (batch.size() == kRowsPerInsert) {
                        insertRows(db, t, columns[t], batch);
                        batch.clear();
                    }
                }
                insertRows(db, t, columns[t], batch);
            }
            if (rows != read.summary.rows.value(t))
                throw AppError(QStringLiteral("Záloha je poškozená: tabulka %1 má %2 řádků, seznam obsahu uvádí %3.")
                                   .arg(t)
                                   .arg(rows)
                                   .arg(read.summary.rows.value(t)));
        }
        flusher.join();
        if (flushError != 0)
            throw AppError(
                QStringLiteral("Obnovu nelze dokončit, obnovené scany nelze uložit na disk: %1").arg(systemMessage(flushError)));
        ScanStore::saveStepDone("restore tables loaded");
        // No backup may see the new tables with the old pictures or the
        // reverse: from before the pictures move until the commit, none runs.
        scanLock = FileLock::waitExclusive(ScanLock::filePath(catalogueDir), [&] {
            if (progress && !progress(1, 1, QStringLiteral("čeká se na dokončení zálohy katalogu")))
                throw Cancelled();
        });
        // The pictures go in place before the commit: a scan folder that
        // cannot be moved (a disk or a network folder mounted there, a
        // folder that refuses) stops the restore with nothing changed.
        scanPlaced = placeStagedScan(catalogue, staging.path(), keepStaging);
        ScanStore::saveStepDone("restore scan placed");
        commitSent = true;
        db.exec(QStringLiteral("COMMIT"));
        ScanStore::saveStepDone("restore committed");
        committed = true;
    } catch (...) {
        // Whatever is not committed goes (after a lost connection, this
        // runs on a new one and undoes nothing).
        try {
            db.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {}
        if (commitSent) {
            // The commit's answer did not come: the server may have
            // committed all the same. The token says (a new connection
            // waits until the server has finished with the old one).
            try {
                committed = tokenStored(db, staging.token());
            } catch (...) {
                keepStaging = true;
                throw AppError(QStringLiteral("Spojení s databází se přerušilo při ukládání obnovených tabulek a nelze "
                                              "zjistit, zda se uložily. Při příštím spuštění programu se obnova dokončí, "
                                              "nebo se katalog vrátí do stavu před obnovou."));
            }
        }
        if (!committed) {
            if (scanPlaced && !putBackPreviousScan(catalogue, staging.path()))
                keepStaging = true;   // the old pictures are still there; the message names them
            throw;
        }
    }

    // The renames themselves reach the disk before the staging folder, with
    // the previous pictures, goes; its token goes after it.
    const Fd catalogueFd(::open(catalogue.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (catalogueFd.valid())
        ::fsync(catalogueFd.get());
    keepStaging = true;
    if (staging.remove()) {
        try {
            dropToken(db, staging.token());
        } catch (const DatabaseError &) {
            // A token whose folder is gone means nothing.
        }
    }
    return read.summary;
}

FileLock excludeSaves(const QString &catalogueDir, const Progress &progress)
{
    const QString path = SaveLock::filePath(catalogueDir);
    FileLock lock = FileLock::attempt(path, FileLock::Kind::Exclusive);
    if (lock.held())
        return lock;
    return FileLock::waitExclusive(path, [&] {
        if (progress && !progress(0, 0, QStringLiteral("čeká se, až se dokončí ukládání záznamů")))
            throw Cancelled();
    });
}

QString safetyBackupPath(const QString &catalogueDir, const QDateTime &now)
{
    return QDir(catalogueDir)
        .filePath(QStringLiteral("zalohy/pred-obnovou-%1.tar").arg(now.toString(QStringLiteral("yyyy-MM-dd-HHmmss"))));
}

}   // namespace Backup

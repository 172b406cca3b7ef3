// The staging folder of a restore and the settling of one left behind
// (backup/staging.h).

#include "backup/staging.h"
#include "backup/files.h"
#include "connection/database.h"
#include "pictures/scanstore.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Backup {

namespace {
constexpr char kPrefix[] = ".obnova-";
constexpr char kLockName[] = ".zamek";
constexpr char kNoteName[] = "obnova";
constexpr char kNoteBeingWritten[] = "obnova.novy";
const QString kTokenTable = QStringLiteral("obnovy");

bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// The names in the folder `path` (without "." and ".."); false when it
// cannot be read.
bool entriesOf(const QByteArray &path, QList<QByteArray> &names)
{
    DIR *d = ::opendir(path.constData());
    if (!d)
        return false;
    const std::unique_ptr<DIR, int (*)(DIR *)> closer(d, ::closedir);
    while (const dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    return true;
}

// Makes the renames of the catalogue folder and the staging folder reach
// the disk.
void syncFolder(const QByteArray &path)
{
    const Fd fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        ::fsync(fd.get());
}

// Whether the folder holds nothing a restore wrote but its lock file and a
// note not yet complete: the restore died (or is being born) before it
// noted itself.
bool onlySkeleton(const QByteArray &folder)
{
    QList<QByteArray> names;
    if (!entriesOf(folder, names))
        return false;
    for (const QByteArray &n : names)
        if (n != kLockName && n != kNoteBeingWritten)
            return false;
    return true;
}

// Removes a staging folder: everything in it, then its note, then its lock
// file, then the folder. True when the note is gone (the rest is then of
// no meaning); `whole` says whether everything went.
bool removeStagingFolder(const QByteArray &folder, bool *whole = nullptr)
{
    bool ok = true;
    QList<QByteArray> names;
    ok = entriesOf(folder, names);
    for (const QByteArray &n : names)
        if (n != kNoteName && n != kLockName)
            ok = removeTree(folder + '/' + n) && ok;
    const QByteArray note = folder + '/' + kNoteName;
    const bool noteGone = !ok ? false : (::unlink(note.constData()) == 0 || errno == ENOENT);
    if (noteGone) {
        syncFolder(folder);
        ok = (::unlink((folder + '/' + kLockName).constData()) == 0 || errno == ENOENT) && ok;
        ok = ::rmdir(folder.constData()) == 0 && ok;
    }
    if (whole)
        *whole = ok && noteGone;
    return noteGone;
}

struct Note {
    QString token;
    QString archive;
};

// Reads a staging folder's note; false when it has none.
bool readNote(const QByteArray &folder, Note &note)
{
    QFile f(QFile::decodeName(folder + '/' + kNoteName));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    const qsizetype nl = bytes.indexOf('\n');
    if (nl < 0)
        return false;
    note.token = QString::fromLatin1(bytes.left(nl));
    note.archive = QFile::decodeName(bytes.mid(nl + 1));
    return !QUuid::fromString(note.token).isNull();
}

bool tokenTableExists(Database &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE() "
                                    "AND TABLE_NAME=?"),
                     {kTokenTable})
               .toInt()
           > 0;
}

QString archiveShown(const QString &archive)
{
    return archive.isEmpty() ? QString() : QStringLiteral(" %1").arg(archive);
}
}

// ---------------------------------------------------------------- the restore's folder

Staging::Staging(const QString &catalogueDir, const QString &archivePath)
{
    const QString cannot = QStringLiteral("Ve složce katalogu %1 nelze připravit obnovu: %2");
    // A settle running at this moment in another copy of the program
    // removes a folder that holds nothing yet: then a new one.
    for (int attempt = 0;; ++attempt) {
        QByteArray folder =
            QFile::encodeName(QDir(catalogueDir).filePath(QString::fromLatin1(kPrefix) + QStringLiteral("XXXXXX")));
        if (!::mkdtemp(folder.data()))
            throw AppError(cannot.arg(catalogueDir, systemMessage()));
        m_path = QFile::decodeName(folder);
        m_token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_lock = FileLock::wait(QFile::decodeName(folder + '/' + kLockName), FileLock::Kind::Exclusive);
        // The note, whole or not at all: written under another name, then renamed.
        const QByteArray writing = folder + '/' + kNoteBeingWritten;
        const QByteArray text = m_token.toLatin1() + '\n' + QFile::encodeName(archivePath);
        Fd f(::open(writing.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        const bool written = f.valid() && writeAll(f.get(), text.constData(), text.size()) && ::fsync(f.get()) == 0 && f.close()
                             && ::rename(writing.constData(), (folder + '/' + kNoteName).constData()) == 0;
        if (written) {
            syncFolder(folder);
            syncFolder(QFile::encodeName(catalogueDir));
            return;
        }
        const int error = errno;
        m_lock.release();
        if (!exists(folder) && attempt < 5)
            continue;
        removeStagingFolder(folder);
        throw AppError(cannot.arg(catalogueDir, systemMessage(error)));
    }
}

QString Staging::name() const
{
    return QDir(m_path).dirName();
}

bool Staging::remove()
{
    const bool noteGone = removeStagingFolder(QFile::encodeName(m_path));
    m_lock.release();
    return noteGone;
}

// ---------------------------------------------------------------- the tokens

void ensureTokenTable(Database &db)
{
    if (tokenTableExists(db))
        return;
    for (const QString &statement : Database::schemaStatements()) {
        if (!statement.contains(QStringLiteral("EXISTS ") + kTokenTable + QLatin1Char(' ')))
            continue;
        try {
            db.exec(statement);
            return;
        } catch (const DatabaseError &e) {
            throw AppError(QStringLiteral("Obnova neproběhla, katalog zůstal beze změny: v databázi chybí tabulka %1 a nelze ji "
                                          "vytvořit (%2). Vytvořte ji spuštěním programu s volbou --create-schema.")
                               .arg(kTokenTable, e.serverMessage()));
        }
    }
    throw AppError(QStringLiteral("Schéma katalogu v programu neobsahuje tabulku %1.").arg(kTokenTable));
}

void storeToken(Database &db, const Staging &staging)
{
    db.exec(QStringLiteral("INSERT INTO obnovy (token, slozka) VALUES (?, ?)"), {staging.token(), staging.name()});
}

void dropToken(Database &db, const QString &token)
{
    db.exec(QStringLiteral("DELETE FROM obnovy WHERE token=?"), {token});
}

bool tokenStored(Database &db, const QString &token)
{
    if (!tokenTableExists(db))
        return false;
    // A locking read: it waits while the transaction that stored the token
    // is still open, until the server has committed or rolled it back.
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM obnovy WHERE token=? LOCK IN SHARE MODE"), {token}).toInt() > 0;
}

// ---------------------------------------------------------------- settling

namespace {
using Outcome = SettledRestore::Outcome;

// Renames `from` to `to`; on a refusal `why` gets the reason.
bool move(const QByteArray &from, const QByteArray &to, QString &why)
{
    if (::rename(from.constData(), to.constData()) == 0)
        return true;
    why = QStringLiteral("%1 nelze přesunout na %2 (%3)").arg(QFile::decodeName(from), QFile::decodeName(to), systemMessage());
    return false;
}

// A folder without a note: an earlier version's staging (or one that is not
// the program's). Nothing of it is deleted; where the catalogue has no
// `scan`, the folder that belongs there is put back: the previous pictures
// where that version moved them away before its commit (`predchozi`), the
// restored ones where it had committed first (`scan-predchozi` beside them).
SettledRestore keepEarlier(const QByteArray &catalogue, const QByteArray &folder)
{
    SettledRestore r{Outcome::Kept, QFile::decodeName(folder), {}};
    r.message =
        QStringLiteral("Složka %1 zůstala po přerušené obnově ze zálohy ve starší verzi programu; program ji ponechal, "
                       "jak je. Může obsahovat rozbalenou zálohu a předchozí scany katalogu; až nebude potřeba, smažte ji.")
            .arg(r.folder);
    const QByteArray scan = catalogue + "/scan";
    if (exists(scan))
        return r;
    QByteArray back;
    if (exists(folder + "/predchozi"))
        back = folder + "/predchozi";
    else if (exists(folder + "/scan-predchozi") && exists(folder + "/scan"))
        back = folder + "/scan";
    if (back.isEmpty())
        return r;
    QString why;
    if (move(back, scan, why)) {
        syncFolder(catalogue);
        r.message += QStringLiteral(" Chybějící složka scan byla vrácena na místo z %1.").arg(QFile::decodeName(back));
    } else {
        r.message += QStringLiteral(" Složka scan chybí a nelze ji vrátit na místo: %1.").arg(why);
    }
    return r;
}

// Finishes (committed) or undoes a restore noted in `folder`, whose lock
// is held.
SettledRestore settleNoted(Database &db, const QString &catalogueDir, const QByteArray &folder, const Note &note)
{
    const QByteArray catalogue = QFile::encodeName(catalogueDir);
    const QByteArray scan = catalogue + "/scan", staged = folder + "/scan", previous = folder + "/predchozi";
    SettledRestore r{Outcome::Kept, QFile::decodeName(folder), {}};
    const bool committed = tokenStored(db, note.token);
    auto cannot = [&](const QString &why) {
        r.message = QStringLiteral("Obnovu katalogu ze zálohy%1, přerušenou ve složce %2, nelze %3: %4. Složka zůstává, jak je.")
                        .arg(archiveShown(note.archive), r.folder,
                             committed ? QStringLiteral("dokončit") : QStringLiteral("vrátit"), why);
        return r;
    };

    // No backup may see the pictures move.
    const FileLock scanLock = FileLock::wait(ScanLock::filePath(catalogueDir), FileLock::Kind::Exclusive);
    bool hasScan = exists(scan);
    const bool hasStaged = exists(staged), hasPrevious = exists(previous);
    // All three: the catalogue's scan was made again (empty) after the
    // first rename, by a start of the program before this one.
    if (hasScan && hasStaged && hasPrevious) {
        if (::rmdir(scan.constData()) != 0)
            return cannot(QStringLiteral("složka %1 vznikla znovu a není prázdná").arg(QFile::decodeName(scan)));
        hasScan = false;
    }
    QString why;
    if (committed) {
        // The restored pictures belong in place; the previous ones go with
        // the folder, as after every restore.
        if (hasStaged) {
            if (hasScan && !move(scan, previous, why))
                return cannot(why);
            if (!move(staged, scan, why))
                return cannot(why);
        } else if (!hasScan) {
            return cannot(QStringLiteral("obnovené scany chybějí"));
        }
    } else {
        // The catalogue's own pictures belong in place.
        if (hasPrevious) {
            if (hasScan && !hasStaged && !move(scan, staged, why))
                return cannot(why);
            if (!exists(scan) && !move(previous, scan, why))
                return cannot(why);
        }
    }
    syncFolder(catalogue);
    ScanStore::saveStepDone("restore settled");

    bool whole = false;
    if (removeStagingFolder(folder, &whole) && committed)
        dropToken(db, note.token);
    r.outcome = committed ? Outcome::Finished : Outcome::Undone;
    r.message = committed ? QStringLiteral("Obnova katalogu ze zálohy%1 byla přerušena po uložení tabulek; program ji dokončil.")
                                .arg(archiveShown(note.archive))
                          : QStringLiteral("Obnova katalogu ze zálohy%1 byla přerušena dřív, než se uložily tabulky; katalog "
                                           "zůstal ve stavu před obnovou.")
                                .arg(archiveShown(note.archive));
    if (!whole)
        r.message += QStringLiteral(" Složku %1 se nepodařilo celou smazat.").arg(r.folder);
    return r;
}
}

bool hasStagingFolders(const QString &catalogueDir)
{
    QList<QByteArray> names;
    if (!entriesOf(QFile::encodeName(catalogueDir), names))
        return false;
    return std::any_of(names.cbegin(), names.cend(), [](const QByteArray &n) { return n.startsWith(kPrefix); });
}

QList<SettledRestore> settleInterruptedRestores(Database &db, const QString &catalogueDir)
{
    QList<SettledRestore> out;
    const QByteArray catalogue = QFile::encodeName(catalogueDir);
    QList<QByteArray> names;
    if (!entriesOf(catalogue, names))
        return out;
    std::sort(names.begin(), names.end());
    for (const QByteArray &name : names) {
        const QByteArray folder = catalogue + '/' + name;
        struct stat st;
        if (!name.startsWith(kPrefix) || ::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        const QByteArray lockFile = folder + '/' + kLockName;
        if (!exists(lockFile)) {
            // Empty: a restore killed as it began (or one beginning now,
            // which then makes another). Otherwise an earlier version's.
            if (::rmdir(folder.constData()) != 0)
                out << keepEarlier(catalogue, folder);
            continue;
        }
        const FileLock lock = FileLock::attempt(QFile::decodeName(lockFile), FileLock::Kind::Exclusive);
        if (!lock.held()) {
            out << SettledRestore{Outcome::InUse, QFile::decodeName(folder),
                                  QStringLiteral("Ve složce %1 právě probíhá obnova katalogu ze zálohy; program ji nechal být.")
                                      .arg(QFile::decodeName(folder))};
            continue;
        }
        Note note;
        if (readNote(folder, note)) {
            out << settleNoted(db, catalogueDir, folder, note);
        } else if (onlySkeleton(folder)) {
            removeStagingFolder(folder);   // the restore died before it noted itself: nothing happened
        } else {
            out << keepEarlier(catalogue, folder);
        }
    }
    return out;
}

}   // namespace Backup

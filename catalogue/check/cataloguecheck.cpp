// The check's words and its repairs: the kinds and their headings, the
// folder for unused files, the temporary names of an interrupted save, the
// table of lookup columns and the picture name parts the run shares
// (checkparts.h), the safe repairs with the findings each acts on, and the
// report's lines. No check runs here: the run over the catalogue is
// checkrun.cpp, the examination of one picture pictureexam.cpp.
#include "check/cataloguecheck.h"

#include "check/checkparts.h"
#include "connection/database.h"
#include "connection/reservation.h"
#include "connection/errors.h"
#include "lookups/lookuppictures.h"
#include "pictures/scanlock.h"
#include "pictures/scanowners.h"
#include "pictures/scanstore.h"

#include <QFile>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CatalogueCheck {

const std::array<LookupColumn, 7> lookupColumns = {{
    {RowZnacky, "znacka", "značka", "značek"},
    {RowVelikosti, "velikost", "velikost", "velikostí"},
    {RowVarianty, "varianta", "varianta", "variant"},
    {RowJazyky, "jazyk", "jazyk", "jazyků"},
    {RowPotisky, "potisk", "potisk", "potisků"},
    {RowVyroba, "vyroba", "výroba", "výrob"},
    {RowKody, "kod", "kód", "kódů"},
}};

const QString kPictureSuffix = QLatin1String(kSuffixBytes);
const QString kThumbPrefix = QLatin1String(kThumbBytes);

namespace {

const LookupColumn &columnOf(int row)
{
    for (const LookupColumn &c : lookupColumns)
        if (c.row == row)
            return c;
    return lookupColumns[0];
}

// A folder opened for the move, closed at the end of its scope.
struct FolderFd {
    int fd = -1;
    FolderFd() = default;
    FolderFd(const FolderFd &) = delete;
    FolderFd &operator=(const FolderFd &) = delete;
    ~FolderFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QString systemText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Opens the folder `name` of the folder `at` without following a link;
// `shown` is how the messages name it. Returns false with the reason in
// `why` when it is a symbolic link, not a folder, or cannot be opened.
bool openFolderIn(int at, const QByteArray &name, const QString &shown, FolderFd &out, QString &why)
{
    out.fd = ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (out.fd >= 0)
        return true;
    const int err = errno;
    struct stat st;
    if (::fstatat(at, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        why = QStringLiteral("Soubory nelze přesunout: %1 je symbolický odkaz, ne složka v katalogu, a oprava nic "
                             "nepřesouvá mimo katalog.")
                  .arg(shown);
    else if (err == ENOTDIR)
        why = QStringLiteral("Soubory nelze přesunout: %1 není složka. Přejmenujte tento soubor a opravu spusťte znovu.")
                  .arg(shown);
    else
        why = QStringLiteral("Složku %1 nelze otevřít: %2").arg(shown, systemText(err));
    return false;
}

bool entryExists(int dirFd, const QString &name)
{
    struct stat st;
    return ::fstatat(dirFd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// A free name for `file` in the folder `dirFd`: the name itself, or
// "stem (2).jpg" and on.
QString freeNameIn(int dirFd, const QString &file)
{
    if (!entryExists(dirFd, file))
        return file;
    const qsizetype dot = file.endsWith(kPictureSuffix) ? file.size() - kPictureSuffix.size() : file.size();
    for (int n = 2;; ++n) {
        const QString candidate = file.left(dot) + QStringLiteral(" (%1)").arg(n) + file.mid(dot);
        if (!entryExists(dirFd, candidate))
            return candidate;
    }
}

// Renames `from` in the folder `fromFd` to `to` in the folder `toFd`, never
// over an entry of that name (EEXIST then). Returns 0 or the error number.
int renameNoReplace(int fromFd, const QString &from, int toFd, const QString &to)
{
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    if (::renameat2(fromFd, a.constData(), toFd, b.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that cannot refuse to replace: the name was free a moment ago.
    if (entryExists(toFd, to))
        return EEXIST;
    return ::renameat(fromFd, a.constData(), toFd, b.constData()) == 0 ? 0 : errno;
}

// The scan names a file in "scan" is a picture of: "N.jpg" is the picture of
// N, "mini_N.jpg" the thumbnail of N or the picture of a name that itself
// begins with "mini_" (a brand "mini"). A temporary file is no name's.
QStringList namesOfFile(const QString &file)
{
    QStringList names;
    if (!file.endsWith(kPictureSuffix))
        return names;
    const QString stem = file.chopped(kPictureSuffix.size());
    names << stem;
    if (stem.startsWith(kThumbPrefix))
        names << stem.mid(kThumbPrefix.size());
    return names;
}

}   // namespace

const QList<Kind> &kinds()
{
    static const QList<Kind> all = {Kind::MissingPicture,    Kind::MissingThumbnail,   Kind::UnreadablePicture,
                                    Kind::NotAFile,          Kind::ThumbnailSize,      Kind::OrphanFile,
                                    Kind::TemporaryFile,     Kind::SharedScanName,     Kind::MissingLookupRow,
                                    Kind::UnusedLookupValue, Kind::DuplicateLookupText};
    return all;
}

QString kindTitle(Kind kind)
{
    switch (kind) {
    case Kind::MissingPicture: return QStringLiteral("Záznamy bez scanu");
    case Kind::MissingThumbnail: return QStringLiteral("Záznamy bez náhledu");
    case Kind::UnreadablePicture: return QStringLiteral("Poškozené obrázky");
    case Kind::NotAFile: return QStringLiteral("Položky ve složce scan, které nejsou obyčejné soubory");
    case Kind::ThumbnailSize: return QStringLiteral("Náhledy jiné velikosti než scan");
    case Kind::OrphanFile: return QStringLiteral("Soubory, které nepatří žádnému záznamu");
    case Kind::TemporaryFile: return QStringLiteral("Zbytky nedokončených uložení");
    case Kind::SharedScanName: return QStringLiteral("Různé záznamy se stejným scanem");
    case Kind::MissingLookupRow: return QStringLiteral("Záznamy s hodnotou, která v seznamu chybí");
    case Kind::UnusedLookupValue: return QStringLiteral("Nepoužité hodnoty seznamů");
    case Kind::DuplicateLookupText: return QStringLiteral("Hodnoty zapsané v seznamu vícekrát");
    }
    return QString();
}

int Report::count(Kind kind) const
{
    return int(std::count_if(findings.cbegin(), findings.cend(), [&](const Finding &f) { return f.kind == kind; }));
}

QString unusedFolderName()
{
    return QStringLiteral("nepouzite");
}
QString unusedFolder()
{
    return ScanFiles::dir() + QLatin1Char('/') + unusedFolderName();
}

bool isTemporaryName(const QString &fileName)
{
    // QSaveFile names its temporary file after the final one: "<name>.XXXXXX".
    const qsizetype n = fileName.size();
    if (n < 7 + kPictureSuffix.size() || fileName.at(n - 7) != QLatin1Char('.'))
        return false;
    for (qsizetype i = n - 6; i < n; ++i) {
        const QChar c = fileName.at(i);
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    }
    return QStringView(fileName).first(n - 7).endsWith(kPictureSuffix);
}

// ---------------------------------------------------------------- repairs

namespace {
QVector<Finding> select(const Report &report, std::initializer_list<Kind> wanted)
{
    QVector<Finding> out;
    for (const Finding &f : report.findings)
        if (f.repairable && std::find(wanted.begin(), wanted.end(), f.kind) != wanted.end())
            out << f;
    return out;
}
}

QVector<Finding> thumbnailsToMake(const Report &report)
{
    // One thumbnail for each name, however many records share it.
    QVector<Finding> out;
    QSet<QString> seen;
    for (const Finding &f : select(report, {Kind::MissingThumbnail}))
        if (!seen.contains(f.scanName)) {
            seen.insert(f.scanName);
            out << f;
        }
    return out;
}

QVector<Finding> filesToMove(const Report &report)
{
    return select(report, {Kind::OrphanFile, Kind::TemporaryFile});
}

QVector<Finding> unusedLookupValues(const Report &report)
{
    return select(report, {Kind::UnusedLookupValue});
}

QVector<Finding> duplicateLookupValues(const Report &report)
{
    return select(report, {Kind::DuplicateLookupText});
}

RepairResult remakeThumbnails(const QVector<Finding> &findings)
{
    RepairResult r;
    for (const Finding &f : findings) {
        const QString file = kThumbPrefix + f.scanName + kPictureSuffix;
        try {
            if (ScanStore::remakeThumbnail(f.scanName))
                r.done << QStringLiteral("Vytvořen náhled %1").arg(file);
            else
                r.failed << QStringLiteral("Náhled %1 už existuje, nechávám ho být").arg(file);
        } catch (const AppError &e) {
            r.failed << QStringLiteral("Náhled %1 nelze vytvořit: %2").arg(file, e.message());
        }
    }
    return r;
}

RepairResult moveUnusedFiles(Database &db, const QVector<Finding> &findings)
{
    RepairResult r;
    if (findings.isEmpty())
        return r;
    // Both folders are opened without following a link, and every file is
    // moved from the one to the other by their descriptors: a link put in
    // place of "scan" or "scan/nepouzite" never takes a file out of the
    // catalogue.
    QString why;
    FolderFd scan, target;
    if (!openFolderIn(AT_FDCWD, QFile::encodeName(ScanFiles::dir()), ScanFiles::dir(), scan, why)) {
        r.failed << why;
        return r;
    }
    const QByteArray unusedName = QFile::encodeName(unusedFolderName());
    if (::mkdirat(scan.fd, unusedName.constData(), 0777) != 0 && errno != EEXIST) {
        const int err = errno;
        r.failed << QStringLiteral("Složku %1 nelze vytvořit: %2").arg(unusedFolder(), systemText(err));
        return r;
    }
    if (!openFolderIn(scan.fd, unusedName, unusedFolder(), target, why)) {
        r.failed << why;
        return r;
    }
    // The lists as they are now: a can saved since the check may use a value
    // added since.
    LookupLists lists;
    bool listsRead = false;
    const FileLock lock = ScanLock::forRemoval();   // while a backup runs, the files stay
    for (const Finding &f : findings) {
        if (!lock.held()) {
            r.failed
                << QStringLiteral("Soubor %1 zůstává ve složce scan: právě se zálohuje katalog, přesuňte ho později").arg(f.file);
            continue;
        }
        struct stat st;
        if (::fstatat(scan.fd, QFile::encodeName(f.file).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) {
            r.failed << QStringLiteral("Soubor %1 už ve složce scan není").arg(f.file);
            continue;
        }
        // Asked again right before the move: a stored record with the name
        // keeps the file where its pictures are looked for.
        qint64 owner = 0;
        for (const QString &name : namesOfFile(f.file)) {
            if (!ScanStore::checkName(name).ok())
                continue;
            if (!listsRead) {
                for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
                    lists.load(row, db);
                listsRead = true;
            }
            const QList<TZaznam> records = recordsNamed(db, name, 0, lists);
            if (!records.isEmpty()) {
                owner = records.first().id;
                break;
            }
        }
        if (owner != 0) {
            ++r.inUse;
            r.failed << QStringLiteral("Soubor %1 zůstal ve složce scan: mezitím ho začal používat záznam č. %2")
                            .arg(f.file)
                            .arg(owner);
            continue;
        }
        // A rename within one file system: the file is always whole under
        // one of its two names, and a name taken in the target is never
        // replaced (one taken meanwhile gives the next free name).
        QString name;
        int err = EEXIST;
        for (int attempt = 0; attempt < 5 && err == EEXIST; ++attempt) {
            name = freeNameIn(target.fd, f.file);
            err = renameNoReplace(scan.fd, f.file, target.fd, name);
        }
        if (err == 0) {
            ScanStore::saveStepDone("file moved");
            r.done << (name == f.file ? QStringLiteral("Soubor %1 přesunut do %2").arg(f.file, unusedFolder())
                                      : QStringLiteral("Soubor %1 přesunut do %2 jako %3").arg(f.file, unusedFolder(), name));
        } else {
            r.failed << QStringLiteral("Soubor %1 nelze přesunout: %2").arg(f.file, systemText(err));
        }
    }
    return r;
}

RepairResult deleteUnusedLookupValues(Database &db, const QVector<Finding> &findings)
{
    RepairResult r;
    for (const Finding &f : findings) {
        if (f.kind != Kind::UnusedLookupValue || f.lookupIds.isEmpty())
            continue;
        const LookupRowInfo &info = lookupRow(f.lookupRow);
        const LookupColumn &c = columnOf(f.lookupRow);
        const int id = f.lookupIds.first();
        // One statement: the value goes only while no record uses it (and,
        // on a cluster, not beside a save of a record that spells it:
        // Reservation::meetValueChange).
        int deleted = 0;
        Reservation::inTransaction(db, [&] {
            Reservation::meetValueChange(db, Reservation::Value{f.lookupRow, static_cast<int16_t>(id)});
            deleted = db.exec(QStringLiteral("DELETE FROM %1 WHERE ID=? AND NOT EXISTS (SELECT 1 FROM zaznamy WHERE %2=?)")
                                  .arg(QLatin1String(info.table), QLatin1String(c.recordColumn)),
                              {id, id})
                          .numRowsAffected();
        });
        if (deleted > 0)
            r.done << QStringLiteral("Smazána hodnota: %1").arg(f.text.section(QStringLiteral(" – "), 0, 0));
        else
            r.failed << QStringLiteral("Hodnota zůstala (mezitím se začala používat nebo už není v seznamu): %1")
                            .arg(f.text.section(QStringLiteral(" – "), 0, 0));
    }
    return r;
}

RepairResult mergeDuplicateLookupValues(Database &db, const QVector<Finding> &findings)
{
    RepairResult r;
    for (const Finding &f : findings) {
        if (f.kind != Kind::DuplicateLookupText || f.lookupIds.size() < 2)
            continue;
        const LookupColumn &c = columnOf(f.lookupRow);
        const int16_t into = f.lookupIds.first();
        for (qsizetype i = 1; i < f.lookupIds.size(); ++i) {
            const int16_t from = f.lookupIds.at(i);
            // The texts as they are now, for the lines.
            LookupLists lists;
            lists.load(f.lookupRow, db);
            const QString value =
                QStringLiteral("%1 „%2“ (č. %3)").arg(QString::fromUtf8(c.what), lists.textOfId(f.lookupRow, from)).arg(from);
            try {
                bool stays = false;
                const QList<LookupRenamePlan::Move> moved = mergeLookupValue(db, f.lookupRow, from, into, &stays);
                QString line = QStringLiteral("Sloučena hodnota: %1 do č. %2").arg(value).arg(into);
                if (!moved.isEmpty())
                    line += QStringLiteral(", přejmenovány obrázky: %1")
                                .arg(countText(moved.size(), "název scanu", "názvy scanů", "názvů scanů"));
                if (stays)
                    r.failed
                        << QStringLiteral("Hodnota zůstala v seznamu (mezitím ji začal používat další záznam): %1").arg(value);
                else
                    r.done << line;
            } catch (const LookupChangeRefused &e) {
                r.failed << QStringLiteral("Hodnotu nelze sloučit: %1 do č. %2. %3").arg(value).arg(into).arg(e.message());
            } catch (const DatabaseError &) {
                throw;
            } catch (const AppError &e) {
                r.failed << QStringLiteral("Hodnotu nelze sloučit: %1 do č. %2. %3").arg(value).arg(into).arg(e.message());
            }
        }
    }
    return r;
}

QString countText(qint64 n, const char *one, const char *few, const char *many)
{
    const char *word = n == 1 ? one : (n >= 2 && n <= 4) ? few : many;
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(word));
}

QStringList reportLines(const Report &report)
{
    QStringList lines;
    lines << QStringLiteral("Zkontrolováno: %1, %2 ve složce scan, %3%4.")
                 .arg(countText(report.records, "záznam", "záznamy", "záznamů"),
                      countText(report.files, "soubor", "soubory", "souborů"),
                      countText(report.pictures, "obrázek", "obrázky", "obrázků"),
                      report.thorough ? QStringLiteral(" (důkladně)") : QString());
    for (Kind k : kinds()) {
        const int n = report.count(k);
        if (n == 0)
            continue;
        lines << QString() << QStringLiteral("%1 (%2)").arg(kindTitle(k)).arg(n);
        for (const Finding &f : report.findings)
            if (f.kind == k)
                lines << QStringLiteral("  ") + f.text;
    }
    lines << QString();
    if (report.cancelled)
        lines << QStringLiteral("Kontrola byla přerušena, výsledek není úplný.");
    else if (report.findings.isEmpty())
        lines << QStringLiteral("Katalog je v pořádku.");
    else
        lines << QStringLiteral("Nalezeno: %1.").arg(countText(report.findings.size(), "problém", "problémy", "problémů"));
    return lines;
}

}   // namespace CatalogueCheck

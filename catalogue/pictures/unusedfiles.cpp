/*
 * Clears a scan name by renaming its full picture and thumbnail into a side folder. Both paths go
 * through the same steps in turn: skip if no file is there or it is the record's own, make the
 * folder, pick a free name, rename. The two moves are not one unit, so a throw on the second
 * leaves the first done.
 */
#include "pictures/unusedfiles.h"

#include "connection/errors.h"
#include "pictures/scanstore.h"
#include "records/types.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace UnusedFiles {

namespace {

const QString kSuffix = QStringLiteral(".jpg");

// Whether `a` and `b` are one file under two names.
bool sameFile(const QString &a, const QString &b)
{
    struct stat sa {
    }, sb{};
    // Device and inode together identify a file, so hard links match whatever their names. If
    // either path is missing the answer is false.
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}   // namespace

QString folderName()
{
    return QStringLiteral("nepouzite");
}
QString folder()
{
    return ScanFiles::dir() + QLatin1Char('/') + folderName();
}

QString freeNameIn(const QDir &dir, const QString &file)
{
    if (!QFileInfo::exists(dir.filePath(file)))
        return file;
    // For "a.jpg" dot is 1, so the first candidate is "a (2).jpg"; a name without the suffix gets
    // the number at its end.
    const qsizetype dot = file.endsWith(kSuffix) ? file.size() - kSuffix.size() : file.size();
    for (int n = 2;; ++n) {
        const QString candidate = file.left(dot) + QStringLiteral(" (%1)").arg(n) + file.mid(dot);
        if (!QFileInfo::exists(dir.filePath(candidate)))
            return candidate;
    }
}

QStringList setAside(const QString &scanName, const QString &ownName)
{
    ScanStore::requireValidName(scanName);
    // With an invalid own name nothing is compared, and a file under scanName is moved.
    const bool ownValid = ScanStore::checkName(ownName).ok();
    const QString paths[2] = {ScanFiles::fullPath(scanName), ScanFiles::thumbPath(scanName)};
    const QString own[2] = {ScanFiles::fullPath(ownName), ScanFiles::thumbPath(ownName)};
    QStringList moved;
    for (int i = 0; i < 2; ++i) {
        if (!QFileInfo(paths[i]).isFile() || (ownValid && sameFile(paths[i], own[i])))
            continue;
        if (!QDir().mkpath(folder()))
            throw AppError(QStringLiteral("Složku %1 nelze vytvořit.").arg(folder()));
        // QFile::rename never replaces a file of the target name.
        const QDir target(folder());
        const QString to = target.filePath(freeNameIn(target, QFileInfo(paths[i]).fileName()));
        QFile file(paths[i]);
        if (!file.rename(to))
            throw AppError(QStringLiteral("Soubor %1 nelze přesunout do %2: %3").arg(paths[i], folder(), file.errorString()));
        ScanStore::saveStepDone("file set aside");
        moved << to;
    }
    return moved;
}

}   // namespace UnusedFiles

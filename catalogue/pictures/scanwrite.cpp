// The writing and removing functions of ScanStore (scanstore.h): SavePlan
// (commit, rollback), prepareInsert, prepareUpdate, prepareRename,
// syncFolder, removeFiles and remakeThumbnail, with the atomic steps they are made of
// (writeAtomically, copyAtomically, linkOrCopyAtomically: a file under a
// scan name is always whole) and the crash tests' step hook. The order of
// work between files and rows is the caller's (scanstore.h). Pictures are
// read through the capped reader (scanread.h); the names and the sharing
// rules are scanstore.cpp.
#include "pictures/scanread.h"
#include "pictures/scanlock.h"
#include "pictures/scanstore.h"
#include "connection/log.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace ScanStore {

SaveStepHook saveStepHookForTests = nullptr;

// ---------------------------------------------------------------- writing and removing

namespace {

// The picture as an opaque bitmap: transparent parts lie on white.
QImage opaque(const QImage &img)
{
    if (!img.hasAlphaChannel())
        return img.format() == QImage::Format_RGB32 || img.format() == QImage::Format_Grayscale8
                   ? img
                   : img.convertToFormat(QImage::Format_RGB32);
    QImage out(img.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, img);
    p.end();
    return out;
}

QByteArray encodeJpeg(const QImage &img, int quality, const QString &what)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(img))
        throw AppError(QStringLiteral("Obrázek %1 nelze uložit jako JPEG: %2").arg(what, writer.errorString()));
    return bytes;
}

// Sends what the save file still buffers to the disk. QSaveFile::commit()
// does not notice when that last write fails (a full disk) and would put the
// shortened file under its final name; a failure here cancels the file.
void flushOrCancel(QSaveFile &f, const QString &path)
{
    if (!f.flush()) {
        const QString err = f.errorString();
        f.cancelWriting();
        throw AppError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(path, err));
    }
}

// Writes a whole file under `path` or nothing: the data goes to a temporary
// file beside it, which replaces the final name only once it is complete and
// flushed to disk.
void writeAtomically(const QString &path, const QByteArray &data)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("Soubor %1 nelze vytvořit: %2").arg(path, f.errorString()));
    // In two halves, so that the crash tests can stop a save in the middle
    // of a file.
    const qsizetype half = data.size() / 2;
    for (const QByteArrayView part : {QByteArrayView(data).first(half), QByteArrayView(data).sliced(half)}) {
        if (f.write(part.data(), part.size()) != part.size()) {
            const QString err = f.errorString();
            f.cancelWriting();
            throw AppError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(path, err));
        }
        saveStepDone(part.data() == data.constData() ? "half of a temporary file written" : "temporary file written");
    }
    flushOrCancel(f, path);
    if (!f.commit())
        throw AppError(QStringLiteral("Soubor %1 nelze uložit: %2").arg(path, f.errorString()));
    saveStepDone("file stored");
}

// Copies `from` to `to` the same way, piece by piece.
void copyAtomically(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Soubor %1 nelze otevřít: %2").arg(from, in.errorString()));
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("Soubor %1 nelze vytvořit: %2").arg(to, out.errorString()));
    QByteArray chunk;
    for (;;) {
        chunk = in.read(1 << 20);
        if (in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            throw AppError(QStringLiteral("Soubor %1 nelze přečíst: %2").arg(from, in.errorString()));
        }
        if (chunk.isEmpty())
            break;
        if (out.write(chunk) != chunk.size()) {
            const QString err = out.errorString();
            out.cancelWriting();
            throw AppError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(to, err));
        }
        saveStepDone("part of a temporary copy written");
    }
    flushOrCancel(out, to);
    if (!out.commit())
        throw AppError(QStringLiteral("Soubor %1 nelze uložit: %2").arg(to, out.errorString()));
    saveStepDone("copy stored");
}

void removeInto(RemoveReport &report, const QString &path)
{
    QFile f(path);
    if (!QFileInfo::exists(path)) {
        report.passedOver << path;
        report.messages << QStringLiteral("Soubor %1 neexistuje.").arg(path);
        qCInfo(vzLog, "%s", qUtf8Printable(report.messages.last()));
        return;
    }
    if (f.remove()) {
        report.removed << path;
    } else {
        report.passedOver << path;
        report.messages << QStringLiteral("Soubor %1 nelze smazat: %2").arg(path, f.errorString());
        qCWarning(vzLog, "%s", qUtf8Printable(report.messages.last()));
    }
}

bool fileExists(const QString &path)
{
    return QFileInfo(path).isFile();
}

}   // namespace

SavePlan::SavePlan(SavePlan &&o) noexcept
    : m_pending(std::exchange(o.m_pending, false))
    , m_created(std::move(o.m_created))
    , m_kept(std::move(o.m_kept))
    , m_toRemove(std::move(o.m_toRemove))
{}

SavePlan &SavePlan::operator=(SavePlan &&o) noexcept
{
    if (this != &o) {
        if (m_pending)
            rollback();
        m_pending = std::exchange(o.m_pending, false);
        m_created = std::move(o.m_created);
        m_kept = std::move(o.m_kept);
        m_toRemove = std::move(o.m_toRemove);
    }
    return *this;
}

SavePlan::~SavePlan()
{
    if (m_pending)
        rollback();
}

RemoveReport SavePlan::commit()
{
    RemoveReport report;
    if (!m_pending)
        return report;
    m_pending = false;
    const FileLock lock = ScanLock::forRemoval();   // while a backup runs, the old files stay
    for (const QString &path : std::as_const(m_toRemove)) {
        if (!lock.held()) {
            report.passedOver << path;
            report.messages << ScanLock::keptMessage(path);
            continue;
        }
        removeInto(report, path);
        saveStepDone("old file removed");
    }
    return report;
}

RemoveReport SavePlan::rollback()
{
    RemoveReport report;
    if (!m_pending)
        return report;
    m_pending = false;
    // Newest first, so that a pair is undone in reverse order of writing.
    for (auto it = m_created.crbegin(); it != m_created.crend(); ++it)
        removeInto(report, *it);
    return report;
}

SavePlan prepareInsert(const QString &sourcePath, const QString &scanName)
{
    requireValidName(scanName);
    const QString targets[2] = {ScanFiles::fullPath(scanName), ScanFiles::thumbPath(scanName)};

    SavePlan plan;
    plan.m_pending = true;
    FilePlan steps[2];
    for (int i = 0; i < 2; ++i) {
        steps[i] = planInsert(fileExists(targets[i]));
        if (!steps[i].createTarget)
            plan.m_kept << targets[i];
    }
    if (!steps[0].createTarget && !steps[1].createTarget)
        return plan;

    // Everything that can fail on the picture itself happens before the
    // first file is written.
    const QByteArray source = readCapped(sourcePath);
    const Decoded decoded = decode(source, sourcePath, QSize());
    const QImage bitmap = opaque(decoded.image);
    QByteArray contents[2];
    if (steps[0].createTarget)
        contents[0] = decoded.format == "jpeg" ? source : encodeJpeg(bitmap, kFullQuality, sourcePath);
    if (steps[1].createTarget)
        contents[1] = encodeJpeg(bitmap, kThumbQuality, sourcePath);

    for (int i = 0; i < 2; ++i) {
        if (!steps[i].createTarget)
            continue;
        writeAtomically(targets[i], contents[i]);   // a throw rolls back what this plan wrote
        plan.m_created << targets[i];
    }
    return plan;
}

namespace {

// Gives the file `from` the second name `to`. A link appears in one step,
// so `to` never names half a file; where links cannot be made (a file
// system without them) the file is copied atomically instead.
void linkOrCopyAtomically(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::create_hard_link(std::filesystem::path(QFile::encodeName(from).toStdString()),
                                      std::filesystem::path(QFile::encodeName(to).toStdString()), ec);
    if (!ec) {
        saveStepDone("link stored");
        return;
    }
    if (ec == std::errc::file_exists || QFileInfo::exists(to))
        throw AppError(QStringLiteral("Soubor %1 už existuje.").arg(to));
    copyAtomically(from, to);
}

}   // namespace

SavePlan SavePlan::move(const QString &oldName, const QString &newName, bool oldStillUsed, Transfer transfer)
{
    SavePlan plan;
    plan.m_pending = true;
    if (oldName == newName)
        return plan;
    requireValidName(newName);
    // An old name that cannot name a file has no files to move.
    const bool oldValid = checkName(oldName).ok();
    const QString from[2] = {ScanFiles::fullPath(oldName), ScanFiles::thumbPath(oldName)};
    const QString to[2] = {ScanFiles::fullPath(newName), ScanFiles::thumbPath(newName)};
    for (int i = 0; i < 2; ++i) {
        const bool targetExists = fileExists(to[i]);
        const FilePlan step = planUpdate(false, oldValid && fileExists(from[i]), targetExists, oldStillUsed);
        if (targetExists)
            plan.m_kept << to[i];
        if (step.createTarget) {
            transfer(from[i], to[i]);   // a throw rolls back what this plan made
            plan.m_created << to[i];
        }
        if (step.removeOld)
            plan.m_toRemove << from[i];
    }
    return plan;
}

SavePlan prepareUpdate(const QString &oldName, const QString &newName, bool oldStillUsed)
{
    return SavePlan::move(oldName, newName, oldStillUsed, copyAtomically);
}

SavePlan prepareRename(const QString &oldName, const QString &newName, bool oldStillUsed)
{
    return SavePlan::move(oldName, newName, oldStillUsed, linkOrCopyAtomically);
}

bool remakeThumbnail(const QString &scanName)
{
    requireValidName(scanName);
    const QString thumb = ScanFiles::thumbPath(scanName);
    if (fileExists(thumb))
        return false;
    const QString full = ScanFiles::fullPath(scanName);
    // Decoded and encoded whole before the file is written.
    const QByteArray source = readCapped(full);
    const Decoded decoded = decode(source, full, QSize());
    writeAtomically(thumb, encodeJpeg(opaque(decoded.image), kThumbQuality, full));
    return true;
}

void syncFolder()
{
    const QString dir = ScanFiles::dir();
    auto failed = [&](int err) {
        return AppError(
            QStringLiteral("Složku %1 nelze zapsat na disk: %2").arg(dir, QString::fromLocal8Bit(std::strerror(err))));
    };
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw failed(errno);
    int rc;
    do
        rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    const int err = errno;
    ::close(fd);
    // A file system that cannot sync a folder (EINVAL) keeps its entries
    // its own way; there is nothing more to ask of it.
    if (rc != 0 && err != EINVAL)
        throw failed(err);
    saveStepDone("folder synced");
}

RemoveReport removeFiles(const QString &scanName, bool stillUsed)
{
    RemoveReport report;
    const NameCheck check = checkName(scanName);
    if (!check.ok()) {
        report.messages << check.message;
        return report;
    }
    const FileLock lock = ScanLock::forRemoval();   // while a backup runs, the files stay
    for (const QString &path : {ScanFiles::fullPath(scanName), ScanFiles::thumbPath(scanName)}) {
        const bool exists = QFileInfo::exists(path);
        if (planDelete(exists, stillUsed).removeOld && !lock.held()) {
            report.passedOver << path;
            report.messages << ScanLock::keptMessage(path);
        } else if (planDelete(exists, stillUsed).removeOld) {
            removeInto(report, path);
            saveStepDone("file of a deleted record removed");
        } else if (!exists) {
            report.passedOver << path;
            report.messages << QStringLiteral("Soubor %1 neexistuje.").arg(path);
        }
    }
    return report;
}

}   // namespace ScanStore

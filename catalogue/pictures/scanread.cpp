// The capped picture reader (scanread.h) and the reading functions of
// ScanStore (loadPicture, checkPicture, loadThumbnail, loadFullPicture):
// a file is read whole up to kMaxFileBytes, its header checked (format, the
// pixel cap, a JPEG whole to its end marker) before any pixel is decoded.
// Nothing here writes a file; the names are checked by scanstore.cpp, the
// saves are scanwrite.cpp.
#include "pictures/scanread.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ScanStore {

// ---------------------------------------------------------------- reading pictures

namespace {

// True when JPEG data runs from its start marker to its end marker (EOI):
// a truncated file stops inside a segment or inside the compressed data.
bool jpegComplete(const QByteArray &data)
{
    const auto *d = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype n = data.size();
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return false;
    qsizetype i = 2;
    for (;;) {
        while (i < n && d[i] != 0xFF)   // tolerate stray bytes between segments
            ++i;
        while (i < n && d[i] == 0xFF)
            ++i;
        if (i >= n)
            return false;
        const unsigned char m = d[i++];
        if (m == 0xD9)
            return true;
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7))
            continue;
        if (i + 2 > n)
            return false;
        const int len = (d[i] << 8) | d[i + 1];
        if (len < 2 || i + len > n)
            return false;
        i += len;
        if (m != 0xDA)
            continue;
        // Compressed data of a scan: ends at the first marker that is
        // neither a stuffed 0xFF00 nor a restart marker.
        for (;;) {
            const void *ff = std::memchr(d + i, 0xFF, size_t(n - i));
            if (!ff)
                return false;
            i = reinterpret_cast<const unsigned char *>(ff) - d;
            if (i + 1 >= n)
                return false;
            const unsigned char next = d[i + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                i += 2;
                continue;
            }
            if (next == 0xFF) {
                ++i;
                continue;
            }
            break;   // a marker: back to the segment loop
        }
    }
}

}   // namespace

QString notAFileKind(unsigned mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG: return QString();
    case S_IFIFO: return QStringLiteral("pojmenovaná roura (FIFO)");
    case S_IFSOCK: return QStringLiteral("soket");
    case S_IFCHR:
    case S_IFBLK: return QStringLiteral("zařízení");
    case S_IFDIR: return QStringLiteral("složka");
    default: return QStringLiteral("zvláštní druh souboru");
    }
}

QByteArray readCapped(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    auto notAFile = [&](unsigned mode) {
        return AppError(
            QStringLiteral("Soubor %1 není obyčejný soubor, ale %2; obrázek se z něj nečte.").arg(path, notAFileKind(mode)));
    };
    auto cannotOpen = [&](int err) {
        return AppError(QStringLiteral("Soubor %1 nelze otevřít: %2").arg(path, QString::fromLocal8Bit(std::strerror(err))));
    };
    // Only a regular file is opened, and without waiting: should the name
    // have become a named pipe meanwhile, the open returns at once and the
    // open file says what it is.
    struct stat st;
    if (::stat(native.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw AppError(QStringLiteral("Soubor %1 neexistuje.").arg(path));
        throw cannotOpen(errno);
    }
    if (!S_ISREG(st.st_mode))
        throw notAFile(st.st_mode);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw cannotOpen(errno);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw notAFile(st.st_mode);
    }
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw AppError(QStringLiteral("Soubor %1 nelze otevřít: %2").arg(path, f.errorString()));
    }
    if (f.size() > kMaxFileBytes)
        throw AppError(QStringLiteral("Soubor %1 je příliš velký (%2 bajtů).").arg(path).arg(f.size()));
    // A buffer of the file's own size (and one byte more, to notice a file
    // that grew), not one of the cap: that would take 256 MiB for every
    // thumbnail.
    QByteArray data = f.read(std::min<qint64>(f.size(), kMaxFileBytes) + 1);
    if (f.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("Soubor %1 nelze přečíst: %2").arg(path, f.errorString()));
    if (data.size() > kMaxFileBytes)
        throw AppError(QStringLiteral("Soubor %1 je příliš velký.").arg(path));
    if (data.isEmpty())
        throw AppError(QStringLiteral("Soubor %1 je prázdný.").arg(path));
    return data;
}

namespace {

// What is checked of picture data before any pixel is decoded: a format the
// reader knows, a pixel size within the cap, a JPEG whole to its end marker.
// Sets `reader` up to read `buffer` (which holds `data`); returns the format
// ("jpeg", "png", ...).
QByteArray checkHeader(QImageReader &reader, QBuffer &buffer, const QByteArray &data, const QString &path)
{
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // Room for kMaxPixels at four bytes each, and not more.
    reader.setAllocationLimit(int((kMaxPixels * 4) / (1024 * 1024) + 1));
    if (!reader.canRead())
        throw AppError(QStringLiteral("Soubor %1 není obrázek v podporovaném formátu.").arg(path));
    QByteArray format = reader.format().toLower();
    if (format == "jpg")
        format = "jpeg";
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPixels)
        throw AppError(QStringLiteral("Obrázek %1 je příliš velký: %2 × %3 bodů, nejvýše %4 megapixelů.")
                           .arg(path)
                           .arg(size.width())
                           .arg(size.height())
                           .arg(kMaxPixels / 1'000'000));
    if (size.isValid() && size.isEmpty())
        throw AppError(QStringLiteral("Obrázek %1 nemá žádné body.").arg(path));
    if (format == "jpeg" && !jpegComplete(data))
        throw AppError(QStringLiteral("Obrázek %1 je poškozený nebo neúplný.").arg(path));
    return format;
}

}   // namespace

// Decodes picture data with the pixel cap; `box` as in loadPicture.
Decoded decode(const QByteArray &data, const QString &path, const QSize &box)
{
    QBuffer buffer;
    QImageReader reader;
    Decoded out;
    out.format = checkHeader(reader, buffer, data, path);
    const QSize size = reader.size();
    if (box.isValid() && !box.isEmpty() && size.isValid()) {
        QSize wanted = size;
        // The reader decodes in stored orientation; fit the rotated picture
        // when the orientation turns it by 90 degrees.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize fitBox = turned ? box.transposed() : box;
        if (wanted.width() > fitBox.width() || wanted.height() > fitBox.height())
            wanted = wanted.scaled(fitBox, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        reader.setScaledSize(wanted);
    }
    if (!reader.read(&out.image) || out.image.isNull())
        throw AppError(QStringLiteral("Obrázek %1 je poškozený nebo neúplný: %2").arg(path, reader.errorString()));
    return out;
}

QImage loadPicture(const QString &path, const QSize &box)
{
    return decode(readCapped(path), path, box).image;
}

void checkPicture(const QString &path)
{
    const QByteArray data = readCapped(path);
    QBuffer buffer;
    QImageReader reader;
    if (checkHeader(reader, buffer, data, path) == "jpeg")
        return;
    // Other formats have no end marker to look for: a small decode shows
    // that they are whole.
    reader.setScaledSize(QSize(64, 64));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw AppError(QStringLiteral("Obrázek %1 je poškozený nebo neúplný: %2").arg(path, reader.errorString()));
}

QImage loadThumbnail(const QString &scanName, const QSize &box)
{
    requireValidName(scanName);
    return loadPicture(ScanFiles::thumbPath(scanName), box);
}

QImage loadFullPicture(const QString &scanName, const QSize &box)
{
    requireValidName(scanName);
    return loadPicture(ScanFiles::fullPath(scanName), box);
}

}   // namespace ScanStore

// The check's look at one picture file: the quick look (examineQuick: one
// read of the header, one of the last bytes, readAt for both), Qt's reader
// for what the quick look cannot tell (examineWithReader), and the thorough
// full decode (examine). Nothing here knows records, scan names or the report;
// nothing is written. See pictureexam.h.
#include "check/pictureexam.h"

#include "connection/errors.h"
#include "pictures/jpegheader.h"
#include "pictures/scanstore.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CatalogueCheck {

namespace {

constexpr size_t kHeadBytes = 16 * 1024;          // the first read of a picture
constexpr size_t kMaxHeaderBytes = 1024 * 1024;   // a longer header is left to the reader
constexpr size_t kTailBytes = 4096;               // where the end marker is looked for

// A picture whose content is not JPEG, or whose header the quick look does
// not find plainly well formed: Qt's reader looks at it (the name says JPEG;
// the reader looks at the content when it is not). It reads the file the
// quick look has open as `fd`, from its start.
Picture examineWithReader(int fd)
{
    Picture p;
    QFile f;
    if (::lseek(fd, 0, SEEK_SET) != 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        p.problem = QStringLiteral("soubor nelze otevřít: %1").arg(f.errorString());
        return p;
    }
    if (f.size() == 0) {
        p.problem = QStringLiteral("soubor je prázdný");
        return p;
    }
    QByteArray format;
    {
        QImageReader reader(&f, "jpeg");
        format = reader.format();
        QSize size = reader.size();
        if (format.isEmpty() || !size.isValid() || size.isEmpty()) {
            p.problem = QStringLiteral("soubor není čitelný obrázek");
            return p;
        }
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            size.transpose();
        p.size = size;
    }
    if (format == "jpeg" || format == "jpg") {
        const qint64 size = f.size();
        const qint64 tail = std::min<qint64>(size, kTailBytes);
        const QByteArray bytes = f.seek(size - tail) ? f.read(tail) : QByteArray();
        if (!JpegHeader::endsWithEndMarker(reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()))) {
            p.problem = QStringLiteral("obrázek je neúplný, chybí jeho konec");
            return p;
        }
    }
    p.readable = true;
    return p;
}

// Reads `length` bytes at `offset`, as many as there are; -1 on an error.
ssize_t readAt(int fd, unsigned char *into, size_t length, off_t offset)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, into + done, length - done, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

// The quick look at a picture: one read of its first bytes, which hold the
// whole header of nearly every JPEG (and the whole file of a small one), and
// one of its last bytes for the end marker (a truncated JPEG has a whole
// header). A system call or two per file, no decoder: the check reads
// hundreds of thousands of files.
Picture examineQuick(const QString &path)
{
    Picture p;
    // Opened without waiting, and read only when it is a regular file: a
    // name that has become a named pipe since the folder was listed would
    // otherwise wait for a writer for ever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        p.problem = QStringLiteral("soubor nelze otevřít: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return p;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        p.problem = QStringLiteral("není obyčejný soubor, ale %1").arg(ScanStore::notAFileKind(st.st_mode));
        return p;
    }

    std::vector<unsigned char> head(kHeadBytes);
    ssize_t got = readAt(fd, head.data(), head.size(), 0);
    if (got == 0) {
        p.problem = QStringLiteral("soubor je prázdný");
        return p;
    }
    if (got < 0)
        return examineWithReader(fd);
    bool whole = size_t(got) < head.size();   // the buffer holds the whole file
    JpegHeader::Info info = JpegHeader::parse(head.data(), size_t(got));
    // A header longer than the first read (a large Exif or colour profile).
    while (info.status == JpegHeader::Status::NeedMore && !whole && info.needed <= kMaxHeaderBytes) {
        const size_t had = size_t(got);
        head.resize(std::max(info.needed, had * 2));
        const ssize_t more = readAt(fd, head.data() + had, head.size() - had, off_t(had));
        if (more < 0)
            return examineWithReader(fd);
        got = ssize_t(had + size_t(more));
        whole = size_t(got) < head.size();
        info = JpegHeader::parse(head.data(), size_t(got));
    }
    if (info.status != JpegHeader::Status::Ok)
        return examineWithReader(fd);
    p.size = info.size;

    bool ended;
    if (whole) {
        ended = JpegHeader::endsWithEndMarker(head.data(), size_t(got));
    } else {
        const size_t tail = size_t(std::min<off_t>(st.st_size, kTailBytes));
        unsigned char bytes[kTailBytes];
        const ssize_t n = readAt(fd, bytes, tail, st.st_size - off_t(tail));
        ended = n > 0 && JpegHeader::endsWithEndMarker(bytes, size_t(n));
    }
    if (!ended) {
        p.problem = QStringLiteral("obrázek je neúplný, chybí jeho konec");
        return p;
    }
    p.readable = true;
    return p;
}

}   // namespace

Picture examine(const QString &path, bool thorough)
{
    if (!thorough)
        return examineQuick(path);
    Picture p;
    try {
        p.size = ScanStore::loadPicture(path).size();
        p.readable = true;
    } catch (const AppError &e) {
        p.problem = e.message();
    }
    return p;
}

}   // namespace CatalogueCheck

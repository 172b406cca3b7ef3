#pragma once
// The file primitives of backup and restore, for catalogue/backup/ only: a
// file descriptor closed on every way out, a write that writes everything,
// a scratch file without a name, a reader of lines, SHA-256, the system's
// message for an error, and the walk over the `scan` folder with the check
// of the relative paths that go into an archive.
//
// Nothing here knows the archive (backup/tararchive.h), the manifest
// (backup/manifest.h) or the tables (backup/tablefile.h). What goes wrong
// is thrown as AppError with a message for the user. A scratch file never
// outlives the process, however that ends; the walk follows no symbolic
// link and holds nothing but the open folders.

#include "connection/errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <openssl/evp.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <utility>

namespace Backup {

// One read or write of a file, a scratch file's buffer, a block of the
// archive.
inline constexpr qint64 kChunk = 1 << 20;

// The system's message for `error`.
QString systemMessage(int error = errno);

// A file descriptor, closed on every way out.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {}
    Fd(Fd &&o) noexcept
        : m_fd(std::exchange(o.m_fd, -1))
    {}
    Fd &operator=(Fd &&o) noexcept
    {
        reset();
        m_fd = std::exchange(o.m_fd, -1);
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Closes the file and says whether its last writes went well.
    bool close() { return ::close(std::exchange(m_fd, -1)) == 0; }

private:
    int m_fd = -1;
};

// Writes all `n` bytes to `fd` (again after an interruption); false on an
// error.
bool writeAll(int fd, const char *data, qint64 n);

// A file without a name in `dir`, for what must be counted or checked
// before it is used: it vanishes with the process, however that ends, and
// never leaves anything behind. Written through a buffer.
class Scratch {
public:
    // `failure` is the message for a file that cannot be written, with %1
    // for the system's reason.
    Scratch(const QString &dir, const QString &failure)
        : m_failure(failure)
    {
        const QByteArray d = QFile::encodeName(dir);
        m_fd = Fd(::open(d.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (!m_fd.valid()) {
            // a file system without unnamed files: the name goes at once
            QByteArray name = d + "/.vorna-XXXXXX";
            m_fd = Fd(::mkostemp(name.data(), O_CLOEXEC));
            if (m_fd.valid())
                ::unlink(name.constData());
        }
        if (!m_fd.valid())
            fail();
        m_pending.reserve(kChunk);
    }
    void write(const char *data, qint64 n)
    {
        if (m_pending.size() + n > kChunk)
            flush();
        if (n >= kChunk) {
            if (!writeAll(m_fd.get(), data, n))
                fail();
            m_written += n;
            return;
        }
        m_pending.append(data, n);
    }
    void write(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }
    void flush()
    {
        if (m_pending.isEmpty())
            return;
        if (!writeAll(m_fd.get(), m_pending.constData(), m_pending.size()))
            fail();
        m_written += m_pending.size();
        m_pending.clear();
    }
    qint64 size() const { return m_written + m_pending.size(); }
    // Empties the file for the next use.
    void clear()
    {
        m_pending.clear();
        m_written = 0;
        if (::ftruncate(m_fd.get(), 0) != 0 || ::lseek(m_fd.get(), 0, SEEK_SET) != 0)
            fail();
    }
    int fd()
    {
        flush();
        return m_fd.get();
    }
    [[noreturn]] void fail() const { throw AppError(m_failure.arg(systemMessage())); }

private:
    Fd m_fd;
    QString m_failure;
    QByteArray m_pending;
    qint64 m_written = 0;
};

// A new file written in `dir` that gets its name only when it is complete,
// and never takes the name of a file that exists: until publish() it has no
// name (where the file system has no unnamed files, a hidden temporary one
// beside the target, removed again however the writing ends short of a
// kill). publish() links it under the first of `name(1)`, `name(2)`, ...
// that is free at that very moment, in one step of the file system that
// fails on a name taken meanwhile, even by another process.
class NewFile {
public:
    // `failure` is the message for a file that cannot be written, with %1
    // for the system's reason.
    NewFile(const QString &dir, const QString &failure);
    ~NewFile();
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;
    int fd() const { return m_fd.get(); }
    // Flushes the file to disk and names it; returns the name it got.
    QString publish(const std::function<QString(int n)> &name);

private:
    [[noreturn]] void fail() const;
    Fd m_fd;
    QByteArray m_dir;
    QByteArray m_temporary;   // the hidden name, where there is one
    QString m_failure;
};

// Reads a file line by line from `offset` through one buffer; a line is
// valid until the next call.
class LineReader {
public:
    explicit LineReader(int fd, qint64 offset = 0)
        : m_fd(fd)
        , m_offset(offset)
    {
        m_buffer.reserve(kChunk);
    }
    // The next line without its '\n'; false at the end, or on a read error
    // or an unterminated last line (see complete()).
    bool next(QByteArrayView &line)
    {
        for (;;) {
            const qsizetype nl = QByteArrayView(m_buffer).sliced(m_pos).indexOf('\n');
            if (nl >= 0) {
                line = QByteArrayView(m_buffer).sliced(m_pos, nl);
                m_pos += nl + 1;
                return true;
            }
            if (m_end)
                return false;
            m_buffer.remove(0, m_pos);
            m_pos = 0;
            const qsizetype have = m_buffer.size();
            const qsizetype want = qMax<qsizetype>(kChunk, have);   // a long line doubles the buffer
            m_buffer.resize(have + want);
            ssize_t n;
            do
                n = ::pread(m_fd, m_buffer.data() + have, size_t(want), m_offset);
            while (n < 0 && errno == EINTR);
            m_buffer.resize(have + qMax<qsizetype>(n, 0));
            if (n <= 0) {
                m_end = true;
                m_failed = n < 0;
            } else {
                m_offset += n;
            }
        }
    }
    // Whether the whole file was read and ended with a line's end.
    bool complete() const { return m_end && !m_failed && m_pos == m_buffer.size(); }

private:
    int m_fd;
    qint64 m_offset;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_end = false;
    bool m_failed = false;
};

// SHA-256 through OpenSSL (several times faster than a portable version:
// it uses the processor's own instructions).
class Sha256 {
public:
    Sha256()
        : m_ctx(EVP_MD_CTX_new())
    {
        if (!m_ctx || !md() || !EVP_DigestInit_ex(m_ctx, md(), nullptr))
            throw AppError(QStringLiteral("Kontrolní součty nelze počítat (knihovna OpenSSL)."));
    }
    ~Sha256() { EVP_MD_CTX_free(m_ctx); }
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;
    void add(const void *data, qint64 n) { EVP_DigestUpdate(m_ctx, data, size_t(n)); }
    // The digest in lower-case hex; starts the next one.
    QByteArray hex()
    {
        unsigned char d[EVP_MAX_MD_SIZE];
        unsigned n = 0;
        EVP_DigestFinal_ex(m_ctx, d, &n);
        EVP_DigestInit_ex(m_ctx, md(), nullptr);
        static constexpr char digits[] = "0123456789abcdef";
        QByteArray out(qsizetype(2 * n), Qt::Uninitialized);
        for (unsigned i = 0; i < n; ++i) {
            out[2 * i] = digits[d[i] >> 4];
            out[2 * i + 1] = digits[d[i] & 15];
        }
        return out;
    }

private:
    static const EVP_MD *md()
    {
        static EVP_MD *const sha = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return sha;
    }
    EVP_MD_CTX *m_ctx;
};

// A path of the scan folder as it goes into the archive: components that
// cannot lead anywhere else. A backslash is an ordinary character of a file
// name here (a brand "AC\DC" names its scans so), not a separator.
bool safeRelativePath(QByteArrayView rel);

// What a walk calls for every regular file: the open folder that holds it,
// its name there, and its path below the walk's start.
using FileVisitor = std::function<void(int dirFd, const char *name, const QByteArray &rel)>;

// Calls `file(folder, name, relativePath)` for every regular file below
// the folder `scanDir` (symbolic links are not followed), in the order the
// file system lists them: nothing but the open folders is held, however
// many files there are. A missing scan folder holds no files.
void walkScan(const QString &scanDir, const FileVisitor &file);

// The regular files below the scan folder (a missing one holds none).
qint64 countScanFiles(const QString &scanDir);

// Makes the folder `path` and every missing folder above it, by the bytes
// of their names (which need not be UTF-8); false when one cannot be made.
bool makeFolders(const QByteArray &path);

// Removes the folder `path` with everything below it, by the bytes of the
// names, following no symbolic link; false when something stayed.
bool removeTree(const QByteArray &path);

}   // namespace Backup

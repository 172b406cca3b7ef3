#pragma once
// The tar archive of a backup, for catalogue/ units only: the libarchive
// header it includes is on the core's private include path, so no test and
// no window may include this file. It holds libarchive, loaded at run time;
// the writer of an archive (entry by entry, a header and then its bytes);
// and the one checked pass that reads an archive. backup/backup.h
// describes the archive's layout.
//
// Not here: what goes into an archive and in what order (the backup
// itself, backup.cpp), nor what the manifest says and how it is compared
// (backup/manifest.h). The reading pass checks every entry's path, type
// and size before its bytes go anywhere, computes every checksum on the
// way, and throws AppError at the first thing wrong.

#include "backup/backup.h"
#include "backup/files.h"
#include "backup/manifest.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <archive.h>
#include <archive_entry.h>
#include <functional>
#include <memory>

namespace Backup {

// libarchive is loaded when a backup, a restore or a check of an archive
// first needs it, not with the program: with the libraries it brings
// (libxml2, nettle, acl, bz2) it cost every start of the program half a
// millisecond. The program is built against its header and finds the same
// functions by name in the library (the Debian package names it among its
// dependencies).
#define VZ_ARCHIVE_FUNCTIONS(X)                                                                                                  \
    X(archive_entry_clear)                                                                                                       \
    X(archive_entry_copy_pathname)                                                                                               \
    X(archive_entry_filetype)                                                                                                    \
    X(archive_entry_free)                                                                                                        \
    X(archive_entry_new)                                                                                                         \
    X(archive_entry_pathname)                                                                                                    \
    X(archive_entry_pathname_utf8)                                                                                               \
    X(archive_entry_set_filetype)                                                                                                \
    X(archive_entry_set_mtime)                                                                                                   \
    X(archive_entry_set_perm)                                                                                                    \
    X(archive_entry_set_size)                                                                                                    \
    X(archive_entry_size)                                                                                                        \
    X(archive_error_string)                                                                                                      \
    X(archive_filter_bytes)                                                                                                      \
    X(archive_read_data_block)                                                                                                   \
    X(archive_read_free)                                                                                                         \
    X(archive_read_new)                                                                                                          \
    X(archive_read_next_header)                                                                                                  \
    X(archive_read_open_filename)                                                                                                \
    X(archive_read_support_filter_none)                                                                                          \
    X(archive_read_support_format_tar)                                                                                           \
    X(archive_write_close)                                                                                                       \
    X(archive_write_data)                                                                                                        \
    X(archive_write_free)                                                                                                        \
    X(archive_write_header)                                                                                                      \
    X(archive_write_new)                                                                                                         \
    X(archive_write_open_fd)                                                                                                     \
    X(archive_write_set_bytes_in_last_block)                                                                                     \
    X(archive_write_set_bytes_per_block)                                                                                         \
    X(archive_write_set_format_gnutar)

struct ArchiveLib {
#define VZ_DECLARE(f) decltype(&::f) f = nullptr;
    VZ_ARCHIVE_FUNCTIONS(VZ_DECLARE)
#undef VZ_DECLARE
    bool complete = false;
};

// The library, loaded at its first use; throws AppError when the system
// has none.
const ArchiveLib &lib();

struct ArchiveDeleter {
    void operator()(archive *a) const { lib().archive_write_free(a); }
};
struct ReadArchiveDeleter {
    void operator()(archive *a) const { lib().archive_read_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry *e) const { lib().archive_entry_free(e); }
};

// The library's message for the last error of `a`.
QString archiveMessage(archive *a);

// Writes an archive to a file descriptor: each entry's header, then its
// bytes; close() writes the end.
class Writer {
public:
    explicit Writer(int fd)
        : m_a(lib().archive_write_new())
        , m_e(lib().archive_entry_new())
        , m_mtime(QDateTime::currentSecsSinceEpoch())
    {
        // The GNU layout: long names go in an extra header as they are
        // (UTF-8 here), where the pax layout builds and converts a header
        // of attributes for every such name, at three times the cost.
        // Every tar reader knows both. Big blocks: one write to the disk
        // for many small pictures.
        if (lib().archive_write_set_format_gnutar(m_a.get()) != ARCHIVE_OK
            || lib().archive_write_set_bytes_per_block(m_a.get(), int(kChunk)) != ARCHIVE_OK
            || lib().archive_write_set_bytes_in_last_block(m_a.get(), 1) != ARCHIVE_OK
            || lib().archive_write_open_fd(m_a.get(), fd) != ARCHIVE_OK)
            fail();
    }
    void header(const QByteArray &pathUtf8, qint64 size)
    {
        lib().archive_entry_clear(m_e.get());
        // The name's bytes go into the header as they are, as tar stores
        // them (they are UTF-8 already): set as UTF-8, libarchive converted
        // every name to the locale's character set and back.
        lib().archive_entry_copy_pathname(m_e.get(), pathUtf8.constData());
        lib().archive_entry_set_filetype(m_e.get(), AE_IFREG);
        lib().archive_entry_set_perm(m_e.get(), 0644);
        lib().archive_entry_set_size(m_e.get(), size);
        lib().archive_entry_set_mtime(m_e.get(), m_mtime, 0);
        if (lib().archive_write_header(m_a.get(), m_e.get()) != ARCHIVE_OK)
            fail();
    }
    void data(const char *bytes, qint64 n)
    {
        while (n > 0) {
            const la_ssize_t w = lib().archive_write_data(m_a.get(), bytes, size_t(n));
            if (w < 0)
                fail();
            if (w == 0)
                throw AppError(QStringLiteral("Zálohu nelze zapsat: soubor je delší, než ohlásil."));
            bytes += w;
            n -= w;
        }
    }
    void data(const QByteArray &bytes) { data(bytes.constData(), bytes.size()); }
    // The whole of a scratch file as the current entry's bytes.
    void data(Scratch &file, QByteArray &buffer)
    {
        const int fd = file.fd();
        const qint64 size = file.size();
        qint64 at = 0;
        while (at < size) {
            const ssize_t n = ::pread(fd, buffer.data(), size_t(qMin(qint64(buffer.size()), size - at)), at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                file.fail();
            data(buffer.constData(), n);
            at += n;
        }
    }
    void close()
    {
        if (lib().archive_write_close(m_a.get()) != ARCHIVE_OK)
            fail();
    }

private:
    [[noreturn]] void fail() { throw AppError(QStringLiteral("Zálohu nelze zapsat: %1").arg(archiveMessage(m_a.get()))); }
    std::unique_ptr<archive, ArchiveDeleter> m_a;
    std::unique_ptr<archive_entry, EntryDeleter> m_e;
    qint64 m_mtime;
};

// Receives the bytes of each entry: first with `begin` set and no bytes,
// then its bytes in pieces.
using Sink = std::function<void(const QByteArray &entry, bool begin, const char *data, qint64 n)>;

// Reads the archive once, checking every path and computing every
// checksum; `sink` receives each entry's bytes (may be empty). What must
// wait for the manifest (the last entry) waits in unnamed files in
// `scratchDir`. Throws AppError on the first thing wrong.
ReadResult readArchive(const QString &path, const Progress &progress, const Sink &sink, const QString &scratchDir);

}   // namespace Backup

#include "backup/backup.h"
#include "connection/database.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

#ifndef VZ_VERSION
#define VZ_VERSION "1.0.0"
#endif

namespace Backup {

namespace {
const QString kProgram = QStringLiteral("vorna_zodidivivuzo");
constexpr int kFormat = 1;
const QByteArray kManifest = QByteArrayLiteral("manifest.json");
const QByteArray kTablesDir = QByteArrayLiteral("tables/");
const QByteArray kScanDir = QByteArrayLiteral("scan/");
constexpr qint64 kChunk = 1 << 20;
// The largest entry a restore accepts: pictures are capped far below this
// when they are loaded; a table file of a million records is ~200 MB.
constexpr qint64 kLargestEntry = qint64(4) << 30;
// A manifest not written one file a line (by an earlier version) is read
// whole, up to this size.
constexpr qint64 kLargestWholeManifest = 64 << 20;
// Rows per INSERT statement when a table is restored through the driver.
constexpr int kRowsPerInsert = 400;
// Bytes per INSERT statement when a table is restored through the client library.
constexpr qsizetype kStatementBytes = 1 << 20;

// libarchive is loaded when a backup, a restore or a check of an archive
// first needs it, not with the program: with the libraries it brings
// (libxml2, nettle, acl, bz2) it cost every start of the program half a
// millisecond. The program is built against its header and finds the same
// functions by name in the library (the Debian package names it among its
// dependencies).
#define VZ_ARCHIVE_FUNCTIONS(X) \
    X(archive_entry_clear) \
    X(archive_entry_copy_pathname) \
    X(archive_entry_filetype) \
    X(archive_entry_free) \
    X(archive_entry_new) \
    X(archive_entry_pathname) \
    X(archive_entry_pathname_utf8) \
    X(archive_entry_set_filetype) \
    X(archive_entry_set_mtime) \
    X(archive_entry_set_perm) \
    X(archive_entry_set_size) \
    X(archive_entry_size) \
    X(archive_error_string) \
    X(archive_filter_bytes) \
    X(archive_read_data_block) \
    X(archive_read_free) \
    X(archive_read_new) \
    X(archive_read_next_header) \
    X(archive_read_open_filename) \
    X(archive_read_support_filter_none) \
    X(archive_read_support_format_tar) \
    X(archive_write_close) \
    X(archive_write_data) \
    X(archive_write_free) \
    X(archive_write_header) \
    X(archive_write_new) \
    X(archive_write_open_fd) \
    X(archive_write_set_bytes_in_last_block) \
    X(archive_write_set_bytes_per_block) \
    X(archive_write_set_format_gnutar)

struct ArchiveLib {
#define VZ_DECLARE(f) decltype(&::f) f = nullptr;
    VZ_ARCHIVE_FUNCTIONS(VZ_DECLARE)
#undef VZ_DECLARE
    bool complete = false;
};

const ArchiveLib &lib()
{
    static const ArchiveLib loaded = [] {
        ArchiveLib l;
        void *handle = nullptr;
        for (const char *name : {"libarchive.so.13", "libarchive.so"}) {
            if ((handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL)))
                break;
        }
        if (!handle)
            return l;
        l.complete = true;
#define VZ_RESOLVE(f) \
        l.f = reinterpret_cast<decltype(&::f)>(::dlsym(handle, #f)); \
        l.complete = l.complete && l.f;
        VZ_ARCHIVE_FUNCTIONS(VZ_RESOLVE)
#undef VZ_RESOLVE
        return l;
    }();
    if (!loaded.complete)
        throw AppError(QStringLiteral("Zálohy nelze zapisovat ani číst: v systému chybí knihovna libarchive "
                                      "(libarchive.so.13)."));
    return loaded;
}

struct ArchiveDeleter {
    void operator()(archive *a) const { lib().archive_write_free(a); }
};
struct ReadArchiveDeleter {
    void operator()(archive *a) const { lib().archive_read_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry *e) const { lib().archive_entry_free(e); }
};

QString archiveMessage(archive *a)
{
    const char *s = lib().archive_error_string(a);
    return s ? QString::fromLocal8Bit(s) : QStringLiteral("neznámá chyba");
}

QString systemMessage(int error = errno) { return QString::fromLocal8Bit(std::strerror(error)); }

QString tableEntry(const QString &table) { return QString::fromLatin1(kTablesDir) + table + QStringLiteral(".tsv"); }

// A file descriptor, closed on every way out.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd &&o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}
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

bool writeAll(int fd, const char *data, qint64 n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, size_t(n));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= w;
    }
    return true;
}

// A file without a name in `dir`, for what must be counted or checked
// before it is used: it vanishes with the process, however that ends, and
// never leaves anything behind. Written through a buffer.
class Scratch {
public:
    // `failure` is the message for a file that cannot be written, with %1
    // for the system's reason.
    Scratch(const QString &dir, const QString &failure) : m_failure(failure)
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

// Reads a file line by line from `offset` through one buffer; a line is
// valid until the next call.
class LineReader {
public:
    explicit LineReader(int fd, qint64 offset = 0) : m_fd(fd), m_offset(offset) { m_buffer.reserve(kChunk); }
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
    Sha256() : m_ctx(EVP_MD_CTX_new())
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

QString primaryKey(const QString &table) { return table == QLatin1String("zaznamy") ? QStringLiteral("id") : QStringLiteral("ID"); }

// The columns of a table as the server has them. Names are checked to be
// plain identifiers before they go into a statement.
QStringList liveColumns(Database &db, const QString &table)
{
    const QSqlRecord r = db.exec(QStringLiteral("SELECT * FROM `%1` LIMIT 0").arg(table)).record();
    QStringList columns;
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    for (int i = 0; i < r.count(); ++i) {
        if (!plain.match(r.fieldName(i)).hasMatch())
            throw AppError(QStringLiteral("Tabulka %1 má sloupec s neočekávaným názvem.").arg(table));
        columns << r.fieldName(i);
    }
    return columns;
}

QString columnList(const QStringList &columns)
{
    QStringList quoted;
    for (const QString &c : columns)
        quoted << QLatin1Char('`') + c + QLatin1Char('`');
    return quoted.join(QLatin1Char(','));
}

// Every row of `sql` as raw field bytes (nullptr for NULL).
void forEachRawRow(Database &db, const QString &sql, const std::function<void(const QList<const QByteArray *> &)> &row)
{
    QList<QByteArray> storage;
    QList<const QByteArray *> fields;
    const bool streamed = db.streamRows(sql, [&](const Database::RawRow &r) {
        storage.resize(r.count);
        fields.resize(r.count);
        for (unsigned i = 0; i < r.count; ++i) {
            if (r.values[i]) {
                storage[i] = QByteArray::fromRawData(r.values[i], qsizetype(r.lengths[i]));
                fields[i] = &storage[i];
            } else {
                fields[i] = nullptr;
            }
        }
        row(fields);
    });
    if (streamed)
        return;
    db.forEachRow(sql, {}, [&](const QSqlQuery &q) {
        const int n = q.record().count();
        storage.resize(n);
        fields.resize(n);
        for (int i = 0; i < n; ++i) {
            const QVariant v = q.value(i);
            if (v.isNull()) {
                fields[i] = nullptr;
                continue;
            }
            storage[i] = v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate).toUtf8() : v.toString().toUtf8();
            fields[i] = &storage[i];
        }
        row(fields);
    });
}

// One table as a table file, written to `out` (memory does not grow with
// the table); returns its row count.
qint64 writeTableFile(Database &db, const QString &table, Scratch &out, Sha256 &hash)
{
    const QStringList columns = liveColumns(db, table);
    QByteArray line = columns.join(QLatin1Char('\t')).toUtf8() + '\n';
    hash.add(line.constData(), line.size());
    out.write(line);
    qint64 rows = 0;
    forEachRawRow(db, QStringLiteral("SELECT %1 FROM `%2` ORDER BY `%3`").arg(columnList(columns), table, primaryKey(table)),
                  [&](const QList<const QByteArray *> &fields) {
                      line.clear();
                      for (qsizetype i = 0; i < fields.size(); ++i) {
                          if (i)
                              line += '\t';
                          appendEscaped(line, fields[i]);
                      }
                      line += '\n';
                      hash.add(line.constData(), line.size());
                      out.write(line);
                      ++rows;
                  });
    out.flush();
    return rows;
}

class Writer {
public:
    explicit Writer(int fd) : m_a(lib().archive_write_new()), m_e(lib().archive_entry_new()), m_mtime(QDateTime::currentSecsSinceEpoch())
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

// A path of the scan folder as it goes into the archive: components that
// cannot lead anywhere else. A backslash is an ordinary character of a file
// name here (a brand "AC\DC" names its scans so), not a separator.
bool safeRelativePath(QByteArrayView rel)
{
    if (rel.isEmpty() || rel.startsWith('/') || rel.contains('\0'))
        return false;
    qsizetype start = 0;
    for (;;) {
        const qsizetype slash = rel.indexOf('/', start);
        const QByteArrayView part = rel.sliced(start, (slash < 0 ? rel.size() : slash) - start);
        if (part.isEmpty() || part == "." || part == "..")
            return false;
        if (slash < 0)
            return true;
        start = slash + 1;
    }
}

// Calls `file(folder, name, relativePath)` for every regular file below
// the folder `dir` (symbolic links are not followed), in the order the
// file system lists them: nothing but the open folders is held, however
// many files there are.
using FileVisitor = std::function<void(int dirFd, const char *name, const QByteArray &rel)>;
void walkFolder(int dirFd, const QByteArray &prefix, const QString &shownDir, const FileVisitor &file)
{
    DIR *d = ::fdopendir(dirFd);
    if (!d) {
        ::close(dirFd);
        throw AppError(QStringLiteral("Složku %1 nelze přečíst: %2").arg(shownDir, systemMessage()));
    }
    const std::unique_ptr<DIR, int (*)(DIR *)> closer(d, ::closedir);
    for (;;) {
        errno = 0;
        const dirent *ent = ::readdir(d);
        if (!ent) {
            if (errno != 0)
                throw AppError(QStringLiteral("Složku %1 nelze přečíst: %2").arg(shownDir, systemMessage()));
            return;
        }
        const char *name = ent->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        unsigned char type = ent->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(::dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;   // gone meanwhile
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (type == DT_REG) {
            file(::dirfd(d), name, prefix + name);
        } else if (type == DT_DIR) {
            const int sub = ::openat(::dirfd(d), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const QString shown = shownDir + QLatin1Char('/') + QFile::decodeName(name);
            if (sub < 0)
                throw AppError(QStringLiteral("Složku %1 nelze přečíst: %2").arg(shown, systemMessage()));
            walkFolder(sub, prefix + name + '/', shown, file);
        }
    }
}

// The same for the scan folder; a missing one holds no files.
void walkScan(const QString &scanDir, const FileVisitor &file)
{
    const int fd = ::open(QFile::encodeName(scanDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return;
        throw AppError(QStringLiteral("Složku %1 nelze přečíst: %2").arg(scanDir, systemMessage()));
    }
    walkFolder(fd, QByteArray(), scanDir, file);
}

qint64 countScanFiles(const QString &scanDir)
{
    qint64 n = 0;
    walkScan(scanDir, [&](int, const char *, const QByteArray &) { ++n; });
    return n;
}

// A string in JSON: UTF-8 passes as it is. Plain runs are appended whole
// (the manifest holds a line for each of many thousand pictures).
void appendJson(QByteArray &out, QByteArrayView s)
{
    out += '"';
    qsizetype run = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c != '"' && c != '\\' && c >= 0x20)
            continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", c);
            out += u;
        }
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

// One file as the manifest lists it, and as a pass over the archive found it.
struct Listed {
    QByteArray path;
    qint64 size = -1;
    QByteArray sha256;
};

// The manifest's line for one file: {"path": "...", "size": N, "sha256": "..."},
// into `line` (emptied first; one buffer serves every file).
void manifestLine(QByteArray &line, const QByteArray &path, qint64 size, const QByteArray &sha)
{
    line.clear();
    line += "{\"path\": ";
    appendJson(line, path);
    line += ", \"size\": ";
    line += QByteArray::number(size);
    line += ", \"sha256\": \"";
    line += sha;
    line += "\"}";
}

// Reads one line of the manifest's list of files; the usual line is read
// directly, anything else (escapes in the path) by the JSON parser.
bool parseManifestLine(QByteArrayView line, Listed &out)
{
    line = line.trimmed();
    if (line.endsWith(','))
        line.chop(1);
    static constexpr QByteArrayView head = "{\"path\": \"", mid1 = "\", \"size\": ", mid2 = ", \"sha256\": \"", tail = "\"}";
    if (line.startsWith(head) && line.endsWith(tail)) {
        const qsizetype pathEnd = line.indexOf('"', head.size());
        const qsizetype slash = line.indexOf('\\');
        if (pathEnd > 0 && (slash < 0 || slash > pathEnd) && line.sliced(pathEnd).startsWith(mid1)) {
            const qsizetype sizeStart = pathEnd + mid1.size();
            const qsizetype sizeEnd = line.indexOf(',', sizeStart);
            if (sizeEnd > sizeStart && line.sliced(sizeEnd).startsWith(mid2)) {
                bool ok = false;
                const qint64 size = line.sliced(sizeStart, sizeEnd - sizeStart).toLongLong(&ok);
                const qsizetype shaStart = sizeEnd + mid2.size();
                const QByteArrayView sha = line.sliced(shaStart, line.size() - tail.size() - shaStart);
                if (ok && !sha.contains('"')) {
                    out.path = line.sliced(head.size(), pathEnd - head.size()).toByteArray();
                    out.size = size;
                    out.sha256 = sha.toByteArray();
                    return true;
                }
            }
        }
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toByteArray(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject f = doc.object();
    out.path = f.value(QStringLiteral("path")).toString().toUtf8();
    out.size = f.value(QStringLiteral("size")).toInteger(-1);
    out.sha256 = f.value(QStringLiteral("sha256")).toString().toLatin1();
    return true;
}

// What one pass over an archive found.
struct ReadResult {
    Summary summary;
    QHash<QString, qint64> tableRows;     // rows of each table file
};

// Checks the manifest (staged in `manifest`) against the entries the pass
// found (listed in `seen`, one "size\tsha256\tpath" line each, in the
// archive's order): the same files in the same order, each with its size
// and checksum, and every table with its row count. Neither list is held
// in memory.
void checkManifest(Scratch &manifest, Scratch &seen, ReadResult &result)
{
    const QString unreadable = QStringLiteral("Záloha je poškozená: seznam obsahu nelze přečíst.");
    const QByteArrayView filesStart = "\"files\": [";
    // This version writes the list of files one a line, after the rest: the
    // rest is read as one small JSON document, the list a line at a time.
    // A manifest of another layout (earlier versions) is read whole.
    QByteArray rest;
    bool byLines = false;
    {
        LineReader lines(manifest.fd());
        QByteArrayView line;
        int part = 0;   // 0 before the list, 1 in it, 2 after it
        bool ok = true;
        while (ok && lines.next(line)) {
            const QByteArrayView t = line.trimmed();
            if (part == 1) {
                if (t == "]" || t == "],") {
                    part = 2;
                } else {
                    ok = t.startsWith('{') && (t.endsWith('}') || t.endsWith("},"));
                    continue;
                }
            }
            if (rest.size() + line.size() > (1 << 20)) {
                ok = false;
                break;
            }
            rest += line;
            rest += '\n';
            if (part == 0 && t == filesStart)
                part = 1;
        }
        byLines = ok && part == 2;
    }
    QJsonArray wholeList;
    if (!byLines) {
        if (manifest.size() > kLargestWholeManifest)
            throw AppError(QStringLiteral("Záloha je poškozená: seznam obsahu je příliš velký."));
        rest.resize(manifest.size());
        qint64 at = 0;
        while (at < rest.size()) {
            const ssize_t n = ::pread(manifest.fd(), rest.data() + at, size_t(rest.size() - at), at);
            if (n <= 0)
                throw AppError(unreadable);
            at += n;
        }
    }
    QJsonParseError perr;
    const QJsonObject m = QJsonDocument::fromJson(rest, &perr).object();
    if (perr.error != QJsonParseError::NoError || m.value(QStringLiteral("program")).toString() != kProgram)
        throw AppError(QStringLiteral("Soubor není záloha tohoto katalogu."));
    if (m.value(QStringLiteral("format")).toInt() != kFormat)
        throw AppError(QStringLiteral("Záloha má formát %1, který tato verze programu nezná.")
                           .arg(m.value(QStringLiteral("format")).toInt()));
    const QJsonObject rows = m.value(QStringLiteral("tables")).toObject();
    for (const QString &t : tables()) {
        if (!rows.contains(t) || !result.tableRows.contains(t))
            throw AppError(QStringLiteral("Záloha je neúplná: chybí v ní tabulka %1.").arg(t));
        result.summary.rows.insert(t, rows.value(t).toInteger(-1));
        if (result.tableRows.value(t) != result.summary.rows.value(t))
            throw AppError(QStringLiteral("Záloha je poškozená: tabulka %1 má %2 řádků, seznam obsahu uvádí %3.")
                               .arg(t).arg(result.tableRows.value(t)).arg(result.summary.rows.value(t)));
    }
    if (!byLines)
        wholeList = m.value(QStringLiteral("files")).toArray();

    // The list of files beside what the archive held, entry by entry.
    LineReader listedLines(manifest.fd());
    bool inList = false;
    qsizetype wholeAt = 0;
    auto nextListed = [&](Listed &l) {
        if (!byLines) {
            if (wholeAt >= wholeList.size())
                return false;
            const QJsonObject f = wholeList.at(wholeAt++).toObject();
            l.path = f.value(QStringLiteral("path")).toString().toUtf8();
            l.size = f.value(QStringLiteral("size")).toInteger(-1);
            l.sha256 = f.value(QStringLiteral("sha256")).toString().toLatin1();
            return true;
        }
        QByteArrayView line;
        while (listedLines.next(line)) {
            const QByteArrayView t = line.trimmed();
            if (!inList) {
                inList = t == filesStart;
                continue;
            }
            if (t == "]" || t == "],")
                return false;
            if (!parseManifestLine(t, l))
                throw AppError(unreadable);
            return true;
        }
        return false;
    };
    LineReader seenLines(seen.fd());
    auto nextSeen = [&](Listed &s) {
        QByteArrayView line;
        if (!seenLines.next(line))
            return false;
        const qsizetype tab1 = line.indexOf('\t');
        const qsizetype tab2 = line.indexOf('\t', tab1 + 1);
        bool isNull = false;
        s.size = line.first(tab1).toLongLong();
        s.sha256 = line.sliced(tab1 + 1, tab2 - tab1 - 1).toByteArray();
        unescapeField(line.sliced(tab2 + 1).toByteArray(), s.path, isNull);
        return true;
    };
    Listed l, s;
    for (;;) {
        const bool haveListed = nextListed(l);
        const bool haveSeen = nextSeen(s);
        if (!haveListed && !haveSeen)
            break;
        if (!haveSeen)
            throw AppError(QStringLiteral("Záloha je neúplná: chybí v ní %1.").arg(QString::fromUtf8(l.path)));
        if (!haveListed)
            throw AppError(QStringLiteral("Záloha je poškozená: %1 není v seznamu obsahu.").arg(QString::fromUtf8(s.path)));
        if (l.path != s.path)
            throw AppError(QStringLiteral("Záloha je poškozená: %1 není v seznamu obsahu na svém místě.").arg(QString::fromUtf8(s.path)));
        if (l.size != s.size || l.sha256 != s.sha256)
            throw AppError(QStringLiteral("Záloha je poškozená: %1 se od zálohování změnil (nesouhlasí kontrolní součet).")
                               .arg(QString::fromUtf8(s.path)));
        if (s.path.startsWith(kScanDir)) {
            ++result.summary.files;
            result.summary.bytes += s.size;
        }
    }
    result.summary.program = kProgram;
    result.summary.version = m.value(QStringLiteral("version")).toString();
    result.summary.created = QDateTime::fromString(m.value(QStringLiteral("created")).toString(), Qt::ISODate);
}

// Receives the bytes of each entry: first with `begin` set and no bytes,
// then its bytes in pieces.
using Sink = std::function<void(const QByteArray &entry, bool begin, const char *data, qint64 n)>;

// Reads the archive once, checking every path and computing every
// checksum; `sink` receives each entry's bytes (may be empty). What must
// wait for the manifest (the last entry) waits in unnamed files in
// `scratchDir`. Throws AppError on the first thing wrong.
ReadResult readArchive(const QString &path, const Progress &progress, const Sink &sink, const QString &scratchDir)
{
    std::unique_ptr<archive, ReadArchiveDeleter> a(lib().archive_read_new());
    lib().archive_read_support_format_tar(a.get());
    lib().archive_read_support_filter_none(a.get());
    if (lib().archive_read_open_filename(a.get(), QFile::encodeName(path).constData(), size_t(kChunk)) != ARCHIVE_OK)
        throw AppError(QStringLiteral("Zálohu %1 nelze otevřít: %2").arg(path, archiveMessage(a.get())));

    QHash<QByteArray, QString> tableEntries;
    for (const QString &t : tables())
        tableEntries.insert(tableEntry(t).toUtf8(), t);

    const QString scratchFailure = QStringLiteral("Zálohu nelze zkontrolovat, ve složce %1 nelze zapsat pomocný soubor: %2").arg(scratchDir);
    Scratch manifest(scratchDir, scratchFailure);
    Scratch seen(scratchDir, scratchFailure);
    ReadResult result;
    bool manifestSeen = false;
    const qint64 total = QFileInfo(path).size();
    Sha256 hash;
    archive_entry *e = nullptr;
    int r;
    while ((r = lib().archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
        const char *utf8 = lib().archive_entry_pathname_utf8(e);
        const QByteArray name = utf8 ? QByteArray(utf8) : QByteArray(lib().archive_entry_pathname(e));
        const QString shown = QString::fromUtf8(name);
        if (manifestSeen)
            throw AppError(QStringLiteral("Záloha je poškozená: za seznamem obsahu je ještě %1.").arg(shown));
        const bool isManifest = name == kManifest;
        const auto table = tableEntries.constFind(name);
        const bool isTable = table != tableEntries.cend();
        const bool isScan = name.startsWith(kScanDir) && safeRelativePath(QByteArrayView(name).sliced(kScanDir.size()));
        if (!isManifest && !isTable && !isScan)
            throw AppError(QStringLiteral("Soubor není záloha tohoto katalogu: obsahuje %1.").arg(shown));
        if (lib().archive_entry_filetype(e) != AE_IFREG)
            throw AppError(QStringLiteral("Soubor není záloha tohoto katalogu: %1 není obyčejný soubor.").arg(shown));
        // A picture twice would be caught by the manifest's order, or by the
        // staging, which never writes a file twice.
        if (isTable && result.tableRows.contains(table.value()))
            throw AppError(QStringLiteral("Záloha je poškozená: %1 je v ní dvakrát.").arg(shown));
        const qint64 size = lib().archive_entry_size(e);
        if (size < 0 || size > kLargestEntry)
            throw AppError(QStringLiteral("Záloha je poškozená: %1 má nepřípustnou velikost.").arg(shown));
        if (progress && !progress(lib().archive_filter_bytes(a.get(), -1), total, shown))
            throw Cancelled();

        if (!isManifest && sink)
            sink(name, true, nullptr, 0);
        qint64 got = 0;
        qint64 lines = 0;
        for (;;) {
            const void *block = nullptr;
            size_t n = 0;
            la_int64_t offset = 0;
            const int rb = lib().archive_read_data_block(a.get(), &block, &n, &offset);
            if (rb == ARCHIVE_EOF)
                break;
            if (rb != ARCHIVE_OK || offset != got)
                throw AppError(QStringLiteral("Záloha je poškozená nebo neúplná: %1").arg(archiveMessage(a.get())));
            const char *bytes = static_cast<const char *>(block);
            got += qint64(n);
            if (isManifest) {
                manifest.write(bytes, qint64(n));
                continue;
            }
            hash.add(bytes, qint64(n));
            if (isTable)
                lines += std::count(bytes, bytes + n, '\n');
            if (sink)
                sink(name, false, bytes, qint64(n));
        }
        if (got != size)
            throw AppError(QStringLiteral("Záloha je neúplná: %1 je zkrácený.").arg(shown));
        if (isManifest) {
            manifestSeen = true;
            continue;
        }
        const QByteArray path = name;
        QByteArray line = QByteArray::number(size) + '\t' + hash.hex() + '\t' + escapeField(&path) + '\n';
        seen.write(line);
        if (isTable)
            result.tableRows.insert(table.value(), lines - 1);   // less the header
    }
    if (r != ARCHIVE_EOF)
        throw AppError(QStringLiteral("Záloha je poškozená nebo neúplná: %1").arg(archiveMessage(a.get())));
    if (!manifestSeen)
        throw AppError(QStringLiteral("Záloha je neúplná: chybí v ní seznam obsahu (manifest.json)."));

    // The manifest must describe exactly what the archive holds.
    checkManifest(manifest, seen, result);
    return result;
}

// Loads a staged table file into its (emptied) table with multi-row
// INSERTs whose values the client library escapes into the statement (a
// fraction of the work of binding each value); checks the header against
// the server's columns. Returns the rows loaded.
qint64 loadTable(Database &db, const QString &table, const QStringList &columns, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Tabulku %1 ze zálohy nelze přečíst: %2").arg(table, file.errorString()));
    const auto damaged = [&] { return AppError(QStringLiteral("Tabulka %1 v záloze je poškozená.").arg(table)); };
    LineReader lines(int(file.handle()));
    QByteArrayView line;
    if (!lines.next(line) || QString::fromUtf8(line).split(QLatin1Char('\t')) != columns)
        throw AppError(QStringLiteral("Tabulka %1 v záloze nemá sloupce tohoto katalogu.").arg(table));

    const QByteArray head = QStringLiteral("INSERT INTO `%1` (%2) VALUES ").arg(table, columnList(columns)).toUtf8();
    QByteArray sql;
    sql.reserve(kStatementBytes + (64 << 10));
    sql = head;
    QByteArray value;
    qint64 rows = 0;
    bool any = false;
    auto run = [&] {
        if (!db.execText(sql))
            throw AppError(QStringLiteral("Tabulku %1 nelze obnovit: spojení s databází se změnilo.").arg(table));
        sql.truncate(head.size());
        any = false;
    };
    while (lines.next(line)) {
        sql += any ? ",(" : "(";
        any = true;
        qsizetype start = 0;
        int fields = 0;
        for (;;) {
            const qsizetype tab = line.indexOf('\t', start);
            const QByteArrayView field = line.sliced(start, (tab < 0 ? line.size() : tab) - start);
            if (fields++)
                sql += ',';
            bool ok = true;
            if (field == "\\N") {
                sql += "NULL";
            } else if (!field.contains('\\')) {
                ok = db.appendQuoted(sql, field.data(), field.size());
            } else {
                bool isNull = false;
                if (!unescapeField(QByteArray::fromRawData(field.data(), field.size()), value, isNull))
                    throw damaged();
                ok = db.appendQuoted(sql, value.constData(), value.size());
            }
            if (!ok)
                throw AppError(QStringLiteral("Tabulku %1 nelze obnovit: spojení s databází se změnilo.").arg(table));
            if (tab < 0)
                break;
            start = tab + 1;
        }
        if (fields != columns.size())
            throw damaged();
        sql += ')';
        ++rows;
        if (sql.size() >= kStatementBytes)
            run();
    }
    if (!lines.complete())
        throw damaged();
    if (any)
        run();
    return rows;
}

// Reads a staged table file row by row (only one line is held at a time);
// checks the header against the server's columns.
class TableFile {
public:
    TableFile(const QString &table, const QString &path, const QStringList &columns) : m_table(table), m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("Tabulku %1 ze zálohy nelze přečíst: %2").arg(table, m_file.errorString()));
        QByteArray header = m_file.readLine();
        if (!header.endsWith('\n') || QString::fromUtf8(header.chopped(1)).split(QLatin1Char('\t')) != columns)
            throw AppError(QStringLiteral("Tabulka %1 v záloze nemá sloupce tohoto katalogu.").arg(table));
        m_columns = int(columns.size());
    }
    // The next row's values (null QVariant for NULL); false at the end.
    bool next(QVariantList &values)
    {
        if (m_file.atEnd())
            return false;
        const QByteArray raw = m_file.readLine();
        if (!raw.endsWith('\n'))
            throw AppError(QStringLiteral("Tabulka %1 v záloze je poškozená.").arg(m_table));
        const QByteArrayView line(raw.constData(), raw.size() - 1);
        values.clear();
        qsizetype start = 0;
        QByteArray value;
        for (;;) {
            const qsizetype tab = line.indexOf('\t', start);
            const QByteArray field = line.sliced(start, (tab < 0 ? line.size() : tab) - start).toByteArray();
            bool isNull = false;
            if (!unescapeField(field, value, isNull))
                throw AppError(QStringLiteral("Tabulka %1 v záloze je poškozená.").arg(m_table));
            values << (isNull ? QVariant() : QVariant(QString::fromUtf8(value)));
            if (tab < 0)
                break;
            start = tab + 1;
        }
        if (values.size() != m_columns)
            throw AppError(QStringLiteral("Tabulka %1 v záloze je poškozená.").arg(m_table));
        return true;
    }
private:
    QString m_table;
    QFile m_file;
    int m_columns = 0;
};

// Binds values so that NULL stays NULL and an empty text stays empty
// (Database::exec binds a null QString as "", which suits typed input).
void insertRows(Database &db, const QString &table, const QStringList &columns, const QList<QVariantList> &rows)
{
    if (rows.isEmpty())
        return;
    const QString one = QLatin1Char('(') + QStringLiteral("?,").repeated(int(columns.size()) - 1) + QStringLiteral("?)");
    QStringList groups;
    QVariantList binds;
    for (const QVariantList &r : rows) {
        groups << one;
        for (const QVariant &v : r)
            binds << (v.isNull() ? QVariant(QMetaType(QMetaType::Int)) : v);
    }
    db.exec(QStringLiteral("INSERT INTO `%1` (%2) VALUES %3").arg(table, columnList(columns), groups.join(QLatin1Char(','))), binds);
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

const QStringList &tables()
{
    static const QStringList t = {QStringLiteral("zaznamy"), QStringLiteral("znacky"), QStringLiteral("velikosti"),
                                  QStringLiteral("varianty"), QStringLiteral("jazyky"), QStringLiteral("potisky"),
                                  QStringLiteral("vyroba"), QStringLiteral("kody")};
    return t;
}

QByteArray escapeField(const QByteArray *value)
{
    QByteArray out;
    appendEscaped(out, value);
    return out;
}

void appendEscaped(QByteArray &out, const QByteArray *value)
{
    if (!value) {
        out += "\\N";
        return;
    }
    // Plain runs are appended whole: most fields hold no character to escape.
    const char *p = value->constData();
    qsizetype run = 0;
    for (qsizetype i = 0; i < value->size(); ++i) {
        const char c = p[i];
        if (c != '\\' && c != '\t' && c != '\n' && c != '\r')
            continue;
        out.append(p + run, i - run);
        run = i + 1;
        out += '\\';
        out += c == '\\' ? '\\' : c == '\t' ? 't' : c == '\n' ? 'n' : 'r';
    }
    out.append(p + run, value->size() - run);
}

bool unescapeField(const QByteArray &field, QByteArray &value, bool &isNull)
{
    isNull = field == "\\N";
    value.clear();
    if (isNull)
        return true;
    value.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c != '\\') {
            value += c;
            continue;
        }
        if (++i >= field.size())
            return false;
        switch (field[i]) {
        case '\\': value += '\\'; break;
        case 't': value += '\t'; break;
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        default: return false;
        }
    }
    return true;
}

Summary write(Database &db, const QString &catalogueDir, const QString &archivePath, const Progress &progress)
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

    QSaveFile out(archivePath);
    if (!out.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("Zálohu %1 nelze zapsat: %2").arg(archivePath, out.errorString()));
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
        Writer w(int(out.handle()));
        Sha256 hash;
        QByteArray buffer(kChunk, Qt::Uninitialized);

        // The tables, all in one snapshot.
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
            try { db.exec(QStringLiteral("ROLLBACK")); } catch (...) {}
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
    if (::fsync(int(out.handle())) != 0 || !out.commit())
        throw AppError(QStringLiteral("Zálohu %1 nelze zapsat: %2").arg(archivePath, out.errorString()));
    if (progress)
        progress(total, total, QString());
    return summary;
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
    // Staging inside the catalogue folder, so that the new scan folder
    // replaces the old one by a rename on the same file system. The table
    // files are staged there too, beside the pictures: the archive is read
    // once, and neither the pictures nor the tables' rows are ever held in
    // memory all at once.
    QTemporaryDir staging(QDir(catalogueDir).filePath(QStringLiteral(".obnova-XXXXXX")));
    if (!staging.isValid())
        throw AppError(QStringLiteral("Ve složce katalogu %1 nelze připravit obnovu: %2").arg(catalogueDir, staging.errorString()));
    const QString stagedScan = staging.filePath(QStringLiteral("scan"));
    if (!QDir().mkpath(stagedScan) || !QDir().mkpath(staging.filePath(QString::fromLatin1(kTablesDir))))
        throw AppError(QStringLiteral("Ve složce katalogu %1 nelze připravit obnovu.").arg(catalogueDir));

    const QByteArray stagingPrefix = QFile::encodeName(staging.path()) + '/';
    QSet<QByteArray> folders{QFile::encodeName(stagedScan), QFile::encodeName(staging.filePath(QString::fromLatin1(kTablesDir))).chopped(1)};
    Fd current;
    QByteArray currentEntry;
    auto cannotWrite = [&](const QByteArray &entry) {
        return AppError(QStringLiteral("Obnovu nelze připravit, soubor %1 nelze zapsat: %2")
                            .arg(QString::fromUtf8(entry), systemMessage()));
    };
    auto closeCurrent = [&] {
        if (current.valid() && !current.close())
            throw cannotWrite(currentEntry);
    };
    // Every entry's path was checked by readArchive before its bytes arrive:
    // a table file of the fixed list or a picture under scan/. Each folder
    // is made once; no file is ever written twice.
    const ReadResult read = readArchive(archivePath, progress, [&](const QByteArray &entry, bool begin, const char *data, qint64 n) {
        if (begin) {
            closeCurrent();
            currentEntry = entry;
            const QByteArray target = stagingPrefix + entry;
            const QByteArray folder = target.left(target.lastIndexOf('/'));
            if (!folders.contains(folder)) {
                if (!QDir().mkpath(QFile::decodeName(folder)))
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
    }, staging.path());
    closeCurrent();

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
        } catch (...) {
        }
    });
    db.exec(QStringLiteral("START TRANSACTION"));
    try {
        for (const QString &t : tables())
            if (db.scalar(QStringLiteral("SELECT EXISTS(SELECT 1 FROM `%1`)").arg(t)).toInt() != 0)
                db.exec(QStringLiteral("DELETE FROM `%1`").arg(t));
        for (const QString &t : tables()) {
            const QString staged = staging.filePath(tableEntry(t));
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
                                   .arg(t).arg(rows).arg(read.summary.rows.value(t)));
        }
        flusher.join();
        if (flushError != 0)
            throw AppError(QStringLiteral("Obnovu nelze dokončit, obnovené scany nelze uložit na disk: %1").arg(systemMessage(flushError)));
        db.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        try { db.exec(QStringLiteral("ROLLBACK")); } catch (...) {}
        throw;
    }

    // The pictures: the staged folder takes the place of the old one.
    const QString scanDir = QDir(catalogueDir).filePath(QStringLiteral("scan"));
    const QString previous = staging.filePath(QStringLiteral("scan-predchozi"));
    if (QFileInfo::exists(scanDir) && !QDir().rename(scanDir, previous))
        throw AppError(QStringLiteral("Složku %1 nelze nahradit obnovenými scany; tabulky jsou obnovené, scany leží v %2.")
                           .arg(scanDir, stagedScan));
    if (!QDir().rename(stagedScan, scanDir)) {
        QDir().rename(previous, scanDir);
        staging.setAutoRemove(false);
        throw AppError(QStringLiteral("Složku %1 nelze nahradit obnovenými scany; tabulky jsou obnovené, scany leží v %2.")
                           .arg(scanDir, stagedScan));
    }
    // The renames themselves reach the disk.
    const Fd catalogue(::open(QFile::encodeName(catalogueDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (catalogue.valid())
        ::fsync(catalogue.get());
    return read.summary;
}

QString safetyBackupPath(const QString &catalogueDir, const QDateTime &now)
{
    return QDir(catalogueDir).filePath(QStringLiteral("zalohy/pred-obnovou-%1.tar").arg(now.toString(QStringLiteral("yyyy-MM-dd-HHmmss"))));
}

} // namespace Backup

// The functions of the file primitives (backup/files.h): the system's
// message, the complete write, the check of a relative path and the walk
// over the scan folder. The classes (Fd, Scratch, LineReader, Sha256) are
// whole in the header.

#include "backup/files.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <ftw.h>
#include <memory>
#include <sys/stat.h>

namespace Backup {

namespace {
// Calls `file(folder, name, relativePath)` for every regular file below
// the folder `dir` (symbolic links are not followed), in the order the
// file system lists them: nothing but the open folders is held, however
// many files there are.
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
}

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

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

NewFile::NewFile(const QString &dir, const QString &failure)
    : m_dir(QFile::encodeName(dir))
    , m_failure(failure)
{
    // An unnamed file is linked by its /proc name (the way that needs no
    // privilege); without /proc, a hidden temporary name.
    if (::access("/proc/self/fd", X_OK) == 0)
        m_fd = Fd(::open(m_dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (!m_fd.valid()) {
        m_temporary = m_dir + "/.zapisuje-se-XXXXXX";
        m_fd = Fd(::mkostemp(m_temporary.data(), O_CLOEXEC));
        if (!m_fd.valid()) {
            m_temporary.clear();
            fail();
        }
    }
}

NewFile::~NewFile()
{
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
}

void NewFile::fail() const
{
    throw AppError(m_failure.arg(systemMessage()));
}

QString NewFile::publish(const std::function<QString(int n)> &name)
{
    if (::fsync(m_fd.get()) != 0)
        fail();
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd.get());
    for (int n = 1;; ++n) {
        const QString target = name(n);
        const QByteArray t = QFile::encodeName(target);
        int r;
        bool renamed = false;
        if (m_temporary.isEmpty()) {
            r = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, t.constData(), AT_SYMLINK_FOLLOW);
        } else {
            r = ::link(m_temporary.constData(), t.constData());
            if (r != 0 && errno != EEXIST) {   // a file system without links
                r = ::renameat2(AT_FDCWD, m_temporary.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE);
                renamed = r == 0;
            }
        }
        if (r != 0) {
            if (errno == EEXIST)
                continue;
            fail();
        }
        if (!m_temporary.isEmpty() && !renamed)
            ::unlink(m_temporary.constData());
        m_temporary.clear();
        // The new name itself reaches the disk.
        const Fd folder(::open(m_dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.valid())
            ::fsync(folder.get());
        return target;
    }
}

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

bool makeFolders(const QByteArray &path)
{
    if (path.isEmpty() || ::mkdir(path.constData(), 0777) == 0)
        return true;
    if (errno == EEXIST) {
        struct stat st;
        return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (errno != ENOENT)
        return false;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0 || !makeFolders(path.left(slash)))
        return false;
    return ::mkdir(path.constData(), 0777) == 0 || errno == EEXIST;
}

bool removeTree(const QByteArray &path)
{
    static thread_local bool failed;
    failed = false;
    const int r = ::nftw(
        path.constData(),
        [](const char *p, const struct stat *, int type, FTW *) {
            if ((type == FTW_DP ? ::rmdir(p) : ::unlink(p)) != 0)
                failed = true;
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
    return r == 0 && !failed;
}

}   // namespace Backup

// The lock of the scan folder (pictures/scanlock.h): open file description
// locks on a lock file.

#include "pictures/scanlock.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
enum class Outcome { Granted, Refused, Impossible };

int openLockFile(const QByteArray &path)
{
    // Made here: writable for everybody, whatever the umask, so that other
    // collectors sharing the folder can lock it too.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::fchmod(fd, 0666);
        return fd;
    }
    fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)   // a shared lock needs no more than reading
        fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    return fd;
}

Outcome lock(int fd, FileLock::Kind kind, bool wait)
{
    struct flock fl {};
    fl.l_type = kind == FileLock::Kind::Shared ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    int r;
    do
        r = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
    while (r != 0 && errno == EINTR);
    if (r == 0)
        return Outcome::Granted;
    if (errno == EAGAIN || errno == EACCES)
        return Outcome::Refused;
    return Outcome::Impossible;   // no locks here (EINVAL, ENOLCK, EOPNOTSUPP), or a file we may only read (EBADF)
}
}

FileLock::FileLock(FileLock &&o) noexcept
    : m_fd(std::exchange(o.m_fd, -1))
    , m_held(std::exchange(o.m_held, false))
{}

FileLock &FileLock::operator=(FileLock &&o) noexcept
{
    if (this != &o) {
        release();
        m_fd = std::exchange(o.m_fd, -1);
        m_held = std::exchange(o.m_held, false);
    }
    return *this;
}

void FileLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);   // closing the only descriptor of the description releases the lock
    m_fd = -1;
    m_held = false;
}

FileLock FileLock::take(const QString &path, Kind kind, bool wait)
{
    FileLock l;
    l.m_held = true;   // unless another holds it
    const int fd = openLockFile(QFile::encodeName(path));
    if (fd < 0)
        return l;
    switch (lock(fd, kind, wait)) {
    case Outcome::Granted: l.m_fd = fd; return l;
    case Outcome::Refused: l.m_held = false; break;
    case Outcome::Impossible: break;
    }
    ::close(fd);
    return l;
}

FileLock FileLock::wait(const QString &path, Kind kind)
{
    return take(path, kind, true);
}

FileLock FileLock::attempt(const QString &path, Kind kind)
{
    return take(path, kind, false);
}

FileLock FileLock::waitExclusive(const QString &path, const std::function<void()> &waiting)
{
    if (!waiting)
        return wait(path, Kind::Exclusive);
    for (;;) {
        FileLock l = attempt(path, Kind::Exclusive);
        if (l.held())
            return l;
        waiting();
        QThread::msleep(100);
    }
}

namespace ScanLock {
QString filePath(const QString &catalogueDir)
{
    return QDir(catalogueDir).filePath(QStringLiteral(".zamek-scanu"));
}

FileLock forRemoval()
{
    return FileLock::attempt(filePath(QStringLiteral(".")), FileLock::Kind::Exclusive);
}

QString keptMessage(const QString &path)
{
    return QStringLiteral("Soubor %1 zůstává na místě: právě se zálohuje katalog.").arg(path);
}
}

namespace SaveLock {
QString filePath(const QString &catalogueDir)
{
    return QDir(catalogueDir).filePath(QStringLiteral(".zamek-ukladani"));
}

FileLock forSaving()
{
    return FileLock::wait(filePath(QStringLiteral(".")), FileLock::Kind::Shared);
}
}

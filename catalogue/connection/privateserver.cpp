#include "connection/privateserver.h"
#include "connection/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
const char *kAppFolder = "vorna_zodidivivuzo";
// A first start after a crash may have to recover the data first.
constexpr int kStartTimeoutMs = 180000;
constexpr int kStopTimeoutMs = 120000;
constexpr int kInstallTimeoutMs = 300000;

QStringList g_searchPath;

QString userName()
{
    if (const passwd *pw = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(::geteuid());
}

// A folder only the user may enter, made if missing.
void makePrivateFolder(const QString &path)
{
    if (!QDir().mkpath(path) || ::chmod(QFile::encodeName(path).constData(), 0700) != 0)
        throw AppError(QStringLiteral("Složku %1 pro soukromý databázový server nelze vytvořit.").arg(path));
}

int openLockFile(const QString &path)
{
    // O_CLOEXEC: the server started from here must not inherit (and so hold) the lock.
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

// Holds run/server.lock for its lifetime: one copy at a time starts, joins
// or stops the server.
class ServerLock {
public:
    explicit ServerLock(const QString &path)
        : m_fd(openLockFile(path))
    {
        if (m_fd < 0)
            throw AppError(QStringLiteral("Soubor %1 nelze otevřít.").arg(path));
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                throw AppError(QStringLiteral("Soubor %1 nelze zamknout.").arg(path));
            }
        }
    }
    ~ServerLock() { ::close(m_fd); }
    ServerLock(const ServerLock &) = delete;
    ServerLock &operator=(const ServerLock &) = delete;

private:
    int m_fd;
};

bool processIsOurServer(qint64 pid, const QString &dataDir)
{
    if (pid <= 0)
        return false;
    const QByteArray proc = "/proc/" + QByteArray::number(pid);
    struct stat st {};
    if (::stat(proc.constData(), &st) != 0 || st.st_uid != ::geteuid())
        return false;
    QFile f(QString::fromLatin1(proc + "/cmdline"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> args = f.readAll().split('\0');   // empty for a zombie
    if (args.isEmpty())
        return false;
    const QByteArray program = args.first().mid(args.first().lastIndexOf('/') + 1);
    if (program != "mariadbd" && program != "mysqld")
        return false;
    return args.contains("--datadir=" + QFile::encodeName(dataDir));
}

void sleepMs(int ms)
{
    QThread::msleep(ms);
}
}

PrivateServer::PrivateServer(const QString &home)
    : m_home(home)
{}

PrivateServer::~PrivateServer()
{
    try {
        release();
    } catch (...) {
        // The server stays up; the next copy of the program reuses it.
    }
}

QString PrivateServer::defaultHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') + QLatin1String(kAppFolder);
}

QString PrivateServer::dataDir() const
{
    return m_home + QStringLiteral("/mariadb");
}
QString PrivateServer::runDir() const
{
    return m_home + QStringLiteral("/run");
}
QString PrivateServer::socketPath() const
{
    return runDir() + QStringLiteral("/mysqld.sock");
}
QString PrivateServer::pidFile() const
{
    return runDir() + QStringLiteral("/mysqld.pid");
}
QString PrivateServer::errorLog() const
{
    return runDir() + QStringLiteral("/error.log");
}

void PrivateServer::setProgramSearchPath(const QStringList &dirs)
{
    g_searchPath = dirs;
}

QStringList PrivateServer::programSearchPath()
{
    if (!g_searchPath.isEmpty())
        return g_searchPath;
    QStringList dirs = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const char *sbin : {"/usr/sbin", "/usr/local/sbin", "/sbin"})
        if (!dirs.contains(QLatin1String(sbin)))
            dirs << QLatin1String(sbin);
    return dirs;
}

QString PrivateServer::missingServerMessage(const QString &program)
{
    return QStringLiteral("Soukromý databázový server nelze spustit: program %1 není nainstalovaný. "
                          "Nainstalujte databázový server MariaDB příkazem\n\n"
                          "sudo apt install mariadb-server\n\n"
                          "a spusťte program znovu.")
        .arg(program);
}

qint64 PrivateServer::livingServer(const QString &dataDir, const QString &pidFile)
{
    QFile f(pidFile);
    if (f.open(QIODevice::ReadOnly)) {
        const qint64 pid = f.readAll().trimmed().toLongLong();
        if (processIsOurServer(pid, dataDir))
            return pid;
    }
    // The pid file may be gone or stale while the server still runs.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &e : entries) {
        bool number = false;
        const qint64 pid = e.toLongLong(&number);
        if (number && processIsOurServer(pid, dataDir))
            return pid;
    }
    return 0;
}

bool PrivateServer::answers(const QString &socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool ok = false;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0) {
        // A MariaDB server greets every new connection with its handshake.
        pollfd p{fd, POLLIN, 0};
        char byte = 0;
        ok = ::poll(&p, 1, 5000) == 1 && ::read(fd, &byte, 1) == 1;
    }
    ::close(fd);
    return ok;
}

void PrivateServer::start()
{
    if (isStarted())
        return;
    makePrivateFolder(m_home);
    makePrivateFolder(runDir());
    makePrivateFolder(runDir() + QStringLiteral("/users"));
    ServerLock lock(runDir() + QStringLiteral("/server.lock"));

    // Register this copy for as long as it runs.
    // (The random part keeps copies apart whose process ids are alike, as
    // in separate process namespaces sharing the home folder.)
    m_userFile = runDir()
                 + QStringLiteral("/users/%1-%2.lock")
                       .arg(QCoreApplication::applicationPid())
                       .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    m_userFd = openLockFile(m_userFile);
    if (m_userFd < 0 || ::flock(m_userFd, LOCK_EX | LOCK_NB) != 0) {
        unregister();
        throw AppError(QStringLiteral("Soubor %1 nelze zamknout.").arg(m_userFile));
    }
    try {
        m_serverPid = livingServer(dataDir(), pidFile());
        if (m_serverPid && waitUntilAnswers(m_serverPid, kStartTimeoutMs)) {
            m_reused = true;
            return;
        }
        if (processIsOurServer(m_serverPid, dataDir()))
            throw AppError(QStringLiteral("Soukromý databázový server běží, ale neodpovídá. "
                                          "Podrobnosti najdete v souboru %1.")
                               .arg(errorLog()));
        // Whatever socket or pid file is left belongs to a server that has ended.
        QFile::remove(socketPath());
        QFile::remove(pidFile());
        initialise();
        m_serverPid = launch();
        if (!waitUntilAnswers(m_serverPid, kStartTimeoutMs)) {
            if (processIsOurServer(m_serverPid, dataDir()))
                ::kill(pid_t(m_serverPid), SIGTERM);
            throw AppError(QStringLiteral("Soukromý databázový server se nepodařilo spustit. "
                                          "Podrobnosti najdete v souboru %1.")
                               .arg(errorLog()));
        }
        m_reused = false;
    } catch (...) {
        unregister();
        throw;
    }
}

void PrivateServer::initialise()
{
    if (QFileInfo(dataDir() + QStringLiteral("/mysql")).isDir())
        return;
    const QString installDb = QStandardPaths::findExecutable(QStringLiteral("mariadb-install-db"), programSearchPath());
    if (QStandardPaths::findExecutable(QStringLiteral("mariadbd"), programSearchPath()).isEmpty())
        throw AppError(missingServerMessage(QStringLiteral("mariadbd")));
    if (installDb.isEmpty())
        throw AppError(missingServerMessage(QStringLiteral("mariadb-install-db")));

    // Initialised beside the data folder and moved into place only when
    // complete: an interrupted first start leaves no half-made data behind.
    const QString fresh = m_home + QStringLiteral("/mariadb.new");
    QDir(fresh).removeRecursively();
    makePrivateFolder(fresh);
    const QString log = m_home + QStringLiteral("/install-db.log");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardOutputFile(log);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(installDb,
            {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + fresh, QStringLiteral("--user=") + userName(),
             QStringLiteral("--auth-root-authentication-method=normal"), QStringLiteral("--skip-test-db")});
    const bool finished = p.waitForFinished(kInstallTimeoutMs);
    if (!finished)
        p.kill();
    QDir().rmdir(dataDir());   // only when empty
    if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !QDir().rename(fresh, dataDir())) {
        throw AppError(QStringLiteral("Databázi soukromého databázového serveru se nepodařilo založit. "
                                      "Podrobnosti najdete v souboru %1.")
                           .arg(log));
    }
}

qint64 PrivateServer::launch()
{
    const QString mariadbd = QStandardPaths::findExecutable(QStringLiteral("mariadbd"), programSearchPath());
    if (mariadbd.isEmpty())
        throw AppError(missingServerMessage(QStringLiteral("mariadbd")));
    // Temporary tables in a folder of its own: a server starting up removes
    // every "#sql" file in its temporary folder, so with the default /tmp it
    // would pull the temporary tables away from under the running queries of
    // any other MariaDB server on the machine that also uses /tmp.
    const QString tmpDir = m_home + QStringLiteral("/tmp");
    makePrivateFolder(tmpDir);
    QProcess p;
    p.setProgram(mariadbd);
    p.setArguments({QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + dataDir(),
                    QStringLiteral("--socket=") + socketPath(), QStringLiteral("--pid-file=") + pidFile(),
                    QStringLiteral("--skip-networking"), QStringLiteral("--user=") + userName(),
                    QStringLiteral("--log-error=") + errorLog(), QStringLiteral("--tmpdir=") + tmpDir,
                    QStringLiteral("--character-set-server=utf8mb4"), QStringLiteral("--collation-server=utf8mb4_czech_ci")});
    p.setWorkingDirectory(m_home);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    // Detached: the server outlives this copy while other copies use it.
    qint64 pid = 0;
    if (!p.startDetached(&pid))
        throw AppError(QStringLiteral("Soukromý databázový server (%1) nelze spustit.").arg(mariadbd));
    return pid;
}

bool PrivateServer::waitUntilAnswers(qint64 pid, int timeoutMs) const
{
    QElapsedTimer t;
    t.start();
    // Process lookups in /proc are cheap next to the start of a server.
    for (;;) {
        if (answers(socketPath()))
            return true;
        if (!processIsOurServer(pid, dataDir()) || t.elapsed() > timeoutMs)
            return false;
        sleepMs(50);
    }
}

bool PrivateServer::otherUsersAlive() const
{
    const QDir users(runDir() + QStringLiteral("/users"));
    bool alive = false;
    for (const QString &name : users.entryList({QStringLiteral("*.lock")}, QDir::Files)) {
        const QString path = users.filePath(name);
        if (path == m_userFile)
            continue;
        const int fd = openLockFile(path);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            QFile::remove(path);   // nobody holds it: the copy that made it has ended (crashed)
        else
            alive = true;
        ::close(fd);
    }
    return alive;
}

void PrivateServer::release()
{
    if (!isStarted())
        return;
    ServerLock lock(runDir() + QStringLiteral("/server.lock"));
    unregister();
    if (!otherUsersAlive())
        shutDown();
}

void PrivateServer::unregister()
{
    if (!m_userFile.isEmpty())
        QFile::remove(m_userFile);
    if (m_userFd >= 0)
        ::close(m_userFd);
    m_userFd = -1;
    m_userFile.clear();
}

void PrivateServer::shutDown()
{
    // Whichever copy started it: the server is this data folder's live mariadbd.
    const qint64 pid = livingServer(dataDir(), pidFile());
    if (!pid)
        return;
    ::kill(pid_t(pid), SIGTERM);   // a clean shutdown
    QElapsedTimer t;
    t.start();
    while (processIsOurServer(pid, dataDir()) && t.elapsed() < kStopTimeoutMs)
        sleepMs(50);
    // A server still shutting down is left to finish: the next start waits for it.
}

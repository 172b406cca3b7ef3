#pragma once
// The user's private MariaDB server, used when no server is configured.
//
// Its data lie in the user's data folder (<data>/vorna_zodidivivuzo/mariadb),
// it listens on a unix socket only (networking off) in a folder that only the
// user may enter (<data>/vorna_zodidivivuzo/run), and it speaks utf8mb4 with
// the Czech collation. It is initialised on first use.
//
// Every copy of the program that uses the server registers itself by holding
// an exclusive flock on a lock file of its own (run/users/<pid>-<random>.lock). Start
// and stop are serialised by a flock on run/server.lock. The copy that ends
// last stops the server; a copy that crashed leaves a lock file that nobody
// holds any more, which the others recognise as stale and remove. A server
// that is found running is trusted only when its process is a live mariadbd
// of this user for this data folder; a stale pid file or socket is ignored
// (mariadbd replaces both when it starts), and a second mariadbd is never
// started on the same data.
//
// Errors are thrown as AppError with a message for the user, in Czech.

#include <QString>
#include <QStringList>

class PrivateServer {
public:
    // `home` is the folder that holds the server's data and run folders.
    explicit PrivateServer(const QString &home = defaultHome());
    // Releases the server (see release()).
    ~PrivateServer();
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    // <the user's data folder>/vorna_zodidivivuzo
    static QString defaultHome();

    // Registers this copy, then reuses the running server or initialises
    // (first use) and starts one, and waits until it accepts connections.
    void start();
    // Unregisters this copy; when no other copy uses the server any more,
    // shuts it down and waits until it has ended. Safe to call twice.
    void release();

    bool isStarted() const { return m_userFd >= 0; }
    // True when start() found the server running and did not start it.
    bool reused() const { return m_reused; }
    qint64 serverPid() const { return m_serverPid; }

    QString home() const { return m_home; }
    QString dataDir() const;
    QString runDir() const;
    QString socketPath() const;
    QString pidFile() const;
    QString errorLog() const;

    // The folders searched for mariadbd and mariadb-install-db. By default
    // PATH, then /usr/sbin, /usr/local/sbin and /sbin (the server lies in an
    // sbin folder, which a desktop session's PATH often lacks). Tests point
    // it at a folder without the server; an empty list restores the default.
    static void setProgramSearchPath(const QStringList &dirs);
    static QStringList programSearchPath();

    // The message shown when mariadbd (or mariadb-install-db) is missing.
    static QString missingServerMessage(const QString &program);

    // Process id of a live mariadbd of this user whose data folder is
    // `dataDir` (the pid file is tried first, then the process list), or 0.
    static qint64 livingServer(const QString &dataDir, const QString &pidFile);
    // True when something accepts MariaDB connections on the unix socket.
    static bool answers(const QString &socketPath);

private:
    void initialise();
    qint64 launch();
    bool waitUntilAnswers(qint64 pid, int timeoutMs) const;
    bool otherUsersAlive() const;
    void shutDown();
    void unregister();

    QString m_home;
    QString m_userFile;
    int m_userFd = -1;
    bool m_reused = false;
    qint64 m_serverPid = 0;
};

#pragma once
// The program's one database connection. Every statement goes through
// `exec`, which throws DatabaseError (carrying the server's message) when the
// statement or the connection fails. Texts typed by the user only ever travel
// as bound values.

#include "connection/settings.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>

class Database {
public:
    // Opens the connection (autocommit: every change is durable once it ran).
    // DatabaseError when the server refuses; AppError when the driver is
    // missing; InsecureServerError (connection/tls.h) when no server would do
    // and one was refused for its certificate or for offering no TLS.
    // Once open, a connection the server dropped is made again by the next
    // statement, however long the server was away, until close().
    // The settings' host may be a list ("db1,db2:3307,db3"): its servers are
    // tried in order, at opening and at every reconnection (the one just
    // lost last). A Galera node is taken only when it is ready (in the
    // cluster's primary component), and one that is not synced only when
    // no other node is ready. A statement that waits longer than the
    // settings' timeout for the server fails as a lost connection.
    void open(const ConnectionSettings &settings);
    void close();
    bool isOpen() const;
    const ConnectionSettings &settings() const { return m_settings; }

    // Runs one statement; for a SELECT the returned query is forward-only and
    // positioned before the first row.
    QSqlQuery exec(const QString &sql, const QVariantList &binds = {});
    // Runs one statement that changes nothing when the server refuses it
    // (an autocommit INSERT, UPDATE or DELETE), trying it again up to
    // `attempts` times in all while it is refused for a conflict (deadlock,
    // lock wait timeout, duplicate key, a cluster's certification failure).
    QSqlQuery execRetrying(const QString &sql, const QVariantList &binds = {}, int attempts = kConflictAttempts);
    // execRetrying for a statement with bound values that may run again and
    // again (the INSERT of a new record, many times over in an import); the
    // query goes to `read` (its lastInsertId, say) before anything else runs.
    // While a KeepPrepared of this connection lives, the statement stays
    // prepared on the server for the next call with the same text; without
    // one it is prepared and closed each time, as exec does.
    void execKeptRetrying(const QString &sql, const QVariantList &binds, const std::function<void(const QSqlQuery &)> &read,
                          int attempts = kConflictAttempts);
    // The scope in which execKeptRetrying keeps its statements: when the last
    // one ends, they are closed (as they are when the connection is made
    // again or closed), so none outlives the work that wanted it.
    class KeepPrepared {
    public:
        explicit KeepPrepared(Database &db)
            : m_db(db)
        {
            ++m_db.m_keepDepth;
        }
        ~KeepPrepared();
        KeepPrepared(const KeepPrepared &) = delete;
        KeepPrepared &operator=(const KeepPrepared &) = delete;

    private:
        Database &m_db;
    };
    static constexpr int kConflictAttempts = 5;
    // The wait before the next attempt after `conflict` (logged).
    static void conflictPause(int attempt, const QString &conflict);
    // The server the connection went to, "host" or "host:port" (one of the
    // list in the settings).
    QString connectedHost() const { return m_server; }
    // Whether the account may change the catalogue's records: a viewer's
    // (SELECT only, docs/accounts.md) may not. Asked by preparing, not
    // running, a change. Throws DatabaseError for any other failure.
    bool mayWrite();
    // Whether the connection goes to another machine in the clear, because
    // the settings say ssl=off.
    bool inTheClear() const { return m_inTheClear; }

    // Runs a SELECT and calls `row` for every row returned.
    void forEachRow(const QString &sql, const QVariantList &binds, const std::function<void(const QSqlQuery &)> &row);
    // One row as the client library hands it over: the values' bytes
    // (nullptr for NULL) and their lengths.
    struct RawRow {
        const char *const *values;
        const unsigned long *lengths;
        unsigned count;
    };
    // Runs a SELECT without bound values and passes every row to `row` as it
    // arrives from the server, without the whole result being held first.
    // Returns false, running nothing, when the connection does not go
    // through the MariaDB client library (or its rows are switched off); the
    // caller then uses exec().
    bool streamRows(const QString &sql, const std::function<void(const RawRow &)> &row);
    // The same for a SELECT with values bound to its placeholders (texts and
    // whole numbers): the client library prepares it on the server, sends the
    // values apart from it and hands over every row's values as text.
    // Returns false, running nothing, where streamRows would, or for a value
    // of another type.
    bool streamRows(const QString &sql, const QVariantList &binds, const std::function<void(const RawRow &)> &row);
    // Whether streamRows may use the client library (on unless switched off,
    // as tests do to read row by row).
    void setClientLibraryRows(bool on) { m_clientRows = on; }
    // Whether statements can go straight through the client library
    // (appendQuoted, execText): as for streamRows.
    bool hasClientLibrary();
    // Appends `value` to `sql` as a quoted text literal, escaped by the
    // client library for the connection's character set and SQL mode.
    // Returns false, appending nothing, where hasClientLibrary() is false.
    bool appendQuoted(QByteArray &sql, const char *value, qsizetype length);
    // Runs one statement whose text the caller built with appendQuoted (a
    // bulk load's multi-row INSERT), straight through the client library.
    // Returns false, running nothing, where hasClientLibrary() is false.
    bool execText(const QByteArray &sql);
    // Number of statements whose rows came straight from the client library.
    qint64 streamedStatements() const { return m_streamed; }
    // First column of the first row, or an invalid QVariant when no row came back.
    QVariant scalar(const QString &sql, const QVariantList &binds = {});

    // Number of statements run so far (tests and benchmarks count them).
    qint64 statementCount() const { return m_statements; }
    // Texts of the statements run so far, when recording is on (no bound values).
    QStringList &statementLog() { return m_log; }
    void setRecording(bool on) { m_recording = on; }

    // The program's main connection, opened by the main window.
    static Database &main();

    // Runs the statements of the catalogue schema (tables only) on this connection.
    void createSchema();
    // The schema's statements, from the resource compiled into the program.
    static QStringList schemaStatements();

private:
    // Connects with m_settings under a new connection name; on a failure no
    // connection is left. Throws DatabaseError or AppError as open() does.
    void connectToServer();
    void dropConnection();
    void ensureConnected();
    // A query on the open connection (made again first if the server went
    // away), forward-only.
    QSqlQuery newQuery();
    // Binds `binds` to the prepared `q` and runs it; counts and logs `sql`.
    void runPrepared(QSqlQuery &q, const QString &sql, const QVariantList &binds);
    // Counts and logs a statement (noteStreamed: one whose rows are read
    // straight from the client library).
    void noteStatement(const QString &sql);
    void noteStreamed(const QString &sql);
    // Throws the DatabaseError of the server's error `code`; a lost
    // connection is made again before the next statement.
    [[noreturn]] void fail(const QString &message, int code);
    [[noreturn]] void fail(const QSqlError &error);
    // Whether the cluster node of the connection is not ready and synced
    // (asked after a lock wait ran out on it).
    bool nodeStalled();
    // Whether the client library closed the connection because a packet of
    // the server was over the program's limit (it reports that as a lost
    // connection).
    bool closedForOversizedPacket();

    QString m_server;            // host of the list the connection went to
    QString m_lostServer;        // the host lost last: tried last at the next connection
    bool m_galera = false;       // the connection goes to a Galera cluster node
    bool m_inTheClear = false;   // ... to another machine, unencrypted (ssl=off)
    QString m_name;              // the driver's connection; empty while there is none
    ConnectionSettings m_settings;
    bool m_wanted = false;   // opened and not closed: statements may (re)connect
    bool m_broken = false;   // the server went away: reconnect before the next statement
    bool m_clientRows = true;
    qint64 m_streamed = 0;
    qint64 m_statements = 0;
    bool m_recording = false;
    QStringList m_log;
    std::map<QString, QSqlQuery> m_kept;   // execKeptRetrying's statements, by their text
    int m_keepDepth = 0;                   // KeepPrepared scopes alive
};

// The connection and its statements through Qt's SQL driver: opening (a host
// list tried in order), dropping and making the connection again, exec and
// forEachRow, the retries after a conflict, the statements execKeptRetrying
// keeps prepared, the count and log of statements, and the schema. The client
// library's fast paths (streamRows, execText, appendQuoted and the functions
// looked up at run time) are clientlibrary.cpp; nothing here needs the
// client library, so the fuzz target compiles this unit without it.
#include "connection/database.h"
#include "connection/errors.h"
#include "connection/log.h"
#include "connection/tls.h"

#include <QAtomicInt>
#include <QFile>
#include <QHash>
#include <QSqlError>
#include <QThread>

namespace {
QAtomicInt connectionCounter;

int errorCode(const QSqlError &e)
{
    return e.nativeErrorCode().toInt();
}

// One server of a host list: "name" or "name:port" (a bare IPv6 address
// takes the common port).
struct Server {
    QString host;
    int port;
};

QList<Server> serversOf(const ConnectionSettings &settings)
{
    QList<Server> out;
    for (const QString &part : settings.host.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString entry = part.trimmed();
        if (entry.isEmpty())
            continue;
        Server s{entry, settings.port};
        const int colon = entry.lastIndexOf(QLatin1Char(':'));
        if (colon > 0 && entry.indexOf(QLatin1Char(':')) == colon) {
            bool ok = false;
            const int port = entry.mid(colon + 1).toInt(&ok);
            if (ok && port > 0 && port <= 65535)
                s = Server{entry.left(colon), port};
        }
        out << s;
    }
    if (out.isEmpty())
        out << Server{settings.host, settings.port};
    return out;
}
}

Database &Database::main()
{
    static Database db;
    return db;
}

void Database::open(const ConnectionSettings &settings)
{
    close();
    m_settings = settings;
    connectToServer();
    m_wanted = true;
}

namespace {
QString serverName(const Server &server)
{
    return server.port > 0 ? QStringLiteral("%1:%2").arg(server.host).arg(server.port) : server.host;
}

// What a Galera node says about itself; every other server is Ready.
enum class NodeState {
    Ready,       // in the cluster's primary component, synced
    NotSynced,   // takes statements but lags or is held (a donor, desynced, joined)
    NotReady,    // refuses statements: it has left the cluster or is joining it
};

const QString kNodeStatus =
    QStringLiteral("SHOW GLOBAL STATUS WHERE Variable_name IN"
                   " ('wsrep_provider_name','wsrep_ready','wsrep_cluster_status','wsrep_local_state_comment')");

// The state of the node `q`'s connection goes to, with its state's words in
// `words`; a node that cannot even say counts as not ready.
NodeState nodeState(QSqlQuery &q, bool &galera, QString &words)
{
    galera = false;
    if (!q.exec(kNodeStatus))
        return NodeState::NotReady;
    QHash<QString, QString> status;
    while (q.next())
        status.insert(q.value(0).toString().toLower(), q.value(1).toString());
    // A server with the wsrep code but no cluster names no provider.
    galera = !status.value(QStringLiteral("wsrep_provider_name")).isEmpty();
    if (!galera)
        return NodeState::Ready;
    const QString cluster = status.value(QStringLiteral("wsrep_cluster_status"));
    const QString local = status.value(QStringLiteral("wsrep_local_state_comment"));
    words = QStringLiteral("%1, %2").arg(cluster, local);
    if (status.value(QStringLiteral("wsrep_ready")).compare(QLatin1String("ON"), Qt::CaseInsensitive) != 0
        || cluster.compare(QLatin1String("Primary"), Qt::CaseInsensitive) != 0)
        return NodeState::NotReady;
    return local.compare(QLatin1String("Synced"), Qt::CaseInsensitive) == 0 ? NodeState::Ready : NodeState::NotSynced;
}

// ER_UNKNOWN_COM_ERROR: "WSREP has not yet prepared node for application use"
constexpr int kNodeNotPrepared = 1047;
// ER_UNKNOWN_SYSTEM_VARIABLE: a server without the wsrep settings
constexpr int kUnknownVariable = 1193;
}

void Database::connectToServer()
{
    dropConnection();
    const ConnectionSettings &settings = m_settings;
    if (!QSqlDatabase::isDriverAvailable(settings.driver))
        throw AppError(QStringLiteral("Databázový ovladač %1 není k dispozici.").arg(settings.driver));
    // A socket names one server; otherwise the hosts of the list are tried
    // in their order, and the first that accepts the login and is ready is
    // used. A server that was lost a moment ago (it stopped answering, left
    // its cluster or stalled) is tried last. A cluster node that is ready
    // but not synced (a donor, or desynced under a read lock) is passed over
    // while another node will do; it is used only when none will.
    QList<Server> servers = settings.socket.isEmpty() ? serversOf(settings) : QList<Server>{Server{settings.host, settings.port}};
    if (servers.size() > 1 && !m_lostServer.isEmpty())
        for (qsizetype i = 0; i < servers.size(); ++i)
            if (serverName(servers.at(i)) == m_lostServer) {
                servers.append(servers.takeAt(i));
                break;
            }
    // The server's waits end before the program's: a statement that waits
    // for a lock on the server is ended there, never left to run after the
    // program has given up on it.
    const int wait = qMax(1, settings.timeout);
    const int serverWait = qMax(1, wait * 3 / 4);

    QString failure;
    int failureCode = 0;
    QString insecure;          // why a server was refused for its TLS, told when no server will do
    qsizetype unsynced = -1;   // the first server that was ready but not synced
    auto attempt = [&](qsizetype index, bool takeUnsynced) {
        const Server &server = servers.at(index);
        failure.clear();
        failureCode = 0;
        m_name = QStringLiteral("vz_connection_%1").arg(connectionCounter.fetchAndAddRelaxed(1));
        NodeState state = NodeState::Ready;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(settings.driver, m_name);
            if (!db.isValid()) {
                db = QSqlDatabase();
                dropConnection();
                throw AppError(QStringLiteral("Databázový ovladač %1 nelze načíst.").arg(settings.driver));
            }
            db.setHostName(server.host);
            db.setUserName(settings.user);
            db.setPassword(settings.password);
            db.setDatabaseName(settings.database);
            if (server.port > 0)
                db.setPort(server.port);
            // CLIENT_FOUND_ROWS: an UPDATE reports the rows it matched, also
            // those it left as they were, so a checked update can tell "still
            // as loaded" from "changed meanwhile". The read and write
            // timeouts: a server that stops answering (a frozen cluster
            // node) fails the statement as a lost connection.
            QStringList options{QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(qMin(5, wait)),
                                QStringLiteral("MYSQL_OPT_READ_TIMEOUT=%1").arg(wait),
                                QStringLiteral("MYSQL_OPT_WRITE_TIMEOUT=%1").arg(wait), QStringLiteral("CLIENT_FOUND_ROWS")};
            if (!settings.socket.isEmpty())
                options << QStringLiteral("UNIX_SOCKET=") + settings.socket;
            // A server on another machine: TLS, its certificate verified
            // before the login goes out (connection/tls.h).
            const Tls::Plan tls = Tls::planFor(settings, server.host);
            options << tls.connectOptions;
            db.setConnectOptions(options.join(QLatin1Char(';')));
            bool opened = false, checked = false;
            {
                Tls::ConnectGuard guard(tls);
                opened = db.open();
                checked = guard.applied;
            }
            if (!opened) {
                failure = db.lastError().text();
                failureCode = errorCode(db.lastError());
                const QString refused =
                    Tls::refusal(serverName(server), server.host, tls, failureCode, db.lastError().databaseText());
                if (!refused.isEmpty())
                    insecure = refused;
            } else if (tls.encrypt && (!checked || !Tls::isEncrypted(db))) {
                failure = insecure = QStringLiteral("Server %1 se nepodařilo ověřit, spojení bylo odmítnuto: "
                                                    "program nemohl zajistit šifrované spojení.")
                                         .arg(serverName(server));
                failureCode = 2026;   // CR_SSL_CONNECTION_ERROR
            } else {
                // The grouped listings select columns that are neither grouped nor
                // aggregated; the server must accept them for this session.
                // One round trip for the session settings.
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral("SET SESSION sql_mode=(SELECT REPLACE(@@sql_mode,'ONLY_FULL_GROUP_BY','')),"
                                           " NAMES utf8mb4, autocommit=1, lock_wait_timeout=%1,"
                                           " innodb_lock_wait_timeout=%1")
                                .arg(serverWait))) {
                    failure = q.lastError().text();
                    failureCode = errorCode(q.lastError());
                } else if (!q.exec(QStringLiteral("SET SESSION wsrep_sync_wait=3"))
                           && errorCode(q.lastError()) != kUnknownVariable) {
                    // On a Galera cluster a read, an UPDATE and a DELETE
                    // wait until this node has applied what other nodes
                    // committed before them: a view or Refresh shows every
                    // save made elsewhere, and an update conditioned on the
                    // row as the editor loaded it sees another collector's
                    // change (without the wait it matched the old row, was
                    // refused by the cluster and was tried again until this
                    // node caught up, which on a busy machine took longer
                    // than the tries). Servers without the setting lose
                    // nothing; a node that refuses it is not used.
                    failure = q.lastError().text();
                    failureCode = errorCode(q.lastError());
                } else {
                    QString words;
                    state = nodeState(q, m_galera, words);
                    if (state == NodeState::NotReady || (state == NodeState::NotSynced && !takeUnsynced)) {
                        failure = QStringLiteral("Uzel clusteru %1 teď nepřijímá příkazy (%2).")
                                      .arg(serverName(server), words.isEmpty() ? QStringLiteral("stav neznámý") : words);
                        failureCode = kNodeNotPrepared;
                    }
                }
            }
        }
        if (failure.isNull()) {
            m_broken = false;
            m_server = serverName(server);
            m_inTheClear = Tls::inTheClear(settings, server.host);
            return true;
        }
        dropConnection();
        if (state == NodeState::NotSynced && unsynced < 0)
            unsynced = index;
        return false;
    };
    for (qsizetype i = 0; i < servers.size(); ++i)
        if (attempt(i, false))
            return;
    if (unsynced >= 0 && attempt(unsynced, true))
        return;
    if (!insecure.isEmpty())
        throw InsecureServerError(insecure);
    const DatabaseError::Kind kind = DatabaseError::kindOf(failureCode);
    throw DatabaseError(failure, kind == DatabaseError::Kind::Other ? DatabaseError::Kind::ConnectionLost : kind, failureCode);
}

bool Database::nodeStalled()
{
    if (m_name.isEmpty())
        return false;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    bool galera = false;
    QString words;
    return nodeState(q, galera, words) != NodeState::Ready;
}

void Database::dropConnection()
{
    m_kept.clear();   // its statements belong to this connection
    m_galera = false;
    if (m_name.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_name.clear();
}

void Database::close()
{
    m_wanted = false;
    m_broken = false;
    m_lostServer.clear();
    dropConnection();
}

bool Database::isOpen() const
{
    return !m_name.isEmpty() && QSqlDatabase::database(m_name, false).isOpen();
}

void Database::ensureConnected()
{
    if (!m_wanted)
        throw DatabaseError(QStringLiteral("Spojení s databází není otevřené."), DatabaseError::Kind::ConnectionLost);
    if (m_broken || m_name.isEmpty()) {
        // The server went away during an earlier statement: connect again
        // before this one runs. A statement is never sent twice. While the
        // server stays away every statement fails here with a database
        // error, and the first one after it is back connects.
        m_broken = true;
        connectToServer();
    }
}

void Database::fail(const QString &message, int code)
{
    if (code == 2013 && closedForOversizedPacket())
        code = 2020;   // CR_NET_PACKET_TOO_LARGE, told as such
    DatabaseError::Kind kind = DatabaseError::kindOf(code);
    // A lock wait that ran out on a cluster node is the node's own stall,
    // not another writer's lock, when the node is not synced: it is held by
    // a read lock or lags behind the cluster, and its wait for the others'
    // commits ran out. The node is left like one that went away.
    if (code == 1205 && m_galera && nodeStalled())
        kind = DatabaseError::Kind::ConnectionLost;
    if (kind == DatabaseError::Kind::ConnectionLost) {
        m_broken = true;
        m_lostServer = m_server;
    }
    throw DatabaseError(message, kind, code);
}

void Database::fail(const QSqlError &error)
{
    fail(error.text(), errorCode(error));
}

namespace {

// Runs `statement` (an autocommit change), again after a conflict.
template <typename Statement>
auto retrying(Statement statement, int attempts)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return statement();
        } catch (const DatabaseError &e) {
            if (!e.isConflict() || attempt >= attempts)
                throw;
            Database::conflictPause(attempt, e.serverMessage());
        }
    }
}

void bindAll(QSqlQuery &q, const QVariantList &binds)
{
    for (int i = 0; i < binds.size(); ++i) {
        // An empty text is stored as the empty string, never as NULL
        // (Qt binds a null QString as NULL).
        const QVariant &v = binds[i];
        if (v.typeId() == QMetaType::QString && v.toString().isNull())
            q.bindValue(i, QString(QLatin1String("")));
        else
            q.bindValue(i, v);
    }
}

}   // namespace

QSqlQuery Database::execRetrying(const QString &sql, const QVariantList &binds, int attempts)
{
    return retrying([&] { return exec(sql, binds); }, attempts);
}

void Database::execKeptRetrying(const QString &sql, const QVariantList &binds, const std::function<void(const QSqlQuery &)> &read,
                                int attempts)
{
    if (m_keepDepth == 0) {
        read(execRetrying(sql, binds, attempts));
        return;
    }
    retrying(
        [&] {
            ensureConnected();   // first: a new connection forgets the kept statements
            auto kept = m_kept.find(sql);
            if (kept == m_kept.end()) {
                QSqlQuery q = newQuery();
                if (!q.prepare(sql))
                    fail(q.lastError());
                kept = m_kept.emplace(sql, std::move(q)).first;
            }
            runPrepared(kept->second, sql, binds);
            read(kept->second);
            return 0;
        },
        attempts);
}

Database::KeepPrepared::~KeepPrepared()
{
    if (--m_db.m_keepDepth == 0)
        m_db.m_kept.clear();
}

void Database::conflictPause(int attempt, const QString &conflict)
{
    qCInfo(vzLog, "Střet s jiným zápisem (%s), zkouším znovu (%d. pokus).", qUtf8Printable(conflict), attempt + 1);
    // A little longer each time, so that the other writer's change (on a
    // cluster: its replication to this node) is through.
    QThread::msleep(static_cast<unsigned long>(20 * attempt));
}

bool Database::mayWrite()
{
    QSqlQuery q = newQuery();
    // The server checks the account's rights when it prepares a statement.
    if (q.prepare(QStringLiteral("UPDATE zaznamy SET poznamka=? WHERE id=?")))
        return true;
    // ER_TABLEACCESS_DENIED_ERROR, ER_COLUMNACCESS_DENIED_ERROR
    const int code = errorCode(q.lastError());
    if (code == 1142 || code == 1143)
        return false;
    fail(q.lastError());
}

QSqlQuery Database::newQuery()
{
    ensureConnected();
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.setForwardOnly(true);
    return q;
}

void Database::runPrepared(QSqlQuery &q, const QString &sql, const QVariantList &binds)
{
    noteStatement(sql);
    bindAll(q, binds);
    if (!q.exec())
        fail(q.lastError());
}

QSqlQuery Database::exec(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q = newQuery();
    if (binds.isEmpty()) {
        noteStatement(sql);
        if (!q.exec(sql))
            fail(q.lastError());
        return q;
    }
    if (!q.prepare(sql))
        fail(q.lastError());
    runPrepared(q, sql, binds);
    return q;
}

void Database::forEachRow(const QString &sql, const QVariantList &binds, const std::function<void(const QSqlQuery &)> &row)
{
    QSqlQuery q = exec(sql, binds);
    while (q.next())
        row(q);
    if (q.lastError().isValid())
        fail(q.lastError());
}

void Database::noteStatement(const QString &sql)
{
    ++m_statements;
    if (m_recording)
        m_log << sql;
}

QVariant Database::scalar(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q = exec(sql, binds);
    if (q.next())
        return q.value(0);
    if (q.lastError().isValid())
        fail(q.lastError());
    return QVariant();
}

static void initCatalogueResources()
{
    Q_INIT_RESOURCE(catalogue);
}

QStringList Database::schemaStatements()
{
    initCatalogueResources();
    QFile f(QStringLiteral(":/catalogue/schema.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Schéma katalogu chybí v programu."));
    QStringList out;
    QString current;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("--")) || t.isEmpty())
            continue;
        current += line + QLatin1Char('\n');
        if (t.endsWith(QLatin1Char(';'))) {
            out << current.trimmed().chopped(1);
            current.clear();
        }
    }
    return out;
}

void Database::createSchema()
{
    for (const QString &s : schemaStatements())
        exec(s);
}

#pragma once
// Shared by every test: the private MariaDB server that scripts/test starts
// (its socket in VZ_TEST_SOCKET), one database per test program, a clean
// catalogue for each test and a clean temporary catalogue folder.

#include "connection/database.h"
#include "pictures/scancodec.h"
#include "connection/settings.h"
#include "records/types.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace TestDb {
// Settings of the test database (socket, user root, a database named after
// the test program). With VZ_TEST_ACCOUNT=collector the program's account is
// a collector's, made by the statements of docs/accounts.md (its own
// database then); the test's own arranging and checking (direct(), prepare())
// stays the administrator's.
ConnectionSettings settings();
bool asCollector();
// The options that log the program in as settings() does: "--user", and
// with a password "--password-file" (a file only its owner reads).
QStringList accountArgs();
// The options of the program's command-line jobs for the test database and
// the catalogue folder `catalogue` (no settings file).
QStringList programArgs(const QString &catalogue);
// The statements of docs/accounts.md under `heading` (its ```sql block) for
// `database`, each text of `replacements` replaced (the page's account
// name and password by the test's own).
QStringList accountStatements(const QString &heading, const QString &database,
                              const QList<std::pair<QString, QString>> &replacements);
// Drops and recreates the test database with the catalogue schema. Run once
// per test program (initTestCase).
void prepare();
// Empties every table (before each test).
void reset();
// A connection of the test's own, for arranging data and checking results
// directly with SQL.
Database &direct();

// Shorthands for arranging a catalogue.
void addLookup(const QString &table, int id, const QString &text);
// The texts of the seven lookup tables by id, as a test arranges them.
struct Lookups {
    QMap<int, QString> znacky, velikosti, varianty, jazyky, potisky, vyroba, kody;
    // The lookup texts of a record, as the scan name needs them.
    LookupTexts textsOf(const TZaznam &z) const
    {
        return LookupTexts{znacky.value(z.znacka), varianty.value(z.varianta), velikosti.value(z.velikost), jazyky.value(z.jazyk),
                           vyroba.value(z.vyroba), potisky.value(z.potisk),    kody.value(z.labelKod)};
    }
};
// Stores every entry of `l` in its table.
void storeLookups(const Lookups &l);
// The lookup values of the two worked scan-name examples: brands "Monster" (1)
// and "Zenit" (2), sizes "500"/"250", variants "Ultra"/"Mango", languages
// "CZ"/"PL", prints "digital"/"folie", production "Ball"/"P1", code "NG01".
void addExampleLookups();
// Inserts a record and returns its id. Null dates stay NULL.
qint64 addRecord(const TZaznam &z);
// A complete record whose lookup ids all point at `lookupId`.
TZaznam sampleRecord(int lookupId = 1, const QString &osobniID = QStringLiteral("a01"));
// Every row of every table of the catalogue, NULL told apart from the empty text.
QStringList tableSnapshot();
}

// Every file below `dir` (its name relative to `dir`) with the SHA-256 of its bytes.
QMap<QString, QByteArray> folderSnapshot(const QString &dir);

// A temporary catalogue folder with its `scan` directory, made the working
// directory for as long as the object lives.
class CatalogueFolder {
public:
    CatalogueFolder();
    ~CatalogueFolder();
    QString path() const { return m_dir.path(); }
    QString scanDir() const { return m_dir.path() + QStringLiteral("/scan"); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// Writes a JPEG of the given size and colour; returns its path.
QString writeTestJpeg(const QString &path, int width = 40, int height = 30, QColor color = Qt::red, int quality = 90);

// A deadline for an operation that might wait for ever on a named pipe. The
// operation runs on the test's own thread (its connection stays where it was
// made); when it has not finished in time, the watchdog opens the pipes for
// writing and closes them again, over and over, which lets a reader blocked
// on one of them go on, and finish() reports the hang.
class PipeWatchdog {
public:
    explicit PipeWatchdog(const QStringList &pipes, int deadlineMs = 20000);
    ~PipeWatchdog();
    PipeWatchdog(const PipeWatchdog &) = delete;
    PipeWatchdog &operator=(const PipeWatchdog &) = delete;
    // Stops watching; true when the deadline had passed.
    bool finish();

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_hung = false;
    std::thread m_thread;
};
// A relay between the program's connection and the test server that
// forwards every byte, and plays a broken network or a hostile server on
// demand: it loses one answer (the statement chosen reaches the server and
// runs there, its answer is swallowed and the program's side of the
// connection is closed, as when a network drops just after the server
// committed), refuses connections, speaks another protocol, hides the
// server's offer of TLS, cuts the TLS handshake, or closes a connection in
// the middle of a row. It listens on a unix socket of its own, or on a
// loopback TCP port; the server behind it is reached by its unix socket or
// at a loopback port. One thread serves every connection.
class FaultyRelay {
public:
    // Listens on a socket of its own, the server at `serverSocket`.
    explicit FaultyRelay(const QString &serverSocket);
    // Listens on a loopback TCP port (port()); the server at `serverSocket`,
    // or at the loopback `serverPort` when the socket is empty.
    FaultyRelay(const QString &serverSocket, int serverPort);
    ~FaultyRelay();
    FaultyRelay(const FaultyRelay &) = delete;
    FaultyRelay &operator=(const FaultyRelay &) = delete;
    // The test database's settings, through the relay (on a socket: the
    // relay's socket; on TCP: 127.0.0.1 and the relay's port).
    ConnectionSettings settings() const;
    int port() const { return m_port; }
    // Loses the answer to the next statement whose text begins with
    // `statement` (case-insensitive), sent as a query or as the execution of
    // a prepared statement, once a statement containing `after` has been
    // sent on the same connection (when `after` is not empty). Once.
    void dropAnswerTo(const QByteArray &statement, const QByteArray &after = {});
    bool dropped() const { return m_dropped.load(); }
    // While on, a new connection is closed at once, as by a server that
    // cannot be reached.
    void refuseConnections(bool on) { m_refuse = on; }

    // What a connection made from now on meets.
    enum class Fault {
        None,
        WrongProtocol,     // a web server's answer in place of the greeting, then the end
        HiddenTls,         // the greeting does not offer TLS (as a man in the middle strips it)
        CutTlsHandshake,   // half of the server's first answer in the TLS handshake, then the end
    };
    void setFault(Fault fault) { m_fault = fault; }
    // The next `bytes` bytes the server sends, on any connection, reach the
    // program; then that connection is closed (in the middle of whatever it
    // was reading). Once; a negative count switches it off.
    void cutAfter(qint64 bytes) { m_cutBudget = bytes; }
    // Connections the relay closed for a fault (not for a lost answer).
    int cuts() const { return m_cuts.load(); }

private:
    void listen();
    void run();
    int connectToServer() const;
    QTemporaryDir m_dir;
    QString m_server;
    int m_serverPort = 0;
    int m_port = 0;   // 0: listening on the socket in m_dir
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::mutex m_mutex;
    QByteArray m_statement, m_after;
    std::atomic<bool> m_dropped{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_refuse{false};
    std::atomic<Fault> m_fault{Fault::None};
    std::atomic<qint64> m_cutBudget{-1};
    std::atomic<int> m_cuts{0};
    std::thread m_thread;
};

// ---- Cases that need a process of their own

// Skips a case that this machine cannot run. Under CI (CI=true), where every
// case must run, the case fails instead.
#define VZ_SKIP_UNLESS_CI(why)                                                                                                   \
    do {                                                                                                                         \
        if (qEnvironmentVariable("CI") == QLatin1String("true"))                                                                 \
            QFAIL(qPrintable(QStringLiteral("cannot run under CI: ") + QString::fromUtf8(why)));                                 \
        QSKIP(why);                                                                                                              \
    } while (false)

// Gives the calling process a mount namespace of its own: what it mounts
// afterwards nobody else sees, and it goes with the process. The superuser
// gets one directly; another user inside a user namespace of its own, where
// the user is that namespace's superuser (as `unshare -rm` does; its files
// stay its own outside). Makes only async-signal-safe calls (usable in a
// child between fork and exec); the process must have a single thread.
// False when the kernel refuses.
bool enterOwnMountNamespace();

// Some cases need a process unlike the test's: one without the superuser's
// rights (which pass through every permission), or one in a mount namespace
// of its own. Such a case runs itself again in a child process of this test
// program, the current function with the current data row only.
namespace CaseChild {
enum class Kind {
    Unprivileged,   // as the user nobody; from the superuser only
    OwnMounts,      // in a mount namespace of its own (enterOwnMountNamespace)
};
// True in such a child: it has no test server, so initTestCase and init
// leave the database alone.
bool active();
struct Result {
    bool ran = false;   // false: the child could not be made here (output says why)
    bool passed = false;
    QString output;   // the child's output, for the report
};
Result run(Kind kind);
}

// Runs the current case in a child of `kind` and ends it with the child's
// verdict (a skip when this machine cannot make the child; under CI a failure).
#define VZ_RUN_CASE_IN_CHILD(kind)                                                                                               \
    do {                                                                                                                         \
        const CaseChild::Result vzChild = CaseChild::run(kind);                                                                  \
        if (!vzChild.ran)                                                                                                        \
            VZ_SKIP_UNLESS_CI(qPrintable(vzChild.output));                                                                       \
        QVERIFY2(vzChild.passed, qPrintable(vzChild.output));                                                                    \
        return;                                                                                                                  \
    } while (false)

// ---- A restore killed at a named step

// A restore of `archive` into the catalogue folder `catalogue`, run in a
// child process of this test program that kills itself (SIGKILL) when the
// restore reaches `step` (a step of ScanStore::saveStepDone: "restore
// staged", "restore tables loaded", "restore old scan moved aside",
// "restore scan placed", "restore committed"). True when the child died
// there; the test program's main() hands the child's arguments to
// killedRestoreChild.
bool killRestoreAt(const QString &catalogue, const QString &archive, const QString &step);
bool isKilledRestoreChild(int argc, char **argv);
int killedRestoreChild(int argc, char **argv);

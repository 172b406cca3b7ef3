// The program with nothing configured: whole runs of the program in child
// processes, each with its own data, config and home folders, on the user's
// private server, which the program starts, shares between its copies and
// stops after the last one.
#include "app/app.h"
#include "browser/formmain.h"
#include "connection/database.h"
#include "connection/errors.h"
#include "connection/privateserver.h"
#include "tests/uifixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kReady = QStringLiteral("okno viditelne");

// A whole run of the program, with its arguments after "--child MODE".
//   run        : says when the main window is shown, then runs until closed
//                (the test ends it with SIGTERM, as a session end would);
//   no-server  : the folders searched for the server's programs are argv[3],
//                one without them. Prints the messages shown.
int childMain(int argc, char **argv)
{
    // Should the test itself die, the copy ends as on a session end, and the
    // last one stops the server.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    VzApplication app(argc, argv);
    auto *dialogs = new ScriptedDialogs;
    Dialogs::install(dialogs);
    const QString mode = QString::fromLocal8Bit(argv[2]);
    QStringList args = app.arguments();
    args.remove(1, 2);
    if (mode == QLatin1String("no-server")) {
        PrivateServer::setProgramSearchPath({args.takeAt(1)});
    }
    const int status = runProgram(args, [](TFormMain &w) {
        std::printf("%s\n", w.isVisible() ? "okno viditelne" : "okno skryte");
        std::fflush(stdout);
    });
    for (const QString &m : dialogs->messages)
        std::printf("zprava: %s\n", m.toUtf8().constData());
    return status;
}

// The live mariadbd processes of this data folder, found without the program's help.
QList<qint64> serversOf(const QString &dataDir)
{
    QList<qint64> pids;
    for (const QString &e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(e));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = f.readAll().split('\0');
        if (args.first().endsWith("mariadbd") && args.contains("--datadir=" + QFile::encodeName(dataDir)))
            pids << e.toLongLong();
    }
    return pids;
}

// The TCP sockets on which the process `pid` listens ("port" of each,
// IPv4 and IPv6), read from /proc without the program's help.
QStringList tcpListenersOf(qint64 pid)
{
    QSet<QByteArray> sockets;   // "socket:[inode]" of every open descriptor
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[256];
        const ssize_t n = ::readlink(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(), target, sizeof target);
        if (n > 0)
            sockets.insert(QByteArray(target, int(n)));
    }
    QStringList out;
    for (const char *table : {"tcp", "tcp6"}) {
        QFile f(QStringLiteral("/proc/%1/net/%2").arg(pid).arg(QLatin1String(table)));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        f.readLine();   // the heading
        for (QByteArray line = f.readLine(); !line.isEmpty(); line = f.readLine()) {
            const QList<QByteArray> cols = line.simplified().split(' ');
            // local address, state (0A: listening), inode
            if (cols.size() > 9 && cols[3] == "0A" && sockets.contains("socket:[" + cols[9] + "]"))
                out << QString::fromLatin1(table) + QLatin1Char(' ')
                           + QString::number(cols[1].split(':').last().toInt(nullptr, 16));
        }
    }
    return out;
}

int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
}

class TestPrivateServer : public QObject {
    Q_OBJECT
    QTemporaryDir m_root{QDir::tempPath() + QStringLiteral("/vz-ps-XXXXXX")};
    QList<QProcess *> m_copies;

    QString home() const { return m_root.path() + QStringLiteral("/data/vorna_zodidivivuzo"); }
    QString dataDir() const { return home() + QStringLiteral("/mariadb"); }
    QString socket() const { return home() + QStringLiteral("/run/mysqld.sock"); }

    QProcess *startCopy(const QString &mode, const QStringList &extra = {}, const QString &dataHome = {})
    {
        auto *p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_root.path() + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.isEmpty() ? m_root.path() + QStringLiteral("/data") : dataHome);
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child"), mode} + extra);
        m_copies << p;
        p->waitForStarted(60000);
        return p;
    }

    // Waits for the copy's main window; false (with its output shown) when it ended instead.
    static bool waitForWindow(QProcess *p)
    {
        QElapsedTimer t;
        t.start();
        while (!p->canReadLine() && p->state() == QProcess::Running && t.elapsed() < 240000)
            p->waitForReadyRead(200);
        const QString line = QString::fromUtf8(p->readLine()).trimmed();
        if (line != kReady)
            qWarning() << line << p->readAllStandardOutput() << p->readAllStandardError();
        return line == kReady;
    }

    // Ends a copy as a session end does; true when it closed normally.
    static bool terminate(QProcess *p)
    {
        ::kill(pid_t(p->processId()), SIGTERM);
        if (!p->waitForFinished(240000))
            return false;
        if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
            qWarning() << p->readAllStandardOutput() << p->readAllStandardError();
        return p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
    }

    static void crash(QProcess *p)
    {
        ::kill(pid_t(p->processId()), SIGKILL);
        p->waitForFinished(60000);
    }

    void killEverything()
    {
        for (QProcess *p : std::as_const(m_copies))
            if (p->state() != QProcess::NotRunning)
                crash(p);
        for (const QString &data : {dataDir(), m_root.path() + QStringLiteral("/fresh/vorna_zodidivivuzo/mariadb")})
            for (qint64 pid : serversOf(data))
                ::kill(pid_t(pid), SIGKILL);
    }

    // Runs `work` on a connection of the test's own to the private server.
    template <typename Work>
    auto onServer(Work work) const
    {
        ConnectionSettings c;
        c.socket = socket();
        Database db;
        db.open(c);
        const auto close = qScopeGuard([&db] { db.close(); });
        return work(db);
    }

private slots:
    void initTestCase() { QVERIFY(m_root.isValid()); }
    void cleanupTestCase() { killEverything(); }

    // Start, sharing, the last copy stopping the server, a crashed copy, a
    // killed server with a stale pid file and socket, and a missing server.
    void privateServerLifecycle()
    {
        const auto cleanup = qScopeGuard([this] { killEverything(); });

        // The first copy initialises and starts the server, makes the
        // database and the catalogue folder, and shows its main window.
        QProcess *a = startCopy(QStringLiteral("run"));
        QVERIFY(waitForWindow(a));
        const QList<qint64> first = serversOf(dataDir());
        QCOMPARE(first.size(), 1);
        // It listens on a unix socket only, in folders only the user may enter.
        QCOMPARE(tcpListenersOf(first.first()), QStringList());
        QVERIFY(QFileInfo(socket()).exists() && !QFileInfo(socket()).isFile());
        QCOMPARE(modeOf(home()), 0700);
        QCOMPARE(modeOf(home() + QStringLiteral("/run")), 0700);
        QCOMPARE(modeOf(dataDir()), 0700);
        QVERIFY(QFileInfo(home() + QStringLiteral("/catalogue/scan")).isDir());
        const QString server = onServer([](Database &db) {
            const QString values = db.scalar(QStringLiteral("SELECT CONCAT_WS(' ', @@skip_networking, @@collation_server, "
                                                            "@@tmpdir, (SELECT COUNT(*) FROM zaznamy))"))
                                       .toString();
            db.exec(QStringLiteral("INSERT INTO znacky (ID, znacka) VALUES (1, ?)"), {QStringLiteral("Přežije pád")});
            return values;
        });
        // Its temporary tables in a folder of its own, not in /tmp, where a
        // server starting up would remove those of another server.
        QCOMPARE(server, QStringLiteral("ON utf8mb4_czech_ci %1/tmp 0").arg(home()));
        QCOMPARE(modeOf(home() + QStringLiteral("/tmp")), 0700);

        // A second copy joins the running server.
        QProcess *b = startCopy(QStringLiteral("run"));
        QVERIFY(waitForWindow(b));
        QCOMPARE(serversOf(dataDir()), first);

        // The first copy ends: the second still uses the server.
        QVERIFY(terminate(a));
        QCOMPARE(serversOf(dataDir()), first);
        QVERIFY(PrivateServer::answers(socket()));

        // The second copy crashes and leaves the server running; the next
        // copy reuses it.
        crash(b);
        QCOMPARE(serversOf(dataDir()), first);
        QProcess *c = startCopy(QStringLiteral("run"));
        QVERIFY(waitForWindow(c));
        QCOMPARE(serversOf(dataDir()), first);

        // The copy and the server are killed: a socket and a pid file are
        // left, the pid file naming a live process that is no server of ours.
        crash(c);
        ::kill(pid_t(first.first()), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(serversOf(dataDir()).isEmpty(), 30000);
        QVERIFY(QFileInfo::exists(socket()));
        {
            QFile pidFile(home() + QStringLiteral("/run/mysqld.pid"));
            QVERIFY(pidFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
            pidFile.write(QByteArray::number(QCoreApplication::applicationPid()) + "\n");
        }
        QProcess *d = startCopy(QStringLiteral("run"));
        QVERIFY(waitForWindow(d));
        const QList<qint64> second = serversOf(dataDir());
        QCOMPARE(second.size(), 1);
        QVERIFY(second != first);
        QCOMPARE(
            onServer([](Database &db) { return db.scalar(QStringLiteral("SELECT znacka FROM znacky WHERE ID=1")).toString(); }),
            QStringLiteral("Přežije pád"));

        // The last live copy ends (the crashed ones do not count): the server stops.
        QVERIFY(terminate(d));
        QVERIFY(serversOf(dataDir()).isEmpty());
        QVERIFY(!PrivateServer::answers(socket()));
        QVERIFY(QDir(home() + QStringLiteral("/run/users")).isEmpty());

        // Without the server's programs a new user is told what to install.
        QTemporaryDir noPrograms;
        const QString freshData = m_root.path() + QStringLiteral("/fresh");
        QProcess *e = startCopy(QStringLiteral("no-server"), {noPrograms.path()}, freshData);
        QVERIFY(e->waitForFinished(60000));
        const QString out = QString::fromUtf8(e->readAllStandardOutput());
        QVERIFY(e->exitCode() != 0);
        QVERIFY2(out.contains(QStringLiteral("zprava: Soukromý databázový server nelze spustit: program mariadbd "
                                             "není nainstalovaný.")),
                 qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("sudo apt install mariadb-server")));
        QCOMPARE(out.count(QStringLiteral("zprava:")), 1);
        QVERIFY(!out.contains(kReady));
        QVERIFY(!QFileInfo::exists(freshData + QStringLiteral("/vorna_zodidivivuzo/mariadb")));
    }
};

int main(int argc, char **argv)
{
    if (argc > 2 && QByteArray(argv[1]) == "--child")
        return childMain(argc, argv);
    QApplication app(argc, argv);
    TestPrivateServer t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_privateserver.moc"

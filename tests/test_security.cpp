// The database password of the real program: it never shows in the process
// list, the program's command line or environment, or anything the program
// prints; a password file that others may read is refused by name.
#include "tests/fixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <sys/stat.h>

namespace {
const QString kUser = QStringLiteral("vz_secret_user");

// Returns "Vz" and 24 random characters. The alphabet leaves out "l", "0" and "1", which makes 25
// letters and 8 digits, so bounded(33) gives an index from 0 to 32 and never reaches the
// terminating zero.
QString randomPassword()
{
    QString pw = QStringLiteral("Vz");
    for (int i = 0; i < 24; ++i)
        pw += QLatin1Char("abcdefghijkmnopqrstuvwxyz23456789"[QRandomGenerator::global()->bounded(33)]);
    return pw;
}

// qFatal ends the whole test run here, so callers need not handle an empty path.
QString programPath()
{
    const QString p = qEnvironmentVariable("VZ_PROGRAM");
    if (p.isEmpty())
        qFatal("VZ_PROGRAM is not set: run the tests through scripts/test");
    return p;
}

// The password itself is not among the arguments, only the path of its file. Were it passed here,
// the check of the command line would fail by the test's own doing.
QStringList programArgs(const QString &passwordFile, const QString &catalogue)
{
    const ConnectionSettings c = TestDb::settings();
    return {QStringLiteral("--config"),        QStringLiteral("/nonexistent/settings.ini"),
            QStringLiteral("--socket"),        c.socket,
            QStringLiteral("--user"),          kUser,
            QStringLiteral("--database"),      c.database,
            QStringLiteral("--password-file"), passwordFile,
            QStringLiteral("--catalogue"),     catalogue};
}

// The mode is set by chmod after the file is closed, because the mode given at creation depends on
// the umask of whoever runs the tests.
void writePasswordFile(const QString &path, const QString &password, mode_t mode)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write the password file");
    f.write(password.toUtf8() + "\n");
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// Gives an empty array when the file can't be opened, for instance after the process has ended. An
// empty array contains no password either, so a caller needs another check that something was
// read.
QByteArray readProcFile(qint64 pid, const char *name)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Asks over the test's own direct connection, which stays apart from the connection of the program
// being watched.
int connectionsOf(const QString &user)
{
    return TestDb::direct()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER=?"), {user})
        .toInt();
}

// The state is checked first because processId() is 0 for a process that isn't running, and kill()
// with 0 would signal the test's own process group. Waiting afterwards ensures the process is
// gone.
void stop(QProcess &p)
{
    if (p.state() != QProcess::NotRunning) {
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished(30000);
    }
}
}

class TestSecurity : public QObject {
    Q_OBJECT
    QString m_password;

private slots:
    void initTestCase()
    {
        TestDb::prepare();
        m_password = randomPassword();
        Database &db = TestDb::direct();
        // An account left behind by an interrupted run would make CREATE USER fail, so it is
        // dropped first.
        db.exec(QStringLiteral("DROP USER IF EXISTS '%1'@'localhost'").arg(kUser));
        // The password is made of letters and digits only (see randomPassword).
        db.exec(QStringLiteral("CREATE USER '%1'@'localhost' IDENTIFIED BY '%2'").arg(kUser, m_password));
        db.exec(QStringLiteral("GRANT ALL ON `%1`.* TO '%2'@'localhost'").arg(TestDb::settings().database, kUser));
    }
    void cleanupTestCase() { TestDb::direct().exec(QStringLiteral("DROP USER IF EXISTS '%1'@'localhost'").arg(kUser)); }

    // The running program, connected with the password from its file.
    void passwordNotVisibleWhileRunning()
    {
        QTemporaryDir dir;
        const QString pwFile = dir.path() + QStringLiteral("/heslo");
        writePasswordFile(pwFile, m_password, 0600);
        // With no session at the start, a session found later must come from the program started
        // below.
        QCOMPARE(connectionsOf(kUser), 0);

        QProcess p;
        p.start(programPath(), programArgs(pwFile, dir.path() + QStringLiteral("/katalog")));
        QVERIFY(p.waitForStarted(30000));
        QElapsedTimer t;
        t.start();
        // Polls every 50 ms for at most a minute, and stops early when the program exits by
        // itself.
        while (connectionsOf(kUser) == 0 && p.state() == QProcess::Running && t.elapsed() < 60000)
            QThread::msleep(50);
        const bool connected = connectionsOf(kUser) > 0;
        const qint64 pid = p.processId();
        // Both files must be read before stop(), since the /proc entry disappears with the
        // process.
        const QByteArray cmdline = readProcFile(pid, "cmdline");
        const QByteArray environ = readProcFile(pid, "environ");
        QProcess ps;
        ps.start(QStringLiteral("ps"), {QStringLiteral("-eo"), QStringLiteral("pid,args")});
        ps.waitForFinished(30000);
        const QByteArray processList = ps.readAllStandardOutput();
        // The process is stopped before the first check on what was gathered. A failing QVERIFY
        // returns at once and would otherwise leave the program running.
        stop(p);
        const QByteArray printed = p.readAllStandardOutput() + p.readAllStandardError();

        QVERIFY2(connected, printed.constData());
        const QByteArray secret = m_password.toUtf8();
        QVERIFY(cmdline.contains(QFile::encodeName(pwFile)));   // it is the program we started
        // Proves that ps did list the program, so the missing password below means something.
        QVERIFY(processList.contains(QByteArray::number(pid)));
        QVERIFY(!cmdline.contains(secret));
        QVERIFY(!environ.contains(secret));
        QVERIFY(!processList.contains(secret));
        QVERIFY(!printed.contains(secret));
    }

    // A password file that others may read is refused, naming the file and
    // never printing the password; the program does not connect.
    void openPasswordFileRefused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("readable by all") << 0644;
        QTest::newRow("readable by the group") << 0640;
        // Mode 0602 lets others write but not read, and it must be refused as well.
        QTest::newRow("writable by others") << 0602;
    }
    void openPasswordFileRefused()
    {
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString pwFile = dir.path() + QStringLiteral("/heslo");
        writePasswordFile(pwFile, m_password, mode_t(mode));

        QProcess p;
        p.start(programPath(), programArgs(pwFile, dir.path() + QStringLiteral("/katalog")));
        QVERIFY(p.waitForStarted(30000));
        // The program prints the message and shows it in a box, which waits
        // for a click that never comes here.
        QByteArray err;
        QElapsedTimer t;
        t.start();
        // Ends with the first whole line on the error output, when the program exits, or after a
        // minute.
        while (!err.contains('\n') && p.state() == QProcess::Running && t.elapsed() < 60000) {
            p.waitForReadyRead(100);
            err += p.readAllStandardError();
        }
        // Leaves a program that went on after its message a moment to connect, so that the count
        // below would show it.
        QThread::msleep(200);
        const bool connected = connectionsOf(kUser) > 0;
        stop(p);
        err += p.readAllStandardError();
        const QByteArray out = p.readAllStandardOutput();
        QVERIFY2(err.contains(QFile::encodeName(pwFile)), err.constData());
        // The message must also tell the user how to put the file right.
        QVERIFY(err.contains("chmod 600"));
        QVERIFY(!err.contains(m_password.toUtf8()));
        QVERIFY(!out.contains(m_password.toUtf8()));
        QVERIFY(!connected);
    }
};

QTEST_MAIN(TestSecurity)
#include "test_security.moc"

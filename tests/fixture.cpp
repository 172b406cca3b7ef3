/*
 * Gives tests a database of their own, throwaway folders and files, child processes and a
 * connection that can be broken on purpose. The database is named after the running test program;
 * prepare() has to build it before reset(), the insert helpers and tableSnapshot() reach it
 * through the administrator's connection of direct(). settings() and programArgs() hand out the
 * same server and database, but with the collector's account when the run asks for it.
 * CaseChild::run() and killRestoreAt() start the test program again with arguments that choose
 * what the child does. FaultyRelay forwards bytes between program and server on its own thread and
 * follows the packets to know when to lose an answer.
 */
#include "tests/fixture.h"
#include "backup/backup.h"
#include "pictures/scanstore.h"
#include "connection/errors.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImageWriter>
#include <QProcess>
#include <QSqlRecord>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <list>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace TestDb {

namespace {
// The server's administrator: makes the test database and arranges data.
ConnectionSettings adminSettings()
{
    ConnectionSettings c;
    // VZ_TEST_HOST (a host list, "127.0.0.1:3307,...") runs the tests
    // against a server reached over TCP, such as a node of the test cluster.
    const QByteArray host = qgetenv("VZ_TEST_HOST");
    const QByteArray socket = qgetenv("VZ_TEST_SOCKET");
    // A host takes precedence: VZ_TEST_SOCKET is required only when VZ_TEST_HOST is empty.
    if (!host.isEmpty()) {
        c.host = QString::fromLocal8Bit(host);
    } else {
        if (socket.isEmpty())
            qFatal("VZ_TEST_SOCKET is not set: run the tests through scripts/test");
        c.socket = QString::fromLocal8Bit(socket);
        c.host = QStringLiteral("localhost");
    }
    c.user = QStringLiteral("root");
    // A program file tst_a gets the database vz_tst_a, or vz_tst_a_sberatel as a collector, so the
    // two kinds of run do not drop each other's tables.
    c.database = QStringLiteral("vz_") + QFileInfo(QCoreApplication::applicationFilePath()).baseName();
    if (asCollector())
        c.database += QStringLiteral("_sberatel");
    return c;
}

// The collector's account of a run as a collector: one per test program,
// so that programs running side by side keep to their own databases.
QString collectorUser()
{
    return QStringLiteral("sberatel_") + QFileInfo(QCoreApplication::applicationFilePath()).baseName();
}
const QString kCollectorPassword = QStringLiteral("heslo-sberatele");

// The statements of the administrator's page that make a collector's
// account, for the test database and the test's own account.
QStringList collectorStatements(const QString &database)
{
    // The quotes belong to the patterns. Without them the first pair would also match inside
    // heslo-sberatele, and the second pair would then find nothing to replace.
    return TestDb::accountStatements(
        QStringLiteral("## A collector"), database,
        {{QStringLiteral("'sberatel'"), QLatin1Char('\'') + collectorUser() + QLatin1Char('\'')},
         {QStringLiteral("'heslo-sberatele'"), QLatin1Char('\'') + kCollectorPassword + QLatin1Char('\'')}});
}
}   // namespace

// Takes the first sql block after the heading, cuts it at the semicolons and puts the test's names
// into each statement. A semicolon inside a quoted text would cut there too, so the page's
// statements must not hold one.
QStringList accountStatements(const QString &heading, const QString &database,
                              const QList<std::pair<QString, QString>> &replacements)
{
    QFile page(QString::fromLocal8Bit(qgetenv("VZ_SOURCE_DIR")) + QStringLiteral("/docs/accounts.md"));
    if (!page.open(QIODevice::ReadOnly))
        qFatal("cannot read %s (VZ_SOURCE_DIR)", qPrintable(page.fileName()));
    const QString text = QString::fromUtf8(page.readAll());
    const qsizetype section = text.indexOf(heading);
    const qsizetype begin = text.indexOf(QStringLiteral("```sql\n"), section);
    // The opening fence with its line end is 7 characters long. Starting at begin + 6, on the line
    // end, keeps the search from finding the opening fence again as the closing one.
    const qsizetype end = text.indexOf(QStringLiteral("```"), begin + 6);
    // The three positions are checked together because a missing heading does not stop the later
    // searches: with section at -1 they start from the last character of the text.
    if (section < 0 || begin < 0 || end < 0)
        qFatal("docs/accounts.md has no statements under %s", qPrintable(heading));
    QStringList out;
    // With begin at 100 and end at 150 this takes 43 characters from 107 on, which is the text
    // between the fences.
    for (QString statement : text.mid(begin + 7, end - begin - 7).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        statement = statement.trimmed();
        // The line end after the last semicolon leaves a blank piece, which must not be sent to
        // the server as a statement.
        if (statement.isEmpty())
            continue;
        statement.replace(QStringLiteral("`zodidivivuzo`"), QLatin1Char('`') + database + QLatin1Char('`'));
        // The pairs apply in their order, each to the result of the one before.
        for (const auto &[from, to] : replacements)
            statement.replace(from, to);
        out << statement;
    }
    return out;
}

bool asCollector()
{
    return qgetenv("VZ_TEST_ACCOUNT") == "collector";
}

// Only the account differs for a collector. Server and database stay those of the administrator,
// so direct() sees the rows that the code under test writes.
ConnectionSettings settings()
{
    ConnectionSettings c = adminSettings();
    if (asCollector()) {
        c.user = collectorUser();
        c.password = kCollectorPassword;
    }
    return c;
}

QStringList accountArgs()
{
    const ConnectionSettings c = settings();
    QStringList out{QStringLiteral("--user"), c.user};
    if (!c.password.isEmpty()) {
        // The program takes a password only from a file that nobody but its
        // owner can read.
        // Removed again when the test program ends.
        struct PasswordFile {
            QString path;
            ~PasswordFile() { QFile::remove(path); }
        };
        // Made by the first call and reused by later ones, as a static. The database name and
        // process id in its path keep programs that run side by side from writing to the same
        // file.
        static const PasswordFile file{[&] {
            const QString path =
                QDir::tempPath() + QStringLiteral("/%1-heslo-%2").arg(c.database).arg(QCoreApplication::applicationPid());
            QFile f(path);
            // The permissions are narrowed before the password is written, so the password is not
            // in the file while others could still open it. The size is compared in bytes, since
            // UTF-8 may need more than one for a character.
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
                || f.write(c.password.toUtf8()) != c.password.toUtf8().size())
                qFatal("cannot write the password file %s", qPrintable(path));
            // Leaving the lambda destroys f, which flushes and closes the file before its path is
            // handed to a program.
            return path;
        }()};
        out << QStringLiteral("--password-file") << file.path;
    }
    return out;
}

QStringList programArgs(const QString &catalogue)
{
    const ConnectionSettings c = settings();
    // An empty socket means adminSettings() took the host list. In the other case c.host is just
    // localhost, and the socket is what leads to the server.
    const QStringList server =
        c.socket.isEmpty() ? QStringList{QStringLiteral("--host"), c.host} : QStringList{QStringLiteral("--socket"), c.socket};
    return QStringList{QStringLiteral("--config"), QStringLiteral("/nonexistent/settings.ini")} + server + accountArgs()
           + QStringList{QStringLiteral("--database"), c.database, QStringLiteral("--catalogue"), catalogue};
}

// One connection shared by the helpers here, opened at first use and again if a test has closed
// it. It belongs to the administrator even in a collector's run, so arranging data does not depend
// on the collector's rights.
Database &direct()
{
    static Database db;
    if (!db.isOpen())
        db.open(adminSettings());
    return db;
}

// Drops what an earlier run left and builds an empty schema. In a collector's run it also makes
// the account that settings() names, so it has to come before a connection with those settings.
void prepare()
{
    ConnectionSettings c = adminSettings();
    const QString name = c.database;
    // The connection starts without a database, because the one in the settings may not exist yet.
    c.database.clear();
    Database admin;
    admin.open(c);
    admin.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name));
    admin.exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_czech_ci").arg(name));
    // The connection was opened without a database, so one has to be selected before
    // createSchema() makes the tables.
    admin.exec(QStringLiteral("USE `%1`").arg(name));
    admin.createSchema();
    if (asCollector()) {
        // An account left by an earlier run is removed first, so that the page's statements start
        // from nothing.
        admin.exec(QStringLiteral("DROP USER IF EXISTS '%1'@'%'").arg(collectorUser()));
        for (const QString &statement : collectorStatements(name))
            admin.exec(statement);
    }
    admin.close();
}

// TRUNCATE also sets a table's AUTO_INCREMENT counter back, so the numbering of new records starts
// again after a reset.
void reset()
{
    Database &db = direct();
    for (const char *t : {"zaznamy", "znacky", "velikosti", "varianty", "jazyky", "potisky", "vyroba", "kody", "vyhrazene"})
        db.exec(QStringLiteral("TRUNCATE TABLE %1").arg(QLatin1String(t)));
}

void addLookup(const QString &table, int id, const QString &text)
{
    static const QHash<QString, QString> column = {
        {QStringLiteral("znacky"), QStringLiteral("znacka")},     {QStringLiteral("velikosti"), QStringLiteral("velikost")},
        {QStringLiteral("varianty"), QStringLiteral("varianta")}, {QStringLiteral("jazyky"), QStringLiteral("jazyk")},
        {QStringLiteral("potisky"), QStringLiteral("potisk")},    {QStringLiteral("vyroba"), QStringLiteral("nazev")},
        {QStringLiteral("kody"), QStringLiteral("kod")}};
    // Table and column names cannot be bound as values, so they go into the text. The table must
    // be one of the keys above: for another name the column would be empty and the statement
    // malformed.
    direct().exec(QStringLiteral("INSERT INTO %1 (ID, %2) VALUES (?, ?)").arg(table, column.value(table)), {id, text});
}

// The map's keys become the IDs, so records that refer to an entry by its key find the same text
// in the database.
void storeLookups(const Lookups &l)
{
    const std::pair<const char *, const QMap<int, QString> *> tables[] = {
        {"znacky", &l.znacky},   {"velikosti", &l.velikosti}, {"varianty", &l.varianty}, {"jazyky", &l.jazyky},
        {"potisky", &l.potisky}, {"vyroba", &l.vyroba},       {"kody", &l.kody}};
    for (const auto &[table, map] : tables)
        for (auto it = map->begin(); it != map->end(); ++it)
            addLookup(QString::fromLatin1(table), it.key(), it.value());
}

// Fills IDs 1 and 2 in six lookup tables, which makes sampleRecord(1, ...) and sampleRecord(2,
// ...) refer to existing entries. The table kody gets ID 1 alone.
void addExampleLookups()
{
    const struct {
        const char *table;
        const char *first;
        const char *second;
    } rows[] = {{"znacky", "Monster", "Zenit"}, {"velikosti", "500", "250"},     {"varianty", "Ultra", "Mango"},
                {"jazyky", "CZ", "PL"},         {"potisky", "digital", "folie"}, {"vyroba", "Ball", "P1"}};
    for (const auto &r : rows) {
        addLookup(QLatin1String(r.table), 1, QString::fromUtf8(r.first));
        addLookup(QLatin1String(r.table), 2, QString::fromUtf8(r.second));
    }
    addLookup(QStringLiteral("kody"), 1, QStringLiteral("NG01"));
}

// Returns the ID the server gave the row. The 25 values are bound by position, so a new column
// needs its name, its placeholder and its value at the same place in all three lists. A negative
// labelKod is stored as NULL.
qint64 addRecord(const TZaznam &z)
{
    QSqlQuery q = direct().exec(
        QStringLiteral(
            "INSERT INTO zaznamy (znacka,velikost,varianta,jazyk,energy,potisk,vyroba,kod,sarze,poznamka,datvyr,datspo,"
            "reklama,osobniID,poskozeni,barvatopu,topbotopen,otevreny,datvzn,lokace,regal,radek,sloupec,boxID,boxPozice) "
            "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        {z.znacka,
         z.velikost,
         z.varianta,
         z.jazyk,
         z.energy,
         z.potisk,
         z.vyroba,
         z.labelKod < 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(z.labelKod),
         z.sarze,
         z.poznamka,
         dateValue(z.datvyr),
         dateValue(z.datspo),
         z.reklama,
         z.osobniID,
         z.poskozeni,
         z.barvatopu,
         z.topbotopen,
         z.otevreny,
         dateValue(z.datvzn),
         z.lokace,
         z.regal,
         z.radek,
         z.sloupec,
         z.boxID,
         z.boxPozice});
    return q.lastInsertId().toLongLong();
}

// One lookup ID serves six fields and is narrowed to 16 bits, so it must not exceed 32767. The
// fixed date keeps results independent of the day of the run, and labelKod of -1 becomes NULL in
// addRecord().
TZaznam sampleRecord(int lookupId, const QString &osobniID)
{
    TZaznam z = TZaznam::fresh(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    z.znacka = z.velikost = z.varianta = z.jazyk = z.potisk = z.vyroba = static_cast<int16_t>(lookupId);
    z.labelKod = -1;
    z.energy = 1;
    z.reklama = 0;
    z.poskozeni = 0;
    z.topbotopen = 0;
    z.otevreny = 1;
    z.lokace = 0;
    z.osobniID = osobniID;
    return z;
}

// Turns the tables that Backup::tables() lists into lines that can be compared before and after an
// operation. A row of znacky with 1 and Ultra in its first two columns starts with
// "znacky:1|Ultra".
QStringList tableSnapshot()
{
    QStringList out;
    for (const QString &t : Backup::tables()) {
        // Without an order the server may return the same rows in a different sequence, and equal
        // tables would give different snapshots.
        QSqlQuery q = direct().exec(QStringLiteral("SELECT * FROM `%1` ORDER BY 1").arg(t));
        while (q.next()) {
            QStringList row;
            // NULL gets a mark of its own, since toString() would make it look like an empty text.
            for (int i = 0; i < q.record().count(); ++i)
                row << (q.value(i).isNull() ? QStringLiteral("<NULL>") : q.value(i).toString());
            out << t + QLatin1Char(':') + row.join(QLatin1Char('|'));
        }
    }
    return out;
}
}

// Maps each file's path relative to dir to the SHA-256 of its content, so copies of a folder in
// different places compare equal. Hidden files count; folders without files leave no trace.
QMap<QString, QByteArray> folderSnapshot(const QString &dir)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        out.insert(QDir(dir).relativeFilePath(path), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
    }
    return out;
}

// The current folder belongs to the whole process, so objects of this type have to end in the
// reverse order of their making. m_previous is read in the initialiser, before the change.
CatalogueFolder::CatalogueFolder()
    : m_previous(QDir::currentPath())
{
    QDir(m_dir.path()).mkpath(QStringLiteral("scan"));
    QDir::setCurrent(m_dir.path());
}

CatalogueFolder::~CatalogueFolder()
{
    // Members are destroyed after this body, so the process has already left the folder when m_dir
    // goes.
    QDir::setCurrent(m_previous);
}

// Returns the path it was given, so that a call can stand where a file name is needed.
QString writeTestJpeg(const QString &path, int width, int height, QColor color, int quality)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(color);
    QImageWriter w(path, "jpeg");
    w.setQuality(quality);
    if (!w.write(img))
        qFatal("cannot write test JPEG %s", qPrintable(path));
    return path;
}

// Opening a named pipe for reading blocks until somebody opens it for writing. If finish() has not
// come by the deadline, the thread records a hang and keeps opening the pipes as a writer, so that
// a blocked test gets on and can fail instead of standing still.
PipeWatchdog::PipeWatchdog(const QStringList &pipes, int deadlineMs)
{
    m_thread = std::thread([this, pipes, deadlineMs] {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::milliseconds(deadlineMs), [this] { return m_done; }))
            return;
        m_hung = true;
        // Repeated every 50 ms, because the blocked code may open the same pipe again or go on to
        // the next one.
        while (!m_done) {
            // The mutex is free while the pipes are opened, so that finish() can set m_done in the
            // meantime.
            lock.unlock();
            for (const QString &pipe : pipes) {
                // With O_NONBLOCK the open fails at once when the pipe has no reader; without it
                // the watchdog would block there itself.
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
            lock.lock();
            m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_done; });
        }
    });
}

PipeWatchdog::~PipeWatchdog()
{
    finish();
}

// Tells whether the deadline passed first. A test may call it before the destructor does: the
// second call finds nothing to join and returns the same answer. m_hung is read after the join,
// when the thread can no longer change it.
bool PipeWatchdog::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    return m_hung;
}

namespace {
bool writeSmallFile(const char *path, const char *text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = ssize_t(std::strlen(text));
    // The text has to go in one write, as the kernel takes the whole of an id map at once and
    // allows it to be written only once.
    const bool ok = ::write(fd, text, size_t(n)) == n;
    ::close(fd);
    return ok;
}

// "0 <id> 1": the id seen as the superuser's inside a user namespace (so
// that it keeps its rights there across exec too), written without allocating.
void rootMapping(char (&out)[32], unsigned long id)
{
    char digits[24];
    int n = 0;
    // Digits come out last first, so 1000 is stored as 0, 0, 0, 1 and copied backwards to give "0
    // 1000 1". The loop body runs before the test so that an id of 0 still gets its digit.
    do {
        digits[n++] = char('0' + id % 10);
        id /= 10;
    } while (id > 0);
    int at = 0;
    out[at++] = '0';
    out[at++] = ' ';
    for (int i = n - 1; i >= 0; --i)
        out[at++] = digits[i];
    out[at++] = ' ';
    out[at++] = '1';
    out[at] = '\0';
}

// The exit status of a child that could not enter its namespace.
constexpr int kNoNamespace = 97;
}

// Tries a mount namespace alone, which needs the superuser's rights, and otherwise makes a user
// namespace with it, where the caller counts as the superuser. It runs in a child between fork and
// exec, where another thread's lock on the allocator may never be released, hence the fixed
// buffers.
bool enterOwnMountNamespace()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        // The ids are read before the user namespace is made: inside it, until the maps are
        // written, the kernel reports a substitute id.
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        char map[32];
        rootMapping(map, uid);
        // The kernel lets an unprivileged process write gid_map only after setgroups has been
        // denied, so this comes first.
        if (!writeSmallFile("/proc/self/setgroups", "deny") || !writeSmallFile("/proc/self/uid_map", map))
            return false;
        rootMapping(map, gid);
        if (!writeSmallFile("/proc/self/gid_map", map))
            return false;
    }
    // Mounts made from now on stay in this namespace.
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

namespace CaseChild {

// True inside a process that run() started; a case uses it to tell whether to do its work or to
// hand itself to a child.
bool active()
{
    return qEnvironmentVariableIsSet("VZ_CASE_CHILD");
}

// Runs the current test case alone in a new process, in its own mount namespace or as user 65534.
// When ran stays false the case could not be tried and output gives the reason; passed has a
// meaning only when ran is true.
Result run(Kind kind)
{
    Result r;
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    const QString row = QString::fromUtf8(QTest::currentDataTag());
    // Qt Test takes a single case on its command line as function:row, so the row ro of mounts is
    // started as mounts:ro.
    const QString testCase = row.isEmpty() ? function : function + QLatin1Char(':') + row;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VZ_CASE_CHILD"), QStringLiteral("1"));
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The test's current folder may be a temporary one that the other user cannot enter.
    p.setWorkingDirectory(QStringLiteral("/"));
    // The program a child runs: a copy that nobody may run, where the
    // build's own folder may be closed to others.
    QTemporaryDir copyDir;
    if (kind == Kind::Unprivileged) {
        if (::geteuid() != 0) {
            r.output = QStringLiteral("only the superuser can run a case as another user");
            return r;
        }
        const QString copy = copyDir.filePath(QStringLiteral("case-child"));
        // The folder needs rights for others as well as the copy: without the right to enter it,
        // the other user could not reach the program inside.
        if (!QFile::copy(QCoreApplication::applicationFilePath(), copy)
            || !QFile::setPermissions(copyDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                          | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup)
            || !QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
                                                | QFile::ReadGroup | QFile::ExeGroup)) {
            r.output = QStringLiteral("cannot copy the test program for the user nobody");
            return r;
        }
        // The runtime folder and home of the superuser are of no use to the other user.
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                            QStringLiteral("--clear-groups"), QStringLiteral("--"), copy, testCase});
    } else {
        p.setProcessEnvironment(env);
        p.setChildProcessModifier([] {
            // _exit() ends the forked child at once, without running exit handlers or flushing
            // buffers inherited from the parent. The status tells the parent that the namespace
            // was refused.
            if (!enterOwnMountNamespace())
                ::_exit(kNoNamespace);
        });
        p.start(QCoreApplication::applicationFilePath(), {testCase});
    }
    if (!p.waitForStarted(30000)) {
        r.output = QStringLiteral("the child did not start: ") + p.errorString();
        return r;
    }
    // After five minutes the child is killed. The wait below then collects it, and a death by
    // signal gives the code -1, which counts as a case that ran and failed.
    if (!p.waitForFinished(300000))
        p.kill();
    p.waitForFinished(30000);
    r.output = QStringLiteral("[%1 in a child]\n").arg(testCase) + QString::fromLocal8Bit(p.readAll());
    const int code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (code == kNoNamespace) {
        r.output = QStringLiteral("no mount namespace for the child here (unshare/mount refused)");
        return r;
    }
    // 126, 127: setpriv could not run the program; a skip in the child
    // means the same as here.
    if (code == 126 || code == 127 || r.output.contains(QLatin1String("\nSKIP   : ")))
        return r;
    r.ran = true;
    // An exit status of 0 alone does not show that this case ran, so a PASS line must name it: for
    // mounts with the row ro it has to contain "::mounts(ro)".
    bool passedLine = false;
    for (const QString &line : r.output.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("PASS   : "))
            && line.contains(QLatin1String("::") + function + QLatin1Char('(') + row + QLatin1Char(')')))
            passedLine = true;
    r.passed = code == 0 && passedLine;
    return r;
}

}

namespace {
// The hook set in killedRestoreChild() captures nothing, so it reads the chosen step from here.
QByteArray g_killStep;
}

bool isKilledRestoreChild(int argc, char **argv)
{
    // The program's name, the flag and its three arguments make five entries, so argv[4] exists
    // whenever this is true.
    return argc > 4 && QByteArray(argv[1]) == "--child-killed-restore";
}

//   --child-killed-restore <catalogue folder> <archive> <step>
int killedRestoreChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    g_killStep = argv[4];
    // Set before the restore begins, so that no step passes unnoticed. SIGKILL cannot be caught:
    // no destructor, rollback or cleanup of this process runs, and the disk and database stay as
    // they were at that step.
    ScanStore::saveStepHookForTests = [](const char *step) {
        if (g_killStep == step)
            ::raise(SIGKILL);
    };
    try {
        Database db;
        // The database name comes from the program's file name, so the child restores into the
        // same database as the test that started it.
        db.open(TestDb::settings());
        Backup::restore(db, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    } catch (const DatabaseError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.serverMessage()));
    } catch (const AppError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    }
    return 3;   // the step was never reached
}

// Returns true when the child died from a signal. A restore that ended or failed before the step
// makes the child return 3, a normal exit, and the answer is false.
bool killRestoreAt(const QString &catalogue, const QString &archive, const QString &step)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child-killed-restore"), catalogue, archive, step});
    if (!p.waitForStarted(30000) || !p.waitForFinished(120000))
        return false;
    return p.exitStatus() == QProcess::CrashExit;
}

// ---- FaultyRelay

namespace {
// send() may take only part of the data, so the loop goes on with the rest. MSG_NOSIGNAL turns a
// closed peer into an error return; otherwise SIGPIPE would end the test program.
bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// Reads a number stored lowest byte first, up to 4 bytes: 05 01 00 gives 0x000105, which is 261.
// The cast to quint8 keeps bytes above 0x7F from being extended as negative numbers.
quint32 le(const char *p, int bytes)
{
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(p[i]);
    return v;
}

// Takes the whole packets (payload and sequence number) off the front of `buffer`.
template <typename Packet>
void takePackets(QByteArray &buffer, Packet packet)
{
    // The header is 3 bytes of length and 1 of sequence number. With 12 bytes buffered and a
    // length of 5, one packet of 9 bytes is taken and the other 3 wait for more data.
    while (buffer.size() >= 4) {
        const qsizetype length = le(buffer.constData(), 3);
        if (buffer.size() < 4 + length)
            return;
        packet(quint8(buffer[3]), buffer.mid(4, length));
        // The callback may have emptied the buffer, as it does when TLS begins; removing from an
        // empty array does nothing and the loop ends.
        buffer.remove(0, 4 + length);
    }
}

// One connection through the relay.
struct Relayed {
    // A client of -1 marks a closed link, which run() removes at the end of its round.
    int client = -1, server = -1;
    // Bytes that do not yet make a whole packet. fromServer first collects the greeting.
    QByteArray fromClient, fromServer;
    QHash<quint32, QByteArray> prepared;   // statement id -> text
    QByteArray preparing;                  // text of the prepare whose answer is awaited
    bool afterSeen = false;
    bool swallowing = false;     // the chosen statement went to the server
    bool greeted = false;        // the server's greeting went to the program
    bool tls = false;            // the program asked for TLS: what follows is not packets
    bool cutHandshake = false;   // cut the server's first answer in the TLS handshake
};

// The capability flag CLIENT_SSL (0x0800), in the second byte of the
// greeting's lower flags.
constexpr quint8 kClientSslHigh = 0x08;
}

FaultyRelay::FaultyRelay(const QString &serverSocket)
    : m_server(serverSocket)
{
    const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("relay.sock")));
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address is zeroed and one byte fewer than the array is copied, so the path ends with a
    // zero byte.
    std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
        qFatal("FaultyRelay: cannot listen on %s", path.constData());
    listen();
}

// The relay over TCP. connectToServer() goes by whether serverSocket is empty, so it has to be
// empty for serverPort to be used.
FaultyRelay::FaultyRelay(const QString &serverSocket, int serverPort)
    : m_server(serverSocket)
    , m_serverPort(serverPort)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);   // loopback only
    // The port was left at 0, so the kernel picks a free one in bind(), and getsockname() tells
    // which.
    socklen_t length = sizeof addr;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &length) != 0)
        qFatal("FaultyRelay: cannot listen on a loopback port");
    m_port = ntohs(addr.sin_port);
    listen();
}

void FaultyRelay::listen()
{
    // Listening starts before the thread does, so a client can connect as soon as the constructor
    // returns and waits in the queue until run() accepts it.
    if (::listen(m_listen, 16) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0)
        qFatal("FaultyRelay: cannot listen");
    m_thread = std::thread([this] { run(); });
}

int FaultyRelay::connectToServer() const
{
    if (m_server.isEmpty()) {
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(quint16(m_serverPort));
        if (server >= 0 && ::connect(server, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0)
            return server;
        ::close(server);
        return -1;
    }
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, QFile::encodeName(m_server).constData(), sizeof addr.sun_path - 1);
    if (server >= 0 && ::connect(server, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0)
        return server;
    ::close(server);
    return -1;
}

FaultyRelay::~FaultyRelay()
{
    // The loop's poll() has no time limit, so the flag is set first and the byte in the pipe then
    // wakes it. The descriptors are closed after the join, because the thread still polls them
    // until then.
    m_stop = true;
    (void)!::write(m_wake[1], "x", 1);
    m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

// Account and database are those of TestDb::settings(); only the way to the server is replaced by
// the relay's own port or socket.
ConnectionSettings FaultyRelay::settings() const
{
    ConnectionSettings c = TestDb::settings();
    if (m_port > 0) {
        c.host = QStringLiteral("127.0.0.1");
        c.port = m_port;
        c.socket.clear();
    } else {
        c.host = QStringLiteral("localhost");
        c.socket = m_dir.filePath(QStringLiteral("relay.sock"));
    }
    return c;
}

// Works once: the first matching statement uses the request up. With COMMIT and after INSERT, a
// connection must first send a text containing INSERT, and its next command starting with COMMIT
// is executed but loses its answer. With after empty, the first statement that matches is chosen.
void FaultyRelay::dropAnswerTo(const QByteArray &statement, const QByteArray &after)
{
    std::lock_guard lock(m_mutex);
    m_statement = statement.toUpper();
    m_after = after.toUpper();
}

void FaultyRelay::run()
{
    std::list<Relayed> links;
    auto closeLink = [](Relayed &r) {
        ::close(r.client);
        ::close(r.server);
        r.client = r.server = -1;
    };
    // A command of the client (sequence number 0): its text, when it is a
    // query or the execution of a prepared statement.
    auto inspect = [this](Relayed &r, quint8 seq, const QByteArray &payload) {
        // A command starts a new exchange with sequence number 0; the program's login packets
        // carry higher numbers and are passed over here.
        if (seq != 0 || payload.isEmpty())
            return;
        QByteArray text;
        switch (quint8(payload[0])) {
        case 0x03: text = payload.mid(1); break;           // COM_QUERY
        // The text is kept until the server's answer gives its id. Preparing is not matched
        // against the chosen statement; its execution is.
        case 0x16: r.preparing = payload.mid(1); return;   // COM_STMT_PREPARE
        case 0x17:                                         // COM_STMT_EXECUTE
            // The command byte is followed by the statement's id in 4 bytes. An id that was not
            // recorded gives an empty text, which starts with no chosen statement.
            if (payload.size() >= 5)
                text = r.prepared.value(le(payload.constData() + 1, 4));
            break;
        default: return;
        }
        text = text.trimmed().toUpper();
        std::lock_guard lock(m_mutex);
        if (m_statement.isEmpty())
            return;
        if (!m_after.isEmpty() && !r.afterSeen) {
            // The command that matches m_after returns here too, so the chosen statement has to
            // come in a later command.
            r.afterSeen = text.contains(m_after);
            return;
        }
        if (text.startsWith(m_statement)) {
            r.swallowing = true;
            // Cleared so that the repeat a program sends on a new connection gets its answer.
            m_statement.clear();
        }
    };
    while (!m_stop) {
        // Rebuilt in each round: the listener and the wake pipe come first, then two entries for
        // each link in list order. The third link is at 6 and 7, and nothing may be added to the
        // list before the loop below has read them.
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        for (const Relayed &r : links) {
            fds.push_back({r.client, POLLIN, 0});
            fds.push_back({r.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        size_t i = 2;
        for (Relayed &r : links) {
            const short fromClient = fds[i++].revents, fromServer = fds[i++].revents;
            char buf[65536];
            // A hang-up or error is handled by reading too: read() then returns 0 or less and the
            // link is closed.
            if (fromClient & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::read(r.client, buf, sizeof buf);
                // The bytes go to the server before they are inspected, so a chosen statement does
                // reach it and only the answer is lost.
                if (n <= 0 || !writeAll(r.server, buf, n)) {
                    closeLink(r);
                    continue;
                }
                // Encrypted data has no packets to recognise, so it is passed on unread.
                if (r.tls)
                    continue;
                r.fromClient.append(buf, n);
                takePackets(r.fromClient, [&](quint8 seq, const QByteArray &p) {
                    // the login's first answer of 32 bytes asks for TLS (the
                    // library's SSL request); a handshake of TLS follows
                    if (seq == 1 && p.size() == 32) {
                        r.tls = true;
                        r.fromClient.clear();
                        return;
                    }
                    inspect(r, seq, p);
                });
            }
            if (fromServer & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::read(r.server, buf, sizeof buf);
                if (r.swallowing || n <= 0) {
                    // The server has answered the chosen statement: the
                    // answer never reaches the program.
                    if (r.swallowing && n > 0)
                        m_dropped = true;
                    closeLink(r);
                    continue;
                }
                QByteArray chunk(buf, n);
                if (!r.greeted) {
                    // The greeting whole: a header of 4 bytes, the protocol
                    // version, the server's version text, a connection id,
                    // 8 bytes of the login's salt, a filler, the flags.
                    r.fromServer.append(chunk);
                    // The greeting may arrive in pieces, and its flags can be changed only while
                    // none of it has been sent on.
                    if (r.fromServer.size() < 4 || r.fromServer.size() < 4 + qsizetype(le(r.fromServer.constData(), 3)))
                        continue;
                    chunk = r.fromServer;
                    r.fromServer.clear();
                    r.greeted = true;
                    // The version text starts at 5, after the header and the protocol byte. With 6
                    // characters its zero byte is at 11 and the flags begin at 25. If no zero byte
                    // is found the sum is 13, which the test for more than 14 rejects.
                    const qsizetype flags = chunk.indexOf('\0', 5) + 1 + 4 + 8 + 1;
                    // Only the one bit is cleared, so 0xFF becomes 0xF7: the program sees a server
                    // that offers no TLS, and the other flags stay.
                    if (m_fault == Fault::HiddenTls && flags > 14 && flags + 1 < chunk.size())
                        chunk[flags + 1] = char(quint8(chunk[flags + 1]) & ~kClientSslHigh);
                } else if (r.tls && r.cutHandshake) {
                    // The first data from the server after the TLS request: half of it is sent,
                    // 500 bytes of 1001 for example, and then both sides are closed.
                    writeAll(r.client, chunk.constData(), chunk.size() / 2);
                    ++m_cuts;
                    closeLink(r);
                    continue;
                }
                // Bytes from the server still let through, counted over all links and including
                // the greeting; below 0 there is no limit. With 100, a chunk of 78 leaves 22, and
                // a following one of 40 is cut after 22 bytes. A chunk that fits exactly leaves 0,
                // so the next is cut before its first byte.
                const qint64 budget = m_cutBudget;
                if (budget >= 0 && chunk.size() > budget) {
                    // Switched off before the cut, so that a new connection works again.
                    m_cutBudget = -1;
                    writeAll(r.client, chunk.constData(), budget);
                    ++m_cuts;
                    closeLink(r);
                    continue;
                }
                if (budget >= 0)
                    m_cutBudget = budget - chunk.size();
                if (!writeAll(r.client, chunk.constData(), chunk.size())) {
                    closeLink(r);
                    continue;
                }
                if (r.tls)
                    continue;
                r.fromServer.append(chunk);
                takePackets(r.fromServer, [&](quint8 seq, const QByteArray &p) {
                    // The first packet of the answer to a prepare starts with 0 on success,
                    // followed by the statement's id in 4 bytes. On an error nothing is recorded,
                    // but the waiting text is cleared either way, so that a later answer is not
                    // taken for this one.
                    if (!r.preparing.isEmpty() && seq == 1) {
                        if (!p.isEmpty() && p[0] == 0 && p.size() >= 5)
                            r.prepared.insert(le(p.constData() + 1, 4), r.preparing);
                        r.preparing.clear();
                    }
                });
            }
        }
        // New clients are accepted after the links have been served, because their descriptors are
        // not in this round's poll list.
        if (fds[0].revents & POLLIN) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            // Read once, so that a change by the test in the middle cannot give one connection two
            // kinds of fault.
            const Fault fault = m_fault;
            if (client >= 0 && fault == Fault::WrongProtocol) {
                static const char answer[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                // The length leaves out the zero byte that ends the literal.
                writeAll(client, answer, qsizetype(sizeof answer - 1));
                ++m_cuts;
                ::close(client);
            } else if (client >= 0 && !m_refuse) {
                const int server = connectToServer();
                if (server >= 0) {
                    Relayed r{client, server};
                    r.cutHandshake = fault == Fault::CutTlsHandshake;
                    links.push_back(r);
                } else {
                    ::close(client);
                }
            } else if (client >= 0) {
                ::close(client);
            }
        }
        // Closed links are taken out here because erasing them inside the loop above would break
        // its iteration.
        links.remove_if([](const Relayed &r) { return r.client < 0; });
    }
    // Programs still connected when the relay stops see their connection end.
    for (Relayed &r : links)
        closeLink(r);
}

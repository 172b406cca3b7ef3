// Start-up, connection settings, schema and durability of the catalogue.
#include "app/app.h"
#include "backup/backup.h"
#include "browser/formmain.h"
#include "connection/errors.h"
#include "editor/formnovyzaznam.h"
#include "help/formhelp.h"
#include "tests/uifixture.h"
#include "widgets/formcelyobraz.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTableView>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <dlfcn.h>
#include <link.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QStringList programArgs(const ConnectionSettings &c, const QString &catalogue)
{
    return {QStringLiteral("vorna_zodidivivuzo"),
            QStringLiteral("--config"),
            QStringLiteral("/nonexistent/settings.ini"),
            QStringLiteral("--socket"),
            c.socket,
            QStringLiteral("--database"),
            c.database,
            QStringLiteral("--catalogue"),
            catalogue};
}

bool anyVisibleWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            return true;
    return false;
}

// A whole run of the program in a child process: starts, does one thing
// through the program's own connection, closes the main window.
int childMain(int argc, char **argv)
{
    VzApplication app(argc, argv);
    Dialogs::install(new ScriptedDialogs);
    const QString mode = QString::fromLocal8Bit(argv[2]);
    QStringList args = app.arguments();
    args.remove(1, 2);
    return runProgram(args, [mode](TFormMain &w) {
        Database &db = Database::main();   // the connection the window opened
        if (mode == QLatin1String("write"))
            db.exec(QStringLiteral("INSERT INTO znacky (ID, znacka) VALUES (?, ?)"), {1, QStringLiteral("Řádek žádné")});
        else if (mode == QLatin1String("delete"))
            db.exec(QStringLiteral("DELETE FROM znacky WHERE ID=1"));
        else if (mode == QLatin1String("read"))
            std::printf("%s\n",
                        db.scalar(QStringLiteral("SELECT COALESCE(MAX(znacka),'') FROM znacky")).toString().toUtf8().constData());
        w.close();
    });
}
}

class TestFoundation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestDb::prepare(); }
    void init() { TestDb::reset(); }

    void startupFailures_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // The server's socket is used only for the host "localhost"; another
        // host is reached over the network, where no server runs.
        auto dbMsg = [](const char *host) {
            return QStringLiteral("Nepodařilo se spojit s databází, zkontrolujte zda %1 běží.").arg(QLatin1String(host));
        };
        QTest::newRow("server stopped") << "sklad.local"
                                        << "--socket"
                                        << "/nonexistent/mysqld.sock" << dbMsg("sklad.local");
        QTest::newRow("server elsewhere") << "sklad.local"
                                          << "--database"
                                          << "zodidivivuzo" << dbMsg("sklad.local");
        QTest::newRow("database missing") << "localhost"
                                          << "--database"
                                          << "no_such_catalogue" << dbMsg("localhost");
        // A database without the catalogue's tables, or with one of them missing.
        QTest::newRow("tables missing") << "localhost"
                                        << "--database"
                                        << "vz_no_tables" << dbMsg("localhost");
        QTest::newRow("record table missing") << "localhost"
                                              << "--database"
                                              << "vz_without_zaznamy" << dbMsg("localhost");
        QTest::newRow("lookup table missing") << "localhost"
                                              << "--database"
                                              << "vz_without_kody" << dbMsg("localhost");
        QTest::newRow("driver missing") << "localhost"
                                        << "--driver"
                                        << "QNOSUCHDRIVER"
                                        << "Nepodařilo se spustit aplikaci.";
    }
    void startupFailures()
    {
        QFETCH(QString, host);
        QFETCH(QString, option);
        QFETCH(QString, value);
        QFETCH(QString, message);
        ScriptedDialogsScope d;
        QTemporaryDir dir;
        if (value.startsWith(QLatin1String("vz_"))) {
            Database &direct = TestDb::direct();
            direct.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(value));
            direct.exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_czech_ci").arg(value));
            if (value != QLatin1String("vz_no_tables")) {
                ConnectionSettings s = TestDb::settings();
                s.database = value;
                Database db;
                db.open(s);
                db.createSchema();
                db.exec(QStringLiteral("DROP TABLE ") + value.mid(value.lastIndexOf(QLatin1Char('_')) + 1));
            }
        }
        const auto dropDatabase = qScopeGuard([&value] {
            if (value.startsWith(QLatin1String("vz_")))
                TestDb::direct().exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(value));
        });
        QStringList args = programArgs(TestDb::settings(), dir.path());
        args << QStringLiteral("--host") << host << option << value;
        // A start that should have failed but did not ends at once.
        const int status = runProgram(args, [](TFormMain &w) { w.close(); });
        QVERIFY(status != 0);
        QCOMPARE(d->messages, QStringList{message});
        QVERIFY(!anyVisibleWindow());
    }

    // The editor, full-size view and help made at start are the main
    // window's children, in that order. Nothing opens them, so the start
    // neither builds the editor and the help nor reads the lookup lists; an
    // editor or help window of the start that does get shown builds itself
    // then, complete.
    void windowsMadeAtStart()
    {
        ScriptedDialogsScope d;
        QTemporaryDir dir;
        TestDb::addExampleLookups();
        Database &db = Database::main();
        db.statementLog().clear();
        db.setRecording(true);
        const auto stopRecording = qScopeGuard([&db] {
            db.setRecording(false);
            db.statementLog().clear();
        });
        bool ran = false;
        const int status = runProgram(programArgs(TestDb::settings(), dir.path()), [&](TFormMain &w) {
            ran = true;
            const auto quit = qScopeGuard([&w] {
                w.close();
                QCoreApplication::quit();
            });
            QList<QDialog *> made;
            for (QObject *c : w.children())
                if (auto *dialog = qobject_cast<QDialog *>(c))
                    made << dialog;
            QCOMPARE(made.size(), 3);
            auto *editor = qobject_cast<TFormNovyZaznam *>(made[0]);
            auto *help = qobject_cast<TFormHelp *>(made[2]);
            QVERIFY(editor);
            QVERIFY(qobject_cast<TFormCelyObraz *>(made[1]));
            QVERIFY(help);
            for (QDialog *dialog : made)
                QVERIFY(!dialog->isVisible());
            QVERIFY(!editor->isBuilt());
            QVERIFY(!help->isBuilt());
            for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
                QVERIFY2(!db.statementLog().contains(QString::fromUtf8(lookupRow(row).select)), lookupRow(row).select);

            editor->show();
            QVERIFY(editor->isBuilt());
            QCOMPARE(editor->STATUSRADKU, TFormNovyZaznam::RecordMode::Insert);
            QCOMPARE(editor->DBLookupComboBox1->count(), 2);
            QCOMPARE(editor->DBLookupComboBox1->itemText(1), QStringLiteral("Zenit"));
            QCOMPARE(TFormNovyZaznam::lists().LKODY.size(), 1);
            for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
                QVERIFY2(db.statementLog().contains(QString::fromUtf8(lookupRow(row).select)), lookupRow(row).select);
            editor->hide();

            help->prepareHelp(TFormHelp::TabLoga);
            QVERIFY(help->isBuilt());
            QCOMPARE(help->TabControl1->count(), TFormHelp::tabCount);
            QVERIFY(help->StaticTextHelp4->isVisibleTo(help));
            QVERIFY(!help->Image1->pixmap().isNull());
        });
        QVERIFY(ran);
        QCOMPARE(status, 0);
        QCOMPARE(d->messages, QStringList{});
    }

    // A restore killed between its two renames leaves the catalogue
    // without its scan folder, one killed after its commit leaves the old
    // pictures beside the new tables' pictures in a hidden folder: the next
    // start undoes the first and finishes the second before it prepares the
    // catalogue folder, tells the collector, and starts as usual.
    void startSettlesAKilledRestore_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("finished");
        QTest::newRow("between the renames") << "restore old scan moved aside" << false;
        QTest::newRow("after the commit") << "restore committed" << true;
    }
    void startSettlesAKilledRestore()
    {
        QFETCH(QString, step);
        QFETCH(bool, finished);
        ScriptedDialogsScope d;
        QTemporaryDir dir;
        const QString scan = dir.path() + QStringLiteral("/scan");
        QVERIFY(QDir().mkpath(scan));
        TestDb::addExampleLookups();
        TestDb::addRecord(TestDb::sampleRecord(1, QStringLiteral("a01")));
        writeTestJpeg(scan + QStringLiteral("/stary.jpg"));
        const QString archive = dir.path() + QStringLiteral("/zaloha.tar");
        Backup::write(TestDb::direct(), dir.path(), archive);
        const QStringList archiveTables = TestDb::tableSnapshot();
        const QMap<QString, QByteArray> archiveFiles = folderSnapshot(scan);
        TestDb::addRecord(TestDb::sampleRecord(2, QStringLiteral("b02")));
        writeTestJpeg(scan + QStringLiteral("/novy.jpg"), 40, 30, Qt::blue);
        const QStringList tablesBefore = TestDb::tableSnapshot();
        const QMap<QString, QByteArray> filesBefore = folderSnapshot(scan);
        QVERIFY(killRestoreAt(dir.path(), archive, step));

        bool ran = false;
        const int status = runProgram(programArgs(TestDb::settings(), dir.path()), [&](TFormMain &w) {
            ran = true;
            w.close();
        });
        QVERIFY(ran);
        QCOMPARE(status, 0);
        QCOMPARE(d->messages.size(), 1);
        QVERIFY2(
            d->messages[0].contains(finished ? QStringLiteral("program ji dokončil") : QStringLiteral("ve stavu před obnovou")),
            qPrintable(d->messages[0]));
        QCOMPARE(TestDb::tableSnapshot(), finished ? archiveTables : tablesBefore);
        QCOMPARE(folderSnapshot(scan), finished ? archiveFiles : filesBefore);
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral(".obnova-*")}, QDir::AllEntries | QDir::Hidden), QStringList());
    }

    void czechTextsRoundTrip()
    {
        const QStringList texts{QStringLiteral("Poškození"), QStringLiteral("žádné"), QStringLiteral("Řádek"),
                                QStringLiteral("ďťňĚŠČŘŽÝÁÍÉÚŮ"), QStringLiteral("🥫 plechovka")};
        for (int i = 0; i < texts.size(); ++i)
            TestDb::addLookup(QStringLiteral("varianty"), i + 1, texts[i]);
        QStringList back;
        TestDb::direct().forEachRow(QStringLiteral("SELECT varianta FROM varianty ORDER BY ID"), {},
                                    [&](const QSqlQuery &q) { back << q.value(0).toString(); });
        QCOMPARE(back, texts);
    }

    void nullDatesRoundTrip()
    {
        TZaznam z = TestDb::sampleRecord();
        z.datvyr = QDateTime(QDate(2018, 3, 14), QTime(0, 0));
        z.datvzn = NullDate::value();
        const qint64 id = TestDb::addRecord(z);
        QSqlQuery q = TestDb::direct().exec(QStringLiteral("SELECT datvyr, datspo, datvzn, kod FROM zaznamy WHERE id=?"), {id});
        QVERIFY(q.next());
        QCOMPARE(readDate(q.value(0)).date(), QDate(2018, 3, 14));
        QVERIFY(q.value(1).isNull());
        QVERIFY(q.value(2).isNull());
        QVERIFY(q.value(3).isNull());
        QVERIFY(NullDate::isNull(readDate(q.value(1))));
        QVERIFY(!NullDate::isSet(readDate(q.value(2))));
    }

    void recordSurvivesRestart()
    {
        QTemporaryDir dir;
        const QStringList base = programArgs(TestDb::settings(), dir.path()).mid(1);
        auto run = [&](const QString &mode) {
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child"), mode} + base);
            if (!p.waitForFinished(60000))
                qFatal("child did not finish");
            if (p.exitCode() != 0)
                qWarning() << p.readAllStandardError();
            return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed());
        };
        QCOMPARE(run(QStringLiteral("write")).first, 0);
        QCOMPARE(run(QStringLiteral("read")), std::make_pair(0, QStringLiteral("Řádek žádné")));
        QCOMPARE(run(QStringLiteral("delete")).first, 0);
        QCOMPARE(run(QStringLiteral("read")), std::make_pair(0, QString()));
        QVERIFY(QFileInfo(dir.path() + QStringLiteral("/scan")).isDir());
    }

    // Closing the main window ends its work with the server: the grid lets
    // go of its rows, and the session ends on the server's side. A change
    // made in autocommit stays; a transaction still open is rolled back, its
    // change gone and its row locks free.
    void closeEndsTheSession()
    {
        ScriptedDialogsScope d;
        TestDb::addExampleLookups();
        TestDb::addRecord(TestDb::sampleRecord());
        Database &direct = TestDb::direct();
        TFormMain w(TestDb::settings());
        QCOMPARE(w.windowTitle(), QStringLiteral("Sbírka energetických nápojů"));
        w.show();
        w.MenuItem2_1->trigger();
        QCOMPARE(w.DBGridMain->model()->rowCount(), 1);
        Database &db = w.MySQL57Connection1;
        const qint64 session = db.scalar(QStringLiteral("SELECT CONNECTION_ID()")).toLongLong();
        db.exec(QStringLiteral("INSERT INTO znacky (ID, znacka) VALUES (7, 'Uloženo')"));
        db.exec(QStringLiteral("START TRANSACTION"));
        db.exec(QStringLiteral("INSERT INTO znacky (ID, znacka) VALUES (8, 'Rozepsáno')"));
        db.exec(QStringLiteral("UPDATE znacky SET znacka='Zamčeno' WHERE ID=1"));

        w.close();
        QCOMPARE(w.DBGridMain->model()->rowCount(), 0);
        QVERIFY(!db.isOpen());
        const QString inProcessList = QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID=?");
        QTRY_COMPARE_WITH_TIMEOUT(direct.scalar(inProcessList, {session}).toInt(), 0, 10000);
        QCOMPARE(direct.scalar(QStringLiteral("SELECT GROUP_CONCAT(znacka ORDER BY ID) FROM znacky")).toString(),
                 QStringLiteral("Monster,Zenit,Uloženo"));
        // The row the transaction had locked is free at once.
        direct.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout=1"));
        const auto defaultWait =
            qScopeGuard([&direct] { direct.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout=DEFAULT")); });
        direct.exec(QStringLiteral("UPDATE znacky SET znacka='Monster 2' WHERE ID=1"));
    }

    // The server drops the connection (restart, timeout, KILL): the failing
    // statement reports a database error, the next one connects again. When
    // the server stays away for a while, every statement meanwhile fails with
    // a database error, and the first one after it is back works.
    void reconnectsAfterLostConnection_data()
    {
        QTest::addColumn<int>("failedReconnects");
        QTest::newRow("server back at once") << 0;
        QTest::newRow("one failed reconnect") << 1;
        QTest::newRow("long outage") << 4;
    }
    void reconnectsAfterLostConnection()
    {
        QFETCH(int, failedReconnects);
        // The program reaches the server through a socket path that the test
        // can take away (server unreachable) and put back (server running).
        QTemporaryDir dir;
        const QString serverSocket = TestDb::settings().socket;
        const QString socket = dir.path() + QStringLiteral("/mysqld.sock");
        QVERIFY(QFile::link(serverSocket, socket));
        ConnectionSettings settings = TestDb::settings();
        settings.socket = socket;

        Database db;
        db.open(settings);
        const qint64 id = db.scalar(QStringLiteral("SELECT CONNECTION_ID()")).toLongLong();
        if (failedReconnects > 0)
            QVERIFY(QFile::remove(socket));
        TestDb::direct().exec(QStringLiteral("KILL %1").arg(id));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.exec(QStringLiteral("SELECT 1")));
        for (int i = 0; i < failedReconnects; ++i)
            QVERIFY_THROWS_EXCEPTION(DatabaseError, db.exec(QStringLiteral("SELECT 1")));
        if (failedReconnects > 0)
            QVERIFY(QFile::link(serverSocket, socket));

        QCOMPARE(db.scalar(QStringLiteral("SELECT 41 + 1")).toInt(), 42);
        QVERIFY(db.isOpen());
        QVERIFY(db.scalar(QStringLiteral("SELECT CONNECTION_ID()")).toLongLong() != id);
        // The new session clears ONLY_FULL_GROUP_BY again.
        QVERIFY(
            !db.scalar(QStringLiteral("SELECT @@SESSION.sql_mode")).toString().contains(QStringLiteral("ONLY_FULL_GROUP_BY")));
        // A connection the program closed stays closed.
        db.close();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.exec(QStringLiteral("SELECT 1")));
    }

    // The program does not need the MariaDB client library to start: it
    // has no load-time dependency on it, and with the library unloadable it
    // shows the start-up message for a program that cannot run.
    void startsWithoutClientLibrary()
    {
        const QString program = qEnvironmentVariable("VZ_PROGRAM");
        if (program.isEmpty())
            QSKIP("VZ_PROGRAM is not set: run the tests through scripts/test");
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), program});
        QVERIFY(readelf.waitForFinished(30000));
        const QString dynamic = QString::fromUtf8(readelf.readAllStandardOutput());
        QVERIFY(dynamic.contains(QLatin1String("(NEEDED)")));
        QVERIFY2(!dynamic.contains(QLatin1String("libmariadb")) && !dynamic.contains(QLatin1String("libmysqlclient")),
                 qPrintable(dynamic));

        // Where the loader finds the library; in a mount namespace of the
        // child's own an empty file takes its place.
        void *handle = ::dlopen("libmariadb.so.3", RTLD_LAZY);
        if (!handle)
            QSKIP("no libmariadb.so.3 on this machine");
        link_map *map = nullptr;
        QVERIFY(::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map);
        const QByteArray library = QFileInfo(QString::fromLocal8Bit(map->l_name)).canonicalFilePath().toLocal8Bit();
        QTemporaryDir dir;
        const QByteArray empty = QFile::encodeName(dir.path() + QStringLiteral("/empty.so"));
        {
            QFile f(QString::fromLocal8Bit(empty));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QProcess p;
        p.setChildProcessModifier([library, empty] {
            if (!enterOwnMountNamespace() || ::mount(empty.constData(), library.constData(), nullptr, MS_BIND, nullptr) != 0)
                ::_exit(99);
        });
        p.start(program, programArgs(TestDb::settings(), dir.path()).mid(1));
        QVERIFY(p.waitForStarted(30000));
        // The message box of a failed start waits for the user; the program
        // also writes the message to its error output.
        QByteArray err;
        QElapsedTimer t;
        t.start();
        while (!err.contains(startupOtherMessage().toUtf8()) && p.state() != QProcess::NotRunning && t.elapsed() < 30000) {
            p.waitForReadyRead(200);
            err += p.readAllStandardError();
        }
        const bool running = p.state() != QProcess::NotRunning;
        if (running) {
            p.kill();
            p.waitForFinished(30000);
        }
        err += p.readAllStandardError();
        if (!running && p.exitCode() == 99)
            VZ_SKIP_UNLESS_CI("no mount namespace for the child");
        QVERIFY2(err.contains(startupOtherMessage().toUtf8()), err.constData());
        QVERIFY2(running, "the program ended instead of showing its message");
    }

    void settingsFileAndOptions()
    {
        QTemporaryDir dir;
        const QString ini = dir.path() + QStringLiteral("/settings.ini");
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("host=db.example\nuser=sberatel\ndatabase=plechovky\npassword=tajne\n");
        }
        // Readable by others: refused, naming the file.
        ::chmod(QFile::encodeName(ini).constData(), 0644);
        try {
            loadStartOptions({QStringLiteral("p"), QStringLiteral("--config"), ini});
            QFAIL("a password readable by others was accepted");
        } catch (const AppError &e) {
            QVERIFY(e.message().contains(ini));
            QVERIFY(!e.message().contains(QStringLiteral("tajne")));
        }
        ::chmod(QFile::encodeName(ini).constData(), 0600);
        StartOptions o = loadStartOptions(
            {QStringLiteral("p"), QStringLiteral("--config"), ini, QStringLiteral("--user"), QStringLiteral("jiny")});
        QCOMPARE(o.connection.host, QStringLiteral("db.example"));
        QCOMPARE(o.connection.user, QStringLiteral("jiny"));   // the option wins
        QCOMPARE(o.connection.database, QStringLiteral("plechovky"));
        QCOMPARE(o.connection.password, QStringLiteral("tajne"));

        // A cluster's nodes, tried in order: a list in the file or the option.
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("host=db1,db2:3307,db3\n");
        }
        QCOMPARE(loadStartOptions({QStringLiteral("p"), QStringLiteral("--config"), ini}).connection.host,
                 QStringLiteral("db1,db2:3307,db3"));
        QCOMPARE(loadStartOptions(
                     {QStringLiteral("p"), QStringLiteral("--config"), ini, QStringLiteral("--host"), QStringLiteral("a,b")})
                     .connection.host,
                 QStringLiteral("a,b"));

        // The wait for the server: 30 s unless the file or the option says
        // otherwise; whole seconds from 1.
        QCOMPARE(loadStartOptions({QStringLiteral("p"), QStringLiteral("--config"), ini}).connection.timeout, 30);
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
            f.write("timeout=12\n");
        }
        QCOMPARE(loadStartOptions({QStringLiteral("p"), QStringLiteral("--config"), ini}).connection.timeout, 12);
        QCOMPARE(loadStartOptions(
                     {QStringLiteral("p"), QStringLiteral("--config"), ini, QStringLiteral("--timeout"), QStringLiteral("5")})
                     .connection.timeout,
                 5);
        for (const char *bad : {"0", "-3", "pět", "1.5"}) {
            try {
                loadStartOptions(
                    {QStringLiteral("p"), QStringLiteral("--config"), ini, QStringLiteral("--timeout"), QString::fromUtf8(bad)});
                QFAIL(bad);
            } catch (const AppError &e) {
                QVERIFY2(e.message().startsWith(QStringLiteral("Neplatná doba čekání na server")), qPrintable(e.message()));
            }
        }

        // Defaults without a settings file.
        StartOptions d =
            loadStartOptions({QStringLiteral("p"), QStringLiteral("--config"), dir.path() + QStringLiteral("/none.ini")});
        QCOMPARE(d.connection.host, QStringLiteral("localhost"));
        QCOMPARE(d.connection.user, QStringLiteral("root"));
        QCOMPARE(d.connection.password, QString());
        QCOMPARE(d.connection.database, QStringLiteral("zodidivivuzo"));

        // A separate password file follows the same rule.
        const QString pw = dir.path() + QStringLiteral("/heslo");
        {
            QFile f(pw);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("s3cret\n");
        }
        ::chmod(QFile::encodeName(pw).constData(), 0640);
        QVERIFY_THROWS_EXCEPTION(AppError, readPasswordFile(pw));
        ::chmod(QFile::encodeName(pw).constData(), 0400);
        QCOMPARE(readPasswordFile(pw), QStringLiteral("s3cret"));
    }
};

int main(int argc, char **argv)
{
    if (isKilledRestoreChild(argc, argv))
        return killedRestoreChild(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--child")
        return childMain(argc, argv);
    QApplication app(argc, argv);
    TestFoundation t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_foundation.moc"

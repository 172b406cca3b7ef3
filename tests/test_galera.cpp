// Two collectors on one catalogue through different nodes of a Galera
// cluster (started by tests/galera_cluster.sh, which hands over the nodes'
// addresses and process ids): a lookup value added on two nodes at once,
// the same folder imported and the same new values added through two nodes
// at once, an update of a can that another node changed meanwhile, saves
// seen on the other nodes, a node that leaves the cluster, stalls under a
// read lock or freezes, and a node that dies under the program.
#include "records/clock.h"
#include "connection/errors.h"
#include "import/scanimport.h"
#include "check/cataloguecheck.h"
#include "lookups/lookupmaintenance.h"
#include "lookups/lookuppictures.h"
#include "pictures/recordsave.h"
#include "pictures/scanowners.h"
#include "editor/formnovyzaznam.h"
#include "tests/uifixture.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QThread>

#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <thread>
#include <sys/types.h>

namespace {
const QString kDatabase = QStringLiteral("vz_galera");

QStringList nodes()
{
    return QString::fromLocal8Bit(qgetenv("VZ_GALERA_NODES")).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

ConnectionSettings node(const QString &hosts, int timeout = 30)
{
    ConnectionSettings c;
    c.host = hosts;
    c.user = QStringLiteral("root");
    c.database = kDatabase;
    c.timeout = timeout;
    return c;
}

// The list of a collector whose settings name node 3 first.
QString node3First()
{
    return QStringList{nodes().at(2), nodes().at(0), nodes().at(1)}.join(QLatin1Char(','));
}

// A plain connection to node `n` (1 to 3), past the program's own checks,
// for what only an administrator does to a node (isolating it, a global
// read lock) and for asking a node about its state.
class Admin {
public:
    explicit Admin(int n)
        : m_name(QStringLiteral("vz_admin_%1").arg(++s_count))
    {
        const QStringList hostPort = nodes().at(n - 1).split(QLatin1Char(':'));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
        db.setHostName(hostPort.at(0));
        db.setPort(hostPort.at(1).toInt());
        db.setUserName(QStringLiteral("root"));
        db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=3;MYSQL_OPT_READ_TIMEOUT=10"));
        m_open = db.open();
    }
    ~Admin()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // The error's text, empty when the statement ran.
    QString exec(const QString &sql)
    {
        if (!m_open)
            return QStringLiteral("no connection");
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        return q.exec(sql) ? QString() : q.lastError().text();
    }
    // Column `column` of the first row, empty when there is none.
    QString value(const QString &sql, int column = 0)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!m_open || !q.exec(sql) || !q.next())
            return QString();
        return q.value(column).toString();
    }
    QString status(const char *variable)
    {
        return value(QStringLiteral("SHOW GLOBAL STATUS LIKE '%1'").arg(QLatin1String(variable)), 1);
    }

private:
    static inline std::atomic<int> s_count = 0;
    QString m_name;
    bool m_open = false;
};

// Waits until node `n` says `value` for the status `variable`.
bool waitForStatus(int n, const char *variable, const QString &value, int seconds)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < seconds * 1000) {
        if (Admin(n).status(variable) == value)
            return true;
        QThread::msleep(300);
    }
    return false;
}

// Waits until node `n` is back in the cluster of three, synced. Node 1
// (never frozen here) must see three nodes and node `n` its view: a node
// just resumed still shows the view it was frozen in until it notices that
// the cluster has left it behind.
bool waitForRejoin(int n)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 240000) {
        Admin first(1), node(n);
        if (first.status("wsrep_cluster_size") == QLatin1String("3")
            && node.status("wsrep_local_state_comment") == QLatin1String("Synced")
            && node.status("wsrep_cluster_conf_id") == first.status("wsrep_cluster_conf_id"))
            return true;
        QThread::msleep(300);
    }
    return false;
}

QStringList texts(Database &db, const QString &sql, const QVariantList &binds = {})
{
    QStringList out;
    db.forEachRow(sql, binds, [&](const QSqlQuery &q) { out << q.value(0).toString(); });
    return out;
}
}

class TestGalera : public QObject {
    Q_OBJECT
    std::unique_ptr<ScriptedDialogsScope> d;
    ScriptedDialogs &dlg() { return **d; }
    Database node2, node3;   // the other collector, and a third view of the catalogue

private slots:
    void initTestCase()
    {
        if (nodes().size() != 3)
            QSKIP("VZ_GALERA_NODES is not set: run through tests/galera_cluster.sh");
        Clock::setSource([] { return QDateTime(QDate(2024, 6, 15), QTime(10, 30)); });
        ConnectionSettings admin = node(nodes().at(0));
        admin.database.clear();
        Database db;
        db.open(admin);
        db.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(kDatabase));
        db.exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4 COLLATE utf8mb4_czech_ci").arg(kDatabase));
        db.exec(QStringLiteral("USE %1").arg(kDatabase));
        db.createSchema();   // accepted in the cluster's strict mode
        db.close();
        Database::main().open(node(nodes().at(0)));
        // The other nodes apply the new database in the cluster's order, but
        // after node 1 has answered (a node that has just rejoined may still
        // be catching up): wait until they have it.
        openOnceThere(node2, node(nodes().at(1)));
        openOnceThere(node3, node(nodes().at(2)));
    }
    static void openOnceThere(Database &db, const ConnectionSettings &settings)
    {
        constexpr int kUnknownDatabase = 1049;
        for (int attempt = 1;; ++attempt) {
            try {
                db.open(settings);
                return;
            } catch (const DatabaseError &e) {
                const bool notYet =
                    e.serverCode() == kUnknownDatabase || e.serverMessage().contains(QLatin1String("Unknown database"));
                if (!notYet || attempt == 60)
                    throw;
            }
            QThread::msleep(500);
        }
    }
    void init()
    {
        for (const char *t : {"zaznamy", "znacky", "velikosti", "varianty", "jazyky", "potisky", "vyroba", "kody", "vyhrazene"})
            Database::main().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        const struct {
            const char *table, *column, *first, *second;
        } rows[] = {{"znacky", "znacka", "Monster", "Zenit"},   {"velikosti", "velikost", "500", "250"},
                    {"varianty", "varianta", "Ultra", "Mango"}, {"jazyky", "jazyk", "CZ", "PL"},
                    {"potisky", "potisk", "digital", "folie"},  {"vyroba", "nazev", "Ball", "P1"}};
        for (const auto &r : rows)
            Database::main().exec(QStringLiteral("INSERT INTO %1 (ID, %2) VALUES (1, ?), (2, ?)")
                                      .arg(QLatin1String(r.table), QLatin1String(r.column)),
                                  {QString::fromUtf8(r.first), QString::fromUtf8(r.second)});
        d = std::make_unique<ScriptedDialogsScope>();
    }
    void cleanup()
    {
        lookupIdChosenHookForTests = nullptr;
        d.reset();
    }

    // Two collectors add a brand at the same moment through nodes 1 and 2
    // and pick the same free id: the program's insert is refused by the
    // cluster, tried again under a freshly read id, and stored once.
    void lookupRaceOnTwoNodes()
    {
        TFormNovyZaznam e;
        bool raced = false;
        lookupIdChosenHookForTests = [&](int, int16_t id) {
            if (!raced) {
                raced = true;
                node2.exec(QStringLiteral("INSERT INTO znacky (ID, znacka) VALUES (?, 'Burn')"), {int(id)});
            }
        };
        e.addButton(RowZnacky)->click();
        e.entryBox(RowZnacky)->setText(QStringLiteral("Tiger"));
        e.okButton(RowZnacky)->click();
        QVERIFY(raced);
        QVERIFY2(dlg().messages.isEmpty(), qPrintable(dlg().messages.join(QLatin1String(" | "))));
        QVERIFY(e.entryBox(RowZnacky)->isHidden() && e.entryBox(RowZnacky)->text().isEmpty());
        const QString all = QStringLiteral("SELECT znacka FROM znacky ORDER BY znacka");
        const QStringList expected{"Burn", "Monster", "Tiger", "Zenit"};
        QCOMPARE(texts(Database::main(), all), expected);
        QCOMPARE(texts(node2, all), expected);
        QCOMPARE(texts(node3, all), expected);
        // The program's list shows the other collector's value too.
        QCOMPARE(e.DBLookupComboBox1->count(), 4);
    }


    // Two collectors import the same folder at the same moment, through
    // nodes 1 and 2: every can is stored once (the cluster refuses the
    // second store of a scan name, which then finds the first), and the new
    // lookup values the files need are added once.
    void importRaceOnTwoNodes()
    {
        CatalogueFolder folder;
        QTemporaryDir sources;
        constexpr int kFiles = 30;
        for (int i = 0; i < kFiles; ++i) {
            // Every third file needs the new brand "Kong" and variant "Kiwi".
            const bool known = i % 3 != 0;
            const QString name = QStringLiteral("%1_%2-250-PL-c%3-P1_250_PL_P1_folie______0_1_0__0_0_1_R1_3_12__.jpg")
                                     .arg(known ? QStringLiteral("Zenit") : QStringLiteral("Kong"),
                                          known ? QStringLiteral("Mango") : QStringLiteral("Kiwi"))
                                     .arg(i);
            writeTestJpeg(sources.filePath(name), 60, 40, QColor::fromHsv(i * 11 % 360, 200, 200));
        }
        std::atomic<int> ready{0};
        ScanImport::Summary summaries[2];
        auto importer = [&](int k) {
            Database db;
            db.open(node(nodes().at(k)));
            const ScanImport::Folder read = ScanImport::scanFolder(db, sources.path());
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            ScanImport::Options options;
            options.addMissingValues = true;
            summaries[k] = ScanImport::importFiles(db, read, {}, options);
            db.close();
        };
        std::thread first(importer, 0), second(importer, 1);
        first.join();
        second.join();
        for (const ScanImport::Summary &s : summaries) {
            QVERIFY2(s.error.isEmpty(), qPrintable(s.text()));
            QCOMPARE(s.count(ScanImport::Outcome::Failed), 0);
        }
        QCOMPARE(summaries[0].count(ScanImport::Outcome::Imported) + summaries[1].count(ScanImport::Outcome::Imported), kFiles);
        for (Database *db : {&Database::main(), &node2, &node3}) {
            QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy")).toInt(), kFiles);
            QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(DISTINCT osobniID) FROM zaznamy")).toInt(), kFiles);
            QCOMPARE(texts(*db, QStringLiteral("SELECT znacka FROM znacky WHERE znacka='Kong'")), QStringList{"Kong"});
            QCOMPARE(texts(*db, QStringLiteral("SELECT varianta FROM varianty WHERE varianta='Kiwi'")), QStringList{"Kiwi"});
        }
        QCOMPARE(QDir(folder.scanDir()).entryList(QDir::Files).size(), 2 * kFiles);
    }

    // A collector renames a brand through node 1 while another saves a new
    // can of that brand through node 2, after the rename has changed the
    // brand's row but before it commits. Each node's own reads saw nothing
    // of the other, so the cluster let both through and the new can kept
    // pictures named after the old brand. Now the two meet in rows
    // the cluster certifies: the rename runs again and takes the new can's
    // pictures along, and every can finds its pictures under its name.
    void renameCrossedBySaveOnAnotherNode()
    {
        CatalogueFolder folder;
        QTemporaryDir sources;
        auto save = [&](Database &db, const char *osobniID) {
            LookupLists lists;
            for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
                lists.load(row, db);
            const TZaznam z = TestDb::sampleRecord(2, QString::fromLatin1(osobniID));
            const QString source = sources.filePath(QString::fromLatin1(osobniID) + QStringLiteral(".jpg"));
            writeTestJpeg(source, 60, 40, Qt::darkCyan);
            return RecordSave::insertRecordWithPictures(db, z, true, true, source, recordScanName(z, lists), lists);
        };
        save(Database::main(), "stara");
        auto reset = qScopeGuard([] { ScanStore::saveStepHookForTests = nullptr; });
        static std::function<void()> cross;
        ScanStore::saveStepHookForTests = [](const char *step) {
            if (QByteArray(step) == "rename written" && cross)
                std::exchange(cross, nullptr)();
        };
        cross = [&] { save(node2, "nova"); };
        renameLookupValueWithPictures(Database::main(), RowZnacky, 2, QStringLiteral("Zenit Nový"));
        QVERIFY(!cross);
        const CatalogueCheck::Report report = CatalogueCheck::run(node3);
        const QStringList lines = CatalogueCheck::reportLines(report);
        for (const QString &line : lines)
            QVERIFY2(!line.contains(QStringLiteral("chybí")), qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(texts(node3, QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE znacka=2")), QStringList{"2"});
    }

    // The other collector changes the can's note through node 2 while the
    // program edits it on node 1: the program's save is refused, nothing of
    // it is written, and the note stays as the other collector left it.
    void lostUpdateRefused()
    {
        CatalogueFolder folder;
        Database::main().exec(
            QStringLiteral("INSERT INTO zaznamy (znacka,velikost,varianta,jazyk,energy,potisk,vyroba,kod,sarze,poznamka,datvyr,"
                           "datspo,reklama,osobniID,poskozeni,barvatopu,topbotopen,otevreny,datvzn,lokace,regal,radek,sloupec,"
                           "boxID,boxPozice) VALUES (2,2,2,2,1,2,2,NULL,'','původní',NULL,NULL,0,'b',0,'',0,1,'2024-01-01',0,"
                           "'','','','','')"));
        const qint64 id = Database::main().scalar(QStringLiteral("SELECT MAX(id) FROM zaznamy")).toLongLong();
        const std::optional<TZaznam> loaded = readStoredRecord(Database::main(), id);
        QVERIFY(loaded);
        TFormNovyZaznam e;
        e.prepareUpdate(*loaded);
        e.takeStoredScan();

        node2.exec(QStringLiteral("UPDATE zaznamy SET poznamka='změněno jinde' WHERE id=?"), {id});
        e.EditSarze->setText(QStringLiteral("L9"));
        e.PostBtn->click();
        QVERIFY2(dlg().messages.isEmpty(), qPrintable(dlg().messages.join(QLatin1String(" | "))));
        QCOMPARE(dlg().confirmations.size(), 1);
        QVERIFY(dlg().confirmations.first().contains(QStringLiteral("mezitím změnil nebo smazal někdo jiný")));
        for (Database *db : {&Database::main(), &node2, &node3}) {
            QCOMPARE(db->scalar(QStringLiteral("SELECT poznamka FROM zaznamy WHERE id=?"), {id}).toString(),
                     QStringLiteral("změněno jinde"));
            QCOMPARE(db->scalar(QStringLiteral("SELECT sarze FROM zaznamy WHERE id=?"), {id}).toString(), QString());
        }
    }

    // Node 3 leaves the cluster (isolated, it forms a component of its own
    // that is not the primary one): it still accepts logins, and refuses
    // every statement. The statement that meets the refusal fails as a
    // lost connection and the next goes to node 1; a collector whose list
    // names node 3 first starts on node 1.
    void nonPrimaryNodePassedOver()
    {
        Database db;
        db.open(node(node3First()));
        QCOMPARE(db.connectedHost(), nodes().at(2));
        {
            Admin admin(3);
            const QString error = admin.exec(QStringLiteral("SET GLOBAL wsrep_provider_options='gmcast.isolate=1'"));
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        auto rejoin = qScopeGuard([this] {
            Admin(3).exec(QStringLiteral("SET GLOBAL wsrep_provider_options='gmcast.isolate=0'"));
            QVERIFY(waitForRejoin(3));
            node3.open(node(nodes().at(2)));
        });
        QVERIFY(waitForStatus(3, "wsrep_cluster_status", QStringLiteral("non-Primary"), 60));
        QVERIFY(waitForStatus(1, "wsrep_cluster_size", QStringLiteral("2"), 60));

        try {
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM znacky"));
            QFAIL("a statement on the node outside the cluster went through");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.kind(), DatabaseError::Kind::ConnectionLost);
        }
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM znacky")).toInt(), 2);
        QCOMPARE(db.connectedHost(), nodes().at(0));

        Database starting;
        starting.open(node(node3First()));
        QCOMPARE(starting.connectedHost(), nodes().at(0));
        QCOMPARE(starting.scalar(QStringLiteral("SELECT COUNT(*) FROM znacky")).toInt(), 2);
    }

    // Node 3 is held by a global read lock (a backup tool's, say): it is
    // desynced, applies nothing and its writes wait. The program's read
    // there runs out of time waiting for the others' commits, its insert
    // waiting for the lock: neither is a conflict with another collector,
    // both fail as a lost connection (no "changed meanwhile"), nothing is
    // written twice, and the next statement goes to node 1. A collector
    // whose list names node 3 first starts on node 1.
    void stalledNodeIsNoConflict()
    {
        Database db;
        db.open(node(node3First(), 8));
        QCOMPARE(db.connectedHost(), nodes().at(2));
        Admin admin(3);
        QVERIFY(admin.exec(QStringLiteral("SET GLOBAL wsrep_provider_options='repl.causal_read_timeout=PT3S'")).isEmpty());
        // The lock ends in any case: by the guard, and by a watchdog that
        // ends the locking session should the program wait for ever.
        const QString lockingSession = admin.value(QStringLiteral("SELECT CONNECTION_ID()"));
        std::atomic<bool> done{false};
        std::thread watchdog([&done, lockingSession] {
            for (int i = 0; i < 600 && !done; ++i)
                QThread::msleep(100);
            if (!done)
                Admin(3).exec(QStringLiteral("KILL %1").arg(lockingSession));
        });
        auto restore = qScopeGuard([&] {
            done = true;
            watchdog.join();
            admin.exec(QStringLiteral("UNLOCK TABLES"));
            Admin(3).exec(QStringLiteral("SET GLOBAL wsrep_provider_options='repl.causal_read_timeout=PT30S'"));
            QVERIFY(waitForStatus(3, "wsrep_local_state_comment", QStringLiteral("Synced"), 60));
        });
        const QString locked = admin.exec(QStringLiteral("FLUSH TABLES WITH READ LOCK"));
        QVERIFY2(locked.isEmpty(), qPrintable(locked));
        QVERIFY(Admin(3).status("wsrep_local_state_comment") != QLatin1String("Synced"));
        // Another collector saves meanwhile through node 1.
        Database::main().exec(QStringLiteral("INSERT INTO znacky (ID, znacka) VALUES (3, 'Kong')"));

        const struct {
            const char *what;
            std::function<void(Database &)> action;
        } stalled[] = {
            {"read", [](Database &d) { d.scalar(QStringLiteral("SELECT COUNT(*) FROM znacky")); }},
            {"insert",
             [](Database &d) { d.execRetrying(QStringLiteral("INSERT INTO velikosti (ID, velikost) VALUES (3, '330')")); }},
        };
        for (const auto &c : stalled) {
            db.close();
            db.open(node(nodes().at(2), 8));   // node 3 alone: the program has no other to take
            QElapsedTimer t;
            t.start();
            try {
                c.action(db);
                QFAIL(qPrintable(QStringLiteral("the %1 on the stalled node went through").arg(QLatin1String(c.what))));
            } catch (const DatabaseError &e) {
                QVERIFY2(
                    e.kind() == DatabaseError::Kind::ConnectionLost,
                    qPrintable(QStringLiteral("%1: %2 (%3)").arg(QLatin1String(c.what), e.serverMessage()).arg(e.serverCode())));
                QCOMPARE(e.userMessage(QStringLiteral("Nepodařilo se spojit s databází")),
                         QStringLiteral("Nepodařilo se spojit s databází"));
            }
            QVERIFY2(t.elapsed() < 20000, c.what);   // one wait, not one for each retry
        }

        // The collector's own list: the next statement goes to node 1 and
        // sees the other collector's save.
        db.close();
        db.open(node(node3First(), 8));
        QCOMPARE(db.connectedHost(), nodes().at(0));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM znacky")).toInt(), 3);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM velikosti WHERE ID=3")).toInt(), 0);
    }

    // Node 3 freezes (SIGSTOP) under the program: the statement waits at
    // most the timeout of the settings and fails as a lost connection, the
    // next goes to node 1, and a collector whose list names node 3 first
    // starts on node 1 after the login's wait. Node 3 is always resumed.
    void frozenNodeLeftBehind()
    {
        const qint64 pid = qEnvironmentVariableIntValue("VZ_GALERA_NODE3_PID");
        QVERIFY(pid > 0);
        const int timeout = 6;
        Database db;
        db.open(node(node3First(), timeout));
        QCOMPARE(db.connectedHost(), nodes().at(2));
        QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
        // Resumed in any case: by the guard, and by a watchdog should the
        // program wait for ever.
        std::atomic<bool> done{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 400 && !done; ++i)
                QThread::msleep(100);
            ::kill(pid_t(pid), SIGCONT);
        });
        auto resume = qScopeGuard([&] {
            done = true;
            watchdog.join();
            ::kill(pid_t(pid), SIGCONT);
            QVERIFY(waitForRejoin(3));
            node3.open(node(nodes().at(2)));
        });

        QElapsedTimer t;
        t.start();
        try {
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM znacky"));
            QFAIL("a statement on the frozen node went through");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.kind(), DatabaseError::Kind::ConnectionLost);
        }
        QVERIFY2(t.elapsed() < 4 * timeout * 1000, qPrintable(QString::number(t.elapsed())));
        // Once the cluster has dropped node 3, the next statement goes to node 1.
        QVERIFY(waitForStatus(1, "wsrep_cluster_size", QStringLiteral("2"), 60));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM znacky")).toInt(), 2);
        QCOMPARE(db.connectedHost(), nodes().at(0));

        t.restart();
        Database starting;
        starting.open(node(node3First(), timeout));
        QCOMPARE(starting.connectedHost(), nodes().at(0));
        QVERIFY2(t.elapsed() < 3 * timeout * 1000, qPrintable(QString::number(t.elapsed())));
    }

    // Node 1 dies under the program: the statement that was running fails
    // as a lost connection, the next one goes through node 2.
    void failoverToNode2()
    {
        const qint64 pid = qEnvironmentVariableIntValue("VZ_GALERA_NODE1_PID");
        QVERIFY(pid > 0);
        Database &db = Database::main();
        db.open(node(nodes().join(QLatin1Char(','))));   // db1,db2,db3 as in the settings
        QCOMPARE(db.connectedHost(), nodes().at(0));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM znacky")).toInt(), 2);

        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QElapsedTimer gone;
        gone.start();
        while (::kill(pid_t(pid), 0) == 0 && gone.elapsed() < 10000)
            QTest::qWait(50);   // (a zombie until the script reaps it: the port is closed anyway)

        // The action that was running when the node died.
        try {
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM znacky"));
            QFAIL("a statement on the killed node went through");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.kind(), DatabaseError::Kind::ConnectionLost);
        }
        // The next action: through node 2, writing too.
        TFormNovyZaznam e;
        QCOMPARE(db.connectedHost(), nodes().at(1));
        e.addButton(RowZnacky)->click();
        e.entryBox(RowZnacky)->setText(QStringLiteral("Kong"));
        e.okButton(RowZnacky)->click();
        QVERIFY2(dlg().messages.isEmpty(), qPrintable(dlg().messages.join(QLatin1String(" | "))));
        QVERIFY(texts(node3, QStringLiteral("SELECT znacka FROM znacky")).contains(QStringLiteral("Kong")));

        // Starting with the dead node first in the list costs nothing but the try.
        Database again;
        again.open(node(nodes().join(QLatin1Char(','))));
        QCOMPARE(again.connectedHost(), nodes().at(1));
    }
};

QTEST_MAIN(TestGalera)
#include "test_galera.moc"

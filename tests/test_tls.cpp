// Connections to a server on another machine: TLS by default, the server's
// certificate verified (its authority, its name, its dates) before the
// login goes out, each refusal told by its reason; a client certificate for
// an account that requires one; ssl=off in the clear, and said so.
//
// A server of the test's own with TLS on a loopback port, its certificates
// made here with openssl. The program is pointed at it as "0.0.0.0": no
// loopback address, so the program treats the server as another machine's,
// yet Linux takes a connection to 0.0.0.0 to this machine.
#include "tests/uifixture.h"
#include "browser/formmain.h"
#include "connection/tls.h"

#include <QProcess>
#include <QStatusBar>

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kRemote = QStringLiteral("0.0.0.0");
const QString kPassword = QStringLiteral("Tls-heslo-7");
const QString kDatabase = QStringLiteral("vz_tls");

void run(const QString &program, const QStringList &args, const QString &dir, const QByteArray &input = {})
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!input.isEmpty()) {
        p.write(input);
        p.closeWriteChannel();
    }
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("%s %s failed: %s", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))), p.readAll().constData());
}

int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
        || ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &length) != 0)
        qFatal("no free port");
    ::close(s);
    return ntohs(a.sin_port);
}
}

class TestTls : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_server;
    int m_port = 0;

    QString file(const QString &name) const { return m_dir.filePath(name); }

    // The server's certificate from now on (reloaded by FLUSH SSL).
    void serverCertificate(const QString &name)
    {
        QFile::remove(file(QStringLiteral("server.pem")));
        QVERIFY(QFile::copy(file(name), file(QStringLiteral("server.pem"))));
        root().exec(QStringLiteral("FLUSH SSL"));
    }

    Database &root()
    {
        static Database db;
        if (!db.isOpen()) {
            ConnectionSettings s;
            s.socket = file(QStringLiteral("mysqld.sock"));
            s.user = QStringLiteral("root");
            s.database.clear();
            db.open(s);
        }
        return db;
    }

    // The program's settings for the test's server as another machine's.
    ConnectionSettings remote(const QString &user = QStringLiteral("tls_sberatel")) const
    {
        ConnectionSettings s;
        s.host = kRemote;
        s.port = m_port;
        s.user = user;
        s.password = kPassword;
        s.database = kDatabase;
        s.tlsCa = file(QStringLiteral("ca.pem"));
        s.timeout = 10;
        return s;
    }

    // Opens `s`; the refusal's message, or empty when the connection opened
    // (then it must be encrypted exactly when `s` asked for it).
    QString open(const ConnectionSettings &s)
    {
        Database db;
        try {
            db.open(s);
        } catch (const InsecureServerError &e) {
            return e.message();
        } catch (const DatabaseError &e) {
            return QStringLiteral("DatabaseError: ") + e.serverMessage();
        }
        const QString cipher = db.scalar(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS"
                                                        " WHERE VARIABLE_NAME='Ssl_cipher'"))
                                   .toString();
        const bool clear = s.tls == ConnectionSettings::Tls::Off;
        if (cipher.isEmpty() != clear || db.inTheClear() != clear)
            return QStringLiteral("encrypted: %1, said in the clear: %2").arg(!cipher.isEmpty()).arg(db.inTheClear());
        return {};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString d = m_dir.path();
        const QString openssl = QStringLiteral("openssl");
        auto selfSigned = [&](const QString &name, const QString &subject) {
            run(openssl,
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                 QStringLiteral("-nodes"), QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                 name + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"), subject},
                d);
        };
        selfSigned(QStringLiteral("ca"), QStringLiteral("/CN=Klub sberatelu CA"));
        selfSigned(QStringLiteral("other-ca"), QStringLiteral("/CN=Cizi CA"));
        // name.pem from name.key's request, signed by the club's CA with the names `san` and `days` of validity
        auto issue = [&](const QString &key, const QString &name, const QString &san, const QString &days) {
            QFile ext(file(name + QStringLiteral(".ext")));
            QVERIFY(ext.open(QIODevice::WriteOnly));
            ext.write(QStringLiteral("subjectAltName=%1\n").arg(san).toUtf8());
            ext.close();
            run(openssl,
                {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"), key + QStringLiteral(".key"),
                 QStringLiteral("-out"), name + QStringLiteral(".csr"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name},
                d);
            run(openssl,
                {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), name + QStringLiteral(".csr"),
                 QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                 QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), name + QStringLiteral(".pem"),
                 QStringLiteral("-days"), days, QStringLiteral("-extfile"), name + QStringLiteral(".ext")},
                d);
        };
        run(openssl, {QStringLiteral("genrsa"), QStringLiteral("-out"), QStringLiteral("server.key"), QStringLiteral("2048")}, d);
        run(openssl, {QStringLiteral("genrsa"), QStringLiteral("-out"), QStringLiteral("client.key"), QStringLiteral("2048")}, d);
        const QString names = QStringLiteral("IP:0.0.0.0,IP:127.0.0.1,DNS:localhost");
        issue(QStringLiteral("server"), QStringLiteral("good"), names, QStringLiteral("30"));
        issue(QStringLiteral("server"), QStringLiteral("wrong-name"), QStringLiteral("DNS:db.example.org"), QStringLiteral("30"));
        issue(QStringLiteral("server"), QStringLiteral("expired"), names, QStringLiteral("-1"));
        issue(QStringLiteral("client"), QStringLiteral("client"), QStringLiteral("DNS:sberatel"), QStringLiteral("30"));
        for (const char *key : {"server.key", "client.key"})
            QCOMPARE(::chmod(QFile::encodeName(file(QLatin1String(key))).constData(), 0600), 0);
        QVERIFY(QFile::copy(file(QStringLiteral("good.pem")), file(QStringLiteral("server.pem"))));

        run(QStringLiteral("mariadb-install-db"),
            {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + file(QStringLiteral("data")),
             QStringLiteral("--auth-root-authentication-method=normal"), QStringLiteral("--skip-test-db")},
            d);
        m_port = freePort();
        QDir().mkpath(file(QStringLiteral("tmp")));
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.setStandardOutputFile(QProcess::nullDevice());
        m_server.start(
            QStringLiteral("mariadbd"),
            {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + file(QStringLiteral("data")),
             QStringLiteral("--socket=") + file(QStringLiteral("mysqld.sock")), QStringLiteral("--port=%1").arg(m_port),
             QStringLiteral("--bind-address=127.0.0.1"), QStringLiteral("--tmpdir=") + file(QStringLiteral("tmp")),
             QStringLiteral("--user=") + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name),
             QStringLiteral("--log-error=") + file(QStringLiteral("error.log")), QStringLiteral("--character-set-server=utf8mb4"),
             QStringLiteral("--collation-server=utf8mb4_czech_ci"), QStringLiteral("--ssl-ca=") + file(QStringLiteral("ca.pem")),
             QStringLiteral("--ssl-cert=") + file(QStringLiteral("server.pem")),
             QStringLiteral("--ssl-key=") + file(QStringLiteral("server.key"))});
        QVERIFY(m_server.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(file(QStringLiteral("mysqld.sock"))) || m_server.state() == QProcess::NotRunning, 60000);
        QVERIFY2(m_server.state() == QProcess::Running, "the test's server ended; its log is error.log");
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                try {
                    root();
                    return true;
                } catch (...) {
                    return false;
                }
            }(),
            30000);

        Database &db = root();
        db.exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4 COLLATE utf8mb4_czech_ci").arg(kDatabase));
        db.exec(QStringLiteral("USE %1").arg(kDatabase));
        db.createSchema();
        // The collector's account of docs/accounts.md with TLS required, the
        // same with a client certificate required, and one without TLS.
        for (const auto &[user, require] :
             {std::pair{"tls_sberatel", "SSL"}, std::pair{"tls_x509", "X509"}, std::pair{"tls_bez", "NONE"}}) {
            db.exec(QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY '%2' REQUIRE %3")
                        .arg(QLatin1String(user), kPassword, QLatin1String(require)));
            db.exec(
                QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1.* TO '%2'@'%'").arg(kDatabase, QLatin1String(user)));
        }
    }

    void cleanupTestCase()
    {
        if (m_server.state() != QProcess::NotRunning) {
            try {
                root().exec(QStringLiteral("SHUTDOWN"));
            } catch (...) {}
            if (!m_server.waitForFinished(30000))
                m_server.kill();
        }
    }

    // Which hosts count as this machine (spoken to as before) and which as
    // another (TLS by default).
    void localHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("local");
        QTest::newRow("localhost") << "localhost" << true;
        QTest::newRow("LocalHost") << "LocalHost" << true;
        QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
        QTest::newRow("127.1.2.3") << "127.1.2.3" << true;
        QTest::newRow("::1") << "::1" << true;
        QTest::newRow("[::1]") << "[::1]" << true;
        QTest::newRow("mapped loopback") << "::ffff:127.0.0.1" << true;
        QTest::newRow("name") << "db.klub.cz" << false;
        QTest::newRow("name with localhost in it") << "localhost.example.org" << false;
        QTest::newRow("address") << "192.168.1.20" << false;
        QTest::newRow("0.0.0.0") << "0.0.0.0" << false;
        QTest::newRow("128.0.0.1") << "128.0.0.1" << false;
        QTest::newRow("IPv6") << "2001:db8::5" << false;
    }
    void localHosts()
    {
        QFETCH(QString, host);
        QFETCH(bool, local);
        QCOMPARE(Tls::isLocal(host), local);
        ConnectionSettings s;
        s.host = host;
        QCOMPARE(Tls::planFor(s, host).encrypt, !local);
        s.tls = ConnectionSettings::Tls::On;
        QVERIFY(Tls::planFor(s, host).encrypt);
        s.socket = QStringLiteral("/run/mysqld/mysqld.sock");   // a socket is this machine, whatever the host says
        QVERIFY(!Tls::planFor(s, host).encrypt);
        s.socket.clear();
        s.tls = ConnectionSettings::Tls::Off;
        QVERIFY(!Tls::planFor(s, host).encrypt);
        QCOMPARE(Tls::inTheClear(s, host), !local);
    }

    // By default a server on another machine is spoken to over TLS, its
    // certificate verified; the system's store is used without a CA file.
    void verifiedByDefault()
    {
        serverCertificate(QStringLiteral("good.pem"));
        QCOMPARE(open(remote()), QString());
        ConnectionSettings s = remote();
        s.tlsCa.clear();   // the system's store does not know the club's CA
        QVERIFY2(open(s).contains(QStringLiteral("nevydala certifikační autorita, které program důvěřuje (certifikáty systému)")),
                 qPrintable(open(s)));
    }

    // A server whose certificate fails is refused with the reason; checking
    // names can be switched off, checking the authority and dates cannot.
    void refusedWithTheReason_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<bool>("verifyName");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unknown authority") << "good.pem"
                                           << "other-ca.pem" << true
                                           << "jeho certifikát nevydala certifikační autorita, které program důvěřuje (CA)";
        QTest::newRow("wrong name") << "wrong-name.pem"
                                    << "ca.pem" << true << "jeho certifikát je vydán na jiné jméno než 0.0.0.0";
        QTest::newRow("wrong name, names not checked") << "wrong-name.pem"
                                                       << "ca.pem" << false << "";
        QTest::newRow("expired") << "expired.pem"
                                 << "ca.pem" << true << "platnost jeho certifikátu vypršela";
        QTest::newRow("expired, names not checked") << "expired.pem"
                                                    << "ca.pem" << false << "platnost jeho certifikátu vypršela";
    }
    void refusedWithTheReason()
    {
        QFETCH(QString, certificate);
        QFETCH(QString, ca);
        QFETCH(bool, verifyName);
        QFETCH(QString, reason);
        serverCertificate(certificate);
        ConnectionSettings s = remote();
        s.tlsCa = file(ca);
        s.tlsVerifyName = verifyName;
        const QString message = open(s);
        serverCertificate(QStringLiteral("good.pem"));
        if (reason.isEmpty()) {
            QCOMPARE(message, QString());
            return;
        }
        reason.replace(QStringLiteral("(CA)"), QStringLiteral("(%1)").arg(s.tlsCa));
        QCOMPARE(message,
                 QStringLiteral("Server 0.0.0.0:%1 se nepodařilo ověřit, spojení bylo odmítnuto: %2.").arg(m_port).arg(reason));
    }

    // Someone between the program and the server strips the server's offer
    // of TLS from its greeting, or cuts the connection in the middle of the
    // TLS handshake: refused with the reason, before the login goes out.
    void tamperedOnTheWay_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("offer of TLS stripped") << int(FaultyRelay::Fault::HiddenTls) << "server nenabízí šifrované spojení";
        QTest::newRow("handshake cut") << int(FaultyRelay::Fault::CutTlsHandshake) << "šifrované spojení se nepodařilo navázat";
    }
    void tamperedOnTheWay()
    {
        QFETCH(int, fault);
        QFETCH(QString, reason);
        serverCertificate(QStringLiteral("good.pem"));
        FaultyRelay relay(QString(), m_port);
        relay.setFault(FaultyRelay::Fault(fault));
        ConnectionSettings s = remote();
        s.port = relay.port();
        const QString message = open(s);
        QVERIFY2(message.startsWith(QStringLiteral("Server 0.0.0.0:%1 se nepodařilo ověřit, spojení bylo odmítnuto: %2")
                                        .arg(relay.port())
                                        .arg(reason)),
                 qPrintable(message));
        // the relay itself passes a clean connection
        relay.setFault(FaultyRelay::Fault::None);
        QCOMPARE(open(s), QString());
    }

    // An account that requires a client certificate: refused without one,
    // let in with the program's certificate and key; a key file others may
    // read is refused by name before anything connects.
    void clientCertificate()
    {
        serverCertificate(QStringLiteral("good.pem"));
        ConnectionSettings s = remote(QStringLiteral("tls_x509"));
        QVERIFY(open(s).startsWith(QStringLiteral("DatabaseError: Access denied")));
        s.tlsCert = file(QStringLiteral("client.pem"));
        s.tlsKey = file(QStringLiteral("client.key"));
        QCOMPARE(open(s), QString());

        const QStringList args{QStringLiteral("--config"),   file(QStringLiteral("none.ini")),
                               QStringLiteral("--ssl-cert"), s.tlsCert,
                               QStringLiteral("--ssl-key"),  s.tlsKey};
        QCOMPARE(loadStartOptions(QStringList{QStringLiteral("vz")} + args).connection.tlsKey, s.tlsKey);
        QCOMPARE(::chmod(QFile::encodeName(s.tlsKey).constData(), 0640), 0);
        try {
            loadStartOptions(QStringList{QStringLiteral("vz")} + args);
            QFAIL("a key others may read was taken");
        } catch (const AppError &e) {
            QVERIFY2(e.message().contains(s.tlsKey) && e.message().contains(QStringLiteral("soukromý klíč")),
                     qPrintable(e.message()));
        }
        QCOMPARE(::chmod(QFile::encodeName(s.tlsKey).constData(), 0600), 0);
    }

    // ssl=off speaks to the server on another machine in the clear: it
    // works, and the main window's status line says so; a server of this
    // machine is not announced.
    void inTheClearIsAnnounced()
    {
        ConnectionSettings s = remote(QStringLiteral("tls_bez"));
        s.tls = ConnectionSettings::Tls::Off;
        QCOMPARE(open(s), QString());

        ScriptedDialogsScope dialogs;
        CatalogueFolder folder;
        s.catalogueDir = folder.path();
        {
            TFormMain window(s);
            auto *line = window.findChild<QStatusBar *>(QStringLiteral("stavovyRadek"));
            QVERIFY(line);
            QCOMPARE(line->currentMessage(),
                     QStringLiteral("Spojení se serverem 0.0.0.0:%1 není šifrované (ssl=off): heslo i záznamy jdou sítí "
                                    "čitelné pro každého, kdo je po cestě zachytí.")
                         .arg(m_port));
        }
        Database::main().close();
        ConnectionSettings local = s;
        local.host = QStringLiteral("127.0.0.1");
        TFormMain window(local);
        QVERIFY(!window.findChild<QStatusBar *>(QStringLiteral("stavovyRadek")));
        Database::main().close();
    }
};

QTEST_MAIN(TestTls)
#include "test_tls.moc"

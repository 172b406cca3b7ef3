// Start-up, connection settings, schema and durability of the catalogue.
#include "app/app.h"
#include "browser/formmain.h"
#include "catalogue/errors.h"
#include "editor/formnovyzaznam.h"
#include "help/formhelp.h"
#include "tests/uifixture.h"
#include "widgets/formcelyobraz.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace {
QStringList programArgs(const ConnectionSettings &c, const QString &catalogue)
{
    return {QStringLiteral("vorna_zodidivivuzo"), QStringLiteral("--config"), QStringLiteral("/nonexistent/settings.ini"),
            QStringLiteral("--socket"), c.socket, QStringLiteral("--database"), c.database,
            QStringLiteral("--catalogue"), catalogue};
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
        Database &db = w.MySQL57Connection1;
        if (mode == QLatin1String("write"))
            db.exec(QStringLiteral("INSERT INTO znacky (ID, znacka) VALUES (?, ?)"), {1, QStringLiteral("Řádek žádné")});
        else if (mode == QLatin1String("delete"))
            db.exec(QStringLiteral("DELETE FROM znacky WHERE ID=1"));
        else if (mode == QLatin1String("read"))
            std::printf("%s\n", db.scalar(QStringLiteral("SELECT COALESCE(MAX(znacka),'') FROM znacky")).toString().toUtf8().constData());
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
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        const QString dbMsg = QStringLiteral("Nepodařilo se spojit s databází, zkontrolujte zda sklad.local běží.");
        QTest::newRow("server stopped") << "--socket" << "/nonexistent/mysqld.sock" << dbMsg;
        QTest::newRow("database missing") << "--database" << "no_such_catalogue" << dbMsg;
        QTest::newRow("driver missing") << "--driver" << "QNOSUCHDRIVER" << "Nepodařilo se spustit aplikaci.";
    }
    void startupFailures()
    {
        QFETCH(QString, option);
        QFETCH(QString, value);
        QFETCH(QString, message);
        ScriptedDialogsScope d;
        QTemporaryDir dir;
        QStringList args = programArgs(TestDb::settings(), dir.path());
        args << QStringLiteral("--host") << QStringLiteral("sklad.local") << option << value;
        const int status = runProgram(args);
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
            QCOMPARE(editor->STATUSRADKU, QStringLiteral("insert"));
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

    void closeOrder()
    {
        ScriptedDialogsScope d;
        TFormMain w(TestDb::settings());
        QCOMPARE(w.windowTitle(), QStringLiteral("Sbírka energetických nápojů"));
        QVERIFY(w.MySQL57Connection1.isOpen());
        QVERIFY(w.SQLTransaction1.isActive());
        w.show();
        w.close();
        QCOMPARE(w.closeTrace, (QStringList{QStringLiteral("query closed"), QStringLiteral("transaction ended"),
                                            QStringLiteral("disconnected")}));
        QVERIFY(!w.MySQL57Connection1.isOpen());
        QVERIFY(!w.SQLTransaction1.isActive());
    }

    // The server drops the connection (restart, timeout, KILL): the failing
    // statement reports a database error, the next one connects again.
    void reconnectsAfterLostConnection()
    {
        Database db;
        db.open(TestDb::settings());
        const qint64 id = db.scalar(QStringLiteral("SELECT CONNECTION_ID()")).toLongLong();
        TestDb::direct().exec(QStringLiteral("KILL %1").arg(id));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.exec(QStringLiteral("SELECT 1")));
        QCOMPARE(db.scalar(QStringLiteral("SELECT 41 + 1")).toInt(), 42);
        QVERIFY(db.scalar(QStringLiteral("SELECT CONNECTION_ID()")).toLongLong() != id);
        // The new session clears ONLY_FULL_GROUP_BY again.
        QVERIFY(!db.scalar(QStringLiteral("SELECT @@SESSION.sql_mode")).toString().contains(QStringLiteral("ONLY_FULL_GROUP_BY")));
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
        StartOptions o = loadStartOptions({QStringLiteral("p"), QStringLiteral("--config"), ini, QStringLiteral("--user"), QStringLiteral("jiny")});
        QCOMPARE(o.connection.host, QStringLiteral("db.example"));
        QCOMPARE(o.connection.user, QStringLiteral("jiny"));         // the option wins
        QCOMPARE(o.connection.database, QStringLiteral("plechovky"));
        QCOMPARE(o.connection.password, QStringLiteral("tajne"));

        // Defaults without a settings file.
        StartOptions d = loadStartOptions({QStringLiteral("p"), QStringLiteral("--config"), dir.path() + QStringLiteral("/none.ini")});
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
    if (argc > 2 && QByteArray(argv[1]) == "--child")
        return childMain(argc, argv);
    QApplication app(argc, argv);
    TestFoundation t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_foundation.moc"

// A viewer's account, made by the statements of docs/accounts.md (it may
// only read): the program opens the catalogue read-only. Every action that
// would write is disabled with the reason as its tooltip, the status line
// says "jen pro čtení", and the reading actions (the views, the statistics,
// the charts, the check, a backup) run without a server error. The
// command-line jobs that would write say why they cannot run.
#include "tests/uifixture.h"
#include "browser/formmain.h"
#include "maintenance/formkontrola.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

namespace {
const QString kPassword = QStringLiteral("heslo-divaka-7");

QString viewerUser()
{
    return QStringLiteral("divak_test_viewer");
}

ConnectionSettings viewer()
{
    ConnectionSettings s = TestDb::settings();
    s.user = viewerUser();
    s.password = kPassword;
    return s;
}

// Messages that come from a refusal of the server (a right the account
// lacks) or a failed database action.
QStringList serverErrors(const QStringList &messages)
{
    QStringList out;
    for (const QString &m : messages)
        if (m.contains(QLatin1String("denied")) || m.contains(QStringLiteral("databáz")))
            out << m;
    return out;
}

QString readOnlyReason()
{
    return QStringLiteral("Katalog je otevřen jen pro čtení: tento účet smí sbírku prohlížet, ale ne měnit.");
}
}

class TestViewer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestDb::prepare();
        Database &admin = TestDb::direct();
        admin.exec(QStringLiteral("DROP USER IF EXISTS '%1'@'%'").arg(viewerUser()));
        for (const QString &statement :
             TestDb::accountStatements(QStringLiteral("## A viewer"), TestDb::settings().database,
                                       {{QStringLiteral("'divak'"), QLatin1Char('\'') + viewerUser() + QLatin1Char('\'')},
                                        {QStringLiteral("'heslo-divaka'"), QLatin1Char('\'') + kPassword + QLatin1Char('\'')}}))
            admin.exec(statement);
    }
    void cleanupTestCase() { TestDb::direct().exec(QStringLiteral("DROP USER IF EXISTS '%1'@'%'").arg(viewerUser())); }
    void init() { TestDb::reset(); }

    void windowIsReadOnly()
    {
        ScriptedDialogsScope dialogs;
        CatalogueFolder folder;
        TestDb::addExampleLookups();
        for (const char *id : {"a01", "a02"}) {
            const TZaznam z = TestDb::sampleRecord(1, QString::fromLatin1(id));
            TestDb::addRecord(z);
        }
        ConnectionSettings s = viewer();
        s.catalogueDir = folder.path();
        {
            TFormMain w(s);
            w.show();
            auto *label = w.findChild<QLabel *>(QStringLiteral("LabelJenProCteni"));
            QVERIFY(label && label->isVisible());
            QCOMPARE(label->text(), QStringLiteral("jen pro čtení"));

            // Every view, the statistics; a row chosen in each.
            for (auto view : {&TFormMain::MenuItem2_1Click, &TFormMain::MenuItem2_2Click, &TFormMain::MenuItem2_3Click,
                              &TFormMain::MenuItem3_3Click, &TFormMain::MenuItem3_4Click, &TFormMain::MenuItem2_1Click}) {
                (w.*view)();
                QTableView *grid = w.DBGridMain;
                if (grid->isVisible() && grid->model() && grid->model()->rowCount() > 0) {
                    const QModelIndex index = grid->model()->index(0, 1);
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
                }
                for (QAction *a : {w.MenuItem1_1, w.MenuItem1_2, w.MenuItem1_3, w.MenuItemImportovat, w.MenuItemObnovit}) {
                    QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
                    QCOMPARE(a->toolTip(), readOnlyReason());
                }
                for (QPushButton *b : {w.EditBtnMain, w.DeleteBtnMain}) {
                    QVERIFY(!b->isEnabled());
                    QCOMPARE(b->toolTip(), readOnlyReason());
                }
            }
            // The handlers themselves refuse too (a key, a click that slipped through).
            w.DeleteBtnMainClick();
            w.ImportovatClick();
            w.ObnovitClick();
            QVERIFY(dialogs->confirmations.isEmpty());

            // A backup reads only: it works.
            dialogs->files << folder.path() + QStringLiteral("/zaloha.tar");
            w.ZalohovatClick();
            QVERIFY2(QFileInfo::exists(folder.path() + QStringLiteral("/zaloha.tar")), qPrintable(dialogs->messages.join(" | ")));
            QVERIFY2(dialogs->messages.last().startsWith(QStringLiteral("Záloha je uložena")),
                     qPrintable(dialogs->messages.join(" | ")));
        }
        QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy")).toInt(), 2);

        // The check runs; its repairs stay off with the reason.
        Database db;
        db.open(s);
        TFormKontrola check(db);
        check.setReadOnly(readOnlyReason());
        check.StartBtnClick();
        QTRY_VERIFY_WITH_TIMEOUT(!check.running(), 30000);
        QVERIFY(check.report().findings.size() > 0);   // the records' pictures are missing
        for (QPushButton *b : {check.ThumbBtn, check.MoveBtn, check.EditRecordBtn, check.DeleteValuesBtn, check.MergeValuesBtn}) {
            QVERIFY(!b->isEnabled());
            QCOMPARE(b->toolTip(), readOnlyReason());
        }
        QVERIFY2(serverErrors(dialogs->messages).isEmpty(), qPrintable(dialogs->messages.join(" | ")));
        Database::main().close();
    }

    // The command-line jobs that would write tell the viewer so and change
    // nothing; a backup and a dry run work.
    void commandLineJobs()
    {
        CatalogueFolder folder;
        QTemporaryDir scans;
        const QString passwordFile = scans.filePath(QStringLiteral("heslo"));
        {
            QFile f(passwordFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kPassword.toUtf8());
            f.close();
            QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        }
        const ConnectionSettings s = viewer();
        const QStringList base{QStringLiteral("--config"),        folder.path() + QStringLiteral("/none.ini"),
                               QStringLiteral("--socket"),        s.socket,
                               QStringLiteral("--database"),      s.database,
                               QStringLiteral("--user"),          s.user,
                               QStringLiteral("--password-file"), passwordFile,
                               QStringLiteral("--catalogue"),     folder.path()};
        auto run = [&](const QStringList &args, int expected, const QString &says) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(qEnvironmentVariable("VZ_PROGRAM"), base + args);
            QVERIFY(p.waitForFinished(60000));
            const QString out = QString::fromUtf8(p.readAll());
            QVERIFY2(p.exitCode() == expected, qPrintable(out));
            QVERIFY2(out.contains(says), qPrintable(out));
            QVERIFY2(!out.contains(QStringLiteral("command denied")), qPrintable(out));
        };
        run({QStringLiteral("--import"), scans.path()}, 3,
            QStringLiteral("Tento účet smí katalog jen prohlížet: import nelze spustit."));
        run({QStringLiteral("--restore"), scans.filePath(QStringLiteral("x.tar"))}, 3,
            QStringLiteral("Tento účet smí katalog jen prohlížet: obnovu ze zálohy nelze spustit."));
        run({QStringLiteral("--check"), QStringLiteral("--repair")}, 2, QStringLiteral("opravy nelze spustit"));
        run({QStringLiteral("--backup"), folder.path() + QStringLiteral("/z.tar")}, 0, QString());
        run({QStringLiteral("--check")}, 0, QStringLiteral("Kontrola katalogu"));
    }
};

QTEST_MAIN(TestViewer)
#include "test_viewer.moc"

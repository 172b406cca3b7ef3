// A broken or hostile server: something at the server's address that is no
// database server, a connection closed in the middle of a row, a row over
// the program's limit, texts longer than the catalogue's columns. Each is
// told in plain words, and nothing in the catalogue changes. The faults are
// played by the relay of the fixture between the program and the test
// server (on loopback only); the wider columns by the test server itself.
// The reason of a failure the window words in its own way reaches the log.
#include "tests/uifixture.h"
#include "browser/formmain.h"
#include "editor/formnovyzaznam.h"
#include "pictures/scanstore.h"

#include <QProcess>
#include <QPushButton>
#include <QTableView>

namespace {
TestDb::Lookups lookups()
{
    TestDb::Lookups l;
    l.znacky = {{1, QStringLiteral("Monster")}};
    l.velikosti = {{1, QStringLiteral("500")}};
    l.varianty = {{1, QStringLiteral("Ultra")}};
    l.jazyky = {{1, QStringLiteral("CZ")}};
    l.potisky = {{1, QStringLiteral("digital")}};
    l.vyroba = {{1, QStringLiteral("Ball")}};
    l.kody = {{1, QStringLiteral("NG01")}};
    return l;
}

// `count` cans with their pictures.
void arrange(int count)
{
    const TestDb::Lookups l = lookups();
    TestDb::storeLookups(l);
    for (int k = 0; k < count; ++k) {
        TZaznam z = TestDb::sampleRecord(1, QStringLiteral("h%1").arg(k));
        z.sarze = QStringLiteral("L%1").arg(k);
        z.id = int32_t(TestDb::addRecord(z));
        const QString name = scanNameOf(z, l.textsOf(z));
        writeTestJpeg(ScanFiles::thumbPath(name), 40, 30, Qt::green);
        writeTestJpeg(ScanFiles::fullPath(name), 80, 60, Qt::green);
    }
}

}   // namespace

// The helpers that look inside the windows (widgets/testaccess.h).
struct WindowProbe {
    static void selectRow(TFormMain &w, int number)
    {
        const QModelIndex index = w.gridModel()->index(number - 1, 0);
        w.DBGridMain->scrollTo(index);
        QTest::mouseClick(w.DBGridMain->viewport(), Qt::LeftButton, {}, w.DBGridMain->visualRect(index).center());
    }
};

namespace {
const auto selectRow = &WindowProbe::selectRow;

}

class TestHostileServer : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedDialogsScope> m_dialogs;
    ScriptedDialogs &d() { return **m_dialogs; }
    static QString serverSocket() { return QString::fromLocal8Bit(qgetenv("VZ_TEST_SOCKET")); }

private slots:
    void initTestCase() { TestDb::prepare(); }
    void init()
    {
        TestDb::reset();
        m_dialogs = std::make_unique<ScriptedDialogsScope>();
    }
    void cleanup()
    {
        Database::main().close();
        m_dialogs.reset();
    }

    // Something at the server's address answers, but not as a database
    // server greets: the program says so (not "is it running?"), and the
    // catalogue folder stays as it was.
    void wrongProtocol()
    {
        CatalogueFolder folder;
        arrange(1);
        const auto before = folderSnapshot(folder.path());
        FaultyRelay relay(serverSocket(), 0);
        relay.setFault(FaultyRelay::Fault::WrongProtocol);
        QStringList args = TestDb::programArgs(folder.path());
        const qsizetype socket = args.indexOf(QStringLiteral("--socket"));
        if (socket >= 0)
            args.remove(socket, 2);
        args << QStringLiteral("--host") << QStringLiteral("127.0.0.1") << QStringLiteral("--port")
             << QString::number(relay.port()) << QStringLiteral("--check");
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(qEnvironmentVariable("VZ_PROGRAM"), args);
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAll());
        QVERIFY(p.exitCode() != 0);
        QVERIFY2(out.contains(QStringLiteral("Server 127.0.0.1 neodpověděl jako databázový server MariaDB nebo MySQL: "
                                             "spojení skončilo hned při navazování.")),
                 qPrintable(out));
        QVERIFY(relay.cuts() >= 1);
        QCOMPARE(folderSnapshot(folder.path()), before);
    }

    // The connection closes in the middle of a listing's rows: the
    // collector is told, the grid shows no half of a listing as if it were
    // whole, nothing changes, and the next try lists every can again.
    void closedInTheMiddleOfARow()
    {
        CatalogueFolder folder;
        arrange(300);
        const QStringList tables = TestDb::tableSnapshot();
        FaultyRelay relay(serverSocket(), 0);
        ConnectionSettings s = relay.settings();
        s.catalogueDir = folder.path();
        TFormMain w(s);
        w.show();
        w.MenuItem2_1->trigger();
        QCOMPARE(w.gridModel()->rowCount(), 300);
        for (const qint64 cut : {0, 2000, 20000}) {
            d().clear();
            const int cuts = relay.cuts();
            relay.cutAfter(cut);
            // the reason the message leaves out reaches the log
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^hlavní okno: chyba databáze 2013: Lost connection")));
            w.MenuItem2_1->trigger();
            QCOMPARE(relay.cuts(), cuts + 1);
            QCOMPARE(d().messages.size(), 1);
            QVERIFY2(d().messages.first().startsWith(QStringLiteral("Nepodařilo se")), qPrintable(d().messages.first()));
            const int shown = w.gridModel()->rowCount();
            QVERIFY2(shown == 0 || shown == 300, qPrintable(QString::number(shown)));
            d().clear();
            w.MenuItem2_1->trigger();
            QCOMPARE(d().messages, QStringList());
            QCOMPARE(w.gridModel()->rowCount(), 300);
        }
        QCOMPARE(TestDb::tableSnapshot(), tables);
    }

    // A row larger than the program takes (a server whose columns hold
    // megabytes): refused with its own message before it is held in
    // memory; the connection is made again for the next action.
    void oversizedRow()
    {
        CatalogueFolder folder;
        arrange(3);
        Database &admin = TestDb::direct();
        admin.exec(QStringLiteral("ALTER TABLE zaznamy MODIFY sarze LONGTEXT NOT NULL, MODIFY poznamka LONGTEXT NOT NULL"));
        ConnectionSettings s = TestDb::settings();
        s.catalogueDir = folder.path();
        TFormMain w(s);
        w.show();
        admin.exec(
            QStringLiteral("UPDATE zaznamy SET sarze=REPEAT('s', 5000000), poznamka=REPEAT('p', 5000000) WHERE osobniID='h1'"));
        // the test's own reads take no such row either: the tables compared on the server
        const QString sum =
            QStringLiteral("SELECT CONCAT(COUNT(*), '/', SUM(CRC32(CONCAT_WS('|', id, znacka, sarze, poznamka, osobniID,"
                           " datvzn)))) FROM zaznamy");
        const QString before = admin.scalar(sum).toString();
        w.MenuItem2_1->trigger();
        QCOMPARE(d().messages, QStringList{QStringLiteral("Server poslal řádek větší, než program přijme (nejvýše 8 MB); "
                                                          "takový řádek katalog sám nikdy nezapíše. Spojení bylo ukončeno.")});
        QCOMPARE(admin.scalar(sum).toString(), before);
        admin.exec(QStringLiteral("UPDATE zaznamy SET sarze='L1', poznamka='' WHERE osobniID='h1'"));
        admin.exec(
            QStringLiteral("ALTER TABLE zaznamy MODIFY sarze VARCHAR(20) NOT NULL, MODIFY poznamka VARCHAR(200) NOT NULL"));
        d().clear();
        w.MenuItem2_1->trigger();
        QCOMPARE(d().messages, QStringList());
        QCOMPARE(w.gridModel()->rowCount(), 3);
    }

    // A text longer than the editor's box takes (the note's column holds
    // twice what the box does; wider columns than the catalogue's): the
    // editor would cut it and save it cut, so the can is not opened for
    // editing, and the collector is told which text is too long.
    void textsLongerThanTheBoxes_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("widened");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("told");
        QTest::newRow("note within its column") << "poznamka"
                                                << "" << 150 << "„Poznámka“ má 150 znaků, editor jich pojme nejvýše 100";
        QTest::newRow("personal id") << "osobniID"
                                     << "VARCHAR(40)" << 12 << "„Osobní ID“ má 12 znaků, editor jich pojme nejvýše 5";
        QTest::newRow("shelf") << "regal"
                               << "VARCHAR(40)" << 30 << "„Regál“ má 30 znaků, editor jich pojme nejvýše 10";
    }
    void textsLongerThanTheBoxes()
    {
        QFETCH(QString, column);
        QFETCH(QString, widened);
        QFETCH(int, length);
        QFETCH(QString, told);
        CatalogueFolder folder;
        arrange(1);
        Database &admin = TestDb::direct();
        if (!widened.isEmpty())
            admin.exec(QStringLiteral("ALTER TABLE zaznamy MODIFY %1 %2 NOT NULL").arg(column, widened));
        TZaznam z = TestDb::sampleRecord(1, QStringLiteral("h1"));
        z.sarze = QStringLiteral("L1");
        QString &text = column == QLatin1String("poznamka")   ? z.poznamka
                        : column == QLatin1String("osobniID") ? z.osobniID
                                                              : z.regal;
        text = text.leftJustified(length, QLatin1Char('x'));
        TestDb::addRecord(z);
        const QString name = scanNameOf(z, lookups().textsOf(z));
        writeTestJpeg(ScanFiles::thumbPath(name), 40, 30, Qt::green);
        writeTestJpeg(ScanFiles::fullPath(name), 80, 60, Qt::green);
        const QStringList tables = TestDb::tableSnapshot();
        const auto files = folderSnapshot(folder.path());
        {
            ConnectionSettings s = TestDb::settings();
            s.catalogueDir = folder.path();
            TFormMain w(s);
            w.show();
            w.MenuItem2_1->trigger();
            const TZaznamList &listed = w.SORTED ? w.LPOMZAZNAMY : w.LZAZNAMY;
            int row = 0;
            for (int k = 0; k < listed.size() && !row; ++k)
                if (listed[k].sarze == QLatin1String("L1"))
                    row = k + 1;
            QVERIFY(row > 0);
            selectRow(w, row);
            d().clear();
            bool opened = false;
            QTimer::singleShot(0, [&] {
                if (auto *e = qobject_cast<TFormNovyZaznam *>(QApplication::activeModalWidget())) {
                    opened = true;
                    e->close();
                }
            });
            QVERIFY(w.EditBtnMain->isEnabled());
            w.EditBtnMain->click();
            QVERIFY(!opened);
            QCOMPARE(d().messages, QStringList{QStringLiteral("Záznam nelze otevřít k úpravě: %1. Při uložení by se text "
                                                              "zkrátil, proto záznam zůstal beze změny.")
                                                   .arg(told)});
        }
        QCOMPARE(TestDb::tableSnapshot(), tables);
        QCOMPARE(folderSnapshot(folder.path()), files);
        if (!widened.isEmpty()) {
            admin.exec(QStringLiteral("DELETE FROM zaznamy"));
            admin.exec(QStringLiteral("ALTER TABLE zaznamy MODIFY %1 VARCHAR(%2) NOT NULL")
                           .arg(column, column == QLatin1String("osobniID") ? QStringLiteral("5") : QStringLiteral("10")));
        }
    }
};

QTEST_MAIN(TestHostileServer)
#include "test_hostileserver.moc"

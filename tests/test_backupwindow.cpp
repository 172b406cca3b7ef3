// "Zálohovat katalog...", "Obnovit ze zálohy...", "Exportovat seznam..." and
// the exchange sheet driven through the main window's menu, with scripted
// file choices.
#include "browser/formmain.h"
#include "backup/backup.h"
#include "connection/settings.h"
#include "records/clock.h"
#include "tests/uifixture.h"

#include <QAction>
#include <QHeaderView>
#include <QScopeGuard>
#include <QTableView>

class TestBackupWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<ScriptedDialogsScope> d;
    std::unique_ptr<CatalogueFolder> folder;

private slots:
    void initTestCase() { TestDb::prepare(); }
    void init()
    {
        TestDb::reset();
        d = std::make_unique<ScriptedDialogsScope>();
        folder = std::make_unique<CatalogueFolder>();
        TestDb::addExampleLookups();
        TZaznam a = TestDb::sampleRecord(1, QStringLiteral("a01"));
        a.poznamka = QStringLiteral("dárek, \"od Pavla\"");
        TestDb::addRecord(a);
        TestDb::addRecord(TestDb::sampleRecord(2, QStringLiteral("b02")));
        writeTestJpeg(folder->scanDir() + QStringLiteral("/mini_a.jpg"));
    }
    void cleanup()
    {
        folder.reset();
        d.reset();
    }

    // A backup, then a restore over the changed catalogue: the question
    // says what would be replaced, the current state is saved first (the
    // safety archive holds exactly that state), and the listing shows the
    // restored catalogue.
    void backupAndRestoreFromTheMenu()
    {
        TFormMain w(TestDb::settings());
        w.show();
        w.MenuItem2_1->trigger();
        const QString archive = folder->path() + QStringLiteral("/zaloha.tar");
        (*d)->files << archive;
        w.MenuItemZalohovat->trigger();
        QVERIFY(QFileInfo::exists(archive));
        QCOMPARE((*d)->messages.size(), 1);
        QVERIFY2((*d)->messages.last().contains(QStringLiteral("2 záznamů")), qPrintable((*d)->messages.last()));

        TestDb::direct().exec(QStringLiteral("DELETE FROM zaznamy WHERE osobniID='b02'"));
        writeTestJpeg(folder->scanDir() + QStringLiteral("/mini_b.jpg"), 40, 30, Qt::blue);
        w.Refresh();
        QCOMPARE(w.DBGridMain->model()->rowCount(), 1);

        // Declined: nothing changes.
        (*d)->files << archive;
        (*d)->answers << false;
        w.MenuItemObnovit->trigger();
        QCOMPARE((*d)->confirmations.size(), 1);
        QVERIFY2((*d)->confirmations.last().contains(QStringLiteral("obsahuje 1 záznamů a 2 souborů scanů")),
                 qPrintable((*d)->confirmations.last()));
        QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy")).toInt(), 1);

        // Accepted: the current state goes to "zalohy" first, then the archive's comes back.
        const QStringList tablesBefore = TestDb::tableSnapshot();
        const QMap<QString, QByteArray> filesBefore = folderSnapshot(folder->scanDir());
        (*d)->files << archive;
        (*d)->answers << true;
        w.MenuItemObnovit->trigger();
        const QString zalohy = folder->path() + QStringLiteral("/zalohy");
        const QStringList safety = QDir(zalohy).entryList(QDir::Files);
        QCOMPARE(safety.size(), 1);
        QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy")).toInt(), 2);
        QVERIFY(!QFileInfo::exists(folder->scanDir() + QStringLiteral("/mini_b.jpg")));
        QCOMPARE(w.DBGridMain->model()->rowCount(), 2);
        QVERIFY2((*d)->messages.last().startsWith(QStringLiteral("Katalog je obnovený")), qPrintable((*d)->messages.last()));

        // The safety archive gives back the catalogue as it was just before the restore.
        Backup::restore(TestDb::direct(), folder->path(), zalohy + QLatin1Char('/') + safety.first());
        QCOMPARE(TestDb::tableSnapshot(), tablesBefore);
        QCOMPARE(folderSnapshot(folder->scanDir()), filesBefore);
    }

    // Two restores in the same second: the backup of the current state
    // before the second gets a name of its own, and the one before the
    // first (the state the collector may want back) stays as it was.
    void twoRestoresInOneSecondKeepBothStates()
    {
        Clock::setSource([] { return QDateTime(QDate(2024, 6, 15), QTime(10, 30, 5)); });
        const auto clockBack = qScopeGuard([] { Clock::setSource({}); });
        TFormMain w(TestDb::settings());
        w.show();
        const QString archive = folder->path() + QStringLiteral("/zaloha.tar");
        (*d)->files << archive;
        w.MenuItemZalohovat->trigger();
        TestDb::direct().exec(QStringLiteral("DELETE FROM zaznamy WHERE osobniID='b02'"));
        for (int i = 0; i < 2; ++i) {
            (*d)->files << archive;
            (*d)->answers << true;
            w.MenuItemObnovit->trigger();
            QVERIFY2((*d)->messages.last().startsWith(QStringLiteral("Katalog je obnovený")), qPrintable((*d)->messages.last()));
        }
        const QDir safety(folder->path() + QStringLiteral("/zalohy"));
        QCOMPARE(safety.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
        const QString first = safety.filePath(QStringLiteral("pred-obnovou-2024-06-15-103005.tar"));
        const QString second = safety.filePath(QStringLiteral("pred-obnovou-2024-06-15-103005-2.tar"));
        QCOMPARE(Backup::verify(first).rows.value(QStringLiteral("zaznamy")), 1);
        QCOMPARE(Backup::verify(second).rows.value(QStringLiteral("zaznamy")), 2);
    }

    // The export writes what the grid shows: the visible columns in the
    // collector's order, the texts as displayed, quoted where needed.
    void exportWritesWhatTheGridShows()
    {
        TFormMain w(TestDb::settings());
        w.show();
        (*d)->files << folder->path() + QStringLiteral("/nic.csv");
        w.MenuItemExportovat->trigger();   // nothing listed yet
        QVERIFY(!QFileInfo::exists(folder->path() + QStringLiteral("/nic.csv")));

        w.MenuItem2_1->trigger();
        QHeaderView *h = w.DBGridMain->horizontalHeader();
        for (int c = 0; c < Listing::ColumnCount; ++c)
            w.DBGridMain->setColumnHidden(c, !(c == 0 || c == 2 || c == 9));   // brand, variant, note
        h->moveSection(h->visualIndex(9), 0);
        const QString csv = folder->path() + QStringLiteral("/sbirka.csv");
        (*d)->files.clear();
        (*d)->files << csv;
        w.MenuItemExportovat->trigger();
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray expected = QByteArrayLiteral("\xEF\xBB\xBF")
                                    + QStringLiteral("Poznámka,Značka,Varianta\r\n"
                                                     "\"dárek, \"\"od Pavla\"\"\",Monster,Ultra\r\n"
                                                     ",Zenit,Mango\r\n")
                                          .toUtf8();
        QCOMPARE(f.readAll(), expected);
    }

    // The exchange sheet from the "Soubor" menu, whatever the window shows:
    // the collector's name is asked (and kept in the settings file), the
    // sheet is written as PDF or HTML by the file's suffix, and printing goes
    // to the printer the print dialog chose.
    void exchangeSheetFromTheMenu()
    {
        TestDb::addRecord(TestDb::sampleRecord(1, QStringLiteral("a01")));   // a second piece of the first can
        ConnectionSettings settings = TestDb::settings();
        settings.settingsFile = folder->path() + QStringLiteral("/nastaveni.ini");
        TFormMain w(settings);
        w.show();
        auto startsAsPdf = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
        };

        // The name's question cancelled: nothing is asked further, nothing written.
        (*d)->files << folder->path() + QStringLiteral("/nic.pdf");
        w.MenuItemVymenitelne->trigger();
        QCOMPARE((*d)->asked.size(), 1);
        QVERIFY(!QFileInfo::exists(folder->path() + QStringLiteral("/nic.pdf")));
        (*d)->files.clear();

        (*d)->texts << QStringLiteral(" Jan Novák ");
        (*d)->files << folder->path() + QStringLiteral("/vymena");   // no suffix: a PDF
        w.MenuItemVymenitelne->trigger();
        QVERIFY(startsAsPdf(folder->path() + QStringLiteral("/vymena.pdf")));
        QCOMPARE(collectorName(settings.settingsFile), std::optional<QString>(QStringLiteral("Jan Novák")));
        QCOMPARE((*d)->messages.last(), QStringLiteral("Seznam vyměnitelných (1 druh, 1 kus na výměnu) je uložen v %1.")
                                            .arg(folder->path() + QStringLiteral("/vymena.pdf")));

        (*d)->texts << QStringLiteral("Jan Novák");
        (*d)->files << folder->path() + QStringLiteral("/vymena.html");
        w.MenuItemVymenitelne->trigger();
        QFile html(folder->path() + QStringLiteral("/vymena.html"));
        QVERIFY(html.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(html.readAll());
        QVERIFY(page.contains(QStringLiteral("Sběratel: Jan Novák")));
        QVERIFY(page.contains(QStringLiteral("<td>a01</td><td class=\"spares\">1 ks</td>")));

        (*d)->texts << QStringLiteral("Jan Novák");
        (*d)->printFiles << folder->path() + QStringLiteral("/tisk.pdf");
        w.MenuItemTisknoutVymenitelne->trigger();
        QVERIFY(startsAsPdf(folder->path() + QStringLiteral("/tisk.pdf")));
        QCOMPARE((*d)->messages.last(), QStringLiteral("Seznam vyměnitelných (1 druh, 1 kus na výměnu) je odeslán na tiskárnu."));
        QCOMPARE((*d)->asked.size(), 4);
    }
};

QTEST_MAIN(TestBackupWindow)
#include "test_backupwindow.moc"

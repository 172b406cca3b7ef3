// "Importovat složku scanů..." driven through the main window's menu: the
// review lists every file with its state and what its name says, a row left
// out is not imported, the missing lookup values are listed once and added
// when ticked, the summary is shown and saved, the listing is reloaded.
#include "browser/formmain.h"
#include "importer/formimport.h"
#include "tests/uifixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QScopeGuard>
#include <QTimer>

namespace {
const QString kMonster =
    QStringLiteral("Monster_Ultra-500-CZ-a01-Ball_500_CZ_Ball_digital_NG01_L123__14.03.2018__1_0_1_silver_1_1_2____B2_17");
QString rockstar(const QString &id)
{
    return QStringLiteral("Rockstar_Kiwi-250-PL-%1-P1_250_PL_P1_folie___dárek___0_1_0__0_0_1_R1_3_12__").arg(id);
}
}

class TestImportWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<ScriptedDialogsScope> d;
    std::unique_ptr<CatalogueFolder> folder;
    QTemporaryDir source;

private slots:
    void initTestCase() { TestDb::prepare(); }
    void init()
    {
        TestDb::reset();
        d = std::make_unique<ScriptedDialogsScope>();
        folder = std::make_unique<CatalogueFolder>();
        TestDb::addExampleLookups();
    }
    void cleanup()
    {
        folder.reset();
        d.reset();
    }

    void reviewAndImportFromTheMenu()
    {
        const QDir src(source.path());
        writeTestJpeg(src.filePath(kMonster + QStringLiteral(".jpg")), 60, 40, Qt::green);
        for (const char *id : {"r1", "r2", "r3"})
            writeTestJpeg(src.filePath(rockstar(QLatin1String(id)) + QStringLiteral(".jpg")), 60, 40, Qt::yellow);
        writeTestJpeg(src.filePath(QStringLiteral("Red_Bull_Ultra-500-CZ-a01-Ball_500_CZ_Ball_digital.jpg")));
        QFile bad(src.filePath(QStringLiteral("prazdny.jpg")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.close();

        TFormMain w(TestDb::settings());
        w.show();
        w.MenuItem2_1->trigger();
        QCOMPARE(w.DBGridMain->model()->rowCount(), 0);

        const QString summaryPath = folder->path() + QStringLiteral("/souhrn.txt");
        (*d)->folders << source.path();
        (*d)->files << summaryPath;
        bool reviewed = false;
        // The review is modal: it is driven once it is shown.
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *f = qobject_cast<TFormImport *>(QApplication::activeModalWidget());
            if (!f || reviewed)
                return;
            reviewed = true;
            auto close = qScopeGuard([f] { f->ZavritBtn->click(); });
            QCOMPARE(f->GridSoubory->rowCount(), 6);
            QStringList states;
            for (int r = 0; r < 6; ++r)
                states << f->GridSoubory->item(r, 0)->text() + QLatin1Char('=') + f->GridSoubory->item(r, 1)->text();
            QVERIFY2(states.contains(kMonster + QStringLiteral(".jpg=připraven")), qPrintable(states.join('\n')));
            QVERIFY2(states.contains(QStringLiteral("prazdny.jpg=obrázek nelze přečíst")), qPrintable(states.join('\n')));
            // Brand and variant missing, listed once for the three files.
            QCOMPARE(f->ChybejiciHodnoty->count(), 2);
            QCOMPARE(f->ChybejiciHodnoty->item(0)->text(), QStringLiteral("Značka „Rockstar“"));
            // A bad row cannot be chosen; one Rockstar row is left out.
            int rockstarRow = -1;
            for (int r = 0; r < 6; ++r) {
                const QString name = f->GridSoubory->item(r, 0)->text();
                if (name == QLatin1String("prazdny.jpg"))
                    QVERIFY(!(f->GridSoubory->item(r, 0)->flags() & Qt::ItemIsUserCheckable));
                if (name.contains(QLatin1String("-r3-")))
                    rockstarRow = r;
            }
            f->GridSoubory->item(rockstarRow, 0)->setCheckState(Qt::Unchecked);
            QCOMPARE(f->ImportBtn->text(), QStringLiteral("Importovat (3)"));
            f->PridatHodnotyCheck->setChecked(true);
            f->grab().save(QStringLiteral("/tmp/vz-import-review.png"));
            f->ImportBtn->click();
            QVERIFY(f->SouhrnText->isVisible());
            QVERIFY2(f->SouhrnText->toPlainText().startsWith(QStringLiteral("Importováno: 3, přeskočeno: 1, selhalo: 2.")),
                     qPrintable(f->SouhrnText->toPlainText()));
            f->grab().save(QStringLiteral("/tmp/vz-import-summary.png"));
            f->UlozitSouhrnBtn->click();
        });
        poll.start();
        w.MenuItemImportovat->trigger();
        poll.stop();
        QVERIFY(reviewed);
        // The listing shows the three new records.
        QCOMPARE(w.DBGridMain->model()->rowCount(), 3);
        QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM znacky WHERE znacka='Rockstar'")).toInt(), 1);
        QFile saved(summaryPath);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(saved.readAll());
        QVERIFY2(text.contains(QStringLiteral("prazdny.jpg: ")) && text.contains(QStringLiteral("vynechán")), qPrintable(text));

        // A folder that is not there: a message, no window.
        (*d)->folders << source.filePath(QStringLiteral("nic"));
        w.MenuItemImportovat->trigger();
        QVERIFY2((*d)->messages.last().contains(QStringLiteral("neexistuje")), qPrintable((*d)->messages.last()));
    }
};

QTEST_MAIN(TestImportWindow)
#include "test_importwindow.moc"

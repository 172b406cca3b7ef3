// The program on the desktop: Qt's own texts in Czech, the keys of the menu
// items and of "Uložit", and the editor's tab order.
#include "browser/formmain.h"
#include "editor/formnovyzaznam.h"
#include "tests/uifixture.h"
#include "widgets/czech.h"
#include "widgets/symbolstyle.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestDb::prepare();
        QVERIFY(installCzechTranslations(*qApp));
    }
    void init()
    {
        TestDb::reset();
        Database::main().open(TestDb::settings());
    }
    void cleanup() { Database::main().close(); }

    // The program's real question box (not the scripted one) answers in Czech.
    void questionBoxSpeaksCzech()
    {
        QStringList captions;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            for (QAbstractButton *b : box->buttons())
                captions << b->text().remove(QLatin1Char('&'));
            box->button(QMessageBox::No)->click();
        });
        QtDialogs real;
        QVERIFY(!real.confirm(nullptr, QStringLiteral("ODSTRANIT!"), QStringLiteral("Opravdu smazat záznam?")));
        captions.sort();
        QCOMPARE(captions, QStringList({QStringLiteral("Ano"), QStringLiteral("Ne")}));
    }

    // The calendar the collector drops down from a date picker (by pressing
    // its arrow) names months and days in Czech, in the editor and in the
    // main window's time view.
    void calendarsNameMonthsInCzech()
    {
        ScriptedDialogsScope d;
        TFormNovyZaznam e;
        TFormMain w(TestDb::settings());
        for (QDateEdit *picker : {e.findChild<QDateEdit *>(QStringLiteral("DateTimePickerDatvyr")),
                                  w.findChild<QDateEdit *>(QStringLiteral("DateTimePickerDatvznOd"))}) {
            QVERIFY(picker);
            picker->window()->show();
            picker->setVisible(true);
            QVERIFY(QTest::qWaitForWindowExposed(picker->window()));
            QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(picker->width() - 6, picker->height() / 2));
            QCalendarWidget *calendar = picker->calendarWidget();
            QVERIFY(calendar);
            QTRY_VERIFY(calendar->isVisible());
            QCOMPARE(calendar->locale().language(), QLocale::Czech);
            calendar->window()->hide();
        }
    }

    // The keys shown in the menus do what the items do.
    void menuKeysRunTheirItems()
    {
        ScriptedDialogsScope d;
        TestDb::addExampleLookups();
        TestDb::addRecord(TestDb::sampleRecord());
        TFormMain w(TestDb::settings());
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(!w.DBGridMain->isVisible());
        QCOMPARE(w.MenuItem2_1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_1));
        QTest::keyClick(&w, Qt::Key_1, Qt::ControlModifier);
        QVERIFY(w.DBGridMain->isVisible());
        QCOMPARE(w.DBGridMain->model()->rowCount(), 1);
        QCOMPARE(w.MenuItem4_1->shortcut(), QKeySequence(QKeySequence::HelpContents));
    }

    // Ctrl+S in the editor is "Uložit": an empty record is refused with the
    // save's own message (not "Načti scan...", whose cancelled choice says
    // that no file was chosen).
    void saveKeyInEditor()
    {
        ScriptedDialogsScope d;
        TFormNovyZaznam e;
        e.show();
        e.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&e));
        QTest::keySequence(&e, QKeySequence::Save);
        // A button's key clicks it as a mouse would, after a short press.
        QTRY_COMPARE(d->messages.size(), 1);
        QCOMPARE(d->messages, QStringList{QStringLiteral("Nezadal jsi některý z povinných údajů, úpravy NEBUDOU uloženy!")});
    }

    // The five symbols are drawn by the program, not by whatever font the
    // desktop has: each is a clear dark shape of its own, and the buttons
    // keep their texts.
    void symbolsAreDrawnByTheProgram()
    {
        QApplication::setStyle(new SymbolStyle);
        QList<QImage> drawn;
        for (const QString caption :
             {QStringLiteral("✎"), QStringLiteral("🗑"), QStringLiteral("➕"), QStringLiteral("✔"), QStringLiteral("✖")}) {
            QPushButton b(caption);
            b.resize(24, 24);
            const QImage image = b.grab().toImage();
            int dark = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    dark += qGray(image.pixel(x, y)) < 110;
            QVERIFY2(dark >= 12, qPrintable(caption));
            QCOMPARE(b.text(), caption);
            for (const QImage &other : drawn)
                QVERIFY(other != image);
            drawn << image;
        }
        ScriptedDialogsScope d;
        TestDb::addExampleLookups();
        TFormNovyZaznam e;
        e.show();
        e.MenuItem1_2->trigger();
        for (int row = FirstLookupRow; row < RowKody; ++row) {
            e.combo(row)->setCurrentIndex(0);
            e.DBLookupComboBoxChange(row);
        }
        e.addButton(RowVarianty)->click();
        const QString dir = qEnvironmentVariable("VZ_SCREENSHOTS");
        if (!dir.isEmpty())
            QVERIFY(e.grab().save(dir + "/editor-symbols.png"));
    }

    // Tab visits the editor's controls as they are laid out: the left column
    // from top to bottom, then the right one.
    void editorTabOrderFollowsLayout()
    {
        ScriptedDialogsScope d;
        TestDb::addExampleLookups();
        TFormNovyZaznam e;
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        QWidget *first = e.DBLookupComboBox1;
        QList<QWidget *> visited;
        QWidget *w = first;
        do {
            if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus) && e.isAncestorOf(w))
                visited << w;
            w = w->nextInFocusChain();
        } while (w && w != first && visited.size() < 200);
        QVERIFY(visited.size() > 10);
        QWidget *page = e.DBLookupComboBox1->parentWidget();
        const int middle = e.DBLookupComboBox1->mapTo(page, QPoint(0, 0)).x() + 250;
        auto key = [&](QWidget *v) {
            const QPoint at = v->mapTo(page, QPoint(0, 0));
            return std::make_pair(at.x() >= middle ? 1 : 0, at.y());
        };
        for (int i = 1; i < visited.size(); ++i)
            QVERIFY2(key(visited[i - 1]) <= key(visited[i]),
                     qPrintable(visited[i - 1]->objectName() + QStringLiteral(" before ") + visited[i]->objectName()));
        QVERIFY(visited.indexOf(e.PostBtn) == visited.size() - 1);
    }
};

QTEST_MAIN(TestDesktop)
#include "test_desktop.moc"

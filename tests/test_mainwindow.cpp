// The main window driven offscreen against the test server: start-up state,
// the three collection views, the filter panel, the column menu, failures.

#include "browser/formmain.h"
#include "listing/listing.h"
#include "tests/uifixture.h"

#include <QAction>
#include <QRegularExpression>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>

// Drives a real TFormMain through its menu actions, filter lists, search box and column menu, and
// compares the outcome with records the tests stored themselves. A test usually fills the tables
// over TestDb's direct connection, opens the window with open(), triggers an action, then reads
// the window's fields and widgets. The listing in force is LPOMZAZNAMY when SORTED is set and
// LZAZNAMY otherwise, and verifyRowMapping ties that array to the grid and to the stored rows.
// init() and cleanup() give every test a reset database, a fresh dialog script and no window. The
// expected counts follow from the way mixedCatalogue() numbers its records.
Q_DECLARE_METATYPE(Listing::View)

using namespace Listing;

namespace {
// Compared as a whole string with the messages the window reports, so a change of the wording
// there has to be made here too.
const QString dbMessage = QStringLiteral("Nepodařilo se spojit s databází");

using TestDb::Lookups;
using TestDb::storeLookups;

// The ids deliberately do not follow the order of the texts: "250" has id 2 and "500" id 1, "Big
// Shock!" is 2 and "Monster" 1. A condition built from a list position instead of an id would
// therefore give other records. No table uses id 0, the value a missing lookup reads as.
Lookups standardLookups()
{
    Lookups l;
    l.znacky = {{3, QStringLiteral("Red Bull")}, {1, QStringLiteral("Monster")}, {2, QStringLiteral("Big Shock!")}};
    l.velikosti = {{1, QStringLiteral("500")}, {2, QStringLiteral("250")}};
    l.varianty = {{1, QStringLiteral("Original")}, {2, QStringLiteral("Mango")}};
    l.jazyky = {{1, QStringLiteral("CZ")}, {2, QStringLiteral("EN")}};
    l.potisky = {{1, QStringLiteral("plech")}};
    l.vyroba = {{1, QStringLiteral("Ball Praha")}};
    l.kody = {{1, QStringLiteral("SKU-1")}};
    return l;
}

// 3 brands x 2 sizes x 2 languages, alternating advertising flag.
Lookups mixedCatalogue()
{
    const Lookups l = standardLookups();
    // The lookup rows go in before the records that refer to them by id.
    storeLookups(l);
    // Numbers the records 0 to 11 in loop order: brand 1 has 0-3, brand 2 has 4-7, brand 3 has
    // 8-11. Size 2 falls on 2, 3, 6, 7, 10 and 11, language 2 on the odd numbers. The counts
    // expected in the tests rest on this, so a change of the loops changes them.
    int n = 0;
    for (int brand : {1, 2, 3})
        for (int size : {1, 2})
            for (int lang : {1, 2}) {
                // Padded to two digits, giving m00 to m11. Each record gets its own text, which is
                // why the exchange view finds no pair in this catalogue.
                TZaznam z = TestDb::sampleRecord(1, QStringLiteral("m%1").arg(n, 2, 10, QLatin1Char('0')));
                z.znacka = brand;
                z.velikost = size;
                z.jazyk = lang;
                z.varianta = 1 + n % 2;
                // The language alternates in the innermost loop, so the odd records have language
                // 2, variant 2 and the advertising flag together: six of the twelve.
                z.reklama = n % 2;
                // Records 0, 3, 6 and 9 are stored without a code. They come back from a listing
                // with labelKod 0, not -1.
                z.labelKod = n % 3 == 0 ? -1 : 1;
                z.sarze = QStringLiteral("L%1").arg(n);
                // Runs through 0, 1 and 2, the three values verifyRowMapping has a text for.
                z.lokace = n % 3;
                TestDb::addRecord(z);
                ++n;
            }
    return l;
}

// Many records that agree on every ordered column: only their ids differ.
Lookups tiedCatalogue()
{
    const Lookups l = standardLookups();
    storeLookups(l);
    for (int i = 0; i < 6; ++i)
        TestDb::addRecord(TestDb::sampleRecord(1, QStringLiteral("t")));
    // Four more records of a second sort, ten in all, so that there are two blocks of ties rather
    // than a single one.
    for (int i = 0; i < 4; ++i) {
        TZaznam z = TestDb::sampleRecord(2, QStringLiteral("t"));
        TestDb::addRecord(z);
    }
    return l;
}

// The record as stored, read by id.
TZaznam storedRecord(qint64 id)
{
    // Built from the same column list and source the listing code provides, so that readRecord
    // finds the columns it expects. It runs on the direct connection and therefore does not raise
    // the statement count of the window's own connection.
    QSqlQuery q =
        TestDb::direct().exec(recordColumns() + QLatin1Char(' ') + source() + QStringLiteral(" WHERE zaznamy.id=?"), {id});
    // An id without a row gives a default record instead of a failure here; the comparison in the
    // caller decides.
    if (!q.next())
        return TZaznam();
    return readRecord(q);
}

}   // namespace

// The helpers that look inside the windows (widgets/testaccess.h).
struct WindowProbe {
    // Asks the model, not the view, so the number is right even while the grid or its columns are
    // hidden.
    static int visibleRows(const TFormMain &w) { return w.DBGridMain->model()->rowCount(); }

    // Grid row k shows element k-1 of the array SORTED names, in every column.
    static void verifyRowMapping(const TFormMain &w, const Lookups &l)
    {
        const TZaznamList &list = w.SORTED ? w.LPOMZAZNAMY : w.LZAZNAMY;
        // Checked before the loop, so that row k exists in the grid for each element visited. A
        // failing QCOMPARE returns from this helper only: the test is marked as failed but its
        // remaining lines still run.
        QCOMPARE(visibleRows(w), list.size());
        const bool labelled = w.gridModel()->labelled();
        for (int k = 1; k <= list.size(); ++k) {
            const TZaznam &z = list[k - 1];
            // Rows count from 1 while the texts count from 0, so texts.value(0) belongs to
            // MenuItem2_4_1.
            const QStringList texts = w.gridRowTexts(k);
            QCOMPARE(texts.value(0), l.znacky.value(z.znacka));
            QCOMPARE(texts.value(1), l.velikosti.value(z.velikost));
            QCOMPARE(texts.value(2), l.varianty.value(z.varianta));
            QCOMPARE(texts.value(3), l.jazyky.value(z.jazyk));
            QCOMPARE(texts.value(5), l.potisky.value(z.potisk));
            QCOMPARE(texts.value(6), l.vyroba.value(z.vyroba));
            // A record without a code has labelKod 0 here, which is no key of the table, so the
            // expected text is empty.
            QCOMPARE(texts.value(7), l.kody.value(z.labelKod));
            QCOMPARE(texts.value(8), z.sarze);
            QCOMPARE(texts.value(13), z.osobniID);
            // An unset date must show as an empty cell. A set one shows its date part only, in the
            // short format of the default locale.
            const QString datvzn =
                NullDate::isSet(z.datvzn) ? QLocale().toString(z.datvzn.date(), QLocale::ShortFormat) : QString();
            QCOMPARE(texts.value(18), datvzn);
            // These three columns hold words only in a labelled listing. After "Reklamní" is
            // unticked they hold the stored numbers, which advertisingFilter() checks itself.
            if (labelled) {
                QCOMPARE(texts.value(4), z.energy == 1 ? QStringLiteral("ANO") : QStringLiteral("NE"));
                QCOMPARE(texts.value(12), z.reklama == 1 ? QStringLiteral("ANO") : QStringLiteral("NE"));
                // Indexed directly by the record's lokace, so records used with this check must
                // keep it within 0 to 2.
                const QString lokace[] = {QString(), QStringLiteral("regál"), QStringLiteral("krabice")};
                QCOMPARE(texts.value(19), lokace[z.lokace]);
            }
            // The array holds the stored record (ids of missing lookups read as 0).
            TZaznam stored = storedRecord(z.id);
            QCOMPARE(z, stored);
            // What the grid shows through the model is the same text.
            QCOMPARE(w.DBGridMain->model()->index(k - 1, 8).data().toString(), z.sarze);
        }
    }
};

namespace {
// Pointers to the static members, so that the tests can call them without naming the struct.
const auto visibleRows = &WindowProbe::visibleRows;
const auto verifyRowMapping = &WindowProbe::verifyRowMapping;

// Keeps the order of the list, so comparing two results checks the sequence of the records as well
// as their number.
QList<qint64> idsOf(const TZaznamList &list)
{
    QList<qint64> ids;
    for (const TZaznam &z : list)
        ids << z.id;
    return ids;
}

// Finds the action by its object name and runs it as a click on the menu item would. If the name
// is unknown, QVERIFY2 leaves the function before the null pointer is used and prints the name.
void trigger(TFormMain &w, const char *name)
{
    QAction *a = w.findChild<QAction *>(QString::fromLatin1(name));
    QVERIFY2(a, name);
    a->trigger();
}
}

// Qt Test runs the private slots as tests. initTestCase() runs once, init() and cleanup() around
// each test and around each row of a test that has a _data slot, so no row sees the records or the
// window of the row before.
class TestMainWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<TFormMain> w;
    // Reached as (*dialogs)->messages: the star opens the unique_ptr, the arrow is the scope's own
    // operator. An empty message list after an action means that nothing was reported.
    std::unique_ptr<ScriptedDialogsScope> dialogs;

    // Creates and shows the window. The reference stays valid until cleanup() or another call
    // replaces the window. Since the window is on screen, isVisible() on a child tells whether
    // that child itself is shown, not just whether its parents are.
    TFormMain &open()
    {
        w = std::make_unique<TFormMain>(TestDb::settings());
        w->show();
        return *w;
    }

private slots:
    void initTestCase() { TestDb::prepare(); }
    void init()
    {
        // The tables are reset and the dialogs are scripted before a test can create its window,
        // so nothing is reported to a real dialog.
        TestDb::reset();
        dialogs = std::make_unique<ScriptedDialogsScope>();
    }
    void cleanup()
    {
        // The window goes first, while the scripted dialogs are still in place. Left to the
        // members' destructors the order would be the reverse, because dialogs is declared after
        // w.
        w.reset();
        dialogs.reset();
    }

    void startState()
    {
        TFormMain &f = open();
        QCOMPARE(f.windowTitle(), QStringLiteral("Sbírka energetických nápojů"));
        // Looked up by object name, so this list also fixes the names; a renamed widget fails at
        // the first QVERIFY2 with its name in the output.
        for (const char *name :
             {"DBGridMain", "EditBtnMain", "DeleteBtnMain", "Image1", "StaticTextStatistika", "DBLookupComboBox1",
              "DBLookupComboBox2", "LabelFilter1", "CheckBox1", "StornoBtn1", "DateTimePickerDatvznOd", "DatumDoLabel",
              "LabelPocet1", "StaticTextPocet1", "LabelPocet8", "StaticTextPocet11", "LabelPocet9", "StaticTextPocet10"}) {
            QWidget *c = f.findChild<QWidget *>(QString::fromLatin1(name));
            QVERIFY2(c, name);
            QVERIFY2(!c->isVisible(), name);
        }
        QVERIFY(f.StaticTextWelcome->isVisible());
        QVERIFY(f.StaticTextWelcome->text().startsWith(
            QStringLiteral("Vítejte v aplikaci pro katalogizaci sbírky energetických nápojů.\n\nVerze 1.00\n")));
        QVERIFY(!f.MenuItem1_2->isEnabled());
        QVERIFY(!f.MenuItem1_3->isEnabled());
        QVERIFY(!f.MenuItem3_1->isVisible());
        QVERIFY(!f.MenuItem3_2->isVisible());
        QVERIFY(f.MenuItem3_3->isVisible());
        QCOMPARE(f.DateTimePickerDatvznOd->date(), QDate::currentDate());
        QCOMPARE(f.DateTimePickerDatvznDo->date(), QDate::currentDate());
        QVERIFY(!f.SORTED);
        QVERIFY(!f.TRADE);
        QCOMPARE(f.OLDSQL, recordQuery());
        // Before a view is chosen both remembered statements already hold the plain listing, so
        // neither is ever empty for code that runs them again.
        QCOMPARE(f.OLDSQLSHOW, recordQuery());
        QCOMPARE(f.filterConditions(), FilterConditions());
        // "1" is the neutral condition: it is true for every row, so it can stand in the WHERE
        // clause beside the others. The matching value is empty, because text and value are joined
        // to form the condition.
        QCOMPARE(f.ZNACKATEXT, QStringLiteral("1"));
        QVERIFY(f.ZNACKAHODNOTA.isEmpty());

        // The columns shown at start, counted from 1 as in the menu item names. Item k governs
        // header section k-1, so 18 stands for section 17.
        const QSet<int> marked = {1, 2, 3, 4, 5, 6, 7, 14, 15, 18};
        QHeaderView *h = f.DBGridMain->horizontalHeader();
        for (int k = 1; k <= ColumnCount; ++k) {
            QAction *item = f.findChild<QAction *>(QStringLiteral("MenuItem2_4_%1").arg(k));
            QVERIFY(item);
            QCOMPARE(item->isChecked(), marked.contains(k));
            QCOMPARE(h->isSectionHidden(k - 1), !marked.contains(k));
            // Only shown columns are compared, because QHeaderView reports size 0 for a hidden
            // section.
            if (marked.contains(k))
                QCOMPARE(h->sectionSize(k - 1), gridColumns()[k - 1].width);
            QCOMPARE(f.DBGridMain->model()->headerData(k - 1, Qt::Horizontal).toString(),
                     QString::fromUtf8(gridColumns()[k - 1].title));
        }
        QCOMPARE(f.MenuItem2_4_items[10]->text(), QStringLiteral("Datum výroby"));
        QCOMPARE(f.MenuItem2_4_items[17]->text(), QStringLiteral("Prázdná?"));
        QCOMPARE(f.DBGridMain->model()->headerData(17, Qt::Horizontal).toString(), QStringLiteral("Prazdná?"));
        // The lists take typing, with completion, from the first view that fills them.
        f.MenuItem2_2Click();
        f.MenuItem3_1Click();
        for (QComboBox *c : {f.DBLookupComboBox1, f.DBLookupComboBox2, f.DBLookupComboBox3, f.DBLookupComboBox4}) {
            QVERIFY(c->isEditable());
            QVERIFY(c->completer());
            QCOMPARE(c->completer()->completionMode(), QCompleter::PopupCompletion);
            QCOMPARE(c->completer()->caseSensitivity(), Qt::CaseInsensitive);
            // A typed text that matches no entry must not become a new entry, since the entries
            // stand for rows of the lookup tables.
            QCOMPARE(c->insertPolicy(), QComboBox::NoInsert);
        }
        // The list is filled but nothing is chosen. A preselected first entry would look like a
        // condition that is not in force.
        QCOMPARE(f.DBLookupComboBox2->currentIndex(), -1);
        QVERIFY(f.DBLookupComboBox2->currentText().isEmpty());
    }

    void panelModes()
    {
        // Calls the show and hide methods directly, without a view, so that what is visible
        // depends on them alone.
        TFormMain &f = open();
        f.ShowStats();
        // The pair numbered 1 is missing on purpose: it holds the record count of the sorted
        // views, and ShowStats() leaves it hidden.
        for (int k : {11, 2, 3, 4, 5, 6, 7, 8}) {
            QVERIFY(f.labelPocet(k)->isVisible());
            QVERIFY(f.staticTextPocet(k)->isVisible());
        }
        QVERIFY(!f.LabelPocet1->isVisible());
        QVERIFY(!f.StaticTextStatistika->isVisible());
        // Shown by hand, as ShowStats() does not show them. Otherwise the checks after HideStats()
        // would pass without it having hidden either.
        f.LabelPocet1->show();
        f.DBLookupComboBox1->show();
        f.HideStats();
        for (int k = 1; k <= 8; ++k)
            QVERIFY(!f.labelPocet(k)->isVisible() && !f.staticTextPocet(k)->isVisible());
        QVERIFY(!f.LabelPocet11->isVisible());
        QVERIFY(!f.DBLookupComboBox1->isVisible());

        f.ShowCasove();
        for (QWidget *c : std::initializer_list<QWidget *>{f.DateTimePickerDatvznOd, f.DateTimePickerDatvznDo, f.DatumOdLabel,
                                                           f.DatumDoLabel, f.LabelPocet9, f.LabelPocet10})
            QVERIFY(c->isVisible());
        QVERIFY(!f.StaticTextPocet9->isVisible());
        // Also shown by hand, because ShowCasove() leaves this text hidden while HideCasove() has
        // to hide it.
        f.StaticTextPocet9->show();
        // A date other than today, so that the reset to the current date in HideCasove() can be
        // seen.
        TFormMain::setPickerDate(f.DateTimePickerDatvznOd, QDate(2020, 1, 2));
        f.HideCasove();
        QVERIFY(!f.DateTimePickerDatvznOd->isVisible());
        QVERIFY(!f.StaticTextPocet9->isVisible());
        QCOMPARE(f.DateTimePickerDatvznOd->date(), QDate::currentDate());
        // Also when the pickers are already hidden.
        TFormMain::setPickerDate(f.DateTimePickerDatvznDo, QDate(2020, 1, 2));
        f.HideCasove();
        QCOMPARE(f.DateTimePickerDatvznDo->date(), QDate::currentDate());

        f.ShowSelectedUpravy();
        QVERIFY(f.Image1->isVisible());
        QVERIFY(f.MenuItem1_2->isEnabled() && f.MenuItem1_3->isEnabled());
        QVERIFY(f.EditBtnMain->isEnabled() && f.DeleteBtnMain->isEnabled());
        // The selection only enables the two buttons. Showing them is up to the views, as
        // viewStates() checks.
        QVERIFY(!f.EditBtnMain->isVisible());
        f.HideSelectedUpravy();
        QVERIFY(!f.Image1->isVisible());
        QVERIFY(!f.MenuItem1_2->isEnabled() && !f.MenuItem1_3->isEnabled());
        QVERIFY(!f.EditBtnMain->isEnabled() && !f.DeleteBtnMain->isEnabled());
    }

    // Anchored controls follow the right and bottom edges.
    void resizeKeepsAnchors()
    {
        TFormMain &f = open();
        // right() is the last pixel inside the rectangle, so the gap is one larger than the space
        // seen. It does not matter, as the same formula is used before and after the resize.
        const int gridRightGap = f.centralWidget()->width() - f.DBGridMain->geometry().right();
        // Measured from the list's left edge to the window's right edge: the gap stays equal only
        // if the list moves with that edge and does not stretch to the left.
        const int comboRightGap = f.centralWidget()->width() - f.DBLookupComboBox2->geometry().left();
        const int imageBottomGap = f.centralWidget()->height() - f.Image1->geometry().top();
        f.resize(1000, 500);
        // Lets pending resize and layout events run before the positions are read.
        QCoreApplication::processEvents();
        QCOMPARE(f.centralWidget()->width() - f.DBLookupComboBox2->geometry().left(), comboRightGap);
        QCOMPARE(f.centralWidget()->width() - f.DBGridMain->geometry().right(), gridRightGap);
        QCOMPARE(f.centralWidget()->height() - f.Image1->geometry().top(), imageBottomGap);
        QCOMPARE(f.DBLookupComboBox2->geometry().top(), 8);
        f.resize(1600, 500);
        QCoreApplication::processEvents();
        QCOMPARE(f.DBGridMain->width(), 1050);
        f.resize(100, 100);
        // Asks for at least 700 by 335 in both directions. expandedTo() takes the larger value of
        // each side, so a size of 100 by 335 would become 700 by 335 and differ from itself.
        QCOMPARE(f.size().expandedTo(QSize(700, 335)), f.size());
    }

    // What each view leaves on screen, entered from filter mode with the
    // brand filter and "Reklamní" on.
    void viewStates_data()
    {
        // The values of a row are streamed in the order of these columns, while QFETCH takes them
        // by name. A new column must be added at the same place in each row.
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("sorted");
        QTest::addColumn<bool>("trade");
        QTest::addColumn<bool>("countShown");
        QTest::addColumn<bool>("filtersShown");
        QTest::addColumn<int>("rows");
        QTest::addColumn<View>("view");
        QTest::newRow("Celá sbírka") << QStringLiteral("MenuItem2_1") << false << false << false << false << 12 << View::whole();
        // The expected view is the unfiltered one: once its conditions are cleared, the sorted
        // view runs the same statements as the whole collection.
        QTest::newRow("Třídit sbírku") << QStringLiteral("MenuItem2_2") << true << false << true << true << 12 << View::whole();
        // SORTED is set here as well, because the exchange view fills LPOMZAZNAMY. It lists 0
        // rows, as no two of the twelve records are of one kind.
        QTest::newRow("Vyměnitelné") << QStringLiteral("MenuItem2_3") << true << true << true << false << 0 << View::exchange();
    }
    void viewStates()
    {
        QFETCH(QString, item);
        QFETCH(bool, sorted);
        QFETCH(bool, trade);
        QFETCH(bool, countShown);
        QFETCH(bool, filtersShown);
        QFETCH(int, rows);
        QFETCH(View, view);
        const Lookups l = mixedCatalogue();
        TFormMain &f = open();
        // Filter mode is entered first and given two conditions, so that each view has something
        // to clear away.
        trigger(f, "MenuItem2_2");
        f.DBLookupComboBox2->setCurrentIndex(f.DBLookupComboBox2->findText(QStringLiteral("Monster")));
        f.CheckBox1->setChecked(true);
        // Monster has records 0 to 3, and the advertising flag is set on 1 and 3, hence 2.
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("2"));
        QVERIFY(f.StornoBtn1->isVisible());

        // The temporary byte array lives until the end of the whole expression, so the pointer is
        // valid throughout the call.
        trigger(f, item.toLatin1().constData());
        QVERIFY((*dialogs)->messages.isEmpty());
        QCOMPARE(f.SORTED, sorted);
        QCOMPARE(f.TRADE, trade);
        QVERIFY(f.DBGridMain->isVisible());
        QVERIFY(f.EditBtnMain->isVisible());
        QVERIFY(f.DeleteBtnMain->isVisible());
        // The buttons are shown but disabled: a new listing has a current row, yet nothing counts
        // as selected for editing.
        QVERIFY(!f.EditBtnMain->isEnabled());
        QVERIFY(!f.DeleteBtnMain->isEnabled());
        QVERIFY(!f.MenuItem1_2->isEnabled());
        QVERIFY(!f.Image1->isVisible());
        QVERIFY(!f.StaticTextWelcome->isVisible());
        QVERIFY(!f.StaticTextStatistika->isVisible());
        QVERIFY(!f.DateTimePickerDatvznOd->isVisible());
        QVERIFY(!f.LabelPocet9->isVisible());
        QVERIFY(!f.LabelPocet2->isVisible());
        QVERIFY(!f.DBLookupComboBox1->isVisible());
        QCOMPARE(f.LabelPocet1->isVisible(), countShown);
        QCOMPARE(f.StaticTextPocet1->isVisible(), countShown);
        // The count is compared only where it is shown. The whole collection leaves the label
        // hidden, and its text is not part of the check.
        if (countShown)
            QCOMPARE(f.StaticTextPocet1->text(), QString::number(rows));
        for (QWidget *c : std::initializer_list<QWidget *>{f.DBLookupComboBox2, f.DBLookupComboBox3, f.DBLookupComboBox4,
                                                           f.CheckBox1, f.LabelFilter1, f.LabelFilter2, f.LabelFilter3})
            QCOMPARE(c->isVisible(), filtersShown);
        // Leaving or re-entering filter mode clears the list conditions.
        QCOMPARE(f.ZNACKATEXT, QStringLiteral("1"));
        QVERIFY(f.ZNACKAHODNOTA.isEmpty());
        QVERIFY(!f.StornoBtn1->isVisible());
        QVERIFY(f.DBLookupComboBox2->currentText().isEmpty());
        QCOMPARE(f.OLDSQL, view.recordStatement());
        QCOMPARE(f.OLDSQLSHOW, view.displayStatement());
        QCOMPARE(visibleRows(f), rows);
        // Rows are numbered from 1, and a new listing starts on the first. The empty exchange
        // listing has no row to check.
        if (rows > 0)
            QCOMPARE(f.recordNumber(), 1);
        verifyRowMapping(f, l);
    }

    // Grid row k and element k-1 are the same record in every view, also
    // when rows tie on every ordered column.
    void rowMapping_data()
    {
        QTest::addColumn<bool>("ties");
        QTest::addColumn<QString>("item");
        // Gives six rows, such as "ties MenuItem2_2". The tied catalogue is the harder case: if
        // the grid and the array came from separate orderings, equal rows could stand in a
        // different sequence in each.
        for (bool ties : {false, true})
            for (const char *item : {"MenuItem2_1", "MenuItem2_2", "MenuItem2_3"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(ties ? "ties" : "mixed", item)))
                    << ties << QString::fromLatin1(item);
    }
    void rowMapping()
    {
        QFETCH(bool, ties);
        QFETCH(QString, item);
        const Lookups l = ties ? tiedCatalogue() : mixedCatalogue();
        if (!ties) {
            // Pairs of one kind so that the exchange view lists something.
            for (int i = 0; i < 3; ++i) {
                // The two records of a pair share everything but sarze and lokace. With three
                // pairs added to the twelve records the collection has 18.
                TZaznam z = TestDb::sampleRecord(2, QStringLiteral("d%1").arg(i));
                z.sarze = QStringLiteral("S%1").arg(i);
                TestDb::addRecord(z);
                z.sarze = QStringLiteral("T%1").arg(i);
                z.lokace = 2;
                TestDb::addRecord(z);
            }
        }
        TFormMain &f = open();
        trigger(f, item.toLatin1().constData());
        // An empty listing would satisfy the row check without testing anything, so rows are
        // demanded first.
        QVERIFY(visibleRows(f) > 0);
        verifyRowMapping(f, l);
        // A reference to the window's own array, picked by SORTED after the view has run. Before
        // that the flag would still describe the start state.
        const TZaznamList &list = f.SORTED ? f.LPOMZAZNAMY : f.LZAZNAMY;
        // The exchange view lists a selection, so its length says nothing about the number of
        // stored records.
        if (item != QLatin1String("MenuItem2_3")) {
            // Every record exactly once.
            QList<qint64> ids = idsOf(list);
            // Sorted so that equal ids stand side by side for adjacent_find(). The right count
            // together with no repeated id means that none is missing.
            std::sort(ids.begin(), ids.end());
            QCOMPARE(ids.size(), TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy")).toInt());
            QVERIFY(std::adjacent_find(ids.begin(), ids.end()) == ids.end());
        }
        // The selection follows the array SORTED names.
        f.setRecordNumber(list.size());
        // A window without a selection returns null, so this comes before the pointer is used.
        QVERIFY(f.selectedRecord());
        QCOMPARE(f.selectedRecord()->id, list.last().id);
        // Refresh keeps the mapping and starts on the first row again.
        f.Refresh();
        verifyRowMapping(f, l);
        QCOMPARE(f.recordNumber(), 1);
    }

    // Records whose brand row was deleted, or that have no code, are listed
    // with empty texts and lookup ids read as 0.
    void missingLookups()
    {
        const Lookups l = standardLookups();
        storeLookups(l);
        TZaznam z = TestDb::sampleRecord(1, QStringLiteral("x"));
        // -1 stores the record without a code. The same variable then serves for the second
        // record, which gets a code and brand 3.
        z.labelKod = -1;
        const qint64 noCode = TestDb::addRecord(z);
        z.znacka = 3;
        z.labelKod = 1;
        const qint64 deletedBrand = TestDb::addRecord(z);
        // Deleted on the direct connection after the record was stored, so the record keeps
        // pointing at a brand that no longer exists.
        TestDb::direct().exec(QStringLiteral("DELETE FROM znacky WHERE ID=3"));
        TFormMain &f = open();
        trigger(f, "MenuItem2_1");
        // Both records must still be listed. Reading the lookups in a way that demands a match
        // would drop them from the collection.
        QCOMPARE(f.LZAZNAMY.size(), 2);
        // The record without a brand text sorts first.
        QCOMPARE(f.LZAZNAMY[0].id, deletedBrand);
        // The casts are needed because QCOMPARE wants the same type on both sides.
        QCOMPARE(f.LZAZNAMY[0].znacka, int16_t(0));
        QCOMPARE(f.gridRowTexts(1).value(0), QString());
        QCOMPARE(f.gridRowTexts(1).value(7), QStringLiteral("SKU-1"));
        QCOMPARE(f.LZAZNAMY[1].id, noCode);
        QCOMPARE(f.LZAZNAMY[1].labelKod, int16_t(0));
        QCOMPARE(f.gridRowTexts(2).value(0), QStringLiteral("Monster"));
        QCOMPARE(f.gridRowTexts(2).value(7), QString());
        // slotText() counts from 0, gridRowTexts() from 1: index 1 and row 2 are the same record.
        QCOMPARE(f.gridModel()->slotText(1, TextZnacka), QStringLiteral("Monster"));
    }

    void exchange_data()
    {
        QTest::addColumn<bool>("duplicates");
        QTest::newRow("three of one kind") << true;
        QTest::newRow("no duplicates") << false;
    }
    void exchange()
    {
        QFETCH(bool, duplicates);
        storeLookups(standardLookups());
        // Four records with texts u0 to u3, each a kind of its own, so that alone they give an
        // empty exchange listing.
        for (int i = 0; i < 4; ++i)
            TestDb::addRecord(TestDb::sampleRecord(1 + i % 2, QStringLiteral("u%1").arg(i)));
        if (duplicates) {
            TZaznam z = TestDb::sampleRecord(2, QStringLiteral("dup"));
            z.sarze = QStringLiteral("A");
            TestDb::addRecord(z);
            z.sarze = QStringLiteral("B");
            // The second record has other dates and the third another place, yet all three must
            // count as one kind. These fields therefore must not take part in finding duplicates.
            z.datvyr = QDateTime(QDate(2021, 2, 3), QTime(0, 0));
            z.datvzn = QDateTime(QDate(2022, 2, 3), QTime(0, 0));
            TestDb::addRecord(z);
            z.sarze = QStringLiteral("C");
            z.lokace = 1;
            z.regal = QStringLiteral("R7");
            TestDb::addRecord(z);
        }
        TFormMain &f = open();
        trigger(f, "MenuItem2_3");
        QVERIFY((*dialogs)->messages.isEmpty());
        QVERIFY(f.TRADE);
        QVERIFY(f.SORTED);
        // Three records of one kind give one row, not one for each spare record.
        QCOMPARE(visibleRows(f), duplicates ? 1 : 0);
        QCOMPARE(f.LPOMZAZNAMY.size(), duplicates ? 1 : 0);
        QCOMPARE(f.StaticTextPocet1->text(), duplicates ? QStringLiteral("1") : QStringLiteral("0"));
        if (duplicates) {
            QCOMPARE(f.LPOMZAZNAMY[0].osobniID, QStringLiteral("dup"));
            // The row must be one stored record in full, not a mixture of fields from the three.
            // Which of them is listed is left open; the sarze is compared with the array for the
            // same reason.
            QCOMPARE(f.LPOMZAZNAMY[0], storedRecord(f.LPOMZAZNAMY[0].id));
            QCOMPARE(f.gridRowTexts(1).value(8), f.LPOMZAZNAMY[0].sarze);
        }
    }

    // The filter lists, their conditions and cancel buttons.
    void filterPanel()
    {
        mixedCatalogue();
        TFormMain &f = open();
        trigger(f, "MenuItem2_2");
        // Lists in the server's order of the table rows.
        QStringList serverOrder;
        // Read without an ORDER BY, as the lists are expected in that very order. Column 1 holds
        // the text, column 0 the id.
        TestDb::direct().forEachRow(QStringLiteral("select * from znacky"), {},
                                    [&](const QSqlQuery &q) { serverOrder << q.value(1).toString(); });
        QStringList items;
        for (int i = 0; i < f.DBLookupComboBox2->count(); ++i)
            items << f.DBLookupComboBox2->itemText(i);
        QCOMPARE(items, serverOrder);
        QCOMPARE(f.LZNACKY.size(), 3);
        QCOMPARE(f.LZNACKY[IndexDleInfo(QStringLiteral("Big Shock!"), f.LZNACKY)].id, int16_t(2));
        QCOMPARE(f.DBLookupComboBox2->currentIndex(), -1);
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("12"));

        // Builds the expected sequence on the direct connection, with the catalogue's own order
        // but with a condition written by the test. Comparing ids against it checks the selection
        // and the sorting at once.
        auto expectIds = [&](const QString &where, const QVariantList &binds) {
            QList<qint64> ids;
            TestDb::direct().forEachRow(QStringLiteral("SELECT zaznamy.id ") + source() + QStringLiteral(" WHERE ") + where
                                            + QLatin1Char(' ') + catalogueOrder(),
                                        binds, [&](const QSqlQuery &q) { ids << q.value(0).toLongLong(); });
            return ids;
        };

        // Changing the index from code runs the same handler as a choice by the user. The entry is
        // found by text, because its position depends on the server's row order.
        f.DBLookupComboBox2->setCurrentIndex(f.DBLookupComboBox2->findText(QStringLiteral("Big Shock!")));
        QCOMPARE(f.ZNACKATEXT, QStringLiteral("zaznamy.znacka="));
        // The value is the brand's id, not its position in the list.
        QCOMPARE(f.ZNACKAHODNOTA, QStringLiteral("2"));
        QCOMPARE(idsOf(f.LPOMZAZNAMY), expectIds(QStringLiteral("zaznamy.znacka=?"), {2}));
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("4"));
        QVERIFY(f.StornoBtn1->isVisible());
        QVERIFY(!f.StornoBtn2->isVisible());
        // The conditions stand in a fixed order: advertising, brand, size, language. A list
        // without a choice contributes its neutral "1", so the places do not shift.
        QVERIFY(f.OLDSQL.contains(QStringLiteral(" WHERE 1 and zaznamy.znacka=2 and 1 and 1 ORDER BY")));

        f.DBLookupComboBox3->setCurrentIndex(f.DBLookupComboBox3->findText(QStringLiteral("250")));
        QCOMPARE(idsOf(f.LPOMZAZNAMY), expectIds(QStringLiteral("zaznamy.znacka=2 AND zaznamy.velikost=2"), {}));
        // Of the brand's records 4 to 7, only 6 and 7 have size 2.
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("2"));
        QVERIFY(f.StornoBtn2->isVisible());

        // Cancelling the size lists the whole brand again.
        QTest::mouseClick(f.StornoBtn2, Qt::LeftButton);
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("4"));
        QVERIFY(f.StornoBtn1->isVisible());
        QVERIFY(!f.StornoBtn2->isVisible());
        QCOMPARE(f.VELIKOSTTEXT, QStringLiteral("1"));
        QVERIFY(f.DBLookupComboBox3->currentText().isEmpty());

        // Typing a text that is no brand keeps the brand condition and runs
        // no statement; the brand's cancel button stays, as the condition does.
        const qint64 before = f.MySQL57Connection1.statementCount();
        f.DBLookupComboBox2->lineEdit()->selectAll();
        // With the old text selected, the first key replaces it. Neither "B" nor "Bi" is the full
        // text of a brand, so neither keystroke finds an id.
        QTest::keyClicks(f.DBLookupComboBox2->lineEdit(), QStringLiteral("Bi"));
        QCOMPARE(f.DBLookupComboBox2->currentText(), QStringLiteral("Bi"));
        QCOMPARE(f.MySQL57Connection1.statementCount(), before);
        QCOMPARE(f.ZNACKAHODNOTA, QStringLiteral("2"));
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("4"));
        QVERIFY(f.StornoBtn1->isVisible());
        QVERIFY((*dialogs)->messages.isEmpty());

        // Typing another brand's full text selects it.
        f.DBLookupComboBox2->lineEdit()->selectAll();
        QTest::keyClicks(f.DBLookupComboBox2->lineEdit(), QStringLiteral("Monster"));
        // Only the last letter completes a known brand; until then the former condition stays in
        // force.
        QCOMPARE(f.ZNACKAHODNOTA, QStringLiteral("1"));
        QCOMPARE(idsOf(f.LPOMZAZNAMY), expectIds(QStringLiteral("zaznamy.znacka=1"), {}));
        QVERIFY(f.StornoBtn1->isVisible());

        // A language on top; then the brand's cancel button.
        f.DBLookupComboBox4->setCurrentIndex(f.DBLookupComboBox4->findText(QStringLiteral("EN")));
        QCOMPARE(idsOf(f.LPOMZAZNAMY), expectIds(QStringLiteral("zaznamy.znacka=1 AND zaznamy.jazyk=2"), {}));
        QTest::mouseClick(f.StornoBtn1, Qt::LeftButton);
        // With the brand cancelled the language alone remains, which widens the listing from 2
        // records to 6 across the three brands.
        QCOMPARE(idsOf(f.LPOMZAZNAMY), expectIds(QStringLiteral("zaznamy.jazyk=2"), {}));
        QVERIFY(!f.StornoBtn1->isVisible());
        QVERIFY(f.StornoBtn3->isVisible());
        verifyRowMapping(f, standardLookups());
    }

    // The quick search: typed words narrow the sorted listing together with
    // the filters, reach the server only as bound values, run one statement
    // once the typing stops and none when the words stay the same.
    void quickSearch()
    {
        const Lookups l = mixedCatalogue();
        TFormMain &f = open();
        trigger(f, "MenuItem2_2");
        QVERIFY(f.EditHledat->isVisible());
        QCOMPARE(f.LabelHledat->text(), QStringLiteral("Hledat"));
        QVERIFY(!f.StornoBtnHledat->isVisible());
        Database &db = f.MySQL57Connection1;
        // Statement texts are kept only while recording is on. The log is emptied and the counter
        // read after the view has run, so the statements that built it do not count.
        db.setRecording(true);
        db.statementLog().clear();
        const qint64 before = db.statementCount();

        // Typing only restarts the timer; when it runs out, one statement runs.
        QTest::keyClicks(f.EditHledat, QStringLiteral("BIG shock"));
        QCOMPARE(db.statementCount(), before);
        QVERIFY(f.TimerHledat->isActive());
        // QTRY_VERIFY runs the event loop while it waits, which is what allows the timer to fire.
        QTRY_VERIFY(!f.TimerHledat->isActive());
        QCOMPARE(db.statementCount(), before + 1);
        // Split at the blank and kept as typed. The search still finds "Big Shock!", so it ignores
        // letter case.
        QCOMPARE(f.HLEDANASLOVA, QStringList({"BIG", "shock"}));
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("4"));
        QVERIFY(f.StornoBtnHledat->isVisible());
        for (const TZaznam &z : f.LPOMZAZNAMY)
            QCOMPARE(z.znacka, int16_t(2));
        const QString sql = db.statementLog().join(QLatin1Char('\n'));
        // "hock" leaves out the first letter, so both "shock" and "Shock" would be found in the
        // log.
        QVERIFY(!sql.contains(QStringLiteral("BIG")) && !sql.contains(QStringLiteral("hock")));
        QVERIFY(sql.contains(QStringLiteral("LIKE ? ESCAPE '!'")));
        verifyRowMapping(f, l);

        // A blank more leaves the words as they were: nothing runs.
        QTest::keyClicks(f.EditHledat, QStringLiteral("  "));
        // Called directly, which runs the comparison of words at once instead of waiting for the
        // timer.
        f.EditHledatChange();
        QCOMPARE(db.statementCount(), before + 1);

        // With a filter: both conditions, counted together.
        f.DBLookupComboBox3->setCurrentIndex(f.DBLookupComboBox3->findText(QStringLiteral("250")));
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("2"));
        // The search is a fifth condition, in brackets after the four from the panel. The brackets
        // keep its inner alternatives from mixing with the other conditions.
        QVERIFY(f.OLDSQL.contains(QStringLiteral(" WHERE 1 and 1 and zaznamy.velikost=2 and 1 and (")));
        for (const TZaznam &z : f.LPOMZAZNAMY)
            QVERIFY(z.znacka == 2 && z.velikost == 2);
        // Refresh runs the view again with its words.
        f.Refresh();
        QCOMPARE(f.LPOMZAZNAMY.size(), 2);

        // A word no can holds lists nothing; the "✖" ends the search.
        f.EditHledat->setText(QStringLiteral("big nic"));
        f.EditHledatChange();
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("0"));
        QTest::mouseClick(f.StornoBtnHledat, Qt::LeftButton);
        QVERIFY(f.EditHledat->text().isEmpty());
        QVERIFY(!f.StornoBtnHledat->isVisible());
        // Ending the search leaves the size condition alone: half of the twelve records have size
        // 250.
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("6"));
        QCOMPARE(f.OLDSQL, View::filtered(f.filterConditions()).recordStatement());
        // Placeholders come only from search words, so a statement without a search must hold
        // none.
        QVERIFY(!f.OLDSQL.contains(QLatin1Char('?')));

        // Leaving filter mode ends the search; coming back starts without one.
        f.EditHledat->setText(QStringLiteral("monster"));
        f.EditHledatChange();
        QCOMPARE(f.LPOMZAZNAMY.size(), 2);   // the size filter stays in force
        trigger(f, "MenuItem2_1");
        QVERIFY(!f.EditHledat->isVisible());
        QVERIFY(f.EditHledat->text().isEmpty());
        QVERIFY(f.HLEDANASLOVA.isEmpty());
        QCOMPARE(f.filterConditions(), FilterConditions());
        trigger(f, "MenuItem2_2");
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("12"));
        QVERIFY((*dialogs)->messages.isEmpty());
        db.setRecording(false);
    }

    // Clearing a list's text with the keyboard cancels its condition; the
    // other lists keep theirs. No condition stays in force under an empty box.
    void clearedListTextCancelsCondition_data()
    {
        QTest::addColumn<int>("list");   // 0 brand, 1 size, 2 language
        QTest::addColumn<QString>("value");
        QTest::newRow("brand") << 0 << "Big Shock!";
        QTest::newRow("size") << 1 << "250";
        QTest::newRow("language") << 2 << "EN";
    }
    void clearedListTextCancelsCondition()
    {
        QFETCH(int, list);
        QFETCH(QString, value);
        mixedCatalogue();
        TFormMain &f = open();
        trigger(f, "MenuItem2_2");
        // Four parallel arrays, indexed 0 for brand, 1 for size and 2 for language, so that one
        // test body serves the three lists.
        QComboBox *const combos[3] = {f.DBLookupComboBox2, f.DBLookupComboBox3, f.DBLookupComboBox4};
        QPushButton *const cancels[3] = {f.StornoBtn1, f.StornoBtn2, f.StornoBtn3};
        QString *const values[3] = {&f.ZNACKAHODNOTA, &f.VELIKOSTHODNOTA, &f.JAZYKHODNOTA};
        QString *const texts[3] = {&f.ZNACKATEXT, &f.VELIKOSTTEXT, &f.JAZYKTEXT};
        // Another list's condition, which stays.
        const int other = (list + 1) % 3;
        // Position 0 may be a different entry for each server order, so its value and count are
        // read from the window rather than written as numbers.
        combos[other]->setCurrentIndex(0);
        const QString otherValue = *values[other];
        QVERIFY(!otherValue.isEmpty());
        const int otherCount = f.LPOMZAZNAMY.size();

        QComboBox *c = combos[list];
        c->setCurrentIndex(c->findText(value));
        QVERIFY(!values[list]->isEmpty());
        // The tested list must really narrow the listing; otherwise the return to otherCount
        // further down would prove nothing.
        QVERIFY(f.LPOMZAZNAMY.size() < otherCount);
        QVERIFY(cancels[list]->isVisible());

        c->lineEdit()->setFocus();
        c->lineEdit()->selectAll();
        // One key empties the whole selected text, so the handler sees the empty text at once and
        // not a row of shortened ones.
        QTest::keyClick(c->lineEdit(), Qt::Key_Backspace);
        QVERIFY(c->currentText().isEmpty());
        QVERIFY(values[list]->isEmpty());
        QCOMPARE(*texts[list], QStringLiteral("1"));
        QCOMPARE(f.LPOMZAZNAMY.size(), otherCount);
        QCOMPARE(f.StaticTextPocet1->text(), QString::number(otherCount));
        QVERIFY(!cancels[list]->isVisible());
        QCOMPARE(*values[other], otherValue);
        QVERIFY(cancels[other]->isVisible());
        QVERIFY((*dialogs)->messages.isEmpty());
    }

    void advertisingFilter()
    {
        mixedCatalogue();
        TFormMain &f = open();
        trigger(f, "MenuItem2_2");
        f.CheckBox1->setChecked(true);
        QCOMPARE(f.REKLAMATEXT, QStringLiteral("reklama="));
        QCOMPARE(f.REKLAMAHODNOTA, QStringLiteral("1"));
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("6"));
        for (const TZaznam &z : f.LPOMZAZNAMY)
            QCOMPARE(z.reklama, int16_t(1));
        QCOMPARE(f.gridRowTexts(1).value(12), QStringLiteral("ANO"));
        QVERIFY(f.OLDSQL.contains(QStringLiteral(" WHERE reklama=1 and 1 and 1 and 1 ")));

        // Unticked: all records, with the stored codes instead of labels.
        f.CheckBox1->setChecked(false);
        // Here the neutral form is the reverse of the lists': the text becomes empty and the value
        // stays "1", so that joined they still give the condition "1".
        QCOMPARE(f.REKLAMATEXT, QString());
        QCOMPARE(f.REKLAMAHODNOTA, QStringLiteral("1"));
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("12"));
        // The second argument asks for the listing without labels. It changes only the statement
        // for display, and the records are the same twelve.
        QCOMPARE(f.OLDSQLSHOW, View::filtered(f.filterConditions(), false).displayStatement());
        QVERIFY(f.OLDSQLSHOW.startsWith(unlabelledColumns()));
        for (int k = 1; k <= f.LPOMZAZNAMY.size(); ++k) {
            const TZaznam &z = f.LPOMZAZNAMY[k - 1];
            const QStringList t = f.gridRowTexts(k);
            QCOMPARE(t.value(4), QString::number(z.energy));
            QCOMPARE(t.value(12), QString::number(z.reklama));
            QCOMPARE(t.value(19), QString::number(z.lokace));
        }
        // Reads column 17 through the model as well, so the grid itself shows the number and not
        // just the row texts.
        QCOMPARE(f.DBGridMain->model()->index(0, 17).data().toString(), QString::number(f.LPOMZAZNAMY[0].otevreny));
        // A change of a list brings the labels back.
        f.DBLookupComboBox2->setCurrentIndex(f.DBLookupComboBox2->findText(QStringLiteral("Monster")));
        QCOMPARE(f.gridRowTexts(1).value(4), f.LPOMZAZNAMY[0].energy == 1 ? QStringLiteral("ANO") : QStringLiteral("NE"));

        // Leaving filter mode keeps the advertising condition in force for
        // the cancel runs; "Třídit sbírku" unticks the box again.
        f.CheckBox1->setChecked(true);
        trigger(f, "MenuItem2_1");
        QCOMPARE(f.REKLAMATEXT, QStringLiteral("reklama="));
        QCOMPARE(f.REKLAMAHODNOTA, QStringLiteral("1"));
        QCOMPARE(f.ZNACKATEXT, QStringLiteral("1"));
        QVERIFY(f.CheckBox1->isChecked());
        // The whole collection ignores the advertising condition, although the condition is still
        // set and the box still ticked.
        QCOMPARE(f.LZAZNAMY.size(), 12);
        trigger(f, "MenuItem2_2");
        QVERIFY(!f.CheckBox1->isChecked());
        QCOMPARE(f.REKLAMATEXT, QString());
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("12"));
        QCOMPARE(f.OLDSQL, recordQuery());
    }

    // Each view runs its listing once; a keystroke that leaves the
    // conditions as they are runs nothing; Refresh runs a statement once.
    // The whole collection reads the records once too, beside the lookup
    // tables and the sort keys of the texts that decide its order.
    void statementsRunOnce()
    {
        mixedCatalogue();
        TFormMain &f = open();
        Database &db = f.MySQL57Connection1;
        // Returns how many statements of any sort an action sent over the window's connection, as
        // a difference, so earlier work does not matter.
        auto counted = [&](const std::function<void()> &action) {
            const qint64 before = db.statementCount();
            action();
            return db.statementCount() - before;
        };
        // Counts only the statements that read from the records table, with or without a backtick
        // before its name. Reads of the lookup tables and of sort keys are left out. Each logged
        // statement counts once.
        auto recordReads = [&](const std::function<void()> &action) {
            db.statementLog().clear();
            db.setRecording(true);
            action();
            db.setRecording(false);
            return db.statementLog().filter(QRegularExpression(QStringLiteral("FROM `?zaznamy"))).size();
        };
        QCOMPARE(recordReads([&] { trigger(f, "MenuItem2_1"); }), 1);
        QCOMPARE(recordReads([&] { f.Refresh(); }), 1);
        QCOMPARE(f.LZAZNAMY.size(), 12);
        // The whole view leaves both arrays with the same sequence, although it read the records
        // only once.
        QCOMPARE(idsOf(f.LPOMZAZNAMY), idsOf(f.LZAZNAMY));
        QCOMPARE(counted([&] { trigger(f, "MenuItem2_3"); }), 1);
        QCOMPARE(recordReads([&] { trigger(f, "MenuItem2_2"); }), 1);   // besides the three lists
        QCOMPARE(counted([&] { QTest::keyClicks(f.DBLookupComboBox2->lineEdit(), QStringLiteral("xy")); }), 0);
        // Nothing is chosen, so the cancel button has no condition to lift and must not run the
        // listing again.
        QCOMPARE(counted([&] { f.StornoBtn1Click(); }), 0);
        QCOMPARE(recordReads([&] { f.DBLookupComboBox3->setCurrentIndex(0); }), 1);
        QCOMPARE(recordReads([&] { f.Refresh(); }), 2);   // the filtered view, then the whole collection
        QCOMPARE(f.LZAZNAMY.size(), 12);
        QCOMPARE(f.LPOMZAZNAMY.size(), 6);
        QCOMPARE(visibleRows(f), 6);
    }

    // Refresh shows a record stored meanwhile, in the current view.
    void refreshReloadsCurrentView()
    {
        mixedCatalogue();
        TFormMain &f = open();
        trigger(f, "MenuItem2_2");
        f.DBLookupComboBox2->setCurrentIndex(f.DBLookupComboBox2->findText(QStringLiteral("Red Bull")));
        QCOMPARE(f.LPOMZAZNAMY.size(), 4);
        const QString oldsql = f.OLDSQL;
        TZaznam z = TestDb::sampleRecord(1, QStringLiteral("new"));
        // Brand 3 is the filtered one, so the new record has to appear both in the filtered
        // listing (4 becomes 5) and in the whole collection (12 becomes 13).
        z.znacka = 3;
        const qint64 id = TestDb::addRecord(z);
        // Moves away from row 1, so that the return to it after Refresh() can be seen.
        f.setRecordNumber(3);
        f.Refresh();
        QVERIFY((*dialogs)->messages.isEmpty());
        QCOMPARE(f.OLDSQL, oldsql);
        QCOMPARE(f.LPOMZAZNAMY.size(), 5);
        QCOMPARE(f.LZAZNAMY.size(), 13);
        QVERIFY(idsOf(f.LPOMZAZNAMY).contains(id));
        QCOMPARE(f.recordNumber(), 1);
        verifyRowMapping(f, standardLookups());
    }

    // The grid comes with its header as soon as a view shows it, whether the
    // window was on screen before or not.
    void gridShowsItsHeader_data()
    {
        QTest::addColumn<bool>("windowFirst");
        QTest::newRow("window shown first") << true;
        QTest::newRow("view chosen first") << false;
    }
    void gridShowsItsHeader()
    {
        QFETCH(bool, windowFirst);
        mixedCatalogue();
        // Created without open(), which would show the window at once; the second case needs the
        // view chosen while it is still hidden.
        w = std::make_unique<TFormMain>(TestDb::settings());
        TFormMain &f = *w;
        if (windowFirst)
            f.show();
        trigger(f, "MenuItem2_1");
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QHeaderView *h = f.DBGridMain->horizontalHeader();
        QVERIFY(h->isVisible());
        QVERIFY(h->height() > 0);
        // bottom() is the header's last pixel row, so the rows must begin exactly one below it: no
        // overlap and no gap.
        QCOMPARE(f.DBGridMain->viewport()->geometry().top(), h->geometry().bottom() + 1);
        // The point is counted from the top of the viewport, so row 0 there means that the first
        // row is not covered or scrolled away.
        QCOMPARE(f.DBGridMain->rowAt(1), 0);
    }

    void columnMenu()
    {
        mixedCatalogue();
        TFormMain &f = open();
        QHeaderView *h = f.DBGridMain->horizontalHeader();
        QAction *kod = f.findChild<QAction *>(QStringLiteral("MenuItem2_4_8"));
        kod->trigger();
        QVERIFY(kod->isChecked());
        QVERIFY(!h->isSectionHidden(7));
        // The column was hidden from the start, so this is the width set aside for it, not one
        // seen before.
        QCOMPARE(h->sectionSize(7), 70);
        kod->trigger();
        QVERIFY(!kod->isChecked());
        QVERIFY(h->isSectionHidden(7));

        // Hide "Značka", widen "Velikost", move "Jazyk" to the front; views
        // and reloads keep all of it.
        trigger(f, "MenuItem2_4_1");
        h->resizeSection(1, 123);
        // moveSection() takes visual positions, so the position of section 3 is asked for first.
        // Afterwards the logical index 3 still names "Jazyk", while its visual index is 0.
        h->moveSection(h->visualIndex(3), 0);
        // The whole collection comes twice, the second time after the exchange view, so the layout
        // must survive a change in either direction.
        for (const char *view : {"MenuItem2_1", "MenuItem2_2", "MenuItem2_3", "MenuItem2_1"}) {
            trigger(f, view);
            f.Refresh();
            QVERIFY2(h->isSectionHidden(0), view);
            QVERIFY(!f.MenuItem2_4_items[0]->isChecked());
            QCOMPARE(h->sectionSize(1), 123);
            QCOMPARE(h->visualIndex(3), 0);
            QVERIFY(h->isSectionHidden(7));
        }
        // The item acts on its own column wherever it was moved.
        trigger(f, "MenuItem2_4_4");
        QVERIFY(h->isSectionHidden(3));
        trigger(f, "MenuItem2_4_4");
        QVERIFY(!h->isSectionHidden(3));
        QCOMPARE(h->sectionSize(3), 35);
        // Shown again with its old width.
        trigger(f, "MenuItem2_4_1");
        QVERIFY(!h->isSectionHidden(0));
        QCOMPARE(h->sectionSize(0), 100);

        // Every column hidden: the rows stay and can still be current.
        for (int k = 1; k <= ColumnCount; ++k)
            if (f.MenuItem2_4_items[k - 1]->isChecked())
                f.MenuItem2_4_items[k - 1]->trigger();
        for (int c = 0; c < ColumnCount; ++c)
            QVERIFY(h->isSectionHidden(c));
        QCOMPARE(visibleRows(f), 12);
    }

    // A screen reader reads every text the main window shows, in each view.
    void textsOnAccessibilityTree_data()
    {
        QTest::addColumn<QString>("item");
        for (const char *item : {"", "MenuItem2_1", "MenuItem2_2", "MenuItem2_3", "MenuItem3_3", "MenuItem3_4"})
            QTest::newRow(*item ? item : "start") << QString::fromLatin1(item);
    }
    void textsOnAccessibilityTree()
    {
        QFETCH(QString, item);
        mixedCatalogue();
        TFormMain &f = open();
        // Waits until the window is really on screen before the texts are collected.
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        if (!item.isEmpty())
            trigger(f, item.toLatin1().constData());
        const QStringList missing = textsMissingFromAccessibility(&f);
        // The message lists the texts that were not found, so a failure names them directly.
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String(", "))));
    }

    // A failing statement shows the database message; the window goes on.
    void databaseFailure()
    {
        mixedCatalogue();
        TFormMain &f = open();
        trigger(f, "MenuItem2_1");
        QCOMPARE(f.LZAZNAMY.size(), 12);
        // Renaming the table makes the listing statements fail while the connection and the lookup
        // tables stay usable. The rows themselves are kept for the second half of the test.
        TestDb::direct().exec(QStringLiteral("RENAME TABLE zaznamy TO zaznamy_away"));
        trigger(f, "MenuItem2_3");
        QCOMPARE((*dialogs)->messages, QStringList{dbMessage});
        // Rows of the former view must not stay on screen after a failure, as they would no longer
        // match the array.
        QCOMPARE(visibleRows(f), 0);
        QVERIFY(f.LPOMZAZNAMY.isEmpty());
        f.Refresh();
        trigger(f, "MenuItem2_2");
        // One message for each of the three actions. Refresh() reports once too, although it may
        // have more than one listing to read.
        QCOMPARE((*dialogs)->messages, (QStringList{dbMessage, dbMessage, dbMessage}));
        TestDb::direct().exec(QStringLiteral("RENAME TABLE zaznamy_away TO zaznamy"));
        (*dialogs)->clear();
        // The same window must recover without being opened again once the table is back.
        trigger(f, "MenuItem2_1");
        QVERIFY((*dialogs)->messages.isEmpty());
        QCOMPARE(f.LZAZNAMY.size(), 12);
        QCOMPARE(visibleRows(f), 12);
        QVERIFY(!f.SORTED);
        trigger(f, "MenuItem2_2");
        QVERIFY((*dialogs)->messages.isEmpty());
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("12"));

        // The filter handler reports with the same database message and still
        // updates the count and the cancel buttons.
        TestDb::direct().exec(QStringLiteral("RENAME TABLE zaznamy TO zaznamy_away"));
        f.DBLookupComboBox2->setCurrentIndex(0);
        QCOMPARE((*dialogs)->messages, QStringList{dbMessage});
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("0"));
        // The condition was taken over even though its listing failed, so the button to lift it
        // has to be there.
        QVERIFY(f.StornoBtn1->isVisible());
        // Given its name back so that the following tests find the table.
        TestDb::direct().exec(QStringLiteral("RENAME TABLE zaznamy_away TO zaznamy"));
    }

    // Not a check: writes a picture of the window after "Celá sbírka" when
    // VZ_SCREENSHOTS names a folder.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("VZ_SCREENSHOTS");
        if (dir.isEmpty())
            QSKIP("VZ_SCREENSHOTS not set");
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/main-%1.png");
        const Lookups l = standardLookups();
        storeLookups(l);
        for (int i = 0; i < 36; ++i) {
            TZaznam z = TestDb::sampleRecord(1 + i % 2, QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')));
            z.znacka = 1 + i % 3;
            z.velikost = 1 + i % 2;
            // Changes after every second record while the size alternates, so the four
            // combinations of size and language all occur.
            z.jazyk = 1 + (i / 2) % 2;
            z.poskozeni = i % 4;
            z.otevreny = i % 2;
            TestDb::addRecord(z);
        }
        TFormMain &f = open();
        // Lets outstanding layout and paint events finish, so that grab() does not catch a
        // half-built window.
        QCoreApplication::processEvents();
        // Fills the %1 in the path, giving main-start.png; the two later pictures differ only in
        // this word.
        f.grab().save(path.arg(QStringLiteral("start")));
        trigger(f, "MenuItem2_1");
        QCoreApplication::processEvents();
        f.grab().save(path.arg(QStringLiteral("whole")));
        trigger(f, "MenuItem2_2");
        f.DBLookupComboBox2->setCurrentIndex(0);
        QCoreApplication::processEvents();
        f.grab().save(path.arg(QStringLiteral("filter")));
    }
};

// Supplies main() with an application object for widgets. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"

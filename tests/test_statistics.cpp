// The statistics views of the main window against the test server: the
// overall counts, the time view and its date range, the hidden listings by
// brand and size, failures, and the help window opened from the menus.

#include "bench/generator.h"
#include "browser/formmain.h"
#include "records/clock.h"
#include "listing/listing.h"
#include "listing/statistics.h"
#include "charts/formgrafy.h"
#include "widgets/chartviews.h"
#include "editor/formnovyzaznam.h"
#include "help/formhelp.h"
#include "tests/uifixture.h"

#include <QAction>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTabBar>
#include <QTableView>
#include <QTimer>

using namespace Listing;

namespace {
// The failure tests compare this text whole, as the single message expected for one failed action.
const QString dbMessage = QStringLiteral("Nepodařilo se spojit s databází");

// The tests rely on these ids: brand 1 is Monster, 2 Red Bull and 3 Big Shock!; size 1 is 500, 2
// is 250 and 3 is 330. Changing an id or the order changes the expected figures and the expected
// order of the lists.
void standardLookups()
{
    TestDb::addLookup(QStringLiteral("znacky"), 1, QStringLiteral("Monster"));
    TestDb::addLookup(QStringLiteral("znacky"), 2, QStringLiteral("Red Bull"));
    TestDb::addLookup(QStringLiteral("znacky"), 3, QStringLiteral("Big Shock!"));
    TestDb::addLookup(QStringLiteral("velikosti"), 1, QStringLiteral("500"));
    TestDb::addLookup(QStringLiteral("velikosti"), 2, QStringLiteral("250"));
    TestDb::addLookup(QStringLiteral("velikosti"), 3, QStringLiteral("330"));
    TestDb::addLookup(QStringLiteral("varianty"), 1, QStringLiteral("Original"));
    TestDb::addLookup(QStringLiteral("jazyky"), 1, QStringLiteral("CZ"));
    TestDb::addLookup(QStringLiteral("jazyky"), 2, QStringLiteral("EN"));
    TestDb::addLookup(QStringLiteral("potisky"), 1, QStringLiteral("plech"));
    TestDb::addLookup(QStringLiteral("vyroba"), 1, QStringLiteral("Ball Praha"));
}

// A record acquired on `day` (no date of entry when `day` is invalid),
// told apart by its personal id.
qint64 addAcquired(const QDate &day, const QString &osobniID)
{
    // Built from the sample record, so that records made here differ only in their date and
    // personal id.
    TZaznam z = TestDb::sampleRecord(1, osobniID);
    z.datvzn = day.isValid() ? QDateTime(day, QTime(0, 0)) : NullDate::value();
    return TestDb::addRecord(z);
}

// Adds one record per date; returns the personal ids of those acquired up to `until`.
QSet<QString> addAcquiredAll(const QList<QDate> &days, const QDate &from, const QDate &until)
{
    // The ids are r0, r1 and so on in the order of `days`, so several records of one day stay
    // distinct. Both bounds are inclusive, and an undated record is stored but never part of the
    // returned set. Callers that pass empty dates as bounds ignore the result.
    QSet<QString> listed;
    int n = 0;
    for (const QDate &d : days) {
        const QString id = QStringLiteral("r%1").arg(n++);
        addAcquired(d, id);
        if (d.isValid() && d >= from && d <= until)
            listed.insert(id);
    }
    return listed;
}

QList<QDate> repeated(const QDate &d, int times)
{
    return QList<QDate>(times, d);
}

// Freezes the program's idea of now, so the figures don't depend on the day the tests run. The
// time is captured by value and stays in force until cleanup() removes the source.
void setNow(const QDateTime &now)
{
    Clock::setSource([now] { return now; });
}

}   // namespace

// The helpers that look inside the windows (widgets/testaccess.h).
struct WindowProbe {
    // Grid row k is element k-1 of LPOMZAZNAMY; returns the personal ids listed.
    static QSet<QString> verifyListing(const TFormMain &w)
    {
        // The Qt Test macros leave the function with a plain return, which a function returning a
        // set can't contain, so they sit in a lambda of their own. A failure is recorded, yet the
        // listing below is still read.
        [&] {
            QVERIFY(w.SORTED);
            QCOMPARE(w.DBGridMain->model()->rowCount(), w.LPOMZAZNAMY.size());
        }();
        // A set hides a record listed twice, so callers that care about the number compare the
        // size of the listing as well.
        QSet<QString> ids;
        for (int k = 1; k <= w.LPOMZAZNAMY.size(); ++k) {
            const TZaznam &z = w.LPOMZAZNAMY[k - 1];
            // Cell 13 must show the personal id and cell 18 the date in the short format of the
            // default locale, or nothing when the record has no date. value() gives an empty text
            // for a cell that isn't there, which counts as a mismatch instead of a crash. A wrong
            // third row appears in the set as "<row 3 mismatch>", so the failed comparison names
            // the row.
            const QStringList texts = w.gridRowTexts(k);
            const QString date =
                NullDate::isSet(z.datvzn) ? QLocale().toString(z.datvzn.date(), QLocale::ShortFormat) : QString();
            // a row that shows another record than its element spoils the set
            ids.insert(texts.value(13) == z.osobniID && texts.value(18) == date ? z.osobniID
                                                                                : QStringLiteral("<row %1 mismatch>").arg(k));
        }
        return ids;
    }
};

namespace {
// Lets the tests call the static member by its bare name.
const auto verifyListing = &WindowProbe::verifyListing;

// The user picks a date in a picker (the change event runs).
void userSets(QDateEdit *picker, const QDate &d)
{
    // The change event runs only when the date really changes. Setting the date already shown does
    // nothing, and a date beyond the picker's limits ends up at the limit.
    picker->setDate(d);
}

// Runs `check` on the modal window as soon as it is open, then closes it.
void whenModalOpens(const std::function<void(TFormHelp &)> &check, bool *ran)
{
    // Must be called before the action that opens the window, because that action blocks until the
    // window closes. The timer fires in the modal window's own event loop. If no help window is
    // active then, `ran` stays false, and so the caller has to check it.
    QTimer::singleShot(0, [check, ran] {
        auto *w = qobject_cast<TFormHelp *>(QApplication::activeModalWidget());
        if (!w)
            return;
        *ran = true;
        // A failed check returns early from `check`. The guard closes the window even then;
        // without it the blocked action would never come back and the test would hang.
        const auto close = qScopeGuard([w] { w->reject(); });
        check(*w);
    });
}

// The names of the help window's texts and pictures that are shown.
QStringList shownHelp(TFormHelp &h)
{
    // isVisibleTo() asks whether the widget would show inside the help window, whatever the state
    // of the window itself. The names come out in the order of this list, so expected lists must
    // follow it.
    QStringList out;
    for (const char *name : {"StaticTextHelp", "StaticTextHelp1", "StaticTextHelp2", "StaticTextHelp3", "StaticTextHelp4",
                             "StaticTextHelp5", "StaticTextHelp6", "Image1", "Image2", "Image3", "Image4", "Image5"}) {
        QWidget *c = h.findChild<QWidget *>(QString::fromLatin1(name));
        if (c && c->isVisibleTo(&h))
            out << QString::fromLatin1(name);
    }
    return out;
}
}

// Each test, and each data row of a test, follows the same path: init() resets the database and
// installs scripted dialogs, the test stores its records and sets the clock, open() creates the
// main window, and cleanup() takes it all down. The tests drive the window through its menu
// actions and widgets, then compare the listing, the figures and the stored statements with values
// worked out on their own.
class TestStatistics : public QObject {
    Q_OBJECT
    std::unique_ptr<TFormMain> w;
    // Holds the answers and collects the messages of the dialogs, so that no dialog waits for a
    // user during a test.
    std::unique_ptr<ScriptedDialogsScope> dialogs;

    // The reference stays good until cleanup() destroys the window. Records and clock are set
    // before this call, so the window starts from them.
    TFormMain &open()
    {
        w = std::make_unique<TFormMain>(TestDb::settings());
        w->show();
        return *w;
    }
    // All messages since init(), so an empty list means that nothing has failed in the test so
    // far, and a list of one means exactly one report.
    QStringList messages() { return (*dialogs)->messages; }

private slots:
    void initTestCase()
    {
        TestDb::prepare();
        // The expected figures use a decimal comma, as in "1,48", and the grid's dates are
        // compared in the short format of this locale.
        QLocale::setDefault(QLocale(QLocale::Czech));
    }
    void init()
    {
        // Qt Test calls init() before each data row too, so no row sees the records of the one
        // before.
        TestDb::reset();
        dialogs = std::make_unique<ScriptedDialogsScope>();
    }
    void cleanup()
    {
        // The window goes first, while the scripted dialogs are still in place for anything it may
        // ask on closing. The clock returns to its default source last, so a frozen time can't
        // reach the next test.
        w.reset();
        dialogs.reset();
        Clock::setSource({});
    }

    // ---------------------------------------------------------- time view --

    void timeView_data()
    {
        // `n` counts the records dated up to the day of `now`. `perDay` divides it by the whole
        // days since the earliest of them, and `perMonth` by the whole months of 30.4375 days.
        // Both results are shown rounded to two places.
        QTest::addColumn<QList<QDate>>("days");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("perDay");
        QTest::addColumn<QString>("perMonth");

        // The first row counts 1 + 89 = 90 records; the two without a date and the one of 3 March
        // stay out. 90 / 61 = 1.475 shows as 1,48, and 90 / 2 as 45,00.
        const QDate jan1(2024, 1, 1);
        // 61 days and 10 hours: 61 days, 2 months.
        QTest::newRow("90 since 1 January, seen on 2 March")
            << (QList<QDate>{jan1} + repeated(QDate(2024, 2, 10), 89) + repeated(QDate(), 2) + QList<QDate>{QDate(2024, 3, 3)})
            << QDateTime(QDate(2024, 3, 2), QTime(10, 0)) << 90 << QStringLiteral("1,48") << QStringLiteral("45,00");
        // The span is less than a day here, yet both figures are 4,00: a divisor of zero days or
        // zero months is taken as one.
        QTest::newRow("earliest acquired today")
            << (repeated(QDate(2024, 3, 2), 4) + QList<QDate>{QDate()}) << QDateTime(QDate(2024, 3, 2), QTime(18, 30)) << 4
            << QStringLiteral("4,00") << QStringLiteral("4,00");
        // With no record to count there is no earliest date, and the figures must still be plain
        // zeros.
        QTest::newRow("nothing acquired up to today")
            << (repeated(QDate(2024, 3, 3), 2) + QList<QDate>{QDate()}) << QDateTime(QDate(2024, 3, 2), QTime(12, 0)) << 0
            << QStringLiteral("0,00") << QStringLiteral("0,00");
        // 60 days from 1 January to 1 March; at 21:00 the span is exactly
        // two months of 30.4375 days, an hour earlier it is one.
        QTest::newRow("time of day completes the second month")
            << (QList<QDate>{jan1} + repeated(QDate(2024, 2, 1), 5)) << QDateTime(QDate(2024, 3, 1), QTime(21, 0)) << 6
            << QStringLiteral("0,10") << QStringLiteral("3,00");
        // 60 days and 20 hours are 60.83 days, just short of the 60.875 that make two months. The
        // months are cut and not rounded, so 6 / 1 gives 6,00, where the row above has 6 / 2 =
        // 3,00. The days are 60 in both rows, hence the same 0,10.
        QTest::newRow("an hour before the second month")
            << (QList<QDate>{jan1} + repeated(QDate(2024, 2, 1), 5)) << QDateTime(QDate(2024, 3, 1), QTime(20, 0)) << 6
            << QStringLiteral("0,10") << QStringLiteral("6,00");
    }

    void timeView()
    {
        QFETCH(QList<QDate>, days);
        QFETCH(QDateTime, now);
        QFETCH(int, n);
        QFETCH(QString, perDay);
        QFETCH(QString, perMonth);
        standardLookups();
        // The lower bound lies before all the dates used, so only the upper one decides what is
        // expected.
        const QSet<QString> expected = addAcquiredAll(days, QDate(1900, 1, 1), now.date());
        setNow(now);

        TFormMain &f = open();
        f.MenuItem2_3Click();   // the exchange view sets TRADE; the time view clears it
        f.MenuItem3_4->trigger();
        // Checked before the figures, so that a database error shows up as itself and not as a
        // wrong count.
        QVERIFY(messages().isEmpty());
        QCOMPARE(f.LPOMZAZNAMY.size(), n);
        QCOMPARE(f.StaticTextPocet1->text(), QString::number(n));
        QCOMPARE(f.StaticTextPocet9->text(), perDay);
        QCOMPARE(f.StaticTextPocet10->text(), perMonth);
        QCOMPARE(verifyListing(f), expected);
        QVERIFY(!f.TRADE);
        // OLDSQL and OLDSQLSHOW must hold the statements of this very view, one for the records
        // and one for the display, both built from the same condition.
        const QString condition = QStringLiteral("zaznamy.datvzn<=") + Statistics::dateLiteral(now.date());
        QCOMPARE(f.OLDSQL, View::where(condition).recordStatement());
        QCOMPARE(f.OLDSQLSHOW, View::where(condition).displayStatement());
        // The pickers show the range the figures cover.
        QDate earliest = now.date();
        // The search starts from today. When nothing has been acquired yet, today remains, and
        // both pickers are expected to show it.
        for (const QDate &day : days)
            if (day.isValid() && day <= now.date() && day < earliest)
                earliest = day;
        QCOMPARE(f.DateTimePickerDatvznOd->date(), earliest);
        QCOMPARE(f.DateTimePickerDatvznDo->date(), now.date());

        // The object name goes into the failure text, because the loop itself wouldn't tell which
        // widget was wrong.
        for (QWidget *c : std::initializer_list<QWidget *>{f.DBGridMain, f.EditBtnMain, f.DeleteBtnMain, f.DateTimePickerDatvznOd,
                                                           f.DateTimePickerDatvznDo, f.DatumOdLabel, f.DatumDoLabel,
                                                           f.LabelPocet1, f.StaticTextPocet1, f.LabelPocet9, f.StaticTextPocet9,
                                                           f.LabelPocet10, f.StaticTextPocet10})
            QVERIFY2(c->isVisible(), qPrintable(c->objectName()));
        for (QWidget *c :
             std::initializer_list<QWidget *>{f.StaticTextStatistika, f.StaticTextWelcome, f.LabelPocet11, f.StaticTextPocet8,
                                              f.DBLookupComboBox1, f.DBLookupComboBox2, f.CheckBox1})
            QVERIFY2(!c->isVisible(), qPrintable(c->objectName()));
        // The button is shown with the grid but can't be used right after the listing.
        QVERIFY(!f.EditBtnMain->isEnabled());
        QCOMPARE(f.LabelPocet9->text(), QStringLiteral("Pocet kusů za den"));
        QCOMPARE(f.LabelPocet10->text(), QStringLiteral("Pocet kusů za měsíc"));
    }

    void dateRange_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("perDay");
        QTest::addColumn<QString>("perMonth");
        QTest::addColumn<QString>("condition");
        // Of the dates in dateRange(), those of 1, 4, 4, 8 and 11 March fall in, both ends
        // included. The span is the difference of the ends, 10 days, so 5 / 10 = 0,50. It holds no
        // whole month, which counts as one, hence 5,00. The condition writes months and days
        // without leading zeros.
        QTest::newRow("1 to 11 March") << QDate(2024, 3, 1) << QDate(2024, 3, 11) << 5 << QStringLiteral("0,50")
                                       << QStringLiteral("5,00")
                                       << QStringLiteral("zaznamy.datvzn BETWEEN '2024-3-1' and '2024-3-11'");
        // Both records of 4 March are found although the range starts and ends on the same day; a
        // span of zero days counts as one.
        QTest::newRow("one day") << QDate(2024, 3, 4) << QDate(2024, 3, 4) << 2 << QStringLiteral("2,00")
                                 << QStringLiteral("2,00") << QStringLiteral("zaznamy.datvzn BETWEEN '2024-3-4' and '2024-3-4'");
        QTest::newRow("empty range") << QDate(2024, 3, 5) << QDate(2024, 3, 7) << 0 << QStringLiteral("0,00")
                                     << QStringLiteral("0,00")
                                     << QStringLiteral("zaznamy.datvzn BETWEEN '2024-3-5' and '2024-3-7'");
        // All dated records but the one of 20 March are in, which makes 8. From 1 January to 16
        // March it is 75 days, so 8 / 75 = 0,11, and 75 / 30.4375 = 2.46 is cut to 2 months,
        // giving 4,00.
        QTest::newRow("two months and a half")
            << QDate(2024, 1, 1) << QDate(2024, 3, 16) << 8 << QStringLiteral("0,11") << QStringLiteral("4,00")
            << QStringLiteral("zaznamy.datvzn BETWEEN '2024-1-1' and '2024-3-16'");
    }

    void dateRange()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, n);
        QFETCH(QString, perDay);
        QFETCH(QString, perMonth);
        QFETCH(QString, condition);
        standardLookups();
        // The dates lie on and just beside the ends of the ranges tested: 29 February and 1 March,
        // 11 and 12 March. The two undated records must never be listed.
        const QList<QDate> days = {QDate(2024, 1, 1),
                                   QDate(2024, 2, 29),
                                   QDate(2024, 3, 1),
                                   QDate(2024, 3, 4),
                                   QDate(2024, 3, 4),
                                   QDate(2024, 3, 8),
                                   QDate(2024, 3, 11),
                                   QDate(2024, 3, 12),
                                   QDate(2024, 3, 20),
                                   QDate(),
                                   QDate()};
        const QSet<QString> expected = addAcquiredAll(days, from, to);
        setNow(QDateTime(QDate(2024, 3, 20), QTime(9, 0)));

        TFormMain &f = open();
        f.MenuItem3_4->trigger();
        // All nine dated records, the starting point before the range is narrowed.
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("9"));
        // The start is set first, while the end still stands at 20 March, so the limits the
        // pickers put on each other don't get in the way. In the row that starts on 1 January the
        // start picker already shows that date, and the listing comes from the end's change alone.
        userSets(f.DateTimePickerDatvznOd, from);
        userSets(f.DateTimePickerDatvznDo, to);
        QVERIFY(messages().isEmpty());
        QCOMPARE(f.DateTimePickerDatvznOd->date(), from);
        QCOMPARE(f.DateTimePickerDatvznDo->date(), to);
        QCOMPARE(f.LPOMZAZNAMY.size(), n);
        QCOMPARE(verifyListing(f), expected);
        QCOMPARE(f.StaticTextPocet1->text(), QString::number(n));
        QCOMPARE(f.StaticTextPocet9->text(), perDay);
        QCOMPARE(f.StaticTextPocet10->text(), perMonth);
        QCOMPARE(f.OLDSQL, View::where(condition).recordStatement());
        QCOMPARE(f.OLDSQLSHOW, View::where(condition).displayStatement());
        for (QWidget *c :
             std::initializer_list<QWidget *>{f.DBGridMain, f.EditBtnMain, f.DeleteBtnMain, f.LabelPocet1, f.StaticTextPocet1,
                                              f.StaticTextPocet9, f.StaticTextPocet10, f.DateTimePickerDatvznOd})
            QVERIFY2(c->isVisible(), qPrintable(c->objectName()));
        // The heading belongs to the overall statistics and must not appear here.
        QVERIFY(!f.StaticTextStatistika->isVisible());
    }

    // The time view's chart: its bars are the listed records per month or
    // day of the range the pickers show, and add up to the count shown.
    void timeChart()
    {
        standardLookups();
        // Six of these count on 20 March: one in November, two in January and three in early
        // March. The record of 25 March is still to come, and the two undated ones appear just in
        // the chart's title.
        addAcquiredAll({QDate(2023, 11, 20), QDate(2024, 1, 5), QDate(2024, 1, 5), QDate(2024, 3, 1), QDate(2024, 3, 4),
                        QDate(2024, 3, 4), QDate(2024, 3, 25), QDate(), QDate()},
                       {}, {});
        setNow(QDateTime(QDate(2024, 3, 20), QTime(9, 0)));
        TFormMain &f = open();
        Database &db = TestDb::direct();
        // The periods come from Charts::timeBuckets without records, and the expected number for
        // each is counted by the database itself, first and last day included. A failed comparison
        // leaves just this lambda; the failure is recorded and the test goes on.
        const auto barsMatch = [&](const QDate &from, const QDate &to) {
            const QVector<qint64> bars = ChartViews::barValues(f.GrafCasovy);
            const QVector<Charts::Bucket> periods = Charts::timeBuckets({}, from, to, Charts::stepFor(from, to));
            QCOMPARE(bars.size(), periods.size());
            qint64 sum = 0;
            for (int i = 0; i < bars.size(); ++i) {
                QCOMPARE(bars[i], db.scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE datvzn BETWEEN ? AND ?"),
                                            {periods[i].first, periods[i].last})
                                      .toLongLong());
                sum += bars[i];
            }
            // The periods cover the range without overlapping, so the bars must add up to the
            // figure above the grid. A record counted twice or lost at the edge of a period breaks
            // this sum.
            QCOMPARE(QString::number(sum), f.StaticTextPocet1->text());
        };

        // On opening the pickers show what the figures cover: the first date
        // of entry to today; the chart goes by month.
        f.MenuItem3_4->trigger();
        QVERIFY(messages().isEmpty());
        QCOMPARE(f.DateTimePickerDatvznOd->date(), QDate(2023, 11, 20));
        QCOMPARE(f.DateTimePickerDatvznDo->date(), QDate(2024, 3, 20));
        QVERIFY(f.GrafCasovy->isVisible());
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("6"));
        barsMatch(QDate(2023, 11, 20), QDate(2024, 3, 20));
        QCOMPARE(ChartViews::barCaptions(f.GrafCasovy).first(), QStringLiteral("11/2023"));
        // The two undated records have no bar, so the title is the place that accounts for them.
        QCOMPARE(f.GrafCasovy->chart()->title(), QStringLiteral("Přidané plechovky po měsících (bez data: 2)"));
        // Grid and chart share the window, and the chart must start below the grid's lower edge.
        QVERIFY(f.GrafCasovy->geometry().top() > f.DBGridMain->geometry().bottom());
        // Gives the event loop time to draw the chart before the picture is taken.
        QTest::qWait(50);
        f.grab().save(QDir::temp().filePath(QStringLiteral("vz-casova-mesice.png")));

        // A range of at most two months goes by day.
        userSets(f.DateTimePickerDatvznOd, QDate(2024, 2, 25));
        userSets(f.DateTimePickerDatvznDo, QDate(2024, 3, 10));
        // The records of 1 March and the two of 4 March.
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("3"));
        barsMatch(QDate(2024, 2, 25), QDate(2024, 3, 10));
        // Five days from 25 to 29 February, as 2024 is a leap year, and ten in March. Days without
        // a record have a bar of zero.
        QCOMPARE(ChartViews::barValues(f.GrafCasovy).size(), 15);
        QVERIFY(f.GrafCasovy->chart()->title().startsWith(QStringLiteral("Přidané plechovky po dnech")));
        QTest::qWait(50);
        f.grab().save(QDir::temp().filePath(QStringLiteral("vz-casova-dny.png")));

        // Opening the view again starts from the whole range, not from the
        // range chosen before.
        f.MenuItem2_1->trigger();
        f.MenuItem3_4->trigger();
        QVERIFY(!f.GrafCasovy->isHidden());
        QCOMPARE(f.DateTimePickerDatvznOd->date(), QDate(2023, 11, 20));
        QCOMPARE(f.DateTimePickerDatvznDo->date(), QDate(2024, 3, 20));
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("6"));
        barsMatch(QDate(2023, 11, 20), QDate(2024, 3, 20));
        // Other views take the chart away and give the grid its place back.
        f.MenuItem2_1->trigger();
        // The chart must be hidden explicitly, not merely covered by the next view.
        QVERIFY(f.GrafCasovy->isHidden());
        QVERIFY(messages().isEmpty());
    }

    // "Grafy": the five charts equal the catalogue's counts and are saved
    // as PNG and SVG.
    void chartsWindow()
    {
        standardLookups();
        TestDb::addLookup(QStringLiteral("vyroba"), 2, QStringLiteral("Rexam"));
        int n = 0;
        // The remainders spread five records evenly: brands 1, 2, 3, 1, 2, sizes 1, 2, 1, 2, 1 and
        // makers 1, 2, 1, 2, 1. The last record alone is in the second language and has no date.
        for (const QDate &day : {QDate(2023, 12, 3), QDate(2024, 1, 5), QDate(2024, 1, 6), QDate(2024, 3, 1), QDate()}) {
            TZaznam z = TestDb::sampleRecord(1, QStringLiteral("g%1").arg(n));
            z.znacka = 1 + n % 3;
            z.velikost = 1 + n % 2;
            z.jazyk = n == 4 ? 2 : 1;
            z.vyroba = n % 2 ? 2 : 1;
            z.datvzn = day.isValid() ? QDateTime(day, QTime(0, 0)) : NullDate::value();
            TestDb::addRecord(z);
            ++n;
        }
        TFormMain &f = open();
        // The window works over the main window's connection and has the main window as parent. As
        // a local object it is destroyed before cleanup() destroys that parent.
        TFormGrafy grafy(f.MySQL57Connection1, &f);
        grafy.resize(900, 560);
        grafy.show();
        grafy.Refresh();
        // February has no record and still gets its bar, so the months follow one another without
        // a gap.
        QCOMPARE(ChartViews::barValues(grafy.charts[0]), (QVector<qint64>{1, 2, 0, 1}));
        QCOMPARE(ChartViews::barCaptions(grafy.charts[0]), (QStringList{"12/2023", "1/2024", "2/2024", "3/2024"}));
        QVERIFY(grafy.LabelBezData->text().contains(QStringLiteral("bez data: 1")));
        QCOMPARE(ChartViews::barCaptions(grafy.charts[1]), (QStringList{"Big Shock!", "Red Bull", "Monster"}));
        // The bars are listed from the bottom up, so the largest comes last. Monster and Red Bull
        // both have two records, and in this tie Monster stands above Red Bull.
        QCOMPARE(ChartViews::barValues(grafy.charts[1]), (QVector<qint64>{1, 2, 2}));   // largest on top
        // The sizes go by volume, not by number of records: two cans of 250 and three of 500.
        QCOMPARE(ChartViews::barValues(grafy.charts[2]), (QVector<qint64>{2, 3}));      // 250, 500
        QCOMPARE(ChartViews::barCaptions(grafy.charts[3]), (QStringList{"EN", "CZ"}));
        QCOMPARE(ChartViews::barValues(grafy.charts[4]), (QVector<qint64>{2, 3}));   // Rexam, Ball Praha

        QTemporaryDir dir;
        for (int i = 0; i < TFormGrafy::ChartCount; ++i) {
            grafy.TabGrafy->setCurrentIndex(i);
            QTest::qWait(50);
            grafy.grab().save(QDir::temp().filePath(QStringLiteral("vz-grafy-%1.png").arg(i)));
            const QString png = dir.filePath(QStringLiteral("graf%1.png").arg(i));
            const QString svg = dir.filePath(QStringLiteral("graf%1.svg").arg(i));
            (*dialogs)->files << png << svg;
            // The two names queued above are used up in turn, so the first click must write the
            // PNG and the second the SVG. Swapping the names would send each format to the other's
            // checks.
            grafy.UlozitBtnClick();
            grafy.UlozitBtnClick();
            // Loading the picture back proves that it is a complete image and not merely a file
            // that exists.
            QImage picture(png);
            QVERIFY(!picture.isNull());
            QVERIFY(picture.width() > 300);
            QFile drawing(svg);
            QVERIFY(drawing.open(QIODevice::ReadOnly));
            const QByteArray text = drawing.readAll();
            QVERIFY(text.contains("<svg"));
        }
        QVERIFY(messages().isEmpty());
        // The menu item opens the window modally.
        bool opened = false;
        // Set up before the menu action, because the action returns only after the window has
        // closed. `grafy` is still open at this moment but isn't modal, so the window found is the
        // one the menu opened.
        QTimer::singleShot(0, [&opened] {
            if (auto *g = qobject_cast<TFormGrafy *>(QApplication::activeModalWidget())) {
                opened = true;
                g->ZavritBtn->click();
            }
        });
        f.MenuItemGrafy->trigger();
        QVERIFY(opened);
    }

    // At the window's default size every chart of a sample collection (28
    // languages, about 40 makers, hundreds of brands) draws each caption of
    // its axes and its title whole: no text is cut to "...". The pictures go
    // to VZ_SCREENSHOTS when set.
    void chartLabelsReadable()
    {
        // Generated records bring long names and many categories, which the few lookups of the
        // other tests wouldn't. `replace` is set because the generator fills the test database
        // anew.
        GeneratorOptions o;
        o.records = 2000;
        o.scans = false;
        o.replace = true;
        generateCatalogue(TestDb::direct(), o);
        TFormMain &f = open();
        TFormGrafy grafy(f.MySQL57Connection1, &f);
        grafy.show();
        // The labels are laid out for the size the window really has, so it must be on the screen
        // before the charts are filled. No size is set here, as the default one is what is being
        // tested.
        QVERIFY(QTest::qWaitForWindowExposed(&grafy));
        grafy.Refresh();
        const QString shots = qEnvironmentVariable("VZ_SCREENSHOTS");
        QStringList unreadable;
        for (int i = 0; i < TFormGrafy::ChartCount; ++i) {
            grafy.TabGrafy->setCurrentIndex(i);
            QChartView *view = grafy.charts[i];
            // A chart on a newly chosen tab gets its final size only once the events have run;
            // reading its texts earlier would judge a layout the user never sees.
            QTest::qWait(50);
            QCoreApplication::processEvents();
            QStringList drawn;
            // Qt Charts draws axis labels and titles as text items of the view's scene, so the
            // items tell what really appears, while the chart's own data would tell just what was
            // asked for.
            for (QGraphicsItem *item : view->scene()->items())
                if (auto *text = dynamic_cast<QGraphicsTextItem *>(item); text && text->isVisible())
                    drawn << text->toPlainText();
            // A text is caught in two ways: it is drawn with three dots or with the single
            // ellipsis character, or the whole caption is missing among the drawn texts. "Ball
            // Praha" drawn as "Ball P..." would be reported both as the cut text and as the
            // missing caption.
            QStringList cut;
            for (const QString &t : drawn)
                if (t.contains(QStringLiteral("...")) || t.contains(QChar(0x2026)))
                    cut << t;
            const QStringList shown = ChartViews::barCaptions(view) << view->chart()->title();
            for (const QString &caption : shown)
                if (!drawn.contains(caption))
                    cut << caption;
            // The findings of all charts are gathered and checked once after the loop, so one run
            // names each chart that needs attention.
            if (!cut.isEmpty())
                unreadable << view->objectName() + QStringLiteral(": ") + cut.join(QLatin1String(" | "));
            if (!shots.isEmpty())
                QVERIFY(grafy.grab().save(shots + QStringLiteral("/grafy-%1.png").arg(i)));
        }
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QLatin1String("\n"))));
        QVERIFY(messages().isEmpty());
    }

    // Each picker bounds the other, and only the user's changes list anything.
    void pickerLimits()
    {
        standardLookups();
        addAcquiredAll({QDate(2024, 3, 1), QDate(2024, 3, 5), QDate(2024, 3, 10), QDate(2024, 3, 15)}, {}, {});
        setNow(QDateTime(QDate(2024, 3, 20), QTime(9, 0)));
        TFormMain &f = open();
        Database &db = f.MySQL57Connection1;
        // Recording must start before the view opens, since the first check counts the listing
        // made by the opening.
        db.setRecording(true);
        // Counts the logged statements that mention the date column and empties the log, so each
        // call tells what happened since the previous one. Where the result is dropped, the call
        // just clears the log before the next step.
        const auto listings = [&db] {
            int count = 0;
            for (const QString &s : db.statementLog())
                count += s.contains(QStringLiteral("zaznamy.datvzn"));
            db.statementLog().clear();
            return count;
        };
        QDateEdit *od = f.DateTimePickerDatvznOd;
        // The plain Czech word for the end, "do", is a C++ keyword.
        QDateEdit *doo = f.DateTimePickerDatvznDo;
        // Builds the whole expected statement from two dates written as the program writes them,
        // without leading zeros.
        const auto range = [](const char *from, const char *to) {
            return View::where(QStringLiteral("zaznamy.datvzn BETWEEN '%1' and '%2'").arg(QLatin1String(from), QLatin1String(to)))
                .recordStatement();
        };

        f.MenuItem3_4->trigger();
        QCOMPARE(listings(), 1);   // setting the pickers to today lists nothing more

        // A start after the end moves the end with it, without the end's event.
        userSets(od, QDate(2024, 3, 25));
        QCOMPARE(listings(), 1);
        // The start was set past the end, which stood at 20 March. The end's lower limit rises to
        // the new start and takes the end's date along. One listing in all means that this forced
        // move didn't list a second time.
        QCOMPARE(doo->minimumDate(), QDate(2024, 3, 25));
        QCOMPARE(doo->date(), QDate(2024, 3, 25));
        QCOMPARE(f.OLDSQL, range("2024-3-25", "2024-3-25"));
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("0"));

        userSets(od, QDate(2024, 3, 3));
        QCOMPARE(listings(), 1);
        // Moving the start back lowers the limit but leaves the end where it was, so the records
        // of 5, 10 and 15 March are listed.
        QCOMPARE(doo->date(), QDate(2024, 3, 25));
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("3"));

        // The end bounds the start from above.
        userSets(doo, QDate(2024, 3, 10));
        QCOMPARE(listings(), 1);
        QCOMPARE(od->maximumDate(), QDate(2024, 3, 10));
        QCOMPARE(f.OLDSQL, range("2024-3-3", "2024-3-10"));
        // The records of 5 and 10 March remain; the end day itself is included.
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("2"));

        // The start cannot pass the end, nor the end the start.
        userSets(od, QDate(2024, 3, 18));
        // 18 March lies above the start's upper limit, so the picker stops at 10 March and the
        // range is that single day.
        QCOMPARE(od->date(), QDate(2024, 3, 10));
        QCOMPARE(f.OLDSQL, range("2024-3-10", "2024-3-10"));
        // Drops the listing caused by the step above.
        listings();
        userSets(doo, QDate(2024, 2, 1));
        QCOMPARE(doo->date(), QDate(2024, 3, 10));
        QVERIFY(od->date() <= doo->date());
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("1"));

        // A date typed on the keyboard lists once, when it is complete.
        f.activateWindow();
        // Key presses reach the picker only when its window is active and the picker has the
        // focus.
        QVERIFY(QTest::qWaitForWindowActive(&f));
        od->setFocus();
        // The typed digits must replace the day, not the month or the year.
        od->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(od, QStringLiteral("05"));
        // The two digits alone list nothing; the date takes effect with Return. Listing on each
        // digit would query the database for dates the user never meant.
        QCOMPARE(listings(), 0);
        QTest::keyClick(od, Qt::Key_Return);
        QCOMPARE(od->date(), QDate(2024, 3, 5));
        QCOMPARE(listings(), 1);
        QCOMPARE(f.OLDSQL, range("2024-3-5", "2024-3-10"));

        // Other views set the pickers to today, within the limits, without listing.
        f.MenuItem2_1->trigger();
        // Clears what the other view's own listing may have logged, so the next count belongs to
        // HideCasove() alone.
        listings();
        f.HideCasove();
        QCOMPARE(listings(), 0);
        // The start was aimed at today, 20 March, but its upper limit was still the end's 10
        // March, so it stopped there. The end had no such limit above it and reached today.
        QCOMPARE(od->date(), QDate(2024, 3, 10));
        QCOMPARE(doo->date(), QDate(2024, 3, 20));
        QVERIFY(messages().isEmpty());
    }

    // ------------------------------------------------------------ Komplet --

    void overall_data()
    {
        QTest::addColumn<bool>("spare");
        QTest::addColumn<QStringList>("figures");   // StaticTextPocet11, 2..8
        // Kinds: A (Monster 500 CZ energy, twice when `spare`), B (Monster
        // 250 EN advertising), C (Red Bull 330 CZ), D (Red Bull 500 CZ
        // advertising), E (Big Shock! of a size missing from the table).
        QTest::newRow("one kind held twice") << true << QStringList{"6", "3", "3", "1", "2", "2", "4", "4"};
        QTest::newRow("every kind held once") << false << QStringList{"5", "3", "2", "1", "2", "2", "3", "5"};
    }

    void overall()
    {
        QFETCH(bool, spare);
        QFETCH(QStringList, figures);
        standardLookups();
        struct Kind {
            int znacka, velikost, jazyk, energy, reklama;
            const char *osobni;
        };
        // The last kind has size id 9, which standardLookups() doesn't define. It must still count
        // in the total, among the brands and among the kinds held once.
        QList<Kind> kinds = {
            {1, 1, 1, 1, 0, "a"}, {1, 2, 2, 1, 1, "b"}, {2, 3, 1, 0, 0, "c"}, {2, 1, 1, 1, 1, "d"}, {3, 9, 1, 0, 0, "e"}};
        if (spare)
            kinds.append(kinds.first());
        int batch = 0;
        for (const Kind &k : kinds) {
            TZaznam z = TestDb::sampleRecord(1, QString::fromLatin1(k.osobni));
            z.znacka = k.znacka;
            z.velikost = k.velikost;
            z.jazyk = k.jazyk;
            z.energy = k.energy;
            z.reklama = k.reklama;
            z.sarze = QStringLiteral("L%1").arg(batch++);   // pieces of one kind differ in batch
            TestDb::addRecord(z);
        }

        TFormMain &f = open();
        f.MenuItem2_3->trigger();
        // The exchange view lists a kind held twice as one row. Opening it first also sets TRADE,
        // so that the last check of this test can see it cleared.
        QCOMPARE(f.LPOMZAZNAMY.size(), spare ? 1 : 0);

        f.MenuItem3_3->trigger();
        QVERIFY(messages().isEmpty());
        // The order matches the `figures` column and the captions below, and all three must change
        // together.
        const int controls[] = {11, 2, 3, 4, 5, 6, 7, 8};
        QStringList shown;
        for (int k : controls)
            shown << f.staticTextPocet(k)->text();
        QCOMPARE(shown, figures);

        // The eighth figure is the number of rows of the grouped query of
        // the kinds held once.
        int rows = 0;
        // The rows are counted one by one over the direct connection, which gives the expected
        // figure without the window's own code.
        TestDb::direct().forEachRow(uniqueKindsStatement(), {}, [&rows](const QSqlQuery &) { ++rows; });
        QCOMPARE(f.StaticTextPocet8->text(), QString::number(rows));
        // Pins the columns that make up a kind. The batch isn't among them, so two cans that
        // differ just in batch are one kind, while another personal id makes another kind.
        QVERIFY(uniqueKindsStatement().contains(
            QStringLiteral("kody.ID Group by zaznamy.znacka,zaznamy.velikost,zaznamy.varianta,zaznamy.jazyk,zaznamy.energy,"
                           "zaznamy.vyroba,zaznamy.kod,zaznamy.potisk,zaznamy.osobniID HAVING pocet=1 ORDER BY znacky.znacka,")));

        const QStringList captions = {"Pocet kusů ve sbírce", "Počet značek ve sbírce", "Plechovek 500ml",
                                      "Plechovek 250ml",      "Počet jazyků ve sbírce", "Počet reklamních",
                                      "Počet energetických",  "Pocet jedinečných kusů"};
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(f.labelPocet(controls[i])->text(), captions[i]);
            QVERIFY(f.labelPocet(controls[i])->isVisible());
            QVERIFY(f.staticTextPocet(controls[i])->isVisible());
        }
        QVERIFY(f.StaticTextStatistika->isVisible());
        QCOMPARE(f.StaticTextStatistika->text(), QStringLiteral("Statistické údaje o sbírce:"));
        for (QWidget *c : std::initializer_list<QWidget *>{f.DBGridMain, f.EditBtnMain, f.DeleteBtnMain, f.StaticTextWelcome,
                                                           f.Image1, f.LabelPocet1, f.StaticTextPocet1, f.DateTimePickerDatvznOd,
                                                           f.DatumOdLabel, f.LabelPocet9, f.StaticTextPocet10,
                                                           f.DBLookupComboBox1, f.DBLookupComboBox2, f.CheckBox1})
            QVERIFY2(!c->isVisible(), qPrintable(c->objectName()));
        // The exchange view opened above had set it.
        QVERIFY(!f.TRADE);
    }

    // ----------------------------------------------------- hidden listings --

    void hiddenViews()
    {
        standardLookups();
        // By index, record h0 to h5, the brands and sizes are read in pairs: h1 is a Monster of
        // 250, h3 a Monster of 330, h4 a Big Shock! of 500.
        const int brands[] = {1, 1, 2, 1, 3, 2};
        const int sizes[] = {1, 2, 1, 3, 1, 1};
        for (int i = 0; i < 6; ++i) {
            TZaznam z = TestDb::sampleRecord(1, QStringLiteral("h%1").arg(i));
            z.znacka = brands[i];
            z.velikost = sizes[i];
            TestDb::addRecord(z);
        }
        TFormMain &f = open();
        // The menu items can't be seen, so the test calls their handlers directly instead of
        // triggering the actions.
        QVERIFY(!f.MenuItem3_1->isVisible());
        QVERIFY(!f.MenuItem3_2->isVisible());

        // Brands: the first entry of the table is chosen.
        f.MenuItem3_1Click();
        QCOMPARE(f.SORTBY, QStringLiteral("znacky"));
        QCOMPARE(f.LZNACKY.size(), 3);
        QCOMPARE(f.DBLookupComboBox1->currentText(), QStringLiteral("Monster"));
        QCOMPARE(verifyListing(f), (QSet<QString>{"h0", "h1", "h3"}));
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("3"));
        QCOMPARE(f.OLDSQL, View::where(QStringLiteral("zaznamy.znacka=1")).recordStatement());
        // Opening the view uses the labelled display; compare the sizes below, where a change in
        // the list switches it off.
        QVERIFY(f.gridModel()->labelled());
        for (QWidget *c : std::initializer_list<QWidget *>{f.DBLookupComboBox1, f.LabelPocet1, f.StaticTextPocet1, f.DBGridMain,
                                                           f.EditBtnMain, f.DeleteBtnMain})
            QVERIFY2(c->isVisible(), qPrintable(c->objectName()));

        // The second entry is Red Bull, brand 2, held by h2 and h5.
        f.DBLookupComboBox1->setCurrentIndex(1);
        QCOMPARE(verifyListing(f), (QSet<QString>{"h2", "h5"}));
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("2"));
        QCOMPARE(f.OLDSQLSHOW, View::where(QStringLiteral("zaznamy.znacka=2")).displayStatement());

        // A typed text that is no entry keeps the listing as it is.
        f.DBLookupComboBox1->setEditText(QStringLiteral("Red"));
        // "Red" is merely the beginning of an entry. Were a part of a name enough, each letter
        // typed would query the database and change the listing.
        QCOMPARE(verifyListing(f), (QSet<QString>{"h2", "h5"}));
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("2"));
        QCOMPARE(f.OLDSQL, View::where(QStringLiteral("zaznamy.znacka=2")).recordStatement());
        f.DBLookupComboBox1->setEditText(QStringLiteral("Big Shock!"));
        // A text equal to a whole entry works like choosing it from the list.
        QCOMPARE(verifyListing(f), (QSet<QString>{"h4"}));

        // Sizes: the list's changes use the unlabelled display.
        f.MenuItem3_2Click();
        QCOMPARE(f.SORTBY, QStringLiteral("velikosti"));
        QCOMPARE(f.DBLookupComboBox1->currentText(), QStringLiteral("500"));
        // Size 500 has id 1, which h0, h2, h4 and h5 carry. The same combo box now holds sizes in
        // place of brands.
        QCOMPARE(verifyListing(f), (QSet<QString>{"h0", "h2", "h4", "h5"}));
        QVERIFY(f.gridModel()->labelled());
        QVERIFY(f.DBLookupComboBox1->isVisible());
        f.DBLookupComboBox1->setCurrentIndex(2);
        QCOMPARE(verifyListing(f), (QSet<QString>{"h3"}));
        // The second argument, false, asks for the statement without labels, and the grid's model
        // must agree with it.
        QCOMPARE(f.OLDSQLSHOW, View::where(QStringLiteral("zaznamy.velikost=3"), false).displayStatement());
        QVERIFY(!f.gridModel()->labelled());

        // After leaving, the list is hidden and SORTBY stays.
        f.MenuItem2_1->trigger();
        QVERIFY(!f.DBLookupComboBox1->isVisible());
        // SORTBY therefore tells which list was opened last, not that one is open now.
        QCOMPARE(f.SORTBY, QStringLiteral("velikosti"));
        QVERIFY(messages().isEmpty());
    }

    // An empty lookup table lists nothing, and Refresh keeps it so.
    void hiddenViewOfEmptyTable()
    {
        standardLookups();
        TestDb::addRecord(TestDb::sampleRecord(1, QStringLiteral("x")));
        // The record added above keeps its brand id, although the brand itself no longer exists.
        TestDb::direct().exec(QStringLiteral("DELETE FROM znacky"));
        TFormMain &f = open();
        f.MenuItem2_2->trigger();
        // The grid holds one row before the brands are opened, so the empty listing below shows
        // that the old rows were really cleared.
        QCOMPARE(f.LPOMZAZNAMY.size(), 1);
        f.MenuItem3_1Click();
        QVERIFY(messages().isEmpty());
        QCOMPARE(f.DBLookupComboBox1->count(), 0);
        QVERIFY(f.LZNACKY.isEmpty());
        QVERIFY(f.LPOMZAZNAMY.isEmpty());
        QCOMPARE(f.DBGridMain->model()->rowCount(), 0);
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("0"));
        // With no entries no text can match, so typing a former brand lists nothing and reports no
        // error.
        f.DBLookupComboBox1->setEditText(QStringLiteral("Monster"));
        QVERIFY(f.LPOMZAZNAMY.isEmpty());
        f.Refresh();
        QVERIFY(messages().isEmpty());
        QVERIFY(f.LPOMZAZNAMY.isEmpty());
        QCOMPARE(f.DBGridMain->model()->rowCount(), 0);
        // Just the listing of the view is empty; the window still holds the record itself.
        QCOMPARE(f.LZAZNAMY.size(), 1);
    }

    // ----------------------------------------------------------- failures --

    void failures_data()
    {
        // `view` picks the branch in failures() and `table` is the table taken away beforehand. A
        // name that failures() doesn't know ends in its last branch, the list change, so a new
        // view needs a branch of its own there.
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("table");
        QTest::newRow("Komplet at the size counts") << "komplet"
                                                    << "velikosti";
        QTest::newRow("Časová") << "casova"
                                << "zaznamy";
        QTest::newRow("date range") << "range"
                                    << "zaznamy";
        QTest::newRow("Značky") << "znacky"
                                << "znacky";
        QTest::newRow("list change") << "list"
                                     << "zaznamy";
    }

    void failures()
    {
        QFETCH(QString, view);
        QFETCH(QString, table);
        standardLookups();
        addAcquiredAll({QDate(2024, 3, 1), QDate(2024, 3, 5)}, {}, {});
        setNow(QDateTime(QDate(2024, 3, 20), QTime(9, 0)));
        TFormMain &f = open();
        // These two failures happen in a view that is already open, so the view must be opened
        // while its tables still exist.
        if (view == QLatin1String("range"))
            f.MenuItem3_4->trigger();
        if (view == QLatin1String("list"))
            f.MenuItem3_1Click();
        // The dash marks each figure as untouched. Whatever still shows it after the failure was
        // not written by the program.
        for (int k = 1; k <= 11; ++k)
            f.staticTextPocet(k)->setText(QStringLiteral("-"));

        // Renaming makes statements on this table fail while the connection and the other tables
        // keep working, and no data is lost.
        TestDb::direct().exec(QStringLiteral("RENAME TABLE %1 TO %1_away").arg(table));
        // Runs on leaving the test, also after a failed comparison. Without it the table would
        // stay away and the tests that follow would fail too.
        const auto restore =
            qScopeGuard([table] { TestDb::direct().exec(QStringLiteral("RENAME TABLE %1_away TO %1").arg(table)); });

        if (view == QLatin1String("komplet")) {
            f.MenuItem3_3->trigger();
            QCOMPARE(messages(), QStringList{dbMessage});
            // The counts before the failing one are written; the pairs stay hidden.
            QCOMPARE(f.StaticTextPocet11->text(), QStringLiteral("2"));
            // Total and brands are counted before the sizes: two records of one and the same
            // brand. The sizes are the first to need the missing table.
            QCOMPARE(f.StaticTextPocet2->text(), QStringLiteral("1"));
            for (int k : {3, 4, 5, 6, 7, 8})
                QCOMPARE(f.staticTextPocet(k)->text(), QStringLiteral("-"));
            // The heading is already shown when the counts fail, unlike the pairs of caption and
            // figure.
            QVERIFY(f.StaticTextStatistika->isVisible());
            for (int k : {11, 2, 8})
                QVERIFY(!f.labelPocet(k)->isVisible() && !f.staticTextPocet(k)->isVisible());
        } else if (view == QLatin1String("casova")) {
            f.MenuItem3_4->trigger();
            QCOMPARE(messages(), QStringList{dbMessage});
            QCOMPARE(f.StaticTextPocet9->text(), QStringLiteral("-"));
            QCOMPARE(f.StaticTextPocet10->text(), QStringLiteral("-"));
            // The view had not been opened before, so neither its pickers nor its grid may appear
            // with nothing behind them.
            QVERIFY(!f.DateTimePickerDatvznOd->isVisible());
            QVERIFY(!f.DBGridMain->isVisible());
        } else if (view == QLatin1String("range")) {
            // The picker shows 1 March, the earliest record, so 2 March is a real change and runs
            // the listing.
            userSets(f.DateTimePickerDatvznOd, QDate(2024, 3, 2));
            QCOMPARE(messages(), QStringList{dbMessage});
            QCOMPARE(f.StaticTextPocet9->text(), QStringLiteral("-"));
            QCOMPARE(f.StaticTextPocet10->text(), QStringLiteral("-"));
            // The rows of the former range are cleared, since they would no longer fit the dates
            // shown.
            QVERIFY(f.LPOMZAZNAMY.isEmpty());
        } else if (view == QLatin1String("znacky")) {
            f.MenuItem3_1Click();
            QCOMPARE(messages(), QStringList{dbMessage});
            QVERIFY(!f.DBLookupComboBox1->isVisible());
            QVERIFY(!f.DBGridMain->isVisible());
            // SORTBY is set before the brands are read, so it has its new value although the view
            // never appeared.
            QCOMPARE(f.SORTBY, QStringLiteral("znacky"));
        } else {
            // The brands were loaded before the table went away, so the text matches an entry and
            // the query for its records is what fails.
            f.DBLookupComboBox1->setEditText(QStringLiteral("Red Bull"));
            QCOMPARE(messages(), QStringList{dbMessage});
            QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("-"));
        }
    }

    // --------------------------------------------------------------- help --

    void helpFromTheMenus()
    {
        TFormMain &f = open();
        bool ran = false;
        whenModalOpens(
            [&f](TFormHelp &h) {
                // A comparison that fails in here leaves just this lambda; whenModalOpens() then
                // closes the window and the test goes on.
                QCOMPARE(h.parentWidget(), &f);
                QCOMPARE(h.windowTitle(), QStringLiteral("Nápověda"));
                QVERIFY(h.TabControl1->isVisible());
                QCOMPARE(h.TabControl1->currentIndex(), 0);
                QCOMPARE(h.TabControl1->tabText(0), QStringLiteral("Zobrzení"));
                QCOMPARE(shownHelp(h), QStringList{QStringLiteral("StaticTextHelp1")});
                QVERIFY(h.StaticTextHelp1->text().startsWith(QStringLiteral("Zobrazení\r\n\r\nProcházení sbírky.")));
            },
            &ran);
        f.MenuItem4_1->trigger();
        QVERIFY(ran);

        // Reset before each opening, or the true left by the previous window would hide that this
        // one never opened.
        ran = false;
        whenModalOpens(
            [&f](TFormHelp &h) {
                QCOMPARE(h.parentWidget(), &f);
                QCOMPARE(h.windowTitle(), QStringLiteral("O aplikaci"));
                // The about box is the same window without its tabs, showing a text of its own.
                QVERIFY(!h.TabControl1->isVisible());
                QCOMPARE(shownHelp(h), QStringList{QStringLiteral("StaticTextHelp6")});
                QVERIFY(h.StaticTextHelp6->text().startsWith(
                    QStringLiteral("Aplikace pro katalogizaci sbírky energetických nápojů.")));
            },
            &ran);
        f.MenuItem4_2->trigger();
        QVERIFY(ran);

        // A fresh window again: the help, not the about box.
        ran = false;
        whenModalOpens(
            [](TFormHelp &h) {
                QCOMPARE(h.windowTitle(), QStringLiteral("Nápověda"));
                QVERIFY(h.TabControl1->isVisible());
                QCOMPARE(shownHelp(h), QStringList{QStringLiteral("StaticTextHelp1")});
            },
            &ran);
        f.MenuItem4_1->trigger();
        QVERIFY(ran);
        // A closed help window must be deleted too. Otherwise each opening would leave one more
        // child behind for as long as the main window lives.
        QVERIFY(f.findChildren<TFormHelp *>().isEmpty());
    }

    void helpFromTheEditor()
    {
        open();
        // Created on its own, without the main window as parent, so the parent checked below can
        // only be the editor.
        TFormNovyZaznam editor;
        editor.show();
        bool ran = false;
        whenModalOpens(
            [&editor](TFormHelp &h) {
                QCOMPARE(h.parentWidget(), &editor);
                QCOMPARE(h.windowTitle(), QStringLiteral("Nápověda"));
                // From the editor the help opens at the second tab, on entering data, instead of
                // the first one used by the main menu.
                QCOMPARE(h.TabControl1->currentIndex(), 1);
                QCOMPARE(h.TabControl1->tabText(1), QStringLiteral("Vkládání dat"));
                QCOMPARE(shownHelp(h), QStringList{QStringLiteral("StaticTextHelp3")});
                QVERIFY(h.StaticTextHelp3->text().startsWith(QStringLiteral("Vkládání dat probíhá pomocí editačního okna.")));
            },
            &ran);
        editor.MenuItem2->trigger();
        QVERIFY(ran);
        QVERIFY(editor.findChildren<TFormHelp *>().isEmpty());
    }

    // ------------------------------------------------------- screenshots --

    // Pictures of the two views on a generated collection (VZ_SCREENSHOTS=<folder>).
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("VZ_SCREENSHOTS");
        // Skipped in an ordinary run, before the costly generation of 3000 records.
        if (dir.isEmpty())
            QSKIP("VZ_SCREENSHOTS not set");
        GeneratorOptions o;
        o.records = 3000;
        o.scans = false;
        o.replace = true;
        // The last acquisition and the frozen clock share one day, so the time view reaches up to
        // the newest record and no record lies in the future.
        o.lastAcquisition = QDate(2026, 6, 30);
        generateCatalogue(TestDb::direct(), o);
        setNow(QDateTime(QDate(2026, 6, 30), QTime(15, 0)));
        TFormMain &f = open();
        f.MenuItem3_3->trigger();
        QVERIFY(f.grab().save(dir + "/stats-komplet.png"));
        f.MenuItem3_4->trigger();
        // Narrows the range to the last half year, so the picture shows the view after a user's
        // choice.
        userSets(f.DateTimePickerDatvznOd, QDate(2026, 1, 1));
        QVERIFY(f.grab().save(dir + "/stats-casova.png"));
        QVERIFY(messages().isEmpty());
    }
};

// Provides a main() with a full application object, which the windows need. The moc file is
// included below because the test class is declared in a source file and not in a header.
QTEST_MAIN(TestStatistics)
#include "test_statistics.moc"

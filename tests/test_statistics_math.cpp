// The arithmetic of the time statistics: date literals, whole days and
// months of a span, and the two averages as the window shows them.
#include "listing/statistics.h"

#include <QTimeZone>
#include <QtTest>

namespace {
// Fixed here so that the expected decimal comma does not depend on the locale of the machine
// running the tests.
const QLocale czech(QLocale::Czech, QLocale::Czechia);
// Builds a local time without naming a zone. Rows that depend on a clock change need an explicit
// zone instead, as the summer time row does.
QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}
}

// QtTest runs each private slot as a test, except those ending in _data. These fill the table for
// the slot whose name they extend, and that slot then runs once per row. The checks call
// Statistics directly and pass in the date, time or locale they depend on, so rows share no state
// and their order does not matter.
class TestStatisticsMath : public QObject {
    Q_OBJECT
private slots:
    void pickerFormats_data()
    {
        // The column name and type must match the QFETCH in the test slot, otherwise the run fails
        // there and not at compile time.
        QTest::addColumn<QString>("shortFormat");
        QTest::addColumn<QString>("picker");
        QTest::newRow("Czech") << QStringLiteral("dd.MM.yy") << QStringLiteral("dd.MM.yyyy");
        // Day and month are widened to two digits and the year to four, while the order and the
        // separators stay.
        QTest::newRow("US: order kept") << QStringLiteral("M/d/yy") << QStringLiteral("MM/dd/yyyy");
        QTest::newRow("year first") << QStringLiteral("yyyy/MM/dd") << QStringLiteral("yyyy/MM/dd");
        QTest::newRow("separators with spaces") << QStringLiteral("yyyy. MM. dd.") << QStringLiteral("yyyy. MM. dd.");
        // The quotes must survive too, because without them the letter would no longer be marked
        // as literal text.
        QTest::newRow("quoted text stays") << QStringLiteral("d.MM.yy 'г'.") << QStringLiteral("dd.MM.yyyy 'г'.");
        QTest::newRow("month name becomes a number") << QStringLiteral("d MMM yyyy") << QStringLiteral("dd MM yyyy");
        // Widening alone would give "dd. MM." with no year to pick, so the whole format is
        // replaced by the default, the same one an empty format gets.
        QTest::newRow("no year") << QStringLiteral("d. M.") << QStringLiteral("dd.MM.yyyy");
        QTest::newRow("empty") << QString() << QStringLiteral("dd.MM.yyyy");
    }
    void pickerFormats()
    {
        QFETCH(QString, shortFormat);
        QFETCH(QString, picker);
        QCOMPARE(Statistics::pickerFormat(shortFormat), picker);
        // the pickers show a date of this format as it was written
        const QDate day(2024, 3, 5);
        // The round trip needs the four-digit year: QDate reads a two-digit "24" as 1924, so the
        // parsed day would differ from the original.
        QCOMPARE(QDate::fromString(QLocale::c().toString(day, picker), picker), day);
    }

    void dateLiterals_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("literal");
        QTest::newRow("no leading zeros") << QDate(2024, 3, 5) << QStringLiteral("'2024-3-5'");
        QTest::newRow("two-digit month and day") << QDate(2024, 12, 31) << QStringLiteral("'2024-12-31'");
        // Only leading zeros are dropped; the zero that belongs to 10 has to remain.
        QTest::newRow("zero in the month") << QDate(2023, 10, 1) << QStringLiteral("'2023-10-1'");
    }
    void dateLiterals()
    {
        QFETCH(QDate, date);
        QFETCH(QString, literal);
        QCOMPARE(Statistics::dateLiteral(date), literal);
    }

    void conditions()
    {
        QCOMPARE(Statistics::conditionUpTo(QDate(2024, 3, 2)), QStringLiteral("zaznamy.datvzn<='2024-3-2'"));
        // BETWEEN includes both ends in SQL, so records dated on the first or the last day of the
        // range are counted.
        QCOMPARE(Statistics::conditionBetween(QDate(2024, 3, 1), QDate(2024, 3, 11)),
                 QStringLiteral("zaznamy.datvzn BETWEEN '2024-3-1' and '2024-3-11'"));
    }

    void spanUpToNow_data()
    {
        QTest::addColumn<QDate>("earliest");
        QTest::addColumn<QDateTime>("now");
        // The values below carry LL because a row's value must have exactly the column's type; a
        // plain int would not match qint64.
        QTest::addColumn<qint64>("days");
        QTest::addColumn<qint64>("months");
        // 31 days of January, 29 of February and 1 of March make 61, and 61 / 30.4375 is just over
        // 2.
        QTest::newRow("1 Jan to 2 Mar") << QDate(2024, 1, 1) << at(2024, 3, 2, 9, 30) << 61LL << 2LL;
        QTest::newRow("earliest is today") << QDate(2024, 3, 2) << at(2024, 3, 2, 23, 59, 59) << 0LL << 0LL;
        QTest::newRow("one day less a second") << QDate(2024, 3, 1) << at(2024, 3, 1, 23, 59, 59) << 0LL << 0LL;
        // 2 x 30.4375 days end on the 60th day at 21:00: the time of day
        // decides whether the second month is complete
        QTest::newRow("second month not yet") << QDate(2024, 1, 1) << at(2024, 3, 1, 20, 59, 59) << 60LL << 1LL;
        // 60 days and 21 hours are exactly 60.875 days, so reaching the boundary already completes
        // the month.
        QTest::newRow("second month complete") << QDate(2024, 1, 1) << at(2024, 3, 1, 21, 0, 0) << 60LL << 2LL;
        // A month of 30.4375 days is 30 days, 10 hours and 30 minutes; this row is one minute
        // short of it.
        QTest::newRow("first month at 10:30") << QDate(2024, 1, 1) << at(2024, 1, 31, 10, 29) << 30LL << 0LL;
        QTest::newRow("first month complete") << QDate(2024, 1, 1) << at(2024, 1, 31, 10, 30) << 30LL << 1LL;
        // summer time began on 31 March: the span still counts whole calendar days
        const QTimeZone prague("Europe/Prague");
        // The clock change takes away one hour, so only 31 days and 23.5 hours have elapsed since
        // midnight on 1 March. Dividing elapsed time by 24 hours would give 31, not 32.
        QTest::newRow("across summer time") << QDate(2024, 3, 1) << QDateTime(QDate(2024, 4, 2), QTime(0, 30), prague) << 32LL
                                            << 1LL;
        // 20 x 365 days plus 5 leap days is 7305, which is exactly 240 x 30.4375.
        QTest::newRow("a long collection") << QDate(2004, 5, 1) << at(2024, 5, 1, 12) << 7305LL << 240LL;
    }
    void spanUpToNow()
    {
        QFETCH(QDate, earliest);
        QFETCH(QDateTime, now);
        QFETCH(qint64, days);
        QFETCH(qint64, months);
        const Statistics::Periods p = Statistics::periodsSince(earliest, now);
        QCOMPARE(p.days, days);
        QCOMPARE(p.months, months);
    }

    void spanOfRange_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<qint64>("days");
        QTest::addColumn<qint64>("months");
        // The span is the difference of the two dates, so a range of a single day has length 0.
        // The averages have to cope with that zero.
        QTest::newRow("one day") << QDate(2024, 3, 1) << QDate(2024, 3, 1) << 0LL << 0LL;
        QTest::newRow("1 to 11 March") << QDate(2024, 3, 1) << QDate(2024, 3, 11) << 10LL << 0LL;
        // Dates carry no time of day, so 30 days stay below 30.4375 and no month is complete,
        // although the range covers all of March.
        QTest::newRow("30 days") << QDate(2024, 3, 1) << QDate(2024, 3, 31) << 30LL << 0LL;
        QTest::newRow("31 days") << QDate(2024, 3, 1) << QDate(2024, 4, 1) << 31LL << 1LL;
        // 60 / 30.4375 is about 1.97 and is cut down to 1, not rounded.
        QTest::newRow("60 days") << QDate(2024, 1, 1) << QDate(2024, 3, 1) << 60LL << 1LL;
        QTest::newRow("61 days") << QDate(2024, 1, 1) << QDate(2024, 3, 2) << 61LL << 2LL;
        QTest::newRow("a leap year") << QDate(2024, 1, 1) << QDate(2025, 1, 1) << 366LL << 12LL;
    }
    void spanOfRange()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(qint64, days);
        QFETCH(qint64, months);
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE(Statistics::periodsBetween(from, to), (Statistics::Periods{days, months}));
    }

    void averages_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<qint64>("periods");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        // 90 / 61 is 1.475..., shown as 1,48 with two decimals.
        QTest::newRow("90 in 61 days") << 90LL << 61LL << czech << QStringLiteral("1,48");
        QTest::newRow("90 in 2 months") << 90LL << 2LL << czech << QStringLiteral("45,00");
        // With no whole period to divide by, the count itself is the average, so there is no
        // division by zero.
        QTest::newRow("no whole period gives N") << 7LL << 0LL << czech << QStringLiteral("7,00");
        QTest::newRow("nothing in no period") << 0LL << 0LL << czech << QStringLiteral("0,00");
        QTest::newRow("nothing in a long span") << 0LL << 27700LL << czech << QStringLiteral("0,00");
        QTest::newRow("half") << 5LL << 10LL << czech << QStringLiteral("0,50");
        QTest::newRow("two thirds round up") << 2LL << 3LL << czech << QStringLiteral("0,67");
        // Locale formatting groups digits by default, so grouping has to be turned off for this
        // text to match.
        QTest::newRow("no thousands separator") << 123456LL << 1LL << czech << QStringLiteral("123456,00");
        QTest::newRow("locale decides the separator")
            << 90LL << 61LL << QLocale(QLocale::English, QLocale::UnitedStates) << QStringLiteral("1.48");
        QTest::newRow("no thousands separator, English")
            << 1234567LL << 0LL << QLocale(QLocale::English, QLocale::UnitedStates) << QStringLiteral("1234567.00");
    }
    void averages()
    {
        QFETCH(qint64, n);
        QFETCH(qint64, periods);
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QCOMPARE(Statistics::average(n, periods, locale), text);
    }

    // The time view's whole computation on the examples of the collection.
    void timeView_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QDate>("earliest");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("perDay");
        QTest::addColumn<QString>("perMonth");
        // The span is 61 days and 2 months, giving 90 / 61 and 90 / 2.
        QTest::newRow("90 since 1 January") << 90LL << QDate(2024, 1, 1) << at(2024, 3, 2, 14) << QStringLiteral("1,48")
                                            << QStringLiteral("45,00");
        QTest::newRow("all acquired today") << 4LL << QDate(2024, 3, 2) << at(2024, 3, 2, 14) << QStringLiteral("4,00")
                                            << QStringLiteral("4,00");
        // nothing acquired: the earliest date keeps its starting value, far in the future
        QTest::newRow("nothing acquired") << 0LL << Statistics::earliestStart() << at(2024, 3, 2, 14) << QStringLiteral("0,00")
                                          << QStringLiteral("0,00");
    }
    void timeView()
    {
        QFETCH(qint64, n);
        QFETCH(QDate, earliest);
        QFETCH(QDateTime, now);
        QFETCH(QString, perDay);
        QFETCH(QString, perMonth);
        // Runs span, division and formatting in one call. In the row with nothing acquired, the
        // start lies after now, and the result must still be a plain zero without a minus sign.
        const Statistics::Averages a = Statistics::averagesSince(n, earliest, now, czech);
        QCOMPARE(a.perDay, perDay);
        QCOMPARE(a.perMonth, perMonth);
    }

    void dateRange_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("perDay");
        QTest::addColumn<QString>("perMonth");
        // 5 / 10 days is 0,50, but 10 days hold no whole month, so the monthly figure falls back
        // to the count of 5.
        QTest::newRow("1 to 11 March") << 5LL << QDate(2024, 3, 1) << QDate(2024, 3, 11) << QStringLiteral("0,50")
                                       << QStringLiteral("5,00");
        QTest::newRow("one day") << 3LL << QDate(2024, 3, 1) << QDate(2024, 3, 1) << QStringLiteral("3,00")
                                 << QStringLiteral("3,00");
        // Empty refers to the count, not the dates: the range spans 61 days and 2 months with no
        // records in it.
        QTest::newRow("empty range") << 0LL << QDate(2024, 3, 1) << QDate(2024, 5, 1) << QStringLiteral("0,00")
                                     << QStringLiteral("0,00");
    }
    void dateRange()
    {
        QFETCH(qint64, n);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, perDay);
        QFETCH(QString, perMonth);
        const Statistics::Averages a = Statistics::averagesBetween(n, from, to, czech);
        QCOMPARE(a.perDay, perDay);
        QCOMPARE(a.perMonth, perMonth);
    }
};

// Supplies main() with a QCoreApplication, so the tests run without a display. The moc output is
// included after the class because Q_OBJECT is used in a source file, not a header.
QTEST_GUILESS_MAIN(TestStatisticsMath)
#include "test_statistics_math.moc"

// What the charts count: bars per day or month of a range, the largest
// slices and "ostatní", and the counts the catalogue's statements return
// compared with plain SQL over the same small catalogue.

#include "listing/charts.h"
#include "tests/fixture.h"

#include <QSqlQuery>

using namespace Charts;

// Checks the chart figures in two steps: fixed dates and slices go straight into the bucket,
// caption and share functions, then a catalogue of seven records is read through the same path as
// the charts and compared with separate COUNT(*) queries. The bars and slices must lose nothing,
// so several tests also compare their sum with the number of records that went in. The database is
// reset before each test function and each data row. Declaring the metatype lets Step be a column
// type in the data-driven tests.
Q_DECLARE_METATYPE(Charts::Step)

namespace {
QDate d(int y, int m, int day)
{
    return QDate(y, m, day);
}

// "first..last=count" for each bar, joined by blanks.
QString describe(const QVector<Bucket> &bars)
{
    // No bars give an empty string, which is what the backwards row expects. Only month and day
    // are written, as the rows of the bucket test stay within one year.
    QStringList out;
    for (const Bucket &b : bars)
        out << QStringLiteral("%1..%2=%3")
                   .arg(b.first.toString(QStringLiteral("MM-dd")), b.last.toString(QStringLiteral("MM-dd")))
                   .arg(b.count);
    return out.join(QLatin1Char(' '));
}
}

class TestCharts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestDb::prepare(); }
    void init() { TestDb::reset(); }

    void step_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<Step>("step");
        QTest::newRow("one day") << d(2024, 3, 5) << d(2024, 3, 5) << Step::Day;
        // The limit is counted in calendar months, not in days: 31 January plus two months is 31
        // March, so this range still gets daily bars. In the next row 1 January plus two months is
        // 1 March, and the range ends one day later.
        QTest::newRow("exactly two months") << d(2024, 1, 31) << d(2024, 3, 31) << Step::Day;
        QTest::newRow("two months and a day") << d(2024, 1, 1) << d(2024, 3, 2) << Step::Month;
        QTest::newRow("years") << d(2020, 1, 1) << d(2024, 3, 2) << Step::Month;
    }
    void step()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(Step, step);
        QCOMPARE(stepFor(from, to), step);
    }

    void buckets_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("bars");
        QTest::newRow("days, empty ones included, outside ones left out")
            << d(2024, 3, 1) << d(2024, 3, 4) << Step::Day << "03-01..03-01=2 03-02..03-02=0 03-03..03-03=0 03-04..03-04=1";
        // The outer bars start and end with the range, not with the month: 1 February and 11 April
        // fall outside, so the counts are 1, then 2 + 1 + 1 = 4 for March, then 1. The next row
        // takes both days in and gets 2, 4 and 2.
        QTest::newRow("months cut by the range")
            << d(2024, 2, 15) << d(2024, 4, 10) << Step::Month << "02-15..02-29=1 03-01..03-31=4 04-01..04-10=1";
        QTest::newRow("whole months") << d(2024, 2, 1) << d(2024, 4, 30) << Step::Month
                                      << "02-01..02-29=2 03-01..03-31=4 04-01..04-30=2";
        QTest::newRow("backwards: no bar") << d(2024, 3, 5) << d(2024, 3, 1) << Step::Day << "";
    }
    void buckets()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(Step, step);
        QFETCH(QString, bars);
        const QMap<QDate, qint64> perDay = {{d(2024, 2, 1), 1},  {d(2024, 2, 20), 1}, {d(2024, 3, 1), 2}, {d(2024, 3, 4), 1},
                                            {d(2024, 3, 31), 1}, {d(2024, 4, 10), 1}, {d(2024, 4, 11), 1}};
        const QVector<Bucket> got = timeBuckets(perDay, from, to, step);
        QCOMPARE(describe(got), bars);
        // The bars add up to the days of the range.
        qint64 inRange = 0, sum = 0;
        // The expected total comes straight from the map, independent of how the days are grouped.
        // From 15 February to 10 April it is 6, and for the backwards range both sums stay 0.
        for (auto it = perDay.cbegin(); it != perDay.cend(); ++it)
            if (it.key() >= from && it.key() <= to)
                inRange += it.value();
        for (const Bucket &b : got)
            sum += b.count;
        QCOMPARE(sum, inRange);
    }

    void captions()
    {
        QCOMPARE(bucketCaption({d(2024, 3, 5), d(2024, 3, 5), 2}, Step::Day), QStringLiteral("5. 3."));
        QCOMPARE(bucketCaption({d(2024, 3, 1), d(2024, 3, 31), 2}, Step::Month), QStringLiteral("3/2024"));
        // A bar covering its whole month is named by the month; one cut short, as in the next
        // line, shows its first and last day instead. An empty bar still gets a text with 0.
        QCOMPARE(bucketToolTip({d(2024, 3, 1), d(2024, 3, 31), 12}, Step::Month), QStringLiteral("březen 2024: 12 ks"));
        QCOMPARE(bucketToolTip({d(2024, 3, 1), d(2024, 3, 11), 5}, Step::Month), QStringLiteral("1. 3. – 11. 3. 2024: 5 ks"));
        QCOMPARE(bucketToolTip({d(2024, 3, 5), d(2024, 3, 5), 0}, Step::Day), QStringLiteral("5. 3. 2024: 0 ks"));
    }

    void topSharesRule()
    {
        QVector<Share> many;
        // Counts run from 20 for z00 down to 3 for z17, so the fifteenth slice is z14 with 6 and
        // the rest adds up to 5 + 4 + 3. The entry of 0 appended below changes no sum.
        for (int i = 0; i < 18; ++i)
            many.append({QStringLiteral("z%1").arg(i, 2, 10, QLatin1Char('0')), 20 - i});
        many.append({QString(), 0});
        const QVector<Share> top = topShares(many, 15);
        QCOMPARE(top.size(), 16);
        QCOMPARE(top.first(), (Share{QStringLiteral("z00"), 20}));
        QCOMPARE(top[14], (Share{QStringLiteral("z14"), 6}));
        QCOMPARE(top.last(), (Share{QStringLiteral("ostatní"), 5 + 4 + 3}));
        // Missing and empty texts make one slice; equal counts by label; no "ostatní" when all fit.
        const QVector<Share> few =
            topShares({{QStringLiteral("b"), 2}, {QString(), 1}, {QStringLiteral(" "), 2}, {QStringLiteral("a"), 2}}, 15);
        // The null text with 1 and the blank one with 2 merge into 3, which puts them ahead of the
        // two slices of 2.
        QCOMPARE(few, (QVector<Share>{{QStringLiteral("(neuvedeno)"), 3}, {QStringLiteral("a"), 2}, {QStringLiteral("b"), 2}}));
        QVERIFY(topShares({}, 15).isEmpty());
    }

    // The counts the charts are drawn from equal what plain SQL counts.
    void countsMatchTheCatalogue()
    {
        TestDb::addLookup(QStringLiteral("znacky"), 1, QStringLiteral("Monster"));
        TestDb::addLookup(QStringLiteral("znacky"), 2, QStringLiteral("Big Shock!"));
        TestDb::addLookup(QStringLiteral("velikosti"), 1, QStringLiteral("500"));
        TestDb::addLookup(QStringLiteral("velikosti"), 2, QStringLiteral("250"));
        TestDb::addLookup(QStringLiteral("jazyky"), 1, QStringLiteral("CZ"));
        TestDb::addLookup(QStringLiteral("vyroba"), 1, QStringLiteral("Ball"));
        const QDate days[] = {d(2024, 1, 5), d(2024, 1, 5), d(2024, 2, 1), QDate(), d(2024, 4, 30), QDate(), d(2024, 1, 31)};
        int n = 0;
        for (const QDate &day : days) {
            TZaznam z = TestDb::sampleRecord(1, QStringLiteral("k%1").arg(n));
            // For n from 0 to 6 this gives brand 2 three times, brand 1 three times and the id
            // without a row once. By the same counter, sizes split 4 to 3, and four records point
            // to a production id that has no row.
            z.znacka = n % 3 == 0 ? 2 : (n == 5 ? 9 : 1);   // 9: a brand row that is gone
            z.velikost = 1 + n % 2;
            z.vyroba = n % 2 ? 1 : 7;
            z.datvzn = day.isValid() ? QDateTime(day, QTime(0, 0)) : NullDate::value();
            TestDb::addRecord(z);
            ++n;
        }
        Database &db = TestDb::direct();
        QCOMPARE(readUndated(db), 2);
        const QMap<QDate, qint64> perDay = readPerDay(db);
        QCOMPARE(perDay, (QMap<QDate, qint64>{{d(2024, 1, 5), 2}, {d(2024, 1, 31), 1}, {d(2024, 2, 1), 1}, {d(2024, 4, 30), 1}}));
        const QVector<Bucket> months = timeBuckets(perDay, perDay.firstKey(), perDay.lastKey(), Step::Month);
        // The records carry midnight, so BETWEEN includes those dated on the last day of a bar.
        // March has no record but still gets its bar, which makes four months.
        for (const Bucket &b : months)
            QCOMPARE(b.count,
                     db.scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE datvzn BETWEEN ? AND ?"), {b.first, b.last})
                         .toLongLong());
        QCOMPARE(months.size(), 4);

        struct Dim {
            Dimension d;
            const char *table;
            const char *text;
            const char *column;
        };
        // The lookup's text column and the record's id column are given apart because they differ
        // for production: nazev against vyroba.
        const Dim dims[] = {{Dimension::Znacka, "znacky", "znacka", "znacka"},
                            {Dimension::Velikost, "velikosti", "velikost", "velikost"},
                            {Dimension::Jazyk, "jazyky", "jazyk", "jazyk"},
                            {Dimension::Vyroba, "vyroba", "nazev", "vyroba"}};
        for (const Dim &dim : dims) {
            const QVector<Share> shares = topShares(readShares(db, dim.d), 15);
            qint64 sum = 0;
            for (const Share &s : shares) {
                sum += s.count;
                const QString sql =
                    s.label == missingLabel()
                        ? QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE %1 NOT IN (SELECT ID FROM %2)")
                              .arg(QLatin1String(dim.column), QLatin1String(dim.table))
                        : QStringLiteral("SELECT COUNT(*) FROM zaznamy JOIN %1 ON %1.ID = zaznamy.%3 WHERE %1.%2 = ?")
                              .arg(QLatin1String(dim.table), QLatin1String(dim.text), QLatin1String(dim.column));
                QCOMPARE(s.count,
                         db.scalar(sql, s.label == missingLabel() ? QVariantList() : QVariantList{s.label}).toLongLong());
            }
            // Each record falls into exactly one slice of a dimension, undated ones and those with
            // a dangling id included.
            QCOMPARE(sum, 7);
        }
        QCOMPARE(topShares(readShares(db, Dimension::Znacka)),
                 (QVector<Share>{
                     {QStringLiteral("Big Shock!"), 3}, {QStringLiteral("Monster"), 3}, {QStringLiteral("(neuvedeno)"), 1}}));
    }
};

QTEST_MAIN(TestCharts)
#include "test_charts.moc"

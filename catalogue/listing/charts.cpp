/*
 * Prepares the numbers and Czech captions for charts of the collection. For the time chart,
 * readPerDay supplies counts per day, stepFor picks the bar width, and timeBuckets adds the days
 * up into bars that the caption and tooltip functions describe. For the share chart, readShares
 * supplies counts per lookup value and topShares reduces them to a few slices. The functions share
 * no state; only the read functions touch the database.
 */
#include "listing/charts.h"
#include "connection/database.h"
#include "records/types.h"

#include <QSqlQuery>

#include <algorithm>

namespace Charts {

Step stepFor(const QDate &from, const QDate &to)
{
    // The limit is inclusive: 15 January to 15 March is still shown by day, 16 March switches to
    // months.
    return to <= from.addMonths(2) ? Step::Day : Step::Month;
}

QVector<Bucket> timeBuckets(const QMap<QDate, qint64> &perDay, const QDate &from, const QDate &to, Step step)
{
    QVector<Bucket> out;
    if (!from.isValid() || !to.isValid() || from > to)
        return out;
    for (QDate first = from; first <= to;) {
        // Month bars follow the calendar, so the first and last may be partial: 15 January to 10
        // March gives 15 to 31 January, all of February and 1 to 10 March. The bars join without
        // gaps, and one without entries keeps the count 0.
        QDate last = step == Step::Day ? first : QDate(first.year(), first.month(), first.daysInMonth());
        if (last > to)
            last = to;
        out.append(Bucket{first, last, 0});
        first = last.addDays(1);
    }
    // The days of the range, each into the bar that holds it.
    qsizetype bar = 0;
    for (auto it = perDay.lowerBound(from); it != perDay.end() && it.key() <= to; ++it) {
        // The map is sorted by day, so bar only moves forward. The last bar ends exactly at to and
        // later days are not visited, which keeps the index within the list.
        while (out[bar].last < it.key())
            ++bar;
        out[bar].count += it.value();
    }
    return out;
}

QString bucketCaption(const Bucket &b, Step step)
{
    if (step == Step::Day)
        return QStringLiteral("%1. %2.").arg(b.first.day()).arg(b.first.month());
    return QStringLiteral("%1/%2").arg(b.first.month()).arg(b.first.year());
}

QString bucketToolTip(const Bucket &b, Step step)
{
    static const char *const months[12] = {"leden",    "únor",  "březen", "duben", "květen",   "červen",
                                           "červenec", "srpen", "září",   "říjen", "listopad", "prosinec"};
    auto day = [](const QDate &d) { return QStringLiteral("%1. %2. %3").arg(d.day()).arg(d.month()).arg(d.year()); };
    QString period;
    // A month bar cut off by the range names its days, such as "15. 1. – 31. 1. 2024". One year is
    // enough, since a bar never crosses a month.
    if (step == Step::Day || b.first == b.last)
        period = day(b.first);
    else if (b.first.day() == 1 && b.last.day() == b.last.daysInMonth())
        period = QString::fromUtf8(months[b.first.month() - 1]) + QLatin1Char(' ') + QString::number(b.first.year());
    else
        period = QStringLiteral("%1. %2. – ").arg(b.first.day()).arg(b.first.month()) + day(b.last);
    return period + QStringLiteral(": %1 ks").arg(b.count);
}

QString missingLabel()
{
    return QStringLiteral("(neuvedeno)");
}
QString othersLabel()
{
    return QStringLiteral("ostatní");
}

// Returns at most keep slices plus one for the rest, which stays last even if it is the largest.
// With keep 2, the counts 5, 3, 2, 1 become 5, 3 and a rest of 3.
QVector<Share> topShares(QVector<Share> shares, int keep)
{
    // Equal texts (an empty one and a missing lookup row) make one slice.
    QMap<QString, qint64> merged;
    for (const Share &s : shares)
        if (s.count > 0)
            merged[s.label.trimmed().isEmpty() ? missingLabel() : s.label] += s.count;
    shares.clear();
    for (auto it = merged.cbegin(); it != merged.cend(); ++it)
        shares.append(Share{it.key(), it.value()});
    std::stable_sort(shares.begin(), shares.end(), [](const Share &a, const Share &b) {
        if (a.count != b.count)
            return a.count > b.count;
        // Equal counts go by label, so the choice of slices does not depend on the order of the
        // rows read.
        return QString::localeAwareCompare(a.label, b.label) < 0;
    });
    if (shares.size() <= keep)
        return shares;
    qint64 rest = 0;
    for (qsizetype i = keep; i < shares.size(); ++i)
        rest += shares[i].count;
    shares.resize(keep);
    shares.append(Share{othersLabel(), rest});
    return shares;
}

namespace {
struct DimensionSql {
    const char *table;
    const char *text;
    const char *column;
};
DimensionSql dimensionSql(Dimension d)
{
    switch (d) {
    case Dimension::Znacka: return {"znacky", "znacka", "znacka"};
    case Dimension::Velikost: return {"velikosti", "velikost", "velikost"};
    case Dimension::Jazyk: return {"jazyky", "jazyk", "jazyk"};
    case Dimension::Vyroba: return {"vyroba", "nazev", "vyroba"};
    }
    return {"znacky", "znacka", "znacka"};
}
}

QString sharesStatement(Dimension d)
{
    const DimensionSql s = dimensionSql(d);
    // The LEFT JOIN keeps records whose id has no lookup row; their text is NULL. Grouping is by
    // id, so two ids with the same text come back as two rows, which topShares merges.
    return QStringLiteral("SELECT %1.%2, COUNT(*) FROM zaznamy LEFT JOIN %1 ON zaznamy.%3 = %1.ID GROUP BY zaznamy.%3")
        .arg(QLatin1String(s.table), QLatin1String(s.text), QLatin1String(s.column));
}

QVector<Share> readShares(Database &db, Dimension d)
{
    QVector<Share> out;
    db.forEachRow(sharesStatement(d), {}, [&](const QSqlQuery &q) {
        out.append(Share{q.value(0).toString(), q.value(1).toLongLong()});
    });
    return out;
}

QString perDayStatement()
{
    return QStringLiteral("SELECT datvzn, COUNT(*) FROM zaznamy WHERE datvzn IS NOT NULL GROUP BY datvzn");
}

QMap<QDate, qint64> readPerDay(Database &db)
{
    QMap<QDate, qint64> out;
    db.forEachRow(perDayStatement(), {}, [&](const QSqlQuery &q) {
        const QDate d = readDate(q.value(0)).date();
        // A date that NullDate does not regard as set is left out. Groups falling on the same day
        // are added together.
        if (d.isValid() && NullDate::isSet(readDate(q.value(0))))
            out[d] += q.value(1).toLongLong();
    });
    return out;
}

QString undatedStatement()
{
    return QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE datvzn IS NULL");
}

qint64 readUndated(Database &db)
{
    return db.scalar(undatedStatement()).toLongLong();
}

}

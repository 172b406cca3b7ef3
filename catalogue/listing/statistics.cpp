/*
 * Builds date conditions on zaznamy.datvzn for SQL statements, derives a display format for dates,
 * and turns a record count and a time span into averages. The averages functions first measure the
 * span, then divide the same count by its whole days and by its whole months. Both kinds of span
 * end in fromMilliseconds, so they share one truncation rule and differ in whether the time of day
 * counts. No state is kept between calls.
 */
#include "listing/statistics.h"

#include <cmath>

namespace Statistics {

QString dateLiteral(const QDate &d)
{
    return QStringLiteral("'%1-%2-%3'").arg(d.year()).arg(d.month()).arg(d.day());
}

QString conditionUpTo(const QDate &day)
{
    return QStringLiteral("zaznamy.datvzn<=") + dateLiteral(day);
}

QString conditionBetween(const QDate &from, const QDate &to)
{
    return QStringLiteral("zaznamy.datvzn BETWEEN ") + dateLiteral(from) + QStringLiteral(" and ") + dateLiteral(to);
}

QString pickerFormat(const QString &shortFormat)
{
    // Each run of d, M or y becomes dd, MM or yyyy; everything else stays.
    QString f;
    // Works run by run: "d.M.yy" splits into d, ., M, ., yy and gives "dd.MM.yyyy". Since end is
    // at least i + 1, each pass moves forward.
    for (qsizetype i = 0; i < shortFormat.size();) {
        const QChar c = shortFormat.at(i);
        qsizetype end = i + 1;
        while (end < shortFormat.size() && shortFormat.at(end) == c)
            ++end;
        if (c == QLatin1Char('d'))
            f += QLatin1String("dd");
        else if (c == QLatin1Char('M'))
            f += QLatin1String("MM");
        else if (c == QLatin1Char('y'))
            f += QLatin1String("yyyy");
        else
            f += QStringView(shortFormat).mid(i, end - i);
        i = end;
    }
    if (!f.contains(QLatin1String("dd")) || !f.contains(QLatin1String("MM")) || !f.contains(QLatin1String("yyyy")))
        return QStringLiteral("dd.MM.yyyy");
    return f;
}

QDate earliestStart()
{
    return QDate(2099, 12, 30);
}

namespace {
constexpr qint64 msPerDay = 24LL * 60 * 60 * 1000;

// For example, 60 days (5 184 000 000 ms) hold 1 month and 61 days (5 270 400 000 ms) hold 2.
Periods fromMilliseconds(qint64 ms)
{
    ms = ms < 0 ? -ms : ms;
    Periods p;
    p.days = ms / msPerDay;
    // whole months: compare in milliseconds, where 30.4375 days are an
    // exact integer (2 629 800 000 ms), so no rounding of a division decides
    p.months = ms / static_cast<qint64>(daysPerMonth * msPerDay);
    return p;
}
}

Periods periodsSince(const QDate &earliest, const QDateTime &now)
{
    // An invalid date yields zero periods, for which average() returns the count undivided.
    if (!earliest.isValid() || !now.isValid())
        return {};
    // The time of day is added before the sign is dropped: with earliest tomorrow and now at
    // 18:00, -24 h + 18 h leaves 6 h, so 0 days.
    const qint64 ms = earliest.daysTo(now.date()) * msPerDay + now.time().msecsSinceStartOfDay();
    return fromMilliseconds(ms);
}

Periods periodsBetween(const QDate &from, const QDate &to)
{
    if (!from.isValid() || !to.isValid())
        return {};
    // 1 March to 11 March is 10 days; equal dates give 0.
    return fromMilliseconds(from.daysTo(to) * msPerDay);
}

QString average(qint64 n, qint64 periods, const QLocale &locale)
{
    double value = periods == 0 ? static_cast<double>(n) : static_cast<double>(n) / static_cast<double>(periods);
    // never "-0,00"
    if (std::fabs(value) < 0.005)
        value = 0.0;
    QLocale l = locale;
    // OR-ing the flag in keeps the number options the caller's locale already has.
    l.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator);
    return l.toString(value, 'f', 2);
}

Averages averagesSince(qint64 n, const QDate &earliest, const QDateTime &now, const QLocale &locale)
{
    Averages a;
    a.periods = periodsSince(earliest, now);
    // Days and months are truncated separately, so perMonth is no multiple of perDay: 90 records
    // in 60 days give 1.50 per day but 90.00 per month.
    a.perDay = average(n, a.periods.days, locale);
    a.perMonth = average(n, a.periods.months, locale);
    return a;
}

Averages averagesBetween(qint64 n, const QDate &from, const QDate &to, const QLocale &locale)
{
    Averages a;
    a.periods = periodsBetween(from, to);
    a.perDay = average(n, a.periods.days, locale);
    a.perMonth = average(n, a.periods.months, locale);
    return a;
}

}

#pragma once
// Arithmetic of the time statistics: how dates are written into statements,
// the whole days and months of a span, and the averages per day and month.
// Free of widgets and of the database.

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace Statistics {

// A date as it goes into a statement: "'" year "-" month "-" day "'", no
// leading zeros ('2024-3-5').
QString dateLiteral(const QDate &d);
// "zaznamy.datvzn<='2024-3-5'": records acquired up to and including `day`.
QString conditionUpTo(const QDate &day);
// "zaznamy.datvzn BETWEEN '2024-3-1' and '2024-3-11'": both ends included.
QString conditionBetween(const QDate &from, const QDate &to);

// The display format of the date range pickers: day and month with leading
// zeros and the year in full, in the order and with the separators of the
// short date format `shortFormat` (a QLocale format); "dd.MM.yyyy" when that
// format lacks the day, the month or the year.
QString pickerFormat(const QString &shortFormat);

// The earliest acquisition date before any record has been seen (30 December 2099).
QDate earliestStart();

// Average length of a month in days.
constexpr double daysPerMonth = 30.4375;

struct Periods {
    qint64 days = 0;     // whole days, truncated
    qint64 months = 0;   // whole periods of 30.4375 days, truncated
    bool operator==(const Periods &o) const = default;
};

// The span from `earliest` (at 00:00) to the moment `now` (date and time).
// The time of day counts, so the months can grow by one during a day. The
// span is taken on the calendar and the wall clock, so a change to or from
// summer time does not shorten or lengthen it. A span running backwards
// counts by its length.
Periods periodsSince(const QDate &earliest, const QDateTime &now);
// The span between two dates (whole days; months truncated).
Periods periodsBetween(const QDate &from, const QDate &to);

// N per period: N / periods as a floating-point division, or N itself when
// there are no whole periods; fixed-point with exactly two decimals
// (rounded), the locale's decimal separator and no thousands separator.
QString average(qint64 n, qint64 periods, const QLocale &locale = QLocale());

// The three numbers the time view shows beside N.
struct Averages {
    Periods periods;
    QString perDay;
    QString perMonth;
};
Averages averagesSince(qint64 n, const QDate &earliest, const QDateTime &now, const QLocale &locale = QLocale());
Averages averagesBetween(qint64 n, const QDate &from, const QDate &to, const QLocale &locale = QLocale());

}

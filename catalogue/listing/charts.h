#pragma once
// What the charts count: the cans added per day or per month of a range,
// and the make-up of the collection by brand, size, language and maker.
// The counting is pure (tested by tables); the statements that fetch the
// counts are fixed texts run on the catalogue. No widgets here: the windows
// only draw what these functions hand them.

#include <QDate>
#include <QMap>
#include <QString>
#include <QVector>

class Database;

namespace Charts {

// One bar of a time chart: the period from `first` to `last` (both included)
// and the cans added in it.
struct Bucket {
    QDate first;
    QDate last;
    qint64 count = 0;
    bool operator==(const Bucket &o) const = default;
};

enum class Step { Day, Month };

// Days when the range spans at most two months (`to` not after the same day
// two months after `from`), months otherwise.
Step stepFor(const QDate &from, const QDate &to);

// The bars of the range `from`..`to` (both included) by `step`, empty
// periods included, from the number of cans added on each day. Days outside
// the range are not counted. A month bar at either end of the range covers
// only the range's part of its month. No bar when `from` is after `to` or a
// date is invalid.
QVector<Bucket> timeBuckets(const QMap<QDate, qint64> &perDay, const QDate &from, const QDate &to, Step step);

// The caption of a bar: "5. 3." for a day (the tooltip names the year),
// "3/2024" for a month.
QString bucketCaption(const Bucket &b, Step step);
// What hovering a bar tells: "březen 2024: 12 ks", "5. 3. 2024: 2 ks"; a
// month cut by the range names its days ("1. 3. – 11. 3. 2024: 5 ks").
QString bucketToolTip(const Bucket &b, Step step);

// One slice of the collection: a lookup text (a size, a language...) and
// its pieces.
struct Share {
    QString label;
    qint64 count = 0;
    bool operator==(const Share &o) const = default;
};

// The text of the slice of records whose lookup value is missing.
QString missingLabel();   // "(neuvedeno)"
// The text of the slice that sums the smaller ones.
QString othersLabel();   // "ostatní"

// The largest `keep` slices, largest first (equal ones by label), and one
// slice "ostatní" summing the rest when anything is left. Empty labels
// become "(neuvedeno)"; slices with no pieces are left out.
QVector<Share> topShares(QVector<Share> shares, int keep = 15);

// ---- Statements on the catalogue -----------------------------------------

// Pieces per lookup text: brand, size, language, maker.
enum class Dimension { Znacka, Velikost, Jazyk, Vyroba };
// "SELECT znacky.znacka, COUNT(*) FROM zaznamy LEFT JOIN znacky ON ... GROUP BY zaznamy.znacka"
QString sharesStatement(Dimension d);
// The slices of one dimension, as the server counts them.
QVector<Share> readShares(Database &db, Dimension d);

// Cans added on each day (records with a date of entry).
QString perDayStatement();
QMap<QDate, qint64> readPerDay(Database &db);
// Records without a date of entry, which the time charts leave out.
QString undatedStatement();
qint64 readUndated(Database &db);

}

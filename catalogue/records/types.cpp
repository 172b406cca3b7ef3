/*
 * Holds the small rules the record code shares: what counts as a date, how lookup entries are
 * found, which codes a column allows, and how dates and scan paths are written. The date functions
 * build on each other, with dateValue and readDate as the way to and from the database. The code
 * table in Codes::columns() serves both validation and the defaults for unset codes.
 */
#include "records/types.h"

#include <QDir>

namespace NullDate {
QDate dayZero()
{
    return QDate(1899, 12, 30);
}
QDateTime value()
{
    return QDateTime();
}
// Only the day counts, so any time on 30 December 1899 is null too. An earlier date, say in 1850,
// is neither null nor set.
bool isNull(const QDateTime &d)
{
    return !d.isValid() || d.date() == dayZero();
}
bool isSet(const QDateTime &d)
{
    return d.isValid() && d.date() > dayZero();
}
}

TZaznam TZaznam::fresh(const QDateTime &now)
{
    TZaznam z;
    z.datvyr = NullDate::value();
    z.datspo = NullDate::value();
    z.datvzn = now;
    return z;
}

template <typename List, typename Text>
static int indexByText(const QString &text, const List &list, Text textOf)
{
    for (int i = 0; i < list.size(); ++i)
        if (textOf(list[i]) == text)
            return i;
    return -1;
}

int IndexDleInfo(const QString &text, const TIDStringList &list)
{
    // The explicit reference return type avoids copying the text of each entry compared.
    return indexByText(text, list, [](const TIDString &e) -> const QString & { return e.info; });
}
int IndexDleInfo(const QString &text, const TIDStringKodList &list)
{
    return indexByText(text, list, [](const TIDStringKod &e) -> const QString & { return e.labelKod; });
}

template <typename List>
static int indexById(int16_t id, const List &list)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].id == id)
            return i;
    return -1;
}
int IndexDleID(int16_t id, const TIDStringList &list)
{
    return indexById(id, list);
}
int IndexDleID(int16_t id, const TIDStringKodList &list)
{
    return indexById(id, list);
}

namespace Codes {
const QVector<Column> &columns()
{
    // Built on the first call and kept until the program ends, so pointers returned by column()
    // stay valid. For otevreny, code 1 is "prázdná" in the editor and "ANO" in the grid.
    static const QVector<Column> cols = {
        {"energy", {{0, "jiné", "NE"}, {1, "energy", "ANO"}}, 1},
        {"reklama", {{0, "normal", "NE"}, {1, "reklamní", "ANO"}}, 0},
        {"poskozeni", {{0, "žádné", "žádné"}, {1, "mírné", "mírné"}, {2, "znatelné", "znatelné"}, {3, "fatální", "fatální"}}, 0},
        {"topbotopen", {{0, "neuvedeno", ""}, {1, "nahoře", "nahoře"}, {2, "dole", "dole"}}, 0},
        {"otevreny", {{0, "plná", "NE"}, {1, "prázdná", "ANO"}}, 1},
        {"lokace", {{0, "neuvedeno", ""}, {1, "regál", "regál"}, {2, "box", "krabice"}}, 0},
    };
    return cols;
}
const Column *column(const QString &name)
{
    for (const Column &c : columns())
        if (name == QLatin1String(c.column))
            return &c;
    return nullptr;
}
// An unknown column has no valid values, and -1 for an unset field is not valid either.
bool isValid(const QString &name, int value)
{
    const Column *c = column(name);
    if (!c)
        return false;
    for (const Item &i : c->items)
        if (i.value == value)
            return true;
    return false;
}
}

namespace ScanFiles {
QString dir()
{
    return QStringLiteral("scan");
}
QString fullPath(const QString &scanName)
{
    return dir() + QLatin1Char('/') + scanName + QStringLiteral(".jpg");
}
QString thumbPath(const QString &scanName)
{
    return dir() + QStringLiteral("/mini_") + scanName + QStringLiteral(".jpg");
}
}

// An invalid date gives an empty string, but day zero would print as 30.12.1899, so test isSet
// first where that matters.
QString formatDateDMY(const QDateTime &d)
{
    return d.date().toString(QStringLiteral("dd.MM.yyyy"));
}

// Dates up to and including day zero are also bound as NULL, and the time of day is dropped.
QVariant dateValue(const QDateTime &d)
{
    if (!NullDate::isSet(d))
        return QVariant(QMetaType::fromType<QDate>());
    return d.date();
}

// A value that cannot be read as a date also gives the null date. Midnight lets TZaznamList store
// the result as a plain day number.
QDateTime readDate(const QVariant &v)
{
    if (v.isNull())
        return NullDate::value();
    const QDate d = v.toDate();
    if (!d.isValid())
        return NullDate::value();
    return QDateTime(d, QTime(0, 0));
}

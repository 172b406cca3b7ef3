/*
 * Stores records as fixed rows whose texts and unusual dates are indexes into side tables kept
 * beside the rows. Both append overloads turn a record into a row by interning its texts and
 * coding its dates, and at() and the single-field accessors follow the indexes back. Rows, text
 * tables and moments sit in one shared Data block; non-const access through d first makes a
 * private copy when another list still uses the block. An index has meaning only within its own
 * block, so no table entry may change its place while rows refer to it.
 */
#include "records/recordlist.h"
#include "records/texttable.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {
// One record as stored: 80 bytes.
struct Row {
    int32_t id;
    int16_t numbers[TZaznamList::NumberFieldCount];
    // 0: the null date; > 0: a Julian day at midnight local time;
    // < 0: -(1 + k), entry k of the table of other moments
    int32_t dates[TZaznamList::DateFieldCount];
    // index into the field's text table; 0 is the empty text
    uint32_t texts[TZaznamList::TextFieldCount];
};
// The id takes 4 bytes, the 13 numbers 26, padding 2, the dates 12 and the texts 36. One more
// 16-bit field would fill the padding and still pass this check; one more text would not.
static_assert(sizeof(Row) == 80, "a stored record is meant to take 80 bytes");

}

class TZaznamList::Data : public QSharedData {
public:
    std::vector<Row> rows;
    TextTable texts[TextFieldCount];
    QVector<QDateTime> moments;   // dates that are not a day at midnight

    // A local midnight becomes its Julian day, for example 2451545 for 1 January 2000. Other valid
    // values, such as an entry date with a time of day, get a new entry in moments on each call,
    // even when an equal one is there.
    int32_t dateCode(const QDateTime &d)
    {
        if (!d.isValid())
            return 0;
        if (d.time() == QTime(0, 0) && d.timeSpec() == Qt::LocalTime) {
            const qint64 jd = d.date().toJulianDay();
            if (jd > 0 && jd <= std::numeric_limits<int32_t>::max())
                return int32_t(jd);
        }
        moments.append(d);
        // The size is read after the append, so the first moment gets -1 and 0 stays free for the
        // null date.
        return -int32_t(moments.size());
    }

    // Ordinary day numbers are stored without building a QDateTime. Negative or too large ones go
    // through dateCode, which puts them in moments, or returns 0 when no valid date results.
    int32_t dayCode(int64_t jd)
    {
        if (jd == 0)
            return 0;
        if (jd > 0 && jd <= std::numeric_limits<int32_t>::max())
            return int32_t(jd);
        return dateCode(QDateTime(QDate::fromJulianDay(jd), QTime(0, 0)));
    }

    QDateTime moment(int32_t code) const
    {
        if (code == 0)
            return NullDate::value();
        if (code > 0)
            return QDateTime(QDate::fromJulianDay(code), QTime(0, 0));
        // Undoes the coding of dateCode: code -3 reads entry 2.
        return moments.value(-code - 1);
    }
};

TZaznamList::TZaznamList()
    : d(new Data)
{}
TZaznamList::TZaznamList(std::initializer_list<TZaznam> records)
    : d(new Data)
{
    reserve(qsizetype(records.size()));
    for (const TZaznam &z : records)
        append(z);
}
// Defaulted here and not in the header because QSharedDataPointer needs the complete Data type to
// copy and release it.
TZaznamList::TZaznamList(const TZaznamList &) noexcept = default;
TZaznamList &TZaznamList::operator=(const TZaznamList &) noexcept = default;
TZaznamList::~TZaznamList() = default;

qsizetype TZaznamList::size() const
{
    return d ? qsizetype(d->rows.size()) : 0;
}

// Like the other single-field accessors, this does not check i; the caller keeps it within
// 0..size()-1.
int32_t TZaznamList::id(qsizetype i) const
{
    return d->rows[size_t(i)].id;
}

int16_t TZaznamList::number(qsizetype i, NumberField f) const
{
    return d->rows[size_t(i)].numbers[f];
}

QString TZaznamList::text(qsizetype i, TextField f) const
{
    return d->texts[f].text(d->rows[size_t(i)].texts[f]);
}

QDate TZaznamList::date(qsizetype i, DateField f) const
{
    const int32_t code = d->rows[size_t(i)].dates[f];
    if (code > 0)
        return QDate::fromJulianDay(code);
    return d->moment(code).date();
}

QDateTime TZaznamList::dateTime(qsizetype i, DateField f) const
{
    return d->moment(d->rows[size_t(i)].dates[f]);
}

// Negative codes follow the order in which moments were added, not time, so they cannot be
// compared as dates.
int32_t TZaznamList::dayCode(qsizetype i, DateField f) const
{
    return d->rows[size_t(i)].dates[f];
}

QByteArray TZaznamList::textUtf8(qsizetype i, TextField f) const
{
    const TextTable &t = d->texts[f];
    const uint32_t k = d->rows[size_t(i)].texts[f];
    return QByteArray(t.data(k), qsizetype(t.length(k)));
}

uint32_t TZaznamList::textIndex(qsizetype i, TextField f) const
{
    return d->rows[size_t(i)].texts[f];
}

qsizetype TZaznamList::indexOfId(int32_t id) const
{
    const std::vector<Row> &rows = d->rows;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id)
            return qsizetype(i);
    return -1;
}

void TZaznamList::setNumber(qsizetype i, NumberField f, int16_t value)
{
    d->rows[size_t(i)].numbers[f] = value;
}

// Only rows move; their text indexes and date codes stay valid because the tables are untouched.
// With rows A B C, the order {2, 0, 1} gives C A B.
void TZaznamList::reorder(const std::vector<uint32_t> &order)
{
    Data &x = *d;
    Q_ASSERT(order.size() == x.rows.size());
    std::vector<Row> rows;
    rows.reserve(x.rows.size() + size_t(kSpareRows));
    for (const uint32_t k : order)
        rows.push_back(x.rows[k]);
    x.rows.swap(rows);
}

// Appends first, then rotates the new last row into place: inserting D at 1 into A B C gives A B C
// D, then A D B C.
void TZaznamList::insert(qsizetype i, const TZaznam &z)
{
    Q_ASSERT(i >= 0 && i <= size());
    append(z);
    std::vector<Row> &rows = d->rows;
    std::rotate(rows.begin() + i, rows.end() - 1, rows.end());
}

// The row's texts and moments stay in their tables, since taking them out would shift the indexes
// other rows hold.
void TZaznamList::removeAt(qsizetype i)
{
    Q_ASSERT(i >= 0 && i < size());
    std::vector<Row> &rows = d->rows;
    rows.erase(rows.begin() + i);
}

// These three arrays must follow the order of their enums. Swapped entries of the same type still
// compile, but at() and append() would then disagree with the single-field accessors.
int16_t TZaznam::*const TZaznamList::numberMember[NumberFieldCount] = {
    &TZaznam::znacka,     &TZaznam::velikost, &TZaznam::varianta, &TZaznam::jazyk,   &TZaznam::energy,
    &TZaznam::potisk,     &TZaznam::vyroba,   &TZaznam::labelKod, &TZaznam::reklama, &TZaznam::poskozeni,
    &TZaznam::topbotopen, &TZaznam::otevreny, &TZaznam::lokace};
QString TZaznam::*const TZaznamList::textMember[TextFieldCount] = {&TZaznam::sarze,     &TZaznam::poznamka, &TZaznam::osobniID,
                                                                   &TZaznam::barvatopu, &TZaznam::regal,    &TZaznam::radek,
                                                                   &TZaznam::sloupec,   &TZaznam::boxID,    &TZaznam::boxPozice};
QDateTime TZaznam::*const TZaznamList::dateMember[DateFieldCount] = {&TZaznam::datvyr, &TZaznam::datspo, &TZaznam::datvzn};

TZaznam TZaznamList::at(qsizetype i) const
{
    Q_ASSERT(i >= 0 && i < size());
    TZaznam z;
    z.id = id(i);
    for (int f = 0; f < NumberFieldCount; ++f)
        z.*numberMember[f] = number(i, NumberField(f));
    for (int f = 0; f < TextFieldCount; ++f)
        z.*textMember[f] = text(i, TextField(f));
    for (int f = 0; f < DateFieldCount; ++f)
        z.*dateMember[f] = dateTime(i, DateField(f));
    return z;
}

void TZaznamList::append(const TZaznam &z)
{
    Data &x = *d;
    Row r{};
    r.id = z.id;
    for (int f = 0; f < NumberFieldCount; ++f)
        r.numbers[f] = z.*numberMember[f];
    for (int f = 0; f < DateFieldCount; ++f)
        r.dates[f] = x.dateCode(z.*dateMember[f]);
    for (int f = 0; f < TextFieldCount; ++f) {
        const QByteArray utf8 = (z.*textMember[f]).toUtf8();
        r.texts[f] = x.texts[f].intern(utf8.constData(), size_t(utf8.size()));
    }
    // Pushed last, so when intern throws on a full text table no half-filled row enters the list.
    x.rows.push_back(r);
}

// The text bytes are copied into the tables, so the reader may reuse its buffers after the call.
void TZaznamList::append(const RawRecord &raw)
{
    Data &x = *d;
    Row r{};
    r.id = raw.id;
    std::memcpy(r.numbers, raw.numbers, sizeof r.numbers);
    for (int f = 0; f < DateFieldCount; ++f)
        r.dates[f] = x.dayCode(raw.days[f]);
    for (int f = 0; f < TextFieldCount; ++f)
        r.texts[f] = x.texts[f].intern(raw.text[f], raw.textLength[f]);
    x.rows.push_back(r);
}

void TZaznamList::reserve(qsizetype n)
{
    if (n > 0)
        d->rows.reserve(size_t(n));
}

// Indexes survive this, and appending still works afterwards: intern scans for a while before it
// builds a hash table again.
void TZaznamList::squeeze()
{
    Data &x = *d;
    keepSpareRoom(x.rows, kSpareRows);
    for (TextTable &t : x.texts)
        t.squeeze();
    x.moments.squeeze();
}

void TZaznamList::clear()
{
    // A new block replaces the old one, so other lists sharing it keep their records and nothing
    // is copied just to be emptied.
    d = new Data;
}

// Compares whole records because raw rows are not comparable: the same text may have index 1 in
// one list and 5 in another, depending on the order of arrival.
bool TZaznamList::operator==(const TZaznamList &o) const
{
    if (size() != o.size())
        return false;
    for (qsizetype i = 0; i < size(); ++i)
        if (!(at(i) == o.at(i)))
            return false;
    return true;
}

qsizetype TZaznamList::memoryBytes() const
{
    qsizetype n = qsizetype(d->rows.capacity() * sizeof(Row));
    for (const TextTable &t : d->texts)
        n += t.bytes.capacity() + qsizetype((t.starts.capacity() + t.m_slots.capacity()) * sizeof(uint32_t));
    return n + d->moments.capacity() * qsizetype(sizeof(QDateTime));
}

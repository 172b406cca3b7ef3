/*
 * Builds the SQL statements that list the catalogue and turns their rows into records and display
 * texts. A View chooses the select list and the condition or grouping, and compose adds the common
 * source and order. For reading, RowReader first tries to take the rows straight from the MariaDB
 * client library and otherwise goes through QSqlQuery value by value. Both ways end in fillRecord,
 * which relies on the column order of recordColumns. A RowReader keeps its caches between reads,
 * and the text numbers it gives out are positions in the tables that takeTables hands over.
 */
#include "catalogue/listing.h"
#include "catalogue/database.h"
#include "catalogue/errors.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QStringList>
#include <charconv>

#ifdef VZ_HAVE_MARIADB_CLIENT
#include <mysql.h>
#endif

namespace Listing {

namespace {

// The one place where the 26 record columns become the fields of a record.
// The readers differ only in how they read one value: `text` gets the
// string field's number (0..8, in field order) and its column.
template <typename Id, typename Small, typename Text, typename Day>
TZaznam fillRecord(Id id, Small i16, Text text, Day day)
{
    // The numbers below are positions in the select list of recordColumns(): 0 is the record's id,
    // 1 to 25 the rest. A column moved or added there must be moved here too, or values land
    // silently in the wrong fields.
    TZaznam z;
    z.id = id();
    z.znacka = i16(1);
    z.velikost = i16(2);
    z.varianta = i16(3);
    z.jazyk = i16(4);
    z.energy = i16(5);
    z.potisk = i16(6);
    z.vyroba = i16(7);
    z.labelKod = i16(8);
    // The first argument picks the cache a RowReader uses for this field, the second is the
    // column. So sarze is cache 0, column 9, and boxPozice is cache 8, column 25.
    z.sarze = text(0, 9);
    z.poznamka = text(1, 10);
    z.datvyr = day(11);
    z.datspo = day(12);
    z.reklama = i16(13);
    z.osobniID = text(2, 14);
    z.poskozeni = i16(15);
    z.barvatopu = text(3, 16);
    z.topbotopen = i16(17);
    z.otevreny = i16(18);
    z.datvzn = day(19);
    z.lokace = i16(20);
    z.regal = text(4, 21);
    z.radek = text(5, 22);
    z.sloupec = text(6, 23);
    z.boxID = text(7, 24);
    z.boxPozice = text(8, 25);
    return z;
}
// The 25 display expressions in grid order; `plain` marks those that are a
// record column as it stands (the record columns already carry them).
struct DisplayExpr { const char *sql; bool plain; };
// The position in this array is the grid column, so the order must stay that of gridColumns(), and
// slotColumns points into it by number. A label expression turns NULL into 'NE' or the empty text,
// because a comparison with NULL is never true.
const DisplayExpr displayExprs[ColumnCount] = {
    {"znacky.znacka", false},
    {"velikosti.velikost", false},
    {"varianty.varianta", false},
    {"jazyky.jazyk", false},
    {"IF(zaznamy.energy=1,'ANO','NE') AS energy", false},
    {"potisky.potisk", false},
    {"vyroba.nazev", false},
    {"kody.kod", false},
    {"zaznamy.sarze", true},
    {"zaznamy.poznamka", true},
    {"zaznamy.datvyr", true},
    {"zaznamy.datspo", true},
    {"IF(zaznamy.reklama=1,'ANO','NE') AS reklama", false},
    {"zaznamy.osobniID", true},
    {"CASE zaznamy.poskozeni WHEN 0 THEN 'žádné' WHEN 1 THEN 'mírné' WHEN 2 THEN 'znatelné' WHEN 3 THEN 'fatální' ELSE '' END AS poskozeni", false},
    {"zaznamy.barvatopu", true},
    {"CASE zaznamy.topbotopen WHEN 1 THEN 'nahoře' WHEN 2 THEN 'dole' ELSE '' END AS topbotopen", false},
    {"IF(zaznamy.otevreny=1,'ANO','NE') AS otevreny", false},
    {"zaznamy.datvzn", true},
    {"CASE zaznamy.lokace WHEN 1 THEN 'regál' WHEN 2 THEN 'krabice' ELSE '' END AS lokace", false},
    {"zaznamy.regal", true},
    {"zaznamy.radek", true},
    {"zaznamy.sloupec", true},
    {"zaznamy.boxID", true},
    {"zaznamy.boxPozice", true},
};

// Grid column of each computed text, in slot order.
constexpr int slotColumns[TextSlotCount] = {0, 1, 2, 3, 5, 6, 7, 4, 12, 14, 16, 17, 19};

// The nine columns that make a can kind.
const QString &kindColumns()
{
    // Used after GROUP BY. The names are qualified with the table, so energy groups by the stored
    // number and not by the 'ANO'/'NE' alias of the display select list.
    static const QString s = QStringLiteral(
        "zaznamy.znacka,zaznamy.velikost,zaznamy.varianta,zaznamy.jazyk,zaznamy.energy,zaznamy.vyroba,"
        "zaznamy.kod,zaznamy.potisk,zaznamy.osobniID");
    return s;
}

const QString &groupColumns()
{
    // Needs countColumn() in the select list, since HAVING refers to its alias pocet. The blank at
    // the end separates it from the ORDER BY that compose appends directly.
    static const QString s = kindColumns() + QStringLiteral(" HAVING pocet>1 ");
    return s;
}

// The computed display texts in slot order: lookup texts, then labels.
QString computedColumns()
{
    QStringList parts;
    // The order of slotColumns decides the column of each text in the combined statement. Slot 4
    // takes grid column 5 (potisk), while energy, grid column 4, comes only in slot 7.
    for (int s = 0; s < TextSlotCount; ++s)
        parts << QString::fromUtf8(displayExprs[slotColumns[s]].sql);
    return parts.join(QLatin1Char(','));
}

// A condition made only of neutral parts ("1 and 1 ...") selects everything.
bool isNeutral(const QString &condition)
{
    // "1 and 1 and 1 and 1" splits into four parts that are all "1", so it is neutral; one real
    // comparison among them makes it false. An empty condition gives one empty part and is not
    // neutral.
    const QStringList parts = condition.split(QStringLiteral(" and "));
    for (const QString &p : parts)
        if (p.trimmed() != QLatin1String("1"))
            return false;
    return true;
}
}

QString recordColumns()
{
    // The lookup ids are taken from the joined tables, not from zaznamy. A record that points to a
    // lookup row that no longer exists therefore gives NULL, which the readers turn into 0.
    return QStringLiteral(
        "SELECT zaznamy.id,znacky.id,velikosti.id, varianty.id,jazyky.id,zaznamy.energy,potisky.id,vyroba.id,kody.id,"
        "zaznamy.sarze,zaznamy.poznamka,zaznamy.datvyr,zaznamy.datspo,zaznamy.reklama,zaznamy.osobniID,zaznamy.poskozeni,"
        "zaznamy.barvatopu,zaznamy.topbotopen,zaznamy.otevreny,zaznamy.datvzn,zaznamy.lokace,zaznamy.regal,zaznamy.radek,"
        "zaznamy.sloupec,zaznamy.boxID,zaznamy.boxPozice");
}

QString joinClause()
{
    // LEFT JOIN keeps a record in the listing even when one of its lookup values has no row; an
    // inner join would drop it.
    return QStringLiteral(
        "LEFT JOIN znacky ON zaznamy.znacka = znacky.ID LEFT JOIN varianty ON zaznamy.varianta = varianty.ID "
        "LEFT JOIN velikosti ON zaznamy.velikost = velikosti.ID LEFT JOIN jazyky ON zaznamy.jazyk = jazyky.ID "
        "LEFT JOIN potisky ON zaznamy.potisk = potisky.ID LEFT JOIN vyroba ON zaznamy.vyroba = vyroba.ID "
        "LEFT JOIN kody ON zaznamy.kod = kody.ID");
}

QString source() { return QStringLiteral("FROM `zaznamy` ") + joinClause(); }

QString catalogueOrder()
{
    // Columns are qualified so that sorting uses the stored values in every statement. A bare
    // poskozeni would sort the display statement by its label, with 'fatální' before 'mírné',
    // while the record statement sorted by number.
    return QStringLiteral(
        "ORDER BY znacky.znacka,velikosti.velikost,varianty.varianta,jazyky.jazyk,zaznamy.osobniID,potisky.potisk,"
        "vyroba.nazev,kody.kod,zaznamy.sarze,zaznamy.poznamka,zaznamy.datvyr,zaznamy.datspo,zaznamy.energy,"
        "zaznamy.reklama,zaznamy.poskozeni,zaznamy.barvatopu,zaznamy.topbotopen,zaznamy.otevreny,zaznamy.datvzn,"
        "zaznamy.lokace,zaznamy.regal,zaznamy.radek,zaznamy.sloupec,zaznamy.boxID,zaznamy.boxPozice");
}

QString displayColumns()
{
    QStringList parts;
    for (const DisplayExpr &e : displayExprs)
        parts << QString::fromUtf8(e.sql);
    return parts.join(QLatin1Char(','));
}

QString unlabelledColumns()
{
    // The same 25 columns in the same order as displayColumns(), but with the stored numbers in
    // place of the label texts. Unlike displayColumns() it already begins with SELECT.
    return QStringLiteral(
        "SELECT znacky.znacka,velikosti.velikost, varianty.varianta,jazyky.jazyk,zaznamy.energy,potisky.potisk,"
        "vyroba.nazev,kody.kod,zaznamy.sarze,zaznamy.poznamka,zaznamy.datvyr,zaznamy.datspo,zaznamy.reklama,"
        "zaznamy.osobniID,zaznamy.poskozeni,zaznamy.barvatopu,zaznamy.topbotopen,zaznamy.otevreny,zaznamy.datvzn,"
        "zaznamy.lokace,zaznamy.regal,zaznamy.radek,zaznamy.sloupec,zaznamy.boxID,zaznamy.boxPozice");
}

// Starts with a comma because it is appended to a finished select list. Standing last, it leaves
// the positions of the record and text columns unchanged.
QString countColumn() { return QStringLiteral(",COUNT(zaznamy.znacka) as pocet"); }
QString exchangeGroupRecord() { return QStringLiteral(" GROUP BY ") + groupColumns(); }
QString exchangeGroupDisplay() { return QStringLiteral(" Group by ") + groupColumns(); }
QString uniqueGroup() { return QStringLiteral(" Group by ") + kindColumns() + QStringLiteral(" HAVING pocet=1 "); }

QString uniqueKindsStatement()
{
    return recordColumns() + countColumn() + QLatin1Char(' ') + source() + uniqueGroup() + catalogueOrder();
}

QString uniqueKindsCountStatement()
{
    // The inner statement gives one row for each kind that occurs once, and the outer one counts
    // those rows. Without the wrapping, COUNT would give a separate number for each group. No
    // order is needed for a count.
    return QStringLiteral("SELECT COUNT(*) FROM (SELECT COUNT(zaznamy.znacka) as pocet ") + source() + uniqueGroup()
        + QStringLiteral(") t");
}

QString recordQuery() { return View::whole().recordStatement(); }
QString displayQuery() { return View::whole().displayStatement(); }

QString whereClause(const FilterConditions &c)
{
    // With four conditions of "1" the result is " WHERE 1 and 1 and 1 and 1", the form isNeutral
    // recognises. The leading " WHERE " has a fixed length that View::filtered relies on.
    return QStringLiteral(" WHERE ") + c.reklama.condition() + QStringLiteral(" and ") + c.znacka.condition()
        + QStringLiteral(" and ") + c.velikost.condition() + QStringLiteral(" and ") + c.jazyk.condition();
}

QString idText(int id) { return QString::number(id); }

const std::array<GridColumn, ColumnCount> &gridColumns()
{
    // Built once at the first call. The index of a row is the grid column number that displayExprs
    // and slotColumns also use, so the three must be changed together.
    static const std::array<GridColumn, ColumnCount> cols = {{
        {"Značka", "znacka", 100, true, "Značka"},
        {"Velikost", "velikost", 70, true, "Velikost"},
        {"Varianta", "varianta", 80, true, "Varianta"},
        {"Jazyk", "jazyk", 35, true, "Jazyk"},
        {"Energy", "energy", 45, true, "Energy"},
        {"Potisk", "potisk", 80, true, "Potisk"},
        {"Výroba", "nazev", 80, true, "Výroba"},
        {"Kód", "kod", 70, false, "Kód"},
        {"Šarže", "sarze", 80, false, "Šarže"},
        {"Poznámka", "poznamka", 80, false, "Poznámka"},
        {"D. vyr", "datvyr", 65, false, "Datum výroby"},
        {"D. spo", "datspo", 68, false, "Datum spotřeby"},
        {"Reklama", "reklama", 60, false, "Reklamní"},
        {"Osobni ID", "osobniID", 60, true, "Osobní ID"},
        {"Poškození", "poskozeni", 80, true, "Poškození"},
        {"Barva topu", "barvatopu", 70, false, "Barva topu"},
        {"Způsob otevření", "topbotopen", 95, false, "Způsob otevření"},
        {"Prazdná?", "otevreny", 60, true, "Prázdná?"},
        {"D. vzn", "datvzn", 60, false, "Datum vzniku"},
        {"Lokace", "lokace", 60, false, "Lokace"},
        {"Regál", "regal", 40, false, "ID regálu"},
        {"Řádek", "radek", 40, false, "Řádek"},
        {"Sloupec", "sloupec", 60, false, "Sloupec"},
        {"Box ID", "boxID", 70, false, "ID krabice"},
        {"Pozice v boxu", "boxPozice", 70, false, "Pozice v krabici"},
    }};
    return cols;
}

int columnOfField(const QString &field)
{
    // The comparison is exact, including case. The production column is found as "nazev", not
    // "vyroba"; an unknown name gives -1, which the caller must test before using it as an index.
    for (int i = 0; i < ColumnCount; ++i)
        if (field == QLatin1String(gridColumns()[i].field))
            return i;
    return -1;
}

// Expects a slot inside the table; there is no range check. Slot 7, for example, gives column 4.
int columnOfSlot(TextSlot slot) { return slotColumns[slot]; }

View View::filtered(const FilterConditions &c, bool labelled)
{
    // mid(7) cuts off " WHERE ", which is seven characters with its two blanks, because compose
    // writes the word itself. A change to the start of whereClause must change this number.
    return View{Condition, whereClause(c).mid(7), labelled};
}

// Every statement of a view: its select list, the source with the join
// clause, the view's condition or grouping, and the catalogue order. The
// record, display and combined statements differ only in the select list
// (and the spelling of the grouping clause), so they always return the same
// rows in the same order.
QString View::compose(const QString &select, const QString &grouping) const
{
    switch (kind) {
    case Whole:
        return select + QLatin1Char(' ') + source() + QLatin1Char(' ') + catalogueOrder();
    case Condition:
        return select + QLatin1Char(' ') + source() + QStringLiteral(" WHERE ") + condition + QLatin1Char(' ')
            + catalogueOrder();
    case Exchange:
        // No blanks are added around the grouping: the clause passed in brings its own at both
        // ends.
        return select + countColumn() + QLatin1Char(' ') + source() + grouping + catalogueOrder();
    }
    // Reached only if kind holds a value outside the three cases; the statement is then empty.
    return QString();
}

QString View::recordStatement() const
{
    return compose(recordColumns(), exchangeGroupRecord());
}

QString View::displayStatement() const
{
    // Only the labelled list needs SELECT put in front.
    const QString select = labelled ? QStringLiteral("SELECT ") + displayColumns() : unlabelledColumns();
    return compose(select, exchangeGroupDisplay());
}

QString View::combinedStatement() const
{
    // The record columns come first, so the readers find them at the same positions as in
    // recordStatement(), and the computed texts follow from LookupFirst on.
    return compose(recordColumns() + QLatin1Char(',') + computedColumns(), exchangeGroupRecord());
}

bool View::sameRows(const View &o) const
{
    // Reduces a view to what decides its rows. A neutral condition counts as Whole, and labelled
    // is left out because it changes only how values are shown. Conditions are compared as text,
    // so two spellings of the same condition count as different.
    auto normal = [](const View &v) {
        if (v.kind == Condition && isNeutral(v.condition))
            return std::make_pair(Whole, QString());
        return std::make_pair(v.kind, v.kind == Condition ? v.condition : QString());
    };
    return normal(*this) == normal(o);
}

TZaznam readRecord(const QSqlQuery &q, int offset)
{
    // `offset` is the position of the record's id, for statements with other columns in front.
    // Nothing is cached here; the cache number passed for texts is ignored.
    auto i16 = [&](int c) { return static_cast<int16_t>(q.value(offset + c).toInt()); };
    auto s = [&](int c) { return q.value(offset + c).toString(); };
    auto d = [&](int c) { return readDate(q.value(offset + c)); };
    return fillRecord([&] { return q.value(offset).toInt(); }, i16, [&](int, int c) { return s(c); }, d);
}

QString RowReader::shared(int column, const QString &s)
{
    // Empty and NULL texts become the null string and take no room in the cache.
    if (s.isEmpty())
        return QString();
    // QString shares its data between copies, so returning the stored copy lets equal texts of a
    // column use one buffer instead of one for each row.
    QHash<QString, QString> &h = m_strings[column];
    auto it = h.constFind(s);
    if (it != h.constEnd())
        return it.value();
    h.insert(s, s);
    return s;
}

QDateTime RowReader::date(const QVariant &v)
{
    if (v.isNull())
        return NullDate::value();
    return dateOf(v.toDate());
}

QDateTime RowReader::dateOf(const QDate &d)
{
    if (!d.isValid())
        return NullDate::value();
    // The day number is the key, so each distinct day builds its midnight QDateTime once. Invalid
    // dates were turned away above and never enter the cache.
    const qint64 key = d.toJulianDay();
    auto it = m_dates.constFind(key);
    if (it != m_dates.constEnd())
        return it.value();
    const QDateTime dt(d, QTime(0, 0));
    m_dates.insert(key, dt);
    return dt;
}

TZaznam RowReader::record(const QSqlQuery &q)
{
    auto i16 = [&](int c) { return static_cast<int16_t>(q.value(c).toInt()); };
    auto s = [&](int slot, int c) { return shared(slot, q.value(c).toString()); };
    return fillRecord([&] { return q.value(0).toInt(); }, i16, s, [&](int c) { return date(q.value(c)); });
}

void RowReader::texts(const QSqlQuery &q, std::array<quint32, TextSlotCount> &out)
{
    for (int s = 0; s < TextSlotCount; ++s) {
        const QString t = q.value(LookupFirst + s).toString();
        // Each slot numbers its texts in order of first appearance: "A", "B", "A" gives 0, 1, 0.
        // The number is the position in m_tables[s], so the table and the index must grow
        // together.
        QHash<QString, quint32> &index = m_index[s];
        auto it = index.constFind(t);
        if (it != index.constEnd()) {
            out[s] = it.value();
        } else {
            const quint32 n = static_cast<quint32>(m_tables[s].size());
            m_tables[s].append(t.isEmpty() ? QString() : t);
            index.insert(t, n);
            out[s] = n;
        }
    }
}

std::array<QVector<QString>, TextSlotCount> RowReader::takeTables()
{
    std::array<QVector<QString>, TextSlotCount> t = std::move(m_tables);
    // The indexes must be emptied with the tables. A number left in them would point to an entry
    // that the new, empty table does not have.
    m_tables = {};
    for (auto &i : m_index)
        i.clear();
    for (auto &i : m_byteIndex)
        i.clear();
    return t;
}

void RowReader::readAll(QSqlQuery &q, TZaznamList &records, QVector<TextIndexes> &texts)
{
    // readStored returns false before it has touched any row, so the loop below still starts at
    // the first one. Rows are appended; what the lists already hold stays.
    if (readStored(q, records, &texts))
        return;
    // size() is -1 when the driver cannot tell the number of rows, so space is reserved only for a
    // positive one.
    if (q.size() > 0) {
        records.reserve(records.size() + q.size());
        texts.reserve(texts.size() + q.size());
    }
    TextIndexes row;
    while (q.next()) {
        records.append(record(q));
        this->texts(q, row);
        texts.append(row);
    }
    // next() returns false at the end as well as on a failure, so only the error tells a complete
    // listing from one cut short. Rows read before the failure remain in the lists.
    if (q.lastError().isValid())
        throw DatabaseError(q.lastError().text());
}

void RowReader::readRecords(QSqlQuery &q, TZaznamList &records)
{
    // Without a text list readStored asks only for the record columns, so a plain record statement
    // is enough.
    if (readStored(q, records, nullptr))
        return;
    if (q.size() > 0)
        records.reserve(records.size() + q.size());
    while (q.next())
        records.append(record(q));
    if (q.lastError().isValid())
        throw DatabaseError(q.lastError().text());
}

// ---- reading the client library's stored result --------------------------
//
// The MariaDB driver keeps the whole result of a statement in the client
// library (mysql_store_result) and converts each value it is asked for into
// a QString and then a QVariant. A listing of the whole collection asks for
// about forty values a row, so the rows are read here from the stored result
// itself, with the driver's own conversions: NULL reads as 0, the empty text
// or the null date; numbers are decimal text; dates are "YYYY-MM-DD".

namespace {
int numberBytes(const char *p, unsigned long n)
{
    if (!p)
        return 0;
    // v stays 0 when the bytes do not begin with a number. The length is passed because the
    // parsing must end with the value.
    qint64 v = 0;
    std::from_chars(p, p + n, v);
    return int(v);
}

int16_t smallBytes(const char *p, unsigned long n) { return static_cast<int16_t>(numberBytes(p, n)); }

int digits(const char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        // -1 marks a character that is no digit; a real result is never negative. "07" gives 0,
        // then 0 * 10 + 7 = 7.
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}
}

QString RowReader::sharedBytes(int column, const char *p, unsigned long n)
{
    if (!p || n == 0)
        return QString();
    QHash<QByteArray, QString> &h = m_byteStrings[column];
    // The key only borrows the client library's bytes, so a lookup that hits copies nothing.
    const QByteArray key = QByteArray::fromRawData(p, qsizetype(n));
    auto it = h.constFind(key);
    if (it != h.constEnd())
        return it.value();
    const QString s = QString::fromUtf8(p, qsizetype(n));
    // The stored key must own its bytes: the borrowed ones belong to the result and are gone once
    // it is freed.
    h.insert(QByteArray(p, qsizetype(n)), s);
    return s;
}

QDateTime RowReader::dateBytes(const char *p, unsigned long n)
{
    if (!p)
        return NullDate::value();
    // "YYYY-MM-DD"; anything else is read the way the driver reads it
    if (n == 10 && p[4] == '-' && p[7] == '-') {
        // "2024-03-15" gives 2024, 3 and 15. "0000-00-00" passes the test below with three zeros,
        // but QDate finds it invalid and dateOf returns the null date.
        const int y = digits(p, 4), m = digits(p + 5, 2), d = digits(p + 8, 2);
        if (y >= 0 && m >= 0 && d >= 0)
            return dateOf(QDate(y, m, d));
    }
    return dateOf(QDate::fromString(QString::fromUtf8(p, qsizetype(n)), Qt::ISODate));
}

quint32 RowReader::textBytes(int slot, const char *p, unsigned long n)
{
    QHash<QByteArray, quint32> &index = m_byteIndex[slot];
    // NULL and the empty text compare equal as keys, so both get the same number and one null
    // string in the table.
    const QByteArray key = p ? QByteArray::fromRawData(p, qsizetype(n)) : QByteArray();
    auto it = index.constFind(key);
    if (it != index.constEnd())
        return it.value();
    const quint32 i = static_cast<quint32>(m_tables[slot].size());
    m_tables[slot].append(n == 0 ? QString() : QString::fromUtf8(p, qsizetype(n)));
    // Builds an owned copy of the key, as it may still point into the client's row.
    index.insert(QByteArray(key.constData(), key.size()), i);
    return i;
}

bool RowReader::readStored(QSqlQuery &q, TZaznamList &records, QVector<TextIndexes> *texts)
{
#ifdef VZ_HAVE_MARIADB_CLIENT
    const QSqlResult *result = q.result();
    // A query already moved from its start is refused, because reading here always begins at row 0
    // and would repeat the rows the caller has taken.
    if (!result || !q.isActive() || !q.isSelect() || q.at() != QSql::BeforeFirstRow)
        return false;
    const QVariant handle = result->handle();
    // the driver names the type after the client library's own struct
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "MYSQL_RES*") != 0 && qstrcmp(handle.typeName(), "st_mysql_res*") != 0))
        return false;
    // The variant holds the pointer itself, so constData() is the address of a MYSQL_RES pointer.
    // The cast is valid only after the type name check above.
    MYSQL_RES *res = *static_cast<MYSQL_RES *const *>(handle.constData());
    // A text listing needs the computed columns too. More columns than needed are accepted, such
    // as the pocet that follows them in an exchange view.
    const unsigned needed = texts ? unsigned(CombinedCount) : unsigned(LookupFirst);
    if (!res || mysql_num_fields(res) < needed)
        return false;
    const qsizetype rows = qsizetype(mysql_num_rows(res));
    records.reserve(records.size() + rows);
    if (texts)
        texts->reserve(texts->size() + rows);
    // from here on the rows are taken from the driver's result
    mysql_data_seek(res, 0);
    while (MYSQL_ROW r = mysql_fetch_row(res)) {
        // The lengths, like the row pointers, hold only until the next fetch, so everything kept
        // from the row is copied before the loop goes on.
        const unsigned long *len = mysql_fetch_lengths(res);
        auto i16 = [&](int c) { return smallBytes(r[c], len[c]); };
        auto str = [&](int column, int c) { return sharedBytes(column, r[c], len[c]); };
        auto day = [&](int c) { return dateBytes(r[c], len[c]); };
        records.append(fillRecord([&] { return numberBytes(r[0], len[0]); }, i16, str, day));
        if (texts) {
            TextIndexes row;
            for (int s = 0; s < TextSlotCount; ++s)
                row[s] = textBytes(s, r[LookupFirst + s], len[LookupFirst + s]);
            texts->append(row);
        }
    }
    // the query is done with: its rows were read here
    while (q.next()) {}
    return true;
#else
    // Without the client library the callers always take the QSqlQuery way.
    Q_UNUSED(q);
    Q_UNUSED(records);
    Q_UNUSED(texts);
    return false;
#endif
}

}

/*
 * Composes the SQL texts of the catalogue's listings and turns the rows they return into records
 * and grid texts. A View picks the whole table, a condition or the grouped exchange list, and
 * compose() puts its select list, joins and order together from the fixed pieces. RowReader then
 * fills the record list and, when asked, a parallel list of text indexes, either from a joined
 * statement or from the plain table, with the join and sort done in memory. The column tables at
 * the top tie both halves together by position, so a column moved in one select list has to move
 * in the tables and the other lists too.
 */
#include "listing/listing.h"
#include "listing/catalogueorder.h"
#include "connection/database.h"
#include "connection/errors.h"
#include "records/spareroom.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <charconv>
#include <tuple>


namespace Listing {

namespace {

// The one place where the 26 record columns become the fields of a record:
// column k of a record statement holds field recordColumnFields[k].
struct RecordColumnField {
    // Selects the conversion and also the member table that `field` indexes.
    enum Kind { Id, Number, Text, Date } kind;
    // Index within the fields of its own kind; not used for Id, which has a single target.
    int field;
};
using L = TZaznamList;
// Position is the key: recordColumns() and plainRecordStatement() must list their columns in this
// same order. Column 9, for example, is sarze in both and lands in the text field Sarze. A missing
// entry at the end would be zero-filled to {Id, 0}, and that column would then overwrite the
// record's id.
constexpr RecordColumnField recordColumnFields[LookupFirst] = {
    {RecordColumnField::Id, 0},
    {RecordColumnField::Number, L::Znacka},
    {RecordColumnField::Number, L::Velikost},
    {RecordColumnField::Number, L::Varianta},
    {RecordColumnField::Number, L::Jazyk},
    {RecordColumnField::Number, L::Energy},
    {RecordColumnField::Number, L::Potisk},
    {RecordColumnField::Number, L::Vyroba},
    {RecordColumnField::Number, L::LabelKod},
    {RecordColumnField::Text, L::Sarze},
    {RecordColumnField::Text, L::Poznamka},
    {RecordColumnField::Date, L::Datvyr},
    {RecordColumnField::Date, L::Datspo},
    {RecordColumnField::Number, L::Reklama},
    {RecordColumnField::Text, L::OsobniID},
    {RecordColumnField::Number, L::Poskozeni},
    {RecordColumnField::Text, L::Barvatopu},
    {RecordColumnField::Number, L::Topbotopen},
    {RecordColumnField::Number, L::Otevreny},
    {RecordColumnField::Date, L::Datvzn},
    {RecordColumnField::Number, L::Lokace},
    {RecordColumnField::Text, L::Regal},
    {RecordColumnField::Text, L::Radek},
    {RecordColumnField::Text, L::Sloupec},
    {RecordColumnField::Text, L::BoxID},
    {RecordColumnField::Text, L::BoxPozice},
};

// The 25 display expressions in grid order; `plain` marks those that are a
// record column as it stands (the record columns already carry them).
struct DisplayExpr {
    const char *sql;
    bool plain;
};
// The index here is the grid column number: gridColumns() follows the same order and slotColumns
// picks expressions by it. A column inserted in the middle shifts the numbers in slotColumns as
// well.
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
    {"CASE zaznamy.poskozeni WHEN 0 THEN 'žádné' WHEN 1 THEN 'mírné' WHEN 2 THEN 'znatelné' WHEN 3 THEN 'fatální' ELSE '' END AS poskozeni",
     false},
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
    // These are the ids stored in zaznamy, not the joined texts, so two cans are of one kind when
    // their stored values agree in all nine columns.
    static const QString s =
        QStringLiteral("zaznamy.znacka,zaznamy.velikost,zaznamy.varianta,zaznamy.jazyk,zaznamy.energy,zaznamy.vyroba,"
                       "zaznamy.kod,zaznamy.potisk,zaznamy.osobniID");
    return s;
}

// Holds more than columns: the HAVING clause comes with it, so nothing but the ORDER BY may
// follow, and the select list has to define `pocet` through countColumn().
const QString &groupColumns()
{
    static const QString s = kindColumns() + QStringLiteral(" HAVING pocet>1 ");
    return s;
}

// The computed display texts in slot order: lookup texts, then labels.
QString computedColumns()
{
    // Walks the slots, not the grid: slot 4 (TextPotisk) takes expression 5 and slot 7
    // (TextEnergy) takes expression 4. The readers rely on this, finding slot s at column
    // LookupFirst + s.
    QStringList parts;
    for (int s = 0; s < TextSlotCount; ++s)
        parts << QString::fromUtf8(displayExprs[slotColumns[s]].sql);
    return parts.join(QLatin1Char(','));
}

// A condition made only of neutral parts ("1 and 1 ...") selects everything.
bool isNeutral(const QString &condition)
{
    // The split looks for the lower-case " and " that whereClause() writes. "1 and 1 and 1 and 1"
    // gives four parts "1" and is neutral; an empty condition gives one empty part and is not.
    const QStringList parts = condition.split(QStringLiteral(" and "));
    for (const QString &p : parts)
        if (p.trimmed() != QLatin1String("1"))
            return false;
    return true;
}
}

// The lookup ids are taken from the joined tables, not from zaznamy, so an id its lookup table
// lacks arrives as NULL and reads as 0. The text begins with SELECT and ends without a blank,
// which lets callers append more columns.
QString recordColumns()
{
    return QStringLiteral(
        "SELECT zaznamy.id,znacky.id,velikosti.id, varianty.id,jazyky.id,zaznamy.energy,potisky.id,vyroba.id,kody.id,"
        "zaznamy.sarze,zaznamy.poznamka,zaznamy.datvyr,zaznamy.datspo,zaznamy.reklama,zaznamy.osobniID,zaznamy.poskozeni,"
        "zaznamy.barvatopu,zaznamy.topbotopen,zaznamy.otevreny,zaznamy.datvzn,zaznamy.lokace,zaznamy.regal,zaznamy.radek,"
        "zaznamy.sloupec,zaznamy.boxID,zaznamy.boxPozice");
}

// LEFT JOIN keeps a record whose lookup value is missing; an inner join would drop it from the
// listing.
QString joinClause()
{
    return QStringLiteral("LEFT JOIN znacky ON zaznamy.znacka = znacky.ID LEFT JOIN varianty ON zaznamy.varianta = varianty.ID "
                          "LEFT JOIN velikosti ON zaznamy.velikost = velikosti.ID LEFT JOIN jazyky ON zaznamy.jazyk = jazyky.ID "
                          "LEFT JOIN potisky ON zaznamy.potisk = potisky.ID LEFT JOIN vyroba ON zaznamy.vyroba = vyroba.ID "
                          "LEFT JOIN kody ON zaznamy.kod = kody.ID");
}

QString source()
{
    return QStringLiteral("FROM `zaznamy` ") + joinClause();
}

// Lookups sort by their text, coded columns by the stored number: the zaznamy. prefix keeps
// energy, reklama and the others from meaning the label aliases of the display statement. Damage
// thus runs 0, 1, 2, 3 and not by the alphabet of its labels. CatalogueOrder has to produce this
// same order for readPlain().
QString catalogueOrder()
{
    return QStringLiteral(
        "ORDER BY znacky.znacka,velikosti.velikost,varianty.varianta,jazyky.jazyk,zaznamy.osobniID,potisky.potisk,"
        "vyroba.nazev,kody.kod,zaznamy.sarze,zaznamy.poznamka,zaznamy.datvyr,zaznamy.datspo,zaznamy.energy,"
        "zaznamy.reklama,zaznamy.poskozeni,zaznamy.barvatopu,zaznamy.topbotopen,zaznamy.otevreny,zaznamy.datvzn,"
        "zaznamy.lokace,zaznamy.regal,zaznamy.radek,zaznamy.sloupec,zaznamy.boxID,zaznamy.boxPozice");
}

// Unlike unlabelledColumns(), this comes without the leading SELECT; displayStatement() adds it.
QString displayColumns()
{
    QStringList parts;
    for (const DisplayExpr &e : displayExprs)
        parts << QString::fromUtf8(e.sql);
    return parts.join(QLatin1Char(','));
}

// Same 25 columns in the same order as displayExprs, so the grid can show either list without
// remapping.
QString unlabelledColumns()
{
    return QStringLiteral(
        "SELECT znacky.znacka,velikosti.velikost, varianty.varianta,jazyky.jazyk,zaznamy.energy,potisky.potisk,"
        "vyroba.nazev,kody.kod,zaznamy.sarze,zaznamy.poznamka,zaznamy.datvyr,zaznamy.datspo,zaznamy.reklama,"
        "zaznamy.osobniID,zaznamy.poskozeni,zaznamy.barvatopu,zaznamy.topbotopen,zaznamy.otevreny,zaznamy.datvzn,"
        "zaznamy.lokace,zaznamy.regal,zaznamy.radek,zaznamy.sloupec,zaznamy.boxID,zaznamy.boxPozice");
}

// Starts with a comma because it directly follows a finished select list. COUNT on a column skips
// NULL, so a group without a brand counts 0 and passes neither pocet>1 nor pocet=1.
QString countColumn()
{
    return QStringLiteral(",COUNT(zaznamy.znacka) as pocet");
}
QString exchangeGroupRecord()
{
    return QStringLiteral(" GROUP BY ") + groupColumns();
}
QString exchangeGroupDisplay()
{
    return QStringLiteral(" Group by ") + groupColumns();
}
// Built from kindColumns(), since groupColumns() already carries its own HAVING clause.
QString uniqueGroup()
{
    return QStringLiteral(" Group by ") + kindColumns() + QStringLiteral(" HAVING pocet=1 ");
}

// A group that passes pocet=1 consists of a single row, so the record columns beside the count are
// those of that one can. The count comes last and leaves the 26 record columns at their positions.
QString uniqueKindsStatement()
{
    return recordColumns() + countColumn() + QLatin1Char(' ') + source() + uniqueGroup() + catalogueOrder();
}

// The inner select needs just `pocet`, which the HAVING refers to; the order is left out because
// it cannot change a count. The alias t is required by the server for a derived table.
QString uniqueKindsCountStatement()
{
    return QStringLiteral("SELECT COUNT(*) FROM (SELECT COUNT(zaznamy.znacka) as pocet ") + source() + uniqueGroup()
           + QStringLiteral(") t");
}

QString recordQuery()
{
    return View::whole().recordStatement();
}
QString displayQuery()
{
    return View::whole().displayStatement();
}
QString tablesCheckStatement()
{
    return recordQuery() + QStringLiteral(" LIMIT 0");
}

// The comma appears only between two non-empty halves: a can with nothing but the id a01 reads
// "osobní ID a01", and one with four blank texts reads "(bez údajů)".
QString canCaption(const QString &brand, const QString &variant, const QString &size, const QString &osobniID)
{
    QStringList kind;
    for (const QString &t : {brand, variant, size})
        if (!t.trimmed().isEmpty())
            kind << t.trimmed();
    QString caption = kind.join(QLatin1Char(' '));
    if (!osobniID.trimmed().isEmpty()) {
        if (!caption.isEmpty())
            caption += QStringLiteral(", ");
        caption += QStringLiteral("osobní ID ") + osobniID.trimmed();
    }
    return caption.isEmpty() ? QStringLiteral("(bez údajů)") : caption;
}

// With untouched conditions the result is " WHERE 1 and 1 and 1 and 1". Two other places depend on
// its exact form: View::filtered() cuts off the first seven characters, and isNeutral() splits at
// " and ".
QString whereClause(const FilterConditions &c)
{
    QString clause = QStringLiteral(" WHERE ") + c.reklama.condition() + QStringLiteral(" and ") + c.znacka.condition()
                     + QStringLiteral(" and ") + c.velikost.condition() + QStringLiteral(" and ") + c.jazyk.condition();
    // Without words searchCondition() is empty, and the added " and " would leave the statement
    // ending in an operator.
    if (!c.words.isEmpty())
        clause += QStringLiteral(" and ") + searchCondition(int(c.words.size()));
    return clause;
}

QStringList searchWords(const QString &typed)
{
    // simplified() turns tabs and runs of blanks into single blanks and trims the ends: "  monster
    // 500 " becomes "monster", "500". SkipEmptyParts makes a blank text yield no words rather than
    // one empty word, whose pattern "%%" would match everything.
    return typed.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The escape character must agree with the ESCAPE '!' in searchCondition(). The word 50% becomes
// "%50!%%": opening wildcard, 50, an escaped percent sign, closing wildcard.
QString likePattern(const QString &word)
{
    QString p;
    p.reserve(word.size() + 4);
    p += QLatin1Char('%');
    for (const QChar ch : word) {
        // "!" is escaped too, otherwise one typed by the user would change the meaning of the
        // character after it.
        if (ch == QLatin1Char('!') || ch == QLatin1Char('%') || ch == QLatin1Char('_'))
            p += QLatin1Char('!');
        p += ch;
    }
    p += QLatin1Char('%');
    return p;
}

namespace {
// The searched texts of a record, joined by a blank (a word holds none, so
// no word matches across two texts). The catalogue's Czech collation tells
// "z" from "ž", so the texts are compared under a collation that does not;
// the conversion keeps that valid for a catalogue stored in another character set.
const QString &searchedText()
{
    // CONCAT_WS skips NULL arguments, so a record without a variant or a code is still searched by
    // its other texts; plain CONCAT would make the whole text NULL. The lookup texts tie this
    // condition to statements that carry the join clause.
    static const QString s = QStringLiteral(
        "CONVERT(CONCAT_WS(' ',znacky.znacka,varianty.varianta,velikosti.velikost,jazyky.jazyk,potisky.potisk,"
        "vyroba.nazev,kody.kod,zaznamy.osobniID,zaznamy.sarze,zaznamy.poznamka,zaznamy.barvatopu,zaznamy.regal,"
        "zaznamy.radek,zaznamy.sloupec,zaznamy.boxID,zaznamy.boxPozice) USING utf8mb4) COLLATE utf8mb4_unicode_ci");
    return s;
}
}

// Repeats the whole searched text for each word, so two words may be found in different texts of a
// record. The number of placeholders must equal the length of searchBinds() for the same words.
// The brackets keep the condition one unit among the others.
QString searchCondition(int wordCount)
{
    QStringList parts;
    for (int i = 0; i < wordCount; ++i)
        parts << searchedText() + QStringLiteral(" LIKE ? ESCAPE '!'");
    return wordCount > 0 ? QLatin1Char('(') + parts.join(QStringLiteral(" and ")) + QLatin1Char(')') : QString();
}

QVariantList searchBinds(const QStringList &words)
{
    QVariantList binds;
    for (const QString &w : words)
        binds << likePattern(w);
    return binds;
}

QString idText(int id)
{
    return QString::number(id);
}

// Each `field` is the name the display statement gives its column, through an alias (energy) or
// the column itself (nazev for vyroba.nazev). The order is that of displayExprs, and the array is
// built once, on the first call.
const std::array<GridColumn, ColumnCount> &gridColumns()
{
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

// Compares with letter case: "osobniID" gives 13, "osobniid" gives -1.
int columnOfField(const QString &field)
{
    for (int i = 0; i < ColumnCount; ++i)
        if (field == QLatin1String(gridColumns()[i].field))
            return i;
    return -1;
}

// The slot is used as an index unchecked, so it must be below TextSlotCount. TextEnergy, slot 7,
// gives grid column 4.
int columnOfSlot(TextSlot slot)
{
    return slotColumns[slot];
}

View View::filtered(const FilterConditions &c, bool labelled)
{
    // mid(7) removes the leading " WHERE ", seven characters, which compose() puts back. The binds
    // are made from the same words as the condition, so placeholders and values stay in step.
    return View{Condition, whereClause(c).mid(7), labelled, searchBinds(c.words)};
}

// Every statement of a view: its select list, the source with the join
// clause, the view's condition or grouping, and the catalogue order. The
// record, display and combined statements differ only in the select list
// (and the spelling of the grouping clause), so they always return the same
// rows in the same order.
QString View::compose(const QString &select, const QString &grouping) const
{
    // `grouping` is used by Exchange alone; the other kinds ignore what the caller passes.
    switch (kind) {
    case Whole: return select + QLatin1Char(' ') + source() + QLatin1Char(' ') + catalogueOrder();
    case Condition:
        // The condition goes in as it stands, with its placeholders; whoever runs the statement
        // has to pass the view's binds along.
        return select + QLatin1Char(' ') + source() + QStringLiteral(" WHERE ") + condition + QLatin1Char(' ') + catalogueOrder();
    // No blanks are added around the grouping because its text brings its own at both ends.
    // `pocet` is the last column, so the positions in CombinedColumn hold for this kind as well.
    case Exchange: return select + countColumn() + QLatin1Char(' ') + source() + grouping + catalogueOrder();
    }
    // Reached only by a value outside Kind; the result is then an empty statement.
    return QString();
}

QString View::recordStatement() const
{
    return compose(recordColumns(), exchangeGroupRecord());
}

QString View::displayStatement() const
{
    const QString select = labelled ? QStringLiteral("SELECT ") + displayColumns() : unlabelledColumns();
    return compose(select, exchangeGroupDisplay());
}

// Record columns fill 0..25 and the computed texts 26..38, the layout that CombinedColumn names
// and RowReader expects.
QString View::combinedStatement() const
{
    return compose(recordColumns() + QLatin1Char(',') + computedColumns(), exchangeGroupRecord());
}

// Brings both views to a normal form and compares those. A filter with nothing chosen equals
// View::whole(), and a condition text left in a view of another kind is ignored. Conditions are
// compared as text, so false does not prove that the rows differ: the same test worded in another
// way counts as another view.
bool View::sameRows(const View &o) const
{
    auto normal = [](const View &v) {
        if (v.kind == Condition && v.binds.isEmpty() && isNeutral(v.condition))
            return std::make_tuple(Whole, QString(), QVariantList());
        return std::make_tuple(v.kind, v.kind == Condition ? v.condition : QString(), v.binds);
    };
    return normal(*this) == normal(o);
}

// The query must stand on a row. `offset` is the column where the record's id is found.
TZaznam readRecord(const QSqlQuery &q, int offset)
{
    TZaznam z;
    for (int c = 0; c < LookupFirst; ++c) {
        const QVariant v = q.value(offset + c);
        const RecordColumnField &f = recordColumnFields[c];
        switch (f.kind) {
        case RecordColumnField::Id: z.id = v.toInt(); break;
        // Number fields are 16 bits wide, whereas the record's own id keeps the full int.
        case RecordColumnField::Number: z.*TZaznamList::numberMember[f.field] = static_cast<int16_t>(v.toInt()); break;
        case RecordColumnField::Text: z.*TZaznamList::textMember[f.field] = v.toString(); break;
        case RecordColumnField::Date: z.*TZaznamList::dateMember[f.field] = readDate(v); break;
        }
    }
    return z;
}

// Needs the current row of a combined statement, since it reads from column 26 on. The indexes
// refer to this reader's tables and mean nothing without them.
void RowReader::texts(const QSqlQuery &q, TextIndexes &out)
{
    for (int s = 0; s < TextSlotCount; ++s) {
        const QByteArray t = q.value(LookupFirst + s).toString().toUtf8();
        out[s] = m_tables[s].intern(t.constData(), size_t(t.size()));
    }
}

// Entry k of the result is the text with index k, so the order must not be changed.
QVector<QString> RowReader::table(TextSlot s) const
{
    const TextTable &t = m_tables[s];
    QVector<QString> out;
    out.reserve(t.count());
    for (uint32_t k = 0; k < t.count(); ++k)
        out.append(t.text(k));
    return out;
}

// Ends one numbering: indexes read so far belong to the returned tables, and rows read afterwards
// are numbered in fresh ones. Call it once all rows that share the tables have been read.
std::array<QVector<QString>, TextSlotCount> RowReader::takeTables()
{
    std::array<QVector<QString>, TextSlotCount> out;
    for (int s = 0; s < TextSlotCount; ++s)
        out[s] = table(TextSlot(s));
    m_tables = {};
    return out;
}

void RowReader::readAll(Database &db, const QString &sql, TZaznamList &records, QVector<TextIndexes> &texts)
{
    read(db, sql, {}, records, &texts);
}

void RowReader::readAll(Database &db, const QString &sql, const QVariantList &binds, TZaznamList &records,
                        QVector<TextIndexes> &texts)
{
    read(db, sql, binds, records, &texts);
}

void RowReader::readRecords(Database &db, const QString &sql, TZaznamList &records)
{
    read(db, sql, {}, records, nullptr);
}

// ---- reading the client library's rows ------------------------------------
//
// The values come as the server sends them, with the driver's own
// conversions: NULL reads as 0, the empty text or the null date; numbers are
// decimal text; dates are "YYYY-MM-DD".

namespace {
// Works on p and n because the value's length is given apart from it. Parsing stops at the first
// character that is no digit, so "12.5" gives 12; text without a leading number, or one too large
// for 64 bits, leaves v at 0.
int numberBytes(const char *p, unsigned long n)
{
    if (!p)
        return 0;
    qint64 v = 0;
    std::from_chars(p, p + n, v);
    return int(v);
}

// Reads exactly n characters, which the caller must have checked to exist. "2024" gives 2024; a
// sign, a blank or a letter gives -1, which no run of digits can produce.
int digits(const char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// The Julian day of a DATE value; 0 for NULL and for what is no date.
int64_t dayBytes(const char *p, unsigned long n)
{
    if (!p)
        return 0;
    QDate d;
    // The length is tested first, so p[4] and p[7] lie within the value. "2024-03-05" splits into
    // 2024, 3 and 5. "0000-00-00" passes the digit test as well, but QDate rejects it and the
    // result is 0.
    if (n == 10 && p[4] == '-' && p[7] == '-') {
        const int y = digits(p, 4), m = digits(p + 5, 2), day = digits(p + 8, 2);
        if (y >= 0 && m >= 0 && day >= 0)
            d = QDate(y, m, day);
    } else {
        // anything else is read the way the driver reads it
        d = QDate::fromString(QString::fromUtf8(p, qsizetype(n)), Qt::ISODate);
    }
    return d.isValid() ? d.toJulianDay() : 0;
}
}

// Two ways to the same result: streamRows() hands over raw rows, and when it returns false the
// query runs through the driver instead. Either way each row adds one entry to `records` and one
// to `texts` and `nullCode` where given, so equal positions describe the same row. New rows go
// behind those already in the lists.
void RowReader::read(Database &db, const QString &sql, const QVariantList &binds, TZaznamList &records,
                     QVector<TextIndexes> *texts, std::vector<char> *nullCode)
{
    // Column 8 holds the code's id; NULL there is no code at all.
    constexpr int codeColumn = 8;
    // 39 columns when texts are wanted, 26 otherwise. It is a minimum: the exchange list's extra
    // `pocet` is accepted and not read.
    const unsigned needed = texts ? unsigned(CombinedCount) : unsigned(LookupFirst);
    auto takeRow = [&](const Database::RawRow &r) {
        // Comes before the loop because the loop indexes values and lengths without further
        // checks.
        if (r.count < needed)
            throw DatabaseError(QStringLiteral("The listing has %1 columns, not %2.").arg(r.count).arg(needed));
        TZaznamList::RawRecord z;
        for (int c = 0; c < LookupFirst; ++c) {
            const RecordColumnField &f = recordColumnFields[c];
            const char *p = r.values[c];
            const unsigned long n = r.lengths[c];
            switch (f.kind) {
            case RecordColumnField::Id: z.id = numberBytes(p, n); break;
            case RecordColumnField::Number: z.numbers[f.field] = static_cast<int16_t>(numberBytes(p, n)); break;
            case RecordColumnField::Text:
                // Just a pointer into the current row, which is why the record is appended within
                // this callback, while the row is still there.
                z.text[f.field] = p;
                z.textLength[f.field] = p ? n : 0;
                break;
            case RecordColumnField::Date: z.days[f.field] = dayBytes(p, n); break;
            }
        }
        records.append(z);
        // Once read as a number, a NULL code and a stored 0 look alike; this flag keeps the
        // difference for readPlain().
        if (nullCode)
            nullCode->push_back(r.values[codeColumn] == nullptr);
        if (texts) {
            TextIndexes row;
            for (int s = 0; s < TextSlotCount; ++s)
                row[s] = m_tables[s].intern(r.values[LookupFirst + s], r.lengths[LookupFirst + s]);
            texts->append(row);
        }
    };
    if (db.streamRows(sql, binds, takeRow))
        return;

    // A connection that is not the MariaDB client library: row by row.
    QSqlQuery q = db.exec(sql, binds);
    // size() is -1 when the driver cannot tell the number of rows; the lists then grow as they are
    // filled.
    if (q.size() > 0) {
        records.reserve(records.size() + q.size());
        if (texts)
            texts->reserve(texts->size() + q.size());
    }
    // Reused for all rows, as texts() overwrites every slot.
    TextIndexes row;
    while (q.next()) {
        records.append(readRecord(q));
        if (nullCode)
            nullCode->push_back(q.value(codeColumn).isNull());
        if (texts) {
            this->texts(q, row);
            texts->append(row);
        }
    }
    // next() returns false both at the end and on an error, so the two are told apart here. Rows
    // read before the error remain in the lists when this throws.
    if (q.lastError().isValid())
        throw DatabaseError(q.lastError().text());
}


// Ends at the table name so that readPlain() can append a WHERE clause. The columns stand in the
// order of recordColumnFields, which lets read() use it like a joined record statement.
QString plainRecordStatement()
{
    return QStringLiteral(
        "SELECT id,znacka,velikost,varianta,jazyk,energy,potisk,vyroba,kod,sarze,poznamka,datvyr,datspo,reklama,"
        "osobniID,poskozeni,barvatopu,topbotopen,otevreny,datvzn,lokace,regal,radek,sloupec,boxID,boxPozice "
        "FROM zaznamy");
}

// The same texts as the CASE and IF expressions of the display statement.
QString labelText(TextSlot slot, int value)
{
    // Yes-or-no codes have no empty label: any value but 1 gives "NE". For damage, opening and
    // location an unlisted code gives an empty text, as does a lookup slot, whose text comes from
    // its table.
    switch (slot) {
    case TextEnergy:
    case TextReklama:
    case TextOtevreny: return value == 1 ? QStringLiteral("ANO") : QStringLiteral("NE");
    case TextPoskozeni:
        switch (value) {
        case 0: return QStringLiteral("žádné");
        case 1: return QStringLiteral("mírné");
        case 2: return QStringLiteral("znatelné");
        case 3: return QStringLiteral("fatální");
        default: return QString();
        }
    case TextTopbotopen: return value == 1 ? QStringLiteral("nahoře") : value == 2 ? QStringLiteral("dole") : QString();
    case TextLokace: return value == 1 ? QStringLiteral("regál") : value == 2 ? QStringLiteral("krabice") : QString();
    default: return QString();
    }
}

// The join of the statement, done here: a record's lookup id is kept when
// its table has the value and read as 0 (and its text as empty) when not, as
// the LEFT JOIN's NULL reads; the labels are those the statement computes.
void RowReader::readWhole(Database &db, CatalogueOrder &order, TZaznamList &records, QVector<TextIndexes> *texts)
{
    readPlain(db, order, QString(), records, texts);
}

// Reads into a list of its own, settles each record's lookups, then sorts and appends to the
// caller's lists. Ranks and texts are collected in the order of reading, and the permutation from
// sortOrder() is applied at the end to records and texts alike.
void RowReader::readPlain(Database &db, CatalogueOrder &order, const QString &condition, TZaznamList &records,
                          QVector<TextIndexes> *texts)
{
    // Has to come first: the loop below takes ranks and texts from these tables.
    order.loadLookups(db);
    // Kept apart from `records`, which may already hold rows that must be neither changed nor
    // sorted again.
    TZaznamList plain;
    std::vector<char> nullCode;
    const QString statement =
        condition.isEmpty() ? plainRecordStatement() : plainRecordStatement() + QStringLiteral(" WHERE ") + condition;
    // No texts are asked for, since this statement has just the 26 record columns; they are made
    // below from the lookup tables.
    read(db, statement, {}, plain, nullptr, &nullCode);
    const size_t n = size_t(plain.size());

    // One flat table, a row of ranks per record: with seven lookup tables, record 2 and table 3
    // are at 2 * 7 + 3 = 17.
    std::vector<int32_t> ranks(n * LookupCount);
    QVector<TextIndexes> rowTexts;
    if (texts)
        rowTexts.resize(qsizetype(n));
    // Interned text of each lookup value and label value, made once.
    std::array<QHash<int, uint32_t>, TextSlotCount> interned;
    // The key is a lookup id or a label code, kept per slot so that id 1 of a brand and id 1 of a
    // size do not mix. A repeated value costs one hash lookup instead of a conversion to UTF-8 and
    // a search of the text table.
    auto internOnce = [&](int slot, int key, const QString &text) {
        QHash<int, uint32_t> &known = interned[size_t(slot)];
        const auto it = known.constFind(key);
        if (it != known.cend())
            return *it;
        const QByteArray utf8 = text.toUtf8();
        const uint32_t k = m_tables[size_t(slot)].intern(utf8.constData(), size_t(utf8.size()));
        known.insert(key, k);
        return k;
    };
    constexpr std::pair<TextSlot, TZaznamList::NumberField> labels[] = {
        {TextEnergy, TZaznamList::Energy},         {TextReklama, TZaznamList::Reklama},   {TextPoskozeni, TZaznamList::Poskozeni},
        {TextTopbotopen, TZaznamList::Topbotopen}, {TextOtevreny, TZaznamList::Otevreny}, {TextLokace, TZaznamList::Lokace}};

    for (size_t r = 0; r < n; ++r) {
        // t serves as table number and as text slot at once, so lookupTables() must follow the
        // order of the first TextSlot values, TextZnacka to TextKod.
        for (int t = 0; t < LookupCount; ++t) {
            const TZaznamList::NumberField field = lookupTables()[size_t(t)].field;
            const int id = plain.number(qsizetype(r), field);
            const CatalogueOrder::LookupValues &values = order.lookup(t);
            // A NULL code counts as not found even if the table of codes has an entry with id 0,
            // which the 0 read for it would otherwise match.
            const auto it = (t == TextKod && nullCode[r]) ? values.cend() : values.constFind(id);
            const bool known = it != values.cend();
            ranks[r * LookupCount + size_t(t)] = known ? it->rank : 0;
            // A size id 40 without an entry in its table becomes 0 here, with rank 0 and text
            // index 0, so the record carries what the joined statement would have given.
            if (!known && id != 0)
                plain.setNumber(qsizetype(r), field, 0);
            // Index 0 is used as the empty text for a value that was not found.
            if (texts)
                rowTexts[qsizetype(r)][size_t(t)] = known ? internOnce(t, id, it->text) : 0;
        }
        if (texts)
            for (const auto &[slot, field] : labels) {
                // These fields hold codes and no lookup ids, so the loop above has left them as
                // stored.
                const int v = plain.number(qsizetype(r), field);
                rowTexts[qsizetype(r)][size_t(slot)] = internOnce(slot, v, labelText(slot, v));
            }
    }

    // Must run before reorder(): `plain` and `ranks` still share the order of reading here. The
    // result lists the old positions in their new order.
    const std::vector<uint32_t> sorted = order.sortOrder(db, plain, ranks);
    plain.reorder(sorted);
    if (records.isEmpty()) {
        records = plain;
    } else {
        // With rows already present, the new ones are sorted among themselves and go behind the
        // old ones; the two groups are not merged.
        records.reserve(records.size() + plain.size());
        for (const TZaznam &z : plain)
            records.append(z);
    }
    if (texts) {
        texts->reserve(texts->size() + qsizetype(n) + kSpareRows);   // and room for a few rows saved later
        // rowTexts was not reordered with the records, so it is read through the same permutation.
        // With sorted = 2, 0, 1 the texts of the third row read are appended first, beside the
        // record that reorder() has put there.
        for (const uint32_t k : sorted)
            texts->append(rowTexts[qsizetype(k)]);
    }
}

}

/*
 * Sorts records in the program while the server decides how texts compare. loadLookups ranks the
 * lookup texts, fetchKeys obtains binary sort keys for record texts, and both sortOrder (a whole
 * list) and insertPosition (one record, through compare) walk the same sortKeys table. Those two
 * paths have to agree on every key, or an inserted row would land where a full sort would not put
 * it. Ranks must therefore be loaded before either is used, whereas column collations and sort
 * keys are fetched on first need and then kept in the object.
 */
#include "listing/catalogueorder.h"
#include "connection/database.h"
#include "connection/errors.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <numeric>

namespace Listing {

using L = TZaznamList;

// The position of an entry is its number everywhere else: the Lookup entries of sortKeys, the
// slots of m_lookups, the number each row of loadLookups carries and the offset inside
// lookupRanks. Moving an entry here without changing sortKeys would change the catalogue order.
const std::array<LookupTable, LookupCount> &lookupTables()
{
    static const std::array<LookupTable, LookupCount> tables = {{
        {"znacky", "znacka", "znacka", L::Znacka},
        {"velikosti", "velikost", "velikost", L::Velikost},
        {"varianty", "varianta", "varianta", L::Varianta},
        {"jazyky", "jazyk", "jazyk", L::Jazyk},
        {"potisky", "potisk", "potisk", L::Potisk},
        {"vyroba", "nazev", "vyroba", L::Vyroba},
        {"kody", "kod", "kod", L::LabelKod},
    }};
    return tables;
}

namespace {

// The 25 keys of the catalogue order, as the listing statements spell it:
// "ORDER BY znacky.znacka,velikosti.velikost,varianty.varianta,jazyky.jazyk,
// zaznamy.osobniID,potisky.potisk,vyroba.nazev,kody.kod,zaznamy.sarze,..."
struct SortKey {
    // The kind decides how index is read: for Lookup it is a position in lookupTables(), otherwise
    // it is cast to the TextField, DateField or NumberField of the record list.
    enum Kind { Lookup, Text, Date, Number } kind;
    int index;   // lookup table, or the record's field
};
// The sequence is the priority, since a later key matters only between rows equal in all earlier
// ones. sortOrder and compare both loop over this array, so a change here reaches both at once.
constexpr SortKey sortKeys[] = {
    {SortKey::Lookup, 0},
    {SortKey::Lookup, 1},
    {SortKey::Lookup, 2},
    {SortKey::Lookup, 3},
    {SortKey::Text, L::OsobniID},
    {SortKey::Lookup, 4},
    {SortKey::Lookup, 5},
    {SortKey::Lookup, 6},
    {SortKey::Text, L::Sarze},
    {SortKey::Text, L::Poznamka},
    {SortKey::Date, L::Datvyr},
    {SortKey::Date, L::Datspo},
    {SortKey::Number, L::Energy},
    {SortKey::Number, L::Reklama},
    {SortKey::Number, L::Poskozeni},
    {SortKey::Text, L::Barvatopu},
    {SortKey::Number, L::Topbotopen},
    {SortKey::Number, L::Otevreny},
    {SortKey::Date, L::Datvzn},
    {SortKey::Number, L::Lokace},
    {SortKey::Text, L::Regal},
    {SortKey::Text, L::Radek},
    {SortKey::Text, L::Sloupec},
    {SortKey::Text, L::BoxID},
    {SortKey::Text, L::BoxPozice},
};

// The columns of `zaznamy` behind the text fields, in field order.
constexpr const char *textColumnNames[L::TextFieldCount] = {"sarze", "poznamka", "osobniID", "barvatopu", "regal",
                                                            "radek", "sloupec",  "boxID",    "boxPozice"};

// A date as a number that sorts as the server sorts dates: NULL first.
int64_t dateValue(const TZaznamList &l, qsizetype i, L::DateField f)
{
    const int32_t code = l.dayCode(i, f);
    if (code >= 0)
        return code;
    const QDate d = l.date(i, f);
    // An invalid date becomes 0, which is below the Julian day number of any date in the common
    // era.
    return d.isValid() ? d.toJulianDay() : 0;
}

bool isName(const QString &s)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]+$"));
    return name.match(s).hasMatch();
}

// Texts whose sort keys one statement asks for.
constexpr size_t keysPerStatement = 200;
}

// ---- lookup tables ---------------------------------------------------------

// One statement for the seven tables: each value's table, id, text and rank.
void CatalogueOrder::loadLookups(Database &db)
{
    QStringList parts;
    for (int t = 0; t < LookupCount; ++t) {
        const LookupTable &lt = lookupTables()[size_t(t)];
        // DENSE_RANK gives texts the collation holds equal the same rank and leaves no gaps, so
        // three texts of which the first two are equal get 1, 1, 2. Ranks start at 1, which keeps
        // 0 free for an id that is not in the table. The leading number tells the joined result
        // rows apart by table.
        parts << QStringLiteral("SELECT %1,ID,%2,DENSE_RANK() OVER (ORDER BY %2) FROM %3")
                     .arg(QString::number(t), QString::fromLatin1(lt.textColumn), QString::fromLatin1(lt.table));
    }
    // Filled aside and moved in only after the whole result was read, so an exception from the
    // statement leaves the earlier tables and m_loaded as they were.
    std::array<LookupValues, LookupCount> lookups;
    db.forEachRow(parts.join(QStringLiteral(" UNION ALL ")), {}, [&](const QSqlQuery &q) {
        const int t = q.value(0).toInt();
        if (t >= 0 && t < LookupCount)
            lookups[size_t(t)].insert(q.value(1).toInt(), LookupValue{q.value(2).toString(), q.value(3).toInt()});
    });
    m_lookups = std::move(lookups);
    m_loaded = true;
}

int CatalogueOrder::rank(int table, int id) const
{
    // The table number is not checked here; it has to lie between 0 and LookupCount - 1.
    const LookupValues &values = m_lookups[size_t(table)];
    const auto it = values.constFind(id);
    return it == values.cend() ? 0 : it->rank;
}

bool CatalogueOrder::extendedBy(const CatalogueOrder &newer) const
{
    if (!m_loaded || !newer.m_loaded)
        return false;
    for (int t = 0; t < LookupCount; ++t) {
        const LookupValues &mine = m_lookups[size_t(t)];
        const LookupValues &theirs = newer.m_lookups[size_t(t)];
        for (auto it = mine.cbegin(); it != mine.cend(); ++it) {
            const auto other = theirs.constFind(it.key());
            // A removed id or a changed text ends the check at once. Past this point every key of
            // mine exists in theirs, which the lookups by id further down rely on.
            if (other == theirs.cend() || other->text != it->text)
                return false;
        }
        // The known values keep their order among each other: taken in their
        // old order, neighbours equal before are equal now and lower stay lower.
        QList<int> ids = mine.keys();
        std::sort(ids.begin(), ids.end(), [&](int a, int b) { return mine[a].rank < mine[b].rank; });
        for (qsizetype k = 1; k < ids.size(); ++k) {
            const int before = mine[ids[k - 1]].rank, now = mine[ids[k]].rank;
            const int newBefore = theirs[ids[k - 1]].rank, newNow = theirs[ids[k]].rank;
            // Only the relation between neighbours counts, not the rank itself. Old ranks 1 and 2
            // that became 1 and 3, because a text was added between them, pass; 1 and 2 that
            // became 2 and 1 fail, and so do 1 and 1 that became 1 and 2.
            if ((before == now) != (newBefore == newNow) || (before < now && !(newBefore < newNow)))
                return false;
        }
    }
    return true;
}

// Copies without checking that the order is kept; extendedBy is the test for that. The kept sort
// keys need no reset because they depend on the text and its column, not on the lookup tables.
void CatalogueOrder::takeLookups(const CatalogueOrder &newer)
{
    m_lookups = newer.m_lookups;
    m_loaded = newer.m_loaded;
}

// ---- sort keys of texts ----------------------------------------------------

void CatalogueOrder::loadColumns(Database &db)
{
    // The collations are read once per object. The flag is set only at the very end, so a call
    // that threw is repeated in full the next time.
    if (m_columnsLoaded)
        return;
    std::array<bool, L::TextFieldCount> found{};
    db.forEachRow(QStringLiteral("SELECT COLUMN_NAME,CHARACTER_SET_NAME,COLLATION_NAME,CHARACTER_MAXIMUM_LENGTH "
                                 "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME='zaznamy'"),
                  {}, [&](const QSqlQuery &q) {
                      const QString column = q.value(0).toString();
                      for (int f = 0; f < L::TextFieldCount; ++f) {
                          if (column.compare(QLatin1String(textColumnNames[f]), Qt::CaseInsensitive) != 0)
                              continue;
                          // A column without a character set gives an empty name here, which
                          // isName refuses. The length counts characters and becomes the width to
                          // which fetchKeys has the text padded.
                          TextColumn c{q.value(1).toString(), q.value(2).toString(), q.value(3).toInt()};
                          // The names go into statements: only plain names are taken.
                          if (!isName(c.charset) || !isName(c.collation) || c.length <= 0)
                              throw DatabaseError(QStringLiteral("Column %1 has no usable collation.").arg(column));
                          m_columns[size_t(f)] = c;
                          found[size_t(f)] = true;
                      }
                  });
    // A text field whose column was not reported would leave an empty TextColumn, and fetchKeys
    // would build a broken statement from it.
    if (std::find(found.begin(), found.end(), false) != found.end())
        throw DatabaseError(QStringLiteral("The columns of zaznamy are not all there."));
    m_columnsLoaded = true;
}

// The texts travel as hexadecimal literals, so no text can change what the
// statement does; the server converts them to the column's character set and
// collation and gives the padded sort key its own ORDER BY compares.
void CatalogueOrder::fetchKeys(Database &db, L::TextField f, const std::vector<QByteArray> &texts)
{
    // Callers pass whatever is missing, often nothing. Returning here saves the query and also
    // avoids a SELECT without any columns.
    if (texts.empty())
        return;
    loadColumns(db);
    const TextColumn &c = m_columns[size_t(f)];
    // Only %1 is left open, for the hexadecimal digits. The text "Ab" becomes X'4162', is
    // converted to the column's character set, given its collation and padded to the column's
    // length before its weights are taken.
    const QString pattern = QStringLiteral("WEIGHT_STRING(CONVERT(_utf8mb4 X'%1' USING ") + c.charset
                            + QStringLiteral(") COLLATE ") + c.collation + QStringLiteral(" AS CHAR(") + QString::number(c.length)
                            + QStringLiteral("))");
    QHash<QByteArray, QByteArray> &kept = m_keys[size_t(f)];
    for (size_t first = 0; first < texts.size(); first += keysPerStatement) {
        // The last statement takes what remains: 450 texts go out as 200, 200 and 50.
        const size_t end = std::min(texts.size(), first + keysPerStatement);
        QString sql = QStringLiteral("SELECT ");
        for (size_t k = first; k < end; ++k) {
            if (k > first)
                sql += QLatin1Char(',');
            sql += pattern.arg(QString::fromLatin1(texts[k].toHex()));
        }
        QSqlQuery q = db.exec(sql);
        if (!q.next())
            throw DatabaseError(QStringLiteral("No sort keys came back."));
        // The answer is a single row with one column per text, in the order asked, so text k is
        // found in column k - first.
        for (size_t k = first; k < end; ++k)
            kept.insert(texts[k], q.value(int(k - first)).toByteArray());
    }
}

// The reference points into the hash of this field, and a later insertion there can move the
// entry. A caller that needs two keys should copy them, as compare does.
const QByteArray &CatalogueOrder::key(Database &db, L::TextField f, const QByteArray &text)
{
    QHash<QByteArray, QByteArray> &kept = m_keys[size_t(f)];
    auto it = kept.constFind(text);
    if (it == kept.cend()) {
        fetchKeys(db, f, {text});
        // Searched again because fetchKeys inserted into the hash, which makes the earlier
        // iterator unusable.
        it = kept.constFind(text);
    }
    return *it;
}

qsizetype CatalogueOrder::keptKeys() const
{
    qsizetype n = 0;
    for (const auto &k : m_keys)
        n += k.size();
    return n;
}

// ---- ordering --------------------------------------------------------------

// The rows are ordered key by key: first all of them by the first key, then
// each run of rows equal so far by the next key, and so on. A text key asks
// the server only for the texts of runs that hold more than one text.
std::vector<uint32_t> CatalogueOrder::sortOrder(Database &db, const TZaznamList &records, const std::vector<int32_t> &lookupRanks)
{
    const size_t n = size_t(records.size());
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    struct Run {
        size_t begin, end;
    };
    std::vector<Run> runs;
    // A run always has at least two rows; with no or one record there is none, and the server is
    // not asked for anything.
    if (n > 1)
        runs.push_back({0, n});
    // Indexed by record number, not by position in order, so the values stay right while order is
    // being rearranged.
    std::vector<int64_t> value(n);

    for (const SortKey &key : sortKeys) {
        // No run left means every row already has its final place, and the remaining keys cannot
        // change anything.
        if (runs.empty())
            break;
        switch (key.kind) {
        case SortKey::Lookup:
            // Ranks lie record by record: key index 2 of record 3 is element 3 * 7 + 2 = 23.
            for (const Run &r : runs)
                for (size_t k = r.begin; k < r.end; ++k)
                    value[order[k]] = lookupRanks[size_t(order[k]) * LookupCount + size_t(key.index)];
            break;
        case SortKey::Number:
            for (const Run &r : runs)
                for (size_t k = r.begin; k < r.end; ++k)
                    value[order[k]] = records.number(order[k], L::NumberField(key.index));
            break;
        case SortKey::Date:
            for (const Run &r : runs)
                for (size_t k = r.begin; k < r.end; ++k)
                    value[order[k]] = dateValue(records, order[k], L::DateField(key.index));
            break;
        case SortKey::Text: {
            const auto f = L::TextField(key.index);
            // The distinct texts of the runs that hold more than one.
            QHash<uint32_t, int64_t> rankOfText;
            std::vector<uint32_t> needed;
            for (const Run &r : runs) {
                const uint32_t firstText = records.textIndex(order[r.begin], f);
                bool mixed = false;
                for (size_t k = r.begin; k < r.end && !mixed; ++k)
                    mixed = records.textIndex(order[k], f) != firstText;
                // A run with one single text cannot be split by this key, so its text is not
                // requested on its account.
                if (!mixed)
                    continue;
                for (size_t k = r.begin; k < r.end; ++k) {
                    const uint32_t t = records.textIndex(order[k], f);
                    if (!rankOfText.contains(t)) {
                        // The 0 only marks the text as seen; the real rank replaces it below.
                        // needed thus gets one row for each distinct text index, however many rows
                        // share it.
                        rankOfText.insert(t, 0);
                        needed.push_back(order[k]);
                    }
                }
            }
            // Their sort keys, those not kept yet from the server.
            std::vector<QByteArray> texts, missing;
            texts.reserve(needed.size());
            for (const uint32_t row : needed) {
                texts.push_back(records.textUtf8(row, f));
                if (!m_keys[size_t(f)].contains(texts.back()))
                    missing.push_back(texts.back());
            }
            fetchKeys(db, f, missing);
            // Ranks of the texts by their keys; equal keys, equal ranks.
            std::vector<size_t> byKey(needed.size());
            std::iota(byKey.begin(), byKey.end(), size_t(0));
            const QHash<QByteArray, QByteArray> &kept = m_keys[size_t(f)];
            std::vector<QByteArray> keys;
            keys.reserve(texts.size());
            for (const QByteArray &t : texts)
                keys.push_back(kept.value(t));
            // Plain byte comparison is enough here, because the collation is already worked into
            // the keys. byKey holds positions in needed, texts and keys, which run in parallel.
            std::sort(byKey.begin(), byKey.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
            int64_t rank = 0;
            for (size_t k = 0; k < byKey.size(); ++k) {
                // Keys K1, K1, K2 give the ranks 1, 1, 2. Different texts that the collation holds
                // equal thereby stay in one run and are separated by a later key.
                if (k == 0 || keys[byKey[k - 1]] != keys[byKey[k]])
                    ++rank;
                rankOfText[records.textIndex(needed[byKey[k]], f)] = rank;
            }
            // Texts of runs that were not mixed may be absent from the hash and count as 0. That
            // is harmless to the order, since all rows of such a run get the same value.
            for (const Run &r : runs)
                for (size_t k = r.begin; k < r.end; ++k)
                    value[order[k]] = rankOfText.value(records.textIndex(order[k], f), 0);
            break;
        }
        }
        // Each run ordered by the key, then cut where the key changes.
        std::vector<Run> next;
        for (const Run &r : runs) {
            // The sort need not be stable: rows with equal values remain together in a run and are
            // decided by later keys or finally by id.
            std::sort(order.begin() + qsizetype(r.begin), order.begin() + qsizetype(r.end),
                      [&](uint32_t a, uint32_t b) { return value[a] < value[b]; });
            size_t start = r.begin;
            for (size_t k = r.begin + 1; k <= r.end; ++k) {
                // The test for the end comes first, so order is not read past the run. Values 1,
                // 1, 2, 3, 3 at positions 0 to 4 leave the runs 0 to 2 and 3 to 5, ends excluded;
                // the single row at position 2 is settled and dropped.
                if (k == r.end || value[order[k]] != value[order[start]]) {
                    if (k - start > 1)
                        next.push_back({start, k});
                    start = k;
                }
            }
        }
        runs.swap(next);
    }
    // Rows equal in every key: by id.
    for (const Run &r : runs)
        std::sort(order.begin() + qsizetype(r.begin), order.begin() + qsizetype(r.end),
                  [&](uint32_t a, uint32_t b) { return records.id(a) < records.id(b); });
    return order;
}

// Lookup ids are turned into ranks through m_lookups. With no tables loaded each rank is 0, so
// rows differing only in lookup values would go on to the next key.
int CatalogueOrder::compare(Database &db, const TZaznamList &a, qsizetype i, const TZaznamList &b, qsizetype j)
{
    auto sign = [](int64_t x, int64_t y) { return x < y ? -1 : x > y ? 1 : 0; };
    for (const SortKey &sortKey : sortKeys) {
        int c = 0;
        switch (sortKey.kind) {
        case SortKey::Lookup: {
            const L::NumberField field = lookupTables()[size_t(sortKey.index)].field;
            c = sign(rank(sortKey.index, a.number(i, field)), rank(sortKey.index, b.number(j, field)));
            break;
        }
        case SortKey::Number:
            c = sign(a.number(i, L::NumberField(sortKey.index)), b.number(j, L::NumberField(sortKey.index)));
            break;
        case SortKey::Date:
            c = sign(dateValue(a, i, L::DateField(sortKey.index)), dateValue(b, j, L::DateField(sortKey.index)));
            break;
        case SortKey::Text: {
            const auto f = L::TextField(sortKey.index);
            const QByteArray x = a.textUtf8(i, f), y = b.textUtf8(j, f);
            // Leaves the switch with c still 0, so identical texts cost no sort key and the next
            // key decides.
            if (x == y)
                break;
            std::vector<QByteArray> missing;
            // The two texts differ here, so missing has no duplicates, and one statement fetches
            // both keys instead of one each.
            for (const QByteArray &t : {x, y})
                if (!m_keys[size_t(f)].contains(t))
                    missing.push_back(t);
            fetchKeys(db, f, missing);
            const QByteArray kx = key(db, f, x), ky = key(db, f, y);
            c = kx < ky ? -1 : ky < kx ? 1 : 0;
            break;
        }
        }
        if (c != 0)
            return c;
    }
    return sign(a.id(i), b.id(j));
}

// A binary search for the first row that does not come before the new one. The list must already
// be in catalogue order, and one must hold a record unless the list is empty, in which case the
// result is 0. With five rows and a record that belongs before row 3, the search looks at rows 2,
// 4 and 3 and returns 3. A record after all rows gives list.size().
qsizetype CatalogueOrder::insertPosition(Database &db, const TZaznamList &list, const TZaznamList &one)
{
    qsizetype low = 0, high = list.size();
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (compare(db, list, mid, one, 0) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

}

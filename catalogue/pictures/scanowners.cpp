#include "pictures/scanowners.h"

#include "connection/database.h"
#include "pictures/scancodec.h"
#include "pictures/scanstore.h"

#include <QSet>
#include <QSqlQuery>

QString recordScanName(const TZaznam &record, const LookupLists &lists)
{
    return scanNameOf(record, lookupTextsFor(record, lists));
}

QString recordColumns()
{
    return QStringLiteral("id, znacka, velikost, varianta, jazyk, energy, potisk, vyroba, kod, sarze, poznamka, "
                          "datvyr, datspo, reklama, osobniID, poskozeni, barvatopu, topbotopen, otevreny, datvzn, "
                          "lokace, regal, radek, sloupec, boxID, boxPozice");
}

TZaznam recordFromRow(const QSqlQuery &q)
{
    auto small = [&](int i) { return static_cast<int16_t>(q.value(i).toInt()); };
    TZaznam z;
    z.id = static_cast<int32_t>(q.value(0).toLongLong());
    z.znacka = small(1);
    z.velikost = small(2);
    z.varianta = small(3);
    z.jazyk = small(4);
    z.energy = small(5);
    z.potisk = small(6);
    z.vyroba = small(7);
    z.labelKod = q.value(8).isNull() ? int16_t(-1) : small(8);
    z.sarze = q.value(9).toString();
    z.poznamka = q.value(10).toString();
    z.datvyr = readDate(q.value(11));
    z.datspo = readDate(q.value(12));
    z.reklama = small(13);
    z.osobniID = q.value(14).toString();
    z.poskozeni = small(15);
    z.barvatopu = q.value(16).toString();
    z.topbotopen = small(17);
    z.otevreny = small(18);
    z.datvzn = readDate(q.value(19));
    z.lokace = small(20);
    z.regal = q.value(21).toString();
    z.radek = q.value(22).toString();
    z.sloupec = q.value(23).toString();
    z.boxID = q.value(24).toString();
    z.boxPozice = q.value(25).toString();
    return z;
}

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('_') || c == QLatin1Char('-');
}

// The ids of one lookup column that can give the name's field at the
// positions reached so far, and the positions right after that field.
struct ColumnChoice {
    QList<int16_t> ids;      // entries (and -1, unset) whose text fits
    bool textless = false;   // an empty field fits: any id without a text
    QList<qsizetype> next;   // where the following field can begin
};

// A text fits at `at` when the name continues with it and a separator (or
// the field is the last one the name has) follows it.
bool fitsAt(QStringView name, qsizetype at, const QString &text)
{
    if (!name.sliced(at).startsWith(text))
        return false;
    const qsizetype end = at + text.size();
    return end == name.size() || isSeparator(name.at(end));
}

// Field k (1..4) of the name from each position in `from`. Field 1 starts
// the name; fields 2 to 4 start with their separator unless their id is
// unset (-1), which writes neither text nor separator.
ColumnChoice chooseColumn(QStringView name, const QList<qsizetype> &from, int field, int row, const LookupLists &lists)
{
    ColumnChoice c;
    auto addNext = [&](qsizetype p) {
        if (!c.next.contains(p))
            c.next << p;
    };
    auto addId = [&](int16_t id) {
        if (!c.ids.contains(id))
            c.ids << id;
    };
    for (const qsizetype p : from) {
        qsizetype at = p;
        if (field > 1) {
            addId(-1);
            addNext(p);
            if (p >= name.size() || name.at(p) != ScanStore::separatorAfter(field - 1))
                continue;
            at = p + 1;
        }
        for (int i = 0; i < lists.count(row); ++i) {
            const QString text = lists.textAt(row, i);
            if (!text.isEmpty() && fitsAt(name, at, text)) {
                addId(lists.idAt(row, i));
                addNext(at + text.size());
            }
        }
        if (fitsAt(name, at, QString())) {
            c.textless = true;
            addNext(at);
        }
    }
    return c;
}

// "column IN (...)", with "OR column NOT IN (<ids with a text>)" when an
// empty field fits; empty when the column is not narrowed.
QString columnCondition(const QString &column, const ColumnChoice &c, const LookupLists &lists, int row, QVariantList &binds)
{
    QStringList alternatives;
    auto idSet = [&](const QList<int16_t> &ids) {
        QStringList marks;
        for (const int16_t id : ids) {
            marks << QStringLiteral("?");
            binds << int(id);
        }
        return QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    };
    if (c.textless) {
        QList<int16_t> named;
        for (int i = 0; i < lists.count(row); ++i)
            if (!lists.textAt(row, i).isEmpty())
                named << lists.idAt(row, i);
        if (named.isEmpty())
            return QString();   // every id gives an empty text
        if (!c.ids.isEmpty())
            alternatives << column + QStringLiteral(" IN ") + idSet(c.ids);
        alternatives << column + QStringLiteral(" NOT IN ") + idSet(named);
    } else {
        alternatives << column + QStringLiteral(" IN ") + idSet(c.ids);
    }
    return QLatin1Char('(') + alternatives.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// The conditions every stored record whose scan name is `scanName` meets,
// appended to `conds` with their values appended to `binds`. False, with
// nothing appended, when no record can have the name.
bool ownerConditions(const QString &scanName, const LookupLists &lists, QStringList &condsOut, QVariantList &bindsOut)
{
    const QStringView name(scanName);
    QStringList conds;
    QVariantList binds;

    // Fields 1 to 4: brand, variant, size, language.
    static const struct {
        int row;
        const char *column;
    } heads[] = {{RowZnacky, "znacka"}, {RowVarianty, "varianta"}, {RowVelikosti, "velikost"}, {RowJazyky, "jazyk"}};
    QList<qsizetype> positions{0};
    for (int k = 0; k < 4; ++k) {
        const ColumnChoice c = chooseColumn(name, positions, k + 1, heads[k].row, lists);
        if (c.ids.isEmpty() && !c.textless)
            return false;   // no record can have this name
        const QString cond = columnCondition(QLatin1String(heads[k].column), c, lists, heads[k].row, binds);
        if (!cond.isEmpty())
            conds << cond;
        positions = c.next;
    }

    // Field 5: "-" and the personal ID, at most five characters (the
    // column's length), stored trimmed. The server's comparison ignores case
    // and trailing blanks, so it finds at least the IDs asked for.
    QStringList ids;
    for (const qsizetype p : std::as_const(positions)) {
        if (p >= name.size() || name.at(p) != QLatin1Char('-'))
            continue;
        qsizetype end = p + 1;
        for (int chars = 0; chars <= 5; ++chars) {
            const QString id = name.sliced(p + 1, end - p - 1).toString();
            if (!ids.contains(id))
                ids << id;
            if (end >= name.size())
                break;
            end += (name.at(end).isHighSurrogate() && end + 1 < name.size()) ? 2 : 1;
        }
    }
    if (ids.isEmpty())
        return false;
    QStringList marks;
    for (const QString &id : std::as_const(ids)) {
        marks << QStringLiteral("?");
        binds << id;
    }
    conds << QStringLiteral("osobniID IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    condsOut << conds;
    bindsOut << binds;
    return true;
}

QString selectRecords()
{
    return QStringLiteral("SELECT ") + recordColumns() + QStringLiteral(" FROM zaznamy WHERE ");
}

}   // namespace

OwnerQuery ownerCandidatesQuery(const QString &scanName, qint64 excludeId, const LookupLists &lists)
{
    QStringList conds{QStringLiteral("id <> ?")};
    QVariantList binds{excludeId};
    if (!ownerConditions(scanName, lists, conds, binds))
        return {};
    return OwnerQuery{selectRecords() + conds.join(QStringLiteral(" AND ")), binds};
}

QList<TZaznam> recordsNamed(Database &db, const QString &scanName, qint64 excludeId, const LookupLists &lists)
{
    QList<TZaznam> out;
    const OwnerQuery query = ownerCandidatesQuery(scanName, excludeId, lists);
    if (query.sql.isEmpty())
        return out;
    db.forEachRow(query.sql, query.binds, [&](const QSqlQuery &row) {
        const TZaznam z = recordFromRow(row);
        if (recordScanName(z, lists) == scanName)
            out << z;
    });
    return out;
}

QHash<QString, QList<TZaznam>> recordsNamedMany(Database &db, const QStringList &scanNames, const LookupLists &lists)
{
    QHash<QString, QList<TZaznam>> out;
    QSet<qint64> seen;
    QSet<QString> wanted;
    for (const QString &name : scanNames)
        wanted.insert(name);
    // One statement for a few hundred names: the conditions of each name,
    // joined by OR, which the server answers from the "kind" index.
    constexpr int kNamesPerStatement = 256;
    QStringList alternatives;
    QVariantList binds;
    int names = 0;
    auto flush = [&] {
        if (alternatives.isEmpty())
            return;
        db.forEachRow(selectRecords() + alternatives.join(QStringLiteral(" OR ")), binds, [&](const QSqlQuery &row) {
            const TZaznam z = recordFromRow(row);
            if (seen.contains(z.id))
                return;   // also a candidate of an earlier statement
            seen.insert(z.id);
            const QString name = recordScanName(z, lists);
            if (wanted.contains(name))
                out[name] << z;
        });
        alternatives.clear();
        binds.clear();
        names = 0;
    };
    for (const QString &name : std::as_const(wanted)) {
        QStringList conds;
        if (!ownerConditions(name, lists, conds, binds))
            continue;
        alternatives << QLatin1Char('(') + conds.join(QStringLiteral(" AND ")) + QLatin1Char(')');
        if (++names == kNamesPerStatement)
            flush();
    }
    flush();
    return out;
}

bool scanNameUsedByOther(Database &db, const TZaznam &record, qint64 excludeId, const LookupLists &lists)
{
    return !recordsNamed(db, recordScanName(record, lists), excludeId, lists).isEmpty();
}

std::optional<NameClash> nameClashAmong(const QList<TZaznam> &owners, const QStringList &fields, const LookupLists &lists)
{
    for (const TZaznam &owner : owners) {
        TZaznam z = owner;
        const QStringList ownerFields = scanFieldsOf(z, lookupTextsFor(z, lists));
        QList<int> differing;
        for (int f = 1; f <= ScanNameFields; ++f)
            if (fields.value(f - 1) != ownerFields.value(f - 1))
                differing << f;
        if (!differing.isEmpty())
            return NameClash{owner, ownerFields, fields, differing};
    }
    return std::nullopt;
}

std::optional<NameClash> findNameClash(Database &db, const QStringList &fields, qint64 excludeId, const LookupLists &lists)
{
    return nameClashAmong(recordsNamed(db, ScanStore::joinFields(fields), excludeId, lists), fields, lists);
}

QString NameClash::message() const
{
    QStringList parts;
    QStringList labels;
    for (const int f : differing) {
        const QString label = ScanStore::fieldLabel(f);
        if (labels.contains(label))
            continue;   // size, language and production stand twice in the name
        labels << label;
        parts << QStringLiteral("„%1“ (zde „%2“, v uloženém záznamu „%3“)")
                     .arg(label, fields.value(f - 1), ownerFields.value(f - 1));
    }
    return QStringLiteral("Záznam nelze uložit: stejný název scanu už má jiný uložený záznam s jinými údaji, "
                          "takže by oba sdílely jeden obrázek. Liší se v polích %1. Znaky „_“ a „-“ v textech "
                          "posouvají hranice polí v názvu scanu; změňte některý z těchto textů.")
        .arg(parts.join(QStringLiteral(", ")));
}

std::optional<TZaznam> readStoredRecord(Database &db, qint64 id)
{
    std::optional<TZaznam> out;
    db.forEachRow(selectRecords() + QStringLiteral("id = ?"), {id}, [&](const QSqlQuery &row) { out = recordFromRow(row); });
    return out;
}

#include "catalogue/scanowners.h"

#include "catalogue/database.h"
#include "catalogue/scancodec.h"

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

// "column IN (?, ?)" or "column NOT IN (...)" with the ids bound.
void addIdSet(QStringList &conds, QVariantList &binds, const QString &column, bool in, const QList<int16_t> &ids)
{
    QStringList marks;
    for (int16_t id : ids) {
        marks << QStringLiteral("?");
        binds << int(id);
    }
    conds << column + (in ? QStringLiteral(" IN (") : QStringLiteral(" NOT IN (")) + marks.join(QStringLiteral(", "))
                 + QLatin1Char(')');
}

// A lookup column gives the same text as `id` when its id is one of the
// entries with that text; an empty text comes from any id that no entry
// with a text has.
void addLookup(QStringList &conds, QVariantList &binds, const LookupLists &lists, int row, const QString &column,
               int16_t id)
{
    const QString text = lists.textOfId(row, id);
    QList<int16_t> same, named;
    for (int i = 0; i < lists.count(row); ++i) {
        const QString t = lists.textAt(row, i);
        if (!text.isEmpty() && t == text)
            same << lists.idAt(row, i);
        if (!t.isEmpty())
            named << lists.idAt(row, i);
    }
    if (!text.isEmpty())
        addIdSet(conds, binds, column, true, same);
    else if (!named.isEmpty())
        addIdSet(conds, binds, column, false, named);
}

} // namespace

OwnerQuery sameKindQuery(const TZaznam &record, qint64 excludeId, const LookupLists &lists)
{
    QStringList conds;
    QVariantList binds;
    conds << QStringLiteral("id <> ?");
    binds << excludeId;
    addLookup(conds, binds, lists, RowZnacky, QStringLiteral("znacka"), record.znacka);
    addLookup(conds, binds, lists, RowVelikosti, QStringLiteral("velikost"), record.velikost);
    addLookup(conds, binds, lists, RowVarianty, QStringLiteral("varianta"), record.varianta);
    addLookup(conds, binds, lists, RowJazyky, QStringLiteral("jazyk"), record.jazyk);

    // The energy code appears in the name as a number; an unset one (-1)
    // is written as its default.
    const int energyDefault = Codes::column(QStringLiteral("energy"))->defaultValue;
    const int energy = record.energy == -1 ? energyDefault : record.energy;
    if (energy == energyDefault) {
        conds << QStringLiteral("energy IN (?, -1)");
        binds << energy;
    } else {
        conds << QStringLiteral("energy = ?");
        binds << energy;
    }

    addLookup(conds, binds, lists, RowVyroba, QStringLiteral("vyroba"), record.vyroba);

    // The code is part of the name only under a special-code brand.
    const QString brand = record.znacka != -1 ? lists.textOfId(RowZnacky, record.znacka) : QString();
    const QString code = record.labelKod != -1 ? lists.textOfId(RowKody, record.labelKod) : QString();
    if (isSpecialCodeBrand(brand) && !code.isEmpty())
        addLookup(conds, binds, lists, RowKody, QStringLiteral("kod"), record.labelKod);

    addLookup(conds, binds, lists, RowPotisky, QStringLiteral("potisk"), record.potisk);

    // The server's comparison ignores case and trailing blanks, so it finds
    // at least every record with exactly this personal ID.
    conds << QStringLiteral("osobniID = ?");
    binds << record.osobniID;

    OwnerQuery q;
    q.sql = QStringLiteral("SELECT ") + recordColumns() + QStringLiteral(" FROM zaznamy WHERE ")
            + conds.join(QStringLiteral(" AND "));
    q.binds = binds;
    return q;
}

bool scanNameUsedByOther(Database &db, const TZaznam &record, qint64 excludeId, const LookupLists &lists)
{
    const QString name = recordScanName(record, lists);
    const OwnerQuery query = sameKindQuery(record, excludeId, lists);
    bool used = false;
    db.forEachRow(query.sql, query.binds, [&](const QSqlQuery &row) {
        if (!used && recordScanName(recordFromRow(row), lists) == name)
            used = true;
    });
    return used;
}

std::optional<TZaznam> readStoredRecord(Database &db, qint64 id)
{
    std::optional<TZaznam> out;
    db.forEachRow(QStringLiteral("SELECT ") + recordColumns() + QStringLiteral(" FROM zaznamy WHERE id = ?"), {id},
                  [&](const QSqlQuery &row) { out = recordFromRow(row); });
    return out;
}

#include "pictures/recordsave.h"

#include "connection/database.h"
#include "connection/errors.h"
#include "pictures/scanlock.h"

#include <QSqlQuery>
#include <QStringList>

namespace RecordSave {

QVariant codeValue(int16_t labelKod)
{
    return labelKod == -1 ? QVariant(QMetaType::fromType<int>()) : QVariant(int(labelKod));
}

QVariant dateOrNull(bool set, const QDateTime &d)
{
    return set ? dateValue(d) : QVariant(QMetaType::fromType<QDate>());
}

TZaznam withStoredTexts(TZaznam z)
{
    for (QString *t : {&z.sarze, &z.poznamka, &z.osobniID, &z.barvatopu, &z.regal, &z.radek, &z.sloupec, &z.boxID,
                       &z.boxPozice})
        *t = t->trimmed();
    return z;
}

QList<Assignment> recordAssignments(const TZaznam &record, bool datvyrSet, bool datspoSet, bool withDisabledDates)
{
    const TZaznam z = withStoredTexts(record);
    QList<Assignment> a = {
        {"znacka", int(z.znacka)}, {"velikost", int(z.velikost)}, {"varianta", int(z.varianta)},
        {"jazyk", int(z.jazyk)}, {"energy", int(z.energy)}, {"potisk", int(z.potisk)},
        {"vyroba", int(z.vyroba)}, {"kod", codeValue(z.labelKod)}, {"sarze", z.sarze},
        {"poznamka", z.poznamka},
    };
    if (datvyrSet || withDisabledDates)
        a << Assignment{"datvyr", dateOrNull(datvyrSet, z.datvyr)};
    if (datspoSet || withDisabledDates)
        a << Assignment{"datspo", dateOrNull(datspoSet, z.datspo)};
    a << Assignment{"reklama", int(z.reklama)} << Assignment{"osobniID", z.osobniID}
      << Assignment{"poskozeni", int(z.poskozeni)} << Assignment{"barvatopu", z.barvatopu}
      << Assignment{"topbotopen", int(z.topbotopen)} << Assignment{"otevreny", int(z.otevreny)};
    a << Assignment{"datvzn", dateOrNull(NullDate::isSet(z.datvzn), z.datvzn)};
    a << Assignment{"lokace", int(z.lokace)} << Assignment{"regal", z.regal} << Assignment{"radek", z.radek}
      << Assignment{"sloupec", z.sloupec} << Assignment{"boxID", z.boxID} << Assignment{"boxPozice", z.boxPozice};
    return a;
}

QString lookupTextsUnchanged(const TZaznam &z, const LookupLists &lists, QVariantList &binds)
{
    QStringList parts;
    for (int row = FirstLookupRow; row <= LastLookupRow; ++row) {
        const int16_t id = lookupIdOf(z, row);
        const int index = lists.indexOfId(row, id);
        if (index < 0)
            continue;   // no value (no code): nothing of the name comes from it
        const LookupRowInfo &info = lookupRow(row);
        parts << QStringLiteral("(SELECT BINARY %1 FROM %2 WHERE id=?)<=>BINARY ?").arg(QLatin1String(info.column), QLatin1String(info.table));
        binds << int(id) << lists.textAt(row, index);
    }
    return parts.isEmpty() ? QStringLiteral("TRUE") : parts.join(QStringLiteral(" AND "));
}

qint64 insertRecordWithPictures(Database &db, const TZaznam &z, bool datvyrSet, bool datspoSet,
                                const QString &sourcePath, const QString &scanName, const LookupLists &lists)
{
    qint64 id = 0;
    const FileLock saving = SaveLock::forSaving();   // no restore replaces the catalogue meanwhile
    ScanStore::SavePlan plan = ScanStore::prepareInsert(sourcePath, scanName);
    storeRowWithPictures(plan, [&] {
        QStringList columns, marks;
        QVariantList binds;
        for (const Assignment &a : recordAssignments(z, datvyrSet, datspoSet, false)) {
            columns << QLatin1String(a.column);
            marks << QStringLiteral("?");
            binds << a.value;
        }
        const QString condition = lookupTextsUnchanged(z, lists, binds);
        // An autocommit insert that the server refused stored nothing: it is
        // tried again after a conflict with another writer. Within an
        // import (Database::KeepPrepared) the statement stays prepared for
        // the next record.
        bool stored = false;
        db.execKeptRetrying(QStringLiteral("INSERT INTO zaznamy (%1) SELECT %2 FROM DUAL WHERE %3")
                                .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')), condition),
                            binds, [&](const QSqlQuery &q) {
                                stored = q.numRowsAffected() == 1;
                                id = q.lastInsertId().toLongLong();
                            });
        if (!stored)
            throw DatabaseError(QStringLiteral("A lookup value of the scan name changed meanwhile."), DatabaseError::Kind::Conflict);
    });
    return id;
}

} // namespace RecordSave

#include "pictures/recordsave.h"

#include "connection/database.h"
#include "connection/reservation.h"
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
    for (QString *t : {&z.sarze, &z.poznamka, &z.osobniID, &z.barvatopu, &z.regal, &z.radek, &z.sloupec, &z.boxID, &z.boxPozice})
        *t = t->trimmed();
    return z;
}

QList<Assignment> recordAssignments(const TZaznam &record, bool datvyrSet, bool datspoSet, bool withDisabledDates)
{
    const TZaznam z = withStoredTexts(record);
    QList<Assignment> a = {
        {"znacka", int(z.znacka)}, {"velikost", int(z.velikost)}, {"varianta", int(z.varianta)}, {"jazyk", int(z.jazyk)},
        {"energy", int(z.energy)}, {"potisk", int(z.potisk)},     {"vyroba", int(z.vyroba)},     {"kod", codeValue(z.labelKod)},
        {"sarze", z.sarze},        {"poznamka", z.poznamka},
    };
    if (datvyrSet || withDisabledDates)
        a << Assignment{"datvyr", dateOrNull(datvyrSet, z.datvyr)};
    if (datspoSet || withDisabledDates)
        a << Assignment{"datspo", dateOrNull(datspoSet, z.datspo)};
    a << Assignment{"reklama", int(z.reklama)} << Assignment{"osobniID", z.osobniID} << Assignment{"poskozeni", int(z.poskozeni)}
      << Assignment{"barvatopu", z.barvatopu} << Assignment{"topbotopen", int(z.topbotopen)}
      << Assignment{"otevreny", int(z.otevreny)};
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
        parts << QStringLiteral("(SELECT BINARY %1 FROM %2 WHERE id=?)<=>BINARY ?")
                     .arg(QLatin1String(info.column), QLatin1String(info.table));
        binds << int(id) << lists.textAt(row, index);
    }
    return parts.isEmpty() ? QStringLiteral("TRUE") : parts.join(QStringLiteral(" AND "));
}

// The lookup values the record's scan name is spelled from: those
// lookupTextsUnchanged conditions the write on.
QList<Reservation::Value> spelledValues(const TZaznam &z, const LookupLists &lists)
{
    QList<Reservation::Value> values;
    for (int row = FirstLookupRow; row <= LastLookupRow; ++row) {
        const int16_t id = lookupIdOf(z, row);
        if (lists.indexOfId(row, id) >= 0)
            values << Reservation::Value{row, id};
    }
    return values;
}

TZaznam asStored(TZaznam z, bool datvyrSet, bool datspoSet)
{
    z = withStoredTexts(z);
    if (!datvyrSet)
        z.datvyr = NullDate::value();
    if (!datspoSet)
        z.datspo = NullDate::value();
    for (QDateTime *d : {&z.datvyr, &z.datspo, &z.datvzn})
        if (NullDate::isSet(*d))
            *d = QDateTime(d->date(), QTime(0, 0));
    return z;
}

namespace {
// stillAsLoaded and stillAsShown; with `unknownIds`, a lookup id of 0 is not
// compared.
QString stillAs(const TZaznam &loaded, QVariantList &binds, bool unknownIds)
{
    QStringList parts{QStringLiteral("id=?")};
    binds << qint64(loaded.id);
    auto number = [&](const char *column, int value) {
        parts << QStringLiteral("COALESCE(%1,0)<=>?").arg(QLatin1String(column));
        binds << value;
    };
    auto lookupId = [&](const char *column, int value) {
        if (!unknownIds || value != 0)
            number(column, value);
    };
    auto text = [&](const char *column, const QString &value) {
        parts << QStringLiteral("BINARY COALESCE(%1,'')<=>BINARY ?").arg(QLatin1String(column));
        binds << (value.isNull() ? QString(QLatin1String("")) : value);
    };
    auto nullable = [&](const char *column, const QVariant &value) {
        parts << QStringLiteral("%1<=>?").arg(QLatin1String(column));
        binds << value;
    };
    lookupId("znacka", loaded.znacka);
    lookupId("velikost", loaded.velikost);
    lookupId("varianta", loaded.varianta);
    lookupId("jazyk", loaded.jazyk);
    number("energy", loaded.energy);
    lookupId("potisk", loaded.potisk);
    lookupId("vyroba", loaded.vyroba);
    // No code is NULL in the row, -1 in a record read from the row and 0 in
    // one the listing joined; lookup ids begin at 1.
    lookupId("kod", qMax<int>(loaded.labelKod, 0));
    text("sarze", loaded.sarze);
    text("poznamka", loaded.poznamka);
    nullable("datvyr", dateValue(loaded.datvyr));
    nullable("datspo", dateValue(loaded.datspo));
    number("reklama", loaded.reklama);
    text("osobniID", loaded.osobniID);
    number("poskozeni", loaded.poskozeni);
    text("barvatopu", loaded.barvatopu);
    number("topbotopen", loaded.topbotopen);
    number("otevreny", loaded.otevreny);
    nullable("datvzn", dateValue(loaded.datvzn));
    number("lokace", loaded.lokace);
    text("regal", loaded.regal);
    text("radek", loaded.radek);
    text("sloupec", loaded.sloupec);
    text("boxID", loaded.boxID);
    text("boxPozice", loaded.boxPozice);
    return parts.join(QStringLiteral(" AND "));
}
}   // namespace

QString stillAsLoaded(const TZaznam &loaded, QVariantList &binds)
{
    return stillAs(loaded, binds, false);
}

QString stillAsShown(const TZaznam &shown, QVariantList &binds)
{
    return stillAs(shown, binds, true);
}

bool isStoredAs(Database &db, const TZaznam &record)
{
    QVariantList binds;
    const QString where = stillAsLoaded(record, binds);
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE ") + where, binds).toInt() == 1;
}

namespace {
bool rowExists(Database &db, qint64 id)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE id=?"), {id}).toInt() == 1;
}

// The statement (an UPDATE or DELETE conditioned on the row as loaded) ran
// once and changed `affected` rows; 1 means done. A lost connection on the
// way asks the server on a new connection whether `done()` holds, and
// whether the row is still as `loaded` (nothing was written: the lost
// connection stands).
// With `values` (the lookup values the written row's scan name is spelled
// from) the statement runs in a transaction that meets their changes
// (Reservation::meetValues).
void runChecked(Database &db, const QString &sql, const QVariantList &binds, const TZaznam &loaded,
                const std::function<bool()> &done, const QList<Reservation::Value> &values = {})
{
    try {
        // A refused statement changed nothing, so it may run again after a
        // conflict (and then finds the other writer's change, if there was one).
        if (values.isEmpty()) {
            if (db.execRetrying(sql, binds).numRowsAffected() != 1)
                throw ChangedMeanwhile();
        } else {
            for (int attempt = 1;; ++attempt) {
                int affected = 0;
                try {
                    Reservation::inTransaction(db, [&] {
                        Reservation::meetValues(db, values);
                        affected = db.exec(sql, binds).numRowsAffected();
                    });
                } catch (const DatabaseError &e) {
                    if (!e.isConflict() || attempt >= Database::kConflictAttempts)
                        throw;
                    Database::conflictPause(attempt, e.serverMessage());
                    continue;
                }
                if (affected != 1)
                    throw ChangedMeanwhile();
                break;
            }
        }
    } catch (const ChangedMeanwhile &) {
        throw;
    } catch (const DatabaseError &e) {
        if (e.kind() != DatabaseError::Kind::ConnectionLost)
            throw;
        bool unchanged = false;
        const bool written = Reservation::askAgain(e, [&] {
            if (done())
                return true;
            unchanged = isStoredAs(db, loaded);
            return false;
        });
        if (written)
            return;
        if (unchanged)
            throw;
        throw ChangedMeanwhile();
    }
}
}   // namespace

void updateRecord(Database &db, const TZaznam &z, const TZaznam &loaded, bool datvyrSet, bool datspoSet, const LookupLists &lists)
{
    QStringList sets;
    QVariantList binds;
    for (const Assignment &a : recordAssignments(z, datvyrSet, datspoSet, true)) {
        sets << QLatin1String(a.column) + QStringLiteral("=?");
        binds << a.value;
    }
    // The row is still as loaded, and the lookup values the new scan name
    // is spelled from are still the ones the saver read.
    QString where = stillAsLoaded(loaded, binds);
    where += QStringLiteral(" AND ") + lookupTextsUnchanged(z, lists, binds);
    TZaznam written = asStored(z, datvyrSet, datspoSet);
    written.id = loaded.id;
    runChecked(
        db, QStringLiteral("UPDATE zaznamy SET %1 WHERE %2").arg(sets.join(QLatin1Char(',')), where), binds, loaded,
        [&] { return isStoredAs(db, written); }, spelledValues(z, lists));
}

void deleteRecord(Database &db, const TZaznam &shown)
{
    QVariantList binds;
    const QString where = stillAsShown(shown, binds);
    runChecked(db, QStringLiteral("DELETE FROM zaznamy WHERE ") + where, binds, shown, [&] { return !rowExists(db, shown.id); });
}

qint64 insertRecordWithPictures(Database &db, const TZaznam &z, bool datvyrSet, bool datspoSet, const QString &sourcePath,
                                const QString &scanName, const LookupLists &lists, const std::function<bool()> &stillAbsent)
{
    QStringList columns, marks;
    QVariantList binds;
    for (const Assignment &a : recordAssignments(z, datvyrSet, datspoSet, false)) {
        columns << QLatin1String(a.column);
        marks << QStringLiteral("?");
        binds << a.value;
    }
    const QString condition = lookupTextsUnchanged(z, lists, binds);
    const QList<Reservation::Value> values = spelledValues(z, lists);
    const QString insert = QStringLiteral("INSERT INTO zaznamy (%1) SELECT %2 FROM DUAL WHERE %3")
                               .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')), condition);
    const TZaznam written = asStored(z, datvyrSet, datspoSet);

    const FileLock saving = SaveLock::forSaving();   // no restore replaces the catalogue meanwhile
    ScanStore::SavePlan plan = ScanStore::prepareInsert(sourcePath, scanName);
    Reservation::Stored stored;
    ScanStore::saveStepDone("pictures ready");
    try {
        if (!plan.created().isEmpty())
            ScanStore::syncFolder();
        stored = Reservation::storeOnce(
            db, Reservation::keyOf(QStringLiteral("zaznamy"), scanName),
            [&](bool keyWasThere) {
                if (stillAbsent && keyWasThere && !stillAbsent())
                    return Reservation::Stored{};
                // Within an import (Database::KeepPrepared) the statement
                // stays prepared for the next record. Not tried again on its
                // own: a conflict undoes the whole transaction.
                Reservation::Stored added{0, true};
                bool inserted = false;
                Reservation::meetValues(db, values);
                db.execKeptRetrying(
                    insert, binds,
                    [&](const QSqlQuery &q) {
                        inserted = q.numRowsAffected() == 1;
                        added.id = q.lastInsertId().toLongLong();
                    },
                    1);
                if (!inserted)
                    throw LookupChangedMeanwhile();
                return added;
            },
            [&](qint64 id) {
                TZaznam row = written;
                row.id = static_cast<int32_t>(id);
                return isStoredAs(db, row);
            });
    } catch (const Reservation::OutcomeUnknown &) {
        plan.keepAll();   // the row may be stored and name the new files
        throw;
    } catch (...) {
        plan.rollback();
        throw;
    }
    if (!stored.added) {
        plan.keepAll();   // the record stored first may share them
        return 0;
    }
    ScanStore::saveStepDone("row stored");
    plan.commit();
    return stored.id;
}

}   // namespace RecordSave

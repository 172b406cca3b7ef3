#include "lookups/lookuppictures.h"

#include "connection/database.h"
#include "connection/reservation.h"
#include "lookups/lookupmaintenance.h"
#include "pictures/scancodec.h"
#include "pictures/scanlock.h"
#include "pictures/scanowners.h"
#include "pictures/scanstore.h"
#include "pictures/unusedfiles.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <vector>

namespace {

LookupLists storedLists(Database &db)
{
    LookupLists lists;
    for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
        lists.load(row, db);
    return lists;
}

QList<TZaznam> records(Database &db, const QString &where = QString(), const QVariantList &binds = {})
{
    QList<TZaznam> out;
    db.forEachRow(QStringLiteral("SELECT ") + recordColumns() + QStringLiteral(" FROM zaznamy ") + where
                      + QStringLiteral(" ORDER BY id"),
                  binds, [&](const QSqlQuery &q) { out << recordFromRow(q); });
    return out;
}

// Czech forms after a number: 1 záznam, 2-4 záznamy, 5 záznamů.
QString zaznamu(int n)
{
    if (n == 1)
        return QStringLiteral("1 záznam");
    if (n >= 2 && n <= 4)
        return QStringLiteral("%1 záznamy").arg(n);
    return QStringLiteral("%1 záznamů").arg(n);
}

}   // namespace

bool recordNamedBy(const TZaznam &record, const LookupLists &lists, int row, int16_t id)
{
    if (id == -1 || lookupIdOf(record, row) != id)
        return false;
    return row != RowKody || isSpecialCodeBrand(lists.textOfId(RowZnacky, record.znacka));
}

QString describeRecord(const TZaznam &record, const LookupLists &lists)
{
    QStringList parts;
    const QString brand = lists.textOfId(RowZnacky, record.znacka);
    const QString variant = lists.textOfId(RowVarianty, record.varianta);
    const QString size = lists.textOfId(RowVelikosti, record.velikost);
    if (!brand.isEmpty())
        parts << brand;
    if (!variant.isEmpty())
        parts << variant;
    if (!size.isEmpty())
        parts << size + QStringLiteral(" ml");
    parts << QStringLiteral("osobní ID ") + record.osobniID.trimmed();
    return parts.join(QStringLiteral(", "));
}

LookupRenamePlan planLookupRename(const QList<TZaznam> &all, const LookupLists &lists, int row, int16_t id, const QString &text)
{
    LookupRenamePlan plan;
    const int at = lists.indexOfId(row, id);
    if (at < 0)
        return plan;
    LookupLists renamed;
    for (int r = FirstLookupRow; r <= LastLookupRow; ++r)
        for (int i = 0; i < lists.count(r); ++i)
            renamed.append(r, lists.idAt(r, i), r == row && i == at ? text : lists.textAt(r, i));

    const int n = int(all.size());
    QStringList before, after;
    before.reserve(n);
    after.reserve(n);
    for (const TZaznam &z : all) {
        before << recordScanName(z, lists);
        after << recordScanName(z, renamed);
    }

    // One name after the rename must come from one name before it: two
    // records that now have different pictures would share one pair.
    QHash<QString, int> firstWithName;
    for (int i = 0; i < n; ++i) {
        const auto it = firstWithName.constFind(after.at(i));
        if (it == firstWithName.cend()) {
            firstWithName.insert(after.at(i), i);
            continue;
        }
        const int j = *it;
        if (before.at(j) == before.at(i))
            continue;
        const int mover = before.at(i) != after.at(i) ? i : j;
        const int other = mover == i ? j : i;
        plan.refusal = QStringLiteral("Hodnotu nelze přejmenovat: záznam „%1“ by pak měl stejný název scanu jako "
                                      "záznam „%2“, a jeden z nich by přišel o své obrázky. Nejdříve jeden z těch "
                                      "záznamů upravte.")
                           .arg(describeRecord(all.at(mover), lists), describeRecord(all.at(other), lists));
        return plan;
    }

    // A record must not move onto the name another record has now and
    // leaves: its files would be taken for the moving record's (both would
    // end up with one picture).
    QHash<QString, int> firstNamedBefore;
    for (int i = 0; i < n; ++i)
        firstNamedBefore.insert(before.at(i), i);
    for (int i = 0; i < n; ++i) {
        if (before.at(i) == after.at(i))
            continue;
        const auto it = firstNamedBefore.constFind(after.at(i));
        if (it == firstNamedBefore.cend())
            continue;
        plan.refusal = QStringLiteral("Hodnotu nelze přejmenovat: záznam „%1“ by pak měl název scanu, pod kterým jsou "
                                      "teď obrázky záznamu „%2“, a jeden z nich by přišel o své obrázky. Nejdříve "
                                      "jeden z těch záznamů upravte.")
                           .arg(describeRecord(all.at(i), lists), describeRecord(all.at(*it), lists));
        return plan;
    }

    const QSet<QString> namesAfter(after.cbegin(), after.cend());
    QSet<QString> planned;
    for (int i = 0; i < n; ++i) {
        if (before.at(i) == after.at(i))
            continue;
        const ScanStore::NameCheck check = ScanStore::checkName(after.at(i));
        if (!check.ok()) {
            const QString record = describeRecord(all.at(i), lists);
            if (check.fault == ScanStore::NameFault::TooLong)
                plan.refusal = QStringLiteral("Hodnotu nelze přejmenovat: název scanu záznamu „%1“ by byl příliš "
                                              "dlouhý (%2 bajtů, nejvýše %3). Zkraťte nejdříve texty tohoto záznamu.")
                                   .arg(record)
                                   .arg(check.bytes)
                                   .arg(ScanStore::kNameMaxBytes);
            else
                plan.refusal = QStringLiteral("Hodnotu nelze přejmenovat: název scanu záznamu „%1“ by nemohl být "
                                              "názvem souboru. %2")
                                   .arg(record, check.message);
            plan.moves.clear();
            return plan;
        }
        const QString key = before.at(i) + QChar(0) + after.at(i);
        if (planned.contains(key))
            continue;
        planned.insert(key);
        plan.moves << LookupRenamePlan::Move{before.at(i), after.at(i), namesAfter.contains(before.at(i))};
    }
    return plan;
}

namespace {
// The records that hold entry `id` of row `row`, as one text: their number
// and the sum of a checksum of each one's columns. Another writer's save,
// edit or delete of such a record changes it.
QString holdersPrintQuery(int row)
{
    return QStringLiteral("SELECT CONCAT(COUNT(*),':',COALESCE(SUM(CRC32(CONCAT_WS(0x1f,%1))),0)) FROM zaznamy WHERE %2=?")
        .arg(recordColumns(), QLatin1String(recordColumnOf(row)));
}
}

QList<LookupRenamePlan::Move> renameLookupValueWithPictures(Database &db, int row, int16_t id, const QString &text)
{
    const LookupRowInfo &info = lookupRow(row);
    const FileLock saving = SaveLock::forSaving();   // no restore replaces the catalogue meanwhile
    // The plan is made from the records as they are; the row is renamed only
    // while they are still so (its statement reads them with a shared lock:
    // a save of a record with this value waits for the rename, and the
    // rename for a save that ran first). When another writer changed them
    // in between, the files made are taken back and the rename is planned
    // again. So too when another collector renamed the value itself
    // meanwhile: the plan moved the files from the names its old text
    // spelled, so the row is renamed only while it still holds exactly that
    // text (a case-sensitive comparison: file names are).
    const QString renameIfUnchanged = QStringLiteral("UPDATE %1 SET %2=? WHERE id=? AND BINARY %2=BINARY ? AND (%3)=?")
                                          .arg(QLatin1String(info.table), QLatin1String(info.column), holdersPrintQuery(row));
    for (int attempt = 1; attempt <= Database::kConflictAttempts; ++attempt) {
        const QString print = db.scalar(holdersPrintQuery(row), {int(id)}).toString();
        const LookupLists lists = storedLists(db);
        const QString plannedFrom = lists.textOfId(row, id);
        const LookupRenamePlan plan = planLookupRename(records(db), lists, row, id, text);
        if (!plan.ok())
            throw LookupChangeRefused(plan.refusal);
        if (db.scalar(holdersPrintQuery(row), {int(id)}).toString() != print)
            continue;   // changed while it was read: read again
        ScanStore::saveStepDone("rename planned");

        // No record has a new name now (the plan makes sure), so files lying
        // under it are nobody's: they go aside instead of standing in for the
        // moving record's own pictures.
        for (const LookupRenamePlan::Move &m : plan.moves)
            UnusedFiles::setAside(m.to, m.from);
        // A throw while the files are made destroys the pending plans, which
        // take back exactly the files they made.
        std::vector<ScanStore::SavePlan> files;
        files.reserve(plan.moves.size());
        for (const LookupRenamePlan::Move &m : plan.moves)
            files.push_back(ScanStore::prepareRename(m.from, m.to, m.fromStillUsed));
        ScanStore::saveStepDone("pictures ready");
        bool renamed = false;
        try {
            // The new names reach the disk with their folder before the row
            // that gives the records those names.
            if (std::any_of(files.cbegin(), files.cend(), [](const ScanStore::SavePlan &f) { return !f.created().isEmpty(); }))
                ScanStore::syncFolder();
            // With the rows where saves of records spelling this value meet
            // its change (on a cluster the save's read of the records is
            // not certified; these rows are).
            Reservation::inTransaction(db, [&] {
                Reservation::meetValueChange(db, Reservation::Value{row, id});
                renamed = db.exec(renameIfUnchanged, {text, int(id), plannedFrom, int(id), print}).numRowsAffected() == 1;
                ScanStore::saveStepDone("rename written");
            });
        } catch (const DatabaseError &e) {
            if (e.kind() == DatabaseError::Kind::ConnectionLost) {
                // The commit's answer may be what was lost: the row tells.
                try {
                    renamed = Reservation::askAgain(e, [&] { return storedLists(db).textOfId(row, id) == text; });
                } catch (...) {
                    for (ScanStore::SavePlan &f : files)
                        f.keepAll();   // the records may be named either way: both names stay
                    throw;
                }
                if (!renamed) {
                    for (ScanStore::SavePlan &f : files)
                        f.rollback();
                    throw;
                }
            } else {
                for (ScanStore::SavePlan &f : files)
                    f.rollback();
                if (!e.isConflict() || attempt >= Database::kConflictAttempts)
                    throw;
            }
        } catch (...) {
            for (ScanStore::SavePlan &f : files)
                f.rollback();
            throw;
        }
        if (!renamed) {
            for (ScanStore::SavePlan &f : files)
                f.rollback();
            Database::conflictPause(
                attempt, QStringLiteral("hodnota nebo její záznamy se mezitím změnily, přejmenování se naplánuje znovu"));
            continue;
        }
        ScanStore::saveStepDone("lookup row renamed");
        for (ScanStore::SavePlan &f : files)
            f.commit();
        return plan.moves;
    }
    throw DatabaseError(QStringLiteral("The records of the value kept changing during its rename."),
                        DatabaseError::Kind::Conflict);
}

QList<LookupRenamePlan::Move> mergeLookupValue(Database &db, int row, int16_t from, int16_t into, bool *stays)
{
    if (stays)
        *stays = false;
    const LookupLists lists = storedLists(db);
    if (from == into || lists.indexOfId(row, from) < 0)
        return {};   // merged already
    if (lists.indexOfId(row, into) < 0)
        throw LookupChangeRefused(QStringLiteral("Hodnotu nelze sloučit: hodnota č. %1 už v seznamu není.").arg(into));
    const QString text = lists.textOfId(row, into);
    QList<LookupRenamePlan::Move> moved;
    if (lists.textOfId(row, from) != text)
        moved = renameLookupValueWithPictures(db, row, from, text);
    // Both entries now spell the records' names alike: the records change
    // their id, not their names.
    const LookupRowInfo &info = lookupRow(row);
    const QLatin1String column(recordColumnOf(row));
    int deleted = 0;
    Reservation::inTransaction(db, [&] {
        Reservation::meetValueChange(db, Reservation::Value{row, from});
        db.exec(QStringLiteral("UPDATE zaznamy SET %1=? WHERE %1=?").arg(column), {int(into), int(from)});
        deleted = db.exec(QStringLiteral("DELETE FROM %1 WHERE ID=? AND NOT EXISTS (SELECT 1 FROM zaznamy WHERE %2=?)")
                              .arg(QLatin1String(info.table), column),
                          {int(from), int(from)})
                      .numRowsAffected();
    });
    if (stays)
        *stays = deleted == 0;
    return moved;
}

int recordsNamedBy(Database &db, int row, int16_t id)
{
    const LookupLists lists = storedLists(db);
    int count = 0;
    for (const TZaznam &z : records(db, QStringLiteral("WHERE %1 = ?").arg(QLatin1String(recordColumnOf(row))), {int(id)}))
        if (recordNamedBy(z, lists, row, id))
            ++count;
    return count;
}

QString lookupInUseMessage(const QString &text, int count)
{
    const QString verb = count >= 2 && count <= 4 ? QStringLiteral("používají") : QStringLiteral("používá");
    const QString which = count == 1 ? QStringLiteral("u toho záznamu") : QStringLiteral("u těch záznamů");
    return QStringLiteral("Hodnotu „%1“ nelze smazat: %2 ji %3. Nejdříve %4 vyberte jinou hodnotu.")
        .arg(text, verb, zaznamu(count), which);
}

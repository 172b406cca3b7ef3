#include "connection/reservation.h"

#include "connection/database.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QThread>

namespace Reservation {

namespace {
// ER_NO_SUCH_TABLE: a catalogue made before the table existed.
constexpr int kNoSuchTable = 1146;

// Makes the table from the schema's statement.
void createTable(Database &db)
{
    for (const QString &s : Database::schemaStatements())
        if (s.contains(QLatin1String("TABLE IF NOT EXISTS vyhrazene")))
            db.exec(s);
}

void rollbackQuietly(Database &db)
{
    try {
        db.exec(QStringLiteral("ROLLBACK"));
    } catch (const DatabaseError &) {
        // The connection is gone: the server has undone the transaction.
    }
}

// Runs `work` in the open transaction; an exception undoes the transaction
// (a lost connection has undone it already) and is thrown on.
void undoingOnFailure(Database &db, const std::function<void()> &work)
{
    try {
        work();
    } catch (const DatabaseError &e) {
        if (e.kind() != DatabaseError::Kind::ConnectionLost)
            rollbackQuietly(db);
        throw;
    } catch (...) {
        rollbackQuietly(db);
        throw;
    }
}
}   // namespace

QString keyOf(const QString &kind, const QString &text)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(kind.toUtf8());
    h.addData(QByteArrayView("\0", 1));
    h.addData(text.toUtf8());
    return QString::fromLatin1(h.result().toHex());
}

bool askAgain(const DatabaseError &lost, const std::function<bool()> &question)
{
    constexpr int kAttempts = 4;
    for (int attempt = 1;; ++attempt) {
        try {
            return question();
        } catch (const DatabaseError &e) {
            if (e.kind() != DatabaseError::Kind::ConnectionLost && !e.isConflict())
                throw;
            if (attempt >= kAttempts)
                throw OutcomeUnknown(lost.serverMessage(), lost.serverCode());
        }
        QThread::msleep(static_cast<unsigned long>(250 * attempt));
    }
}

Stored storeOnce(Database &db, const QString &key, const std::function<Stored(bool keyWasThere)> &store,
                 const std::function<bool(qint64 id)> &isStored, int attempts)
{
    bool tableMade = false;
    for (int attempt = 1;; ++attempt) {
        Stored stored;
        bool committing = false;
        try {
            // Read committed: the look after the key's row sees what a store
            // of the same key committed while this one waited for the row.
            db.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ COMMITTED"));
            db.exec(QStringLiteral("START TRANSACTION"));
            undoingOnFailure(db, [&] {
                // 1 row affected: the key's row is new; 2: it was there.
                // Within an import (Database::KeepPrepared) the statement
                // stays prepared; a conflict undoes the whole transaction,
                // so it is not tried again on its own.
                int affected = 0;
                db.execKeptRetrying(
                    QStringLiteral("INSERT INTO vyhrazene (klic, pocet) VALUES (?, 1) "
                                   "ON DUPLICATE KEY UPDATE pocet = pocet + 1"),
                    {key}, [&](const QSqlQuery &q) { affected = q.numRowsAffected(); }, 1);
                stored = store(affected != 1);
            });
            if (!stored.added) {
                rollbackQuietly(db);
                return stored;
            }
            committing = true;
            db.exec(QStringLiteral("COMMIT"));
            return stored;
        } catch (const DatabaseError &e) {
            if (e.serverCode() == kNoSuchTable && !tableMade) {
                tableMade = true;
                createTable(db);
                --attempt;
                continue;
            }
            if (committing && e.kind() == DatabaseError::Kind::ConnectionLost) {
                // COMMIT was sent; its answer never came.
                bool found = false;
                try {
                    found = askAgain(e, [&] { return isStored(stored.id); });
                } catch (const OutcomeUnknown &unknown) {
                    throw OutcomeUnknown(unknown.serverMessage(), unknown.serverCode(), stored.id);
                }
                if (found)
                    return stored;
                if (attempt >= attempts)
                    throw;
                continue;   // undone by the server: stored nothing, so it runs again
            }
            if (!e.isConflict() || attempt >= attempts)
                throw;
            Database::conflictPause(attempt, e.serverMessage());
        }
    }
}

namespace {
QString valueKey(const Value &value, int shard)
{
    return keyOf(QStringLiteral("hodnota"), QStringLiteral("%1:%2:%3").arg(value.row).arg(value.id).arg(shard));
}

void touch(Database &db, const QStringList &keys)
{
    if (keys.isEmpty())
        return;
    QStringList rows;
    QVariantList binds;
    for (const QString &key : keys) {
        rows << QStringLiteral("(?,1)");
        binds << key;
    }
    // Kept prepared within an import; a conflict undoes the whole
    // transaction, so it is not tried again on its own.
    db.execKeptRetrying(
        QStringLiteral("INSERT INTO vyhrazene (klic, pocet) VALUES %1 ON DUPLICATE KEY UPDATE pocet = pocet + 1")
            .arg(rows.join(QLatin1Char(','))),
        binds, [](const QSqlQuery &) {}, 1);
}
}   // namespace

void meetValues(Database &db, const QList<Value> &values)
{
    QStringList keys;
    for (const Value &v : values)
        keys << valueKey(v, QRandomGenerator::global()->bounded(kValueShards));
    // In one order, so that two writers never wait for each other crosswise.
    keys.sort();
    touch(db, keys);
}

void meetValueChange(Database &db, const Value &value)
{
    QStringList keys;
    for (int shard = 0; shard < kValueShards; ++shard)
        keys << valueKey(value, shard);
    keys.sort();
    touch(db, keys);
}

void inTransaction(Database &db, const std::function<void()> &work)
{
    for (bool tableMade = false;;) {
        try {
            db.exec(QStringLiteral("START TRANSACTION"));
            undoingOnFailure(db, work);
            db.exec(QStringLiteral("COMMIT"));
            return;
        } catch (const DatabaseError &e) {
            if (e.serverCode() != kNoSuchTable || tableMade)
                throw;
            tableMade = true;
            createTable(db);
        }
    }
}

}   // namespace Reservation

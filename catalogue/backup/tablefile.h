#pragma once
// The table files of a backup, for catalogue/backup/ only: one table
// written as a table file from the server, a staged table file loaded back
// (straight through the client library, or a row at a time with TableFile
// and insertRows through the driver), and the table's columns as the server
// has them. The escaping of one field (escapeField, appendEscaped,
// unescapeField) is declared in backup/backup.h, for the tests, and
// defined with these. backup/backup.h describes the file's layout.
//
// Not here: the transaction, the order of the tables, emptying them and
// comparing their row counts with the manifest (the backup and the restore
// themselves, backup.cpp). Neither way holds a whole table in memory; a
// file whose header or rows do not fit the server's columns is refused
// with an AppError.

#include "backup/backup.h"
#include "backup/files.h"
#include "connection/errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class Database;

namespace Backup {

// The columns of a table as the server has them. Names are checked to be
// plain identifiers before they go into a statement.
QStringList liveColumns(Database &db, const QString &table);

// One table as a table file, written to `out` (memory does not grow with
// the table); returns its row count.
qint64 writeTableFile(Database &db, const QString &table, Scratch &out, Sha256 &hash);

// Loads a staged table file into its (emptied) table with multi-row
// INSERTs whose values the client library escapes into the statement (a
// fraction of the work of binding each value); checks the header against
// the server's columns. Returns the rows loaded.
qint64 loadTable(Database &db, const QString &table, const QStringList &columns, const QString &path);

// Reads a staged table file row by row (only one line is held at a time);
// checks the header against the server's columns.
class TableFile {
public:
    TableFile(const QString &table, const QString &path, const QStringList &columns)
        : m_table(table)
        , m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("Tabulku %1 ze zálohy nelze přečíst: %2").arg(table, m_file.errorString()));
        QByteArray header = m_file.readLine();
        if (!header.endsWith('\n') || QString::fromUtf8(header.chopped(1)).split(QLatin1Char('\t')) != columns)
            throw AppError(QStringLiteral("Tabulka %1 v záloze nemá sloupce tohoto katalogu.").arg(table));
        m_columns = int(columns.size());
    }
    // The next row's values (null QVariant for NULL); false at the end.
    bool next(QVariantList &values)
    {
        if (m_file.atEnd())
            return false;
        const QByteArray raw = m_file.readLine();
        if (!raw.endsWith('\n'))
            throw AppError(QStringLiteral("Tabulka %1 v záloze je poškozená.").arg(m_table));
        const QByteArrayView line(raw.constData(), raw.size() - 1);
        values.clear();
        qsizetype start = 0;
        QByteArray value;
        for (;;) {
            const qsizetype tab = line.indexOf('\t', start);
            const QByteArray field = line.sliced(start, (tab < 0 ? line.size() : tab) - start).toByteArray();
            bool isNull = false;
            if (!unescapeField(field, value, isNull))
                throw AppError(QStringLiteral("Tabulka %1 v záloze je poškozená.").arg(m_table));
            values << (isNull ? QVariant() : QVariant(QString::fromUtf8(value)));
            if (tab < 0)
                break;
            start = tab + 1;
        }
        if (values.size() != m_columns)
            throw AppError(QStringLiteral("Tabulka %1 v záloze je poškozená.").arg(m_table));
        return true;
    }

private:
    QString m_table;
    QFile m_file;
    int m_columns = 0;
};

// Binds values so that NULL stays NULL and an empty text stays empty
// (Database::exec binds a null QString as "", which suits typed input).
void insertRows(Database &db, const QString &table, const QStringList &columns, const QList<QVariantList> &rows);

}   // namespace Backup

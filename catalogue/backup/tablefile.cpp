// The table files' functions (backup/tablefile.h): the server's columns,
// the writing of one table and the loading of one back, and the escaping of
// a field. TableFile is whole in the header.

#include "backup/tablefile.h"
#include "connection/database.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>

namespace Backup {

namespace {
// Bytes per INSERT statement when a table is restored through the client library.
constexpr qsizetype kStatementBytes = 1 << 20;

// Picks the column that writeTableFile sorts by, so rows leave in key order and not in whatever
// order the server finds handy. The spelling differs by table: `id` for zaznamy, `ID` otherwise.
QString primaryKey(const QString &table)
{
    return table == QLatin1String("zaznamy") ? QStringLiteral("id") : QStringLiteral("ID");
}

// Turns ID and nazev into `ID`,`nazev`. A backquote inside a name is not escaped and would end the
// quoting, so callers must pass plain names such as liveColumns lets through.
QString columnList(const QStringList &columns)
{
    QStringList quoted;
    for (const QString &c : columns)
        quoted << QLatin1Char('`') + c + QLatin1Char('`');
    return quoted.join(QLatin1Char(','));
}

// Every row of `sql` as raw field bytes (nullptr for NULL).
void forEachRawRow(Database &db, const QString &sql, const std::function<void(const QList<const QByteArray *> &)> &row)
{
    QList<QByteArray> storage;
    QList<const QByteArray *> fields;
    const bool streamed = db.streamRows(sql, [&](const Database::RawRow &r) {
        // Both lists get their final size before any address is taken: fields points into storage,
        // and a resize in the loop below could move its elements.
        storage.resize(r.count);
        fields.resize(r.count);
        for (unsigned i = 0; i < r.count; ++i) {
            if (r.values[i]) {
                // fromRawData copies nothing. The bytes belong to the client library's current
                // row, so the callback has to use them before it returns.
                storage[i] = QByteArray::fromRawData(r.values[i], qsizetype(r.lengths[i]));
                fields[i] = &storage[i];
            } else {
                fields[i] = nullptr;
            }
        }
        row(fields);
    });
    // The driver path below starts the query afresh, so a false from streamRows has to mean that
    // no row was handed over; otherwise rows would come twice.
    if (streamed)
        return;
    db.forEachRow(sql, {}, [&](const QSqlQuery &q) {
        const int n = q.record().count();
        storage.resize(n);
        fields.resize(n);
        for (int i = 0; i < n; ++i) {
            const QVariant v = q.value(i);
            if (v.isNull()) {
                fields[i] = nullptr;
                continue;
            }
            storage[i] = v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate).toUtf8() : v.toString().toUtf8();
            fields[i] = &storage[i];
        }
        row(fields);
    });
}
}

QStringList liveColumns(Database &db, const QString &table)
{
    // LIMIT 0 fetches no rows but still yields the column names, in the table's own order.
    const QSqlRecord r = db.exec(QStringLiteral("SELECT * FROM `%1` LIMIT 0").arg(table)).record();
    QStringList columns;
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    for (int i = 0; i < r.count(); ++i) {
        if (!plain.match(r.fieldName(i)).hasMatch())
            throw AppError(QStringLiteral("Tabulka %1 má sloupec s neočekávaným názvem.").arg(table));
        columns << r.fieldName(i);
    }
    return columns;
}

qint64 writeTableFile(Database &db, const QString &table, Scratch &out, Sha256 &hash)
{
    const QStringList columns = liveColumns(db, table);
    QByteArray line = columns.join(QLatin1Char('\t')).toUtf8() + '\n';
    // The hash takes the same bytes as the file, header line included, so it covers the whole
    // table file.
    hash.add(line.constData(), line.size());
    out.write(line);
    qint64 rows = 0;
    // The columns are named in the header's order, so field n of a row belongs to name n of the
    // header.
    forEachRawRow(db, QStringLiteral("SELECT %1 FROM `%2` ORDER BY `%3`").arg(columnList(columns), table, primaryKey(table)),
                  [&](const QList<const QByteArray *> &fields) {
                      line.clear();
                      for (qsizetype i = 0; i < fields.size(); ++i) {
                          if (i)
                              line += '\t';
                          appendEscaped(line, fields[i]);
                      }
                      line += '\n';
                      hash.add(line.constData(), line.size());
                      out.write(line);
                      ++rows;
                  });
    out.flush();
    return rows;
}

qint64 loadTable(Database &db, const QString &table, const QStringList &columns, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Tabulku %1 ze zálohy nelze přečíst: %2").arg(table, file.errorString()));
    const auto damaged = [&] { return AppError(QStringLiteral("Tabulka %1 v záloze je poškozená.").arg(table)); };
    LineReader lines(int(file.handle()));
    QByteArrayView line;
    // Names must match in number and order: a file with the same columns in another order is
    // refused, as is an empty file.
    if (!lines.next(line) || QString::fromUtf8(line).split(QLatin1Char('\t')) != columns)
        throw AppError(QStringLiteral("Tabulka %1 v záloze nemá sloupce tohoto katalogu.").arg(table));

    const QByteArray head = QStringLiteral("INSERT INTO `%1` (%2) VALUES ").arg(table, columnList(columns)).toUtf8();
    QByteArray sql;
    // The spare 64 KiB lets a statement run past the limit by its last row, usually without a
    // reallocation.
    sql.reserve(kStatementBytes + (64 << 10));
    sql = head;
    QByteArray value;
    qint64 rows = 0;
    bool any = false;
    auto run = [&] {
        if (!db.execText(sql))
            throw AppError(QStringLiteral("Tabulku %1 nelze obnovit: spojení s databází se změnilo.").arg(table));
        // Cutting back to the head keeps the INSERT prefix and the buffer for the next batch.
        sql.truncate(head.size());
        any = false;
    };
    while (lines.next(line)) {
        sql += any ? ",(" : "(";
        any = true;
        qsizetype start = 0;
        int fields = 0;
        for (;;) {
            const qsizetype tab = line.indexOf('\t', start);
            const QByteArrayView field = line.sliced(start, (tab < 0 ? line.size() : tab) - start);
            if (fields++)
                sql += ',';
            bool ok = true;
            // This is tested on the raw field, before unescaping. A text that really reads \N was
            // written as \\N, so it does not match and stays text.
            if (field == "\\N") {
                sql += "NULL";
            } else if (!field.contains('\\')) {
                // Without a backslash there is nothing to unescape, so the bytes are quoted
                // straight from the line buffer.
                ok = db.appendQuoted(sql, field.data(), field.size());
            } else {
                bool isNull = false;
                if (!unescapeField(QByteArray::fromRawData(field.data(), field.size()), value, isNull))
                    throw damaged();
                ok = db.appendQuoted(sql, value.constData(), value.size());
            }
            if (!ok)
                throw AppError(QStringLiteral("Tabulku %1 nelze obnovit: spojení s databází se změnilo.").arg(table));
            if (tab < 0)
                break;
            start = tab + 1;
        }
        if (fields != columns.size())
            throw damaged();
        sql += ')';
        ++rows;
        // Checked only after a complete row, so a statement never ends inside one. At 1,048,000
        // bytes another row is added; if that makes 1,050,000, the statement is sent.
        if (sql.size() >= kStatementBytes)
            run();
    }
    // Running out of lines does not prove that the file ended properly. Earlier batches have
    // already been sent by now, so the caller's transaction must undo them when this throws.
    if (!lines.complete())
        throw damaged();
    // Sends the last, partly filled batch. A table file with only a header sends nothing and
    // returns 0.
    if (any)
        run();
    return rows;
}

void insertRows(Database &db, const QString &table, const QStringList &columns, const QList<QVariantList> &rows)
{
    if (rows.isEmpty())
        return;
    // Three columns give (?,?,?). At least one column is needed, and each row must hold as many
    // values as there are columns, which is not checked here. All rows go into one statement, so
    // the caller bounds the batch.
    const QString one = QLatin1Char('(') + QStringLiteral("?,").repeated(int(columns.size()) - 1) + QStringLiteral("?)");
    QStringList groups;
    QVariantList binds;
    for (const QVariantList &r : rows) {
        groups << one;
        for (const QVariant &v : r)
            binds << (v.isNull() ? QVariant(QMetaType(QMetaType::Int)) : v);
    }
    db.exec(QStringLiteral("INSERT INTO `%1` (%2) VALUES %3").arg(table, columnList(columns), groups.join(QLatin1Char(','))),
            binds);
}

QByteArray escapeField(const QByteArray *value)
{
    QByteArray out;
    appendEscaped(out, value);
    return out;
}

void appendEscaped(QByteArray &out, const QByteArray *value)
{
    if (!value) {
        out += "\\N";
        return;
    }
    // Plain runs are appended whole: most fields hold no character to escape.
    const char *p = value->constData();
    // Start of the stretch not yet copied. For a, tab, b: at i = 1 the "a" is appended, run
    // becomes 2 and \t is written; the "b" follows after the loop.
    qsizetype run = 0;
    for (qsizetype i = 0; i < value->size(); ++i) {
        const char c = p[i];
        if (c != '\\' && c != '\t' && c != '\n' && c != '\r')
            continue;
        out.append(p + run, i - run);
        run = i + 1;
        out += '\\';
        out += c == '\\' ? '\\' : c == '\t' ? 't' : c == '\n' ? 'n' : 'r';
    }
    out.append(p + run, value->size() - run);
}

// Reverses appendEscaped. After a false return, value may hold the part decoded so far and must
// not be used; for NULL it is left empty.
bool unescapeField(const QByteArray &field, QByteArray &value, bool &isNull)
{
    isNull = field == "\\N";
    value.clear();
    if (isNull)
        return true;
    value.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c != '\\') {
            value += c;
            continue;
        }
        // A backslash as the last byte has no letter after it, which appendEscaped never produces.
        if (++i >= field.size())
            return false;
        switch (field[i]) {
        case '\\': value += '\\'; break;
        case 't': value += '\t'; break;
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        // An unknown letter is refused, not passed through. That includes \N with anything around
        // it, since NULL is valid only as the entire field.
        default: return false;
        }
    }
    return true;
}

}   // namespace Backup

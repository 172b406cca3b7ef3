/*
 * Saves the catalogue's database tables and scan folder to one uncompressed tar archive, and
 * checks or restores such an archive. write() stores the tables as tab-separated text, then the
 * pictures, and last a manifest with row counts, sizes and SHA-256 sums. readArchive() is the
 * common reader: verify() runs it without keeping the contents, while restore() stages the entries
 * on disk and changes the catalogue only after it has returned. The tables are replaced in one
 * transaction, and the scan folder is swapped by renaming after the commit. Errors travel as
 * AppError, a refusal by the progress callback as Cancelled.
 */
#include "catalogue/backup.h"
#include "catalogue/database.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <archive.h>
#include <archive_entry.h>
#include <algorithm>
#include <memory>
#include <unistd.h>

#ifndef VZ_VERSION
// The fallback when the build sets no version. The version is recorded in the manifest and
// reported in the summary, but does not decide whether an archive is accepted; kFormat does.
#define VZ_VERSION "1.0.0"
#endif

namespace Backup {

namespace {
// Written to the manifest and compared when reading, so changing it makes existing archives
// unreadable to the program.
const QString kProgram = QStringLiteral("vorna_zodidivivuzo");
// Has to match exactly on reading. Raise it when the layout of the archive changes in a way this
// reader would misunderstand.
constexpr int kFormat = 1;
const QString kManifest = QStringLiteral("manifest.json");
// The closing slash matters: names are built by plain joining, and the length of the prefix is
// used to cut it off again.
const QString kTablesDir = QStringLiteral("tables/");
const QString kScanDir = QStringLiteral("scan/");
// One MiB, 1048576 bytes: the size of the copy buffers and the amount of table text gathered
// before it is written out.
constexpr qint64 kChunk = 1 << 20;
// The largest entry a restore accepts: pictures are capped far below this
// when they are loaded; a table file of a million records is ~200 MB.
constexpr qint64 kLargestEntry = qint64(4) << 30;
// Rows per INSERT statement when a table is restored.
constexpr int kRowsPerInsert = 400;

struct ArchiveDeleter {
    void operator()(archive *a) const { archive_write_free(a); }
};
struct ReadArchiveDeleter {
    void operator()(archive *a) const { archive_read_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry *e) const { archive_entry_free(e); }
};

// libarchive may have no text for an error, so a null pointer gets a general message instead.
QString archiveMessage(archive *a)
{
    const char *s = archive_error_string(a);
    return s ? QString::fromLocal8Bit(s) : QStringLiteral("neznámá chyba");
}

QString primaryKey(const QString &table) { return table == QLatin1String("zaznamy") ? QStringLiteral("id") : QStringLiteral("ID"); }

// The columns of a table as the server has them. Names are checked to be
// plain identifiers before they go into a statement.
QStringList liveColumns(Database &db, const QString &table)
{
    // LIMIT 0 fetches the column names without any rows. The table name goes into the statement as
    // it is, so pass only names from tables().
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
    // Tries the streaming read first and falls back to an ordinary query when streamRows() reports
    // that it did not stream. Both ways hand over the same form, and the pointers and bytes are
    // valid only during the callback, since the buffers are reused for the next row.
    QList<QByteArray> storage;
    QList<const QByteArray *> fields;
    const bool streamed = db.streamRows(sql, [&](const Database::RawRow &r) {
        storage.resize(r.count);
        fields.resize(r.count);
        for (unsigned i = 0; i < r.count; ++i) {
            if (r.values[i]) {
                // Wraps the row's bytes without copying them; a callback that wants to keep a
                // field must make its own deep copy.
                storage[i] = QByteArray::fromRawData(r.values[i], qsizetype(r.lengths[i]));
                fields[i] = &storage[i];
            } else {
                fields[i] = nullptr;
            }
        }
        row(fields);
    });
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
            // Dates are written as yyyy-MM-dd whatever the locale, so that the server can read
            // them back on restore.
            storage[i] = v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate).toUtf8() : v.toString().toUtf8();
            fields[i] = &storage[i];
        }
        row(fields);
    });
}

// One table as a table file, written to `out` a chunk at a time (memory
// does not grow with the table); returns its row count.
qint64 writeTableFile(Database &db, const QString &table, QFile &out, QCryptographicHash &hash)
{
    const QStringList columns = liveColumns(db, table);
    // The first line holds the column names, which TableFile compares with the server's columns
    // before it accepts any row.
    QByteArray chunk = columns.join(QLatin1Char('\t')).toUtf8() + '\n';
    // The hash takes exactly the bytes that are written, so the sum can go into the manifest
    // without reading the file again.
    auto flush = [&] {
        hash.addData(chunk);
        if (out.write(chunk) != chunk.size())
            throw AppError(QStringLiteral("Zálohu nelze zapsat: %1").arg(out.errorString()));
        chunk.clear();
    };
    qint64 rows = 0;
    // Naming the columns keeps the fields in the order of the header line, and sorting by key
    // gives the same row order for the same data.
    forEachRawRow(db, QStringLiteral("SELECT %1 FROM `%2` ORDER BY `%3`").arg(columnList(columns), table, primaryKey(table)),
                  [&](const QList<const QByteArray *> &fields) {
                      for (qsizetype i = 0; i < fields.size(); ++i) {
                          if (i)
                              chunk += '\t';
                          chunk += escapeField(fields[i]);
                      }
                      chunk += '\n';
                      ++rows;
                      if (chunk.size() >= kChunk)
                          flush();
                  });
    flush();
    // Forces out what QFile still buffers, so that a full disk is noticed here and not after the
    // file has been taken as complete.
    if (!out.flush())
        throw AppError(QStringLiteral("Zálohu nelze zapsat: %1").arg(out.errorString()));
    return rows;
}

class Writer {
public:
    // Writes to a descriptor that stays the caller's: libarchive does not close it. The last block
    // is not padded to full block size. If opening fails, the member is already constructed and
    // frees the handle when the exception leaves the constructor.
    explicit Writer(int fd) : m_a(archive_write_new())
    {
        if (archive_write_set_format_pax_restricted(m_a.get()) != ARCHIVE_OK
            || archive_write_set_bytes_in_last_block(m_a.get(), 1) != ARCHIVE_OK
            || archive_write_open_fd(m_a.get(), fd) != ARCHIVE_OK)
            fail();
    }
    // Starts an entry. The size is fixed here, before the content, so the caller must follow with
    // exactly that many bytes through data().
    void header(const QString &path, qint64 size)
    {
        std::unique_ptr<archive_entry, EntryDeleter> e(archive_entry_new());
        archive_entry_set_pathname_utf8(e.get(), path.toUtf8().constData());
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), 0644);
        archive_entry_set_size(e.get(), size);
        // Entries carry the time of the backup, not the modification time of the picture.
        archive_entry_set_mtime(e.get(), QDateTime::currentSecsSinceEpoch(), 0);
        if (archive_write_header(m_a.get(), e.get()) != ARCHIVE_OK)
            fail();
    }
    void data(const char *bytes, qint64 n)
    {
        while (n > 0) {
            // libarchive may take fewer bytes than offered, so the rest is offered again. Zero
            // counts as a failure too, otherwise the loop would never end.
            const la_ssize_t w = archive_write_data(m_a.get(), bytes, size_t(n));
            if (w <= 0)
                fail();
            bytes += w;
            n -= w;
        }
    }
    void entry(const QString &path, const QByteArray &bytes)
    {
        header(path, bytes.size());
        data(bytes.constData(), bytes.size());
    }
    void close()
    {
        // Writes the end of the archive. It has to be called explicitly, because the deleter
        // ignores errors and an archive cut short would pass unnoticed.
        if (archive_write_close(m_a.get()) != ARCHIVE_OK)
            fail();
    }
private:
    [[noreturn]] void fail() { throw AppError(QStringLiteral("Zálohu nelze zapsat: %1").arg(archiveMessage(m_a.get()))); }
    std::unique_ptr<archive, ArchiveDeleter> m_a;
};

// Copies `size` bytes of `in` into the archive's current entry.
void copyInto(Writer &w, QFile &in, qint64 size, QByteArray &buffer, const QString &name)
{
    // Copies exactly the announced size: 2.5 MiB go as reads of 1, 1 and 0.5 MiB. A file that ends
    // early throws, as the entry could no longer match its header.
    qint64 left = size;
    while (left > 0) {
        const qint64 n = in.read(buffer.data(), qMin(left, qint64(buffer.size())));
        if (n <= 0)
            throw AppError(QStringLiteral("%1 se během zálohování změnil.").arg(name));
        w.data(buffer.constData(), n);
        left -= n;
    }
}

QString hex(const QCryptographicHash &h) { return QString::fromLatin1(h.result().toHex()); }

// A path of the scan folder as it goes into the archive: components that
// cannot lead anywhere else.
bool safeRelativePath(const QString &rel)
{
    // Accepts "a/b.jpg" and refuses "../b.jpg", "/b.jpg" and "a//b.jpg", whose parts are "a", an
    // empty one and "b.jpg". A backslash is refused because some systems treat it as a separator.
    if (rel.isEmpty() || rel.startsWith(QLatin1Char('/')) || rel.contains(QLatin1Char('\\')) || rel.contains(QChar(0)))
        return false;
    for (const QString &part : rel.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

// The regular files of the scan folder, sorted, relative to it.
QStringList scanFiles(const QString &scanDir)
{
    QStringList files;
    // A catalogue without a scan folder gives an empty list, so it can still be backed up and
    // counted.
    if (!QFileInfo(scanDir).isDir())
        return files;
    // Hidden files are included, symbolic links are left out, and linked folders are not entered,
    // so the archive holds only files that lie in the folder itself.
    QDirIterator it(scanDir, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    const QDir base(scanDir);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isFile() && !it.fileInfo().isSymLink())
            files << base.relativeFilePath(it.filePath());
    }
    // Directory order depends on the file system; sorting makes the order of entries repeatable.
    files.sort();
    return files;
}

struct ManifestEntry {
    qint64 size = 0;
    QString sha256;
};

// What one pass over an archive found.
struct ReadResult {
    Summary summary;
    QHash<QString, ManifestEntry> seen;   // entries other than the manifest
    QHash<QString, qint64> tableRows;     // rows of each table file
};

// Reads the archive once, checking every path and computing every
// checksum; `sink` receives each entry's bytes (may be empty). Throws
// AppError on the first thing wrong.
ReadResult readArchive(const QString &path, const Progress &progress,
                       const std::function<void(const QString &entry, bool begin, const char *data, qint64 n)> &sink)
{
    // Only plain tar is enabled and no compression filter, which matches what Writer produces; a
    // compressed archive is refused.
    std::unique_ptr<archive, ReadArchiveDeleter> a(archive_read_new());
    archive_read_support_format_tar(a.get());
    archive_read_support_filter_none(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(path).constData(), size_t(kChunk)) != ARCHIVE_OK)
        throw AppError(QStringLiteral("Zálohu %1 nelze otevřít: %2").arg(path, archiveMessage(a.get())));

    // The exact entry names allowed for tables, such as "tables/znacky.tsv". Any other name under
    // tables/ is refused.
    const QSet<QString> tableEntries = [] {
        QSet<QString> s;
        for (const QString &t : tables())
            s.insert(kTablesDir + t + QStringLiteral(".tsv"));
        return s;
    }();

    ReadResult result;
    QByteArray manifest;
    bool manifestSeen = false;
    const qint64 total = QFileInfo(path).size();
    QByteArray buffer(kChunk, Qt::Uninitialized);
    archive_entry *e = nullptr;
    int r;
    // The result is kept after the loop, since the normal end and a read error both leave it and
    // are told apart there.
    while ((r = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
        const char *utf8 = archive_entry_pathname_utf8(e);
        const QString name = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(archive_entry_pathname(e));
        // The manifest has to be the last entry, as write() puts it there. This test also refuses
        // a second manifest.
        if (manifestSeen)
            throw AppError(QStringLiteral("Záloha je poškozená: za seznamem obsahu je ještě %1.").arg(name));
        const bool isManifest = name == kManifest;
        const bool isTable = tableEntries.contains(name);
        // The name is checked before the sink sees the entry, because restore() turns it directly
        // into a path on disk.
        const bool isScan = name.startsWith(kScanDir) && safeRelativePath(name.mid(kScanDir.size()));
        if (!isManifest && !isTable && !isScan)
            throw AppError(QStringLiteral("Soubor není záloha tohoto katalogu: obsahuje %1.").arg(name));
        // Directories and symbolic links are refused; write() creates regular files only, and
        // folders follow from the paths.
        if (archive_entry_filetype(e) != AE_IFREG)
            throw AppError(QStringLiteral("Soubor není záloha tohoto katalogu: %1 není obyčejný soubor.").arg(name));
        if (result.seen.contains(name))
            throw AppError(QStringLiteral("Záloha je poškozená: %1 je v ní dvakrát.").arg(name));
        const qint64 size = archive_entry_size(e);
        if (size < 0 || size > kLargestEntry)
            throw AppError(QStringLiteral("Záloha je poškozená: %1 má nepřípustnou velikost.").arg(name));
        // Progress is measured in bytes taken from the archive file against its size. The callback
        // is asked once per entry, so a cancel takes effect before the next entry is read.
        if (progress && !progress(archive_filter_bytes(a.get(), -1), total, name))
            throw Cancelled();

        QCryptographicHash hash(QCryptographicHash::Sha256);
        // The opening call carries no data and comes for an empty entry too, so that a picture of
        // 0 bytes is still created.
        if (!isManifest && sink)
            sink(name, true, nullptr, 0);
        qint64 got = 0;
        qint64 lines = 0;
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buffer.data(), size_t(buffer.size()));
            if (n < 0)
                throw AppError(QStringLiteral("Záloha je poškozená nebo neúplná: %1").arg(archiveMessage(a.get())));
            if (n == 0)
                break;
            got += n;
            if (isManifest) {
                // Limits the manifest to 64 MiB, since it is the one entry gathered in memory. The
                // test comes before the append, so the limit is not exceeded even briefly.
                if (manifest.size() + n > (64 << 20))
                    throw AppError(QStringLiteral("Záloha je poškozená: seznam obsahu je příliš velký."));
                manifest.append(buffer.constData(), n);
            } else {
                hash.addData(QByteArrayView(buffer.constData(), n));
                // Counting newlines counts rows, because escapeField() writes a newline inside a
                // value as two characters and no raw one remains within a row.
                if (isTable)
                    lines += std::count(buffer.constData(), buffer.constData() + n, '\n');
                if (sink)
                    sink(name, false, buffer.constData(), n);
            }
        }
        if (got != size)
            throw AppError(QStringLiteral("Záloha je neúplná: %1 je zkrácený.").arg(name));
        if (isManifest)
            manifestSeen = true;
        else
            result.seen.insert(name, ManifestEntry{size, hex(hash)});
        // "tables/znacky.tsv" becomes "znacky.tsv" and then "znacky". A file with four newlines
        // has a header and three rows, so 3 is stored.
        if (isTable)
            result.tableRows.insert(name.mid(kTablesDir.size()).chopped(4), lines - 1);   // less the header
    }
    // Anything but a regular end is an error, including a warning from libarchive on a header.
    if (r != ARCHIVE_EOF)
        throw AppError(QStringLiteral("Záloha je poškozená nebo neúplná: %1").arg(archiveMessage(a.get())));
    if (!manifestSeen)
        throw AppError(QStringLiteral("Záloha je neúplná: chybí v ní seznam obsahu (manifest.json)."));

    // The manifest must describe exactly what the archive holds.
    QJsonParseError perr;
    const QJsonObject m = QJsonDocument::fromJson(manifest, &perr).object();
    if (perr.error != QJsonParseError::NoError || m.value(QStringLiteral("program")).toString() != kProgram)
        throw AppError(QStringLiteral("Soubor není záloha tohoto katalogu."));
    // A missing format reads as 0 and is refused like an unknown one.
    if (m.value(QStringLiteral("format")).toInt() != kFormat)
        throw AppError(QStringLiteral("Záloha má formát %1, který tato verze programu nezná.")
                           .arg(m.value(QStringLiteral("format")).toInt()));
    const QJsonObject rows = m.value(QStringLiteral("tables")).toObject();
    for (const QString &t : tables()) {
        // Each table is needed both in the manifest and as an entry. An empty table still has its
        // file with the header line, so a missing file means an incomplete archive.
        if (!rows.contains(t) || !result.seen.contains(kTablesDir + t + QStringLiteral(".tsv")))
            throw AppError(QStringLiteral("Záloha je neúplná: chybí v ní tabulka %1.").arg(t));
        result.summary.rows.insert(t, rows.value(t).toInteger(-1));
        if (result.tableRows.value(t) != result.summary.rows.value(t))
            throw AppError(QStringLiteral("Záloha je poškozená: tabulka %1 má %2 řádků, seznam obsahu uvádí %3.")
                               .arg(t).arg(result.tableRows.value(t)).arg(result.summary.rows.value(t)));
    }
    const QJsonArray files = m.value(QStringLiteral("files")).toArray();
    QSet<QString> listed;
    for (const QJsonValue &v : files) {
        const QJsonObject f = v.toObject();
        const QString name = f.value(QStringLiteral("path")).toString();
        listed.insert(name);
        const auto it = result.seen.constFind(name);
        if (it == result.seen.cend())
            throw AppError(QStringLiteral("Záloha je neúplná: chybí v ní %1.").arg(name));
        // Both sides use lower-case hex from hex(), so plain text comparison is enough. A missing
        // size reads as -1, which no entry has.
        if (it->size != f.value(QStringLiteral("size")).toInteger(-1)
            || it->sha256 != f.value(QStringLiteral("sha256")).toString())
            throw AppError(QStringLiteral("Záloha je poškozená: %1 se od zálohování změnil (nesouhlasí kontrolní součet).").arg(name));
        // The list of files includes the table files as well, but the summary counts pictures
        // only.
        if (name.startsWith(kScanDir)) {
            ++result.summary.files;
            result.summary.bytes += it->size;
        }
    }
    // The opposite direction of the loop above: that one finds listed files the archive lacks,
    // this one finds entries the manifest does not mention. Together they make the two sets equal.
    for (auto it = result.seen.cbegin(); it != result.seen.cend(); ++it)
        if (!listed.contains(it.key()))
            throw AppError(QStringLiteral("Záloha je poškozená: %1 není v seznamu obsahu.").arg(it.key()));
    result.summary.program = kProgram;
    result.summary.version = m.value(QStringLiteral("version")).toString();
    result.summary.created = QDateTime::fromString(m.value(QStringLiteral("created")).toString(), Qt::ISODate);
    return result;
}

// Reads a staged table file row by row (only one line is held at a time);
// checks the header against the server's columns.
class TableFile {
public:
    // Names and order of the columns must both agree, because insertRows() assigns the values by
    // position alone. The message of a failure names the table.
    TableFile(const QString &table, const QString &path, const QStringList &columns) : m_table(table), m_file(path)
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
        // Each row ends with a newline, the last one too, so a line without it means a file that
        // was cut off.
        const QByteArray raw = m_file.readLine();
        if (!raw.endsWith('\n'))
            throw AppError(QStringLiteral("Tabulka %1 v záloze je poškozená.").arg(m_table));
        // A view into raw without its newline; raw must live as long as the view is used.
        const QByteArrayView line(raw.constData(), raw.size() - 1);
        values.clear();
        qsizetype start = 0;
        QByteArray value;
        for (;;) {
            // Splits at raw tabs before undoing the escapes, which works because a tab inside a
            // value is stored as a backslash and a t. The fields 5, nothing and \N, with tabs
            // between them, give "5", an empty text and NULL. No further tab means the last field.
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
        // A row with too few or too many fields would shift the bound values of the whole batch,
        // so it is refused here.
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
void insertRows(Database &db, const QString &table, const QStringList &columns, const QList<QVariantList> &rows)
{
    // The last batch is empty when the number of rows is zero or a multiple of kRowsPerInsert, and
    // INSERT needs at least one group of values.
    if (rows.isEmpty())
        return;
    // One group of placeholders per row: three columns give "(?,?,?)", and two such rows make two
    // groups with six bound values in the same order. At least one column is required.
    const QString one = QLatin1Char('(') + QStringLiteral("?,").repeated(int(columns.size()) - 1) + QStringLiteral("?)");
    QStringList groups;
    QVariantList binds;
    for (const QVariantList &r : rows) {
        groups << one;
        for (const QVariant &v : r)
            binds << (v.isNull() ? QVariant(QMetaType(QMetaType::Int)) : v);
    }
    db.exec(QStringLiteral("INSERT INTO `%1` (%2) VALUES %3").arg(table, columnList(columns), groups.join(QLatin1Char(','))), binds);
}
}

QString Summary::text() const
{
    // Everything except the records table counts as lookup values. The size is in units of 1048576
    // bytes with one decimal, so 1572864 bytes show as 1.5 MB.
    qint64 lookups = 0;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        if (it.key() != QLatin1String("zaznamy"))
            lookups += it.value();
    return QStringLiteral("%1 záznamů, %2 hodnot v seznamech a %3 souborů scanů (%4 MB)")
        .arg(rows.value(QStringLiteral("zaznamy")))
        .arg(lookups)
        .arg(files)
        .arg(QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1));
}

const QStringList &tables()
{
    // The fixed list that backup, check, counting and restore all go through. Adding a table makes
    // archives without it fail as incomplete, so kFormat has to be considered as well.
    static const QStringList t = {QStringLiteral("zaznamy"), QStringLiteral("znacky"), QStringLiteral("velikosti"),
                                  QStringLiteral("varianty"), QStringLiteral("jazyky"), QStringLiteral("potisky"),
                                  QStringLiteral("vyroba"), QStringLiteral("kody")};
    return t;
}

// Makes a value fit one field of one line. NULL becomes \N, while a text consisting of a backslash
// and N gets its backslash doubled, so the two stay distinct. An empty text gives an empty field.
QByteArray escapeField(const QByteArray *value)
{
    if (!value)
        return QByteArrayLiteral("\\N");
    QByteArray out;
    out.reserve(value->size());
    for (const char c : *value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// The reverse of escapeField(). It returns false for a backslash at the end or before an unknown
// character; value is then only partly filled and must not be used.
bool unescapeField(const QByteArray &field, QByteArray &value, bool &isNull)
{
    // Tested on the whole field first, because \N has a meaning only when it stands alone; inside
    // a longer field it is an error.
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
        // Steps to the character after the backslash and consumes both together. A doubled
        // backslash followed by t therefore gives a backslash and the letter t, not a tab.
        if (++i >= field.size())
            return false;
        switch (field[i]) {
        case '\\': value += '\\'; break;
        case 't': value += '\t'; break;
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        default: return false;
        }
    }
    return true;
}

Summary write(Database &db, const QString &catalogueDir, const QString &archivePath, const Progress &progress)
{
    const QString scanDir = QDir(catalogueDir).filePath(QStringLiteral("scan"));
    // The list is taken once at the start, so the total for progress is known and pictures added
    // later are not part of this backup.
    const QStringList files = scanFiles(scanDir);
    const qint64 total = tables().size() + files.size();
    qint64 done = 0;
    // Reports the number of finished items together with the one about to start: the first call
    // passes 0, and the last item total - 1.
    auto step = [&](const QString &item) {
        if (progress && !progress(done, total, item))
            throw Cancelled();
        ++done;
    };

    // QSaveFile writes beside the target and replaces it only on commit(). Any exception before
    // that leaves an earlier backup of the same name as it was.
    QSaveFile out(archivePath);
    if (!out.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("Zálohu %1 nelze zapsat: %2").arg(archivePath, out.errorString()));
    Summary summary;
    summary.program = kProgram;
    summary.version = QStringLiteral(VZ_VERSION);
    summary.created = QDateTime::currentDateTime();
    QJsonArray manifestFiles;
    {
        // The writer uses the descriptor directly, past QSaveFile's own write(). The enclosing
        // block ends its life before the file is synchronised and committed.
        Writer w(int(out.handle()));
        auto add = [&](const QString &name, qint64 size, const QString &sha) {
            manifestFiles.append(QJsonObject{{QStringLiteral("path"), name},
                                             {QStringLiteral("size"), size},
                                             {QStringLiteral("sha256"), sha}});
        };

        QByteArray buffer(kChunk, Qt::Uninitialized);

        // The tables, all in one snapshot.
        db.exec(QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT"));
        try {
            for (const QString &t : tables()) {
                step(t);
                // Written to a temporary file first: an archive entry
                // announces its size before its bytes.
                QTemporaryFile staged(archivePath + QStringLiteral(".tabulka-XXXXXX"));
                // The temporary file lives for one turn of the loop, so the extra disk space
                // needed is that of the largest table, not of all of them.
                if (!staged.open())
                    throw AppError(QStringLiteral("Zálohu %1 nelze zapsat: %2").arg(archivePath, staged.errorString()));
                QCryptographicHash hash(QCryptographicHash::Sha256);
                summary.rows.insert(t, writeTableFile(db, t, staged, hash));
                const QString name = kTablesDir + t + QStringLiteral(".tsv");
                const qint64 size = staged.size();
                w.header(name, size);
                // Writing left the position at the end; copying has to start from the first byte.
                staged.seek(0);
                copyInto(w, staged, size, buffer, name);
                add(name, size, hex(hash));
            }
            db.exec(QStringLiteral("COMMIT"));
        } catch (...) {
            // A failing rollback, for example on a lost connection, is swallowed so that the
            // caller gets the error that started it.
            try { db.exec(QStringLiteral("ROLLBACK")); } catch (...) {}
            throw;
        }

        // The pictures, one at a time.
        for (const QString &rel : files) {
            step(rel);
            QFile f(QDir(scanDir).filePath(rel));
            if (!f.open(QIODevice::ReadOnly))
                throw AppError(QStringLiteral("Scan %1 nelze přečíst: %2").arg(rel, f.errorString()));
            const qint64 size = f.size();
            const QString name = kScanDir + rel;
            w.header(name, size);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            qint64 left = size;
            // Works like copyInto(), but the hash is computed on the way so that each picture is
            // read only once.
            while (left > 0) {
                const qint64 n = f.read(buffer.data(), qMin(left, qint64(buffer.size())));
                if (n <= 0)
                    throw AppError(QStringLiteral("Scan %1 se během zálohování změnil.").arg(rel));
                hash.addData(QByteArrayView(buffer.constData(), n));
                w.data(buffer.constData(), n);
                left -= n;
            }
            add(name, size, hex(hash));
            ++summary.files;
            summary.bytes += size;
        }

        QJsonObject rows;
        for (auto it = summary.rows.cbegin(); it != summary.rows.cend(); ++it)
            rows.insert(it.key(), it.value());
        const QJsonObject manifest{{QStringLiteral("program"), kProgram},
                                   {QStringLiteral("format"), kFormat},
                                   {QStringLiteral("version"), summary.version},
                                   {QStringLiteral("created"), summary.created.toString(Qt::ISODate)},
                                   {QStringLiteral("tables"), rows},
                                   {QStringLiteral("files"), manifestFiles}};
        // The manifest comes last because it needs the sums of all other entries. It does not list
        // itself.
        w.entry(kManifest, QJsonDocument(manifest).toJson(QJsonDocument::Indented));
        // Closed inside the block, so that an error in the final bytes throws before the new file
        // can replace the old one.
        w.close();
    }
    // The data is forced to disk before the rename in commit(); otherwise a power failure could
    // leave the final name on an incomplete file.
    if (::fsync(int(out.handle())) != 0 || !out.commit())
        throw AppError(QStringLiteral("Zálohu %1 nelze zapsat: %2").arg(archivePath, out.errorString()));
    // The answer is ignored here, as the backup is already in place and can no longer be
    // cancelled.
    if (progress)
        progress(total, total, QString());
    return summary;
}

Summary verify(const QString &archivePath, const Progress &progress)
{
    // The empty sink means nothing is stored, while names, sizes, row counts and checksums are all
    // still checked.
    Summary s = readArchive(archivePath, progress, {}).summary;
    return s;
}

CurrentState currentState(Database &db, const QString &catalogueDir)
{
    CurrentState s;
    s.records = db.scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy")).toLongLong();
    for (const QString &t : tables())
        if (t != QLatin1String("zaznamy"))
            s.lookupRows += db.scalar(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(t)).toLongLong();
    // Uses the same file selection as write(), so the number can be compared with the file count
    // of a backup.
    s.files = scanFiles(QDir(catalogueDir).filePath(QStringLiteral("scan"))).size();
    return s;
}

Summary restore(Database &db, const QString &catalogueDir, const QString &archivePath, const Progress &progress)
{
    // Staging inside the catalogue folder, so that the new scan folder
    // replaces the old one by a rename on the same file system. The table
    // files are staged there too, beside the pictures: the archive is read
    // once, and neither the pictures nor the tables' rows are ever held in
    // memory all at once.
    QTemporaryDir staging(QDir(catalogueDir).filePath(QStringLiteral(".obnova-XXXXXX")));
    // The folder is removed with everything in it when the function ends, also by an exception,
    // unless auto-removal is switched off below.
    if (!staging.isValid())
        throw AppError(QStringLiteral("Ve složce katalogu %1 nelze připravit obnovu: %2").arg(catalogueDir, staging.errorString()));
    const QString stagedScan = staging.filePath(QStringLiteral("scan"));
    if (!QDir().mkpath(stagedScan) || !QDir().mkpath(staging.filePath(kTablesDir)))
        throw AppError(QStringLiteral("Ve složce katalogu %1 nelze připravit obnovu.").arg(catalogueDir));

    std::unique_ptr<QFile> current;
    // Flushes before closing, because a write may fail only when the buffer is emptied and the
    // destructor would not report it. Without an open file it does nothing.
    auto closeCurrent = [&] {
        if (current && (!current->flush() || current->error() != QFile::NoError))
            throw AppError(QStringLiteral("Obnovu nelze připravit, soubor %1 nelze zapsat: %2")
                               .arg(current->fileName(), current->errorString()));
        current.reset();
    };
    // Every entry's path was checked by readArchive before its bytes arrive:
    // a table file of the fixed list or a picture under scan/.
    const ReadResult read = readArchive(archivePath, progress, [&](const QString &entry, bool begin, const char *data, qint64 n) {
        if (begin) {
            // An opening call is the only sign that the previous entry is complete, so the
            // previous file is finished here.
            closeCurrent();
            const QString target = staging.filePath(entry);
            QDir().mkpath(QFileInfo(target).path());
            current = std::make_unique<QFile>(target);
            // NewOnly refuses an existing file, so two entries whose names the file system treats
            // as equal cannot overwrite each other.
            if (!current->open(QIODevice::WriteOnly | QIODevice::NewOnly))
                throw AppError(QStringLiteral("Obnovu nelze připravit, soubor %1 nelze zapsat: %2").arg(entry, current->errorString()));
            return;
        }
        if (current && current->write(data, n) != n)
            throw AppError(QStringLiteral("Obnovu nelze připravit, soubor %1 nelze zapsat: %2")
                               .arg(entry, current->errorString()));
    });
    // The last entry has no successor to close it. It must be complete on disk before the tables
    // are read from the staged files.
    closeCurrent();

    // Only now, with every checksum and row count confirmed, is the
    // catalogue touched. The columns are checked before the transaction;
    // a row that cannot be read rolls the whole transaction back.
    QHash<QString, QStringList> columns;
    for (const QString &t : tables())
        columns[t] = liveColumns(db, t);
    // The last point where the user can cancel; from here on the progress callback is not asked
    // again.
    if (progress && !progress(1, 1, QStringLiteral("tabulky")))
        throw Cancelled();

    // The tables, all or nothing, read from the staged files a batch at a time.
    db.exec(QStringLiteral("START TRANSACTION"));
    try {
        // DELETE and not TRUNCATE, because MySQL commits implicitly on TRUNCATE and the old rows
        // could not be brought back by the rollback.
        for (const QString &t : tables())
            db.exec(QStringLiteral("DELETE FROM `%1`").arg(t));
        for (const QString &t : tables()) {
            TableFile file(t, staging.filePath(kTablesDir + t + QStringLiteral(".tsv")), columns[t]);
            QList<QVariantList> batch;
            batch.reserve(kRowsPerInsert);
            QVariantList values;
            qint64 rows = 0;
            while (file.next(values)) {
                batch << values;
                ++rows;
                // With 1000 rows this sends 400 and 400, and the call after the loop sends the
                // remaining 200.
                if (batch.size() == kRowsPerInsert) {
                    insertRows(db, t, columns[t], batch);
                    batch.clear();
                }
            }
            insertRows(db, t, columns[t], batch);
            // A second count, now of the rows really parsed and sent. A difference throws before
            // the commit, so the old tables remain.
            if (rows != read.summary.rows.value(t))
                throw AppError(QStringLiteral("Záloha je poškozená: tabulka %1 má %2 řádků, seznam obsahu uvádí %3.")
                                   .arg(t).arg(rows).arg(read.summary.rows.value(t)));
        }
        // The commit comes before the pictures are exchanged, which is why the messages below can
        // say that the tables are restored.
        db.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        try { db.exec(QStringLiteral("ROLLBACK")); } catch (...) {}
        throw;
    }

    // The pictures: the staged folder takes the place of the old one.
    const QString scanDir = QDir(catalogueDir).filePath(QStringLiteral("scan"));
    // The old pictures are moved into the staging folder and so disappear with it once the restore
    // has succeeded.
    const QString previous = staging.filePath(QStringLiteral("scan-predchozi"));
    if (QFileInfo::exists(scanDir) && !QDir().rename(scanDir, previous))
        throw AppError(QStringLiteral("Složku %1 nelze nahradit obnovenými scany; tabulky jsou obnovené, scany leží v %2.")
                           .arg(scanDir, stagedScan));
    // If the new folder cannot be put in place, the old one is moved back and the staging folder
    // is kept, so that the restored pictures remain at the path named in the message.
    if (!QDir().rename(stagedScan, scanDir)) {
        QDir().rename(previous, scanDir);
        staging.setAutoRemove(false);
        throw AppError(QStringLiteral("Složku %1 nelze nahradit obnovenými scany; tabulky jsou obnovené, scany leží v %2.")
                           .arg(scanDir, stagedScan));
    }
    return read.summary;
}

// Only builds the path; the zalohy folder must exist before write() can open a file in it. The
// time goes from the largest unit to the smallest, so names sort by age, and 14:07:09 ends the
// name with "-140709.tar". Two calls within one second give the same path.
QString safetyBackupPath(const QString &catalogueDir, const QDateTime &now)
{
    return QDir(catalogueDir).filePath(QStringLiteral("zalohy/pred-obnovou-%1.tar").arg(now.toString(QStringLiteral("yyyy-MM-dd-HHmmss"))));
}

} // namespace Backup

// The tar archive's functions (backup/tararchive.h): the loading of
// libarchive, its messages, and the one checked pass that reads an archive.
// The writer is whole in the header.

#include "backup/tararchive.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <dlfcn.h>

namespace Backup {

namespace {
// The largest entry a restore accepts: pictures are capped far below this
// when they are loaded; a table file of a million records is ~200 MB.
constexpr qint64 kLargestEntry = qint64(4) << 30;

quint64 pathHash(QByteArrayView path)
{
    return quint64(qHash(path, size_t(0x5ca17e5)));
}

// Whether an entry listed in `seen` (one "size\tsha256\tpath" line each) is
// `path` itself, or with `below`, lies below the folder `path`. Read only
// when a path's hash was seen before: a real duplicate, or (rarely) two
// paths with one hash.
bool seenPath(Scratch &seen, const QByteArray &path, bool below)
{
    LineReader lines(seen.fd());
    QByteArrayView line;
    QByteArray listed;
    bool isNull = false;
    while (lines.next(line)) {
        const qsizetype tab = line.indexOf('\t', line.indexOf('\t') + 1);
        unescapeField(line.sliced(tab + 1).toByteArray(), listed, isNull);
        if (below ? listed.size() > path.size() && listed.startsWith(path) && listed[path.size()] == '/' : listed == path)
            return true;
    }
    return false;
}
}

const ArchiveLib &lib()
{
    static const ArchiveLib loaded = [] {
        ArchiveLib l;
        void *handle = nullptr;
        for (const char *name : {"libarchive.so.13", "libarchive.so"}) {
            if ((handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL)))
                break;
        }
        if (!handle)
            return l;
        l.complete = true;
#define VZ_RESOLVE(f)                                                                                                            \
    l.f = reinterpret_cast<decltype(&::f)>(::dlsym(handle, #f));                                                                 \
    l.complete = l.complete && l.f;
        VZ_ARCHIVE_FUNCTIONS(VZ_RESOLVE)
#undef VZ_RESOLVE
        return l;
    }();
    if (!loaded.complete)
        throw AppError(QStringLiteral("Zálohy nelze zapisovat ani číst: v systému chybí knihovna libarchive "
                                      "(libarchive.so.13)."));
    return loaded;
}

QString archiveMessage(archive *a)
{
    const char *s = lib().archive_error_string(a);
    return s ? QString::fromLocal8Bit(s) : QStringLiteral("neznámá chyba");
}

ReadResult readArchive(const QString &path, const Progress &progress, const Sink &sink, const QString &scratchDir)
{
    std::unique_ptr<archive, ReadArchiveDeleter> a(lib().archive_read_new());
    lib().archive_read_support_format_tar(a.get());
    lib().archive_read_support_filter_none(a.get());
    if (lib().archive_read_open_filename(a.get(), QFile::encodeName(path).constData(), size_t(kChunk)) != ARCHIVE_OK)
        throw AppError(QStringLiteral("Zálohu %1 nelze otevřít: %2").arg(path, archiveMessage(a.get())));

    QHash<QByteArray, QString> tableEntries;
    for (const QString &t : tables())
        tableEntries.insert(tableEntry(t).toUtf8(), t);

    const QString scratchFailure =
        QStringLiteral("Zálohu nelze zkontrolovat, ve složce %1 nelze zapsat pomocný soubor: %2").arg(scratchDir);
    Scratch manifest(scratchDir, scratchFailure);
    Scratch seen(scratchDir, scratchFailure);
    ReadResult result;
    bool manifestSeen = false;
    // The paths of the pictures and of the folders above them, as 64-bit
    // hashes: a picture twice, or a name that is a picture and a folder at
    // once, could never be unpacked, and is refused here, before a restore
    // writes anything. Memory stays small: eight bytes and a little for
    // each path.
    QSet<quint64> filePaths, folderPaths;
    const qint64 total = QFileInfo(path).size();
    Sha256 hash;
    archive_entry *e = nullptr;
    int r;
    while ((r = lib().archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
        const char *utf8 = lib().archive_entry_pathname_utf8(e);
        const QByteArray name = utf8 ? QByteArray(utf8) : QByteArray(lib().archive_entry_pathname(e));
        const QString shown = QString::fromUtf8(name);
        if (manifestSeen)
            throw AppError(QStringLiteral("Záloha je poškozená: za seznamem obsahu je ještě %1.").arg(shown));
        const bool isManifest = name == kManifest;
        const auto table = tableEntries.constFind(name);
        const bool isTable = table != tableEntries.cend();
        const bool isScan = name.startsWith(kScanDir) && safeRelativePath(QByteArrayView(name).sliced(kScanDir.size()));
        if (!isManifest && !isTable && !isScan)
            throw AppError(QStringLiteral("Soubor není záloha tohoto katalogu: obsahuje %1.").arg(shown));
        if (lib().archive_entry_filetype(e) != AE_IFREG)
            throw AppError(QStringLiteral("Soubor není záloha tohoto katalogu: %1 není obyčejný soubor.").arg(shown));
        if (isTable && result.tableRows.contains(table.value()))
            throw AppError(QStringLiteral("Záloha je poškozená: %1 je v ní dvakrát.").arg(shown));
        if (isScan) {
            const quint64 h = pathHash(name);
            if (filePaths.contains(h) && seenPath(seen, name, false))
                throw AppError(QStringLiteral("Záloha je poškozená: %1 je v ní dvakrát.").arg(shown));
            auto bothKinds = [&](const QByteArray &path) {
                return AppError(
                    QStringLiteral("Záloha je poškozená: %1 je v ní jako soubor i jako složka.").arg(QString::fromUtf8(path)));
            };
            if (folderPaths.contains(h) && seenPath(seen, name, true))
                throw bothKinds(name);
            for (qsizetype slash = name.indexOf('/', kScanDir.size()); slash >= 0; slash = name.indexOf('/', slash + 1)) {
                const QByteArray folder = name.left(slash);
                const quint64 f = pathHash(folder);
                if (filePaths.contains(f) && seenPath(seen, folder, false))
                    throw bothKinds(folder);
                folderPaths.insert(f);
            }
            filePaths.insert(h);
        }
        const qint64 size = lib().archive_entry_size(e);
        if (size < 0 || size > kLargestEntry)
            throw AppError(QStringLiteral("Záloha je poškozená: %1 má nepřípustnou velikost.").arg(shown));
        if (progress && !progress(lib().archive_filter_bytes(a.get(), -1), total, shown))
            throw Cancelled();

        if (!isManifest && sink)
            sink(name, true, nullptr, 0);
        qint64 got = 0;
        qint64 lines = 0;
        for (;;) {
            const void *block = nullptr;
            size_t n = 0;
            la_int64_t offset = 0;
            const int rb = lib().archive_read_data_block(a.get(), &block, &n, &offset);
            if (rb == ARCHIVE_EOF)
                break;
            if (rb != ARCHIVE_OK || offset != got)
                throw AppError(QStringLiteral("Záloha je poškozená nebo neúplná: %1").arg(archiveMessage(a.get())));
            const char *bytes = static_cast<const char *>(block);
            got += qint64(n);
            if (isManifest) {
                manifest.write(bytes, qint64(n));
                continue;
            }
            hash.add(bytes, qint64(n));
            if (isTable)
                lines += std::count(bytes, bytes + n, '\n');
            if (sink)
                sink(name, false, bytes, qint64(n));
        }
        if (got != size)
            throw AppError(QStringLiteral("Záloha je neúplná: %1 je zkrácený.").arg(shown));
        if (isManifest) {
            manifestSeen = true;
            continue;
        }
        const QByteArray path = name;
        QByteArray line = QByteArray::number(size) + '\t' + hash.hex() + '\t' + escapeField(&path) + '\n';
        seen.write(line);
        if (isTable)
            result.tableRows.insert(table.value(), lines - 1);   // less the header
    }
    if (r != ARCHIVE_EOF)
        throw AppError(QStringLiteral("Záloha je poškozená nebo neúplná: %1").arg(archiveMessage(a.get())));
    if (!manifestSeen)
        throw AppError(QStringLiteral("Záloha je neúplná: chybí v ní seznam obsahu (manifest.json)."));

    // The manifest must describe exactly what the archive holds.
    checkManifest(manifest, seen, result);
    return result;
}

}   // namespace Backup

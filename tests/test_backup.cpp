// Backup and restore of the whole catalogue: the round trip gives identical
// tables and byte-identical pictures; damaged or foreign archives are
// refused and change nothing; a backup that cannot be written leaves no
// archive under the chosen name; the program's --backup and --restore with
// their exit statuses.
#include "backup/backup.h"
#include "pictures/scanlock.h"
#include "backup/staging.h"
#include "check/cataloguecheck.h"
#include "connection/database.h"
#include "lookups/lookuppictures.h"
#include "pictures/scanstore.h"
#include "tests/fixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <archive.h>
#include <cstring>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool g_canMount = false;

// Every file below `dir` by the bytes of its path, with the SHA-256 of its
// bytes: names that are not UTF-8 are compared as they are.
QMap<QByteArray, QByteArray> rawFolderSnapshot(const QByteArray &dir, const QByteArray &prefix = QByteArray())
{
    QMap<QByteArray, QByteArray> out;
    DIR *d = ::opendir(dir.constData());
    if (!d)
        return out;
    while (const dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = dir + '/' + name;
        struct stat st;
        if (::lstat(path.constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            out.insert(rawFolderSnapshot(path, prefix + name + '/'));
        } else {
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            QByteArray bytes;
            char buffer[4096];
            ssize_t n;
            while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
                bytes.append(buffer, n);
            if (fd >= 0)
                ::close(fd);
            out.insert(prefix + name, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
        }
    }
    ::closedir(d);
    return out;
}

// Writes a tar with the given entries (a name starting with "@" is a
// symbolic link to the entry's text).
void writeTar(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    archive *a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    QVERIFY(archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK);
    for (const auto &[name, bytes] : entries) {
        archive_entry *e = archive_entry_new();
        const bool link = name.startsWith(QLatin1Char('@'));
        archive_entry_set_pathname_utf8(e, (link ? name.mid(1) : name).toUtf8().constData());
        archive_entry_set_perm(e, 0644);
        if (link) {
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, bytes.constData());
            archive_write_header(a, e);
        } else {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_size(e, bytes.size());
            archive_write_header(a, e);
            archive_write_data(a, bytes.constData(), size_t(bytes.size()));
        }
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// The entries of an archive in their order.
QList<QPair<QString, QByteArray>> readTar(const QString &path)
{
    QList<QPair<QString, QByteArray>> out;
    archive *a = archive_read_new();
    archive_read_support_format_tar(a);
    archive_read_open_filename(a, QFile::encodeName(path).constData(), 1 << 16);
    archive_entry *e;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
        QByteArray bytes(archive_entry_size(e), Qt::Uninitialized);
        archive_read_data(a, bytes.data(), size_t(bytes.size()));
        out.append({QString::fromUtf8(archive_entry_pathname_utf8(e)), bytes});
    }
    archive_read_free(a);
    return out;
}

// Mounts a tmpfs of `bytes` over `dir` in this process's own mount namespace.
struct SmallFileSystem {
    QString dir;
    bool mounted = false;
    SmallFileSystem(const QString &d, qint64 bytes)
        : dir(d)
    {
        const QByteArray opts = "size=" + QByteArray::number(bytes) + ",mode=0755";
        mounted = ::mount("vz-backup", QFile::encodeName(dir).constData(), "tmpfs", 0, opts.constData()) == 0;
    }
    bool makeReadOnly()
    {
        return ::mount("vz-backup", QFile::encodeName(dir).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~SmallFileSystem()
    {
        if (mounted)
            ::umount2(QFile::encodeName(dir).constData(), MNT_DETACH);
    }
};
}

class TestBackup : public QObject {
    Q_OBJECT
    std::unique_ptr<CatalogueFolder> folder;

    // A catalogue that uses every field: Czech texts, emoji, the escapes of
    // the table files, NULL dates and codes, ids with gaps; pictures with
    // Czech names and a backslash, a hidden temporary and a subfolder.
    void arrangeCatalogue()
    {
        TestDb::Lookups l;
        l.znacky = {{1, QStringLiteral("Žlutý Kůň")}, {7, QStringLiteral("Monster 🐉")}};
        l.velikosti = {{1, QStringLiteral("500")}, {2, QStringLiteral("250")}};
        l.varianty = {{1, QStringLiteral("Ořech\tse\\zrnky")}, {3, QStringLiteral("Mango")}};
        l.jazyky = {{1, QStringLiteral("CZ")}};
        l.potisky = {{1, QStringLiteral("digitální")}};
        l.vyroba = {{1, QStringLiteral("Ball Ústí")}};
        l.kody = {{1, QStringLiteral("NG01")}};
        TestDb::storeLookups(l);
        TZaznam a = TestDb::sampleRecord(1, QStringLiteral("č01"));
        a.labelKod = 1;
        a.sarze = QStringLiteral("L1\\2");
        a.poznamka = QStringLiteral("řádek 1\nřádek 2\r\n\\N není NULL 🎉");
        a.datvyr = QDateTime(QDate(2019, 2, 28), QTime(0, 0));
        a.datspo = QDateTime(QDate(2021, 12, 31), QTime(0, 0));
        a.barvatopu = QStringLiteral("stříbrná");
        a.regal = QStringLiteral("A");
        a.radek = QStringLiteral("2");
        a.sloupec = QStringLiteral("3");
        a.boxID = QStringLiteral("B2");
        a.boxPozice = QStringLiteral("17");
        TestDb::addRecord(a);
        TZaznam b = TestDb::sampleRecord(1, QStringLiteral("x02"));
        b.znacka = 7;
        b.varianta = 3;
        b.datvzn = NullDate::value();
        b.poznamka = QString();
        const qint64 id = TestDb::addRecord(b);
        TestDb::direct().exec(QStringLiteral("UPDATE zaznamy SET id=?, kod=NULL WHERE id=?"), {id + 40, id});

        writeTestJpeg(folder->scanDir() + QStringLiteral("/Žlutý Kůň_500_ořech.jpg"), 64, 48, Qt::yellow);
        writeTestJpeg(folder->scanDir() + QStringLiteral("/mini_Žlutý Kůň_500_ořech.jpg"), 16, 12, Qt::yellow, 1);
        // A backslash is an ordinary character of a file name here (a brand "AC\DC").
        writeTestJpeg(folder->scanDir() + QStringLiteral("/AC\\DC_500_ořech.jpg"), 32, 24, Qt::red);
        QDir(folder->scanDir()).mkpath(QStringLiteral("nepouzite"));
        writeTestJpeg(folder->scanDir() + QStringLiteral("/nepouzite/starý 🐉.jpg"), 20, 20, Qt::green);
        QFile hidden(folder->scanDir() + QStringLiteral("/.rozepsany.jpg.Ab12"));
        hidden.open(QIODevice::WriteOnly);
        hidden.write(QByteArray("\0\1\2 half a picture", 18));
    }

    QString archivePath(const QString &name = QStringLiteral("zaloha.tar")) const
    {
        return folder->path() + QStringLiteral("/") + name;
    }

    QStringList stagingFolders() const
    {
        return QDir(folder->path()).entryList({QStringLiteral(".obnova-*")}, QDir::AllEntries | QDir::Hidden);
    }

    int storedTokens() const { return TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM obnovy")).toInt(); }

    // The catalogue of arrangeCatalogue backed up into archivePath(), then
    // changed (a record and a picture fewer, a lookup value and a picture
    // more); the snapshots of the archive's state and of the changed one.
    struct TwoStates {
        QStringList archiveTables, tablesBefore;
        QMap<QString, QByteArray> archiveFiles, filesBefore;
    };
    TwoStates archiveAndChange()
    {
        TwoStates s;
        arrangeCatalogue();
        s.archiveTables = TestDb::tableSnapshot();
        s.archiveFiles = folderSnapshot(folder->scanDir());
        Backup::write(Database::main(), folder->path(), archivePath());
        TestDb::direct().exec(QStringLiteral("DELETE FROM zaznamy WHERE osobniID='x02'"));
        TestDb::addLookup(QStringLiteral("jazyky"), 9, QStringLiteral("PL"));
        QFile::remove(folder->scanDir() + QStringLiteral("/Žlutý Kůň_500_ořech.jpg"));
        writeTestJpeg(folder->scanDir() + QStringLiteral("/navic.jpg"));
        s.tablesBefore = TestDb::tableSnapshot();
        s.filesBefore = folderSnapshot(folder->scanDir());
        return s;
    }

    QStringList connectionArgs() const { return TestDb::programArgs(folder->path()); }

private slots:
    void initTestCase()
    {
        TestDb::prepare();
        Database::main().open(TestDb::settings());
    }
    void init()
    {
        TestDb::reset();
        folder = std::make_unique<CatalogueFolder>();
    }
    void cleanup() { folder.reset(); }

    void escapesOfTableFiles_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("plain") << QByteArray("Monster");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("tab, newline, return") << QByteArray("a\tb\nc\rd");
        QTest::newRow("backslashes and a NULL look-alike") << QByteArray("\\N\\\\x\\");
        QTest::newRow("utf-8") << QByteArray("Žluťoučký 🐉");
    }
    void escapesOfTableFiles()
    {
        QFETCH(QByteArray, value);
        const QByteArray field = Backup::escapeField(&value);
        QVERIFY(!field.contains('\t') && !field.contains('\n') && !field.contains('\r'));
        QByteArray back;
        bool isNull = true;
        QVERIFY(Backup::unescapeField(field, back, isNull));
        QVERIFY(!isNull);
        QCOMPARE(back, value);
        QVERIFY(Backup::unescapeField(Backup::escapeField(nullptr), back, isNull) && isNull);
    }

    // Backed up, the catalogue emptied, restored: identical tables (rows,
    // ids, NULLs) and byte-identical pictures.
    void roundTripRestoresEverything()
    {
        arrangeCatalogue();
        const QStringList tables = TestDb::tableSnapshot();
        const QMap<QString, QByteArray> files = folderSnapshot(folder->scanDir());
        QCOMPARE(files.size(), 5);

        QList<qint64> steps;
        const Backup::Summary written =
            Backup::write(Database::main(), folder->path(), archivePath(), [&](qint64 done, qint64, const QString &) {
                steps << done;
                return true;
            });
        QCOMPARE(written.rows.value(QStringLiteral("zaznamy")), 2);
        QCOMPARE(written.rows.value(QStringLiteral("znacky")), 2);
        QCOMPARE(written.files, 5);
        QVERIFY(steps.size() >= 12);
        const Backup::Summary checked = Backup::verify(archivePath());
        QCOMPARE(checked.rows, written.rows);
        QCOMPARE(checked.files, 5);

        // Into a fresh catalogue: empty tables, no scan folder.
        TestDb::reset();
        QDir(folder->scanDir()).removeRecursively();
        QVERIFY(Backup::currentState(Database::main(), folder->path()).empty());
        Backup::restore(Database::main(), folder->path(), archivePath());
        QCOMPARE(TestDb::tableSnapshot(), tables);
        QCOMPARE(folderSnapshot(folder->scanDir()), files);
        // Nothing of the staging is left behind; the scan folder's lock file stays.
        QCOMPARE(QDir(folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({QStringLiteral(".zamek-scanu"), QStringLiteral("scan"), QStringLiteral("zaloha.tar")}));

        // Over a changed catalogue, the archive's state comes back whole.
        TestDb::direct().exec(QStringLiteral("DELETE FROM zaznamy WHERE osobniID='x02'"));
        TestDb::addLookup(QStringLiteral("jazyky"), 9, QStringLiteral("PL"));
        QFile::remove(folder->scanDir() + QStringLiteral("/Žlutý Kůň_500_ořech.jpg"));
        writeTestJpeg(folder->scanDir() + QStringLiteral("/navic.jpg"));
        Backup::restore(Database::main(), folder->path(), archivePath());
        QCOMPARE(TestDb::tableSnapshot(), tables);
        QCOMPARE(folderSnapshot(folder->scanDir()), files);
    }

    // An archive written by an earlier version (the whole manifest one
    // indented JSON document) restores the same; so does a restore whose
    // connection has no client library of its own, the driver binding
    // every value.
    void otherWaysRestoreTheSame_data()
    {
        QTest::addColumn<bool>("earlierManifest");
        QTest::addColumn<bool>("clientLibrary");
        QTest::newRow("an earlier version's archive") << true << true;
        QTest::newRow("values bound by the driver") << false << false;
    }
    void otherWaysRestoreTheSame()
    {
        QFETCH(bool, earlierManifest);
        QFETCH(bool, clientLibrary);
        arrangeCatalogue();
        const QStringList tables = TestDb::tableSnapshot();
        const QMap<QString, QByteArray> files = folderSnapshot(folder->scanDir());
        Backup::write(Database::main(), folder->path(), archivePath());
        QString archive = archivePath();
        if (earlierManifest) {
            QList<QPair<QString, QByteArray>> entries = readTar(archivePath());
            QCOMPARE(entries.last().first, QStringLiteral("manifest.json"));
            const QJsonDocument manifest = QJsonDocument::fromJson(entries.last().second);
            QVERIFY(manifest.isObject());
            QCOMPARE(manifest.object().value(QStringLiteral("files")).toArray().size(), 13);
            entries.last().second = manifest.toJson(QJsonDocument::Indented);
            archive = archivePath(QStringLiteral("starsi.tar"));
            writeTar(archive, entries);
        }

        TestDb::reset();
        QDir(folder->scanDir()).removeRecursively();
        Database::main().setClientLibraryRows(clientLibrary);
        const auto clientLibraryBack = qScopeGuard([] { Database::main().setClientLibraryRows(true); });
        const Backup::Summary restored = Backup::restore(Database::main(), folder->path(), archive);
        QCOMPARE(restored.files, 5);
        QCOMPARE(TestDb::tableSnapshot(), tables);
        QCOMPARE(folderSnapshot(folder->scanDir()), files);
    }

    // Every name the scan folder may hold comes back byte for byte: bytes
    // that are not UTF-8 beside the characters the manifest escapes, control
    // characters, spaces, long names and paths, names that look like
    // options or like a way up.
    void hostileNamesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("not UTF-8 with a quote") << QByteArray("Pils\xe8ner \"ležák\".jpg");
        QTest::newRow("not UTF-8 with a backslash") << QByteArray("AC\\DC \xff\xfe.jpg");
        QTest::newRow("not UTF-8 with both, in a folder not UTF-8") << QByteArray("star\xe9/\"\\\x80\".jpg");
        QTest::newRow("an escape's look-alike") << QByteArray("\\u0041\\n\\\".jpg");
        QTest::newRow("control characters") << QByteArray("a\tb\nc\rd\x01\x1f\x7f.jpg");
        QTest::newRow("spaces") << QByteArray("  dvě  mezery .jpg ");
        QTest::newRow("a long name") << QByteArray(240, 'x') + QByteArray("\xff\".jpg");
        QTest::newRow("a long path") << QByteArray(200, 'd') + '/' + QByteArray(200, 'e') + '/' + QByteArray(240, '\\');
        QTest::newRow("dots") << QByteArray("..a/a../...");
        QTest::newRow("leading dashes") << QByteArray("-rf/--help.jpg");
    }
    void hostileNamesRoundTrip()
    {
        QFETCH(QByteArray, name);
        const QByteArray scan = QFile::encodeName(folder->scanDir());
        const QByteArray path = scan + '/' + name;
        // Removed by their bytes as well: QTemporaryDir cannot.
        const auto removeRaw = qScopeGuard([&] {
            ::nftw(
                scan.constData(), [](const char *p, const struct stat *, int, FTW *) { return ::remove(p); }, 16,
                FTW_DEPTH | FTW_PHYS);
        });
        // Folders by their bytes: a name that is not UTF-8 cannot go through QDir.
        for (qsizetype slash = name.indexOf('/'); slash >= 0; slash = name.indexOf('/', slash + 1))
            QVERIFY(::mkdir((scan + '/' + name.left(slash)).constData(), 0755) == 0);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY2(fd >= 0, strerror(errno));
        const QByteArray bytes = "picture of " + name;
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
        writeTestJpeg(folder->scanDir() + QStringLiteral("/obyčejný.jpg"));
        const QMap<QByteArray, QByteArray> files = rawFolderSnapshot(scan);
        QCOMPARE(files.size(), 2);

        try {
            Backup::write(Database::main(), folder->path(), archivePath());
            QCOMPARE(Backup::verify(archivePath()).files, 2);
            // Restored over a changed scan folder, whose old files (with the
            // same names) go with the restore's staging.
            const int changed = ::open(path.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            QVERIFY(changed >= 0 && ::write(changed, "x", 1) == 1);
            ::close(changed);
            writeTestJpeg(folder->scanDir() + QStringLiteral("/navic.jpg"));
            Backup::restore(Database::main(), folder->path(), archivePath());
        } catch (const AppError &e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(rawFolderSnapshot(scan), files);
        QCOMPARE(QDir(folder->path()).entryList({QStringLiteral(".obnova-*")}, QDir::AllEntries | QDir::Hidden), QStringList());
    }

    // A backup taken while collectors edit: an edit that renames pictures,
    // a delete and a renamed lookup value, each done after the backup's
    // snapshot of the tables and before its walk of the scan folder, leave
    // the old pictures where they are, so the archive restores every record
    // with both its pictures. Once the backup is done, pictures go again.
    void backupDuringEditsKeepsThePicturesItsTablesName()
    {
        TestDb::Lookups l;
        l.znacky = {{1, QStringLiteral("Monster")}, {2, QStringLiteral("Zenit")}};
        l.velikosti = {{1, QStringLiteral("500")}, {2, QStringLiteral("250")}};
        l.varianty = {{1, QStringLiteral("Ultra")}, {2, QStringLiteral("Mango")}};
        l.jazyky = {{1, QStringLiteral("CZ")}, {2, QStringLiteral("PL")}};
        l.potisky = {{1, QStringLiteral("digital")}, {2, QStringLiteral("folie")}};
        l.vyroba = {{1, QStringLiteral("Ball")}, {2, QStringLiteral("P1")}};
        TestDb::storeLookups(l);
        TZaznam edited = TestDb::sampleRecord(1, QStringLiteral("a01"));
        TZaznam deleted = TestDb::sampleRecord(1, QStringLiteral("b02"));
        TZaznam renamed = TestDb::sampleRecord(2, QStringLiteral("c03"));
        QStringList names;
        for (TZaznam *z : {&edited, &deleted, &renamed}) {
            z->id = int32_t(TestDb::addRecord(*z));
            names << scanNameOf(*z, l.textsOf(*z));
            writeTestJpeg(folder->scanDir() + QLatin1Char('/') + names.last() + QStringLiteral(".jpg"), 40, 30, Qt::blue);
            writeTestJpeg(folder->scanDir() + QStringLiteral("/mini_") + names.last() + QStringLiteral(".jpg"), 40, 30, Qt::blue,
                          1);
        }
        writeTestJpeg(folder->scanDir() + QStringLiteral("/sirotek.jpg"));
        CatalogueCheck::Finding orphan;
        orphan.kind = CatalogueCheck::Kind::OrphanFile;
        orphan.file = QStringLiteral("sirotek.jpg");
        auto hasPictures = [&](const QString &name) {
            return QFileInfo::exists(folder->scanDir() + QLatin1Char('/') + name + QStringLiteral(".jpg"))
                   && QFileInfo::exists(folder->scanDir() + QStringLiteral("/mini_") + name + QStringLiteral(".jpg"));
        };

        QStringList kept;
        bool edits = false;
        Backup::write(Database::main(), folder->path(), archivePath(), [&](qint64, qint64, const QString &item) {
            if (item != QLatin1String("zaznamy") || edits)
                return true;
            edits = true;
            // The editor's update: the new files, the row, the old files.
            TZaznam changed = edited;
            changed.osobniID = QStringLiteral("a11");
            const QString newName = scanNameOf(changed, l.textsOf(changed));
            ScanStore::SavePlan plan = ScanStore::prepareUpdate(names[0], newName, false);
            TestDb::direct().exec(QStringLiteral("UPDATE zaznamy SET osobniID='a11' WHERE id=?"), {edited.id});
            kept << plan.commit().passedOver;
            // The main window's delete: the row, then the files.
            TestDb::direct().exec(QStringLiteral("DELETE FROM zaznamy WHERE id=?"), {deleted.id});
            kept << ScanStore::removeFiles(names[1], false).passedOver;
            // The editor's rename of a brand: new names, the row, the old names.
            renameLookupValueWithPictures(TestDb::direct(), RowZnacky, 2, QStringLiteral("Zenith"));
            // The repair's move of a file no record names.
            kept << CatalogueCheck::moveUnusedFiles(TestDb::direct(), {orphan}).failed;
            return true;
        });
        QVERIFY(edits);
        QCOMPARE(kept.size(), 5);
        QVERIFY(QFileInfo::exists(folder->scanDir() + QStringLiteral("/sirotek.jpg")));
        for (const QString &name : names)
            QVERIFY2(hasPictures(name), qPrintable(name));

        // The archive holds the state of its snapshot, each record with its pictures.
        TestDb::reset();
        QVERIFY(QDir(folder->scanDir()).removeRecursively());
        Backup::restore(Database::main(), folder->path(), archivePath());
        QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy")).toInt(), 3);
        QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT znacka FROM znacky WHERE ID=2")).toString(),
                 QStringLiteral("Zenit"));
        for (const QString &name : names)
            QVERIFY2(hasPictures(name), qPrintable(name));

        // No backup running: a delete removes its pictures, the repair moves.
        TestDb::direct().exec(QStringLiteral("DELETE FROM zaznamy WHERE id=?"), {deleted.id});
        QCOMPARE(ScanStore::removeFiles(names[1], false).removed.size(), 2);
        QVERIFY(!QFileInfo::exists(folder->scanDir() + QLatin1Char('/') + names[1] + QStringLiteral(".jpg")));
        QCOMPARE(CatalogueCheck::moveUnusedFiles(TestDb::direct(), {orphan}).done.size(), 1);
    }

    // While a backup is being written, nothing of it has a name in the
    // archive's folder: a killed backup leaves nothing behind there.
    void backupInProgressHasNoNamedFiles()
    {
        arrangeCatalogue();
        const QString target = folder->path() + QStringLiteral("/zalohy");
        QVERIFY(QDir().mkpath(target));
        QStringList named;
        int calls = 0;
        Backup::write(Database::main(), folder->path(), target + QStringLiteral("/zaloha.tar"),
                      [&](qint64 done, qint64 total, const QString &) {
                          ++calls;
                          if (done < total)   // the last report comes with the archive complete
                              named << QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
                          return true;
                      });
        QVERIFY(calls >= 12);
        QCOMPARE(named, QStringList());
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({QStringLiteral("zaloha.tar")}));
    }

    // The backup written before a restore never replaces a file: two in the
    // same second, or a name another program took, give the next free name,
    // and what was there stays byte for byte.
    void safetyBackupNeverReplaces()
    {
        arrangeCatalogue();
        const QDateTime now(QDate(2024, 6, 15), QTime(10, 30, 5));
        const QString first = Backup::safetyBackupPath(folder->path(), now);
        QCOMPARE(first, folder->path() + QStringLiteral("/zalohy/pred-obnovou-2024-06-15-103005.tar"));

        QCOMPARE(Backup::writeSafetyBackup(Database::main(), folder->path(), now), first);
        QCOMPARE(Backup::verify(first).rows.value(QStringLiteral("zaznamy")), 2);
        QFile f(first);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray firstBytes = f.readAll();
        f.close();

        // The catalogue changes; a second restore in the same second.
        TestDb::direct().exec(QStringLiteral("DELETE FROM zaznamy WHERE osobniID='x02'"));
        const QString second = Backup::writeSafetyBackup(Database::main(), folder->path(), now);
        QCOMPARE(second, folder->path() + QStringLiteral("/zalohy/pred-obnovou-2024-06-15-103005-2.tar"));
        QCOMPARE(Backup::verify(second).rows.value(QStringLiteral("zaznamy")), 1);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), firstBytes);
        f.close();

        // A name taken by something else is passed over too.
        QFile foreign(folder->path() + QStringLiteral("/zalohy/pred-obnovou-2024-06-15-103005-3.tar"));
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.write("cizí soubor");
        foreign.close();
        QCOMPARE(Backup::writeSafetyBackup(Database::main(), folder->path(), now),
                 folder->path() + QStringLiteral("/zalohy/pred-obnovou-2024-06-15-103005-4.tar"));
        QVERIFY(foreign.open(QIODevice::ReadOnly));
        QCOMPARE(foreign.readAll(), QByteArray("cizí soubor"));
        // Nothing else is left in the folder.
        QCOMPARE(QDir(folder->path() + QStringLiteral("/zalohy"))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                     .size(),
                 4);
    }

    // Damaged and foreign archives are refused with a message naming the
    // fault, and the catalogue stays exactly as it was.
    void damagedArchivesChangeNothing_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        QTest::newRow("truncated") << "truncated"
                                   << "neúplná";
        QTest::newRow("a changed picture") << "changed picture"
                                           << "kontrolní součet";
        QTest::newRow("a missing table") << "missing table"
                                         << "chybí v ní tabulka kody";
        QTest::newRow("another program's archive") << "foreign"
                                                   << "není záloha tohoto katalogu";
        QTest::newRow("a path out of the catalogue") << "dotdot"
                                                     << "není záloha tohoto katalogu";
        QTest::newRow("a symbolic link") << "symlink"
                                         << "není obyčejný soubor";
        QTest::newRow("an extra picture not in the manifest") << "extra"
                                                              << "není v seznamu obsahu";
        QTest::newRow("row count differs from the manifest") << "rows"
                                                             << "tabulka zaznamy má";
        QTest::newRow("entries in another order than the manifest's") << "reordered"
                                                                      << "na svém místě";
        QTest::newRow("not an archive at all") << "garbage"
                                               << "nelze otevřít";
        // Archives whose manifest agrees with them, which nonetheless could
        // not be unpacked: refused before anything is written.
        QTest::newRow("a picture twice") << "twice"
                                         << "je v ní dvakrát";
        QTest::newRow("a picture and a folder of one name") << "file and folder"
                                                            << "je v ní jako soubor i jako složka";
        QTest::newRow("a folder and a picture of one name") << "folder and file"
                                                            << "je v ní jako soubor i jako složka";
    }
    void damagedArchivesChangeNothing()
    {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        arrangeCatalogue();
        Backup::write(Database::main(), folder->path(), archivePath());
        QList<QPair<QString, QByteArray>> entries = readTar(archivePath());
        const QString bad = archivePath(QStringLiteral("poskozena.tar"));
        auto without = [&](const QString &name) {
            entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const auto &e) { return e.first == name; }),
                          entries.end());
        };
        auto beforeManifest = [&](const QPair<QString, QByteArray> &e) { entries.insert(entries.size() - 1, e); };
        if (damage == QLatin1String("truncated")) {
            QFile in(archivePath());
            in.open(QIODevice::ReadOnly);
            QFile out(bad);
            out.open(QIODevice::WriteOnly);
            out.write(in.read(in.size() / 2));
        } else {
            if (damage == QLatin1String("changed picture")) {
                for (auto &e : entries)
                    if (e.first.startsWith(QLatin1String("scan/mini_")))
                        e.second[e.second.size() / 2] = char(e.second[e.second.size() / 2] ^ 0x55);
            } else if (damage == QLatin1String("missing table")) {
                without(QStringLiteral("tables/kody.tsv"));
            } else if (damage == QLatin1String("foreign")) {
                entries = {{QStringLiteral("README.txt"), QByteArray("jiný program")}};
            } else if (damage == QLatin1String("dotdot")) {
                beforeManifest({QStringLiteral("scan/../../venku.jpg"), QByteArray("x")});
            } else if (damage == QLatin1String("symlink")) {
                beforeManifest({QStringLiteral("@scan/odkaz.jpg"), QByteArray("/etc/passwd")});
            } else if (damage == QLatin1String("extra")) {
                beforeManifest({QStringLiteral("scan/navic.jpg"), QByteArray("x")});
            } else if (damage == QLatin1String("reordered")) {
                const auto first = std::find_if(entries.begin(), entries.end(),
                                                [](const auto &e) { return e.first.startsWith(QLatin1String("scan/")); });
                QVERIFY(first != entries.end() && (first + 1)->first.startsWith(QLatin1String("scan/")));
                std::iter_swap(first, first + 1);
            } else if (damage == QLatin1String("twice") || damage == QLatin1String("file and folder")
                       || damage == QLatin1String("folder and file")) {
                // Listed in the manifest too, in the archive's order.
                QList<QPair<QString, QByteArray>> added;
                if (damage == QLatin1String("twice"))
                    added = {*std::find_if(entries.begin(), entries.end(),
                                           [](const auto &e) { return e.first.startsWith(QLatin1String("scan/")); })};
                else if (damage == QLatin1String("file and folder"))
                    added = {{QStringLiteral("scan/x.jpg"), "a"}, {QStringLiteral("scan/x.jpg/y.jpg"), "b"}};
                else
                    added = {{QStringLiteral("scan/x/y/z.jpg"), "a"}, {QStringLiteral("scan/x/y"), "b"}};
                QJsonObject m = QJsonDocument::fromJson(entries.last().second).object();
                QJsonArray files = m.value(QStringLiteral("files")).toArray();
                for (const auto &e : added) {
                    beforeManifest(e);
                    files.append(QJsonObject{
                        {QStringLiteral("path"), e.first},
                        {QStringLiteral("size"), e.second.size()},
                        {QStringLiteral("sha256"),
                         QString::fromLatin1(QCryptographicHash::hash(e.second, QCryptographicHash::Sha256).toHex())}});
                }
                m.insert(QStringLiteral("files"), files);
                entries.last().second = QJsonDocument(m).toJson();
            } else if (damage == QLatin1String("rows")) {
                for (auto &e : entries)
                    if (e.first == QLatin1String("tables/zaznamy.tsv"))
                        e.second.truncate(e.second.lastIndexOf('\n', e.second.size() - 2) + 1);
                // the manifest's checksum would catch it first: give the
                // table its new checksum, keep the row count
                for (auto &e : entries) {
                    if (e.first != QLatin1String("manifest.json"))
                        continue;
                    QJsonObject m = QJsonDocument::fromJson(e.second).object();
                    QJsonArray files = m.value(QStringLiteral("files")).toArray();
                    for (qsizetype i = 0; i < files.size(); ++i) {
                        QJsonObject f = files[i].toObject();
                        if (f.value(QStringLiteral("path")).toString() != QLatin1String("tables/zaznamy.tsv"))
                            continue;
                        const QByteArray table = std::find_if(entries.begin(), entries.end(), [](const auto &x) {
                                                     return x.first == QLatin1String("tables/zaznamy.tsv");
                                                 })->second;
                        f.insert(QStringLiteral("size"), table.size());
                        f.insert(QStringLiteral("sha256"),
                                 QString::fromLatin1(QCryptographicHash::hash(table, QCryptographicHash::Sha256).toHex()));
                        files[i] = f;
                    }
                    m.insert(QStringLiteral("files"), files);
                    e.second = QJsonDocument(m).toJson();
                }
            }
            if (damage == QLatin1String("garbage")) {
                QFile out(bad);
                out.open(QIODevice::WriteOnly);
                out.write(QByteArray(5000, 'x'));
            } else {
                writeTar(bad, entries);
            }
        }

        // A different state than the archive's, to see that nothing changes.
        TestDb::direct().exec(QStringLiteral("DELETE FROM zaznamy WHERE osobniID='x02'"));
        writeTestJpeg(folder->scanDir() + QStringLiteral("/navic.jpg"));
        const QStringList tables = TestDb::tableSnapshot();
        const QMap<QString, QByteArray> files = folderSnapshot(folder->scanDir());
        const QStringList entriesBefore = QDir(folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        try {
            Backup::restore(Database::main(), folder->path(), bad);
            QFAIL("the damaged archive was restored");
        } catch (const AppError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        QVERIFY_THROWS_EXCEPTION(AppError, Backup::verify(bad));
        QCOMPARE(TestDb::tableSnapshot(), tables);
        QCOMPARE(folderSnapshot(folder->scanDir()), files);
        QCOMPARE(QDir(folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entriesBefore);
        QVERIFY(!QFileInfo::exists(folder->path() + QStringLiteral("/../venku.jpg")));
    }

    // A scan folder that cannot be moved (a disk or a network folder of its
    // own, mounted there): the restore finds out before it commits and
    // changes nothing, saying why.
    void restoreOverAScanFolderThatCannotMove()
    {
        if (!g_canMount)
            QSKIP("no mount namespace of our own here (unshare/mount refused)");
        arrangeCatalogue();
        Backup::write(Database::main(), folder->path(), archivePath());
        TestDb::direct().exec(QStringLiteral("DELETE FROM zaznamy WHERE osobniID='x02'"));
        writeTestJpeg(folder->scanDir() + QStringLiteral("/navic.jpg"));
        const QString disk = folder->path() + QStringLiteral("/druhy-disk");
        QVERIFY(QDir().rename(folder->scanDir(), disk));
        QVERIFY(QDir().mkdir(folder->scanDir()));
        const QByteArray scan = QFile::encodeName(folder->scanDir());
        QCOMPARE(::mount(QFile::encodeName(disk).constData(), scan.constData(), nullptr, MS_BIND, nullptr), 0);
        const auto unmount = qScopeGuard([&] { ::umount2(scan.constData(), MNT_DETACH); });
        const QStringList tables = TestDb::tableSnapshot();
        const QMap<QString, QByteArray> files = folderSnapshot(folder->scanDir());
        const QStringList entries = QDir(folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        try {
            Backup::restore(Database::main(), folder->path(), archivePath());
            QFAIL("the restore went through");
        } catch (const AppError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("nelze nahradit")) && e.message().contains(QStringLiteral("beze změny")),
                     qPrintable(e.message()));
        }
        QCOMPARE(TestDb::tableSnapshot(), tables);
        QCOMPARE(folderSnapshot(folder->scanDir()), files);
        QCOMPARE(QDir(folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
    }

    // A restore killed at each step from its staging to its end is settled
    // afterwards: finished where its tables had been committed, undone
    // where not; either way the tables and the pictures are one state (the
    // archive's or the one before), no staging folder and no token stay,
    // and the collector is told which. Killed between the two renames, it
    // leaves no scan folder at all; a start of the program may have made
    // an empty one meanwhile.
    void killedRestoreIsSettled_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("scanMadeAgain");
        QTest::addColumn<bool>("finished");
        QTest::newRow("archive staged") << "restore staged" << false << false;
        QTest::newRow("tables loaded, not committed") << "restore tables loaded" << false << false;
        QTest::newRow("between the renames") << "restore old scan moved aside" << false << false;
        QTest::newRow("between the renames, an empty scan made again") << "restore old scan moved aside" << true << false;
        QTest::newRow("pictures in place, not committed") << "restore scan placed" << false << false;
        QTest::newRow("committed") << "restore committed" << false << true;
    }
    void killedRestoreIsSettled()
    {
        QFETCH(QString, step);
        QFETCH(bool, scanMadeAgain);
        QFETCH(bool, finished);
        const TwoStates states = archiveAndChange();

        QVERIFY(killRestoreAt(folder->path(), archivePath(), step));
        QCOMPARE(stagingFolders().size(), 1);
        if (step == QLatin1String("restore old scan moved aside")) {
            QVERIFY(!QFileInfo::exists(folder->scanDir()));
            if (scanMadeAgain)
                QVERIFY(QDir().mkdir(folder->scanDir()));
        }

        const QList<Backup::SettledRestore> settled = Backup::settleInterruptedRestores(Database::main(), folder->path());
        QCOMPARE(settled.size(), 1);
        QCOMPARE(settled[0].outcome,
                 finished ? Backup::SettledRestore::Outcome::Finished : Backup::SettledRestore::Outcome::Undone);
        QVERIFY2(settled[0].message.contains(archivePath())
                     && settled[0].message.contains(finished ? QStringLiteral("program ji dokončil")
                                                             : QStringLiteral("katalog zůstal ve stavu před obnovou")),
                 qPrintable(settled[0].message));
        QCOMPARE(TestDb::tableSnapshot(), finished ? states.archiveTables : states.tablesBefore);
        QCOMPARE(folderSnapshot(folder->scanDir()), finished ? states.archiveFiles : states.filesBefore);
        QCOMPARE(stagingFolders(), QStringList());
        QCOMPARE(storedTokens(), 0);
        QCOMPARE(Backup::settleInterruptedRestores(Database::main(), folder->path()).size(), 0);

        // The catalogue works on: the next restore goes through.
        Backup::restore(Database::main(), folder->path(), archivePath());
        QCOMPARE(TestDb::tableSnapshot(), states.archiveTables);
        QCOMPARE(folderSnapshot(folder->scanDir()), states.archiveFiles);
    }

    // The commit's answer lost (the connection broke as the server
    // committed): the restore asks for its token and, finding it, keeps the
    // restored pictures under the restored tables instead of putting the
    // old ones back.
    void restoreWhoseCommitAnswerIsLost()
    {
        const TwoStates states = archiveAndChange();
        ScanStore::saveStepHookForTests = [](const char *step) {
            if (std::strcmp(step, "restore committed") == 0)
                throw DatabaseError(QStringLiteral("Lost connection to server during query"), DatabaseError::Kind::ConnectionLost,
                                    2013);
        };
        const auto hookBack = qScopeGuard([] { ScanStore::saveStepHookForTests = nullptr; });
        try {
            Backup::restore(Database::main(), folder->path(), archivePath());
        } catch (const DatabaseError &e) {
            QFAIL(qPrintable(e.serverMessage()));
        } catch (const AppError &e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(TestDb::tableSnapshot(), states.archiveTables);
        QCOMPARE(folderSnapshot(folder->scanDir()), states.archiveFiles);
        QCOMPARE(stagingFolders(), QStringList());
        QCOMPARE(storedTokens(), 0);
    }

    // A restore that is running is left alone, by a settle in the same
    // program and by the check of another: its folder stays, it finishes.
    void runningRestoreIsLeftAlone()
    {
        const QString program = qEnvironmentVariable("VZ_PROGRAM");
        if (program.isEmpty())
            QSKIP("VZ_PROGRAM is not set: run the tests through scripts/test");
        const TwoStates states = archiveAndChange();
        QList<Backup::SettledRestore> settled;
        QStringList during;
        QString checkOutput;
        Backup::restore(Database::main(), folder->path(), archivePath(), [&](qint64, qint64, const QString &) {
            if (!during.isEmpty())
                return true;
            during = stagingFolders();
            settled = Backup::settleInterruptedRestores(TestDb::direct(), folder->path());
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(program, connectionArgs() << QStringLiteral("--check"));
            p.waitForFinished(120000);
            checkOutput = QString::fromUtf8(p.readAll());
            during << stagingFolders();
            return true;
        });
        QCOMPARE(during.size(), 2);
        QCOMPARE(during[0], during[1]);
        QCOMPARE(settled.size(), 1);
        QCOMPARE(settled[0].outcome, Backup::SettledRestore::Outcome::InUse);
        QVERIFY2(checkOutput.contains(QStringLiteral("právě probíhá obnova")), qPrintable(checkOutput));
        QCOMPARE(TestDb::tableSnapshot(), states.archiveTables);
        QCOMPARE(folderSnapshot(folder->scanDir()), states.archiveFiles);
        QCOMPARE(stagingFolders(), QStringList());
    }

    // Folders without the note of this version: one a restore left as it
    // began is removed without a word; an earlier version's is kept and
    // reported, nothing of it deleted, and where the catalogue lost its
    // scan folder, the one that belongs there comes back (the previous
    // pictures where that version renamed before its commit, the restored
    // ones where it committed first).
    void foldersWithoutANote_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("restoredScan");   // the catalogue's scan holds the staged pictures afterwards
        QTest::newRow("empty: killed as it began") << "empty" << false << false;
        QTest::newRow("its lock and half a note") << "skeleton" << false << false;
        QTest::newRow("an earlier version's, staged") << "staged" << true << false;
        QTest::newRow("an earlier version's, between its renames") << "predchozi" << true << false;
        QTest::newRow("an older version's, committed, between its renames") << "scan-predchozi" << true << true;
    }
    void foldersWithoutANote()
    {
        QFETCH(QString, layout);
        QFETCH(bool, kept);
        QFETCH(bool, restoredScan);
        arrangeCatalogue();
        const QMap<QString, QByteArray> catalogueFiles = folderSnapshot(folder->scanDir());
        const QString staging = folder->path() + QStringLiteral("/.obnova-Ab12Cd");
        QVERIFY(QDir().mkpath(staging));
        auto put = [](const QString &path, const QByteArray &bytes) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        if (layout == QLatin1String("skeleton")) {
            put(staging + QStringLiteral("/.zamek"), QByteArray());
            put(staging + QStringLiteral("/obnova.novy"), QByteArray("1234"));
        } else if (layout != QLatin1String("empty")) {
            put(staging + QStringLiteral("/scan/obnoveny.jpg"), QByteArray("restored picture"));
            put(staging + QStringLiteral("/tables/zaznamy.tsv"), QByteArray("id\n1\n"));
        }
        if (layout == QLatin1String("predchozi") || layout == QLatin1String("scan-predchozi"))
            QVERIFY(QDir().rename(folder->scanDir(), staging + QLatin1Char('/') + layout));
        // Every file of the catalogue folder, by its bytes: none may go.
        auto allContents = [&] {
            QList<QByteArray> hashes = folderSnapshot(folder->path()).values();
            std::sort(hashes.begin(), hashes.end());
            return hashes;
        };
        QList<QByteArray> before = allContents();

        const QList<Backup::SettledRestore> settled = Backup::settleInterruptedRestores(Database::main(), folder->path());
        if (!kept) {
            QCOMPARE(settled.size(), 0);
            QCOMPARE(stagingFolders(), QStringList());
            QCOMPARE(folderSnapshot(folder->scanDir()), catalogueFiles);
            return;
        }
        QCOMPARE(settled.size(), 1);
        QCOMPARE(settled[0].outcome, Backup::SettledRestore::Outcome::Kept);
        QVERIFY2(settled[0].message.contains(QStringLiteral("starší verzi programu")) && settled[0].message.contains(staging),
                 qPrintable(settled[0].message));
        QCOMPARE(stagingFolders(), QStringList{QStringLiteral(".obnova-Ab12Cd")});
        QList<QByteArray> after = allContents();
        after.removeOne(QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha256));   // the scan folder's lock file
        QCOMPARE(after, before);
        if (restoredScan)
            QCOMPARE(folderSnapshot(folder->scanDir()).keys(), QStringList{QStringLiteral("obnoveny.jpg")});
        else
            QCOMPARE(folderSnapshot(folder->scanDir()), catalogueFiles);
        // Reported again, never settled blindly.
        QCOMPARE(Backup::settleInterruptedRestores(Database::main(), folder->path()).size(), 1);
        QVERIFY(QDir(staging).removeRecursively());
    }

    // The check from the command line settles a killed restore first, says
    // so and counts it as something found (the next check finds nothing of
    // it); a job of the command line settles it before its work, so that a
    // backup holds the catalogue's pictures, not an empty scan folder.
    void commandLineSettlesAKilledRestore_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<int>("status");
        QTest::newRow("check") << "--check" << 1;
        QTest::newRow("backup") << "--backup" << 0;
    }
    void commandLineSettlesAKilledRestore()
    {
        QFETCH(QString, job);
        QFETCH(int, status);
        const QString program = qEnvironmentVariable("VZ_PROGRAM");
        if (program.isEmpty())
            QSKIP("VZ_PROGRAM is not set: run the tests through scripts/test");
        const TwoStates states = archiveAndChange();
        QVERIFY(killRestoreAt(folder->path(), archivePath(), QStringLiteral("restore old scan moved aside")));
        QVERIFY(!QFileInfo::exists(folder->scanDir()));
        const QString newArchive = archivePath(QStringLiteral("nova.tar"));
        auto run = [&] {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(program, connectionArgs()
                                 << job << (job == QLatin1String("--backup") ? QStringList{newArchive} : QStringList()));
            p.waitForFinished(120000);
            return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAll()));
        };
        const auto [code, out] = run();
        QVERIFY2(code == status, qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("přerušena dřív, než se uložily tabulky; katalog zůstal ve stavu před obnovou")),
                 qPrintable(out));
        QCOMPARE(TestDb::tableSnapshot(), states.tablesBefore);
        QCOMPARE(folderSnapshot(folder->scanDir()), states.filesBefore);
        QCOMPARE(stagingFolders(), QStringList());
        if (job == QLatin1String("--backup")) {
            QCOMPARE(Backup::verify(newArchive).files, states.filesBefore.size());
        } else {
            const auto [again, outAgain] = run();
            QVERIFY2(!outAgain.contains(QStringLiteral("Přerušená obnova")), qPrintable(outAgain));
        }
    }

    // A restore over a catalogue waits for a save under way in another
    // program (its lock of saving) before it writes the safety backup, so
    // the can being saved ends up in the safety backup or in nothing the
    // restore replaces; then it goes through.
    void restoreWaitsForASaveUnderWay()
    {
        const QString program = qEnvironmentVariable("VZ_PROGRAM");
        if (program.isEmpty())
            QSKIP("VZ_PROGRAM is not set: run the tests through scripts/test");
        arrangeCatalogue();
        Backup::write(Database::main(), folder->path(), archivePath());
        const QStringList archived = TestDb::tableSnapshot();
        TestDb::direct().exec(QStringLiteral("DELETE FROM zaznamy WHERE osobniID='x02'"));

        FileLock saving = FileLock::wait(SaveLock::filePath(folder->path()), FileLock::Kind::Shared);
        QVERIFY(saving.held());
        QProcess p;
        p.start(program, TestDb::programArgs(folder->path())
                             + QStringList{QStringLiteral("--restore"), archivePath(), QStringLiteral("--replace")});
        QVERIFY(p.waitForStarted());
        QVERIFY(!p.waitForFinished(1500));
        QVERIFY(QDir(folder->path() + QStringLiteral("/zalohy")).entryList({QStringLiteral("*.tar")}, QDir::Files).isEmpty());
        saving.release();
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(TestDb::tableSnapshot(), archived);
    }

    // The program's --backup and --restore, run as a collector runs them:
    // 0 when done, 1 when the job failed (nothing changed), 2 when a restore
    // would replace data without --replace (nothing changed), 3 when the
    // server cannot be reached. A restore over data first saves the state
    // it replaces into zalohy/, and that archive holds exactly that state.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("job");   // "@archive" stands for the archive's path
        QTest::addColumn<QString>("before");    // "changed": the catalogue differs from the archive; "empty"
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("after");   // "archive", "unchanged"
        QTest::addColumn<bool>("safetyBackup");
        QTest::addColumn<QString>("says");
        QTest::newRow("backup") << QStringList{"--backup", "@new"} << "changed" << 0 << "unchanged" << false << "Záloha uložena";
        QTest::newRow("backup into a folder that is not there")
            << QStringList{"--backup", "@missing/zaloha.tar"} << "changed" << 1 << "unchanged" << false << "";
        QTest::newRow("restore over data, refused without --replace")
            << QStringList{"--restore", "@archive"} << "changed" << 2 << "unchanged" << false << "--replace";
        QTest::newRow("restore over data with --replace")
            << QStringList{"--restore", "@archive", "--replace"} << "changed" << 0 << "archive" << true << "Katalog obnoven";
        QTest::newRow("restore into an empty catalogue")
            << QStringList{"--restore", "@archive"} << "empty" << 0 << "archive" << false << "Katalog obnoven";
        QTest::newRow("restore of a damaged archive")
            << QStringList{"--restore", "@damaged", "--replace"} << "changed" << 1 << "unchanged" << false << "neúplná";
        QTest::newRow("server unreachable") << QStringList{"--backup", "@new", "--socket", "/nonexistent/mysqld.sock"}
                                            << "changed" << 3 << "unchanged" << false << "Nepodařilo se spojit s databází";
        QTest::newRow("backup and restore at once")
            << QStringList{"--backup", "@new", "--restore", "@archive"} << "changed" << 2 << "unchanged" << false << "najednou";
    }
    void commandLine()
    {
        QFETCH(QStringList, job);
        QFETCH(QString, before);
        QFETCH(int, status);
        QFETCH(QString, after);
        QFETCH(bool, safetyBackup);
        QFETCH(QString, says);
        const QString program = qEnvironmentVariable("VZ_PROGRAM");
        if (program.isEmpty())
            QSKIP("VZ_PROGRAM is not set: run the tests through scripts/test");

        arrangeCatalogue();
        const QStringList archiveTables = TestDb::tableSnapshot();
        const QMap<QString, QByteArray> archiveFiles = folderSnapshot(folder->scanDir());
        Backup::write(Database::main(), folder->path(), archivePath());
        {
            QFile in(archivePath());
            QFile out(archivePath(QStringLiteral("poskozena.tar")));
            QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
            out.write(in.read(in.size() / 2));
        }
        if (before == QLatin1String("empty")) {
            TestDb::reset();
            QDir(folder->scanDir()).removeRecursively();
        } else {
            TestDb::direct().exec(QStringLiteral("DELETE FROM zaznamy WHERE osobniID='x02'"));
            TestDb::addLookup(QStringLiteral("jazyky"), 9, QStringLiteral("PL"));
            writeTestJpeg(folder->scanDir() + QStringLiteral("/navic.jpg"));
        }
        const QStringList tablesBefore = TestDb::tableSnapshot();
        const QMap<QString, QByteArray> filesBefore = folderSnapshot(folder->scanDir());

        QStringList args = TestDb::programArgs(folder->path());
        const QString newArchive = folder->path() + QStringLiteral("/nova.tar");
        for (const QString &a : job) {
            if (a == QLatin1String("@archive"))
                args << archivePath();
            else if (a == QLatin1String("@damaged"))
                args << archivePath(QStringLiteral("poskozena.tar"));
            else if (a == QLatin1String("@new"))
                args << newArchive;
            else if (a.startsWith(QLatin1Char('@')))
                args << folder->path() + QLatin1Char('/') + a.mid(1);
            else
                args << a;
        }
        QProcess p;
        p.start(program, args);
        QVERIFY(p.waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == status, qPrintable(QStringLiteral("status %1: %2").arg(p.exitCode()).arg(out)));
        QVERIFY2(out.contains(says), qPrintable(out));

        if (after == QLatin1String("archive")) {
            QCOMPARE(TestDb::tableSnapshot(), archiveTables);
            QCOMPARE(folderSnapshot(folder->scanDir()), archiveFiles);
        } else {
            QCOMPARE(TestDb::tableSnapshot(), tablesBefore);
            QCOMPARE(folderSnapshot(folder->scanDir()), filesBefore);
        }
        const QStringList safety =
            QDir(folder->path() + QStringLiteral("/zalohy")).entryList({QStringLiteral("*.tar")}, QDir::Files);
        QCOMPARE(safety.size(), safetyBackup ? 1 : 0);
        if (safetyBackup) {
            // The safety backup holds the catalogue as it was before the restore.
            Backup::restore(Database::main(), folder->path(), folder->path() + QStringLiteral("/zalohy/") + safety.first());
            QCOMPARE(TestDb::tableSnapshot(), tablesBefore);
            QCOMPARE(folderSnapshot(folder->scanDir()), filesBefore);
        }
        if (job.contains(QStringLiteral("@new")) && status == 0) {
            // The backup holds the catalogue as it was.
            TestDb::reset();
            QDir(folder->scanDir()).removeRecursively();
            Backup::restore(Database::main(), folder->path(), newArchive);
            QCOMPARE(TestDb::tableSnapshot(), tablesBefore);
            QCOMPARE(folderSnapshot(folder->scanDir()), filesBefore);
        } else {
            QVERIFY(!QFileInfo::exists(newArchive));
        }
    }

    // A backup that fails (full disk, a folder that cannot be written) or is
    // cancelled says so and leaves nothing under the chosen name.
    void failedBackupLeavesNoArchive()
    {
        arrangeCatalogue();
        // a picture that does not compress: random bytes
        QFile big(folder->scanDir() + QStringLiteral("/velky.jpg"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QByteArray noise(200 * 1024, Qt::Uninitialized);
        for (char &c : noise)
            c = char(QRandomGenerator::global()->bounded(256));
        big.write(noise);
        big.close();

        // Cancelled halfway.
        int calls = 0;
        QVERIFY_THROWS_EXCEPTION(Backup::Cancelled, Backup::write(Database::main(), folder->path(), archivePath(),
                                                                  [&](qint64, qint64, const QString &) { return ++calls < 10; }));
        QCOMPARE(QDir(folder->path()).entryList({QStringLiteral("*.tar*")}, QDir::Files | QDir::Hidden), QStringList());

        if (!g_canMount)
            QSKIP("no mount namespace of our own here (unshare/mount refused)");
        const QString target = folder->path() + QStringLiteral("/zalohy");
        QDir().mkpath(target);
        {
            SmallFileSystem fs(target, 48 * 1024);
            QVERIFY(fs.mounted);
            try {
                Backup::write(Database::main(), folder->path(), target + QStringLiteral("/zaloha.tar"));
                QFAIL("the backup fitted on a full disk");
            } catch (const AppError &e) {
                QVERIFY2(e.message().startsWith(QStringLiteral("Zálohu")), qPrintable(e.message()));
            }
            QCOMPARE(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList());
            QVERIFY(fs.makeReadOnly());
            QVERIFY_THROWS_EXCEPTION(AppError,
                                     Backup::write(Database::main(), folder->path(), target + QStringLiteral("/zaloha.tar")));
            QCOMPARE(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
    }
};

int main(int argc, char **argv)
{
    if (isKilledRestoreChild(argc, argv))
        return killedRestoreChild(argc, argv);
    // A mount namespace of this process's own, for the full and read-only
    // file systems that nobody else sees and that vanish with the process.
    g_canMount = ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    QGuiApplication app(argc, argv);
    TestBackup t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_backup.moc"

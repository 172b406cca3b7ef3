// vz_bench_io: times the program's import, backup and restore engines on a
// filled catalogue (the same engines the windows and the command line run).
//
//   vz_bench_io prepare-import CONNECTION --source DIR [--count N]
//       writes N small JPEGs (default 1,000; fewer when the catalogue is smaller) into DIR, each named by the scan
//       name of a stored record with a personal id of its own, so that every
//       file is new to the catalogue and needs no new lookup value
//   vz_bench_io import  CONNECTION --source DIR
//       reads DIR and imports every file (the review's reading, then the
//       import); afterwards removes what it imported, rows and pictures, so
//       that the next round starts from the same catalogue
//   vz_bench_io backup  CONNECTION --archive FILE
//       backs the catalogue up into FILE
//   vz_bench_io restore CONNECTION --archive FILE
//       restores FILE into the catalogue of CONNECTION, which is emptied
//       first (untimed): its tables and its `scan` folder
//
// CONNECTION: --socket PATH --database NAME --catalogue DIR (as for the program).
// Prints "RESULT <operation> program <value>": import, backup and restore in
// ms; backup_memory and restore_memory, the peak resident size in MB.
#include "bench/memorypeak.h"
#include "backup/backup.h"
#include "connection/database.h"
#include "connection/errors.h"
#include "import/scanimport.h"
#include "pictures/scanowners.h"
#include "pictures/scanstore.h"
#include "connection/settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSqlQuery>
#include <cstdio>

namespace {

[[noreturn]] void die(const QString &s)
{
    std::fprintf(stderr, "vz_bench_io: %s\n", s.toUtf8().constData());
    std::exit(1);
}

void result(const char *op, double value)
{
    std::printf("RESULT %s program %.3f\n", op, value);
    std::fflush(stdout);
}

QString option(QStringList &args, const QString &name, const QString &fallback = QString())
{
    const qsizetype i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size()) {
        if (fallback.isNull())
            die(name + QStringLiteral(" is missing"));
        return fallback;
    }
    const QString v = args[i + 1];
    args.remove(i, 2);
    return v;
}

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// A small scan: a can-like picture with a little detail, some 20 kB as JPEG.
QImage smallScan(int n)
{
    QImage img(480, 360, QImage::Format_RGB32);
    img.fill(QColor::fromHsv((n * 37) % 360, 120, 220));
    QPainter p(&img);
    p.setPen(Qt::black);
    for (int i = 0; i < 40; ++i)
        p.drawLine((i * 13 + n) % 480, 0, (i * 29 + 3 * n) % 480, 359);
    p.drawText(QRect(0, 0, 480, 360), Qt::AlignCenter, QStringLiteral("Plechovka %1").arg(n));
    return img;
}

int prepareImport(Database &db, QStringList &args)
{
    const QString source = option(args, QStringLiteral("--source"));
    const int count = option(args, QStringLiteral("--count"), QStringLiteral("1000")).toInt();
    QDir(source).removeRecursively();
    if (!QDir().mkpath(source))
        die(QStringLiteral("cannot make %1").arg(source));
    LookupLists lists;
    for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
        lists.load(row, db);
    // Three records for each file wanted: some stored records make names
    // the import refuses (a brand that needs a code left without one), and
    // those files are left out, so that every round imports every file.
    int n = 0;
    db.forEachRow(QStringLiteral("SELECT ") + recordColumns()
                      + QStringLiteral(" FROM zaznamy ORDER BY id LIMIT %1").arg(3 * count),
                  {}, [&](const QSqlQuery &q) {
                      TZaznam z = recordFromRow(q);
                      z.id = 0;
                      z.osobniID = QStringLiteral("q%1").arg(n, 3, 36, QLatin1Char('0'));   // at most 5 characters
                      const QString name = recordScanName(z, lists);
                      if (!smallScan(n).save(QDir(source).filePath(name + QStringLiteral(".jpg")), "JPEG", 85))
                          die(QStringLiteral("cannot write %1").arg(name));
                      ++n;
                  });
    const ScanImport::Folder folder = ScanImport::scanFolder(db, source);
    n = 0;
    for (const ScanImport::FileEntry &e : folder.files) {
        if (e.state == ScanImport::State::Ready && n < count)
            ++n;
        else
            QFile::remove(e.path);
    }
    if (n == 0)
        die(QStringLiteral("no stored record makes an importable name"));
    std::printf("INFO import files=%d\n", n);
    return 0;
}

int import(Database &db, QStringList &args)
{
    const QString source = option(args, QStringLiteral("--source"));
    const qint64 lastId = db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM zaznamy")).toLongLong();
    QElapsedTimer t;
    t.start();
    const ScanImport::Folder folder = ScanImport::scanFolder(db, source);
    std::printf("INFO import review ms=%.1f\n", msSince(t));
    const ScanImport::Summary s = ScanImport::importFiles(db, folder, {}, ScanImport::Options{});
    const double ms = msSince(t);
    const int imported = s.count(ScanImport::Outcome::Imported);
    // What was imported goes again, rows and pictures.
    db.exec(QStringLiteral("DELETE FROM zaznamy WHERE id > ?"), {lastId});
    for (const ScanImport::FileEntry &e : folder.files) {
        QFile::remove(ScanFiles::fullPath(e.scanName));
        QFile::remove(ScanFiles::thumbPath(e.scanName));
    }
    if (imported != folder.files.size() || folder.files.isEmpty())
        die(QStringLiteral("imported %1 of %2 files: %3").arg(imported).arg(folder.files.size()).arg(s.text(false)));
    result("import", ms);
    return 0;
}

int backup(Database &db, const ConnectionSettings &c, QStringList &args)
{
    const QString archive = option(args, QStringLiteral("--archive"));
    QFile::remove(archive);
    QElapsedTimer t;
    t.start();
    const Backup::Summary s = Backup::write(db, c.catalogueDir, archive);
    result("backup", msSince(t));
    result("backup_memory", MemoryPeak::megabytes());
    std::printf("INFO backup records=%lld files=%lld bytes=%lld\n", s.rows.value(QStringLiteral("zaznamy")), s.files, s.bytes);
    return 0;
}

int restore(Database &db, const ConnectionSettings &c, QStringList &args)
{
    const QString archive = option(args, QStringLiteral("--archive"));
    // An empty catalogue to restore into, as on a new machine.
    QDir(c.catalogueDir).mkpath(QStringLiteral("."));
    QDir(QDir(c.catalogueDir).filePath(QStringLiteral("scan"))).removeRecursively();
    db.createSchema();
    for (const QString &t : Backup::tables())
        db.exec(QStringLiteral("TRUNCATE TABLE `%1`").arg(t));
    MemoryPeak::reset();
    QElapsedTimer t;
    t.start();
    const Backup::Summary s = Backup::restore(db, c.catalogueDir, archive);
    result("restore", msSince(t));
    result("restore_memory", MemoryPeak::megabytes());
    std::printf("INFO restore records=%lld files=%lld\n", s.rows.value(QStringLiteral("zaznamy")), s.files);
    return 0;
}

}   // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    const QString mode = args.value(1);
    args.remove(1);
    QStringList programArgs = args;
    for (const char *ours : {"--source", "--count", "--archive"}) {
        const qsizetype i = programArgs.indexOf(QLatin1String(ours));
        if (i >= 0)
            programArgs.remove(i, qMin<qsizetype>(2, programArgs.size() - i));
    }
    try {
        const ConnectionSettings c = loadStartOptions(programArgs).connection;
        if (!QDir::setCurrent(c.catalogueDir) && !(QDir().mkpath(c.catalogueDir) && QDir::setCurrent(c.catalogueDir)))
            die(QStringLiteral("no catalogue folder %1").arg(c.catalogueDir));
        Database &db = Database::main();
        db.open(c);
        if (mode == QLatin1String("prepare-import"))
            return prepareImport(db, args);
        if (mode == QLatin1String("import"))
            return import(db, args);
        if (mode == QLatin1String("backup"))
            return backup(db, c, args);
        if (mode == QLatin1String("restore"))
            return restore(db, c, args);
    } catch (const DatabaseError &e) {
        die(e.serverMessage());
    } catch (const AppError &e) {
        die(e.message());
    }
    die(QStringLiteral("usage: vz_bench_io prepare-import|import|backup|restore ... (see the source)"));
}

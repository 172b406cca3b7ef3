// vz_floor_io: the floor of importing a folder of scans, the least work the
// import itself cannot avoid.
//
//   vz_floor_io import --source DIR --dir D --socket S --database DB
//       for every file of DIR: copies its bytes to a new file in D, decodes
//       it and encodes it at JPEG quality 1 into another new file (both
//       synced to disk, as the program's pictures are), and inserts one
//       record row with the C client (committed on its own, as each imported
//       record is); all in one run, timed as a whole. Afterwards removes its
//       rows and files.
// Prints "RESULT import floor <ms>".
//
// The floors of backup and restore are the standard tools themselves
// (mariadb-dump, the mariadb client and tar), timed by scripts/bench_io.sh.
#include "bench/clientrows.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <mysql.h>

#include <cstdio>
#include <unistd.h>

namespace {

[[noreturn]] void die(const QString &s)
{
    std::fprintf(stderr, "vz_floor_io: %s\n", s.toUtf8().constData());
    std::exit(1);
}

QString option(const QStringList &args, const QString &name)
{
    const qsizetype i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size())
        die(name + QStringLiteral(" is missing"));
    return args[i + 1];
}

void writeSynced(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush()
        || ::fsync(f.handle()) != 0)
        die(QStringLiteral("cannot write %1").arg(path));
}

int import(const QStringList &args)
{
    const QString source = option(args, QStringLiteral("--source"));
    const QString dir = option(args, QStringLiteral("--dir")) + QStringLiteral("/floor_import");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    MYSQL *db = ClientRows::connect(option(args, QStringLiteral("--socket")).toLocal8Bit().constData(),
                                    option(args, QStringLiteral("--database")).toLocal8Bit().constData());
    const QStringList files = QDir(source).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        die(QStringLiteral("no pictures in %1").arg(source));

    QElapsedTimer t;
    t.start();
    int n = 0;
    for (const QString &name : files) {
        QFile in(QDir(source).filePath(name));
        if (!in.open(QIODevice::ReadOnly))
            die(QStringLiteral("cannot read %1").arg(name));
        const QByteArray bytes = in.readAll();
        writeSynced(QStringLiteral("%1/%2.jpg").arg(dir).arg(n), bytes);
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        const QImage img = QImageReader(&buffer).read();
        if (img.isNull())
            die(QStringLiteral("cannot decode %1").arg(name));
        QByteArray encoded;
        QBuffer out(&encoded);
        out.open(QIODevice::WriteOnly);
        QImageWriter writer(&out, "jpeg");
        writer.setQuality(1);
        if (!writer.write(img))
            die(QStringLiteral("cannot encode"));
        writeSynced(QStringLiteral("%1/mini_%2.jpg").arg(dir).arg(n), encoded);
        ClientRows::run(db, "INSERT INTO zaznamy (znacka,velikost,varianta,jazyk,energy,potisk,vyroba,kod,sarze,poznamka,"
                            "reklama,osobniID,poskozeni,barvatopu,topbotopen,otevreny,datvzn,lokace,regal,radek,sloupec,boxID,"
                            "boxPozice) VALUES (1,1,1,1,1,1,1,NULL,'FLOOR-IMPORT','',0,'q"
                                + std::to_string(n) + "',0,'',0,1,'2024-01-01',0,'','','','','')");
        ++n;
    }
    std::printf("RESULT import floor %.3f\n", double(t.nsecsElapsed()) / 1e6);
    std::fflush(stdout);
    ClientRows::run(db, "DELETE FROM zaznamy WHERE sarze='FLOOR-IMPORT'");
    QDir(dir).removeRecursively();
    mysql_close(db);
    return 0;
}

}   // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("import"))
        return import(args);
    die(QStringLiteral("usage: vz_floor_io import ... (see the source)"));
}

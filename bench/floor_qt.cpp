// vz_floor_qt: the floors that need Qt, each the least work the action
// itself cannot avoid.
//
//   vz_floor_qt thumb   --file F --box WxH [--runs N]
//       decodes F scaled into the box (QImageReader::setScaledSize)
//   vz_floor_qt save    --source F --dir D --socket S --database DB [--runs N]
//       copies F's bytes to a new file, decodes F and encodes it at JPEG
//       quality 1 into another new file (both synced to disk), and inserts
//       one record row with the C client
//   vz_floor_qt startup --socket S --database DB
//       a bare main window that opens one connection, shown and painted;
//       timed from the launch given in VZ_LAUNCHED_AT and from main()
//   vz_floor_qt startup-text --socket S --database DB
//       the same with a menu and a line of text in the window
//   vz_floor_qt memory  --socket S --database DB --file F
//       a bare main window showing a menu and a line of text, holding the
//       rows of F's statements read by the C client; prints the resident size
//   vz_floor_qt check   --socket S --database DB --catalogue DIR
//       lists DIR/scan, reads the records and the seven lookup tables with
//       the C client, and reads the header (pixel size) of every picture
//       file without decoding it
//   vz_floor_qt sheet   --list F
//       the exchange sheet's floor (bench_sheet.h)
// Every figure is printed as "RESULT <operation> floor <value>" (ms or MB).
#include "bench/bench_sheet.h"
#include "bench/clientrows.h"
#include "bench/launchclock.h"

#include <QApplication>
#include <QBuffer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTimer>

#include <mysql.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdio>
#include <unistd.h>

namespace {

QElapsedTimer &processClock()
{
    static QElapsedTimer t;
    return t;
}

[[noreturn]] void die(const QString &s)
{
    std::fprintf(stderr, "vz_floor_qt: %s\n", s.toUtf8().constData());
    std::exit(1);
}

QString option(const QStringList &args, const QString &name, const QString &fallback = QString())
{
    const qsizetype i = args.indexOf(name);
    if (i >= 0 && i + 1 < args.size())
        return args[i + 1];
    if (fallback.isNull())
        die(name + QStringLiteral(" is missing"));
    return fallback;
}

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

void result(const char *op, double value)
{
    std::printf("RESULT %s floor %.3f\n", op, value);
    std::fflush(stdout);
}

void writeSynced(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush()
        || ::fsync(f.handle()) != 0)
        die(QStringLiteral("cannot write %1").arg(path));
}

int thumb(const QStringList &args)
{
    const QString file = option(args, QStringLiteral("--file"));
    const QStringList box = option(args, QStringLiteral("--box")).split(QLatin1Char('x'));
    const QSize target(box.value(0).toInt(), box.value(1).toInt());
    const int runs = qMax(1, option(args, QStringLiteral("--runs"), QStringLiteral("5")).toInt());
    for (int r = -1; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        QImageReader reader(file);
        const QSize size = reader.size();
        reader.setScaledSize(size.scaled(target, Qt::KeepAspectRatio).boundedTo(size));
        const QImage img = reader.read();
        const double ms = msSince(t);
        if (img.isNull())
            die(QStringLiteral("cannot decode %1").arg(file));
        if (r >= 0)
            result("row_click", ms);
    }
    return 0;
}

int save(const QStringList &args)
{
    const QString source = option(args, QStringLiteral("--source"));
    const QString dir = option(args, QStringLiteral("--dir"));
    const int runs = qMax(1, option(args, QStringLiteral("--runs"), QStringLiteral("5")).toInt());
    MYSQL *db = ClientRows::connect(option(args, QStringLiteral("--socket")).toLocal8Bit().constData(),
                                    option(args, QStringLiteral("--database")).toLocal8Bit().constData());
    const std::string insert =
        "INSERT INTO zaznamy (znacka,velikost,varianta,jazyk,energy,potisk,vyroba,kod,sarze,poznamka,reklama,osobniID,"
        "poskozeni,barvatopu,topbotopen,otevreny,datvzn,lokace,regal,radek,sloupec,boxID,boxPozice) VALUES "
        "(1,1,1,1,1,1,1,NULL,'FLOOR-SAVE','',0,'a01',0,'',0,1,'2024-01-01',0,'','','','','')";
    for (int r = -1; r < runs; ++r) {
        const QString full = dir + QStringLiteral("/floor_full.jpg");
        const QString mini = dir + QStringLiteral("/floor_mini.jpg");
        QFile::remove(full);
        QFile::remove(mini);
        QElapsedTimer t;
        t.start();
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            die(QStringLiteral("cannot read %1").arg(source));
        const QByteArray bytes = in.readAll();
        writeSynced(full, bytes);
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        const QImage img = QImageReader(&buffer).read();
        if (img.isNull())
            die(QStringLiteral("cannot decode %1").arg(source));
        QByteArray encoded;
        QBuffer out(&encoded);
        out.open(QIODevice::WriteOnly);
        QImageWriter writer(&out, "jpeg");
        writer.setQuality(1);
        if (!writer.write(img))
            die(QStringLiteral("cannot encode"));
        writeSynced(mini, encoded);
        ClientRows::run(db, insert);
        const double ms = msSince(t);
        if (r >= 0)
            result("save", ms);
    }
    ClientRows::run(db, "DELETE FROM zaznamy WHERE sarze='FLOOR-SAVE'");
    QFile::remove(dir + QStringLiteral("/floor_full.jpg"));
    QFile::remove(dir + QStringLiteral("/floor_mini.jpg"));
    mysql_close(db);
    return 0;
}

QSqlDatabase openConnection(const QStringList &args)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"));
    db.setUserName(QStringLiteral("root"));
    db.setDatabaseName(option(args, QStringLiteral("--database")));
    db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + option(args, QStringLiteral("--socket")));
    if (!db.open())
        die(db.lastError().text());
    return db;
}

// `text`: the window also shows a menu and a line of text, so it reads the
// system's font configuration as every window that shows text must.
int startup(const QStringList &args, bool text)
{
    QMainWindow w;
    w.resize(1200, 400);
    if (text) {
        w.menuBar()->addMenu(QStringLiteral("Soubor"));
        w.setCentralWidget(new QLabel(QStringLiteral("Sbírka energetických nápojů")));
    }
    QSqlDatabase db = openConnection(args);
    w.show();
    QTimer::singleShot(0, &w, [&] {
        w.repaint();
        const double launched = LaunchClock::msSinceLaunch();
        if (launched >= 0)
            result(text ? "startup_text" : "startup", launched);
        if (!text)
            result("startup_main", msSince(processClock()));
        std::printf("INFO startup rss_mb=%.1f\n", ClientRows::residentMegabytes());
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    const int status = QApplication::exec();
    db.close();
    return status;
}

// The window shows a menu and a line of text, as the start-up floor's: a
// window that shows rows reads the system's fonts.
int memory(const QStringList &args)
{
    QMainWindow w;
    w.resize(1200, 400);
    w.menuBar()->addMenu(QStringLiteral("Soubor"));
    w.setCentralWidget(new QLabel(QStringLiteral("Sbírka energetických nápojů")));
    w.show();
    MYSQL *db = ClientRows::connect(option(args, QStringLiteral("--socket")).toLocal8Bit().constData(),
                                    option(args, QStringLiteral("--database")).toLocal8Bit().constData());
    ClientRows::Rows rows;
    for (const std::string &s : ClientRows::statements(option(args, QStringLiteral("--file")).toLocal8Bit().constData()))
        ClientRows::read(db, s, rows);
    rows.records.shrink_to_fit();
    QTimer::singleShot(0, &w, [&] {
        w.repaint();
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        result("memory_qt", ClientRows::residentMegabytes());
        QCoreApplication::quit();
    });
    const int status = QApplication::exec();
    mysql_close(db);
    return status;
}

int check(const QStringList &args)
{
    const QString scan = option(args, QStringLiteral("--catalogue")) + QStringLiteral("/scan");
    QElapsedTimer t;
    t.start();
    std::vector<QString> names;
    {
        QDirIterator it(scan, QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            it.next();
            names.push_back(it.fileName());
        }
    }
    MYSQL *db = ClientRows::connect(option(args, QStringLiteral("--socket")).toLocal8Bit().constData(),
                                    option(args, QStringLiteral("--database")).toLocal8Bit().constData());
    ClientRows::Rows rows;
    ClientRows::read(db,
                     "SELECT id, znacka, velikost, varianta, jazyk, energy, potisk, vyroba, kod, sarze, poznamka, "
                     "datvyr, datspo, reklama, osobniID, poskozeni, barvatopu, topbotopen, otevreny, datvzn, "
                     "lokace, regal, radek, sloupec, boxID, boxPozice FROM zaznamy",
                     rows);
    for (const char *table : {"znacky", "velikosti", "varianty", "jazyky", "potisky", "vyroba", "kody"})
        ClientRows::read(db, std::string("SELECT * FROM ") + table, rows);
    qint64 pixels = 0;
    for (const QString &name : names) {
        if (!name.endsWith(QLatin1String(".jpg")))
            continue;
        QImageReader reader(scan + QLatin1Char('/') + name);
        const QSize size = reader.size();
        pixels += qint64(size.width()) * size.height();
    }
    result("check", msSince(t));
    std::printf("INFO check files=%zu rows=%zu pixels=%lld\n", names.size(), rows.count(), pixels);
    std::fflush(stdout);
    mysql_close(db);
    return 0;
}

}   // namespace

int main(int argc, char **argv)
{
    processClock().start();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("thumb"))
        return thumb(args);
    if (mode == QLatin1String("save"))
        return save(args);
    if (mode == QLatin1String("startup"))
        return startup(args, false);
    if (mode == QLatin1String("startup-text"))
        return startup(args, true);
    if (mode == QLatin1String("memory"))
        return memory(args);
    if (mode == QLatin1String("check"))
        return check(args);
    if (mode == QLatin1String("sheet"))
        return BenchSheet::floor(args);
    die(QStringLiteral("usage: vz_floor_qt thumb|save|startup|startup-text|memory|check ... (see the source)"));
}

#include "tests/fixture.h"
#include "connection/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace TestDb {

ConnectionSettings settings()
{
    ConnectionSettings c;
    // VZ_TEST_HOST (a host list, "127.0.0.1:3307,...") runs the tests
    // against a server reached over TCP, such as a node of the test cluster.
    const QByteArray host = qgetenv("VZ_TEST_HOST");
    const QByteArray socket = qgetenv("VZ_TEST_SOCKET");
    if (!host.isEmpty()) {
        c.host = QString::fromLocal8Bit(host);
    } else {
        if (socket.isEmpty())
            qFatal("VZ_TEST_SOCKET is not set: run the tests through scripts/test");
        c.socket = QString::fromLocal8Bit(socket);
        c.host = QStringLiteral("localhost");
    }
    c.user = QStringLiteral("root");
    c.database = QStringLiteral("vz_") + QFileInfo(QCoreApplication::applicationFilePath()).baseName();
    return c;
}

Database &direct()
{
    static Database db;
    if (!db.isOpen())
        db.open(settings());
    return db;
}

void prepare()
{
    ConnectionSettings c = settings();
    const QString name = c.database;
    c.database.clear();
    Database admin;
    admin.open(c);
    admin.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name));
    admin.exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_czech_ci").arg(name));
    admin.exec(QStringLiteral("USE `%1`").arg(name));
    admin.createSchema();
    admin.close();
}

void reset()
{
    Database &db = direct();
    for (const char *t : {"zaznamy", "znacky", "velikosti", "varianty", "jazyky", "potisky", "vyroba", "kody"})
        db.exec(QStringLiteral("TRUNCATE TABLE %1").arg(QLatin1String(t)));
}

void addLookup(const QString &table, int id, const QString &text)
{
    static const QHash<QString, QString> column = {
        {QStringLiteral("znacky"), QStringLiteral("znacka")}, {QStringLiteral("velikosti"), QStringLiteral("velikost")},
        {QStringLiteral("varianty"), QStringLiteral("varianta")}, {QStringLiteral("jazyky"), QStringLiteral("jazyk")},
        {QStringLiteral("potisky"), QStringLiteral("potisk")}, {QStringLiteral("vyroba"), QStringLiteral("nazev")},
        {QStringLiteral("kody"), QStringLiteral("kod")}};
    direct().exec(QStringLiteral("INSERT INTO %1 (ID, %2) VALUES (?, ?)").arg(table, column.value(table)), {id, text});
}

void storeLookups(const Lookups &l)
{
    const std::pair<const char *, const QMap<int, QString> *> tables[] = {
        {"znacky", &l.znacky}, {"velikosti", &l.velikosti}, {"varianty", &l.varianty}, {"jazyky", &l.jazyky},
        {"potisky", &l.potisky}, {"vyroba", &l.vyroba}, {"kody", &l.kody}};
    for (const auto &[table, map] : tables)
        for (auto it = map->begin(); it != map->end(); ++it)
            addLookup(QString::fromLatin1(table), it.key(), it.value());
}

void addExampleLookups()
{
    const struct { const char *table; const char *first; const char *second; } rows[] = {
        {"znacky", "Monster", "Zenit"}, {"velikosti", "500", "250"}, {"varianty", "Ultra", "Mango"},
        {"jazyky", "CZ", "PL"}, {"potisky", "digital", "folie"}, {"vyroba", "Ball", "P1"}};
    for (const auto &r : rows) {
        addLookup(QLatin1String(r.table), 1, QString::fromUtf8(r.first));
        addLookup(QLatin1String(r.table), 2, QString::fromUtf8(r.second));
    }
    addLookup(QStringLiteral("kody"), 1, QStringLiteral("NG01"));
}

qint64 addRecord(const TZaznam &z)
{
    QSqlQuery q = direct().exec(QStringLiteral(
        "INSERT INTO zaznamy (znacka,velikost,varianta,jazyk,energy,potisk,vyroba,kod,sarze,poznamka,datvyr,datspo,"
        "reklama,osobniID,poskozeni,barvatopu,topbotopen,otevreny,datvzn,lokace,regal,radek,sloupec,boxID,boxPozice) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        {z.znacka, z.velikost, z.varianta, z.jazyk, z.energy, z.potisk, z.vyroba,
         z.labelKod < 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(z.labelKod),
         z.sarze, z.poznamka, dateValue(z.datvyr), dateValue(z.datspo), z.reklama, z.osobniID, z.poskozeni,
         z.barvatopu, z.topbotopen, z.otevreny, dateValue(z.datvzn), z.lokace, z.regal, z.radek, z.sloupec,
         z.boxID, z.boxPozice});
    return q.lastInsertId().toLongLong();
}

TZaznam sampleRecord(int lookupId, const QString &osobniID)
{
    TZaznam z = TZaznam::fresh(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    z.znacka = z.velikost = z.varianta = z.jazyk = z.potisk = z.vyroba = static_cast<int16_t>(lookupId);
    z.labelKod = -1;
    z.energy = 1; z.reklama = 0; z.poskozeni = 0; z.topbotopen = 0; z.otevreny = 1; z.lokace = 0;
    z.osobniID = osobniID;
    return z;
}
}

CatalogueFolder::CatalogueFolder() : m_previous(QDir::currentPath())
{
    QDir(m_dir.path()).mkpath(QStringLiteral("scan"));
    QDir::setCurrent(m_dir.path());
}

CatalogueFolder::~CatalogueFolder() { QDir::setCurrent(m_previous); }

QString writeTestJpeg(const QString &path, int width, int height, QColor color, int quality)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(color);
    QImageWriter w(path, "jpeg");
    w.setQuality(quality);
    if (!w.write(img))
        qFatal("cannot write test JPEG %s", qPrintable(path));
    return path;
}

PipeWatchdog::PipeWatchdog(const QStringList &pipes, int deadlineMs)
{
    m_thread = std::thread([this, pipes, deadlineMs] {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::milliseconds(deadlineMs), [this] { return m_done; }))
            return;
        m_hung = true;
        while (!m_done) {
            lock.unlock();
            for (const QString &pipe : pipes) {
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
            lock.lock();
            m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_done; });
        }
    });
}

PipeWatchdog::~PipeWatchdog() { finish(); }

bool PipeWatchdog::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    return m_hung;
}

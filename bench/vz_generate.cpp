// vz_generate: fills a catalogue database with a sample collection and its
// scan pictures, for demonstrations and benchmarks.
//
//   vz_generate --socket /path/mysqld.sock --records 100000 --seed 1 --catalogue DIR
//               [--big-scans 5] [--no-scans] [--replace | --only-if-empty] [--until 2026-06-30]
//
// Connection options and the settings file are those of the program; like
// the program, with no server configured it runs on the user's private
// server (started for the run unless a copy of the program already runs it).
#include "bench/generator.h"
#include "connection/errors.h"
#include "connection/privateserver.h"
#include "connection/settings.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <cstdio>

namespace {
// Text goes out in the encoding of the user's locale, so that Czech letters read properly in a
// terminal. The flush after each line lets progress show at once even when the output is a pipe or
// a file. generateCatalogue() gets this function as its progress callback.
void print(const QString &s)
{
    std::printf("%s\n", s.toLocal8Bit().constData());
    std::fflush(stdout);
}
void printError(const QString &s)
{
    std::fprintf(stderr, "vz_generate: %s\n", s.toLocal8Bit().constData());
}
}

// Exit codes: 0 when the catalogue was filled or left alone because it has data, 2 for a bad value
// or a refused server, 1 for a database or program error caught below. The values are checked
// before a server is started or a connection opened, so a mistyped option changes nothing.
int main(int argc, char **argv)
{
    // The pictures are painted without a screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen in this constructor, so the variable must be set before it. A
    // value already in the environment is kept.
    QGuiApplication app(argc, argv);

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Naplní databázi katalogu ukázkovou sbírkou a obrázky scanů."));
    p.addHelpOption();
    // the program's connection options, handed on to its settings reader
    const QStringList connection = {QStringLiteral("config"),        QStringLiteral("host"),      QStringLiteral("port"),
                                    QStringLiteral("socket"),        QStringLiteral("user"),      QStringLiteral("database"),
                                    QStringLiteral("password-file"), QStringLiteral("catalogue"), QStringLiteral("driver")};
    // Each of these takes a value. They are declared here so that the parser accepts them and
    // lists them in the help.
    for (const QString &name : connection)
        p.addOption(QCommandLineOption(name, QStringLiteral("Jako u programu vorna_zodidivivuzo."), QStringLiteral("value")));
    const QCommandLineOption records(QStringLiteral("records"), QStringLiteral("Počet záznamů (1000)."), QStringLiteral("N"),
                                     QStringLiteral("1000"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Semínko náhodných voleb (1)."), QStringLiteral("S"),
                                  QStringLiteral("1"));
    const QCommandLineOption bigScans(QStringLiteral("big-scans"), QStringLiteral("Počet scanů 4000 x 3000 (0)."),
                                      QStringLiteral("K"), QStringLiteral("0"));
    const QCommandLineOption noScans(QStringLiteral("no-scans"), QStringLiteral("Nezapisovat obrázky."));
    const QCommandLineOption replace(QStringLiteral("replace"), QStringLiteral("Katalog s daty nejdřív vyprázdnit."));
    const QCommandLineOption until(QStringLiteral("until"), QStringLiteral("Poslední datum vložení do sbírky (2026-06-30)."),
                                   QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption onlyIfEmpty(QStringLiteral("only-if-empty"),
                                         QStringLiteral("Katalog s daty nechat beze změny a skončit bez chyby."));
    const QCommandLineOption privateOnly(
        QStringLiteral("private-only"),
        QStringLiteral("Plnit jen katalog na soukromém serveru; odmítnout nastavení, které jmenuje jiný server."));
    p.addOptions({records, seed, bigScans, noScans, replace, onlyIfEmpty, until, privateOnly});
    // process() ends the program itself on --help, an unknown option or a missing value.
    p.process(app);

    // The list is laid out like a command line, program path first. With "--socket /tmp/s
    // --records 5" it becomes the path, "--socket" and "/tmp/s". Options that were not given are
    // left out instead of being passed on empty.
    QStringList forwarded{QCoreApplication::applicationFilePath()};
    for (const QString &name : connection)
        if (p.isSet(name))
            forwarded << QStringLiteral("--") + name << p.value(name);

    GeneratorOptions o;
    bool ok = false;
    // "abc" fails in the conversion; "-1" converts and is caught by the comparison; 0 is accepted.
    o.records = p.value(records).toLongLong(&ok);
    if (!ok || o.records < 0) {
        printError(QStringLiteral("neplatný počet záznamů: %1").arg(p.value(records)));
        return 2;
    }
    // toUInt() already refuses negative numbers and those above 4294967295, so ok is the only
    // check needed.
    o.seed = p.value(seed).toUInt(&ok);
    if (!ok) {
        printError(QStringLiteral("neplatné semínko: %1").arg(p.value(seed)));
        return 2;
    }
    o.bigScans = p.value(bigScans).toInt(&ok);
    if (!ok || o.bigScans < 0) {
        printError(QStringLiteral("neplatný počet velkých scanů: %1").arg(p.value(bigScans)));
        return 2;
    }
    // Without --until the date keeps the default of GeneratorOptions. An impossible day such as
    // 2026-02-30 gives an invalid date and is refused.
    if (p.isSet(until)) {
        o.lastAcquisition = QDate::fromString(p.value(until), Qt::ISODate);
        if (!o.lastAcquisition.isValid()) {
            printError(QStringLiteral("neplatné datum: %1").arg(p.value(until)));
            return 2;
        }
    }
    o.scans = !p.isSet(noScans);
    o.replace = p.isSet(replace);
    o.onlyIfEmpty = p.isSet(onlyIfEmpty);

    try {
        StartOptions start = loadStartOptions(forwarded);
        o.catalogueDir = start.connection.catalogueDir;
        // This has to come before the private server starts and before any connection opens, so
        // that a refusal leaves both servers as they were.
        if (start.serverConfigured && p.isSet(privateOnly)) {
            printError(QStringLiteral("nastavení jmenuje jiný server; ukázková sbírka se vkládá jen do soukromého serveru"));
            return 2;
        }
        // Declared ahead of db and outside the condition: locals are destroyed in reverse order,
        // so db goes before the server object it may depend on, also when an exception leaves the
        // block.
        PrivateServer privateServer;
        if (!start.serverConfigured) {
            privateServer.start();
            start.connection.socket = privateServer.socketPath();
        }
        Database db;
        {
            // the database itself may be missing on a fresh server
            ConnectionSettings server = start.connection;
            // Naming a database that does not exist would make the connection fail. Only the copy
            // is cleared; start.connection keeps the name for the statement and for db.open()
            // below.
            server.database.clear();
            Database admin;
            admin.open(server);
            // An identifier cannot be a bound value, so it is quoted by hand: a name a`b is sent
            // as `a``b`.
            QString quoted = start.connection.database;
            quoted.replace(QLatin1Char('`'), QLatin1String("``"));
            // A database that already exists keeps its own character set and collation.
            admin.exec(
                QStringLiteral("CREATE DATABASE IF NOT EXISTS `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_czech_ci").arg(quoted));
            admin.close();
        }
        db.open(start.connection);
        const GeneratorReport r = generateCatalogue(db, o, print);
        if (r.skipped) {
            print(QStringLiteral("Katalog už obsahuje data (%1 řádků), nic nevygenerováno.").arg(r.existingRows));
            return 0;
        }
        print(QStringLiteral("%1 záznamů, %2 řádků číselníků, %3 druhů vícekrát: %4 ms v databázi")
                  .arg(r.records)
                  .arg(r.lookupRows)
                  .arg(r.duplicatedKinds)
                  .arg(r.databaseMs));
        if (o.scans)
            print(QStringLiteral("%1 souborů v %2/scan (%3 velkých, %4 názvů scanů): %5 ms")
                      .arg(r.files)
                      .arg(o.catalogueDir)
                      .arg(r.bigFiles)
                      .arg(r.scanNames)
                      .arg(r.picturesMs));
        return 0;
    } catch (const DatabaseError &e) {
        printError(QStringLiteral("chyba databáze: %1").arg(e.serverMessage()));
    } catch (const AppError &e) {
        printError(e.message());
    }
    // Reached only through the two handlers above, which print their message and fall through.
    return 1;
}

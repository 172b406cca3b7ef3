#include "connection/settings.h"
#include "connection/errors.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {
const char *kAppFolder = "vorna_zodidivivuzo";

// True when only the owner (the current user) may read or write the file.
void requirePrivateFile(const QString &path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0)
        throw AppError(QStringLiteral("Soubor %1 nelze přečíst.").arg(path));
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 || st.st_uid != ::geteuid())
        throw AppError(QStringLiteral("Soubor %1 obsahuje heslo, ale mohou ho číst i jiní uživatelé. "
                                      "Heslo přijímám jen ze souboru, který smí číst pouze jeho vlastník "
                                      "(chmod 600 %1).").arg(path));
}
}

namespace {
// The wait for the server: whole seconds, at least one, at most a day.
int secondsOf(const QString &text)
{
    bool ok = false;
    const int seconds = text.trimmed().toInt(&ok);
    if (!ok || seconds < 1 || seconds > 86400)
        throw AppError(QStringLiteral("Neplatná doba čekání na server: %1 (zadejte počet sekund od 1 do 86400).").arg(text));
    return seconds;
}
}

QString defaultSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QLatin1Char('/') + QLatin1String(kAppFolder) + QStringLiteral("/settings.ini");
}

QString defaultCatalogueDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1Char('/') + QLatin1String(kAppFolder) + QStringLiteral("/catalogue");
}

QString readPasswordFile(const QString &path)
{
    requirePrivateFile(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Soubor %1 nelze přečíst.").arg(path));
    QString pw = QString::fromUtf8(f.readAll());
    while (pw.endsWith(QLatin1Char('\n')) || pw.endsWith(QLatin1Char('\r')))
        pw.chop(1);
    return pw;
}

StartOptions loadStartOptions(const QStringList &arguments)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Katalog sbírky energetických nápojů"));
    p.addHelpOption();
    const QCommandLineOption config(QStringLiteral("config"), QStringLiteral("Soubor s nastavením."), QStringLiteral("file"));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Databázový server, nebo více serverů oddělených čárkou (zkouší se v tomto pořadí)."), QStringLiteral("host"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port serveru."), QStringLiteral("port"));
    const QCommandLineOption socket(QStringLiteral("socket"), QStringLiteral("Unixový socket serveru."), QStringLiteral("path"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Uživatel databáze."), QStringLiteral("user"));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Název databáze."), QStringLiteral("name"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
        QStringLiteral("Soubor s heslem (smí ho číst jen vlastník)."), QStringLiteral("file"));
    const QCommandLineOption catalogue(QStringLiteral("catalogue"), QStringLiteral("Složka katalogu (obsahuje scan)."), QStringLiteral("dir"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
        QStringLiteral("Jak dlouho nejvýš čekat na odpověď serveru, v sekundách (výchozí 30); "
                       "pak se zkusí další server ze seznamu."), QStringLiteral("seconds"));
    const QCommandLineOption driver(QStringLiteral("driver"), QStringLiteral("Databázový ovladač Qt."), QStringLiteral("name"));
    const QCommandLineOption createSchema(QStringLiteral("create-schema"),
        QStringLiteral("Vytvoří databázi a její tabulky na nastaveném serveru a skončí."));
    const QCommandLineOption check(QStringLiteral("check"),
        QStringLiteral("Zkontroluje katalog, vypíše nalezené problémy a skončí (0: v pořádku, 1: něco nalezeno)."));
    const QCommandLineOption repair(QStringLiteral("repair"),
        QStringLiteral("S --check: vytvoří chybějící náhledy, přesune nepoužité soubory do scan/nepouzite "
                       "a sloučí hodnoty zapsané v seznamu vícekrát."));
    const QCommandLineOption thorough(QStringLiteral("thorough"),
        QStringLiteral("S --check: dekóduje každý obrázek celý (důkladná kontrola, trvá déle)."));
    p.addOptions({config, host, port, socket, user, database, passwordFile, catalogue, timeout, driver, createSchema,
                  check, repair, thorough});
    const QCommandLineOption backup(QStringLiteral("backup"),
        QStringLiteral("Uloží zálohu katalogu (tabulky a scany) do souboru a skončí."), QStringLiteral("file"));
    const QCommandLineOption restore(QStringLiteral("restore"),
        QStringLiteral("Obnoví katalog ze zálohy a skončí."), QStringLiteral("file"));
    const QCommandLineOption replace(QStringLiteral("replace"),
        QStringLiteral("Obnova smí nahradit katalog, který obsahuje data (nejdřív uloží jeho zálohu)."));
    const QCommandLineOption importDir(QStringLiteral("import"),
        QStringLiteral("Importuje scany pojmenované podle vzoru ze složky, vypíše souhrn a skončí "
                       "(1: některý soubor se nepodařilo importovat)."), QStringLiteral("dir"));
    const QCommandLineOption addMissing(QStringLiteral("add-missing-values"),
        QStringLiteral("S --import: přidá do seznamů hodnoty, které importované scany potřebují."));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
        QStringLiteral("S --import: nic nezapíše, jen vypíše, co by se stalo."));
    p.addOptions({backup, restore, replace, importDir, addMissing, dryRun});
    if (!p.parse(arguments))
        throw AppError(p.errorText());
    if (p.isSet(QStringLiteral("help"))) {
        p.showHelp(0);
    }

    StartOptions o;
    ConnectionSettings &c = o.connection;
    o.settingsFile = p.isSet(config) ? p.value(config) : defaultSettingsFile();
    c.settingsFile = o.settingsFile;

    if (QFileInfo::exists(o.settingsFile)) {
        QSettings s(o.settingsFile, QSettings::IniFormat);
        if (s.status() != QSettings::NoError)
            throw AppError(QStringLiteral("Soubor s nastavením %1 nelze přečíst.").arg(o.settingsFile));
        for (const char *key : {"host", "socket", "port"})
            if (s.contains(QLatin1String(key)))
                o.serverConfigured = true;
        // "host=db1,db2,db3" reads as a list: the servers to try in order.
        const QVariant hosts = s.value(QStringLiteral("host"), c.host);
        c.host = hosts.typeId() == QMetaType::QStringList ? hosts.toStringList().join(QLatin1Char(','))
                                                          : hosts.toString();
        c.port = s.value(QStringLiteral("port"), c.port).toInt();
        c.socket = s.value(QStringLiteral("socket"), c.socket).toString();
        c.user = s.value(QStringLiteral("user"), c.user).toString();
        c.database = s.value(QStringLiteral("database"), c.database).toString();
        c.catalogueDir = s.value(QStringLiteral("catalogue"), c.catalogueDir).toString();
        if (s.contains(QStringLiteral("timeout")))
            c.timeout = secondsOf(s.value(QStringLiteral("timeout")).toString());
        if (s.contains(QStringLiteral("password"))) {
            requirePrivateFile(o.settingsFile);
            c.password = s.value(QStringLiteral("password")).toString();
        }
        if (s.contains(QStringLiteral("password_file")))
            c.password = readPasswordFile(s.value(QStringLiteral("password_file")).toString());
    }

    if (p.isSet(host) || p.isSet(port) || p.isSet(socket))
        o.serverConfigured = true;
    if (p.isSet(host)) c.host = p.value(host);
    if (p.isSet(port)) {
        bool ok = false;
        c.port = p.value(port).toInt(&ok);
        if (!ok || c.port < 0 || c.port > 65535)
            throw AppError(QStringLiteral("Neplatný port: %1").arg(p.value(port)));
    }
    if (p.isSet(socket)) c.socket = p.value(socket);
    if (p.isSet(user)) c.user = p.value(user);
    if (p.isSet(database)) c.database = p.value(database);
    if (p.isSet(passwordFile)) c.password = readPasswordFile(p.value(passwordFile));
    if (p.isSet(catalogue)) c.catalogueDir = p.value(catalogue);
    if (p.isSet(timeout)) c.timeout = secondsOf(p.value(timeout));
    if (p.isSet(driver)) c.driver = p.value(driver);
    o.createSchema = p.isSet(createSchema);
    o.check = p.isSet(check);
    o.repair = p.isSet(repair);
    o.thorough = p.isSet(thorough);
    if ((o.repair || o.thorough) && !o.check)
        throw AppError(QStringLiteral("Volby --repair a --thorough patří k volbě --check."));
    o.backupFile = p.value(backup);
    o.restoreFile = p.value(restore);
    o.replace = p.isSet(replace);
    o.importDir = p.value(importDir);
    o.addMissingValues = p.isSet(addMissing);
    o.dryRun = p.isSet(dryRun);
    if ((o.addMissingValues || o.dryRun) && o.importDir.isEmpty())
        throw AppError(QStringLiteral("Volby --add-missing-values a --dry-run patří k volbě --import."));
    if (c.catalogueDir.isEmpty())
        c.catalogueDir = defaultCatalogueDir();
    return o;
}

std::optional<QString> collectorName(const QString &settingsFile)
{
    if (settingsFile.isEmpty() || !QFileInfo::exists(settingsFile))
        return std::nullopt;
    const QSettings s(settingsFile, QSettings::IniFormat);
    if (!s.contains(QStringLiteral("collector")))
        return std::nullopt;
    return s.value(QStringLiteral("collector")).toString();
}

void storeCollectorName(const QString &settingsFile, const QString &name)
{
    if (settingsFile.isEmpty())
        return;
    const AppError failed(QStringLiteral("Soubor s nastavením %1 nelze zapsat.").arg(settingsFile));
    // QSettings does not notice when the last write of its file fails (a
    // full disk): it would put an empty or shortened file in place of the
    // settings and report success. So the settings are written into a new
    // file beside them and read back under a second name (under the first
    // one QSettings would answer from its memory); only a file that reads
    // back with every key as written replaces the settings, in one rename.
    const QFileInfo info(settingsFile);
    const bool exists = info.exists();
    const QString target = exists ? info.canonicalFilePath() : info.absoluteFilePath();
    QMap<QString, QVariant> values;
    if (exists) {
        const QSettings current(target, QSettings::IniFormat);
        if (current.status() != QSettings::NoError)
            throw failed;
        for (const QString &key : current.allKeys())
            values.insert(key, current.value(key));
    }
    values.insert(QStringLiteral("collector"), name);

    const QString pattern = QFileInfo(target).absolutePath() + QStringLiteral("/.") + QFileInfo(target).fileName()
                            + QStringLiteral(".XXXXXX");
    QTemporaryFile written(pattern), readBack(pattern);
    if (!written.open() || !readBack.open())
        throw failed;
    written.close();
    readBack.close();
    {
        QSettings s(written.fileName(), QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            s.setValue(it.key(), it.value());
        s.sync();
        if (s.status() != QSettings::NoError)
            throw failed;
    }
    if (::rename(QFile::encodeName(written.fileName()).constData(), QFile::encodeName(readBack.fileName()).constData()) != 0)
        throw failed;
    {
        const QSettings back(readBack.fileName(), QSettings::IniFormat);
        if (back.status() != QSettings::NoError || back.allKeys().size() != values.size())
            throw failed;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            if (back.value(it.key()) != it.value())
                throw failed;
    }
    if (exists)
        QFile::setPermissions(readBack.fileName(), QFile::permissions(target));
    if (::rename(QFile::encodeName(readBack.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        throw failed;
}

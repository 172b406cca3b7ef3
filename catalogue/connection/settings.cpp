/*
 * Gathers what the program starts with from two sources, an INI settings file and the command
 * line, and keeps the collector's name in that same file. Loading goes in layers: built-in
 * defaults, then the settings file, then the command line, so the later source wins. Text that
 * needs checking goes through small parsers that return a valid value or throw AppError with a
 * Czech message. A password or private key is taken only from a file closed to group and others.
 * TLS paths are checked once, after the layers are merged. Saving the collector's name is a
 * separate path that rewrites the whole file through temporary files and renames.
 */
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

// What a file holds: nothing secret, or a secret that others must not read.
enum class Secret { None, Password, Key };

// Throws AppError unless only the owner (the current user) may read or
// write the file.
void requirePrivateFile(const QString &path, Secret secret = Secret::Password)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    // stat follows symbolic links, so the mode and owner checked below are those of the file
    // itself, not of a link to it.
    if (::stat(native.constData(), &st) != 0)
        throw AppError(QStringLiteral("Soubor %1 nelze přečíst.").arg(path));
    // A single bit for group or others is enough to refuse: 0600 and 0400 pass, while 0640 leaves
    // 0040 after the mask and fails. The owner is compared as well, because a file with mode 0600
    // that belongs to another user is that user's to change.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 || st.st_uid != ::geteuid()) {
        // The test is the same for both secrets; `secret` only chooses which message the user
        // gets.
        if (secret == Secret::Key)
            throw AppError(QStringLiteral("Soubor %1 obsahuje soukromý klíč, ale mohou ho číst i jiní uživatelé. "
                                          "Klíč přijímám jen ze souboru, který smí číst pouze jeho vlastník "
                                          "(chmod 600 %1).")
                               .arg(path));
        throw AppError(QStringLiteral("Soubor %1 obsahuje heslo, ale mohou ho číst i jiní uživatelé. "
                                      "Heslo přijímám jen ze souboru, který smí číst pouze jeho vlastník "
                                      "(chmod 600 %1).")
                           .arg(path));
    }
}

// A file of the TLS settings: it must be readable, and its name goes into
// the driver's option list, where a ";" would end it and start another
// option.
QString tlsFile(const QString &path, Secret secret)
{
    // An option that was not given stays empty and unchecked, which lets the caller still tell
    // whether the certificate and its key were both given.
    if (path.isEmpty())
        return path;
    if (path.contains(QLatin1Char(';')))
        throw AppError(QStringLiteral("Název souboru %1 obsahuje středník; program ho nemůže předat "
                                      "databázovému ovladači. Přejmenujte prosím soubor.")
                           .arg(path));
    if (secret == Secret::Key)
        requirePrivateFile(path, Secret::Key);
    // A folder can be readable too, so being a regular file is asked for separately.
    if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable())
        throw AppError(QStringLiteral("Soubor %1 nelze přečíst.").arg(path));
    // The program works in the catalogue folder by the time it connects.
    return QFileInfo(path).absoluteFilePath();
}

// Case and surrounding spaces do not matter, so " ON " gives On. Anything else throws, including
// empty text: a line "ssl=" in the settings file is an error and does not mean auto.
ConnectionSettings::Tls tlsMode(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("auto"))
        return ConnectionSettings::Tls::Auto;
    if (t == QLatin1String("on") || t == QLatin1String("true") || t == QLatin1String("1"))
        return ConnectionSettings::Tls::On;
    if (t == QLatin1String("off") || t == QLatin1String("false") || t == QLatin1String("0"))
        return ConnectionSettings::Tls::Off;
    throw AppError(QStringLiteral("Neplatná hodnota volby ssl: %1 (zadejte auto, on nebo off).").arg(text));
}

// Like tlsMode but without "auto". `name` only goes into the message, so that the user sees the
// option as it was spelled, ssl_verify_name in the file or ssl-verify-name on the command line.
bool onOff(const QString &name, const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("on") || t == QLatin1String("true") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("off") || t == QLatin1String("false") || t == QLatin1String("0"))
        return false;
    throw AppError(QStringLiteral("Neplatná hodnota volby %1: %2 (zadejte on nebo off).").arg(name, text));
}
}

namespace {
// The wait for the server: whole seconds, at least one, at most a day.
int secondsOf(const QString &text)
{
    bool ok = false;
    const int seconds = text.trimmed().toInt(&ok);
    // toInt refuses empty text, "30s" and "1.5" as a whole and does not take the leading digits.
    // Both limits are included: 86400 passes, 86401 throws.
    if (!ok || seconds < 1 || seconds > 86400)
        throw AppError(QStringLiteral("Neplatná doba čekání na server: %1 (zadejte počet sekund od 1 do 86400).").arg(text));
    return seconds;
}
}

// The generic location does not contain the application's name, so the program's folder is added
// here; on Linux this is usually ~/.config/vorna_zodidivivuzo/settings.ini. Only the path is
// built, nothing is created.
QString defaultSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + QLatin1String(kAppFolder)
           + QStringLiteral("/settings.ini");
}

// Built like defaultSettingsFile but under the data location, usually ~/.local/share on Linux.
QString defaultCatalogueDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') + QLatin1String(kAppFolder)
           + QStringLiteral("/catalogue");
}

QString readPasswordFile(const QString &path)
{
    // The permissions are checked before the content is read, so a password from a file open to
    // others never gets into the program.
    requirePrivateFile(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Soubor %1 nelze přečíst.").arg(path));
    QString pw = QString::fromUtf8(f.readAll());
    // Editors and echo end a file with a line break that is not part of the password. Only line
    // ends at the very end are cut; spaces stay, so "abc \r\n" gives "abc " with its space.
    while (pw.endsWith(QLatin1Char('\n')) || pw.endsWith(QLatin1Char('\r')))
        pw.chop(1);
    return pw;
}

// `arguments` must begin with the program's name, which the parser skips. Throws AppError on the
// first invalid value or combination, and does not return at all when help is asked for.
StartOptions loadStartOptions(const QStringList &arguments)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Katalog sbírky energetických nápojů"));
    p.addHelpOption();
    const QCommandLineOption config(QStringLiteral("config"), QStringLiteral("Soubor s nastavením."), QStringLiteral("file"));
    const QCommandLineOption host(
        QStringLiteral("host"),
        QStringLiteral("Databázový server, nebo více serverů oddělených čárkou (zkouší se v tomto pořadí)."),
        QStringLiteral("host"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port serveru."), QStringLiteral("port"));
    const QCommandLineOption socket(QStringLiteral("socket"), QStringLiteral("Unixový socket serveru."), QStringLiteral("path"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Uživatel databáze."), QStringLiteral("user"));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Název databáze."), QStringLiteral("name"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
                                          QStringLiteral("Soubor s heslem (smí ho číst jen vlastník)."), QStringLiteral("file"));
    const QCommandLineOption catalogue(QStringLiteral("catalogue"), QStringLiteral("Složka katalogu (obsahuje scan)."),
                                       QStringLiteral("dir"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Jak dlouho nejvýš čekat na odpověď serveru, v sekundách (výchozí 30); "
                                                    "pak se zkusí další server ze seznamu."),
                                     QStringLiteral("seconds"));
    const QCommandLineOption driver(QStringLiteral("driver"), QStringLiteral("Databázový ovladač Qt."), QStringLiteral("name"));
    const QCommandLineOption createSchema(QStringLiteral("create-schema"),
                                          QStringLiteral("Vytvoří databázi a její tabulky na nastaveném serveru a skončí."));
    const QCommandLineOption check(
        QStringLiteral("check"),
        QStringLiteral("Zkontroluje katalog, vypíše nalezené problémy a skončí (0: v pořádku, 1: něco nalezeno)."));
    const QCommandLineOption repair(
        QStringLiteral("repair"),
        QStringLiteral("S --check: vytvoří chybějící náhledy, přesune nepoužité soubory do scan/nepouzite "
                       "a sloučí hodnoty zapsané v seznamu vícekrát."));
    const QCommandLineOption thorough(QStringLiteral("thorough"),
                                      QStringLiteral("S --check: dekóduje každý obrázek celý (důkladná kontrola, trvá déle)."));
    p.addOptions({config, host, port, socket, user, database, passwordFile, catalogue, timeout, driver, createSchema, check,
                  repair, thorough});
    const QCommandLineOption backup(QStringLiteral("backup"),
                                    QStringLiteral("Uloží zálohu katalogu (tabulky a scany) do souboru a skončí."),
                                    QStringLiteral("file"));
    const QCommandLineOption restore(QStringLiteral("restore"), QStringLiteral("Obnoví katalog ze zálohy a skončí."),
                                     QStringLiteral("file"));
    const QCommandLineOption replace(
        QStringLiteral("replace"),
        QStringLiteral("Obnova smí nahradit katalog, který obsahuje data (nejdřív uloží jeho zálohu)."));
    const QCommandLineOption importDir(QStringLiteral("import"),
                                       QStringLiteral("Importuje scany pojmenované podle vzoru ze složky, vypíše souhrn a skončí "
                                                      "(1: některý soubor se nepodařilo importovat)."),
                                       QStringLiteral("dir"));
    const QCommandLineOption addMissing(
        QStringLiteral("add-missing-values"),
        QStringLiteral("S --import: přidá do seznamů hodnoty, které importované scany potřebují."));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    QStringLiteral("S --import: nic nezapíše, jen vypíše, co by se stalo."));
    p.addOptions({backup, restore, replace, importDir, addMissing, dryRun});
    const QCommandLineOption ssl(
        QStringLiteral("ssl"),
        QStringLiteral("Šifrované spojení se serverem: auto (výchozí: každý server kromě místního), on, nebo off "
                       "(bez šifrování)."),
        QStringLiteral("auto|on|off"));
    const QCommandLineOption sslCa(
        QStringLiteral("ssl-ca"),
        QStringLiteral("Certifikát autority, kterou musí být podepsán certifikát serveru (výchozí: certifikáty systému)."),
        QStringLiteral("file"));
    const QCommandLineOption sslCert(QStringLiteral("ssl-cert"),
                                     QStringLiteral("Vlastní certifikát pro server, který ho vyžaduje."), QStringLiteral("file"));
    const QCommandLineOption sslKey(QStringLiteral("ssl-key"),
                                    QStringLiteral("Soukromý klíč k vlastnímu certifikátu (smí ho číst jen vlastník)."),
                                    QStringLiteral("file"));
    const QCommandLineOption sslVerifyName(
        QStringLiteral("ssl-verify-name"),
        QStringLiteral("Zda musí certifikát serveru nést jméno, pod kterým je server zadán (výchozí on)."),
        QStringLiteral("on|off"));
    p.addOptions({ssl, sslCa, sslCert, sslKey, sslVerifyName});
    // parse() only reports a failure, whereas process() would print the error and end the program
    // itself. This way a wrong option reaches the caller as an AppError like the other errors; in
    // return, help has to be handled by hand below.
    if (!p.parse(arguments))
        throw AppError(p.errorText());
    if (p.isSet(QStringLiteral("help"))) {
        // showHelp prints the text and ends the process with exit code 0, so nothing below runs.
        p.showHelp(0);
    }

    StartOptions o;
    ConnectionSettings &c = o.connection;
    // The path has to be settled first: the file is read before the other command line values are
    // laid over it.
    o.settingsFile = p.isSet(config) ? p.value(config) : defaultSettingsFile();
    c.settingsFile = o.settingsFile;

    // A missing file is no error; the defaults then stay until the command line changes them.
    if (QFileInfo::exists(o.settingsFile)) {
        QSettings s(o.settingsFile, QSettings::IniFormat);
        if (s.status() != QSettings::NoError)
            throw AppError(QStringLiteral("Soubor s nastavením %1 nelze přečíst.").arg(o.settingsFile));
        // The presence of a key counts, not its value. A file that sets only user or database does
        // not count as configuring a server.
        for (const char *key : {"host", "socket", "port"})
            if (s.contains(QLatin1String(key)))
                o.serverConfigured = true;
        // "host=db1,db2,db3" reads as a list: the servers to try in order.
        const QVariant hosts = s.value(QStringLiteral("host"), c.host);
        // QSettings splits an unquoted value at its commas into a list, and toString() on a list
        // of several items gives empty text. Joining restores "db1,db2,db3", the same form that
        // --host delivers.
        c.host = hosts.typeId() == QMetaType::QStringList ? hosts.toStringList().join(QLatin1Char(',')) : hosts.toString();
        c.port = s.value(QStringLiteral("port"), c.port).toInt();
        // The field's present value is passed as the fallback, so a key that is absent leaves the
        // default as it was.
        c.socket = s.value(QStringLiteral("socket"), c.socket).toString();
        c.user = s.value(QStringLiteral("user"), c.user).toString();
        c.database = s.value(QStringLiteral("database"), c.database).toString();
        c.catalogueDir = s.value(QStringLiteral("catalogue"), c.catalogueDir).toString();
        // Asked with contains() because the parser throws on empty text; a fallback to an empty
        // value would turn an absent key into an error. The ssl and ssl_verify_name keys below
        // follow the same pattern.
        if (s.contains(QStringLiteral("timeout")))
            c.timeout = secondsOf(s.value(QStringLiteral("timeout")).toString());
        // The settings file itself must be private only when it holds the password; without that
        // key it may be readable by others.
        if (s.contains(QStringLiteral("password"))) {
            requirePrivateFile(o.settingsFile);
            c.password = s.value(QStringLiteral("password")).toString();
        }
        // Read after "password", so the password file wins when both keys are there.
        if (s.contains(QStringLiteral("password_file")))
            c.password = readPasswordFile(s.value(QStringLiteral("password_file")).toString());
        if (s.contains(QStringLiteral("ssl")))
            c.tls = tlsMode(s.value(QStringLiteral("ssl")).toString());
        c.tlsCa = s.value(QStringLiteral("ssl_ca"), c.tlsCa).toString();
        c.tlsCert = s.value(QStringLiteral("ssl_cert"), c.tlsCert).toString();
        c.tlsKey = s.value(QStringLiteral("ssl_key"), c.tlsKey).toString();
        if (s.contains(QStringLiteral("ssl_verify_name")))
            c.tlsVerifyName = onOff(QStringLiteral("ssl_verify_name"), s.value(QStringLiteral("ssl_verify_name")).toString());
    }

    if (p.isSet(host) || p.isSet(port) || p.isSet(socket))
        o.serverConfigured = true;
    if (p.isSet(host))
        c.host = p.value(host);
    if (p.isSet(port)) {
        bool ok = false;
        c.port = p.value(port).toInt(&ok);
        // `ok` is needed besides the range: toInt gives 0 for "abc", and 0 lies within the
        // accepted range of 0 to 65535.
        if (!ok || c.port < 0 || c.port > 65535)
            throw AppError(QStringLiteral("Neplatný port: %1").arg(p.value(port)));
    }
    if (p.isSet(socket))
        c.socket = p.value(socket);
    if (p.isSet(user))
        c.user = p.value(user);
    if (p.isSet(database))
        c.database = p.value(database);
    // Replaces a password from the settings file. That one has already been read by now, so a
    // password_file there that cannot be used has thrown before this point.
    if (p.isSet(passwordFile))
        c.password = readPasswordFile(p.value(passwordFile));
    if (p.isSet(catalogue))
        c.catalogueDir = p.value(catalogue);
    if (p.isSet(timeout))
        c.timeout = secondsOf(p.value(timeout));
    if (p.isSet(driver))
        c.driver = p.value(driver);
    if (p.isSet(ssl))
        c.tls = tlsMode(p.value(ssl));
    if (p.isSet(sslCa))
        c.tlsCa = p.value(sslCa);
    if (p.isSet(sslCert))
        c.tlsCert = p.value(sslCert);
    if (p.isSet(sslKey))
        c.tlsKey = p.value(sslKey);
    if (p.isSet(sslVerifyName))
        c.tlsVerifyName = onOff(QStringLiteral("ssl-verify-name"), p.value(sslVerifyName));
    // Checked only now that both sources are merged, so a path in the settings file that the
    // command line replaces is never looked at.
    c.tlsCa = tlsFile(c.tlsCa, Secret::None);
    c.tlsCert = tlsFile(c.tlsCert, Secret::None);
    c.tlsKey = tlsFile(c.tlsKey, Secret::Key);
    // Both or neither pass. Since the merged values are compared, the certificate may come from
    // the settings file and its key from the command line.
    if (c.tlsCert.isEmpty() != c.tlsKey.isEmpty())
        throw AppError(QStringLiteral("Vlastní certifikát (ssl_cert) a jeho klíč (ssl_key) se zadávají spolu."));
    o.createSchema = p.isSet(createSchema);
    o.check = p.isSet(check);
    o.repair = p.isSet(repair);
    o.thorough = p.isSet(thorough);
    if ((o.repair || o.thorough) && !o.check)
        throw AppError(QStringLiteral("Volby --repair a --thorough patří k volbě --check."));
    // value() is empty for an option that was not given, so an empty path stands for "not asked
    // for"; the check of --import below relies on this.
    o.backupFile = p.value(backup);
    o.restoreFile = p.value(restore);
    o.replace = p.isSet(replace);
    o.importDir = p.value(importDir);
    o.addMissingValues = p.isSet(addMissing);
    o.dryRun = p.isSet(dryRun);
    if ((o.addMissingValues || o.dryRun) && o.importDir.isEmpty())
        throw AppError(QStringLiteral("Volby --add-missing-values a --dry-run patří k volbě --import."));
    // Applies when neither source named a folder, and also when one gave an empty value.
    if (c.catalogueDir.isEmpty())
        c.catalogueDir = defaultCatalogueDir();
    return o;
}

// No path, no file and no such key all give nullopt. A stored empty name comes back as an empty
// string, so the two cases stay distinct.
std::optional<QString> collectorName(const QString &settingsFile)
{
    if (settingsFile.isEmpty() || !QFileInfo::exists(settingsFile))
        return std::nullopt;
    const QSettings s(settingsFile, QSettings::IniFormat);
    if (!s.contains(QStringLiteral("collector")))
        return std::nullopt;
    return s.value(QStringLiteral("collector")).toString();
}

// An empty path means there is nowhere to store, and the call does nothing. On any failure it
// throws, and the settings file keeps its old content, because only the last rename touches it.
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
    // Links are resolved so that the final rename replaces the file a link points to and not the
    // link. canonicalFilePath is empty for a file that does not exist, hence the other call for a
    // new one.
    const QString target = exists ? info.canonicalFilePath() : info.absoluteFilePath();
    QMap<QString, QVariant> values;
    if (exists) {
        const QSettings current(target, QSettings::IniFormat);
        // Must stop here: going on with an unreadable file would leave only the collector in
        // `values`, and the rename would drop the other settings.
        if (current.status() != QSettings::NoError)
            throw failed;
        for (const QString &key : current.allKeys())
            values.insert(key, current.value(key));
    }
    values.insert(QStringLiteral("collector"), name);

    // The temporary files lie in the target's own folder because rename works only within one file
    // system. For settings.ini the names look like .settings.ini.aB3xYz. The folder must exist
    // already, or opening them fails.
    const QString pattern =
        QFileInfo(target).absolutePath() + QStringLiteral("/.") + QFileInfo(target).fileName() + QStringLiteral(".XXXXXX");
    // Both objects delete their files when they go out of scope, so a throw leaves nothing behind.
    // After a successful rename the old name no longer exists and there is nothing to delete.
    QTemporaryFile written(pattern), readBack(pattern);
    // Opening creates the files and fixes their unique names; fileName() is the real name only
    // from then on. Closing keeps both, and QSettings then opens them by name.
    if (!written.open() || !readBack.open())
        throw failed;
    written.close();
    readBack.close();
    {
        QSettings s(written.fileName(), QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            s.setValue(it.key(), it.value());
        // Writes now; otherwise the write would wait for the destructor, after the status was
        // asked.
        s.sync();
        if (s.status() != QSettings::NoError)
            throw failed;
    }
    // Replaces the empty second file. QFile::rename would refuse because the new name exists.
    if (::rename(QFile::encodeName(written.fileName()).constData(), QFile::encodeName(readBack.fileName()).constData()) != 0)
        throw failed;
    {
        const QSettings back(readBack.fileName(), QSettings::IniFormat);
        // With the counts equal and each expected key matching in the loop below, the file can
        // hold neither less nor more than was written. If 5 keys became 6 with the collector, a
        // file cut to 4 is refused here.
        if (back.status() != QSettings::NoError || back.allKeys().size() != values.size())
            throw failed;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            if (back.value(it.key()) != it.value())
                throw failed;
    }
    // The temporary file does not carry the old file's permissions. They are copied before the
    // rename, so the settings never appear under their own name with a different mode; one open to
    // others would make requirePrivateFile refuse a stored password.
    if (exists)
        QFile::setPermissions(readBack.fileName(), QFile::permissions(target));
    if (::rename(QFile::encodeName(readBack.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        throw failed;
}

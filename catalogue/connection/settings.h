#pragma once
// Connection settings: from a settings file in the user's config folder and
// from command-line options (options win). The password is read only from a
// file that nobody but its owner can read; it is never shown or logged.

#include <QString>
#include <QStringList>
#include <optional>

struct ConnectionSettings {
    QString host = QStringLiteral("localhost");   // or a list "db1,db2:3307,db3", tried in order
    int port = 0;                                 // 0: the client library's default
    QString socket;                               // unix socket path; used instead of TCP when set
    QString user = QStringLiteral("root");
    QString password;   // never printed
    QString database = QStringLiteral("zodidivivuzo");
    QString driver = QStringLiteral("QMYSQL");
    QString catalogueDir;   // working directory holding `scan`
    // Seconds a statement may wait for the server's answer (and the longest
    // a lock may hold it up on the server): a server that stops answering
    // counts as gone, and the next server of the list is tried.
    int timeout = 30;
    QString settingsFile;   // the file these came from; the collector's own settings live there too
    // TLS towards the server (connection/tls.h): "auto" encrypts and
    // verifies every server but a local one, "on" every server reached over
    // TCP, "off" none (then the program says so).
    enum class Tls { Auto, On, Off };
    Tls tls = Tls::Auto;
    QString tlsCa;               // CA file the server's certificate must chain to; empty: the system's store
    QString tlsCert;             // the program's own certificate, for servers that ask for one
    QString tlsKey;              // its key: a file only its owner may read
    bool tlsVerifyName = true;   // the certificate must name the server as the settings do
};

struct StartOptions {
    ConnectionSettings connection;
    QString settingsFile;
    bool createSchema = false;   // create the database and its tables, then end
    // True when the settings file or the options name a server (host, socket
    // or port); otherwise the program runs the user's private server.
    bool serverConfigured = false;
    bool check = false;              // check the catalogue, print the report, then end
    bool repair = false;             // with check: make the safe repairs
    bool thorough = false;           // with check: decode every picture fully
    QString backupFile;              // --backup: write a backup of the catalogue there, then end
    QString restoreFile;             // --restore: restore the catalogue from there, then end
    bool replace = false;            // --replace: a restore may replace a catalogue holding data
    QString importDir;               // --import: import the named scans of this folder, then end
    bool addMissingValues = false;   // --add-missing-values: the import adds the lookup values it needs
    bool dryRun = false;             // --dry-run: the import writes nothing, only says what it would do
};

// Default place of the settings file.
QString defaultSettingsFile();
// Default catalogue folder (in the user's data folder).
QString defaultCatalogueDir();

// Reads the settings file (if it exists) and the options in `arguments`
// (argv without the program name is fine too: the first element is skipped).
// Throws AppError with a message for the user when a password file is
// readable by others or an option is malformed.
StartOptions loadStartOptions(const QStringList &arguments);

// Reads a password file, refusing one that its owner does not own alone.
// Throws AppError naming the file.
QString readPasswordFile(const QString &path);

// The collector's name, which heads the exchange sheet: the key "collector"
// of the settings file, empty by default. None when it was never set (the
// program then asks once); an empty name that was set stays empty.
std::optional<QString> collectorName(const QString &settingsFile);
// Stores the collector's name in the settings file (other keys stay as they
// are). Throws AppError when the file cannot be written; the file then
// stays as it was.
void storeCollectorName(const QString &settingsFile, const QString &name);

#include "app/commands.h"
#include "app/app.h"
#include "app/checkcommand.h"
#include "connection/privateserver.h"
#include "backup/backup.h"
#include "backup/staging.h"
#include "connection/database.h"
#include "connection/errors.h"
#include "import/scanimport.h"
#include "records/types.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
void say(const QString &text)
{
    std::printf("%s\n", text.toLocal8Bit().constData());
}
void complain(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

int backup(Database &db, const QString &catalogueDir, const QString &file)
{
    const Backup::Summary s = Backup::write(db, catalogueDir, file);
    say(QStringLiteral("Záloha uložena do %1: %2.").arg(file, s.text()));
    return 0;
}

int restore(Database &db, const QString &catalogueDir, const QString &file, bool replace)
{
    // The whole archive is checked before anything else happens.
    const Backup::Summary inArchive = Backup::verify(file);
    // From here until the restore is done, no can is saved by anybody: the
    // state the safety backup keeps is the state the restore replaces.
    const FileLock noSaves = Backup::excludeSaves(catalogueDir);
    const Backup::CurrentState now = Backup::currentState(db, catalogueDir);
    if (!now.empty()) {
        if (!replace) {
            complain(QStringLiteral("Katalog obsahuje %1 záznamů a %2 souborů scanů; obnova by je nahradila. "
                                    "Spusťte ji s --replace (nejdřív se uloží záloha současného stavu).")
                         .arg(now.records)
                         .arg(now.files));
            return 2;
        }
        const QString safety = Backup::writeSafetyBackup(db, catalogueDir, QDateTime::currentDateTime());
        say(QStringLiteral("Záloha současného stavu uložena do %1.").arg(safety));
    }
    Backup::restore(db, catalogueDir, file);
    say(QStringLiteral("Katalog obnoven ze zálohy %1: %2.").arg(file, inArchive.text()));
    return 0;
}

// Imports a folder of named scans into the catalogue folder (the working
// directory by then); 1 when a file could not be imported.
int importFolder(Database &db, const QString &dir, const StartOptions &options)
{
    const ScanImport::Folder folder = ScanImport::scanFolder(db, dir);
    if (folder.state != ScanImport::FolderState::Ok) {
        complain(folder.message);
        return 1;
    }
    const ScanImport::Summary s =
        ScanImport::importFiles(db, folder, {}, ScanImport::Options{options.addMissingValues, options.dryRun});
    // The counts first, then every file with what became of it.
    std::printf("%s", s.text(true).toLocal8Bit().constData());
    if (!s.error.isEmpty())
        return 3;
    return s.count(ScanImport::Outcome::Failed) > 0 ? 1 : 0;
}
}

bool isCommandLineJob(const StartOptions &options)
{
    return !options.backupFile.isEmpty() || !options.restoreFile.isEmpty() || !options.importDir.isEmpty();
}

int runCommandLineJob(const StartOptions &options)
{
    const ConnectionSettings &c = options.connection;
    if (int(!options.backupFile.isEmpty()) + int(!options.restoreFile.isEmpty()) + int(!options.importDir.isEmpty()) > 1) {
        complain(QStringLiteral("Zálohu, obnovu a import nelze spustit najednou."));
        return 2;
    }
    // The folder to import as the user named it, before the working
    // directory becomes the catalogue folder.
    const QString importDir = options.importDir.isEmpty() ? QString() : QFileInfo(options.importDir).absoluteFilePath();
    Database &db = Database::main();
    try {
        db.open(c);
    } catch (const DatabaseError &e) {
        complain(QStringLiteral("Nepodařilo se spojit s databází: %1").arg(e.serverMessage()));
        return 3;
    } catch (const AppError &e) {
        complain(e.message());
        return 3;
    }
    try {
        // A viewer's account (it may only read) can back up, and try an
        // import without writing; it is told so before anything else.
        const bool writes = !options.restoreFile.isEmpty() || (!importDir.isEmpty() && !options.dryRun);
        if (writes && !db.mayWrite()) {
            complain(QStringLiteral("Tento účet smí katalog jen prohlížet: %1 nelze spustit.")
                         .arg(options.restoreFile.isEmpty() ? QStringLiteral("import") : QStringLiteral("obnovu ze zálohy")));
            db.close();
            return 3;
        }
        // A restore a crash interrupted is finished or undone first, before
        // the scan folder is made where it went missing.
        for (const Backup::SettledRestore &s : Backup::settleInterruptedRestores(db, c.catalogueDir))
            say(s.message);
        if (!QDir().mkpath(c.catalogueDir) || !QDir(c.catalogueDir).mkpath(ScanFiles::dir()))
            throw AppError(QStringLiteral("Složku katalogu %1 nelze vytvořit.").arg(c.catalogueDir));
        int status = 0;
        if (!importDir.isEmpty()) {
            // The pictures go to "scan" below the catalogue folder.
            if (!QDir::setCurrent(c.catalogueDir))
                throw AppError(QStringLiteral("Do složky katalogu %1 nelze přejít.").arg(c.catalogueDir));
            status = importFolder(db, importDir, options);
        } else {
            status = options.backupFile.isEmpty() ? restore(db, c.catalogueDir, options.restoreFile, options.replace)
                                                  : backup(db, c.catalogueDir, options.backupFile);
        }
        db.close();
        return status;
    } catch (const DatabaseError &e) {
        complain(QStringLiteral("Chyba databáze: %1").arg(e.serverMessage()));
    } catch (const AppError &e) {
        complain(e.message());
    }
    db.close();
    return 1;
}

bool wantsHeadlessJob(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        for (const char *option : {"--backup", "--restore", "--import", "--check", "--repair", "--thorough"})
            if (std::strncmp(argv[i], option, std::strlen(option)) == 0
                && (argv[i][std::strlen(option)] == '\0' || argv[i][std::strlen(option)] == '='))
                return true;
    return false;
}

int runHeadlessJob(const QStringList &arguments)
{
    StartOptions options;
    try {
        options = loadStartOptions(arguments);
    } catch (const AppError &e) {
        complain(e.message());
        return 2;
    }
    QStringList args = arguments;
    std::unique_ptr<PrivateServer> server;
    if (!options.serverConfigured) {
        server = std::make_unique<PrivateServer>();
        try {
            server->start();
            options.connection.socket = server->socketPath();
            createSchemaOnServer(options.connection);
        } catch (const AppError &e) {
            complain(e.message());
            return 3;
        } catch (const DatabaseError &e) {
            complain(QStringLiteral("Nepodařilo se spojit s databází: %1").arg(e.serverMessage()));
            return 3;
        }
        args << QStringLiteral("--socket") << server->socketPath();
    }
    if (options.check)
        return runCheckCommand(args);
    return runCommandLineJob(options);
}

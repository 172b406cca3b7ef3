/*
 * Drives one unattended pass over the catalogue and turns its outcome into an exit status. The
 * options give the connection and the folder, the folder becomes the working directory, and
 * interrupted restores are settled before the first report is made. With --repair the fixes are
 * chosen from that first report, and a second report, made afterwards, decides the status. Reports
 * go to the standard output and errors to the error output.
 */
#include "app/checkcommand.h"

#include "app/app.h"
#include "backup/staging.h"
#include "check/cataloguecheck.h"
#include "connection/database.h"
#include "connection/errors.h"
#include "connection/settings.h"

#include <QDir>
#include <cstdio>
#include <cstring>

namespace {
// Flushed after each block, so that a redirected report shows what is done so far while the next
// step is still running.
void print(const QStringList &lines)
{
    for (const QString &line : lines)
        std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void printError(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}
}

// Compares whole arguments and skips argv[0], so a program path or a longer word containing
// "--check" does not count.
bool wantsCheckCommand(int argc, char **argv)
{
    // Its companions too, so that a mistake in them is reported on the
    // command line as well, not in a message box.
    for (int i = 1; i < argc; ++i)
        for (const char *option : {"--check", "--repair", "--thorough"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
    return false;
}

int runCheckCommand(const QStringList &arguments)
{
    using namespace CatalogueCheck;
    StartOptions options;
    try {
        options = loadStartOptions(arguments);
    } catch (const AppError &e) {
        printError(e.message());
        return 2;
    }
    const ConnectionSettings &settings = options.connection;
    // The check creates no folder: a catalogue folder that is not there is
    // a mistake in the settings.
    if (!QDir::setCurrent(settings.catalogueDir)) {
        // The steps below use QDir::currentPath() or get no folder at all, so the working
        // directory has to be the catalogue before they run.
        printError(QStringLiteral("Složka katalogu %1 neexistuje.").arg(settings.catalogueDir));
        return 2;
    }
    Database db;
    try {
        db.open(settings);
        // Asked before the first report line, so that a read-only account gets the refusal alone
        // and no repair is begun.
        if (options.repair && !db.mayWrite()) {
            printError(QStringLiteral("Tento účet smí katalog jen prohlížet: opravy nelze spustit (kontrola bez --repair ano)."));
            return 2;
        }
        print({QStringLiteral("Kontrola katalogu %1").arg(QDir::currentPath())});
        // A restore a crash interrupted is finished or undone before the
        // check looks at the catalogue. Finished or undone, it was a fault
        // found and repaired; a folder left as it is remains one.
        bool restoreFound = false, restoreRemains = false;
        QStringList restores;
        for (const Backup::SettledRestore &s : Backup::settleInterruptedRestores(db, QDir::currentPath())) {
            restores << QStringLiteral("  ") + s.message;
            // InUse is printed but sets neither flag; Kept sets both, so it gives status 1 with or
            // without --repair.
            restoreFound = restoreFound || s.outcome != Backup::SettledRestore::Outcome::InUse;
            restoreRemains = restoreRemains || s.outcome == Backup::SettledRestore::Outcome::Kept;
        }
        if (!restores.isEmpty())
            print(QStringList{QString(), QStringLiteral("Přerušená obnova ze zálohy:")} + restores + QStringList{QString()});
        Options o;
        o.thorough = options.thorough;
        Report report = run(db, o);
        print(reportLines(report));
        if (options.repair && !report.clean()) {
            RepairResult thumbs = remakeThumbnails(thumbnailsToMake(report));
            RepairResult moved = moveUnusedFiles(db, filesToMove(report));
            RepairResult merged = mergeDuplicateLookupValues(db, duplicateLookupValues(report));
            QStringList lines{QString(), QStringLiteral("Opravy:")};
            for (const RepairResult *r : {&thumbs, &moved, &merged}) {
                for (const QString &s : r->done)
                    lines << QStringLiteral("  ") + s;
                for (const QString &s : r->failed)
                    lines << QStringLiteral("  NEPROVEDENO: ") + s;
            }
            // A failed attempt counts as well: this line appears only when none of the three
            // repairs had anything to report.
            if (thumbs.done.isEmpty() && moved.done.isEmpty() && merged.done.isEmpty() && thumbs.failed.isEmpty()
                && moved.failed.isEmpty() && merged.failed.isEmpty())
                lines << QStringLiteral("  Nic z nalezeného nelze opravit automaticky.");
            print(lines);
            // The first report describes the state before the repairs, so the exit status needs a
            // new one.
            report = run(db, o);
            print(QStringList{QString(), QStringLiteral("Kontrola po opravách:")} + reportLines(report));
        }
        db.close();
        const bool found = options.repair ? restoreRemains : restoreFound;
        return report.clean() && !found ? 0 : 1;
    } catch (const DatabaseError &e) {
        printError(startupDatabaseMessage(settings.host, e));
        printError(e.serverMessage());
    } catch (const AppError &e) {
        printError(e.message());
    }
    // Reached only after a caught exception; a check that ran to its end has returned 0 or 1
    // above.
    db.close();
    return 2;
}

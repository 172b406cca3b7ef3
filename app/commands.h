#pragma once
// The jobs the program runs from the command line, without windows, for
// scripts and scheduled tasks. Each prints what it did and returns the exit
// status:
//   0  done
//   1  the job failed (an archive that cannot be written or is damaged, a
//      folder to import that cannot be read, a file that was not imported)
//   2  refused (a restore over a catalogue holding data without --replace)
//   3  the database server cannot be reached (or failed during an import)

#include "connection/settings.h"

// True when the arguments name a job that runs without windows (--backup,
// --restore, --import, --check and its companions); decided before the application
// object is made, so that such a job needs no display.
bool wantsHeadlessJob(int argc, char **argv);
// Runs such a job: the settings' server, or the user's private server when
// none is configured (started, and released at the end, as the program does).
int runHeadlessJob(const QStringList &arguments);

// True when the options name a command-line job.
bool isCommandLineJob(const StartOptions &options);
// Runs it (the catalogue folder is the settings' one).
int runCommandLineJob(const StartOptions &options);

#pragma once
// The check of the catalogue from the command line, for a scheduled job:
//   vorna_zodidivivuzo --check [--thorough] [--repair] [connection options]
// prints the report and ends without a window. A restore a crash
// interrupted is finished or undone first (backup/staging.h) and counts as
// something found (after --repair: as repaired, unless its folder had to
// be left as it is). Exit status: 0 when the
// catalogue is clean, 1 when the check found something (after --repair:
// when something remains that the safe repairs do not cover), 2 when the
// check could not run (options, connection, folder).

#include <QStringList>

// True when the arguments ask for the check or name one of its options (decided before the application
// object is made, so that the check needs no display).
bool wantsCheckCommand(int argc, char **argv);

int runCheckCommand(const QStringList &arguments);

#pragma once
// Picture files in "scan" that no record names, set aside into the folder
// "scan/nepouzite" rather than deleted or taken over.
//
// Such files lie under a scan name that no stored record has when a save or
// an import was killed between its files and its row, or when files were
// copied in by hand. Nothing says what they show, so a record that comes to
// that name (a lookup value renamed, an update in the editor) must neither
// show them as its own pictures nor lose its own for them: they are moved
// aside first, and the record's own pictures then move to the name as
// usual. A file keeps its name in "scan/nepouzite"; a name taken there gets
// " (2)", " (3)" and on before ".jpg". A move is one rename within the file
// system, so a file is always whole under one of its two names, and nothing
// is ever deleted.

#include <QString>
#include <QStringList>

class QDir;

namespace UnusedFiles {

// The folder inside "scan" the files go to.
QString folderName();   // "nepouzite"
QString folder();       // "scan/nepouzite"

// A free name for `file` in `dir`: the name itself, or "stem (2).jpg" and on.
QString freeNameIn(const QDir &dir, const QString &file);

// Before a record that has the scan name `ownName` takes the name
// `scanName`, which no stored record has: moves the full picture and the
// thumbnail lying under `scanName` into folder(). A file that is the very
// file of `ownName` under a second name (a link that a killed rename left)
// is the record's own picture and stays. Returns the new paths of the files
// moved. Throws AppError when the folder cannot be made or a file cannot be
// moved; a file moved before that stays moved (nobody names it).
QStringList setAside(const QString &scanName, const QString &ownName);

}   // namespace UnusedFiles

#pragma once
// The manifest of a backup and the names inside its archive, for
// catalogue/backup/ only: the program and format it records, where the
// table files, the pictures and the manifest lie in the archive, the JSON
// of one listed file, and the check of a manifest against what one pass
// over an archive found (backup/backup.h describes the archive's layout).
//
// Not here: the reading of the archive (backup/tararchive.h), nor the
// writing of the manifest's head and its place, last in the archive (the
// backup itself, backup.cpp). The check holds neither the manifest's list
// nor the archive's in memory; it throws AppError at the first difference.

#include "backup/backup.h"
#include "backup/files.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

namespace Backup {

inline const QString kProgram = QStringLiteral("vorna_zodidivivuzo");
inline constexpr int kFormat = 1;
inline const QByteArray kManifest = QByteArrayLiteral("manifest.json");
inline const QByteArray kTablesDir = QByteArrayLiteral("tables/");
inline const QByteArray kScanDir = QByteArrayLiteral("scan/");

// The archive's name of a table's file: tables/<table>.tsv.
QString tableEntry(const QString &table);

// A string in JSON: UTF-8 passes as it is. Plain runs are appended whole
// (the manifest holds a line for each of many thousand pictures).
void appendJson(QByteArray &out, QByteArrayView s);

// The manifest's line for one file: {"path": "...", "size": N, "sha256": "..."},
// into `line` (emptied first; one buffer serves every file).
void manifestLine(QByteArray &line, const QByteArray &path, qint64 size, const QByteArray &sha);

// What one pass over an archive found.
struct ReadResult {
    Summary summary;
    QHash<QString, qint64> tableRows;   // rows of each table file
};

// Checks the manifest (staged in `manifest`) against the entries the pass
// found (listed in `seen`, one "size\tsha256\tpath" line each, in the
// archive's order): the same files in the same order, each with its size
// and checksum, and every table with its row count. Neither list is held
// in memory.
void checkManifest(Scratch &manifest, Scratch &seen, ReadResult &result);

}   // namespace Backup

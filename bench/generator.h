#pragma once
// Fills a catalogue database with a sample collection: lookup tables of a
// realistic size, records with every field used (some can kinds held several
// times), and the scan pictures in the catalogue folder's `scan` directory.
// The same seed gives the same collection.

#include "connection/database.h"

#include <QDate>
#include <QString>
#include <functional>

struct GeneratorOptions {
    qint64 records = 1000;
    quint32 seed = 1;
    QString catalogueDir;                         // holds `scan`; empty: write no pictures
    bool scans = true;                            // write the pictures
    int bigScans = 0;                             // how many scans are 4000 x 3000 pictures
    bool replace = false;                         // empty a catalogue that has data first
    bool onlyIfEmpty = false;                     // leave a catalogue that has data as it is, without an error
    QDate lastAcquisition = QDate(2026, 6, 30);   // acquisition dates end here
};

struct GeneratorReport {
    qint64 records = 0;
    qint64 lookupRows = 0;
    qint64 duplicatedKinds = 0;   // can kinds held more than once
    qint64 scanNames = 0;         // distinct scan names (pairs of picture files)
    qint64 files = 0;             // picture files written
    qint64 bigFiles = 0;          // of which 12-megapixel pictures
    qint64 databaseMs = 0;
    qint64 picturesMs = 0;
    qint64 existingRows = 0;   // rows found in the catalogue before
    bool skipped = false;      // nothing done: the catalogue had data (onlyIfEmpty)
};

// Runs on an open connection to the catalogue database (its tables are
// created when missing). A catalogue that holds any row is refused (AppError)
// unless `replace` empties it first or `onlyIfEmpty` skips it. Throws
// DatabaseError or AppError.
GeneratorReport generateCatalogue(Database &db, const GeneratorOptions &options,
                                  const std::function<void(const QString &)> &progress = {});

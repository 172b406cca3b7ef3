#pragma once
// The scan names of generated records, which name their picture files.
//
// NOTE: this is a local stand-in that writes names by the scan-name grammar
// (encoding a stored record through its lookup texts). Once the editor's
// shared scan-name encoder is in the tree, `sampleScanName` must call it
// instead, so that the generated files are named exactly as the program
// names them.

#include "catalogue/types.h"

#include <QHash>

// The texts of the seven lookup tables, by id.
struct SampleLookups {
    QHash<int, QString> znacky, velikosti, varianty, jazyky, potisky, vyroba, kody;
};

// The scan name of a record whose lookup ids are all set.
QString sampleScanName(const TZaznam &z, const SampleLookups &l);

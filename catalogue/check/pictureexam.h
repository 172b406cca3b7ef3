#pragma once
// The check's look at one picture file (internal to catalogue/check/): its
// pixel size and whether it is whole. The quick look reads the JPEG header
// and the last bytes of the file (no decoder); the thorough look decodes the
// whole picture with ScanStore::loadPicture. A problem is a Czech text in the
// result, never an exception. Which record a file belongs to, whether it is
// a full picture or a thumbnail, and what the report says of it are the
// run's business (checkrun.cpp), not this unit's.

#include <QSize>
#include <QString>

namespace CatalogueCheck {

// A picture file as its header (or, thorough, its decoding) shows it.
struct Picture {
    bool readable = false;
    QSize size;
    QString problem;
};

// The quick look, or with `thorough` a full decode.
Picture examine(const QString &path, bool thorough);

}   // namespace CatalogueCheck

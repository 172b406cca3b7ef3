#pragma once
// The capped picture reader of ScanStore, for the units of catalogue/pictures/
// that read or convert picture files (an internal header: the program and the
// tests use scanstore.h). A file larger than kMaxFileBytes, a picture with
// more than kMaxPixels pixels, a truncated or corrupt picture is refused with
// an AppError before its pixels are decoded; nothing is written. Encoding and
// writing files are scanwrite.cpp's business, not this reader's.

#include "pictures/scanstore.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace ScanStore {

// The whole file at `path`, at most kMaxFileBytes of it. Throws AppError for
// a missing, unreadable, empty or oversized file.
QByteArray readCapped(const QString &path);

struct Decoded {
    QImage image;
    QByteArray format;   // "jpeg", "png", ...
};

// Decodes picture data read by readCapped (`path` names it in the messages)
// with the pixel cap; `box` as in loadPicture. Throws AppError.
Decoded decode(const QByteArray &data, const QString &path, const QSize &box);

}   // namespace ScanStore

#pragma once
// The header of JPEG data read without a decoder: the markers from the start
// of the data up to the first scan, giving the pixel size of the frame and
// whether the picture's Exif orientation turns it by 90 degrees (as Qt's
// reader applies it). The quick check of the catalogue reads only these first
// bytes of every picture, and the last ones for the end marker.
//
// The header is taken as readable only when it is plainly well formed: every
// segment lies whole in the data, a frame header (SOF) with a size and one to
// four components comes before the first scan (SOS). Anything else is left to
// a real decoder (Bad), which then says what is wrong in its own words.

#include <QSize>
#include <cstddef>

namespace JpegHeader {

enum class Status {
    Ok,         // size (and turned) are known
    NeedMore,   // the data ends inside the header: read `needed` bytes and parse again
    NotJpeg,    // the data does not start with a JPEG start marker
    Bad,        // not a plainly well-formed header
};

struct Info {
    Status status = Status::Bad;
    QSize size;            // as shown: width and height swapped when turned
    bool turned = false;   // the Exif orientation turns the picture by 90 degrees
    size_t needed = 0;     // NeedMore: the bytes wanted at least
};

Info parse(const unsigned char *data, size_t length);

// Whether the last bytes of JPEG data end with its end marker (EOI);
// zero bytes and line ends written after it are allowed.
bool endsWithEndMarker(const unsigned char *tail, size_t length);

}

#include "pictures/jpegheader.h"

#include <cstring>

namespace JpegHeader {

namespace {

unsigned be16(const unsigned char *p)
{
    return (unsigned(p[0]) << 8) | p[1];
}

// The orientation tag (0x0112) of an Exif segment's first directory; 0 when
// the segment has none or cannot be read.
unsigned exifOrientation(const unsigned char *p, size_t n)
{
    // "Exif\0\0", then a TIFF header: byte order, 42, offset of the first directory.
    if (n < 14 || std::memcmp(p, "Exif\0\0", 6) != 0)
        return 0;
    const unsigned char *t = p + 6;
    const size_t tn = n - 6;
    bool little;
    if (t[0] == 'I' && t[1] == 'I')
        little = true;
    else if (t[0] == 'M' && t[1] == 'M')
        little = false;
    else
        return 0;
    auto u16 = [&](size_t at) -> unsigned {
        return little ? (unsigned(t[at + 1]) << 8) | t[at] : (unsigned(t[at]) << 8) | t[at + 1];
    };
    auto u32 = [&](size_t at) -> size_t {
        return little ? (size_t(u16(at + 2)) << 16) | u16(at) : (size_t(u16(at)) << 16) | u16(at + 2);
    };
    if (u16(2) != 42)
        return 0;
    const size_t dir = u32(4);
    if (dir + 2 > tn)
        return 0;
    const unsigned entries = u16(dir);
    for (unsigned e = 0; e < entries; ++e) {
        const size_t at = dir + 2 + size_t(e) * 12;
        if (at + 12 > tn)
            return 0;
        if (u16(at) == 0x0112)
            return u16(at + 2) == 3 ? u16(at + 8) : 0;   // SHORT, the value in place
    }
    return 0;
}

bool isFrame(unsigned m)
{
    // SOF0..SOF15 but DHT (C4), JPG (C8) and DAC (CC)
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

}   // namespace

Info parse(const unsigned char *d, size_t n)
{
    Info info;
    if (n < 2)
        return Info{n == 0 ? Status::Bad : Status::NeedMore, {}, false, 2};
    if (d[0] != 0xFF || d[1] != 0xD8)
        return Info{Status::NotJpeg, {}, false, 0};
    bool frame = false;
    unsigned orientation = 0;
    QSize stored;
    size_t i = 2;
    for (;;) {
        // A marker: 0xFF, any fill bytes 0xFF, the code.
        if (i >= n)
            return Info{Status::NeedMore, {}, false, i + 4};
        if (d[i] != 0xFF)
            return info;   // Bad: bytes between segments
        while (i < n && d[i] == 0xFF)
            ++i;
        if (i >= n)
            return Info{Status::NeedMore, {}, false, i + 4};
        const unsigned m = d[i++];
        if (m == 0x00 || m == 0xD8 || m == 0xD9 || (m >= 0xD0 && m <= 0xD7) || m == 0x01)
            return info;   // Bad: no marker may stand here before the first scan
        if (i + 2 > n)
            return Info{Status::NeedMore, {}, false, i + 2};
        const size_t len = be16(d + i);
        if (len < 2)
            return info;
        if (i + len > n)
            return Info{Status::NeedMore, {}, false, i + len};
        const unsigned char *body = d + i + 2;
        const size_t bodyLength = len - 2;
        if (isFrame(m)) {
            // precision, height, width, components (3 bytes each)
            if (frame || bodyLength < 6)
                return info;
            const unsigned precision = body[0];
            const unsigned height = be16(body + 1), width = be16(body + 3), components = body[5];
            if ((precision != 8 && precision != 12) || height == 0 || width == 0 || components < 1 || components > 4
                || bodyLength != 6 + 3 * size_t(components))
                return info;
            stored = QSize(int(width), int(height));
            frame = true;
        } else if (m == 0xE1 && orientation == 0) {
            orientation = exifOrientation(body, bodyLength);
        } else if (m == 0xDA) {
            if (!frame)
                return info;
            info.status = Status::Ok;
            info.turned = orientation >= 5 && orientation <= 8;
            info.size = info.turned ? stored.transposed() : stored;
            return info;
        }
        i += len;
    }
}

bool endsWithEndMarker(const unsigned char *tail, size_t n)
{
    while (n > 0 && (tail[n - 1] == '\0' || tail[n - 1] == '\n' || tail[n - 1] == '\r'))
        --n;
    return n >= 2 && tail[n - 2] == 0xFF && tail[n - 1] == 0xD9;
}

}

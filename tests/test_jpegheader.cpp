// The JPEG header as the quick check reads it, against Qt's own reader on
// real JPEG data: the same pixel size and turn, and what is not plainly a
// whole header left to the reader.
#include "pictures/jpegheader.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTest>

namespace {

QByteArray jpeg(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG", 80);
    return out;
}

QByteArray be16(int v)
{
    return QByteArray(1, char((v >> 8) & 0xFF)) + QByteArray(1, char(v & 0xFF));
}

// An APP1 Exif segment (big-endian TIFF) whose first directory holds the orientation.
QByteArray exifSegment(int orientation)
{
    QByteArray tiff("MM\0\x2A\0\0\0\x08", 8);
    tiff += be16(1);   // one entry
    tiff += be16(0x0112) + be16(3) + QByteArray("\0\0\0\x01", 4) + be16(orientation) + be16(0);
    tiff += QByteArray(4, '\0');   // no next directory
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    return QByteArray("\xFF\xE1", 2) + be16(body.size() + 2) + body;
}

// A comment segment of `n` bytes, to push the frame header far into the file.
QByteArray commentSegment(int n)
{
    return QByteArray("\xFF\xFE", 2) + be16(n + 2) + QByteArray(n, 'x');
}

QByteArray afterStart(const QByteArray &data, const QByteArray &segments)
{
    return data.left(2) + segments + data.mid(2);
}

JpegHeader::Info parse(const QByteArray &d)
{
    return JpegHeader::parse(reinterpret_cast<const unsigned char *>(d.constData()), size_t(d.size()));
}

QSize qtSize(const QByteArray &d)
{
    QBuffer b;
    b.setData(d);
    b.open(QIODevice::ReadOnly);
    QImageReader r(&b, "jpeg");
    QSize s = r.size();
    if (r.transformation() & QImageIOHandler::TransformationRotate90)
        s.transpose();
    return s;
}

}   // namespace

class TestJpegHeader : public QObject {
    Q_OBJECT
private slots:
    // Whole headers: the size Qt's reader gives, the turn of the orientation.
    void sizeAsQtReadsIt_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("turned");
        const QByteArray plain = jpeg(40, 30);
        QTest::newRow("plain") << plain << false;
        QTest::newRow("orientation 1") << afterStart(plain, exifSegment(1)) << false;
        QTest::newRow("orientation 3 (upside down)") << afterStart(plain, exifSegment(3)) << false;
        QTest::newRow("orientation 6 (turned)") << afterStart(plain, exifSegment(6)) << true;
        QTest::newRow("orientation 8 (turned)") << afterStart(plain, exifSegment(8)) << true;
        QTest::newRow("long header") << afterStart(plain, commentSegment(60000) + commentSegment(30000)) << false;
        QTest::newRow("1 x 1") << jpeg(1, 1) << false;
    }
    void sizeAsQtReadsIt()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, turned);
        const JpegHeader::Info info = parse(data);
        QCOMPARE(info.status, JpegHeader::Status::Ok);
        QCOMPARE(info.turned, turned);
        QCOMPARE(info.size, qtSize(data));
        QVERIFY(JpegHeader::endsWithEndMarker(reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size())));
    }

    // Data cut inside the header asks for more, as far as the segment that
    // was cut; the end marker is missing from data cut after the header.
    void cutData()
    {
        const QByteArray data = afterStart(jpeg(40, 30), commentSegment(20000));
        const JpegHeader::Info cut = parse(data.left(16 * 1024));
        QCOMPARE(cut.status, JpegHeader::Status::NeedMore);
        QCOMPARE(cut.needed, size_t(2 + 4 + 20000));
        QCOMPARE(parse(data.left(cut.needed)).status, JpegHeader::Status::NeedMore);   // the frame is still ahead
        QCOMPARE(parse(data).status, JpegHeader::Status::Ok);
        const QByteArray truncated = data.left(data.size() - 10);
        QCOMPARE(parse(truncated).status, JpegHeader::Status::Ok);
        QVERIFY(!JpegHeader::endsWithEndMarker(reinterpret_cast<const unsigned char *>(truncated.constData()),
                                               size_t(truncated.size())));
        const QByteArray padded = data + QByteArray("\0\0\r\n", 4);
        QVERIFY(
            JpegHeader::endsWithEndMarker(reinterpret_cast<const unsigned char *>(padded.constData()), size_t(padded.size())));
    }

    // What is not plainly a JPEG header goes to the reader.
    void notPlainlyAHeader_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("status");
        const QByteArray plain = jpeg(40, 30);
        QByteArray png;
        {
            QBuffer b(&png);
            b.open(QIODevice::WriteOnly);
            QImage(4, 4, QImage::Format_RGB32).save(&b, "PNG");
        }
        // The frame header's width set to 0.
        QByteArray noWidth = plain;
        const qsizetype sof = noWidth.indexOf("\xFF\xC0");
        noWidth[sof + 7] = 0;
        noWidth[sof + 8] = 0;
        QTest::newRow("png") << png << int(JpegHeader::Status::NotJpeg);
        QTest::newRow("text") << QByteArray("hello") << int(JpegHeader::Status::NotJpeg);
        QTest::newRow("empty") << QByteArray() << int(JpegHeader::Status::Bad);
        QTest::newRow("width 0") << noWidth << int(JpegHeader::Status::Bad);
        QTest::newRow("garbage after start") << QByteArray("\xFF\xD8garbage and more", 18) << int(JpegHeader::Status::Bad);
        QTest::newRow("scan before frame") << QByteArray("\xFF\xD8\xFF\xDA\0\x02", 6) << int(JpegHeader::Status::Bad);
        QTest::newRow("end before frame") << QByteArray("\xFF\xD8\xFF\xD9", 4) << int(JpegHeader::Status::Bad);
    }
    void notPlainlyAHeader()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, status);
        QCOMPARE(int(parse(data).status), status);
    }
};

QTEST_GUILESS_MAIN(TestJpegHeader)
#include "test_jpegheader.moc"

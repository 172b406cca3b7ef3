// The scan picture files: names, writing, sharing, moving, removing and
// reading, on real JPEG and PNG files in a temporary catalogue folder.
#include "pictures/scanstore.h"
#include "tests/fixture.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ScanStore;

namespace {

// A file that is missing or cannot be opened reads as an empty array, the same result as an empty
// file. A comparison against known non-empty bytes therefore also proves that the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE return only from this helper, which has to be void for that. A failure here
// is recorded, but the calling test runs on.
void writeBytes(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), data.size());
}

// A picture with detail in it, so that the JPEG quality shows in the size.
QImage noisyImage(int w, int h, bool alpha = false)
{
    QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The fixed seed makes two calls with the same size give identical pixels. The tests rely on
    // this when they encode the same picture again and compare bytes.
    QRandomGenerator rng(42);
    // Red is random, green grows with x and blue with y. With alpha the left half is fully
    // transparent and the right half opaque: at w = 200, columns 0 to 99 have alpha 0 but still
    // carry their colours.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(int(rng.bounded(256)), (x * 255) / w, (y * 255) / h, alpha ? (x < w / 2 ? 0 : 255) : 255));
    return img;
}

// Encodes in memory; quality -1 leaves the choice to the format's default. A failure ends the
// whole run with qFatal, because QVERIFY cannot be used in a function that returns a value.
QByteArray encoded(const QImage &img, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    QImageWriter w(&b, format);
    w.setQuality(quality);
    if (!w.write(img))
        qFatal("cannot encode test picture");
    return bytes;
}

// Puts the source in the current directory, beside the scan folder and not inside it, so
// scanEntries() never counts it. The returned path is absolute. The file is closed, and so
// flushed, when f goes out of scope.
QString source(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir::currentPath() + QStringLiteral("/") + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write test source");
    return path;
}

// Every entry of the scan folder, hidden ones included (temporary files).
QStringList scanEntries()
{
    // Sorting by name gives a fixed order, which the tests that compare the whole list with an
    // expected one depend on.
    return QDir(ScanFiles::dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The format is read from the bytes, not from the extension. A PNG stored under a .jpg name would
// be reported as png and fail the comparison.
QByteArray imageFormat(const QString &path)
{
    QImageReader r(path);
    r.setDecideFormatFromContent(true);
    return r.format();
}

// Bitwise form of the CRC-32 that PNG chunks carry: it starts from all ones, takes the lowest bit
// first and is inverted at the end. The term 0u - (c & 1u) is a mask, all ones when the low bit is
// set and zero otherwise, so the polynomial is applied without a branch.
quint32 crc32(const QByteArray &data)
{
    quint32 c = 0xFFFFFFFFu;
    for (char ch : data) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Overwrites four existing bytes, highest first, and never grows the array: at + 4 must not exceed
// its size. For example 30000 is 0x7530 and is written as 00 00 75 30.
void putBE32(QByteArray &d, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}

// A small valid PNG whose header announces width x height.
QByteArray pngAnnouncing(int width, int height)
{
    // Only the header is altered afterwards. The pixel data stays that of an 8x8 picture, so the
    // file is tiny whatever size it claims.
    QByteArray d = encoded(noisyImage(8, 8), "png");
    // Signature (8), IHDR length (4), "IHDR" at 12, width at 16, height at 20, CRC at 29.
    putBE32(d, 16, quint32(width));
    putBE32(d, 20, quint32(height));
    // The CRC covers the chunk type and its data, 4 + 13 = 17 bytes from offset 12. It has to be
    // computed after width and height are in place; with a stale CRC the header would be rejected
    // as damaged and its size never judged.
    putBE32(d, 29, crc32(d.mid(12, 17)));
    return d;
}

// A small valid JPEG whose frame header (SOF0) announces width x height.
QByteArray jpegAnnouncing(int width, int height)
{
    // The writer produces a baseline JPEG by default, and that is the kind whose frame header is
    // marked FF C0.
    QByteArray d = encoded(noisyImage(16, 16), "jpeg", 90);
    const int sof = int(d.indexOf(QByteArray("\xFF\xC0", 2)));
    if (sof < 0)
        qFatal("no SOF0 in test JPEG");
    // After the two marker bytes come a two-byte length and one byte of precision, so height
    // starts at +5 and width at +7, both high byte first. 30000 becomes 75 30. The fields have 16
    // bits, so larger values than 65535 do not fit.
    d[sof + 5] = char(height >> 8);
    d[sof + 6] = char(height & 0xFF);
    d[sof + 7] = char(width >> 8);
    d[sof + 8] = char(width & 0xFF);
    return d;
}

// A JPEG with an APP1 segment inserted after its start marker.
QByteArray withApp1(const QByteArray &jpeg, const QByteArray &payload)
{
    QByteArray seg("\xFF\xE1", 2);
    // The segment length counts its own two bytes but not the marker, hence the + 2. It is stored
    // in 16 bits, which limits the payload to 65533 bytes.
    const int len = int(payload.size()) + 2;
    seg.append(char(len >> 8)).append(char(len & 0xFF)).append(payload);
    // The first two bytes are the start marker, which must stay in front. Everything after it
    // moves back unchanged.
    return jpeg.left(2) + seg + jpeg.mid(2);
}

// EXIF data saying the picture is to be turned 90 degrees clockwise.
QByteArray exifTurned()
{
    // The length is given explicitly because the data contains NUL bytes, at which a plain C
    // string would end. The sum is the Exif mark (6), the TIFF header (8), the entry count (2),
    // one entry (12) and the offset of the next directory (4), 32 bytes together. MM announces
    // high byte first.
    return QByteArray("Exif\0\0MM\0\x2A\0\0\0\x08"           // TIFF header, first IFD at 8
                      "\0\x01"                               // one entry
                      "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0"   // Orientation = 6
                      "\0\0\0\0",
                      6 + 8 + 2 + 12 + 4);
}

// The value is the highest memory use of the process so far, in kilobytes on Linux, and it never
// falls. The difference between two readings shows only growth beyond the earlier peak.
long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The fields of a typical record; `field` (1..27) replaced by `text`.
QStringList fieldsWith(int field = 0, const QString &text = QString())
{
    // The order of the 27 entries is the order joinFields() writes them in. The note, field 13, is
    // empty here, so noteForNameBytes() can measure the name without it.
    QStringList f = {QStringLiteral("Monster"),
                     QStringLiteral("Ultra"),
                     QStringLiteral("500"),
                     QStringLiteral("CZ"),
                     QStringLiteral("a01"),
                     QStringLiteral("Ball"),
                     QStringLiteral("500"),
                     QStringLiteral("CZ"),
                     QStringLiteral("Ball"),
                     QStringLiteral("digital"),
                     QStringLiteral("NG01"),
                     QStringLiteral("L123"),
                     QString(),
                     QStringLiteral("14.03.2018"),
                     QString(),
                     QStringLiteral("1"),
                     QStringLiteral("0"),
                     QStringLiteral("1"),
                     QStringLiteral("silver"),
                     QStringLiteral("1"),
                     QStringLiteral("1"),
                     QStringLiteral("2"),
                     QString(),
                     QString(),
                     QString(),
                     QStringLiteral("B2"),
                     QStringLiteral("17")};
    // Field numbers start at 1, as in NameCheck::field, and 0 leaves the record as it is.
    if (field >= 1)
        f[field - 1] = text;
    return f;
}

// A note that makes the whole name exactly `bytes` long, of two-byte Czech
// letters (and one "a" when the count is odd).
QString noteForNameBytes(int bytes)
{
    // The name with an empty note takes 100 bytes: 74 of text and 26 separators. For a target of
    // 246 bytes, 146 remain, which is 73 two-byte letters. For 247 bytes the remainder is 147, so
    // an "a" goes in front of the same 73 letters.
    const int rest = bytes - int(joinFields(fieldsWith(13, QString())).toUtf8().size());
    QString note = QString(rest / 2, QChar(0x010D));   // "č"
    if (rest % 2)
        note.prepend(QLatin1Char('a'));
    return note;
}

// The joined form of fieldsWith(), written out in full so that nameFields() checks the separators
// against a literal and not against joinFields() itself.
const QString kName =
    QStringLiteral("Monster_Ultra-500-CZ-a01-Ball_500_CZ_Ball_digital_NG01_L123__14.03.2018__1_0_1_silver_1_1_2____B2_17");
// A second valid name, with an accented letter in it. In scanEntries() its full picture sorts
// before the "mini_" files, since capital letters come before small ones.
const QString kOther = QStringLiteral("Zenit_Mango-250-PL-b-P1_250_PL_P1_folie___dárek___0_1_0__0_0_1_R1_3_12__");

}   // namespace

// Each data-driven test is a pair of slots: the one ending in _data fills a table and the other
// runs once per row. Most tests call a prepare function, which writes files at once, and then
// either commit() the returned plan or roll it back, and finally compare the scan folder with what
// should be left.
class TestScanStore : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test and every table row, so none sees the files of another. The _data
    // slots run outside this pair and must not use the catalogue folder.
    void init() { m_folder.reset(new CatalogueFolder); }
    // Destroying the folder here, and not in the next init(), means the old one is gone before a
    // new one is built.
    void cleanup() { m_folder.reset(); }

    // ------------------------------------------------------------ names

    void nameFields()
    {
        QCOMPARE(joinFields(fieldsWith()), kName);
        // An empty list must still produce the separators between 27 fields: 4 dashes and 22
        // underscores, 26 in all.
        QCOMPARE(joinFields({}).count(QLatin1Char('_')) + joinFields({}).count(QLatin1Char('-')), 26);
        QCOMPARE(ScanFiles::fullPath(kName), QStringLiteral("scan/") + kName + QStringLiteral(".jpg"));
        QCOMPARE(ScanFiles::thumbPath(kName), QStringLiteral("scan/mini_") + kName + QStringLiteral(".jpg"));
    }

    void nameCheck_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<int>("fault");
        // The number of the field to blame, counted from 1; 0 goes with a name that has no fault.
        QTest::addColumn<int>("field");
        // A piece of the Czech message the user would see. An empty text means that the wording is
        // not checked.
        QTest::addColumn<QString>("mentions");

        QTest::newRow("typical record") << fieldsWith() << int(NameFault::None) << 0 << QString();
        QTest::newRow("leading dash is a name") << fieldsWith(1, QStringLiteral("-rf")) << int(NameFault::None) << 0 << QString();
        QTest::newRow("slash in note") << fieldsWith(13, QStringLiteral("1/2 plná")) << int(NameFault::Slash) << 13
                                       << QStringLiteral("„Poznámka“");
        QTest::newRow("dot-dot path in shelf")
            << fieldsWith(23, QStringLiteral("../../etc")) << int(NameFault::Slash) << 23 << QStringLiteral("„Regál“");
        // The line break sits inside the text, not at its end, so trimming the field would not
        // remove it.
        QTest::newRow("line break in note") << fieldsWith(13, QStringLiteral("řádek\ndruhý")) << int(NameFault::LineBreak) << 13
                                            << QStringLiteral("konec řádku");
        QTest::newRow("carriage return in batch")
            << fieldsWith(12, QStringLiteral("L1\r")) << int(NameFault::LineBreak) << 12 << QStringLiteral("„Šarže“");
        // A QString can hold a NUL, while a file name handed to the system ends at the first one.
        // Let through, the name on disk would be shorter than the one recorded.
        QTest::newRow("NUL in box position")
            << fieldsWith(27, QStringLiteral("1") + QChar(0)) << int(NameFault::Nul) << 27 << QStringLiteral("NUL");
        QTest::newRow("first faulty field named")
            << fieldsWith(2, QStringLiteral("a/b")) + QStringList() << int(NameFault::Slash) << 2 << QStringLiteral("„Varianta“");
        QTest::newRow("exactly at the limit")
            << fieldsWith(13, noteForNameBytes(kNameMaxBytes)) << int(NameFault::None) << 0 << QString();
        // The extra byte is a single "a", so one character has to go although the limit counts
        // bytes. The note is by far the longest field and is the one named.
        QTest::newRow("one byte over, Czech letters")
            << fieldsWith(13, noteForNameBytes(kNameMaxBytes + 1)) << int(NameFault::TooLong) << 13 << QStringLiteral("o 1 znak");
        // 200 letters of two bytes each make this field 400 bytes long, over the limit by itself,
        // so field 2 is expected and not the note.
        QTest::newRow("far over, longest field named")
            << fieldsWith(2, QString(200, QChar(0x0161))) << int(NameFault::TooLong) << 2 << QStringLiteral("„Varianta“");
    }

    void nameCheck()
    {
        QFETCH(QStringList, fields);
        QFETCH(int, fault);
        QFETCH(int, field);
        QFETCH(QString, mentions);
        const NameCheck c = checkFields(fields);
        QCOMPARE(int(c.fault), fault);
        QCOMPARE(c.field, field);
        // A message must be present exactly when there is a fault: a refusal without a reason
        // fails here, and so does a reason given with a good name.
        QCOMPARE(c.ok(), c.message.isEmpty());
        if (!mentions.isEmpty())
            QVERIFY2(c.message.contains(mentions), qPrintable(c.message));
        // The whole-name check agrees on the verdict.
        QCOMPARE(checkName(joinFields(fields)).ok(), c.ok());
    }

    void nameCheckWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("fault");
        QTest::newRow("typical") << kName << int(NameFault::None);
        QTest::newRow("empty") << QString() << int(NameFault::Empty);
        QTest::newRow("dot") << QStringLiteral(".") << int(NameFault::DotName);
        QTest::newRow("dot-dot") << QStringLiteral("..") << int(NameFault::DotName);
        QTest::newRow("path") << QStringLiteral("../victim") << int(NameFault::Slash);
        // 123 letters of two bytes are exactly 246 bytes. This row and the next have 123 and 124
        // characters, so a limit counted in characters would not tell them apart from much shorter
        // names.
        QTest::newRow("246 bytes") << QString(123, QChar(0x017E)) << int(NameFault::None);
        QTest::newRow("247 bytes") << QStringLiteral("a") + QString(123, QChar(0x017E)) << int(NameFault::TooLong);
    }

    void nameCheckWhole()
    {
        QFETCH(QString, name);
        QFETCH(int, fault);
        QCOMPARE(int(checkName(name).fault), fault);
    }

    // A name at the limit really names both files on disk; one byte more is
    // refused before anything is written.
    void nameLimitOnDisk()
    {
        const QString src = source(QStringLiteral("src.jpg"), encoded(noisyImage(40, 30), "jpeg", 90));
        const QString atLimit = joinFields(fieldsWith(13, noteForNameBytes(kNameMaxBytes)));
        // The thumbnail has the longer of the two file names and so sets the limit: "mini_" (5) +
        // 246 + ".jpg" (4) = 255 bytes.
        QCOMPARE(int(QFile::encodeName(QStringLiteral("mini_") + atLimit + QStringLiteral(".jpg")).size()), kFileNameMaxBytes);
        SavePlan plan = prepareInsert(src, atLimit);
        plan.commit();
        QVERIFY(QFileInfo(ScanFiles::fullPath(atLimit)).isFile());
        QVERIFY(QFileInfo(ScanFiles::thumbPath(atLimit)).isFile());
        // A thumbnail keeps the width and height of its picture; what makes it small is the low
        // JPEG quality.
        QCOMPARE(loadThumbnail(atLimit).size(), QSize(40, 30));

        const QString over = joinFields(fieldsWith(13, noteForNameBytes(kNameMaxBytes + 1)));
        QVERIFY_THROWS_EXCEPTION(AppError, prepareInsert(src, over));
        // Only the pair from the first half is there, so the refused name left neither a picture
        // nor a temporary file.
        QCOMPARE(scanEntries().size(), 2);
    }

    // ------------------------------------------------------------ sharing rules

    void rules_data()
    {
        // Not every column matters to each operation: insert looks only at targetExists, delete
        // only at oldExists and stillUsed, and update at all four flags. The unused ones are
        // filled with false.
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("sameName");
        QTest::addColumn<bool>("oldExists");
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<bool>("stillUsed");
        QTest::addColumn<bool>("createTarget");
        QTest::addColumn<bool>("removeOld");
        //                                           op         same   oldEx  tgtEx  used   create remove
        QTest::newRow("insert, new name") << "insert" << false << false << false << false << true << false;
        // Records with the same data share one name. When its files already exist the new record
        // adopts them and writes nothing.
        QTest::newRow("insert, shared pair") << "insert" << false << false << true << false << false << false;
        QTest::newRow("update, same name") << "update" << true << true << true << false << false << false;
        QTest::newRow("update, move") << "update" << false << true << false << false << true << true;
        // The old name is still needed by another record, so the files are duplicated under the
        // new name and the old ones stay.
        QTest::newRow("update, copy (old used)") << "update" << false << true << false << true << true << false;
        // The pair already under the new name belongs to another record and must not be
        // overwritten. The old pair has no user left and goes.
        QTest::newRow("update, target owned") << "update" << false << true << true << false << false << true;
        QTest::newRow("update, target owned, old used") << "update" << false << true << true << true << false << false;
        // Without old files there is nothing to move or copy, so neither step is planned.
        QTest::newRow("update, old missing") << "update" << false << false << false << false << false << false;
        QTest::newRow("update, old missing, target owned") << "update" << false << false << true << false << false << false;
        QTest::newRow("delete, last user") << "delete" << false << true << false << false << false << true;
        QTest::newRow("delete, still used") << "delete" << false << true << false << true << false << false;
        QTest::newRow("delete, file missing") << "delete" << false << false << false << false << false << false;
    }

    void rules()
    {
        QFETCH(QString, op);
        QFETCH(bool, sameName);
        QFETCH(bool, oldExists);
        QFETCH(bool, targetExists);
        QFETCH(bool, stillUsed);
        QFETCH(bool, createTarget);
        QFETCH(bool, removeOld);
        // The plan functions receive only flags and no names, so the whole table is checked
        // without a single file. Any op other than insert and update falls through to delete, so a
        // new row must spell its operation correctly.
        FilePlan p;
        if (op == QLatin1String("insert"))
            p = planInsert(targetExists);
        else if (op == QLatin1String("update"))
            p = planUpdate(sameName, oldExists, targetExists, stillUsed);
        else
            p = planDelete(oldExists, stillUsed);
        QCOMPARE(p.createTarget, createTarget);
        QCOMPARE(p.removeOld, removeOld);
    }

    // ------------------------------------------------------------ inserting

    void insertJpegCopiedByteForByte()
    {
        const QByteArray jpeg = encoded(noisyImage(320, 240), "jpeg", 95);
        const QString src = source(QStringLiteral("plechovka.jpeg"), jpeg);
        SavePlan plan = prepareInsert(src, kName);
        // Both files are already on disk here, before commit(). The order, full picture first and
        // thumbnail second, is part of what is checked.
        QCOMPARE(plan.created(), QStringList({ScanFiles::fullPath(kName), ScanFiles::thumbPath(kName)}));
        plan.commit();
        // Equal bytes show that a JPEG source is copied and not decoded and encoded again, which
        // would lose quality and metadata.
        QCOMPARE(readAll(ScanFiles::fullPath(kName)), jpeg);

        const QString thumb = ScanFiles::thumbPath(kName);
        QCOMPARE(imageFormat(thumb), QByteArray("jpeg"));
        QCOMPARE(QImage(thumb).size(), QSize(320, 240));
        // Quality 1 of a detailed picture is a fraction of quality 95; quality
        // 1 written by the same encoder gives the same bytes.
        QVERIFY(readAll(thumb).size() * 4 < jpeg.size());
        // Comparing bytes works because the expected thumbnail is made the same way: decode the
        // source, convert to RGB32, encode at quality 1. A change to any of these steps in the
        // store must be repeated here.
        QCOMPARE(readAll(thumb), encoded(QImage(src).convertToFormat(QImage::Format_RGB32), "jpeg", 1));
        QCOMPARE(scanEntries().size(), 2);
    }

    void insertOtherFormatsConverted_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("png") << QByteArray("png") << false;
        QTest::newRow("png with transparency") << QByteArray("png") << true;
        QTest::newRow("bmp") << QByteArray("bmp") << false;
    }

    void insertOtherFormatsConverted()
    {
        QFETCH(QByteArray, format);
        QFETCH(bool, alpha);
        const QImage img = noisyImage(200, 150, alpha);
        // The extension says JPEG; the content decides.
        const QString src = source(QStringLiteral("scan_z_mobilu.jpg"), encoded(img, format.constData()));
        // The plan is a temporary, and a plan destroyed while still pending takes its files back.
        // commit() has to be called in the same statement.
        prepareInsert(src, kName).commit();
        for (const QString &path : {ScanFiles::fullPath(kName), ScanFiles::thumbPath(kName)}) {
            QCOMPARE(imageFormat(path), QByteArray("jpeg"));
            QCOMPARE(QImage(path).size(), QSize(200, 150));
        }
        if (alpha) {
            // Transparent parts lie on white, not on black.
            const QColor c = QImage(ScanFiles::fullPath(kName)).pixelColor(10, 75);
            // Pixel (10, 75) lies in the transparent left half, x < 100. Its hidden colour has
            // green 10 * 255 / 200 = 12, so if alpha were merely dropped the lightness could reach
            // at most (255 + 12) / 2 = 133, and on black it would be near 0. Only a white ground
            // gives more than 200.
            QVERIFY2(c.lightness() > 200, qPrintable(c.name()));
        } else {
            // The full picture is encoded at the default quality.
            QCOMPARE(readAll(ScanFiles::fullPath(kName)), encoded(img, "jpeg", kFullQuality));
        }
    }

    // Records with identical data share one pair: a second insert of the same
    // data keeps the stored pictures, and its rollback leaves them alone.
    void insertKeepsSharedPair()
    {
        const QByteArray first = encoded(noisyImage(64, 48), "jpeg", 90);
        prepareInsert(source(QStringLiteral("first.jpg"), first), kName).commit();
        const QByteArray thumbBefore = readAll(ScanFiles::thumbPath(kName));

        // The second source differs from the first in size, content and format, so any overwriting
        // of the stored pair would show in the bytes.
        const QString second = source(QStringLiteral("second.png"), encoded(noisyImage(30, 30), "png"));
        SavePlan plan = prepareInsert(second, kName);
        QVERIFY(plan.created().isEmpty());
        QCOMPARE(plan.kept().size(), 2);
        // The plan created nothing, so its rollback must remove nothing; deleting the kept files
        // would rob the record that owns them.
        plan.rollback();
        QCOMPARE(readAll(ScanFiles::fullPath(kName)), first);
        QCOMPARE(readAll(ScanFiles::thumbPath(kName)), thumbBefore);

        // A shared pair that lost its thumbnail gets only that one back, and
        // a rollback removes only that one.
        QVERIFY(QFile::remove(ScanFiles::thumbPath(kName)));
        SavePlan again = prepareInsert(second, kName);
        QCOMPARE(again.created(), QStringList{ScanFiles::thumbPath(kName)});
        again.rollback();
        QCOMPARE(readAll(ScanFiles::fullPath(kName)), first);
        // The full picture existed before this plan and survives, while the restored thumbnail is
        // gone again.
        QCOMPARE(scanEntries(), QStringList{kName + QStringLiteral(".jpg")});
    }

    // The row insert fails after the files were written: the plan, left
    // pending, takes back exactly what it wrote.
    void insertRolledBackWhenRowFails()
    {
        // A neighbour's pair, stored beforehand, shows that the rollback is limited to the plan's
        // own files.
        prepareInsert(source(QStringLiteral("other.jpg"), encoded(noisyImage(20, 20), "jpeg")), kOther).commit();
        const QString src = source(QStringLiteral("new.jpg"), encoded(noisyImage(20, 20), "jpeg"));
        try {
            // The plan lives inside the try block, so the exception destroys it before the handler
            // runs. That destructor does the rollback; nothing calls it explicitly.
            SavePlan plan = prepareInsert(src, kName);
            QVERIFY(QFileInfo::exists(ScanFiles::fullPath(kName)));
            throw DatabaseError(QStringLiteral("Lost connection"));
        } catch (const DatabaseError &) {}
        QCOMPARE(scanEntries(),
                 QStringList({kOther + QStringLiteral(".jpg"), QStringLiteral("mini_") + kOther + QStringLiteral(".jpg")}));
    }

    // A write that fails leaves no temporary file and nothing under the
    // final names; the picture written before it is taken back.
    void insertWriteFailure_data()
    {
        QTest::addColumn<QString>("injury");
        QTest::newRow("scan folder missing") << QStringLiteral("missing");
        QTest::newRow("folder where the thumbnail goes") << QStringLiteral("blocked thumbnail");
        QTest::newRow("scan folder read-only") << QStringLiteral("read-only");
    }

    void insertWriteFailure()
    {
        QFETCH(QString, injury);
        const QString src = source(QStringLiteral("src.jpg"), encoded(noisyImage(50, 40), "jpeg"));
        if (injury == QLatin1String("missing")) {
            QVERIFY(QDir(ScanFiles::dir()).removeRecursively());
        } else if (injury == QLatin1String("blocked thumbnail")) {
            // The inner folder x makes the blocking folder non-empty, so it can be neither
            // replaced by a file nor removed with a plain rmdir.
            QVERIFY(QDir().mkpath(ScanFiles::thumbPath(kName) + QStringLiteral("/x")));
        } else {
            // The superuser writes into read-only folders: the case runs as nobody.
            if (geteuid() == 0 && !CaseChild::active())
                VZ_RUN_CASE_IN_CHILD(CaseChild::Kind::Unprivileged);
            // Read and execute rights still let the folder be listed and entered, but no file can
            // be created in it.
            QVERIFY(QFile::setPermissions(ScanFiles::dir(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        QVERIFY_THROWS_EXCEPTION(AppError, prepareInsert(src, kName));
        // Gives the write right back before the checks, since a failing check returns at once and
        // the folder must still be removable. The result is ignored because in the "missing" case
        // there is no folder to change.
        QFile::setPermissions(ScanFiles::dir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!QFileInfo::exists(ScanFiles::fullPath(kName)));
        // Asks for a file and not for mere existence, because in the blocked case the test's own
        // folder still stands at this path.
        QVERIFY(!QFileInfo(ScanFiles::thumbPath(kName)).isFile());
        // The only entry allowed to remain is the blocking folder, which the test itself made. A
        // leftover temporary file would show up as well, since hidden entries are listed.
        const QStringList left = scanEntries();
        QVERIFY2(left.isEmpty() || left == QStringList{QStringLiteral("mini_") + kName + QStringLiteral(".jpg")},
                 qPrintable(left.join(QLatin1Char(','))));
        QVERIFY(QFileInfo::exists(src));
    }

    // Sources that are no usable picture are refused before anything is
    // written, and none of them makes the program decode a huge picture.
    void badSources_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("mentions");
        const QByteArray jpeg = encoded(noisyImage(120, 90), "jpeg", 90);
        QByteArray garbled = jpeg;
        // Damages every seventh byte from 200 on but leaves the last two, where the end marker
        // stands. The file looks complete from both ends and is faulty only in between.
        for (int i = 200; i < garbled.size() - 2; i += 7)
            garbled[i] = char(0xFF);
        QTest::newRow("zero bytes") << QByteArray() << QStringLiteral("prázdný");
        QTest::newRow("text file") << QByteArray("Toto není obrázek.\n") << QStringLiteral("není obrázek");
        QTest::newRow("JPEG cut in half") << jpeg.left(jpeg.size() / 2) << QStringLiteral("neúplný");
        QTest::newRow("JPEG cut in its header") << jpeg.left(30) << QString();
        QTest::newRow("JPEG garbled") << garbled << QString();
        QTest::newRow("PNG cut in half") << encoded(noisyImage(120, 90), "png").left(1000) << QString();
        // The message must be about the size: the header itself is well formed, so the picture has
        // to be refused on its announced dimensions before any decoding.
        QTest::newRow("PNG announcing 30000x30000") << pngAnnouncing(30000, 30000) << QStringLiteral("příliš velký");
        QTest::newRow("JPEG announcing 30000x30000") << jpegAnnouncing(30000, 30000) << QStringLiteral("příliš velký");
        QTest::newRow("JPEG announcing 0x0") << jpegAnnouncing(0, 0) << QString();
    }

    void badSources()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, mentions);
        const QString src = source(QStringLiteral("bad.jpg"), bytes);
        // Taken before both attempts, so that the limit at the end covers the insert as well as
        // the preview.
        const long before = peakRssKb();
        try {
            // The returned plan is not kept. Had the source been accepted, QFAIL would end the
            // row; an exception other than AppError is not caught here and fails the test too.
            prepareInsert(src, kName);
            QFAIL("accepted");
        } catch (const AppError &e) {
            if (!mentions.isEmpty())
                QVERIFY2(e.message().contains(mentions), qPrintable(e.message()));
        }
        // The preview path needs the same refusal: asking for a box of 180x100 must not lead to
        // decoding the huge picture first and shrinking it afterwards.
        QVERIFY_THROWS_EXCEPTION(AppError, loadPicture(src, QSize(180, 100)));
        QVERIFY(scanEntries().isEmpty());
        // A 30000x30000 picture would need 3.6 GB.
        QVERIFY2(peakRssKb() - before < 200 * 1024, qPrintable(QString::number(peakRssKb() - before)));
    }

    // JPEG files as cameras and scanners write them are taken as they are.
    void jpegVariantsAccepted_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The size after any EXIF turn, which may differ from the one stored in the file.
        QTest::addColumn<QSize>("shown");
        const QImage img = noisyImage(96, 64);
        // The inner block destroys the writer and closes the buffer before the bytes are used in
        // the table.
        QByteArray progressive;
        {
            QBuffer b(&progressive);
            b.open(QIODevice::WriteOnly);
            QImageWriter w(&b, "jpeg");
            w.setProgressiveScanWrite(true);
            w.setOptimizedWrite(true);
            QVERIFY(w.write(img));
        }
        const QByteArray plain = encoded(img, "jpeg", 85);
        QTest::newRow("baseline") << plain << QSize(96, 64);
        QTest::newRow("progressive, optimised") << progressive << QSize(96, 64);
        // The end marker is no longer the last thing in the file, so a completeness test that
        // looks only at the final two bytes would wrongly refuse this one.
        QTest::newRow("bytes after the end marker") << plain + QByteArray(300, '\0') << QSize(96, 64);
        // The segment holds a whole 8x8 JPEG with its own frame header and end marker. A reader
        // must skip the segment by its length; one that searches for markers byte by byte would
        // find the inner picture's.
        QTest::newRow("embedded thumbnail in APP1")
            << withApp1(plain, QByteArray("Exif\0\0") + encoded(noisyImage(8, 8), "jpeg")) << QSize(96, 64);
        // A quarter turn swaps the sides, so 96x64 is shown as 64x96.
        QTest::newRow("EXIF turned 90 degrees") << withApp1(plain, exifTurned()) << QSize(64, 96);
    }

    void jpegVariantsAccepted()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, shown);
        const QString src = source(QStringLiteral("variant.jpg"), bytes);
        prepareInsert(src, kName).commit();
        QCOMPARE(readAll(ScanFiles::fullPath(kName)), bytes);
        // The thumbnail stands the way the picture is shown.
        QCOMPARE(QImageReader(ScanFiles::thumbPath(kName)).size(), shown);
        QCOMPARE(loadFullPicture(kName).size(), shown);
        QCOMPARE(loadThumbnail(kName).size(), shown);
        // The box applies to the picture as shown. The turned one, 64x96, is limited by its width
        // and becomes 48x72; fitting the stored 96x64 first would give 48x32, turned 32x48. The
        // unturned rows give 48x32.
        QCOMPARE(loadFullPicture(kName, QSize(48, 80)).size(), shown.scaled(48, 80, Qt::KeepAspectRatio));
    }

    void missingSource()
    {
        QVERIFY_THROWS_EXCEPTION(AppError, prepareInsert(QStringLiteral("/nonexistent/scan.jpg"), kName));
        QVERIFY(scanEntries().isEmpty());
    }

    // ------------------------------------------------------------ updating

    // Old name O (the record's pictures), new name N. `oldUsed`: another
    // record keeps O. `targetOwned`: another record already owns N's files.
    void update_data()
    {
        QTest::addColumn<bool>("oldUsed");
        QTest::addColumn<bool>("targetOwned");
        // False stands for a failed change of the database row, after which the plan is rolled
        // back instead of committed.
        QTest::addColumn<bool>("rowStored");
        QTest::addColumn<bool>("oldRemains");
        QTest::addColumn<QString>("targetHas");   // "old", "owner" or "nothing"
        QTest::newRow("move") << false << false << true << false << "old";
        QTest::newRow("copy, old name still used") << true << false << true << true << "old";
        QTest::newRow("target owned") << false << true << true << false << "owner";
        QTest::newRow("target owned, old still used") << true << true << true << true << "owner";
        QTest::newRow("move, row fails") << false << false << false << true << "nothing";
        QTest::newRow("target owned, row fails") << false << true << false << true << "owner";
    }

    void update()
    {
        QFETCH(bool, oldUsed);
        QFETCH(bool, targetOwned);
        QFETCH(bool, rowStored);
        QFETCH(bool, oldRemains);
        QFETCH(QString, targetHas);
        prepareInsert(source(QStringLiteral("o.jpg"), encoded(noisyImage(30, 20), "jpeg")), kName).commit();
        const QByteArray oldFull = readAll(ScanFiles::fullPath(kName));
        const QByteArray oldThumb = readAll(ScanFiles::thumbPath(kName));
        QByteArray ownerFull;
        // The owner's picture is 25x25 and the record's 30x20, so the bytes under the new name
        // tell whose picture is there.
        if (targetOwned) {
            prepareInsert(source(QStringLiteral("n.jpg"), encoded(noisyImage(25, 25), "jpeg")), kOther).commit();
            ownerFull = readAll(ScanFiles::fullPath(kOther));
        }

        // Preparing only adds files under the new name. The old ones are removed in commit(), so a
        // failed row change can always fall back on them.
        SavePlan plan = prepareUpdate(kName, kOther, oldUsed);
        // Before the row changes the record's old pictures are all there.
        QCOMPARE(readAll(ScanFiles::fullPath(kName)), oldFull);
        if (rowStored)
            plan.commit();
        else
            plan.rollback();

        QCOMPARE(QFileInfo::exists(ScanFiles::fullPath(kName)), oldRemains);
        QCOMPARE(QFileInfo::exists(ScanFiles::thumbPath(kName)), oldRemains);
        if (targetHas == QLatin1String("old")) {
            QCOMPARE(readAll(ScanFiles::fullPath(kOther)), oldFull);
            QCOMPARE(readAll(ScanFiles::thumbPath(kOther)), oldThumb);
        } else if (targetHas == QLatin1String("owner")) {
            QCOMPARE(readAll(ScanFiles::fullPath(kOther)), ownerFull);
        } else {
            QVERIFY(!QFileInfo::exists(ScanFiles::fullPath(kOther)));
            QVERIFY(!QFileInfo::exists(ScanFiles::thumbPath(kOther)));
        }
        // Two files for each name that should remain: a move leaves 2 * (0 + 1) = 2, a copy 2 * (1
        // + 1) = 4, and a move whose row fails 2 * (1 + 0) = 2. Any stray or temporary file breaks
        // the count.
        QCOMPARE(scanEntries().size(), 2 * (int(oldRemains) + int(targetHas != QLatin1String("nothing"))));
    }

    void updateEdgeCases()
    {
        // Same name: nothing happens.
        prepareInsert(source(QStringLiteral("o.jpg"), encoded(noisyImage(30, 20), "jpeg")), kName).commit();
        SavePlan same = prepareUpdate(kName, kName, false);
        // toRemove() matters most here: with old and new name equal, removing the "old" files
        // would delete the record's only pictures.
        QVERIFY(same.created().isEmpty() && same.toRemove().isEmpty());
        same.commit();
        QCOMPARE(scanEntries().size(), 2);

        // A record without pictures: nothing to move, no error.
        SavePlan none = prepareUpdate(QStringLiteral("bez_obrazku"), kOther, false);
        QVERIFY(none.created().isEmpty());
        none.commit();
        QCOMPARE(scanEntries().size(), 2);

        // A new name that cannot name a file is refused before anything moves.
        QVERIFY_THROWS_EXCEPTION(AppError, prepareUpdate(kName, QStringLiteral("a/b"), false));

        // The copy fails halfway (a folder where the new thumbnail goes): the
        // new full picture is taken back, the old pair stays.
        QVERIFY(QDir().mkpath(ScanFiles::thumbPath(kOther) + QStringLiteral("/x")));
        QVERIFY_THROWS_EXCEPTION(AppError, prepareUpdate(kName, kOther, false));
        QVERIFY(!QFileInfo::exists(ScanFiles::fullPath(kOther)));
        QVERIFY(QFileInfo(ScanFiles::fullPath(kName)).isFile());
        QVERIFY(QFileInfo(ScanFiles::thumbPath(kName)).isFile());
        // The old pair and the blocking folder made above.
        QCOMPARE(scanEntries().size(), 3);
    }

    // A rename gives the old files their new names as hard links. Where the
    // file system refuses a link (here the old files are mount points of
    // their own, so a link would cross file systems) each is copied. Either
    // way the new names hold the old bytes, and commit removes the old names.
    void renameLinksOrCopies_data()
    {
        QTest::addColumn<bool>("linkRefused");
        QTest::newRow("linked") << false;
        QTest::newRow("link refused: copied") << true;
    }
    void renameLinksOrCopies()
    {
        QFETCH(bool, linkRefused);
        // Mounting needs rights and must not touch the system's own mounts, so this row runs in a
        // child process. The active() check keeps the child from starting another.
        if (linkRefused && !CaseChild::active())
            VZ_RUN_CASE_IN_CHILD(CaseChild::Kind::OwnMounts);
        prepareInsert(source(QStringLiteral("o.jpg"), encoded(noisyImage(30, 20), "jpeg")), kName).commit();
        // Both arrays hold the full picture first and the thumbnail second, the same order in
        // which created() lists them.
        const QString from[2] = {ScanFiles::fullPath(kName), ScanFiles::thumbPath(kName)};
        const QString to[2] = {ScanFiles::fullPath(kOther), ScanFiles::thumbPath(kOther)};
        const QByteArray bytes[2] = {readAll(from[0]), readAll(from[1])};
        // MNT_DETACH takes the mount away even while the file is in use. In the "linked" row
        // nothing is mounted; the calls then fail without effect, and their results are ignored.
        auto unmount = [&] {
            for (const QString &f : from)
                ::umount2(QFile::encodeName(f).constData(), MNT_DETACH);
        };
        if (linkRefused) {
            // Each file is bind-mounted onto itself. Its content and inode number stay the same,
            // but it now belongs to a separate mount, and the system refuses hard links from one
            // mount to another.
            for (const QString &f : from)
                QVERIFY(::mount(QFile::encodeName(f).constData(), QFile::encodeName(f).constData(), nullptr, MS_BIND, nullptr)
                        == 0);
        }
        // A failing check returns from the test at once. The guard then still unmounts, as files
        // that are mount points could not be deleted with the folder.
        auto unmountOnFailure = qScopeGuard(unmount);

        SavePlan plan = prepareRename(kName, kOther, false);
        QCOMPARE(plan.created(), QStringList({to[0], to[1]}));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(readAll(to[i]), bytes[i]);
            struct stat a {
            }, b{};
            QVERIFY(::stat(QFile::encodeName(from[i]).constData(), &a) == 0
                    && ::stat(QFile::encodeName(to[i]).constData(), &b) == 0);
            // Equal inode numbers mean a hard link, different ones a real copy. The bind mount
            // does not disturb this, since it shows the inode of the file beneath it.
            QCOMPARE(a.st_ino == b.st_ino, !linkRefused);   // one file under two names, or a copy
        }
        // The mounts must go before commit(), because a file that is a mount point cannot be
        // unlinked. The guard is dismissed first so that it does not unmount a second time.
        unmountOnFailure.dismiss();
        unmount();
        plan.commit();
        for (int i = 0; i < 2; ++i) {
            QVERIFY(!QFileInfo::exists(from[i]));
            QCOMPARE(readAll(to[i]), bytes[i]);
        }
        QCOMPARE(scanEntries().size(), 2);
    }

    // ------------------------------------------------------------ deleting

    void remove()
    {
        prepareInsert(source(QStringLiteral("o.jpg"), encoded(noisyImage(30, 20), "jpeg")), kName).commit();

        // True says that another record still uses the name, so both files must stay.
        RemoveReport kept = removeFiles(kName, true);
        QVERIFY(kept.removed.isEmpty());
        QCOMPARE(scanEntries().size(), 2);

        RemoveReport gone = removeFiles(kName, false);
        QCOMPARE(gone.removed, QStringList({ScanFiles::fullPath(kName), ScanFiles::thumbPath(kName)}));
        QVERIFY(scanEntries().isEmpty());

        // Missing files are passed over.
        RemoveReport missing = removeFiles(kName, false);
        QVERIFY(missing.removed.isEmpty());
        // Both missing files are reported as passed over and no exception is thrown, so a record
        // whose pictures are already gone can still be deleted.
        QCOMPARE(missing.passedOver.size(), 2);

        // A file that cannot be removed (a non-empty folder in its place) is
        // passed over and the other one still goes.
        QVERIFY(QDir().mkpath(ScanFiles::fullPath(kName) + QStringLiteral("/x")));
        // The content is no picture at all; removal goes by the name and does not look inside.
        writeBytes(ScanFiles::thumbPath(kName), "x");
        RemoveReport stuck = removeFiles(kName, false);
        QCOMPARE(stuck.removed, QStringList{ScanFiles::thumbPath(kName)});
        QCOMPARE(stuck.passedOver, QStringList{ScanFiles::fullPath(kName)});
    }

    // A name built from stored texts never reaches outside the scan folder.
    void removeRefusesPaths()
    {
        // Put into "scan/" + name + ".jpg", the name "../victim" would lead to this very file, one
        // level above the scan folder.
        writeBytes(QStringLiteral("victim.jpg"), "keep");
        writeBytes(QStringLiteral("mini_victim.jpg"), "keep");
        RemoveReport r = removeFiles(QStringLiteral("../victim"), false);
        QVERIFY(r.removed.isEmpty());
        QVERIFY(QFileInfo::exists(QStringLiteral("victim.jpg")));
        QVERIFY(QFileInfo::exists(QStringLiteral("mini_victim.jpg")));
        QVERIFY_THROWS_EXCEPTION(AppError, loadThumbnail(QStringLiteral("../victim")));
    }

    // ------------------------------------------------------------ reading

    void loadIntoBox_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("shown");
        // 180 / 800 is smaller than 100 / 400, so the width decides: 400 * 180 / 800 = 90. In the
        // next row the height decides: 300 * 100 / 600 = 50.
        QTest::newRow("wide into preview") << QSize(800, 400) << QSize(180, 100) << QSize(180, 90);
        QTest::newRow("tall into preview") << QSize(300, 600) << QSize(180, 100) << QSize(50, 100);
        QTest::newRow("small is not enlarged") << QSize(90, 40) << QSize(180, 100) << QSize(90, 40);
        // A default QSize is invalid, which stands for "no box" and returns the picture unscaled.
        QTest::newRow("no box: full size") << QSize(640, 480) << QSize() << QSize(640, 480);
    }

    void loadIntoBox()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, box);
        QFETCH(QSize, shown);
        prepareInsert(source(QStringLiteral("p.jpg"), encoded(noisyImage(picture.width(), picture.height()), "jpeg")), kName)
            .commit();
        // The stored thumbnail has the full picture's dimensions, so both loaders must arrive at
        // the same size for the same box.
        QCOMPARE(loadThumbnail(kName, box).size(), shown);
        QCOMPARE(loadFullPicture(kName, box).size(), shown);
    }

    void loadMissing()
    {
        QVERIFY_THROWS_EXCEPTION(AppError, loadThumbnail(kName, QSize(180, 100)));
        QVERIFY_THROWS_EXCEPTION(AppError, loadFullPicture(kName));
        // An empty name must be refused as well; taken literally it would mean the file
        // "scan/mini_.jpg".
        QVERIFY_THROWS_EXCEPTION(AppError, loadThumbnail(QString()));
    }

private:
    // Owned for the length of one test row, between init() and cleanup(), and empty at other
    // times.
    std::unique_ptr<CatalogueFolder> m_folder;
};

// The class with Q_OBJECT is declared in a .cpp file, so its generated code has to be included
// here, after the class; without it the program would not link.
QTEST_MAIN(TestScanStore)
#include "test_scanstore.moc"

#include "pictures/scanstore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>

namespace ScanStore {

SaveStepHook saveStepHookForTests = nullptr;

// ---------------------------------------------------------------- names

QChar separatorAfter(int field)
{
    return (field >= 2 && field <= 5) ? QLatin1Char('-') : QLatin1Char('_');
}

QString joinFields(const QStringList &fields)
{
    QString name;
    for (int f = 1; f <= kFieldCount; ++f) {
        if (f > 1)
            name += separatorAfter(f - 1);
        if (f - 1 < fields.size())
            name += fields.at(f - 1);
    }
    return name;
}

QString fieldLabel(int field)
{
    static const char *const labels[kFieldCount] = {
        "Značka", "Varianta", "Velikost(ml)", "Jazyk", "Osobní ID", "Výroba",
        "Velikost(ml)", "Jazyk", "Výroba", "Potisk", "Kód", "Šarže", "Poznámka",
        "Datum výroby", "Datum spotřeby", "Energy drink", "Reklama", "Poškození",
        "Barva topu", "Místo otevření", "Stav", "Lokace", "Regál", "Řádek",
        "Sloupec", "Box ID", "Pozice v boxu"};
    if (field < 1 || field > kFieldCount)
        return QString();
    return QString::fromUtf8(labels[field - 1]);
}

namespace {

int utf8Bytes(const QString &s) { return int(s.toUtf8().size()); }

// Czech plural of "znak" after a number.
QString znaku(int n)
{
    if (n == 1)
        return QStringLiteral("1 znak");
    if (n >= 2 && n <= 4)
        return QStringLiteral("%1 znaky").arg(n);
    return QStringLiteral("%1 znaků").arg(n);
}

// Position of the first refused character of a text, or -1.
qsizetype refusedAt(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('/') || c == QChar(0) || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return i;
    }
    return -1;
}

NameFault faultOf(QChar c)
{
    if (c == QLatin1Char('/'))
        return NameFault::Slash;
    if (c == QChar(0))
        return NameFault::Nul;
    return NameFault::LineBreak;
}

QString charText(QChar c)
{
    if (c == QLatin1Char('/'))
        return QStringLiteral("znak „/“");
    if (c == QChar(0))
        return QStringLiteral("neviditelný znak NUL");
    return QStringLiteral("konec řádku");
}

QString tooLongIntro(int bytes)
{
    return QStringLiteral("Název scanu je příliš dlouhý: má %1 bajtů, název souboru jich dovoluje nejvýše %2 "
                          "(písmena s diakritikou se počítají za dva).")
        .arg(bytes).arg(kNameMaxBytes);
}

} // namespace

NameCheck checkName(const QString &scanName)
{
    NameCheck r;
    r.bytes = utf8Bytes(scanName);
    if (scanName.isEmpty()) {
        r.fault = NameFault::Empty;
        r.message = QStringLiteral("Název scanu je prázdný.");
        return r;
    }
    if (const qsizetype at = refusedAt(scanName); at >= 0) {
        const QChar c = scanName.at(at);
        r.fault = faultOf(c);
        r.character = c;
        r.message = QStringLiteral("Název scanu obsahuje %1, který nemůže být v názvu souboru. Odstraňte ho.").arg(charText(c));
        return r;
    }
    if (scanName == QLatin1String(".") || scanName == QLatin1String("..")) {
        r.fault = NameFault::DotName;
        r.message = QStringLiteral("Název scanu nesmí být „.“ ani „..“.");
        return r;
    }
    if (r.bytes > kNameMaxBytes) {
        r.fault = NameFault::TooLong;
        r.message = tooLongIntro(r.bytes) + QStringLiteral(" Zkraťte některý z textů záznamu.");
        return r;
    }
    return r;
}

NameCheck checkFields(const QStringList &fields)
{
    const QString name = joinFields(fields);
    NameCheck r = checkName(name);
    if (r.ok())
        return r;
    if (r.fault == NameFault::Slash || r.fault == NameFault::Nul || r.fault == NameFault::LineBreak) {
        for (int f = 1; f <= kFieldCount && f <= fields.size(); ++f) {
            const qsizetype at = refusedAt(fields.at(f - 1));
            if (at < 0)
                continue;
            const QChar c = fields.at(f - 1).at(at);
            r.field = f;
            r.character = c;
            r.fault = faultOf(c);
            r.message = QStringLiteral("Pole „%1“ obsahuje %2, který nemůže být v názvu souboru se scanem. "
                                       "Odstraňte ho z tohoto pole.")
                            .arg(fieldLabel(f), charText(c));
            return r;
        }
        return r;
    }
    if (r.fault == NameFault::TooLong) {
        int longest = 0, longestBytes = -1;
        for (int f = 1; f <= kFieldCount && f <= fields.size(); ++f) {
            const int b = utf8Bytes(fields.at(f - 1));
            if (b > longestBytes) {
                longest = f;
                longestBytes = b;
            }
        }
        if (longest == 0)
            return r;
        r.field = longest;
        // Characters to take from the end of that field until the name fits.
        const QString text = fields.at(longest - 1);
        int excess = r.bytes - kNameMaxBytes;
        int chars = 0;
        for (int i = text.size(); i > 0 && excess > 0;) {
            int step = (i >= 2 && text.at(i - 1).isLowSurrogate() && text.at(i - 2).isHighSurrogate()) ? 2 : 1;
            excess -= utf8Bytes(text.mid(i - step, step));
            i -= step;
            ++chars;
        }
        r.shortenBy = chars;
        if (excess <= 0)
            r.message = tooLongIntro(r.bytes) + QStringLiteral(" Zkraťte pole „%1“ alespoň o %2.").arg(fieldLabel(longest), znaku(chars));
        else
            r.message = tooLongIntro(r.bytes) + QStringLiteral(" Zkraťte pole „%1“ a další texty záznamu.").arg(fieldLabel(longest));
    }
    return r;
}

void requireValidName(const QString &scanName)
{
    const NameCheck c = checkName(scanName);
    if (!c.ok())
        throw AppError(c.message);
}

// ---------------------------------------------------------------- sharing rules

FilePlan planInsert(bool targetExists)
{
    // Existing files belong to a stored record with the same data: keep them.
    return FilePlan{!targetExists, false};
}

FilePlan planUpdate(bool sameName, bool oldExists, bool targetExists, bool oldStillUsed)
{
    if (sameName)
        return FilePlan{};
    FilePlan p;
    // The new name's own files (another record with the same data) stay.
    p.createTarget = oldExists && !targetExists;
    // The old files go once the row no longer names them, unless another
    // record still does.
    p.removeOld = oldExists && !oldStillUsed;
    return p;
}

FilePlan planDelete(bool fileExists, bool stillUsed)
{
    return FilePlan{false, fileExists && !stillUsed};
}

// ---------------------------------------------------------------- reading pictures

namespace {

// True when JPEG data runs from its start marker to its end marker (EOI):
// a truncated file stops inside a segment or inside the compressed data.
bool jpegComplete(const QByteArray &data)
{
    const auto *d = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype n = data.size();
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return false;
    qsizetype i = 2;
    for (;;) {
        while (i < n && d[i] != 0xFF) // tolerate stray bytes between segments
            ++i;
        while (i < n && d[i] == 0xFF)
            ++i;
        if (i >= n)
            return false;
        const unsigned char m = d[i++];
        if (m == 0xD9)
            return true;
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7))
            continue;
        if (i + 2 > n)
            return false;
        const int len = (d[i] << 8) | d[i + 1];
        if (len < 2 || i + len > n)
            return false;
        i += len;
        if (m != 0xDA)
            continue;
        // Compressed data of a scan: ends at the first marker that is
        // neither a stuffed 0xFF00 nor a restart marker.
        for (;;) {
            const void *ff = std::memchr(d + i, 0xFF, size_t(n - i));
            if (!ff)
                return false;
            i = reinterpret_cast<const unsigned char *>(ff) - d;
            if (i + 1 >= n)
                return false;
            const unsigned char next = d[i + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                i += 2;
                continue;
            }
            if (next == 0xFF) {
                ++i;
                continue;
            }
            break; // a marker: back to the segment loop
        }
    }
}

QByteArray readCapped(const QString &path)
{
    QFile f(path);
    if (!f.exists())
        throw AppError(QStringLiteral("Soubor %1 neexistuje.").arg(path));
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Soubor %1 nelze otevřít: %2").arg(path, f.errorString()));
    if (f.size() > kMaxFileBytes)
        throw AppError(QStringLiteral("Soubor %1 je příliš velký (%2 bajtů).").arg(path).arg(f.size()));
    // A buffer of the file's own size (and one byte more, to notice a file
    // that grew), not one of the cap: that would take 256 MiB for every
    // thumbnail.
    QByteArray data = f.read(std::min<qint64>(f.size(), kMaxFileBytes) + 1);
    if (f.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("Soubor %1 nelze přečíst: %2").arg(path, f.errorString()));
    if (data.size() > kMaxFileBytes)
        throw AppError(QStringLiteral("Soubor %1 je příliš velký.").arg(path));
    if (data.isEmpty())
        throw AppError(QStringLiteral("Soubor %1 je prázdný.").arg(path));
    return data;
}

struct Decoded {
    QImage image;
    QByteArray format; // "jpeg", "png", ...
};

// What is checked of picture data before any pixel is decoded: a format the
// reader knows, a pixel size within the cap, a JPEG whole to its end marker.
// Sets `reader` up to read `buffer` (which holds `data`); returns the format
// ("jpeg", "png", ...).
QByteArray checkHeader(QImageReader &reader, QBuffer &buffer, const QByteArray &data, const QString &path)
{
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // Room for kMaxPixels at four bytes each, and not more.
    reader.setAllocationLimit(int((kMaxPixels * 4) / (1024 * 1024) + 1));
    if (!reader.canRead())
        throw AppError(QStringLiteral("Soubor %1 není obrázek v podporovaném formátu.").arg(path));
    QByteArray format = reader.format().toLower();
    if (format == "jpg")
        format = "jpeg";
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPixels)
        throw AppError(QStringLiteral("Obrázek %1 je příliš velký: %2 × %3 bodů, nejvýše %4 megapixelů.")
                           .arg(path).arg(size.width()).arg(size.height()).arg(kMaxPixels / 1'000'000));
    if (size.isValid() && size.isEmpty())
        throw AppError(QStringLiteral("Obrázek %1 nemá žádné body.").arg(path));
    if (format == "jpeg" && !jpegComplete(data))
        throw AppError(QStringLiteral("Obrázek %1 je poškozený nebo neúplný.").arg(path));
    return format;
}

// Decodes picture data with the pixel cap; `box` as in loadPicture.
Decoded decode(const QByteArray &data, const QString &path, const QSize &box)
{
    QBuffer buffer;
    QImageReader reader;
    Decoded out;
    out.format = checkHeader(reader, buffer, data, path);
    const QSize size = reader.size();
    if (box.isValid() && !box.isEmpty() && size.isValid()) {
        QSize wanted = size;
        // The reader decodes in stored orientation; fit the rotated picture
        // when the orientation turns it by 90 degrees.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize fitBox = turned ? box.transposed() : box;
        if (wanted.width() > fitBox.width() || wanted.height() > fitBox.height())
            wanted = wanted.scaled(fitBox, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        reader.setScaledSize(wanted);
    }
    if (!reader.read(&out.image) || out.image.isNull())
        throw AppError(QStringLiteral("Obrázek %1 je poškozený nebo neúplný: %2").arg(path, reader.errorString()));
    return out;
}

// The picture as an opaque bitmap: transparent parts lie on white.
QImage opaque(const QImage &img)
{
    if (!img.hasAlphaChannel())
        return img.format() == QImage::Format_RGB32 || img.format() == QImage::Format_Grayscale8
                   ? img
                   : img.convertToFormat(QImage::Format_RGB32);
    QImage out(img.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, img);
    p.end();
    return out;
}

QByteArray encodeJpeg(const QImage &img, int quality, const QString &what)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(img))
        throw AppError(QStringLiteral("Obrázek %1 nelze uložit jako JPEG: %2").arg(what, writer.errorString()));
    return bytes;
}

} // namespace

QImage loadPicture(const QString &path, const QSize &box)
{
    return decode(readCapped(path), path, box).image;
}

void checkPicture(const QString &path)
{
    const QByteArray data = readCapped(path);
    QBuffer buffer;
    QImageReader reader;
    if (checkHeader(reader, buffer, data, path) == "jpeg")
        return;
    // Other formats have no end marker to look for: a small decode shows
    // that they are whole.
    reader.setScaledSize(QSize(64, 64));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw AppError(QStringLiteral("Obrázek %1 je poškozený nebo neúplný: %2").arg(path, reader.errorString()));
}

QImage loadThumbnail(const QString &scanName, const QSize &box)
{
    requireValidName(scanName);
    return loadPicture(ScanFiles::thumbPath(scanName), box);
}

QImage loadFullPicture(const QString &scanName, const QSize &box)
{
    requireValidName(scanName);
    return loadPicture(ScanFiles::fullPath(scanName), box);
}

// ---------------------------------------------------------------- writing and removing

namespace {

// Sends what the save file still buffers to the disk. QSaveFile::commit()
// does not notice when that last write fails (a full disk) and would put the
// shortened file under its final name; a failure here cancels the file.
void flushOrCancel(QSaveFile &f, const QString &path)
{
    if (!f.flush()) {
        const QString err = f.errorString();
        f.cancelWriting();
        throw AppError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(path, err));
    }
}

// Writes a whole file under `path` or nothing: the data goes to a temporary
// file beside it, which replaces the final name only once it is complete and
// flushed to disk.
void writeAtomically(const QString &path, const QByteArray &data)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("Soubor %1 nelze vytvořit: %2").arg(path, f.errorString()));
    // In two halves, so that the crash tests can stop a save in the middle
    // of a file.
    const qsizetype half = data.size() / 2;
    for (const QByteArrayView part : {QByteArrayView(data).first(half), QByteArrayView(data).sliced(half)}) {
        if (f.write(part.data(), part.size()) != part.size()) {
            const QString err = f.errorString();
            f.cancelWriting();
            throw AppError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(path, err));
        }
        saveStepDone(part.data() == data.constData() ? "half of a temporary file written" : "temporary file written");
    }
    flushOrCancel(f, path);
    if (!f.commit())
        throw AppError(QStringLiteral("Soubor %1 nelze uložit: %2").arg(path, f.errorString()));
    saveStepDone("file stored");
}

// Copies `from` to `to` the same way, piece by piece.
void copyAtomically(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Soubor %1 nelze otevřít: %2").arg(from, in.errorString()));
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("Soubor %1 nelze vytvořit: %2").arg(to, out.errorString()));
    QByteArray chunk;
    for (;;) {
        chunk = in.read(1 << 20);
        if (in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            throw AppError(QStringLiteral("Soubor %1 nelze přečíst: %2").arg(from, in.errorString()));
        }
        if (chunk.isEmpty())
            break;
        if (out.write(chunk) != chunk.size()) {
            const QString err = out.errorString();
            out.cancelWriting();
            throw AppError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(to, err));
        }
        saveStepDone("part of a temporary copy written");
    }
    flushOrCancel(out, to);
    if (!out.commit())
        throw AppError(QStringLiteral("Soubor %1 nelze uložit: %2").arg(to, out.errorString()));
    saveStepDone("copy stored");
}

void removeInto(RemoveReport &report, const QString &path)
{
    QFile f(path);
    if (!QFileInfo::exists(path)) {
        report.passedOver << path;
        report.messages << QStringLiteral("Soubor %1 neexistuje.").arg(path);
        return;
    }
    if (f.remove()) {
        report.removed << path;
    } else {
        report.passedOver << path;
        report.messages << QStringLiteral("Soubor %1 nelze smazat: %2").arg(path, f.errorString());
    }
}

bool fileExists(const QString &path)
{
    return QFileInfo(path).isFile();
}

} // namespace

SavePlan::SavePlan(SavePlan &&o) noexcept
    : m_pending(std::exchange(o.m_pending, false)),
      m_created(std::move(o.m_created)),
      m_kept(std::move(o.m_kept)),
      m_toRemove(std::move(o.m_toRemove))
{
}

SavePlan &SavePlan::operator=(SavePlan &&o) noexcept
{
    if (this != &o) {
        if (m_pending)
            rollback();
        m_pending = std::exchange(o.m_pending, false);
        m_created = std::move(o.m_created);
        m_kept = std::move(o.m_kept);
        m_toRemove = std::move(o.m_toRemove);
    }
    return *this;
}

SavePlan::~SavePlan()
{
    if (m_pending)
        rollback();
}

RemoveReport SavePlan::commit()
{
    RemoveReport report;
    if (!m_pending)
        return report;
    m_pending = false;
    for (const QString &path : std::as_const(m_toRemove)) {
        removeInto(report, path);
        saveStepDone("old file removed");
    }
    return report;
}

RemoveReport SavePlan::rollback()
{
    RemoveReport report;
    if (!m_pending)
        return report;
    m_pending = false;
    // Newest first, so that a pair is undone in reverse order of writing.
    for (auto it = m_created.crbegin(); it != m_created.crend(); ++it)
        removeInto(report, *it);
    return report;
}

SavePlan prepareInsert(const QString &sourcePath, const QString &scanName)
{
    requireValidName(scanName);
    const QString targets[2] = {ScanFiles::fullPath(scanName), ScanFiles::thumbPath(scanName)};

    SavePlan plan;
    plan.m_pending = true;
    FilePlan steps[2];
    for (int i = 0; i < 2; ++i) {
        steps[i] = planInsert(fileExists(targets[i]));
        if (!steps[i].createTarget)
            plan.m_kept << targets[i];
    }
    if (!steps[0].createTarget && !steps[1].createTarget)
        return plan;

    // Everything that can fail on the picture itself happens before the
    // first file is written.
    const QByteArray source = readCapped(sourcePath);
    const Decoded decoded = decode(source, sourcePath, QSize());
    const QImage bitmap = opaque(decoded.image);
    QByteArray contents[2];
    if (steps[0].createTarget)
        contents[0] = decoded.format == "jpeg" ? source : encodeJpeg(bitmap, kFullQuality, sourcePath);
    if (steps[1].createTarget)
        contents[1] = encodeJpeg(bitmap, kThumbQuality, sourcePath);

    for (int i = 0; i < 2; ++i) {
        if (!steps[i].createTarget)
            continue;
        writeAtomically(targets[i], contents[i]); // a throw rolls back what this plan wrote
        plan.m_created << targets[i];
    }
    return plan;
}

namespace {

// Gives the file `from` the second name `to`. A link appears in one step,
// so `to` never names half a file; where links cannot be made (a file
// system without them) the file is copied atomically instead.
void linkOrCopyAtomically(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::create_hard_link(std::filesystem::path(QFile::encodeName(from).toStdString()),
                                      std::filesystem::path(QFile::encodeName(to).toStdString()), ec);
    if (!ec) {
        saveStepDone("link stored");
        return;
    }
    if (ec == std::errc::file_exists || QFileInfo::exists(to))
        throw AppError(QStringLiteral("Soubor %1 už existuje.").arg(to));
    copyAtomically(from, to);
}

} // namespace

SavePlan SavePlan::move(const QString &oldName, const QString &newName, bool oldStillUsed, Transfer transfer)
{
    SavePlan plan;
    plan.m_pending = true;
    if (oldName == newName)
        return plan;
    requireValidName(newName);
    // An old name that cannot name a file has no files to move.
    const bool oldValid = checkName(oldName).ok();
    const QString from[2] = {ScanFiles::fullPath(oldName), ScanFiles::thumbPath(oldName)};
    const QString to[2] = {ScanFiles::fullPath(newName), ScanFiles::thumbPath(newName)};
    for (int i = 0; i < 2; ++i) {
        const bool targetExists = fileExists(to[i]);
        const FilePlan step = planUpdate(false, oldValid && fileExists(from[i]), targetExists, oldStillUsed);
        if (targetExists)
            plan.m_kept << to[i];
        if (step.createTarget) {
            transfer(from[i], to[i]); // a throw rolls back what this plan made
            plan.m_created << to[i];
        }
        if (step.removeOld)
            plan.m_toRemove << from[i];
    }
    return plan;
}

SavePlan prepareUpdate(const QString &oldName, const QString &newName, bool oldStillUsed)
{
    return SavePlan::move(oldName, newName, oldStillUsed, copyAtomically);
}

SavePlan prepareRename(const QString &oldName, const QString &newName, bool oldStillUsed)
{
    return SavePlan::move(oldName, newName, oldStillUsed, linkOrCopyAtomically);
}

bool remakeThumbnail(const QString &scanName)
{
    requireValidName(scanName);
    const QString thumb = ScanFiles::thumbPath(scanName);
    if (fileExists(thumb))
        return false;
    const QString full = ScanFiles::fullPath(scanName);
    // Decoded and encoded whole before the file is written.
    const QByteArray source = readCapped(full);
    const Decoded decoded = decode(source, full, QSize());
    writeAtomically(thumb, encodeJpeg(opaque(decoded.image), kThumbQuality, full));
    return true;
}

RemoveReport removeFiles(const QString &scanName, bool stillUsed)
{
    RemoveReport report;
    const NameCheck check = checkName(scanName);
    if (!check.ok()) {
        report.messages << check.message;
        return report;
    }
    for (const QString &path : {ScanFiles::fullPath(scanName), ScanFiles::thumbPath(scanName)}) {
        const bool exists = QFileInfo::exists(path);
        if (planDelete(exists, stillUsed).removeOld) {
            removeInto(report, path);
            saveStepDone("file of a deleted record removed");
        } else if (!exists) {
            report.passedOver << path;
            report.messages << QStringLiteral("Soubor %1 neexistuje.").arg(path);
        }
    }
    return report;
}

} // namespace ScanStore

#include "check/cataloguecheck.h"

#include "connection/database.h"
#include "connection/errors.h"
#include "pictures/jpegheader.h"
#include "listing/listing.h"
#include "check/nameset.h"
#include "pictures/scancodec.h"
#include "pictures/scanlock.h"
#include "pictures/scanowners.h"
#include "pictures/scanstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <array>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CatalogueCheck {

namespace {

// A lookup column of `zaznamy` and the words the report uses for it.
struct LookupColumn {
    int row;
    const char *recordColumn;
    const char *what;       // "značka č. 7"
    const char *list;       // "není v seznamu značek"
};
const std::array<LookupColumn, 7> lookupColumns = {{
    {RowZnacky, "znacka", "značka", "značek"},
    {RowVelikosti, "velikost", "velikost", "velikostí"},
    {RowVarianty, "varianta", "varianta", "variant"},
    {RowJazyky, "jazyk", "jazyk", "jazyků"},
    {RowPotisky, "potisk", "potisk", "potisků"},
    {RowVyroba, "vyroba", "výroba", "výrob"},
    {RowKody, "kod", "kód", "kódů"},
}};

const LookupColumn &columnOf(int row)
{
    for (const LookupColumn &c : lookupColumns)
        if (c.row == row)
            return c;
    return lookupColumns[0];
}

int16_t lookupId(const TZaznam &z, int row)
{
    switch (row) {
    case RowZnacky: return z.znacka;
    case RowVelikosti: return z.velikost;
    case RowVarianty: return z.varianta;
    case RowJazyky: return z.jazyk;
    case RowPotisky: return z.potisk;
    case RowVyroba: return z.vyroba;
    default: return z.labelKod;
    }
}

// The seven lookup lists by id, so that every record is looked up in
// constant time: where the first entry with an id lies in its list (as the
// lists find it) and how many records use each id.
class LookupIndex {
public:
    explicit LookupIndex(const LookupLists &lists) : m_lists(lists)
    {
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row) {
            auto &at = m_at[row - FirstLookupRow];
            at.assign(65536, -1);
            m_uses[row - FirstLookupRow].assign(65536, 0);
            for (int i = lists.count(row) - 1; i >= 0; --i)   // backwards: the first entry wins
                at[slot(lists.idAt(row, i))] = i;
        }
    }
    bool has(int row, int16_t id) const { return m_at[row - FirstLookupRow][slot(id)] >= 0; }
    QString text(int row, int16_t id) const
    {
        const int i = id == -1 ? -1 : m_at[row - FirstLookupRow][slot(id)];
        return i < 0 ? QString() : m_lists.textAt(row, i);
    }
    void use(int row, int16_t id) { ++m_uses[row - FirstLookupRow][slot(id)]; }
    qint32 uses(int row, int16_t id) const { return m_uses[row - FirstLookupRow][slot(id)]; }
    LookupTexts textsOf(const TZaznam &z) const
    {
        return LookupTexts{text(RowZnacky, z.znacka), text(RowVarianty, z.varianta), text(RowVelikosti, z.velikost),
                           text(RowJazyky, z.jazyk), text(RowVyroba, z.vyroba), text(RowPotisky, z.potisk),
                           text(RowKody, z.labelKod)};
    }

private:
    static int slot(int16_t id) { return int(id) + 32768; }
    const LookupLists &m_lists;
    std::array<std::vector<qint32>, 7> m_at;
    std::array<std::vector<qint32>, 7> m_uses;
};

// What the report says of a record: brand, variant, size and personal id.
QString describe(const TZaznam &z, const LookupTexts &t)
{
    auto shown = [](const QString &s) { return s.isEmpty() ? QStringLiteral("?") : s; };
    return QStringLiteral("%1 %2 %3 ml, osobní ID „%4“ (záznam č. %5)")
        .arg(shown(t.brand), shown(t.variant), shown(t.size), z.osobniID)
        .arg(z.id);
}

// Everything of a record but its id and its date of entry: two records that
// agree in it are two pieces of one can and rightly share their pictures.
size_t dataHash(const TZaznam &z)
{
    return qHashMulti(0, z.znacka, z.velikost, z.varianta, z.jazyk, z.energy, z.potisk, z.vyroba, z.labelKod,
                      z.sarze, z.poznamka, z.datvyr.date(), z.datspo.date(), z.reklama, z.osobniID, z.poskozeni,
                      z.barvatopu, z.topbotopen, z.otevreny, z.lokace, z.regal, z.radek, z.sloupec, z.boxID,
                      z.boxPozice);
}

// One scan name as the records give it (kept for every name, so small: the
// ids of any further records with the name are kept apart).
struct NameEntry {
    size_t data = 0;                  // the data of the first record with the name
    qint32 firstId = 0;               // that record
    bool shared = false;              // more records have the name
    bool differs = false;             // a record with other data has the name
};

// A picture file as its header (or, thorough, its decoding) shows it.
struct Picture {
    bool readable = false;
    QSize size;
    QString problem;
};

constexpr size_t kHeadBytes = 16 * 1024;          // the first read of a picture
constexpr size_t kMaxHeaderBytes = 1024 * 1024;   // a longer header is left to the reader
constexpr size_t kTailBytes = 4096;               // where the end marker is looked for

// A picture whose content is not JPEG, or whose header the quick look does
// not find plainly well formed: Qt's reader looks at it (the name says JPEG;
// the reader looks at the content when it is not).
Picture examineWithReader(const QString &path)
{
    Picture p;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        p.problem = QStringLiteral("soubor nelze otevřít: %1").arg(f.errorString());
        return p;
    }
    if (f.size() == 0) {
        p.problem = QStringLiteral("soubor je prázdný");
        return p;
    }
    QByteArray format;
    {
        QImageReader reader(&f, "jpeg");
        format = reader.format();
        QSize size = reader.size();
        if (format.isEmpty() || !size.isValid() || size.isEmpty()) {
            p.problem = QStringLiteral("soubor není čitelný obrázek");
            return p;
        }
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            size.transpose();
        p.size = size;
    }
    if (format == "jpeg" || format == "jpg") {
        const qint64 size = f.size();
        const qint64 tail = std::min<qint64>(size, kTailBytes);
        const QByteArray bytes = f.seek(size - tail) ? f.read(tail) : QByteArray();
        if (!JpegHeader::endsWithEndMarker(reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()))) {
            p.problem = QStringLiteral("obrázek je neúplný, chybí jeho konec");
            return p;
        }
    }
    p.readable = true;
    return p;
}

// Reads `length` bytes at `offset`, as many as there are; -1 on an error.
ssize_t readAt(int fd, unsigned char *into, size_t length, off_t offset)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, into + done, length - done, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

// The quick look at a picture: one read of its first bytes, which hold the
// whole header of nearly every JPEG (and the whole file of a small one), and
// one of its last bytes for the end marker (a truncated JPEG has a whole
// header). A system call or two per file, no decoder: the check reads
// hundreds of thousands of files.
Picture examineQuick(const QString &path)
{
    Picture p;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        p.problem = QStringLiteral("soubor nelze otevřít: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return p;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    std::vector<unsigned char> head(kHeadBytes);
    ssize_t got = readAt(fd, head.data(), head.size(), 0);
    if (got == 0) {
        p.problem = QStringLiteral("soubor je prázdný");
        return p;
    }
    if (got < 0)
        return examineWithReader(path);
    bool whole = size_t(got) < head.size();   // the buffer holds the whole file
    JpegHeader::Info info = JpegHeader::parse(head.data(), size_t(got));
    // A header longer than the first read (a large Exif or colour profile).
    while (info.status == JpegHeader::Status::NeedMore && !whole && info.needed <= kMaxHeaderBytes) {
        const size_t had = size_t(got);
        head.resize(std::max(info.needed, had * 2));
        const ssize_t more = readAt(fd, head.data() + had, head.size() - had, off_t(had));
        if (more < 0)
            return examineWithReader(path);
        got = ssize_t(had + size_t(more));
        whole = size_t(got) < head.size();
        info = JpegHeader::parse(head.data(), size_t(got));
    }
    if (info.status != JpegHeader::Status::Ok)
        return examineWithReader(path);
    p.size = info.size;

    bool ended;
    if (whole) {
        ended = JpegHeader::endsWithEndMarker(head.data(), size_t(got));
    } else {
        struct stat st;
        if (::fstat(fd, &st) != 0)
            return examineWithReader(path);
        const size_t tail = size_t(std::min<off_t>(st.st_size, kTailBytes));
        unsigned char bytes[kTailBytes];
        const ssize_t n = readAt(fd, bytes, tail, st.st_size - off_t(tail));
        ended = n > 0 && JpegHeader::endsWithEndMarker(bytes, size_t(n));
    }
    if (!ended) {
        p.problem = QStringLiteral("obrázek je neúplný, chybí jeho konec");
        return p;
    }
    p.readable = true;
    return p;
}

Picture examine(const QString &path, bool thorough)
{
    if (!thorough)
        return examineQuick(path);
    Picture p;
    try {
        p.size = ScanStore::loadPicture(path).size();
        p.readable = true;
    } catch (const AppError &e) {
        p.problem = e.message();
    }
    return p;
}

QString sizeText(const QSize &s) { return QStringLiteral("%1 × %2").arg(s.width()).arg(s.height()); }

constexpr char kSuffixBytes[] = ".jpg";
constexpr char kThumbBytes[] = "mini_";
const QString kPictureSuffix = QLatin1String(kSuffixBytes);
const QString kThumbPrefix = QLatin1String(kThumbBytes);

// A scan name's two files as the folder lists them, from its UTF-8 bytes.
QByteArray fullFileName(QByteArrayView name) { return name.toByteArray() + kSuffixBytes; }
QByteArray thumbFileName(QByteArrayView name) { return kThumbBytes + name.toByteArray() + kSuffixBytes; }

// Stops the check when the callback says so.
struct Cancelled {};

class Checker {
public:
    Checker(Database &db, const Options &options, const ProgressFn &progress)
        : m_db(db), m_options(options), m_progress(progress)
    {
    }

    Report run()
    {
        m_report.thorough = m_options.thorough;
        try {
            listFolder();
            readLookups();
            readRecords();
            examinePictures();
            classifyFiles();
            checkLookups();
        } catch (const Cancelled &) {
            m_report.cancelled = true;
        }
        sortFindings();
        return std::move(m_report);
    }

private:
    void step(const QString &phase, qint64 done, qint64 total)
    {
        if (m_progress && !m_progress(Progress{phase, done, total}))
            throw Cancelled{};
    }

    void add(Finding f) { m_report.findings.append(std::move(f)); }

    void listFolder()
    {
        const QString phase = QStringLiteral("Čtu složku scan…");
        step(phase, 0, 0);
        const QDir dir(ScanFiles::dir());
        if (!dir.exists())
            throw AppError(QStringLiteral("Složka %1 neexistuje.").arg(QDir::current().absoluteFilePath(ScanFiles::dir())));
        // Every entry but folders, hidden and special files included. The
        // folder's own listing says what an entry is; only a link, or an
        // entry of a file system that does not say, costs a look at the file.
        const QByteArray path = QFile::encodeName(dir.path());
        DIR *d = ::opendir(path.constData());
        if (!d)
            throw AppError(QStringLiteral("Složku %1 nelze přečíst: %2")
                               .arg(QDir::current().absoluteFilePath(ScanFiles::dir()),
                                    QString::fromLocal8Bit(std::strerror(errno))));
        struct Closer {
            DIR *d;
            ~Closer() { ::closedir(d); }
        } closer{d};
        qint64 n = 0;
        while (const dirent *e = ::readdir(d)) {
            if (e->d_name[0] == '.' && (e->d_name[1] == '\0' || (e->d_name[1] == '.' && e->d_name[2] == '\0')))
                continue;
            if (e->d_type == DT_DIR)
                continue;
            if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode))
                    continue;
            }
            m_files.insert(QByteArrayView(e->d_name));
            if (++n % 512 == 0)
                step(phase, 0, 0);
        }
        m_report.files = m_files.size();
    }

    void readLookups()
    {
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
            m_lists.load(row, m_db);
        m_index = std::make_unique<LookupIndex>(m_lists);
    }

    // The records in batches by id, each read straight from the client
    // library into a compact list (a code that is NULL reads as -1, no code):
    // memory does not grow with the collection, and nothing else runs on the
    // connection while a batch is being read.
    void readRecords()
    {
        const QString phase = QStringLiteral("Čtu záznamy…");
        step(phase, 0, 0);
        QSqlQuery count = m_db.exec(QStringLiteral("SELECT COUNT(*) FROM zaznamy"));
        const qint64 total = count.next() ? count.value(0).toLongLong() : 0;
        // The 26 columns in the record's order.
        const QString sql = QStringLiteral(
            "SELECT id, znacka, velikost, varianta, jazyk, energy, potisk, vyroba, IFNULL(kod, -1), sarze, poznamka, "
            "datvyr, datspo, reklama, osobniID, poskozeni, barvatopu, topbotopen, otevreny, datvzn, "
            "lokace, regal, radek, sloupec, boxID, boxPozice FROM zaznamy WHERE id > %1 ORDER BY id LIMIT %2");
        constexpr int kBatch = 5000;
        qint64 after = std::numeric_limits<qint64>::min();
        for (;;) {
            TZaznamList records;
            Listing::RowReader().readRecords(m_db, sql.arg(after).arg(kBatch), records);
            for (qsizetype i = 0; i < records.size(); ++i) {
                checkRecord(records.at(i));
                ++m_report.records;
                step(phase, m_report.records, std::max(total, m_report.records));
            }
            if (records.size() < kBatch)
                break;
            after = records.id(records.size() - 1);
        }
    }

    void checkRecord(const TZaznam &z)
    {
        const LookupTexts texts = m_index->textsOf(z);
        // Formatted only for a record that has something to report.
        auto description = [&] { return describe(z, texts); };

        // Lookup ids without a row (a code only when the record has one).
        for (const LookupColumn &c : lookupColumns) {
            const int16_t id = lookupId(z, c.row);
            if (c.row == RowKody && id == -1)
                continue;
            m_index->use(c.row, id);
            if (m_index->has(c.row, id))
                continue;
            Finding f;
            f.kind = Kind::MissingLookupRow;
            f.text = QStringLiteral("%1: %2 č. %3 není v seznamu %4")
                         .arg(description(), QString::fromUtf8(c.what)).arg(id).arg(QString::fromUtf8(c.list));
            f.recordIds = {z.id};
            f.lookupRow = c.row;
            f.lookupIds = {id};
            add(std::move(f));
        }

        const QString name = scanNameOf(z, texts);
        const QByteArray nameBytes = QFile::encodeName(name);
        const bool nameOk = ScanStore::checkName(name).ok();
        const bool hasFull = nameOk && m_files.contains(fullFileName(nameBytes));
        const bool hasThumb = nameOk && m_files.contains(thumbFileName(nameBytes));
        if (!hasFull) {
            Finding f;
            f.kind = Kind::MissingPicture;
            f.text = QStringLiteral("%1: chybí scan (%2)").arg(description(), name + kPictureSuffix);
            f.recordIds = {z.id};
            f.scanName = name;
            add(std::move(f));
        }
        if (!hasThumb) {
            Finding f;
            f.kind = Kind::MissingThumbnail;
            f.text = QStringLiteral("%1: chybí náhled (%2)").arg(description(), kThumbPrefix + name + kPictureSuffix);
            f.recordIds = {z.id};
            f.scanName = name;
            add(std::move(f));
        }

        const size_t data = dataHash(z);
        const qsizetype index = m_names.insert(nameBytes);
        if (index == qsizetype(m_entries.size())) {
            m_entries.push_back(NameEntry{data, z.id, false, false});
        } else {
            NameEntry &e = m_entries[size_t(index)];
            e.shared = true;
            m_moreIds[index].append(z.id);
            if (e.data != data)
                e.differs = true;
        }
    }

    // The pictures of every scan name, each name once; then the names that
    // records with different data share.
    void examinePictures()
    {
        const QString phase = QStringLiteral("Kontroluji obrázky…");
        const qint64 total = m_names.size();
        qint64 done = 0;
        step(phase, 0, total);
        for (qsizetype i = 0; i < m_names.size(); ++i) {
            const NameEntry &entry = m_entries[size_t(i)];
            const QByteArrayView nameBytes = m_names.at(i);
            const bool hasFull = m_files.contains(fullFileName(nameBytes));
            const bool hasThumb = m_files.contains(thumbFileName(nameBytes));
            if (!hasFull && !hasThumb && !entry.differs) {
                step(phase, ++done, total);
                continue;
            }
            const QString name = QFile::decodeName(nameBytes.toByteArray());
            const QString fullFile = name + kPictureSuffix;
            const QString thumbFile = kThumbPrefix + name + kPictureSuffix;
            Picture full, thumb;
            if (hasFull) {
                full = examine(ScanFiles::fullPath(name), m_options.thorough);
                ++m_report.pictures;
                if (!full.readable)
                    unreadable(name, fullFile, full, describeFirst(entry.firstId));
            }
            if (hasThumb) {
                thumb = examine(ScanFiles::thumbPath(name), m_options.thorough);
                ++m_report.pictures;
                if (!thumb.readable)
                    unreadable(name, thumbFile, thumb, describeFirst(entry.firstId));
            }
            if (full.readable && thumb.readable && full.size != thumb.size) {
                Finding f;
                f.kind = Kind::ThumbnailSize;
                f.text = QStringLiteral("%1: náhled má %2 bodů, scan %3 (%4)")
                             .arg(describeFirst(entry.firstId), sizeText(thumb.size), sizeText(full.size), thumbFile);
                f.recordIds = idsOf(i);
                f.scanName = name;
                f.file = thumbFile;
                add(std::move(f));
            }
            // A missing thumbnail can be made again only from a whole picture;
            // the thorough check has decoded it already, the quick one makes
            // sure before it offers the repair.
            if (hasFull && !hasThumb && full.readable) {
                const bool whole = m_options.thorough || examine(ScanFiles::fullPath(name), true).readable;
                if (whole)
                    m_repairableThumbs.insert(name);
            }
            if (entry.differs) {
                Finding f;
                f.kind = Kind::SharedScanName;
                QStringList numbers;
                for (qint64 id : idsOf(i))
                    numbers << QString::number(id);
                f.text = QStringLiteral("%1: záznamy č. %2 se liší v údajích, ale mají stejný scan (%3)")
                             .arg(describeFirst(entry.firstId), numbers.join(QStringLiteral(", ")), fullFile);
                f.recordIds = idsOf(i);
                f.scanName = name;
                add(std::move(f));
            }
            step(phase, ++done, total);
        }
        for (Finding &f : m_report.findings)
            if (f.kind == Kind::MissingThumbnail && m_repairableThumbs.contains(f.scanName))
                f.repairable = true;
    }

    // The report's words for the first record of a name, read again: the
    // check keeps no text of a record for every name.
    QString describeFirst(qint32 id)
    {
        const std::optional<TZaznam> z = readStoredRecord(m_db, id);
        if (!z)
            return QStringLiteral("záznam č. %1").arg(id);
        return describe(*z, m_index->textsOf(*z));
    }

    void unreadable(const QString &name, const QString &file, const Picture &p, const QString &description)
    {
        Finding f;
        f.kind = Kind::UnreadablePicture;
        f.text = QStringLiteral("%1: %2 nelze přečíst – %3 (%4)")
                     .arg(description, file.startsWith(kThumbPrefix) ? QStringLiteral("náhled") : QStringLiteral("scan"),
                          p.problem, file);
        f.recordIds = idsOf(m_names.indexOf(QFile::encodeName(name)));
        f.scanName = name;
        f.file = file;
        add(std::move(f));
    }

    // The records with the name of this index, the first one first.
    QList<qint64> idsOf(qsizetype index) const
    {
        const NameEntry &e = m_entries[size_t(index)];
        QList<qint64> out{e.firstId};
        if (e.shared)
            for (qint32 id : m_moreIds.value(index))
                out << id;
        return out;
    }

    // Files in "scan" that no record names.
    void classifyFiles()
    {
        const QString phase = QStringLiteral("Hledám nepoužité soubory…");
        qint64 done = 0;
        const qint64 total = m_files.size();
        const QByteArrayView suffix(kSuffixBytes);
        const QByteArrayView thumbPrefix(kThumbBytes);
        for (qsizetype i = 0; i < m_files.size(); ++i) {
            if (++done % 512 == 0)
                step(phase, done, total);
            const QByteArrayView bytes = m_files.at(i);
            // Most files are a record's pictures: those are told apart
            // without making a text of their names.
            if (bytes.endsWith(suffix)) {
                const QByteArrayView stem = bytes.chopped(suffix.size());
                if (m_names.contains(stem) || (stem.startsWith(thumbPrefix) && m_names.contains(stem.sliced(thumbPrefix.size()))))
                    continue;
            }
            const QString file = QFile::decodeName(bytes.toByteArray());
            if (isTemporaryName(file)) {
                Finding f;
                f.kind = Kind::TemporaryFile;
                f.text = QStringLiteral("%1 – zbytek nedokončeného uložení").arg(file);
                f.file = file;
                f.repairable = true;
                add(std::move(f));
                continue;
            }
            if (!file.endsWith(kPictureSuffix))
                continue;   // not a picture of the catalogue: none of the check's business
            Finding f;
            f.kind = Kind::OrphanFile;
            f.text = QStringLiteral("%1 – žádný záznam tento název nemá").arg(file);
            f.file = file;
            f.repairable = true;
            add(std::move(f));
        }
    }

    void checkLookups()
    {
        step(QStringLiteral("Kontroluji seznamy…"), 0, 0);
        for (const LookupColumn &c : lookupColumns) {
            QHash<QString, QList<int16_t>> byText;
            QStringList order;
            for (int i = 0; i < m_lists.count(c.row); ++i) {
                const int16_t id = m_lists.idAt(c.row, i);
                const QString text = m_lists.textAt(c.row, i);
                if (!byText.contains(text))
                    order << text;
                byText[text] << id;
                if (m_index->uses(c.row, id) == 0) {
                    Finding f;
                    f.kind = Kind::UnusedLookupValue;
                    f.text = QStringLiteral("%1 „%2“ (č. %3) – žádný záznam ji nepoužívá")
                                 .arg(QString::fromUtf8(c.what), text).arg(id);
                    f.lookupRow = c.row;
                    f.lookupIds = {id};
                    f.repairable = true;
                    add(std::move(f));
                }
            }
            for (const QString &text : std::as_const(order)) {
                const QList<int16_t> &ids = byText[text];
                if (ids.size() < 2)
                    continue;
                QStringList numbers;
                for (int16_t id : ids)
                    numbers << QString::number(id);
                Finding f;
                f.kind = Kind::DuplicateLookupText;
                f.text = QStringLiteral("%1 „%2“ je v seznamu %3× (č. %4)")
                             .arg(QString::fromUtf8(c.what), text).arg(ids.size()).arg(numbers.join(QStringLiteral(", ")));
                f.lookupRow = c.row;
                f.lookupIds = ids;
                add(std::move(f));
            }
        }
    }

    // By kind; within a kind by record (first id), then by file. Lookup
    // findings keep the order of their lists.
    void sortFindings()
    {
        auto rank = [](Kind k) { return int(kinds().indexOf(k)); };
        auto firstId = [](const Finding &f) { return f.recordIds.isEmpty() ? qint64(-1) : f.recordIds.first(); };
        std::stable_sort(m_report.findings.begin(), m_report.findings.end(), [&](const Finding &a, const Finding &b) {
            if (a.kind != b.kind)
                return rank(a.kind) < rank(b.kind);
            if (firstId(a) != firstId(b))
                return firstId(a) < firstId(b);
            return a.file < b.file;
        });
    }

    Database &m_db;
    Options m_options;
    ProgressFn m_progress;
    Report m_report;
    NameSet m_files;                   // the names in "scan" as the folder lists them
    LookupLists m_lists;
    std::unique_ptr<LookupIndex> m_index;
    NameSet m_names;                   // every record's scan name, UTF-8, each once
    std::vector<NameEntry> m_entries;  // beside m_names: the records of each name
    QHash<qsizetype, QList<qint32>> m_moreIds;   // a shared name's records after its first
    QSet<QString> m_repairableThumbs;
};

// A free name for `file` in `folder`: the name itself, or "stem (2).jpg" and on.
QString freeNameIn(const QDir &folder, const QString &file)
{
    if (!QFileInfo::exists(folder.filePath(file)))
        return file;
    const qsizetype dot = file.endsWith(kPictureSuffix) ? file.size() - kPictureSuffix.size() : file.size();
    for (int n = 2;; ++n) {
        const QString candidate = file.left(dot) + QStringLiteral(" (%1)").arg(n) + file.mid(dot);
        if (!QFileInfo::exists(folder.filePath(candidate)))
            return candidate;
    }
}

} // namespace

const QList<Kind> &kinds()
{
    static const QList<Kind> all = {Kind::MissingPicture, Kind::MissingThumbnail, Kind::UnreadablePicture,
                                    Kind::ThumbnailSize, Kind::OrphanFile, Kind::TemporaryFile,
                                    Kind::SharedScanName, Kind::MissingLookupRow, Kind::UnusedLookupValue,
                                    Kind::DuplicateLookupText};
    return all;
}

QString kindTitle(Kind kind)
{
    switch (kind) {
    case Kind::MissingPicture: return QStringLiteral("Záznamy bez scanu");
    case Kind::MissingThumbnail: return QStringLiteral("Záznamy bez náhledu");
    case Kind::UnreadablePicture: return QStringLiteral("Poškozené obrázky");
    case Kind::ThumbnailSize: return QStringLiteral("Náhledy jiné velikosti než scan");
    case Kind::OrphanFile: return QStringLiteral("Soubory, které nepatří žádnému záznamu");
    case Kind::TemporaryFile: return QStringLiteral("Zbytky nedokončených uložení");
    case Kind::SharedScanName: return QStringLiteral("Různé záznamy se stejným scanem");
    case Kind::MissingLookupRow: return QStringLiteral("Záznamy s hodnotou, která v seznamu chybí");
    case Kind::UnusedLookupValue: return QStringLiteral("Nepoužité hodnoty seznamů");
    case Kind::DuplicateLookupText: return QStringLiteral("Hodnoty zapsané v seznamu vícekrát");
    }
    return QString();
}

int Report::count(Kind kind) const
{
    return int(std::count_if(findings.cbegin(), findings.cend(), [&](const Finding &f) { return f.kind == kind; }));
}

QString unusedFolderName() { return QStringLiteral("nepouzite"); }
QString unusedFolder() { return ScanFiles::dir() + QLatin1Char('/') + unusedFolderName(); }

bool isTemporaryName(const QString &fileName)
{
    // QSaveFile names its temporary file after the final one: "<name>.XXXXXX".
    const qsizetype n = fileName.size();
    if (n < 7 + kPictureSuffix.size() || fileName.at(n - 7) != QLatin1Char('.'))
        return false;
    for (qsizetype i = n - 6; i < n; ++i) {
        const QChar c = fileName.at(i);
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    }
    return QStringView(fileName).first(n - 7).endsWith(kPictureSuffix);
}

Report run(Database &db, const Options &options, const ProgressFn &progress)
{
    return Checker(db, options, progress).run();
}

// ---------------------------------------------------------------- repairs

namespace {
QVector<Finding> select(const Report &report, std::initializer_list<Kind> wanted)
{
    QVector<Finding> out;
    for (const Finding &f : report.findings)
        if (f.repairable && std::find(wanted.begin(), wanted.end(), f.kind) != wanted.end())
            out << f;
    return out;
}
}

QVector<Finding> thumbnailsToMake(const Report &report)
{
    // One thumbnail for each name, however many records share it.
    QVector<Finding> out;
    QSet<QString> seen;
    for (const Finding &f : select(report, {Kind::MissingThumbnail}))
        if (!seen.contains(f.scanName)) {
            seen.insert(f.scanName);
            out << f;
        }
    return out;
}

QVector<Finding> filesToMove(const Report &report) { return select(report, {Kind::OrphanFile, Kind::TemporaryFile}); }

QVector<Finding> unusedLookupValues(const Report &report) { return select(report, {Kind::UnusedLookupValue}); }

RepairResult remakeThumbnails(const QVector<Finding> &findings)
{
    RepairResult r;
    for (const Finding &f : findings) {
        const QString file = kThumbPrefix + f.scanName + kPictureSuffix;
        try {
            if (ScanStore::remakeThumbnail(f.scanName))
                r.done << QStringLiteral("Vytvořen náhled %1").arg(file);
            else
                r.failed << QStringLiteral("Náhled %1 už existuje, nechávám ho být").arg(file);
        } catch (const AppError &e) {
            r.failed << QStringLiteral("Náhled %1 nelze vytvořit: %2").arg(file, e.message());
        }
    }
    return r;
}

RepairResult moveUnusedFiles(const QVector<Finding> &findings)
{
    RepairResult r;
    if (findings.isEmpty())
        return r;
    if (!QDir().mkpath(unusedFolder())) {
        r.failed << QStringLiteral("Složku %1 nelze vytvořit").arg(unusedFolder());
        return r;
    }
    const QDir target(unusedFolder());
    const FileLock lock = ScanLock::forRemoval();   // while a backup runs, the files stay
    for (const Finding &f : findings) {
        const QString from = ScanFiles::dir() + QLatin1Char('/') + f.file;
        if (!lock.held()) {
            r.failed << QStringLiteral("Soubor %1 zůstává ve složce scan: právě se zálohuje katalog, přesuňte ho později").arg(f.file);
            continue;
        }
        if (!QFileInfo(from).isFile()) {
            r.failed << QStringLiteral("Soubor %1 už ve složce scan není").arg(f.file);
            continue;
        }
        // A rename within one file system: the file is always whole under
        // one of its two names, and a name taken in the target is never
        // replaced (QFile::rename refuses it).
        const QString name = freeNameIn(target, f.file);
        QFile file(from);
        if (file.rename(target.filePath(name))) {
            ScanStore::saveStepDone("file moved");
            r.done << (name == f.file ? QStringLiteral("Soubor %1 přesunut do %2").arg(f.file, unusedFolder())
                                      : QStringLiteral("Soubor %1 přesunut do %2 jako %3").arg(f.file, unusedFolder(), name));
        } else {
            r.failed << QStringLiteral("Soubor %1 nelze přesunout: %2").arg(f.file, file.errorString());
        }
    }
    return r;
}

RepairResult deleteUnusedLookupValues(Database &db, const QVector<Finding> &findings)
{
    RepairResult r;
    for (const Finding &f : findings) {
        if (f.kind != Kind::UnusedLookupValue || f.lookupIds.isEmpty())
            continue;
        const LookupRowInfo &info = lookupRow(f.lookupRow);
        const LookupColumn &c = columnOf(f.lookupRow);
        const int id = f.lookupIds.first();
        // One statement: the value goes only while no record uses it.
        QSqlQuery q = db.exec(QStringLiteral("DELETE FROM %1 WHERE ID=? AND NOT EXISTS (SELECT 1 FROM zaznamy WHERE %2=?)")
                                  .arg(QLatin1String(info.table), QLatin1String(c.recordColumn)),
                              {id, id});
        if (q.numRowsAffected() > 0)
            r.done << QStringLiteral("Smazána hodnota: %1").arg(f.text.section(QStringLiteral(" – "), 0, 0));
        else
            r.failed << QStringLiteral("Hodnota zůstala (mezitím se začala používat nebo už není v seznamu): %1")
                            .arg(f.text.section(QStringLiteral(" – "), 0, 0));
    }
    return r;
}

QString countText(qint64 n, const char *one, const char *few, const char *many)
{
    const char *word = n == 1 ? one : (n >= 2 && n <= 4) ? few : many;
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(word));
}

QStringList reportLines(const Report &report)
{
    QStringList lines;
    lines << QStringLiteral("Zkontrolováno: %1, %2 ve složce scan, %3%4.")
                 .arg(countText(report.records, "záznam", "záznamy", "záznamů"),
                      countText(report.files, "soubor", "soubory", "souborů"),
                      countText(report.pictures, "obrázek", "obrázky", "obrázků"),
                      report.thorough ? QStringLiteral(" (důkladně)") : QString());
    for (Kind k : kinds()) {
        const int n = report.count(k);
        if (n == 0)
            continue;
        lines << QString() << QStringLiteral("%1 (%2)").arg(kindTitle(k)).arg(n);
        for (const Finding &f : report.findings)
            if (f.kind == k)
                lines << QStringLiteral("  ") + f.text;
    }
    lines << QString();
    if (report.cancelled)
        lines << QStringLiteral("Kontrola byla přerušena, výsledek není úplný.");
    else if (report.findings.isEmpty())
        lines << QStringLiteral("Katalog je v pořádku.");
    else
        lines << QStringLiteral("Nalezeno: %1.").arg(countText(report.findings.size(), "problém", "problémy", "problémů"));
    return lines;
}

} // namespace CatalogueCheck

// The check's run over the catalogue (CatalogueCheck::run): the folder
// "scan" listed once, the lookup tables and the records read once, every
// scan name's pictures examined once (pictureexam.h), the files no record
// names, and the lookup values; the findings grouped by kind. The run changes
// nothing. The repairs and the report's texts (cataloguecheck.cpp) are
// not here.
#include "check/cataloguecheck.h"

#include "check/checkparts.h"
#include "check/nameset.h"
#include "check/pictureexam.h"
#include "connection/database.h"
#include "connection/errors.h"
#include "listing/listing.h"
#include "pictures/scancodec.h"
#include "pictures/scanowners.h"
#include "pictures/scanstore.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace CatalogueCheck {

namespace {

// The seven lookup lists by id, so that every record is looked up in
// constant time: where the first entry with an id lies in its list (as the
// lists find it) and how many records use each id.
class LookupIndex {
public:
    explicit LookupIndex(const LookupLists &lists)
        : m_lists(lists)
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
                           text(RowJazyky, z.jazyk),  text(RowVyroba, z.vyroba),     text(RowPotisky, z.potisk),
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
    return qHashMulti(0, z.znacka, z.velikost, z.varianta, z.jazyk, z.energy, z.potisk, z.vyroba, z.labelKod, z.sarze, z.poznamka,
                      z.datvyr.date(), z.datspo.date(), z.reklama, z.osobniID, z.poskozeni, z.barvatopu, z.topbotopen, z.otevreny,
                      z.lokace, z.regal, z.radek, z.sloupec, z.boxID, z.boxPozice);
}

// One scan name as the records give it (kept for every name, so small: the
// ids of any further records with the name are kept apart).
struct NameEntry {
    size_t data = 0;        // the data of the first record with the name
    qint32 firstId = 0;     // that record
    bool shared = false;    // more records have the name
    bool differs = false;   // a record with other data has the name
};

QString sizeText(const QSize &s)
{
    return QStringLiteral("%1 × %2").arg(s.width()).arg(s.height());
}

// A scan name's two files as the folder lists them, from its UTF-8 bytes.
QByteArray fullFileName(QByteArrayView name)
{
    return name.toByteArray() + kSuffixBytes;
}
QByteArray thumbFileName(QByteArrayView name)
{
    return kThumbBytes + name.toByteArray() + kSuffixBytes;
}

// Stops the check when the callback says so.
struct Cancelled {};

class Checker {
public:
    Checker(Database &db, const Options &options, const ProgressFn &progress)
        : m_db(db)
        , m_options(options)
        , m_progress(progress)
    {}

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
            throw AppError(
                QStringLiteral("Složku %1 nelze přečíst: %2")
                    .arg(QDir::current().absoluteFilePath(ScanFiles::dir()), QString::fromLocal8Bit(std::strerror(errno))));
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
            unsigned mode = 0;   // an entry that is no regular file (a link followed): its type
            switch (e->d_type) {
            case DT_FIFO: mode = S_IFIFO; break;
            case DT_SOCK: mode = S_IFSOCK; break;
            case DT_CHR: mode = S_IFCHR; break;
            case DT_BLK: mode = S_IFBLK; break;
            case DT_LNK:
            case DT_UNKNOWN: {
                struct stat st;
                if (::fstatat(::dirfd(d), e->d_name, &st, 0) == 0) {
                    if (S_ISDIR(st.st_mode))
                        continue;
                    if (!S_ISREG(st.st_mode))
                        mode = st.st_mode;
                }
                break;
            }
            default: break;
            }
            m_files.insert(QByteArrayView(e->d_name));
            if (mode != 0)
                m_notFiles.insert(QByteArray(e->d_name), mode);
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
            const int16_t id = lookupIdOf(z, c.row);
            if (c.row == RowKody && id == -1)
                continue;
            m_index->use(c.row, id);
            if (m_index->has(c.row, id))
                continue;
            Finding f;
            f.kind = Kind::MissingLookupRow;
            f.text = QStringLiteral("%1: %2 č. %3 není v seznamu %4")
                         .arg(description(), QString::fromUtf8(c.what))
                         .arg(id)
                         .arg(QString::fromUtf8(c.list));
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
            if (hasFull && !notAFile(i, fullFile, fullFileName(nameBytes))) {
                full = examine(ScanFiles::fullPath(name), m_options.thorough);
                ++m_report.pictures;
                if (!full.readable)
                    unreadable(name, fullFile, full, describeFirst(entry.firstId));
            }
            if (hasThumb && !notAFile(i, thumbFile, thumbFileName(nameBytes))) {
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

    // A picture of the name of this index that is no regular file: reported,
    // and never opened (true).
    bool notAFile(qsizetype index, const QString &file, const QByteArray &bytes)
    {
        const auto it = m_notFiles.constFind(bytes);
        if (it == m_notFiles.cend())
            return false;
        Finding f;
        f.kind = Kind::NotAFile;
        f.text = QStringLiteral("%1: %2 (%3) není obyčejný soubor, ale %4")
                     .arg(describeFirst(m_entries[size_t(index)].firstId),
                          file.startsWith(kThumbPrefix) ? QStringLiteral("náhled") : QStringLiteral("scan"), file,
                          ScanStore::notAFileKind(*it));
        f.recordIds = idsOf(index);
        f.scanName = QFile::decodeName(m_names.at(index).toByteArray());
        f.file = file;
        add(std::move(f));
        return true;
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
            if (const auto it = m_notFiles.constFind(bytes.toByteArray()); it != m_notFiles.cend()) {
                if (isTemporaryName(file) || file.endsWith(kPictureSuffix)) {
                    Finding f;
                    f.kind = Kind::NotAFile;
                    f.text = QStringLiteral("%1 – není obyčejný soubor, ale %2").arg(file, ScanStore::notAFileKind(*it));
                    f.file = file;
                    add(std::move(f));
                }
                continue;
            }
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
            for (int i = 0; i < m_lists.count(c.row); ++i) {
                const int16_t id = m_lists.idAt(c.row, i);
                const QString text = m_lists.textAt(c.row, i);
                if (m_index->uses(c.row, id) == 0) {
                    Finding f;
                    f.kind = Kind::UnusedLookupValue;
                    f.text = QStringLiteral("%1 „%2“ (č. %3) – žádný záznam ji nepoužívá")
                                 .arg(QString::fromUtf8(c.what), text)
                                 .arg(id);
                    f.lookupRow = c.row;
                    f.lookupIds = {id};
                    f.repairable = true;
                    add(std::move(f));
                }
            }
        }
        checkDuplicateTexts();
    }

    // Values a list holds more than once: texts the server's collation of
    // the table takes for one (as it does in every comparison of the
    // catalogue's texts), in one statement for the seven lists. The value
    // with the lowest id comes first; a merge keeps it.
    void checkDuplicateTexts()
    {
        QStringList parts;
        for (const LookupColumn &c : lookupColumns) {
            const LookupRowInfo &info = lookupRow(c.row);
            parts << QStringLiteral("SELECT %1, GROUP_CONCAT(ID ORDER BY ID) FROM %2 GROUP BY %3 HAVING COUNT(*) > 1")
                         .arg(c.row)
                         .arg(QLatin1String(info.table), QLatin1String(info.column));
        }
        QList<std::pair<int, QList<int16_t>>> groups;
        m_db.forEachRow(parts.join(QStringLiteral(" UNION ALL ")), {}, [&](const QSqlQuery &q) {
            QList<int16_t> ids;
            for (const QString &id : q.value(1).toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
                ids << int16_t(id.toInt());
            groups.append({q.value(0).toInt(), ids});
        });
        std::sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) {
            return a.first != b.first ? a.first < b.first : a.second.value(0) < b.second.value(0);
        });
        for (const auto &[row, ids] : std::as_const(groups)) {
            const LookupColumn &c = *std::find_if(lookupColumns.cbegin(), lookupColumns.cend(),
                                                  [row = row](const LookupColumn &l) { return l.row == row; });
            const QString first = m_lists.textOfId(row, ids.first());
            bool alike = true;
            QStringList numbers, spelled;
            for (int16_t id : ids) {
                const QString text = m_lists.textOfId(row, id);
                alike = alike && text == first;
                numbers << QString::number(id);
                spelled << QStringLiteral("č. %1 „%2“").arg(id).arg(text);
            }
            Finding f;
            f.kind = Kind::DuplicateLookupText;
            f.text = alike ? QStringLiteral("%1 „%2“ je v seznamu %3× (č. %4)")
                                 .arg(QString::fromUtf8(c.what), first)
                                 .arg(ids.size())
                                 .arg(numbers.join(QStringLiteral(", ")))
                           : QStringLiteral("%1 „%2“ je v seznamu %3× v různém zápisu (%4)")
                                 .arg(QString::fromUtf8(c.what), first)
                                 .arg(ids.size())
                                 .arg(spelled.join(QStringLiteral(", ")));
            f.lookupRow = row;
            f.lookupIds = ids;
            f.repairable = true;
            add(std::move(f));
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
    NameSet m_files;                          // the names in "scan" as the folder lists them
    QHash<QByteArray, unsigned> m_notFiles;   // those that are no regular file: their type (st_mode)
    LookupLists m_lists;
    std::unique_ptr<LookupIndex> m_index;
    NameSet m_names;                             // every record's scan name, UTF-8, each once
    std::vector<NameEntry> m_entries;            // beside m_names: the records of each name
    QHash<qsizetype, QList<qint32>> m_moreIds;   // a shared name's records after its first
    QSet<QString> m_repairableThumbs;
};

}   // namespace

Report run(Database &db, const Options &options, const ProgressFn &progress)
{
    return Checker(db, options, progress).run();
}

}   // namespace CatalogueCheck

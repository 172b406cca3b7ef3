/*
 * Builds a repeatable sample catalogue in a database and, if asked, its scan pictures on disk.
 * generateCatalogue drives it: it creates the schema, refuses, skips or clears old rows, fills the
 * lookup tables, then takes records one by one from RecordMaker and inserts them in batches, all
 * in one transaction. Along the way it notes each new scan name with the brand and variant first
 * seen under it, and after the commit those notes decide which pictures are drawn. The records'
 * random choices come from one seeded Dice, so adding, dropping or reordering a draw changes the
 * records that follow.
 */
#include "bench/generator.h"
#include "bench/samplevalues.h"
#include "connection/errors.h"
#include "pictures/scancodec.h"
#include "records/types.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QSet>
#include <cstdio>
#include <random>

namespace {

const char *const kTables[] = {"zaznamy", "znacky", "velikosti", "varianty", "jazyky", "potisky", "vyroba", "kody"};

// Deterministic choices from one seeded generator (no library distributions,
// whose results may differ between implementations).
class Dice {
public:
    // The C++ standard fixes the number sequence of mt19937 for a given seed, which is what makes
    // the results repeatable.
    explicit Dice(quint32 seed)
        : m_gen(seed)
    {}
    // Gives 0 to n-1. For n of 1 or less it returns 0 without drawing, so the length of a list
    // also affects which numbers later choices get.
    int below(int n) { return n <= 1 ? 0 : int(m_gen() % quint32(n)); }
    bool percent(int p) { return below(100) < p; }
    // A 32-bit draw divided by 2^32: from 0 up to, but not including, 1.
    double unit() { return double(m_gen()) / 4294967296.0; }

private:
    std::mt19937 m_gen;
};

// The nine columns that make two records the same can.
struct Kind {
    // The ids are 1-based positions in the lookup lists, except energy, which is a 0/1 flag, and
    // kod, which is -1 for a can without a code.
    int16_t znacka, velikost, varianta, jazyk, energy, vyroba, kod, potisk;
    QString osobniID;
};

// The texts of the seven lookup tables, by id.
struct LookupsById {
    QHash<int, QString> znacky, velikosti, varianty, jazyky, potisky, vyroba, kody;
};

// Position i in a list is row ID i + 1 in its table. In codes the first monsterCodes entries
// belong to Monster and the rest to Red Bull, a split newKind() relies on.
struct Lookups {
    QStringList brands, sizes, variants, languages, prints, production, codes;
    int monsterCodes = 0;
    LookupsById byId;
    int16_t monster = 1, redBull = 2;
};

Lookups makeLookups()
{
    Lookups l;
    l.brands = SampleValues::brands();
    l.sizes = SampleValues::sizes();
    l.variants = SampleValues::variants();
    l.languages = SampleValues::languages();
    l.prints = SampleValues::printTypes();
    l.production = SampleValues::production();
    l.codes = SampleValues::codes(&l.monsterCodes);
    auto fill = [](QHash<int, QString> &h, const QStringList &texts) {
        for (int i = 0; i < texts.size(); ++i)
            h.insert(i + 1, texts[i]);
    };
    fill(l.byId.znacky, l.brands);
    fill(l.byId.velikosti, l.sizes);
    fill(l.byId.varianty, l.variants);
    fill(l.byId.jazyky, l.languages);
    fill(l.byId.potisky, l.prints);
    fill(l.byId.vyroba, l.production);
    fill(l.byId.kody, l.codes);
    // indexOf counts from 0 and ids from 1. A brand missing from the list would come out as 0, an
    // id that no lookup row has.
    l.monster = int16_t(l.brands.indexOf(QStringLiteral("Monster")) + 1);
    l.redBull = int16_t(l.brands.indexOf(QStringLiteral("Red Bull")) + 1);
    return l;
}

// Writes the IDs explicitly instead of leaving them to the database, because the records refer to
// lookups by list position plus one. The order of texts must therefore match the one used for
// byId.
qint64 insertLookup(Database &db, const QString &table, const QString &column, const QStringList &texts)
{
    const int batch = 500;
    // Splits the list into statements of at most 500 rows: 1200 texts go in as 500, 500 and 200.
    // An empty list sends nothing.
    for (int start = 0; start < texts.size(); start += batch) {
        const int n = qMin(batch, int(texts.size()) - start);
        QStringList rows;
        QVariantList binds;
        for (int i = 0; i < n; ++i) {
            rows << QStringLiteral("(?,?)");
            binds << start + i + 1 << texts[start + i];
        }
        // Table and column names cannot be bound, so they are pasted into the statement and must
        // be fixed names from the code; the texts themselves are bound.
        db.exec(QStringLiteral("INSERT INTO %1 (ID, %2) VALUES ").arg(table, column) + rows.join(QLatin1Char(',')), binds);
    }
    return texts.size();
}

// Produces records in index order, remembering earlier kinds and recent records so that it can
// repeat them. It keeps a reference to the Lookups, which must outlive it. The index only places
// the acquisition date in time; the other choices depend on the draws made so far.
class RecordMaker {
public:
    RecordMaker(const Lookups &l, const GeneratorOptions &o)
        : m_l(l)
        , m_dice(o.seed)
        , m_total(qMax<qint64>(1, o.records))
        , m_first(2008, 1, 1)
        , m_last(o.lastAcquisition.isValid() ? o.lastAcquisition : QDate(2026, 6, 30))
    {
        // A last date before 2008 would give a negative span, so the start moves to one year
        // before it.
        if (m_first > m_last)
            m_first = m_last.addYears(-1);
    }

    TZaznam next(qint64 index)
    {
        TZaznam z;
        // One roll decides between three cases: 0-1 repeats a recent record, 2-13 takes a known
        // kind with fresh details, and 14-99 makes a new kind. While nothing is remembered yet, a
        // low roll also leads to a new kind.
        const int roll = m_dice.below(100);
        if (roll < 2 && !m_recent.isEmpty()) {
            // the very same can once more: shares its scan name and pictures
            z = m_recent[m_dice.below(int(m_recent.size()))];
            // Only the acquisition date is drawn anew; the copy is not added to m_recent or
            // m_kinds.
            z.datvzn = acquisition(index);
            return z;
        }
        // about one record in eight is another piece of a kind already held
        const bool again = roll < 14 && !m_kinds.isEmpty();
        const Kind k = again ? m_kinds[m_dice.below(int(m_kinds.size()))] : newKind();
        if (!again)
            m_kinds << k;
        z.znacka = k.znacka;
        z.velikost = k.velikost;
        z.varianta = k.varianta;
        z.jazyk = k.jazyk;
        z.energy = k.energy;
        z.vyroba = k.vyroba;
        z.labelKod = k.kod;
        z.potisk = k.potisk;
        z.osobniID = k.osobniID;
        details(z, index);
        // Keeps at most 512 records: once full, each new one overwrites a random slot, so memory
        // stays bounded however many records are made.
        if (m_recent.size() < 512)
            m_recent << z;
        else
            m_recent[m_dice.below(512)] = z;
        return z;
    }

private:
    Kind newKind()
    {
        Kind k;
        // 18 in 100 go to Monster, 10 to Red Bull, and the other 72 are drawn from the whole brand
        // list, which can hit those two again.
        const int b = m_dice.below(100);
        if (b < 18)
            k.znacka = m_l.monster;
        else if (b < 28)
            k.znacka = m_l.redBull;
        else {
            // smaller brands, the first ones more common
            const double u = m_dice.unit();
            // Squaring u pulls the choice towards the start of the list: with 100 brands, u = 0.5
            // gives id 26, so half of these draws land in the first quarter.
            k.znacka = int16_t(1 + int(u * u * m_l.brands.size()));
        }
        const int s = m_dice.below(100);
        // 40% are "500", 35% "250", and the rest an even draw from all sizes; the text is then
        // turned back into its id.
        const QString size = s < 40   ? QStringLiteral("500")
                             : s < 75 ? QStringLiteral("250")
                                      : m_l.sizes[m_dice.below(int(m_l.sizes.size()))];
        k.velikost = int16_t(m_l.sizes.indexOf(size) + 1);
        k.varianta = int16_t(1 + m_dice.below(int(m_l.variants.size())));
        // 35% get language 1 outright; the even draw for the others can return 1 as well.
        k.jazyk = int16_t(m_dice.percent(35) ? 1 : 1 + m_dice.below(int(m_l.languages.size())));
        k.energy = int16_t(m_dice.percent(92) ? 1 : 0);
        k.vyroba = int16_t(1 + m_dice.below(int(m_l.production.size())));
        k.potisk = int16_t(1 + m_dice.below(int(m_l.prints.size())));
        k.kod = -1;
        // The code must come from the brand's own part of the list. With 30 Monster codes out of
        // 50, Monster draws ids 1 to 30 and Red Bull 31 to 50. One in five cans of these brands,
        // and all other brands, keep -1.
        if (k.znacka == m_l.monster && m_dice.percent(80))
            k.kod = int16_t(1 + m_dice.below(m_l.monsterCodes));
        else if (k.znacka == m_l.redBull && m_dice.percent(80))
            k.kod = int16_t(1 + m_l.monsterCodes + m_dice.below(int(m_l.codes.size()) - m_l.monsterCodes));
        // A letter a to e and a two-digit number 01 to 20, such as "c07".
        k.osobniID =
            QString(QChar(u'a' + m_dice.below(5))) + QStringLiteral("%1").arg(1 + m_dice.below(20), 2, 10, QLatin1Char('0'));
        return k;
    }

    QDateTime acquisition(qint64 index)
    {
        if (m_dice.percent(5))
            return NullDate::value();   // left out of the time statistics
        // the collection grows over the years, a little unevenly
        const qint64 span = m_first.daysTo(m_last);
        // The index sets the place in the span and the draw shifts it by -30 to +30 days. From
        // 2008-01-01 to 2026-06-30 there are 6755 days, so record 500 of 1000 lands on day 3347 to
        // 3407.
        qint64 day = qint64(double(index) / double(m_total) * double(span)) + m_dice.below(61) - 30;
        // Without this bound the shift could push the earliest and latest records outside the
        // chosen dates.
        day = qBound<qint64>(0, day, span);
        return QDateTime(m_first.addDays(day), QTime(0, 0), Qt::UTC);
    }

    void details(TZaznam &z, qint64 index)
    {
        z.datvzn = acquisition(index);
        // A record without an acquisition date still needs a day to count from, so the last date
        // stands in.
        const QDate base = NullDate::isSet(z.datvzn) ? z.datvzn.date() : m_last;
        // Production lies 30 to 929 days before the base day, so it comes before a known
        // acquisition.
        if (m_dice.percent(60))
            z.datvyr = QDateTime(base.addDays(-30 - m_dice.below(900)), QTime(0, 0), Qt::UTC);
        if (m_dice.percent(60)) {
            // The datspo date is 365 to 730 days after production, or after the base day when
            // production was left out.
            const QDate from = NullDate::isSet(z.datvyr) ? z.datvyr.date() : base;
            z.datspo = QDateTime(from.addDays(365 + m_dice.below(366)), QTime(0, 0), Qt::UTC);
        }
        if (m_dice.percent(70))
            z.sarze = QStringLiteral("L%1").arg(100000 + m_dice.below(900000));
        if (m_dice.percent(20)) {
            const QStringList notes = SampleValues::notes();
            z.poznamka = notes[m_dice.below(int(notes.size()))];
        }
        z.reklama = int16_t(m_dice.percent(5) ? 1 : 0);
        const int d = m_dice.below(100);
        // Out of 100: 70 get 0, 18 get 1, 9 get 2 and 3 get 3.
        z.poskozeni = int16_t(d < 70 ? 0 : d < 88 ? 1 : d < 97 ? 2 : 3);
        if (m_dice.percent(80)) {
            const QStringList colours = SampleValues::topColours();
            z.barvatopu = colours[m_dice.below(int(colours.size()))];
        }
        z.topbotopen = int16_t(m_dice.below(3));
        z.otevreny = int16_t(m_dice.percent(75) ? 1 : 0);
        // lokace decides which position fields are filled: 45% get 1 with regal, radek and
        // sloupec, 35% get 2 with boxID and boxPozice, and 20% get 0 with neither set.
        const int place = m_dice.below(100);
        if (place < 45) {
            z.lokace = 1;
            z.regal = QStringLiteral("R%1").arg(1 + m_dice.below(12));
            z.radek = QString::number(1 + m_dice.below(8));
            z.sloupec = QString::number(1 + m_dice.below(20));
        } else if (place < 80) {
            z.lokace = 2;
            z.boxID = QStringLiteral("B%1").arg(1 + m_dice.below(60));
            z.boxPozice = QString::number(1 + m_dice.below(48));
        } else {
            z.lokace = 0;
        }
    }

    const Lookups &m_l;
    Dice m_dice;
    qint64 m_total;
    QDate m_first, m_last;
    QVector<Kind> m_kinds;
    QVector<TZaznam> m_recent;
};

// The texts of a record's lookup ids, for its scan name.
LookupTexts textsOf(const TZaznam &z, const LookupsById &l)
{
    // value() returns an empty string for an id that is not in the table, so a can with code -1
    // simply gets an empty code text.
    LookupTexts t;
    t.brand = l.znacky.value(z.znacka);
    t.variant = l.varianty.value(z.varianta);
    t.size = l.velikosti.value(z.velikost);
    t.language = l.jazyky.value(z.jazyk);
    t.production = l.vyroba.value(z.vyroba);
    t.print = l.potisky.value(z.potisk);
    t.code = l.kody.value(z.labelKod);
    return t;
}

// A negative id becomes a null of type int, so that the column holds NULL and not -1.
QVariant nullableId(int16_t id)
{
    return id < 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(int(id));
}

// Sends the whole batch as one INSERT. The batch must not be empty, since VALUES would then have
// nothing after it; the caller adds a record before each flush.
void insertRecords(Database &db, const QVector<TZaznam> &batch)
{
    static const QString head = QStringLiteral(
        "INSERT INTO zaznamy (znacka,velikost,varianta,jazyk,energy,potisk,vyroba,kod,sarze,poznamka,datvyr,datspo,"
        "reklama,osobniID,poskozeni,barvatopu,topbotopen,otevreny,datvzn,lokace,regal,radek,sloupec,boxID,boxPozice) VALUES ");
    // One placeholder for each of the 25 columns. The column list, this row, the reserve() factor
    // and the order of the binds below have to change together.
    static const QString row = QStringLiteral("(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    QStringList rows;
    QVariantList binds;
    binds.reserve(batch.size() * 25);
    for (const TZaznam &z : batch) {
        rows << row;
        binds << z.znacka << z.velikost << z.varianta << z.jazyk << z.energy << z.potisk << z.vyroba << nullableId(z.labelKod)
              << z.sarze << z.poznamka << dateValue(z.datvyr) << dateValue(z.datspo) << z.reklama << z.osobniID << z.poskozeni
              << z.barvatopu << z.topbotopen << z.otevreny << dateValue(z.datvzn) << z.lokace << z.regal << z.radek << z.sloupec
              << z.boxID << z.boxPozice;
    }
    db.exec(head + rows.join(QLatin1Char(',')), binds);
}

// ---- pictures ------------------------------------------------------------

QColor brandColour(int brand)
{
    // The remainders keep the values within HSV limits and make the colour depend on the brand
    // alone: brand 10 gives hue 110, saturation 170 and value 170.
    return QColor::fromHsv((brand * 47) % 360, 140 + (brand * 13) % 100, 120 + (brand * 29) % 120);
}

// A picture of a can: coloured body, a band of the variant's colour, a lid.
QImage canPicture(int brand, int variant, const QSize &size, const QString &label = {})
{
    // 32 bits per pixel, as addGrain() walks the lines as QRgb values.
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, size.height());
    bg.setColorAt(0, QColor(235, 235, 230));
    bg.setColorAt(1, QColor(200, 200, 195));
    p.fillRect(img.rect(), bg);
    const qreal w = size.width(), h = size.height();
    // Shapes are given as fractions of the picture, so the 64 x 48 and the 4000 x 3000 pictures
    // share one drawing.
    const QRectF body(w * 0.3, h * 0.12, w * 0.4, h * 0.8);
    QLinearGradient metal(body.left(), 0, body.right(), 0);
    const QColor c = brandColour(brand);
    metal.setColorAt(0, c.darker(160));
    metal.setColorAt(0.35, c.lighter(130));
    metal.setColorAt(1, c.darker(140));
    p.setPen(Qt::NoPen);
    p.setBrush(metal);
    p.drawRoundedRect(body, w * 0.03, w * 0.03);
    p.setBrush(QColor::fromHsv((variant * 83) % 360, 200, 230));
    p.drawRect(QRectF(body.left(), body.top() + body.height() * 0.45, body.width(), body.height() * 0.15));
    p.setBrush(QColor(190, 190, 195));
    p.drawEllipse(QRectF(body.left(), body.top() - h * 0.03, body.width(), h * 0.06));
    if (!label.isEmpty()) {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(int(h * 0.06));
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(body.adjusted(0, body.height() * 0.15, 0, 0), Qt::AlignHCenter | Qt::AlignTop, label);
    }
    return img;
}

QByteArray jpeg(const QImage &img, int quality)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, "jpeg");
    w.setQuality(quality);
    if (!w.write(img))
        throw AppError(QStringLiteral("JPEG se nepodařilo zakódovat: %1").arg(w.errorString()));
    return bytes;
}

// Written under a temporary name and renamed, so that no half picture ever
// lies under a scan name. Not synced to disk one by one: a sample catalogue
// cut short is simply generated again.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // The temporary file lies beside its target because rename() works only within one file
    // system; it also replaces a file already there.
    const QString part = path + QStringLiteral(".part");
    QFile f(part);
    // flush() is checked too, because a full disk may show up only when buffered bytes are really
    // written.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush()) {
        f.remove();
        throw AppError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(path, f.errorString()));
    }
    f.close();
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(part);
        throw AppError(QStringLiteral("Soubor %1 nelze zapsat.").arg(path));
    }
}

// Grain over a large picture, so that it compresses like a photograph.
void addGrain(QImage &img, quint32 seed)
{
    quint32 x = seed * 2654435761u + 1;
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int i = 0; i < img.width(); ++i) {
            // Unsigned arithmetic wraps around by definition, so the same seed gives the same
            // grain.
            x = x * 1664525u + 1013904223u;
            // Taken from the high bits, since the low bits of such a generator repeat in short
            // cycles. d runs from -16 to 15 and is added to all three channels alike, changing
            // brightness rather than tint.
            const int d = int((x >> 24) & 31) - 16;
            const QRgb c = line[i];
            line[i] = qRgb(qBound(0, qRed(c) + d, 255), qBound(0, qGreen(c) + d, 255), qBound(0, qBlue(c) + d, 255));
        }
    }
}

struct Picture {
    int brand = 0;
    int variant = 0;
};

}   // namespace

GeneratorReport generateCatalogue(Database &db, const GeneratorOptions &o, const std::function<void(const QString &)> &progress)
{
    // Calling an empty std::function would throw, and progress is optional.
    auto say = [&](const QString &s) {
        if (progress)
            progress(s);
    };
    if (o.records < 0)
        throw AppError(QStringLiteral("Počet záznamů nesmí být záporný."));
    GeneratorReport report;
    QElapsedTimer clock;
    clock.start();

    // Comes before the counting, which needs the tables to exist.
    db.createSchema();
    qint64 existing = 0;
    for (const char *t : kTables)
        existing += db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t))).toLongLong();
    report.existingRows = existing;
    if (existing > 0) {
        // When both options are set, replace wins and the catalogue is emptied.
        if (o.onlyIfEmpty && !o.replace) {
            report.skipped = true;
            return report;
        }
        if (!o.replace)
            throw AppError(QStringLiteral("Katalog už obsahuje data (%1 řádků); --replace ho nejdřív vyprázdní.").arg(existing));
        // This runs before the transaction starts, so a later rollback does not bring the old rows
        // back.
        for (const char *t : kTables)
            db.exec(QStringLiteral("TRUNCATE TABLE %1").arg(QLatin1String(t)));
    }

    const Lookups l = makeLookups();
    QHash<QString, Picture> pictures;   // scan name -> what its picture shows
    // QHash has no fixed order; this list makes the order of the pictures, and the choice of the
    // big ones, repeatable.
    QStringList pictureOrder;           // scan names in order of first use

    db.exec(QStringLiteral("START TRANSACTION"));
    try {
        report.lookupRows += insertLookup(db, QStringLiteral("znacky"), QStringLiteral("znacka"), l.brands);
        report.lookupRows += insertLookup(db, QStringLiteral("velikosti"), QStringLiteral("velikost"), l.sizes);
        report.lookupRows += insertLookup(db, QStringLiteral("varianty"), QStringLiteral("varianta"), l.variants);
        report.lookupRows += insertLookup(db, QStringLiteral("jazyky"), QStringLiteral("jazyk"), l.languages);
        report.lookupRows += insertLookup(db, QStringLiteral("potisky"), QStringLiteral("potisk"), l.prints);
        report.lookupRows += insertLookup(db, QStringLiteral("vyroba"), QStringLiteral("nazev"), l.production);
        report.lookupRows += insertLookup(db, QStringLiteral("kody"), QStringLiteral("kod"), l.codes);

        RecordMaker maker(l, o);
        const int batchSize = 1000;   // 25 000 bound values per statement
        QVector<TZaznam> batch;
        batch.reserve(batchSize);
        for (qint64 i = 0; i < o.records; ++i) {
            const TZaznam z = maker.next(i);
            const QString name = scanNameOf(z, textsOf(z, l.byId));
            // The first record with a name decides what its picture shows; later ones share the
            // files.
            if (!pictures.contains(name)) {
                pictures.insert(name, Picture{z.znacka, z.varianta});
                pictureOrder << name;
            }
            batch << z;
            // The second condition flushes the last, partly filled batch: 2500 records go in as
            // 1000, 1000 and 500.
            if (batch.size() == batchSize || i + 1 == o.records) {
                insertRecords(db, batch);
                report.records += batch.size();
                batch.clear();
                if (report.records % 20000 == 0)
                    say(QStringLiteral("%1 záznamů").arg(report.records));
            }
        }
        db.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        // A failing rollback, for instance on a lost connection, is swallowed so that the caller
        // gets the original error.
        try {
            db.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {}
        throw;
    }
    // Counts kinds, not spare pieces: a can held three times adds one. GROUP BY puts NULL codes
    // together, so cans without a code are compared as well.
    report.duplicatedKinds =
        db
            .scalar(QStringLiteral(
                "SELECT COUNT(*) FROM (SELECT 1 FROM zaznamy GROUP BY znacka,velikost,varianta,jazyk,energy,vyroba,kod,potisk,osobniID "
                "HAVING COUNT(*)>1) AS k"))
            .toLongLong();
    report.scanNames = pictureOrder.size();
    // restart() returns the time so far and begins again, so picturesMs covers the picture part
    // alone.
    report.databaseMs = clock.restart();

    if (o.scans && !o.catalogueDir.isEmpty() && !pictureOrder.isEmpty()) {
        // The records are already committed here, so a failure while writing pictures leaves them
        // in the database.
        const QDir scan(o.catalogueDir + QLatin1Char('/') + ScanFiles::dir());
        if (!QDir().mkpath(scan.path()))
            throw AppError(QStringLiteral("Složku %1 nelze vytvořit.").arg(scan.path()));
        // Most scans are small; a few, spread over the collection, are
        // 12-megapixel pictures. A thumbnail has the size of its picture and
        // is written at quality 1, as the editor writes it.
        const int big = qBound(0, o.bigScans, int(pictureOrder.size()));
        QSet<int> bigAt;
        // Spaces the big ones evenly: 3 out of 10 names fall at 0, 3 and 6. As big is no larger
        // than the number of names, the positions do not repeat. The product is 64-bit to avoid
        // overflow.
        for (int k = 0; k < big; ++k)
            bigAt.insert(int(qint64(k) * pictureOrder.size() / big));
        QHash<quint32, QPair<QByteArray, QByteArray>> small;   // encoded once per look
        for (int i = 0; i < pictureOrder.size(); ++i) {
            const QString &name = pictureOrder[i];
            const Picture pic = pictures.value(name);
            QByteArray full, thumb;
            if (bigAt.contains(i)) {
                QImage img = canPicture(pic.brand, pic.variant, QSize(4000, 3000), l.byId.znacky.value(pic.brand));
                // The position serves as seed, so each big picture gets its own grain and has to
                // be encoded separately.
                addGrain(img, quint32(i));
                full = jpeg(img, 75);
                thumb = jpeg(img, 1);
                report.bigFiles += 2;
            } else {
                // Brand 2 with variant 5 gives 37. The remainder stays below 16, so brands do not
                // mix, but variants 3 and 19 of one brand share the picture made for whichever
                // came first.
                const quint32 look = quint32(pic.brand) * 16u + quint32(pic.variant % 16);
                auto it = small.find(look);
                if (it == small.end()) {
                    const QImage img = canPicture(pic.brand, pic.variant, QSize(64, 48));
                    it = small.insert(look, qMakePair(jpeg(img, 75), jpeg(img, 1)));
                }
                full = it->first;
                thumb = it->second;
            }
            writeFile(scan.filePath(name + QStringLiteral(".jpg")), full);
            // The thumbnail has the scan's name with "mini_" in front, so each scan name accounts
            // for two files.
            writeFile(scan.filePath(QStringLiteral("mini_") + name + QStringLiteral(".jpg")), thumb);
            report.files += 2;
            if ((i + 1) % 20000 == 0)
                say(QStringLiteral("%1 dvojic obrázků").arg(i + 1));
        }
    }
    report.picturesMs = clock.elapsed();
    return report;
}

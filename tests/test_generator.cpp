// The sample-catalogue generator: a generated collection is complete (every
// lookup a record names exists, every coded value is one the program knows),
// holds some kinds more than once, names its pictures by the records' scan
// names, is the same for the same seed, and never overwrites a catalogue
// that holds data.
#include "bench/generator.h"
#include "connection/errors.h"
#include "pictures/scancodec.h"
#include "tests/fixture.h"

#include <QDir>
#include <QImageReader>

namespace {
// Runs the generator against the test database and checks what it stored. The tests generate
// through a Database of their own, opened with TestDb::settings(), and check through the
// TestDb::direct() handle. In the complete run, stored rows are rebuilt into records, scanNameOf
// turns them into names using the stored lookup texts, and those names must lead to picture files.
// That makes scanNameOf the yardstick for the pictures, so a separate test first pins it against
// two names written out in full. The remaining tests switch scans off and look only at the tables
// and at how a filled catalogue is treated.
GeneratorOptions smallCatalogue(const QString &dir, quint32 seed = 7)
{
    GeneratorOptions o;
    o.records = 300;
    o.seed = seed;
    o.catalogueDir = dir;
    o.bigScans = 1;
    return o;
}

using TestDb::Lookups;

// The texts of the seven lookup tables as stored.
Lookups readLookups(Database &db)
{
    // The maps go from ID to text, the form textsOf needs to resolve the IDs held by a record.
    Lookups l;
    auto read = [&db](QMap<int, QString> &h, const char *table) {
        // A table name cannot be a bound parameter, so it is put into the statement text. SELECT *
        // is read by position: column 0 must stay the ID and column 1 the text in all seven
        // tables.
        db.forEachRow(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)), {},
                      [&h](const QSqlQuery &q) { h.insert(q.value(0).toInt(), q.value(1).toString()); });
    };
    read(l.znacky, "znacky");
    read(l.velikosti, "velikosti");
    read(l.varianty, "varianty");
    read(l.jazyky, "jazyky");
    read(l.potisky, "potisky");
    read(l.vyroba, "vyroba");
    read(l.kody, "kody");
    return l;
}
}

class TestGenerator : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestDb::prepare(); }
    // Qt Test calls init before each test function, so a test cannot rely on rows left by the one
    // before it.
    void init() { TestDb::reset(); }

    void scanNamesFollowTheGrammar()
    {
        // ID 1 and ID 2 have different texts in six of the maps, so a lookup that mixes up the IDs
        // shows in the expected name. kody has one entry because the second record must leave its
        // code out.
        Lookups l;
        l.znacky = {{1, QStringLiteral("Monster")}, {2, QStringLiteral("Zenit")}};
        l.varianty = {{1, QStringLiteral("Ultra")}, {2, QStringLiteral("Mango")}};
        l.velikosti = {{1, QStringLiteral("500")}, {2, QStringLiteral("250")}};
        l.jazyky = {{1, QStringLiteral("CZ")}, {2, QStringLiteral("PL")}};
        l.vyroba = {{1, QStringLiteral("Ball")}, {2, QStringLiteral("P1")}};
        l.potisky = {{1, QStringLiteral("digital")}, {2, QStringLiteral("folie")}};
        l.kody = {{1, QStringLiteral("NG01")}};

        // The date given to fresh appears in neither expected name; the date that does appear is
        // datvyr, set below.
        TZaznam a = TZaznam::fresh(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
        a.znacka = 1;
        a.varianta = 1;
        a.velikost = 1;
        a.jazyk = 1;
        a.osobniID = QStringLiteral("a01");
        a.vyroba = 1;
        a.potisk = 1;
        a.labelKod = 1;
        a.sarze = QStringLiteral("L123");
        a.datvyr = QDateTime(QDate(2018, 3, 14), QTime(0, 0));
        a.energy = 1;
        a.reklama = 0;
        a.poskozeni = 1;
        a.barvatopu = QStringLiteral("silver");
        a.topbotopen = 1;
        a.otevreny = 1;
        a.lokace = 2;
        a.boxID = QStringLiteral("B2");
        a.boxPozice = QStringLiteral("17");
        // Empty fields keep their separators. After L123 the double underscore holds the empty
        // note, and the one after 14.03.2018 holds the missing datspo. The four underscores
        // between 2 and B2 enclose the empty regal, radek and sloupec.
        QCOMPARE(scanNameOf(a, l.textsOf(a)),
                 QString::fromUtf8(
                     "Monster_Ultra-500-CZ-a01-Ball_500_CZ_Ball_digital_NG01_L123__14.03.2018__1_0_1_silver_1_1_2____B2_17"));

        // The counterpart of the first record: fields filled there are left as fresh made them
        // here. The three underscores after folie stand for no code and no sarze, the three after
        // the note for two missing dates, and the closing two for an empty boxID and boxPozice.
        TZaznam b = TZaznam::fresh(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
        b.znacka = 2;
        b.varianta = 2;
        b.velikost = 2;
        b.jazyk = 2;
        b.osobniID = QStringLiteral("b");
        b.vyroba = 2;
        b.potisk = 2;
        b.labelKod = 1;   // a code on a brand without special codes is not named
        b.poznamka = QString::fromUtf8("dárek");
        b.energy = 0;
        b.reklama = 1;
        b.poskozeni = 0;
        b.topbotopen = 0;
        b.otevreny = 0;
        b.lokace = 1;
        b.regal = QStringLiteral("R1");
        b.radek = QStringLiteral("3");
        b.sloupec = QStringLiteral("12");
        QCOMPARE(scanNameOf(b, l.textsOf(b)),
                 QString::fromUtf8("Zenit_Mango-250-PL-b-P1_250_PL_P1_folie___dárek___0_1_0__0_0_1_R1_3_12__"));
    }

    void generatesACompleteCatalogue()
    {
        CatalogueFolder folder;
        Database db;
        db.open(TestDb::settings());
        const GeneratorReport r = generateCatalogue(db, smallCatalogue(folder.path()));
        QCOMPARE(r.records, 300);
        Database &d = TestDb::direct();
        QCOMPARE(d.scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy")).toInt(), 300);

        // every lookup a record names exists; codes only on the two code brands
        QCOMPARE(
            d
                .scalar(QStringLiteral(
                    "SELECT COUNT(*) FROM zaznamy z LEFT JOIN znacky a ON z.znacka=a.ID LEFT JOIN velikosti b ON z.velikost=b.ID "
                    "LEFT JOIN varianty c ON z.varianta=c.ID LEFT JOIN jazyky e ON z.jazyk=e.ID LEFT JOIN potisky f ON z.potisk=f.ID "
                    "LEFT JOIN vyroba g ON z.vyroba=g.ID LEFT JOIN kody k ON z.kod=k.ID "
                    "WHERE a.ID IS NULL OR b.ID IS NULL OR c.ID IS NULL OR e.ID IS NULL OR f.ID IS NULL OR g.ID IS NULL "
                    "OR (z.kod IS NOT NULL AND (k.ID IS NULL OR a.znacka NOT IN ('Monster','Red Bull')))"))
                .toInt(),
            0);
        // The join above would also pass if no record had a code, so this makes sure that some do.
        QVERIFY(d.scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE kod IS NOT NULL")).toInt() > 0);
        QVERIFY(d.scalar(QStringLiteral("SELECT COUNT(*) FROM znacky")).toInt() >= 150);
        QCOMPARE(d.scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE osobniID=''")).toInt(), 0);

        // "Vyměnitelné" has something to list
        QVERIFY(r.duplicatedKinds > 0);
        // GROUP BY puts NULL values of kod into one group, so records without a code can count as
        // the same kind too.
        QVERIFY(
            d
                .scalar(QStringLiteral(
                    "SELECT COUNT(*) FROM (SELECT 1 FROM zaznamy GROUP BY znacka,velikost,varianta,jazyk,energy,vyroba,kod,potisk,osobniID "
                    "HAVING COUNT(*)>1) k"))
                .toInt()
            > 0);

        // every coded value is one the program shows; dates and places are used
        for (const Codes::Column &c : Codes::columns())
            d.forEachRow(
                QStringLiteral("SELECT DISTINCT %1 FROM zaznamy").arg(QLatin1String(c.column)), {},
                [&c](const QSqlQuery &q) { QVERIFY2(Codes::isValid(QLatin1String(c.column), q.value(0).toInt()), c.column); });
        // The four conditions are joined with AND, so one single record must have both dates, a
        // sarze and a barvatopu.
        QVERIFY(d.scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE datvyr IS NOT NULL AND datspo IS NOT NULL "
                                        "AND sarze<>'' AND barvatopu<>''"))
                    .toInt()
                > 0);
        QVERIFY(d.scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE datvzn IS NULL")).toInt() > 0);
        // Location 1 goes with a shelf and row, location 2 with a box and a position in it, as the
        // next check asks.
        QVERIFY(d.scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE lokace=1 AND regal<>'' AND radek<>''")).toInt() > 0);
        QVERIFY(d.scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE lokace=2 AND boxID<>'' AND boxPozice<>''")).toInt()
                > 0);

        // each stored record finds its two pictures under its scan name
        const Lookups l = readLookups(d);
        // A set, because records that agree in all named fields share one scan name and therefore
        // one pair of pictures.
        QSet<QString> names;
        // The values are read by position, so the column list and the indexes 0 to 23 below must
        // change together.
        d.forEachRow(
            QStringLiteral(
                "SELECT znacka,velikost,varianta,jazyk,energy,potisk,vyroba,kod,sarze,poznamka,datvyr,datspo,reklama,osobniID,"
                "poskozeni,barvatopu,topbotopen,otevreny,lokace,regal,radek,sloupec,boxID,boxPozice FROM zaznamy"),
            {}, [&](const QSqlQuery &q) {
                TZaznam z;
                z.znacka = q.value(0).toInt();
                z.velikost = q.value(1).toInt();
                z.varianta = q.value(2).toInt();
                z.jazyk = q.value(3).toInt();
                z.energy = q.value(4).toInt();
                z.potisk = q.value(5).toInt();
                z.vyroba = q.value(6).toInt();
                // toInt would turn a NULL code into 0, which looks like an ID; -1 stands for no
                // code.
                z.labelKod = q.value(7).isNull() ? -1 : q.value(7).toInt();
                z.sarze = q.value(8).toString();
                z.poznamka = q.value(9).toString();
                z.datvyr = readDate(q.value(10));
                z.datspo = readDate(q.value(11));
                z.reklama = q.value(12).toInt();
                z.osobniID = q.value(13).toString();
                z.poskozeni = q.value(14).toInt();
                z.barvatopu = q.value(15).toString();
                z.topbotopen = q.value(16).toInt();
                z.otevreny = q.value(17).toInt();
                z.lokace = q.value(18).toInt();
                z.regal = q.value(19).toString();
                z.radek = q.value(20).toString();
                z.sloupec = q.value(21).toString();
                z.boxID = q.value(22).toString();
                z.boxPozice = q.value(23).toString();
                names.insert(scanNameOf(z, l.textsOf(z)));
            });
        // The generator counts its names on its own. Equality here shows that the names rebuilt
        // from the stored rows are as many as it reports.
        QCOMPARE(qint64(names.size()), r.scanNames);
        int big = 0;
        for (const QString &name : names) {
            for (const QString &path : {ScanFiles::fullPath(name), ScanFiles::thumbPath(name)}) {
                // The format is taken from the reader, so a file with the right name but other
                // contents fails.
                QImageReader reader(path);
                QVERIFY2(reader.canRead(), qPrintable(path));
                QCOMPARE(reader.format(), QByteArray("jpeg"));
                if (reader.size() == QSize(4000, 3000))
                    ++big;
            }
        }
        // One big scan was asked for, and two files of 4000 x 3000 are expected, counted over the
        // full and thumb paths together.
        QCOMPARE(big, 2);
        // nothing else lies in the folder (no leftovers of the writing)
        QCOMPARE(QDir(folder.scanDir()).entryList(QDir::Files).size(), 2 * names.size());
    }

    void sameSeedSameCatalogue()
    {
        Database db;
        db.open(TestDb::settings());
        auto sums = [] {
            // CHECKSUM TABLE returns one row per table with the checksum in column 1, so the list
            // holds four texts in the order of the statement.
            QStringList out;
            TestDb::direct().forEachRow(QStringLiteral("CHECKSUM TABLE zaznamy, znacky, varianty, kody"), {},
                                        [&out](const QSqlQuery &q) { out << q.value(1).toString(); });
            return out;
        };
        // With scans switched off the run gets by with an empty catalogue folder.
        GeneratorOptions o = smallCatalogue(QString(), 11);
        o.scans = false;
        generateCatalogue(db, o);
        const QStringList first = sums();
        // The second run meets the tables filled by the first, and without replace the generator
        // refuses a catalogue that holds data.
        o.replace = true;
        generateCatalogue(db, o);
        QCOMPARE(sums(), first);
        o.seed = 12;
        generateCatalogue(db, o);
        // Guards against a generator that ignores its seed, which would pass the comparison above.
        QVERIFY(sums() != first);
    }

    void leavesACatalogueWithDataAlone()
    {
        // A single brand and no records is already enough to count as data.
        TestDb::addLookup(QStringLiteral("znacky"), 1, QStringLiteral("Moje značka"));
        Database db;
        db.open(TestDb::settings());
        GeneratorOptions o = smallCatalogue(QString());
        o.scans = false;
        QVERIFY_THROWS_EXCEPTION(AppError, generateCatalogue(db, o));
        // The same situation with onlyIfEmpty set ends in a report marked skipped instead of an
        // exception.
        o.onlyIfEmpty = true;
        QVERIFY(generateCatalogue(db, o).skipped);
        // Checked after both attempts, so neither the refusal nor the skip may have added or
        // changed a row.
        QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM znacky")).toInt(), 1);
        QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT znacka FROM znacky")).toString(),
                 QString::fromUtf8("Moje značka"));
        QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy")).toInt(), 0);
    }
};

// The test class is declared in this source file with Q_OBJECT, so its moc output has to be
// included here as well; otherwise its meta-object would be undefined at link time.
QTEST_MAIN(TestGenerator)
#include "test_generator.moc"

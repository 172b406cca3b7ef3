// The whole collection's listing, and the listings of a condition on the
// records, read from the plain tables and put in order by the program: the
// same rows, with the same record and grid texts, in the order of the
// listing statement under the server's Czech collation.

#include "bench/generator.h"
#include "listing/catalogueorder.h"
#include "listing/listing.h"
#include "tests/fixture.h"

#include <QHash>
#include <QSqlQuery>

using namespace Listing;

namespace {

struct Read {
    TZaznamList records;
    QVector<RowReader::TextIndexes> indexes;
    std::array<QVector<QString>, TextSlotCount> tables;

    QStringList texts(qsizetype i) const
    {
        QStringList out;
        for (int s = 0; s < TextSlotCount; ++s)
            out << tables[size_t(s)].value(indexes[i][size_t(s)]);
        return out;
    }
};

Read readStatement(Database &db, const View &view)
{
    Read r;
    RowReader reader;
    reader.readAll(db, view.combinedStatement(), r.records, r.indexes);
    r.tables = reader.takeTables();
    return r;
}

Read readProgram(Database &db, const View &view)
{
    Read r;
    RowReader reader;
    CatalogueOrder order;
    if (view.sameRows(View::whole()))
        reader.readWhole(db, order, r.records, &r.indexes);
    else
        reader.readPlain(db, order, view.condition, r.records, &r.indexes);
    r.tables = reader.takeTables();
    return r;
}

// The server's own answer to "which rows are equal in every sort key": the
// dense rank of each record in the catalogue order.
QHash<qint64, qint64> tieRanks(Database &db)
{
    QHash<qint64, qint64> ranks;
    db.forEachRow(QStringLiteral("SELECT zaznamy.id,DENSE_RANK() OVER (") + catalogueOrder() + QStringLiteral(") ") + source(),
                  {}, [&](const QSqlQuery &q) { ranks.insert(q.value(0).toLongLong(), q.value(1).toLongLong()); });
    return ranks;
}

// Czech texts over a generated collection: č ř š ž, "ch" (after "h"), upper
// and lower case, trailing blanks, equal texts under different lookup ids,
// lookup ids without a row, no code, NULL dates, and rows equal in every
// sort key (copies, and copies whose texts differ only in case).
void czechTexts(Database &db)
{
    const char *statements[] = {
        "INSERT INTO znacky VALUES (30001,'Čerti'),(30002,'čerti'),(30003,'Cerny'),(30004,'Chrust'),"
        "(30005,'chrust'),(30006,'Hrom'),(30007,'Řeka'),(30008,'reka'),(30009,'Žába'),(30010,'zaba'),(30011,'ČERTI')",
        "UPDATE zaznamy SET znacka=30001+id%12 WHERE id%11=0",
        "INSERT INTO varianty VALUES (30001,'Šťáva'),(30002,'stava'),(30003,'Sťava'),(30004,'chuť'),(30005,'Chuť ')",
        "UPDATE zaznamy SET varianta=30001+id%5 WHERE id%7=0",
        "UPDATE zaznamy SET osobniID=ELT(1+id%9,'ch1','Ch1','c1','č1','h1','H1','ř1','r1','ch1 ') WHERE id%3=0",
        "UPDATE zaznamy SET sarze=ELT(1+id%8,'Šarže','sarze','Sarže','šarže','ch','CH','ž','z') WHERE id%5=0",
        "UPDATE zaznamy SET poznamka=ELT(1+id%6,'Žluť','žluť ','zlut','Zluť','','chata') WHERE id%4=0",
        "UPDATE zaznamy SET barvatopu=ELT(1+id%4,'černá','Černá','cerna','čerň') WHERE id%2=0",
        "UPDATE zaznamy SET regal=ELT(1+id%3,'Ř1','ř1','R1'),boxID=ELT(1+id%3,'Ch','ch','H') WHERE id%3=1",
        "UPDATE zaznamy SET datvyr=NULL WHERE id%6=0",
        "UPDATE zaznamy SET datspo=NULL WHERE id%10=0",
        "UPDATE zaznamy SET kod=NULL WHERE id%9=0",
        "UPDATE zaznamy SET kod=31000 WHERE id%17=0",
        "INSERT INTO zaznamy (znacka,velikost,varianta,jazyk,energy,potisk,vyroba,kod,sarze,poznamka,datvyr,datspo,"
        "reklama,osobniID,poskozeni,barvatopu,topbotopen,otevreny,datvzn,lokace,regal,radek,sloupec,boxID,boxPozice) "
        "SELECT IF(znacka=30001,30011,znacka),velikost,varianta,jazyk,energy,potisk,vyroba,kod,UPPER(sarze),poznamka,"
        "datvyr,datspo,reklama,UPPER(osobniID),poskozeni,barvatopu,topbotopen,otevreny,datvzn,lokace,regal,radek,"
        "sloupec,boxID,boxPozice FROM zaznamy WHERE id%97=0 OR (znacka=30001 AND id%5=0)",
        "INSERT INTO zaznamy (znacka,velikost,varianta,jazyk,energy,potisk,vyroba,kod,sarze,poznamka,datvyr,datspo,"
        "reklama,osobniID,poskozeni,barvatopu,topbotopen,otevreny,datvzn,lokace,regal,radek,sloupec,boxID,boxPozice) "
        "SELECT znacka,velikost,varianta,jazyk,energy,potisk,vyroba,kod,sarze,poznamka,datvyr,datspo,"
        "reklama,osobniID,poskozeni,barvatopu,topbotopen,otevreny,datvzn,lokace,regal,radek,sloupec,boxID,boxPozice "
        "FROM zaznamy WHERE id%89=0",
    };
    for (const char *sql : statements)
        db.exec(QString::fromUtf8(sql));
}
}

// The program's listing of `view` against the statement's, row by row.
void sameListing(Database &db, const View &view, const QHash<qint64, qint64> &rank, const char *name)
{
    const Read server = readStatement(db, view);
    const Read program = readProgram(db, view);
    QVERIFY2(program.records.size() == server.records.size(), name);
    if (view.sameRows(View::whole()))
        QVERIFY(server.records.size() > 100000);
    else if (view.condition != QLatin1String("0"))
        QVERIFY2(server.records.size() > 50 && server.records.size() < 100000, name);

    QHash<qint64, qsizetype> serverRow;
    for (qsizetype i = 0; i < server.records.size(); ++i)
        serverRow.insert(server.records.id(i), i);
    qsizetype ties = 0, tiesDiffering = 0;
    for (qsizetype i = 0; i < program.records.size(); ++i) {
        const qint64 id = program.records.id(i);
        QVERIFY2(rank.value(id) == rank.value(server.records.id(i)),
                 qPrintable(QStringLiteral("%1, row %2: record %3, the statement has %4")
                                .arg(QLatin1String(name))
                                .arg(i)
                                .arg(id)
                                .arg(server.records.id(i))));
        if (i > 0 && rank.value(id) == rank.value(program.records.id(i - 1))) {
            QVERIFY(program.records.id(i - 1) < id);
            ++ties;
            if (program.texts(i) != program.texts(i - 1) || !(program.records[i - 1].osobniID == program.records[i].osobniID))
                ++tiesDiffering;
        }
        const qsizetype s = serverRow.value(id, -1);
        QVERIFY(s >= 0);
        QVERIFY2(program.records.at(i) == server.records.at(s), qPrintable(QString::number(id)));
        QCOMPARE(program.texts(i), server.texts(s));
    }
    // The whole collection had runs of equal rows, some shown differently.
    if (view.sameRows(View::whole())) {
        QVERIFY(ties > 100);
        QVERIFY(tiesDiffering > 10);
    }
}

class TestCatalogueOrder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestDb::prepare(); }
    void init() { TestDb::reset(); }

    // 100,000 generated records, the whole collection and views of it by
    // the filters' and the time views' conditions: every position holds a
    // row the statement has at that position or one equal to it in every
    // sort key (which rows of such a run come first the statement leaves
    // open; the program lists them by id), every record with the same values
    // and grid texts.
    void orderIsTheStatements()
    {
        Database &db = TestDb::direct();
        GeneratorOptions o;
        o.records = 100000;
        o.scans = false;
        o.replace = true;
        generateCatalogue(db, o);
        czechTexts(db);
        const QHash<qint64, qint64> rank = tieRanks(db);

        FilterConditions czechBrand;
        czechBrand.znacka = {QStringLiteral("zaznamy.znacka="), idText(30001)};
        FilterConditions largestBrand;
        largestBrand.znacka = {QStringLiteral("zaznamy.znacka="), idText(1)};
        FilterConditions adsOfBrand = largestBrand;
        adsOfBrand.reklama = {QStringLiteral("reklama="), QStringLiteral("1")};
        FilterConditions sizeAndLanguage;
        sizeAndLanguage.velikost = {QStringLiteral("zaznamy.velikost="), idText(2)};
        sizeAndLanguage.jazyk = {QStringLiteral("zaznamy.jazyk="), idText(1)};
        const std::pair<const char *, View> views[] = {
            {"whole collection", View::whole()},
            {"Czech brand", View::filtered(czechBrand)},
            {"advertising of brand 1", View::filtered(adsOfBrand, false)},
            {"brand 1", View::filtered(largestBrand)},
            {"size and language", View::filtered(sizeAndLanguage)},
            {"up to a day", View::where(QStringLiteral("zaznamy.datvzn<='2022-6-30'"))},
            {"nothing", View::where(QStringLiteral("0"))},
        };
        for (const auto &[name, view] : views) {
            QVERIFY(view.onPlainRecords());
            sameListing(db, view, rank, name);
            if (QTest::currentTestFailed())
                return;
        }

        // Row by row through the driver: the same listing.
        const Read program = readProgram(db, View::whole());
        db.setClientLibraryRows(false);
        const Read rowByRow = readProgram(db, View::whole());
        db.setClientLibraryRows(true);
        QVERIFY(rowByRow.records == program.records);
    }

    // Placing one record in a listing in order: before, between and after
    // rows, decided by the collation ("ch" after "h", "č" after "c", case
    // and a trailing blank not counted, a tie after the lower id).
    void insertPosition_data()
    {
        QTest::addColumn<QString>("osobniID");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("position");
        // The listing, in order: c1 (id 10), č1 (id 40), h1 (id 20), ch1 (id 30).
        QTest::newRow("first") << QStringLiteral("a") << 1 << 0;
        QTest::newRow("after c, before č") << QStringLiteral("cz") << 1 << 1;
        QTest::newRow("Č equal to č, higher id") << QStringLiteral("Č1") << 99 << 2;
        QTest::newRow("Č equal to č, lower id") << QStringLiteral("Č1") << 1 << 1;
        QTest::newRow("hz after h1, before ch") << QStringLiteral("hz") << 1 << 3;
        QTest::newRow("i after ch") << QStringLiteral("i") << 1 << 4;
        QTest::newRow("CH equal to ch, trailing blank") << QStringLiteral("CH1 ") << 99 << 4;
        QTest::newRow("last") << QStringLiteral("ž") << 1 << 4;
    }
    void insertPosition()
    {
        QFETCH(QString, osobniID);
        QFETCH(int, id);
        QFETCH(int, position);
        Database &db = TestDb::direct();
        TestDb::addExampleLookups();
        TZaznamList list;
        const std::pair<int, const char *> rows[] = {{10, "c1"}, {40, "č1"}, {20, "h1"}, {30, "ch1"}};
        for (const auto &[rowId, text] : rows) {
            TZaznam z = TestDb::sampleRecord(1, QString::fromUtf8(text));
            z.id = rowId;
            list.append(z);
        }
        TZaznam z = TestDb::sampleRecord(1, osobniID);
        z.id = id;
        CatalogueOrder order;
        order.loadLookups(db);
        QCOMPARE(int(order.insertPosition(db, list, TZaznamList{z})), position);
    }
};

QTEST_MAIN(TestCatalogueOrder)
#include "test_catalogueorder.moc"

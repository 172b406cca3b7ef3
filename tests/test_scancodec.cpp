// The scan-name codec without any window or database: encoding a record,
// encoding what the controls show, decoding a file name, and the readers
// the decoder uses.
#include "lookups/lookupmaintenance.h"
#include "pictures/scancodec.h"
#include "pictures/scanstore.h"

#include <QtTest>

// Checks the scan-name codec in both directions and the small readers beneath it. Each data-driven
// slot takes its rows from the slot of the same name ending in _data. Example records go through
// the encoder, once with texts looked up from the lists and once through a set of control values,
// and both must give the same name. Decoding always begins from one marked start record, so a
// comparison of whole records shows which fields were written and which were left alone. Later
// tests cover cut texts, odd tokens, very long names and the choice of a lookup id.
Q_DECLARE_METATYPE(TZaznam)
using AddTexts = QMap<int, QString>;
// Qt Test needs the type registered before it can be a column. The alias is needed too, because
// the comma in QMap<int, QString> would split the macro's argument in two.
Q_DECLARE_METATYPE(AddTexts)

namespace {
// Several tests depend on what is absent here: "Rockstar" is no brand, code id 9 and production id
// 42 do not exist. Adding such entries would turn the missing-value cases into ordinary matches.
LookupLists exampleLists()
{
    LookupLists l;
    l.append(RowZnacky, 1, QStringLiteral("Monster"));
    l.append(RowZnacky, 2, QStringLiteral("Zenit"));
    l.append(RowZnacky, 3, QStringLiteral("Red Bull"));
    l.append(RowVarianty, 1, QStringLiteral("Ultra"));
    l.append(RowVarianty, 2, QStringLiteral("Mango"));
    l.append(RowVelikosti, 1, QStringLiteral("500"));
    l.append(RowVelikosti, 2, QStringLiteral("250"));
    l.append(RowJazyky, 1, QStringLiteral("CZ"));
    l.append(RowJazyky, 2, QStringLiteral("PL"));
    l.append(RowPotisky, 1, QStringLiteral("digital"));
    l.append(RowPotisky, 2, QStringLiteral("folie"));
    l.append(RowVyroba, 1, QStringLiteral("Ball"));
    l.append(RowVyroba, 2, QStringLiteral("P1"));
    l.append(RowKody, 1, QStringLiteral("NG01"));
    return l;
}

QDateTime day(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

// The first worked example: Monster Ultra with a code, a production date, in a box.
TZaznam firstExample()
{
    TZaznam z = TZaznam::fresh(day(2024, 5, 1));
    z.znacka = 1;
    z.varianta = 1;
    z.velikost = 1;
    z.jazyk = 1;
    z.vyroba = 1;
    z.potisk = 1;
    z.labelKod = 1;
    z.osobniID = QStringLiteral("a01");
    z.sarze = QStringLiteral("L123");
    z.datvyr = day(2018, 3, 14);
    z.energy = 1;
    z.reklama = 0;
    z.poskozeni = 1;
    z.barvatopu = QStringLiteral("silver");
    z.topbotopen = 1;
    z.otevreny = 1;
    z.lokace = 2;
    z.boxID = QStringLiteral("B2");
    z.boxPozice = QStringLiteral("17");
    return z;
}

// The second: Zenit Mango with a note, on a shelf.
TZaznam secondExample()
{
    TZaznam z = TZaznam::fresh(day(2024, 5, 1));
    z.znacka = 2;
    z.varianta = 2;
    z.velikost = 2;
    z.jazyk = 2;
    z.vyroba = 2;
    z.potisk = 2;
    z.labelKod = -1;
    z.osobniID = QStringLiteral("b");
    z.poznamka = QStringLiteral("dárek");
    z.energy = 0;
    z.reklama = 1;
    z.poskozeni = 0;
    z.topbotopen = 0;
    z.otevreny = 0;
    z.lokace = 1;
    z.regal = QStringLiteral("R1");
    z.radek = QStringLiteral("3");
    z.sloupec = QStringLiteral("12");
    return z;
}

// Counted from 1 across both separators, "a01" is field 5, "NG01" 11, "L123" 12, the empty note
// 13, the dates 14 and 15, the codes 16 to 18, "silver" 19 and "B2" 26. Size, language and
// production appear twice, as fields 3 and 7, 4 and 8, 6 and 9.
const QString kFirstName =
    QStringLiteral("Monster_Ultra-500-CZ-a01-Ball_500_CZ_Ball_digital_NG01_L123__14.03.2018__1_0_1_silver_1_1_2____B2_17");
const QString kSecondName = QStringLiteral("Zenit_Mango-250-PL-b-P1_250_PL_P1_folie___dárek___0_1_0__0_0_1_R1_3_12__");

// What the editor's controls show for a record (typed texts as stored).
ScanControls controlsFor(const TZaznam &z, const LookupLists &l)
{
    const LookupTexts t = lookupTextsFor(z, l);
    ScanControls c;
    c.brand = t.brand;
    c.variant = t.variant;
    c.size = t.size;
    c.language = t.language;
    c.production = t.production;
    c.print = t.print;
    // The code is passed on only under a special-code brand, so that this path agrees with the one
    // that encodes straight from the record.
    c.code = isSpecialCodeBrand(t.brand) ? t.code : QString();
    c.osobniID = z.osobniID;
    c.sarze = z.sarze;
    c.poznamka = z.poznamka;
    c.barvatopu = z.barvatopu;
    c.regal = z.regal;
    c.radek = z.radek;
    c.sloupec = z.sloupec;
    c.boxID = z.boxID;
    c.boxPozice = z.boxPozice;
    // An unset date is told by its flag, not by the date value, which is copied across in either
    // case.
    c.datvyrSet = NullDate::isSet(z.datvyr);
    c.datvyr = z.datvyr;
    c.datspoSet = NullDate::isSet(z.datspo);
    c.datspo = z.datspo;
    c.energy = z.energy;
    c.reklama = z.reklama;
    c.poskozeni = z.poskozeni;
    c.topbotopen = z.topbotopen;
    c.otevreny = z.otevreny;
    c.lokace = z.lokace;
    return c;
}

// A start record for decoding, distinguishable from everything decoded.
TZaznam decodeStart()
{
    TZaznam z = TZaznam::fresh(day(2024, 5, 1));
    // Each marker tests a different rule. "keep" survives because the last field is not read,
    // "old" survives an empty shelf field, but "oldbatch" is replaced even by an empty batch once
    // decoding gets as far as field 12.
    z.boxPozice = QStringLiteral("keep");
    z.regal = QStringLiteral("old");
    z.sarze = QStringLiteral("oldbatch");
    return z;
}
}

class TestScanCodec : public QObject {
    Q_OBJECT
private slots:
    void workedExamples_data()
    {
        QTest::addColumn<TZaznam>("record");
        QTest::addColumn<QString>("name");
        QTest::newRow("Monster with code, box") << firstExample() << kFirstName;
        QTest::newRow("Zenit with note, shelf") << secondExample() << kSecondName;
    }
    void workedExamples()
    {
        QFETCH(TZaznam, record);
        QFETCH(QString, name);
        const LookupLists lists = exampleLists();
        // Encoding writes default codes back into the record it is given, so it works on a copy
        // and the fetched record stays fit for the comparison below.
        TZaznam z = record;
        QCOMPARE(encodeScanName(z, lookupTextsFor(z, lists)), name);
        QCOMPARE(encodeScanName(controlsFor(record, lists)), name);

        // The picture file's name decodes back; the last field is never read.
        const DecodedScanName d = decodeScanName(name + QStringLiteral(".jpg"), decodeStart(), lists);
        QVERIFY(!d.failed);
        QVERIFY(d.addTexts.isEmpty());
        TZaznam expected = record;
        expected.boxPozice = QStringLiteral("keep");
        // The name has no field for this date, so the decoded record must still hold the start
        // record's value.
        expected.datvzn = decodeStart().datvzn;
        if (record.regal.isEmpty())
            expected.regal = QStringLiteral("old");   // empty location fields leave the record alone
        QCOMPARE(d.record, expected);
    }

    void encodingRules()
    {
        const LookupLists lists = exampleLists();
        // A fresh record: unset ids add nothing, codes get their defaults, written back.
        TZaznam fresh = TZaznam::fresh(day(2024, 5, 1));
        const QString name = encodeScanName(fresh, lookupTextsFor(fresh, lists));
        // An unset lookup id drops its separator together with its text: this name has 18
        // separators, where a full one has 26. An id that is set but not in the lists behaves
        // differently, as the production case below shows.
        QCOMPARE(name, QStringLiteral("-______1_0_0__0_1_0_____"));
        QCOMPARE(fresh.energy, int16_t(1));
        QCOMPARE(fresh.otevreny, int16_t(1));
        QCOMPARE(fresh.lokace, int16_t(0));

        // The code appears only under a special-code brand and when it exists.
        TZaznam z = firstExample();
        z.labelKod = 9;   // missing from the code list
        // The two underscores in a row are the empty code field; the batch must not move up into
        // its place.
        QVERIFY(scanNameOf(z, lookupTextsFor(z, lists)).contains(QStringLiteral("_digital__L123_")));
        z = secondExample();
        z.labelKod = 1;   // Zenit is no special-code brand
        // Fields 11 and 12 are both empty, hence three underscores. If the code were shown, the
        // text would run "_folie_NG01__dárek".
        QVERIFY(scanNameOf(z, lookupTextsFor(z, lists)).contains(QStringLiteral("_folie___dárek")));
        z = firstExample();
        z.znacka = 3;   // Red Bull shows it
        QVERIFY(scanNameOf(z, lookupTextsFor(z, lists)).startsWith(QStringLiteral("Red Bull_Ultra")));
        QVERIFY(scanNameOf(z, lookupTextsFor(z, lists)).contains(QStringLiteral("_NG01_")));

        // A lookup id whose entry was deleted gives an empty field, separators kept.
        z = firstExample();
        z.vyroba = 42;
        // Production is written twice, so the missing entry leaves two gaps: after "a01-" as field
        // 6 and between "CZ" and "digital" as field 9.
        QVERIFY(scanNameOf(z, lookupTextsFor(z, lists)).startsWith(QStringLiteral("Monster_Ultra-500-CZ-a01-_500_CZ__digital")));

        // Dates on or before the null date are not set.
        z = secondExample();
        // The null date itself already counts as unset, so this checks the boundary while the next
        // line checks a date before it. Both date fields stay empty and the name is unchanged.
        z.datvyr = QDateTime(NullDate::dayZero(), QTime(0, 0));
        z.datspo = day(1899, 1, 1);
        QCOMPARE(scanNameOf(z, lookupTextsFor(z, lists)), kSecondName);
    }

    void decoding_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<TZaznam>("expected");
        QTest::addColumn<AddTexts>("addTexts");
        QTest::addColumn<int>("failedField");

        const TZaznam s = decodeStart();
        {
            TZaznam e = firstExample();
            // Only the brand id stays as it was in the start record. The code "NG01" is still
            // matched to its id, although the brand that would show it is unknown.
            e.znacka = s.znacka;
            e.boxPozice = s.boxPozice;
            e.regal = s.regal;
            e.datvzn = s.datvzn;
            QString n = kFirstName;
            n.replace(0, 7, QStringLiteral("Rockstar"));
            QTest::newRow("brand missing from the list") << n + ".jpg" << e << AddTexts{{RowZnacky, "Rockstar"}} << 0;
        }
        {
            // "Ultra-Violet" splits: every later field moves by one and
            // the top colour lands in the damage... until "silver" in a number field.
            TZaznam e = s;
            // With "Violet" as field 3, "CZ" becomes the personal ID, "NG01" the batch and "L123"
            // the note, and the production date is read as field 15. The damage code "1" is taken
            // as the top colour in field 19, and "silver" stops decoding at field 20. What was
            // read before the stop stays in the record.
            e.znacka = 1;
            e.varianta = 1;
            e.osobniID = "CZ";
            e.sarze = "NG01";
            e.poznamka = "L123";
            e.datspo = day(2018, 3, 14);
            e.reklama = 1;
            e.poskozeni = 0;
            e.barvatopu = "1";
            QString n = kFirstName;
            n.replace(QStringLiteral("Ultra"), QStringLiteral("Ultra-Violet"));
            QTest::newRow("hyphen inside the variant") << n + ".jpg" << e
                                                       << AddTexts{{RowVelikosti, "Ball"},
                                                                   {RowJazyky, "500"},
                                                                   {RowPotisky, "Ball"},
                                                                   {RowVyroba, "CZ"},
                                                                   {RowKody, "digital"}}
                                                       << 20;
        }
        {
            TZaznam e = s;
            // Without hyphens the whole run "Ultra 500 CZ a01 Ball" is field 2 and the rest moves
            // forward by four. Size 500 is matched in field 3 and keeps its id although field 7
            // holds the unknown "NG01", which is offered as well. The "1" in field 14 is no date,
            // so decoding stops there.
            e.znacka = 1;
            e.velikost = 1;
            e.jazyk = 1;
            e.osobniID = "Ball";
            e.sarze = "1";
            e.poznamka = "0";
            QTest::newRow("blanks instead of hyphens")
                << "Monster_Ultra 500 CZ a01 Ball_500_CZ_Ball_digital_NG01_L123__14.03.2018__1_0_1_silver_1_1_2____B2_17.jpg" << e
                << AddTexts{{RowVarianty, "Ultra 500 CZ a01 Ball"},
                            {RowVelikosti, "NG01"},
                            {RowJazyky, "L12"},   // the box takes 3
                            {RowPotisky, "14.03.2018"},
                            {RowVyroba, "digital"}}
                << 14;
        }
        {
            TZaznam e = s;
            e.znacka = 1;
            e.varianta = 1;
            // The name has three tokens and the last one is not read, so the size stays unset. A
            // short name is no failure, and the batch field, not being reached, keeps its start
            // value.
            QTest::newRow("fewer than 27 fields") << "Monster_Ultra-500.jpg" << e << AddTexts{} << 0;
        }
        {
            TZaznam e = s;
            e.znacka = 2;
            e.varianta = 2;
            e.velikost = 2;
            e.jazyk = 2;
            e.vyroba = 2;
            e.potisk = 2;
            e.osobniID = "b";
            // The empty batch field comes before the failing date, so the old batch is already
            // cleared when decoding stops.
            e.sarze = "";
            e.poznamka = "dárek";
            QTest::newRow("bad date") << "Zenit_Mango-250-PL-b-P1_250_PL_P1_folie___dárek_31.02.2018__0_1_0__0_0_1_R1_3_12__.jpg"
                                      << e << AddTexts{} << 14;
            // The expected record grows from row to row: each name fails further on, so the fields
            // before its failure must be added here first. The order of these rows matters.
            e.datvyr = day(2018, 2, 1);
            QTest::newRow("bad number")
                << "Zenit_Mango-250-PL-b-P1_250_PL_P1_folie___dárek_01.02.2018__x_1_0__0_0_1_R1_3_12__.jpg" << e << AddTexts{}
                << 16;
            e.energy = 0;
            e.reklama = 1;
            QTest::newRow("code outside its values")
                << "Zenit_Mango-250-PL-b-P1_250_PL_P1_folie___dárek_01.02.2018__0_1_7__0_0_1_R1_3_12__.jpg" << e << AddTexts{}
                << 18;
        }
        {
            // A later occurrence of a doubled field wins when found; an empty one keeps the earlier.
            TZaznam e = s;
            // Size is 500 in field 3 and 250 in field 7, so id 2 wins. Language is CZ in field 4
            // and empty in field 8, so id 1 stays.
            e.znacka = 1;
            e.velikost = 2;
            e.jazyk = 1;
            e.osobniID = "";
            QTest::newRow("doubled fields") << "Monster_-500-CZ--_250___" << e << AddTexts{} << 0;
        }
    }
    void decoding()
    {
        QFETCH(QString, fileName);
        QFETCH(TZaznam, expected);
        QFETCH(AddTexts, addTexts);
        QFETCH(int, failedField);
        const DecodedScanName d = decodeScanName(fileName, decodeStart(), exampleLists());
        QCOMPARE(d.addTexts, addTexts);
        // Fields count from 1, which leaves 0 free to mean that nothing failed. The flag and the
        // number must agree.
        QCOMPARE(d.failed, failedField != 0);
        QCOMPARE(d.failedField, failedField);
        QCOMPARE(d.record, expected);
    }

    // A text longer than its field's box takes is cut to that length and
    // noted, so that the editor says which field was shortened.
    void decodingShortensLongTexts_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("kept");
        QTest::newRow("personal ID") << 5 << "abcdefg"
                                     << "abcde";
        QTest::newRow("personal ID at its limit") << 5 << "abcde"
                                                  << "abcde";
        // The character takes two UTF-16 units, the fifth and sixth. A plain cut at five would
        // leave half a surrogate pair, so the whole character goes and four units remain.
        QTest::newRow("two-unit character across the limit") << 5 << QString("abcd") + QChar(0xD83D) + QChar(0xDE00) << "abcd";
        QTest::newRow("batch") << 12 << QString(25, 'S') << QString(20, 'S');
        QTest::newRow("note") << 13 << QString(101, 'n') << QString(100, 'n');
        QTest::newRow("top colour") << 19 << "silvermetallicxx"
                                    << "silvermetallicx";
        QTest::newRow("box id") << 26 << "B234567890X"
                                << "B234567890";
        QTest::newRow("brand for the add box") << 1 << QString(51, 'B') << QString(50, 'B');
        QTest::newRow("size for the add box") << 3 << "50000"
                                              << "5000";
    }
    void decodingShortensLongTexts()
    {
        QFETCH(int, field);
        QFETCH(QString, token);
        QFETCH(QString, kept);
        const LookupLists lists = exampleLists();
        QStringList fields = scanFields(controlsFor(secondExample(), lists));
        // Field numbers count from 1, list positions from 0. Only this one field changes, so
        // exactly one entry is expected in the shortened map.
        fields[field - 1] = token;
        const DecodedScanName d = decodeScanName(ScanStore::joinFields(fields) + ".jpg", decodeStart(), lists);
        QVERIFY(!d.failed);
        const QMap<int, QString> texts = {{5, d.record.osobniID},
                                          {12, d.record.sarze},
                                          {13, d.record.poznamka},
                                          {19, d.record.barvatopu},
                                          {26, d.record.boxID},
                                          {1, d.addTexts.value(RowZnacky)},
                                          {3, d.addTexts.value(RowVelikosti)}};
        QCOMPARE(texts.value(field), kept);
        if (kept == token) {
            QVERIFY(d.shortened.isEmpty());
            QVERIFY(shortenedFieldsMessage(d).isEmpty());
        } else {
            QCOMPARE(d.shortened, (QMap<int, QString>{{field, token}}));
            const QString message = shortenedFieldsMessage(d);
            QVERIFY2(message.contains(QStringLiteral("„%1“").arg(ScanStore::fieldLabel(field))), qPrintable(message));
            QVERIFY2(message.contains(QStringLiteral("„%1“ → „%2“").arg(token, kept)), qPrintable(message));
        }
    }

    // The fields of a record join to its scan name.
    void fieldsOfRecord()
    {
        const LookupLists lists = exampleLists();
        for (TZaznam z : {firstExample(), secondExample()}) {
            const QStringList fields = scanFieldsOf(z, lookupTextsFor(z, lists));
            QCOMPARE(fields.size(), ScanNameFields);
            // Takes the record path and the control path through the same 27 fields, so that a
            // field added or moved in one of them alone shows up here.
            QCOMPARE(ScanStore::joinFields(fields), scanNameOf(z, lookupTextsFor(z, lists)));
            QCOMPARE(fields, scanFields(controlsFor(z, lists)));
        }
    }

    void readers_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("number");   // INT_MIN: not a number
        // INT_MIN stands for no number, since -1 is a value the reader must return. An invalid
        // QDate does the same for dates.
        const int no = INT_MIN;
        QTest::newRow("date") << "14.03.2018" << QDate(2018, 3, 14) << no;
        QTest::newRow("short day and month") << "1.2.2018" << QDate(2018, 2, 1) << no;
        QTest::newRow("no such day") << "30.02.2018" << QDate() << no;
        QTest::newRow("two-digit year") << "01.02.18" << QDate() << no;
        QTest::newRow("extra dot") << "01.02.2018." << QDate() << no;
        QTest::newRow("blank") << " 1" << QDate() << no;
        QTest::newRow("digits") << "2" << QDate() << 2;
        QTest::newRow("signed") << "-1" << QDate() << -1;
        QTest::newRow("leading zero") << "01" << QDate() << 1;
        // Thousands of digits must give no result rather than an overflowed number; the next row
        // asks the same of the day part of a date.
        QTest::newRow("huge") << QString(5000, QLatin1Char('9')) << QDate() << no;
        QTest::newRow("huge day") << QString(5000, QLatin1Char('1')) + ".1.2000" << QDate() << no;
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("٣") << QDate() << no;
        QTest::newRow("only dots") << ".." << QDate() << no;
        QTest::newRow("empty") << "" << QDate() << no;
    }
    void readers()
    {
        QFETCH(QString, token);
        QFETCH(QDate, date);
        QFETCH(int, number);
        const auto d = readScanDate(token);
        QCOMPARE(d.value_or(QDate()), date);
        const auto n = readScanNumber(token);
        QCOMPARE(n.value_or(INT_MIN), number);
    }

    void decoderOnHostileNames()
    {
        // Long names full of separators, dots and digits end with a result.
        const LookupLists lists = exampleLists();
        QString noise;
        for (int i = 0; i < 200000; ++i)
            noise += QLatin1Char("_-.9a"[i % 5]);
        const DecodedScanName d = decodeScanName(noise, decodeStart(), lists);
        QVERIFY(d.failed);
        const DecodedScanName e = decodeScanName(QString(300000, QLatin1Char('_')), decodeStart(), lists);
        // Every token is empty here, and empty date and number fields are no failure.
        QVERIFY(!e.failed);
        QCOMPARE(e.record.osobniID, QString());
        const DecodedScanName f = decodeScanName(QString(300000, QLatin1Char('x')), decodeStart(), lists);
        // Without a separator the name is a single token, which is also the last and so goes
        // unread; the record comes back untouched.
        QCOMPARE(f.record, decodeStart());
    }

    void freeLookupId_data()
    {
        QTest::addColumn<int>("loaded");
        QTest::addColumn<QList<int>>("inUse");
        QTest::addColumn<int>("chosen");
        QTest::newRow("empty table") << 0 << QList<int>{} << 1;
        // The search starts one above the loaded count and goes upward, so 40 in use does not
        // matter. In the next row it starts at 3, finds that taken and gives 4.
        QTest::newRow("five loaded, 6 free") << 5 << QList<int>{1, 2, 3, 4, 40} << 6;
        QTest::newRow("after deleting a low id") << 2 << QList<int>{2, 3} << 4;
        QTest::newRow("gap above") << 2 << QList<int>{2, 3, 4, 6} << 5;
        // 32767 is the largest 16-bit signed id. With it taken the search cannot go higher, starts
        // again from the bottom and finds 1.
        QTest::newRow("top taken, wraps to lowest free") << 32766 << QList<int>{32767, 2} << 1;
    }
    void freeLookupId()
    {
        QFETCH(int, loaded);
        QFETCH(QList<int>, inUse);
        QFETCH(int, chosen);
        // -1 stands for no id found, so an empty result fails the comparison instead of being
        // read.
        QCOMPARE(int(chooseLookupId(loaded, inUse).value_or(-1)), chosen);
    }
};

// Runs on a core application without a GUI. The moc include below is needed because the Q_OBJECT
// class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestScanCodec)
#include "test_scancodec.moc"

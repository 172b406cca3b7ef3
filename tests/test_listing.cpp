// The listing statements: how views compose their WHERE clauses, grouping
// and order, and that the one combined statement the program runs returns
// exactly what the record statement and the display statement return.

#include "connection/errors.h"
#include "listing/listing.h"
#include "tests/fixture.h"

#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlRecord>

// Builds views from filters, free conditions, grouping and search words, compares their SQL text
// with expected strings, and runs the statements on the test database to compare the rows that
// come back. Tests that need rows fill the database in their own body, for instance with the 16
// generated cans or the four made for the search. RowReader turns a result row into a record plus,
// for each text slot, an index into a table of distinct texts, so an index means something only
// together with the reader that produced it. A test that changes a switch on the connection puts
// it back, because later tests use the same connection.
Q_DECLARE_METATYPE(Listing::FilterConditions)
Q_DECLARE_METATYPE(Listing::View)

using namespace Listing;

namespace {
// The SQL text and its value stay separate fields and are joined only when the clause is composed:
// "zaznamy.znacka=" with "7" gives zaznamy.znacka=7. The text goes through fromLatin1, so it must
// not hold characters outside Latin-1.
ConditionPair pair(const char *text, const QString &value)
{
    return {QString::fromLatin1(text), value};
}
const ConditionPair neutral{QStringLiteral("1"), QString()};

// A small catalogue with every kind of column filled, a record whose brand
// row is gone and one without a code.
void buildCatalogue()
{
    // The ids given here are what the loops below refer to. Brand 9 gets no row on purpose, so the
    // four records n = 12 to 15 join to nothing and must still be listed.
    TestDb::addLookup(QStringLiteral("znacky"), 1, QStringLiteral("Monster"));
    TestDb::addLookup(QStringLiteral("znacky"), 2, QStringLiteral("Big Shock!"));
    TestDb::addLookup(QStringLiteral("znacky"), 3, QStringLiteral("Řízek"));
    TestDb::addLookup(QStringLiteral("velikosti"), 1, QStringLiteral("500"));
    TestDb::addLookup(QStringLiteral("velikosti"), 2, QStringLiteral("250"));
    TestDb::addLookup(QStringLiteral("varianty"), 1, QStringLiteral("Original"));
    TestDb::addLookup(QStringLiteral("varianty"), 2, QStringLiteral("Mango"));
    TestDb::addLookup(QStringLiteral("jazyky"), 1, QStringLiteral("CZ"));
    TestDb::addLookup(QStringLiteral("jazyky"), 2, QStringLiteral("EN"));
    TestDb::addLookup(QStringLiteral("potisky"), 1, QStringLiteral("plech"));
    TestDb::addLookup(QStringLiteral("vyroba"), 1, QStringLiteral("Ball Praha"));
    TestDb::addLookup(QStringLiteral("kody"), 1, QStringLiteral("SKU-1"));
    // n runs from 0 to 15 (4 brands × 2 sizes × 2 languages). The remainders below vary the fields
    // out of step with each other, so a mixed-up column is likely to show as a difference.
    int n = 0;
    for (int brand : {1, 2, 3, 9})
        for (int size : {1, 2})
            for (int lang : {1, 2}) {
                // The personal ids are p0 to p15, in the order of creation; n = 5, for example, is
                // brand 2, size 1, language 2.
                TZaznam z = TestDb::sampleRecord(1, QStringLiteral("p%1").arg(n));
                z.znacka = brand;
                z.velikost = size;
                z.jazyk = lang;
                // Language is the innermost loop, so odd n means language 2; the variant,
                // advertising flag and top colour hang on n % 2 as well and therefore go together
                // with the language.
                z.varianta = 1 + n % 2;
                // For n = 0, 3, 6, 9, 12 and 15 the code is -1, an id that has no row in kody.
                z.labelKod = n % 3 == 0 ? -1 : 1;
                z.reklama = n % 2;
                z.energy = n % 3 == 1 ? 0 : 1;
                z.poskozeni = n % 5;
                z.topbotopen = n % 4;
                z.otevreny = n % 2;
                z.lokace = n % 3;
                z.sarze = QStringLiteral("L%1").arg(n % 4);
                z.barvatopu = n % 2 ? QStringLiteral("černá") : QStringLiteral("stříbrná");
                // Every fourth record has no production date. The month 1 + n % 12 stays within 1
                // to 12, so the other dates are valid.
                z.datvyr = n % 4 == 0 ? QDateTime() : QDateTime(QDate(2020, 1 + n % 12, 1), QTime(0, 0));
                // Null for n = 0, 7 and 14, otherwise May 1 + n, so at most 16 May. The date
                // condition of sampleViews (3 to 20 May) thus picks n = 2 to 15 without 7 and 14,
                // twelve records.
                z.datvzn = n % 7 == 0 ? QDateTime() : QDateTime(QDate(2023, 5, 1 + n), QTime(0, 0));
                z.regal = QStringLiteral("R1");
                TestDb::addRecord(z);
                ++n;
            }
}

// Four cans for the quick search, told apart by their personal ids.
void buildSearchCatalogue()
{
    TestDb::addLookup(QStringLiteral("znacky"), 1, QStringLiteral("Monster"));
    TestDb::addLookup(QStringLiteral("znacky"), 2, QStringLiteral("Big Shock!"));
    TestDb::addLookup(QStringLiteral("znacky"), 3, QStringLiteral("Řízek"));
    TestDb::addLookup(QStringLiteral("velikosti"), 1, QStringLiteral("500"));
    TestDb::addLookup(QStringLiteral("varianty"), 1, QStringLiteral("Mango Loco"));
    TestDb::addLookup(QStringLiteral("varianty"), 2, QStringLiteral("Ultra"));
    TestDb::addLookup(QStringLiteral("jazyky"), 1, QStringLiteral("PL"));
    TestDb::addLookup(QStringLiteral("jazyky"), 2, QStringLiteral("CZ"));
    TestDb::addLookup(QStringLiteral("potisky"), 1, QStringLiteral("digitální"));
    TestDb::addLookup(QStringLiteral("vyroba"), 1, QStringLiteral("Ball Ostrava"));
    TestDb::addLookup(QStringLiteral("kody"), 1, QStringLiteral("NG01"));
    // One can per row: lookup ids first, then the free texts. The texts hold UTF-8 and are read
    // with fromUtf8 below; the personal id is plain ASCII.
    struct Can {
        const char *id;
        int brand, variant, lang, kod;
        const char *sarze, *note, *top, *regal, *box;
    };
    // The rows are made to catch wrong escaping. "2xks" in d would match 2_ks if _ were a
    // wildcard, "500 ml" in d would match 50% if % were one, and batch "L1" in a would match l\1
    // if the backslash were swallowed. Changing a text here can change the expected ids in
    // quickSearch_data.
    const Can cans[] = {
        {"a", 1, 1, 1, 1, "L1", "Žlutá plechovka", "černá", "", ""},
        {"b", 2, 2, 2, -1, "X9", "sleva 50% na 2_ks", "stříbrná", "", "B-12"},
        {"c", 3, 2, 2, -1, "L\\1", "O'Neill edition", "bílá", "", ""},
        {"d", 1, 2, 2, -1, "Q2", "2xks, 500 ml", "modrá", "R7", ""},
    };
    for (const Can &c : cans) {
        TZaznam z = TestDb::sampleRecord(1, QString::fromLatin1(c.id));
        z.znacka = c.brand;
        z.varianta = c.variant;
        z.jazyk = c.lang;
        z.labelKod = c.kod;
        // Print and maker exist only for the Monster cans a and d; id 9 has no lookup row. The
        // search for print, maker and code then needs the code NG01 to tell a from d.
        z.potisk = c.brand == 1 ? 1 : 9;
        z.vyroba = c.brand == 1 ? 1 : 9;
        z.sarze = QString::fromUtf8(c.sarze);
        z.poznamka = QString::fromUtf8(c.note);
        z.barvatopu = QString::fromUtf8(c.top);
        z.regal = QString::fromUtf8(c.regal);
        z.boxID = QString::fromUtf8(c.box);
        // Emptied so that nothing the sample record may carry in these fields can add a match to a
        // search.
        z.radek = z.sloupec = z.boxPozice = QString();
        TestDb::addRecord(z);
    }
}

QStringList rowTexts(const QSqlQuery &q, int from, int count)
{
    QStringList out;
    for (int i = from; i < from + count; ++i)
        out << q.value(i).toString();
    return out;
}

// Views of every kind the listing builds.
QList<std::pair<const char *, View>> sampleViews()
{
    // Default conditions put no restriction on the rows; each of the four parts comes out as a
    // bare 1.
    FilterConditions none;
    FilterConditions ads;
    ads.reklama = pair("reklama=", QStringLiteral("1"));
    FilterConditions brandSize;
    // Brand 1 with size 2 selects the two records n = 2 and 3 of buildCatalogue. Each view here
    // has to select at least one record, because the tests that run them reject an empty result.
    brandSize.znacka = pair("zaznamy.znacka=", QStringLiteral("1"));
    brandSize.velikost = pair("zaznamy.velikost=", QStringLiteral("2"));
    return {{"whole", View::whole()},
            {"no filter", View::filtered(none)},
            {"advertising", View::filtered(ads)},
            {"brand and size", View::filtered(brandSize)},
            {"date condition", View::where(QStringLiteral("zaznamy.datvzn BETWEEN '2023-5-3' and '2023-5-20'"))},
            {"missing brand", View::where(QStringLiteral("zaznamy.znacka=9"))}};
}
}

class TestListing : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestDb::prepare(); }
    // Qt Test calls this before each data row as well, while a _data function runs once ahead of
    // it. That is why the _data functions only build values and the catalogue is filled in the
    // test body.
    void init() { TestDb::reset(); }

    void whereClause_data()
    {
        QTest::addColumn<FilterConditions>("conditions");
        QTest::addColumn<QString>("clause");
        FilterConditions none;
        // The clause has a fixed shape of four parts in the order advertising, brand, size,
        // language, and an unset part keeps its place as 1.
        QTest::newRow("no filter") << none << QStringLiteral(" WHERE 1 and 1 and 1 and 1");
        FilterConditions brand7 = none;
        brand7.reklama = pair("reklama=", QStringLiteral("1"));
        brand7.znacka = pair("zaznamy.znacka=", QStringLiteral("7"));
        QTest::newRow("advertising and brand 7") << brand7 << QStringLiteral(" WHERE reklama=1 and zaznamy.znacka=7 and 1 and 1");
        FilterConditions brandSize = brand7;
        // Only the value is exchanged; the SQL text taken over from brand7 stays, and the
        // advertising condition with it.
        brandSize.znacka.value = QStringLiteral("3");
        brandSize.velikost = pair("zaznamy.velikost=", QStringLiteral("5"));
        QTest::newRow("advertising, brand 3, size 5")
            << brandSize << QStringLiteral(" WHERE reklama=1 and zaznamy.znacka=3 and zaznamy.velikost=5 and 1");
        FilterConditions unticked = none;
        // An empty SQL text with the value 1 also composes to a bare 1, so an unticked box
        // restricts nothing although its value is set.
        unticked.reklama = pair("", QStringLiteral("1"));
        // A negative id must go into the clause with its sign and not be taken for "no filter".
        unticked.jazyk = pair("zaznamy.jazyk=", idText(-2));
        QTest::newRow("box unticked, negative language id")
            << unticked << QStringLiteral(" WHERE 1 and 1 and 1 and zaznamy.jazyk=-2");
    }
    void whereClause()
    {
        QFETCH(FilterConditions, conditions);
        QFETCH(QString, clause);
        QCOMPARE(Listing::whereClause(conditions), clause);
        const View v = View::filtered(conditions);
        // recordColumns() brings its own SELECT, whereas displayColumns() needs one put in front;
        // unlabelledColumns() below again has its own.
        QCOMPARE(v.recordStatement(),
                 recordColumns() + QLatin1Char(' ') + source() + clause + QLatin1Char(' ') + catalogueOrder());
        QCOMPARE(v.displayStatement(), QStringLiteral("SELECT ") + displayColumns() + QLatin1Char(' ') + source() + clause
                                           + QLatin1Char(' ') + catalogueOrder());
        // The second argument switches the display columns only; source, clause and order stay the
        // same.
        QCOMPARE(View::filtered(conditions, false).displayStatement(),
                 unlabelledColumns() + QLatin1Char(' ') + source() + clause + QLatin1Char(' ') + catalogueOrder());
    }

    // The words of a typed text and the pattern each one is searched with.
    void searchWordsAndPatterns()
    {
        // Any run of blanks and tabs separates words, those at the ends are dropped, and the
        // letter case is kept as typed.
        QCOMPARE(searchWords(QStringLiteral("  Monster \t mango  ")), QStringList({"Monster", "mango"}));
        QVERIFY(searchWords(QStringLiteral("   ")).isEmpty());
        // The pattern is the word between two % signs, with ! as the escape character: the typed %
        // becomes !%, the typed _ becomes !_ and a typed ! is doubled.
        QCOMPARE(likePattern(QStringLiteral("50%")), QStringLiteral("%50!%%"));
        QCOMPARE(likePattern(QStringLiteral("2_ks!")), QStringLiteral("%2!_ks!!%"));
        // Backslash and apostrophe pass unchanged. They need no escape in the pattern because it
        // is sent as a bound value and ! does the escaping.
        QCOMPARE(likePattern(QStringLiteral("L\\1'")), QStringLiteral("%L\\1'%"));
        // No words: the filters' statements exactly as without a search.
        FilterConditions c;
        // A blank text yields no words, so the view has to compare equal to one that was never
        // given any.
        c.words = searchWords(QStringLiteral(" "));
        QCOMPARE(View::filtered(c), View::filtered(FilterConditions()));
        QCOMPARE(Listing::whereClause(c), QStringLiteral(" WHERE 1 and 1 and 1 and 1"));
        // Words: one placeholder each, the words only among the bound values.
        c.words = {QStringLiteral("O'Neill"), QStringLiteral("50%")};
        const View v = View::filtered(c);
        // The search condition follows the four filter parts, which keep their bare 1s.
        QCOMPARE(v.condition, QStringLiteral("1 and 1 and 1 and 1 and ") + searchCondition(2));
        // One placeholder per word, however many texts are searched, so binds must hold exactly
        // one pattern per word in the order typed.
        QCOMPARE(v.condition.count(QLatin1Char('?')), 2);
        QVERIFY(!v.combinedStatement().contains(QStringLiteral("Neill")));
        QCOMPARE(v.binds, QVariantList({QStringLiteral("%O'Neill%"), QStringLiteral("%50!%%")}));
        // A view with words must not pass for the whole catalogue, even with no filter set.
        QVERIFY(!v.sameRows(View::whole()));
    }

    // What a typed text finds on the server: every word somewhere in the
    // can's texts, whatever the letter case and the diacritics; % _ \ '
    // as they stand.
    void quickSearch_data()
    {
        // Typed through const char * literals, which QString reads as UTF-8, so the accented row
        // arrives with its diacritics.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found");   // personal ids, sorted
        // The four cans make up the whole catalogue, so "abcd" means that nothing was filtered
        // out.
        QTest::newRow("empty: no condition") << ""
                                             << "abcd";
        QTest::newRow("blanks only") << "   "
                                     << "abcd";
        QTest::newRow("without diacritics") << "zluta"
                                            << "a";
        QTest::newRow("diacritics and case") << "ŽLUTÁ"
                                             << "a";
        QTest::newRow("capitals") << "MONSTER"
                                  << "ad";
        QTest::newRow("two words") << "monster mango"
                                   << "a";
        QTest::newRow("two words, other order") << "loco MONSTER"
                                                << "a";
        // "ultra" is in the variant and "r7" in the shelf of d. The words are looked for
        // separately; b and c are Ultra too but have no R7.
        QTest::newRow("words in different texts") << "ultra r7"
                                                  << "d";
        QTest::newRow("r with caron") << "rizek"
                                      << "c";
        QTest::newRow("c and s with caron, long a") << "cerna"
                                                    << "a";
        QTest::newRow("s, r, i") << "STRIBRNA"
                                 << "b";
        QTest::newRow("print, maker, code") << "digitalni ostrava ng01"
                                            << "a";
        // Finds b through "sleva 50% na 2_ks"; the "500 ml" of d must not count.
        QTest::newRow("per cent literally") << "50%"
                                            << "b";
        QTest::newRow("underscore literally") << "2_ks"
                                              << "b";
        QTest::newRow("apostrophe") << "o'neill"
                                    << "c";
        // The C++ literal stands for l\1 and has to find the batch L\1 of c, not the L1 of a.
        QTest::newRow("backslash literally") << "l\\1"
                                             << "c";
        // "cz" comes from the language and "ultra" from the variant, so a (PL, Mango Loco) drops
        // out.
        QTest::newRow("language") << "cz ultra"
                                  << "bcd";
        QTest::newRow("box") << "b-12"
                             << "b";
        // All words must match: "monster" alone would give a and d, the unknown second word leaves
        // nothing.
        QTest::newRow("one word missing") << "monster xyzzy"
                                          << "";
    }
    void quickSearch()
    {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        buildSearchCatalogue();
        FilterConditions c;
        c.words = searchWords(typed);
        const View v = View::filtered(c);
        TZaznamList records;
        QVector<RowReader::TextIndexes> texts;
        Database &db = TestDb::direct();
        // The log is emptied after the catalogue is filled, so it holds just what readAll sends.
        db.setRecording(true);
        db.statementLog().clear();
        RowReader().readAll(db, v.combinedStatement(), v.binds, records, texts);
        // Switched off before the first comparison, because a failing QCOMPARE leaves the function
        // at once and would leave recording on for the next test.
        db.setRecording(false);
        QString ids;
        for (const TZaznam &z : records)
            ids += z.osobniID;
        // The rows arrive in catalogue order, which is by brand and not by personal id; sorting
        // the letters makes them comparable with the expected string.
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, found);
        QCOMPARE(texts.size(), records.size());
        // The typed text reached the server only as a bound value.
        QCOMPARE(db.statementLog().size(), 1);
        // Compared without regard to case, so a word changed to another case on its way into the
        // SQL would be noticed as well. With no words the loop has nothing to check.
        for (const QString &w : c.words)
            QVERIFY2(!db.statementLog().first().contains(w, Qt::CaseInsensitive), qPrintable(w));
    }

    // How a question about one can names it.
    void canCaption_data()
    {
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("osobniID");
        QTest::addColumn<QString>("caption");
        // Brand, variant and size are joined by single blanks; the personal id follows after a
        // comma with its label.
        QTest::newRow("all four") << "Monster"
                                  << "Ultra White"
                                  << "500"
                                  << "a01"
                                  << "Monster Ultra White 500, osobní ID a01";
        QTest::newRow("no personal id") << "Zenit"
                                        << "Mango"
                                        << "250"
                                        << ""
                                        << "Zenit Mango 250";
        // Empty parts leave no double or leading blank behind: with brand and size missing the
        // caption starts directly at "Mango".
        QTest::newRow("missing lookup texts") << ""
                                              << "Mango"
                                              << ""
                                              << "k"
                                              << "Mango, osobní ID k";
        QTest::newRow("blanks trimmed") << " Tiger "
                                        << ""
                                        << "330"
                                        << " x "
                                        << "Tiger 330, osobní ID x";
        // With all four parts empty a fixed text stands in, so a question never names a can by an
        // empty string.
        QTest::newRow("nothing known") << ""
                                       << ""
                                       << ""
                                       << ""
                                       << "(bez údajů)";
    }
    void canCaption()
    {
        QFETCH(QString, brand);
        QFETCH(QString, variant);
        QFETCH(QString, size);
        QFETCH(QString, osobniID);
        QFETCH(QString, caption);
        QCOMPARE(Listing::canCaption(brand, variant, size, osobniID), caption);
    }

    void fixedTexts()
    {
        QCOMPARE(recordQuery(),
                 recordColumns() + QStringLiteral(" FROM `zaznamy` ") + joinClause() + QLatin1Char(' ') + catalogueOrder());
        // The lookup ids are taken from the joined tables (znacky.id) and not from zaznamy.znacka.
        // This is why a record whose brand row is gone reads 0 as its brand, as missingLookupRows
        // expects.
        QVERIFY(recordQuery().startsWith(QStringLiteral("SELECT zaznamy.id,znacky.id,velikosti.id, varianty.id,jazyky.id,")));
        QVERIFY(catalogueOrder().endsWith(QStringLiteral("zaznamy.boxID,zaznamy.boxPozice")));
        QCOMPARE(displayQuery(), QStringLiteral("SELECT ") + displayColumns() + QStringLiteral(" FROM `zaznamy` ") + joinClause()
                                     + QLatin1Char(' ') + catalogueOrder());
        // Cans that agree in all nine fields form a group, and HAVING keeps groups of two or more.
        // The blank at the end separates the text from the order that is appended to it.
        const QString group = QStringLiteral("zaznamy.znacka,zaznamy.velikost,zaznamy.varianta,zaznamy.jazyk,zaznamy.energy,"
                                             "zaznamy.vyroba,zaznamy.kod,zaznamy.potisk,zaznamy.osobniID HAVING pocet>1 ");
        // The count is added as a further column after the regular ones, so the positions of the
        // regular columns do not move.
        QCOMPARE(View::exchange().recordStatement(), recordColumns() + QStringLiteral(",COUNT(zaznamy.znacka) as pocet ")
                                                         + source() + QStringLiteral(" GROUP BY ") + group + catalogueOrder());
        // The comparison is by exact text, so the different letter case of "Group by" here and
        // GROUP BY above matters to the test, though not to the server.
        QCOMPARE(View::exchange().displayStatement(), QStringLiteral("SELECT ") + displayColumns()
                                                          + QStringLiteral(",COUNT(zaznamy.znacka) as pocet ") + source()
                                                          + QStringLiteral(" Group by ") + group + catalogueOrder());
        QCOMPARE(View::where(QStringLiteral("zaznamy.datvzn<='2024-3-5'")).recordStatement(),
                 recordColumns() + QLatin1Char(' ') + source() + QStringLiteral(" WHERE zaznamy.datvzn<='2024-3-5' ")
                     + catalogueOrder());
    }

    void sameRows()
    {
        FilterConditions none;
        QVERIFY(View::filtered(none).sameRows(View::whole()));
        // The label switch changes how columns are shown, not which records are selected.
        QVERIFY(View::filtered(none, false).sameRows(View::filtered(none, true)));
        FilterConditions unticked;
        // sameRows has to see through the unticked box: its condition composes to the same bare 1
        // as an unset one.
        unticked.reklama = pair("", QStringLiteral("1"));
        QVERIFY(View::filtered(unticked).sameRows(View::whole()));
        FilterConditions brand;
        brand.znacka = pair("zaznamy.znacka=", QStringLiteral("1"));
        QVERIFY(!View::filtered(brand).sameRows(View::whole()));
        QVERIFY(!View::exchange().sameRows(View::whole()));
        QVERIFY(!View::where(QStringLiteral("zaznamy.datvzn<='2024-3-5'")).sameRows(View::whole()));
    }

    // Columns of the record and display statements, as the server names them.
    void statementColumns()
    {
        QSqlQuery rec = TestDb::direct().exec(recordQuery());
        // RowReader and readRecord read the columns by position, so a changed count here means the
        // reading code has to change too.
        QCOMPARE(rec.record().count(), 26);
        QSqlQuery disp = TestDb::direct().exec(displayQuery());
        QCOMPARE(disp.record().count(), ColumnCount);
        QSqlQuery plain = TestDb::direct().exec(View::filtered(FilterConditions(), false).displayStatement());
        QCOMPARE(plain.record().count(), ColumnCount);
        for (int i = 0; i < ColumnCount; ++i) {
            // Position i of the statement must be grid column i, with and without labels.
            QCOMPARE(disp.record().fieldName(i), QString::fromLatin1(gridColumns()[i].field));
            QCOMPARE(plain.record().fieldName(i), QString::fromLatin1(gridColumns()[i].field));
        }
        // One more than the grid has: the trailing pocet of the grouped view.
        QCOMPARE(TestDb::direct().exec(View::exchange().displayStatement()).record().count(), ColumnCount + 1);
    }

    // The combined statement returns, row for row, what the record statement
    // and the display statement of the same view return.
    void combinedMatchesSeparateStatements_data()
    {
        QTest::addColumn<View>("view");
        for (const auto &[name, view] : sampleViews())
            QTest::newRow(name) << view;
    }
    void combinedMatchesSeparateStatements()
    {
        QFETCH(View, view);
        buildCatalogue();
        Database &db = TestDb::direct();
        // The three results are walked in step, so the statements must agree on the order of the
        // rows and not only on their set.
        QSqlQuery rec = db.exec(view.recordStatement());
        QSqlQuery disp = db.exec(view.displayStatement());
        QSqlQuery comb = db.exec(view.combinedStatement());
        RowReader reader;
        int rows = 0;
        // One index per text slot, overwritten for each row; the texts themselves stay in the
        // tables of the reader.
        std::array<quint32, TextSlotCount> idx;
        while (comb.next()) {
            QVERIFY(rec.next());
            QVERIFY(disp.next());
            const TZaznam z = reader.record(comb);
            QCOMPARE(z, readRecord(rec));
            reader.texts(comb, idx);
            // The slot numbering differs from the display columns, hence columnOfSlot to find the
            // column a text is compared with.
            for (int s = 0; s < TextSlotCount; ++s)
                QCOMPARE(reader.table(TextSlot(s)).value(idx[s]), disp.value(columnOfSlot(TextSlot(s))).toString());
            ++rows;
        }
        QVERIFY(!rec.next());
        // Without this a view that selects nothing would pass with no row compared.
        QVERIFY(rows > 0);
    }

    // Reading a listing as the client library hands over its rows gives the
    // records and texts that reading it row by row through the driver gives;
    // a record statement gives the same records.
    // The same with the client library's rows unavailable: the reader falls
    // back to reading row by row through the driver.
    void readAllMatchesRowByRow_data()
    {
        QTest::addColumn<View>("view");
        QTest::addColumn<bool>("clientLibrary");
        // The quick search's words travel as bound values (a prepared statement).
        FilterConditions mango, twoWords;
        // Mango is variant 2, so it finds the eight records with odd n.
        mango.words = QStringList{QStringLiteral("MANGO")};
        // The words match in different texts, the brand Řízek (n = 8 to 11) and the top černá (odd
        // n), which leaves n = 9 and 11.
        twoWords.words = QStringList{QStringLiteral("rizek"), QStringLiteral("cerna")};
        QList<std::pair<const char *, View>> views = sampleViews();
        views << std::make_pair("search, one word", View::filtered(mango))
              << std::make_pair("search, two words", View::filtered(twoWords));
        for (const auto &[name, view] : views) {
            QTest::addRow("%s, client library", name) << view << true;
            QTest::addRow("%s, row by row", name) << view << false;
        }
    }
    void readAllMatchesRowByRow()
    {
        QFETCH(View, view);
        QFETCH(bool, clientLibrary);
        buildCatalogue();
        Database &db = TestDb::direct();
        db.setClientLibraryRows(clientLibrary);
        // Set back by a guard and not at the end, because a failing check and the early return
        // below both leave the function before its last line.
        const auto restore = qScopeGuard([&db] { db.setClientLibraryRows(true); });
        // Taken before anything is run. The row-by-row reading that follows must not raise this
        // counter, as the exact differences checked below show.
        const qint64 streamedBefore = db.streamedStatements();
        // The expected side has a reader of its own, so its text tables are filled independently
        // of the readAll under test.
        RowReader one;
        TZaznamList expected;
        QStringList expectedTexts;
        {
            QSqlQuery q = db.exec(view.combinedStatement(), view.binds);
            std::array<quint32, TextSlotCount> idx;
            while (q.next()) {
                expected << one.record(q);
                one.texts(q, idx);
                for (int s = 0; s < TextSlotCount; ++s)
                    expectedTexts << one.table(TextSlot(s)).value(idx[s]);
            }
        }
        QVERIFY(!expected.isEmpty());

        const qint64 before = db.statementCount();
        RowReader all;
        TZaznamList records;
        QVector<RowReader::TextIndexes> texts;
        all.readAll(db, view.combinedStatement(), view.binds, records, texts);
        // readAll must manage with a single statement, also when it falls back to the driver.
        QCOMPARE(db.statementCount(), before + 1);
        QCOMPARE(records, expected);
        QCOMPARE(texts.size(), records.size());
        // The indexes of two readers need not agree, so each is resolved in its own table and the
        // texts are compared.
        QStringList gotTexts;
        for (const RowReader::TextIndexes &row : texts)
            for (int s = 0; s < TextSlotCount; ++s)
                gotTexts << all.table(TextSlot(s)).value(row[s]);
        QCOMPARE(gotTexts, expectedTexts);
        // null and empty texts both read as the null string, as row by row
        for (int s = 0; s < TextSlotCount; ++s)
            for (const QString &t : all.table(TextSlot(s)))
                QVERIFY(!t.isEmpty() || t.isNull());

        // A view with search words ends here: readRecords below is called without bound values,
        // which its placeholders would need. One streamed statement is expected so far, from
        // readAll.
        if (!view.binds.isEmpty()) {
            // The client library's rows were used exactly when they were allowed.
            QCOMPARE(db.streamedStatements() - streamedBefore, clientLibrary ? 1 : 0);
            return;
        }
        TZaznamList plain;
        RowReader().readRecords(db, view.recordStatement(), plain);
        QCOMPARE(plain, expected);
        // Two with the client library, readAll and readRecords; none when its rows were switched
        // off.
        QCOMPARE(db.streamedStatements() - streamedBefore, clientLibrary ? 2 : 0);
    }

    // A failing listing statement is a database error, and the connection
    // serves the next statement.
    void readingFailureIsDatabaseError()
    {
        buildCatalogue();
        Database &db = TestDb::direct();
        TZaznamList records;
        QVector<RowReader::TextIndexes> texts;
        // The unknown column makes the server refuse the statement. The exception must arrive with
        // the record list still empty.
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError,
            RowReader().readAll(db, View::where(QStringLiteral("nosuchcolumn=1")).combinedStatement(), records, texts));
        QVERIFY(records.isEmpty());
        // too few columns for a listing
        QVERIFY_THROWS_EXCEPTION(DatabaseError, RowReader().readAll(db, QStringLiteral("SELECT 1"), records, texts));
        // A leftover of the two failures on the connection would make this query fail; 16 is the
        // full count of buildCatalogue.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy")).toInt(), 16);
    }

    // The filtered listing is what an independent query selects, in the
    // catalogue order (brand, size, variant, language texts).
    void filteredListingMatchesDirectQuery_data()
    {
        // In these columns false and 0 mean "no filter", both for the view and for the query it is
        // checked against.
        QTest::addColumn<bool>("ads");
        QTest::addColumn<int>("brand");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("lang");
        QTest::newRow("nothing") << false << 0 << 0 << 0;
        QTest::newRow("advertising") << true << 0 << 0 << 0;
        QTest::newRow("brand") << false << 1 << 0 << 0;
        // Brand 2, size 1 and language 2 leave one record, n = 5.
        QTest::newRow("brand size language") << false << 2 << 1 << 2;
        // Advertising goes with language 2 in this catalogue, so together with language 1 the
        // expected listing is empty, as it is for brand 77.
        QTest::newRow("all four") << true << 1 << 2 << 1;
        QTest::newRow("no such brand") << false << 77 << 0 << 0;
    }
    void filteredListingMatchesDirectQuery()
    {
        QFETCH(bool, ads);
        QFETCH(int, brand);
        QFETCH(int, size);
        QFETCH(int, lang);
        buildCatalogue();
        FilterConditions c;
        if (ads)
            c.reklama = pair("reklama=", QStringLiteral("1"));
        if (brand)
            c.znacka = pair("zaznamy.znacka=", idText(brand));
        if (size)
            c.velikost = pair("zaznamy.velikost=", idText(size));
        if (lang)
            c.jazyk = pair("zaznamy.jazyk=", idText(lang));
        QList<qint64> listed;
        // Column 0 of the combined statement is zaznamy.id, which identifies the records whatever
        // their texts are.
        TestDb::direct().forEachRow(View::filtered(c).combinedStatement(), {},
                                    [&](const QSqlQuery &q) { listed << q.value(0).toLongLong(); });

        QList<qint64> expected;
        // "?=0 OR" turns a condition off when its filter is 0, so each id is bound twice and the
        // flag once, seven values in all. LEFT JOIN keeps the records of the missing brand 9.
        // Brand, size and language differ between any two records, so the first sort columns
        // already fix the order.
        TestDb::direct().forEachRow(
            QStringLiteral(
                "SELECT r.id FROM zaznamy r LEFT JOIN znacky b ON b.ID=r.znacka LEFT JOIN velikosti s ON s.ID=r.velikost "
                "LEFT JOIN varianty v ON v.ID=r.varianta LEFT JOIN jazyky j ON j.ID=r.jazyk "
                "WHERE (?=0 OR r.reklama=1) AND (?=0 OR r.znacka=?) AND (?=0 OR r.velikost=?) AND (?=0 OR r.jazyk=?) "
                "ORDER BY b.znacka, s.velikost, v.varianta, j.jazyk, r.osobniID"),
            {int(ads), brand, brand, size, size, lang, lang}, [&](const QSqlQuery &q) { expected << q.value(0).toLongLong(); });
        // Lists, not sets: the same ids in another order fail too.
        QCOMPARE(listed, expected);
    }

    // A deleted brand and a missing code: the record is still listed, with
    // empty texts and ids read as 0.
    void missingLookupRows()
    {
        // The size gets its lookup row, brand 42 does not, so one record shows a found and a
        // missing lookup side by side.
        TestDb::addLookup(QStringLiteral("velikosti"), 1, QStringLiteral("500"));
        TZaznam z = TestDb::sampleRecord(1, QStringLiteral("x1"));
        z.znacka = 42;
        z.labelKod = -1;
        TestDb::addRecord(z);
        QSqlQuery q = TestDb::direct().exec(View::whole().combinedStatement());
        QVERIFY(q.next());
        RowReader reader;
        const TZaznam r = reader.record(q);
        std::array<quint32, TextSlotCount> idx;
        reader.texts(q, idx);
        // The stored 42 and -1 do not come through: the joins find no row, the ids are null and
        // read as 0.
        QCOMPARE(r.znacka, int16_t(0));
        QCOMPARE(r.labelKod, int16_t(0));
        QCOMPARE(r.velikost, int16_t(1));
        QCOMPARE(reader.table(TextZnacka).value(idx[TextZnacka]), QString());
        QCOMPARE(reader.table(TextKod).value(idx[TextKod]), QString());
        QCOMPARE(reader.table(TextVelikost).value(idx[TextVelikost]), QStringLiteral("500"));
        // The joins must neither drop the record nor return it twice.
        QVERIFY(!q.next());
    }

    // Repeated values are held once: a record array stores each distinct
    // text of a field once (a thousand records with the same long note take
    // little more room than their fixed rows), and equal labels of a listing
    // share one table entry.
    void repeatedValuesAreShared()
    {
        TZaznam z = TestDb::sampleRecord(1, QStringLiteral("x"));
        // A note much larger than the limit per record below, so a second stored copy cannot go
        // unnoticed.
        z.poznamka = QString(100, QChar(0x159));   // 100 × "ř", 200 bytes of UTF-8
        TZaznamList one{z};
        TZaznamList many;
        for (int i = 0; i < 1000; ++i)
            many << z;
        // Room kept in reserve for growth would distort the difference of the two sizes.
        one.squeeze();
        many.squeeze();
        // Each of the 999 further records may cost less than 100 bytes on average. Storing the
        // 200-byte note again each time would take 199,800 bytes against the limit of 99,900.
        QVERIFY(many.memoryBytes() - one.memoryBytes() < 999 * 100);
        // Sharing the texts must not lose anything: the last record reads back equal to the one
        // added.
        QCOMPARE(many.last(), z);

        buildCatalogue();
        RowReader reader;
        TZaznamList records;
        QVector<RowReader::TextIndexes> texts;
        reader.readAll(TestDb::direct(), View::whole().combinedStatement(), records, texts);
        QCOMPARE(records.size(), 16);
        // the empty text (also the text of a missing lookup row) is entry 0
        QCOMPARE(reader.table(TextEnergy).size(), 3);   // "", "ANO", "NE"
        QCOMPARE(reader.table(TextZnacka).size(), 4);   // "" for the missing brand, three brands
        // The shared empty entry has to be the null string, as readAllMatchesRowByRow also demands
        // of the tables.
        QVERIFY(reader.table(TextZnacka).first().isNull());
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it; without it the test does not link.
QTEST_MAIN(TestListing)
#include "test_listing.moc"

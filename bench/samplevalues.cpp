/*
 * Supplies the fixed vocabularies for a sample catalogue, each built anew on every call. The short
 * lists are written out, while brands, variants, production and codes are filled up by loops that
 * combine word lists or step through numbers. Nothing is random and no state is kept, so repeated
 * calls give the same texts in the same order, and an index into a list means the same text each
 * time.
 */
#include "bench/samplevalues.h"

#include <QSet>

namespace SampleValues {

QStringList brands()
{
    QStringList out = {
        QStringLiteral("Monster"),
        QStringLiteral("Red Bull"),
        QStringLiteral("Rockstar"),
        QStringLiteral("Burn"),
        QStringLiteral("Tiger"),
        QStringLiteral("Big Shock"),
        QStringLiteral("Semtex"),
        QStringLiteral("Kamikaze"),
        QStringLiteral("Hell"),
        QStringLiteral("Shark"),
        QStringLiteral("Relentless"),
        QStringLiteral("Bullit"),
        QStringLiteral("Red Rooster"),
        QStringLiteral("Battery"),
        QStringLiteral("Nocco"),
        QStringLiteral("Celsius"),
        QStringLiteral("Reign"),
        QStringLiteral("Bang"),
        QStringLiteral("Ghost"),
        QStringLiteral("Prime"),
        QStringLiteral("Effect"),
        QStringLiteral("Rox"),
        QStringLiteral("Tesla"),
        QStringLiteral("Dragon"),
        QStringLiteral("Black Energy"),
        QStringLiteral("Level Up"),
        QStringLiteral("Oshee"),
        QStringLiteral("Power Horse"),
        QStringLiteral("Emerge"),
        QStringLiteral("Blue Jay"),
        QStringLiteral("Kofola Energie"),
        QStringLiteral("Zenit"),
        QStringLiteral("Šíp"),
        QStringLiteral("Tatranský Blesk"),
        QStringLiteral("Žába"),
        QStringLiteral("Čert"),
        QStringLiteral("Jelen"),
        QStringLiteral("Hvězda"),
        QStringLiteral("Sokol"),
        QStringLiteral("Orel"),
    };
    // The rest: names put together the way small brands name themselves.
    const QStringList first = {QStringLiteral("Volt"),  QStringLiteral("Blesk"), QStringLiteral("Turbo"),
                               QStringLiteral("Hrom"),  QStringLiteral("Nitro"), QStringLiteral("Raketa"),
                               QStringLiteral("Vichr"), QStringLiteral("Oheň"),  QStringLiteral("Atom"),
                               QStringLiteral("Bouře"), QStringLiteral("Drak"),  QStringLiteral("Kobra")};
    const QStringList second = {QStringLiteral("Energy"), QStringLiteral("Drink"), QStringLiteral("Power"),
                                QStringLiteral("Max"),    QStringLiteral("Plus"),  QStringLiteral("Extra"),
                                QStringLiteral("Boost"),  QStringLiteral("Síla"),  QStringLiteral("Fresh"),
                                QStringLiteral("Zero")};
    // The second word is the outer loop, so neighbouring entries differ in their first word: "Volt
    // Energy", "Blesk Energy", and so on through all twelve before "Volt Drink" comes.
    for (const QString &b : second)
        for (const QString &a : first) {
            // The 40 names above leave room for 110 of the 120 possible pairs. Nine second words
            // are used in full (108 names), then "Volt Zero" and "Blesk Zero" bring the list to
            // 150. Adding a fixed name therefore pushes out a pair at the end and leaves the total
            // unchanged.
            if (out.size() >= 150)
                return out;
            out << a + QLatin1Char(' ') + b;
        }
    return out;
}

QStringList sizes()
{
    // Digits only, without a unit, because these texts go into the scan name as they stand.
    return {QStringLiteral("150"), QStringLiteral("200"), QStringLiteral("250"), QStringLiteral("330"), QStringLiteral("355"),
            QStringLiteral("400"), QStringLiteral("440"), QStringLiteral("473"), QStringLiteral("500"), QStringLiteral("568"),
            QStringLiteral("650"), QStringLiteral("710"), QStringLiteral("1000")};
}

QStringList variants()
{
    const QStringList flavours = {
        QStringLiteral("Original"), QStringLiteral("Ultra"),   QStringLiteral("Zero"),      QStringLiteral("Mango"),
        QStringLiteral("Citron"),   QStringLiteral("Limetka"), QStringLiteral("Pomeranč"),  QStringLiteral("Jahoda"),
        QStringLiteral("Malina"),   QStringLiteral("Borůvka"), QStringLiteral("Třešeň"),    QStringLiteral("Višeň"),
        QStringLiteral("Meloun"),   QStringLiteral("Ananas"),  QStringLiteral("Kokos"),     QStringLiteral("Broskev"),
        QStringLiteral("Hruška"),   QStringLiteral("Jablko"),  QStringLiteral("Grep"),      QStringLiteral("Marakuja"),
        QStringLiteral("Kiwi"),     QStringLiteral("Hrozno"),  QStringLiteral("Guarana"),   QStringLiteral("Máta"),
        QStringLiteral("Cola"),     QStringLiteral("Káva"),    QStringLiteral("Vanilka"),   QStringLiteral("Zázvor"),
        QStringLiteral("Bezinka"),  QStringLiteral("Rybíz"),   QStringLiteral("Liči"),      QStringLiteral("Papája"),
        QStringLiteral("Kaktus"),   QStringLiteral("Tropic"),  QStringLiteral("Punch"),     QStringLiteral("Ledový čaj"),
        QStringLiteral("Žvýkačka"), QStringLiteral("Energie"), QStringLiteral("Sportovní"), QStringLiteral("Ovocný mix")};
    // The empty first design stands for the plain flavour, so the first 40 variants are the
    // flavours alone.
    const QStringList designs = {QString(),
                                 QStringLiteral("Bílá"),
                                 QStringLiteral("Černá"),
                                 QStringLiteral("Modrá"),
                                 QStringLiteral("Zelená"),
                                 QStringLiteral("Červená"),
                                 QStringLiteral("Zlatá"),
                                 QStringLiteral("Stříbrná"),
                                 QStringLiteral("Růžová"),
                                 QStringLiteral("Fialová"),
                                 QStringLiteral("Oranžová"),
                                 QStringLiteral("Žlutá"),
                                 QStringLiteral("Limitovaná edice"),
                                 QStringLiteral("Vánoční"),
                                 QStringLiteral("Letní edice"),
                                 QStringLiteral("Sport"),
                                 QStringLiteral("Retro"),
                                 QStringLiteral("Bez cukru"),
                                 QStringLiteral("Light"),
                                 QStringLiteral("Extra silná")};
    QStringList out;
    // The design is the outer loop, so the entry for design d and flavour f is at index d * 40 +
    // f. Index 43, for example, is design 1 with flavour 3: "Mango Bílá". Adding a flavour shifts
    // the entries of each design after the first.
    for (const QString &d : designs)
        for (const QString &f : flavours)
            out << (d.isEmpty() ? f : f + QLatin1Char(' ') + d);
    return out;   // 40 x 20 = 800
}

QStringList languages()
{
    // The abbreviations are split at single spaces, so a doubled space in the string would add an
    // empty language.
    return QStringLiteral("CZ SK PL DE EN HU AT FR IT ES NL PT RU UA RO BG HR SI RS LT LV EE FI SE DK NO GR TR")
        .split(QLatin1Char(' '));
}

QStringList printTypes()
{
    return {QStringLiteral("digitální"), QStringLiteral("fólie"),   QStringLiteral("matný"),      QStringLiteral("lesklý"),
            QStringLiteral("metalický"), QStringLiteral("termo"),   QStringLiteral("holografie"), QStringLiteral("reliéf"),
            QStringLiteral("sleeve"),    QStringLiteral("sítotisk")};
}

QStringList production()
{
    // The bare maker names come first; the loops below add 18 makers with a place and 17 filling
    // plants, 40 texts together.
    QStringList out = {QStringLiteral("Ball"), QStringLiteral("Koruna"), QStringLiteral("CP"), QStringLiteral("REXAM"),
                       QStringLiteral("MCC")};
    const QStringList places = {QStringLiteral("Ostrava"), QStringLiteral("Brno"),     QStringLiteral("Plzeň"),
                                QStringLiteral("Praha"),   QStringLiteral("Znojmo"),   QStringLiteral("Bratislava"),
                                QStringLiteral("Lublin"),  QStringLiteral("Budapešť"), QStringLiteral("Vídeň"),
                                QStringLiteral("Mnichov"), QStringLiteral("Bělehrad"), QStringLiteral("Salcburk")};
    // Steps of 5 through 12 places cannot repeat within six rounds, since 5 and 12 share no
    // factor. The length of the maker's name shifts the start, so the makers get different
    // selections: a name of four letters takes the places 4, 9, 2, 7, 0 and 5, one of six letters
    // starts at 6.
    for (const QString &maker : {QStringLiteral("Ball"), QStringLiteral("Koruna"), QStringLiteral("REXAM")})
        for (int i = 0; i < 6; ++i)
            out << maker + QLatin1Char(' ') + places[(i * 5 + maker.size()) % places.size()];
    // There are more plants than places, so the index wraps round. Rounds 0 to 11 use each place
    // once, and rounds 12 to 16 return to the first five with " II" added, which keeps "Plnírna
    // Ostrava II" apart from "Plnírna Ostrava".
    for (int i = 0; i < 17; ++i)
        out << QStringLiteral("Plnírna ") + places[i % places.size()] + (i >= places.size() ? QStringLiteral(" II") : QString());
    // The present lists already give distinct texts; this keeps them so when a maker or a place is
    // added.
    out.removeDuplicates();
    return out;
}

QStringList topColours()
{
    return {QStringLiteral("stříbrná"), QStringLiteral("černá"), QStringLiteral("zlatá"),  QStringLiteral("modrá"),
            QStringLiteral("červená"),  QStringLiteral("bílá"),  QStringLiteral("zelená"), QStringLiteral("fialová")};
}

QStringList notes()
{
    return {
        QStringLiteral("dárek od kamaráda"),     QStringLiteral("koupeno na benzínce"), QStringLiteral("z dovolené v Chorvatsku"),
        QStringLiteral("limitovaná edice"),      QStringLiteral("výměna na burze"),     QStringLiteral("promáčklý spodek"),
        QStringLiteral("z automatu na nádraží"), QStringLiteral("chybný potisk"),       QStringLiteral("první kus sbírky"),
        QStringLiteral("dovoz z Polska"),        QStringLiteral("vzorek z veletrhu"),   QStringLiteral("bez víčka")};
}

// Both groups share one list, and monsterCount receives the index at which the second group
// starts. A caller that doesn't need the boundary may pass null.
QStringList codes(int *monsterCount)
{
    QStringList out;
    // SKU codes as printed near the bar code of Monster cans: "4031812902 077"
    for (int i = 0; i < 200; ++i)
        out << QStringLiteral("40%1 %2")
                   .arg(31812900 + i * 37, 8, 10, QLatin1Char('0'))
                   .arg((i * 53) % 1000, 3, 10, QLatin1Char('0'));
    // This must be read before the second loop appends to the list; here it gives 200.
    if (monsterCount)
        *monsterCount = out.size();
    // codes from the bottom of Red Bull cans: "NGBIN 01P"
    const QStringList plants = {QStringLiteral("NGBIN"), QStringLiteral("ATBRA"), QStringLiteral("CHWID"),
                                QStringLiteral("NLRAL"), QStringLiteral("PLRAD")};
    // The plant changes with each code and the number after each full round of five, so plant and
    // number together are unique and the letter only adds variety. For i = 7 the plant is index 2,
    // the number is 7 / 5 + 1 = 2 and the letter is 49 % 26 = 23 places after A, giving "CHWID
    // 02X".
    for (int i = 0; i < 100; ++i)
        out << QStringLiteral("%1 %2%3")
                   .arg(plants[i % plants.size()])
                   .arg(i / plants.size() + 1, 2, 10, QLatin1Char('0'))
                   .arg(QChar(u'A' + (i * 7) % 26));
    return out;
}

}

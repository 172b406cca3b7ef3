/*
 * Turns a stored record into its scan name: ids become texts through the lookups, two helpers
 * format numbers and dates, and separators join the parts.
 */
#include "bench/samplescanname.h"

namespace {
QString code(int16_t value, int defaultValue)
{
    // A negative value counts as not set, so code(-1, 1) gives "1".
    return QString::number(value < 0 ? defaultValue : value);
}

QString date(const QDateTime &d)
{
    return NullDate::isSet(d) ? formatDateDMY(d) : QString();
}
}

// Local encoder (see the header): to be replaced by the shared one.
QString sampleScanName(const TZaznam &z, const SampleLookups &l)
{
    const QString brand = l.znacky.value(z.znacka);
    const QString size = l.velikosti.value(z.velikost);
    const QString language = l.jazyky.value(z.jazyk);
    const QString production = l.vyroba.value(z.vyroba);
    const bool codeBrand = brand == QLatin1String("Monster") || brand == QLatin1String("Red Bull");
    // Other brands get an empty field here, even when labelKod holds an id.
    const QString codeText = (z.labelKod != -1 && codeBrand) ? l.kody.value(z.labelKod) : QString();

    const QString dash = QStringLiteral("-");
    // Empty texts stay in the list, so join still writes their separators and later fields keep
    // their position.
    const QStringList tail = {
        size, language, production, l.potisky.value(z.potisk), codeText, z.sarze, z.poznamka,
        date(z.datvyr), date(z.datspo), code(z.energy, 1), code(z.reklama, 0), code(z.poskozeni, 0), z.barvatopu,
        code(z.topbotopen, 0), code(z.otevreny, 1), code(z.lokace, 0), z.regal, z.radek, z.sloupec, z.boxID, z.boxPozice};
    return brand + QLatin1Char('_') + l.varianty.value(z.varianta) + dash + size + dash + language + dash + z.osobniID + dash
        + production + QLatin1Char('_') + tail.join(QLatin1Char('_'));
}

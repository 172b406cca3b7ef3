/*
 * Converts between a record, or the editor's controls, and the scan name, a line of fields parted
 * by '_' and '-'. Encoding starts from lookup texts, which lookupTextsFor collects for a record,
 * and writes size, language and production twice. Decoding walks the name, counts fields from 1
 * and lets handleField pick the record member for each number. The order in scanFields and the
 * numbers in lookupField, codeField and textField describe the same layout and must change
 * together.
 */
#include "catalogue/scancodec.h"

#include "catalogue/scanstore.h"

// The comparison is exact and case-sensitive; with any other spelling, encodeScanName for a record
// leaves the code field empty.
bool isSpecialCodeBrand(const QString &brandText)
{
    return brandText == QLatin1String("Monster") || brandText == QLatin1String("Red Bull");
}

LookupTexts lookupTextsFor(const TZaznam &z, const LookupLists &lists)
{
    LookupTexts t;
    t.brand = lists.textOfId(RowZnacky, z.znacka);
    t.variant = lists.textOfId(RowVarianty, z.varianta);
    t.size = lists.textOfId(RowVelikosti, z.velikost);
    t.language = lists.textOfId(RowJazyky, z.jazyk);
    t.production = lists.textOfId(RowVyroba, z.vyroba);
    t.print = lists.textOfId(RowPotisky, z.potisk);
    t.code = lists.textOfId(RowKody, z.labelKod);
    return t;
}

QChar scanSeparatorBefore(int field)
{
    return ScanStore::separatorAfter(field - 1);
}

namespace {
QString dateField(const QDateTime &d)
{
    return NullDate::isSet(d) ? formatDateDMY(d) : QString();
}

// An unset code takes its default, which is written into the record.
int withDefault(int16_t &value, const char *column)
{
    if (value == -1)
        value = static_cast<int16_t>(Codes::column(QLatin1String(column))->defaultValue);
    return value;
}
}

// Takes the record by non-const reference because unset codes are filled in on the way. An unset
// lookup drops its separator along with its text: brand A, variant B, size C, no language, ID 7
// and production P start the name as A_B-C-7-P_C_P.
QString encodeScanName(TZaznam &z, const LookupTexts &t)
{
    const QChar u = QLatin1Char('_');
    const QChar h = QLatin1Char('-');
    QString n = z.znacka != -1 ? t.brand : QString();
    if (z.varianta != -1)
        n += u + t.variant;
    if (z.velikost != -1)
        n += h + t.size;
    if (z.jazyk != -1)
        n += h + t.language;
    // Written even when the ID is empty, so this separator is always present.
    n += h + z.osobniID;
    if (z.vyroba != -1)
        n += h + t.production;
    if (z.velikost != -1)
        n += u + t.size;
    if (z.jazyk != -1)
        n += u + t.language;
    if (z.vyroba != -1)
        n += u + t.production;
    if (z.potisk != -1)
        n += u + t.print;
    const QString brand = z.znacka != -1 ? t.brand : QString();
    // The field is kept but left empty for other brands; the record's labelKod itself is not
    // changed.
    n += u + (z.labelKod != -1 && isSpecialCodeBrand(brand) ? t.code : QString());
    n += u + z.sarze;
    n += u + z.poznamka;
    n += u + dateField(z.datvyr);
    n += u + dateField(z.datspo);
    // The default must replace -1 before the number is written, because decodeScanName would take
    // the minus sign for a separator.
    n += u + QString::number(withDefault(z.energy, "energy"));
    n += u + QString::number(withDefault(z.reklama, "reklama"));
    n += u + QString::number(withDefault(z.poskozeni, "poskozeni"));
    n += u + z.barvatopu;
    n += u + QString::number(withDefault(z.topbotopen, "topbotopen"));
    n += u + QString::number(withDefault(z.otevreny, "otevreny"));
    n += u + QString::number(withDefault(z.lokace, "lokace"));
    for (const QString *s : {&z.regal, &z.radek, &z.sloupec, &z.boxID, &z.boxPozice})
        n += u + *s;
    return n;
}

// The record comes in by value, so the defaults land in the copy and the caller's record stays
// unset.
QString scanNameOf(TZaznam z, const LookupTexts &texts)
{
    return encodeScanName(z, texts);
}

// Gives 27 entries, empty ones included, so each text keeps its position. Free texts are trimmed
// here, unlike in the record encoder, and the code is taken without looking at the brand.
QStringList scanFields(const ScanControls &c)
{
    return {c.brand, c.variant, c.size, c.language, c.osobniID.trimmed(), c.production, c.size, c.language,
            c.production, c.print, c.code, c.sarze.trimmed(), c.poznamka.trimmed(),
            c.datvyrSet ? formatDateDMY(c.datvyr) : QString(), c.datspoSet ? formatDateDMY(c.datspo) : QString(),
            QString::number(c.energy), QString::number(c.reklama), QString::number(c.poskozeni), c.barvatopu.trimmed(),
            QString::number(c.topbotopen), QString::number(c.otevreny), QString::number(c.lokace), c.regal.trimmed(),
            c.radek.trimmed(), c.sloupec.trimmed(), c.boxID.trimmed(), c.boxPozice.trimmed()};
}

QString encodeScanName(const ScanControls &c)
{
    return ScanStore::joinFields(scanFields(c));
}

namespace {
// Up to `maxDigits` ASCII digits and nothing else; -1 otherwise.
int digitsValue(QStringView s, int minDigits, int maxDigits)
{
    if (s.size() < minDigits || s.size() > maxDigits)
        return -1;
    int v = 0;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}
}

// Accepts "7.3.2018" as well as "07.03.2018". "7.3.18" fails on the four-digit year and
// "31.2.2018" on the calendar check.
std::optional<QDate> readScanDate(const QString &token)
{
    const qsizetype p1 = token.indexOf(QLatin1Char('.'));
    if (p1 < 0)
        return std::nullopt;
    const qsizetype p2 = token.indexOf(QLatin1Char('.'), p1 + 1);
    // A third dot is refused here, so the slices below cover exactly day, month and year.
    if (p2 < 0 || token.indexOf(QLatin1Char('.'), p2 + 1) >= 0)
        return std::nullopt;
    const QStringView t(token);
    const int d = digitsValue(t.first(p1), 1, 2);
    const int m = digitsValue(t.sliced(p1 + 1, p2 - p1 - 1), 1, 2);
    const int y = digitsValue(t.sliced(p2 + 1), 4, 4);
    if (d < 0 || m < 0 || y < 0)
        return std::nullopt;
    const QDate date(y, m, d);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// One leading sign is allowed, so "+5" gives 5, while a sign alone fails because at least one
// digit must follow.
std::optional<int> readScanNumber(const QString &token)
{
    QStringView t(token);
    bool negative = false;
    if (!t.isEmpty() && (t.front() == QLatin1Char('-') || t.front() == QLatin1Char('+'))) {
        negative = t.front() == QLatin1Char('-');
        t = t.sliced(1);
    }
    // Nine digits give at most 999999999, which fits an int; a tenth could overflow it.
    const int v = digitsValue(t, 1, 9);
    if (v < 0)
        return std::nullopt;
    return negative ? -v : v;
}

namespace {
struct LookupField { int row; int16_t TZaznam::*id; };

// Size, language and production each have two field numbers for one member, so when both texts are
// in the list the later one decides.
std::optional<LookupField> lookupField(int k)
{
    switch (k) {
    case 1: return LookupField{RowZnacky, &TZaznam::znacka};
    case 2: return LookupField{RowVarianty, &TZaznam::varianta};
    case 3: case 7: return LookupField{RowVelikosti, &TZaznam::velikost};
    case 4: case 8: return LookupField{RowJazyky, &TZaznam::jazyk};
    case 6: case 9: return LookupField{RowVyroba, &TZaznam::vyroba};
    case 10: return LookupField{RowPotisky, &TZaznam::potisk};
    case 11: return LookupField{RowKody, &TZaznam::labelKod};
    default: return std::nullopt;
    }
}

struct CodeField { const char *column; int16_t TZaznam::*value; };

std::optional<CodeField> codeField(int k)
{
    switch (k) {
    case 16: return CodeField{"energy", &TZaznam::energy};
    case 17: return CodeField{"reklama", &TZaznam::reklama};
    case 18: return CodeField{"poskozeni", &TZaznam::poskozeni};
    case 20: return CodeField{"topbotopen", &TZaznam::topbotopen};
    case 21: return CodeField{"otevreny", &TZaznam::otevreny};
    case 22: return CodeField{"lokace", &TZaznam::lokace};
    default: return std::nullopt;
    }
}

QString TZaznam::*textField(int k)
{
    switch (k) {
    case 5: return &TZaznam::osobniID;
    case 12: return &TZaznam::sarze;
    case 13: return &TZaznam::poznamka;
    case 19: return &TZaznam::barvatopu;
    case 23: return &TZaznam::regal;
    case 24: return &TZaznam::radek;
    case 25: return &TZaznam::sloupec;
    case 26: return &TZaznam::boxID;
    case 27: return &TZaznam::boxPozice;
    default: return nullptr;
    }
}

// Handles field k; false when it cannot be read.
bool handleField(int k, const QString &token, DecodedScanName &r, const LookupLists &lists)
{
    TZaznam &z = r.record;
    if (const auto f = lookupField(k)) {
        if (token.isEmpty())
            return true;
        const int i = lists.indexOfText(f->row, token);
        // A text missing from the list is no failure: it is noted under its row in addTexts, and
        // the record keeps the id it had.
        if (i >= 0)
            z.*(f->id) = lists.idAt(f->row, i);
        else
            r.addTexts[f->row] = token;
        return true;
    }
    if (const auto f = codeField(k)) {
        if (token.isEmpty())
            return true;
        const auto v = readScanNumber(token);
        // A code outside its listed values selects nothing: as unreadable.
        if (!v || !Codes::isValid(QLatin1String(f->column), *v))
            return false;
        // The cast loses nothing, since isValid has just limited the value to the small listed
        // codes.
        z.*(f->value) = static_cast<int16_t>(*v);
        return true;
    }
    if (k == 14 || k == 15) {
        if (token.isEmpty())
            return true;
        const auto d = readScanDate(token);
        if (!d)
            return false;
        (k == 14 ? z.datvyr : z.datspo) = QDateTime(*d, QTime(0, 0));
        return true;
    }
    if (QString TZaznam::*s = textField(k)) {
        // Personal ID, batch and note take the token also when it is empty.
        if (!token.isEmpty() || k == 5 || k == 12 || k == 13)
            z.*s = token;
    }
    // Field numbers that none of the tables know also end here and are passed over.
    return true;
}
}

// Fields the name leaves empty or does not reach mostly keep their values from start. On a failure
// the record already holds what the fields before failedField gave.
DecodedScanName decodeScanName(const QString &fileName, const TZaznam &start, const LookupLists &lists)
{
    DecodedScanName r;
    r.record = start;
    QString token;
    int k = 0;
    for (const QChar c : fileName) {
        // Both separators end a token alike; which of them stands at a position is not checked. A
        // token is handled when the separator behind it is met.
        if (c != QLatin1Char('_') && c != QLatin1Char('-')) {
            token += c;
            continue;
        }
        ++k;
        if (!handleField(k, token, r, lists)) {
            r.failed = true;
            r.failedField = k;
            return r;
        }
        token.clear();
        if (k == ScanNameFields)
            break;                   // later tokens are ignored
    }
    return r;
}

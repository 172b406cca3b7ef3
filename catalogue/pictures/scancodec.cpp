/*
 * Translates between a record, the editor's controls and the name of the pictures, and measures
 * texts against the boxes that hold them. Both encoders start from a list of 27 texts in one fixed
 * order, field k standing at index k - 1. The decoder goes the other way: it cuts the name at
 * separators and hands each token with its field number to handleField, which writes into the
 * record. The switches are keyed by that same 1-based number, so a change of field order must be
 * made in them and in both lists. Nothing is remembered between calls.
 */
#include "pictures/scancodec.h"

#include "pictures/scanstore.h"

// The comparison is case-sensitive: a list entry spelled "monster" does not count, and
// scanFieldsOf then leaves field 11 empty even when the record has a code id.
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
    // Looked up whatever the brand is; scanFieldsOf decides whether the text is used.
    t.code = lists.textOfId(RowKody, z.labelKod);
    return t;
}

// Separators are numbered by the field they follow, so the one before field 5 is the one after
// field 4. Field 1 has none before it, which is why encodeScanName starts asking at 2.
QChar scanSeparatorBefore(int field)
{
    return ScanStore::separatorAfter(field - 1);
}

// Fields that repeat a list share its limit. The 0 of the default means "no limit" to fitToLength,
// but textsOverEditorLimits would report any non-empty text against it, so a field added there
// needs its case here.
int scanFieldMaxLength(int field)
{
    switch (field) {
    case 1: return lookupRow(RowZnacky).maxLength;
    case 2: return lookupRow(RowVarianty).maxLength;
    case 3:
    case 7: return lookupRow(RowVelikosti).maxLength;
    case 4:
    case 8: return lookupRow(RowJazyky).maxLength;
    case 6:
    case 9: return lookupRow(RowVyroba).maxLength;
    case 10: return lookupRow(RowPotisky).maxLength;
    case 11: return lookupRow(RowKody).maxLength;
    case 5: return ScanTextLimits::osobniID;
    case 12: return ScanTextLimits::sarze;
    case 13: return ScanTextLimits::poznamka;
    case 19: return ScanTextLimits::barvatopu;
    case 23:
    case 24:
    case 25:
    case 26:
    case 27: return ScanTextLimits::location;
    default: return 0;
    }
}

QString fitToLength(const QString &text, int maxLength)
{
    // Past this return the limit is at least 1 and the text is longer, so the cut text has a last
    // character for back() to read.
    if (maxLength <= 0 || text.size() <= maxLength)
        return text;
    QString cut = text.left(maxLength);
    // The result can be one unit under the limit: four letters and an emoji make 6 units, a limit
    // of 5 splits the emoji, and only the four letters remain.
    if (cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

QList<OverLongText> textsOverEditorLimits(const TZaznam &z)
{
    // The record's own texts by their field of the scan name, whose label
    // and box length the name's tables give.
    const std::pair<int, const QString *> texts[] = {
        {5, &z.osobniID}, {12, &z.sarze},   {13, &z.poznamka}, {19, &z.barvatopu}, {23, &z.regal},
        {24, &z.radek},   {25, &z.sloupec}, {26, &z.boxID},    {27, &z.boxPozice},
    };
    QList<OverLongText> out;
    // A text exactly at its limit passes: a sarze of 20 units is accepted, one of 21 is listed.
    for (const auto &[field, text] : texts)
        if (text->size() > scanFieldMaxLength(field))
            out.append({ScanStore::fieldLabel(field), int(text->size()), scanFieldMaxLength(field)});
    return out;
}

QString overLongTextsMessage(const QList<OverLongText> &texts)
{
    QStringList parts;
    for (const OverLongText &t : texts)
        parts << QStringLiteral("„%1“ má %2 znaků, editor jich pojme nejvýše %3").arg(t.label).arg(t.length).arg(t.limit);
    return QStringLiteral("Záznam nelze otevřít k úpravě: ") + parts.join(QStringLiteral("; "))
           + QStringLiteral(". Při uložení by se text zkrátil, proto záznam zůstal beze změny.");
}

QString shortenedFieldsMessage(const DecodedScanName &r)
{
    QStringList labels, parts;
    // QMap iterates by ascending key, so the parts follow the order of the name, and of two fields
    // with one label the earlier is the one shown.
    for (auto it = r.shortened.cbegin(); it != r.shortened.cend(); ++it) {
        const QString label = ScanStore::fieldLabel(it.key());
        if (labels.contains(label))
            continue;   // size, language and production stand twice in the name
        labels << label;
        const int limit = scanFieldMaxLength(it.key());
        // Czech uses a different plural after 2 to 4 than after 5 and more.
        const QString chars =
            limit >= 2 && limit <= 4 ? QStringLiteral("%1 znaky").arg(limit) : QStringLiteral("%1 znaků").arg(limit);
        // One arg call with all the texts substitutes them in a single pass, so a "%2" inside a
        // file name's text is shown as it stands.
        parts << QStringLiteral("„%1“ (nejvýše %2): „%3“ → „%4“").arg(label, chars, it.value(), fitToLength(it.value(), limit));
    }
    if (parts.isEmpty())
        return QString();
    return QStringLiteral("Některé texty v názvu souboru jsou delší, než dovolují jejich pole, a byly zkráceny:\n")
           + parts.join(QLatin1Char('\n'));
}

namespace {
// An unset date gives an empty text, but encodeScanName still writes its separator, so the fields
// after it keep their place.
QString dateField(const QDateTime &d)
{
    return NullDate::isSet(d) ? formatDateDMY(d) : QString();
}

// An unset code takes its default, which is written into the record.
int withDefault(int16_t &value, const char *column)
{
    // The result of Codes::column is dereferenced untested, so the name must be one that table
    // has.
    if (value == -1)
        value = static_cast<int16_t>(Codes::column(QLatin1String(column))->defaultValue);
    return value;
}
}

QStringList scanFieldsOf(TZaznam &z, const LookupTexts &t)
{
    // The id decides, not the text: whatever the caller put into LookupTexts for an id of -1 is
    // dropped.
    auto text = [](int16_t id, const QString &s) { return id != -1 ? s : QString(); };
    const QString brand = text(z.znacka, t.brand);
    const QString size = text(z.velikost, t.size);
    const QString language = text(z.jazyk, t.language);
    const QString production = text(z.vyroba, t.production);
    QStringList f = {brand,
                     text(z.varianta, t.variant),
                     size,
                     language,
                     z.osobniID,
                     production,
                     size,
                     language,
                     production,
                     text(z.potisk, t.print),
                     z.labelKod != -1 && isSpecialCodeBrand(brand) ? t.code : QString(),
                     z.sarze,
                     z.poznamka,
                     dateField(z.datvyr),
                     dateField(z.datspo)};
    // Fields 16 to 27. The codes are written as numbers and so are never empty, unlike the texts
    // between them.
    f << QString::number(withDefault(z.energy, "energy")) << QString::number(withDefault(z.reklama, "reklama"))
      << QString::number(withDefault(z.poskozeni, "poskozeni")) << z.barvatopu
      << QString::number(withDefault(z.topbotopen, "topbotopen")) << QString::number(withDefault(z.otevreny, "otevreny"))
      << QString::number(withDefault(z.lokace, "lokace")) << z.regal << z.radek << z.sloupec << z.boxID << z.boxPozice;
    return f;
}

QString encodeScanName(TZaznam &z, const LookupTexts &t)
{
    const QStringList fields = scanFieldsOf(z, t);
    // An unset lookup id writes neither its field nor the separator before it.
    auto unset = [&](int field) {
        // Brand and code are not listed: unset, they leave an empty field, and field 11 keeps its
        // separator. An unset size removes fields 3 and 7 together, so 24 separators are written
        // instead of 26.
        switch (field) {
        case 2: return z.varianta == -1;
        case 3:
        case 7: return z.velikost == -1;
        case 4:
        case 8: return z.jazyk == -1;
        case 6:
        case 9: return z.vyroba == -1;
        case 10: return z.potisk == -1;
        default: return false;
        }
    };
    QString n = fields.first();
    for (int f = 2; f <= ScanNameFields; ++f)
        if (!unset(f))
            n += scanSeparatorBefore(f) + fields.at(f - 1);
    return n;
}

QString scanNameOf(TZaznam z, const LookupTexts &texts)
{
    return encodeScanName(z, texts);
}

// nameClashAmong compares a field list index by index with the one from scanFieldsOf, so the two
// must keep the same order and the same date format.
QStringList scanFields(const ScanControls &c)
{
    return {c.brand,
            c.variant,
            c.size,
            c.language,
            c.osobniID.trimmed(),
            c.production,
            c.size,
            c.language,
            c.production,
            c.print,
            c.code,
            c.sarze.trimmed(),
            c.poznamka.trimmed(),
            c.datvyrSet ? formatDateDMY(c.datvyr) : QString(),
            c.datspoSet ? formatDateDMY(c.datspo) : QString(),
            QString::number(c.energy),
            QString::number(c.reklama),
            QString::number(c.poskozeni),
            c.barvatopu.trimmed(),
            QString::number(c.topbotopen),
            QString::number(c.otevreny),
            QString::number(c.lokace),
            c.regal.trimmed(),
            c.radek.trimmed(),
            c.sloupec.trimmed(),
            c.boxID.trimmed(),
            c.boxPozice.trimmed()};
}

QString encodeScanName(const ScanControls &c)
{
    return ScanStore::joinFields(scanFields(c));
}

namespace {
// Up to `maxDigits` ASCII digits and nothing else; -1 otherwise.
int digitsValue(QStringView s, int minDigits, int maxDigits)
{
    // The digit limit also keeps the sum below from overflowing: the longest caller allows 9
    // digits, at most 999999999, which fits an int.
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

std::optional<QDate> readScanDate(const QString &token)
{
    const qsizetype p1 = token.indexOf(QLatin1Char('.'));
    if (p1 < 0)
        return std::nullopt;
    const qsizetype p2 = token.indexOf(QLatin1Char('.'), p1 + 1);
    // Exactly two dots are accepted; a third one makes the token unreadable.
    if (p2 < 0 || token.indexOf(QLatin1Char('.'), p2 + 1) >= 0)
        return std::nullopt;
    const QStringView t(token);
    // For "5.11.2019" p1 is 1 and p2 is 4, so the slices are "5", "11" and "2019".
    const int d = digitsValue(t.first(p1), 1, 2);
    const int m = digitsValue(t.sliced(p1 + 1, p2 - p1 - 1), 1, 2);
    const int y = digitsValue(t.sliced(p2 + 1), 4, 4);
    if (d < 0 || m < 0 || y < 0)
        return std::nullopt;
    const QDate date(y, m, d);
    // Digit counts alone would let "31.02.2020" through; the calendar check rejects it.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<int> readScanNumber(const QString &token)
{
    QStringView t(token);
    bool negative = false;
    // A token from decodeScanName never contains a minus, because that character ends tokens
    // there; a plus can arrive.
    if (!t.isEmpty() && (t.front() == QLatin1Char('-') || t.front() == QLatin1Char('+'))) {
        negative = t.front() == QLatin1Char('-');
        t = t.sliced(1);
    }
    // A sign alone leaves nothing to read and fails on the minimum of one digit. The sign is
    // applied afterwards, so -1 can only mean failure here.
    const int v = digitsValue(t, 1, 9);
    if (v < 0)
        return std::nullopt;
    return negative ? -v : v;
}

namespace {
struct LookupField {
    int row;
    int16_t TZaznam::*id;
};

// Fields 3 and 7, 4 and 8, 6 and 9 lead to the same member, so the later field of a pair overrides
// the earlier when its text is in the list.
std::optional<LookupField> lookupField(int k)
{
    switch (k) {
    case 1: return LookupField{RowZnacky, &TZaznam::znacka};
    case 2: return LookupField{RowVarianty, &TZaznam::varianta};
    case 3:
    case 7: return LookupField{RowVelikosti, &TZaznam::velikost};
    case 4:
    case 8: return LookupField{RowJazyky, &TZaznam::jazyk};
    case 6:
    case 9: return LookupField{RowVyroba, &TZaznam::vyroba};
    case 10: return LookupField{RowPotisky, &TZaznam::potisk};
    case 11: return LookupField{RowKody, &TZaznam::labelKod};
    default: return std::nullopt;
    }
}

struct CodeField {
    const char *column;
    int16_t TZaznam::*value;
};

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

// Gives a null member pointer for fields that are not plain texts, which handleField tests as its
// condition.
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

// The text as the field's box holds it: cut to the box's length, without
// half of a character made of two UTF-16 units. A cut text is noted.
QString fitted(int k, const QString &token, DecodedScanName &r)
{
    const QString cut = fitToLength(token, scanFieldMaxLength(k));
    // Cutting only removes units from the end, so equal sizes mean an unchanged text.
    if (cut.size() != token.size())
        r.shortened[k] = token;
    return cut;
}

// Handles field k; false when it cannot be read.
bool handleField(int k, const QString &token, DecodedScanName &r, const LookupLists &lists)
{
    TZaznam &z = r.record;
    if (const auto f = lookupField(k)) {
        if (token.isEmpty())
            return true;
        // The whole token is searched for, and only a text missing from the list is cut for the
        // add box. The id then keeps its starting value, and decoding goes on.
        const int i = lists.indexOfText(f->row, token);
        if (i >= 0)
            z.*(f->id) = lists.idAt(f->row, i);
        else
            r.addTexts[f->row] = fitted(k, token, r);
        return true;
    }
    if (const auto f = codeField(k)) {
        // An empty token keeps the starting value; readScanNumber would report it as unreadable.
        if (token.isEmpty())
            return true;
        const auto v = readScanNumber(token);
        // A code outside its listed values selects nothing: as unreadable.
        if (!v || !Codes::isValid(QLatin1String(f->column), *v))
            return false;
        // Narrowing must come after the check, since readScanNumber can return values far beyond
        // int16_t.
        z.*(f->value) = static_cast<int16_t>(*v);
        return true;
    }
    // An empty date leaves the starting one in place, and an unreadable one stops decoding before
    // anything is assigned.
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
            z.*s = fitted(k, token, r);
    }
    return true;
}
}

DecodedScanName decodeScanName(const QString &fileName, const TZaznam &start, const LookupLists &lists)
{
    DecodedScanName r;
    r.record = start;
    QString token;
    int k = 0;
    // A name copied from a system that stores decomposed Unicode ("a" and a
    // combining accent) reads like its composed form, as the lists hold it.
    for (const QChar c : fileName.normalized(QString::NormalizationForm_C)) {
        // Either character ends a token, whichever the encoder would write there. A note "a-b" in
        // field 13 therefore gives "a" to field 13 and "b" to field 14, where it is no date and
        // decoding stops.
        if (c != QLatin1Char('_') && c != QLatin1Char('-')) {
            token += c;
            continue;
        }
        ++k;
        if (!handleField(k, token, r, lists)) {
            // The record returned still carries the fields before k; field k and the later ones
            // have not been applied.
            r.failed = true;
            r.failedField = k;
            return r;
        }
        token.clear();
        if (k == ScanNameFields)
            break;   // later tokens are ignored
    }
    // For "Monster_Ultra.jpg" only field 1 was handled; "Ultra.jpg" is left in the token and
    // dropped, without counting as a failure.
    return r;
}

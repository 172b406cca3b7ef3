// The scan names and the sharing rules of ScanStore (scanstore.h): the
// separators and the editor's field labels, the name check (checkName,
// checkFields, requireValidName) with its messages for the user, and the
// pure planInsert/planUpdate/planDelete. Nothing here opens a file: the
// capped picture reader is scanread.cpp, the atomic writes, links and
// removals of a save are scanwrite.cpp. The fuzz target compiles this unit
// alone (fuzz/CMakeLists.txt), so it must not need the other two.
#include "pictures/scanstore.h"

namespace ScanStore {

// ---------------------------------------------------------------- names

QChar separatorAfter(int field)
{
    return (field >= 2 && field <= 5) ? QLatin1Char('-') : QLatin1Char('_');
}

QString joinFields(const QStringList &fields)
{
    QString name;
    for (int f = 1; f <= kFieldCount; ++f) {
        if (f > 1)
            name += separatorAfter(f - 1);
        if (f - 1 < fields.size())
            name += fields.at(f - 1);
    }
    return name;
}

QString fieldLabel(int field)
{
    static const char *const labels[kFieldCount] = {
        "Značka",         "Varianta",     "Velikost(ml)", "Jazyk",     "Osobní ID",  "Výroba",         "Velikost(ml)",
        "Jazyk",          "Výroba",       "Potisk",       "Kód",       "Šarže",      "Poznámka",       "Datum výroby",
        "Datum spotřeby", "Energy drink", "Reklama",      "Poškození", "Barva topu", "Místo otevření", "Stav",
        "Lokace",         "Regál",        "Řádek",        "Sloupec",   "Box ID",     "Pozice v boxu"};
    if (field < 1 || field > kFieldCount)
        return QString();
    return QString::fromUtf8(labels[field - 1]);
}

namespace {

int utf8Bytes(const QString &s)
{
    return int(s.toUtf8().size());
}

// Czech plural of "znak" after a number.
QString znaku(int n)
{
    if (n == 1)
        return QStringLiteral("1 znak");
    if (n >= 2 && n <= 4)
        return QStringLiteral("%1 znaky").arg(n);
    return QStringLiteral("%1 znaků").arg(n);
}

// Position of the first refused character of a text, or -1.
qsizetype refusedAt(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('/') || c == QChar(0) || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return i;
    }
    return -1;
}

NameFault faultOf(QChar c)
{
    if (c == QLatin1Char('/'))
        return NameFault::Slash;
    if (c == QChar(0))
        return NameFault::Nul;
    return NameFault::LineBreak;
}

QString charText(QChar c)
{
    if (c == QLatin1Char('/'))
        return QStringLiteral("znak „/“");
    if (c == QChar(0))
        return QStringLiteral("neviditelný znak NUL");
    return QStringLiteral("konec řádku");
}

QString tooLongIntro(int bytes)
{
    return QStringLiteral("Název scanu je příliš dlouhý: má %1 bajtů, název souboru jich dovoluje nejvýše %2 "
                          "(písmena s diakritikou se počítají za dva).")
        .arg(bytes)
        .arg(kNameMaxBytes);
}

}   // namespace

NameCheck checkName(const QString &scanName)
{
    NameCheck r;
    r.bytes = utf8Bytes(scanName);
    if (scanName.isEmpty()) {
        r.fault = NameFault::Empty;
        r.message = QStringLiteral("Název scanu je prázdný.");
        return r;
    }
    if (const qsizetype at = refusedAt(scanName); at >= 0) {
        const QChar c = scanName.at(at);
        r.fault = faultOf(c);
        r.character = c;
        r.message = QStringLiteral("Název scanu obsahuje %1, který nemůže být v názvu souboru. Odstraňte ho.").arg(charText(c));
        return r;
    }
    if (scanName == QLatin1String(".") || scanName == QLatin1String("..")) {
        r.fault = NameFault::DotName;
        r.message = QStringLiteral("Název scanu nesmí být „.“ ani „..“.");
        return r;
    }
    if (r.bytes > kNameMaxBytes) {
        r.fault = NameFault::TooLong;
        r.message = tooLongIntro(r.bytes) + QStringLiteral(" Zkraťte některý z textů záznamu.");
        return r;
    }
    return r;
}

NameCheck checkFields(const QStringList &fields)
{
    const QString name = joinFields(fields);
    NameCheck r = checkName(name);
    if (r.ok())
        return r;
    if (r.fault == NameFault::Slash || r.fault == NameFault::Nul || r.fault == NameFault::LineBreak) {
        for (int f = 1; f <= kFieldCount && f <= fields.size(); ++f) {
            const qsizetype at = refusedAt(fields.at(f - 1));
            if (at < 0)
                continue;
            const QChar c = fields.at(f - 1).at(at);
            r.field = f;
            r.character = c;
            r.fault = faultOf(c);
            r.message = QStringLiteral("Pole „%1“ obsahuje %2, který nemůže být v názvu souboru se scanem. "
                                       "Odstraňte ho z tohoto pole.")
                            .arg(fieldLabel(f), charText(c));
            return r;
        }
        return r;
    }
    if (r.fault == NameFault::TooLong) {
        int longest = 0, longestBytes = -1;
        for (int f = 1; f <= kFieldCount && f <= fields.size(); ++f) {
            const int b = utf8Bytes(fields.at(f - 1));
            if (b > longestBytes) {
                longest = f;
                longestBytes = b;
            }
        }
        if (longest == 0)
            return r;
        r.field = longest;
        // Characters to take from the end of that field until the name fits.
        const QString text = fields.at(longest - 1);
        int excess = r.bytes - kNameMaxBytes;
        int chars = 0;
        for (int i = text.size(); i > 0 && excess > 0;) {
            int step = (i >= 2 && text.at(i - 1).isLowSurrogate() && text.at(i - 2).isHighSurrogate()) ? 2 : 1;
            excess -= utf8Bytes(text.mid(i - step, step));
            i -= step;
            ++chars;
        }
        r.shortenBy = chars;
        if (excess <= 0)
            r.message =
                tooLongIntro(r.bytes) + QStringLiteral(" Zkraťte pole „%1“ alespoň o %2.").arg(fieldLabel(longest), znaku(chars));
        else
            r.message =
                tooLongIntro(r.bytes) + QStringLiteral(" Zkraťte pole „%1“ a další texty záznamu.").arg(fieldLabel(longest));
    }
    return r;
}

void requireValidName(const QString &scanName)
{
    const NameCheck c = checkName(scanName);
    if (!c.ok())
        throw AppError(c.message);
}

// ---------------------------------------------------------------- sharing rules

FilePlan planInsert(bool targetExists)
{
    // Existing files belong to a stored record with the same data: keep them.
    return FilePlan{!targetExists, false};
}

FilePlan planUpdate(bool sameName, bool oldExists, bool targetExists, bool oldStillUsed)
{
    if (sameName)
        return FilePlan{};
    FilePlan p;
    // The new name's own files (another record with the same data) stay.
    p.createTarget = oldExists && !targetExists;
    // The old files go once the row no longer names them, unless another
    // record still does.
    p.removeOld = oldExists && !oldStillUsed;
    return p;
}

FilePlan planDelete(bool fileExists, bool stillUsed)
{
    return FilePlan{false, fileExists && !stillUsed};
}

}   // namespace ScanStore

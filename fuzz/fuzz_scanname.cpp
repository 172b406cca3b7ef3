// libFuzzer target: any bytes as a picture's file name for the scan-name
// decoder, as tokens for its date and number readers, and as the texts of a
// record's 27 fields for the scan-name check. Besides the sanitizers'
// findings it stops on a broken promise of these units:
//  - the decoder stops only at a field it could not read, adds texts only for
//    lookup rows, and keeps coded values within their listed codes;
//  - a date read is a valid date with its day, month and year as written,
//    a number read is the written number;
//  - a name the check accepts names two files directly inside "scan", no
//    longer than a file name may be.

#include "pictures/scancodec.h"
#include "pictures/scanstore.h"

#include <QDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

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

void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool codeOk(const char *column, int16_t before, int16_t after)
{
    return after == before || Codes::isValid(QLatin1String(column), after);
}

void decode(const QString &name)
{
    static const LookupLists lists = exampleLists();
    static const TZaznam start = TZaznam::fresh(QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    const DecodedScanName d = decodeScanName(name, start, lists);
    require(!d.failed || (d.failedField >= 1 && d.failedField <= ScanNameFields), "failed field out of range");
    for (auto it = d.addTexts.cbegin(); it != d.addTexts.cend(); ++it)
        require(it.key() >= FirstLookupRow && it.key() <= LastLookupRow && !it.value().isEmpty(), "add text");
    const TZaznam &z = d.record;
    require(codeOk("energy", start.energy, z.energy) && codeOk("reklama", start.reklama, z.reklama)
                && codeOk("poskozeni", start.poskozeni, z.poskozeni) && codeOk("topbotopen", start.topbotopen, z.topbotopen)
                && codeOk("otevreny", start.otevreny, z.otevreny) && codeOk("lokace", start.lokace, z.lokace),
            "coded value outside its codes");
    require(z.datvyr == start.datvyr || z.datvyr.isValid(), "production date");
    require(z.datspo == start.datspo || z.datspo.isValid(), "best-before date");
}

void readers(const QString &token)
{
    if (const std::optional<QDate> date = readScanDate(token)) {
        require(date->isValid(), "invalid date read");
        const QStringList parts = token.split(QLatin1Char('.'));
        require(parts.size() == 3 && parts[0].toInt() == date->day() && parts[1].toInt() == date->month()
                    && parts[2].toInt() == date->year(),
                "date differs from its text");
    }
    if (const std::optional<int> n = readScanNumber(token)) {
        bool ok = false;
        const qlonglong v = token.toLongLong(&ok);
        require(ok && v == *n, "number differs from its text");
    }
}

void tokens(const QString &name)
{
    QString token;
    for (const QChar c : name) {
        if (c == QLatin1Char('_') || c == QLatin1Char('-')) {
            readers(token);
            token.clear();
        } else {
            token += c;
        }
    }
    readers(token);
}

// The text split into record fields at the unit separator (0x1F).
void names(const QString &text)
{
    const QStringList fields = text.split(QChar(0x1F));
    const ScanStore::NameCheck check = ScanStore::checkFields(fields);
    const QString name = ScanStore::joinFields(fields);
    require(check.ok() == ScanStore::checkName(name).ok(), "field check and name check disagree");
    require(check.ok() || !check.message.isEmpty(), "refusal without a message");
    if (!check.ok())
        return;
    require(!name.contains(QLatin1Char('/')) && !name.contains(QChar(0)), "separator in an accepted name");
    require(name != QLatin1String(".") && name != QLatin1String(".."), "dot name accepted");
    for (const QString &path : {ScanFiles::fullPath(name), ScanFiles::thumbPath(name)}) {
        const QString file = path.mid(ScanFiles::dir().size() + 1);
        require(path.startsWith(ScanFiles::dir() + QLatin1Char('/')) && !file.contains(QLatin1Char('/')), "path outside scan");
        require(QDir::cleanPath(path) == path, "path not in its plain form");
        require(file.toUtf8().size() <= ScanStore::kFileNameMaxBytes, "file name too long");
    }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString utf8 = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // The same bytes as UTF-16, to reach lone and paired surrogates.
    QString utf16(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(utf16.data(), data, (size / 2) * sizeof(QChar));
    for (const QString &text : {utf8, utf16}) {
        decode(text);
        tokens(text);
        names(text);
    }
    return 0;
}

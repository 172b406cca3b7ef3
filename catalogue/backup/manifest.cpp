// The manifest's functions (backup/manifest.h): the JSON of a string and of
// one listed file, the reading of a listed file's line, and the check of a
// manifest against what the pass over the archive found.

#include "backup/manifest.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace Backup {

namespace {
// A manifest not written one file a line (by an earlier version) is read
// whole, up to this size.
constexpr qint64 kLargestWholeManifest = 64 << 20;

// One file as the manifest lists it, and as a pass over the archive found it.
struct Listed {
    QByteArray path;
    qint64 size = -1;
    QByteArray sha256;
};

// Reads the JSON string that opens at `at` (its quote) in `line` into
// `out`, byte for byte: the bytes between escapes are taken as they are
// (a file name need not be UTF-8), this program's escapes (\" \\ \u00XX)
// and the rest of JSON's (\/ \b \f \n \r \t, \uXXXX as UTF-8, a
// surrogate pair as one character). Returns the position after the closing
// quote, or -1 for a string that is not one.
qsizetype readJsonString(QByteArrayView line, qsizetype at, QByteArray &out)
{
    out.clear();
    if (at >= line.size() || line[at] != '"')
        return -1;
    auto hex4 = [&](qsizetype i) -> int {
        if (i + 4 > line.size())
            return -1;
        int v = 0;
        for (qsizetype k = i; k < i + 4; ++k) {
            const char c = line[k];
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0)
                return -1;
            v = v * 16 + d;
        }
        return v;
    };
    qsizetype i = at + 1;
    for (;;) {
        qsizetype run = i;
        while (run < line.size() && line[run] != '"' && line[run] != '\\')
            ++run;
        out.append(line.data() + i, run - i);
        if (run >= line.size())
            return -1;
        if (line[run] == '"')
            return run + 1;
        if (run + 1 >= line.size())
            return -1;
        const char e = line[run + 1];
        i = run + 2;
        switch (e) {
        case '"': out += '"'; continue;
        case '\\': out += '\\'; continue;
        case '/': out += '/'; continue;
        case 'b': out += '\b'; continue;
        case 'f': out += '\f'; continue;
        case 'n': out += '\n'; continue;
        case 'r': out += '\r'; continue;
        case 't': out += '\t'; continue;
        case 'u': break;
        default: return -1;
        }
        int u = hex4(i);
        if (u < 0)
            return -1;
        i += 4;
        if (u < 0x80) {
            out += char(u);
            continue;
        }
        char32_t c = char32_t(u);
        if (u >= 0xD800 && u <= 0xDBFF && i + 6 <= line.size() && line[i] == '\\' && line[i + 1] == 'u') {
            const int low = hex4(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
                i += 6;
            }
        }
        out += QString::fromUcs4(&c, 1).toUtf8();
    }
}

// Reads one line of the manifest's list of files: the layout this program
// writes directly, byte for byte; anything else by the JSON parser.
bool parseManifestLine(QByteArrayView line, Listed &out)
{
    line = line.trimmed();
    if (line.endsWith(','))
        line.chop(1);
    static constexpr QByteArrayView head = "{\"path\": ", mid1 = ", \"size\": ", mid2 = ", \"sha256\": \"", tail = "\"}";
    if (line.startsWith(head) && line.endsWith(tail)) {
        const qsizetype pathEnd = readJsonString(line, head.size(), out.path);
        if (pathEnd > 0 && line.sliced(pathEnd).startsWith(mid1)) {
            const qsizetype sizeStart = pathEnd + mid1.size();
            const qsizetype sizeEnd = line.indexOf(',', sizeStart);
            if (sizeEnd > sizeStart && line.sliced(sizeEnd).startsWith(mid2)) {
                bool ok = false;
                const qint64 size = line.sliced(sizeStart, sizeEnd - sizeStart).toLongLong(&ok);
                const qsizetype shaStart = sizeEnd + mid2.size();
                const QByteArrayView sha = line.sliced(shaStart, line.size() - tail.size() - shaStart);
                if (ok && !sha.contains('"') && !sha.contains('\\')) {
                    out.size = size;
                    out.sha256 = sha.toByteArray();
                    return true;
                }
            }
        }
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toByteArray(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject f = doc.object();
    out.path = f.value(QStringLiteral("path")).toString().toUtf8();
    out.size = f.value(QStringLiteral("size")).toInteger(-1);
    out.sha256 = f.value(QStringLiteral("sha256")).toString().toLatin1();
    return true;
}
}

QString tableEntry(const QString &table)
{
    return QString::fromLatin1(kTablesDir) + table + QStringLiteral(".tsv");
}

void appendJson(QByteArray &out, QByteArrayView s)
{
    out += '"';
    qsizetype run = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c != '"' && c != '\\' && c >= 0x20)
            continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", c);
            out += u;
        }
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

void manifestLine(QByteArray &line, const QByteArray &path, qint64 size, const QByteArray &sha)
{
    line.clear();
    line += "{\"path\": ";
    appendJson(line, path);
    line += ", \"size\": ";
    line += QByteArray::number(size);
    line += ", \"sha256\": \"";
    line += sha;
    line += "\"}";
}

void checkManifest(Scratch &manifest, Scratch &seen, ReadResult &result)
{
    const QString unreadable = QStringLiteral("Záloha je poškozená: seznam obsahu nelze přečíst.");
    const QByteArrayView filesStart = "\"files\": [";
    // This version writes the list of files one a line, after the rest: the
    // rest is read as one small JSON document, the list a line at a time.
    // A manifest of another layout (earlier versions) is read whole.
    QByteArray rest;
    bool byLines = false;
    {
        LineReader lines(manifest.fd());
        QByteArrayView line;
        int part = 0;   // 0 before the list, 1 in it, 2 after it
        bool ok = true;
        while (ok && lines.next(line)) {
            const QByteArrayView t = line.trimmed();
            if (part == 1) {
                if (t == "]" || t == "],") {
                    part = 2;
                } else {
                    ok = t.startsWith('{') && (t.endsWith('}') || t.endsWith("},"));
                    continue;
                }
            }
            if (rest.size() + line.size() > (1 << 20)) {
                ok = false;
                break;
            }
            rest += line;
            rest += '\n';
            if (part == 0 && t == filesStart)
                part = 1;
        }
        byLines = ok && part == 2;
    }
    QJsonArray wholeList;
    if (!byLines) {
        if (manifest.size() > kLargestWholeManifest)
            throw AppError(QStringLiteral("Záloha je poškozená: seznam obsahu je příliš velký."));
        rest.resize(manifest.size());
        qint64 at = 0;
        while (at < rest.size()) {
            const ssize_t n = ::pread(manifest.fd(), rest.data() + at, size_t(rest.size() - at), at);
            if (n <= 0)
                throw AppError(unreadable);
            at += n;
        }
    }
    QJsonParseError perr;
    const QJsonObject m = QJsonDocument::fromJson(rest, &perr).object();
    if (perr.error != QJsonParseError::NoError || m.value(QStringLiteral("program")).toString() != kProgram)
        throw AppError(QStringLiteral("Soubor není záloha tohoto katalogu."));
    if (m.value(QStringLiteral("format")).toInt() != kFormat)
        throw AppError(QStringLiteral("Záloha má formát %1, který tato verze programu nezná.")
                           .arg(m.value(QStringLiteral("format")).toInt()));
    const QJsonObject rows = m.value(QStringLiteral("tables")).toObject();
    for (const QString &t : tables()) {
        if (!rows.contains(t) || !result.tableRows.contains(t))
            throw AppError(QStringLiteral("Záloha je neúplná: chybí v ní tabulka %1.").arg(t));
        result.summary.rows.insert(t, rows.value(t).toInteger(-1));
        if (result.tableRows.value(t) != result.summary.rows.value(t))
            throw AppError(QStringLiteral("Záloha je poškozená: tabulka %1 má %2 řádků, seznam obsahu uvádí %3.")
                               .arg(t)
                               .arg(result.tableRows.value(t))
                               .arg(result.summary.rows.value(t)));
    }
    if (!byLines)
        wholeList = m.value(QStringLiteral("files")).toArray();

    // The list of files beside what the archive held, entry by entry.
    LineReader listedLines(manifest.fd());
    bool inList = false;
    qsizetype wholeAt = 0;
    auto nextListed = [&](Listed &l) {
        if (!byLines) {
            if (wholeAt >= wholeList.size())
                return false;
            const QJsonObject f = wholeList.at(wholeAt++).toObject();
            l.path = f.value(QStringLiteral("path")).toString().toUtf8();
            l.size = f.value(QStringLiteral("size")).toInteger(-1);
            l.sha256 = f.value(QStringLiteral("sha256")).toString().toLatin1();
            return true;
        }
        QByteArrayView line;
        while (listedLines.next(line)) {
            const QByteArrayView t = line.trimmed();
            if (!inList) {
                inList = t == filesStart;
                continue;
            }
            if (t == "]" || t == "],")
                return false;
            if (!parseManifestLine(t, l))
                throw AppError(unreadable);
            return true;
        }
        return false;
    };
    LineReader seenLines(seen.fd());
    auto nextSeen = [&](Listed &s) {
        QByteArrayView line;
        if (!seenLines.next(line))
            return false;
        const qsizetype tab1 = line.indexOf('\t');
        const qsizetype tab2 = line.indexOf('\t', tab1 + 1);
        bool isNull = false;
        s.size = line.first(tab1).toLongLong();
        s.sha256 = line.sliced(tab1 + 1, tab2 - tab1 - 1).toByteArray();
        unescapeField(line.sliced(tab2 + 1).toByteArray(), s.path, isNull);
        return true;
    };
    Listed l, s;
    for (;;) {
        const bool haveListed = nextListed(l);
        const bool haveSeen = nextSeen(s);
        if (!haveListed && !haveSeen)
            break;
        if (!haveSeen)
            throw AppError(QStringLiteral("Záloha je neúplná: chybí v ní %1.").arg(QString::fromUtf8(l.path)));
        if (!haveListed)
            throw AppError(QStringLiteral("Záloha je poškozená: %1 není v seznamu obsahu.").arg(QString::fromUtf8(s.path)));
        if (l.path != s.path)
            throw AppError(
                QStringLiteral("Záloha je poškozená: %1 není v seznamu obsahu na svém místě.").arg(QString::fromUtf8(s.path)));
        if (l.size != s.size || l.sha256 != s.sha256)
            throw AppError(QStringLiteral("Záloha je poškozená: %1 se od zálohování změnil (nesouhlasí kontrolní součet).")
                               .arg(QString::fromUtf8(s.path)));
        if (s.path.startsWith(kScanDir)) {
            ++result.summary.files;
            result.summary.bytes += s.size;
        }
    }
    result.summary.program = kProgram;
    result.summary.version = m.value(QStringLiteral("version")).toString();
    result.summary.created = QDateTime::fromString(m.value(QStringLiteral("created")).toString(), Qt::ISODate);
}

}   // namespace Backup

/*
 * Turns rows of text into CSV bytes and writes them through a temporary file that replaces the
 * target only on commit. write asks its callback for one row at a time, record joins the fields,
 * and field first defuses formulas and then quotes.
 */
#include "export/csvexport.h"
#include "connection/errors.h"

#include <QSaveFile>

namespace Csv {

namespace {

bool isDigit(QChar c)
{
    // ASCII digits only; QChar::isDigit would also accept those of other scripts.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// "-5", "+12", "0.5", "-0,5": a number as a spreadsheet reads it.
bool isPlainNumber(QStringView text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    const qsizetype digitsFrom = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    if (i == digitsFrom)
        return false;
    if (i < text.size() && (text[i] == QLatin1Char('.') || text[i] == QLatin1Char(','))) {
        const qsizetype decimalsFrom = ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        if (i == decimalsFrom)
            return false;
    }
    // Anything left over disqualifies the text: "-5+3" stops at index 2 of 4 and so is treated as
    // a formula.
    return i == text.size();
}

// Whether a spreadsheet would run `text` as a formula.
bool runsAsFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    switch (text.front().unicode()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    // Only texts with a sign can pass as numbers; the other leading characters always mean a
    // formula.
    case '\r': return !isPlainNumber(text);
    default: return false;
    }
}

}   // namespace

QByteArray field(const QString &cell)
{
    const QString text = runsAsFormula(cell) ? QLatin1Char('\'') + cell : cell;
    // Judged after the apostrophe is added. The number "-0,5" gets no apostrophe but is quoted for
    // its comma; =A1,"x" becomes "'=A1,""x""".
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))
                       || text.contains(QLatin1Char('\r'))
                       || (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quote)
        return text.toUtf8();
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return '"' + quoted.toUtf8() + '"';
}

QByteArray record(const QStringList &fields)
{
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            out += ',';
        out += field(fields[i]);
    }
    out += "\r\n";
    return out;
}

void write(const QString &path, const QStringList &header, qsizetype rowCount, const std::function<QStringList(qsizetype)> &row)
{
    QSaveFile f(path);
    auto fail = [&] {
        // Read before cancelWriting(), so that the message describes the original failure.
        const QString err = f.errorString();
        f.cancelWriting();
        return AppError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(path, err));
    };
    if (!f.open(QIODevice::WriteOnly))
        throw fail();
    // The mark goes out once, ahead of the header; with no rows the file still holds both.
    QByteArray chunk = QByteArrayLiteral("\xEF\xBB\xBF") + record(header);
    for (qsizetype i = 0; i < rowCount; ++i) {
        chunk += record(row(i));
        // Flushing past 1 MiB keeps memory bounded for long listings. If row throws, the
        // uncommitted QSaveFile is discarded and the old file stays.
        if (chunk.size() > (1 << 20)) {
            if (f.write(chunk) != chunk.size())
                throw fail();
            chunk.clear();
        }
    }
    // QSaveFile::commit() does not notice when the last write of what it
    // still buffers fails (a full disk): the flush before it does.
    if (f.write(chunk) != chunk.size() || !f.flush() || !f.commit())
        throw fail();
}

}   // namespace Csv

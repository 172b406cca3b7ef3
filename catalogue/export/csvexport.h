#pragma once
// The listing as a CSV file that spreadsheets open with the Czech
// characters intact: UTF-8 with a byte-order mark (which tells a spreadsheet
// the encoding), fields separated by commas, records ended by CRLF, and a
// field quoted (with inner quotes doubled) when it holds a comma, a quote, a
// line break or leading/trailing blanks (RFC 4180). A text that a
// spreadsheet would run as a formula (one that begins with "=", "+", "-",
// "@", a tab or a carriage return) is written with a leading apostrophe, so
// that it shows as the text it is; a number ("-5", "+12", "-0,5") stays a
// number. The file is written atomically: a failure leaves nothing, or the
// previous file, under the name.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace Csv {

// One field: neutralised where it would run as a formula, quoted where needed.
QByteArray field(const QString &text);
// One record with its CRLF.
QByteArray record(const QStringList &fields);

// Writes the header and `rowCount` rows (`row(i)` gives row i's fields) to
// `path`. Throws AppError with a message for the user.
void write(const QString &path, const QStringList &header, qsizetype rowCount, const std::function<QStringList(qsizetype)> &row);

}   // namespace Csv

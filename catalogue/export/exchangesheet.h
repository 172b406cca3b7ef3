#pragma once
// The exchange sheet: the can kinds held more than once, as a list a
// collector sends to others to trade spares. Every kind appears with its
// picture, brand, variant, size, language, print, maker, code, personal id and
// the number of spare pieces (pieces held minus one), grouped by brand in the
// order of the "Vyměnitelné" view, under a heading with the collector's name,
// the date and the totals; pages are numbered.
//
// The kinds are the rows of the exchange view itself (Listing::View::exchange),
// so the sheet lists exactly what the view shows, in its order.
//
// Pictures come from the full scan of the kind's listed record, decoded
// scaled down to the size the sheet prints them at (the quality-1 thumbnail
// is not fit to print). A kind whose picture is missing or unreadable keeps
// its row, with an empty frame.
//
// Three outputs share one layout:
//  - PDF on A4 pages (QPdfWriter), and any other paged device, such as a
//    printer the window sets up (paint());
//  - one self-contained HTML page: the pictures are embedded as JPEG data,
//    so the single file can be sent as it is; every text is escaped.
// A file is written atomically: the data goes to a temporary file beside the
// chosen name, which is renamed to the name only when complete. A failure or
// a cancel leaves nothing under the name (a file that was there before stays
// as it was).
//
// Progress is reported once per kind; returning false from the callback
// cancels between two kinds (Cancelled is thrown).

#include "connection/errors.h"

#include <QDate>
#include <QImage>
#include <QSize>
#include <QString>
#include <QVector>
#include <functional>

class Database;
class QPagedPaintDevice;

namespace ExchangeSheet {

// Reports progress: `done` of `total` kinds, `item` being worked on.
// Returning false cancels.
using Progress = std::function<bool(qint64 done, qint64 total, const QString &item)>;

// Thrown when the collector cancelled; no file was written.
class Cancelled : public AppError {
public:
    Cancelled()
        : AppError(QStringLiteral("Zrušeno."))
    {}
};

// One can kind held more than once.
struct Kind {
    QString brand, variant, size, language, print, maker, code, osobniID;
    qint64 pieces = 0;   // pieces held
    QString scanName;    // names the picture files of the kind's listed record
    qint64 spares() const { return pieces - 1; }
};

struct Sheet {
    QString collector;   // may be empty
    QDate date;
    QVector<Kind> kinds;   // in the exchange view's order
    qint64 spareCount() const;
};

// The kinds of the exchange view, read with the view's own statement.
// Throws DatabaseError.
QVector<Kind> readKinds(Database &db);

// ---- layout (pure) -----------------------------------------------------------

// What one line of a page holds: a brand's heading (`continued` when the
// brand began on an earlier page) or the row of kind `kind`.
struct Line {
    bool heading = false;
    bool continued = false;
    int kind = -1;
    bool operator==(const Line &o) const = default;
};
using Page = QVector<Line>;

// Cuts the kinds into pages. A page holds `firstHeight` (the first page,
// below the sheet's heading) or `height` of lines; a heading takes
// `headingHeight`, a row `rowHeight`. Every brand opens with its heading; a
// page that goes on with the brand of the page before opens with the heading
// again, marked continued; a heading is never the last line of a page.
// No kinds: one empty page.
QVector<Page> paginate(const QVector<Kind> &kinds, double firstHeight, double height, double rowHeight, double headingHeight);

// Texts of the sheet.
QString title();                           // "Vyměnitelné plechovky"
QString noneText();                        // what an empty sheet says
QString totalsText(const Sheet &sheet);    // "12 druhů, 20 kusů na výměnu"
QString spareText(qint64 spares);          // "2 ks"
QString brandText(const QString &brand);   // the brand, "(bez značky)" when empty
// The column titles, picture first: "Obrázek", "Značka", ... "Na výměnu".
const QStringList &columnTitles();

// Size of a picture in the PDF and HTML (pixels), the frame's aspect ratio.
QSize printPictureBox();
QSize htmlPictureBox();

// The picture of a kind scaled down into `box`; a null image when the full
// scan is missing or cannot be read.
QImage picture(const Kind &kind, const QSize &box);

// ---- output ------------------------------------------------------------------

// Draws the sheet on `device` (A4 PDF writer or printer, page layout set by
// the caller), page after page. Throws Cancelled.
void paint(const Sheet &sheet, QPagedPaintDevice &device, const Progress &progress = {});

// Writes the sheet as a PDF (A4) or as one HTML page to `path`, atomically.
// Throws AppError with a message for the user, or Cancelled.
void writePdf(const Sheet &sheet, const QString &path, const Progress &progress = {});
void writeHtml(const Sheet &sheet, const QString &path, const Progress &progress = {});

}   // namespace ExchangeSheet

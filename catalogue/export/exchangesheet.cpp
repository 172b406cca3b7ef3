/*
 * Turns the can kinds held more than once into a trading list, painted page by page on a paged
 * device or written as one HTML page. readKinds fills the Kind rows from the exchange view, and a
 * Sheet adds the collector and the date. paint and writeHtml both take their texts from rowTexts,
 * columnTitles and totalsText and their images from picture, so the outputs agree. paint has
 * paginate cut the rows into pages before it draws; the HTML leaves page breaks to the browser.
 * Kinds of one brand have to be neighbours, because a heading starts wherever the brand changes.
 */
#include "export/exchangesheet.h"
#include "connection/database.h"
#include "listing/listing.h"
#include "pictures/scancodec.h"
#include "pictures/scanstore.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSqlQuery>

namespace ExchangeSheet {

namespace {

// The sheet's measures, in millimetres.
constexpr double kMargin = 12;       // page margins (set on the PDF writer)
// kHtmlStyle repeats the frame size and the paddings as literals (30mm, 22.5mm, 1.75mm), so a
// change here has to be made there too.
constexpr double kFrameWidth = 30;   // picture frame, 4:3 like a scan
constexpr double kFrameHeight = 22.5;
constexpr double kRowPadding = 1.75;   // above and below the frame
constexpr double kRowHeight = kFrameHeight + 2 * kRowPadding;
constexpr double kHeadingHeight = 8;   // a brand's heading
constexpr double kColumnsHeight = 6;   // the column titles on every page
constexpr double kFooterHeight = 7;    // the page number line
constexpr double kTextGap = 1.5;       // space after a cell's text
// Widths of the text columns after the picture (brand ... spares); with the
// frame and its gap they fill the 186 mm between the margins.
constexpr double kGapAfterFrame = 3;
// One width for each text of rowTexts, in the same order. kTextColumns is counted from this array
// and paint uses it to index rowTexts and columnTitles, so the three have to grow together. The
// widths add up to 153 mm, and 30 + 3 + 153 = 186.
constexpr double kColumnWidths[] = {22, 23, 13, 11, 16, 18, 14, 16, 20};
constexpr int kTextColumns = int(std::size(kColumnWidths));
constexpr double kPrintDpi = 240;   // pictures in the PDF
constexpr double kHtmlDpi = 192;    // pictures in the HTML page (twice a screen's 96)
constexpr int kHtmlQuality = 82;

// Czech has three forms after a number: 1 druh, 2 to 4 druhy, and druhů for 0 and for 5 upwards.
// The number goes in first, so the second arg fills the place of the word.
QString plural(qint64 n, const char *one, const char *few, const char *many)
{
    const char *word = n == 1 ? one : (n >= 2 && n <= 4) ? few : many;
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(word));
}

// An invalid date gives an empty text; a valid one looks like "5. 3. 2024", without leading zeros.
QString dateText(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("d. M. yyyy")) : QString();
}

// The nine texts of a kind's row, in column order.
QStringList rowTexts(const Kind &k)
{
    // The order is fixed by kColumnWidths and by columnTitles after its first entry; paint and
    // writeHtml also treat the first text as the brand and the last as the spares when they choose
    // the bold cells.
    return {brandText(k.brand), k.variant, k.size, k.language, k.print, k.maker, k.code, k.osobniID, spareText(k.spares())};
}

QString kindCaption(const Kind &k)
{
    return Listing::canCaption(k.brand, k.variant, k.size, k.osobniID);
}

// Converts the frame from millimetres to pixels, 25.4 mm to the inch: at 240 dpi 30 x 22.5 mm
// gives 283 x 213 pixels, at 192 dpi 227 x 170.
QSize boxAt(double dpi)
{
    return QSize(qRound(kFrameWidth * dpi / 25.4), qRound(kFrameHeight * dpi / 25.4));
}

// An empty callback counts as consent, so callers without progress cannot be cancelled. False
// means the caller has to stop.
bool go(const Progress &progress, qint64 done, qint64 total, const QString &item)
{
    return !progress || progress(done, total, item);
}

// A rectangle of `size` centred in `frame`, as large as fits.
QRectF fitted(const QSizeF &size, const QRectF &frame)
{
    // The scaling enlarges as well as shrinks: a 100 x 200 picture in a 40 x 30 frame becomes 15 x
    // 30 and starts 12.5 from the frame's left edge.
    const QSizeF s = size.scaled(frame.size(), Qt::KeepAspectRatio);
    return QRectF(frame.center().x() - s.width() / 2, frame.center().y() - s.height() / 2, s.width(), s.height());
}
}

// Adds up the pieces beyond the first of each kind: holdings of 3, 2 and 5 give 2 + 1 + 4 = 7.
qint64 Sheet::spareCount() const
{
    qint64 n = 0;
    for (const Kind &k : kinds)
        n += k.spares();
    return n;
}

QVector<Kind> readKinds(Database &db)
{
    using namespace Listing;
    QVector<Kind> kinds;
    // The rows are taken in the order the statement returns them; nothing is sorted later, and the
    // grouping by brand rests on that order.
    db.forEachRow(View::exchange().combinedStatement(), {}, [&](const QSqlQuery &q) {
        const TZaznam z = readRecord(q);
        // The lookup texts stand in the result from column LookupFirst on, one for each TextSlot,
        // so the slot number is the offset.
        auto text = [&](TextSlot s) { return q.value(int(LookupFirst) + int(s)).toString(); };
        Kind k;
        k.brand = text(TextZnacka);
        k.variant = text(TextVarianta);
        k.size = text(TextVelikost);
        k.language = text(TextJazyk);
        k.print = text(TextPotisk);
        k.maker = text(TextVyroba);
        k.code = text(TextKod);
        k.osobniID = z.osobniID;
        k.pieces = q.value(CombinedCount).toLongLong();
        // LookupTexts is filled by position and takes the maker before the print, unlike the order
        // of the fields in Kind. Swapping the two would yield another scan name, and picture would
        // look for the wrong file.
        k.scanName = scanNameOf(z, LookupTexts{k.brand, k.variant, k.size, k.language, k.maker, k.print, k.code});
        kinds << k;
    });
    return kinds;
}

// ---- layout --------------------------------------------------------------------

QVector<Page> paginate(const QVector<Kind> &kinds, double firstHeight, double height, double rowHeight, double headingHeight)
{
    // Begins with one page already there, so that an empty sheet still has a page for paint to put
    // the column titles and noneText on.
    QVector<Page> pages(1);
    double room = firstHeight;
    // With the sheet's measures an A4 page has 273 - 6 - 7 = 260 mm for lines, and the first has
    // 236 when the collector is named. A single brand fills the first page with its heading and
    // eight rows, 8 + 8 x 26 = 216 mm, since a ninth would need 242. A later page holds the
    // repeated heading and nine rows, 242 mm.
    for (int i = 0; i < kinds.size(); ++i) {
        const bool opensBrand = i == 0 || kinds[i].brand != kinds[i - 1].brand;
        // The brand's heading is counted together with its first row, so the two move to the next
        // page as one. A heading repeated on a fresh page is not counted here, since the test
        // below can only break a page that already has lines.
        const double needed = rowHeight + (opensBrand ? headingHeight : 0);
        // A fresh page takes at least one row, whatever its height.
        if (needed > room && !pages.last().isEmpty()) {
            pages.append(Page());
            room = height;
        }
        if (opensBrand || pages.last().isEmpty()) {
            // Marked continued when the page opens in the middle of a brand. On a page too low for
            // its first row, room falls below zero and the next row opens another page.
            pages.last().append(Line{true, !opensBrand, i});
            room -= headingHeight;
        }
        pages.last().append(Line{false, false, i});
        room -= rowHeight;
    }
    return pages;
}

QString title()
{
    return QStringLiteral("Vyměnitelné plechovky");
}
QString noneText()
{
    return QStringLiteral("Žádnou plechovku nemáte víckrát, seznam je prázdný.");
}

QString totalsText(const Sheet &sheet)
{
    return plural(sheet.kinds.size(), "druh", "druhy", "druhů") + QStringLiteral(", ")
           + plural(sheet.spareCount(), "kus", "kusy", "kusů") + QStringLiteral(" na výměnu");
}

QString spareText(qint64 spares)
{
    return QStringLiteral("%1 ks").arg(spares);
}

// A blank brand gets a substitute for display only; paginate and writeHtml compare the stored
// brand, not this text.
QString brandText(const QString &brand)
{
    return brand.trimmed().isEmpty() ? QStringLiteral("(bez značky)") : brand;
}

// Ten titles: index 0 belongs to the picture, so text column c has title c + 1. The list is built
// on the first call and the reference stays valid afterwards.
const QStringList &columnTitles()
{
    static const QStringList t = {QStringLiteral("Obrázek"),  QStringLiteral("Značka"), QStringLiteral("Varianta"),
                                  QStringLiteral("Velikost"), QStringLiteral("Jazyk"),  QStringLiteral("Potisk"),
                                  QStringLiteral("Výroba"),   QStringLiteral("Kód"),    QStringLiteral("Osobní ID"),
                                  QStringLiteral("Na výměnu")};
    return t;
}

QSize printPictureBox()
{
    return boxAt(kPrintDpi);
}
QSize htmlPictureBox()
{
    return boxAt(kHtmlDpi);
}

QImage picture(const Kind &kind, const QSize &box)
{
    try {
        QImage img = ScanStore::loadFullPicture(kind.scanName, box);
        // Opaque pictures only: a PDF stores a transparent one with a mask beside it.
        if (img.hasAlphaChannel()) {
            QImage flat(img.size(), QImage::Format_RGB32);
            flat.fill(Qt::white);
            // The temporary painter is destroyed at the end of this statement, so it has finished
            // with flat before flat is assigned to img.
            QPainter(&flat).drawImage(0, 0, img);
            img = flat;
        }
        return img;
    } catch (const AppError &) {
        return QImage();   // missing or unreadable: the frame stays empty
    }
}

// ---- PDF and printer -----------------------------------------------------------

void paint(const Sheet &sheet, QPagedPaintDevice &device, const Progress &progress)
{
    QPainter p;
    if (!p.begin(&device))
        throw AppError(QStringLiteral("Seznam nelze vykreslit."));
    // Positions below are kept in millimetres and multiplied by mm when drawn; width and height
    // are already device units. At 300 dpi one millimetre is about 11.8 units.
    const double mm = device.logicalDpiY() / 25.4;   // device units per millimetre
    const double width = device.width(), height = device.height();
    const QString family = QStringLiteral("DejaVu Sans");
    auto font = [&](double points, bool bold = false) {
        QFont f(family);
        f.setPointSizeF(points);
        f.setBold(bold);
        return f;
    };
    const QPen rule(QColor(0xb0, 0xb0, 0xb0), 0.2 * mm);
    const QPen frame(QColor(0x80, 0x80, 0x80), 0.25 * mm);
    const QPen ink(Qt::black);

    // The heading of the first page.
    QStringList headingLines;
    if (!sheet.collector.trimmed().isEmpty())
        headingLines << QStringLiteral("Sběratel: ") + sheet.collector.trimmed();
    headingLines << QStringLiteral("Stav ke dni %1: %2").arg(dateText(sheet.date), totalsText(sheet));
    // Has to equal what the drawing of page 0 adds to y: 10 for the title, 5.5 for each line and 3
    // of space, so 24 mm with two lines. If the two differ, the first page's rows run into the
    // foot or leave a gap above it.
    const double headingHeight = 10 + 5.5 * headingLines.size() + 3;

    // The column titles and the foot are taken off here, so paginate deals with the room for
    // headings and rows alone.
    const double body = height / mm - kColumnsHeight - kFooterHeight;
    const QVector<Page> pages = paginate(sheet.kinds, body - headingHeight, body, kRowHeight, kHeadingHeight);

    QString footerLeft = title();
    if (!sheet.collector.trimmed().isEmpty())
        footerLeft += QStringLiteral(" – ") + sheet.collector.trimmed();
    footerLeft += QStringLiteral(" – ") + dateText(sheet.date);

    // Column positions (mm): the picture, then the text columns.
    double columnX[kTextColumns + 1];
    columnX[0] = kFrameWidth + kGapAfterFrame;
    for (int c = 0; c < kTextColumns; ++c)
        columnX[c + 1] = columnX[c] + kColumnWidths[c];
    // The cell is kTextGap narrower than its column, so wrapped text does not touch the next
    // column.
    auto cell = [&](int c, double y, double h) {
        return QRectF(columnX[c] * mm, y * mm, (kColumnWidths[c] - kTextGap) * mm, h * mm);
    };

    const qint64 total = sheet.kinds.size();
    qint64 done = 0;
    for (int pageIndex = 0; pageIndex < pages.size(); ++pageIndex) {
        // begin() has already opened the first page, so a new one is asked for from the second on.
        if (pageIndex > 0 && !device.newPage())
            throw AppError(QStringLiteral("Další stránku seznamu nelze začít."));
        double y = 0;
        if (pageIndex == 0) {
            p.setPen(ink);
            p.setFont(font(16, true));
            p.drawText(QRectF(0, 0, width, 9 * mm), Qt::AlignLeft | Qt::AlignBottom, title());
            y = 10;
            p.setFont(font(10));
            for (const QString &line : headingLines) {
                p.drawText(QRectF(0, y * mm, width, 5.5 * mm), Qt::AlignLeft | Qt::AlignVCenter, line);
                y += 5.5;
            }
            y += 3;
        }
        // Column titles.
        p.fillRect(QRectF(0, y * mm, width, kColumnsHeight * mm), QColor(0xee, 0xee, 0xee));
        p.setFont(font(7, true));
        p.setPen(ink);
        p.drawText(QRectF(1 * mm, y * mm, (kFrameWidth - 1) * mm, kColumnsHeight * mm), Qt::AlignLeft | Qt::AlignVCenter,
                   columnTitles()[0]);
        for (int c = 0; c < kTextColumns; ++c)
            p.drawText(cell(c, y, kColumnsHeight), Qt::AlignLeft | Qt::AlignVCenter, columnTitles()[c + 1]);
        y += kColumnsHeight;
        if (sheet.kinds.isEmpty()) {
            p.setFont(font(10));
            p.drawText(QRectF(0, (y + 3) * mm, width, 8 * mm), Qt::AlignLeft | Qt::AlignVCenter, noneText());
        }

        for (const Line &line : pages[pageIndex]) {
            const Kind &k = sheet.kinds[line.kind];
            if (line.heading) {
                p.setPen(ink);
                p.setFont(font(10, true));
                QString text = brandText(k.brand);
                if (line.continued)
                    text += QStringLiteral(" (pokračování)");
                p.drawText(QRectF(0, y * mm, width, kHeadingHeight * mm), Qt::AlignLeft | Qt::AlignBottom, text);
                p.setPen(rule);
                p.drawLine(QPointF(0, (y + kHeadingHeight) * mm), QPointF(width, (y + kHeadingHeight) * mm));
                y += kHeadingHeight;
                // A heading is not a kind: it skips the progress report and leaves done as it is.
                continue;
            }
            // Asked before the picture is decoded, so a cancel does not wait for another scan. The
            // exception ends the painter as the stack unwinds, and in writePdf the file is then
            // dropped without a commit.
            if (!go(progress, done, total, kindCaption(k)))
                throw Cancelled();
            const QRectF frameRect(0, (y + kRowPadding) * mm, kFrameWidth * mm, kFrameHeight * mm);
            const QImage img = picture(k, printPictureBox());
            // The picture is kept 0.4 mm inside the frame so that the frame's line does not run
            // over it. A null image leaves the frame empty.
            if (!img.isNull())
                p.drawImage(fitted(img.size(), frameRect.adjusted(0.4 * mm, 0.4 * mm, -0.4 * mm, -0.4 * mm)), img);
            p.setPen(frame);
            // drawRect fills with the current brush, and a filled one would cover the picture just
            // drawn.
            p.setBrush(Qt::NoBrush);
            p.drawRect(frameRect);
            p.setPen(ink);
            const QStringList texts = rowTexts(k);
            for (int c = 0; c < kTextColumns; ++c) {
                const bool spares = c == kTextColumns - 1;
                p.setFont(font(spares ? 9 : 8, spares || c == 0));
                p.drawText(cell(c, y + kRowPadding + 1, kFrameHeight - 1), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                           texts[c]);
            }
            p.setPen(rule);
            p.drawLine(QPointF(0, (y + kRowHeight) * mm), QPointF(width, (y + kRowHeight) * mm));
            y += kRowHeight;
            ++done;
        }

        // The page's foot.
        const QRectF foot(0, height - (kFooterHeight - 2) * mm, width, (kFooterHeight - 2) * mm);
        p.setPen(rule);
        p.drawLine(foot.topLeft(), foot.topRight());
        p.setPen(ink);
        p.setFont(font(7.5));
        p.drawText(foot, Qt::AlignLeft | Qt::AlignBottom, footerLeft);
        p.drawText(foot, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("Strana %1 z %2").arg(pageIndex + 1).arg(pages.size()));
    }
    // The answer is ignored, as there is nothing left to cancel. The count reaches total here,
    // because the calls above pass the number of kinds finished before the current one.
    go(progress, total, total, QString());
    p.end();
}

namespace {
void openOrThrow(QSaveFile &file, const QString &path)
{
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(path, file.errorString()));
}

void commitOrThrow(QSaveFile &file, const QString &path)
{
    // commit() also returns false when an earlier write failed, which is why writeHtml may leave
    // its last write unchecked. The error text is taken before cancelWriting so that the message
    // gives the cause.
    if (!file.flush() || !file.commit()) {
        const QString err = file.errorString();
        file.cancelWriting();
        throw AppError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(path, err));
    }
}
}

void writePdf(const Sheet &sheet, const QString &path, const Progress &progress)
{
    QSaveFile file(path);
    openOrThrow(file, path);
    {
        QPdfWriter pdf(&file);
        // Page layout and resolution have to be set before paint, which derives its scale and page
        // size from the device. The 300 dpi set the units of drawing, not the pixel size of the
        // pictures, which are scaled into their frames.
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(kMargin, kMargin, kMargin, kMargin), QPageLayout::Millimeter));
        pdf.setResolution(300);
        QString docTitle = title();
        if (!sheet.collector.trimmed().isEmpty())
            docTitle += QStringLiteral(" – ") + sheet.collector.trimmed();
        pdf.setTitle(docTitle);
        pdf.setCreator(QStringLiteral("Vorna"));
        // The enclosing block ends the writer before the commit, so nothing still refers to the
        // file when it is renamed.
        paint(sheet, pdf, progress);
    }
    commitOrThrow(file, path);
}

// ---- HTML -----------------------------------------------------------------------

namespace {
// For element text and attribute values alike, since toHtmlEscaped also turns double quotes into
// entities.
QByteArray esc(const QString &s)
{
    return s.toHtmlEscaped().toUtf8();
}

// Follows the PDF's measures, colours and font sizes; the cell's top padding of 2.75mm is the row
// padding plus the 1 mm that paint adds above a text.
const char kHtmlStyle[] = R"(
@page { size: A4; margin: 12mm 12mm 16mm; @bottom-right { content: "Strana " counter(page) " z " counter(pages); font: 7.5pt "DejaVu Sans", sans-serif; } }
body { font-family: "DejaVu Sans", Verdana, sans-serif; font-size: 10pt; color: #000; margin: 1.5em; }
h1 { font-size: 16pt; margin: 0 0 0.3em; }
header p { margin: 0.15em 0; }
table { border-collapse: collapse; width: 100%; margin-top: 1em; font-size: 8pt; }
thead th { background: #eee; text-align: left; font-size: 7.5pt; padding: 0.4em; }
tbody th { text-align: left; font-size: 10pt; padding: 1em 0 0.2em; border-bottom: 0.2mm solid #b0b0b0; }
td { padding: 2.75mm 1.5mm 1.75mm 0; vertical-align: top; border-bottom: 0.2mm solid #b0b0b0; }
td.picture { width: 30mm; padding: 1.75mm 3mm 1.75mm 0; }
.frame { width: 30mm; height: 22.5mm; border: 0.25mm solid #808080; box-sizing: border-box;
         display: flex; align-items: center; justify-content: center; }
.frame img { max-width: calc(100% - 0.8mm); max-height: calc(100% - 0.8mm); }
td.brand, td.spares { font-weight: bold; }
td.spares { font-size: 9pt; white-space: nowrap; }
tr { break-inside: avoid; }
tbody th { break-after: avoid; }
@media print { body { margin: 0; } }
)";
}

void writeHtml(const Sheet &sheet, const QString &path, const Progress &progress)
{
    QSaveFile file(path);
    openOrThrow(file, path);
    QByteArray out;
    out += "<!DOCTYPE html>\n<html lang=\"cs\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    QString docTitle = title();
    if (!sheet.collector.trimmed().isEmpty())
        docTitle += QStringLiteral(" – ") + sheet.collector.trimmed();
    out +=
        esc(docTitle) + "</title>\n<style>" + kHtmlStyle + "</style>\n</head>\n<body>\n<header>\n<h1>" + esc(title()) + "</h1>\n";
    if (!sheet.collector.trimmed().isEmpty())
        out += "<p class=\"collector\">" + esc(QStringLiteral("Sběratel: ") + sheet.collector.trimmed()) + "</p>\n";
    out += "<p class=\"totals\">" + esc(QStringLiteral("Stav ke dni %1: %2").arg(dateText(sheet.date), totalsText(sheet)))
           + "</p>\n</header>\n";
    out += "<table>\n<thead><tr>";
    for (const QString &t : columnTitles())
        out += "<th>" + esc(t) + "</th>";
    out += "</tr></thead>\n";

    const qint64 total = sheet.kinds.size();
    const QSize box = htmlPictureBox();
    for (int i = 0; i < sheet.kinds.size(); ++i) {
        const Kind &k = sheet.kinds[i];
        if (!go(progress, i, total, kindCaption(k)))
            throw Cancelled();
        // Each brand gets its own tbody: a change of brand closes the one before, and the last is
        // closed after the loop. The colspan of 10 covers the picture and the nine texts.
        if (i == 0 || k.brand != sheet.kinds[i - 1].brand) {
            if (i > 0)
                out += "</tbody>\n";
            out += "<tbody>\n<tr><th colspan=\"10\">" + esc(brandText(k.brand)) + "</th></tr>\n";
        }
        out += "<tr><td class=\"picture\"><div class=\"frame\">";
        const QImage img = picture(k, box);
        if (!img.isNull()) {
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "jpeg");
            writer.setQuality(kHtmlQuality);
            // If the encoding fails, the frame stays empty and the row is still written, as for a
            // missing picture.
            if (writer.write(img))
                out += "<img src=\"data:image/jpeg;base64," + jpeg.toBase64() + "\" alt=\"" + esc(kindCaption(k)) + "\">";
        }
        out += "</div></td>";
        const QStringList texts = rowTexts(k);
        for (int c = 0; c < texts.size(); ++c) {
            const char *cls = c == 0 ? " class=\"brand\"" : c == texts.size() - 1 ? " class=\"spares\"" : "";
            out += QByteArray("<td") + cls + ">" + esc(texts[c]) + "</td>";
        }
        out += "</tr>\n";
        // The embedded pictures make the page large, so the text goes to the file whenever more
        // than 1 MiB has gathered, instead of being held whole in memory.
        if (out.size() > (1 << 20)) {
            if (file.write(out) != out.size())
                break;   // the commit below reports the failure
            out.clear();
        }
    }
    if (!sheet.kinds.isEmpty())
        out += "</tbody>\n";
    else
        out += "<tbody><tr><td colspan=\"10\">" + esc(noneText()) + "</td></tr></tbody>\n";
    out += "</table>\n</body>\n</html>\n";
    file.write(out);
    go(progress, total, total, QString());
    commitOrThrow(file, path);
}

}   // namespace ExchangeSheet

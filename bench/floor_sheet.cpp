// The floor of the exchange sheet's benchmark (see bench_sheet.h): the
// pictures decoded scaled into the sheet's box, and a PDF of the same pages
// with each picture and its row's texts, by QPdfWriter alone.
#include "bench/bench_sheet.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>

namespace BenchSheet {

int floor(const QStringList &args)
{
    // indexOf gives -1 when the option is absent; the name then stays empty and open() fails, so a
    // missing option and an unreadable file end in the same message.
    const int at = int(args.indexOf(QStringLiteral("--list")));
    QFile list(at > 0 ? args.value(at + 1) : QString());
    if (!list.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "vz_floor_qt sheet: no --list file\n");
        return 1;
    }
    const QStringList head = QString::fromUtf8(list.readLine()).trimmed().split(QLatin1Char('\t'));
    const int pages = qMax(1, head.value(0).toInt());
    const QSize box(head.value(1).toInt(), head.value(2).toInt());
    QVector<QStringList> rows;
    // chopped(1) takes off just the newline; trimmed() would also eat trailing tabs, and with them
    // empty texts in the last columns.
    while (!list.atEnd())
        rows << QString::fromUtf8(list.readLine()).chopped(1).split(QLatin1Char('\t'));
    // Rounded up: 45 rows on 2 pages give 23 per page. With no rows it is 0, but then the loop
    // that divides by it does not run.
    const int perPage = int((rows.size() + pages - 1) / pages);

    QElapsedTimer t;
    t.start();
    QPdfWriter pdf(list.fileName() + QStringLiteral(".floor.pdf"));
    pdf.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
    pdf.setResolution(300);
    QPainter p(&pdf);
    const double mm = pdf.logicalDpiY() / 25.4;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(8);
    p.setFont(font);
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0 && i % perPage == 0)
            pdf.newPage();
        const double y = (30 + (i % perPage) * 26.5) * mm;
        QImageReader reader(rows[i].value(0));
        reader.setAutoTransform(true);
        // The size is asked for before decoding, so the reader can scale while it decodes; if it
        // is unknown, the picture is read at full size.
        const QSize size = reader.size();
        if (size.isValid())
            reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio));
        const QImage img = reader.read();
        if (!img.isNull())
            p.drawImage(QRectF(0, y, 30 * mm, 22.5 * mm), img);
        // Column 0 is the picture's path; the texts start at 33, 50, 67 mm and so on.
        for (int c = 1; c < rows[i].size(); ++c)
            p.drawText(QPointF((33 + (c - 1) * 17) * mm, y + 5 * mm), rows[i][c]);
    }
    // Finishes the PDF before the clock is read, so that this work is counted too.
    p.end();
    std::printf("RESULT sheet floor %.3f\n", double(t.nsecsElapsed()) / 1e6);
    std::fflush(stdout);
    return 0;
}

}   // namespace BenchSheet

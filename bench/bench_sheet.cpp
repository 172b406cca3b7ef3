// The program's side of the exchange sheet's benchmark (see bench_sheet.h).
#include "bench/bench_sheet.h"
#include "connection/database.h"
#include "connection/errors.h"
#include "export/exchangesheet.h"
#include "connection/settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QBuffer>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cstdio>

namespace BenchSheet {

namespace {
// An upper limit: a catalogue with fewer kinds is measured with what it has.
constexpr int kKinds = 1000;

// A scan of a collector's size: a can on a gradient, with grain, at the
// program's full-picture quality.
QByteArray scanLike(int look)
{
    QImage img(1200, 900, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient bg(0, 0, 0, 900);
    // The hue wraps round to stay within 0 to 359: look 8 gives 376 % 360 = 16.
    bg.setColorAt(0, QColor::fromHsv((look * 47) % 360, 60, 240));
    bg.setColorAt(1, QColor::fromHsv((look * 47 + 30) % 360, 90, 120));
    p.fillRect(img.rect(), bg);
    p.setBrush(QColor::fromHsv((look * 83) % 360, 220, 200));
    p.setPen(QPen(Qt::black, 6));
    p.drawRoundedRect(QRectF(380, 80, 440, 740), 40, 40);
    // The painter is finished before the loop below changes the pixels directly through
    // scanLine().
    p.end();
    // Seeded from the look alone, so each run draws the same grain and the pictures stay
    // comparable between runs.
    QRandomGenerator rng(quint32(look) + 7);
    for (int y = 0; y < img.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // bounded(24) gives 0 to 23, so n runs from -12 to 11. One n serves all three
            // channels, which changes the brightness and not the hue.
            const int n = int(rng.bounded(24)) - 12;
            const QRgb c = line[x];
            // qRgb keeps just the low eight bits of each channel: without the bounds a black pixel
            // with n = -5 would turn into a bright 251.
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255), qBound(0, qBlue(c) + n, 255));
        }
    }
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, "jpeg");
    w.setQuality(75);
    w.write(img);
    return out;
}

QVector<ExchangeSheet::Kind> firstKinds(Database &db)
{
    // The whole list is read and then cut, so the timed call below carries the cost of the full
    // statement.
    QVector<ExchangeSheet::Kind> kinds = ExchangeSheet::readKinds(db);
    if (kinds.size() > kKinds)
        kinds.resize(kKinds);
    return kinds;
}
}

int program(const ConnectionSettings &settings, const QString &work)
{
    try {
        Database db;
        db.open(settings);
        const QString dir = work + QStringLiteral("/sheet");
        QDir().mkpath(dir + QStringLiteral("/scan"));
        if (!QDir::setCurrent(dir))
            throw AppError(QStringLiteral("no folder %1").arg(dir));
        // This read only names the pictures to prepare; the timed part reads the kinds again for
        // itself.
        const QVector<ExchangeSheet::Kind> kinds = firstKinds(db);
        // The marker is made after the last picture, so a run that broke off midway writes them
        // all again. Delete it to have the pictures remade.
        if (!QFile::exists(QStringLiteral(".pictures"))) {
            QVector<QByteArray> looks;
            // Sixteen pictures are encoded once and shared in turn: the kind at index 16 gets look
            // 0 again.
            for (int l = 0; l < 16; ++l)
                looks << scanLike(l);
            for (int i = 0; i < kinds.size(); ++i) {
                QFile f(QStringLiteral("scan/") + kinds[i].scanName + QStringLiteral(".jpg"));
                if (!f.open(QIODevice::WriteOnly) || f.write(looks[i % looks.size()]) < 0)
                    throw AppError(QStringLiteral("cannot write %1").arg(f.fileName()));
            }
            QFile(QStringLiteral(".pictures")).open(QIODevice::WriteOnly);
        }

        QElapsedTimer t;
        // Started before the kinds are read, so the figure covers the statement as well as the
        // PDF; making the pictures stays outside it.
        t.start();
        ExchangeSheet::Sheet sheet;
        sheet.collector = QStringLiteral("Jan Novák");
        sheet.date = QDate::currentDate();
        sheet.kinds = firstKinds(db);
        const QString pdf = work + QStringLiteral("/sheet.pdf");
        ExchangeSheet::writePdf(sheet, pdf);
        const double ms = double(t.nsecsElapsed()) / 1e6;

        // What the floor draws: the page count, then each kind's picture and texts.
        QFile written(pdf);
        written.open(QIODevice::ReadOnly);
        // Latin-1 turns each byte into one character, so binary data in the PDF does no harm. The
        // \b leaves out "/Type /Pages", the page tree, which is not a page.
        const int pages =
            int(QString::fromLatin1(written.readAll()).count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b"))));
        QFile list(work + QStringLiteral("/sheet.list"));
        if (!list.open(QIODevice::WriteOnly))
            throw AppError(QStringLiteral("cannot write %1").arg(list.fileName()));
        const QSize box = ExchangeSheet::printPictureBox();
        // The first line holds the page count and the box size; each later line is one kind, its
        // picture's path and then nine texts, separated by tabs.
        list.write(QStringLiteral("%1\t%2\t%3\n").arg(pages).arg(box.width()).arg(box.height()).toUtf8());
        for (const ExchangeSheet::Kind &k : sheet.kinds)
            list.write(
                (QStringList{dir + QStringLiteral("/scan/") + k.scanName + QStringLiteral(".jpg"), k.brand, k.variant, k.size,
                             k.language, k.print, k.maker, k.code, k.osobniID, ExchangeSheet::spareText(k.spares())}
                     .join(QLatin1Char('\t'))
                 + QLatin1Char('\n'))
                    .toUtf8());
        // The results table expects the catalogue size in front of the RESULT line; the INFO line
        // is not one it reads.
        std::printf("RESULT sheet program %.3f\nINFO sheet kinds=%lld pages=%d\n", ms, qlonglong(sheet.kinds.size()), pages);
        std::fflush(stdout);
        return 0;
    } catch (const DatabaseError &e) {
        std::fprintf(stderr, "vz_bench sheet: %s\n", e.serverMessage().toUtf8().constData());
    } catch (const AppError &e) {
        std::fprintf(stderr, "vz_bench sheet: %s\n", e.message().toUtf8().constData());
    }
    return 1;
}

}   // namespace BenchSheet

/*
 * Fills a chart view with one set of bars, reads the bars back and writes the view to a file. Both
 * show functions empty the chart first, then add the series, then its axes, and end by connecting
 * the hover tooltip. The read-back functions look at the chart's own series and axes, so they
 * report what was really put in. Saving renders the view at its current size.
 */
#include "widgets/chartviews.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QHorizontalBarSeries>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>

namespace ChartViews {

namespace {
QColor barColour()
{
    return QColor(0x2a, 0x6f, 0xb0);
}

// Removing the series deletes them together with their bar sets, which also ends the hover
// connections made for them. An axis taken out of the chart belongs to the caller again, hence the
// delete.
void clearChart(QChart *chart)
{
    chart->removeAllSeries();
    for (QAbstractAxis *a : chart->axes()) {
        chart->removeAxis(a);
        delete a;
    }
}

// The time axis: bars stand at 0, 1, 2 ...; at most `maxShown` captions,
// each under its bar, the others left out (a category axis would need a
// caption, however invisible, for every bar, and fonts draw "invisible"
// characters differently).
QCategoryAxis *timeAxis(const QStringList &captions, int maxShown)
{
    auto *axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Half a unit on both sides keeps the outer bars whole: 3 captions give -0.5 to 2.5, and no
    // captions still give a valid range of -0.5 to 0.5.
    axis->setRange(-0.5, std::max<qsizetype>(captions.size(), 1) - 0.5);
    // Rounded up so that the limit holds: with `maxShown` 24, 24 captions give a step of 1, 25
    // give 2, and 50 give 3, which shows 17 of them. `maxShown` must be above zero.
    const qsizetype every = std::max<qsizetype>(1, (captions.size() + maxShown - 1) / maxShown);
    for (qsizetype i = 0; i < captions.size(); i += every)
        axis->append(captions[i], qreal(i));
    axis->setGridLineVisible(false);
    return axis;
}

QValueAxis *countAxis(qint64 max)
{
    auto *axis = new QValueAxis;
    axis->setLabelFormat(QStringLiteral("%d"));
    // At least 1, so that a chart of zeros keeps an axis with some length.
    axis->setRange(0, std::max<qint64>(max, 1));
    axis->applyNiceNumbers();
    // On a short axis each whole number gets its own tick, e.g. 4 ticks for 0 to 3. Ticks at
    // fractions would repeat numbers under the "%d" format.
    if (axis->max() < 5)
        axis->setTickCount(int(axis->max()) + 1);
    return axis;
}
}

QChartView *newView(QWidget *parent, const QString &objectName)
{
    auto *chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setAnimationOptions(QChart::NoAnimation);
    auto *view = new QChartView(chart, parent);
    view->setObjectName(objectName);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

void showTime(QChartView *view, const QVector<Charts::Bucket> &buckets, Charts::Step step, const QString &title)
{
    QChart *chart = view->chart();
    clearChart(chart);
    chart->setTitle(title);
    auto *set = new QBarSet(QStringLiteral("Přidáno"));
    set->setColor(barColour());
    set->setBorderColor(barColour());
    QStringList captions;
    qint64 max = 0;
    for (const Charts::Bucket &b : buckets) {
        *set << qreal(b.count);
        captions << Charts::bucketCaption(b, step);
        max = std::max(max, b.count);
    }
    auto *series = new QBarSeries;
    series->setBarWidth(0.9);
    series->append(set);
    // The series and each axis must be in the chart before attachAxis can join them.
    chart->addSeries(series);
    QCategoryAxis *x = timeAxis(captions, 24);
    // Captions stand upright while there is room for them.
    x->setLabelsAngle(captions.size() > 14 ? -90 : 0);
    QFont f = x->labelsFont();
    f.setPointSizeF(f.pointSizeF() * 0.8);
    x->setLabelsFont(f);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    QValueAxis *y = countAxis(max);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    // The lambda holds its own copies of the buckets and the step, so the tooltip works after the
    // caller's data is gone. The connection lives as long as the bar set, until the next show call
    // clears the chart.
    QObject::connect(set, &QBarSet::hovered, view, [view, buckets, step](bool on, int index) {
        if (!on || index < 0 || index >= buckets.size()) {
            QToolTip::hideText();
            return;
        }
        QToolTip::showText(QCursor::pos(), Charts::bucketToolTip(buckets[index], step), view);
    });
}

void showShares(QChartView *view, const QVector<Charts::Share> &shares, const QString &title)
{
    QChart *chart = view->chart();
    clearChart(chart);
    chart->setTitle(title);
    auto *set = new QBarSet(QStringLiteral("Kusů"));
    set->setColor(barColour());
    set->setBorderColor(barColour());
    set->setLabelColor(Qt::black);
    QStringList captions;
    qint64 max = 0;
    // A horizontal bar chart draws its first category at the bottom.
    for (qsizetype i = shares.size() - 1; i >= 0; --i) {
        *set << qreal(shares[i].count);
        captions << shares[i].label;
        max = std::max(max, shares[i].count);
    }
    auto *series = new QHorizontalBarSeries;
    series->setBarWidth(0.8);
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsFormat(QStringLiteral("@value"));
    chart->addSeries(series);
    auto *y = new QBarCategoryAxis;
    y->append(captions);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    // Leaves room beyond the longest bar for its value label: a maximum of 80 asks for 80 + 10 + 1
    // = 91. The added 1 gives room to small counts too, where the division yields 0.
    QValueAxis *x = countAxis(max + max / 8 + 1);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    QObject::connect(set, &QBarSet::hovered, view, [view, shares](bool on, int index) {
        // Undoes the reversed filling: of 5 shares, bar 0 at the bottom is share 4 and bar 4 at
        // the top is share 0.
        const qsizetype i = shares.size() - 1 - index;
        if (!on || i < 0 || i >= shares.size()) {
            QToolTip::hideText();
            return;
        }
        QToolTip::showText(QCursor::pos(), QStringLiteral("%1: %2 ks").arg(shares[i].label).arg(shares[i].count), view);
    });
}

namespace {
// Null when the chart has no series, its first series is not a bar series, or that series has no
// set; barValues then returns an empty list.
const QBarSet *firstSet(const QChartView *view)
{
    const QList<QAbstractSeries *> series = view->chart()->series();
    if (series.isEmpty())
        return nullptr;
    const auto *bars = qobject_cast<const QAbstractBarSeries *>(series.first());
    return bars && bars->count() > 0 ? bars->barSets().first() : nullptr;
}
}

// Values come in the order they were appended, so after showShares the bottom bar is first.
QVector<qint64> barValues(const QChartView *view)
{
    QVector<qint64> out;
    if (const QBarSet *set = firstSet(view))
        for (int i = 0; i < set->count(); ++i)
            out << qint64(set->at(i));
    return out;
}

QStringList barCaptions(const QChartView *view)
{
    // The count axis is a plain QValueAxis and matches neither cast, so the captions are found
    // whichever side their axis stands on. After showShares they run from the bottom up, like the
    // values.
    for (QAbstractAxis *a : view->chart()->axes()) {
        if (auto *t = qobject_cast<QCategoryAxis *>(a))
            return t->categoriesLabels();
        if (auto *c = qobject_cast<QBarCategoryAxis *>(a))
            return c->categories();
    }
    return {};
}

bool save(QChartView *view, const QString &path)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(view->size());
        svg.setViewBox(QRect(QPoint(0, 0), view->size()));
        svg.setTitle(view->chart()->title());
        QPainter p(&svg);
        view->render(&p);
        // The generator writes its document out when painting ends, so this must come before the
        // flush below.
        p.end();
    } else {
        const QPixmap picture = view->grab();
        if (!picture.save(&file, "PNG")) {
            file.cancelWriting();
            return false;
        }
    }
    // The flush sees a failed last write (a full disk), which the commit
    // does not.
    if (!file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}

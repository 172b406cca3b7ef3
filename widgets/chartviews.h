#pragma once
// The program's charts as Qt Charts draws them: the bars of cans added per
// day or month, and the slices of the collection by one lookup list. The
// counts come from catalogue/charts; these functions only draw them.

#include "listing/charts.h"

#include <QString>

class QWidget;
QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
QT_END_NAMESPACE

namespace ChartViews {

// A chart view with antialiasing, white background and no legend.
QChartView *newView(QWidget *parent, const QString &objectName);

// Puts the time bars into `view`'s chart (replacing what it showed). Hovering
// a bar shows its period and count. `title` heads the chart.
void showTime(QChartView *view, const QVector<Charts::Bucket> &buckets, Charts::Step step, const QString &title);
// Puts the slices into `view`'s chart as horizontal bars, largest on top.
void showShares(QChartView *view, const QVector<Charts::Share> &shares, const QString &title);

// The bars a view shows: the value of each bar in order (tests compare them
// with the counts of the catalogue).
QVector<qint64> barValues(const QChartView *view);
// The captions shown under those bars (on a long time axis only every few bars have one).
QStringList barCaptions(const QChartView *view);

// Saves the chart as an SVG drawing when `path` ends in ".svg", else as a
// PNG picture. False when the file cannot be written.
bool save(QChartView *view, const QString &path);

}

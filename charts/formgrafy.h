#pragma once
// The window of the collection's charts ("Statistika" > "Grafy"): the cans
// added per month over the whole collection, and the pieces per brand (the
// 15 largest and "ostatní"), per size, per language and per maker. Each
// chart can be saved as a PNG picture or an SVG drawing.

#include "widgets/testaccess.h"

#include <QDialog>
#include <array>

class Database;
class QChartView;
class QLabel;
class QPushButton;
class QTabWidget;

class TFormGrafy : public QDialog {
    Q_OBJECT
public:
    explicit TFormGrafy(Database &db, QWidget *parent = nullptr);

    // Counts everything again and redraws the five charts. Throws
    // DatabaseError when a statement fails.
    void Refresh();

    static constexpr int ChartCount = 5;

private:
    VZ_WINDOW_TESTS

    // The charts in tab order: GrafMesice, GrafZnacky, GrafVelikosti,
    // GrafJazyky, GrafVyroba.
    std::array<QChartView *, ChartCount> charts{};
    QTabWidget *TabGrafy = nullptr;
    QPushButton *UlozitBtn = nullptr;   // "Uložit graf..."
    QPushButton *ZavritBtn = nullptr;   // "Zavřít"
    QLabel *LabelBezData = nullptr;     // "bez data: N" under the time chart

private slots:
    // Saves the chart of the current tab where the collector chooses.
    void UlozitBtnClick();

private:
    Database &m_db;
};

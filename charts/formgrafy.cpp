#include "charts/formgrafy.h"
#include "listing/charts.h"
#include "connection/database.h"
#include "connection/errors.h"
#include "widgets/chartviews.h"
#include "widgets/dialogs.h"

#include <QChartView>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
struct ChartPage {
    const char *name;     // objectName of the chart view
    const char *tab;      // the tab's caption
    const char *file;     // suggested file name
};
const ChartPage pages[TFormGrafy::ChartCount] = {
    {"GrafMesice", "Přírůstky", "prirustky"},
    {"GrafZnacky", "Značky", "znacky"},
    {"GrafVelikosti", "Velikosti", "velikosti"},
    {"GrafJazyky", "Jazyky", "jazyky"},
    {"GrafVyroba", "Výroba", "vyroba"},
};
}

TFormGrafy::TFormGrafy(Database &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("FormGrafy"));
    setWindowTitle(QStringLiteral("Grafy sbírky"));
    resize(900, 560);
    auto *layout = new QVBoxLayout(this);
    TabGrafy = new QTabWidget(this);
    TabGrafy->setObjectName(QStringLiteral("TabGrafy"));
    layout->addWidget(TabGrafy, 1);
    for (int i = 0; i < ChartCount; ++i) {
        auto *page = new QWidget(TabGrafy);
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        charts[i] = ChartViews::newView(page, QString::fromLatin1(pages[i].name));
        pageLayout->addWidget(charts[i], 1);
        if (i == 0) {
            LabelBezData = new QLabel(page);
            LabelBezData->setObjectName(QStringLiteral("LabelBezData"));
            pageLayout->addWidget(LabelBezData);
        }
        TabGrafy->addTab(page, QString::fromUtf8(pages[i].tab));
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    UlozitBtn = new QPushButton(QStringLiteral("Uložit graf..."), this);
    UlozitBtn->setObjectName(QStringLiteral("UlozitBtn"));
    ZavritBtn = new QPushButton(QStringLiteral("Zavřít"), this);
    ZavritBtn->setObjectName(QStringLiteral("ZavritBtn"));
    buttons->addWidget(UlozitBtn);
    buttons->addWidget(ZavritBtn);
    layout->addLayout(buttons);
    connect(UlozitBtn, &QPushButton::clicked, this, [this] { UlozitBtnClick(); });
    connect(ZavritBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void TFormGrafy::Refresh()
{
    // Cans added per month, from the first date of entry to the last.
    const QMap<QDate, qint64> perDay = Charts::readPerDay(m_db);
    const qint64 undated = Charts::readUndated(m_db);
    QVector<Charts::Bucket> months;
    if (!perDay.isEmpty())
        months = Charts::timeBuckets(perDay, perDay.firstKey(), perDay.lastKey(), Charts::Step::Month);
    QString title = QStringLiteral("Přidané plechovky po měsících");
    if (undated > 0)
        title += QStringLiteral(" (bez data: %1)").arg(undated);
    ChartViews::showTime(charts[0], months, Charts::Step::Month, title);
    LabelBezData->setText(undated > 0 ? QStringLiteral("Plechovky bez data zařazení do sbírky nejsou v grafu (bez data: %1).")
                                            .arg(undated)
                                      : QString());
    LabelBezData->setVisible(undated > 0);

    ChartViews::showShares(charts[1], Charts::topShares(Charts::readShares(m_db, Charts::Dimension::Znacka), 15),
                           QStringLiteral("Kusů podle značky (15 největších a ostatní)"));
    const int all = 1000;   // every slice of the shorter lists
    ChartViews::showShares(charts[2], Charts::topShares(Charts::readShares(m_db, Charts::Dimension::Velikost), all),
                           QStringLiteral("Kusů podle velikosti"));
    ChartViews::showShares(charts[3], Charts::topShares(Charts::readShares(m_db, Charts::Dimension::Jazyk), all),
                           QStringLiteral("Kusů podle jazyka"));
    ChartViews::showShares(charts[4], Charts::topShares(Charts::readShares(m_db, Charts::Dimension::Vyroba), all),
                           QStringLiteral("Kusů podle výroby"));
}

void TFormGrafy::UlozitBtnClick()
{
    const int i = std::max(0, TabGrafy->currentIndex());
    const QString suggested = QDir::home().filePath(QString::fromLatin1(pages[i].file) + QStringLiteral(".png"));
    QString path = dialogs().chooseFile(this, QStringLiteral("Uložit graf"),
                                              QStringLiteral("Obrázek PNG (*.png);;Kresba SVG (*.svg)"), true, suggested);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".png");
    if (!ChartViews::save(charts[i], path))
        dialogs().message(this, QStringLiteral("Graf se nepodařilo uložit do %1.").arg(path));
}

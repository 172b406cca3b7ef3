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
    const char *name;   // objectName of the chart view
    const char *tab;    // the tab's caption
    const char *file;   // suggested file name
};
const ChartPage pages[TFormGrafy::ChartCount] = {
    {"GrafMesice", "Přírůstky", "prirustky"}, {"GrafZnacky", "Značky", "znacky"}, {"GrafVelikosti", "Velikosti", "velikosti"},
    {"GrafJazyky", "Jazyky", "jazyky"},       {"GrafVyroba", "Výroba", "vyroba"},
};
}

TFormGrafy::TFormGrafy(Database &db, QWidget *parent)
    : QDialog(parent)
    , m_db(db)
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
    LabelBezData->setText(
        undated > 0 ? QStringLiteral("Plechovky bez data zařazení do sbírky nejsou v grafu (bez data: %1).").arg(undated)
                    : QString());
    LabelBezData->setVisible(undated > 0);

    // At most 15 bars and "ostatní" summing the rest: with more, Qt Charts
    // leaves a caption less height than its text needs and draws "..." in
    // its place (28 languages or 40 makers are not readable even in a
    // maximised window). The title says so when the rest is summed.
    auto showShares = [this](int chart, Charts::Dimension d, const QString &title) {
        constexpr int kBars = 15;
        const QVector<Charts::Share> shares = Charts::topShares(Charts::readShares(m_db, d), kBars);
        ChartViews::showShares(charts[chart], shares,
                               shares.size() > kBars ? title + QStringLiteral(" (%1 největších a ostatní)").arg(kBars) : title);
    };
    showShares(1, Charts::Dimension::Znacka, QStringLiteral("Kusů podle značky"));
    showShares(2, Charts::Dimension::Velikost, QStringLiteral("Kusů podle velikosti"));
    showShares(3, Charts::Dimension::Jazyk, QStringLiteral("Kusů podle jazyka"));
    showShares(4, Charts::Dimension::Vyroba, QStringLiteral("Kusů podle výroby"));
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

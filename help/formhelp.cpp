#include "help/formhelp.h"
#include "help/helplogos.h"
#include "help/helptexts.h"

#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTabBar>
#include <memory>

namespace {
QLabel *makeText(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    QFont f = l->font();
    f.setPixelSize(12);
    f.setBold(true);
    l->setFont(f);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setGeometry(geometry);
    l->setText(text);
    return l;
}

QLabel *makeImage(QWidget *parent, int index, int y)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QStringLiteral("Image%1").arg(index + 1));
    l->setGeometry(QRect(QPoint(128, y), HelpLogos::boxSize(index)));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

void drawLogo(QLabel *l, int index)
{
    // The picture is drawn larger and scaled into its box keeping its proportions.
    const QSize box = HelpLogos::boxSize(index);
    const qreal dpr = l->devicePixelRatioF();
    QPixmap pm = QPixmap::fromImage(HelpLogos::draw(index, 2))
                     .scaled(box * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pm.setDevicePixelRatio(dpr);
    l->setPixmap(pm);
}
}

TFormHelp::TFormHelp(QWidget *parent) : TFormHelp(parent, Unbuilt{})
{
    ensureBuilt();
}

TFormHelp *TFormHelp::createUnbuilt(QWidget *parent)
{
    return new TFormHelp(parent, Unbuilt{});
}

TFormHelp::TFormHelp(QWidget *parent, Unbuilt) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormHelp"));
    setWindowTitle(QStringLiteral("Nápověda"));
    resize(800, 400);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
}

void TFormHelp::ensureBuilt()
{
    if (m_built)
        return;
    m_built = true;
    buildContents();
}

void TFormHelp::setVisible(bool visible)
{
    if (visible)
        ensureBuilt();
    QDialog::setVisible(visible);
}

void TFormHelp::buildContents()
{
    TabControl1 = new QTabBar(this);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setExpanding(false);
    TabControl1->setDrawBase(true);
    for (const char *caption : {"Zobrzení", "Vkládání dat", "Loga", "Povinné údaje", "Volitelné údaje", "Načtení ze souboru"})
        TabControl1->addTab(QString::fromUtf8(caption));
    TabControl1->setGeometry(rect());

    const QRect textBox(16, 32, 700, 350);
    StaticTextHelp = makeText(TabControl1, "StaticTextHelp", HelpTexts::staticTextHelp(), textBox);
    StaticTextHelp1 = makeText(TabControl1, "StaticTextHelp1", HelpTexts::staticTextHelp1(), textBox);
    StaticTextHelp2 = makeText(TabControl1, "StaticTextHelp2", HelpTexts::staticTextHelp2(), textBox);
    StaticTextHelp3 = makeText(TabControl1, "StaticTextHelp3", HelpTexts::staticTextHelp3(), textBox);
    StaticTextHelp4 = makeText(TabControl1, "StaticTextHelp4", HelpTexts::staticTextHelp4(), textBox);
    StaticTextHelp5 = makeText(TabControl1, "StaticTextHelp5", HelpTexts::staticTextHelp5(), QRect(16, 32, 790, 380));
    Image1 = makeImage(TabControl1, 0, 104);
    Image2 = makeImage(TabControl1, 1, 168);
    Image3 = makeImage(TabControl1, 2, 224);
    Image4 = makeImage(TabControl1, 3, 288);
    Image5 = makeImage(TabControl1, 4, 336);
    StaticTextHelp6 = makeText(this, "StaticTextHelp6", HelpTexts::staticTextHelp6(), QRect(16, 32, 720, 350));

    connect(TabControl1, &QTabBar::currentChanged, this, &TFormHelp::TabControl1Change);
    showTab(TabControl1->currentIndex());
}

void TFormHelp::drawLogos()
{
    if (m_logosDrawn)
        return;
    m_logosDrawn = true;
    int index = 0;
    for (QLabel *image : {Image1, Image2, Image3, Image4, Image5})
        drawLogo(image, index++);
}

void TFormHelp::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    if (TabControl1)
        TabControl1->setGeometry(rect());
}

void TFormHelp::showTab(int tab)
{
    if (tab < 0 || tab >= tabCount)
        return;
    if (tab == TabLoga)
        drawLogos();
    StaticTextHelp->setVisible(tab == TabPovinne);
    StaticTextHelp1->setVisible(tab == TabZobrazeni);
    StaticTextHelp2->setVisible(tab == TabVolitelne);
    StaticTextHelp3->setVisible(tab == TabVkladani);
    StaticTextHelp4->setVisible(tab == TabLoga);
    StaticTextHelp5->setVisible(tab == TabNacteni);
    StaticTextHelp6->setVisible(false);
    for (QLabel *image : {Image1, Image2, Image3, Image4, Image5})
        image->setVisible(tab == TabLoga);
}

void TFormHelp::TabControl1Change()
{
    showTab(TabControl1->currentIndex());
}

void TFormHelp::centreOnScreen()
{
    if (QScreen *s = screen()) {
        QRect r(QPoint(), frameGeometry().size());
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
}

void TFormHelp::prepareHelp(int tab)
{
    if (tab < 0 || tab >= tabCount)
        tab = TabZobrazeni;
    ensureBuilt();
    setWindowTitle(QStringLiteral("Nápověda"));
    TabControl1->show();
    showTab(tab);
    TabControl1->setCurrentIndex(tab);
    centreOnScreen();
}

void TFormHelp::prepareAbout()
{
    ensureBuilt();
    setWindowTitle(QStringLiteral("O aplikaci"));
    TabControl1->hide();
    StaticTextHelp6->show();
    centreOnScreen();
}

void TFormHelp::showHelp(QWidget *owner, int tab)
{
    std::unique_ptr<TFormHelp> w(new TFormHelp(owner));
    w->prepareHelp(tab);
    w->exec();
}

void TFormHelp::showAbout(QWidget *owner)
{
    std::unique_ptr<TFormHelp> w(new TFormHelp(owner));
    w->prepareAbout();
    w->exec();
    w->StaticTextHelp6->hide();
}

#include "help/formhelp.h"
#include "help/helplogos.h"
#include "help/helptexts.h"

#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <memory>

namespace {
// Room kept free at the right and bottom edges when a text's box is made
// smaller to fit the window.
constexpr int EdgeMargin = 8;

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

// A picture of the "Loga" tab, placed in window coordinates (x, y) while its
// parent, the tab's text, starts at `origin`.
QLabel *makeImage(QWidget *parent, int index, int y, QPoint origin)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QStringLiteral("Image%1").arg(index + 1));
    l->setGeometry(QRect(QPoint(128, y) - origin, HelpLogos::boxSize(index)));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

void drawLogo(QLabel *l, int index)
{
    // The picture is drawn larger and scaled into its box keeping its proportions.
    const QSize box = HelpLogos::boxSize(index);
    const qreal dpr = l->devicePixelRatioF();
    QPixmap pm = QPixmap::fromImage(HelpLogos::draw(index, 2)).scaled(box * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pm.setDevicePixelRatio(dpr);
    l->setPixmap(pm);
}
}

TFormHelp::TFormHelp(QWidget *parent)
    : TFormHelp(parent, Unbuilt{})
{
    ensureBuilt();
}

TFormHelp *TFormHelp::createUnbuilt(QWidget *parent)
{
    return new TFormHelp(parent, Unbuilt{});
}

TFormHelp::TFormHelp(QWidget *parent, Unbuilt)
    : QDialog(parent)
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

    // Each tab's text lies in a box of its own over the tab control (the tab
    // control only switches them): a box that scrolls when the text is longer
    // than the window shows, and through which a screen reader reaches it.
    const QRect textBox(16, 32, 700, 350);
    auto text = [this](const char *name, const QString &content, const QRect &design) {
        auto *box = new QScrollArea(this);
        box->setObjectName(QLatin1String(name) + QStringLiteral("Box"));
        box->setFrameShape(QFrame::NoFrame);
        box->setWidgetResizable(true);
        // Lines wrap at the box's width; a word longer than that scrolls.
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        QLabel *label = makeText(nullptr, name, content, QRect(QPoint(), design.size()));
        box->setWidget(label);
        m_boxes.append({box, design});
        return label;
    };
    StaticTextHelp = text("StaticTextHelp", HelpTexts::staticTextHelp(), textBox);
    StaticTextHelp1 = text("StaticTextHelp1", HelpTexts::staticTextHelp1(), textBox);
    StaticTextHelp2 = text("StaticTextHelp2", HelpTexts::staticTextHelp2(), textBox);
    StaticTextHelp3 = text("StaticTextHelp3", HelpTexts::staticTextHelp3(), textBox);
    StaticTextHelp4 = text("StaticTextHelp4", HelpTexts::staticTextHelp4(), textBox);
    StaticTextHelp5 = text("StaticTextHelp5", HelpTexts::staticTextHelp5(), QRect(16, 32, 790, 380));
    // The logos stand beside their names in the "Loga" text and scroll with it.
    Image1 = makeImage(StaticTextHelp4, 0, 104, textBox.topLeft());
    Image2 = makeImage(StaticTextHelp4, 1, 168, textBox.topLeft());
    Image3 = makeImage(StaticTextHelp4, 2, 224, textBox.topLeft());
    Image4 = makeImage(StaticTextHelp4, 3, 288, textBox.topLeft());
    Image5 = makeImage(StaticTextHelp4, 4, 336, textBox.topLeft());
    StaticTextHelp6 = makeText(this, "StaticTextHelp6", HelpTexts::staticTextHelp6(), QRect(16, 32, 720, 350));
    m_boxes.append({StaticTextHelp6, StaticTextHelp6->geometry()});
    placeBoxes();

    connect(TabControl1, &QTabBar::currentChanged, this, &TFormHelp::TabControl1Change);
    showTab(TabControl1->currentIndex());
}

QWidget *TFormHelp::boxOf(QLabel *text) const
{
    for (const Box &b : m_boxes)
        if (b.widget == text || b.widget->isAncestorOf(text))
            return b.widget;
    return text;
}

void TFormHelp::placeBoxes()
{
    // Each box keeps its designed place and size, made smaller where the
    // window would cut it off.
    for (const Box &b : m_boxes) {
        QRect r = b.design;
        r.setWidth(qMax(0, qMin(r.width(), width() - r.left() - EdgeMargin)));
        r.setHeight(qMax(0, qMin(r.height(), height() - r.top() - EdgeMargin)));
        b.widget->setGeometry(r);
    }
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
    if (TabControl1) {
        TabControl1->setGeometry(rect());
        placeBoxes();
    }
}

void TFormHelp::showTab(int tab)
{
    if (tab < 0 || tab >= tabCount)
        return;
    if (tab == TabLoga)
        drawLogos();
    const std::pair<QLabel *, bool> texts[] = {{StaticTextHelp, tab == TabPovinne},
                                               {StaticTextHelp1, tab == TabZobrazeni},
                                               {StaticTextHelp2, tab == TabVolitelne},
                                               {StaticTextHelp3, tab == TabVkladani},
                                               {StaticTextHelp4, tab == TabLoga},
                                               {StaticTextHelp5, tab == TabNacteni},
                                               {StaticTextHelp6, false}};
    for (const auto &[text, shown] : texts)
        boxOf(text)->setVisible(shown);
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
    // No tabs, and none of their texts and pictures.
    TabControl1->hide();
    for (QLabel *text : {StaticTextHelp, StaticTextHelp1, StaticTextHelp2, StaticTextHelp3, StaticTextHelp4, StaticTextHelp5})
        boxOf(text)->hide();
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

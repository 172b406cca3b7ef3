/*
 * Shows one picture scaled to the window and closes on a left click. Both load functions decode
 * within decodeLimit and pass the result to setPicture, which keeps that image and has rescale
 * make the pixmap for the label. Each resize runs rescale again from the kept image, so repeated
 * resizing does not add up blur.
 */
#include "widgets/formcelyobraz.h"

#include "pictures/scanstore.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

TFormCelyObraz::TFormCelyObraz(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormCelyObraz"));
    setWindowTitle(QStringLiteral("Plná velikost scanu"));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);   // a click closes the window

    // The picture fills the whole client area and follows its four edges.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setMinimumSize(1, 1);
    // With its size hint ignored, the label does not hold the window at the size of the pixmap,
    // and the window can be made smaller again.
    Image1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // Clicks on the picture reach the label, not the dialog, so they are caught by eventFilter.
    Image1->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Image1);

    resize(600, 400);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(), size());
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

QSize TFormCelyObraz::decodeLimit()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // Counted in device pixels: a 1280 x 720 screen at ratio 2 gives 2560 x 1440. With no
        // screen, or one under 600 x 400, the fixed size below applies.
        const QSize s = screen->size() * screen->devicePixelRatio();
        if (s.width() >= 600 && s.height() >= 400)
            return s;
    }
    return QSize(1920, 1080);
}

void TFormCelyObraz::loadScan(const QString &scanName)
{
    setPicture(ScanStore::loadFullPicture(scanName, decodeLimit()));
}

void TFormCelyObraz::loadFile(const QString &path)
{
    setPicture(ScanStore::loadPicture(path, decodeLimit()));
}

void TFormCelyObraz::setPicture(const QImage &picture)
{
    m_picture = picture;
    rescale();
}

void TFormCelyObraz::rescale()
{
    if (m_picture.isNull()) {
        Image1->clear();
        return;
    }
    // Scales in device pixels for a sharp picture: a 600 x 400 label at ratio 2 makes a 1200 x 800
    // box, and a 3000 x 1000 picture becomes 1200 x 400. Setting the ratio on the pixmap then
    // shows it at 600 x 200. The 1 x 1 floor keeps a label without area from giving an empty
    // target.
    const QSize box = Image1->size() * devicePixelRatio();
    QPixmap pixmap =
        QPixmap::fromImage(m_picture.scaled(box.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(devicePixelRatio());
    Image1->setPixmap(pixmap);
}

void TFormCelyObraz::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The layout has placed the picture box; scale the picture to it.
    if (layout())
        layout()->activate();
    rescale();
}

void TFormCelyObraz::FormClick()
{
    close();
}

void TFormCelyObraz::Image1Click()
{
    close();
}

void TFormCelyObraz::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        FormClick();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

bool TFormCelyObraz::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Image1Click();
        // The release is used up here, so it does not go on to the dialog and close it a second
        // time.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

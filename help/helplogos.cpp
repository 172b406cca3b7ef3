/*
 * Paints five marks with QPainter so that they stay sharp at any scale. The form places each label
 * with boxSize, then calls draw, which enlarges that box by a whole factor and passes the full
 * image rectangle to the painter chosen by index. The painters measure in fractions of that
 * rectangle, so none of them knows the scale.
 */
#include "help/helplogos.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace HelpLogos {

QSize boxSize(int index)
{
    // The order must match the switch in draw; a new mark needs a larger count, a height here and
    // a case there.
    static const int heights[count] = {64, 66, 74, 40, 82};
    // The default QSize is -1 by -1, which draw recognises as invalid.
    if (index < 0 || index >= count)
        return QSize();
    return QSize(66, heights[index]);
}

namespace {
// Sizes are in pixels, not points, so letters grow with the image and not with the screen's
// resolution.
QFont markFont(int pixelSize, bool italic = false, int weight = QFont::Black)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setItalic(italic);
    return f;
}

void drawBall(QPainter &p, const QRectF &r)
{
    const QColor blue(0x1f, 0x4e, 0x9c);
    p.setPen(blue);
    p.setFont(markFont(int(r.height() * 0.36), true));
    const QRectF text(r.left(), r.top() + r.height() * 0.18, r.width(), r.height() * 0.5);
    p.drawText(text, Qt::AlignCenter, QStringLiteral("Ball"));
    // a sweeping line under the word
    QPainterPath swoosh;
    swoosh.moveTo(r.left() + r.width() * 0.12, r.top() + r.height() * 0.74);
    swoosh.quadTo(r.center().x(), r.top() + r.height() * 0.88, r.right() - r.width() * 0.1, r.top() + r.height() * 0.68);
    // The thin pen that coloured the word is replaced only now, as the curve needs a wide one.
    p.setPen(QPen(blue, r.height() * 0.05, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(swoosh);
}

void drawCrown(QPainter &p, const QRectF &r)
{
    const QColor ink(0xb3, 0x1b, 0x1b);
    const qreal w = r.width(), h = r.height();
    const qreal left = r.left() + w * 0.12, right = r.right() - w * 0.12;
    const qreal base = r.top() + h * 0.56, top = r.top() + h * 0.14, valley = r.top() + h * 0.36;
    QPainterPath crown;
    crown.moveTo(left, base);
    crown.lineTo(left, top + h * 0.08);
    crown.lineTo(left + (right - left) * 0.25, valley);
    crown.lineTo(left + (right - left) * 0.5, top);
    crown.lineTo(left + (right - left) * 0.75, valley);
    crown.lineTo(right, top + h * 0.08);
    crown.lineTo(right, base);
    crown.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(crown);
    const qreal dot = w * 0.07;
    // The exact comparison works because the list holds copies of left and right; the outer tips
    // are 0.08 h lower than the middle one.
    for (qreal x : {left, left + (right - left) * 0.5, right})
        p.drawEllipse(QPointF(x, (x == left || x == right ? top + h * 0.08 : top) - dot * 0.6), dot, dot);
    p.drawRect(QRectF(left, base + h * 0.04, right - left, h * 0.07));
    // The shapes were filled without a pen, but text is drawn with the pen, so it must be set
    // again.
    p.setPen(ink);
    p.setFont(markFont(int(h * 0.14)));
    p.drawText(QRectF(r.left(), base + h * 0.13, w, h * 0.26), Qt::AlignCenter, QStringLiteral("KORUNA"));
}

void drawOval(QPainter &p, const QRectF &r)
{
    const QColor ink(0x11, 0x11, 0x11);
    // The inset leaves room for the outline, half of which falls outside the oval: at width 132
    // the inset is 10.56 and half the pen 3.96.
    const QRectF oval = r.adjusted(r.width() * 0.08, r.height() * 0.22, -r.width() * 0.08, -r.height() * 0.22);
    p.setPen(QPen(ink, r.width() * 0.06));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(oval);
    p.setFont(markFont(int(oval.height() * 0.55)));
    p.drawText(oval, Qt::AlignCenter, QStringLiteral("CP"));
}

void drawRexam(QPainter &p, const QRectF &r)
{
    const QColor ink(0x00, 0x5a, 0x8c);
    p.setPen(ink);
    QFont f = markFont(int(r.height() * 0.42));
    f.setLetterSpacing(QFont::PercentageSpacing, 92);
    p.setFont(f);
    // Raising only the top edge by 8% moves the centred word up by 4%, away from the bar.
    p.drawText(r.adjusted(0, -r.height() * 0.08, 0, 0), Qt::AlignCenter, QStringLiteral("REXAM"));
    p.fillRect(QRectF(r.left() + r.width() * 0.1, r.top() + r.height() * 0.74, r.width() * 0.8, r.height() * 0.07), ink);
}

void drawFrame(QPainter &p, const QRectF &r)
{
    const QColor ink(0x1a, 0x6b, 0x2e);
    const QRectF frame = r.adjusted(r.width() * 0.08, r.height() * 0.3, -r.width() * 0.08, -r.height() * 0.3);
    p.setPen(QPen(ink, r.width() * 0.05));
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
    p.setFont(markFont(int(frame.height() * 0.5)));
    p.drawText(frame, Qt::AlignCenter, QStringLiteral("MCC"));
}
}

QImage draw(int index, int scale)
{
    const QSize box = boxSize(index);
    if (!box.isValid() || scale < 1)
        return QImage();
    // A new QImage holds undefined pixels until it is filled.
    QImage img(box * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);   // the boxes overlap a little: let the window show through
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(0, 0, img.width(), img.height());
    switch (index) {
    case 0: drawBall(p, r); break;
    case 1: drawCrown(p, r); break;
    case 2: drawOval(p, r); break;
    case 3: drawRexam(p, r); break;
    case 4: drawFrame(p, r); break;
    }
    return img;
}

}

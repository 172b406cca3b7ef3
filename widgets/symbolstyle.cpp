/*
 * Replaces the label of push buttons whose caption is one of five symbols with a vector drawing.
 * drawControl() picks out such buttons and derives rectangle, colour and underline from the style
 * option and widget. It hands them to drawSymbol(), which strokes the shape in grid units.
 * Whatever fails its tests goes on to the base style.
 */
#include "widgets/symbolstyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QWidget>

namespace {
const QString kPencil = QStringLiteral("✎");
const QString kBin = QStringLiteral("🗑");
const QString kPlus = QStringLiteral("➕");
const QString kTick = QStringLiteral("✔");
const QString kCross = QStringLiteral("✖");
}

bool SymbolStyle::drawsSymbol(const QString &caption)
{
    // The match is exact, so a symbol with further text stays with the base style. A caption added
    // here needs a branch in drawSymbol() too, or its button would show no label.
    return caption == kPencil || caption == kBin || caption == kPlus || caption == kTick || caption == kCross;
}

void SymbolStyle::drawSymbol(QPainter *p, const QRect &rect, const QString &caption, const QColor &colour, bool underline)
{
    // The symbol is drawn on a 16 x 16 grid scaled into a square in the
    // middle of the button.
    const int side = qMax(8, qMin(rect.width(), rect.height()) * 5 / 8);
    // A 40 x 24 rect at the origin gives side 24 * 5 / 8 = 15. center() is the whole pixel (19,
    // 11); the added 0.5 aims at that pixel's middle, so the box starts at (12, 4).
    const QRectF box(rect.center().x() - side / 2.0 + 0.5, rect.center().y() - side / 2.0 + 0.5, side, side);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->translate(box.topLeft());
    p->scale(side / 16.0, side / 16.0);
    QPen pen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    if (caption == kPlus) {
        p->drawLine(QPointF(8, 2), QPointF(8, 14));
        p->drawLine(QPointF(2, 8), QPointF(14, 8));
    } else if (caption == kCross) {
        p->drawLine(QPointF(3, 3), QPointF(13, 13));
        p->drawLine(QPointF(13, 3), QPointF(3, 13));
    } else if (caption == kTick) {
        p->drawPolyline(QPolygonF({QPointF(2, 8.5), QPointF(6.5, 13), QPointF(14, 3)}));
    } else if (caption == kPencil) {
        // A pencil from the lower left to the upper right: body, tip, end.
        pen.setWidthF(1.4);
        // The painter holds a copy of the pen, so the thinner width takes effect only once it is
        // set again.
        p->setPen(pen);
        QPainterPath body;
        body.moveTo(2, 14);
        body.lineTo(3, 10.5);
        body.lineTo(11.5, 2);
        body.lineTo(14, 4.5);
        body.lineTo(5.5, 13);
        body.closeSubpath();
        p->drawPath(body);
        p->drawLine(QPointF(3, 10.5), QPointF(5.5, 13));
        p->drawLine(QPointF(10, 3.5), QPointF(12.5, 6));
        p->setBrush(colour);
        p->drawPolygon(QPolygonF({QPointF(2, 14), QPointF(2.6, 12), QPointF(4, 13.4)}));
        if (underline)
            p->drawLine(QPointF(1, 15.8), QPointF(15, 15.8));
    } else if (caption == kBin) {
        // A waste bin: lid with its handle, a tapering body with ribs.
        pen.setWidthF(1.4);
        p->setPen(pen);
        p->drawLine(QPointF(2, 4), QPointF(14, 4));
        p->drawPolyline(QPolygonF({QPointF(6, 4), QPointF(6.5, 2), QPointF(9.5, 2), QPointF(10, 4)}));
        p->drawPolygon(QPolygonF({QPointF(3.5, 5.5), QPointF(12.5, 5.5), QPointF(11.5, 14.5), QPointF(4.5, 14.5)}));
        p->drawLine(QPointF(6.5, 7.5), QPointF(6.8, 12.5));
        p->drawLine(QPointF(9.5, 7.5), QPointF(9.2, 12.5));
    }
    p->restore();
}

void SymbolStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    // This element covers text and icon alone, so the button's frame still comes from the base
    // style.
    if (element == CE_PushButtonLabel) {
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
            button && button->icon.isNull() && drawsSymbol(button->text)) {
            const QPalette::ColorGroup group = button->state & State_Enabled ? QPalette::Normal : QPalette::Disabled;
            QRect r = button->rect;
            // A pressed or checked button moves its label by the style's shift; asking proxy()
            // lets a style wrapped around this one answer.
            if (button->state & (State_On | State_Sunken))
                r.translate(proxy()->pixelMetric(PM_ButtonShiftHorizontal, option, widget),
                            proxy()->pixelMetric(PM_ButtonShiftVertical, option, widget));
            drawSymbol(painter, r, button->text, button->palette.color(group, QPalette::ButtonText),
                       widget && widget->font().underline());
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

#pragma once
// The buttons captioned "✎", "🗑", "➕", "✔" and "✖" keep those texts (the
// window's code, tests and screen readers name them by it), but how the
// glyphs look depends on the fonts a desktop happens to have: with some, the
// waste bin is a faint grey box. This style draws the five symbols itself,
// as a pencil, a waste bin, a plus, a tick and a cross in the button's text
// colour, and leaves every other control to the desktop's style.

#include <QProxyStyle>

class SymbolStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;

    // True for the captions this style draws itself.
    static bool drawsSymbol(const QString &caption);
    // Draws the symbol of `caption` centred in `rect`.
    static void drawSymbol(QPainter *painter, const QRect &rect, const QString &caption, const QColor &colour,
                           bool underline = false);
};

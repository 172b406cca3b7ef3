#pragma once
// Simple drawn pictures of the can makers' marks shown on the "Loga" tab:
// Ball, Koruna (a crown), CP (letters in an oval), REXAM and MCC (letters in
// a frame). They are drawn here rather than copied from any artwork.

#include <QImage>
#include <QSize>

namespace HelpLogos {
constexpr int count = 5;
// Size of the picture box of mark `index` (0..4) in the help window.
QSize boxSize(int index);
// The mark drawn at `scale` times the box size on a transparent background.
QImage draw(int index, int scale = 2);
}

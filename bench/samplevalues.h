#pragma once
// The texts of a sample catalogue: lookup tables of a realistic size with
// Czech texts, and the small vocabularies the records draw from. None of the
// texts holds "_" or "-" (they separate the fields of a scan name) or a
// character that a file name cannot carry.

#include <QStringList>

namespace SampleValues {
QStringList brands();       // about 150, "Monster" and "Red Bull" among them
QStringList sizes();        // millilitres in digits
QStringList variants();     // about 800 flavours and colour designs
QStringList languages();    // about 25 abbreviations of at most 3 letters
QStringList printTypes();   // about 10, at most 10 characters each
QStringList production();   // about 40 can makers and filling plants
QStringList topColours();   // colours of the top, at most 15 characters
QStringList notes();        // short notes
// Special codes: Monster SKU codes first, then Red Bull codes (about 300 in all).
QStringList codes(int *monsterCount);
}

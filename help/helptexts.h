#pragma once
// The texts of the help window and of the about box, each in one place.
// Lines are separated by "\r\n"; blanks at the ends belong to the texts.

#include <QString>

namespace HelpTexts {
QString staticTextHelp();    // "Povinné údaje"
QString staticTextHelp1();   // "Zobrzení"
QString staticTextHelp2();   // "Volitelné údaje"
QString staticTextHelp3();   // "Vkládání dat"
QString staticTextHelp4();   // "Loga"
QString staticTextHelp5();   // "Načtení ze souboru"
QString staticTextHelp6();   // the about box
}

// The help window and the about text, opened from the menu "Pomoc".

#include "browser/formmain.h"
#include "help/formhelp.h"

void TFormMain::MenuItem4_1Click()
{
    TFormHelp::showHelp(this, TFormHelp::TabZobrazeni);
}

void TFormMain::MenuItem4_2Click()
{
    TFormHelp::showAbout(this);
}

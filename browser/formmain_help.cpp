// The help window and the about text, opened from the menu "Pomoc".
//
// TODO(help): placeholders; the menu items are connected already.

#include "browser/formmain.h"

void TFormMain::MenuItem4_1Click() {}
void TFormMain::MenuItem4_2Click() {}

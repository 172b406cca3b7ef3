// Statistics views: the overall counts, the time view with its date range,
// and the two hidden listings by brand and by size.
//
// TODO(statistics): the bodies below are placeholders. The menu items are
// connected already; connectStatisticsControls() is where the date pickers
// and DBLookupComboBox1 get connected to their handlers.

#include "browser/formmain.h"

void TFormMain::connectStatisticsControls() {}

void TFormMain::MenuItem3_1Click() {}
void TFormMain::MenuItem3_2Click() {}
void TFormMain::MenuItem3_3Click() {}
void TFormMain::MenuItem3_4Click() {}
void TFormMain::DateTimePickerDatvznOdChange() {}
void TFormMain::DateTimePickerDatvznDoChange() {}
void TFormMain::DBLookupComboBox1Change() {}

// "Soubor" → "Kontrola katalogu...": the check window on the main
// connection; when it changed records or lookup values, the listing is
// reloaded afterwards.

#include "browser/formmain.h"
#include "widgets/actions.h"
#include "maintenance/formkontrola.h"

void TFormMain::MenuItemKontrolaClick()
{
    TFormKontrola check(MySQL57Connection1, this);
    if (m_readOnly)
        check.setReadOnly(TFormMain::readOnlyReason());
    check.startWhenShown();
    check.exec();
    if (check.catalogueChanged())
        protectedBlock(Messages::loadData(), [this] { Refresh(); });
}

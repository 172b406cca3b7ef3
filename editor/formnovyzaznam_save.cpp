// Loading a scan picture ("Načti scan...") and saving a record ("Uložit"):
// the insert or update of the record and its two picture files.

#include "editor/formnovyzaznam.h"

#include "catalogue/dialogs.h"

void TFormNovyZaznam::OpenFileBtnClick()
{
    // TODO(saving): load the scan picture into Image1, set CELEFILENAME,
    // FILENAME (file name with extension) and NACTENYOBRAZEK.
}

void TFormNovyZaznam::PostBtnClick()
{
    if (!GenerateBtnClick()) {
        dialogs().message(this, QStringLiteral("Nezadal jsi některý z povinných údajů, úpravy NEBUDOU uloženy!"));
        return;
    }
    if (EDITMODE)
        LeaveEditMode();
    // TODO(saving): insert ("insert") or update ("update") the row of zaznamy
    // from LZAZNAM, write or move the picture files under FILENAME, set
    // ULOZENEFILENAME (and OLDFILENAME), Refresh and report success.
}

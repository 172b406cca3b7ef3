// Actions on the selected record: selection and preview, the full-size scan,
// new / edit / delete, and ending the program.
//
// TODO(record actions): the bodies below are placeholders, connected to their
// controls already; they are filled in together with the record editor.

#include "browser/formmain.h"

#include <QKeyEvent>

void TFormMain::DBGridMainCellClick()
{
    // Placeholder: derive the selected record's scan name, show its thumbnail
    // and enable the record actions.
}

bool TFormMain::DBGridMainKeyDown(QKeyEvent *event)
{
    // Placeholder: keys the window handles itself before the grid (Enter
    // edits, arrow keys move the selection). Returning false lets the grid
    // handle the key.
    Q_UNUSED(event);
    return false;
}

void TFormMain::Image1Click()
{
    // Placeholder: open the full-size scan window.
}

void TFormMain::EditBtnMainClick()
{
    // Placeholder: open the editor on the selected record, then Refresh().
}

void TFormMain::MenuItem1_1Click()
{
    // Placeholder: open the editor for a new record, then Refresh().
}

void TFormMain::DeleteBtnMainClick()
{
    // Placeholder: delete the selected record and its scan files, then Refresh().
}

void TFormMain::MenuItem1_4Click()
{
    close();
}

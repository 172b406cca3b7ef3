/*
 * Answers print requests from a queue of PDF paths.
 */
#include "tests/scripteddialogs.h"

#include <QPrinter>

bool ScriptedDialogs::choosePrinter(QWidget *, QPrinter &printer)
{
    if (printFiles.isEmpty())
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    // Uses the name up, so each print needs its own.
    printer.setOutputFileName(printFiles.takeFirst());
    return true;
}

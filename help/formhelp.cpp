#include "help/formhelp.h"

TFormHelp::TFormHelp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormHelp"));
    setWindowTitle(QStringLiteral("Nápověda"));
}

/*
 * Gives the full-size scan dialog its object name and Czech title.
 */
#include "browser/formcelyobraz.h"

TFormCelyObraz::TFormCelyObraz(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormCelyObraz"));
    setWindowTitle(QStringLiteral("Plná velikost scanu"));
}

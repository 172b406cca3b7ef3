#include "editor/formnovyzaznam.h"

TFormNovyZaznam::TFormNovyZaznam(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormNovyZaznam"));
    setWindowTitle(QStringLiteral("Vložení nového záznamu"));
}

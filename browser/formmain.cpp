#include "browser/formmain.h"

#include <QCloseEvent>

TFormMain::TFormMain(const ConnectionSettings &settings, QWidget *parent)
    : QMainWindow(parent), MySQL57Connection1(Database::main())
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("FormMain"));
    MySQL57Connection1.open(settings);
    SQLTransaction1.activate();
    FormCreate();
}

TFormMain::~TFormMain()
{
    FormClose();
}

void TFormMain::FormCreate()
{
    Init();
}

void TFormMain::Init()
{
    setWindowTitle(QStringLiteral("Sbírka energetických nápojů"));
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    FormClose();
    QMainWindow::closeEvent(event);
}

void TFormMain::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    closeTrace << QStringLiteral("query closed");
    SQLTransaction1.deactivate();
    closeTrace << QStringLiteral("transaction ended");
    MySQL57Connection1.close();
    closeTrace << QStringLiteral("disconnected");
}

// Program entry of the can catalogue.
#include "app/app.h"
#include "app/checkcommand.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    // The check from the command line needs no window (nor a display).
    if (wantsCheckCommand(argc, argv)) {
        QCoreApplication app(argc, argv);
        return runCheckCommand(app.arguments());
    }
    VzApplication app(argc, argv);
    return runProgram(app.arguments());
}

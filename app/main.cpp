// Program entry of the can catalogue.
#include "app/app.h"
#include "app/commands.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    // The jobs of the command line (check, backup, restore) need no window
    // (nor a display).
    if (wantsHeadlessJob(argc, argv)) {
        QCoreApplication app(argc, argv);
        return runHeadlessJob(app.arguments());
    }
    VzApplication app(argc, argv);
    return runProgram(app.arguments());
}

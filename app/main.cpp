// Program entry of the can catalogue.
#include "app/app.h"

int main(int argc, char **argv)
{
    VzApplication app(argc, argv);
    return runProgram(app.arguments());
}

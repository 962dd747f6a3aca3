// heart-monitor: a heart-beat monitor on the sound card's recording input.

#include "app/program.h"

int main(int argc, char** argv)
{
    return runProgram(argc, argv);
}

// heart-monitor-biosig: the libbiosig reader's child process, started by heart-monitor
// on a file only libbiosig reads and answering through the pipe the parent gives it
// (src/capture/biosig/wire.h). Of no use on its own.

#include "capture/biosig/biosigchild.h"

int main(int argc, char** argv)
{
    return capture::runBiosigChild(argc, argv);
}

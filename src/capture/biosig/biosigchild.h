#pragma once

namespace capture {

// The libbiosig child's entry, the whole of heart-monitor-biosig's main: argv as the
// parent gives it (wire::kChildMarker, the file, the pipe, the limits, the channel; see
// wire.h). Answers on the pipe and ends the process with _exit; returns only the status
// of a command line that is none of the parent's (wire::kExitUsage).
int runBiosigChild(int argc, char** argv);

} // namespace capture

#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace batch {

// A child process whose standard output comes to the parent through a pipe; its standard
// input and error are the parent's. The pipe's read end is non-blocking and closed on exec,
// so no other child holds it and its end of file means the child is gone.
struct Child {
    pid_t pid = -1;
    int output = -1;
};

// Starts `program` with `arguments` (after argv[0], which is the program's name). SIGTERM
// and SIGPIPE take their default action in the child even where the parent ignores them,
// so that the parent can always stop its children; other signals are left as the parent
// had them (a run under nohup keeps ignoring SIGHUP). Returns 0, or the error number
// (errno's) when it could not start: EMFILE or ENFILE when no descriptor was left for the pipe.
int startChild(const std::string& program, const std::vector<std::string>& arguments, Child& child);

} // namespace batch

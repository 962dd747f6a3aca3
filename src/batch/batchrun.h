#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace batch {

// One input's analysis.
struct Job {
    std::string input;
    std::vector<std::string> outputs; // the options of its own outputs: --beats F, --report F
    std::string beatLog;              // the beat log they name, "" for none
};

struct Run {
    std::string program;             // the program's own executable
    std::vector<std::string> common; // the options every analysis takes (detector, filters ...)
    std::vector<Job> jobs;
    int parallel = 1; // children at a time
};

// Analyses each job's input in a child process, `program COMMON... --analyze INPUT --summary
// OUTPUTS...`, `parallel` at a time, the largest files first so that the last to finish
// is a short one. Each child is a program of its own: widgets live on one thread of a
// process, and a child has its window, simulated clock and wave-input service to itself.
// Writes the summary header to `out` at once, then each job's row in the jobs' order as
// soon as it and those before it are done; a child's problems reach the caller's standard
// error directly. A child that ends without its row (killed, crashed, or even with status
// 0) is said on `errors` and gets a failed row. Where the descriptors for the children's
// pipes run out, fewer run at a time: a job waits for a slot rather than failing. Returns
// 0 when every file was analysed without a fault, else 1.
//
// SIGINT, SIGTERM and SIGHUP (where not ignored) stop the run: no more children start,
// each running one gets SIGTERM and is waited for, the rows of those that finished are
// written, `errors` says how many files were not analysed, and the program then ends by
// that signal. Call with no QApplication and no other child processes of the caller's.
int runBatch(const Run& run, std::FILE* out, std::FILE* errors);

} // namespace batch

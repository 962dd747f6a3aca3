#pragma once

#include "app/options.h"

#include <string>
#include <vector>

// --analyze of many files: more than one path, a folder, or into --out. A single file
// without --out is analysed as it always was, in the program's own process.
bool analyzesManyFiles(const Options& options);

// Analyses them, each file in a child process of this program with the user's options
// (batch::runBatch), and returns the exit status: 2 for options that do not apply to many
// files, 1 when any file or folder failed. `args` is the command line after the program's
// name, as parseOptions read it. Needs no QApplication, and makes none.
int analyzeManyFiles(const Options& options, const std::vector<std::string>& args);

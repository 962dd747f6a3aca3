#pragma once

#include "app/options.h"

// --convert INPUT OUTPUT: the input written as OUTPUT by its extension, then the exit
// status (0 written, 1 the input or the output failed, said on standard error).
int runConvert(const Options& options);

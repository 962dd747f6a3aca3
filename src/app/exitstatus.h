#pragma once

#include <cstdio>
#include <string>

// How the program ends a run it cannot make, with its message on standard error.

// A wrong option or value: exit status 2, with where to read about the options.
inline int usageError(const std::string& what)
{
    std::fprintf(stderr, "heart-monitor: %s\nTry 'heart-monitor --help' for more information.\n",
                 what.c_str());
    return 2;
}

// An input, output or device that cannot be used: exit status 1.
inline int failure(const std::string& what)
{
    std::fprintf(stderr, "heart-monitor: %s\n", what.c_str());
    return 1;
}

#pragma once

#include "window/timer.h"

// The program: reads the command line, then shows the monitor's window, analyses a
// recording, or prints what was asked, and returns the exit status. Everything a run needs
// is made here and handed down. tickObserver, if set, is told of the window's timer ticks
// (a build for latency measurements sets it). Standard output is closed at the end, and a
// failure to write it makes the status 1.
int runProgram(int argc, char** argv, window::TickObserver tickObserver = {});

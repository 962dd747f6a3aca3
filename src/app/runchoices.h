#pragma once

#include "app/options.h"
#include "choices/choices.h"
#include "monitor/form1.h"

#include <QString>
#include <vector>

// The choices of a live run: those kept from earlier runs, with the options given on the
// command line on top. A kept choice that can no longer be used (a device that is gone, a
// file or folder that went) is left out for this run, and `problems` says so for the
// window's message boxes; the command line's own were refused at start-up already.
choices::Choices runChoices(const Options& options, const choices::Choices& kept,
                            std::vector<QString>& problems);

// The classic controls start as always ("6", ".5", AutoSet ticked) unless --graph-time or
// --trigger-level say otherwise; a trigger level unticks AutoSet, as typed by hand.
void setStartingValues(monitor::Form1& form, const Options& options);

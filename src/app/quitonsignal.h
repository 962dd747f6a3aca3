#pragma once

// Makes the first SIGINT or SIGTERM end the event loop as closing the window does, so
// that what is being recorded is finished properly (a FLAC file is complete only once
// closed); a second one ends the program at once, as without this. Call on the window's
// thread once the QApplication exists.
void quitOnTerminationSignals();

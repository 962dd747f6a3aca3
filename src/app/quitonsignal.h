#pragma once

// Makes the first SIGINT, SIGTERM or SIGHUP (the terminal closed) end the event loop as closing the
// window does, so that what is being recorded is finished properly (a FLAC file is complete only
// once closed); a second one of the same ends the program at once, as without this. SIGHUP left
// ignored (nohup) stays ignored. Call on the window's thread once the QApplication exists.
void quitOnTerminationSignals();

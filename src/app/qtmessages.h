#pragma once

// Keeps Qt's notes that are no message of the program's off standard error: today the
// one QStandardPaths prints wherever XDG_RUNTIME_DIR is unset (cron, ssh), where Qt
// falls back to a folder of its own. Every other Qt message goes on to Qt's handler.
// Installed once, at the start of the process, before any Qt object.
void quietQtNotes();

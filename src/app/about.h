#pragma once

#include <QString>

// Help's texts, in Markdown: About (the version, the libraries and their versions, the
// licence note) and the README's section on wiring electrodes safely, built in from the
// README itself so there is one text to keep.
QString aboutText();
QString safetyText();

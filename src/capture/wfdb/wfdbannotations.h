#pragma once

// MIT-format annotation files (100.atr): 16-bit words, each an annotation code and its
// time from the one before, or a pseudo-code (SKIP, NUM, SUB, CHN, AUX) that sets a field.

#include "capture/core/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace capture::wfdb {

struct Annotation {
    std::int64_t sample = 0; // time in samples (frames) from the record's start
    int code = 0;            // WFDB's annotation code: 1 NORMAL, 5 PVC, 28 RHYTHM, ...
    int subtype = 0;
    int channel = 0;
    int num = 0;
    std::string aux; // the aux text, without its trailing NULs; may be empty
};

struct Annotations {
    std::vector<Annotation> list;
    // The time resolution the file itself gives ("## time resolution: 720"), else 0.
    double resolution = 0;
};

// Reads an annotation file's bytes; `file` names it in the errors. A file that breaks
// off inside a word, a SKIP or an AUX text, or whose times run backward before 0, is
// refused as a whole.
Result<Annotations> parseAnnotations(const std::vector<std::uint8_t>& bytes,
                                     const std::string& file);

// The mnemonic symbol of a code as WFDB writes it ("N", "V", "+", "[15]" for a code with
// none).
std::string annotationSymbol(int code);
// Whether the code is a beat's (WFDB's isqrs).
bool isBeatCode(int code);

} // namespace capture::wfdb

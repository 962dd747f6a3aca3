#pragma once

#include "capture/core/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace capture {

// A signal read in order, as 44,100 Hz mono 16-bit samples: a recording or a made-up one.
// Used by one thread at a time.
class SampleReader {
public:
    virtual ~SampleReader() = default;
    // Writes up to count samples into out and returns how many. Fewer than count only at
    // the end of the input; 0 once it has ended.
    virtual std::size_t read(std::int16_t* out, std::size_t count) = 0;
    // Once read() has given fewer than asked: an error when the input ended because it
    // could not be read further (a damaged or cut file), ok at its true end.
    virtual Status endStatus() const { return {}; }
};

// Opens the reader of a source's input when the source opens; its error names the input.
using ReaderOpener = std::function<Result<std::unique_ptr<SampleReader>>()>;

} // namespace capture

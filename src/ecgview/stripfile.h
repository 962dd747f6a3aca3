#pragma once

#include "ecgtrace/tracebeats.h"
#include "ecgview/strippainter.h"

#include <QString>
#include <cstdint>
#include <span>

namespace ecgview {

// Writes the trace's samples (samples[0] being index `first`) as a strip on the ECG grid at
// its true scale, `scale`'s speed and gain (its pxPerMm is the file's own): a PDF page (by
// the name's .pdf) of the strip's size in millimetres plus a 5 mm margin, or a PNG at 10
// pixels per mm whose resolution says so (254 per inch), so either prints at 25 mm/s and
// 10 mm/mV. `labels` gives the corners' texts. False, with `error` said, when it cannot be
// written.
bool saveStrip(const QString& path, std::span<const std::int16_t> samples, std::uint64_t first,
               const ecgtrace::TraceBeats* beats, StripScale scale, const StripContent& labels,
               QString* error);

} // namespace ecgview

#pragma once

namespace monitor {

// Which detector finds the beats: the level trigger on column values (the classic
// monitor), or the QRS detector on every sample of the input, with the averaged rate.
enum class Detector { Classic, Qrs };

} // namespace monitor

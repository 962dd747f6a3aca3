#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace capture {

// The time-stamped annotation lists (TALs) of one data record's annotation signal, as
// EDF+ writes them: "+onset[\x15duration]\x14text\x14...\x14\0", one after another, the
// rest of the signal NUL bytes. Each text is given with its onset in seconds (from the
// recording's start as the file counts it); `timekeeping` marks the first, empty text of
// the record's first TAL, whose onset is the data record's own. Reads only within
// `bytes`; stops at the first TAL that is not well formed.
using TalText = std::function<void(double onset, std::string_view text, bool timekeeping)>;
void readTals(std::string_view bytes, const TalText& each);

} // namespace capture

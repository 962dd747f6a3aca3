#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace analysis {

// Writes `bytes` to a new file beside `path` and renames it into place once every byte is
// on the disk (written, synced and closed without an error), so that a failure (a full
// disk) leaves the old file or none, never a part. A path that names something other than
// a regular file (a device, a folder) is refused: the rename would replace it. The
// system's reason when it fails.
std::optional<std::string> writeFileAtomically(const std::string& path, std::string_view bytes);

} // namespace analysis

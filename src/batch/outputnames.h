#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace batch {

// Where each input's results go in `folder`, as folder/NAME without an extension: NAME is
// the input's file name without its extension ("ecg/208.wav": "208"). A name an earlier
// input took, or for which a file with one of `extensions` (".csv", ".html") exists in the
// folder already, becomes NAME-2, NAME-3 ... as recordings are numbered: two inputs never
// share a file, and nothing that exists is replaced. One entry per input, in order.
std::vector<std::filesystem::path> outputBases(const std::vector<std::string>& inputs,
                                               const std::filesystem::path& folder,
                                               const std::vector<std::string>& extensions);

} // namespace batch

#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace batch {

// Whether a file found in a folder is a recording to analyse: the one rule for what a
// folder given to --analyze holds. A regular file, not hidden, that either has the
// extension of a format libsndfile reads or of a record (WFDB .hea, EDF, BDF, GDF, SCP-ECG),
// so that a damaged one is analysed and its fault reported, not passed over, or that
// libsndfile opens whatever its name. Other files, such as a record's companions (beat
// lists, WFDB .dat and .atr) and notes, are not inputs.
bool isInputFile(const std::filesystem::path& path);

struct Inputs {
    std::vector<std::string> files;    // in the order named; a folder's in name order
    std::vector<std::string> problems; // one line each, worded for the user
};

// The inputs that the paths given to --analyze stand for: a folder for its input files
// (not those of its subfolders), anything else for itself, whether or not it can be read
// (its analysis reports what is wrong). A folder that cannot be listed or holds no input
// is a problem.
Inputs expandInputs(const std::vector<std::string>& named);

} // namespace batch

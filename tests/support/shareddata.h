#pragma once

// The shared data beside the source tree (../shared: ecg/, ecg/wfdb/, ecg/formats/,
// repro/), as tests find it: $HM_ECG_DIR for what lies under ecg/, else beside
// $HM_SOURCE_DIR. Tests that need it skip where it is not there.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The file or folder at `relative` under the shared data ("repro/valid-ok.gdf",
// "ecg/formats", "ecg"), or an empty path when it is not there. A tool run outside ctest
// names its own source tree as `sourceDir`, tried after $HM_SOURCE_DIR.
inline std::filesystem::path sharedData(const std::string& relative,
                                        const std::filesystem::path& sourceDir = {})
{
    std::vector<std::filesystem::path> tried;
    if (const char* dir = std::getenv("HM_ECG_DIR")) {
        if (relative == "ecg")
            tried.emplace_back(dir);
        else if (relative.starts_with("ecg/"))
            tried.push_back(std::filesystem::path(dir) / relative.substr(4));
    }
    if (const char* root = std::getenv("HM_SOURCE_DIR"))
        tried.push_back(std::filesystem::path(root) / ".." / "shared" / relative);
    if (!sourceDir.empty())
        tried.push_back(sourceDir / ".." / "shared" / relative);
    for (const auto& path : tried) {
        std::error_code ec;
        if (std::filesystem::exists(path, ec))
            return path;
    }
    return {};
}

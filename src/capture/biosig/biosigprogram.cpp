#include "capture/biosig/biosigprogram.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace capture {

namespace {

bool isExecutableFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::vector<std::string> biosigChildPlaces(const std::string& executable)
{
    // A program whose file was replaced while it runs is "NAME (deleted)": its folder is
    // still the one to look in.
    const std::filesystem::path folder = std::filesystem::path(executable).parent_path();
    if (!folder.is_absolute())
        return {}; // no folder of its own known: nothing relative to wherever this runs
    // HM_BIOSIG_FROM_BIN: the install's libexec folder relative to its bin folder
    // (CMakeLists.txt), "../libexec/heart-monitor" with the usual layout.
    return {(folder / kBiosigProgramName).string(),
            (folder / HM_BIOSIG_FROM_BIN / kBiosigProgramName).lexically_normal().string()};
}

std::string findBiosigChild(const std::string& executable)
{
    const std::vector<std::string> places = biosigChildPlaces(executable);
    for (const std::string& place : places)
        if (isExecutableFile(place))
            return place;
    return places.empty() ? std::string() : places.back();
}

std::string runningExecutable()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

} // namespace capture

#include "batch/outputnames.h"

#include <set>
#include <system_error>

namespace batch {

std::vector<std::filesystem::path> outputBases(const std::vector<std::string>& inputs,
                                               const std::filesystem::path& folder,
                                               const std::vector<std::string>& extensions)
{
    std::vector<std::filesystem::path> bases;
    std::set<std::string> taken;
    auto free = [&](const std::string& name) {
        if (taken.contains(name))
            return false;
        for (const std::string& extension : extensions) {
            std::error_code error;
            // A dangling link is a name in use too.
            if (std::filesystem::symlink_status(folder / (name + extension), error).type() !=
                std::filesystem::file_type::not_found)
                return false;
        }
        return true;
    };
    for (const std::string& input : inputs) {
        std::string stem = std::filesystem::path(input).stem().string();
        if (stem.empty() || stem == "." || stem == "..")
            stem = "recording";
        std::string name = stem;
        for (int n = 2; !free(name); ++n)
            name = stem + "-" + std::to_string(n);
        taken.insert(name);
        bases.push_back(folder / name);
    }
    return bases;
}

} // namespace batch

#pragma once

// What the fuzz targets share: a failed check ends the run (libFuzzer keeps the input), and
// a folder of the run's own for the files a target writes.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fuzz {

inline void expect(bool ok)
{
    if (!ok)
        std::abort();
}

// One folder for the whole run, in the system's temporary folder ("hm-fuzz-NAME-PID"),
// removed at exit. `name` is the target's; the first call names it.
inline const std::filesystem::path& folder(const char* name)
{
    static const struct Folder {
        std::filesystem::path path;
        explicit Folder(const char* name)
            : path(std::filesystem::temp_directory_path() /
                   ("hm-fuzz-" + std::string(name) + "-" + std::to_string(::getpid())))
        {
            std::filesystem::create_directories(path);
        }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } dir(name);
    return dir.path;
}

} // namespace fuzz

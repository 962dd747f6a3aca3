#include "capture/sources/filereader.h"
#include "fuzzfolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// The audio-file input on any bytes, written to a file of its own as a user's recording
// would be: it opens as audio or says why not, and an opened file reads to its end in
// blocks of any size, then reads nothing more.
namespace {

using fuzz::expect;

// One file for the whole run, in the system's temporary folder, removed at exit.
const std::filesystem::path& inputPath()
{
    static const struct Path {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("hm-fuzz-audio-" + std::to_string(::getpid()));
        ~Path()
        {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    } file;
    return file.path;
}

// A file at the lowest rate (172 Hz) comes out 256 times as long: enough to read of it.
constexpr std::size_t kMostSamples = std::size_t(1) << 22;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        std::ofstream out(inputPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        expect(bool(out));
    }
    auto opened = capture::FileReader::open(inputPath().string());
    if (!opened) {
        expect(!opened.error().reason.empty());
        return 0;
    }
    const auto reader = std::move(opened).value();
    // Block sizes as the paced and stepped sources ask for them: odd ones too.
    static std::int16_t block[8192];
    const std::size_t sizes[] = {4096, 1, 2205, 8192, 37};
    std::size_t total = 0;
    for (std::size_t i = 0; total < kMostSamples; ++i) {
        const std::size_t asked = sizes[i % std::size(sizes)];
        const std::size_t got = reader->read(block, asked);
        expect(got <= asked);
        total += got;
        if (got < asked) {
            expect(reader->read(block, 4096) == 0); // ended for good
            break;
        }
    }
    return 0;
}

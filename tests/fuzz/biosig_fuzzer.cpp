#include "capture/biosig/biosigreader.h"
#include "capture/biosig/biosigrecord.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// The record reader on any bytes, as a user's record would come: the first byte says
// what the rest is. 0: a WFDB record, its header the text before the first NUL and its
// data file the bytes after it (written as rec.hea beside rec.dat, whatever data file the
// header names). 1, 2: one file that starts as an EDF ("0") or a BDF ("\xff" "BIOSEMI")
// file, the rest of it the bytes. The record opens or says why not; an
// opened record lists its channels and reference beats and reads its default channel to
// its end, then nothing more.
//
// Only these formats, the ones read here with checks of their own (a WFDB header's data
// files) or through libedf: libbiosig 3.0.1's readers of the others crash on damaged
// files within seconds of fuzzing (its GDF reader in gdfbin2struct on a damaged header,
// its Alpha-Trace reader through a companion file it did not find), and those readers are
// libbiosig's to mend.
namespace {

void expect(bool ok)
{
    if (!ok)
        std::abort();
}

// One folder for the whole run, in the system's temporary folder, removed at exit.
const std::filesystem::path& folder()
{
    static const struct Folder {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("hm-fuzz-biosig-" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } dir;
    return dir.path;
}

void write(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    expect(bool(out));
}

// Enough of a long record to read through its blocks.
constexpr std::size_t kMostSamples = std::size_t(1) << 21;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int kind = data[0] % 3;
    ++data;
    --size;
    std::error_code ignored;
    for (const char* name : {"rec.hea", "rec.dat", "rec.atr", "rec"})
        std::filesystem::remove(folder() / name, ignored);
    std::filesystem::path path;
    if (kind == 0) {
        const auto* nul = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
        const std::size_t text = nul ? std::size_t(nul - data) : size;
        path = folder() / "rec.hea";
        write(path, data, text);
        if (nul)
            write(folder() / "rec.dat", nul + 1, size - text - 1);
    } else {
        static const std::string magic[] = {"0", "\xff"
                                                 "BIOSEMI"};
        std::string bytes = magic[kind - 1];
        bytes.append(reinterpret_cast<const char*>(data), size);
        path = folder() / "rec";
        write(path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    auto record = capture::BiosigRecord::open(path.string());
    if (!record) {
        expect(!record.error().reason.empty());
        return 0;
    }
    expect(!(*record)->channels().empty());
    (void)capture::formatChannelList(**record);
    (void)(*record)->referenceBeats();
    auto reader = capture::BiosigReader::open(std::move(record).value(), "");
    if (!reader) {
        expect(!reader.error().reason.empty());
        return 0;
    }
    static std::int16_t block[8192];
    const std::size_t sizes[] = {4096, 1, 2205, 8192, 37};
    std::size_t total = 0;
    for (std::size_t i = 0; total < kMostSamples; ++i) {
        const std::size_t asked = sizes[i % std::size(sizes)];
        const std::size_t got = (*reader)->read(block, asked);
        expect(got <= asked);
        total += got;
        if (got < asked) {
            expect((*reader)->read(block, 4096) == 0);
            break;
        }
    }
    return 0;
}

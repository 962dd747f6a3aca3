#include "capture/records/channelchoice.h"
#include "capture/wfdb/wfdbrecord.h"
#include "fuzzfolder.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// The WFDB reader on any bytes, as a user's record would come. The text before the first
// NUL is the headers, split at each \x01: the first is rec.hea, the next ones rec_1.hea,
// rec_2.hea, ... (the segments of a multi-segment record). After the NUL, one byte n,
// then 2n bytes of rec.atr (none when n is 0), then the rest as rec.dat. The record opens
// or says why not; an opened record lists its channels, beats and annotations and reads
// every channel to its end (or a bound), each ending with its status.
namespace {

using fuzz::expect;

const std::filesystem::path& folder()
{
    return fuzz::folder("wfdb");
}

void write(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    expect(bool(out));
}

// Values read of all channels together: enough to cross many blocks, little enough that
// a header of a trillion samples without a data file (format 0) ends in time.
constexpr std::size_t kMostValues = std::size_t(1) << 21;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder(), ignored))
        std::filesystem::remove(entry.path(), ignored);
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t text = nul ? std::size_t(nul - data) : size;
    for (std::size_t at = 0, part = 0; at <= text; ++part) {
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(data + at, 1, text - at));
        const std::size_t stop = end ? std::size_t(end - data) : text;
        const std::string name = part == 0 ? "rec.hea" : "rec_" + std::to_string(part) + ".hea";
        write(folder() / name, data + at, stop - at);
        at = stop + 1;
    }
    if (nul && text + 1 < size) {
        const std::size_t at = text + 2;
        const std::size_t atr = std::min<std::size_t>(2 * data[text + 1], size - at);
        if (atr > 0)
            write(folder() / "rec.atr", data + at, atr);
        write(folder() / "rec.dat", data + at + atr, size - at - atr);
    }
    auto record = capture::wfdb::openWfdbRecord((folder() / "rec.hea").string());
    if (!record) {
        expect(!record.error().reason.empty());
        return 0;
    }
    capture::Record& r = **record;
    expect(!r.channels().empty());
    expect(r.seconds() >= 0);
    (void)capture::formatChannelList(r);
    const auto beats = r.referenceBeats();
    for (std::size_t i = 1; i < beats.size(); ++i)
        expect(beats[i - 1] <= beats[i]);
    (void)r.annotations();
    static double block[4096];
    const std::size_t sizes[] = {4096, 1, 2205, 37};
    std::size_t total = 0;
    for (const capture::ChannelInfo& c : r.channels()) {
        auto stream = r.openChannel(c.number);
        if (!stream) {
            expect(!stream.error().reason.empty());
            continue;
        }
        for (std::size_t i = 0; total < kMostValues; ++i) {
            const std::size_t asked = sizes[i % std::size(sizes)];
            const std::size_t got = (*stream)->read(block, asked);
            expect(got <= asked);
            total += got;
            if (got < asked) {
                expect((*stream)->read(block, 4096) == 0);
                const capture::Status end = (*stream)->endStatus();
                expect(end.ok() || !end.error().reason.empty());
                break;
            }
        }
    }
    expect(!r.openChannel(int(r.channels().size()) + 1).ok());
    return 0;
}

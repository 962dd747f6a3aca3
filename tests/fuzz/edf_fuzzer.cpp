#include "capture/edf/edfrecord.h"
#include "fuzzfolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// The EDF reader on any bytes, as a user's file would come: the bytes are the file. It is
// taken for EDF or not; opened, or refused with a reason; an opened record lists its
// channels, annotations, beats and notices and reads every channel to its end (two
// streams of the first, read in turns), then nothing more.
namespace {

using fuzz::expect;

const std::filesystem::path& folder()
{
    return fuzz::folder("edf");
}

// Enough of a long channel to read through its data records.
constexpr std::size_t kMostValues = std::size_t(1) << 21;

std::size_t readThrough(capture::ChannelStream& stream, std::size_t asked)
{
    static std::vector<double> block(8192);
    const std::size_t got = stream.read(block.data(), asked);
    expect(got <= asked);
    return got;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto path = folder() / "rec.edf";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        expect(bool(out));
    }
    const bool looks = capture::looksLikeEdf(path.string());
    auto record = capture::openEdfRecord(path.string());
    if (!record) {
        expect(!record.error().reason.empty());
        return 0;
    }
    expect(looks);
    capture::Record& r = **record;
    expect(!r.channels().empty());
    (void)r.format();
    (void)r.seconds();
    (void)r.notices();
    (void)r.beatsSource();
    const auto beats = r.referenceBeats();
    expect(beats.size() <= r.annotations().size());
    const std::size_t sizes[] = {4096, 1, 2205, 8192, 37};
    for (const capture::ChannelInfo& c : r.channels()) {
        auto a = r.openChannel(c.number);
        auto b = r.openChannel(c.number);
        expect(a && b);
        std::size_t total = 0, other = 0;
        for (std::size_t i = 0; total < kMostValues; ++i) {
            const std::size_t asked = sizes[i % std::size(sizes)];
            const std::size_t got = readThrough(**a, asked);
            total += got;
            if (got < asked) {
                expect(readThrough(**a, 4096) == 0);
                break;
            }
            if (c.number == 1 && i % 2 == 0)
                other += readThrough(**b, 100);
        }
        expect(other <= total || total >= kMostValues);
    }
    expect(!r.openChannel(int(r.channels().size()) + 1));
    return 0;
}

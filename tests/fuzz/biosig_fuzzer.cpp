#include "capture/biosig/biosigchild.h"
#include "capture/biosig/biosigprocess.h"
#include "capture/biosig/recordchecks.h"
#include "capture/biosig/wire.h"
#include "fuzzfolder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// The libbiosig reader on any bytes, as a user's damaged record would come: the first
// byte says what the rest is. 0: a GDF file, 1: an SCP-ECG record (.scp), 2: an HL7aECG
// file (.xml), 3: a Sun AU file (.au); each goes through the checks and, when they pass,
// to libbiosig in its child, and must come back as a record or a clean error, never a
// crash of this process. 4: the bytes as the child's header message, which the parent
// decodes or refuses. An opened record reads its first channel to its end.
//
// Under libFuzzer the child is this very program (LLVMFuzzerInitialize hands the child's
// arguments to it); in the replay of the corpus, the program's own, heart-monitor-biosig.
namespace {

using fuzz::expect;

const std::filesystem::path& folder()
{
    return fuzz::folder("biosig");
}

capture::BiosigChild child()
{
#ifdef HM_BIOSIG_PROGRAM
    return {HM_BIOSIG_PROGRAM, std::size_t(256) << 20, 10};
#else
    return {"/proc/self/exe", std::size_t(256) << 20, 10};
#endif
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (*argc > 1 && std::strcmp((*argv)[1], capture::wire::kChildMarker) == 0)
        std::_Exit(capture::runBiosigChild(*argc, *argv));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int kind = data[0] % 5;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (kind == 4) {
        if (const auto header = capture::wire::decodeHeader(bytes)) {
            expect(!header->channels.empty());
            expect(capture::wire::decodeHeader(capture::wire::encodeHeader(*header)).has_value());
        }
        return 0;
    }
    static const char* const names[] = {"rec.gdf", "rec.scp", "rec.xml", "rec.au"};
    const std::filesystem::path path = folder() / names[kind];
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        expect(bool(out));
    }
    (void)capture::checkScpEcg(bytes);
    (void)capture::checkGdf(bytes);
    auto record = capture::openBiosigRecord(path.string(), child());
    if (!record) {
        expect(record.error().reason.find(path.string()) != std::string::npos);
        return 0;
    }
    expect(!(*record)->channels().empty());
    (void)(*record)->referenceBeats();
    auto stream = (*record)->openChannel(1);
    if (!stream) {
        expect(!stream.error().reason.empty());
        return 0;
    }
    static double block[4096];
    std::size_t total = 0;
    while (const std::size_t got = (*stream)->read(block, std::size(block))) {
        total += got;
        if (total > (std::size_t(1) << 22))
            break;
    }
    return 0;
}

// Records read by libbiosig in a child process: the damaged files that once crashed the
// program come back as errors naming the file and why, valid ones with their channels,
// and a child that crashes, takes too much memory or time, or talks nonsense is an error,
// never a crash, a hang or output of the parent's, and never a zombie.

#include "capture/biosig/biosigprocess.h"
#include "capture/biosig/wire.h"
#include "capture/records/recordreader.h"
#include "shareddata.h"
#include "soundfiles.h"

#include <biosig.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace capture;

// The program's own child, heart-monitor-biosig, which the monitor starts.
BiosigChild programChild(std::size_t memoryBytes = std::size_t(1) << 30, double seconds = 20)
{
    return BiosigChild{HM_BIOSIG_PROGRAM, memoryBytes, seconds};
}

// The tests' child, which fails as ScopedMode says (biosigtestchild.cpp).
BiosigChild testChild(std::size_t memoryBytes = std::size_t(1) << 30, double seconds = 20)
{
    return BiosigChild{HM_BIOSIG_TEST_CHILD, memoryBytes, seconds};
}

// No child left to reap: each was reaped as it ended.
bool noChildLeft()
{
    errno = 0;
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// What reaches standard output while `run` runs.
template <class F> std::string standardOutputOf(F run)
{
    std::fflush(stdout);
    std::string name = (std::filesystem::temp_directory_path() / "hm-stdout-XXXXXX").string();
    const int file = ::mkstemp(name.data());
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(file, STDOUT_FILENO);
    run();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::ifstream in(name);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    ::close(file);
    ::unlink(name.c_str());
    return text;
}

std::vector<double> readAll(ChannelStream& stream)
{
    std::vector<double> out, block(1000);
    while (const std::size_t got = stream.read(block.data(), block.size()))
        out.insert(out.end(), block.begin(), block.begin() + std::ptrdiff_t(got));
    return out;
}

class ScopedMode {
public:
    explicit ScopedMode(const char* mode) { ::setenv("HM_BIOSIG_TEST_CHILD", mode, 1); }
    ~ScopedMode() { ::unsetenv("HM_BIOSIG_TEST_CHILD"); }
};

struct ReproCase {
    std::string file;
    std::string reason; // "" for a file that reads
};

// Each damaged file is an error that names it and the reason (the check's, or the child's
// failure); each valid one opens with its channels and reads its first channel to its end.
// Nothing of libbiosig's reaches standard output (valid-f16.scp makes it print a warning).
TEST(BiosigChild, TheDamagedFilesAreErrorsAndTheValidOnesRead)
{
    const ReproCase cases[] = {
        {"gdf-1byte-crash-a.gdf", "its reader failed ("},
        {"gdf-1byte-crash-b.gdf", "its reader failed ("},
        {"scp-1byte-crash-segv.scp", "CRC does not match"},
        {"scp-1byte-crash-abort.scp", "CRC does not match"},
        {"truncated-300-of-7696.scp", "is shorter than its own length field: 300 of 7696 bytes"},
        {"truncated-1000-of-7696.scp", "is shorter than its own length field: 1000 of 7696 bytes"},
        {"au-zero-channels-sigfpe.au", "is a sound file"},
        {"au-damaged-sigbus.au", "is a sound file"},
        {"hl7-semicolon-memory-runaway.xml", "its reader failed (it used more than 256 MiB)"},
        {"gdf-nrec-unknown-spr-1g-badalloc.gdf", "gives no count of its data records"},
        {"gdf-nrec-unknown-spr-4g-abort.gdf", "gives no count of its data records"},
        {"valid-f16.scp", ""},
        {"valid-sa.scp", ""},
        {"valid-ok.gdf", ""},
    };
    if (sharedData("repro/valid-ok.gdf").empty())
        GTEST_SKIP() << "shared/repro is not beside the source tree";
    for (const ReproCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = sharedData(std::string("repro/") + c.file).string();
        ASSERT_FALSE(path.empty());
        std::string failure;
        std::size_t channels = 0, values = 0;
        const std::string printed = standardOutputOf([&] {
            auto record = openBiosigRecord(path, programChild(std::size_t(256) << 20));
            if (!record) {
                failure = record.error().reason;
                return;
            }
            channels = (*record)->channels().size();
            auto stream = (*record)->openChannel(1);
            if (!stream) {
                failure = stream.error().reason;
                return;
            }
            values = readAll(**stream).size();
            if (const Status end = (*stream)->endStatus(); !end)
                failure = end.error().reason;
        });
        EXPECT_EQ(printed, "");
        if (c.reason.empty()) {
            EXPECT_EQ(failure, "");
            EXPECT_GE(channels, 1u);
            EXPECT_GT(values, 1000u);
        } else {
            EXPECT_NE(failure.find("Record '" + path + "'"), std::string::npos) << failure;
            EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        }
        EXPECT_TRUE(noChildLeft());
    }
}

// A GDF file by libbiosig's own writer: 3 blocks of a ramp (each block's values its own,
// so that a block read from the wrong place shows) and two QRS events.
TEST(BiosigChild, AGdfFileGivesItsChannelItsRampAndItsQrsEventsAsBeats)
{
    TempFolder dir;
    const auto path = dir.file("r.gdf");
    {
        HDRTYPE* h = constructHDR(1, 2);
        h->TYPE = GDF;
        h->VERSION = 3.0;
        h->SampleRate = 250;
        h->SPR = 250;
        h->NRec = 3;
        CHANNEL_TYPE& c = h->CHANNEL[0];
        std::snprintf(c.Label, sizeof c.Label, "ECG");
        c.OnOff = 1;
        c.SPR = 250;
        c.GDFTYP = 3; // int16
        c.PhysDimCode = PhysDimCode("mV");
        c.PhysMin = -10;
        c.PhysMax = 10;
        c.DigMin = -32768;
        c.DigMax = 32767;
        c.Cal = 20.0 / 65535;
        c.Off = 0;
        h->EVENT.N = 2;
        h->EVENT.SampleRate = 250;
        h->EVENT.TYP[0] = h->EVENT.TYP[1] = 0x0501; // the QRS complex's fiducial point
        h->EVENT.POS[0] = 125;
        h->EVENT.POS[1] = 500;
        h = sopen(path.c_str(), "w", h);
        ASSERT_EQ(biosig_check_error(h), 0);
        std::vector<double> ramp(750);
        for (std::size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = double(i) / 250.0; // 0 to 3 mV
        swrite(ramp.data(), 3, h);
        sclose(h);
        destructHDR(h);
    }
    auto record = openBiosigRecord(path.string(), programChild());
    ASSERT_TRUE(record) << record.error().reason;
    EXPECT_EQ((*record)->format(), "GDF");
    EXPECT_DOUBLE_EQ((*record)->seconds(), 3.0);
    ASSERT_EQ((*record)->channels().size(), 1u);
    const ChannelInfo& c = (*record)->channels()[0];
    EXPECT_EQ(c.label, "ECG");
    EXPECT_EQ(c.rate, 250);
    EXPECT_EQ(c.unit, "mV");
    EXPECT_DOUBLE_EQ(c.toVolts, 1e-3);
    EXPECT_EQ(c.physMin, -10);
    EXPECT_EQ(c.physMax, 10);
    EXPECT_NEAR(c.step, 20.0 / 65535, 1e-9);
    EXPECT_EQ((*record)->referenceBeats(), (std::vector<double>{0.5, 2.0}));
    ASSERT_EQ((*record)->annotations().size(), 2u);

    auto stream = (*record)->openChannel(1);
    ASSERT_TRUE(stream) << stream.error().reason;
    const auto values = readAll(**stream);
    ASSERT_EQ(values.size(), 750u);
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_NEAR(values[i], double(i) / 250.0, 20.0 / 65535) << i;
    EXPECT_TRUE((*stream)->endStatus());
    EXPECT_FALSE((*record)->openChannel(2));

    // The same through the reader of 44,100 Hz samples: 3 s of them.
    auto reader = RecordReader::open(std::move(record).value(), "");
    ASSERT_TRUE(reader) << reader.error().reason;
    std::vector<std::int16_t> samples(4 * 44100);
    EXPECT_EQ((*reader)->read(samples.data(), samples.size()), 3u * 44100);
    EXPECT_TRUE((*reader)->endStatus());
}

struct FailureCase {
    const char* mode;
    std::size_t memoryBytes;
    double seconds;
    std::string reason;
};

// A child that fails in each way the parent tells apart, at the header and at a channel.
TEST(BiosigChild, AChildThatFailsIsAnErrorNamingTheFileAndHowItFailed)
{
    const std::string path = sharedData("repro/valid-ok.gdf").string();
    if (path.empty())
        GTEST_SKIP() << "shared/repro is not beside the source tree";
    const FailureCase cases[] = {
        {"crash", 1 << 30, 20, "its reader failed (killed by signal 11, SIGSEGV)."},
        {"hog", std::size_t(64) << 20, 20, "its reader failed (it used more than 64 MiB)."},
        {"hang", 1 << 30, 0.5, "its reader failed (it took longer than 0.5 s)."},
        {"garbage", 1 << 30, 20, "its reader failed (it sent what is no answer)."},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.mode);
        ScopedMode mode(c.mode);
        auto record = openBiosigRecord(path, testChild(c.memoryBytes, c.seconds));
        ASSERT_FALSE(record);
        EXPECT_EQ(record.error().reason, "Record '" + path + "' cannot be read: " + c.reason);
        EXPECT_TRUE(noChildLeft());
    }
    {
        ScopedMode mode("crash-channel");
        auto record = openBiosigRecord(path, testChild());
        ASSERT_TRUE(record) << record.error().reason;
        auto stream = (*record)->openChannel(1);
        ASSERT_FALSE(stream);
        EXPECT_NE(stream.error().reason.find("(killed by signal 11, SIGSEGV)"), std::string::npos)
            << stream.error().reason;
        EXPECT_TRUE(noChildLeft());
    }
    // The child's program not there (not installed, or left out of a build folder): said
    // at once, naming it, and no child to reap.
    auto missing =
        openBiosigRecord(path, BiosigChild{"/nonexistent/heart-monitor-biosig", 1 << 30, 20});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().reason,
              "Record '" + path +
                  "' cannot be read: its reader '/nonexistent/heart-monitor-biosig' is missing "
                  "(No such file or directory).");
    EXPECT_TRUE(noChildLeft());
    // A program that is there but no reader of records: it gives no answer.
    auto other = openBiosigRecord(path, BiosigChild{"/bin/true", 1 << 30, 20});
    ASSERT_FALSE(other);
    EXPECT_NE(other.error().reason.find("its reader failed (it ended without an answer)"),
              std::string::npos)
        << other.error().reason;
}

// A stream given up half way ends its child; a second child holds no pipe of the first.
TEST(BiosigChild, AStreamLeftHalfWayEndsItsChildAndNoChildHoldsAnothersPipe)
{
    const std::string path = sharedData("repro/valid-ok.gdf").string();
    if (path.empty())
        GTEST_SKIP() << "shared/repro is not beside the source tree";
    // What the test was started with stays out of its children, so that the second child
    // sees only what this process opened since.
    for (int fd = 3; fd < 1024; ++fd)
        if (const int flags = ::fcntl(fd, F_GETFD); flags != -1)
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    {
        auto record = openBiosigRecord(path, testChild());
        ASSERT_TRUE(record) << record.error().reason;
        auto first = (*record)->openChannel(1);
        ASSERT_TRUE(first) << first.error().reason;
        double some[10];
        ASSERT_EQ((*first)->read(some, 10), 10u);
        ScopedMode mode("fds");
        auto second = (*record)->openChannel(1);
        ASSERT_TRUE(second) << second.error().reason;
        EXPECT_GT(readAll(**second).size(), 1000u);
        EXPECT_TRUE((*second)->endStatus());
    }
    EXPECT_TRUE(noChildLeft());
}

// The parent's decoding of a header: cut anywhere, it is no header; a count beyond the
// bytes is refused before anything is allocated for it.
TEST(BiosigChild, AHeaderCutShortOrCountingBeyondItsBytesIsNoHeader)
{
    wire::RecordHeader header;
    header.format = "GDF";
    header.seconds = 10;
    header.channels = {ChannelInfo{1, "ECG", 250, "mV", 1e-3, -10, 10, 0.001},
                       ChannelInfo{2, "Resp", 25, "", 0, 0, 100, 0}};
    header.beats = {0.5, 1.25};
    header.annotations = {{0.5, "QRS"}, {3, "Lights off"}};
    const std::string bytes = wire::encodeHeader(header);
    const auto back = wire::decodeHeader(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->channels[1].label, "Resp");
    EXPECT_EQ(back->beats, header.beats);
    EXPECT_EQ(back->annotations[1].text, "Lights off");
    for (std::size_t n = 0; n < bytes.size(); ++n)
        ASSERT_FALSE(wire::decodeHeader(std::string_view(bytes).substr(0, n))) << n;
    std::string huge = bytes;
    const std::size_t channelCount = 4 + 3 + 8; // after the format's text and the seconds
    huge.replace(channelCount, 4, "\xff\xff\xff\xff");
    EXPECT_FALSE(wire::decodeHeader(huge));
    header.channels[1].number = 3; // out of order
    EXPECT_FALSE(wire::decodeHeader(wire::encodeHeader(header)));
    // Many channels of short labels (a 12-lead GDF file's "lead1" ... "lead12"): each counted
    // at its own least size, none refused as beyond the bytes.
    wire::RecordHeader leads;
    leads.format = "GDF";
    leads.seconds = 3600;
    for (int i = 1; i <= 12; ++i)
        leads.channels.push_back(ChannelInfo{i, i == 1 ? "" : "lead", 500, "", 0, 0, 0, 0});
    const auto twelve = wire::decodeHeader(wire::encodeHeader(leads));
    ASSERT_TRUE(twelve);
    EXPECT_EQ(twelve->channels.size(), 12u);
    // More annotations than a header may carry, each within the bytes: refused.
    leads.annotations.assign(wire::kMostAnnotations + 1, RecordAnnotation{1, "N"});
    EXPECT_FALSE(wire::decodeHeader(wire::encodeHeader(leads)));
    leads.annotations.pop_back();
    EXPECT_TRUE(wire::decodeHeader(wire::encodeHeader(leads)));
}

} // namespace

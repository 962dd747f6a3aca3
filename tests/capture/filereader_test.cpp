#include "capture/sources/filereader.h"
#include "shareddata.h"
#include "soundfiles.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <sndfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using capture::FileReader;

std::unique_ptr<FileReader> openReader(const std::filesystem::path& path)
{
    auto reader = FileReader::open(path.string());
    EXPECT_TRUE(reader) << path << ": " << (reader ? "" : reader.error().reason);
    return reader ? std::move(reader).value() : nullptr;
}

// Reads to the end in reads of varying size, so that reads end inside and across the
// reader's blocks.
std::vector<std::int16_t> readAll(FileReader& reader)
{
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> block(5000);
    for (std::size_t size = 1;; size = size % 4000 + 997) { // 1 to 4996
        const std::size_t got = reader.read(block.data(), size);
        out.insert(out.end(), block.begin(), block.begin() + std::ptrdiff_t(got));
        if (got < size)
            return out;
    }
}

std::vector<std::int16_t> noise(std::size_t count, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-32768, 32767);
    std::vector<std::int16_t> s(count);
    for (std::int16_t& v : s)
        v = std::int16_t(value(random));
    s[0] = -32768; // both ends of the range
    s[1] = 32767;
    return s;
}

// A band-limited, heart-like test signal at any rate: a slow wave, a 17 Hz and a 440 Hz
// tone, and a narrow bump (10 ms) every 0.8 s, as a QRS complex.
std::vector<std::int16_t> heartLike(int rate, double seconds)
{
    std::vector<std::int16_t> s(std::size_t(std::lround(seconds * rate)));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / rate;
        const double beatPhase = std::fmod(t, 0.8) - 0.4;
        double v = 0.05 * std::sin(2 * std::numbers::pi * 1.1 * t) +
                   0.05 * std::sin(2 * std::numbers::pi * 17 * t) +
                   (rate > 2000 ? 0.02 * std::sin(2 * std::numbers::pi * 440 * t) : 0.0) +
                   0.4 * std::exp(-0.5 * (beatPhase / 0.010) * (beatPhase / 0.010));
        s[i] = std::int16_t(std::lround(v * 32767));
    }
    return s;
}

double correlation(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(n);
    mb /= double(n);
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

class FileReading : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(FileReading, MonoSixteenBitAt44100HzComesThroughBitExact)
{
    const std::vector<std::int16_t> samples = noise(10000, 1);
    const std::pair<const char*, int> formats[] = {
        {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    };
    for (const auto& [extension, format] : formats) {
        SCOPED_TRACE(extension);
        const auto path = folder.file(std::string("exact.") + extension);
        ASSERT_TRUE(writeSoundFile(path, samples, 44100, 1, format));
        auto reader = openReader(path);
        ASSERT_TRUE(reader);
        EXPECT_EQ(readAll(*reader), samples);
        std::int16_t more = 0;
        EXPECT_EQ(reader->read(&more, 1), 0u); // and nothing after the end
    }
}

TEST_F(FileReading, ChannelsAreMixedToTheirMean)
{
    const std::size_t frames = 9000;
    const std::vector<std::int16_t> left = noise(frames, 2);
    const std::vector<std::int16_t> right = noise(frames, 3);
    std::vector<std::int16_t> mono(frames);
    for (std::size_t i = 0; i < frames; ++i)
        mono[i] = std::int16_t(left[i] / 2);
    const std::vector<std::vector<int>> spreads = {{-1, 1}, {-1, 0, 1}};
    for (const std::vector<int>& spread : spreads) {
        const int channels = int(spread.size());
        SCOPED_TRACE(channels);
        // Channels spread evenly around the mono signal: their mean is the mono signal.
        std::vector<std::int16_t> interleaved;
        for (std::size_t i = 0; i < frames; ++i)
            for (const int side : spread)
                interleaved.push_back(std::int16_t(mono[i] + side * (right[i] / 3)));
        const auto path = folder.file("channels" + std::to_string(channels) + ".wav");
        ASSERT_TRUE(
            writeSoundFile(path, interleaved, 44100, channels, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
        auto reader = openReader(path);
        ASSERT_TRUE(reader);
        EXPECT_EQ(readAll(*reader), mono);
    }
}

// A float file's samples become the nearest 16-bit ones, clipped; a NaN, which a damaged
// file may hold, is silence (made an integer as it is, it would be undefined).
TEST_F(FileReading, FloatSamplesAreRoundedClippedAndANanIsSilence)
{
    const auto path = folder.file("float.wav");
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    const std::vector<float> written = {0.5f, std::nanf(""), -0.25f, 2.0f, -2.0f, 100.4f / 32768};
    ASSERT_EQ(sf_write_float(file, written.data(), sf_count_t(written.size())),
              sf_count_t(written.size()));
    sf_close(file);
    auto reader = openReader(path);
    ASSERT_TRUE(reader);
    EXPECT_EQ(readAll(*reader), (std::vector<std::int16_t>{16384, 0, -8192, 32767, -32768, 100}));
}

// The same through the resampler, where a NaN, an infinity or a value near the float's
// limit would spread through the filters to its neighbours: the samples around such a
// run stay finite and in range, and a steady level after it comes back as it was.
TEST_F(FileReading, DamagedFloatSamplesAtAnotherRateLeaveTheRestIntact)
{
    for (const int rate : {360, 836, 48000}) {
        SCOPED_TRACE(rate);
        const auto path = folder.file("damaged" + std::to_string(rate) + ".wav");
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_FALSE);
        std::vector<float> written(std::size_t(rate), 0.25f); // 1 s
        const float damage[] = {std::nanf(""), INFINITY, -INFINITY, 3e38f, -3e38f, 1e30f};
        std::copy(std::begin(damage), std::end(damage), written.begin() + 20);
        ASSERT_EQ(sf_write_float(file, written.data(), sf_count_t(written.size())),
                  sf_count_t(written.size()));
        sf_close(file);
        auto reader = openReader(path);
        ASSERT_TRUE(reader);
        const std::vector<std::int16_t> out = readAll(*reader);
        ASSERT_EQ(out.size(), 44100u);
        // From 0.5 s to 0.8 s: the steady level, long after the damage and before the
        // filters ring at the file's end.
        for (std::size_t i = 22050; i < 35280; ++i)
            ASSERT_NEAR(out[i], 8192, 2) << i;
    }
}

TEST_F(FileReading, A48kHzFileGivesWhatIts44100HzVersionGives)
{
    const auto at44 = folder.file("heart44.wav");
    const auto at48 = folder.file("heart48.flac");
    ASSERT_TRUE(
        writeSoundFile(at44, heartLike(44100, 4), 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    ASSERT_TRUE(
        writeSoundFile(at48, heartLike(48000, 4), 48000, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    auto reader44 = openReader(at44);
    auto reader48 = openReader(at48);
    ASSERT_TRUE(reader44 && reader48);
    const std::vector<std::int16_t> a = readAll(*reader44);
    const std::vector<std::int16_t> b = readAll(*reader48);
    EXPECT_NEAR(double(b.size()), double(a.size()), 2);
    EXPECT_GT(correlation(a, b), 0.999);
    // In time with each other: the bumps peak at the same samples.
    const auto peakAt = [](const std::vector<std::int16_t>& s, std::size_t from) {
        return std::max_element(s.begin() + std::ptrdiff_t(from),
                                s.begin() + std::ptrdiff_t(from + 35280)) -
               s.begin();
    };
    for (const std::size_t from : {0u, 35280u, 70560u})
        EXPECT_NEAR(double(peakAt(b, from)), double(peakAt(a, from)), 1) << from;
}

// A medical recording at 360 Hz: each original sample at 122.5 x its place, no delay.
TEST_F(FileReading, A360HzFileUpsamplesTo122AndAHalfTimesItsLength)
{
    const std::vector<std::int16_t> original = heartLike(360, 10);
    for (const std::size_t frames : {original.size(), original.size() - 1}) {
        SCOPED_TRACE(frames);
        const auto path = folder.file("heart360-" + std::to_string(frames) + ".wav");
        ASSERT_TRUE(writeSoundFile(path, std::span(original).first(frames), 360, 1,
                                   SF_FORMAT_WAV | SF_FORMAT_PCM_16));
        auto reader = openReader(path);
        ASSERT_TRUE(reader);
        const std::vector<std::int16_t> out = readAll(*reader);
        EXPECT_EQ(out.size(), std::size_t(std::lround(double(frames) * 122.5)));
        int worst = 0;
        for (std::size_t k = 4; k + 4 < frames; k += 2) // even k: 122.5 k is a whole sample
            worst = std::max(worst, std::abs(out[k * 245 / 2] - original[k]));
        EXPECT_LT(worst, 330) << "more than 1% of full scale off the original samples";
    }
}

// Record 100 of the MIT-BIH database at 360 Hz, where it is present: its first 20 s.
TEST_F(FileReading, ARealRecordingUpsamplesThroughItsOwnSamples)
{
    const std::filesystem::path path = sharedData("ecg/100.wav");
    if (path.empty())
        GTEST_SKIP() << "shared/ecg/100.wav is not beside the source tree";
    int rate = 0;
    const std::vector<std::int16_t> original = readSoundFile(path, &rate, 20 * 360);
    ASSERT_EQ(rate, 360);
    auto reader = openReader(path);
    ASSERT_TRUE(reader);
    std::vector<std::int16_t> out(original.size() * 245 / 2);
    ASSERT_EQ(reader->read(out.data(), out.size()), out.size());
    int worst = 0;
    for (std::size_t k = 4; k + 4 < original.size(); k += 2)
        worst = std::max(worst, std::abs(out[k * 245 / 2] - original[k]));
    EXPECT_LT(worst, 330);
}

TEST_F(FileReading, AnEmptyFileEndsAtOnce)
{
    for (const int rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        const auto path = folder.file("empty" + std::to_string(rate) + ".wav");
        ASSERT_TRUE(writeSoundFile(path, {}, rate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
        auto reader = openReader(path);
        ASSERT_TRUE(reader);
        std::int16_t sample = 0;
        EXPECT_EQ(reader->read(&sample, 1), 0u);
    }
}

// A socket bound to a name in the folder, closed again: the name stays.
bool makeSocketAt(const std::filesystem::path& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

// Whatever the name holds, opening it returns at once: a FIFO without a writer would block
// an open for reading, and /dev/null or a socket stream without an end.
TEST_F(FileReading, FilesThatCannotBeReadSayWhy)
{
    const auto text = folder.file("notes.txt");
    std::ofstream(text) << "not a sound\n";
    const auto slow = folder.file("slow.wav");
    ASSERT_TRUE(writeSoundFile(slow, noise(100, 3), 100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const auto fifo = folder.file("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto socket = folder.file("socket.wav");
    ASSERT_TRUE(makeSocketAt(socket));
    const std::pair<std::filesystem::path, const char*> cases[] = {
        {folder.file("missing.wav"), "No such file or directory."},
        {text, "Format not recognised"},
        {folder.file(""), "Is a directory."},
        {slow, "sample rate of 100 Hz cannot be converted to 44,100 Hz"},
        {fifo, "Is a FIFO (named pipe): an audio file must be a regular file."},
        {"/dev/null", "Is a character device: an audio file must be a regular file."},
        {socket, "Is a socket: an audio file must be a regular file."},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        const auto reader = FileReader::open(path.string());
        ASSERT_FALSE(reader);
        const std::string& error = reader.error().reason;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

// A file libsndfile does not know closes its own descriptor once, not whatever descriptor
// another thread has opened under the same number since: files read at once elsewhere stay
// open and give their bytes.
TEST_F(FileReading, FilesThatAreNoAudioLeaveOtherThreadsFilesOpen)
{
    const auto text = folder.file("record.hea");
    std::ofstream(text) << "100 2 360 650000\n";
    const auto other = folder.file("other.dat");
    std::ofstream(other) << "0123456789";
    std::atomic<bool> done{false};
    std::thread probing([&] {
        for (int i = 0; i < 40000; ++i)
            EXPECT_FALSE(FileReader::open(text.string()));
        done = true;
    });
    int lost = 0;
    while (!done) {
        const int fd = ::open(other.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        char bytes[10];
        if (::pread(fd, bytes, sizeof bytes, 0) != ssize_t(sizeof bytes) ||
            std::string(bytes, sizeof bytes) != "0123456789")
            ++lost;
        if (::close(fd) != 0)
            ++lost;
    }
    probing.join();
    EXPECT_EQ(lost, 0);
}

} // namespace

namespace {

// A FLAC whose middle is overwritten, as a damaged disk or a broken copy leaves it.
std::filesystem::path damagedFlac(const TempFolder& folder, int rate)
{
    const auto path = folder.file("damaged" + std::to_string(rate) + ".flac");
    if (!writeSoundFile(path, noise(std::size_t(rate) * 10, 5), rate, 1,
                        SF_FORMAT_FLAC | SF_FORMAT_PCM_16))
        return {};
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(std::streamoff(std::filesystem::file_size(path) / 2));
    const std::string garbage(4000, '\x55');
    file.write(garbage.data(), std::streamsize(garbage.size()));
    return path;
}

} // namespace

// A read error is not the end of the file: the samples stop at the damage, and the reader
// says where and why, on the direct and the resampled path alike. An intact file ends
// without one.
TEST_F(FileReading, ADamagedFileSaysWhereAndWhyItStopped)
{
    for (const int rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        const auto path = damagedFlac(folder, rate);
        ASSERT_FALSE(path.empty());
        auto reader = openReader(path);
        ASSERT_TRUE(reader);
        std::vector<std::int16_t> block(4096);
        std::size_t total = 0;
        for (std::size_t got; (got = reader->read(block.data(), block.size())) > 0;)
            total += got;
        EXPECT_GT(total, 44100u * 3);
        EXPECT_LT(total, 44100u * 7);
        const capture::Status status = reader->endStatus();
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().code, capture::ErrorCode::Unreadable);
        EXPECT_EQ(status.error().reason.rfind(
                      "Audio file '" + path.string() + "' cannot be read past ", 0),
                  0u)
            << status.error().reason;
        EXPECT_NE(status.error().reason.find(" s (of 10.0 s): "), std::string::npos)
            << status.error().reason;
    }
    const auto intact = folder.file("intact.flac");
    ASSERT_TRUE(
        writeSoundFile(intact, noise(44100, 5), 44100, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    auto reader = openReader(intact);
    ASSERT_TRUE(reader);
    std::vector<std::int16_t> all(50000);
    EXPECT_EQ(reader->read(all.data(), all.size()), 44100u);
    EXPECT_TRUE(reader->endStatus());
}

#include "capture/recording/recordingfile.h"
#include "capture/recording/recordingwriter.h"
#include "capture/recording/samplering.h"
#include "memorystorage.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <sndfile.h>
#include <thread>

namespace {

using Samples = std::vector<std::int16_t>;
using capture::MemoryStorage;

constexpr int kWav = SF_FORMAT_RF64 | SF_FORMAT_PCM_16; // as recordingFormat() gives for .wav
constexpr int kFlac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;

Samples noise(std::size_t count)
{
    std::mt19937 random(7);
    Samples s(count);
    for (auto& v : s)
        v = std::int16_t(int(random() % 20001) - 10000);
    return s;
}

std::unique_ptr<capture::RecordingFile> create(std::unique_ptr<MemoryStorage> storage, int format)
{
    auto file = capture::RecordingFile::create(std::move(storage), format,
                                               {std::chrono::system_clock::now(), "test", ""});
    EXPECT_TRUE(file) << file.error().reason;
    return file ? std::move(file).value() : nullptr;
}

std::string tag(const MemoryStorage::Bytes& bytes, std::size_t at)
{
    return std::string(reinterpret_cast<const char*>(bytes.kept.data() + at), 4);
}

std::uint64_t little(const MemoryStorage::Bytes& bytes, std::size_t at, int size)
{
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes.kept[at + std::size_t(i)];
    return value;
}

// What a reader decodes from the bytes, and what the header says it holds.
Samples decode(const MemoryStorage::Bytes& bytes, sf_count_t* headerFrames = nullptr)
{
    MemoryStorage copy;
    copy.write(bytes.kept.data(), std::int64_t(bytes.kept.size()));
    copy.seek(0, SEEK_SET);
    SF_VIRTUAL_IO io{[](void* s) -> sf_count_t { return static_cast<MemoryStorage*>(s)->length(); },
                     [](sf_count_t o, int w, void* s) -> sf_count_t {
                         return static_cast<MemoryStorage*>(s)->seek(o, w);
                     },
                     [](void* d, sf_count_t n, void* s) -> sf_count_t {
                         return static_cast<MemoryStorage*>(s)->read(d, n);
                     },
                     [](const void*, sf_count_t, void*) -> sf_count_t { return 0; },
                     [](void* s) -> sf_count_t { return static_cast<MemoryStorage*>(s)->tell(); }};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &copy);
    EXPECT_TRUE(file) << sf_strerror(nullptr);
    if (!file)
        return {};
    if (headerFrames)
        *headerFrames = info.frames;
    Samples out(4096);
    Samples all;
    while (const sf_count_t n = sf_read_short(file, out.data(), sf_count_t(out.size())))
        all.insert(all.end(), out.begin(), out.begin() + n);
    sf_close(file);
    return all;
}

} // namespace

// A WAV recording stays a plain PCM RIFF/WAVE file, which every player reads, for as long
// as it is under 4 GiB; past that it is RF64, whose ds64 chunk holds the sizes a RIFF header's
// 32 bits cannot. The long file is sparse: only its first 64 KiB are kept, the rest
// counted.
TEST(RecordingFile, WavIsRiffUnderFourGiBAndRf64Past)
{
    struct Case {
        std::uint64_t samples;
        const char* riff;
    };
    const std::uint64_t past = (std::uint64_t(1) << 31) + 44100; // 4 GiB of data and 1 s
    for (const Case& c : {Case{44100, "RIFF"}, Case{past, "RF64"}}) {
        SCOPED_TRACE(c.samples);
        auto storage =
            std::make_unique<MemoryStorage>(INT64_MAX, c.samples < past ? INT64_MAX : 64 * 1024);
        const auto bytes = storage->bytes();
        auto file = create(std::move(storage), kWav);
        ASSERT_TRUE(file);
        const Samples block = noise(std::size_t(1) << 20);
        for (std::uint64_t at = 0; at < c.samples; at += block.size()) {
            const std::size_t n =
                std::size_t(std::min<std::uint64_t>(block.size(), c.samples - at));
            ASSERT_EQ(file->write(block.data(), n), n);
        }
        ASSERT_TRUE(file->close().ok()) << file->error();
        EXPECT_EQ(file->samplesHeld(), c.samples);

        EXPECT_EQ(tag(*bytes, 0), c.riff);
        EXPECT_EQ(tag(*bytes, 8), "WAVE");
        // The header was rewritten in place: the first samples follow the data chunk's
        // header, whatever it became.
        std::size_t data = 12;
        while (data + 8 < bytes->kept.size() && tag(*bytes, data) != "data")
            data += 8 + std::size_t(little(*bytes, data + 4, 4));
        ASSERT_EQ(tag(*bytes, data), "data");
        Samples first(100);
        std::memcpy(first.data(), bytes->kept.data() + data + 8, 200);
        EXPECT_EQ(first, Samples(block.begin(), block.begin() + 100));
        const auto dataBytes = std::int64_t(2 * c.samples);
        if (tag(*bytes, 0) == "RIFF") {
            EXPECT_EQ(little(*bytes, 4, 4), std::uint64_t(bytes->length - 8));
            // A plain PCM format chunk (WAVE_FORMAT_PCM, 16 bytes), as any WAV reader knows.
            EXPECT_EQ(tag(*bytes, 44), "fmt ");
            EXPECT_EQ(little(*bytes, 48, 4), 16u);
            EXPECT_EQ(little(*bytes, 52, 2), 1u);
            sf_count_t frames = 0;
            EXPECT_EQ(decode(*bytes, &frames), Samples(block.begin(), block.begin() + 44100));
            EXPECT_EQ(frames, 44100);
        } else {
            // RF64: the RIFF size is all ones and the ds64 chunk follows WAVE.
            EXPECT_EQ(little(*bytes, 4, 4), 0xFFFFFFFFu);
            EXPECT_EQ(tag(*bytes, 12), "ds64");
            EXPECT_EQ(little(*bytes, 20, 8), std::uint64_t(bytes->length - 8));
            EXPECT_EQ(little(*bytes, 28, 8), std::uint64_t(dataBytes));
            EXPECT_EQ(little(*bytes, 36, 8), c.samples);
        }
    }
}

// A disk that fills while recording: the writer's thread closes the file at once and
// publishes the failure, and the file holds, complete and in order, exactly the samples
// the failure says it holds. A FLAC encoder takes more than it could write: what counts is
// what decodes, and the FLAC's header is given that length.
TEST(RecordingWriter, AFullDiskIsPublishedAtOnceWithWhatTheFileHolds)
{
    const Samples samples = noise(100000);
    for (const int format : {kWav, kFlac}) {
        SCOPED_TRACE(format);
        auto storage = std::make_unique<MemoryStorage>(60 * 1024);
        const auto bytes = storage->bytes();
        auto file = create(std::move(storage), format);
        ASSERT_TRUE(file);
        capture::SampleRing ring(std::size_t(1) << 17);
        auto started =
            capture::RecordingWriter::start(ring, std::move(file), std::chrono::milliseconds(1));
        ASSERT_TRUE(started);
        auto& writer = *started.value();
        EXPECT_EQ(writer.failure(), nullptr);
        ring.write(samples.data(), samples.size());
        // Published by the writer's thread while it runs, long before finish().
        while (!writer.failure())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const capture::RecordingWriter::Failure failure = *writer.failure();
        EXPECT_EQ(failure.reason, "No space left on device");
        EXPECT_GT(failure.samples, 0u);
        EXPECT_LT(failure.samples, samples.size());

        sf_count_t headerFrames = 0;
        EXPECT_EQ(decode(*bytes, &headerFrames),
                  Samples(samples.begin(), samples.begin() + std::ptrdiff_t(failure.samples)));
        EXPECT_EQ(headerFrames, sf_count_t(failure.samples));

        const capture::RecordingWriter::Summary summary = writer.finish();
        EXPECT_EQ(summary.samples, failure.samples);
        EXPECT_EQ(summary.samples + summary.lost, samples.size());
        EXPECT_EQ(summary.error, failure.reason);
    }
}

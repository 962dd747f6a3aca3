/*
 * Gives tests a scratch folder and moves 16-bit sound files between memory and disk through
 * libsndfile. The library counts in frames and the vectors hold interleaved samples, so the
 * channel count converts between the two. A file that cannot be opened becomes a gtest failure
 * with a false or empty result.
 */
#include "soundfiles.h"

#include <gtest/gtest.h>
#include <random>
#include <sndfile.h>

TempFolder::TempFolder()
{
    // create_directories accepts a folder that already exists, so only these random numbers keep
    // concurrent runs apart.
    std::random_device random;
    path = std::filesystem::temp_directory_path() /
           ("hm-inputs-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path);
}

TempFolder::~TempFolder()
{
    // With an error code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

bool writeSoundFile(const std::filesystem::path& path, std::span<const std::int16_t> frames,
                    int rate, int channels, int format)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return false;
    }
    // Whole frames only: 10 samples in 2 channels are 5 frames.
    const auto count = sf_count_t(frames.size()) / channels;
    const bool ok = sf_writef_short(file, frames.data(), count) == count;
    sf_close(file);
    EXPECT_TRUE(ok) << path;
    return ok;
}

std::vector<std::int16_t> readSoundFile(const std::filesystem::path& path, int* rate,
                                        std::size_t maxFrames)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return {};
    }
    if (rate)
        *rate = info.samplerate;
    const auto frames = std::min(std::size_t(info.frames), maxFrames);
    std::vector<std::int16_t> samples(frames * std::size_t(info.channels));
    // Shrinks to the frames really read, which may be fewer than the header announced.
    samples.resize(std::size_t(sf_readf_short(file, samples.data(), sf_count_t(frames))) *
                   std::size_t(info.channels));
    sf_close(file);
    return samples;
}

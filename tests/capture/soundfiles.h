#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// A folder of its own under the system's temporary folder, removed with everything in it
// when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path file(const std::string& name) const { return path / name; }

private:
    std::filesystem::path path;
};

// Writes interleaved 16-bit frames with libsndfile; format as in SF_INFO (e.g.
// SF_FORMAT_WAV | SF_FORMAT_PCM_16). False, with a gtest failure, when it cannot.
bool writeSoundFile(const std::filesystem::path& path, std::span<const std::int16_t> frames,
                    int rate, int channels, int format);

// Reads every frame of a sound file, interleaved, as libsndfile gives them.
std::vector<std::int16_t> readSoundFile(const std::filesystem::path& path, int* rate = nullptr,
                                        std::size_t maxFrames = SIZE_MAX);

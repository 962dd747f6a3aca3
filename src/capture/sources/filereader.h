#pragma once

#include "capture/core/samplereader.h"

#include <memory>
#include <string>

namespace capture {

// Reads an audio file that libsndfile decodes (WAV, FLAC, Ogg Vorbis, ...) as 44,100 Hz
// mono 16-bit: the channels mixed to their mean and, at any other rate, resampled with
// libsamplerate as the file is read. The file is read in blocks, never whole, so recordings
// of hours take no more memory than short ones. A mono file of 16-bit integers at 44,100 Hz
// comes through bit-exact. At another rate, N frames give N x 44,100 / rate
// samples, rounded.
class FileReader final : public SampleReader {
public:
    // Fails with ErrorCode::Unreadable and the reason in libsndfile's or libsamplerate's
    // words when the file cannot be opened as audio. Only a regular file is opened: a
    // FIFO, device, socket or directory is refused by its type, without waiting.
    static Result<std::unique_ptr<FileReader>> open(const std::string& path);
    ~FileReader() override;

    // A decoding error ends the samples early; endStatus() then says where and why.
    std::size_t read(std::int16_t* out, std::size_t count) override;
    // ErrorCode::Unreadable once the file could not be read to its end: "Audio file
    // 'rec.flac' cannot be read past 14.9 s (of 30.0 s): flac decoder lost sync." (the
    // length when the file gives one).
    Status endStatus() const override;

private:
    struct Impl; // libsndfile's and libsamplerate's state
    explicit FileReader(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> impl;
};

} // namespace capture

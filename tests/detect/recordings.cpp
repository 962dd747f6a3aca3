#include "recordings.h"

#include "accoupling.h"
#include "capture/sources/filereader.h"
#include "detect/qrsdetector.h"
#include "shareddata.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>

namespace detect::test {

std::string recordingsFolder(const std::string& sourceDir)
{
    return sharedData("ecg", sourceDir).lexically_normal().string();
}

std::optional<RecordingBeats> detectInRecording(const std::string& path, std::string* error)
{
    auto opened = capture::FileReader::open(path);
    if (!opened) {
        if (error)
            *error = opened.error().reason;
        return std::nullopt;
    }
    const std::unique_ptr<capture::FileReader> reader = std::move(opened).value();
    RecordingBeats beats;
    QrsDetector plain, coupled;
    AcCoupling coupling;
    std::array<std::int16_t, 4096> block{};
    std::array<std::int16_t, 4096> coupledBlock{};
    while (const std::size_t n = reader->read(block.data(), block.size())) {
        for (std::size_t i = 0; i < n; ++i)
            coupledBlock[i] = coupling(block[i]);
        plain.process(std::span(block.data(), n),
                      [&](const Beat& b) { beats.plain.push_back(b.peakSample); });
        coupled.process(std::span(coupledBlock.data(), n),
                        [&](const Beat& b) { beats.acCoupled.push_back(b.peakSample); });
        beats.samples += n;
    }
    plain.finish([&](const Beat& b) { beats.plain.push_back(b.peakSample); });
    coupled.finish([&](const Beat& b) { beats.acCoupled.push_back(b.peakSample); });
    return beats;
}

std::optional<std::vector<double>> referenceBeats(const std::string& path, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        if (error)
            *error = "cannot read " + path;
        return std::nullopt;
    }
    return scoring::readReference(in, error);
}

scoring::Score scoreBeats(const std::vector<std::uint64_t>& peaks,
                          const std::vector<double>& reference)
{
    std::vector<scoring::DetectedBeat> detected;
    for (std::uint64_t p : peaks) {
        const double t = double(p) / 44100.0;
        if (t >= kScoredFrom)
            detected.push_back({t, 0, std::nullopt});
    }
    std::vector<double> scored;
    for (double t : reference) {
        if (t >= kScoredFrom)
            scored.push_back(t);
    }
    return scoring::score(detected, scored, 0.15);
}

} // namespace detect::test

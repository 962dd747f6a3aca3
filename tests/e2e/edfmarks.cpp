// Whether an EDF+ recording marks its run's beats: edfmarks FILE.edf BEATS.csv
// Every beat row of the beat log must be an annotation "Beat" and its rate to a tenth at
// the row's signal_ms (else its time_ms), every no-beat row one "No beat" at its time_ms,
// to 0.1 ms, and nothing else; and a beat with a signal_ms must lie on its R wave: the
// largest sample within 100 ms of it no more than 10 ms away, for every beat but at most
// one (the sound server, on a machine a parallel sanitizer suite loads, may lose a block
// in a QRS: the file and the detector then see the same broken beat). Prints what it
// found; exits 1 when anything differs.

#include "edfreader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: edfmarks FILE.edf BEATS.csv\n");
        return 2;
    }
    const EdfContents edf = readWithEdflib(argv[1]);
    if (!edf.error.empty()) {
        std::printf("%s: %s\n", argv[1], edf.error.c_str());
        return 1;
    }
    const std::vector<EdfMark> annotations = inTimeOrder(edf.annotations);
    std::ifstream log(argv[2]);
    const std::vector<LoggedMark> expected = marksOfBeatLog(log);
    bool ok = annotations.size() == expected.size();
    std::printf("%zu annotations, %zu events in the beat log, %.1f s of signal at %g Hz\n",
                annotations.size(), expected.size(), double(edf.records) * edf.recordSeconds,
                edf.samplesPerRecord / edf.recordSeconds);
    const double rate = edf.samplesPerRecord / edf.recordSeconds;
    double farthestMs = 0;
    int offPeak = 0; // beats whose largest sample lies more than 10 ms away
    for (std::size_t i = 0; i < std::min(annotations.size(), expected.size()); ++i) {
        const EdfMark& got = annotations[i];
        const EdfMark& want = expected[i].mark;
        if (std::fabs(got.onsetSeconds - want.onsetSeconds) > 0.00006 || got.text != want.text) {
            std::printf("annotation %zu: '%s' at %.4f s, the log's '%s' at %.4f s\n", i,
                        got.text.c_str(), got.onsetSeconds, want.text.c_str(), want.onsetSeconds);
            ok = false;
        }
        if (!expected[i].atPeak)
            continue;
        const long at = std::lround(got.onsetSeconds * rate);
        const long reach = std::lround(0.1 * rate);
        long best = at;
        for (long k = std::max(0L, at - reach);
             k <= std::min(long(edf.digital.size()) - 1, at + reach); ++k)
            if (std::abs(edf.digital[std::size_t(k)]) > std::abs(edf.digital[std::size_t(best)]))
                best = k;
        const double offMs = std::fabs(double(best - at)) * 1000 / rate;
        if (offMs > 10) {
            std::printf("beat at %.4f s: the largest sample %.1f ms away\n", got.onsetSeconds,
                        offMs);
            ++offPeak;
        } else {
            farthestMs = std::max(farthestMs, offMs);
        }
    }
    std::printf("R waves: the largest sample at most %.1f ms from a beat's annotation, but "
                "for %d\n",
                farthestMs, offPeak);
    if (offPeak > 1)
        ok = false;
    std::printf("%s\n", ok ? "edfmarks: every event marked" : "edfmarks: FAILED");
    return ok ? 0 : 1;
}

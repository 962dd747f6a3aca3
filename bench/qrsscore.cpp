// Scores the QRS detector on the shared recordings: for each MIT-BIH record, sensitivity
// and positive predictivity against its reference beats (a detected beat matches within
// 150 ms, each at most once; the first 6 s are not scored), plain and through a sound
// card's 20 Hz AC coupling, then the totals; and the averaged rate of aami3a (ventricular
// bigeminy, true rate 80 per minute) after its first 10 s. The records are read in
// parallel.
//
// Usage: qrsscore [--errors] [FOLDER]  (default: $HM_ECG_DIR, else ../shared/ecg beside the
// sources). --errors also lists, per record, the times (s) of the missed reference beats (FN)
// and of the false detections (FP), plain and AC-coupled, to see where the errors lie.

#include "detect/averagedrate.h"
#include "recordings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

namespace {

struct Errors {
    std::vector<double> missed; // reference beats without a detection, seconds
    std::vector<double> extra;  // detections without a reference beat, seconds
};

struct Row {
    std::string record;
    scoring::Score plain, coupled;
    Errors plainErrors, coupledErrors;
    std::string error;
};

// The unmatched beats on each side, paired as the score pairs them: closest pairs first,
// within 150 ms, each beat at most once, the first seconds left out.
Errors unmatched(const std::vector<std::uint64_t>& peaks, const std::vector<double>& reference)
{
    std::vector<double> detected, scored;
    for (std::uint64_t p : peaks)
        if (double(p) / 44100.0 >= detect::test::kScoredFrom)
            detected.push_back(double(p) / 44100.0);
    for (double t : reference)
        if (t >= detect::test::kScoredFrom)
            scored.push_back(t);
    std::vector<std::tuple<double, std::size_t, std::size_t>> pairs; // distance, ref, det
    for (std::size_t d = 0; d < detected.size(); ++d) {
        auto r = std::lower_bound(scored.begin(), scored.end(), detected[d] - 0.15);
        for (; r != scored.end() && *r <= detected[d] + 0.15; ++r)
            pairs.emplace_back(std::abs(*r - detected[d]), std::size_t(r - scored.begin()), d);
    }
    std::sort(pairs.begin(), pairs.end());
    std::vector<bool> refTaken(scored.size()), detTaken(detected.size());
    for (const auto& [distance, r, d] : pairs) {
        if (!refTaken[r] && !detTaken[d])
            refTaken[r] = detTaken[d] = true;
    }
    Errors e;
    for (std::size_t r = 0; r < scored.size(); ++r)
        if (!refTaken[r])
            e.missed.push_back(scored[r]);
    for (std::size_t d = 0; d < detected.size(); ++d)
        if (!detTaken[d])
            e.extra.push_back(detected[d]);
    return e;
}

void printTimes(const std::string& record, const char* what, const std::vector<double>& times)
{
    std::printf("%s %s:", record.c_str(), what);
    for (double t : times)
        std::printf(" %.2f", t);
    std::printf("\n");
}

double percent(std::size_t part, std::size_t whole)
{
    return whole == 0 ? 0.0 : 100.0 * double(part) / double(whole);
}

void print(const char* name, const scoring::Score& plain, const scoring::Score& coupled)
{
    std::printf("| %s | %zu | %.2f | %.2f | %zu | %zu | %.2f | %.2f | %zu | %zu |\n", name,
                plain.references, percent(plain.matched, plain.references),
                percent(plain.matched, plain.detected), plain.references - plain.matched,
                plain.detected - plain.matched, percent(coupled.matched, coupled.references),
                percent(coupled.matched, coupled.detected), coupled.references - coupled.matched,
                coupled.detected - coupled.matched);
}

} // namespace

int main(int argc, char** argv)
{
    int arg = 1;
    const bool listErrors = argc > arg && std::string_view(argv[arg]) == "--errors";
    if (listErrors)
        ++arg;
    const std::string folder =
        argc > arg ? argv[arg] : detect::test::recordingsFolder(HM_SOURCE_DIR);
    if (folder.empty()) {
        std::fprintf(stderr, "qrsscore: no recordings folder (give one, or set HM_ECG_DIR)\n");
        return 2;
    }
    std::vector<Row> rows;
    for (const char* r : {"100", "105", "108", "113", "208"})
        rows.push_back(Row{r, {}, {}, {}, {}, {}});
    std::vector<std::uint64_t> bigeminy;
    std::string bigeminyError;

    std::vector<std::thread> threads;
    for (Row& row : rows) {
        threads.emplace_back([&folder, &row] {
            const auto reference =
                detect::test::referenceBeats(folder + "/" + row.record + ".csv", &row.error);
            if (!reference)
                return;
            const auto beats =
                detect::test::detectInRecording(folder + "/" + row.record + ".wav", &row.error);
            if (!beats)
                return;
            row.plain = detect::test::scoreBeats(beats->plain, *reference);
            row.coupled = detect::test::scoreBeats(beats->acCoupled, *reference);
            row.plainErrors = unmatched(beats->plain, *reference);
            row.coupledErrors = unmatched(beats->acCoupled, *reference);
        });
    }
    threads.emplace_back([&] {
        if (const auto beats =
                detect::test::detectInRecording(folder + "/aami3a.wav", &bigeminyError))
            bigeminy = beats->plain;
    });
    for (std::thread& t : threads)
        t.join();

    int status = 0;
    std::printf(
        "| record | beats | Se %% | +P %% | FN | FP | Se %% AC | +P %% AC | FN AC | FP AC |\n"
        "|---|---|---|---|---|---|---|---|---|---|\n");
    scoring::Score total, totalCoupled;
    for (const Row& row : rows) {
        if (!row.error.empty()) {
            std::fprintf(stderr, "qrsscore: %s: %s\n", row.record.c_str(), row.error.c_str());
            status = 1;
            continue;
        }
        print(row.record.c_str(), row.plain, row.coupled);
        scoring::add(total, row.plain);
        scoring::add(totalCoupled, row.coupled);
    }
    print("total", total, totalCoupled);
    if (listErrors) {
        std::printf("\nunmatched beats, seconds:\n");
        for (const Row& row : rows) {
            if (!row.error.empty())
                continue;
            printTimes(row.record, "FN", row.plainErrors.missed);
            printTimes(row.record, "FP", row.plainErrors.extra);
            printTimes(row.record, "FN AC", row.coupledErrors.missed);
            printTimes(row.record, "FP AC", row.coupledErrors.extra);
        }
    }

    if (!bigeminyError.empty()) {
        std::fprintf(stderr, "qrsscore: aami3a: %s\n", bigeminyError.c_str());
        return 1;
    }
    detect::AveragedRate rate;
    double lowest = 1e9, highest = 0, last = 0;
    for (std::uint64_t p : bigeminy) {
        const auto bpm = rate.addBeat(p);
        if (bpm && double(p) / 44100.0 >= 10.0) {
            lowest = std::min(lowest, *bpm);
            highest = std::max(highest, *bpm);
            last = *bpm;
        }
    }
    std::printf("\naami3a (true rate 80 per minute): %zu beats; averaged rate after 10 s from "
                "%.2f to %.2f, %.2f at the end\n",
                bigeminy.size(), lowest, highest, last);
    return status;
}

// pacetune: the paced-beat rule's constants (detect::PaceRule) chosen by leave-one-record-out
// cross-validation over a folder of WFDB records with reference annotations.
//
// Usage: pacetune [--from S] [--threads N] [--beats FILE] FOLDER
//
// Each record is read as --analyze --detector qrs reads it (its first ECG lead resampled to
// the detector's working rate, its own values handed to the detector as they are read), and
// at each beat the QRS detector reports, the own-sample spike about it is measured as the
// classifier measures it (detect::ownSpikeNear, at the moment the classifier does) for every
// `apart` of the grid. The detector's own class checks the measure: with the code's rule the
// beats called '/' must be the same. Each detection from --from seconds (300) is matched to
// the nearest reference beat within 150 ms; a reference '/' or 'f' (paced, paced fusion)
// beat is paced. Se of '/' = paced reference beats whose detection is '/' over the paced
// reference beats; +P = those over every '/' (a '/' on any other beat, or on none, is false).
//
// The search: every rule of the grid below on every record; for each record left out, the
// rule with the best gross Se + +P (%) of '/' over the other records (ties to the rule
// nearest the code's, in grid steps), scored on the record left out. Prints the code's
// figures, the held-out ones and those of the rule chosen on all records, each fold's
// choice where it differs from the code's, and for the paced reference beats the code's rule
// misses, which of its tests fail. --beats FILE writes every matched detection's measures
// (CSV) for a closer look.

#include "analysis/beatpass.h"
#include "capture/inputs/fileinput.h"
#include "capture/records/channelchoice.h"
#include "capture/records/recordreader.h"
#include "capture/wfdb/wfdbannotations.h"
#include "detect/ownspike.h"
#include "detect/qrsdetector.h"
#include "detect/ratespikefinder.h"
#include "detect/spikefinder.h"
#include "scoring/beatbybeat.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const double kSteep[] = {1.25, 1.5, 1.75, 2.0, 2.25, 2.5, 3.0};
const double kBack[] = {0.2, 0.3, 0.4, 0.5, 0.6, 0.7};
const double kShare[] = {0.7, 0.75, 0.8, 0.85, 0.9, 0.95};
const std::uint64_t kApart[] = {2, 3, 4, 5, 6};
const bool kLeads[] = {false, true};
// How long the excursion may last, in samples at 360 Hz (halfway between whole numbers:
// at 360 Hz the bound is a whole number of samples); the last no bound.
const double kLasts[] = {6.5 / 360,  7.5 / 360,  8.5 / 360, 9.5 / 360,
                         10.5 / 360, 11.5 / 360, HUGE_VAL};
constexpr std::size_t kAparts = std::size(kApart);

struct Rule {
    detect::PaceRule rule;
    std::size_t apartIndex = 0;
    int steps = 0; // grid steps from the code's rule
};

std::vector<Rule> grid()
{
    const detect::PaceRule code;
    const auto index = [](const auto& values, auto v) {
        return int(std::find(std::begin(values), std::end(values), v) - std::begin(values));
    };
    const int s0 = index(kSteep, code.steep), b0 = index(kBack, code.back),
              h0 = index(kShare, code.share), a0 = index(kApart, code.apart),
              l0 = index(kLeads, code.leads), t0 = index(kLasts, code.lasts);
    std::vector<Rule> rules;
    for (int s = 0; s < int(std::size(kSteep)); ++s)
        for (int b = 0; b < int(std::size(kBack)); ++b)
            for (int h = 0; h < int(std::size(kShare)); ++h)
                for (int a = 0; a < int(kAparts); ++a)
                    for (int l = 0; l < int(std::size(kLeads)); ++l)
                        for (int t = 0; t < int(std::size(kLasts)); ++t) {
                            Rule r;
                            r.rule = {kSteep[s], kApart[a], kBack[b],
                                      kShare[h], kLeads[l], kLasts[t]};
                            r.apartIndex = std::size_t(a);
                            r.steps = std::abs(s - s0) + std::abs(b - b0) + std::abs(h - h0) +
                                      std::abs(a - a0) + std::abs(l - l0) + std::abs(t - t0);
                            rules.push_back(r);
                        }
    return rules;
}

// One detection from --from on: what it matched and its measures at each `apart`.
struct Detection {
    std::int64_t sample = 0; // the record's own sample of its R peak
    char reference = 0;      // the matched reference beat's symbol's class: '/', 'f', 'o'
                             // (any other), 0 (none within the window)
    char type = 'N';         // the detector's class
    detect::OwnSpike spike[kAparts];
};

struct Record {
    std::string name;
    std::string header;
    bool ownRateSpikes = false; // its rate shows spikes (detect::BeatClassifier::kSpikeRate)
    std::size_t paced = 0;      // paced reference beats from --from on
    std::size_t fusion = 0;     // of them 'f'
    std::vector<Detection> detections;
    std::string error;
};

bool isPaced(char reference)
{
    return reference == '/' || reference == 'f';
}

// The record's beat annotations' symbols, in order; empty with *error when unreadable.
std::vector<std::string> beatSymbols(const std::string& atr, std::string* error)
{
    std::ifstream in(atr, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const auto parsed = capture::wfdb::parseAnnotations(bytes, atr);
    if (!in.is_open() || !parsed) {
        *error = atr + (parsed ? ": cannot be read" : ": " + parsed.error().reason);
        return {};
    }
    std::vector<std::string> symbols;
    for (const auto& a : parsed->list)
        if (capture::wfdb::isBeatCode(a.code))
            symbols.push_back(capture::wfdb::annotationSymbol(a.code));
    return symbols;
}

// Reads and measures one record (see the top of the file); sets r.error on failure.
void measureRecord(Record& r, double from)
{
    const auto reference = capture::fileReferenceBeats(r.header);
    if (!reference) {
        r.error = reference.error().reason;
        return;
    }
    const double frameRate = reference->frameRate;
    const std::vector<std::string> symbols =
        beatSymbols(r.header.substr(0, r.header.size() - 4) + ".atr", &r.error);
    const std::vector<std::int64_t> refBeats = scoring::toSamples(reference->times, frameRate);
    if (symbols.size() != refBeats.size()) {
        if (r.error.empty())
            r.error = "beat codes and beats differ in number";
        return;
    }
    const scoring::BeatComparison rules =
        scoring::beatComparison(frameRate, from, reference->seconds);

    auto opened = capture::openInputRecord(r.header, {});
    if (!opened) {
        r.error = opened.error().reason;
        return;
    }
    const auto channel = capture::chooseChannel(**opened, "");
    if (!channel) {
        r.error = channel.error().reason;
        return;
    }
    const double rate = (*opened)->channels()[std::size_t(*channel - 1)].rate;
    r.ownRateSpikes = rate >= 360;
    auto reader = capture::RecordReader::openAt(std::move(opened).value(), "",
                                                detect::QrsDetector::kWorkingRate);
    if (!reader) {
        r.error = reader.error().reason;
        return;
    }
    detect::QrsDetector detector(rate);
    detect::RateSpikeFinder finder(rate);
    (*reader)->setOwnRateObserver([&](std::span<const float> values) {
        detector.processOwnRate(values);
        finder.process(values);
    });
    analysis::BeatPass pass;
    std::vector<Detection> all;
    const auto keep = [&](const detect::Beat& b) {
        pass.peaks.push_back(b);
        Detection d;
        d.type = b.type;
        for (std::size_t a = 0; a < kAparts; ++a)
            d.spike[a] = detect::ownSpikeNear(
                finder, b.peakSample / detect::SpikeFinder::kSlotLength, kApart[a]);
        d.sample = std::llround(analysis::peakSeconds(b.peakSample) * frameRate);
        all.push_back(d);
    };
    std::vector<float> block(4096);
    while (const std::size_t n = (*reader)->readValues(block.data(), block.size()))
        detector.processWorking({block.data(), n}, keep);
    if (const capture::Status end = (*reader)->endStatus(); !end) {
        r.error = end.error().reason;
        return;
    }
    detector.finish(keep);
    pass.rate = rate;
    pass.values = (*reader)->valuesRead();
    pass.workingRate = true;
    all.resize(analysis::beatsShown(pass));

    for (std::size_t k = 0; k < refBeats.size(); ++k)
        if (refBeats[k] >= rules.start && (symbols[k] == "/" || symbols[k] == "f")) {
            ++r.paced;
            r.fusion += symbols[k] == "f";
        }
    for (Detection& d : all) {
        if (d.sample < rules.start)
            continue;
        const auto near =
            std::lower_bound(refBeats.begin(), refBeats.end(), d.sample - rules.window);
        std::int64_t best = rules.window + 1;
        for (auto it = near; it != refBeats.end() && *it <= d.sample + rules.window; ++it)
            if (std::llabs(*it - d.sample) < best) {
                best = std::llabs(*it - d.sample);
                const std::string& s = symbols[std::size_t(it - refBeats.begin())];
                d.reference = s == "/" ? '/' : s == "f" ? 'f' : 'o';
            }
        r.detections.push_back(d);
    }
}

struct Counts {
    std::size_t found = 0;  // paced reference beats called '/'
    std::size_t paced = 0;  // paced reference beats
    std::size_t falses = 0; // '/' on any other beat or on none
};

Counts countRule(const Record& r, const Rule& rule)
{
    Counts c;
    c.paced = r.paced;
    if (!r.ownRateSpikes)
        return c;
    for (const Detection& d : r.detections)
        if (detect::isPacingSpike(d.spike[rule.apartIndex], rule.rule)) {
            if (isPaced(d.reference))
                ++c.found;
            else
                ++c.falses;
        }
    return c;
}

void add(Counts& total, const Counts& c)
{
    total.found += c.found;
    total.paced += c.paced;
    total.falses += c.falses;
}

double se(const Counts& c)
{
    return c.paced ? 100.0 * double(c.found) / double(c.paced) : 100.0;
}

double pp(const Counts& c)
{
    return c.found + c.falses ? 100.0 * double(c.found) / double(c.found + c.falses) : 100.0;
}

std::string describe(const detect::PaceRule& r)
{
    char lasts[32] = "any";
    if (std::isfinite(r.lasts))
        std::snprintf(lasts, sizeof lasts, "%.0f", std::floor(r.lasts * 360));
    char text[160];
    std::snprintf(text, sizeof text,
                  "steep %.2f, back %.1f, share %.2f, apart %llu, leads %s, lasts %s", r.steep,
                  r.back, r.share, static_cast<unsigned long long>(r.apart), r.leads ? "yes" : "no",
                  lasts);
    return text;
}

// The figures of per-record counts: 102's, 217's (any paced record's) and the false '/'
// of the others.
void printFigures(const char* what, const std::vector<Record>& records,
                  const std::vector<Counts>& counts)
{
    std::string row = std::string("| ") + what;
    Counts unpaced;
    std::string falses;
    for (std::size_t k = 0; k < records.size(); ++k) {
        const Counts& c = counts[k];
        if (c.paced > 0) {
            char cell[96];
            std::snprintf(cell, sizeof cell, " | %s: %zu of %zu, Se %.1f, +P %.1f",
                          records[k].name.c_str(), c.found, c.paced, se(c), pp(c));
            row += cell;
        } else {
            add(unpaced, c);
            if (c.falses)
                falses += (falses.empty() ? " (" : ", ") + records[k].name + ": " +
                          std::to_string(c.falses);
        }
    }
    std::printf("%s | %zu%s |\n", row.c_str(), unpaced.falses,
                falses.empty() ? "" : (falses + ")").c_str());
}

// Of the rules, the best by gross Se + +P over the records but `leftOut` (none: -1).
std::size_t choose(const std::vector<Rule>& rules, const std::vector<std::vector<Counts>>& counts,
                   std::ptrdiff_t leftOut)
{
    std::size_t best = 0;
    double bestScore = -1;
    for (std::size_t k = 0; k < rules.size(); ++k) {
        Counts total;
        for (std::size_t r = 0; r < counts[k].size(); ++r)
            if (std::ptrdiff_t(r) != leftOut)
                add(total, counts[k][r]);
        const double score = se(total) + pp(total);
        if (score > bestScore + 1e-9 ||
            (score > bestScore - 1e-9 && rules[k].steps < rules[best].steps)) {
            best = k;
            bestScore = score;
        }
    }
    return best;
}

// Which of the code's tests a paced beat it misses fails: the jump back, the steepness
// against the other jumps, the rise's share of the span, the return's order, the
// excursion's length (samples at 360 Hz: the rule's `lasts` x 360).
void printMisses(const std::vector<Record>& records)
{
    const detect::PaceRule code;
    std::size_t a0 = 0;
    while (kApart[a0] != code.apart)
        ++a0;
    constexpr int kTests = 5;
    std::printf("\n| record | paced missed ('f' of them) | no jump | fails: back, steep, share, "
                "order, lasts | that alone: back, steep, share, order, lasts | no match |\n"
                "|---|---|---|---|---|---|\n");
    for (const Record& r : records) {
        if (r.paced == 0)
            continue;
        std::size_t missed = 0, fusion = 0, none = 0, matched = 0;
        std::size_t fails[kTests] = {}, alone[kTests] = {};
        for (const Detection& d : r.detections) {
            if (!isPaced(d.reference))
                continue;
            ++matched;
            const detect::OwnSpike& s = d.spike[a0];
            if (detect::isPacingSpike(s, code))
                continue;
            ++missed;
            fusion += d.reference == 'f';
            if (!(s.spike.jump > 0)) {
                ++none;
                continue;
            }
            const bool fail[kTests] = {
                !(s.turn.back >= code.back * s.spike.jump), !(s.spike.jump >= code.steep * s.other),
                !(s.turn.rise <= code.share * s.span), code.leads && !s.turn.follows,
                !(s.turn.lasts <= code.lasts)};
            const int failed = int(std::count(std::begin(fail), std::end(fail), true));
            for (int t = 0; t < kTests; ++t) {
                fails[t] += fail[t];
                alone[t] += fail[t] && failed == 1;
            }
        }
        std::printf("| %s | %zu (%zu) | %zu | %zu, %zu, %zu, %zu, %zu | %zu, %zu, %zu, %zu, %zu | "
                    "%zu |\n",
                    r.name.c_str(), missed, fusion, none, fails[0], fails[1], fails[2], fails[3],
                    fails[4], alone[0], alone[1], alone[2], alone[3], alone[4],
                    r.paced - std::min(r.paced, matched));
    }
}

void writeBeats(const std::string& path, const std::vector<Record>& records)
{
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "pacetune: %s cannot be written\n", path.c_str());
        std::exit(1);
    }
    std::fprintf(out,
                 "record,sample,reference,type,jump,back,rise,span,at_slot,jump_at,follows,lasts");
    for (const std::uint64_t a : kApart)
        std::fprintf(out, ",other%llu", static_cast<unsigned long long>(a));
    std::fprintf(out, "\n");
    for (const Record& r : records)
        for (const Detection& d : r.detections) {
            const detect::OwnSpike& s = d.spike[0];
            std::fprintf(out, "%s,%lld,%c,%c,%.3f,%.3f,%.3f,%.3f,%llu,%llu,%d,%.0f", r.name.c_str(),
                         static_cast<long long>(d.sample), d.reference ? d.reference : '-', d.type,
                         s.spike.jump, s.turn.back, s.turn.rise, s.span,
                         static_cast<unsigned long long>(s.at),
                         static_cast<unsigned long long>(s.spike.at), int(s.turn.follows),
                         s.turn.lasts * 360);
            for (std::size_t a = 0; a < kAparts; ++a)
                std::fprintf(out, ",%.3f", d.spike[a].other);
            std::fprintf(out, "\n");
        }
    std::fclose(out);
}

} // namespace

int main(int argc, char** argv)
{
    double from = 300;
    int threads = 4;
    std::string folder, beatsFile;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--from" && i + 1 < argc)
            from = std::atof(argv[++i]);
        else if (a == "--threads" && i + 1 < argc)
            threads = std::max(1, std::atoi(argv[++i]));
        else if (a == "--beats" && i + 1 < argc)
            beatsFile = argv[++i];
        else if (folder.empty() && a[0] != '-')
            folder = a;
        else {
            std::fprintf(stderr,
                         "usage: pacetune [--from S] [--threads N] [--beats FILE] FOLDER\n");
            return 2;
        }
    }
    if (folder.empty()) {
        std::fprintf(stderr, "usage: pacetune [--from S] [--threads N] [--beats FILE] FOLDER\n");
        return 2;
    }

    namespace fs = std::filesystem;
    std::vector<Record> records;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const fs::path p = entry.path();
        if (p.extension() == ".hea" &&
            fs::exists(fs::path(folder) / (p.stem().string() + ".atr"))) {
            Record r;
            r.name = p.stem().string();
            r.header = p.string();
            records.push_back(std::move(r));
        }
    }
    if (ec || records.empty()) {
        std::fprintf(stderr, "pacetune: no WFDB records with annotations in '%s'\n",
                     folder.c_str());
        return 1;
    }
    std::sort(records.begin(), records.end(),
              [](const Record& a, const Record& b) { return a.name < b.name; });

    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < std::min<int>(threads, int(records.size())); ++t)
        pool.emplace_back([&] {
            for (std::size_t r; (r = next.fetch_add(1)) < records.size();)
                measureRecord(records[r], from);
        });
    for (std::thread& t : pool)
        t.join();
    for (const Record& r : records)
        if (!r.error.empty()) {
            std::fprintf(stderr, "pacetune: %s: %s\n", r.name.c_str(), r.error.c_str());
            return 1;
        }

    // The measure must be the classifier's: with the code's rule, the same beats '/'.
    const detect::PaceRule code;
    std::size_t a0 = 0;
    while (kApart[a0] != code.apart)
        ++a0;
    std::size_t differ = 0;
    for (const Record& r : records)
        for (const Detection& d : r.detections)
            differ +=
                (d.type == '/') != (r.ownRateSpikes && detect::isPacingSpike(d.spike[a0], code));
    if (differ) {
        std::fprintf(stderr, "pacetune: %zu beats' '/' differ from the detector's\n", differ);
        return 1;
    }

    const std::vector<Rule> rules = grid();
    std::vector<std::vector<Counts>> counts(rules.size(), std::vector<Counts>(records.size()));
    std::size_t codeIndex = 0;
    for (std::size_t k = 0; k < rules.size(); ++k) {
        if (rules[k].steps == 0)
            codeIndex = k;
        for (std::size_t r = 0; r < records.size(); ++r)
            counts[k][r] = countRule(records[r], rules[k]);
    }

    std::printf("%zu records from %g s, %zu rules; criterion gross Se + +P of '/'\n\n",
                records.size(), from, rules.size());
    std::printf("| rule | paced records | false '/' on the others |\n|---|---|---|\n");
    printFigures("the code's", records, counts[codeIndex]);
    std::vector<Counts> heldOut(records.size());
    std::string folds;
    for (std::size_t r = 0; r < records.size(); ++r) {
        const std::size_t k = choose(rules, counts, std::ptrdiff_t(r));
        heldOut[r] = counts[k][r];
        if (k != codeIndex) {
            const Counts& c = counts[k][r];
            const Counts& c0 = counts[codeIndex][r];
            char line[256];
            std::snprintf(line, sizeof line,
                          "| %s | %s | %zu of %zu, %zu false (code's: %zu, %zu false) |\n",
                          records[r].name.c_str(), describe(rules[k].rule).c_str(), c.found,
                          c.paced, c.falses, c0.found, c0.falses);
            folds += line;
        }
    }
    printFigures("held out in turn", records, heldOut);
    const std::size_t all = choose(rules, counts, -1);
    printFigures(("chosen on all (" + describe(rules[all].rule) + ")").c_str(), records,
                 counts[all]);
    std::printf("\nFolds whose choice differs from the code's (%s):\n\n"
                "| left out | chosen on the others | held out |\n|---|---|---|\n%s",
                describe(code).c_str(), folds.empty() ? "| none | | |\n" : folds.c_str());
    printMisses(records);
    if (!beatsFile.empty())
        writeBeats(beatsFile, records);
    return 0;
}

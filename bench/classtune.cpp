// classtune: the beat classifier's constants (detect::ClassRule) chosen by cross-validation
// on the WFDB records of a folder, scored as bench/ec57.sh scores the program's classes:
// EC57's VEB statistics (V and E beats are VEB; a fusion or unclassifiable beat called V
// is not counted against) from 300 s, over the records without paced beats in their
// reference.
//
// Usage: classtune [--threads N] [--from S] [--folds K] [--constants NAME,...]
//                  [--records NAME,...] [--ec57 FILE] [FOLDER]
//   FOLDER       the records (default: $HM_ECG_DIR/wfdb, else ../shared/ecg/wfdb beside
//                the sources); those with a .atr
//   --threads    records read at once (default: the cores)
//   --folds      K folds: the records in name order (paced ones counted), the i-th in fold
//                i mod K (default 5), as bench/xval.sh makes them
//   --constants  vary only these constants of the grid, the others at the code's value
//   --records    use only these records
//   --ec57 FILE  the output of beatscore --ec57 (bench/ec57.sh --keep DIR: DIR/qrs-ec57.md)
//                on the same records: its gross VEB counts must be the code's here
//
// Each record is read once, as --analyze --detector qrs reads it (tuneset.h: its first ECG
// lead resampled to the detector's working rate, its own values handed to the detector for
// the pacing spikes), and at each beat the detector classifies, every rule of the grid
// classifies it too: one BeatClassifier per rule, each reading the detector's own filters
// at that moment and keeping its own clusters and intervals, so that a rule's classes carry
// into its later beats as they would in the program. What the input shows of a pacing
// spike depends on no class, and is worked out once a beat for all of them. The rule of the
// code's constants must give the detector's class on every beat, or the tool stops.
//
// The grid: each constant one step either side of the code's value (sharp also a second
// step up and "none", the sharpness rule left out: an infinite threshold, so in grid steps
// the furthest from the code's, past 1.1, and where the rule costs nothing on the training
// records the fold keeps it). For each fold, the rule with the best lower
// of gross VEB Se and +P on the other folds' records (ties to the rule nearest the code's,
// in grid steps), scored on the fold's own. Prints each fold's choice and held-out counts,
// the held-out gross figures beside the code's and those of the rule chosen on all records,
// and how each constant varies across the folds.

#include "analysis/beatpass.h"
#include "capture/inputs/fileinput.h"
#include "capture/records/channelchoice.h"
#include "capture/records/recordreader.h"
#include "capture/wfdb/wfdbannotations.h"
#include "capture/wfdb/wfdbannotationwriter.h"
#include "detect/beatclassifier.h"
#include "detect/classrule.h"
#include "detect/qrsdetector.h"
#include "scoring/beatbybeat.h"
#include "tuneset.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// One constant of the grid: its values, the code's among them.
struct Constant {
    const char* name;
    double detect::ClassRule::*member;
    std::vector<double> values;
};

const std::vector<Constant>& constantTable()
{
    static const std::vector<Constant> table = {
        {"noisy", &detect::ClassRule::noisy, {0.18, 0.2, 0.22}},
        {"someNoise", &detect::ClassRule::someNoise, {0.15, 0.18, 0.21}},
        {"narrow", &detect::ClassRule::narrow, {0.9, 1.0, 1.1}},
        {"lateWide", &detect::ClassRule::lateWide, {1.3, 1.4, 1.5}},
        {"lateTall", &detect::ClassRule::lateTall, {1.1, 1.2, 1.3}},
        {"prematureWide", &detect::ClassRule::prematureWide, {1.15, 1.25, 1.35}},
        {"sharp", &detect::ClassRule::sharp, {0.8, 0.9, 1.0, 1.1, detect::ClassRule::kNoSharp}},
    };
    return table;
}

// Where the code's value stands among a constant's values; -1 when not there.
int codeIndex(const Constant& c)
{
    const detect::ClassRule code;
    const auto at = std::find(c.values.begin(), c.values.end(), code.*c.member);
    return at == c.values.end() ? -1 : int(at - c.values.begin());
}

struct Rule {
    detect::ClassRule rule;
    std::vector<int> index; // per constant of the table, into its values
    int steps = 0;          // grid steps from the code's rule
};

// Every combination of the varied constants' values, the others at the code's.
std::vector<Rule> grid(const std::set<std::string>& only)
{
    const auto& table = constantTable();
    std::vector<Rule> rules(1);
    for (std::size_t k = 0; k < table.size(); ++k)
        rules[0].index.push_back(codeIndex(table[k]));
    for (std::size_t k = 0; k < table.size(); ++k) {
        if (!only.empty() && !only.count(table[k].name))
            continue;
        std::vector<Rule> next;
        for (const Rule& r : rules)
            for (int v = 0; v < int(table[k].values.size()); ++v) {
                Rule n = r;
                n.index[k] = v;
                n.rule.*table[k].member = table[k].values[std::size_t(v)];
                n.steps += std::abs(v - codeIndex(table[k]));
                next.push_back(n);
            }
        rules = std::move(next);
    }
    return rules;
}

std::string valueText(double v)
{
    if (std::isinf(v))
        return "none";
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// The constants of a rule that differ from the code's, or "the code's".
std::string describe(const Rule& r)
{
    const auto& table = constantTable();
    std::string text;
    for (std::size_t k = 0; k < table.size(); ++k)
        if (r.index[k] != codeIndex(table[k]))
            text += (text.empty() ? "" : ", ") + std::string(table[k].name) + " " +
                    valueText(table[k].values[std::size_t(r.index[k])]);
    return text.empty() ? "the code's" : text;
}

struct Record {
    tune::Record record;
    int fold = 0;
    std::vector<scoring::BeatCounts> veb; // per rule of the grid
    scoring::BeatCounts program;          // the detector's own classes
    std::string error;
};

// The record's beat annotations' codes, in order; nullopt with *error when unreadable.
std::optional<std::vector<int>> beatCodes(const std::string& atr, std::string* error)
{
    std::ifstream in(atr, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const auto parsed = capture::wfdb::parseAnnotations(bytes, atr);
    if (!in.is_open() || !parsed) {
        *error = atr + (parsed ? ": cannot be read" : ": " + parsed.error().reason);
        return std::nullopt;
    }
    std::vector<int> codes;
    for (const auto& a : parsed->list)
        if (capture::wfdb::isBeatCode(a.code))
            codes.push_back(a.code);
    return codes;
}

// Reads one record, classifies its beats by every rule and scores them (see the top of the
// file); sets r.error on failure, or when the code's rule and the detector disagree.
void classifyRecord(Record& r, const std::vector<Rule>& rules, std::size_t codeRule)
{
    const tune::Record& record = r.record;
    auto opened = capture::openInputRecord(record.header, {});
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
    auto reader = capture::RecordReader::openAt(std::move(opened).value(), "",
                                                detect::QrsDetector::kWorkingRate);
    if (!reader) {
        r.error = reader.error().reason;
        return;
    }
    detect::QrsDetector detector(rate);
    // Fed the same own-rate values as the detector's classifier: the spikes for every rule.
    detect::BeatClassifier spikes(rate);
    (*reader)->setOwnRateObserver([&](std::span<const float> values) {
        detector.processOwnRate(values);
        spikes.ownRate(values);
    });
    std::vector<detect::BeatClassifier> classifiers;
    classifiers.reserve(rules.size());
    for (const Rule& rule : rules)
        classifiers.emplace_back(rate, rule.rule);
    // types[b * rules + k]: beat b's class by rule k.
    std::vector<char> types;
    detector.setClassifyObserver([&](const detect::QrsFilter& filter, double position,
                                     std::uint64_t now, std::uint64_t peak, char) {
        const auto spike = spikes.spikeAt(filter, position, now, peak);
        for (detect::BeatClassifier& c : classifiers)
            types.push_back(c.classify(filter, position, now, spike));
    });
    analysis::BeatPass pass;
    const auto keep = [&](const detect::Beat& b) { pass.peaks.push_back(b); };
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
    const std::size_t shown = analysis::beatsShown(pass);
    if (types.size() != pass.peaks.size() * rules.size()) {
        r.error = "the classifier was not called once for each beat";
        return;
    }

    // Placed and coded as --analyze --annotations writes them, and scored as beatscore
    // --ec57 scores them.
    std::vector<std::int64_t> found;
    std::vector<int> codes;
    for (std::size_t b = 0; b < shown; ++b) {
        found.push_back(
            std::llround(analysis::peakSeconds(pass.peaks[b].peakSample) * record.frameRate));
        codes.push_back(capture::wfdb::beatCode(pass.peaks[b].type));
        if (types[b * rules.size() + codeRule] != pass.peaks[b].type) {
            r.error = "beat " + std::to_string(b) + ": the code's rule gives '" +
                      types[b * rules.size() + codeRule] + "', the detector '" +
                      pass.peaks[b].type + "'";
            return;
        }
    }
    r.program = scoring::compareBeatClasses(record.reference, found, codes, record.rules).veb();
    r.veb.resize(rules.size());
    for (std::size_t k = 0; k < rules.size(); ++k) {
        for (std::size_t b = 0; b < shown; ++b)
            codes[b] = capture::wfdb::beatCode(types[b * rules.size() + k]);
        r.veb[k] = scoring::compareBeatClasses(record.reference, found, codes, record.rules).veb();
    }
}

double lowerOf(const scoring::BeatCounts& c)
{
    return std::min(scoring::sensitivity(c).value_or(100),
                    scoring::positivePredictivity(c).value_or(100));
}

scoring::BeatCounts gross(const std::vector<Record>& records, std::size_t rule, int fold,
                          bool inFold)
{
    scoring::BeatCounts total;
    for (const Record& r : records)
        if ((r.fold == fold) == inFold)
            scoring::add(total, r.veb[rule]);
    return total;
}

// The rule with the best lower of gross Se and +P over the records outside `fold` (every
// record: fold -1), ties to the fewest steps from the code's, then to the first.
std::size_t choose(const std::vector<Rule>& rules, const std::vector<Record>& records, int fold)
{
    std::size_t best = 0;
    double bestScore = -1;
    for (std::size_t k = 0; k < rules.size(); ++k) {
        const double score = lowerOf(gross(records, k, fold, false));
        if (score > bestScore + 1e-9 ||
            (score > bestScore - 1e-9 && rules[k].steps < rules[best].steps)) {
            best = k;
            bestScore = score;
        }
    }
    return best;
}

std::string figure(const std::optional<double>& v)
{
    if (!v)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", *v);
    return text;
}

void printRow(const std::string& what, const scoring::BeatCounts& c)
{
    std::printf("| %s | %zu | %zu | %zu | %s | %s |\n", what.c_str(), c.truePositives,
                c.falseNegatives, c.falsePositives, figure(scoring::sensitivity(c)).c_str(),
                figure(scoring::positivePredictivity(c)).c_str());
}

// The gross VEB counts of beatscore --ec57's output: its "| gross, N records" row's
// second to fourth cells.
std::optional<scoring::BeatCounts> ec57Gross(const std::string& path)
{
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| gross, ", 0) != 0)
            continue;
        std::istringstream cells(line);
        std::string cell;
        std::vector<std::string> row;
        while (std::getline(cells, cell, '|'))
            row.push_back(cell);
        if (row.size() < 5)
            return std::nullopt;
        scoring::BeatCounts c;
        c.truePositives = std::strtoull(row[2].c_str(), nullptr, 10);
        c.falseNegatives = std::strtoull(row[3].c_str(), nullptr, 10);
        c.falsePositives = std::strtoull(row[4].c_str(), nullptr, 10);
        return c;
    }
    return std::nullopt;
}

std::set<std::string> splitList(const std::string& text)
{
    std::set<std::string> items;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty())
            items.insert(item);
    return items;
}

int usage(const std::string& why)
{
    std::fprintf(stderr,
                 "classtune: %s\nUsage: classtune [--threads N] [--from S] [--folds K] "
                 "[--constants NAME,...] [--records NAME,...] [--ec57 FILE] [FOLDER]\n",
                 why.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    int folds = 5;
    double from = 300;
    std::string folder, ec57;
    std::set<std::string> only, names;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--threads" && hasValue)
            threads = std::max(1, std::atoi(argv[++i]));
        else if (a == "--folds" && hasValue)
            folds = std::atoi(argv[++i]);
        else if (a == "--from" && hasValue)
            from = std::atof(argv[++i]);
        else if (a == "--constants" && hasValue)
            only = splitList(argv[++i]);
        else if (a == "--records" && hasValue)
            names = splitList(argv[++i]);
        else if (a == "--ec57" && hasValue)
            ec57 = argv[++i];
        else if (folder.empty() && !a.empty() && a[0] != '-')
            folder = a;
        else
            return usage("unknown option '" + a + "'");
    }
    if (folds < 2)
        return usage("--folds needs at least 2");
    for (const std::string& name : only)
        if (std::none_of(constantTable().begin(), constantTable().end(),
                         [&](const Constant& c) { return name == c.name; }))
            return usage("no constant '" + name + "' in the grid");
    for (const Constant& c : constantTable())
        if (codeIndex(c) < 0) {
            std::fprintf(stderr, "classtune: the code's %s is not among the grid's values\n",
                         c.name);
            return 1;
        }
    if (folder.empty()) {
        const char* ecg = std::getenv("HM_ECG_DIR");
        folder = ecg && *ecg ? std::string(ecg) + "/wfdb"
                             : std::string(HM_SOURCE_DIR) + "/../shared/ecg/wfdb";
    }

    std::string error;
    std::vector<tune::Record> loaded = tune::loadRecords(folder, from, &error);
    if (loaded.empty()) {
        std::fprintf(stderr, "classtune: %s\n", error.c_str());
        return 1;
    }
    // The folds over the records in name order, paced ones counted (as bench/xval.sh's),
    // which are then left out, as EC57 leaves them out of the VEB statistics.
    std::vector<Record> records;
    std::string paced;
    int position = 0;
    for (tune::Record& t : loaded) {
        if (!names.empty() && !names.count(t.name))
            continue;
        const int fold = position++ % folds;
        const auto codes = beatCodes(t.header.substr(0, t.header.size() - 4) + ".atr", &error);
        if (!codes) {
            std::fprintf(stderr, "classtune: %s\n", error.c_str());
            return 1;
        }
        if (codes->size() != t.reference.beats.size()) {
            std::fprintf(stderr, "classtune: %s: %zu beat codes for %zu beats\n", t.name.c_str(),
                         codes->size(), t.reference.beats.size());
            return 1;
        }
        if (std::any_of(codes->begin(), codes->end(),
                        [](int code) { return code == 12 || code == 38; })) { // PACE, PFUS
            paced += (paced.empty() ? "" : ", ") + t.name;
            continue;
        }
        t.reference.types = *codes;
        Record r;
        r.record = std::move(t);
        r.fold = fold;
        records.push_back(std::move(r));
    }
    if (records.empty()) {
        std::fprintf(stderr, "classtune: no unpaced records to score\n");
        return 1;
    }

    const std::vector<Rule> rules = grid(only);
    std::size_t codeRule = 0;
    while (rules[codeRule].steps != 0)
        ++codeRule;
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < std::min<int>(threads, int(records.size())); ++t)
        pool.emplace_back([&] {
            for (std::size_t r; (r = next.fetch_add(1)) < records.size();)
                classifyRecord(records[r], rules, codeRule);
        });
    for (std::thread& t : pool)
        t.join();
    for (const Record& r : records)
        if (!r.error.empty()) {
            std::fprintf(stderr, "classtune: %s: %s\n", r.record.name.c_str(), r.error.c_str());
            return 1;
        }

    scoring::BeatCounts program;
    for (const Record& r : records)
        scoring::add(program, r.program);
    if (!ec57.empty()) {
        const auto expected = ec57Gross(ec57);
        if (!expected) {
            std::fprintf(stderr, "classtune: %s: no gross VEB row of beatscore --ec57\n",
                         ec57.c_str());
            return 1;
        }
        if (expected->truePositives != program.truePositives ||
            expected->falseNegatives != program.falseNegatives ||
            expected->falsePositives != program.falsePositives) {
            std::fprintf(stderr,
                         "classtune: the code's VEB %zu/%zu/%zu (TP/FN/FP) is not %s's "
                         "%zu/%zu/%zu\n",
                         program.truePositives, program.falseNegatives, program.falsePositives,
                         ec57.c_str(), expected->truePositives, expected->falseNegatives,
                         expected->falsePositives);
            return 1;
        }
    }

    const std::string leftOut = paced.empty() ? "no paced records" : "without the paced " + paced;
    std::printf("%zu records from %g s (%s), %zu rules, %d folds; criterion the lower of gross "
                "VEB Se and +P on the training records\n\n",
                records.size(), from, leftOut.c_str(), rules.size(), folds);
    std::printf("| fold | records | chosen on the others | TP | FN | FP | Se %% | +P %% |\n"
                "|---|---|---|---|---|---|---|---|\n");
    std::vector<std::size_t> chosen;
    scoring::BeatCounts heldOut;
    for (int f = 0; f < folds; ++f) {
        std::string members;
        for (const Record& r : records)
            if (r.fold == f)
                members += (members.empty() ? "" : " ") + r.record.name;
        if (members.empty()) {
            chosen.push_back(codeRule);
            continue;
        }
        const std::size_t k = choose(rules, records, f);
        chosen.push_back(k);
        const scoring::BeatCounts c = gross(records, k, f, true);
        scoring::add(heldOut, c);
        std::printf("| %d | %s | %s | %zu | %zu | %zu | %s | %s |\n", f + 1, members.c_str(),
                    describe(rules[k]).c_str(), c.truePositives, c.falseNegatives, c.falsePositives,
                    figure(scoring::sensitivity(c)).c_str(),
                    figure(scoring::positivePredictivity(c)).c_str());
    }
    const std::size_t all = choose(rules, records, -1);
    std::printf("\n| VEB, %zu records | TP | FN | FP | gross Se %% | gross +P %% |\n"
                "|---|---|---|---|---|---|\n",
                records.size());
    printRow("the code's constants", gross(records, codeRule, -1, false));
    printRow("held out in turn (each fold by the rule chosen without it)", heldOut);
    printRow("chosen on all (" + describe(rules[all]) + "), on all",
             gross(records, all, -1, false));

    std::printf("\n| constant | the code's |");
    for (int f = 0; f < folds; ++f)
        std::printf(" fold %d |", f + 1);
    std::printf(" all |\n|---|---|");
    for (int f = 0; f <= folds; ++f)
        std::printf("---|");
    std::printf("\n");
    const auto& table = constantTable();
    for (std::size_t c = 0; c < table.size(); ++c) {
        if (!only.empty() && !only.count(table[c].name))
            continue;
        std::printf("| %s | %s |", table[c].name,
                    valueText(table[c].values[std::size_t(codeIndex(table[c]))]).c_str());
        for (int f = 0; f < folds; ++f)
            std::printf(
                " %s |",
                valueText(table[c].values[std::size_t(rules[chosen[std::size_t(f)]].index[c])])
                    .c_str());
        std::printf(" %s |\n",
                    valueText(table[c].values[std::size_t(rules[all].index[c])]).c_str());
    }
    return 0;
}

// beatscore: scores the beat logs of analyses against reference beats, one row per run
// and the total of the runs that have reference beats; or, with --ec57, a folder of WFDB
// records beat by beat as bxb scores them.
//
// Usage: beatscore --graph-time S --width W [--window S] [--from S] --run NAME LOG REFERENCE...
//        beatscore --ec57 [--from S] RECORDS TESTS
//        beatscore --af [--from S] [--on-reference] [--no-classes] [--no-atria] [--by-rhythm]
//                       RECORDS TESTS
//   --from: beats (detected and reference) before this time in the signal do not count.
//   REFERENCE: a CSV of reference beats (time_s,symbol), a record that carries its own
//   (a WFDB .hea with its .atr, an EDF+ file with beat annotations), or rate=BPM[@FROM] for a
//   signal whose true rate is known and steady, its shown rates judged from FROM seconds on (such
//   a run has no sensitivity and stays out of the total).
//   --ec57: every record of the folder TESTS (its header and data, linked there, beside its
//   detections NAME.qrs from heart-monitor --annotations TESTS, so that it opens as the
//   record with annotator qrs) against its reference annotations RECORDS/NAME.atr. The learning
//   period is the first 300 s unless --from says otherwise, the window 150 ms, flutter episodes
//   left out (src/scoring/beatbybeat.h). A Markdown table: per record TP, FN, FP, Se and +P; the
//   gross figures (of the summed counts); and the average of the per-record Se and +P. Then
//   the ventricular and supraventricular ectopic beats as bxb scores them from the beats'
//   codes (src/scoring/beatbybeat.h, ClassCounts): per record VEB and SVEB TP, FN, FP, Se and
//   +P, and their gross figures over the records without paced beats in their reference
//   (EC57 leaves those out).
//   --af: the same records' atrial fibrillation (the rhythm's AfTracker on the detections'
//   intervals) against the reference's rhythm annotations, "(AFIB" to the next change of
//   rhythm ("(AFL" is not fibrillation), from --from seconds on (default 300), as EC57 scores
//   episodes: per record and gross, episode Se and +P and duration Se and +P. With
//   --on-reference the reference's own beats stand for the detections (TESTS unused). The
//   beats' classes come from their codes (the reference's grouped as AAMI groups them);
//   --no-classes scores the beats by their timing alone, as the classic detector's are. The
//   detections' P-wave presence and atrial organisation come from their NUM fields
//   (heart-monitor writes them there, rhythm::atriaToNum; a reference has none); --no-atria
//   leaves them out, the R-R intervals alone deciding. --by-rhythm adds a table of where the
//   fibrillation found lies by the reference's rhythm label (false AF by what it really is),
//   and of the reference's fibrillation missed. --nn-tolerance, --most-above-chance,
//   --chance-span, --most-steady-nn and --least-nn-pairs set the tracker's test of steady N-N
//   pairs, --most-paced its share of paced beats that says paced rhythm, --rejoin-s its
//   joining of an
//   episode to the one before across a brief break (rhythm::AfTracker::Settings), in place
//   of the program's, to search them.

#include "capture/inputs/fileinput.h"
#include "capture/wfdb/wfdbannotations.h"
#include "rhythm/rhythmevents.h"
#include "scoring/beatbybeat.h"
#include "scoring/episodescore.h"
#include "scoring/scoring.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Run {
    std::string name, log, reference;
};

int usage(const char* why)
{
    std::fprintf(stderr,
                 "beatscore: %s\nUsage: beatscore --graph-time S --width W [--window S] "
                 "[--from S] --run NAME LOG REFERENCE...\n"
                 "       beatscore --ec57 [--from S] RECORDS TESTS\n"
                 "       beatscore --af [--from S] [--on-reference] [--no-classes] [--no-atria] "
                 "[--by-rhythm] "
                 "RECORDS TESTS\n",
                 why);
    return 2;
}

std::string percent(std::size_t part, std::size_t whole)
{
    if (whole == 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", 100.0 * double(part) / double(whole));
    return text;
}

std::string bpm(const std::optional<double>& v)
{
    if (!v)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *v);
    return text;
}

void printRow(const std::string& name, const std::string& setting, const scoring::Score& s,
              bool withReference)
{
    const std::string refs = withReference ? std::to_string(s.references) : "-";
    std::printf("%-8s %7s %8s %8s %7s %7s %9s %9s\n", name.c_str(), setting.c_str(), refs.c_str(),
                std::to_string(s.detected).c_str(),
                withReference ? percent(s.matched, s.references).c_str() : "-",
                withReference ? percent(s.matched, s.detected).c_str() : "-",
                bpm(scoring::percentile(s.rateErrors, 50)).c_str(),
                bpm(scoring::percentile(s.rateErrors, 95)).c_str());
}

std::string figure(const std::optional<double>& v)
{
    if (!v)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", *v);
    return text;
}

void printCounts(const std::string& name, const scoring::BeatCounts& c)
{
    std::printf("| %s | %zu | %zu | %zu | %zu | %s | %s |\n", name.c_str(), c.references(),
                c.truePositives, c.falseNegatives, c.falsePositives,
                figure(scoring::sensitivity(c)).c_str(),
                figure(scoring::positivePredictivity(c)).c_str());
}

// The beat codes of an annotation file, in order, and each beat's NUM field in `nums` when
// given; nullopt with the reason on standard error when it cannot be read.
std::optional<std::vector<int>> beatCodes(const std::string& path, std::vector<int>* nums = nullptr)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    if (!in.is_open()) {
        std::fprintf(stderr, "beatscore: %s cannot be read\n", path.c_str());
        return std::nullopt;
    }
    const auto parsed = capture::wfdb::parseAnnotations(bytes, path);
    if (!parsed) {
        std::fprintf(stderr, "beatscore: %s\n", parsed.error().reason.c_str());
        return std::nullopt;
    }
    std::vector<int> codes;
    for (const auto& a : parsed->list)
        if (capture::wfdb::isBeatCode(a.code)) {
            codes.push_back(a.code);
            if (nums)
                nums->push_back(a.num);
        }
    return codes;
}

struct ClassRow {
    std::string name;
    scoring::ClassCounts counts;
    bool paced = false; // its reference has paced beats
};

void printClassRow(const std::string& name, const scoring::ClassCounts& c)
{
    const scoring::BeatCounts v = c.veb(), s = c.sveb();
    std::printf("| %s | %zu | %zu | %zu | %s | %s | %zu | %zu | %zu | %s | %s |\n", name.c_str(),
                v.truePositives, v.falseNegatives, v.falsePositives,
                figure(scoring::sensitivity(v)).c_str(),
                figure(scoring::positivePredictivity(v)).c_str(), s.truePositives, s.falseNegatives,
                s.falsePositives, figure(scoring::sensitivity(s)).c_str(),
                figure(scoring::positivePredictivity(s)).c_str());
}

// The records of `records` against the detections in `tests`, as bxb would score them.
int scoreFolder(const std::string& records, const std::string& tests, double from)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(tests, ec)) {
        const fs::path p = entry.path();
        if (p.extension() == ".hea" && fs::exists(fs::path(records) / (p.stem().string() + ".atr")))
            names.push_back(p.stem().string());
    }
    if (ec || names.empty()) {
        std::fprintf(stderr, "beatscore: no WFDB records in '%s' with annotations in '%s'\n",
                     tests.c_str(), records.c_str());
        return 1;
    }
    std::sort(names.begin(), names.end());
    std::printf(
        "| record | beats | TP | FN | FP | Se %% | +P %% |\n|---|---|---|---|---|---|---|\n");
    scoring::BeatCounts gross;
    std::vector<ClassRow> classRows;
    double seSum = 0, ppSum = 0;
    int seCount = 0, ppCount = 0;
    for (const std::string& name : names) {
        const auto reference =
            capture::fileReferenceBeats((fs::path(records) / name).string() + ".hea");
        if (!reference) {
            std::fprintf(stderr, "beatscore: %s\n", reference.error().reason.c_str());
            return 1;
        }
        capture::RecordOptions asTest;
        asTest.annotator = "qrs";
        const auto test =
            capture::openInputRecord((fs::path(tests) / name).string() + ".hea", asTest);
        if (!test) {
            std::fprintf(stderr, "beatscore: %s\n", test.error().reason.c_str());
            return 1;
        }
        const double rate = reference->frameRate;
        scoring::BeatReference ref{scoring::toSamples(reference->times, rate), {}};
        const auto refCodes = beatCodes((fs::path(records) / name).string() + ".atr");
        const auto testCodes = beatCodes((fs::path(tests) / name).string() + ".qrs");
        if (!refCodes || !testCodes)
            return 1;
        if (refCodes->size() != ref.beats.size()) {
            std::fprintf(stderr, "beatscore: %s.atr: %zu beat codes for %zu beats\n", name.c_str(),
                         refCodes->size(), ref.beats.size());
            return 1;
        }
        ref.types = *refCodes;
        for (const auto& [on, off] : reference->flutter)
            ref.flutter.push_back({std::llround(on * rate), std::llround(off * rate)});
        const scoring::BeatCounts c =
            scoring::compareBeats(ref, scoring::toSamples((*test)->referenceBeats(), rate),
                                  scoring::beatComparison(rate, from, reference->seconds));
        printCounts(name, c);
        scoring::add(gross, c);
        const std::vector<std::int64_t> found = scoring::toSamples((*test)->referenceBeats(), rate);
        if (testCodes->size() != found.size()) {
            std::fprintf(stderr, "beatscore: %s.qrs: %zu beat codes for %zu beats\n", name.c_str(),
                         testCodes->size(), found.size());
            return 1;
        }
        const bool paced = std::any_of(refCodes->begin(), refCodes->end(), [](int code) {
            return code == 12 || code == 38; // PACE, PFUS
        });
        classRows.push_back(
            {name,
             scoring::compareBeatClasses(ref, found, *testCodes,
                                         scoring::beatComparison(rate, from, reference->seconds)),
             paced});
        if (const auto se = scoring::sensitivity(c)) {
            seSum += *se;
            ++seCount;
        }
        if (const auto pp = scoring::positivePredictivity(c)) {
            ppSum += *pp;
            ++ppCount;
        }
    }
    printCounts("gross", gross);
    std::printf("| average of the records | | | | | %s | %s |\n",
                figure(seCount ? std::optional(seSum / seCount) : std::nullopt).c_str(),
                figure(ppCount ? std::optional(ppSum / ppCount) : std::nullopt).c_str());

    std::printf(
        "\n| record | VEB TP | FN | FP | VEB Se %% | VEB +P %% | SVEB TP | FN | FP | SVEB Se %% "
        "| SVEB +P %% |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
    scoring::ClassCounts classes;
    std::size_t unpaced = 0;
    std::string pacedNames;
    for (const ClassRow& row : classRows) {
        printClassRow(row.paced ? row.name + " (paced)" : row.name, row.counts);
        if (row.paced) {
            pacedNames += (pacedNames.empty() ? "" : ", ") + row.name;
            continue;
        }
        scoring::add(classes, row.counts);
        ++unpaced;
    }
    printClassRow("gross, " + std::to_string(unpaced) + " records" +
                      (pacedNames.empty() ? "" : " (without the paced " + pacedNames + ")"),
                  classes);
    return 0;
}

// The record's rhythm annotations (code 28, their aux text) in seconds; false with a
// message when its .atr cannot be read.
bool readRhythms(const std::string& atr, double frameRate,
                 std::vector<scoring::RhythmMark>& rhythms)
{
    std::ifstream in(atr, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const auto annotations = capture::wfdb::parseAnnotations(bytes, atr);
    if (!in.is_open() || !annotations) {
        std::fprintf(stderr, "beatscore: %s: %s\n", atr.c_str(),
                     annotations ? "cannot be read" : annotations.error().reason.c_str());
        return false;
    }
    for (const auto& a : annotations->list)
        if (a.code == 28)
            rhythms.push_back({double(a.sample) / frameRate, a.aux});
    return true;
}

// A beat code's class as the rhythm takes it, the AAMI grouping of WFDB's symbols: N (N, L,
// R, e, j), S (A, a, J, S), V (V, E), paced, and Q for the rest (fusion, unclassifiable).
char beatClass(int code)
{
    const std::string s = capture::wfdb::annotationSymbol(code);
    if (s == "N" || s == "L" || s == "R" || s == "e" || s == "j")
        return 'N';
    if (s == "A" || s == "a" || s == "J" || s == "S")
        return 'S';
    if (s == "V" || s == "E")
        return 'V';
    return s == "/" ? '/' : 'Q';
}

// The fibrillation the rhythm finds in the beats; `codes` (each beat's, or empty for beats
// without classes) give their classes.
// `nums` (each beat's annotation number, or empty) their P-wave presence and atrial
// organisation.
std::vector<scoring::Interval> fibrillation(const std::vector<double>& beatSeconds,
                                            const std::vector<int>& codes,
                                            const std::vector<int>& nums,
                                            const rhythm::AfTracker::Settings& settings)
{
    rhythm::RhythmEvents events(settings);
    std::optional<double> before;
    for (std::size_t i = 0; i < beatSeconds.size(); ++i) {
        rhythm::RhythmBeat b;
        b.timeMs = beatSeconds[i] * 1000;
        if (i < codes.size())
            b.type = beatClass(codes[i]);
        if (i < nums.size()) {
            b.pWave = rhythm::pWaveFromNum(nums[i]);
            b.organisation = rhythm::organisationFromNum(nums[i]);
        }
        if (before)
            b.intervalMs = b.timeMs - *before;
        before = b.timeMs;
        events.beat(b);
    }
    std::vector<scoring::Interval> out;
    for (const rhythm::RhythmEvent& e : events.events())
        if (e.kind == rhythm::RhythmEvent::Kind::Af)
            out.push_back({e.startMs / 1000, e.endMs / 1000});
    return out;
}

std::string share(double part, double whole)
{
    return whole > 0 ? figure(100 * part / whole) : "-";
}

void printEpisodes(const std::string& name, const scoring::EpisodeCounts& c)
{
    std::printf("| %s | %zu | %zu | %.0f | %.0f | %s | %s | %s | %s |\n", name.c_str(),
                c.references, c.detections, c.referenceSeconds, c.detectedSeconds,
                share(double(c.referencesFound), double(c.references)).c_str(),
                share(double(c.detectionsTrue), double(c.detections)).c_str(),
                share(c.overlapSeconds, c.referenceSeconds).c_str(),
                share(c.overlapSeconds, c.detectedSeconds).c_str());
}

// Where the fibrillation found and the fibrillation missed lie, by the reference's rhythm
// label: the seconds of `detected` under each label, and those of the reference's "(AFIB"
// that no detection covers, each from `from` on; one line a record and label.
void printByRhythm(const std::string& name, const std::vector<scoring::RhythmMark>& rhythms,
                   const std::vector<scoring::Interval>& detected, double endSeconds, double from,
                   std::vector<std::string>& lines)
{
    std::vector<std::pair<std::string, double>> found, missed;
    const auto addTo = [](std::vector<std::pair<std::string, double>>& to, const std::string& aux,
                          double seconds) {
        if (seconds <= 0)
            return;
        for (auto& [label, s] : to)
            if (label == aux) {
                s += seconds;
                return;
            }
        to.emplace_back(aux, seconds);
    };
    for (std::size_t i = 0; i < rhythms.size(); ++i) {
        const double start = std::max(rhythms[i].time, from);
        const double end = i + 1 < rhythms.size() ? rhythms[i + 1].time : endSeconds;
        if (!(end > start))
            continue;
        double covered = 0;
        for (const scoring::Interval& d : detected)
            covered += std::max(0.0, std::min(end, d.to) - std::max(start, d.from));
        addTo(found, rhythms[i].aux, covered);
        if (rhythms[i].aux == "(AFIB")
            addTo(missed, rhythms[i].aux, end - start - covered);
    }
    char line[160];
    for (const scoring::Interval& d : detected)
        if (d.to > from) {
            std::snprintf(line, sizeof line, "| %s | episode %.1f-%.1f s | found | %.0f |",
                          name.c_str(), std::max(d.from, from), d.to,
                          d.to - std::max(d.from, from));
            lines.emplace_back(line);
        }
    for (const auto& [label, s] : found) {
        std::snprintf(line, sizeof line, "| %s | %s | found | %.0f |", name.c_str(), label.c_str(),
                      s);
        lines.emplace_back(line);
    }
    for (const auto& [label, s] : missed) {
        std::snprintf(line, sizeof line, "| %s | %s | missed | %.0f |", name.c_str(), label.c_str(),
                      s);
        lines.emplace_back(line);
    }
}

int scoreFibrillation(const std::string& records, const std::string& tests, double from,
                      bool onReference, bool withClasses, bool withAtria, bool byRhythm,
                      const rhythm::AfTracker::Settings& settings)
{
    std::vector<std::string> byRhythmLines;
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(onReference ? records : tests, ec)) {
        const fs::path p = entry.path();
        if (p.extension() == ".hea" && fs::exists(fs::path(records) / (p.stem().string() + ".atr")))
            names.push_back(p.stem().string());
    }
    if (ec || names.empty()) {
        std::fprintf(stderr, "beatscore: no WFDB records with annotations in '%s'\n",
                     records.c_str());
        return 1;
    }
    std::sort(names.begin(), names.end());
    std::printf("| record | AF episodes | found | AF s | found s | episode Se %% | episode +P %% "
                "| duration Se %% | duration +P %% |\n|---|---|---|---|---|---|---|---|---|\n");
    scoring::EpisodeCounts gross;
    for (const std::string& name : names) {
        const std::string base = (fs::path(records) / name).string();
        const auto reference = capture::fileReferenceBeats(base + ".hea");
        if (!reference) {
            std::fprintf(stderr, "beatscore: %s\n", reference.error().reason.c_str());
            return 1;
        }
        std::vector<scoring::RhythmMark> rhythms;
        if (!readRhythms(base + ".atr", reference->frameRate, rhythms))
            return 1;
        std::vector<double> beats = reference->times;
        const std::string annotations =
            onReference ? base + ".atr" : (fs::path(tests) / name).string() + ".qrs";
        std::optional<std::vector<int>> codes = std::vector<int>{};
        std::vector<int> nums; // the P-wave presence, from the detections only
        if (withClasses && !(codes = beatCodes(annotations, onReference ? nullptr : &nums)))
            return 1;
        if (!onReference) {
            capture::RecordOptions asTest;
            asTest.annotator = "qrs";
            const auto test =
                capture::openInputRecord((fs::path(tests) / name).string() + ".hea", asTest);
            if (!test) {
                std::fprintf(stderr, "beatscore: %s\n", test.error().reason.c_str());
                return 1;
            }
            beats = (*test)->referenceBeats();
        }
        if (withClasses && codes->size() != beats.size()) {
            std::fprintf(stderr, "beatscore: %s: %zu beat codes for %zu beats\n",
                         annotations.c_str(), codes->size(), beats.size());
            return 1;
        }
        const auto found =
            fibrillation(beats, *codes, withAtria ? nums : std::vector<int>{}, settings);
        const scoring::EpisodeCounts c = scoring::compareEpisodes(
            scoring::rhythmEpisodes(rhythms, "(AFIB", reference->seconds), found, from);
        printEpisodes(name, c);
        scoring::add(gross, c);
        if (byRhythm)
            printByRhythm(name, rhythms, found, reference->seconds, from, byRhythmLines);
    }
    printEpisodes("gross", gross);
    if (byRhythm) {
        std::printf("\n| record | reference rhythm | AF | s |\n|---|---|---|---|\n");
        for (const std::string& l : byRhythmLines)
            std::printf("%s\n", l.c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--af") {
        double from = 300;
        bool onReference = false, withClasses = true, withAtria = true, byRhythm = false;
        rhythm::AfTracker::Settings settings;
        int i = 2;
        for (; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--on-reference") {
                onReference = true;
            } else if (a == "--no-classes") {
                withClasses = false;
            } else if (a == "--no-atria") {
                withAtria = false;
            } else if (a == "--by-rhythm") {
                byRhythm = true;
            } else if ((a == "--nn-tolerance" || a == "--most-steady-nn" ||
                        a == "--least-nn-pairs" || a == "--rejoin-s" ||
                        a == "--most-above-chance" || a == "--chance-span" ||
                        a == "--most-paced") &&
                       i + 1 < argc) {
                char* end = nullptr;
                const double v = std::strtod(argv[++i], &end);
                if (*end != '\0' || !(v >= 0 || a == "--rejoin-s"))
                    return usage((a + " needs a number").c_str());
                if (a == "--nn-tolerance")
                    settings.nnTolerance = v;
                else if (a == "--most-steady-nn")
                    settings.mostSteadyNn = v;
                else if (a == "--most-above-chance")
                    settings.mostAboveChance = v;
                else if (a == "--chance-span")
                    settings.chanceSpan = std::size_t(v);
                else if (a == "--most-paced")
                    settings.mostPaced = v;
                else if (a == "--rejoin-s")
                    settings.rejoinMs = 1000 * v;
                else
                    settings.leastNnPairs = std::size_t(v);
            } else if (a == "--from" && i + 1 < argc) {
                char* end = nullptr;
                from = std::strtod(argv[++i], &end);
                if (*end != '\0' || !(from >= 0))
                    return usage("--from needs a number of seconds");
            } else {
                break;
            }
        }
        if (argc - i != 2)
            return usage("--af needs a folder of records and a folder of detections");
        return scoreFibrillation(argv[i], argv[i + 1], from, onReference, withClasses, withAtria,
                                 byRhythm, settings);
    }
    if (argc > 1 && std::string(argv[1]) == "--ec57") {
        double from = 300;
        int i = 2;
        if (i + 1 < argc && std::string(argv[i]) == "--from") {
            char* end = nullptr;
            from = std::strtod(argv[i + 1], &end);
            if (*end != '\0' || !(from >= 0))
                return usage("--from needs a number of seconds");
            i += 2;
        }
        if (argc - i != 2)
            return usage("--ec57 needs a folder of records and a folder of detections");
        return scoreFolder(argv[i], argv[i + 1], from);
    }
    double graphSeconds = 0, width = 0, window = 0.15, from = 0;
    std::vector<Run> runs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--graph-time" || a == "--width" || a == "--window" || a == "--from") &&
            i + 1 < argc) {
            const double v = std::strtod(argv[++i], nullptr);
            (a == "--graph-time" ? graphSeconds
             : a == "--width"    ? width
             : a == "--window"   ? window
                                 : from) = v;
        } else if (a == "--run" && i + 3 < argc) {
            runs.push_back({argv[i + 1], argv[i + 2], argv[i + 3]});
            i += 3;
        } else {
            return usage(("unexpected argument '" + a + "'").c_str());
        }
    }
    if (!(graphSeconds > 0) || !(width > 0) || !(window > 0) || runs.empty())
        return usage("needs a graph time, a width and at least one run");

    char setting[32];
    std::snprintf(setting, sizeof setting, "%gs", graphSeconds);
    std::printf("%-8s %7s %8s %8s %7s %7s %9s %9s\n", "record", "graph", "beats", "detected",
                "Se_%", "+P_%", "rate_p50", "rate_p95");
    scoring::Score total;
    int withReference = 0;
    for (const Run& run : runs) {
        std::string error;
        std::ifstream log(run.log);
        auto detected = scoring::readBeatLog(log, graphSeconds, width, &error);
        if (!log.is_open() || !detected) {
            std::fprintf(stderr, "beatscore: %s: %s\n", run.log.c_str(),
                         log.is_open() ? error.c_str() : "cannot be read");
            return 1;
        }
        std::erase_if(*detected, [&](const scoring::DetectedBeat& b) { return b.time < from; });
        if (run.reference.starts_with("rate=")) {
            char* end = nullptr;
            const double rate = std::strtod(run.reference.c_str() + 5, &end);
            const double from = *end == '@' ? std::strtod(end + 1, nullptr) : 0.0;
            printRow(run.name, setting, scoring::scoreAgainstRate(*detected, rate, from), false);
            continue;
        }
        std::optional<std::vector<double>> reference;
        if (run.reference.ends_with(".csv")) {
            std::ifstream refFile(run.reference);
            reference = scoring::readReference(refFile, &error);
            if (!refFile.is_open() || !reference) {
                std::fprintf(stderr, "beatscore: %s: %s\n", run.reference.c_str(),
                             refFile.is_open() ? error.c_str() : "cannot be read");
                return 1;
            }
        } else {
            auto beats = capture::fileReferenceBeats(run.reference);
            if (!beats) {
                std::fprintf(stderr, "beatscore: %s\n", beats.error().reason.c_str());
                return 1;
            }
            reference = std::move(beats->times);
        }
        std::erase_if(*reference, [&](double t) { return t < from; });
        const scoring::Score s = scoring::score(*detected, *reference, window);
        printRow(run.name, setting, s, true);
        scoring::add(total, s);
        ++withReference;
    }
    if (withReference > 0)
        printRow("total", setting, total, true);
    return 0;
}

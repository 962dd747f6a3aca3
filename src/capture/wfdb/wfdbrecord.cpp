/*
 * Turns a WFDB header, the data files it names and an annotation file into a record whose channels
 * can be opened as streams. openWfdbRecord drives one Opener: it parses the header, lays out the
 * segments through single or multi, then reads the annotations, each step filling the same
 * WfdbRecord and ending the whole opening if it fails. The data files are checked against the
 * header at that time, while openChannel later only strings the stored plans and gaps together for
 * channelStream. The Opener notes the headers and the annotation file it meets, so the record's
 * file list is put together last. Two further functions help a caller recognise a header or find
 * the one beside a given path.
 */
#include "capture/wfdb/wfdbrecord.h"

#include "capture/records/channelchoice.h"
#include "capture/wfdb/wfdbannotations.h"
#include "capture/wfdb/wfdbflac.h"
#include "capture/wfdb/wfdbheader.h"
#include "capture/wfdb/wfdbstream.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace capture::wfdb {

namespace fs = std::filesystem;

namespace {

// Signal lines read over all of a multi-segment record's segments.
constexpr std::size_t kMostSegmentSignals = 200000;
// 268,435,456 bytes. The annotation file is held whole in memory and then copied for the parser,
// so its size is bounded first.
constexpr std::uintmax_t kMostAnnotationBytes = 256u << 20;

// Groups digits by threes for the error messages: 1234567 becomes "1,234,567".
std::string withCommas(std::int64_t v)
{
    const std::string digits = std::to_string(v);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the characters left are a multiple of three. The test for '-'
        // keeps -123456 from becoming "-,123,456".
        if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-')
            out += ',';
        out += digits[i];
    }
    return out;
}

// Reads a whole file, refusing it by its size before a buffer of that size is allocated. `what`
// begins the error text, to which callers add the record's name.
Result<std::string> readText(const fs::path& path, std::uintmax_t most, const std::string& what)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec)
        return Error{ErrorCode::Unreadable,
                     what + " '" + path.string() + "' cannot be read: " + ec.message() + "."};
    if (size > most)
        return Error{ErrorCode::Unreadable, what + " '" + path.string() + "' is larger than " +
                                                withCommas(std::int64_t(most)) + " bytes."};
    std::ifstream in(path, std::ios::binary);
    std::string text(std::size_t(size), '\0');
    in.read(text.data(), std::streamsize(size));
    // A file that shrank after its size was taken ends in eof, which is not an error here; the
    // text is then cut to the bytes that really came.
    if (!in && !in.eof())
        return Error{ErrorCode::Unreadable, what + " '" + path.string() + "' cannot be read."};
    text.resize(std::size_t(in.gcount()));
    return text;
}

// One segment (the whole of a single-segment record): its frames, and where those of the
// record's channels that it holds are in it, by channel index, ascending; a channel it does
// not hold is a gap. Sparse, so that a null segment costs nothing however many channels.
struct SegmentPlan {
    std::int64_t frames = 0;
    std::vector<std::pair<std::size_t, SignalPlan>> channels;

    // Binary search, so channels must stay sorted by index. lower_bound gives the first entry not
    // below the one sought, hence the equality test: with channels 0, 2 and 5, a search for 3
    // lands on 5 and gives null. The pointer holds only while the vector is unchanged.
    const SignalPlan* find(std::size_t channel) const
    {
        const auto at =
            std::lower_bound(channels.begin(), channels.end(), channel,
                             [](const auto& entry, std::size_t c) { return entry.first < c; });
        return at != channels.end() && at->first == channel ? &at->second : nullptr;
    }
};

// The opened record: openWfdbRecord and the Opener fill its public fields, and the overrides only
// read them.
class WfdbRecord : public Record {
public:
    std::string headerPath;
    std::string formatName = "WFDB";
    std::vector<ChannelInfo> infos;
    // Parallel to infos: entry i belongs to channel number i + 1.
    std::vector<int> samplesPerFrame;
    // Frames per second, not samples: a channel with 4 samples per frame at 250 has a rate of
    // 1000.
    double frequency = 250;
    // The sum of all segments' frames, null segments included, so that gaps count in the duration.
    std::int64_t frames = 0;
    std::vector<SegmentPlan> segments;
    // Seconds from the record's start, ascending.
    std::vector<double> beats;
    std::vector<RecordAnnotation> notes;
    // The annotation file's path in quotes; stays empty when there is no such file.
    std::string source;
    std::vector<std::string> read; // the headers, signal files and annotation file

    const std::string& path() const override { return headerPath; }
    std::vector<std::string> files() const override { return read; }
    std::string format() const override { return formatName; }
    const std::vector<ChannelInfo>& channels() const override { return infos; }
    double seconds() const override { return double(frames) / frequency; }
    double frameRate() const override { return frequency; }
    std::vector<double> referenceBeats() const override { return beats; }
    std::string beatsSource() const override { return source; }
    std::vector<RecordAnnotation> annotations() const override { return notes; }

    // Channel numbers start at 1. The pieces cover every segment in order, so a sample's place in
    // the stream gives its time even across gaps.
    Result<std::unique_ptr<ChannelStream>> openChannel(int number) override
    {
        if (number < 1 || number > int(infos.size()))
            return Error{ErrorCode::Failed, "WFDB record '" + headerPath + "' has no channel " +
                                                std::to_string(number) + "."};
        std::vector<Piece> pieces;
        const auto i = std::size_t(number - 1);
        for (const SegmentPlan& s : segments) {
            // A gap is measured in this channel's own samples too: 1000 frames at 4 samples per
            // frame are 4000 samples, whether stored or missing.
            const std::int64_t samples = s.frames * samplesPerFrame[i];
            // The plan is copied into the piece, leaving the record's own intact for the next
            // opening. Neighbouring gaps are merged: 500 and then 300 missing samples make one
            // piece of 800.
            if (const SignalPlan* plan = s.find(i))
                pieces.push_back(Piece{*plan, samples});
            else if (!pieces.empty() && !pieces.back().plan)
                pieces.back().samples += samples;
            else
                pieces.push_back(Piece{std::nullopt, samples});
        }
        return channelStream(std::move(pieces));
    }
};

// The state of one opening: where the record is, and which files have been read for it.
class Opener {
public:
    explicit Opener(const std::string& path) : headerPath(path), dir(fs::path(path).parent_path())
    {
    }

    Error fail(const std::string& why) const
    {
        return Error{ErrorCode::Unreadable, "WFDB record '" + headerPath + "': " + why};
    }

    // In reading order; a segment that the record uses twice is listed twice here, and the set in
    // openWfdbRecord removes the repeat.
    std::vector<std::string> headersRead;
    std::string annotationFile;

    // A reading error gets the record's prefix from fail; a parse error is passed on as it is,
    // since parseHeader is given the path to name in it.
    Result<Header> readHeader(const fs::path& path)
    {
        headersRead.push_back(path.string());
        auto text = readText(path, std::uintmax_t(kMostHeaderBytes), "its header");
        if (!text)
            return fail(text.error().reason);
        return parseHeader(*text, path.string());
    }

    // The plans of a single-segment record's signals, its data files checked against the
    // frames it needs; `frames` is set from the files when the header gives none.
    Result<std::vector<SignalPlan>> plan(const Header& h, const std::string& what,
                                         std::int64_t& frames)
    {
        std::vector<SignalPlan> plans;
        // Signals that follow one another in the same data file, stored interleaved frame by
        // frame. `end` is one past the last; frameSamples is the samples of all of them in one
        // frame.
        struct Group {
            std::size_t begin = 0, end = 0;
            int frameSamples = 0;
        };
        std::vector<Group> groups;
        for (std::size_t i = 0; i < h.signals.size(); ++i) {
            const Signal& s = h.signals[i];
            if (s.format != 0 && s.file == "-")
                return fail(what + "signal " + std::to_string(i + 1) +
                            " comes from standard input, which is not read.");
            // Only the group before is compared, so a file name that returns after another one
            // starts a new group.
            if (groups.empty() || s.file != h.signals[groups.back().begin].file)
                groups.push_back(Group{i, i, 0});
            Group& g = groups.back();
            SignalPlan p;
            p.dataPath = (dir / s.file).string();
            p.format = s.format;
            p.byteOffset = s.byteOffset;
            // The samples of the group's earlier signals are this one's offset in a frame: with 1,
            // 4 and 1 samples per frame, the offsets are 0, 1 and 5 and the frame has 6.
            p.first = g.frameSamples;
            p.samplesPerFrame = s.samplesPerFrame;
            p.skew = s.skew;
            p.initial = s.initial;
            p.gain = s.gain;
            p.baseline = s.baseline;
            // The checksum is over all of a signal's samples, so it can be compared only when the
            // header tells how many there are.
            if (h.samples)
                p.checksum = s.checksum;
            p.what = "WFDB record '" + headerPath + "', " + what + "signal " +
                     std::to_string(i + 1) +
                     (s.description.empty() ? "" : " (" + s.description + ")");
            g.frameSamples += s.samplesPerFrame;
            g.end = i + 1;
            plans.push_back(std::move(p));
        }
        std::optional<std::int64_t> fromFiles;
        for (const Group& g : groups) {
            // A second pass, because a frame's full size is known only after the group's last
            // signal.
            for (std::size_t i = g.begin; i < g.end; ++i)
                plans[i].frameSamples = g.frameSamples;
            // The group's first signal stands for the group: its format and byte offset are used
            // for the file.
            const SignalPlan& p = plans[g.begin];
            // Nothing is stored for a null signal, so no file has to exist.
            if (p.format == 0)
                continue;
            std::error_code ec;
            const auto status = fs::status(p.dataPath, ec);
            if (ec || !fs::exists(status))
                return fail(what + "its data file '" + p.dataPath + "' is not there.");
            if (!fs::is_regular_file(status))
                return fail(what + "its data file '" + p.dataPath + "' is not a regular file.");
            const auto size = std::int64_t(fs::file_size(p.dataPath, ec));
            if (ec)
                return fail(what + "its data file '" + p.dataPath +
                            "' cannot be read: " + ec.message() + ".");
            // Compressed size says nothing about the number of samples; the count comes from the
            // FLAC file itself.
            if (isFlacFormat(p.format)) {
                auto n = flacFrames(h, g.begin, g.end, p, what);
                if (!n)
                    return n.error();
                // Without a count in the header, the group with the fewest frames sets the length
                // for all.
                fromFiles = fromFiles ? std::min(*fromFiles, *n) : *n;
                continue;
            }
            // A file shorter than its offset holds nothing, rather than a negative number of
            // bytes.
            const std::int64_t held = std::max<std::int64_t>(0, size - p.byteOffset);
            if (h.samples) {
                // For format 212, which packs two samples in three bytes, 1000 frames of two
                // signals at one sample each are 2000 samples and need 3000 bytes after the
                // offset. A longer file is accepted.
                const std::int64_t need = bytesForSamples(p.format, *h.samples * g.frameSamples);
                if (held < need)
                    return fail(what + "its data file '" + p.dataPath + "' holds " +
                                withCommas(size) + " bytes where the header's " +
                                withCommas(*h.samples) + " samples need " +
                                withCommas(need + p.byteOffset) +
                                ": the file is cut short or not this record's.");
            } else {
                // The division drops an incomplete last frame: 1001 samples at 2 per frame give
                // 500 frames.
                const std::int64_t n = samplesInBytes(p.format, held) / g.frameSamples;
                fromFiles = fromFiles ? std::min(*fromFiles, n) : n;
            }
        }
        // With only null signals and no count in the header there is nothing to measure, and the
        // length is 0.
        frames = h.samples ? *h.samples : fromFiles.value_or(0);
        for (SignalPlan& p : plans)
            p.frames = frames;
        return plans;
    }

    // The frames a FLAC group holds, checked against the header: one channel per signal,
    // each signal at the same rate, samples of no more bits than the format's.
    Result<std::int64_t> flacFrames(const Header& h, std::size_t begin, std::size_t end,
                                    const SignalPlan& p, const std::string& what) const
    {
        // The frames below come from a single division by p.samplesPerFrame, which holds only if
        // the whole group shares that number.
        for (std::size_t i = begin; i < end; ++i)
            if (h.signals[i].samplesPerFrame != p.samplesPerFrame)
                return fail(what + "the signals of its FLAC file '" + p.dataPath +
                            "' have different numbers of samples per frame, which is not read.");
        auto info = flacInfo(p.dataPath);
        if (!info)
            return fail(what + info.error().reason);
        // An upper limit: a file of fewer bits than its format allows is accepted.
        const int bits = p.format == 508 ? 8 : p.format == 516 ? 16 : 24;
        if (info->channels != int(end - begin) || info->bitsPerSample > bits)
            return fail(what + "its FLAC file '" + p.dataPath + "' holds " +
                        std::to_string(info->channels) + " channels of " +
                        std::to_string(info->bitsPerSample) + " bits where the header gives " +
                        std::to_string(end - begin) + " signals in format " +
                        std::to_string(p.format) + ".");
        // info->samples counts one channel's samples: 5000 at 5 per frame are 1000 frames.
        const std::int64_t frames = info->samples / p.samplesPerFrame;
        // A FLAC stream may leave its total unknown, written as 0. The header's count is then
        // taken without this check, and only the lack of both counts is an error.
        if (h.samples && info->samples > 0 && frames < *h.samples)
            return fail(what + "its FLAC file '" + p.dataPath + "' holds " +
                        withCommas(info->samples) + " samples per signal where the header's " +
                        withCommas(*h.samples) + " frames need " +
                        withCommas(*h.samples * p.samplesPerFrame) +
                        ": the file is cut short or not this record's.");
        if (!h.samples && info->samples == 0)
            return fail(what + "neither its header nor its FLAC file '" + p.dataPath +
                        "' gives the number of samples.");
        return h.samples ? *h.samples : frames;
    }

    // Works out a channel's range from its ADC's. With 12 bits, ADC zero and baseline 0 and gain
    // 200, half is 2048, the range runs from -10.24 to 10.235 units and the step is 0.005.
    static ChannelInfo infoOf(const Signal& s, int number, double frequency)
    {
        ChannelInfo c;
        c.number = number;
        c.label = s.description;
        c.rate = frequency * s.samplesPerFrame;
        c.unit = s.units;
        c.toVolts = voltsOf(s.units);
        const double half = std::ldexp(1.0, s.resolution - 1);
        const double lo = (double(s.adcZero) - half - double(s.baseline)) / s.gain;
        const double hi = (double(s.adcZero) + half - 1 - double(s.baseline)) / s.gain;
        // A negative gain turns the range around, so the ends are put in order here.
        c.physMin = std::min(lo, hi);
        c.physMax = std::max(lo, hi);
        c.step = 1 / std::abs(s.gain);
        return c;
    }

    // Treats the record as one segment holding every channel. Indices are added in ascending
    // order, as SegmentPlan::find needs.
    Status single(const Header& h, WfdbRecord& r)
    {
        std::int64_t frames = 0;
        auto plans = plan(h, "", frames);
        if (!plans)
            return plans.error();
        r.frames = frames;
        SegmentPlan s;
        s.frames = frames;
        for (std::size_t i = 0; i < h.signals.size(); ++i) {
            r.infos.push_back(infoOf(h.signals[i], int(i + 1), h.frequency));
            r.samplesPerFrame.push_back(h.signals[i].samplesPerFrame);
            s.channels.emplace_back(i, std::move((*plans)[i]));
        }
        r.segments.push_back(std::move(s));
        return {};
    }

    // Works in two passes: the first reads and checks the segment headers and settles which one
    // describes the record's channels, the second plans the data against that description.
    Status multi(const Header& h, WfdbRecord& r)
    {
        // Indexed like h.segments; a null segment's entry stays at its defaults.
        std::vector<Header> headers(h.segments.size());
        std::size_t signalLines = 0;
        std::optional<std::size_t> layout; // the segment whose signals are the record's
        for (std::size_t k = 0; k < h.segments.size(); ++k) {
            const Segment& seg = h.segments[k];
            if (seg.name == "~")
                continue;
            auto sh = readHeader(dir / (seg.name + ".hea"));
            if (!sh)
                return sh.error();
            const std::string where = "segment '" + seg.name + "'";
            if (sh->segmentCount)
                return fail(where + " is itself a multi-segment record.");
            // The tolerance is relative, 0.00000025 Hz at 250 Hz, so that rounding in the written
            // frequencies does not count as a difference.
            if (std::abs(sh->frequency - h.frequency) > 1e-9 * h.frequency)
                return fail(where + " is sampled at " + std::to_string(sh->frequency) +
                            " Hz, the record at " + std::to_string(h.frequency) + " Hz.");
            if (k == 0 && seg.samples == 0)
                layout = k; // a variable layout's own header, with no samples
            else if (sh->samples && *sh->samples != seg.samples)
                return fail(where + " has " + withCommas(*sh->samples) +
                            " samples, the record's header says " + withCommas(seg.samples) + ".");
            // Gives plan a count to hold the data files to, instead of taking the length from
            // whatever they contain.
            if (!sh->samples && seg.samples > 0)
                sh->samples = seg.samples;
            // Counts signal lines, not distinct signals, since every parsed header is kept until
            // the second pass. The per-header limits alone would allow far more.
            signalLines += sh->signals.size();
            if (signalLines > kMostSegmentSignals)
                return fail("its segments have more than " +
                            withCommas(std::int64_t(kMostSegmentSignals)) + " signals in all.");
            headers[k] = std::move(sh).value();
            if (!layout)
                layout = k; // fixed layout: the first segment's signals are everyone's
        }
        if (!layout)
            return fail("all of its segments are null segments: it has no signals.");
        // In a variable layout, segments may hold any of the channels in any order; in a fixed
        // one, each holds them all in the same order.
        const bool variable = h.segments[*layout].samples == 0;
        const Header& lay = headers[*layout];
        if (int(lay.signals.size()) != h.signalCount)
            return fail("its segment '" + h.segments[*layout].name + "' has " +
                        std::to_string(lay.signals.size()) +
                        " signals where the record's header "
                        "gives " +
                        std::to_string(h.signalCount) + ".");
        // Channel indices by label, in the layout's order, so that a label used more than once
        // keeps all its channels.
        std::map<std::string, std::vector<std::size_t>> byDescription;
        for (std::size_t i = 0; i < lay.signals.size(); ++i) {
            byDescription[lay.signals[i].description].push_back(i);
            r.infos.push_back(infoOf(lay.signals[i], int(i + 1), h.frequency));
            r.samplesPerFrame.push_back(lay.signals[i].samplesPerFrame);
        }
        for (std::size_t k = 0; k < h.segments.size(); ++k) {
            const Segment& seg = h.segments[k];
            SegmentPlan s;
            s.frames = seg.samples;
            r.frames += seg.samples;
            // A segment without data still gets its plan, with no channels: openChannel sees it as
            // a gap of its length, and later segments keep their time.
            if (seg.name == "~" || (variable && k == *layout) || seg.samples == 0) {
                r.segments.push_back(std::move(s));
                continue;
            }
            const Header& sh = headers[k];
            const std::string where = "segment '" + seg.name + "', ";
            // Set by plan but not used further: the first pass has made the segment's count agree
            // with s.frames.
            std::int64_t frames = 0;
            auto plans = plan(sh, where, frames);
            if (!plans)
                return plans.error();
            if (!variable && sh.signals.size() != lay.signals.size())
                return fail(where + "it has " + std::to_string(sh.signals.size()) +
                            " signals where the record's first segment has " +
                            std::to_string(lay.signals.size()) + ".");
            // Each of the segment's signals is the record's signal of its description (the
            // k-th of a description the k-th); a fixed layout's are the record's in order.
            std::map<std::string, std::size_t> taken;
            for (std::size_t j = 0; j < sh.signals.size(); ++j) {
                std::optional<std::size_t> match;
                if (!variable) {
                    match = j;
                } else {
                    // A label the layout does not have gets an empty list here, and so no match.
                    const auto& list = byDescription[sh.signals[j].description];
                    // This k is not the segment's index but how many of the label's channels are
                    // used up. If the layout has "II" as channels 0 and 2, the segment's first
                    // "II" goes to 0, its second to 2 and a third finds none.
                    std::size_t& k = taken[sh.signals[j].description];
                    if (k < list.size())
                        match = list[k++];
                }
                // A signal that the layout does not describe is left out of the record.
                if (!match)
                    continue;
                // openChannel sizes every piece with the layout's samples per frame, so a segment
                // that differs would put all that follows at the wrong time.
                if (sh.signals[j].samplesPerFrame != lay.signals[*match].samplesPerFrame)
                    return fail(where + "signal " + std::to_string(j + 1) +
                                " has another number of samples per frame than the record's "
                                "signal " +
                                std::to_string(*match + 1) + ".");
                s.channels.emplace_back(*match, std::move((*plans)[j]));
            }
            // Matching by label can give the indices in any order, while find searches them as
            // sorted.
            std::sort(s.channels.begin(), s.channels.end(),
                      [](const auto& x, const auto& y) { return x.first < y.first; });
            r.segments.push_back(std::move(s));
        }
        return {};
    }

    // Fills beats, notes and source from the annotator's file. A missing "atr" file leaves them
    // empty and is no error; any other missing annotator is.
    Status annotations(const Header& h, const std::string& annotator, WfdbRecord& r)
    {
        // The name becomes a file extension, so only letters, digits and '_' pass; a dot or a path
        // separator is refused.
        if (annotator.empty() || !std::all_of(annotator.begin(), annotator.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
            }))
            return fail("'" + annotator + "' is no annotator's name.");
        // For the header "100.hea" and the annotator "atr" this is "100.atr" in the same
        // directory.
        const fs::path file = dir / (fs::path(headerPath).stem().string() + "." + annotator);
        std::error_code ec;
        if (!fs::exists(file, ec)) {
            if (annotator == "atr")
                return {};
            return fail("it has no annotation file '" + file.string() + "'.");
        }
        annotationFile = file.string();
        auto bytes = readText(file, kMostAnnotationBytes, "its annotation file");
        if (!bytes)
            return fail(bytes.error().reason);
        auto parsed = parseAnnotations(std::vector<std::uint8_t>(bytes->begin(), bytes->end()),
                                       file.string());
        if (!parsed)
            return fail(parsed.error().reason);
        // The file's own resolution takes precedence over the header's frequency. At 360 per
        // second, an annotation at sample 720 is at 2 seconds.
        const double rate = parsed->resolution > 0 ? parsed->resolution : h.frequency;
        for (const Annotation& a : parsed->list) {
            const double t = double(a.sample) / rate;
            // A beat goes into both lists: its time here, its symbol and text among the notes.
            if (isBeatCode(a.code))
                r.beats.push_back(t);
            std::string text = annotationSymbol(a.code);
            if (!a.aux.empty())
                text += " " + a.aux;
            r.notes.push_back(RecordAnnotation{t, std::move(text)});
        }
        std::sort(r.beats.begin(), r.beats.end());
        // Stable, so annotations at the same time keep the file's order.
        std::stable_sort(r.notes.begin(), r.notes.end(),
                         [](const auto& a, const auto& b) { return a.onset < b.onset; });
        r.source = "'" + file.string() + "'";
        return {};
    }

    std::string headerPath;
    fs::path dir;
};

} // namespace

// Opens the record with the given header and the annotations of `annotator`. The caller owns the
// result; on failure the partly filled record is dropped and only the error returned.
Result<std::unique_ptr<Record>> openWfdbRecord(const std::string& headerPath,
                                               const std::string& annotator)
{
    Opener o(headerPath);
    auto header = o.readHeader(headerPath);
    if (!header)
        return header.error();
    auto r = std::make_unique<WfdbRecord>();
    r->headerPath = headerPath;
    r->frequency = header->frequency;
    if (const Status s = header->segmentCount ? o.multi(*header, *r) : o.single(*header, *r); !s)
        return s.error();
    if (r->infos.empty())
        return o.fail("it has no signals to read.");
    // The format is added to the name only when all stored signals share one, as in "WFDB (format
    // 212)"; null signals do not count.
    std::set<int> formats;
    for (const SegmentPlan& s : r->segments)
        for (const auto& [channel, p] : s.channels)
            if (p.format != 0)
                formats.insert(p.format);
    if (formats.size() == 1)
        r->formatName += " (format " + std::to_string(*formats.begin()) + ")";
    if (const Status s = o.annotations(*header, annotator, *r); !s)
        return s.error();
    // The set lists a file once however many signals or segments use it, and puts the paths in
    // order.
    std::set<std::string> files(o.headersRead.begin(), o.headersRead.end());
    for (const SegmentPlan& s : r->segments)
        for (const auto& [channel, p] : s.channels)
            if (!p.dataPath.empty())
                files.insert(p.dataPath);
    if (!o.annotationFile.empty())
        files.insert(o.annotationFile);
    r->read.assign(files.begin(), files.end());
    return std::unique_ptr<Record>(std::move(r));
}

// Judges by content, not by name, from the first 4096 bytes at most. An empty file or one with a
// zero byte is refused as not being text.
bool looksLikeWfdbHeader(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string start(4096, '\0');
    in.read(start.data(), std::streamsize(start.size()));
    start.resize(std::size_t(in.gcount()));
    if (start.empty() || start.find('\0') != std::string::npos)
        return false;
    return looksLikeRecordLine(start);
}

// "100.dat" and "100.hea" both lead to "100.hea". Any other name has ".hea" added, so "100" gives
// "100.hea" and "a.b" gives "a.b.hea".
std::optional<std::string> wfdbHeaderFor(const std::string& path)
{
    fs::path p(path);
    const std::string ext = p.extension().string();
    fs::path header = p;
    if (ext == ".dat" || ext == ".hea")
        header.replace_extension(".hea");
    else
        header += ".hea";
    // With an error code the check does not throw: a header that is missing or cannot be examined
    // gives nullopt.
    std::error_code ec;
    if (fs::is_regular_file(header, ec))
        return header.string();
    return std::nullopt;
}

} // namespace capture::wfdb

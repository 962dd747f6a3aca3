#include "rhythm/rhythmevents.h"

#include <cmath>
#include <deque>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace {

using Kind = rhythm::RhythmEvent::Kind;

rhythm::RhythmBeat at(double ms, double rate, std::optional<double> interval = std::nullopt)
{
    return {ms, interval ? interval : std::optional<double>(60000.0 / rate), rate};
}

// A pause, a fast stretch counted from its third beat and growing, a two-beat burst that
// is no stretch, a slow stretch ended by the no-beat warning.
TEST(RhythmEvents, PausesStretchesAndWarnings)
{
    rhythm::RhythmEvents events;
    events.beat(at(1000, 72));
    events.beat(at(3500, 24, 2500)); // 2.5 s: a pause, and one slow beat
    events.beat(at(4000, 120));
    events.beat(at(4500, 120));
    ASSERT_EQ(events.events().size(), 1u); // two fast beats are not a stretch yet
    events.beat(at(5000, 130));
    events.beat(at(5450, 133));
    events.beat(at(6300, 72));
    events.beat(at(6800, 125));
    events.beat(at(7300, 125));
    events.beat(at(8100, 72));
    events.beat(at(9500, 45));
    events.beat(at(10900, 44));
    events.beat(at(12300, 43));
    events.noBeat(15300);

    const auto& list = events.events();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].kind, Kind::Pause);
    EXPECT_DOUBLE_EQ(list[0].startMs, 1000);
    EXPECT_DOUBLE_EQ(list[0].endMs, 3500);
    EXPECT_EQ(list[1].kind, Kind::Fast);
    EXPECT_DOUBLE_EQ(list[1].startMs, 4000);
    EXPECT_DOUBLE_EQ(list[1].endMs, 5450);
    EXPECT_EQ(list[1].beats, 4u);
    EXPECT_DOUBLE_EQ(*list[1].extreme, 133);
    EXPECT_EQ(list[2].kind, Kind::Slow);
    EXPECT_DOUBLE_EQ(list[2].startMs, 9500);
    EXPECT_DOUBLE_EQ(*list[2].extreme, 43);
    EXPECT_EQ(list[3].kind, Kind::NoBeat);
    EXPECT_DOUBLE_EQ(list[3].startMs, 15300);
}

// A gap is one event, in order of time: the warnings of a gap give way to the pause its
// end shows, which begins at the beat before; warnings with no pause after them stay (the
// classic detector's interval comes from its rate, which may not show the gap), as do
// those of an earlier gap. Each change is told to a reader from the first event it moved.
TEST(RhythmEvents, AGapIsOneEventInOrderOfTime)
{
    rhythm::RhythmEvents events;
    events.beat(at(1000, 72));
    events.noBeat(4000); // a gap whose end shows no pause
    events.beat(at(5000, 80));
    const std::uint64_t before = events.revision();
    events.noBeat(8000);
    events.noBeat(11000);
    EXPECT_EQ(events.firstChangeSince(before), 1u);
    const std::uint64_t warned = events.revision();
    EXPECT_EQ(events.firstChangeSince(warned), rhythm::RhythmEvents::kNoChange);
    events.beat(at(12500, 60, 7500));

    const auto& list = events.events();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].kind, Kind::NoBeat);
    EXPECT_DOUBLE_EQ(list[0].startMs, 4000);
    EXPECT_EQ(list[1].kind, Kind::Pause);
    EXPECT_DOUBLE_EQ(list[1].startMs, 5000);
    EXPECT_DOUBLE_EQ(list[1].endMs, 12500);
    EXPECT_EQ(events.firstChangeSince(warned), 1u);

    // A pause whose start the rate puts before an event listed since: placed before it.
    events.beat(at(13000, 150));
    events.beat(at(13400, 150));
    events.beat(at(13800, 150));      // a fast stretch from 13000
    events.beat(at(16800, 20, 4000)); // from 12800: before the stretch
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2].kind, Kind::Pause);
    EXPECT_DOUBLE_EQ(list[2].startMs, 12800);
    EXPECT_EQ(list[3].kind, Kind::Fast);
    EXPECT_DOUBLE_EQ(list[3].startMs, 13000);
}

// A spell of poor signal is listed late, once it has lasted: in order of its start among
// the events that came meanwhile, then its end moves on in place; a fast stretch still
// going on grows in its own line, not in the spell's.
TEST(RhythmEvents, ANoiseSpellTakesItsPlaceByItsStart)
{
    rhythm::RhythmEvents events;
    events.beat(at(1000, 72));
    events.noBeat(4000);
    for (double t = 5000; t <= 6000; t += 500)
        events.beat(at(t, 120)); // a fast stretch from 5 s
    events.noise(3000, 13000, "mains hum");
    events.noise(4500, 14000, "noisy"); // began after the warning, before the stretch
    events.beat(at(6500, 125));
    events.noise(4500, 14500, "noisy");

    const auto& list = events.events();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].kind, Kind::Noise);
    EXPECT_EQ(list[0].signal, "mains hum");
    EXPECT_EQ(list[1].kind, Kind::NoBeat);
    EXPECT_EQ(list[2].kind, Kind::Noise);
    EXPECT_DOUBLE_EQ(list[2].startMs, 4500);
    EXPECT_DOUBLE_EQ(list[2].endMs, 14500);
    EXPECT_EQ(list[3].kind, Kind::Fast);
    EXPECT_EQ(list[3].beats, 4u);
    EXPECT_DOUBLE_EQ(list[3].endMs, 6500);

    // A spell whose start is after the stretch's lands behind it; the stretch still grows.
    events.noise(6200, 16200, "clipping");
    events.beat(at(7000, 130));
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[3].kind, Kind::Fast);
    EXPECT_EQ(list[3].beats, 5u);
    EXPECT_EQ(list[4].kind, Kind::Noise);
    EXPECT_EQ(list[4].signal, "clipping");
}

TEST(RhythmEvents, KeepsTheLastOnes)
{
    rhythm::RhythmEvents events;
    for (std::size_t i = 0; i <= rhythm::RhythmEvents::kMaxEvents; ++i)
        events.noBeat(3000.0 * double(i));
    EXPECT_EQ(events.events().size(), rhythm::RhythmEvents::kMaxEvents);
    EXPECT_EQ(events.dropped(), 1u);
    EXPECT_DOUBLE_EQ(events.events().front().startMs, 3000);
}

} // namespace

namespace {

// Feeds beats of the classes in `types`, an N beat 800 ms after the one before and an
// ectopic one 500 ms after it; returns the events.
std::deque<rhythm::RhythmEvent> classified(const std::string& types)
{
    rhythm::RhythmEvents events;
    double t = 0;
    for (std::size_t i = 0; i < types.size(); ++i) {
        const double interval = types[i] == 'N' ? 800 : 500;
        t += interval;
        rhythm::RhythmBeat b{t, i > 0 ? std::optional(interval) : std::nullopt, 75.0};
        b.type = types[i];
        events.beat(b);
    }
    return events.events();
}

// Couplets, runs (a tachycardia when faster than 100 per minute), bigeminy and trigeminy,
// each once it ends, in order of time.
TEST(RhythmEvents, EctopyOfClassifiedBeats)
{
    struct Case {
        const char* types;
        Kind kind;
        double startMs, endMs;
        std::size_t beats;
        bool tachycardia;
    };
    const Case cases[] = {
        {"NNNVVNNN", Kind::Couplet, 2900, 3400, 2, false},
        {"NNNVVVVNNN", Kind::VRun, 2900, 4400, 4, true}, // 120 per minute
        {"NNNSSSNNN", Kind::SvRun, 2900, 3900, 3, true},
        {"NNNVNVNVNNNN", Kind::Bigeminy, 2400, 5500, 6, false},
        {"NNNVNNVNNVNNNN", Kind::Trigeminy, 1600, 7100, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.types);
        const auto list = classified(c.types);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].kind, c.kind);
        EXPECT_DOUBLE_EQ(list[0].startMs, c.startMs);
        EXPECT_DOUBLE_EQ(list[0].endMs, c.endMs);
        EXPECT_EQ(list[0].beats, c.beats);
        EXPECT_EQ(rhythm::isTachycardia(list[0]), c.tachycardia);
    }
    // Two V beats after one N each are no bigeminy yet; single S beats are nothing.
    EXPECT_TRUE(classified("NNNVNVNNNNSNNNSN").empty());
    // Beats without classes find no ectopy.
    EXPECT_TRUE(classified("NNN---NNN").empty());
}

// Irregular intervals for two minutes are one episode of fibrillation, listed once it is
// confirmed and growing while it lasts ("irregular rhythm"), from where the irregularity
// began, ended by a steady rhythm; a steady or slowly swinging rhythm is none.
TEST(RhythmEvents, AtrialFibrillationFromIrregularIntervals)
{
    rhythm::RhythmEvents events;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> irregular(550, 1090);
    double t = 0;
    auto beat = [&](double interval) {
        t += interval;
        events.beat({t, interval, 60000 / interval});
    };
    for (int i = 0; i < 200; ++i)
        beat(800 + 40 * std::sin(i / 3.0)); // sinus arrhythmia
    EXPECT_TRUE(events.events().empty());
    const double onset = t;
    while (t < onset + 120000)
        beat(irregular(random));
    EXPECT_TRUE(events.inFibrillation());
    const double offset = t;
    for (int i = 0; i < 40; ++i)
        beat(800);
    EXPECT_FALSE(events.inFibrillation());
    const auto& list = events.events();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].kind, Kind::Af);
    EXPECT_NEAR(list[0].startMs, onset, 6000); // within half a window of 12 beats
    EXPECT_NEAR(list[0].endMs, offset, 6000);
    EXPECT_STREQ(rhythm::kindName(list[0].kind), "af");
}

// Ectopy is no fibrillation, with classes or without: ventricular beats at random among
// sinus ones (each early, then a compensatory pause: irregular to COSEn, but three
// clusters of intervals), and a ventricular bigeminy (alternating: too many turning
// points). Ten minutes of each.
TEST(RhythmEvents, EctopyIsNoFibrillation)
{
    struct Case {
        const char* name;
        bool bigeminy;
        bool classes;
    };
    for (const Case c :
         {Case{"random V, classes", false, true}, Case{"random V, none", false, false},
          Case{"bigeminy, classes", true, true}, Case{"bigeminy, none", true, false}}) {
        SCOPED_TRACE(c.name);
        rhythm::RhythmEvents events;
        std::mt19937 random(5);
        std::bernoulli_distribution ectopic(0.3);
        double t = 0;
        auto beat = [&](double interval, char type) {
            t += interval;
            rhythm::RhythmBeat b{t, interval, 60000 / interval};
            b.type = c.classes ? type : rhythm::RhythmBeat::kNoClass;
            events.beat(b);
        };
        for (int i = 0; t < 600000; ++i) {
            const double sinus = 800 + 30 * std::sin(i / 4.0);
            if (c.bigeminy ? i % 2 == 1 : ectopic(random)) {
                beat(0.6 * sinus, 'V');
                beat(1.4 * sinus, 'N');
            } else {
                beat(sinus, 'N');
            }
        }
        for (const auto& e : events.events())
            EXPECT_NE(e.kind, Kind::Af) << e.startMs << " to " << e.endMs;
    }
}

// The R-R intervals alone cannot tell fibrillation from atrial flutter with a varying block
// or runs of atrial premature beats: where the beats carry a P-wave presence, irregular
// intervals are fibrillation only while it is low (no P waves, no flutter wave in a fixed
// relation to the QRS), and where they carry an atrial organisation, only while that is low
// too (not flutter's periodic F waves); where a value is not measured, it does not decide.
TEST(RhythmEvents, AtrialEvidenceDecidesAnIrregularRhythm)
{
    constexpr float none = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float pWave;
        float organisation;
        bool fibrillation;
    };
    for (const Case c : {Case{"f waves", 0.1f, 0.2f, true}, Case{"P waves", 0.9f, 0.2f, false},
                         Case{"flutter's F waves", 0.1f, 0.9f, false},
                         Case{"flutter, no presence measured", none, 0.9f, false},
                         Case{"organisation not measured", 0.1f, none, true},
                         Case{"nothing measured", none, none, true}}) {
        SCOPED_TRACE(c.name);
        rhythm::RhythmEvents events;
        std::mt19937 random(3);
        std::uniform_real_distribution<double> irregular(550, 1090);
        double t = 0;
        bool seen = false;
        for (int i = 0; t < 300000; ++i) {
            const double interval = i < 100 ? 800 : irregular(random);
            t += interval;
            rhythm::RhythmBeat b{t, interval, 60000 / interval};
            b.type = 'N';
            b.pWave = c.pWave;
            b.organisation = c.organisation;
            events.beat(b);
            seen = seen || events.inFibrillation();
        }
        EXPECT_EQ(seen, c.fibrillation);
    }
}

// Atrial premature beats, frequent or in a bigeminy, and a junctional rhythm broken by them
// are irregular with no P wave in the beats' atrial values, as fibrillation is; but between
// the premature (S) beats the heart keeps its own rhythm, which fibrillation's beats called
// N (those not early) do not. Each series with the atrial values fibrillation has: the R-R
// rule alone (the steady N-N test switched off) calls the ectopy fibrillation, the tracker
// does not; fibrillation labelled as a classifier labels it (S when early) stays found, also
// where its N beats' intervals are so alike that about half their pairs are steady (as on
// record 221), which the share of steady pairs alone would take for a steady rhythm.
// (An atrial trigeminy, N S N N S N, leaves no three N beats in a row: not covered.)
TEST(RhythmEvents, AtrialEctopyIsNoFibrillation)
{
    enum class Made { FrequentApcs, Bigeminy, JunctionalWithApcs, Fibrillation, AlikeFibrillation };
    struct Found {
        double seconds = 0;
        double steadyShare = 0; // of the N-N pairs, within the tracker's tolerance
    };
    const auto found = [](Made made, const rhythm::AfTracker::Settings& settings) {
        rhythm::RhythmEvents events(settings);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> unit(0, 1);
        double t = 0, mean = 800;
        std::size_t pairs = 0, steady = 0;
        std::optional<double> lastNn;
        char before = rhythm::RhythmBeat::kNoClass;
        auto beat = [&](double interval, char type) {
            t += interval;
            rhythm::RhythmBeat b{t, interval, 60000 / interval};
            b.type = type;
            b.pWave = 0.1f; // P waves absent or hidden, atria unorganised
            b.organisation = 0.1f;
            events.beat(b);
            const bool nn = type == 'N' && before == 'N';
            if (nn && lastNn) {
                ++pairs;
                steady += std::fabs(interval - *lastNn) <=
                          settings.nnTolerance * (interval + *lastNn) / 2;
            }
            lastNn = nn ? std::optional(interval) : std::nullopt;
            before = type;
        };
        // The steady rhythm between premature beats: sinus with a little arrhythmia, or
        // a slower junctional one.
        const double base = made == Made::JunctionalWithApcs ? 1050 : 800;
        for (int i = 0; t < 600000; ++i) {
            const double own = base + 25 * std::sin(i / 5.0);
            if (made == Made::Fibrillation) {
                const double interval = 400 + 600 * unit(random);
                beat(interval, interval < 0.9 * mean ? 'S' : 'N');
                mean += (interval - mean) / 8;
            } else if (made == Made::AlikeFibrillation) {
                // Early beats at random; the others, called N, within a narrow band of
                // intervals, each independent of the one before.
                const double interval =
                    unit(random) < 0.35 ? 450 + 200 * unit(random) : 720 + 280 * unit(random);
                beat(interval, interval < 0.85 * mean ? 'S' : 'N');
                mean += (interval - mean) / 8;
            } else if (made == Made::Bigeminy) {
                beat(own * (0.55 + 0.25 * unit(random)), 'S');
                beat(own * (0.95 + 0.15 * unit(random)), 'N');
            } else if (unit(random) < 0.4) {
                // Early by a varying coupling; the atria reset, so the pause is about one
                // own interval (no compensatory pause).
                beat(own * (0.55 + 0.25 * unit(random)), 'S');
                beat(own * (0.95 + 0.15 * unit(random)), 'N');
            } else {
                beat(own, 'N');
            }
        }
        Found f;
        for (const auto& e : events.events())
            if (e.kind == Kind::Af)
                f.seconds += (e.endMs - e.startMs) / 1000;
        f.steadyShare = pairs ? double(steady) / double(pairs) : 0;
        return f;
    };
    rhythm::AfTracker::Settings intervalsAlone;
    intervalsAlone.mostAboveChance = 2; // never steady
    intervalsAlone.mostSteadyNn = 2;
    struct Case {
        const char* name;
        Made made;
        bool fibrillation;
    };
    for (const Case c :
         {Case{"frequent APCs", Made::FrequentApcs, false},
          Case{"atrial bigeminy", Made::Bigeminy, false},
          Case{"junctional rhythm with APCs", Made::JunctionalWithApcs, false},
          Case{"fibrillation", Made::Fibrillation, true},
          Case{"fibrillation, half its N-N pairs steady", Made::AlikeFibrillation, true}}) {
        SCOPED_TRACE(c.name);
        // A strict bigeminy the long window's turning points already tell apart.
        if (c.made != Made::Bigeminy) {
            EXPECT_GT(found(c.made, intervalsAlone).seconds, 30)
                << "the fixture is not irregular enough";
        }
        const Found f = found(c.made, {});
        if (c.made == Made::AlikeFibrillation) {
            EXPECT_GT(f.steadyShare, 0.4) << "the fixture's N-N pairs are not alike enough";
            EXPECT_LT(f.steadyShare, 0.65);
        }
        if (c.fibrillation)
            EXPECT_GT(f.seconds, 500); // of the 600 s
        else
            EXPECT_EQ(f.seconds, 0);
    }
}

// The share of steady pairs chance gives a window's N-N intervals: pairs next to each other
// and pairs too far apart do not count, and intervals not N-N are not compared.
TEST(AfTracker, SteadyByChanceComparesNnIntervalsAFewApart)
{
    struct Case {
        const char* name;
        std::deque<double> intervals;
        std::deque<signed char> pairs;
        std::size_t span;
        std::optional<double> chance;
    };
    // Two steady rates in turn, 3 intervals each: next to each other they mostly agree; 2 to 3
    // apart, 2 of the 7 comparisons do; over the whole window, 2 of 10.
    const std::deque<double> blocks{800, 800, 800, 1000, 1000, 1000};
    for (const Case& c : {
             Case{"two rates in turn", blocks, {-1, 1, 1, 0, 1, 1}, 3, 2.0 / 7},
             Case{"two rates, the whole window", blocks, {-1, 1, 1, 0, 1, 1}, 64, 2.0 / 10},
             Case{"a premature beat's intervals left out",
                  {800, 800, 500, 1100, 800, 800},
                  {-1, 1, -1, -1, -1, 1},
                  64,
                  1.0},
             Case{"no two N-N intervals far enough apart",
                  {800, 800, 500},
                  {-1, 1, -1},
                  64,
                  std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        const auto chance = rhythm::steadyByChance(c.intervals, c.pairs, 0.12, c.span);
        ASSERT_EQ(chance.has_value(), c.chance.has_value());
        if (chance) {
            EXPECT_NEAR(*chance, *c.chance, 1e-9);
        }
    }
}

// A brief break in fibrillation (a few regular beats, or the atria's mean value about its
// threshold) does not split the episode: the run confirmed after it continues the one
// before, one event from the first onset; a longer spell of sinus rhythm does split it.
TEST(RhythmEvents, FibrillationGoesOnAcrossABriefBreak)
{
    struct Case {
        const char* name;
        int regularBeats;
        double rejoinMs;
        std::size_t episodes;
    };
    for (const Case c : {Case{"brief break", 8, rhythm::AfSettings{}.rejoinMs, 1},
                         Case{"brief break, never rejoined", 8, -1, 2},
                         Case{"a minute of sinus rhythm", 75, rhythm::AfSettings{}.rejoinMs, 2}}) {
        SCOPED_TRACE(c.name);
        rhythm::AfTracker::Settings settings;
        settings.rejoinMs = c.rejoinMs;
        rhythm::RhythmEvents events(settings);
        std::mt19937 random(11);
        std::uniform_real_distribution<double> irregular(550, 1090);
        double t = 0;
        auto beat = [&](double interval) {
            t += interval;
            events.beat({t, interval, 60000 / interval});
        };
        for (int i = 0; i < 100; ++i)
            beat(800);
        const double onset = t;
        for (int part = 0; part < 2; ++part) {
            for (const double end = t + 120000; t < end;)
                beat(irregular(random));
            if (part == 0)
                for (int i = 0; i < c.regularBeats; ++i)
                    beat(800);
        }
        std::vector<rhythm::RhythmEvent> af;
        for (const auto& e : events.events())
            if (e.kind == Kind::Af)
                af.push_back(e);
        ASSERT_EQ(af.size(), c.episodes);
        EXPECT_NEAR(af[0].startMs, onset, 6000);
    }
}

// A pacemaker that takes over from fibrillation (it paces whenever no conducted beat comes
// within its interval): the intervals stay irregular, but the ventricles' rhythm is the
// pacemaker's, so the episode ends where the pacing begins and the fibrillation after it
// is an episode of its own, also where only some of the paced beats are seen as paced (the
// others called N, as a spike too small to see leaves them).
TEST(RhythmEvents, FibrillationEndsWherePacingTakesOver)
{
    struct Case {
        const char* name;
        double pacedSeen; // share of the paced beats classed '/'
        double mostPaced;
        std::size_t episodes;
    };
    for (const Case c : {Case{"every paced beat seen", 1, rhythm::AfSettings{}.mostPaced, 2},
                         Case{"half of them seen", 0.5, rhythm::AfSettings{}.mostPaced, 2},
                         Case{"pacing not looked at", 1, 2, 1}}) {
        SCOPED_TRACE(c.name);
        rhythm::AfTracker::Settings settings;
        settings.mostPaced = c.mostPaced;
        rhythm::RhythmEvents events(settings);
        std::mt19937 random(5);
        std::uniform_real_distribution<double> unit(0, 1);
        double t = 0;
        auto beat = [&](double interval, char type) {
            t += interval;
            rhythm::RhythmBeat b{t, interval, 60000 / interval};
            b.type = type;
            events.beat(b);
        };
        auto fibrillation = [&](double seconds) {
            for (const double end = t + 1000 * seconds; t < end;)
                beat(450 + 700 * unit(random), 'N');
        };
        fibrillation(120);
        const double pacingFrom = t;
        // Conducted beats come slower now (a drug, a block): the pacemaker's 860 ms wins
        // about two beats in three.
        for (const double end = t + 120000; t < end;) {
            const double conducted = 600 + 900 * unit(random);
            if (conducted < 860)
                beat(conducted, 'N');
            else
                beat(860, unit(random) < c.pacedSeen ? '/' : 'N');
        }
        const double pacingTo = t;
        fibrillation(120);
        std::vector<rhythm::RhythmEvent> af;
        for (const auto& e : events.events())
            if (e.kind == Kind::Af)
                af.push_back(e);
        ASSERT_EQ(af.size(), c.episodes);
        if (c.episodes == 2) {
            EXPECT_LT(af[0].endMs, pacingFrom + 15000);
            // An onset is placed at the start of the first irregular window, whose 12
            // intervals may reach back into the pacing's last seconds.
            EXPECT_GT(af[1].startMs, pacingTo - 10000);
            EXPECT_GT(af[0].endMs - af[0].startMs, 90000);
            EXPECT_GT(af[1].endMs - af[1].startMs, 60000);
        }
    }
}

// Both atrial values survive the one byte of a WFDB annotation's NUM field, each to a
// tenth, either one missing; a reference's 0 and bytes no encoding gives are none.
TEST(RhythmEvents, AtrialValuesPackIntoAnAnnotationNumber)
{
    constexpr float none = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float pWave, organisation;
        float pWaveBack, organisationBack;
    };
    for (const Case c : {Case{0.97f, 0.33f, 1.0f, 0.3f}, Case{0.0f, 1.0f, 0.0f, 1.0f},
                         Case{1.0f, 1.0f, 1.0f, 1.0f}, Case{-0.4f, 1.7f, 0.0f, 1.0f},
                         Case{none, 0.64f, none, 0.6f}, Case{0.21f, none, 0.2f, none},
                         Case{none, none, none, none}}) {
        SCOPED_TRACE(testing::Message() << c.pWave << ", " << c.organisation);
        const int num = rhythm::atriaToNum(c.pWave, c.organisation);
        EXPECT_GE(num, -128);
        EXPECT_LE(num, 127);
        const float p = rhythm::pWaveFromNum(num), o = rhythm::organisationFromNum(num);
        EXPECT_EQ(std::isnan(p), std::isnan(c.pWaveBack));
        EXPECT_EQ(std::isnan(o), std::isnan(c.organisationBack));
        if (!std::isnan(c.pWaveBack)) {
            EXPECT_NEAR(p, c.pWaveBack, 1e-6);
        }
        if (!std::isnan(c.organisationBack)) {
            EXPECT_NEAR(o, c.organisationBack, 1e-6);
        }
    }
    for (const int num : {0, -1, -100})
        EXPECT_TRUE(std::isnan(rhythm::pWaveFromNum(num)) &&
                    std::isnan(rhythm::organisationFromNum(num)))
            << num;
}

} // namespace

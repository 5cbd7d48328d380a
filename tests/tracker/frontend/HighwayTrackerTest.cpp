// The expressive stage: its per-hop bookkeeping, the voice-set rules, the retrigger stage and the
// whole stage on plucked strings driven the way the guitar tracker drives it.
#include "engine/SignalBuffer.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/framework/HarmonicMeasurement.h"
#include "modules/framework/NoteConversions.h"
#include "support/AllocationCounter.h"
#include "support/GuitarTrackerHarness.h"
#include "support/PluckedStrings.h"
#include "tracker/frontend/DFTModule.h"
#include "tracker/frontend/HighwayHopRules.h"
#include "tracker/frontend/HighwayTrackerModule.h"
#include "tracker/frontend/StringAssignment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace highway_tracker_test
{

namespace
{
constexpr int kRate = 44100;
constexpr int kHop = 256;
using Voice = VoderirFrame::Voice;

ModuleAPI& OwnerApi()
{
    static FakeModuleAPI api;
    return api;
}

// A DFT front end and the stage on it, fed hop by hop like the guitar tracker does.
struct Stage
{
    std::unique_ptr<DFTModule> dft = std::make_unique<DFTModule>(OwnerApi());
    std::unique_ptr<HighwayTrackerModule> highway = std::make_unique<HighwayTrackerModule>(OwnerApi(), dft.get(), 6);
    SignalBuffer buffer;
    VoderirFrame empty;

    Stage()
    {
        dft->SetSampleRate(kRate);
        highway->SetSampleRate(false, kRate, kHop);
        buffer.count = kHop;
    }
    ~Stage() { buffer.Clear(); }

    const VoderirFrame& Hop(const float* samples, const VoderirFrame* frame = nullptr)
    {
        dft->ProcessAudio(samples, kHop);
        return *highway->ProcessAudio(buffer, frame != nullptr ? frame : &empty);
    }
};

std::vector<float> Sine(double hz, double amplitude, int hops)
{
    std::vector<float> out(size_t(hops) * kHop);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = float(amplitude * std::sin(2.0 * M_PI * hz * double(i) / kRate));
    return out;
}

VoderirFrame FrameOf(const std::vector<std::pair<int, float>>& agesAndPitches)
{
    VoderirFrame f;
    for (const auto& [age, pitch] : agesAndPitches)
    {
        Voice v(NextVoiceId++, int(std::lround(pitch)), 1.0f, pitch, false, 0);
        v.age = age;
        f.voices.AddVoice(v);
    }
    return f;
}

VoderirFrame::VoiceVector SetOf(const std::vector<float>& pitches, int age)
{
    VoderirFrame::VoiceVector set;
    for (float p : pitches)
    {
        Voice v(NextVoiceId++, int(std::lround(p)), 1.0f, p, false, 0);
        v.age = age;
        set.AddVoice(v);
    }
    return set;
}
} // namespace

TEST(HighwayPeaks, RegionsAndInterpolation)
{
    std::vector<float> x(2048, 1.0f);
    // A plateau maximum at bins 10-11, a single maximum at bin 20 and a minimum at 15.
    x[9] = 2.0f; x[10] = 5.0f; x[11] = 5.0f; x[12] = 3.0f;
    x[15] = 0.5f;
    x[19] = 2.0f; x[20] = 4.0f; x[21] = 2.0f;
    RegionList starts, peaks;
    int32_t map[2048];
    BuildRegionMap(x.data(), starts, peaks, map);
    ASSERT_EQ(peaks.size(), 2);
    EXPECT_EQ(peaks[0], 10);   // the plateau counts at its first bin
    EXPECT_EQ(peaks[1], 20);
    EXPECT_EQ(starts[1], 19);  // one bin after the last minimum (flat bins count) before the maximum
    EXPECT_EQ(map[18], 0);
    EXPECT_EQ(map[19], 1);
    EXPECT_EQ(map[2047], 1);

    float out[2];
    EXPECT_FALSE(InterpolatePeak(x.data(), 10, out));  // not above both neighbours
    // A Gaussian is a parabola in the log domain: its centre and height come back exactly.
    for (int k = 19; k <= 21; ++k)
        x[size_t(k)] = float(2.0 * std::exp(-(k - 20.3) * (k - 20.3) / 2.0));
    ASSERT_TRUE(InterpolatePeak(x.data(), 20, out));
    EXPECT_NEAR(out[0], 20.3f, 1e-4);
    EXPECT_NEAR(out[1], 2.0f, 1e-4);
}

// The stage's map stops at the first region no score counts: up to there it is the full map, and
// every later bin reads as unscored. Spectra with few regions, plateaus and ties, and with far more
// regions than are scored.
TEST(HighwayPeaks, ScoredRegionMapIsTheFullMapUpToTheScoredRegions)
{
    std::vector<std::vector<float>> spectra;
    spectra.emplace_back(2048, 1.0f);                        // flat: no region at all
    std::vector<float> few(2048, 1.0f);
    few[9] = 2.0f; few[10] = 5.0f; few[11] = 5.0f; few[12] = 3.0f; few[15] = 0.5f; few[20] = 4.0f;
    spectra.push_back(few);
    std::vector<float> hostile = few;  // NaN and infinity fail or pass the tests as plain compares do
    hostile[30] = std::numeric_limits<float>::quiet_NaN();
    hostile[33] = std::numeric_limits<float>::infinity();
    hostile[34] = std::numeric_limits<float>::quiet_NaN();
    hostile[2046] = 9.0f;
    spectra.push_back(hostile);
    uint32_t seed = 7;
    for (const int levels : {3, 1000})  // coarse levels tie often; fine ones give ~680 regions
    {
        std::vector<float> noise(2048);
        for (float& v : noise)
        {
            seed = seed * 1664525u + 1013904223u;
            v = float(seed >> 8 & 0xffff) / 65536.0f;
            v = std::floor(v * float(levels)) + 1.0f;
        }
        spectra.push_back(noise);
    }
    for (size_t k = 0; k < spectra.size(); ++k)
    {
        RegionList starts, peaks;
        int32_t full[2048], scored[2048];
        BuildRegionMap(spectra[k].data(), starts, peaks, full);
        BuildScoredRegionMap(spectra[k].data(), scored);
        for (int b = 0; b < 2048; ++b)
            ASSERT_EQ(scored[b], std::min(full[b], kHighwayScoredRegions)) << "spectrum " << k << ", bin " << b;
        if (k == spectra.size() - 1)
            EXPECT_GT(peaks.size(), kHighwayScoredRegions);
    }
}

TEST(HighwayPeaks, SupportTableNamesHarmonicRelations)
{
    HighwayPeakList peaks;
    peaks.push_back({200.0f, 1.0f});
    peaks.push_back({400.0f, 0.5f});
    peaks.push_back({1234.5f, 0.1f});
    EXPECT_FLOAT_EQ(PeakSupport(peaks, 0, 1), 1.0f);      // 400 is harmonic 2 of 200
    EXPECT_FLOAT_EQ(PeakSupport(peaks, 1, 2), 1.0f);      // 400 read as harmonic 2: 200 is the fundamental
    EXPECT_FLOAT_EQ(PeakSupport(peaks, 0, 0), 99999.0f);  // no such reading, no such peak
    EXPECT_FLOAT_EQ(PeakSupport(peaks, 0, 6), 99999.0f);
    EXPECT_FLOAT_EQ(PeakSupport(peaks, 3, 1), 99999.0f);
}

TEST(HighwayVoiceStages, StringRoom)
{
    const struct { std::vector<float> pitches; bool room; } cases[] = {
        {{43, 44}, false}, {{43, 46}, true}, {{46, 47, 48}, false}, {{40, 47, 52}, true}, {{60, 64, 67}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasStringRoom(SetOf(c.pitches, 0)), c.room) << c.pitches.size() << " pitches from " << c.pitches[0];
}

TEST(HighwayHopRules, HintAndReplacementCandidates)
{
    const struct { int voices; float pitch; int age; bool used; } hints[] = {
        {0, 57.0f, 4, true}, {0, 57.0f, 5, false}, {0, 0.0f, 1, false}, {1, 57.0f, 1, false},
    };
    for (const auto& h : hints)
        EXPECT_EQ(HintMayStartANote(h.voices, h.pitch, h.age), h.used) << h.voices << " " << h.pitch << " " << h.age;
    const struct { float candidate, dropped; bool tried; } replacements[] = {
        {58.0f, 57.0f, true},  {56.0f, 57.0f, true},  {57.5f, 57.0f, false}, {60.5f, 57.0f, false},
        {60.4f, 57.0f, true},  {57.6f, 57.0f, false}, // 0.6 away: too near
        {57.7f, 57.2f, false}, // 0.5 away
        {58.0f, 57.3f, true},  // 0.7 away, another note
    };
    for (const auto& r : replacements)
        EXPECT_EQ(IsReplacementCandidate(r.candidate, r.dropped), r.tried) << r.candidate << " for " << r.dropped;
}

namespace
{
// A voice at pitch whose harmonics have smoothed amplitude a each.
Voice VoiceWithHarmonics(float pitch, float a, int age)
{
    Voice v(NextVoiceId++, int(std::lround(pitch)), 1.0f, pitch, false, 9);
    for (int k = 1; k <= VoderirFrame::numHarmonics; ++k)
        v.harmonics[k - 1] = {k * PitchToHz(pitch), a, a};
    v.age = age;
    return v;
}
} // namespace

TEST(HighwayHopRules, VoicesEndByLevelOrByDecay)
{
    const double binsPerHz = 4096.0 / kRate;
    // The level of 11 harmonics of amplitude a is 200 sqrt(11 a): 1.0 at a = 1 / (11 x 40000).
    const float atOne = 1.0f / (11.0f * 40000.0f);
    const struct { float amplitude; float decay; bool ends; } cases[] = {
        {atOne * 1.01f, 1.0f, false}, {atOne * 0.99f, 1.0f, true},  // level below 1.0
        {1.0f, 0.33f, false},         {1.0f, 0.32f, true},          // medium harmonics below 0.324 of 11 hops ago
        {1.0f, 0.0f, true},
    };
    for (const auto& c : cases)
    {
        VoderirFrame::VoiceVector voices;
        voices.AddVoice(VoiceWithHarmonics(57.0f, c.amplitude, 20));
        std::vector<float> oldest(kHighwayRegionBins, 0.0f), newest(kHighwayRegionBins, 0.0f);
        for (int k = 1; k <= 11; ++k)
        {
            const auto bin = size_t(std::floor(k * PitchToHz(57.0) * binsPerHz + 0.5));
            oldest[bin] = 0.1f;
            newest[bin] = 0.1f * c.decay;
        }
        EndFadedVoices(voices, newest.data(), oldest.data(), binsPerHz);
        EXPECT_EQ(voices.LiveCount() == 0, c.ends) << c.amplitude << " " << c.decay;
    }
    // A history of zeros (the first hops) ends nothing; harmonics above the history take no part.
    VoderirFrame::VoiceVector high;
    high.AddVoice(VoiceWithHarmonics(100.0f, 1.0f, 20));
    std::vector<float> zeros(kHighwayRegionBins, 0.0f);
    EndFadedVoices(high, zeros.data(), zeros.data(), binsPerHz);
    EXPECT_EQ(high.LiveCount(), 1);
}

TEST(HighwayHopRules, StringsOnlyWhenANoteStartsAndSharedByOneNote)
{
    const struct { std::vector<std::pair<float, int>> pitchesAndAges; std::vector<int> strings; } cases[] = {
        {{{40.0f, 5}, {52.0f, 1}}, {0, 2}},
        {{{40.0f, 5}, {52.0f, 2}}, {9, 9}},            // no voice started: the fields stay
        {{{52.0f, 5}, {52.2f, 1}, {64.0f, 3}}, {2, 2, 5}}, // two voices on one note share its string
    };
    for (const auto& c : cases)
    {
        VoderirFrame::VoiceVector voices;
        for (const auto& [pitch, age] : c.pitchesAndAges)
            voices.AddVoice(VoiceWithHarmonics(pitch, 1.0f, age));
        AssignVoiceStrings(voices);
        for (int i = 0; i < voices.LiveCount(); ++i)
            EXPECT_EQ(voices.voices[i].tag, c.strings[size_t(i)]) << "voice " << i << " of " << voices.LiveCount();
    }
}

TEST(HighwayStage, NoteLevelsDecayEveryHop)
{
    Stage s;
    const auto quiet = Sine(220.0, 0.0, 2);
    s.Hop(quiet.data());
    s.highway->SetNoteLevel(30, 2.0f);
    s.Hop(quiet.data() + kHop);
    EXPECT_FLOAT_EQ(s.highway->NoteLevel(30), 1.9f);
    EXPECT_EQ(s.highway->NoteLevel(128), 0.0f);
}

TEST(HighwayStage, HeaderAndPassThroughBeforeSpectra)
{
    DFTModule dft(OwnerApi());
    auto highway = std::make_unique<HighwayTrackerModule>(OwnerApi(), &dft, 6);
    highway->SetSampleRate(false, 48000, kHop);
    EXPECT_EQ(highway->SampleRate(), 48000.0);
    EXPECT_EQ(highway->Retrigger().SampleRate(), 48000.0);
    VoderirFrame input = FrameOf({{1, 60.0f}});
    EXPECT_EQ(highway->ProcessFrame(&input), &input);
    SignalBuffer buffer;
    buffer.count = kHop;
    const VoderirFrame* out = highway->ProcessAudio(buffer, &input);  // no spectra yet: nothing read
    EXPECT_EQ(out, &highway->Output());
    EXPECT_EQ(out->voices.LiveCount(), 0);
    EXPECT_EQ(out->flags, 2);
    EXPECT_FLOAT_EQ(out->durationInMs, 256.0f / 48000.0f * 1000.0f);
    const PanelAppearance a = highway->Apperance();
    EXPECT_EQ(a.width, 2.0f);
    EXPECT_EQ(a.variant, 1);
    EXPECT_EQ(a.switchStyle, 0);
}

TEST(HighwayStage, ParameterTexts)
{
    const struct { int index; float value; const char* caption; const char* text; } cases[] = {
        {1, 0.5f, "STABILITY", "50"}, {4, 0.5f, "NOISEFLOOR", "0.100000"}, {12, 0.25f, "...", "25"},
        {9, 1.0f, "OUT GAIN", "100"}, {16, 0.125f, "RETRG.2", "13"}, {40, 0.0f, "...", "0"},
    };
    for (const auto& c : cases)
    {
        const HighwayParameterText t = DescribeHighwayParameter(c.index, c.value);
        EXPECT_FALSE(t.isSwitch);
        EXPECT_EQ(t.caption, c.caption) << c.index;
        EXPECT_EQ(t.text, c.text) << c.index;
    }
    EXPECT_TRUE(DescribeHighwayParameter(7, 0.0f).isSwitch);
    EXPECT_EQ(DescribeHighwayParameter(7, 0.0f).label, 'R');
}

TEST(HighwayStage, StabilityAndPeakLists)
{
    Stage s;
    const auto tone = Sine(220.0, 0.05, 40);
    for (int hop = 0; hop < 40; ++hop)
    {
        s.Hop(tone.data() + hop * kHop);
        if (hop < 23)
        {
            EXPECT_EQ(s.highway->Stability(), 0.0f) << hop;
        }
        EXPECT_EQ(s.highway->Retrigger().spectrumChanged, s.highway->Stability() < 0.95f ? 1 : 0);
        EXPECT_LE(s.highway->Peaks(0).size(), 10);
        EXPECT_LE(s.highway->Peaks(1).size(), 50);
        EXPECT_LE(s.highway->Peaks(2).size(), 50);
        for (int c = 0; c < 3; ++c)
            for (const HighwayPeak& p : s.highway->Peaks(c))
            {
                EXPECT_GE(p.frequency, 2.5f * kRate / 4096.0f);
                EXPECT_LE(p.frequency, 510.5f * kRate / 4096.0f);
            }
    }
    EXPECT_GT(s.highway->Stability(), 0.95f);  // a steady tone settles
    EXPECT_EQ(s.highway->Retrigger().spectrumChanged, 0);
    ASSERT_GT(s.highway->Peaks(0).size(), 0);
    EXPECT_NEAR(s.highway->Peaks(0)[0].frequency, 220.0f, 2.0f);
}

TEST(HighwayStage, YoungVoiceCandidates)
{
    Stage s;
    const auto quiet = Sine(220.0, 0.0, 1);
    VoderirFrame frame = FrameOf({{9, 40}, {10, 41}, {1, 42}, {3, 43}, {4, 44}, {5, 45}, {6, 46}, {7, 47}, {8, 48},
                                  {2, 49}});
    s.Hop(quiet.data(), &frame);
    const HighwayCandidateList& young = s.highway->YoungCandidates();
    ASSERT_EQ(young.size(), 8);  // age 10 left out, only the first eight young voices
    EXPECT_NEAR(young[0].frequency, PitchToHz(40.0), 1e-3);
    EXPECT_NEAR(young[1].frequency, PitchToHz(42.0), 1e-3);
    EXPECT_NEAR(young[7].frequency, PitchToHz(48.0), 1e-3);
}

TEST(HighwayStage, SilenceAndNoiseGiveNoVoices)
{
    for (const double floorDb : {-200.0, -60.0})
    {
        Stage s;
        const auto audio = RenderPlucks({}, kRate, 1.0, floorDb, 3);
        GuitarTrackerHarness harness(kRate, true);
        for (size_t start = 0; start + kHop <= audio.size(); start += kHop)
        {
            harness.ProcessBlock(audio.data() + start);
            EXPECT_EQ(s.Hop(audio.data() + start, &harness.frame).voices.LiveCount(), 0) << floorDb;
        }
    }
}

TEST(HighwayStage, BoundsOnHostileSpectraAndFrames)
{
    Stage s;
    std::vector<float> hostile(kHop);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f,
                              1.0e30f, -1.0e30f};
    VoderirFrame frame;
    for (int i = 0; i < 16; ++i)
    {
        Voice v(NextVoiceId++, i % 2 == 0 ? 0 : 127, 1.0f, i % 2 == 0 ? 0.0f : 127.0f, false, 0);
        v.age = 1 + i % 3;
        frame.voices.AddVoice(v);
    }
    for (int hop = 0; hop < 60; ++hop)
    {
        for (int i = 0; i < kHop; ++i)
            hostile[size_t(i)] = specials[(hop + i) % 5] * float(i % 7) + float(std::sin(i * 0.3));
        const VoderirFrame& out = s.Hop(hostile.data(), &frame);
        EXPECT_LE(out.voices.LiveCount(), 6);
        for (int i = 0; i < out.voices.LiveCount(); ++i)
            EXPECT_TRUE(std::isfinite(out.voices.voices[i].Pitch()));
    }
}

namespace
{
struct StageRun
{
    int maxVoices = 0;
    std::vector<std::vector<Voice>> hops;   // the stage's voices after each hop
};

// Runs audio through the recognizers and the stage, posting the monophonic hint as the tracker does.
StageRun RunStage(const std::vector<float>& audio)
{
    Stage s;
    GuitarTrackerHarness harness(kRate, true);
    StageRun run;
    std::vector<float> scaled(kHop);
    for (size_t start = 0; start + kHop <= audio.size(); start += kHop)
    {
        harness.ProcessBlock(audio.data() + start);
        s.dft->hintAge = 0;
        s.dft->hintPitch = 0.0f;
        const auto& mono = harness.secondaryFrame.voices;
        if (mono.LiveCount() == 1 && mono.voices[0].Pitch() > 39.67f)
        {
            s.dft->hintAge = mono.voices[0].age;
            s.dft->hintPitch = mono.voices[0].Pitch();
        }
        for (int i = 0; i < kHop; ++i)
            scaled[size_t(i)] = audio[start + size_t(i)] * 0.1f;
        const VoderirFrame& out = s.Hop(scaled.data(), &harness.frame);
        run.maxVoices = std::max(run.maxVoices, out.voices.LiveCount());
        run.hops.emplace_back(out.voices.voices, out.voices.voices + out.voices.LiveCount());
    }
    return run;
}
} // namespace

// The voice of the string with the given id over the hops [from, to) of a run.
std::vector<float> PitchesOf(const StageRun& run, int id, size_t from, size_t to)
{
    std::vector<float> pitches;
    for (size_t h = from; h < to && h < run.hops.size(); ++h)
        for (const Voice& v : run.hops[h])
            if (v.id == id)
                pitches.push_back(v.Pitch());
    return pitches;
}

size_t HopAt(double seconds) { return size_t(seconds * kRate / kHop); }

TEST(HighwayStage, FollowsAWholeToneBendAsOneVoice)
{
    // E3 bent up two semitones over 0.8 s, damped at 0.9 s.
    const auto audio = RenderPlucks({{0.1, 52, 0.8, 2.0, 0.3}}, kRate, 1.3);
    const StageRun run = RunStage(audio);
    EXPECT_LE(run.maxVoices, 6);
    const auto& early = run.hops[HopAt(0.2)];
    ASSERT_EQ(early.size(), 1u);
    const int id = early[0].id;
    const auto pitches = PitchesOf(run, id, HopAt(0.2), HopAt(0.88));
    ASSERT_EQ(pitches.size(), HopAt(0.88) - HopAt(0.2));  // one voice all the way
    for (size_t i = 1; i < pitches.size(); ++i)
        EXPECT_GT(pitches[i], pitches[i - 1] - 0.02f) << i;  // rises continuously
    EXPECT_NEAR(pitches.back(), 52.0f + 2.0f * 0.78f / 0.8f, 0.2f);
    for (size_t h = HopAt(0.2); h < HopAt(0.88); ++h)
        EXPECT_EQ(run.hops[h].size(), 1u) << h;
    // The string this note takes alone.
    int32_t notes[] = {52}, strings[kGuitarStrings];
    AssignStrings(notes, 1, strings);
    int expected = -1;
    for (int s = kGuitarStrings - 1; s >= 0 && expected < 0; --s)
        if (strings[s] == 52)
            expected = s;
    EXPECT_EQ(early[0].tag, expected);
    // Damped: the voice ends by level or decay.
    EXPECT_TRUE(run.hops[HopAt(1.1)].empty());
}

namespace
{
// A plucked string held with vibrato: depth semitones at rate Hz, 8 harmonics with 1/k amplitudes.
std::vector<float> RenderVibrato(int note, double depth, double rate, double onset, double seconds)
{
    std::vector<float> out(size_t(seconds * kRate), 0.0f);
    double phase = 0.0;
    for (size_t i = size_t(onset * kRate); i < out.size(); ++i)
    {
        const double t = double(i) / kRate - onset;
        const double pitch = note + depth * std::sin(2.0 * M_PI * rate * t);
        phase += 2.0 * M_PI * NoteHz(pitch) / kRate;
        double sum = 0.0;
        for (int k = 1; k <= 8; ++k)
            sum += std::sin(k * phase) / k * std::exp(-t / (1.5 / (1.0 + 0.3 * (k - 1))));
        out[i] = float(0.3 * sum);
    }
    return out;
}
} // namespace

TEST(HighwayStage, FollowsVibrato)
{
    const double onset = 0.1;
    const auto audio = RenderVibrato(57, 0.3, 5.5, onset, 1.2);
    const StageRun run = RunStage(audio);
    double worst = 0.0;
    int followed = 0;
    for (size_t h = HopAt(0.25); h < HopAt(1.1); ++h)
    {
        ASSERT_EQ(run.hops[h].size(), 1u) << h;
        // The analysis windows lag the signal: compare with the pitch a short delay before the hop's end.
        const double t = double(h + 1) * kHop / kRate - onset;
        double best = 1e9;
        for (double lag = 0.0; lag <= 0.05; lag += 0.001)
            best = std::min(best, std::fabs(run.hops[h][0].Pitch() - (57.0 + 0.3 * std::sin(2.0 * M_PI * 5.5 * (t - lag)))));
        worst = std::max(worst, best);
        ++followed;
    }
    EXPECT_LT(worst, 0.1);
    EXPECT_EQ(followed, int(HopAt(1.1) - HopAt(0.25)));
}

TEST(HighwayStage, ChordWithOneBentString)
{
    const auto audio = RenderPlucks({{0.1, 48, 0.9, 0.0, 0.3}, {0.1, 55, 0.9, 0.0, 0.3}, {0.1, 64, 0.9, 1.0, 0.3}},
                                    kRate, 1.3);
    const StageRun run = RunStage(audio);
    EXPECT_LE(run.maxVoices, 6);
    for (size_t h = HopAt(0.2); h < HopAt(0.98); ++h)
    {
        const auto& voices = run.hops[h];
        ASSERT_EQ(voices.size(), 3u) << h;
        const double t = double(h + 1) * kHop / kRate - 0.1;
        for (const Voice& v : voices)
        {
            if (v.note == 64)
                EXPECT_NEAR(v.Pitch(), 64.0 + t / 0.9, 0.15) << h;
            else
                EXPECT_NEAR(v.Pitch(), float(v.note), 0.2f) << h;  // 48 shares partials with 55
        }
    }
    // Same ids from start to end: the bend did not restart any voice.
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(run.hops[HopAt(0.2)][k].id, run.hops[HopAt(0.97)][k].id);
    EXPECT_TRUE(run.hops[HopAt(1.25)].empty());
}

namespace
{
// The retrigger stage on a DFT front end fed a steady chord of sines.
struct RetriggerRig
{
    std::unique_ptr<DFTModule> dft = std::make_unique<DFTModule>(OwnerApi());
    std::unique_ptr<RetriggerTrackerModule2> stage = std::make_unique<RetriggerTrackerModule2>(OwnerApi(), dft.get());
    SignalBuffer buffer;
    std::vector<float> audio;
    int hop = 0;

    RetriggerRig()
    {
        dft->SetSampleRate(kRate);
        stage->SetSampleRate(false, kRate, kHop);
        buffer.count = kHop;
        audio.assign(size_t(200) * kHop, 0.0f);
        for (int note : {57, 64, 69})
            for (size_t i = 0; i < audio.size(); ++i)
                audio[i] += float(0.05 * std::sin(2.0 * M_PI * NoteHz(note) * double(i) / kRate));
    }
    ~RetriggerRig() { buffer.Clear(); }

    const VoderirFrame& Hop(const VoderirFrame& frame)
    {
        dft->ProcessAudio(audio.data() + size_t(hop++) * kHop, kHop);
        return *stage->ProcessAudio(buffer, &frame);
    }
};

// Input voices with measured harmonics, aged by one each hop like a recognizer's.
VoderirFrame SoundingFrame(const std::vector<int>& notes)
{
    VoderirFrame f;
    for (int note : notes)
    {
        Voice v(NextVoiceId++, note, 1.0f, float(note), false, 3);
        for (int k = 1; k <= VoderirFrame::numHarmonics; ++k)
            v.harmonics[k - 1] = {k * NoteHz(note), k == 1 ? 0.05f : 0.0f, k == 1 ? 0.05f : 0.0f};
        f.voices.AddVoice(v);
    }
    return f;
}

void Age(VoderirFrame& f)
{
    for (int i = 0; i < f.voices.LiveCount(); ++i)
        f.voices.voices[i].age++;
}
} // namespace

TEST(RetriggerStage, StartsFollowsAndEndsOutputVoices)
{
    RetriggerRig rig;
    VoderirFrame input = SoundingFrame({57, 64, 69});
    const VoderirFrame& first = rig.Hop(input);
    EXPECT_EQ(first.flags, 2);
    ASSERT_EQ(first.voices.LiveCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const Voice& o = first.voices.voices[i];
        const Voice& v = input.voices.voices[i];
        EXPECT_EQ(o.age, 1);
        EXPECT_EQ(o.note, v.note);
        EXPECT_NE(o.id, v.id);
        EXPECT_EQ(rig.stage->OutputFor(v.id), o.id);
        EXPECT_EQ(rig.stage->InputFor(o.id), v.id);
        EXPECT_GT(o.strike, 0.0f);
        EXPECT_EQ(o.tag, 3);  // the input's string field
    }
    Age(input);
    const int gone = input.voices.voices[1].id;
    const int itsOutput = rig.stage->OutputFor(gone);
    input.voices.RemoveVoice(gone);
    const VoderirFrame& second = rig.Hop(input);
    EXPECT_EQ(second.voices.LiveCount(), 2);
    EXPECT_EQ(second.voices.FindVoice(itsOutput), nullptr);
    EXPECT_EQ(rig.stage->OutputFor(gone), 0);
    EXPECT_FALSE(rig.stage->HasHistory(gone));
}

TEST(RetriggerStage, RetriggersOnlyAChangingLouderOlderNote)
{
    const struct { int hops; bool changed; bool remembersLoud; bool retriggered; } cases[] = {
        {14, true, false, true},    // suspect, changing, louder than remembered: + 10000
        {14, false, false, false},  // the spectrum is steady
        {14, true, true, false},    // not above 1.1 x the note's remembered level
        {5, true, false, false},    // younger than 11 hops on the same note
    };
    for (const auto& c : cases)
    {
        RetriggerRig rig;
        VoderirFrame input = SoundingFrame({57});
        const int inputId = input.voices.voices[0].id;
        for (int h = 0; h < c.hops; ++h)
        {
            rig.Hop(input);
            Age(input);
        }
        const int before = rig.stage->OutputFor(inputId);
        input.voices.voices[0].age = 1;  // the recognizer saw a new pluck
        rig.stage->spectrumChanged = c.changed ? 1 : 0;
        if (c.remembersLoud)
            for (int n = 56; n <= 58; ++n)
                rig.stage->SetNoteLevel(n, 1.0e6f);
        const VoderirFrame& out = rig.Hop(input);
        ASSERT_EQ(out.voices.LiveCount(), 1);
        const int expected = c.retriggered ? before + 10000 : before;
        EXPECT_EQ(out.voices.voices[0].id, expected) << c.hops << c.changed << c.remembersLoud;
        EXPECT_EQ(rig.stage->OutputFor(inputId), expected);
        EXPECT_EQ(rig.stage->InputFor(expected), inputId);
        if (c.retriggered)
        {
            EXPECT_EQ(out.voices.voices[0].age, 1);
        }
    }
}

TEST(RetriggerStage, NoteLevelsDecayAndOutOfRangeReadsZero)
{
    RetriggerRig rig;
    VoderirFrame none;
    rig.Hop(none);
    rig.stage->SetNoteLevel(30, 2.0f);
    rig.Hop(none);
    EXPECT_FLOAT_EQ(rig.stage->NoteLevel(30), 1.9f);
    EXPECT_EQ(rig.stage->NoteLevel(-1), 0.0f);
    EXPECT_EQ(rig.stage->NoteLevel(128), 0.0f);
    // A voice at a pitch outside the notes gets no output voice of its own and is skipped.
    VoderirFrame odd = SoundingFrame({5});
    EXPECT_EQ(rig.Hop(odd).voices.LiveCount(), 0);
}

namespace
{
// One hop's voice-stage inputs built from a front end that has heard a tone for a while.
struct VoiceStageRig
{
    Stage stage;
    int32_t maps[3][kHighwayRegionBins];
    AnchorMemory anchors[3];
    HighwayPeak anchorsOut[8];
    HighwayHopInputs in;

    explicit VoiceStageRig(double hz) : VoiceStageRig(std::vector<double> { hz }) {}
    explicit VoiceStageRig(const std::vector<double>& tones)
    {
        std::vector<float> tone(size_t(30) * kHop);
        for (double hz : tones)
            for (size_t i = 0; i < tone.size(); ++i)
                for (int k = 1; k <= 6; ++k)
                    tone[i] += float(0.02 / k * std::sin(2.0 * M_PI * k * hz * double(i) / kRate));
        for (int h = 0; h < 30; ++h)
            stage.Hop(tone.data() + h * kHop);
        const DFTSpectra& s = stage.dft->Spectra();
        const float* spectra[3] = {s.shortSpectrum, s.mediumSpectrum, s.longSpectrum};
        RegionList starts, peaks;
        in.sampleRate = kRate;
        for (int c = 0; c < 3; ++c)
        {
            BuildRegionMap(spectra[c], starts, peaks, maps[c]);
            in.spectra[c] = {spectra[c], maps[c], &stage.highway->Peaks(c), &anchors[c]};
        }
        in.anchorsOut = anchorsOut;
    }

    // A voice as the stage would hold it: harmonics measured at its pitch.
    VoderirFrame::VoiceVector SetAt(float pitch, int age, VoderirFrame::VoiceVector set = {})
    {
        Voice v(NextVoiceId++, int(std::lround(pitch)), 1.0f, pitch, false, 0);
        v.UpdateFromSpectrum(pitch, in.spectra[1].spectrum, kHighwayRegionBins, 4096.0f / kRate, 1.0f, 5.8f, 1.03f);
        v.age = age;
        set.AddVoice(v);
        return set;
    }

    HighwayScore Evaluate(VoderirFrame::VoiceVector set, int previousChoice, float stability)
    {
        in.previousChoice = previousChoice;
        in.stability = stability;
        for (auto& a : anchors)
            a.clear();
        return EvaluateVoiceSet(set, 4096.0 / kRate, 256.0 / kRate * 1000.0, in);
    }
};
} // namespace

TEST(HighwayVoiceStages, SpectrumChoice)
{
    const struct { double hz; int age; int previous; float stability; float score; float choice; } cases[] = {
        {100.0, 5, 0, 1.0f, 1.0f, 1.0f},  // 112 Hz and below: never the short spectrum
        {150.0, 5, 0, 1.0f, 1.0f, 0.0f},  // above it, young: the short spectrum decides
        {150.0, 5, 2, 1.0f, 1.0f, 2.0f},  // the long spectrum won last hop: it decides again
        {150.0, 12, 0, 1.0f, 1.0f, 1.0f}, // an old voice is fitted on the medium spectrum
    };
    for (const auto& c : cases)
    {
        VoiceStageRig rig(c.hz);
        const HighwayScore r = rig.Evaluate(rig.SetAt(HzToPitch(float(c.hz)), c.age), c.previous, c.stability);
        EXPECT_GT(r.score, 0.0f) << c.hz << " " << c.age << " " << c.previous;
        EXPECT_EQ(r.choice, c.choice) << c.hz << " " << c.age << " " << c.previous;
    }
}

TEST(HighwayVoiceStages, AVoiceJoiningAChordAfterTheLongSpectrumDecidedIsFittedOnTheMediumOne)
{
    // Two strings sounding (A2, E3) and a third just starting; the long spectrum decided last
    // hop. A new note is fitted on the medium spectrum, whose window holds it first; one an
    // octave over a sounding string waits for the long one.
    const struct { int starting; float choice; } cases[] = {
        {61, 1.0f}, // C#4
        {57, 2.0f}, // A3, A2's octave
    };
    for (const auto& c : cases)
    {
        VoiceStageRig rig({PitchToHz(45.0), PitchToHz(52.0), PitchToHz(double(c.starting))});
        const auto set = rig.SetAt(float(c.starting), 0, rig.SetAt(52.0f, 20, rig.SetAt(45.0f, 20)));
        const HighwayScore r = rig.Evaluate(set, 2, 1.0f);
        EXPECT_GT(r.score, 0.0f) << c.starting;
        EXPECT_EQ(r.choice, c.choice) << c.starting;
    }
}

TEST(HighwayVoiceStages, ASingleVoiceChangesItsNoteOnlyOnASettledSpectrum)
{
    VoiceStageRig rig(PitchToHz(56.55));   // rounds to 57
    const auto set = rig.SetAt(56.45f, 5); // rounds to 56
    EXPECT_EQ(rig.Evaluate(set, 0, 0.7f).score, 0.0f);
    EXPECT_GT(rig.Evaluate(set, 0, 0.9f).score, 0.0f);
}

TEST(HighwayVoiceStages, TryAddVoiceSkipsAndAdds)
{
    VoiceStageRig rig(220.0);
    HighwayCandidateList skipped;
    skipped.push_back({1400.0f, 0, 0});  // too high
    const auto existing = rig.SetAt(57.0f, 20);
    skipped.push_back({float(PitchToHz(57.5)), 0, 0});  // nearer than 0.66 to a voice
    VoderirFrame::VoiceVector best;
    best.numVoices = -7;  // marks untouched
    const int idsBefore = NextVoiceId.load();
    const HighwayScore none = TryAddVoice(existing, skipped, best, rig.in);
    EXPECT_EQ(none.score, 0.0f);
    EXPECT_EQ(best.numVoices, -7);
    EXPECT_EQ(NextVoiceId.load(), idsBefore);  // skipped before an id was taken
    VoiceStageRig silent(0.0);
    HighwayCandidateList quiet;
    quiet.push_back({220.0f, 0, 0});  // measures below 1.0 in silence
    EXPECT_EQ(TryAddVoice(VoderirFrame::VoiceVector{}, quiet, best, silent.in).score, 0.0f);
    EXPECT_EQ(NextVoiceId.load(), idsBefore);

    HighwayCandidateList one;
    one.push_back({220.0f, 0, 0});
    const HighwayScore added = TryAddVoice(VoderirFrame::VoiceVector{}, one, best, rig.in);
    EXPECT_GT(added.score, 0.0f);
    ASSERT_EQ(best.LiveCount(), 1);
    EXPECT_EQ(best.voices[0].note, 57);
    EXPECT_EQ(best.voices[0].age, 1);
    EXPECT_NEAR(best.voices[0].Pitch(), HzToPitch(220.0f), 0.05f);
    EXPECT_EQ(best.voices[0].id, idsBefore);
}

TEST(HighwayStage, HopsAllocateNothing)
{
    // A six-string chord with young recognizer voices: every trial of the search runs.
    std::vector<Pluck> chord;
    for (int note : {40, 45, 50, 55, 59, 64})
        chord.push_back({0.05, note, 0.6, 0.5, 0.2});
    const auto audio = RenderPlucks(chord, kRate, 0.8);
    Stage s;
    RetriggerRig retrigger;
    GuitarTrackerHarness harness(kRate, true);
    std::vector<float> scaled(kHop);
    long allocations = 0;
    int most = 0;
    for (size_t start = 0; start + kHop <= audio.size(); start += kHop)
    {
        harness.ProcessBlock(audio.data() + start);
        for (int i = 0; i < kHop; ++i)
            scaled[size_t(i)] = audio[start + size_t(i)] * 0.1f;
        s.dft->ProcessAudio(scaled.data(), kHop);
        retrigger.dft->ProcessAudio(scaled.data(), kHop);
        allocation_counter::ScopedAllocationWatch watch;
        most = std::max(most, s.highway->ProcessAudio(s.buffer, &harness.frame)->voices.LiveCount());
        retrigger.stage->ProcessAudio(retrigger.buffer, &harness.frame);
        allocations += watch.Count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GE(most, 4);
    EXPECT_LE(most, 6);
}
} // namespace highway_tracker_test

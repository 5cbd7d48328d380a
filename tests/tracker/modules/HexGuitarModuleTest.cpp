// The hexaphonic tracker on string lanes: one voice per plucked string with the string's note,
// voices that continue, end and start while other strings ring, the input kinds it refuses, how
// frames gather into hops, a new preparation, and inputs that must not break it.
#include "HexTestSupport.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace
{
// Renders synthetic plucks to one sample vector per string, pushes them through
// HexGuitarModule::ProcessAudio in blocks and checks the frame that comes back. FillLanes and
// ProcessAudio take turns, and FeedLanes wraps that loop for the longer runs. Analysis advances in
// hops of 256 samples, so at the usual block of 128 a hop completes on every second call, and the
// bounds on ages, waiting samples and durations follow from that.
constexpr int kRate = 44100;

// The note is the open string plus the fret: string 2 at fret 5 gives 50 + 5 = 55. The other five
// vectors stay empty, so RenderLanes gives those lanes only their noise floor.
std::array<std::vector<Pluck>, 6> OnePluck(int string, int fret, double onset = 0.1, double duration = 0.8)
{
    std::array<std::vector<Pluck>, 6> plucks;
    plucks[size_t(string)].push_back({ onset, kOpenStrings[string] + fret, duration, 0.0, 0.25 });
    return plucks;
}
}

TEST(HexGuitarModule, APluckOnOneLaneGivesThatStringsVoiceWithItsNote)
{
    for (int string = 0; string < 6; ++string)
        for (int fret : { 0, 5, 12 })
        {
            SCOPED_TRACE("string " + std::to_string(string) + " fret " + std::to_string(fret));
            HexRig rig;
            rig.module->SetSampleRate(false, kRate, 128);
            const LaneAudio audio = RenderLanes(OnePluck(string, fret), kRate, 0.6);
            std::map<int, int> heard; // note -> frames
            int strings = -1;
            FeedLanes(*rig.module, audio, 128, kRate, [&](const VoderirFrame* f, double t) {
                // An ASSERT inside the lambda leaves only the lambda, which is enough to keep a
                // null frame from being read below.
                ASSERT_NE(f, nullptr);
                EXPECT_LE(f->voices.LiveCount(), 1);
                // The pluck starts at 0.1 s, so counting begins 0.15 s later and leaves the attack
                // out.
                if (t > 0.25 && f->voices.LiveCount() == 1)
                {
                    ++heard[f->voices.voices[0].note];
                    strings = rig.module->StringOfVoice(0);
                }
            });
            ASSERT_FALSE(heard.empty());
            const auto most = std::max_element(heard.begin(), heard.end(),
                                               [](auto& a, auto& b) { return a.second < b.second; });
            EXPECT_EQ(most->first, kOpenStrings[string] + fret);
            EXPECT_EQ(heard.size(), 1u);
            EXPECT_EQ(strings, string);
        }
}

TEST(HexGuitarModule, AHeldNoteKeepsItsIdAndAgeGrowsOnceAHop)
{
    HexRig rig;
    rig.module->SetSampleRate(false, kRate, 128);
    const LaneAudio audio = RenderLanes(OnePluck(2, 0, 0.05, 1.2), kRate, 1.0);
    int id = 0, lastAge = 0, hops = 0;
    FeedLanes(*rig.module, audio, 128, kRate, [&](const VoderirFrame* f, double t) {
        // The note starts at 0.05 s and outlasts the 1 s of audio, so it is held throughout this
        // window, and a second id would mean that the voice was dropped and started again.
        if (t < 0.15 || t > 0.9 || f->voices.LiveCount() == 0)
            return;
        const auto& v = f->voices.voices[0];
        if (id == 0)
            id = v.id;
        EXPECT_EQ(v.id, id);
        EXPECT_GE(v.age, lastAge);
        // Blocks are half a hop, so the age may stay or grow by one between calls. The first
        // sighting is the exception: the voice has already aged before 0.15 s, and a lastAge of 0
        // allows that jump.
        EXPECT_LE(v.age, lastAge + 1 + (lastAge == 0 ? 1000 : 0));
        hops += v.age > lastAge;
        lastAge = v.age;
    });
    EXPECT_NE(id, 0);
    // The window of 0.75 s holds about 129 hops of 256 samples, so a count above 100 shows that
    // the age really advances.
    EXPECT_GT(hops, 100);
}

TEST(HexGuitarModule, OneStringEndingWhileAnotherStartsRemovesTheFirstAndAppendsTheNew)
{
    HexRig rig;
    rig.module->SetSampleRate(false, kRate, 128);
    std::array<std::vector<Pluck>, 6> plucks;
    // E2 runs from 0.05 to 0.55 s and C4 from 0.3 to 1.1 s, so they overlap for 0.25 s, and the
    // 1.4 s of audio leave 0.3 s for the last voice to end.
    plucks[0].push_back({ 0.05, 40, 0.5, 0.0, 0.25 });
    plucks[3].push_back({ 0.3, 60, 0.8, 0.0, 0.25 });
    const LaneAudio audio = RenderLanes(plucks, kRate, 1.4);
    std::vector<std::vector<std::pair<int, int>>> frames; // (id, note) of every frame
    FeedLanes(*rig.module, audio, 128, kRate, [&](const VoderirFrame* f, double) {
        std::vector<std::pair<int, int>> voices;
        for (int i = 0; i < f->voices.LiveCount(); ++i)
            voices.push_back({ f->voices.voices[i].id, f->voices.voices[i].note });
        frames.push_back(voices);
    });
    // E2 sounds, C4 is appended after it, E2 ends and C4 goes on under its id, then it ends too.
    const auto both = std::find_if(frames.begin(), frames.end(), [](const auto& v) { return v.size() == 2; });
    ASSERT_NE(both, frames.end());
    EXPECT_EQ((*both)[0].second, 40);
    EXPECT_EQ((*both)[1].second, 60);
    const int e2 = (*both)[0].first, c4 = (*both)[1].first;
    // The search starts at the frame with both voices because the empty frames before E2 also lack
    // its id.
    const auto after = std::find_if(both, frames.end(), [&](const auto& v) {
        return std::none_of(v.begin(), v.end(), [&](const auto& p) { return p.first == e2; });
    });
    ASSERT_NE(after, frames.end());
    // C4 has moved from index 1 to index 0 here, so a voice must be followed by its id and not by
    // its place in the array.
    ASSERT_EQ(after->size(), 1u);
    EXPECT_EQ((*after)[0].first, c4);
    EXPECT_TRUE(frames.back().empty());
    for (const auto& f : frames)
        EXPECT_LE(f.size(), 2u);
}

TEST(HexGuitarModule, InputKindsCountsAndHops)
{
    HexRig rig;
    rig.module->SetSampleRate(false, kRate, 128);
    SignalBuffer buffer(128);

    buffer.AsMono()->count = 128;
    EXPECT_EQ(rig.module->ProcessAudio(buffer, nullptr), nullptr);
    EXPECT_FALSE(rig.module->HasHexInput());

    const LaneAudio audio = RenderLanes(OnePluck(1, 0), kRate, 0.1);
    FillLanes(buffer, audio, 0, 128);
    // The returned pointer is the module's own output frame, so copy whatever has to outlast the
    // next call.
    EXPECT_EQ(rig.module->ProcessAudio(buffer, nullptr), &rig.module->OutputFrame());
    EXPECT_TRUE(rig.module->HasHexInput());
    EXPECT_EQ(rig.module->SamplesWaiting(), 128);
    EXPECT_FALSE(rig.module->FrontEnd(0).Spectra().mediumSpectrum != nullptr); // no hop yet
    FillLanes(buffer, audio, 128, 128);
    rig.module->ProcessAudio(buffer, nullptr);
    EXPECT_EQ(rig.module->SamplesWaiting(), 0); // two frames of 128 are one hop
    EXPECT_NE(rig.module->FrontEnd(0).Spectra().mediumSpectrum, nullptr);
    EXPECT_FLOAT_EQ(rig.module->OutputFrame().durationInMs, 256.0f / 44100.0f * 1000.0f);

    // 100 + 200 = 300 samples make one hop of 256 and leave 44, so hop borders needn't fall on
    // block borders.
    FillLanes(buffer, audio, 256, 100);
    rig.module->ProcessAudio(buffer, nullptr);
    FillLanes(buffer, audio, 356, 200);
    rig.module->ProcessAudio(buffer, nullptr);
    EXPECT_EQ(rig.module->SamplesWaiting(), 44); // the rest waits for the next hop

    buffer.count = 257; // above 256: nothing, and the input flag stays
    EXPECT_EQ(rig.module->ProcessAudio(buffer, nullptr), nullptr);
    EXPECT_TRUE(rig.module->HasHexInput());
    // An empty block of the string-lane kind still gets a frame; it is not refused like the
    // oversized one.
    buffer.count = 0;
    EXPECT_NE(rig.module->ProcessAudio(buffer, nullptr), nullptr);

    buffer.AsStereo();
    EXPECT_EQ(rig.module->ProcessAudio(buffer, nullptr), nullptr);
    EXPECT_EQ(rig.module->SamplesWaiting(), 0); // another kind empties what waited
    buffer.Clear();
    EXPECT_EQ(rig.module->ProcessAudio(buffer, nullptr), nullptr);
    buffer.Clear();
}

TEST(HexGuitarModule, PreparingAgainEndsEverySoundingVoiceWithTheNextBlock)
{
    HexRig rig;
    rig.module->SetSampleRate(false, kRate, 128);
    const LaneAudio audio = RenderLanes(OnePluck(4, 0, 0.05, 2.0), kRate, 0.5);
    FeedLanes(*rig.module, audio, 128, kRate);
    ASSERT_EQ(rig.module->OutputFrame().voices.LiveCount(), 1);
    const int id = rig.module->OutputFrame().voices.voices[0].id;
    // The array is indexed by note, and 59 is the open note of string 4. A value above zero here
    // gives the later check for zeros its meaning.
    ASSERT_GT(rig.module->Stage(4).State().smoothedChainLength[59], 0.0f);
    rig.module->SetSampleRate(false, 48000, 128);
    EXPECT_EQ(rig.module->GetSampleRateHz(), 48000);
    for (int s = 0; s < 6; ++s)
    {
        // Every stage starts again as a new one.
        const FinalTrackerState& st = rig.module->Stage(s).State();
        EXPECT_TRUE(st.candidates.empty());
        EXPECT_TRUE(std::all_of(std::begin(st.smoothedChainLength), std::end(st.smoothedChainLength),
                                [](float v) { return v == 0.0f; }));
        EXPECT_EQ(rig.module->Stage(s).Output().voices.numVoices, 0);
    }
    EXPECT_EQ(rig.host.trackingLow, 40);
    EXPECT_EQ(rig.host.trackingHigh, 104);
    SignalBuffer buffer(128);
    FillLanes(buffer, audio, 0, 128);
    // These 128 samples are only half a hop, so the old voice has to be gone before a new hop is
    // analysed.
    const VoderirFrame* f = rig.module->ProcessAudio(buffer, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->voices.LiveCount(), 0);
    // Later voices come from the fresh stages, under new ids.
    for (size_t start = 128; start + 128 <= audio[4].size(); start += 128)
    {
        FillLanes(buffer, audio, start, 128);
        f = rig.module->ProcessAudio(buffer, nullptr);
        if (f->voices.LiveCount() > 0)
            EXPECT_NE(f->voices.voices[0].id, id);
    }
    EXPECT_FLOAT_EQ(f->durationInMs, 256.0f / 48000.0f * 1000.0f);
    buffer.Clear();
}

TEST(HexGuitarModule, BuildsForTheEnginesRateWithoutAPrepareAndAPrepareRebuildsFrontEndsOnlyForAnotherRate)
{
    HexRig rig(48000);
    EXPECT_EQ(rig.module->GetSampleRateHz(), 48000);
    EXPECT_EQ(rig.module->Stage(0).SampleRate(), 48000.0);
    EXPECT_EQ(rig.module->FrontEnd(5).SampleRate(), 48000.0);
    // The default rig's host reports a rate of 0, for which the module falls back to 44100.
    HexRig unprepared;
    EXPECT_EQ(unprepared.module->GetSampleRateHz(), 44100);
    EXPECT_TRUE(unprepared.module->FrontEnd(0).IsPrepared());

    // The engine's address shows whether a front end was rebuilt: the same rate keeps it, another
    // rate replaces it.
    const DFTEngine* before = rig.module->FrontEnd(3).Engine();
    rig.module->SetSampleRate(false, 48000, 128);
    EXPECT_EQ(rig.module->FrontEnd(3).Engine(), before);
    rig.module->SetSampleRate(false, 44100, 128);
    EXPECT_NE(rig.module->FrontEnd(3).Engine(), before);
    EXPECT_EQ(rig.module->FrontEnd(3).SampleRate(), 44100.0);
    EXPECT_EQ(rig.module->Stage(3).SampleRate(), 44100.0);

    // The six front ends and stages leave the canvas's texture pool room: the last ones still
    // got their panel textures, and so did the module's own button.
    EXPECT_NE(rig.module->Stage(5).GetPanelTexture(), nullptr);
    EXPECT_NE(rig.module->GetNoInputTexture(), nullptr);
    EXPECT_NE(rig.module->GetParameterTexture(HexGuitarModule::kInputGain), nullptr);
}

TEST(HexGuitarModule, ExtremeLanesGiveFiniteFramesOfAtMostSixVoicesAndNoBlockAllocates)
{
    HexRig rig;
    rig.module->SetSampleRate(false, kRate, 128);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 1e-41f, 0.0f, 1.0f, -1.0f, 3e38f };
    // Strums between the extremes, so that voices are sounding when they arrive.
    const LaneAudio strum = RenderLanes(
        [] {
            std::array<std::vector<Pluck>, 6> p;
            // The strings start 20 ms apart, the last at 0.1 s, and ring for 0.4 s each, so all
            // six overlap.
            for (int s = 0; s < 6; ++s)
                p[size_t(s)].push_back({ 0.02 * s, kOpenStrings[s], 0.4, 0.0, 0.3 });
            return p;
        }(),
        kRate, 0.5);
    SignalBuffer buffer(128);
    long allocations = 0, waits = 0;
    int blocks = 0;
    // Twelve rounds run the four modes three times: the plain strum, special values, noise and
    // subnormals. The module is not prepared again in between, so the later strums meet the state
    // that the extremes left behind.
    for (int round = 0; round < 12; ++round)
        for (size_t start = 0; start + 128 <= strum[0].size(); start += 128)
        {
            FillLanes(buffer, strum, start, 128);
            LaneBlock* lanes = buffer.AsLanes();
            const int mode = round % 4;
            // All eight lanes are overwritten, including the two that carry no string.
            for (int s = 0; s < 8 && mode != 0; ++s)
            {
                float* lane = s % 2 == 0 ? lanes->blocks[s / 2].left : lanes->blocks[s / 2].right;
                // The offset by lane makes the lanes differ at the same instant: at sample 0, lane
                // 0 holds NaN while lane 3 holds 1e-41.
                for (int i = 0; i < 128; ++i)
                    lane[i] = mode == 1 ? specials[size_t(i + s) % std::size(specials)]
                                        : mode == 2 ? noise(rng) : (i % 2 == 0 ? 1e-39f : 0.0f);
            }
            const VoderirFrame* f;
            {
                // The watch covers the ProcessAudio call but not the filling of the buffer or the
                // checks below.
                allocation_counter::ScopedAllocationWatch watch;
                f = rig.module->ProcessAudio(buffer, nullptr);
                // The first four blocks, two hops, are left out of the count; from the fifth on, a
                // single allocation, lock or wait fails the test.
                if (++blocks > 4)
                {
                    allocations += watch.Count();
                    waits += watch.Locks() + watch.Waits();
                }
            }
            ASSERT_NE(f, nullptr);
            ASSERT_LE(f->voices.LiveCount(), 6);
            ASSERT_TRUE(std::isfinite(f->durationInMs));
            for (int v = 0; v < f->voices.LiveCount(); ++v)
            {
                const auto& voice = f->voices.voices[v];
                ASSERT_TRUE(std::isfinite(voice.Pitch()) && std::isfinite(voice.Level())
                            && std::isfinite(voice.Brightness()) && std::isfinite(voice.strike));
                ASSERT_GE(voice.note, 11);
                ASSERT_LE(voice.note, 127);
            }
        }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(waits, 0);
    buffer.Clear();
}

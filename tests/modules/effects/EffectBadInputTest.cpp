// Hostile state texts, lane blocks of any counts, absurd pitches and rates: no crash, no hang,
// parameters stay in range and every output sample is finite.
#include "EffectTestRig.h"

#include "modules/effects/GainModule.h"
#include "modules/effects/GainProcessor.h"
#include "modules/effects/MixerModule.h"
#include "modules/effects/MixerProcessor.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace effect_bad_input_test
{

using namespace effect_tests;

namespace
{
bool AllFinite(const StereoBlock& s, int n)
{
    for (int k = 0; k < n; ++k)
        if (!std::isfinite(s.left[k]) || !std::isfinite(s.right[k]))
            return false;
    return true;
}

// Joins 0 to 39 random pieces. Taking the generator's raw output with a modulo, rather than a
// distribution, gives the same texts for a given seed with any standard library.
std::string HostileState(std::mt19937& random)
{
    // Valid keys and cable fragments are mixed with broken ones so that some texts parse and reach
    // the loaders. 1e39 is too large for a float, and 26 is the mixer's own slot, so a cable may
    // point back at its reader.
    static const char* const pieces[] = {
        "gain", "enable", "pan", "chainA", "chainB", "chainC", "output", "source", "host", "parameter", " : ",
        "Cable", "{\n", "}\n", "\n", "0.5", "-3", "1e39", "nan", "inf", "-inf", "99999", "-1", "26", "0", "\"",
        ", ", "[", "]", "(", ")", "+", "?", "chainA : {\n", "gain : Cable {\n host : ", "parameter : ",
    };
    std::string text;
    const int n = int(random() % 40);
    for (int i = 0; i < n; ++i)
        text += pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
    return text;
}

void RunGain(GainModule& gain)
{
    VoderirFrame frame;
    frame.voices.AddVoice(VoderirFrame::Voice(1, 60, 80.0f, 60.0f, false, 0));
    SignalBuffer audio(128);
    for (float& s : audio.AsMono()->samples)
        s = 0.5f;
    // ProcessFrame has to come first: the frame it returns is the one the audio is processed with.
    gain.ProcessAudio(audio, gain.ProcessFrame(&frame));
    EXPECT_TRUE(AllFinite(*audio.AsStereo(), 128));
    // Checked apart from the samples, because a NaN held here could carry into later blocks of the
    // same module.
    EXPECT_TRUE(std::isfinite(gain.GetSmoothedGain()));
    audio.Clear();
}

// Runs one block whose counts may lie. The ASSERT inside ends only this helper, which must
// therefore return void; the calling test goes on.
void RunMixer(Mixer::MixerModule& mixer, const VoderirFrame& frame, int count, int laneCount)
{
    SignalBuffer audio(128);
    // The lanes are filled properly for 128 samples first and the counts overwritten afterwards,
    // so the data is valid and only the counts are hostile.
    LaneBlock* l = FillLanes(audio, 128, [](int, int k) { return 0.01f * float(k); }, [](int, int) { return -0.2f; });
    l->count = laneCount;
    for (auto& b : l->blocks)
        b.count = laneCount;
    audio.count = count;
    mixer.ProcessAudio(audio, &frame);
    ASSERT_EQ(audio.kind, Stereo);
    // The whole buffer is checked, not just the claimed count, which may be negative or far too
    // large.
    EXPECT_TRUE(AllFinite(*audio.AsStereo(), kMaxSignalSamples)) << count << " " << laneCount;
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(std::isfinite(mixer.GetScope().Level(c)));
    EXPECT_TRUE(std::isfinite(mixer.GetScope().Position()));
    audio.Clear();
}
}

TEST(EffectBadInput, HostileStateTextsLoadIntoRangeAndPlayFinite)
{
    // The fixed seed makes a failing text come back on each run.
    std::mt19937 random(20261216);
    int parsed = 0;
    SlotHost host;
    for (int i = 0; i < 600; ++i)
    {
        // The host outlives the rounds, so cables and both slots' tables are reset; otherwise
        // values from the last text would pass for this one's.
        host.connections.clear();
        for (int slot : { 3, 26 })
            for (int p = 0; p < FakeModuleAPI::kParameters; ++p)
                host.GetRenderModulations(slot)[p] = ModulationDesc();
        StateText state(HostileState(random));
        if (state.tree == nullptr)
            continue;
        ++parsed;
        // Both modules load the same text, and each must cope with the other's keys.
        GainProcessor gain(host, 3, state.Data());
        MixerProcessor mixer(host, 26, state.Data());
        for (int slot : { 3, 26 })
            for (int p = 0; p < 8; ++p)
            {
                const ModulationDesc& d = host.GetRenderModulations(slot)[p];
                if (!d.IsCable())
                {
                    // A NaN fails both comparisons, so this refuses it as well as values outside 0
                    // to 1.
                    EXPECT_TRUE(d.Value() >= 0.0 && d.Value() <= 1.0) << slot << " " << p;
                }
            }
        for (const auto& c : host.connections)
        {
            // Numbers such as 99999 or -1 in a cable must not become a connection: hosts run from
            // 0 to 99 and parameters from 0 to 23.
            EXPECT_TRUE(c.srcHost >= 0 && c.srcHost < 100);
            EXPECT_TRUE(c.srcParameter >= 0 && c.srcParameter < 24);
        }
        host.Commit(3);
        host.Commit(26);
        RunGain(gain.Module());
        VoderirFrame frame;
        RunMixer(mixer.Module(), frame, 128, 128);
    }
    // Texts that do not parse are skipped, so this makes sure that the checks above ran often
    // enough to mean something.
    EXPECT_GT(parsed, 100);
}

TEST(EffectBadInput, LaneBlocksOfAnyCount)
{
    SlotHost host;
    MixerProcessor mixer(host, 26, LoadData {});
    host.Commit(26);
    VoderirFrame frame;
    frame.voices.AddVoice(VoderirFrame::Voice(1, 69, 80.0f, 69.0f, false, 0));
    // All 81 pairs run through one mixer, so whatever state a bad block leaves behind meets the
    // next one.
    mixer.SetSampleRate(44100.0, 128);
    for (int count : { INT_MIN, -1, 0, 1, 127, 256, 257, 4096, INT_MAX })
        for (int laneCount : { INT_MIN, -7, 0, 1, 255, 256, 300, 2048, INT_MAX })
            RunMixer(mixer.Module(), frame, count, laneCount);
}

TEST(EffectBadInput, AbsurdPitchesRatesAndTableValues)
{
    const float pitches[] = { NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 0.0f, -500.0f, 69.0f, 1e-30f };
    for (int rate : { 0, -44100, 1, 44100, INT_MAX })
    {
        SlotHost host;
        MixerProcessor mixer(host, 26, LoadData {});
        GainProcessor gain(host, 3, LoadData {});
        ModulationDesc* mixerTable = host.GetProcessModulations(26);
        ModulationDesc* gainTable = host.GetProcessModulations(3);
        // Committed before the raw writes below, so that the commit cannot replace them.
        host.Commit(26);
        for (int i = 0; i < 7; ++i)
            mixerTable[i].scale = i % 2 == 0 ? NAN : 1e30f; // written behind the clamp
        // The gain is switched on so that the infinite value is really used.
        gainTable[GainModule::kEnable].scale = 1.0f;
        gainTable[GainModule::kGain].scale = INFINITY;
        mixer.Module().SetSampleRate(false, rate, 128);
        for (float pitch : pitches)
        {
            VoderirFrame frame;
            frame.voices.AddVoice(VoderirFrame::Voice(1, 60, 80.0f, pitch, false, 0));
            frame.voices.voices[0].SetLevel(NAN);
            RunMixer(mixer.Module(), frame, 128, 128);
            RunGain(gain.Module());
        }
        // The same module goes from an infinite gain to NaN, so its smoothing has to cope with
        // both in turn.
        gainTable[GainModule::kGain].scale = NAN;
        RunGain(gain.Module());
    }
}
} // namespace effect_bad_input_test

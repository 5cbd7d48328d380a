// Hostile state texts, binary blocks and processor states for the Tube Amp and the DoridArav
// strip, and absurd rates and block counts: the defaults or a refusal, values in range, finite audio.
#include "EffectTestRig.h"

#include "modules/effects/DoridAravModule.h"
#include "modules/effects/atk/PreAmpModule.h"
#include "modules/effects/atk/TubeAmpProcessor.h"
#include "modules/framework/VoderirFrame.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>

using namespace effect_tests;

namespace
{
// Each processor has its own slot, so both can live in one host without sharing modulations.
constexpr int kTube = 3, kStrip = 4;

// Joins 0 to 39 random pieces: parameter names, fragments of the state syntax, and numbers that
// are out of range, too large for a float or not finite. An empty text is possible.
std::string HostileState(std::mt19937& random)
{
    static const char* const pieces[] = {
        "drive", "bass", "mid", "treble", "gain", "noisegate", "low", "midamount", "high", " : ", "Cable", "{\n",
        "}\n", "\n", "0.5", "-3", "1e39", "nan", "inf", "-inf", "99999", "-1", "0", "\"", ", ", "[", "]", "source",
        "host : ", "parameter : ", "(", ")", "+",
    };
    std::string text;
    const int n = int(random() % 40);
    for (int i = 0; i < n; ++i)
        text += pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
    return text;
}

// Looks at the block's whole capacity and not just its count, so stray writes past the count are
// seen too. It leaves the buffer stereo.
bool Finite(SignalBuffer& audio)
{
    const StereoBlock* s = audio.AsStereo();
    for (int k = 0; k < kMaxSignalSamples; ++k)
        if (!std::isfinite(s->left[k]) || !std::isfinite(s->right[k]))
            return false;
    return true;
}

// Sends one constant mono block through the module and requires finite output.
template <typename Module>
void Play(Module& module, int count)
{
    SignalBuffer audio(128);
    for (float& s : audio.AsMono()->samples)
        s = 0.5f;
    // The count is written directly into the buffer and its block after the fill. This avoids the
    // clamp in the constructor, so the module meets values such as 257 or INT_MIN as they are.
    audio.count = count;
    audio.AsMono()->count = count;
    VoderirFrame frame;
    module.ProcessAudio(audio, &frame);
    EXPECT_TRUE(Finite(audio)) << count;
    audio.Clear();
}

void ExpectInRange(SlotHost& host, int slot, int n)
{
    for (int p = 0; p < n; ++p)
    {
        const ModulationDesc& d = host.GetRenderModulations(slot)[p];
        // A cable has no resting value to check, so it is skipped. NaN fails both comparisons and
        // is therefore caught as well.
        if (!d.IsCable())
            EXPECT_TRUE(d.Value() >= 0.0 && d.Value() <= 1.0) << slot << " " << p << " " << d.Value();
    }
}
}

TEST(AmpStripBadInput, HostileStateTextsAndBinaryBlocks)
{
    // A fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937 random(57);
    SlotHost host;
    int parsed = 0;
    for (int i = 0; i < 400; ++i)
    {
        StateText state(HostileState(random));
        // Text that does not parse yields no tree and is passed over; the count after the loop
        // makes sure that enough of them did parse.
        if (state.tree == nullptr)
            continue;
        ++parsed;
        TubeAmpProcessor tube(host, kTube, state.Data());
        DoridAravProcessor strip(host, kStrip, state.Data());
        // Checked before Commit and before any audio, so the values are those the constructors
        // took from the state.
        ExpectInRange(host, kTube, 4);
        ExpectInRange(host, kStrip, 7);
        host.Commit(kTube);
        host.Commit(kStrip);
        tube.SetSampleRate(44100, 128);
        strip.SetSampleRate(44100, 128);
        Play(tube.Module(), 128);
        Play(strip.Module(), 128);
    }
    EXPECT_GT(parsed, 100);

    for (int i = 0; i < 400; ++i)
    {
        std::vector<uint8_t> bytes(random() % 40);
        for (uint8_t& b : bytes)
            b = uint8_t(random());
        if (i % 3 == 0 && bytes.size() >= 4)
        {
            const float one = 1.0f;
            std::memcpy(bytes.data(), &one, 4); // past the identifier check
        }
        // The load data points at this range and the range points into bytes, so both must outlive
        // the two constructors.
        const ByteRange range { bytes.data(), bytes.data() + bytes.size() };
        LoadData data;
        data.bytes = &range;
        TubeAmpProcessor tube(host, kTube, data);
        DoridAravProcessor strip(host, kStrip, data);
        ExpectInRange(host, kTube, 4);
        ExpectInRange(host, kStrip, 7);
        // A block of any length other than 16 bytes must be refused. One of 16 bytes may go either
        // way, since its identifier can still be wrong.
        EXPECT_FALSE(tube.Module().LoadBinary(bytes.data(), int(bytes.size())) && bytes.size() != 16);
    }
}

TEST(AmpStripBadInput, ProcessorStatesOfAnyBytes)
{
    std::mt19937 random(58);
    DoridArav::GainProcessor valid(44100);
    juce::MemoryBlock good;
    valid.getStateInformation(good);
    for (int i = 0; i < 500; ++i)
    {
        // Each round starts from the intact state and damages it in one of three ways: cut to a
        // random length, four random bytes overwritten, or replaced by up to 63 random bytes.
        juce::MemoryBlock bytes = good;
        const int mode = i % 3;
        if (mode == 0)
            bytes.setSize(size_t(random()) % (good.getSize() + 1)); // cut
        else if (mode == 1)
            for (int k = 0; k < 4; ++k)
                static_cast<uint8_t*>(bytes.getData())[random() % bytes.getSize()] = uint8_t(random());
        else
        {
            bytes.setSize(random() % 64);
            for (size_t k = 0; k < bytes.getSize(); ++k)
                static_cast<uint8_t*>(bytes.getData())[k] = uint8_t(random());
        }
        // A new processor each time keeps one damaged state from hiding behind values left by
        // another.
        DoridArav::GainProcessor p(44100);
        p.setStateInformation(bytes.getData(), int(bytes.getSize()));
        for (int k = 0; k < DoridArav::GainProcessor::kNumParameters; ++k)
        {
            const float v = p.Parameter(k).getValue();
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << k;
        }
    }
    DoridArav::GainProcessor p(44100);
    // A null pointer with a positive size and a real pointer with a negative one: the test passes
    // if both calls return normally.
    p.setStateInformation(nullptr, 10);
    p.setStateInformation(good.getData(), -5);
}

TEST(AmpStripBadInput, AbsurdRatesAndBlockCounts)
{
    for (const int rate : { INT_MIN, -44100, 0, 1, 300, 44100, 192001, 1000000 })
    {
        SlotHost host;
        TubeAmpProcessor tube(host, kTube, LoadData {});
        DoridAravProcessor strip(host, kStrip, LoadData {});
        host.Commit(kTube);
        tube.SetSampleRate(rate, 128);
        strip.SetSampleRate(rate, 128);
        // Covers both integer extremes, a full block of 256 and one sample more. The same two
        // modules take every count, so whatever one block leaves in their filters carries into the
        // next.
        for (const int count : { INT_MIN, -1, 0, 1, 256, 257, INT_MAX })
        {
            Play(tube.Module(), count);
            Play(strip.Module(), count);
        }
        // Long enough for an unstable filter to overflow.
        for (int block = 0; block < 100; ++block)
        {
            // Each call brings fresh audio but the module keeps its state, so this adds up to
            // 12800 samples of steady input.
            Play(tube.Module(), 128);
            Play(strip.Module(), 128);
        }
    }
}

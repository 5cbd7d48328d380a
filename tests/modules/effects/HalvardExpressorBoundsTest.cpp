// The scripted effect and the Expressor under hostile frames and audio: NaN pitches, huge levels,
// sixteen voices on one note, counts beyond sixteen, notes outside MIDI, NaN, infinite and
// full-scale input. Every output stays finite and the audio step allocates nothing.
#include "EffectTestRig.h"

#include "modules/effects/halvard/HalvardExpressorModule.h"
#include "modules/framework/VoderirFrame.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace halvard_expressor_bounds_test
{
constexpr int kBlock = 128;

// Frame k of a hostile sequence: voices come, age, restrike, vanish.
void HostileFrame(VoderirFrame& f, int k, std::mt19937& random)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    f.voices.Clear();
    // Each pattern holds for seven blocks, so the cycle repeats every 35. Block 30, for example,
    // gives 30 / 7 = 4: six voices with huge levels.
    const int pattern = (k / 7) % 5;
    const int count = pattern == 0 ? 16 : pattern == 1 ? 3 : pattern == 2 ? 0 : pattern == 3 ? 16 : 6;
    for (int v = 0; v < count; ++v)
    {
        // Pattern 0 stacks sixteen voices on note 64. Pattern 3 draws notes from -80 to 219,
        // outside MIDI on both sides; the others stay within 20 to 127.
        const int note = pattern == 0 ? 64 : pattern == 3 ? int(random() % 300) - 80 : int(20 + random() % 108);
        VoderirFrame::Voice voice(v, note, 127.0f, pattern == 1 ? nan : float(note), false, 0);
        // The age restarts at 1 whenever the pattern changes and climbs to 7 within it, so each
        // new pattern looks like a fresh strike.
        voice.age = 1 + (k % 7);
        voice.SetLevel(pattern == 4 ? 1e30f : 0.5f);
        for (Harmonic& h : voice.harmonics)
            h.smoothedAmplitude = pattern == 4 ? std::numeric_limits<float>::infinity() : 0.3f;
        f.voices.AddVoice(voice);
    }
    // The count claims 40 although only six voices were added, so a reader that trusts it would
    // run past the sixteen slots.
    if (pattern == 4)
        f.voices.numVoices = 40; // a foreign frame's count
    f.durationInMs = 2.9f;
}

void HostileInput(StereoBlock* s, int k, std::mt19937& random)
{
    std::uniform_real_distribution<float> full(-1.0f, 1.0f);
    for (int i = 0; i < kBlock; ++i)
    {
        float x = full(random);
        if (k % 11 == 3 && i % 17 == 0)
            x = std::numeric_limits<float>::quiet_NaN();
        if (k % 13 == 5 && i == 9)
            x = -std::numeric_limits<float>::infinity();
        // Comes last on purpose: NaN and minus infinity both fail x > 0 and turn into -1, so every
        // fifth block is a pure full-scale square.
        if (k % 5 == 0)
            x = x > 0.0f ? 1.0f : -1.0f;
        s->left[i] = x;
        // The right channel is the left inverted, so finite samples cancel in a mono sum.
        s->right[i] = -x;
    }
}

TEST(HalvardExpressorBounds, HostileFramesAndAudioLeaveFiniteOutputWithoutAllocating)
{
    for (int edge : { 0, 1 })
    {
        effect_tests::SlotHost host;
        HalvardExpressorProcessor expressor(host, 14, LoadData {});
        expressor.SetSampleRate(48000, kBlock);
        // The program goes first, since selecting one rewrites the parameters and would undo the
        // Edge value set next.
        expressor.Module().SelectProgram(edge == 0 ? 4 : 15);
        expressor.Module().SetParameterValue(HalvardExpressorScript::kEdge, edge);
        ScriptedNHXEffect plain(0, {}, nullptr);
        plain.SetSampleRate(48000);
        // A fixed seed per pass makes a failing block number repeatable.
        std::mt19937 random(11 + edge);
        VoderirFrame frame;
        SignalBuffer audio(kBlock), second(kBlock);
        long allocations = 0;
        for (int k = 0; k < 600; ++k)
        {
            HostileFrame(frame, k, random);
            // The input is copied for the plain effect before the Expressor runs, because
            // processing overwrites the buffer in place.
            HostileInput(audio.AsStereo(), k, random);
            *second.AsStereo() = *audio.AsStereo();
            {
                // The watch covers just the two processing calls, leaving out the test's own work.
                // Locks and waits count as failures along with allocations.
                allocation_counter::ScopedAllocationWatch watch;
                expressor.Module().ProcessAudio(audio, &frame);
                plain.Process(second, frame);
                allocations += watch.Count() + watch.Locks() + watch.Waits();
            }
            const StereoBlock* a = static_cast<const StereoBlock*>(audio.payload);
            const StereoBlock* b = static_cast<const StereoBlock*>(second.payload);
            for (int i = 0; i < kBlock; ++i)
            {
                ASSERT_TRUE(std::isfinite(a->left[i]) && std::isfinite(a->right[i])) << "expressor, block " << k;
                ASSERT_TRUE(std::isfinite(b->left[i]) && std::isfinite(b->right[i])) << "plain effect, block " << k;
            }
            // The renderer count must stay within the pool even when the frame claims 40 voices.
            ASSERT_LE(expressor.Module().GetNumRenderers(), ScriptedNHXEffect::kPoolSize);
        }
        EXPECT_EQ(allocations, 0);
        audio.Clear();
        second.Clear();
    }
}
}

#include "modules/synths/RecordingGeneratorVoice.h"
#include "modules/synths/SynthHostAPI.h"

#include "engine/HalvardAmpWiring.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirEngine.h"
#include "modules/synths/StringsModule.h"
#include "modules/synths/StringsProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TestRackProcessor.h"
#include "tracker/frontend/FFTWFFT.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
constexpr int kSynthSlot = 10;

// A tracker in slot 1 that plays the voices of its source, one frame older per block.
class PlayingTracker : public TestRackProcessor
{
public:
    // The frame is copied before the source ages, so the player sees this block's state. The
    // returned pointer refers to a member and holds only until the next call overwrites it.
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override
    {
        TestRackProcessor::ProcessAudio(audio, frame);
        emitted = source.frame;
        source.Age();
        return &emitted;
    }
    FrameSource source;
};

// The fundamental of a signal: the power-weighted centre of the strongest band between 150 and
// 300 Hz of a Hann-windowed spectrum.
double Fundamental(const std::vector<float>& signal, double rate)
{
    const int n = 1 << 17;
    std::vector<double> in(n, 0.0);
    const size_t used = std::min(signal.size(), size_t(n));
    // The window spans the samples in use, not n, so the signal fades to zero where the zero
    // padding begins.
    for (size_t i = 0; i < used; ++i)
        in[i] = signal[i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(used)));
    fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
    fftw_plan plan;
    {
        // FFTW's planner is not thread-safe, so making and destroying a plan take the shared lock;
        // executing one needs none.
        std::lock_guard<std::mutex> planner(FFTWPlannerMutex());
        plan = fftw_plan_dft_r2c_1d(n, in.data(), out, FFTW_ESTIMATE);
    }
    fftw_execute(plan);
    std::vector<double> power(n / 2);
    for (int k = 0; k < n / 2; ++k)
        power[size_t(k)] = out[k][0] * out[k][0] + out[k][1] * out[k][1];
    {
        std::lock_guard<std::mutex> planner(FFTWPlannerMutex());
        fftw_destroy_plan(plan);
    }
    fftw_free(out);
    const double binHz = rate / n;
    // At 44100 Hz a bin is about 0.336 Hz wide, so the search covers bins 445 to 890.
    int peak = int(150.0 / binHz);
    for (int k = peak; k < int(300.0 / binHz); ++k)
        if (power[size_t(k)] > power[size_t(peak)])
            peak = k;
    double sum = 0.0, weighted = 0.0;
    // Nine bins around the peak give a centre finer than one bin; the caller's 5 cents at 220 Hz
    // are only about 0.64 Hz.
    for (int k = peak - 4; k <= peak + 4; ++k)
    {
        sum += power[size_t(k)];
        weighted += power[size_t(k)] * k;
    }
    return weighted / sum * binHz;
}

double Cents(double hz, double reference)
{
    return 1200.0 * std::log2(hz / reference);
}

struct Rack
{
    VoderirEngine engine { nullptr };
    VoderirPlayer player { nullptr, &engine };
    SynthHostAPI api; // reports rate 0: the engine has not been prepared when the synth is built
    // Built from api, so it must stay declared after it.
    std::shared_ptr<StringsProcessor> synth = StringsProcessor::Make(api, kSynthSlot);
    std::shared_ptr<PlayingTracker> tracker = std::make_shared<PlayingTracker>();
    ControllerPairs controllers;

    Rack()
    {
        Publish(api);
        player.GetPluginManager(VoderirPlayer::kTrackerSlot)->Install(tracker);
        player.GetPluginManager(kSynthSlot)->Install(synth);
        player.GetSlotInfo(kSynthSlot)->hostId = kSynthSlot;
        RackLayoutNode& root = player.GetLayout();
        root.ClearChildren();
        root.InsertChild(0).SetValue(77); // the tracker's place
        RackLayoutNode& chain = root.InsertChild(1);
        chain.InsertChild(0).SetValue(kSynthSlot);
        player.SetOutputProcessing(new HalvardAmpWiring(&api));
        player.SetProcessingEnabled(true);
    }
    ~Rack()
    {
        // Runs before any member is destroyed, so the slots let go while the player and api still
        // exist.
        player.GetPluginManager(kSynthSlot)->ReleaseProcessor();
        player.GetPluginManager(VoderirPlayer::kTrackerSlot)->ReleaseProcessor();
    }

    // One block over a mono input tone; returns the stereo output.
    const StereoBlock& Block(int rate, int index)
    {
        SignalBuffer signal(128);
        MonoBlock* m = signal.AsMono();
        // The index keeps the phase continuous across blocks. The tone lies near 217.6 Hz at
        // 44100, some 19 cents below the expected note, and near 236.8 Hz at 48000.
        for (int i = 0; i < 128; ++i)
            m->samples[i] = 0.25f * std::sin(float(index * 128 + i) * 0.031f);
        // Cleared each time so that nothing from the previous block can pass for new output.
        output = {};
        output.count = 128;
        FrameArguments a;
        a.signal = &signal;
        a.output = &output;
        a.controllers = &controllers;
        a.sampleRate = rate;
        player.ProcessBlock(a);
        signal.Clear();
        return output;
    }
    StereoBlock output {};
};
}

// Note 57 at level 100 for one second through the player, the output stage's chain and the synth:
// a stereo pad on 220 Hz at either engine rate (the tables were built before the rate was known),
// the chain's input replaced, exact silence once the released note is gone, and no allocation
// after the first block.
TEST(TestSynthEndToEnd, ANoteSoundsInTuneInStereoAndEndsInSilence)
{
    for (int rate : { 44100, 48000 })
    {
        SCOPED_TRACE(rate);
        Rack rack;
        EXPECT_EQ(rack.synth->Module().GetTableRate(), 44100.0);
        rack.tracker->source.Start(2001, 57.0f, 100.0f, 0.5f);
        // Whole blocks only: 344 at 44100 (44032 samples), 375 at 48000.
        const int noteBlocks = rate / 128;
        std::vector<float> left, right;
        // Reserved in full up front, since growth during the loop would count as an allocation
        // under the watch.
        left.reserve(size_t(noteBlocks) * 128);
        right.reserve(size_t(noteBlocks) * 128);
        std::unique_ptr<allocation_counter::ScopedAllocationWatch> watch;
        int block = 0;
        for (; block < noteBlocks; ++block)
        {
            if (block == 1)
                watch = std::make_unique<allocation_counter::ScopedAllocationWatch>();
            const StereoBlock& out = rack.Block(rate, block);
            left.insert(left.end(), out.left, out.left + 128);
            right.insert(right.end(), out.right, out.right + 128);
        }
        rack.tracker->source.End(2001);
        int silentBlocks = 0;
        for (int guard = 0; guard < 200 && silentBlocks < 5; ++guard, ++block)
        {
            // Sampled before the block and again after it: the block in which the last entry ends
            // may still carry its tail, so only one that starts and finishes without entries must
            // be silent.
            const bool gone = rack.synth->Module().NumEntries() == 0;
            const StereoBlock& out = rack.Block(rate, block);
            if (rack.synth->Module().NumEntries() == 0 && gone)
            {
                // The input sine is still being fed here, so exact zeros also show that the chain
                // does not let it through.
                for (int i = 0; i < 128; ++i)
                    ASSERT_TRUE(out.left[i] == 0.0f && out.right[i] == 0.0f) << "block " << block;
                ++silentBlocks;
            }
        }
        EXPECT_EQ(silentBlocks, 5);
        EXPECT_EQ(watch->Count(), 0);
        watch.reset();

        float peakLeft = 0.0f, difference = 0.0f;
        for (size_t i = 0; i < left.size(); ++i)
        {
            peakLeft = std::max(peakLeft, std::abs(left[i]));
            difference = std::max(difference, std::abs(left[i] - right[i]));
        }
        EXPECT_GT(peakLeft, 0.01f);
        EXPECT_GT(difference, 0.01f);
        // Drops the first tenth of a second, so the note's onset does not affect the pitch
        // measurement.
        const std::vector<float> heldLeft(left.begin() + rate / 10, left.end());
        const std::vector<float> heldRight(right.begin() + rate / 10, right.end());
        EXPECT_NEAR(Cents(Fundamental(heldLeft, rate), 220.0), 0.0, 5.0);
        EXPECT_NEAR(Cents(Fundamental(heldRight, rate), 220.0), 0.0, 5.0);
    }
}

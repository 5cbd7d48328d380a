#include "app/St2AudioProcessor.h"
#include "engine/SignalBuffer.h"
#include "engine/VoderirEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

// Hosts split their blocks at automation and loop points: whatever pattern of block sizes they
// send, the output must run on without drop-outs at one constant latency.
namespace
{
constexpr int kRampPeriod = 1 << 20; // ramp values stay exact in single precision

// Copies the mono input to both outputs, so the output shows where the input went.
class PassThroughRack : public VoderirActor
{
public:
    int ProcessBlock(const FrameArguments& a) override
    {
        float mono[kMaxSignalSamples] = {};
        a.signal->SumToMono(mono);
        for (int i = 0; i < a.output->count; ++i)
            a.output->left[i] = a.output->right[i] = mono[i];
        return 1;
    }
};

// At the start the output waits until a whole host block is buffered, so the latency settles
// over the first few short blocks of a pattern; what counts is what happens after that.
constexpr int kSettlingBlocks = 256;

struct Outcome
{
    int silentAfterStart = 0; // silent blocks once the latency has settled
    int discontinuities = 0;  // blocks whose samples do not continue the input ramp at one delay
    int64_t firstDelay = -1, lastDelay = -1;
    int flushes = 0;
};

Outcome PlayPattern(bool offline, int blocks, const std::function<int(int)>& sizeOfBlock, int prepareSize = 512)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    St2AudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    processor.GetInterface().GetEngine().RemovePlayers();
    processor.GetInterface().GetEngine().AddPlayer(std::make_shared<PassThroughRack>());
    processor.setNonRealtime(offline);
    processor.prepareToPlay(48000, prepareSize);

    Outcome o;
    juce::AudioBuffer<float> buffer(2, St2AudioProcessor::kMaxHostBlock);
    juce::MidiBuffer midi;
    int64_t sent = 0;
    bool started = false;
    for (int b = 0; b < blocks; ++b)
    {
        const int n = sizeOfBlock(b);
        buffer.setSize(2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            // Offset by one so that silence is never mistaken for the ramp's start.
            buffer.setSample(0, i, float((sent + i) % kRampPeriod + 1));
            buffer.setSample(1, i, 0.0f);
        }
        processor.processBlock(buffer, midi);
        const float* out = buffer.getReadPointer(0);
        if (b < kSettlingBlocks)
        {
            sent += n;
            continue;
        }
        if (out[0] == 0.0f && out[n - 1] == 0.0f)
        {
            o.silentAfterStart += started ? 1 : 0;
            sent += n;
            continue;
        }
        const int64_t delay = ((sent - int64_t(out[0]) + 1) % kRampPeriod + kRampPeriod) % kRampPeriod;
        if (!started)
            o.firstDelay = delay;
        started = true;
        bool continuous = delay == o.lastDelay || o.lastDelay < 0;
        for (int i = 1; i < n && continuous; ++i)
            continuous = out[i] == float((sent + i - delay) % kRampPeriod + 1);
        o.discontinuities += continuous ? 0 : 1;
        o.lastDelay = delay;
        sent += n;
    }
    o.flushes = processor.GetLatencyFlushCount();
    return o;
}
}

TEST(HostBlockPatterns, MixedAndRandomBlockSizesPlayContinuously)
{
    struct Case
    {
        const char* name;
        std::function<int(int)> size;
    };
    std::mt19937 rng(11);
    std::vector<int> randomSizes(10000);
    for (auto& s : randomSizes)
        s = 1 + int(rng() % 4096);
    const Case cases[] = {
        { "480/32", [](int b) { return b % 2 == 0 ? 480 : 32; } },
        { "300/20", [](int b) { return b % 2 == 0 ? 300 : 20; } },
        { "1024/7", [](int b) { return b % 2 == 0 ? 1024 : 7; } },
        { "512/16", [](int b) { return b % 2 == 0 ? 512 : 16; } },
        { "random 1..4096", [&](int b) { return randomSizes[size_t(b)]; } },
    };
    for (const auto& c : cases)
        for (bool offline : { false, true })
        {
            SCOPED_TRACE(std::string(c.name) + (offline ? " offline" : " real time"));
            const auto o = PlayPattern(offline, 10000, c.size);
            EXPECT_EQ(o.flushes, 0);
            EXPECT_EQ(o.silentAfterStart, 0);
            EXPECT_EQ(o.discontinuities, 0);
            EXPECT_EQ(o.firstDelay, o.lastDelay);
            EXPECT_GE(o.firstDelay, 0);
            EXPECT_LT(o.firstDelay, St2AudioProcessor::kMaxHostBlock + St2AudioProcessor::kFrame);
        }
}

TEST(HostBlockPatterns, BacklogFromShrinkingBlocksFlushesOnce)
{
    // 4000-sample blocks leave a large backlog; when the host moves to 32-sample blocks for good
    // the watch clears it once and the output settles at the small latency.
    const auto shrinking = [](int b) { return b < 300 ? 4000 : 32; };
    const auto live = PlayPattern(false, 3000, shrinking);
    EXPECT_EQ(live.flushes, 1);
    EXPECT_LT(live.lastDelay, 128);
    EXPECT_GE(live.firstDelay, 3900);

    const auto offline = PlayPattern(true, 3000, shrinking);
    EXPECT_EQ(offline.flushes, 0);
    EXPECT_EQ(offline.discontinuities, 0);
    EXPECT_EQ(offline.lastDelay, offline.firstDelay);
}

/*
 * Streams test signals through a convolver that splits its response into a short head and
 * 8192-sample tail blocks, and compares the output with a convolution computed directly. Prepared
 * builds a processor that is ready to play, and Stream cuts the input into blocks and joins the
 * processed blocks in order, so the convolver's history runs across calls. The direct result uses
 * the response scaled by the processor's own output gain, which keeps errors of gain apart from
 * errors of convolution. Other tests hold the tail thread, make its start fail, count allocations
 * or send non-finite samples.
 */
#include "modules/effects/convolution/ConvolverProcessor.h"
#include "modules/effects/convolution/FloatBuffer.h"
#include "dsp/ConvolutionReference.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

namespace
{
using namespace ConvolutionReference;

// Exactness needs every tail block, so processors run as in an offline render unless a test
// asks for real-time behaviour.
std::unique_ptr<ConvolverProcessor> Prepared(const juce::AudioBuffer<float>& ir, int irRate, double rate = 44100.0,
                                             int block = 128, bool offline = true)
{
    // The offline flag, channel counts, rate and block size are all in place before prepareToPlay,
    // so preparation sees the final configuration. A test that passes offline = false gets
    // real-time behaviour, where a tail block may come late.
    auto p = std::make_unique<ConvolverProcessor>(&ir, irRate);
    p->setPlayConfigDetails(2, 2, rate, block);
    p->setNonRealtime(offline);
    p->prepareToPlay(rate, block);
    return p;
}

// A single click at sample 0 whose height grows with the channel, so swapped or mixed channels
// show. With value 0.25 the first two channels hold 0.25 and 0.5.
juce::AudioBuffer<float> Response(int channels, int length, float value)
{
    juce::AudioBuffer<float> ir(channels, length);
    // A new juce::AudioBuffer holds undefined samples, so the rest of the response has to be
    // zeroed before the click is set.
    ir.clear();
    for (int ch = 0; ch < channels; ++ch)
        ir.setSample(ch, 0, value * float(ch + 1));
    return ir;
}

// Runs stereo input through the processor in blocks; returns both output channels.
std::vector<std::vector<float>> Stream(ConvolverProcessor& p, const std::vector<float>& left,
                                    const std::vector<float>& right, int block = 128)
{
    // Both outputs are sized from left, so right must be at least as long.
    std::vector<std::vector<float>> out(2, std::vector<float>(left.size()));
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (size_t at = 0; at < left.size(); at += size_t(block))
    {
        // The last block may be short: 3000 samples in blocks of 128 give 23 full blocks and one
        // of 56.
        const int n = int(std::min(left.size() - at, size_t(block)));
        // The final true tells JUCE to keep the existing allocation when the block shrinks. The
        // contents need no keeping, as both channels are overwritten next.
        buffer.setSize(2, n, false, false, true);
        buffer.copyFrom(0, 0, left.data() + at, n);
        buffer.copyFrom(1, 0, right.data() + at, n);
        p.processBlock(buffer, midi);
        // processBlock works in place, so the buffer now holds output and must be copied out
        // before the next block overwrites it.
        for (int ch = 0; ch < 2; ++ch)
            std::copy(buffer.getReadPointer(ch), buffer.getReadPointer(ch) + n, out[size_t(ch)].begin() + long(at));
    }
    return out;
}

// Takes the response by value, so the caller's copy stays unscaled and can be used again with
// another gain.
std::vector<float> Scaled(std::vector<float> v, float g)
{
    for (float& x : v)
        x *= g;
    return v;
}

// The head takes the block size rounded up to a power of two, so 100 becomes 128 while 1, 128 and
// 256 stay as they are. The tail size is expected to be the same for all four.
TEST(ConvolverProcessor, HeadAndTailSizesFollowTheBlockSize)
{
    const auto ir = Response(1, 1000, 0.5f);
    for (auto [block, head] : { std::pair { 128, 128u }, { 100, 128u }, { 1, 1u }, { 256, 256u } })
    {
        auto p = Prepared(ir, 44100, 44100.0, block);
        EXPECT_EQ(p->GetHeadBlockSize(), head) << block;
        EXPECT_EQ(p->GetTailBlockSize(), 8192u);
        EXPECT_EQ(p->getName(), "Convolver");
    }
}

// A third response channel still gives the stereo layout. An empty response, a response rate of
// 999 or a running rate of 4000 leaves no convolvers at all, while a mono response still gets two,
// one for each side.
TEST(ConvolverProcessor, LayoutFollowsTheResponseChannels)
{
    struct Row
    {
        int channels, length, irRate;
        double rate;
        int layout, convolvers;
    };
    const Row rows[] = {
        { 1, 500, 44100, 44100.0, ConvolverProcessor::monoResponse, 2 },
        { 2, 500, 44100, 44100.0, ConvolverProcessor::stereoResponse, 2 },
        { 3, 500, 44100, 44100.0, ConvolverProcessor::stereoResponse, 2 },
        { 0, 0, 44100, 44100.0, ConvolverProcessor::noResponse, 0 },
        { 2, 0, 44100, 44100.0, ConvolverProcessor::noResponse, 0 },
        { 2, 500, 999, 44100.0, ConvolverProcessor::noResponse, 0 },
        { 2, 500, 44100, 4000.0, ConvolverProcessor::noResponse, 0 }, // layout keeps its initial value
    };
    const auto x = SparseInput(3000, 4);
    for (const Row& r : rows)
    {
        const auto ir = Response(r.channels, r.length, 0.25f);
        auto p = Prepared(ir, r.irRate, r.rate);
        EXPECT_EQ(p->GetLayout(), r.layout) << r.channels << " " << r.irRate << " " << r.rate;
        EXPECT_EQ(p->GetNumConvolvers(), r.convolvers);
        // The input is not silent here, so exact zeros show that a processor without convolvers
        // mutes its output and does not pass the input on.
        if (r.convolvers == 0)
        {
            const auto y = Stream(*p, x, x);
            for (const auto& ch : y)
                EXPECT_TRUE(std::all_of(ch.begin(), ch.end(), [](float v) { return v == 0.0f; }));
        }
    }
}

// The expected gain is one over the root of the energy, capped at 1, then times 44100 / rate. A
// peak of 4 has energy 16 and gives 0.25, halved to 0.125 at 88200. A peak of 0.5 would give 2, is
// capped to 1 and becomes 0.5 at 88200; capping after the rate factor would give 1 instead.
TEST(ConvolverProcessor, GainNormalisesWithoutBoostingAndFollowsTheRate)
{
    struct Row
    {
        float peak; // one sample: energy peak²
        int irRate;
        double rate;
        float gain;
    };
    for (const Row& r : { Row { 0.5f, 44100, 44100.0, 1.0f }, Row { 4.0f, 44100, 44100.0, 0.25f },
                          Row { 4.0f, 88200, 88200.0, 0.125f }, Row { 0.5f, 88200, 88200.0, 0.5f } })
    {
        juce::AudioBuffer<float> ir(1, 64);
        ir.clear();
        // The sample sits at index 3 to show that the gain depends on the energy and not on where
        // the response begins.
        ir.setSample(0, 3, r.peak);
        auto p = Prepared(ir, r.irRate, r.rate);
        EXPECT_FLOAT_EQ(p->GetOutputGain(), r.gain) << r.peak << " " << r.rate;
    }
    // A silent channel does not lower the factor of the other one.
    juce::AudioBuffer<float> ir(2, 64);
    ir.clear();
    ir.setSample(0, 0, 4.0f);
    EXPECT_FLOAT_EQ(Prepared(ir, 44100)->GetOutputGain(), 0.25f);
}

TEST(FloatBuffer, ResamplesToTheRunningRate)
{
    juce::AudioBuffer<float> ir(1, 4800);
    for (int i = 0; i < 4800; ++i)
        ir.setSample(0, i, float(std::sin(0.01 * i)));
    const auto copy = FloatBuffer::CopyChannel(ir, 0);
    ASSERT_NE(copy, nullptr);
    // The buffer has one channel, so index 1 is out of range and yields null, not an empty copy.
    EXPECT_EQ(FloatBuffer::CopyChannel(ir, 1), nullptr);
    // 4800 samples at 48 kHz last 0.1 s, which is 4410 samples at 44.1 kHz.
    const auto resampled = FloatBuffer::Resample(copy, 48000.0, 44100.0);
    EXPECT_EQ(resampled->samples.size(), size_t(std::ceil(4800.0 * 44100.0 / 48000.0)));
    // A slow sine survives: sample k at 44.1 kHz is the source at k * 48000/44100 (within the
    // resampler's delay of a few samples).
    double best = 1e9;
    // Tries delays of 0 to 7 source samples and keeps the smallest of the worst-case errors, so
    // the test doesn't depend on the resampler's exact latency.
    for (int delay = 0; delay < 8; ++delay)
    {
        double err = 0.0;
        // Stays clear of both ends of the 4410 samples, where the resampler has no full
        // neighbourhood of input to work from.
        for (int k = 100; k < 4000; ++k)
            err = std::max(err, std::abs(double(resampled->samples[size_t(k)]) - std::sin(0.01 * (k * 48000.0 / 44100.0 - delay))));
        best = std::min(best, err);
    }
    EXPECT_LT(best, 0.02);
    // Equal rates return the very same object, so no samples are copied or filtered.
    EXPECT_EQ(FloatBuffer::Resample(copy, 44100.0, 44100.0).get(), copy.get());

    std::vector<FloatBuffer::Ptr> list { copy, resampled };
    // The resampled entry grows from 4410 to 4800 samples to match the copy. The added samples are
    // zeros, which the check on its last sample confirms.
    FloatBuffer::PadToLongest(list);
    EXPECT_EQ(list[1]->samples.size(), 4800u);
    EXPECT_EQ(list[1]->samples.back(), 0.0f);
}

// A response of 20000 samples is longer than two tail blocks (16384), so head and tail must both
// be right and join without a gap or overlap.
TEST(ConvolverProcessor, ConvolvesEachLayoutExactly)
{
    const auto h0 = DecayingNoise(20000, 1), h1 = DecayingNoise(20000, 2);
    juce::AudioBuffer<float> stereo(2, 20000);
    stereo.copyFrom(0, 0, h0.data(), 20000);
    stereo.copyFrom(1, 0, h1.data(), 20000);
    juce::AudioBuffer<float> mono(1, 20000);
    mono.copyFrom(0, 0, h0.data(), 20000);
    const auto l = SparseInput(50000, 8), r = SparseInput(50000, 9);

    // Two-channel response: both sides convolve the mono mix.
    {
        auto p = Prepared(stereo, 44100);
        // The reference mixes as the processor is expected to, at half of the sum, so equal inputs
        // keep their level.
        std::vector<float> mix(l.size());
        for (size_t i = 0; i < l.size(); ++i)
            mix[i] = (l[i] + r[i]) * 0.5f;
        const auto y = Stream(*p, l, r);
        EXPECT_LT(RelativeError(y[0], Direct(mix, Scaled(h0, p->GetOutputGain()))), 1e-5);
        EXPECT_LT(RelativeError(y[1], Direct(mix, Scaled(h1, p->GetOutputGain()))), 1e-5);
    }
    // One-channel response: each side convolves its own input, with irregular block lengths too.
    for (int block : { 128, 100 })
    {
        auto p = Prepared(mono, 44100, 44100.0, 128);
        const auto y = Stream(*p, l, r, block);
        const auto g = Scaled(h0, p->GetOutputGain());
        EXPECT_LT(RelativeError(y[0], Direct(l, g)), 1e-5) << block;
        EXPECT_LT(RelativeError(y[1], Direct(r, g)), 1e-5) << block;
    }
}

// The calls share one processor and their order matters, because the flag depends on what came
// before. Silence leaves it false on a fresh processor but keeps it true after an identical
// audible block. A differing block clears it, and the next identical audible block sets it again.
TEST(ConvolverProcessor, IdenticalInputsSwitchToOneConvolution)
{
    const auto ir = Response(1, 300, 0.5f);
    auto p = Prepared(ir, 44100);
    juce::AudioBuffer<float> block(2, 128);
    juce::MidiBuffer midi;
    // The ramp i % 7 is 0 at every seventh sample, so even blocks of different gain agree at some
    // positions. The comparison must therefore cover the whole block, not just its first sample.
    const auto feed = [&](float left, float right) {
        for (int i = 0; i < 128; ++i)
        {
            block.setSample(0, i, left * float(i % 7));
            block.setSample(1, i, right * float(i % 7));
        }
        p->processBlock(block, midi);
        return p->InputsIdentical();
    };
    EXPECT_FALSE(feed(0.0f, 0.0f)); // silence does not switch
    EXPECT_TRUE(feed(0.3f, 0.3f));
    EXPECT_TRUE(feed(0.0f, 0.0f));  // once set, identical silence keeps it
    EXPECT_FALSE(feed(0.3f, 0.2f));
    EXPECT_TRUE(feed(0.1f, 0.1f));
}

TEST(ConvolverProcessor, BlocksLongerThanPreparedRunInPiecesWithoutAllocating)
{
    const auto h = DecayingNoise(9000, 3);
    juce::AudioBuffer<float> ir(1, 9000);
    ir.copyFrom(0, 0, h.data(), 9000);
    auto p = Prepared(ir, 44100);
    const auto x = SparseInput(30000, 6);
    const auto y = Stream(*p, x, x, 1000);
    EXPECT_LT(RelativeError(y[0], Direct(x, Scaled(h, p->GetOutputGain()))), 1e-5);
    // Exact equality is meant: identical inputs through a one-channel response must give
    // bit-identical sides.
    EXPECT_EQ(y[0], y[1]);

    juce::AudioBuffer<float> block(2, 1000);
    block.clear();
    block.setSample(0, 0, 1.0f);
    juce::MidiBuffer midi;
    // The watch starts after the buffers exist, so their own allocations are not counted.
    allocation_counter::ScopedAllocationWatch watch;
    // 40 calls of 1000 samples make 40000, past four tail blocks (32768). The block isn't
    // refilled, so each call takes the previous output as its input, which doesn't matter when
    // only allocations are checked.
    for (int i = 0; i < 40; ++i) // crosses tail blocks
        p->processBlock(block, midi);
    EXPECT_EQ(watch.Count(), 0);
}

TEST(ConvolverProcessor, TailThreadFallsBackWhenRealTimeStartFails)
{
    // The switch is global to the thread class, so it is set around the building of this one
    // processor and reset at once, before other tests start threads.
    ConvolverBackgroundThread::ForceRealtimeStartFailureForTesting(true);
    const auto h = DecayingNoise(60000, 13);
    juce::AudioBuffer<float> ir(1, 60000);
    ir.copyFrom(0, 0, h.data(), 60000);
    auto p = Prepared(ir, 44100);
    ConvolverBackgroundThread::ForceRealtimeStartFailureForTesting(false);
    const auto x = SparseInput(100000, 14);
    const auto y = Stream(*p, x, x);
    EXPECT_LT(RelativeError(y[0], Direct(x, Scaled(h, p->GetOutputGain()))), 1e-5);
    // In an offline render the fallback thread must still deliver each tail block in time.
    EXPECT_EQ(p->LateTailBlocks(), 0u);
}

// Runs in real-time mode, holds the tail threads for two tail blocks and expects late blocks to
// cost sound for a while but never a stall. If the audio thread waited for a held tail, the loop
// would not finish.
TEST(ConvolverProcessor, HeldTailThreadNeverBlocksTheAudioThread)
{
    const auto h = DecayingNoise(30000, 15);
    juce::AudioBuffer<float> ir(1, 30000);
    ir.copyFrom(0, 0, h.data(), 30000);
    auto p = Prepared(ir, 44100, 44100.0, 128, false);
    const auto x = SparseInput(200000, 16);
    const auto direct = Direct(x, Scaled(h, p->GetOutputGain()));
    std::vector<float> y(x.size());
    juce::AudioBuffer<float> block(2, 128);
    juce::MidiBuffer midi;
    const size_t holdFrom = 4 * 8192, holdUntil = 6 * 8192;
    for (size_t at = 0; at < x.size(); at += 128)
    {
        const int n = int(std::min<size_t>(128, x.size() - at));
        const bool held = at >= holdFrom && at < holdUntil;
        for (int k = 0; k < 2; ++k)
            p->GetConvolver(k)->HoldBackgroundForTesting(held);
        // Outside the held span, give the tail thread its time as a real device would.
        if (!held && at % 8192 == 8192 - 128)
            for (int k = 0; k < 2; ++k)
                while (!p->GetConvolver(k)->IsTailDone())
                    std::this_thread::yield();
        block.setSize(2, n, false, false, true);
        block.copyFrom(0, 0, x.data() + at, n);
        block.copyFrom(1, 0, x.data() + at, n);
        p->processBlock(block, midi);
        std::copy(block.getReadPointer(0), block.getReadPointer(0) + n, y.begin() + long(at));
    }
    EXPECT_GT(p->LateTailBlocks(), 0u);
    EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](float v) { return std::isfinite(v); }));
    // The late blocks must leave a real error; without it the hold had no effect and the recovery
    // check below would prove nothing.
    EXPECT_GT(RelativeError(y, direct), 1e-3);
    // The last argument is 49152 + 16384 + 30000 = 95536, two tail blocks and a full response
    // after the release. Input from the held span can no longer sound there, so the output must be
    // exact again.
    EXPECT_LT(RelativeError(y, direct, holdUntil + 2 * 8192 + h.size()), 1e-5);
}
}

namespace
{
// The noise blocks between the special ones matter most: a single NaN kept in the convolver's
// history would come out again in later blocks. 400 blocks make 51200 samples, enough to take the
// tail through six full blocks, and the two channel counts cover both the separate and the mixed
// input paths.
TEST(ConvolverProcessor, HostileInputKeepsTheOutputFinite)
{
    const auto h = DecayingNoise(20000, 31);
    for (int channels : { 1, 2 })
    {
        juce::AudioBuffer<float> ir(channels, 20000);
        for (int ch = 0; ch < channels; ++ch)
            ir.copyFrom(ch, 0, h.data(), 20000);
        auto p = Prepared(ir, 44100);
        std::mt19937 rng(32);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        const float specials[] = { std::nanf(""), INFINITY, -INFINITY, 1e-42f, 1e30f, 0.0f };
        juce::AudioBuffer<float> block(2, 128);
        juce::MidiBuffer midi;
        for (int b = 0; b < 400; ++b)
        {
            // Every fifth block is special. Adding b shifts the six values, so each of them meets
            // different positions in the block over time.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 128; ++i)
                    block.setSample(ch, i, b % 5 == 0 ? specials[size_t(i + b) % std::size(specials)] : u(rng));
            p->processBlock(block, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 128; ++i)
                    ASSERT_TRUE(std::isfinite(block.getSample(ch, i))) << channels << " " << b << " " << i;
        }
    }
}
}

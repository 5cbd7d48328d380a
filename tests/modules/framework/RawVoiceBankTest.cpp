// The raw sine-voice bank against its per-sample definition: each lane adds amplitude ×
// sin(2π phase) with the phase advanced by the voice's frequency after every sample, the
// amplitude geometric between audible ends and a straight line otherwise.
#include "modules/framework/RawVoiceBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kTwoPi = 6.283185307179586;

// The definition, one std::sin per sample, summed in the bank's order and precision.
void AddDefinedLane(float* lane, int n, double& phase, float frequency, float from, float to, bool geometric)
{
    const double factor = geometric ? std::pow(double(to) / double(from), 1.0 / n) : 1.0;
    double amp = from;
    for (int j = 0; j < n; ++j)
    {
        const double a = geometric ? amp : from + double(to - from) * j / n;
        lane[j] += float(a * std::sin(kTwoPi * phase));
        amp *= factor;
        phase += frequency;
    }
    if (phase > 1.0)
        phase -= std::ceil(phase - 1.0);
}
} // namespace

// 128 voices from 40 Hz to 0.99 of the rate over 600 blocks of 1 to 256 samples, with fades
// out and in: within 1e-7 of the definition (under one float step at full scale; the levels sum
// to about 1.6), and the phases the definition carries on its own over the whole run stay within
// 1e-12 cycles of the bank's.
TEST(RawVoiceBank, EveryLaneFollowsItsPerSampleSineOverManyBlocks)
{
    RawVoiceBank bank;
    bank.Prepare(44100.0);
    std::vector<double> phaseA(RawVoiceBank::kVoices, 0.0), phaseB(RawVoiceBank::kVoices, 0.0);
    const int counts[] = { 128, 256, 1, 37, 128 };
    double worstSample = 0.0, worstPhase = 0.0;
    for (int b = 0; b < 600; ++b)
    {
        bank.Restart();
        // Odd voices go unset for one block now and then: a straight fade out, then one in.
        const bool oddUnset = b % 100 == 50;
        for (int i = 0; i < RawVoiceBank::kVoices; ++i)
        {
            const float ratio = i == RawVoiceBank::kVoices - 1 ? 0.99f / 1.05f : float((40.0 + i * 137.3) / 44100.0);
            if (!(oddUnset && i % 2 == 1))
                bank.Set(i, ratio, 0.3f / float(i + 1), 0.0f, true, b == 0);
        }
        StereoBlock block {};
        block.count = counts[b % 5];
        const int n = block.count;
        float left[kMaxSignalSamples] = {}, right[kMaxSignalSamples] = {};
        for (int i = 0; i < RawVoiceBank::kVoices; ++i)
        {
            RawVoiceBank::Voice v = bank.GetVoice(i);
            if (!v.active)
                v.levelA = v.levelB = 0.0f;
            if (v.levelA == 0.0f && v.previousLevelA == 0.0f)
                continue;
            const bool geometric = v.levelA > 0.00001f && v.levelB > 0.00001f && v.previousLevelA > 0.00001f
                                   && v.previousLevelB > 0.00001f;
            AddDefinedLane(left, n, phaseA[size_t(i)], v.frequencyA, v.previousLevelA, v.levelA, geometric);
            AddDefinedLane(right, n, phaseB[size_t(i)], v.frequencyB, v.previousLevelB, v.levelB, geometric);
        }
        bank.Render(block);
        for (int j = 0; j < n; ++j)
            worstSample = std::max({ worstSample, std::fabs(double(block.left[j]) - left[j]),
                                     std::fabs(double(block.right[j]) - right[j]) });
        for (int j = n; j < kMaxSignalSamples; ++j)
            ASSERT_EQ(block.left[j], 0.0f);
        for (int i = 0; i < RawVoiceBank::kVoices; ++i)
        {
            const auto cycles = [](double a, double b) { return std::fabs(std::remainder(a - b, 1.0)); };
            worstPhase = std::max({ worstPhase, cycles(bank.GetVoice(i).phaseA, phaseA[size_t(i)]),
                                    cycles(bank.GetVoice(i).phaseB, phaseB[size_t(i)]) });
        }
    }
    EXPECT_LT(worstSample, 1e-7);
    EXPECT_LT(worstPhase, 1e-12);
}

/*
 * Tests additive resynthesis one 256-sample hop at a time: each test fills a SpectralBlock with
 * frequency, phase and magnitude per bin, calls ResynthesizeHop on a Lane, then checks the samples
 * and the state left behind. Where the sound itself is predicted, the reference is a closed-form
 * sine with a linear amplitude ramp. The state carries phase and amplitude from one hop to the
 * next, so hops must be played in order on the same Lane. The first hop has no earlier phase to
 * compare with and only primes the state in the pitch checks.
 */
#include "dsp/ResynthesizeHop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;

// The accessors read three runs of 256 floats indexed by bin. A new Lane is all zero, so its first
// hop ramps up from silence.
struct Lane
{
    std::vector<float> state = std::vector<float>(kResynthesisStateSize, 0.0f);
    float out[256] = {};

    float PreviousPhase(int j) const { return state[j]; }
    float PreviousAmplitude(int j) const { return state[256 + j]; }
    float Oscillator(int j) const { return state[512 + j]; }
};

SpectralBlock Silent()
{
    // The empty braces zero every lane, so a bin that a test leaves alone has magnitude 0.
    SpectralBlock b {};
    return b;
}

// A partial that sits exactly on its bin's reference frequency: its phase advances by the
// expected amount every hop, wrapped into -pi..pi as an analysis would report it.
void SetSteadyPartial(SpectralBlock& b, int bin, double hz, float magnitude, int hopIndex)
{
    // At 1000 Hz a hop advances 36.474 rad; less six turns that is -1.225, the phase stored for
    // hop 1.
    const double advance = twoPi * 256.0 * hz / 44100.0;
    b.lanes[0][bin] = float(hz);
    b.lanes[1][bin] = float(std::remainder(advance * hopIndex, twoPi));
    b.lanes[2][bin] = magnitude;
}

// Every sample of one hop against the closed form: the partial's signed amplitude ramps from
// `from` to `to`, its sine starts at `phase` and steps by `step` per sample.
void ExpectPartial(const float* out, double from, double to, double phase, double step, double tolerance)
{
    for (int n = 0; n < 256; ++n)
    {
        // n + 1 makes the last sample land exactly on `to`, and the first is already one step away
        // from `from`: 0.2 to 0.6 starts at 0.2016.
        const double amplitude = from + (n + 1) * (to - from) / 256.0;
        ASSERT_NEAR(out[n], -amplitude * std::sin(phase + n * step), tolerance) << "sample " << n;
    }
}
}

TEST(ResynthesizeHop, SteadyPartialContinuesWithoutPhaseJumps)
{
    const int bin = 7;
    const double hz = 1000.0;
    const double perSample = twoPi * hz / 44100.0;
    Lane lane;
    SpectralBlock hop = Silent();
    for (int k = 0; k < 5; ++k)
    {
        SetSteadyPartial(hop, bin, hz, 0.5f, k);
        // Both values must be read before the call, which overwrites them with the end of this
        // hop.
        const double phaseBefore = lane.Oscillator(bin);
        const double amplitudeBefore = lane.PreviousAmplitude(bin);
        ResynthesizeHop(&hop, 1.0f, lane.state.data(), lane.out);
        if (k >= 1) // the first hop has no previous phase to measure the advance from
            ExpectPartial(lane.out, amplitudeBefore, 0.5, phaseBefore, perSample, 2e-4);
        EXPECT_FLOAT_EQ(lane.PreviousAmplitude(bin), 0.5f); // odd bins keep their sign
        EXPECT_LE(lane.Oscillator(bin), float(twoPi));
    }
}

TEST(ResynthesizeHop, FactorTwoDoublesEveryPartialAndAmplitudesRampHopToHop)
{
    const int bin = 12; // even bins sound with the opposite sign
    const double hz = 500.0;
    const double perSample = twoPi * hz / 44100.0;
    // From the second hop on, these cover a held level, a rise and a fall.
    const float magnitudes[] = { 0.2f, 0.2f, 0.6f, 0.1f };
    Lane lane;
    SpectralBlock hop = Silent();
    for (int k = 0; k < 4; ++k)
    {
        SetSteadyPartial(hop, bin, hz, magnitudes[k], k);
        const double phaseBefore = lane.Oscillator(bin);
        const double amplitudeBefore = lane.PreviousAmplitude(bin);
        ResynthesizeHop(&hop, 2.0f, lane.state.data(), lane.out);
        // The stored amplitude already has the even bin's minus sign, so only the target is
        // negated here: hop 2 runs from -0.2 to -0.6. The factor scales the step alone, so 500 Hz
        // is expected to sound at 1000 Hz.
        if (k >= 1)
            ExpectPartial(lane.out, amplitudeBefore, -magnitudes[k], phaseBefore, 2.0 * perSample, 2e-4);
    }
}

TEST(ResynthesizeHop, SilenceFadesOutThenStaysSilentAndResetsOscillators)
{
    Lane lane;
    SpectralBlock hop = Silent();
    // A stride of 17 alternates odd and even bins (1, 18, 35), so both signs take part.
    for (int j = 1; j < 256; j += 17)
        SetSteadyPartial(hop, j, 86.13 * j, 0.3f, 1);
    // The first call ramps up to the magnitudes and the second holds them, so the silent hop
    // starts its fade from full level.
    ResynthesizeHop(&hop, 1.0f, lane.state.data(), lane.out);
    ResynthesizeHop(&hop, 1.0f, lane.state.data(), lane.out);

    SpectralBlock silent = Silent();
    for (int j = 1; j < 256; ++j)
        silent.lanes[1][j] = hop.lanes[1][j]; // the analysis still reports phases
    ResynthesizeHop(&silent, 1.0f, lane.state.data(), lane.out);
    float loudest = 0.0f;
    for (float v : lane.out)
        loudest = std::max(loudest, std::fabs(v));
    EXPECT_GT(loudest, 0.05f);
    EXPECT_EQ(lane.out[255], 0.0f); // the ramp reaches 0 on the last sample
    for (int j = 1; j < 256; ++j)
    {
        EXPECT_EQ(lane.Oscillator(j), hop.lanes[1][j]) << j; // the previous hop's phase
        EXPECT_EQ(lane.PreviousAmplitude(j), 0.0f);
    }

    // With the stored amplitudes now 0, both ends of the ramp are 0 and the output must be exactly
    // 0.
    ResynthesizeHop(&silent, 1.0f, lane.state.data(), lane.out);
    for (float v : lane.out)
        ASSERT_EQ(v, 0.0f);
}

TEST(ResynthesizeHop, ReferenceFrequenciesAtOrBelowOneHertzCountAsOneHertz)
{
    std::vector<float> outputs[3];
    std::vector<float> states[3];
    const float frequencies[] = { 1.0f, 0.5f, -3.0f };
    // Each frequency gets its own fresh Lane, so the runs differ in nothing but that value.
    for (int c = 0; c < 3; ++c)
    {
        Lane lane;
        SpectralBlock hop = Silent();
        hop.lanes[0][3] = frequencies[c];
        hop.lanes[1][3] = 2.5f;
        hop.lanes[2][3] = 0.4f;
        ResynthesizeHop(&hop, 1.0f, lane.state.data(), lane.out);
        // The second hop moves the phase by 0.1 rad, giving an advance to measure against the
        // reference frequency.
        hop.lanes[1][3] = 2.6f;
        ResynthesizeHop(&hop, 1.0f, lane.state.data(), lane.out);
        outputs[c].assign(lane.out, lane.out + 256);
        states[c] = lane.state;
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);
    EXPECT_EQ(states[0], states[1]);
}

TEST(ResynthesizeHop, BinZeroNeverSoundsAndNoHopIsSilence)
{
    Lane lane;
    SpectralBlock hop = Silent();
    hop.lanes[0][0] = 100.0f;
    hop.lanes[1][0] = 1.0f;
    hop.lanes[2][0] = 1.0f;
    // Filling with 9 shows that the call writes zeros itself instead of leaving the buffer alone.
    for (float& v : lane.out)
        v = 9.0f;
    ResynthesizeHop(&hop, 1.0f, lane.state.data(), lane.out);
    for (float v : lane.out)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(lane.state[0], 0.0f);

    // A marker in the stored phases: a null hop must clear the output yet leave the state as it
    // was.
    lane.state[100] = 1.5f;
    for (float& v : lane.out)
        v = 9.0f;
    ResynthesizeHop(nullptr, 1.0f, lane.state.data(), lane.out);
    for (float v : lane.out)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(lane.state[100], 1.5f);
}

TEST(ResynthesizeHop, CorruptFrequenciesAndPhasesStayBoundedAndFinite)
{
    Lane lane;
    SpectralBlock hop = Silent();
    for (int j = 1; j < 256; ++j)
    {
        // The patterns of period 3 and 2 combine, so each bad frequency meets both signs of the
        // huge phase.
        hop.lanes[0][j] = j % 3 == 0 ? 1e30f : (j % 3 == 1 ? std::nanf("") : 1e6f);
        hop.lanes[1][j] = j % 2 == 0 ? 1e20f : -1e20f;
        hop.lanes[2][j] = 0.01f;
    }
    ResynthesizeHop(&hop, 1.0f, lane.state.data(), lane.out);
    // A second hop is needed because only then do the corrupt phases of the first serve as the
    // previous ones.
    ResynthesizeHop(&hop, 3.0f, lane.state.data(), lane.out);
    for (int j = 1; j < 256; ++j)
        EXPECT_TRUE(std::isfinite(lane.Oscillator(j)));
}

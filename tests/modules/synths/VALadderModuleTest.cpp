// The "VA Ladder" module: its fixed settings, its response against the ladder's own definition,
// the saturated output, and how it lays its output over each kind of signal buffer.
#include "LadderResponse.h"

#include "modules/framework/FakeModuleAPI.h"
#include "modules/synths/VALadderModule.h"
#include "modules/synths/WernerMoogModule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace va_ladder_module_test
{

using namespace ladder_response;

namespace
{
// The fake host stands before the module because members are constructed in the order they are
// declared, and the module's initializer takes a reference to it.
struct Ladder
{
    explicit Ladder(int rate) { module.SetSampleRate(false, rate, 128); }
    FakeModuleAPI api;
    VALadderModule module { api };
};
}

// The filter's fields are read straight after SetSampleRate, before a block has run, so they show
// what preparation alone sets.
TEST(VALadderModule, PreparedItIsAFourPoleLowPassWithFixedResonanceAndSaturation)
{
    Ladder l(44100);
    const VALadderFilter& f = l.module.GetLadder();
    EXPECT_EQ(l.module.GetCategory(), 1);
    EXPECT_NEAR(f.k, 0.388, 1e-12);
    EXPECT_DOUBLE_EQ(f.driveOffset, 0.1);
    EXPECT_DOUBLE_EQ(f.drive, 1.0);
    // With a weight of 1 on the fourth stage and the others adding up to 0, the output is the
    // four-pole low-pass.
    EXPECT_EQ(f.w4, 1.0);
    EXPECT_EQ(f.w0 + f.w1 + f.w2 + f.w3, 0.0);
    // The nominal 500 Hz is prewarped: each stage's corner lies near 1571 Hz.
    const double g = f.stages[0].alpha / (1.0 - f.stages[0].alpha);
    // The line above inverts alpha = g / (1 + g): a g of 0.11236 is stored as an alpha of about
    // 0.1010, and 0.1010 / 0.8990 leads back to it.
    EXPECT_NEAR(g, 0.11236, 1e-5);
    EXPECT_NEAR(g, std::tan(kPi * 1571.0 / 44100.0), 2e-4);
    for (const auto& s : f.stages)
        EXPECT_EQ(s.z1, 0.0);
}

// An input of 1e-4 keeps the saturator on the straight part of its curve, where it acts as a plain
// gain, so a linear prediction can be held against the measured level.
TEST(VALadderModule, SmallSignalResponseIsTheSaturatorsSlopeTimesTheLinearLadder)
{
    struct Case
    {
        double hz, expected;
    };
    // Near 0 Hz a linear ladder with feedback 0.388 passes 1 / 1.388, so a slope of 7.35 gives
    // about 5.30, or 14.48 dB, close to the 14.50 at 200 Hz. From 4000 to 8000 Hz the level drops
    // by about 25 dB, as four poles should.
    const Case at44100[] = { { 200.0, 14.50 }, { 2000.0, 0.97 }, { 4000.0, -18.36 }, { 8000.0, -43.69 } };
    for (int rate : { 44100, 48000 })
        for (const Case& c : at44100)
        {
            // A new ladder for each frequency keeps the tail of the last tone out of the next
            // measurement.
            Ladder l(rate);
            const double predicted = LadderDB(c.hz, rate, LadderG(500.0, rate), 0.388, 7.35);
            const double measured = MeasuredDB(l.module, c.hz, rate, 1e-4);
            EXPECT_NEAR(measured, predicted, 0.05) << c.hz << " Hz at " << rate;
            if (rate == 44100)
            {
                // Fixed figures hold the prediction itself in place; they apply to 44100 only,
                // since g depends on the rate.
                EXPECT_NEAR(measured, c.expected, 0.05) << c.hz << " Hz";
            }
        }
}

TEST(VALadderModule, FullScaleNoiseLeavesWithinUnitAndNonNumbersEnterAsSilence)
{
    Ladder l(44100);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    SignalBuffer audio(128);
    float peak = 0.0f;
    for (int b = 0; b < 400; ++b)
    {
        MonoBlock* m = audio.AsMono();
        for (float& x : m->samples)
            x = noise(random);
        // The bad values arrive once the stages hold signal. The same ladder then plays 299 more
        // blocks, so a NaN caught in its state would show up in them.
        if (b == 100)
            m->samples[3] = std::nanf(""), m->samples[4] = INFINITY, m->samples[5] = -INFINITY;
        l.module.ProcessAudio(audio, nullptr);
        for (float y : m->samples)
        {
            // This has to come before the peak: std::max(peak, NaN) returns peak, so a NaN would
            // go unnoticed there.
            ASSERT_TRUE(std::isfinite(y)) << b;
            peak = std::max(peak, std::abs(y));
        }
    }
    EXPECT_LE(peak, 1.0f);
    // Without a lower bound, a silent output would pass the limit above.
    EXPECT_GT(peak, 0.9f) << "the saturator is reached";
    audio.Clear();
}

TEST(VALadderModule, StereoTakesTheLeftLaneIntoBothAndOtherKindsPassBitForBitInEitherModule)
{
    // Two ladders prepared alike, one fed stereo and one mono, must agree to the bit when the left
    // lane equals the mono lane.
    Ladder l(44100), mono(44100);
    SignalBuffer stereo(128), reference(128);
    StereoBlock* s = stereo.AsStereo();
    MonoBlock* m = reference.AsMono();
    for (int i = 0; i < 128; ++i)
    {
        s->left[i] = m->samples[i] = 0.3f * std::sin(0.05f * float(i));
        s->right[i] = 0.7f;
    }
    l.module.ProcessAudio(stereo, nullptr);
    mono.module.ProcessAudio(reference, nullptr);
    ASSERT_EQ(stereo.kind, Stereo);
    for (int i = 0; i < 128; ++i)
    {
        EXPECT_EQ(s->left[i], m->samples[i]) << i;
        EXPECT_EQ(s->right[i], s->left[i]) << i;
    }

    // A new ladder has no earlier signal to ring out, so a silent left lane must give exact zeros;
    // a share of the right lane's 0.5 would show.
    Ladder rightOnly(44100);
    for (int i = 0; i < 128; ++i)
        s->left[i] = 0.0f, s->right[i] = 0.5f;
    rightOnly.module.ProcessAudio(stereo, nullptr);
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE(s->left[i] == 0.0f && s->right[i] == 0.0f) << "the right input is dropped";

    SignalBuffer spectral(128);
    SpectralBlock* sp = spectral.AsSpectral(1.5);
    // Each lane and position gets its own value, for example 2.005 for lane 2, sample 5, so moved
    // or swapped samples are noticed too.
    for (int lane = 0; lane < 4; ++lane)
        for (int i = 0; i < kMaxSignalSamples; ++i)
            sp->lanes[lane][i] = float(lane * 1000 + i) * 1e-3f;
    SpectralBlock before = *sp;
    l.module.ProcessAudio(spectral, nullptr);
    EXPECT_EQ(spectral.kind, Spectral);
    EXPECT_EQ(std::memcmp(&before, spectral.payload, sizeof before), 0);

    // The ZAVE Filter lays its output the same way.
    FakeModuleAPI zaveApi;
    WernerMoogModule zave(zaveApi, LoadData {});
    zave.SetSampleRate(false, 44100, 128);
    zave.ProcessAudio(spectral, nullptr);
    EXPECT_EQ(std::memcmp(&before, spectral.payload, sizeof before), 0);
    for (int i = 0; i < 128; ++i)
        s->left[i] = 0.0f, s->right[i] = 0.5f;
    zave.ProcessAudio(stereo, nullptr);
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE(s->left[i] == 0.0f && s->right[i] == 0.0f) << "the right input is dropped";
    for (int i = 0; i < 128; ++i)
        s->left[i] = 0.3f * std::sin(0.05f * float(i)), s->right[i] = -0.2f;
    zave.ProcessAudio(stereo, nullptr);
    // Two silent lanes would also be equal, so one sample must first prove that sound came
    // through.
    EXPECT_NE(s->left[100], 0.0f);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(s->right[i], s->left[i]) << i;

    // Unprepared (no rate, or a rate of 0 or below), either module passes a mono block as it is.
    FakeModuleAPI api;
    VALadderModule fresh(api);
    WernerMoogModule unprepared(api, LoadData {});
    for (int rate : { 0, -44100 })
    {
        fresh.SetSampleRate(false, rate, 128);
        unprepared.SetSampleRate(false, rate, 128);
    }
    EXPECT_FALSE(fresh.IsPrepared());
    EXPECT_EQ(unprepared.GetRate(), 0);
    for (int i = 0; i < 128; ++i)
        m->samples[i] = 0.25f;
    // Both modules run over the same buffer in turn, so a change by either one shows.
    fresh.ProcessAudio(reference, nullptr);
    unprepared.ProcessAudio(reference, nullptr);
    EXPECT_EQ(m->samples[100], 0.25f);
    stereo.Clear();
    reference.Clear();
    spectral.Clear();
}
} // namespace va_ladder_module_test

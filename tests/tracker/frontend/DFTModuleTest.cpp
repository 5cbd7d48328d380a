/*
 * Checks the spectral front end against values worked out separately. Test signals go in one hop
 * of 256 samples at a time, and the tests read back the three spectra, the peak level and the
 * 4096-sample history. A sample rate must be set first; until a hop follows it, the spectrum
 * pointers are null. Sixteen hops replace the whole history, which is why the tests of steady
 * tones run 17. The closing test runs the same samples through the module interface and expects
 * identical spectra.
 */
#include "tracker/frontend/DFTModule.h"

#include "engine/SignalBuffer.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/framework/VoderirFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kHop = DFTModule::kHopLength;

// The owner's own API that every front end is constructed with.
ModuleAPI& OwnerApi()
{
    static FakeModuleAPI api;
    return api;
}

// A steady sine, hop by hop, continuous across hops.
class SineSource
{
public:
    // The phase step per sample, in radians: 1000 Hz at 44100 Hz gives about 0.1425.
    SineSource(double hz, double rate, double amplitude) : step(2.0 * kPi * hz / rate), amplitude(amplitude) {}
    const float* NextHop()
    {
        // The sample counter runs on from call to call, so hops join without a jump in phase that
        // would spread the tone over other bins. The returned pointer is to the source's one
        // buffer, and the next call overwrites it.
        for (int i = 0; i < kHop; ++i, ++n)
            hop[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::sin(step * static_cast<double>(n)));
        return hop.data();
    }

private:
    double step;
    double amplitude;
    long n = 0;
    std::vector<float> hop = std::vector<float>(kHop);
};

// 2 |X_k| / L of the newest L samples of a history under an independent Kaiser(4) window.
double ReferenceMagnitude(const float* history, int L, int k)
{
    // Dividing by this value makes the window 1 at its centre.
    const double i0Beta = std::cyl_bessel_i(0.0, 4.0);
    std::complex<double> sum = 0.0;
    for (int i = 0; i < L; ++i)
    {
        // Maps the frame to -1 up to 1 with both ends included. At the ends the root is 0 and the
        // weight falls to 1 / I0(4), about 0.09.
        const double x = 2.0 * i / (L - 1.0) - 1.0;
        const double w = std::cyl_bessel_i(0.0, 4.0 * std::sqrt(1.0 - x * x)) / i0Beta;
        // The frame is the newest end of the history: for a length of 1019 it starts at sample
        // 3077. The angle uses 4096 for every length, so bin k stands for the same frequency in
        // all three spectra.
        sum += static_cast<double>(history[4096 - L + i]) * w * std::polar(1.0, -2.0 * kPi * k * i / 4096.0);
    }
    return 2.0 * std::abs(sum) / L;
}

// Each test starts with a module of its own, prepared at 44100 Hz. The tests that need another
// rate, or none, make their own module instead.
class DFTModuleTest : public ::testing::Test
{
protected:
    void SetUp() override { dft.SetSampleRate(44100, kHop); }

    void Hops(SineSource& source, int count)
    {
        for (int h = 0; h < count; ++h)
            dft.ProcessAudio(source.NextHop(), kHop);
    }

    DFTModule dft { OwnerApi() };
};

TEST(DFTModuleLifecycle, WithoutASampleRateAHopChangesNothing)
{
    DFTModule dft { OwnerApi() };
    EXPECT_FALSE(dft.IsPrepared());
    EXPECT_EQ(dft.floorDB, -80.0);
    // The level before any hop is -90, whereas a processed hop of silence gives -100. Finding -90
    // again after the loud block shows that the block was not processed at all.
    EXPECT_EQ(dft.PeakLevelDB(), -90.0f);
    std::vector<float> loud(kHop, 0.9f);
    dft.ProcessAudio(loud.data(), kHop);
    EXPECT_EQ(dft.Spectra().longSpectrum, nullptr);
    EXPECT_EQ(dft.Spectra().mediumSpectrum, nullptr);
    EXPECT_EQ(dft.Spectra().shortSpectrum, nullptr);
    EXPECT_EQ(dft.PeakLevelDB(), -90.0f);

    dft.SetSampleRate(0, kHop);   // no rate is no preparation
    dft.ProcessAudio(loud.data(), kHop);
    EXPECT_EQ(dft.Spectra().mediumSpectrum, nullptr);
    dft.SetSampleRate(-48000, kHop);
    EXPECT_FALSE(dft.IsPrepared());
}

TEST(DFTModuleLifecycle, EveryPreparationStartsFromSilenceAndDropsOldPointers)
{
    DFTModule dft { OwnerApi() };
    dft.SetSampleRate(48000, kHop);
    EXPECT_EQ(dft.SampleRate(), 48000.0);
    // Leaves ones at the end of the history. If preparing again kept them, the hop of silence
    // below would move them only 256 samples back, and the long spectrum would not be zero.
    std::vector<float> ones(kHop, 1.0f);
    dft.ProcessAudio(ones.data(), kHop);
    // An assertion that stops the test, since the checks after it have no meaning without a
    // processed hop.
    ASSERT_NE(dft.Spectra().longSpectrum, nullptr);
    EXPECT_EQ(dft.Engine()->History()[4095], 1.0f);

    dft.SetSampleRate(48000, kHop);   // the same rate rebuilds too
    EXPECT_EQ(dft.Spectra().longSpectrum, nullptr);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(dft.Engine()->History()[i], 0.0f);
    std::vector<float> silence(kHop, 0.0f);
    dft.ProcessAudio(silence.data(), kHop);
    for (int k = 0; k < 4096; ++k)
        ASSERT_EQ(dft.Spectra().longSpectrum[k], 0.0f);
}

TEST(DFTModuleLifecycle, ShortBlocksAdvanceTheHistoryByAWholeHop)
{
    DFTModule dft { OwnerApi() };
    dft.SetSampleRate(44100, kHop);
    std::vector<float> block(300, 1.0f);
    // A hop takes up 3840 to 4095. The 100 samples given fill 3840 to 3939, and zeros fill the
    // rest.
    dft.ProcessAudio(block.data(), 100);
    const float* h = dft.Engine()->History();
    EXPECT_EQ(h[3840], 1.0f);
    EXPECT_EQ(h[3939], 1.0f);
    EXPECT_EQ(h[3940], 0.0f);
    EXPECT_EQ(h[4095], 0.0f);
    dft.ProcessAudio(block.data(), 300);   // more than a hop: the first 256 are used
    h = dft.Engine()->History();           // the view of the history moves with every hop
    // The short block has moved back by a whole 256, from 3840 to 3584, and its zeros have moved
    // with it. Had the history advanced by 100 only, the ones would lie elsewhere.
    EXPECT_EQ(h[3584], 1.0f);
    EXPECT_EQ(h[3683], 1.0f);
    EXPECT_EQ(h[3684], 0.0f);
    EXPECT_EQ(h[3840], 1.0f);
    EXPECT_EQ(h[4095], 1.0f);
    // A null block counts as a hop of silence: the last sample of the hop before moves from 4095
    // to 3839, and zeros come after it.
    dft.ProcessAudio(nullptr, kHop);
    h = dft.Engine()->History();
    EXPECT_EQ(h[4095], 0.0f);
    EXPECT_EQ(h[3839], 1.0f);
}

TEST(DFTEngineLayout, LadderAndSelection)
{
    DFTEngine engine;
    // Each length is about 1.19 times the one before. The selected places 2, 6 and 10 are 1019,
    // 2043 and 4096, the lengths used below to check the short, medium and long spectra. A place
    // that is not selected has no output.
    const std::array<int32_t, 11> ladder = {719, 856, 1019, 1212, 1442, 1716, 2043, 2431, 2892, 3442, 4096};
    EXPECT_EQ(engine.LengthLadder(), ladder);
    EXPECT_EQ(engine.Selection(), (std::array<int32_t, 3>{2, 6, 10}));
    EXPECT_NE(engine.Output(2), nullptr);
    EXPECT_NE(engine.Output(6), nullptr);
    EXPECT_NE(engine.Output(10), nullptr);
    EXPECT_EQ(engine.Output(5), nullptr);
}

TEST_F(DFTModuleTest, SilenceGivesZeroSpectraAndTheLowestPeakLevel)
{
    std::vector<float> silence(kHop, 0.0f);
    for (int h = 0; h < 17; ++h)
        dft.ProcessAudio(silence.data(), kHop);
    const DFTSpectra& s = dft.Spectra();
    for (const float* spectrum : {s.longSpectrum, s.mediumSpectrum, s.shortSpectrum})
        for (int k = 0; k < 4096; ++k)
        {
            ASSERT_EQ(spectrum[k], 0.0f);
            ASSERT_EQ(dft.GainToLevel(spectrum[k]), 0.0);
        }
    EXPECT_EQ(dft.PeakLevelDB(), -100.0f);
}

TEST_F(DFTModuleTest, ExactBinSineReadsTheWindowMeanInAllThreeSpectra)
{
    struct Case
    {
        int bin;
        double amplitude;
    };
    // A sine on a bin reads its amplitude times the mean of the window, so 0.5 gives about 0.302.
    // The tolerances scale with the amplitude, which keeps the test as strict for 0.01 as for 1.0.
    for (const Case c : {Case{93, 0.5}, Case{400, 1.0}, Case{1500, 0.01}})
    {
        SCOPED_TRACE("bin " + std::to_string(c.bin));
        // Preparing again clears the history, so the tone of the case before cannot leak into this
        // one.
        dft.SetSampleRate(44100, kHop);
        // The frequency is taken from the bin, not the other way round: bin 93 is about 1001.3 Hz.
        SineSource sine(c.bin * 44100.0 / 4096.0, 44100.0, c.amplitude);
        Hops(sine, 17);
        const DFTSpectra& s = dft.Spectra();
        for (const float* spectrum : {s.longSpectrum, s.mediumSpectrum, s.shortSpectrum})
        {
            EXPECT_NEAR(spectrum[c.bin], 0.6035 * c.amplitude, 2e-3 * c.amplitude);
            EXPECT_LT(spectrum[c.bin + 40], 5e-3 * c.amplitude);   // far outside the main lobe
        }
        // The arrays hold what the newest samples under the window give, bin by bin.
        const float* h = dft.Engine()->History();
        // The medium and short spectra are compared a few bins off the peak, so that the slopes of
        // the window's main lobe are tested and not just its top.
        EXPECT_NEAR(s.longSpectrum[c.bin], ReferenceMagnitude(h, 4096, c.bin), 1e-5 * c.amplitude);
        EXPECT_NEAR(s.mediumSpectrum[c.bin + 3], ReferenceMagnitude(h, 2043, c.bin + 3), 1e-5 * c.amplitude);
        EXPECT_NEAR(s.shortSpectrum[c.bin - 5], ReferenceMagnitude(h, 1019, c.bin - 5), 1e-5 * c.amplitude);
    }
}

TEST_F(DFTModuleTest, FirstHopShowsInTheShortSpectrumBeforeTheLongOne)
{
    SineSource sine(1000.0, 44100.0, 0.8);
    Hops(sine, 1);
    const DFTSpectra& s = dft.Spectra();
    // 1000 Hz falls at 92.9, so bin 93 is read.
    const int bin = static_cast<int>(std::lround(1000.0 * 4096.0 / 44100.0));
    const float* h = dft.Engine()->History();
    EXPECT_NEAR(s.shortSpectrum[bin], ReferenceMagnitude(h, 1019, bin), 1e-5);
    EXPECT_NEAR(s.longSpectrum[bin], ReferenceMagnitude(h, 4096, bin), 1e-5);
    // 256 samples fill the end of every frame: a larger share of the short one, and where its
    // window is higher.
    EXPECT_GT(s.shortSpectrum[bin], 4.0f * s.longSpectrum[bin]);
    EXPECT_GT(s.longSpectrum[bin], 0.0f);
}

TEST_F(DFTModuleTest, UpperHalfStaysZeroAndBadSamplesWashOut)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> hop(kHop);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The infinite sample enters in round 3, and rounds 4 to 19 are the 16 hops that push it out
    // of the 4096-sample history. With fewer rounds it could still be there when the values are
    // checked.
    for (int round = 0; round < 20; ++round)
    {
        for (float& v : hop)
            v = noise(rng);
        if (round == 2)
            hop[10] = nan;
        if (round == 3)
            hop[20] = inf;
        if (round == 4)
            hop[30] = 1e-40f;   // a denormal
        dft.ProcessAudio(hop.data(), kHop);
        const DFTSpectra& s = dft.Spectra();
        // Checked in the rounds with bad samples as well, so the upper half must stay zero even
        // while the history holds a NaN.
        for (const float* spectrum : {s.longSpectrum, s.mediumSpectrum, s.shortSpectrum})
            for (int k = 2048; k < 4096; ++k)
                ASSERT_EQ(spectrum[k], 0.0f);
        // During the rounds only NaN is ruled out; a finite level is asked for after the bad
        // samples have left.
        EXPECT_FALSE(std::isnan(dft.PeakLevelDB()));
    }
    // 16 clean hops after the last bad sample: every value is finite again.
    const DFTSpectra& s = dft.Spectra();
    for (const float* spectrum : {s.longSpectrum, s.mediumSpectrum, s.shortSpectrum})
        for (int k = 0; k < 2048; ++k)
            ASSERT_TRUE(std::isfinite(spectrum[k])) << k;
    EXPECT_TRUE(std::isfinite(dft.PeakLevelDB()));
    EXPECT_GT(dft.PeakLevelDB(), -100.0f);
}

TEST(DFTModulePeakLevel, ScansFrom70HzToBin511OfTheMediumSpectrum)
{
    struct Case
    {
        int rate;
        double hz;
        bool counts;   // whether the tone lies inside the scanned bins
    };
    // The first scanned bin is 70 * 4096 / rate, rounded: 7 at 44100 Hz and 6 at 48000 Hz. At 500
    // Hz it would be 573, beyond the last bin 511, so the scan is empty and the level stays at
    // -100.
    const Case cases[] = {
        {44100, 1000.0, true},
        {44100, 20.0, false},     // below 70 Hz
        {44100, 9000.0, false},   // above bin 511 (5.5 kHz)
        {48000, 75.0, true},      // bin 6.4: inside from bin 6 on at 48 kHz
        {500, 20.0, false},       // below 561 Hz nothing is scanned
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz rate, tone " + std::to_string(c.hz) + " Hz");
        DFTModule dft { OwnerApi() };
        dft.SetSampleRate(c.rate, kHop);
        SineSource sine(c.hz, c.rate, 0.5);
        for (int h = 0; h < 17; ++h)
            dft.ProcessAudio(sine.NextHop(), kHop);
        // Repeats the scan on the published spectrum, so the level is compared with the very
        // values it should come from.
        const float* medium = dft.Spectra().mediumSpectrum;
        const int start = static_cast<int>(std::round(70.0 * 4096.0 / c.rate));
        float largest = 0.0f;
        for (int k = start; k <= 511; ++k)
            largest = std::max(largest, medium[k]);
        const float expected = largest > 0.0f ? std::max(-100.0f, 20.0f * std::log10(largest)) : -100.0f;
        EXPECT_FLOAT_EQ(dft.PeakLevelDB(), expected);
        // The tone reads 20 * log10(0.30175), about -10.4 dB. The 1.5 dB allow for tones that fall
        // between two bins. A tone outside the scan must leave the level at least 20 dB lower.
        if (c.counts)
            EXPECT_NEAR(dft.PeakLevelDB(), 20.0 * std::log10(0.6035 * 0.5), 1.5);
        else
            EXPECT_LT(dft.PeakLevelDB(), 20.0 * std::log10(0.6035 * 0.5) - 20.0);
    }
}

TEST(DFTModuleLevels, ConversionsAgainstTheFloor)
{
    DFTModule dft { OwnerApi() };
    struct GainCase
    {
        double floorDB;
        double gain;
        double level;
    };
    // The level is the decibel value placed between the floor at 0 and full scale at 1. A gain of
    // 0.01 is -40 dB, half way up from -80; a gain of 10 is +20 dB and gives 1.25. A gain of 1e-3
    // over a floor of -90 is 30 / 90. Zero, negative and NaN gains have no usable logarithm and
    // give 0.
    const GainCase cases[] = {
        {-80.0, 0.01, 0.5},
        {-80.0, 1e-4, 0.0},
        {-80.0, 1.0, 1.0},
        {-80.0, 10.0, 1.25},   // not clamped above
        {-90.0, 1e-3, 1.0 / 3.0},
        {-80.0, 0.0, 0.0},
        {-80.0, -1.0, 0.0},
        {-80.0, std::numeric_limits<double>::quiet_NaN(), 0.0},
    };
    for (const auto& c : cases)
    {
        dft.floorDB = c.floorDB;
        EXPECT_NEAR(dft.GainToLevel(c.gain), c.level, 1e-12) << "gain " << c.gain << ", floor " << c.floorDB;
    }
    // Exact comparisons here: a gain at the floor must give 0 itself, not a tiny remainder of
    // rounding on either side.
    dft.floorDB = -80.0;
    EXPECT_EQ(dft.GainToLevel(1.0), 1.0);
    EXPECT_EQ(dft.GainToLevel(std::pow(10.0, -80.0 / 20.0)), 0.0);
    dft.floorDB = -73.0;
    EXPECT_EQ(dft.GainToLevel(std::pow(10.0, -73.0 / 20.0)), 0.0);

    dft.floorDB = -80.0;
    // The argument is added to the floor: -80 + 20 = -60 dB, a gain of 0.001. An argument of 80
    // reaches 0 dB and a gain of 1.
    EXPECT_NEAR(dft.FloorDBToGain(20.0), 0.001, 1e-9);
    EXPECT_EQ(dft.FloorDBToGain(-25.0), 0.0);   // -105 dB is below the -100 dB cut-off
    EXPECT_EQ(dft.FloorDBToGain(-20.0), 0.0);   // exactly -100 dB is cut off too
    EXPECT_NEAR(dft.FloorDBToGain(80.0), 1.0, 1e-6);
    // A span is measured against the size of the floor, whatever its position: 20 / 80 = 0.25, and
    // below 7 / 70 = 0.1.
    EXPECT_DOUBLE_EQ(dft.DBSpanToLevel(20.0), 0.25);
    dft.floorDB = -70.0;
    EXPECT_DOUBLE_EQ(dft.DBSpanToLevel(7.0), 0.1);
}
} // namespace

// Run as a module (through its buffer step, on a stereo buffer it sums to mono) the front end
// gives the spectra of its raw step on the same samples, and answers with its own frame.
TEST(DFTModuleShape, ModuleStepMatchesTheRawStep)
{
    // Two separate modules at the same rate, so neither can read the other's history.
    DFTModule raw { OwnerApi() }, module { OwnerApi() };
    raw.SetSampleRate(48000, kHop);
    module.SetSampleRate(false, 48000, kHop);
    EXPECT_EQ(module.GetCategory(), 0);
    const PanelAppearance look = module.Apperance();
    EXPECT_EQ(look.width, 2.0f);
    EXPECT_EQ(look.variant, 1);
    EXPECT_EQ(look.switchStyle, 0);
    EXPECT_EQ(look.colour, Color(0xFF000000));

    SineSource left(330.0, 48000.0, 0.3), right(1210.0, 48000.0, 0.2);
    // The first frame the module answers with. Later hops must return this same pointer, and not
    // the frame that was handed in.
    const VoderirFrame* answer = nullptr;
    VoderirFrame passed;
    for (int h = 0; h < 20; ++h)
    {
        // Two sources, each with its own buffer, so the left pointer stays valid while the right
        // hop is made.
        const float* l = left.NextHop();
        const float* r = right.NextHop();
        float sum[kHop];
        SignalBuffer buffer(kHop);
        auto* stereo = buffer.AsStereo();
        for (int i = 0; i < kHop; ++i)
        {
            stereo->left[i] = l[i];
            stereo->right[i] = r[i];
            // The sides are added without halving. An average would give half the magnitudes and
            // fail the exact comparison below.
            sum[i] = l[i] + r[i];
        }
        raw.ProcessAudio(sum, kHop);
        const VoderirFrame* got = module.ProcessAudio(buffer, &passed);
        buffer.Clear();
        ASSERT_NE(got, nullptr);
        ASSERT_NE(got, &passed);
        if (answer == nullptr)
            answer = got;
        ASSERT_EQ(got, answer); // always the same frame of its own
    }
    // Exact equality, with no tolerance: both paths must hand the same float samples to the same
    // transform.
    for (const auto member : { &DFTSpectra::longSpectrum, &DFTSpectra::mediumSpectrum, &DFTSpectra::shortSpectrum })
        for (int k = 0; k < 4096; ++k)
            ASSERT_EQ((raw.Spectra().*member)[k], (module.Spectra().*member)[k]) << "bin " << k;
    EXPECT_EQ(raw.PeakLevelDB(), module.PeakLevelDB());
}

/*
 * These tests pin down what is fixed when a recognizer is built and how it behaves as a
 * RecognitionProcessor. The sample rate picks a base rate, which decides whether there is a
 * spectrum front end and how large its hop, FFT and window are. The hop size in turn decides how
 * many blocks of 256 samples ProcessHop must collect before it analyses. Without a front end no
 * call ever analyses.
 */
#include "modules/looper/GuitarTuning.h"
#include "tracker/frontend/GuitarMonoRecognitionProcessor.h"
#include "tracker/frontend/GuitarRecognitionProcessor7.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Expected values for one sample rate. The two modes share hop and FFT size and differ in the
// window alone.
struct SetupCase
{
    int rate;
    int baseRate;          // 0: no spectrum front end
    int hop, fft, monoWindow, polyWindow;
};

// Returns either recognizer through the common interface, so the hop tests can run the same code
// on both.
std::unique_ptr<RecognitionProcessor> Make(bool poly, int rate)
{
    if (poly)
        return std::make_unique<GuitarRecognitionProcessor7>(GuitarTuning::Standard(), rate);
    return std::make_unique<GuitarMonoRecognitionProcessor>(10, rate);
}
} // namespace

TEST(RecognizerSetup, RateFamiliesFixHopFftAndWindow)
{
    // Rates up to 200 Hz from a supported one are accepted: 44300 passes, 44301 does not. Hop and
    // FFT grow with the multiple of the base rate, so 88200 gives 512 and 16384. Windows scale
    // from the 44100 values and are cut to whole samples: 1152 x 48000 / 44100 = 1253.9 becomes
    // 1253.
    const SetupCase cases[] = {
        {44100, 44100, 256, 8192, 1152, 2048},   {44300, 44100, 256, 8192, 1152, 2048},
        {44301, 0, 0, 0, 0, 0},                  {47800, 48000, 256, 8192, 1253, 2229},
        {48200, 48000, 256, 8192, 1253, 2229},   {22050, 0, 0, 0, 0, 0},
        {32000, 0, 0, 0, 0, 0},                  {88200, 44100, 512, 16384, 2304, 4096},
        {96000, 48000, 512, 16384, 2507, 4458},  {176400, 44100, 1024, 32768, 4608, 8192},
        {192000, 48000, 1024, 32768, 5015, 8916}, {0, 0, 0, 0, 0, 0},
        {1, 0, 0, 0, 0, 0},                      {-44100, 0, 0, 0, 0, 0},
        {1000000, 0, 0, 0, 0, 0},
    };
    for (const SetupCase& c : cases)
    {
        SCOPED_TRACE(c.rate);
        GuitarMonoRecognitionProcessor mono(10, c.rate);
        GuitarRecognitionProcessor7 poly(GuitarTuning::Standard(), c.rate);
        EXPECT_EQ(mono.BaseRate(), c.baseRate);
        EXPECT_EQ(poly.BaseRate(), c.baseRate);
        const GuitarSpectrumProcessor* m = mono.SpectrumProcessor();
        const GuitarSpectrumProcessor* p = poly.SpectrumProcessor();
        // Both modes must agree on whether a front end exists. This has to be an assertion,
        // because the pointers are dereferenced below.
        ASSERT_EQ(m != nullptr, c.baseRate != 0);
        ASSERT_EQ(p != nullptr, c.baseRate != 0);
        if (m == nullptr)
            continue;
        EXPECT_EQ(m->hopSize, c.hop);
        EXPECT_EQ(m->fftSize, c.fft);
        EXPECT_EQ(int(m->stft->FftSize()), c.fft);
        EXPECT_EQ(int(m->stft->WindowLength()), c.monoWindow);
        EXPECT_EQ(int(p->stft->WindowLength()), c.polyWindow);
        EXPECT_EQ(m->stft->GetWindowType(), 8);
    }
}

TEST(RecognizerSetup, HopsAreDueByRateAndReportTheirDuration)
{
    struct Case
    {
        int rate;
        // The hop size divided by the 256 samples of one call: 512 / 256 = 2 at 88200 and 1024 /
        // 256 = 4 at 176400.
        int callsPerHop;
        double hopMs;
    };
    const std::vector<float> block(256, 0.01f);
    for (bool poly : {false, true})
        for (const Case& c : {Case{88200, 2, 512.0 / 88.2}, Case{48000, 1, 256.0 / 48.0}, Case{176400, 4, 1024.0 / 176.4}})
        {
            SCOPED_TRACE(testing::Message() << c.rate << (poly ? " poly" : " mono"));
            auto r = Make(poly, c.rate);
            VoderirFrame frame;
            for (int call = 1; call <= 8; ++call)
            {
                HopReport report;
                const bool analysed = r->ProcessHop(block.data(), 256, 0, frame, report);
                // At 176400 only calls 4 and 8 analyse. Eight calls cover at least two full hops
                // at every rate, so the count must also start again after a hop.
                EXPECT_EQ(analysed, call % c.callsPerHop == 0) << call;
                if (analysed)
                    EXPECT_NEAR(report.hopMs, c.hopMs, 1e-3);
                else
                    EXPECT_EQ(report.hopMs, 0.0);
            }
        }
}

TEST(RecognizerSetup, UnsupportedRatesNeverAnalyse)
{
    const std::vector<float> block(256, 0.5f);
    for (int rate : {22050, 32000, 0, 1, -44100, 1000000})
        for (bool poly : {false, true})
        {
            auto r = Make(poly, rate);
            VoderirFrame frame;
            HopReport report;
            // Sixteen calls are four times what the largest hop needs, so a recognizer that was
            // merely still collecting would show itself.
            for (int call = 0; call < 16; ++call)
                EXPECT_FALSE(r->ProcessHop(block.data(), 256, 0, frame, report)) << rate;
            EXPECT_EQ(frame.voices.numVoices, 0);
        }
}

TEST(RecognizerSetup, InterfaceValuesAndSettings)
{
    GuitarMonoRecognitionProcessor mono(3, 44100);
    GuitarRecognitionProcessor7 poly(GuitarTuning::Standard(), 44100);
    EXPECT_EQ(mono.GetNoteValue(60), 0.0f);
    EXPECT_EQ(mono.GetDecayingValue(), 0.0f);
    EXPECT_EQ(poly.GetNoteValue(60), 0.5f);
    EXPECT_EQ(poly.GetDecayingValue(), 0.5f);
    // The settings are checked through base pointers, as code that knows only the interface would
    // use them.
    for (RecognitionProcessor* r : {static_cast<RecognitionProcessor*>(&mono), static_cast<RecognitionProcessor*>(&poly)})
    {
        EXPECT_FLOAT_EQ(r->GetSensitivity(), 0.15f);
        r->SetSensitivity(0.07f);
        EXPECT_FLOAT_EQ(r->GetSensitivity(), 0.07f);
        EXPECT_EQ(r->GetLevel(), 0.0f);
        r->SetNoteStateModes(2, 1);
        EXPECT_EQ(r->ModeA(), 2);
        EXPECT_EQ(r->ModeB(), 1);
        EXPECT_EQ(r->Reserved8() + r->Reserved13(), 0);
    }
    // The two old entries must be gone: the list is replaced by six strings, the first being the
    // 38 passed in and the others those of standard tuning.
    std::vector<int32_t> open{1, 2};
    mono.GetOpenStrings(38, open);
    EXPECT_EQ(open, (std::vector<int32_t>{38, 45, 50, 55, 59, 64}));
    // The return value is the pitch that was passed in, not the gain.
    EXPECT_EQ(mono.SetPitchGain(61, 0.2f), 61);
    // A new analysis option rebuilds the front end for the same rate.
    const GuitarSpectrumProcessor* before = mono.SpectrumProcessor();
    mono.SetAnalysisOption(2);
    EXPECT_NE(mono.SpectrumProcessor(), nullptr);
    EXPECT_NE(mono.SpectrumProcessor(), before);
}

TEST(RecognizerSetup, ModuleKindDoesNotChangeTheAnalysis)
{
    GuitarMonoRecognitionProcessor a(10, 44100), b(99, 44100);
    std::vector<float> block(256);
    VoderirFrame fa, fb;
    for (int hop = 0; hop < 40; ++hop)
    {
        // The phase runs on across hops, so there is no click at block borders. A step of 0.0627
        // radians per sample at 44100 Hz is a tone of about 440 Hz.
        for (int i = 0; i < 256; ++i)
            block[i] = 0.05f * std::sin(0.0627f * float(hop * 256 + i));
        HopReport ra, rb;
        ASSERT_TRUE(a.ProcessHop(block.data(), 256, 0, fa, ra));
        ASSERT_TRUE(b.ProcessHop(block.data(), 256, 0, fb, rb));
        // Exact equality is meant, for the level too: both processors get the same samples and
        // differ only in the first constructor argument.
        EXPECT_EQ(ra.noteMask, rb.noteMask);
        EXPECT_EQ(ra.rms, rb.rms);
    }
}

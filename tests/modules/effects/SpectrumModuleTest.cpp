/*
 * Feeds sines and silence through a spectrum module and checks the curve it derives, the freeze
 * switch and the drawing. Play pushes stereo blocks into the module's filter bank, and GetCurve
 * then gives one height per bin, where 1.0 is the bottom and smaller values are higher. Peak and
 * Highest therefore look for minima. Clicks arrive through Draw, but the curve itself changes only
 * when audio is processed, so a test that unfreezes it has to send another block before reading
 * it.
 */
#include "DisplayTestHost.h"

#include "modules/effects/SpectrumModule.h"
#include "modules/effects/SpectrumProcessor.h"

#include "../../render/DrawRecordDump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace spectrum_module_test
{
using namespace effect_tests;

constexpr int kRate = 44100, kBins = SpectrumModule::kBins;

struct SpectrumFixture : ::testing::Test
{
    DisplayTestHost host;
    SpectrumModule module { host };
    VoderirFrame frame;
    const Sprite panel { 768, 300 };
    int64_t played = 0;

    void SetUp() override { module.SetSampleRate(false, kRate, 128); }

    // seconds of a sine at hz into the left (and, when asked, the right) channel of stereo blocks.
    void Play(double hz, float left, float right, double seconds = 0.5)
    {
        // Only whole blocks are played: 0.5 s gives int(172.27) = 172 blocks, 22016 samples. The
        // sample counter carries on from one call to the next, so a sine repeated at the same
        // frequency continues without a jump in phase.
        SignalBuffer audio(128);
        for (int block = 0; block < int(seconds * kRate / 128); ++block)
        {
            StereoBlock* s = audio.AsStereo();
            for (int k = 0; k < 128; ++k, ++played)
            {
                const float x = float(std::sin(2.0 * M_PI * hz * double(played) / kRate));
                s->left[k] = left * x;
                s->right[k] = right * x;
            }
            ASSERT_EQ(module.ProcessAudio(audio, &frame), &frame);
        }
    }
    int Peak() const
    {
        // The smallest value is the highest point of the curve. Equal values keep the lower index,
        // so a flat curve gives bin 0.
        int best = 0;
        for (int i = 1; i < kBins; ++i)
            if (module.GetCurve(i) < module.GetCurve(best))
                best = i;
        return best;
    }
    float Highest() const
    {
        float v = 1.0f;
        for (int i = 0; i < kBins; ++i)
            v = std::min(v, module.GetCurve(i));
        return v;
    }
    void Draw(MouseState mouse)
    {
        host.Forget();
        module.DrawControls(panel, mouse, NoPage());
    }
};

TEST_F(SpectrumFixture, TheAnalysisFrequenciesRunFrom280To5000Hz)
{
    EXPECT_EQ(module.GetSampleRate(), kRate);
    EXPECT_EQ(module.GetFrequency(0), 280.0);
    EXPECT_NEAR(module.GetFrequency(255), 5000.0, 0.001);
    EXPECT_EQ(module.GetFrequency(256), 0.0);
    for (int i = 0; i < kBins; ++i)
    {
        const double f = module.GetFrequency(i);
        ASSERT_EQ(f, double(float(f))) << "kept as a float";
        // The bins are spaced evenly in the logarithm, 255 steps from end to end: bin 112 lies
        // near 993 Hz and bin 113 near 1004 Hz.
        ASSERT_NEAR(f, 280.0 * std::pow(5000.0 / 280.0, i / 255.0), 2e-3) << i;
    }
    // Every bin is one 2048-sample window wide, whatever its frequency.
    const double r = std::exp(-M_PI / 2048.0);
    // The gain follows from the window length alone, about 20.39 here, which is why the first and
    // the last bin must agree.
    EXPECT_FLOAT_EQ(module.GetBank().GetGain(0), float(1.0 / (32.0 * (1.0 - r))));
    EXPECT_FLOAT_EQ(module.GetBank().GetGain(255), module.GetBank().GetGain(0));
    EXPECT_EQ(module.GetBank().GetTaps(), 3);
}

TEST_F(SpectrumFixture, A1000HzSinePeaksOnTheBoldLineAndTheRightChannelIsNotAnalysed)
{
    for (int i = 0; i < kBins; ++i)
        ASSERT_EQ(module.GetCurve(i), 1.0f) << "nothing played yet: the bottom";
    Play(1000.0, 0.0f, 1.0f);
    EXPECT_EQ(Highest(), 1.0f) << "a right-only signal shows nothing";

    Play(1000.0, 1.0f, 0.0f);
    const int peak = Peak();
    // 1000 Hz falls at 255 * ln(1000 / 280) / ln(5000 / 280) = 112.6, between two bins, so either
    // neighbour may win.
    EXPECT_TRUE(peak == 112 || peak == 113) << peak;
    EXPECT_LT(module.GetCurve(peak), 0.05f);
    EXPECT_NEAR(SpectrumModule::GridPosition(1000.0f) * 256.0f, 112.6f, 0.05f);
    // Far from the sine the curve lies low.
    EXPECT_GT(module.GetCurve(20), 0.5f);
    EXPECT_GT(module.GetCurve(220), 0.5f);

    SignalBuffer silence(128);
    silence.AsMono();
    // A mono buffer is analysed as well. 200 blocks are 25600 samples, 12.5 windows of 2048, after
    // which the sine's remains must have died away far enough for the curve to read exactly 1.0.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(module.ProcessAudio(silence, &frame), &frame);
    for (int i = 0; i < kBins; ++i)
        ASSERT_EQ(module.GetCurve(i), 1.0f) << "silence: the bottom, at " << i;
}

TEST_F(SpectrumFixture, AClickFreezesTheCurveWhileTheBankRunsAndTheNextShowsTheCurrentSpectrum)
{
    Play(500.0, 1.0f, 1.0f);
    const int before = Peak();
    MouseState press = PointerAt(panel, 0.5f, 0.5f);
    // The same state is drawn again further down, and since justPressed stays set, each unmuted
    // Draw of it counts as a new click.
    press.justPressed = press.pressed = 1;
    Draw(press);
    ASSERT_TRUE(module.IsFrozen());
    Play(2000.0, 1.0f, 1.0f);
    EXPECT_EQ(Peak(), before) << "frozen";
    MouseState muted = press;
    muted.mute = 1;
    Draw(muted);
    EXPECT_TRUE(module.IsFrozen()) << "a press another widget took";
    Draw(press);
    ASSERT_FALSE(module.IsFrozen());
    SignalBuffer one(128);
    // One sample is enough to refresh the curve but far too little to build a peak, so the peak
    // near bin 173.9 must come from what the bank gathered during the freeze. The 500 Hz peak was
    // near bin 51. The count is set in the block and in the buffer alike.
    one.AsStereo()->count = one.count = 1;
    module.ProcessAudio(one, &frame);
    EXPECT_NEAR(Peak(), 255.0 * std::log(2000.0 / 280.0) / std::log(5000.0 / 280.0), 1.0)
        << "the bank ran on while frozen";
}

TEST_F(SpectrumFixture, OtherKindsOfBufferReturnNoFrameAndLeaveTheBankAsItWas)
{
    Play(1000.0, 1.0f, 1.0f, 0.1);
    // A copy of one bin's filter state, compared exactly below: a rejected buffer may not advance
    // the bank by even one sample.
    const auto state = module.GetBank().GetState(112, 1);
    SignalBuffer lanes(128);
    FillLanes(lanes, 128, [](int, int k) { return k % 2 ? 1.0f : -1.0f; }, [](int, int) { return 0.5f; });
    EXPECT_EQ(module.ProcessAudio(lanes, &frame), nullptr);
    SignalBuffer spectral(128);
    spectral.AsSpectral(0.0);
    EXPECT_EQ(module.ProcessAudio(spectral, &frame), nullptr);
    SignalBuffer empty;
    EXPECT_EQ(module.ProcessAudio(empty, &frame), nullptr);
    EXPECT_EQ(module.GetBank().GetState(112, 1).re, state.re);
    EXPECT_EQ(module.GetBank().GetState(112, 1).im, state.im);
    EXPECT_EQ(lanes.AsLanes()->blocks[0].left[3], 1.0f);
}

TEST_F(SpectrumFixture, TheGridAndTheCurveLieWhereTheyShould)
{
    module.PaintBackground("Spectrum");
    ASSERT_FALSE(host.textures.empty());
    SecretTexture* grid = nullptr;
    for (auto& t : host.textures)
        if (draw_record_dump::Text(t->colourList).find("Rectangle 0 0 1 1 0") != std::string::npos)
            grid = t.get();
    ASSERT_NE(grid, nullptr) << "the grid texture is one grey rectangle";
    EXPECT_NE(draw_record_dump::Text(grid->colourList).find("SetColour 333333ff"), std::string::npos)
        << draw_record_dump::Text(grid->colourList);

    Play(1000.0, 1.0f, 1.0f, 0.1);
    Draw(MouseState {});
    std::vector<Sprite> lines;
    for (const Sprite& s : host.sprites)
        if (s.hh == panel.hh && s.ww < 0.01f * panel.ww)
            lines.push_back(s);
    // 300 Hz to 3000 Hz thin, then 1000, 2000 and 3000 Hz bold.
    ASSERT_EQ(lines.size(), 28u + 3u);
    const auto at = [&](const Sprite& s) { return (s.xx - panel.xx) / panel.ww; };
    for (int g = 300, i = 0; g <= 3000; g += 100, ++i)
    {
        // Bin i lies at i / 256 of the width, hence 255 steps divided by 256. 300 Hz gives 6.10 /
        // 256 = 0.0238, and the line starts half its width, 0.001, to the left of that.
        const float x = float(255.0 * std::log(g / 280.0) / std::log(5000.0 / 280.0)) / 256.0f;
        EXPECT_NEAR(at(lines[size_t(i)]), x - 0.001f, 1e-5f) << g;
        EXPECT_NEAR(lines[size_t(i)].ww / panel.ww, 0.002f, 1e-6f);
    }
    for (int i = 0; i < 3; ++i)
    {
        const Sprite& bold = lines[28 + size_t(i)];
        EXPECT_NEAR(at(bold), SpectrumModule::GridPosition(1000.0f * float(i + 1)) - 0.004f, 1e-5f);
        EXPECT_NEAR(bold.ww / panel.ww, 0.008f, 1e-6f);
    }
    // The bold lines were compared with GridPosition itself; this checks the 1000 Hz one against a
    // number worked out separately.
    EXPECT_NEAR(at(lines[28]) + 0.004f, 112.6f / 256.0f, 2e-4f);

    ASSERT_EQ(host.lines.size(), 1u);
    const auto& curve = host.lines[0];
    EXPECT_TRUE(curve.pointLine);
    EXPECT_EQ(curve.colour, 0xFF008000u);
    EXPECT_FLOAT_EQ(curve.thickness, 0.01f);
    // With pointLine set, the values are heights alone, one per bin, not x and y pairs.
    ASSERT_EQ(curve.values.size(), size_t(kBins));
    for (int i = 0; i < kBins; ++i)
        ASSERT_EQ(curve.values[size_t(i)], module.GetCurve(i));
}

TEST_F(SpectrumFixture, PanelAndProcessor)
{
    EXPECT_EQ(module.GetCategory(), 1);
    const PanelAppearance a = module.Apperance();
    EXPECT_EQ(a.width, 6.0f);
    EXPECT_TRUE(a.colour == Color(0xFF000000));
    EXPECT_EQ(a.switchStyle, 0);

    SpectrumProcessor processor(host, 13);
    EXPECT_EQ(processor.GetName(), "Spectrum");
    ByteBuffer writer;
    // Neither the curve nor the frozen state is saved, and a new processor starts with the curve
    // running.
    EXPECT_FALSE(processor.Module().Save(writer, nullptr)) << "nothing is kept in a patch";
    EXPECT_FALSE(processor.Module().IsFrozen());
}
} // namespace spectrum_module_test

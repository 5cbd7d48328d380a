#include "tracker/frontend/STFT.h"

#include "tracker/frontend/WindowTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

std::vector<float> History(const STFT& stft)
{
    const auto& h = stft.History();
    return std::vector<float>(h.data(), h.data() + h.count);
}

TEST(STFTConstruction, RejectsWindowsThatDoNotFitTheTransform)
{
    EXPECT_THROW(STFT(0, 512, 8), std::invalid_argument);
    EXPECT_THROW(STFT(513, 512, 8), std::invalid_argument);
    EXPECT_THROW(STFT(100, 511, 8), std::invalid_argument);
    STFT stft(2048, 8192, 8);
    EXPECT_EQ(stft.WindowLength(), 2048u);
    EXPECT_EQ(stft.FftSize(), 8192u);
    EXPECT_EQ(stft.HistoryRMS(), 0.0f);
    std::vector<float> mags(4096, -1.0f);
    stft.Analyse(mags.data(), 4096);
    for (float m : mags)
        ASSERT_EQ(m, 0.0f);
}

TEST(STFTHistory, PushShiftsInScaledSamplesAndIgnoresOverlongBlocks)
{
    STFT stft(4, 8, 0);
    const float block[5] = {1, 2, 3, 4, 5};
    stft.Push(block, 3, 0.5f);
    EXPECT_EQ(History(stft), (std::vector<float>{0, 0.5f, 1, 1.5f}));
    stft.Push(block, 2, 1.0f);
    EXPECT_EQ(History(stft), (std::vector<float>{1, 1.5f, 1, 2}));
    stft.Push(block, 0, 1.0f);
    EXPECT_EQ(History(stft), (std::vector<float>{1, 1.5f, 1, 2}));
    stft.Push(block, 5, 1.0f);   // one more than the history holds: ignored as a whole
    EXPECT_EQ(History(stft), (std::vector<float>{1, 1.5f, 1, 2}));
    stft.Push(block + 1, 4, 1.0f);   // exactly the history length replaces it
    EXPECT_EQ(History(stft), (std::vector<float>{2, 3, 4, 5}));
}

TEST(STFTHistory, RmsOfAFullUnitSine)
{
    STFT stft(1152, 8192, 8);
    std::vector<float> sine(1152);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(std::sin(2.0 * kPi * 12.0 * i / 1152.0));
    stft.Push(sine.data(), 576, 1.0f);
    stft.Push(sine.data() + 576, 576, 1.0f);
    EXPECT_NEAR(stft.HistoryRMS(), 0.70710678f, 1e-5f);
}

TEST(STFTAnalysis, WindowedHistoryAtTheStartOfAZeroPaddedFrame)
{
    // A rectangular 512-sample frame of a cosine at 8 cycles per 512 samples, in a 2048-point
    // transform: the peak is at bin 32 with magnitude A x L.
    STFT stft(512, 2048, 0);
    std::vector<float> x(512);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(0.5 * std::cos(2.0 * kPi * 8.0 * i / 512.0));
    stft.Push(x.data(), 512, 1.0f);
    std::vector<float> mags(1024);
    stft.Analyse(mags.data(), 1024);
    EXPECT_NEAR(mags[32], 0.5f * 512.0f, 1e-2f);
    EXPECT_NEAR(mags[64], 0.0f, 1e-2f);   // other multiples of 4 are zeros of the padded kernel
    const auto& frame = stft.FftInput();
    EXPECT_EQ(frame[10], x[10]);
    EXPECT_EQ(frame[600], 0.0f);

    // With a Welch window the frame is the product, still at the start.
    STFT welch(512, 2048, 8);
    welch.Push(x.data(), 512, 2.0f);
    welch.Analyse(mags.data(), 1024);
    EXPECT_EQ(welch.FftInput()[100], welch.Window()[100] * (x[100] * 2.0f));
    const float windowSum = std::accumulate(welch.Window().data(), welch.Window().data() + 512, 0.0f);
    EXPECT_NEAR(mags[32], windowSum, 2e-3f * windowSum);   // less the negative-frequency image
    // Repeating an analysis gives the same result: the history is only read.
    std::vector<float> again(1024);
    welch.Analyse(again.data(), 1024);
    EXPECT_EQ(again, mags);
}

TEST(STFTAnalysis, ZeroPhaseRotatesTheFrameCentreToSampleZero)
{
    STFT stft(4, 16, 8);   // Welch of length 4: 0, 8/9, 8/9, 0
    const float block[4] = {1, 2, 3, 4};
    stft.Push(block, 4, 1.0f);
    std::vector<float> mags(8), offsets(8, -5.0f);
    stft.AnalyseZeroPhase(mags.data(), offsets.data(), 8);
    const auto& w = stft.Window();
    const auto& frame = stft.FftInput();
    EXPECT_EQ(frame[0], 3.0f * w[2]);
    EXPECT_EQ(frame[1], 4.0f * w[3]);
    EXPECT_EQ(frame[14], 1.0f * w[0]);
    EXPECT_EQ(frame[15], 2.0f * w[1]);
    for (int i = 2; i < 14; ++i)
        EXPECT_EQ(frame[static_cast<size_t>(i)], 0.0f);
    EXPECT_EQ(offsets[0], 0.0f);
    EXPECT_NE(offsets[3], -5.0f);

    // An odd frame drops its last sample; the rectangular type is not rotated at all.
    STFT odd(5, 16, 3);
    const float five[5] = {1, 2, 3, 4, 5};
    odd.Push(five, 5, 1.0f);
    odd.AnalyseZeroPhase(mags.data(), nullptr, 8);
    EXPECT_EQ(odd.FftInput()[0], 3.0f * odd.Window()[2]);
    EXPECT_EQ(odd.FftInput()[1], 4.0f * odd.Window()[3]);
    EXPECT_EQ(odd.FftInput()[2], 0.0f);
    EXPECT_EQ(odd.FftInput()[14], 1.0f * odd.Window()[0]);

    STFT rect(4, 16, 0);
    rect.Push(block, 4, 1.0f);
    rect.AnalyseZeroPhase(mags.data(), nullptr, 8);
    EXPECT_EQ(std::vector<float>(rect.FftInput().data(), rect.FftInput().data() + 5),
              (std::vector<float>{1, 2, 3, 4, 0}));
    EXPECT_FLOAT_EQ(mags[0], 2.0f * std::sqrt(10.0f * 10.0f + 2.0f * 2.0f));   // DC 10 and Nyquist -2
}

TEST(STFTAnalysis, ZeroWindowTypesGiveSilence)
{
    for (int type : {13, 17})
    {
        STFT stft(256, 512, type);
        std::vector<float> x(256, 1.0f);
        stft.Push(x.data(), 256, 1.0f);
        std::vector<float> mags(256, -1.0f);
        stft.Analyse(mags.data(), 256);
        for (float m : mags)
            ASSERT_EQ(m, 0.0f) << "type " << type;
    }
}
} // namespace

/*
 * Checks a convolver with separate head and tail block sizes against a direct convolution of the
 * same input and response, by relative error. Feed pushes a signal through process in calls of a
 * chosen length, and the parameterized suite crosses response lengths with those call lengths. The
 * other tests cover rounded sizes, silent responses, in-place calls and tail results that come
 * late.
 */
#include "dsp/TwoStageConvolver.h"
#include "dsp/ConvolutionReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace
{
using namespace ConvolutionReference;

std::vector<float> Feed(TwoStageConvolver& c, const std::vector<float>& x, size_t callLength)
{
    // The filler makes a sample that process leaves unwritten show up as a large error instead of
    // passing for silence.
    std::vector<float> y(x.size(), -99.0f);
    size_t at = 0;
    for (size_t n : CallLengths(callLength, x.size()))
    {
        c.process(x.data() + at, y.data() + at, n);
        at += n;
    }
    return y;
}

struct Case
{
    size_t irLength;
    size_t callLength; // 0: irregular
};

void PrintTo(const Case& c, std::ostream* os) { *os << "ir " << c.irLength << ", calls " << c.callLength; }

class TwoStageConvolverMatchesDirect : public testing::TestWithParam<Case>
{
};

TEST_P(TwoStageConvolverMatchesDirect, WithinAHundredThousandthOfThePeak)
{
    const Case c = GetParam();
    const auto h = DecayingNoise(c.irLength, unsigned(c.irLength));
    // Three tail blocks beyond the response bring the whole response into play, and 777 makes the
    // input end inside a head block: a response of 100 gives 25453 samples, which is 198 blocks of
    // 128 and 109 more.
    const auto x = SparseInput(c.irLength + 3 * 8192 + 777, 7);
    TwoStageConvolver conv;
    ASSERT_TRUE(conv.init(128, 8192, h.data(), h.size()));
    const auto y = Feed(conv, x, c.callLength);
    EXPECT_LT(RelativeError(y, Direct(x, h)), 1e-5);
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    // The lengths lie below one head block (1, 100), exactly on and one past one and two tail
    // blocks, and well beyond.
    for (size_t len : { 1, 100, 8192, 8193, 16384, 16385, 40000, 88200 })
        for (size_t call : { 128, 100, 1, 0 })
            cases.push_back({ len, call });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Lengths, TwoStageConvolverMatchesDirect, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             return "ir" + std::to_string(info.param.irLength) + "_call"
                                 + (info.param.callLength > 0 ? std::to_string(info.param.callLength) : "Irregular");
                         });

TEST(TwoStageConvolver, RoundsSizesAndRefusesZero)
{
    const std::vector<float> h(20000, 0.5f);
    TwoStageConvolver c;
    EXPECT_FALSE(c.init(0, 8192, h.data(), h.size()));
    EXPECT_FALSE(c.init(128, 0, h.data(), h.size()));
    ASSERT_TRUE(c.init(100, 5000, h.data(), h.size()));
    EXPECT_EQ(c.headBlockSize(), 128u);
    EXPECT_EQ(c.tailBlockSize(), 8192u);
    EXPECT_TRUE(c.hasTail());
    // A tail below the head is raised to it; small sizes still convolve exactly.
    ASSERT_TRUE(c.init(512, 16, h.data(), 3000));
    EXPECT_EQ(c.tailBlockSize(), 512u);
    const auto x = SparseInput(6000, 3);
    // init was given only the first 3000 samples of h, so the reference must be cut to the same
    // length.
    const std::vector<float> shortH(h.begin(), h.begin() + 3000);
    EXPECT_LT(RelativeError(Feed(c, x, 0), Direct(x, shortH)), 1e-5);
}

TEST(TwoStageConvolver, SilentOrEmptyResponseGivesSilence)
{
    const std::vector<float> zeros(30000, 0.0f);
    const auto x = SparseInput(50000, 5);
    for (size_t len : { size_t(0), zeros.size() })
    {
        TwoStageConvolver c;
        ASSERT_TRUE(c.init(128, 8192, zeros.data(), len));
        const auto y = Feed(c, x, 0);
        EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](float v) { return v == 0.0f; })) << len;
    }
}

TEST(TwoStageConvolver, WorksInPlace)
{
    const auto h = DecayingNoise(20000, 11);
    const auto x = SparseInput(40000, 12);
    TwoStageConvolver c;
    ASSERT_TRUE(c.init(128, 8192, h.data(), h.size()));
    std::vector<float> y = x;
    // 40000 is 312 blocks of 128 and 64 samples, so the last call is a short one.
    for (size_t at = 0; at < y.size(); at += 128)
        c.process(y.data() + at, y.data() + at, std::min<size_t>(128, y.size() - at));
    EXPECT_LT(RelativeError(y, Direct(x, h)), 1e-5);
}

// A background step that never finishes in time: every tail result is dropped and counted.
class NeverReadyConvolver : public TwoStageConvolver
{
protected:
    void startBackgroundProcessing() override { ++started; }
    bool waitForBackgroundProcessing() override
    {
        // With 2 pending, the counter goes to 1 and 0 and both waits fail; the third reaches -1
        // and runs the step here. At the initial 0 the first wait already succeeds.
        if (--latePending >= 0)
            return false;
        doBackgroundProcessing(); // a late step that finally ran
        return true;
    }

public:
    int started = 0;
    int latePending = 0;
};

TEST(TwoStageConvolver, LateStepsDropTheirTailAndRecoverAfterAResponseLength)
{
    const auto h = DecayingNoise(40000, 21);
    const auto x = SparseInput(200000, 22);
    NeverReadyConvolver c;
    ASSERT_TRUE(c.init(128, 8192, h.data(), h.size()));
    std::vector<float> y(x.size());
    for (size_t at = 0; at < x.size(); at += 128)
    {
        // 40960 is the start of call 320, so a loop in steps of 128 does meet this value.
        if (at == 5 * 8192)
            c.latePending = 2;
        c.process(x.data() + at, y.data() + at, std::min<size_t>(128, x.size() - at));
    }
    EXPECT_EQ(c.lateTailBlocks(), 2u);
    const auto direct = Direct(x, h);
    EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](float v) { return std::isfinite(v); }));
    EXPECT_GT(RelativeError(y, direct), 1e-3); // the dropped blocks show
    // Counted from sample 113728 of 200000, the error is small again: the dropped blocks have
    // passed out of the 40000-sample response.
    EXPECT_LT(RelativeError(y, direct, 9 * 8192 + h.size()), 1e-5);
}
}

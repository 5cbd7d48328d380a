// The Ripper's analysis pieces: window lengths by the note's period, the magnitude scale, peak
// positions, the peak mask and the correction of weak partials from their neighbours; and the
// fast forms of the last three against their plain definitions, bit for bit.
#include "modules/samplers/RipperAnalysis.h"
#include "tracker/frontend/FFTWFFT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <vector>

namespace
{
int Nint(double x)
{
    return int(std::floor(x + 0.5));
}

double Vertex(int k, double y0, double y1, double y2)
{
    const double curvature = y0 - 2.0 * y1 + y2;
    return curvature != 0.0 ? double(k) + 0.5 * (y0 - y2) / curvature : double(k);
}

// The definitions, one bin or one slot at a time: a logarithm for every bin; each slope walked
// until it meets a higher mask; every slot searched for each slot's neighbours (through the
// module's own steps for one slot, so that only the search differs).
int DefinedPeaks(const float* m, float scale, RipperPeak* peaks)
{
    int count = 0;
    for (int k = 3; k <= 4093 && count < Ripper::kMaxPeaks; ++k)
    {
        const double a = m[k - 1], b = m[k], c = m[k + 1];
        const double la = std::log(a), lb = std::log(b), lc = std::log(c);
        double x = std::nan("");
        if (la < lb && lb > lc)
            x = Vertex(k, la, lb, lc);
        if (!std::isfinite(x) && a < b && b > c)
            x = Vertex(k, a, b, c);
        if (std::isfinite(x) && x >= 3.0 && x < 4094.0)
            peaks[count++] = RipperPeak { float(x), float(b * scale) };
    }
    return count;
}

void DefinedMask(const RipperPeak* peaks, int count, float* mask, float factor, float decay)
{
    std::vector<float> t(Ripper::kMaskBins, 0.0f);
    std::fill(mask, mask + Ripper::kMaskBins, 0.0f);
    for (int p = 0; p < count; ++p)
    {
        const double x = peaks[p].position;
        if (!std::isfinite(x) || x < -0.5 || x >= 4095.5)
            continue;
        const int k = Nint(x);
        const float top = std::max(peaks[p].level, t[size_t(k)]);
        if (k > 0)
            t[size_t(k - 1)] = top;
        t[size_t(k)] = top;
        if (k <= 4094)
            t[size_t(k + 1)] = top;
    }
    for (int c = 0; c <= 4093; ++c)
    {
        if (!(t[size_t(c)] > 0.0f))
            continue;
        float y = factor * t[size_t(c)];
        for (int j = c + 2; y > mask[j]; ++j)
        {
            mask[j] = y;
            y *= decay;
            if (y < 0.0001f || j >= 4095)
                break;
        }
    }
    for (int c = 4095; c >= 2; --c)
    {
        if (!(t[size_t(c)] > 0.0f))
            continue;
        float y = factor * t[size_t(c)];
        for (int j = c - 2; y > mask[j]; --j)
        {
            mask[j] = y;
            y *= decay;
            if (y < 0.0001f || j <= 0)
                break;
        }
    }
}

void DefinedResolve(const float* m, double binF0, RipperPartial* slots)
{
    if (!(binF0 > 0.0))
        return;
    double ratio[Ripper::kPartials];
    for (int j = 0; j < Ripper::kPartials; ++j)
        ratio[j] = slots[j].position / binF0;
    for (int i = 0; i < Ripper::kPartials; ++i)
    {
        if (slots[i].level == 0.0f)
            continue;
        Ripper::NeighbourSearch search;
        for (int j = 0; j < Ripper::kPartials; ++j)
            if (j != i && slots[j].level != 0.0f)
                search.Consider(j, ratio[j], ratio[i]);
        if (Ripper::MovePartial(m, ratio[i], i, search.below, search.above, slots))
            ratio[i] = slots[i].position / binF0;
    }
}

template <typename T>
bool SameBits(const T* a, const T* b, size_t n)
{
    return std::memcmp(a, b, n * sizeof(T)) == 0;
}
} // namespace

TEST(RipperAnalysis, WindowLengthsSpanTheirPeriodsOfTheNoteAndAreHalvedBeyondTheTransform)
{
    EXPECT_NEAR(Ripper::NominalF0(69), 440.0, 1e-9);
    EXPECT_NEAR(Ripper::NominalF0(69) / 44100.0 * 8192.0, 81.73, 0.01);
    struct Case
    {
        int note;
        double rate, periods;
        int length;
    };
    const Case cases[] = {
        { 69, 44100, 4, 401 }, { 69, 44100, 2, 200 }, { 69, 44100, 3, 301 }, { 69, 44100, 8, 802 },
        { 28, 48000, 8, 4660 }, // 9320 samples, halved once
        { 0, 48000, 8, 5871 },  // 46,968 samples, halved three times
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ripper::WindowLength(c.periods, c.rate, Ripper::NominalF0(c.note)), c.length) << c.note;
    EXPECT_EQ(Ripper::WindowLength(4, 44100, 0.0), 0);
    EXPECT_EQ(Ripper::WindowLength(4, 44100, std::nan("")), 0);
}

TEST(RipperAnalysis, ASineAtABinCentreReadsOneAndAQuarterTimesItsAmplitude)
{
    RipperAnalyzer analyzer;
    for (const int n : { 8192, 4096 })
    {
        analyzer.SetLength(n);
        // Bin 300 of the 8192-point transform is a whole number of cycles of either window.
        std::vector<float> sine(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            sine[size_t(i)] = float(0.3 * std::sin(2.0 * M_PI * 300.0 * i / 8192.0));
        std::vector<float> m(Ripper::kMagnitudes);
        analyzer.Analyze(sine.data(), m.data());
        EXPECT_NEAR(m[300], 1.25 * 0.3, 1e-4) << n;
        EXPECT_LT(m[200], 1e-4);
    }
    analyzer.SetLength(0);
    std::vector<float> m(Ripper::kMagnitudes, 1.0f);
    analyzer.Analyze(nullptr, m.data());
    EXPECT_EQ(m[300], 0.0f);
}

// The magnitudes are 5 · hypotf(re, im) / n of the transform bit for bit, for any window length
// after a longer one (the tail reads zeros) and where the parts overflow a float.
TEST(RipperAnalysis, MagnitudesAreTheLibrarysHypotOfTheTransformBitForBit)
{
    float* in = fftwf_alloc_real(Ripper::kTransform);
    fftwf_complex* out = fftwf_alloc_complex(Ripper::kTransform / 2 + 1);
    fftwf_plan plan = nullptr;
    {
        const std::lock_guard<std::mutex> planner(FFTWPlannerMutex());
        plan = fftwf_plan_dft_r2c_1d(Ripper::kTransform, in, out, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    }
    RipperAnalyzer analyzer;
    std::mt19937 random(7);
    std::vector<float> x(Ripper::kTransform), m(Ripper::kMagnitudes), defined(Ripper::kMagnitudes);
    for (const float peak : { 1.0f, 1e-30f, 3e38f })
        for (const int n : { 8192, 3207, 1, 802 })
        {
            SCOPED_TRACE(testing::Message() << peak << " " << n);
            for (auto& v : x)
                v = peak * float(std::uniform_real_distribution<double>(-1.0, 1.0)(random));
            analyzer.SetLength(n);
            analyzer.Analyze(x.data(), m.data());
            std::fill(in, in + Ripper::kTransform, 0.0f);
            for (int i = 0; i < n; ++i)
                in[i] = x[size_t(i)] * float(0.5 - 0.5 * std::cos(6.283185307179586 * double(i) / double(n)));
            fftwf_execute(plan);
            for (int k = 0; k < Ripper::kMagnitudes; ++k)
                defined[size_t(k)] = 5.0f / float(n) * std::hypot(out[k][0], out[k][1]);
            EXPECT_TRUE(SameBits(m.data(), defined.data(), m.size()));
        }
    {
        const std::lock_guard<std::mutex> planner(FFTWPlannerMutex());
        fftwf_destroy_plan(plan);
    }
    fftwf_free(out);
    fftwf_free(in);
}

TEST(RipperAnalysis, PeaksSitAtTheVertexOfTheLogParabolaOrElseOfTheMagnitudes)
{
    std::vector<float> m(Ripper::kMagnitudes, 1e-6f);
    for (int k = 95; k <= 105; ++k)
        m[size_t(k)] = float(std::exp(-0.5 * (k - 100.3) * (k - 100.3)));
    m[2000] = 0.5f; // a peak of one bin
    m[1999] = 0.25f;
    m[2001] = 0.125f;
    std::vector<RipperPeak> peaks(Ripper::kMaxPeaks);
    const int n = FindSpectralPeaks(m.data(), 2.0f, peaks.data());
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(peaks[0].position, 100.3, 1e-3);
    EXPECT_FLOAT_EQ(peaks[0].level, 2.0f * m[100]);
    const double expected = 2000.0 + 0.5 * (std::log(0.25) - std::log(0.125)) / (std::log(0.25) - 2 * std::log(0.5) + std::log(0.125));
    EXPECT_NEAR(peaks[1].position, expected, 1e-3);

    // Zero magnitudes have no logarithm to compare: the magnitudes themselves place the peak.
    std::vector<float> zeros(Ripper::kMagnitudes, 0.0f);
    zeros[500] = 1.0f;
    ASSERT_EQ(FindSpectralPeaks(zeros.data(), 1.0f, peaks.data()), 1);
    EXPECT_NEAR(peaks[0].position, 500.0, 1e-6);
}

TEST(RipperAnalysis, TheMaskIsAFifthOfAPeakTwoBinsOutFallingPerBinAndStopsUnderAnEarlierSlope)
{
    std::vector<float> mask(Ripper::kMaskBins), scratch(Ripper::kMaskBins);
    const RipperPeak one[] = { { 1000.2f, 1.0f } };
    BuildPeakMask(one, 1, mask.data(), scratch.data(), 0.2f, 0.993f);
    // The peak covers bins 999..1001; each of them starts a slope two bins away.
    EXPECT_FLOAT_EQ(mask[1003], 0.2f);
    EXPECT_NEAR(mask[1010], 0.2 * std::pow(0.993, 7), 1e-6);
    EXPECT_FLOAT_EQ(mask[997], 0.2f);
    EXPECT_NEAR(mask[990], 0.2 * std::pow(0.993, 7), 1e-6);
    EXPECT_EQ(mask[1000], 0.0f); // a peak never masks its own centre

    // A weak peak on the slope of a loud one adds nothing where the loud one lies higher.
    const RipperPeak two[] = { { 1000.0f, 1.0f }, { 1020.0f, 0.05f } };
    BuildPeakMask(two, 2, mask.data(), scratch.data(), 0.2f, 0.993f);
    for (int j = 1003; j < 1100; ++j)
        EXPECT_NEAR(mask[size_t(j)], 0.2 * std::pow(0.993, j - 1003), 1e-6) << j;
    // Below the weak one its own falling slope is also under the loud one's rising slope.
    EXPECT_NEAR(mask[1017], 0.2 * std::pow(0.993, 1017 - 1003), 1e-6);

    // Peaks at the ends stay inside the mask.
    const RipperPeak ends[] = { { 0.0f, 1.0f }, { 4095.0f, 1.0f }, { 9000.0f, 1.0f } };
    BuildPeakMask(ends, 3, mask.data(), scratch.data(), 0.2f, 0.993f);
    EXPECT_FLOAT_EQ(mask[3], 0.2f);
    EXPECT_FLOAT_EQ(mask[4092], 0.2f);
}

TEST(RipperAnalysis, AWeakPartialMovesFromItsLouderNeighbours)
{
    const double binF0 = 50.0;
    std::vector<float> m(Ripper::kMagnitudes, 0.0f);
    for (int k = 0; k < Ripper::kMagnitudes; ++k)
        m[size_t(k)] = float(k) / 10000.0f; // each bin tells where a moved partial landed
    struct Slot
    {
        int index;
        float position, level;
    };
    struct Case
    {
        const char* what;
        std::vector<Slot> slots;
        int checked;
        float position, level;
    };
    const Case cases[] = {
        { "between two louder neighbours: their mean, and the magnitude there",
          { { 2, 100.0f, 1.0f }, { 3, 163.0f, 0.1f }, { 4, 202.0f, 1.0f } }, 3, 151.0f, 151.0f / 10000.0f },
        { "a weak first harmonic under a louder second: half its position",
          { { 1, 58.0f, 0.1f }, { 2, 104.0f, 1.0f } }, 1, 52.0f, 52.0f / 10000.0f },
        { "one louder neighbour only: left alone", { { 2, 100.0f, 1.0f }, { 3, 163.0f, 0.1f } }, 3, 163.0f, 0.1f },
        { "quieter neighbours: left alone",
          { { 2, 100.0f, 0.05f }, { 3, 163.0f, 0.1f }, { 4, 202.0f, 0.05f } }, 3, 163.0f, 0.1f },
        { "neighbours more than half a harmonic off: left alone",
          { { 2, 70.0f, 1.0f }, { 3, 150.0f, 0.1f }, { 4, 230.0f, 1.0f } }, 3, 150.0f, 0.1f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RipperPartial slots[Ripper::kPartials];
        for (const Slot& s : c.slots)
        {
            slots[s.index].position = s.position;
            slots[s.index].level = s.level;
        }
        const float before = slots[c.checked].position;
        // It says whether a slot moved, so that the passes can stop at one that moves none.
        EXPECT_EQ(Ripper::ResolvePartials(m.data(), binF0, slots), c.position != before);
        EXPECT_FLOAT_EQ(slots[c.checked].position, c.position);
        EXPECT_FLOAT_EQ(slots[c.checked].level, c.level);
    }
}

TEST(RipperAnalysis, TheFundamentalIsTheLevelWeightedMeanOfThePartialsAndZeroBelowFourFifths)
{
    const double binF0 = 40.0;
    RipperPartial slots[Ripper::kPartials];
    slots[1] = { 0, 0, 41.0f, 1.0f, 0 };
    slots[2] = { 0, 0, 81.0f, 3.0f, 0 };
    EXPECT_NEAR(Ripper::EstimateFundamentalBins(slots, binF0), (41.0 * 1.0 + 40.5 * 3.0) / 4.0, 1e-9);
    RipperPartial low[Ripper::kPartials];
    low[1] = { 0, 0, 31.0f, 1.0f, 0 };
    low[2] = { 0, 0, 10.0f, 2.0f, 0 };
    EXPECT_EQ(Ripper::EstimateFundamentalBins(low, binF0), 0.0);
}

// 300 random spectra, peak lists and slot sets, with zeros, ties, plateaus, peaks off both ends,
// positions that are not finite and partials up to a harmonic and a half off their slots.
TEST(RipperAnalysis, PeaksMaskAndPartialCorrectionAreTheirDefinitionsBitForBit)
{
    std::mt19937 random(76);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> m(Ripper::kMagnitudes), mask(Ripper::kMaskBins), definedMask(Ripper::kMaskBins),
        scratch(Ripper::kMaskBins);
    std::vector<RipperPeak> peaks(Ripper::kMaxPeaks), definedPeaks(Ripper::kMaxPeaks);
    for (int trial = 0; trial < 300; ++trial)
    {
        SCOPED_TRACE(trial);
        // A harmonic spectrum over noise, quantised now and then so that neighbours tie.
        const double binF0 = uniform(1.5, 80.0), floor = std::pow(10.0, uniform(-7.0, -1.0));
        const bool quantised = trial % 3 == 0;
        for (int k = 0; k < Ripper::kMagnitudes; ++k)
        {
            const double h = k / binF0, off = h - std::round(h);
            double v = floor * uniform(0.0, 1.0) + std::exp(-40.0 * off * off) / (1.0 + std::round(h));
            if (quantised)
                v = std::round(v * 64.0) / 64.0;
            m[size_t(k)] = float(v);
        }
        for (int z = 0; z < 20; ++z)
            m[size_t(random() % Ripper::kMagnitudes)] = 0.0f;
        const int found = FindSpectralPeaks(m.data(), 1.5f, peaks.data());
        ASSERT_EQ(found, DefinedPeaks(m.data(), 1.5f, definedPeaks.data()));
        ASSERT_TRUE(SameBits(peaks.data(), definedPeaks.data(), size_t(found)));

        // Masks of the peaks found, and of random lists that reach past both ends.
        std::vector<RipperPeak> list(peaks.begin(), peaks.begin() + found);
        if (trial % 2 == 1)
        {
            list.resize(size_t(random() % 400));
            for (auto& p : list)
                p = { float(uniform(-3.0, 4100.0)), float(std::pow(10.0, uniform(-6.0, 1.0))) };
            if (!list.empty())
                list[0] = { nan, 1.0f }, list.back() = { 2000.0f, inf };
        }
        BuildPeakMask(list.data(), int(list.size()), mask.data(), scratch.data(), 0.2f, 0.993f);
        DefinedMask(list.data(), int(list.size()), definedMask.data(), 0.2f, 0.993f);
        ASSERT_TRUE(SameBits(mask.data(), definedMask.data(), mask.size()));

        // Slots near their harmonics, some far off, some empty, one not finite.
        RipperPartial slots[Ripper::kPartials], definedSlots[Ripper::kPartials];
        const double spread = trial % 4 == 0 ? 1.5 : 0.5;
        for (int i = 0; i < Ripper::kPartials; ++i)
        {
            const bool empty = random() % 5 == 0;
            slots[i].position = float((i + uniform(-spread, spread)) * binF0);
            slots[i].level = empty ? 0.0f : float(std::pow(10.0, uniform(-4.0, 0.0)));
            if (quantised && !empty)
                slots[i].level = float(1 + random() % 3);
        }
        slots[random() % Ripper::kPartials].position = trial % 2 == 0 ? nan : inf;
        std::copy(slots, slots + Ripper::kPartials, definedSlots);
        for (int pass = 0; pass < 3; ++pass)
        {
            Ripper::ResolvePartials(m.data(), binF0, slots);
            DefinedResolve(m.data(), binF0, definedSlots);
        }
        ASSERT_TRUE(SameBits(slots, definedSlots, Ripper::kPartials));
    }
}

TEST(RipperAnalysis, TheNearLogarithmIsWithinItsBoundOfTheLibrarysOverTheFloats)
{
    // Every 5th mantissa at the lowest, middle and highest exponents, and a million normal floats.
    double worst = 0.0;
    auto check = [&](uint32_t bits) {
        float v;
        std::memcpy(&v, &bits, sizeof v);
        const double error = std::fabs(Ripper::NearLog(v) - std::log(double(v)));
        worst = std::max(worst, error);
        if (!(error <= Ripper::kNearLogError))
            ADD_FAILURE() << v << " (bits " << bits << "): off by " << error;
        return error <= Ripper::kNearLogError;
    };
    for (uint32_t exponent : { 1u, 127u, 128u, 254u })
        for (uint32_t mantissa = 0; mantissa < (1u << 23); mantissa += 5)
            if (!check(exponent << 23 | mantissa))
                return;
    std::mt19937 random(76);
    for (int i = 0; i < 1000000; ++i)
        if (!check(std::uniform_int_distribution<uint32_t>(0x00800000u, 0x7f7fffffu)(random)))
            return;
    RecordProperty("worst", std::to_string(worst));
}

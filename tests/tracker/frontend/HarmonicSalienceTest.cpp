/*
 * Feeds made-up power spectra to HarmonicSalience and checks what each stage leaves in the record.
 * The spectrum is first divided into regions around its peaks, then sharpened within each region;
 * harmonic values are read from the sharpened spectrum, capped and summed per pitch, and the sums
 * are sorted to yield the candidates and the first pitch. Later stages build on earlier ones, so
 * several tests assert the peaks or the chosen fundamental before looking at values that depend on
 * them. Every run gets a fresh record from MakeRecord.
 */
#include "SalienceTestSupport.h"

#include "tracker/frontend/HarmonicSalience.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Magnitudes in, spectrum (their squares) out.
std::vector<float> SpectrumOfMagnitudes(const std::vector<std::pair<int, float>>& bins)
{
    // Bins that are not listed stay 0, the order of the list does not matter, and a bin listed
    // twice keeps its last value. A magnitude of 2 is stored as 4. Bin numbers must lie below
    // kSalienceBins, as they are not checked.
    std::vector<float> s(kSalienceBins, 0.0f);
    for (auto [b, m] : bins)
        s[size_t(b)] = m * m;
    return s;
}

// The reference for sharpening: the value is multiplied by its ratio to the region maximum, raised
// to the exponent. The maximum itself has ratio 1 and is unchanged, while 2 beside a maximum of 3
// falls to 2 x (2/3)^8, about 0.078, for exponent 8.
float Sharpened(float magnitude, float regionMax, int exponent)
{
    return float(double(magnitude) * std::pow(double(magnitude / regionMax), exponent));
}
} // namespace

// The parameter is the sample rate, which decides how far up the pitch slots are covered.
class SilentHop : public ::testing::TestWithParam<int>
{
};

TEST_P(SilentHop, GivesTheDocumentedEmptyRecord)
{
    const int rate = GetParam();
    const int lastSlot = rate == 48000 ? 89 : 88;
    std::vector<float> zero(kSalienceBins, 0.0f);
    auto r = MakeRecord();
    const float* sharp = HarmonicSalience(*r, zero.data(), rate, 18, 1.5f);
    EXPECT_EQ(sharp, r->sharpSpectrum);

    EXPECT_TRUE(r->peaks.empty() && r->peakStarts.empty() && r->peakEnds.empty());
    for (int i = 0; i < kSalienceBins; ++i)
    {
        EXPECT_EQ(r->sidePeakMask[i], 0.0f);
        EXPECT_EQ(r->sharpSpectrum[i], 0.0f);
        EXPECT_EQ(r->noiseFloor[i], 0.0f);
        // 0 is also the index of the first peak, so peakOfBin alone cannot say whether a bin has a
        // region; the list of peaks has to be consulted too.
        EXPECT_EQ(r->peakOfBin[i], 0);
    }
    for (int p = 0; p < kSaliencePitches; ++p)
    {
        // Two kinds of nothing are kept apart: a covered slot has a real sum of 0, while a slot
        // outside the sweep keeps the starting value -10000.
        EXPECT_EQ(r->salience[p], (p >= 36 && p <= lastSlot) ? 0.0f : -10000.0f) << p;
        EXPECT_EQ(r->pitchSums[p], 0.0f);
        EXPECT_EQ(r->rawSums[p], 0.0f);
        for (int h = 0; h < kSalienceHarmonics; ++h)
        {
            EXPECT_EQ(r->harmonicValues[p][h], 0.0f);
            EXPECT_EQ(r->cappedValues[p][h], 0.0f);
            EXPECT_EQ(r->peakValues[p][h], 0.0f);
        }
    }
    // The list holds one entry for each pitch from 28 to 91, which makes 64, even where the sweep
    // does not cover the slot.
    ASSERT_EQ(r->sortedPitches.size(), 64u);
    std::vector<bool> seen(kSaliencePitches, false);
    // One below the lowest pitch in the list, so the first entry passes the strict comparison as
    // well.
    int32_t previous = 27;
    for (const PitchSum& e : r->sortedPitches)
    {
        EXPECT_EQ(e.sum, 0.0f);
        EXPECT_GT(e.pitch, previous); // equal sums keep their pitch order
        previous = e.pitch;
        seen[size_t(e.pitch)] = true;
    }
    for (int p = 28; p <= 91; ++p)
        EXPECT_TRUE(seen[size_t(p)]) << p;
    EXPECT_TRUE(r->candidates.empty());
    // Silence leaves the first pitch at 0. A tone sets it even when no candidate passes, as a
    // later test shows.
    EXPECT_EQ(r->firstPitch, 0);
    EXPECT_EQ(r->peakTotal, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, SilentHop, ::testing::Values(44100, 48000));

TEST(HarmonicSalience, KeepsTheLowest199Of250Peaks)
{
    std::vector<std::pair<int, float>> bins;
    // Peaks stand at bins 2, 6, 10 and so on up to 998. The peak with index 198, the last one
    // kept, is at 794, and the first one dropped is at 798.
    for (int k = 0; k < 250; ++k)
        bins.push_back({4 * k + 2, 2.0f});
    const std::vector<float> s = SpectrumOfMagnitudes(bins);
    auto r = MakeRecord();
    HarmonicSalience(*r, s.data(), 44100, 8, 1.5f);

    ASSERT_EQ(r->peaks.size(), 199u);
    EXPECT_EQ(r->peakStarts.size(), 199u);
    EXPECT_EQ(r->peakEnds.size(), 199u);
    EXPECT_EQ(r->peaks.back(), 794);
    EXPECT_EQ(r->peakEnds.back(), 798); // where the 200th region began
    // Region ends are exclusive: bin 797 still belongs to the last region and 798 does not. From
    // there on the bins fall back to index 0 although they are not part of the first region.
    EXPECT_EQ(r->peakOfBin[797], 198);
    EXPECT_EQ(r->peakOfBin[798], 0);
    EXPECT_EQ(r->peakOfBin[1023], 0);
    // Inside a region the peak is normalised to itself; above the cut nothing is normalised,
    // so a peak there comes out as its magnitude to the power h + 1.
    EXPECT_EQ(r->sharpSpectrum[794], 2.0f);
    EXPECT_EQ(r->sharpSpectrum[802], 512.0f);
}

TEST(HarmonicSalience, DensestSpectrumFitsTheReservedRoom)
{
    // A peak on every other bin is the most a spectrum can hold: the run must not reallocate.
    std::vector<std::pair<int, float>> bins;
    for (int b = 1; b < kSalienceBins; b += 2)
        bins.push_back({b, 1.0f});
    const std::vector<float> s = SpectrumOfMagnitudes(bins);
    auto r = MakeRecord();
    // Capacities are noted before the run, since a vector that grows beyond its reserved room
    // changes its capacity. The zero threshold in the call keeps the threshold from thinning out
    // the candidates.
    const size_t room[] = {r->peaks.capacity(), r->peakStarts.capacity(), r->peakEnds.capacity(),
                           r->sortedPitches.capacity(), r->candidates.capacity()};
    HarmonicSalience(*r, s.data(), 44100, 18, 0.0f);
    EXPECT_EQ(r->peaks.size(), 199u);
    EXPECT_EQ(r->peaks.capacity(), room[0]);
    EXPECT_EQ(r->peakStarts.capacity(), room[1]);
    EXPECT_EQ(r->peakEnds.capacity(), room[2]);
    EXPECT_EQ(r->sortedPitches.capacity(), room[3]);
    EXPECT_EQ(r->candidates.capacity(), room[4]);
}

TEST(HarmonicSalience, FirstPeakIsNeverMarkedAsSidePeak)
{
    const std::vector<float> s = SpectrumOfMagnitudes({{10, 1.0f}, {14, 100.0f}, {30, 1.0f}});
    auto r = MakeRecord();
    HarmonicSalience(*r, s.data(), 44100, 8, 1.5f);
    // Each peak here is a single bin, so its region runs from that bin up to the next peak. The
    // loops below depend on these positions.
    ASSERT_EQ(r->peaks, (std::vector<int32_t>{10, 14, 30}));
    for (int i = 10; i < 14; ++i)
        EXPECT_EQ(r->sidePeakMask[i], 0.0f) << i; // 4 x 100 / 4 would dominate it
    // By the same rule the small peak below contributes 4 x 1 / 4 = 1, far less than 100.
    EXPECT_EQ(r->sidePeakMask[14], 0.0f);
    EXPECT_EQ(r->sidePeakMask[30], 1.0f); // 4 x 100 / 16 = 25 > 1
    // The last region runs to the end of the spectrum, and its mask covers all of it, not just the
    // peak bin.
    EXPECT_EQ(r->sidePeakMask[1023], 1.0f);
}

TEST(HarmonicSalience, SharpeningKeepsTheRegionMaximum)
{
    const std::vector<float> s =
        SpectrumOfMagnitudes({{100, 1.0f}, {101, 2.0f}, {102, 3.0f}, {103, 2.0f}, {104, 1.0f}, {50, 0.5f}});
    for (int exponent : {8, 18})
    {
        auto r = MakeRecord();
        HarmonicSalience(*r, s.data(), 44100, exponent, 1.5f);
        // The maximum must come back exactly, with no rounding from the power, whatever the
        // exponent. Its neighbours are compared with the reference formula within float tolerance.
        EXPECT_EQ(r->sharpSpectrum[102], 3.0f);
        EXPECT_FLOAT_EQ(r->sharpSpectrum[101], Sharpened(2.0f, 3.0f, exponent));
        EXPECT_FLOAT_EQ(r->sharpSpectrum[104], Sharpened(1.0f, 3.0f, exponent));
        // Loudness relative to other regions plays no part: 0.5 is its own maximum and is
        // unchanged although 3 stands elsewhere in the spectrum.
        EXPECT_EQ(r->sharpSpectrum[50], 0.5f); // a region of its own
    }
}

TEST(HarmonicSalience, CapKeepsADominantFundamental)
{
    // Single-bin peaks at every multiple of 40 bins: harmonics 1..3 at 4, 1, 2, the rest at 3.
    std::vector<std::pair<int, float>> bins = {{40, 4.0f}, {80, 1.0f}, {120, 2.0f}};
    for (int b = 160; b <= 440; b += 40)
        bins.push_back({b, 3.0f});
    const std::vector<float> s = SpectrumOfMagnitudes(bins);
    auto r = MakeRecord();
    HarmonicSalience(*r, s.data(), 44100, 8, 1.5f);

    // Everything below applies to this fundamental alone; had the slot settled on another one, the
    // harmonics would fall on other bins.
    ASSERT_EQ(r->bestF0[57], 40.0f);
    EXPECT_EQ(r->harmonicValues[57][4], 3.0f);
    // Entry 0 is unused, as harmonics count from 1. The cap is min(max(4, 1), median(4, 1, 2)) =
    // 2: it pulls the harmonics at 3 down to 2, leaves the 1 alone, and spares the dominant
    // fundamental.
    const float expected[] = {0.0f, 4.0f, 1.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f};
    for (int h = 0; h < kSalienceHarmonics; ++h)
    {
        EXPECT_EQ(r->cappedValues[57][h], expected[h]) << h;
        EXPECT_EQ(r->peakValues[57][h], expected[h]) << h; // every harmonic in its own region
        EXPECT_EQ(r->harmonicBins[57][h], 40 * h);
    }
    // Capped, the harmonics add up to 4 + 1 + 9 x 2 = 23. The raw sum ignores the cap: 4 + 1 + 2 +
    // 8 x 3 = 31.
    EXPECT_EQ(r->pitchSums[57], 23.0f);
    EXPECT_EQ(r->rawSums[57], 31.0f);
    EXPECT_EQ(r->peakTotal, 31.0f); // each region's largest magnitude, none masked
}

TEST(HarmonicSalience, HarmonicsSharingARegionCarryTheHighestOnesValue)
{
    // Pitch 45 at 20 bins: harmonics 2 (bin 40) and 3 (bin 60) lie on the two slopes of one
    // region peaking at bin 50; the other harmonics are single-bin peaks.
    std::vector<std::pair<int, float>> bins = {{20, 4.0f}};
    for (int i = 0; i <= 10; ++i)
        bins.push_back({40 + i, 1.0f + 0.3f * float(i)});
    for (int i = 1; i <= 10; ++i)
        bins.push_back({50 + i, 4.0f - 0.2f * float(i)});
    for (int b = 80; b <= 220; b += 20)
        bins.push_back({b, 3.0f});
    const std::vector<float> s = SpectrumOfMagnitudes(bins);
    auto r = MakeRecord();
    HarmonicSalience(*r, s.data(), 44100, 8, 1.5f);

    ASSERT_EQ(r->bestF0[45], 20.0f);
    ASSERT_EQ(r->peakOfBin[40], r->peakOfBin[60]);
    // The magnitudes are read back from the record and not taken from the list above, because
    // squaring them and taking them back can round. They are about 4 at the top, 1 at bin 40 and 2
    // at bin 60, which makes a2 about 0.000015 and a3 about 0.0078.
    const float top = r->magnitude[50];
    const float a2 = Sharpened(r->magnitude[40], top, 8);
    const float a3 = Sharpened(r->magnitude[60], top, 8);
    EXPECT_FLOAT_EQ(r->harmonicValues[45][2], a2);
    EXPECT_FLOAT_EQ(r->harmonicValues[45][3], a3);
    // Cap = min(max(4, a2), median(4, a2, a3)) = a3; 4 dominates and stays uncapped.
    EXPECT_EQ(r->cappedValues[45][1], 4.0f);
    EXPECT_EQ(r->cappedValues[45][2], r->harmonicValues[45][2]);
    EXPECT_EQ(r->cappedValues[45][3], r->harmonicValues[45][3]);
    // peakValues gives both harmonics the capped value of the higher one, so the tiny a2 is
    // replaced by a3 in the sum. harmonicValues and cappedValues keep their separate values.
    EXPECT_EQ(r->peakValues[45][2], r->cappedValues[45][3]);
    EXPECT_EQ(r->peakValues[45][3], r->cappedValues[45][3]);
    // Both count in the sum: 4 + a3 + a3 + eight harmonics capped at a3.
    EXPECT_FLOAT_EQ(r->pitchSums[45], 4.0f + 10.0f * r->cappedValues[45][3]);
}

TEST(HarmonicSalience, UnreachableThresholdStillSetsTheFirstPitch)
{
    const std::vector<float> s = ToneSpectrum(44100, true, 110.0);
    auto r = MakeRecord();
    // No sum reaches this threshold, so the candidate list stays empty; the first pitch is still
    // found, 45 for a tone of 110 Hz.
    HarmonicSalience(*r, s.data(), 44100, 18, 1e30f);
    EXPECT_TRUE(r->candidates.empty());
    EXPECT_EQ(r->firstPitch, 45);
}

TEST(HarmonicSalience, SortedSumsFollowTheSortedList)
{
    const std::vector<float> s = ToneSpectrum(44100, false, 196.0);
    auto r = MakeRecord();
    HarmonicSalience(*r, s.data(), 44100, 8, 1.5f);
    ASSERT_FALSE(r->sortedPitches.empty());
    for (size_t i = 1; i < r->sortedPitches.size(); ++i)
        EXPECT_GE(r->sortedPitches[i - 1].sum, r->sortedPitches[i].sum);
    for (const PitchSum& e : r->sortedPitches)
    {
        // sortedSums is indexed by pitch, not by place in the list, so it can be compared with
        // pitchSums directly.
        EXPECT_EQ(r->sortedSums[e.pitch], r->pitchSums[e.pitch]);
        EXPECT_GE(e.sum, 0.0f);
    }
    for (int p = 28; p <= 91; ++p)
    {
        // The raw sum is rebuilt from the sharpened spectrum at the recorded harmonic bins, before
        // any cap or sharing of regions. Harmonic 0 is left out.
        float raw = 0.0f;
        for (int h = 1; h <= 11; ++h)
            raw += r->sharpSpectrum[r->harmonicBins[p][h]];
        EXPECT_FLOAT_EQ(r->rawSums[p], raw) << p;
    }
    // Candidates come from the first 11 of the list, in list order, each passing the check.
    size_t position = 0;
    for (const PitchSum& c : r->candidates)
    {
        // The position moves forward and is not reset between candidates, so a candidate out of
        // list order would run on to 11 and fail the assertion.
        while (position < 11 && r->sortedPitches[position].pitch != c.pitch)
            ++position;
        ASSERT_LT(position, 11u) << c.pitch;
        EXPECT_EQ(c.sum, r->sortedPitches[position].sum);
        EXPECT_TRUE(CheckPitchCandidate(*r, c.pitch, 1.0f));
    }
}

TEST(CheckPitchCandidate, PitchesOutsideTheRecordNeverPass)
{
    const std::vector<float> s = ToneSpectrum(44100, true, 110.0);
    auto r = MakeRecord();
    HarmonicSalience(*r, s.data(), 44100, 18, 1.5f);
    EXPECT_TRUE(CheckPitchCandidate(*r, 45, 1.0f));
    // Pitches just outside the range at either end must be turned down without being used as an
    // index into the record.
    EXPECT_FALSE(CheckPitchCandidate(*r, -1, 1.0f));
    EXPECT_FALSE(CheckPitchCandidate(*r, 92, 1.0f));
    EXPECT_FALSE(CheckPitchCandidate(*r, 45, 1e9f)); // the in-between ratios must beat the limit
}

TEST(HarmonicSalience, NaNInTheSpectrumDoesNotWinASlot)
{
    std::vector<float> s = ToneSpectrum(44100, true, 110.0);
    // Bin 300 lies above the harmonics of the tone, which reach about bin 225, so the right pitch
    // can still be found. Slots whose fundamentals do touch the bin get a NaN sum for those, which
    // must lose to any ordinary sum.
    s[300] = std::nanf("");
    auto r = MakeRecord();
    HarmonicSalience(*r, s.data(), 44100, 18, 1.5f);
    for (int p = 0; p < kSaliencePitches; ++p)
        EXPECT_FALSE(std::isnan(r->salience[p])) << p;
    EXPECT_EQ(r->firstPitch, 45);
}

#include "SalienceTestSupport.h"

#include "tracker/frontend/SalienceRecordOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(SalienceRecord, StartsEmptyWithRoomInThePeakLists)
{
    auto r = MakeRecord();
    EXPECT_EQ(r->binWidth, 0.0f);
    EXPECT_EQ(r->firstPitch, 0);
    EXPECT_EQ(r->peakTotal, 0.0f);
    EXPECT_TRUE(r->peaks.empty() && r->peakStarts.empty() && r->peakEnds.empty());
    EXPECT_TRUE(r->sortedPitches.empty() && r->candidates.empty());
    EXPECT_GE(r->peaks.capacity(), 200u);
    EXPECT_GE(r->peakStarts.capacity(), 200u);
    EXPECT_GE(r->peakEnds.capacity(), 200u);
    for (int p = 0; p < kSaliencePitches; ++p)
    {
        EXPECT_EQ(r->sortedSums[p], 0.0f);
        EXPECT_EQ(r->rawSums[p], 0.0f);
        EXPECT_EQ(r->pitchSupport[p], 0.0f);
        for (int h = 0; h < kSalienceHarmonics; ++h)
            EXPECT_EQ(r->harmonicBins[p][h], 0);
    }
}

TEST(SalienceRecord, NoteSetsListAscendingAndDescending)
{
    const uint64_t set = NoteBit(28) | NoteBit(40) | NoteBit(91);
    int32_t notes[6] = {};
    EXPECT_EQ(ListNotesAscending(set, notes, 6), 3);
    EXPECT_EQ(notes[0], 28);
    EXPECT_EQ(notes[2], 91);
    EXPECT_EQ(ListNotesDescending(set, notes, 2), 3);
    EXPECT_EQ(notes[0], 91);
    EXPECT_EQ(notes[1], 40);
    EXPECT_EQ(NoteBit(27), 0u);
    EXPECT_EQ(NoteBit(92), 0u);
}

TEST(FundamentalBins, HighestHarmonicDecides)
{
    auto r = MakeRecord();
    SetBins(*r, 50, {100, 201, 302});
    EXPECT_FLOAT_EQ(FundamentalBins(*r, 50), 302.0f / 3.0f);
    EXPECT_NEAR(FundamentalBins(*r, 50), 100.667f, 1e-3f);
    EXPECT_EQ(FundamentalBins(*r, 51), 0.0f);
    EXPECT_EQ(FundamentalBins(*r, -1), 0.0f);
    EXPECT_EQ(FundamentalBins(*r, 92), 0.0f);
}

class ExplainedRegionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Regions: 0 = [0,10), 1 = [10,20), 2 = [20,1024).
        SetRegions(*r, {0, 10, 20});
        SetBins(*r, 40, {5, 15, 25});
        r->peakValues[40][1] = 2.0f;
        r->peakValues[40][2] = 3.0f;
        r->peakValues[40][3] = 4.0f;
    }

    std::unique_ptr<SalienceRecord> r = MakeRecord();
    float levels[kMaxPeakRegions] = {};
};

TEST_F(ExplainedRegionsTest, RaisesEachRegionToItsLargestHarmonic)
{
    SetBins(*r, 52, {26});
    r->peakValues[52][1] = 9.0f;
    levels[1] = 5.0f; // already higher than what the set brings
    ExplainedRegions(*r, levels, NoteBit(40) | NoteBit(52));
    EXPECT_EQ(levels[0], 2.0f);
    EXPECT_EQ(levels[1], 5.0f);
    EXPECT_EQ(levels[2], 9.0f);
}

TEST_F(ExplainedRegionsTest, SkipsSidePeaksAndStopsAtTheFirstMissingHarmonic)
{
    r->harmonicBins[40][2] = 0; // the walk ends here, so harmonic 3 is never reached
    ExplainedRegions(*r, levels, NoteBit(40));
    EXPECT_EQ(levels[0], 2.0f);
    EXPECT_EQ(levels[1], 0.0f);
    EXPECT_EQ(levels[2], 0.0f);

    r->harmonicBins[40][2] = 15;
    r->sidePeakMask[15] = 1.0f;
    float fresh[kMaxPeakRegions] = {};
    ExplainedRegions(*r, fresh, NoteBit(40));
    EXPECT_EQ(fresh[1], 0.0f); // bin 15 lies in a side peak
    EXPECT_EQ(fresh[2], 4.0f);
}

TEST_F(ExplainedRegionsTest, SevenNotesExplainNothing)
{
    uint64_t set = 0;
    for (int p = 40; p < 47; ++p)
        set |= NoteBit(p);
    ExplainedRegions(*r, levels, set);
    for (float v : levels)
        EXPECT_EQ(v, 0.0f);
    ExplainedRegions(*r, levels, set & ~NoteBit(46));
    EXPECT_EQ(levels[2], 4.0f);
}

TEST_F(ExplainedRegionsTest, ContrastCases)
{
    // Region 0 bins 0..9 at 1 (bin 5 at 4), region 1 at 0.5, region 2 bins 20..29 at 1 (25 at 5).
    for (int i = 0; i < 30; ++i)
        r->magnitude[i] = i < 10 ? 1.0f : (i < 20 ? 0.5f : 1.0f);
    r->magnitude[5] = 4.0f;
    r->magnitude[25] = 5.0f;

    // Harmonics in regions 0 and 2 only: region 1 lies next to both and counts once.
    SetBins(*r, 60, {5, 25});
    r->peakValues[60][1] = 2.0f;
    r->peakValues[60][2] = 3.0f;
    const float a = (11.0f + 12.0f) / 2.0f;
    const float b = 5.0f;
    EXPECT_FLOAT_EQ(ExplainedPeakContrast(*r, NoteBit(60)), a / (a + b));

    // Every region of the short list explained: nothing around, contrast 1.
    EXPECT_EQ(ExplainedPeakContrast(*r, NoteBit(40)), 1.0f);

    // Harmonics only in side peaks explain nothing.
    for (int i = 0; i < kSalienceBins; ++i)
        r->sidePeakMask[i] = 1.0f;
    EXPECT_EQ(ExplainedPeakContrast(*r, NoteBit(40)), 0.0f);
}

TEST(ExplainedPeakContrast, EmptySetOrEmptyPeakListGivesZero)
{
    auto r = MakeRecord();
    SetBins(*r, 40, {5});
    r->peakValues[40][1] = 1.0f;
    FillMagnitude(*r, 1.0f);
    EXPECT_EQ(ExplainedPeakContrast(*r, NoteBit(40)), 0.0f); // no peak regions at all
    SetRegions(*r, {0, 10});
    EXPECT_EQ(ExplainedPeakContrast(*r, 0), 0.0f);
    // Region 0 explains 10 bins at 1; region 1 beside it carries 1014 bins at 1.
    EXPECT_FLOAT_EQ(ExplainedPeakContrast(*r, NoteBit(40)), 10.0f / (10.0f + 1014.0f));
}

class AttributeHarmonicsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int p = 0; p < kSaliencePitches; ++p)
            for (int h = 0; h < kSalienceHarmonics; ++h)
            {
                bins[p][h] = -7;
                amplitudes[p][h] = -7.0f;
            }
    }

    std::unique_ptr<SalienceRecord> r = MakeRecord();
    int32_t bins[kSaliencePitches][kSalienceHarmonics];
    float amplitudes[kSaliencePitches][kSalienceHarmonics];
};

TEST_F(AttributeHarmonicsTest, EmptySetClearsOnlyTheAnalysedRows)
{
    AttributeHarmonics(*r, 0, bins, amplitudes);
    for (int p = 0; p < kSaliencePitches; ++p)
        for (int h = 0; h < kSalienceHarmonics; ++h)
        {
            const bool analysed = p >= 28;
            EXPECT_EQ(bins[p][h], analysed ? 0 : -7);
            EXPECT_EQ(amplitudes[p][h], analysed ? 0.0f : -7.0f);
        }
}

TEST_F(AttributeHarmonicsTest, SingleNoteOwnsThroughItsOddHarmonics)
{
    // Region [15,46) holds harmonics 1 and 2; 60, 80 and 100 have regions of their own.
    SetRegions(*r, {0, 15, 46, 70, 90}, 110, {5, 20, 60, 80, 100});
    SetBins(*r, 50, {20, 40, 60, 80, 100});
    r->magnitude[20] = 4.0f;
    r->magnitude[40] = 2.0f;
    r->magnitude[60] = 3.0f;
    r->magnitude[80] = 5.0f;
    r->magnitude[100] = 1.0f;
    AttributeHarmonics(*r, NoteBit(50), bins, amplitudes);

    EXPECT_EQ(bins[50][1], 20);
    EXPECT_EQ(bins[50][2], 40); // inside the region harmonic 1 owns
    EXPECT_EQ(bins[50][3], 60);
    EXPECT_EQ(bins[50][4], 0);  // claimed by an even harmonic only: not owned
    EXPECT_EQ(bins[50][5], 100);

    EXPECT_EQ(amplitudes[50][0], 0.0f);
    EXPECT_EQ(amplitudes[50][1], 4.0f);
    EXPECT_EQ(amplitudes[50][2], 2.0f);
    EXPECT_EQ(amplitudes[50][3], 3.0f);
    EXPECT_FLOAT_EQ(amplitudes[50][4], 2.0f); // the line from 3 (at 3) to 1 (at 5), not 5
    EXPECT_EQ(amplitudes[50][5], 1.0f);
}

TEST_F(AttributeHarmonicsTest, OctavePairKeepsTheLowerNotesOddHarmonics)
{
    // Note 45 has harmonics every 20 bins, note 57 every 40 (an octave up); each harmonic bin
    // sits in a region of its own.
    SetRegions(*r, {0, 10, 30, 50, 70, 90, 110, 130, 150, 170, 190, 210, 230}, 250);
    SetBins(*r, 45, {20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220});
    SetBins(*r, 57, {40, 80, 120, 160, 200, 240});
    for (int b = 40; b <= 240; b += 40)
        r->magnitude[b] = 3.0f;
    r->magnitude[20] = 2.0f;
    r->magnitude[60] = 1.0f;
    r->magnitude[100] = 1.0f;
    AttributeHarmonics(*r, NoteBit(45) | NoteBit(57), bins, amplitudes);

    // The higher note claimed first; the lower one did not take its regions over.
    EXPECT_EQ(bins[57][1], 40);
    EXPECT_EQ(bins[57][3], 120);
    EXPECT_EQ(bins[57][2], 0);
    EXPECT_EQ(bins[45][1], 20);
    EXPECT_EQ(bins[45][2], 0);
    EXPECT_EQ(bins[45][3], 60);
    EXPECT_EQ(bins[45][5], 100);
    EXPECT_EQ(bins[45][6], 0);

    // At the shared bin 40 the lower note is bounded by its own line 2 -> 1, not by 3.
    EXPECT_FLOAT_EQ(amplitudes[45][2], 1.5f);
    EXPECT_EQ(amplitudes[57][1], 3.0f);
}

TEST_F(AttributeHarmonicsTest, WithoutPeakRegionsEachHarmonicClaimsOnlyItsBin)
{
    SetBins(*r, 57, {41});
    SetBins(*r, 45, {40, 80, 120});
    r->magnitude[40] = 1.0f;
    r->magnitude[41] = 5.0f;
    r->magnitude[80] = 1.0f;
    r->magnitude[120] = 1.0f;
    AttributeHarmonics(*r, NoteBit(45) | NoteBit(57), bins, amplitudes);
    EXPECT_EQ(bins[57][1], 41);
    EXPECT_EQ(bins[45][1], 40);
    EXPECT_EQ(bins[45][2], 0);   // an even harmonic owns nothing
    EXPECT_EQ(bins[45][3], 120); // bin 41's claim did not spread to other bins
    EXPECT_EQ(amplitudes[45][1], 1.0f);
}

TEST(HarmonicPeakPositions, ParabolaVertexAndItsLimits)
{
    std::vector<float> s(300, 0.0f);
    s[49] = 1.0f;
    s[50] = 2.0f;
    s[51] = 1.5f;
    s[99] = 1.0f;
    s[100] = 2.0f;
    s[101] = 1.0f;
    float positions[8];
    for (float& p : positions)
        p = -1.0f;
    HarmonicPeakPositions(s.data(), int32_t(s.size()), 50.2f, positions);
    // Vertex of the parabola through (49, 1), (50, 2), (51, 1.5): 49 + 7/6.
    EXPECT_NEAR(positions[1], 49.0f + 7.0f / 6.0f, 0.006f);
    EXPECT_NEAR(positions[2], 100.0f, 1e-4f); // symmetric peak
    // Flat spectrum at 3 x 50.2 -> bin 151: q never rises, so the position is 151 - 1.
    EXPECT_NEAR(positions[3], 150.0f, 1e-5f);
    EXPECT_NEAR(positions[5], 250.0f, 1e-5f); // rounding 251 walks nowhere: 251 - 1
    EXPECT_EQ(positions[0], -1.0f);
    EXPECT_EQ(positions[6], -1.0f); // 301 lies past the spectrum: the rest stays unwritten
    EXPECT_EQ(positions[7], -1.0f);
}

TEST(HarmonicPeakPositions, RisingEdgeAndLowWalkLimit)
{
    std::vector<float> s(64, 0.0f);
    for (int i = 0; i < 64; ++i)
        s[i] = float(i); // rises to the top: the right walk ends at the last bin
    float positions[8] = {};
    HarmonicPeakPositions(s.data(), 64, 40.0f, positions);
    EXPECT_EQ(positions[1], 63.0f - 0.5f);

    for (int i = 0; i < 64; ++i)
        s[i] = float(64 - i); // falls: the left walk stops at bin 12
    HarmonicPeakPositions(s.data(), 64, 20.0f, positions);
    // Peak 12: the parabola through 53, 52, 51 falls from the start.
    EXPECT_NEAR(positions[1], 11.0f, 1e-5f);
}

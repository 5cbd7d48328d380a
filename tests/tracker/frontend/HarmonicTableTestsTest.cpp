#include "HopAnalysisSupport.h"
#include "SalienceTestSupport.h"

#include "tracker/frontend/HarmonicTableTests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Magnitude 1 on every multiple of `spacing` bins, `floorLevel` everywhere else.
void Comb(SalienceRecord& r, int spacing, float floorLevel)
{
    for (int i = 0; i < kSalienceBins; ++i)
        r.magnitude[i] = (i > 0 && i % spacing == 0) ? 1.0f : floorLevel;
}

void SetCombPitch(SalienceRecord& r, int pitch, int spacing)
{
    for (int h = 1; h <= 11; ++h)
        r.harmonicBins[pitch][h] = h * spacing <= 1023 ? h * spacing : 0;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
} // namespace

TEST(HarmonicTableTests, PitchWithoutHarmonicsMeasuresNothing)
{
    auto r = MakeRecord();
    FillMagnitude(*r, 1.0f);
    r->magnitude[0] = 0.0f;
    OwnerMap owner = {};
    EXPECT_EQ(FifthBelowRatio(*r, 50), 0.0f);
    EXPECT_EQ(OctaveBelowRatio(*r, 50), 0.0f);
    EXPECT_EQ(TwelfthBelowRatio(*r, 50), 0.0f);
    EXPECT_EQ(SemitoneBelowRatio(*r, 50), 0.0f);
    EXPECT_EQ(SemitoneAboveRatio(*r, 50), 0.0f);
    EXPECT_EQ(NearestHarmonicDistance(*r, 50, 300), 1024);
    EXPECT_EQ(OwnedHarmonicSum(*r, 50, &owner), 0.0f);
    EXPECT_EQ(OwnedHarmonicSum(*r, 50, nullptr), 0.0f);
    EXPECT_EQ(HarmonicShapeCheck(*r, 50), 1.0f);
    // Rows outside the record read as rows without harmonics.
    EXPECT_EQ(FifthBelowRatio(*r, 92), 0.0f);
    EXPECT_EQ(NearestHarmonicDistance(*r, -3, 300), 1024);
}

// With F = 10 bins, harmonics 2..6 silent and 7..11 loud, the 22 ratios sort into ten zeros,
// harmonic 1's two ratios and ten huge ones: the median is the larger of harmonic 1's ratios,
// so each probe bin shows in the result when its magnitude makes the larger ratio.
struct ProbeCase
{
    const char* name;
    float (*member)(const SalienceRecord&, int32_t);
    int low;
    int high;
};

class InBetweenProbes : public ::testing::TestWithParam<ProbeCase>
{
};

TEST_P(InBetweenProbes, HarmonicOneComparesWithTheDocumentedBins)
{
    const ProbeCase& c = GetParam();
    for (int probeUnderTest : {c.low, c.high})
    {
        auto r = MakeRecord();
        FillMagnitude(*r, 1.0f);
        SetCombPitch(*r, 50, 10);
        for (int h = 2; h <= 6; ++h)
            r->magnitude[10 * h] = 0.0f;
        for (int h = 7; h <= 11; ++h)
            r->magnitude[10 * h] = 1e6f;
        r->magnitude[c.low] = 0.5f;
        r->magnitude[c.high] = 0.5f;
        r->magnitude[probeUnderTest] = 0.25f;
        EXPECT_FLOAT_EQ(c.member(*r, 50), 4.0f) << c.name << " probe " << probeUnderTest;
    }
}

INSTANTIATE_TEST_SUITE_P(FundamentalTenBins, InBetweenProbes,
                         ::testing::Values(ProbeCase{"fifth", FifthBelowRatio, 3, 17},
                                           ProbeCase{"octave", OctaveBelowRatio, 5, 15},
                                           ProbeCase{"twelfth", TwelfthBelowRatio, 7, 13}),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

TEST(HarmonicTableTests, SemitoneProbesOfHarmonicThree)
{
    // Harmonics 3..11 give nine ratios: 4..7 silent, 8..11 loud, so harmonic 3's is the median.
    for (bool above : {false, true})
    {
        auto r = MakeRecord();
        FillMagnitude(*r, 1.0f);
        SetCombPitch(*r, 50, 10);
        for (int h = 4; h <= 7; ++h)
            r->magnitude[10 * h] = 0.0f;
        for (int h = 8; h <= 11; ++h)
            r->magnitude[10 * h] = 1e6f;
        r->magnitude[above ? 32 : 28] = 0.25f;
        const float ratio = above ? SemitoneAboveRatio(*r, 50) : SemitoneBelowRatio(*r, 50);
        EXPECT_FLOAT_EQ(ratio, 4.0f) << (above ? "above" : "below");
    }
}

TEST(HarmonicTableTests, SemitoneAboveSkipsHarmonicsPastTheSpectrum)
{
    auto r = MakeRecord();
    FillMagnitude(*r, 1.0f);
    SetBins(*r, 80, {200, 400, 600, 800, 1000}); // F = 200: harmonics 6..11 lie past bin 1023
    r->magnitude[600] = 2.0f;                    // probe of harmonic 3 is bin 636
    r->magnitude[800] = 3.0f;                    // harmonic 4 -> 848; harmonic 5 -> 1059, dropped
    EXPECT_FLOAT_EQ(SemitoneAboveRatio(*r, 80), 3.0f);
}

TEST(HarmonicTableTests, GridRatiosOnAHarmonicComb)
{
    auto r = MakeRecord();
    Comb(*r, 10, 0.0f);
    SetCombPitch(*r, 60, 10);
    // Half grid: 11 harmonics against 11 of 22 half steps; third grid: 11 of 33 third steps.
    EXPECT_FLOAT_EQ(HalfGridRatio(*r, 60, 1), 2.0f);
    EXPECT_FLOAT_EQ(ThirdGridRatio(*r, 60, 1), 3.0f);
    // A comb at half the spacing (the octave below present) fills the half grid.
    Comb(*r, 5, 0.0f);
    EXPECT_FLOAT_EQ(HalfGridRatio(*r, 60, 1), 1.0f);
    // Nothing on the grid at all: 0 / 0 is held at 10.
    Comb(*r, 1000, 0.0f);
    EXPECT_EQ(HalfGridRatio(*r, 60, 2), 10.0f);

    auto e = MakeRecord();
    Comb(*e, 12, 0.0f);
    SetCombPitch(*e, 60, 12);
    // Even harmonics 24..120 all hit; 2F/3 = 8 hits a harmonic at j = 3, 6, 9, 12, 15 of 17.
    EXPECT_FLOAT_EQ(EvenHarmonicFifthRatio(*e, 60), 17.0f / 5.0f);
}

TEST(HarmonicTableTests, GridPeakAndOwnedRatios)
{
    auto r = MakeRecord();
    Comb(*r, 10, 0.5f);
    SetCombPitch(*r, 60, 10);
    EXPECT_FLOAT_EQ(HalfGridPeakRatio(*r, 60, 1), 2.0f);
    EXPECT_FLOAT_EQ(ThirdGridPeakRatio(*r, 60, 1), 2.0f);
    EXPECT_EQ(HalfGridPeakRatio(*r, 60, 6), 0.0f);
    EXPECT_EQ(ThirdGridPeakRatio(*r, 60, 6), 0.0f);

    OwnerMap owner = {};
    for (int b = 10; b <= 110; b += 10)
        owner[b] = 60;
    EXPECT_FLOAT_EQ(OwnedInBetweenRatio(*r, 60, owner), 2.0f);
    OwnerMap nobody = {};
    EXPECT_EQ(OwnedInBetweenRatio(*r, 60, nobody), 10.0f);
}

TEST(HarmonicTableTests, LowerPitchLimits)
{
    auto r = MakeRecord();
    Comb(*r, 10, 0.5f);
    OwnerMap owner = {};
    for (int p : {47, 51, 52, 58, 59})
        SetCombPitch(*r, p, 10);
    for (int b = 10; b <= 110; b += 10)
        owner[b] = 52;
    EXPECT_EQ(HalfGridRatio(*r, 51, 1), 10.0f);
    EXPECT_LT(HalfGridRatio(*r, 52, 1), 10.0f);
    EXPECT_EQ(OwnedInBetweenRatio(*r, 51, owner), 10.0f);
    EXPECT_FLOAT_EQ(OwnedInBetweenRatio(*r, 52, owner), 2.0f); // min(halves, 10)
    EXPECT_EQ(ThirdGridRatio(*r, 58, 1), 10.0f);
    EXPECT_LT(ThirdGridRatio(*r, 59, 1), 10.0f);
    EXPECT_EQ(HalfGridPeakRatio(*r, 51, 1), 10.0f);
    EXPECT_EQ(ThirdGridPeakRatio(*r, 58, 1), 10.0f);
    EXPECT_EQ(EvenHarmonicFifthRatio(*r, 46), 10.0f);
    EXPECT_LT(EvenHarmonicFifthRatio(*r, 47), 10.0f);
}

TEST(HarmonicTableTests, OwnerMapMarksSharedRegions)
{
    auto r = MakeRecord();
    // Regions [0,15), [15,25), [25,45), [45,1024).
    SetRegions(*r, {0, 15, 25, 45});
    SetBins(*r, 50, {20, 30, 40}); // harmonics 2 and 3 share region 2
    SetBins(*r, 62, {50});
    SetBins(*r, 70, {20});         // also claims region 1
    const int32_t pitches[] = {50, 62};
    OwnerMap owner;
    BuildOwnerMap(*r, pitches, 2, owner);
    EXPECT_EQ(owner[14], 0);
    EXPECT_EQ(owner[15], 50);
    EXPECT_EQ(owner[24], 50);
    EXPECT_EQ(owner[25], -1);
    EXPECT_EQ(owner[44], -1);
    EXPECT_EQ(owner[45], 62);
    EXPECT_EQ(owner[1023], 62);

    const int32_t three[] = {50, 62, 70};
    BuildOwnerMap(*r, three, 3, owner);
    EXPECT_EQ(owner[20], -1);

    // Only harmonics outside every claimed region count in the owned sum.
    r->harmonicValues[50][1] = 1.0f;
    r->harmonicValues[50][2] = 2.0f;
    r->harmonicValues[50][3] = 4.0f;
    OwnerMap empty = {};
    EXPECT_EQ(OwnedHarmonicSum(*r, 50, &empty), 7.0f);
    EXPECT_EQ(OwnedHarmonicSum(*r, 50, &owner), 0.0f);
    EXPECT_EQ(OwnedHarmonicSum(*r, 50, nullptr), 7.0f);
}

class RegionMeasures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Regions [0,10), [10,20), [20,30), [30,1024) with peaks at 5, 15, 25, 35.
        SetRegions(*r, {0, 10, 20, 30}, kSalienceBins, {5, 15, 25, 35});
        SetBins(*r, 40, {5, 15});
        r->peakValues[40][1] = 2.0f;
        r->peakValues[40][2] = 1.0f;
        SetBins(*r, 52, {15, 25});
        r->peakValues[52][1] = 3.0f;
        r->peakValues[52][2] = 4.0f;
        for (int b : {5, 15, 25, 35})
            r->sharpSpectrum[b] = 10.0f;
    }

    std::unique_ptr<SalienceRecord> r = MakeRecord();
};

TEST_F(RegionMeasures, GainsAndFractions)
{
    // 40 explains 2 + 1; adding 52 raises region 1 to 3 and brings region 2 at 4.
    EXPECT_FLOAT_EQ(IntervalGain(*r, 52, 12), (9.0f - 3.0f) / 3.0f);
    EXPECT_FLOAT_EQ(NoteSetGain(*r, 52, NoteBit(40)), 2.0f);
    EXPECT_EQ(IntervalGain(*r, 52, 5), 1.0f);  // pitch 47 explains nothing
    EXPECT_EQ(IntervalGain(*r, 52, 60), 1.0f); // no pitch that far below
    EXPECT_EQ(IntervalGain(*r, 52, -50), 1.0f);
    // Explained 2 + 1 out of the two explained peaks' sharpened 10 + 10.
    EXPECT_FLOAT_EQ(ExplainedFraction(*r, NoteBit(40)), 3.0f / 20.0f);
    EXPECT_EQ(ExplainedFraction(*r, 0), 0.0f);
    r->sidePeakMask[5] = 1.0f; // a side peak is neither explained nor counted
    EXPECT_FLOAT_EQ(ExplainedFraction(*r, NoteBit(40)), 1.0f / 10.0f);
}

TEST_F(RegionMeasures, SurplusAndNeighbourLevels)
{
    // 52's harmonics beyond what 40 explains: region 1 3 - 1 = 2, region 2 4 - 0 = 4.
    EXPECT_FLOAT_EQ(AboveSurplusRatio(*r, NoteBit(40), 52), 4.0f / 2.0f);
    EXPECT_EQ(AboveSurplusRatio(*r, 0, 52), 1.0f);

    OwnerMap owner = {};
    EXPECT_EQ(NeighbourLevelRatio(*r, 52, 0, owner), 10.0f);
    owner[15] = 52;
    owner[25] = 52;
    r->cappedValues[52][1] = 3.0f;
    r->cappedValues[52][2] = 4.0f;
    r->cappedValues[47][1] = 1.0f;
    r->cappedValues[47][2] = 1.0f;
    r->cappedValues[40][1] = 5.0f; // more than seven semitones away: not a neighbour
    EXPECT_FLOAT_EQ(NeighbourLevelRatio(*r, 52, NoteBit(47) | NoteBit(40), owner), 7.0f / 2.0f);
    EXPECT_EQ(NeighbourLevelRatio(*r, 52, NoteBit(40), owner), 10.0f);
}

TEST(HarmonicTableTests, NotchScoreCountsUnexplainedNotches)
{
    auto r = MakeRecord();
    SetBins(*r, 50, {20, 40, 60, 80});
    for (int b : {20, 40, 60, 80})
        r->sharpSpectrum[b] = 1.0f;
    EXPECT_EQ(NotchScore(*r, 50, 0), kInf); // four kept, no notch

    r->sharpSpectrum[40] = 0.1f; // harmonic 2 is a notch (both neighbours above 2 x 0.1)
    EXPECT_FLOAT_EQ(NotchScore(*r, 50, 0), 3.0f / 2.0f);
    SetBins(*r, 62, {45});       // a listed note with a harmonic within 10 bins explains it
    EXPECT_EQ(NotchScore(*r, 50, NoteBit(62)), kInf);
    EXPECT_TRUE(std::isnan(NotchScore(*r, 51, 0))); // nothing kept, nothing unexplained

    EXPECT_TRUE(IsHarmonicNotch(*r, 50, 2, 2.0f));
    EXPECT_FALSE(IsHarmonicNotch(*r, 50, 3, 2.0f));
    EXPECT_EQ(NearestHarmonicDistance(*r, 62, 40), 5);
}

TEST(HarmonicTableTests, ShapeCheckRejectsStrongUpperPartials)
{
    auto r = MakeRecord();
    SetCombPitch(*r, 50, 10);
    for (int h = 1; h <= 10; ++h)
    {
        r->sharpSpectrum[10 * h] = 1.0f;
        r->magnitude[10 * h] = 1.0f;
    }
    EXPECT_EQ(HarmonicShapeCheck(*r, 50), 1.0f);
    r->sharpSpectrum[30] = 6.1f; // half of it exceeds s1 + s5 + s7 = 3
    EXPECT_EQ(HarmonicShapeCheck(*r, 50), 0.0f);
    r->sharpSpectrum[30] = 1.0f;
    // Weak fundamental with weak 7th and 9th harmonics.
    r->magnitude[10] = 0.4f;
    r->magnitude[70] = 0.5f;
    r->magnitude[90] = 0.5f;
    EXPECT_EQ(HarmonicShapeCheck(*r, 50), 0.0f);
    r->magnitude[90] = 1.0f;
    EXPECT_EQ(HarmonicShapeCheck(*r, 50), 1.0f);
}

TEST(HarmonicTableTests, UpperPitchRatioReadsTheOctaveAndTwelfthAbove)
{
    auto r = MakeRecord();
    SetBins(*r, 72, {10});
    SetBins(*r, 84, {20, 0});
    SetBins(*r, 91, {30, 60, 90});
    r->magnitude[10] = 6.0f;
    r->magnitude[20] = 1.0f;
    r->magnitude[30] = 1.0f;
    r->magnitude[90] = 1.0f;
    r->magnitude[60] = 100.0f; // harmonic 2 of the twelfth is not read
    EXPECT_FLOAT_EQ(UpperPitchRatio(*r, 72), 6.0f / 3.0f);
    EXPECT_EQ(UpperPitchRatio(*r, 73), 1.0f);
}

TEST(HarmonicTableTests, FloorVoteStopsOnceClear)
{
    auto r = MakeRecord();
    SetCombPitch(*r, 50, 10);
    for (int h = 1; h <= 11; ++h)
        r->noiseFloor[10 * h] = 1.0f;
    auto setRatios = [&](std::initializer_list<float> ratios) {
        int h = 1;
        for (float v : ratios)
            r->cappedValues[50][h++] = v;
        for (; h <= 11; ++h)
            r->cappedValues[50][h] = 0.0f;
    };
    setRatios({2.0f, 2.0f}); // two above: clear at once, later harmonics cannot change it
    EXPECT_EQ(FloorVote(*r, 50, 1.05f), 2.0f);
    setRatios({0.0f, 2.0f, 2.0f, 2.0f}); // 3 above, 1 below: half of 3 is 1, so it goes on
    EXPECT_FLOAT_EQ(FloorVote(*r, 50, 1.05f), 6.0f / 11.0f);
    setRatios({1.1f, 1.1f, 1.1f}); // above the limit but no ratio above 1.2
    EXPECT_EQ(FloorVote(*r, 50, 1.05f), 0.0f);
    for (int h = 1; h <= 11; ++h)
        r->noiseFloor[10 * h] = 0.0f; // no floor: a positive value counts as above
    setRatios({0.5f, 0.5f});
    EXPECT_EQ(FloorVote(*r, 50, 1.05f), 0.0f); // yet no ratio at all, so no share
}

TEST(HarmonicTableTests, ReadsAtTheEdgesStayInside)
{
    auto r = MakeRecord();
    SetBins(*r, 60, {1023});
    r->sharpSpectrum[1021] = 3.0f;
    r->sharpSpectrum[1022] = 2.0f;
    r->sharpSpectrum[1023] = 1.0f;
    EXPECT_EQ(FallingSlopeShare(*r, 60), 1.0f); // bins past 1023 read 0
    // At bin 1022 only the fall 1023 -> 1024 can make the hit: bin 1024 reads 0.
    r->harmonicBins[60][1] = 1022;
    r->sharpSpectrum[1021] = 0.0f;
    EXPECT_EQ(FallingSlopeShare(*r, 60), 1.0f);
    r->sharpSpectrum[1023] = 3.0f; // a rise to the top bin: no hit
    EXPECT_EQ(FallingSlopeShare(*r, 60), 0.0f);

    r->pitchSums[90] = 2.0f;
    r->pitchSums[91] = 4.0f;
    EXPECT_EQ(PitchSumPeakRatio(*r, 91), 2.0f); // slot 92 reads 0
    r->pitchSums[1] = 1.0f;
    EXPECT_EQ(PitchSumPeakRatio(*r, 0), 0.0f);
    EXPECT_TRUE(std::isnan(PitchSumPeakRatio(*r, 50))); // 0 / 0
}

TEST(HarmonicTableTests, FundamentalAndNeighbourPeakShares)
{
    auto r = MakeRecord();
    SetRegions(*r, {0, 10, 20, 30}, kSalienceBins, {5, 15, 25, 35});
    SetBins(*r, 50, {15, 25});
    r->magnitude[5] = 1.0f;
    r->magnitude[15] = 2.0f;
    r->magnitude[25] = 3.0f;
    r->magnitude[35] = 4.0f;
    // Bin 15 beats both neighbour peaks? 2 > 3 no, 2 > 1 yes; bin 25: 3 > 4 no, 3 > 2 yes.
    EXPECT_FLOAT_EQ(NeighbourPeakShare(*r, 50), 2.0f * 2.0f / 4.0f);

    r->sharpSpectrum[15] = 3.0f;
    r->sharpSpectrum[25] = 1.0f;
    EXPECT_FLOAT_EQ(FundamentalShare(*r, 50), 3.0f / (4.0f / 2.0f));
    EXPECT_TRUE(std::isnan(FallingSlopeShare(*r, 51))); // no harmonics: 0 / 0
}

// A pitch at the 4th to 7th harmonic of a sounding note stands no higher than that note's
// envelope when only that note sounds, and clearly above it when the pitch is played as well;
// at 2 and 3 the measure is the octave and twelfth below.
TEST(HarmonicTableTests, HarmonicOverLowerRatioSeparatesAHarmonicFromAPlayedNote)
{
    const int lower = 45;
    for (const auto& [multiple, semitones] : std::vector<std::pair<int, int>>{{4, 24}, {5, 28}, {6, 31}, {7, 34}})
    {
        const int pitch = lower + semitones;
        for (bool played : {false, true})
        {
            HopAnalysis hops(44100, false);
            std::vector<int> notes = {lower};
            if (played)
                notes.push_back(pitch);
            for (int hop = 0; hop < 6; ++hop)
                hops.Hop(notes);
            const float r = HarmonicOverLowerRatio(*hops.record, pitch, multiple);
            if (played)
                EXPECT_GT(r, 1.33f) << pitch;
            else
                EXPECT_LT(r, 1.33f) << pitch;
        }
    }
    HopAnalysis hops(44100, false);
    for (int hop = 0; hop < 6; ++hop)
        hops.Hop({45, 57, 64});
    EXPECT_EQ(HarmonicOverLowerRatio(*hops.record, 57, 2), OctaveBelowRatio(*hops.record, 57));
    EXPECT_EQ(HarmonicOverLowerRatio(*hops.record, 64, 3), TwelfthBelowRatio(*hops.record, 64));
}

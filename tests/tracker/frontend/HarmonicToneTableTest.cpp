// Steady harmonic tones across the guitar's range, synthesised here and analysed as the
// recognizers do: the played note must come out among the candidates, and as the first pitch.
#include "SalienceTestSupport.h"

#include "tracker/frontend/HarmonicSalience.h"
#include "modules/framework/NoteConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace harmonic_tone_table_test
{

namespace
{
struct ToneSetup
{
    const char* name;
    int sampleRate;
    bool monophonic; // 1152-sample window and exponent 18, else 2048 and exponent 8
};

const ToneSetup kSetups[] = {
    {"Mono44100", 44100, true},
    {"Poly44100", 44100, false},
    {"Mono48000", 48000, true},
    {"Poly48000", 48000, false},
};

// The recognizers' threshold at the default sensitivity 0.15.
constexpr float kThreshold = 1.5f;

std::unique_ptr<SalienceRecord> AnalyseTone(const ToneSetup& setup, double f0)
{
    const std::vector<float> s = ToneSpectrum(setup.sampleRate, setup.monophonic, f0);
    auto r = MakeRecord();
    HarmonicSalience(*r, s.data(), setup.sampleRate, setup.monophonic ? 18 : 8, kThreshold);
    return r;
}

bool HasCandidate(const SalienceRecord& r, int pitch)
{
    for (const PitchSum& c : r.candidates)
        if (c.pitch == pitch)
            return true;
    return false;
}

std::string CandidateList(const SalienceRecord& r)
{
    std::string text;
    for (const PitchSum& c : r.candidates)
        text += std::to_string(c.pitch) + " ";
    return text;
}

void ExpectHarmonicBinsFollowBestF0(const SalienceRecord& r, int pitch)
{
    for (int h = 0; h < kSalienceHarmonics; ++h)
    {
        const float b = std::floor(float(h) * r.bestF0[pitch] + 0.5f);
        EXPECT_EQ(r.harmonicBins[pitch][h], b <= 1023.0f ? int(b) : 0) << "pitch " << pitch << " h " << h;
    }
}

void PrintTo(const ToneSetup& setup, std::ostream* os)
{
    *os << setup.name;
}
} // namespace

TEST(HarmonicTone, A110GivesNote45)
{
    const ToneSetup setup = kSetups[0];
    auto r = AnalyseTone(setup, 110.0);
    EXPECT_TRUE(HasCandidate(*r, 45)) << CandidateList(*r);
    EXPECT_EQ(r->firstPitch, 45);
    EXPECT_EQ(r->sortedPitches.front().pitch, 45);
    // 110 Hz is 20.43 bins: the quarter-bin candidate nearest it wins the slot.
    EXPECT_EQ(r->bestF0[45], 20.5f);
    ExpectHarmonicBinsFollowBestF0(*r, 45);

    // Snapshot of the candidate list; STRANDEL_GOLDEN=print prints a fresh one.
    const char* golden = std::getenv("STRANDEL_GOLDEN");
    if (golden != nullptr && std::string(golden) == "print")
    {
        for (const PitchSum& c : r->candidates)
            std::printf("        {%.6ff, %d},\n", c.sum, c.pitch);
        return;
    }
    const PitchSum expected[] = {
        {34.239643f, 45},
        {16.417971f, 57},
        {14.601023f, 44},
        {9.638837f, 64},
        {5.716782f, 73},
    };
    ASSERT_EQ(r->candidates.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(r->candidates[i].pitch, expected[i].pitch) << i;
        EXPECT_NEAR(r->candidates[i].sum, expected[i].sum, 1e-4f * expected[i].sum) << i;
    }
}

class HarmonicToneTable : public ::testing::TestWithParam<ToneSetup>
{
};

TEST_P(HarmonicToneTable, EveryNoteFromE2ToE6)
{
    const ToneSetup& setup = GetParam();
    for (int note = 40; note <= 88; ++note)
    {
        auto r = AnalyseTone(setup, PitchToHz(note));
        EXPECT_TRUE(HasCandidate(*r, note)) << setup.name << " note " << note << ": " << CandidateList(*r);
        EXPECT_EQ(r->firstPitch, note) << setup.name << " note " << note;
        ExpectHarmonicBinsFollowBestF0(*r, note);
    }
}

INSTANTIATE_TEST_SUITE_P(BothFamiliesBothSetups, HarmonicToneTable, ::testing::ValuesIn(kSetups),
                         [](const ::testing::TestParamInfo<ToneSetup>& info) { return std::string(info.param.name); });
} // namespace harmonic_tone_table_test

#include "support/GuitarTrackerHarness.h"
#include "support/PluckedStrings.h"
#include "tracker/frontend/GuitarMonoRecognitionProcessor.h"

#include <gtest/gtest.h>

namespace
{
void PushColumn(PitchHistory& ring, std::initializer_list<std::pair<int, float>> values)
{
    float column[kSaliencePitches] = {};
    for (const auto& [pitch, value] : values)
        column[pitch] = value;
    ring.Push(column);
}
} // namespace

TEST(MonophonicRecognizer, OnsetEvidenceRewardsSharpRisesAndTheThreeSteadiestRisers)
{
    PitchHistory logSums, sharpSums;
    // Pitches 40, 45, 50 and 55 rise equally in the log sums (ties go to the lower pitches);
    // 70 rises less; 80 rises most, but only by 6 % of its sum over three steps, as pitches creep
    // up in broadband noise. 60 rises in the sharp sums by more than 2.5 times over three steps;
    // 62 by 27 % and 65 by 3 %, which noise does as well.
    for (float step : {1.0f, 2.0f, 3.0f, 4.0f})
    {
        PushColumn(logSums, {{40, step}, {45, step}, {50, step}, {55, step}, {70, step * 0.1f}, {80, 100.0f + 2.0f * step}});
        PushColumn(sharpSums, {{60, step * step}, {62, 1.0f + 0.1f * step}, {65, 1.0f + 0.01f * step}});
    }
    float onset[kSaliencePitches];
    OnsetEvidence(logSums, sharpSums, onset);
    for (int n = 0; n < kSaliencePitches; ++n)
    {
        float expected = 0.0f;
        if (n == 40 || n == 45 || n == 50)
            expected = 0.1f;
        if (n == 60)
            expected = 0.5f;
        EXPECT_FLOAT_EQ(onset[n], expected) << n;
    }
    // An all-zero history holds no evidence.
    PitchHistory zeros;
    OnsetEvidence(zeros, zeros, onset);
    for (float v : onset)
        EXPECT_EQ(v, 0.0f);
}

TEST(MonophonicRecognizer, SilenceGivesNoVoiceAndLevelZero)
{
    GuitarMonoRecognitionProcessor recognizer(10, 44100);
    recognizer.SetNoteStateModes(2, 2);
    const float silence[256] = {};
    VoderirFrame frame;
    for (int hop = 0; hop < 50; ++hop)
    {
        HopReport report;
        ASSERT_TRUE(recognizer.ProcessHop(silence, 256, 0, frame, report));
        EXPECT_EQ(report.noteMask, 0u);
        EXPECT_EQ(report.changed, 0);
        EXPECT_EQ(frame.voices.LiveCount(), 0);
    }
    EXPECT_EQ(recognizer.GetLevel(), 0.0f);
}

// A plucked note after silence starts on the semitone played, E2 to E6: the first hops see it
// through a window it fills only in part, where its partials' peaks lie up to a semitone sharp.
TEST(MonophonicRecognizer, PluckedNotesAfterSilenceStartOnThePlayedSemitone)
{
    std::vector<int> wrong, late;
    for (int note = 40; note <= 88; ++note)
    {
        GuitarTrackerHarness tracker(44100, false);
        int first = -1;
        double at = 0.0;
        for (const TrackedFrame& f : tracker.Run(RenderPlucks({ { 0.2, note, 0.3 } }, 44100, 0.5)))
            for (const TrackedVoice& v : f.voices)
                if (v.age == 1 && first < 0)
                {
                    first = v.note;
                    at = f.seconds - 0.2;
                }
        if (first != note)
            wrong.push_back(note);
        else if (at > 0.035)
            late.push_back(note);
    }
    EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
    EXPECT_TRUE(late.empty()) << testing::PrintToString(late);
}

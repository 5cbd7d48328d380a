// The voice step of a string's stage: bends and retriggers of a matched voice, new voices, the
// release of voices that stopped ringing, and the reduction to one voice.
#include "StageSpectraSupport.h"

#include "modules/framework/NoteConversions.h"
#include "tracker/modules/FinalStageVoices.h"

#include <gtest/gtest.h>

namespace
{
// A state whose spectra hold harmonics of the given note on every tenth bin at the rate returned.
struct VoiceStep
{
    // The rate is chosen so that a bin is a tenth of the fundamental wide, which puts harmonic k
    // on bin 10k exactly. All three spectra start out equal; a case that needs them to differ
    // replaces one before Run.
    explicit VoiceStep(double fundamentalNote, float magnitude = 0.01f, int harmonics = 6)
        : rate(PitchToHz(fundamentalNote) * 4096.0 / 10.0)
    {
        HandSpectrum h;
        h.Harmonics(10, harmonics, magnitude);
        state->s1 = state->s2 = state->s0 = h.Stage();
    }
    void Run() { UpdateStageVoices(*state, front.dft, rate, frame); }
    // Takes pitch before level, whereas the Voice constructor takes level before pitch. The
    // reference points into the frame's own voice array, so changes made through it are what Run
    // sees.
    VoderirFrame::Voice& Add(int id, int note, float pitch, float level)
    {
        return *frame.voices.AddVoice(VoderirFrame::Voice(id, note, level, pitch, false, 0));
    }

    LevelFrontEnd front;
    std::unique_ptr<FinalTrackerState> state = std::make_unique<FinalTrackerState>();
    double rate;
    VoderirFrame frame;
};
}

TEST(FinalStageVoices, ANeighbourNoteBeyondThreePercentRetriggersAndOneWithinItBends)
{
    struct Case
    {
        double fundamentalPitch;
        bool retriggered;
    };
    for (const Case& c : { Case { 53.0, true }, Case { 52.9, false } })
    {
        SCOPED_TRACE(c.fundamentalPitch);
        VoiceStep step(53.0);
        VoderirFrame::Voice& v = step.Add(500, 52, 52.4f, 20.0f);
        v.age = 7;
        step.state->accepted = PitchSet { 53.0f };
        // The accepted set names the note, while the exact frequency is read from this table at
        // the note's index. That lets the second case accept note 53 with a fundamental a tenth of
        // a semitone below it.
        step.state->fundamentalHz[53] = float(PitchToHz(c.fundamentalPitch));
        step.Run();
        ASSERT_EQ(step.frame.voices.numVoices, 1);
        const auto& after = step.frame.voices.voices[0];
        // A retrigger adds 10000 to the id, restarts the age at 1 and takes the new note. A bend
        // keeps id and note, so the voice still says 52 at pitch 52.9, and its age goes from 7 to
        // 8.
        EXPECT_EQ(after.id, c.retriggered ? 10500 : 500);
        EXPECT_EQ(after.age, c.retriggered ? 1 : 8);
        EXPECT_EQ(after.note, c.retriggered ? 53 : 52);
        EXPECT_NEAR(after.Pitch(), c.fundamentalPitch, 1e-3);
        EXPECT_GT(after.Level(), 0.0f);
    }
}

TEST(FinalStageVoices, ANewNoteStartsAVoiceOfAgeOneWithTheNextIdAndTheLouderOfTwoStays)
{
    VoiceStep step(55.0);
    VoderirFrame::Voice& old = step.Add(600, 53, 53.0f, 1.0f); // 2 semitones below: no match
    old.age = 30;
    step.state->accepted = PitchSet { 55.0f };
    step.state->fundamentalHz[55] = float(PitchToHz(55.0));
    // The id counter is shared by the whole program, so its value is read just before the step
    // instead of being assumed; one new voice must advance it by exactly one.
    const int id = NextVoiceId.load();
    step.Run();
    ASSERT_EQ(step.frame.voices.numVoices, 1);
    const auto& v = step.frame.voices.voices[0];
    EXPECT_EQ(v.id, id);
    EXPECT_EQ(NextVoiceId.load(), id + 1);
    EXPECT_EQ(v.age, 1);
    EXPECT_EQ(v.note, 55);
    EXPECT_NEAR(v.Pitch(), 55.0f, 1e-3);
}

TEST(FinalStageVoices, NoVoiceStartsAboveThreeKilohertzOrOnASilentShortSpectrum)
{
    VoiceStep high(55.0);
    // The frequency limit is judged by the fundamental stored for the note, here set by hand to
    // 3100 Hz, just over 3 kHz.
    high.state->accepted = PitchSet { 127.0f };
    high.state->fundamentalHz[127] = 3100.0f;
    high.Run();
    EXPECT_EQ(high.frame.voices.numVoices, 0);

    VoiceStep silent(55.0);
    // Only s2 is emptied. The other two spectra still hold the harmonics of the accepted note, yet
    // no voice may start.
    silent.state->s2 = HandSpectrum().Stage();
    silent.state->accepted = PitchSet { 55.0f };
    silent.state->fundamentalHz[55] = float(PitchToHz(55.0));
    silent.Run();
    EXPECT_EQ(silent.frame.voices.numVoices, 0);
}

TEST(FinalStageVoices, AnUnmatchedVoiceStaysWhileItRingsLoudEnoughOrStillHasAChain)
{
    // One harmonic of amplitude a measures the level 200 sqrt(a).
    struct Case
    {
        const char* name;
        float level;
        bool chain;
        bool stays;
    };
    // The measured level is set against the voice's earlier one. Without a chain, 3 is too little
    // after 10 but 6 is enough; a chain lets 3 pass, but does not save a voice at 1.9.
    const Case cases[] = {
        { "3 after 10 with a chain", 3.0f, true, true },
        { "3 after 10 without a chain", 3.0f, false, false },
        { "6 after 10 without a chain", 6.0f, false, true },
        { "1.9 with a chain", 1.9f, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Inverts level = 200 sqrt(a): a level of 3 needs a = 0.015 squared = 0.000225.
        const float a = (c.level / 200.0f) * (c.level / 200.0f);
        // No set is accepted in this state, so the voice of note 50 finds no match and goes
        // through the release decision.
        VoiceStep step(50.0, a, 1);
        step.front.dft.floorDB = -90.0; // every case's harmonic lies above the floor
        VoderirFrame::Voice& v = step.Add(700, 50, 50.0f, 10.0f);
        for (int i = 0; i < 8; ++i)
            v.Update(50.0f, 4.0f, 0.5f, 5.8f);
        // Chains are indexed by note; 146.8 Hz is the fundamental of note 50, with the same
        // amplitude as in the spectra.
        if (c.chain)
            step.state->chain[50].push_back({ 146.8f, a });
        step.Run();
        ASSERT_EQ(step.frame.voices.numVoices, c.stays ? 1 : 0);
        if (c.stays)
            EXPECT_NEAR(step.frame.voices.voices[0].Level(), c.level, 1e-3);
    }

    // An amplitude of 1e-6 would measure as 200 * 0.001 = 0.2. Neither the chain nor the earlier
    // level of 40 keeps the voice. The floor is left at its default here, unlike in the cases
    // above.
    VoiceStep quiet(50.0, 1e-6f, 1); // below the floor: gone whatever it was
    quiet.Add(701, 50, 50.0f, 40.0f);
    quiet.state->chain[50].push_back({ 146.8f, 1e-6f });
    quiet.Run();
    EXPECT_EQ(quiet.frame.voices.numVoices, 0);
}

TEST(FinalStageVoices, ReductionDropsTheWeakestCountingLevelsBelowOneAsOne)
{
    struct Case
    {
        float first, second;
        int keptId;
    };
    // In the first case 0.5 and 0.8 both count as 1, and the later voice is the one expected to
    // stay. The other two swap the levels 3 and 2, so the louder must win from either position.
    for (const Case& c : { Case { 0.5f, 0.8f, 2 }, Case { 3.0f, 2.0f, 1 }, Case { 2.0f, 3.0f, 2 } })
    {
        VoderirFrame::VoiceVector voices;
        voices.AddVoice(VoderirFrame::Voice(1, 50, c.first, 50.0f, false, 0));
        voices.AddVoice(VoderirFrame::Voice(2, 52, c.second, 52.0f, false, 0));
        KeepOneVoice(voices);
        ASSERT_EQ(voices.numVoices, 1);
        EXPECT_EQ(voices.voices[0].id, c.keptId) << c.first << " " << c.second;
    }
}

// The duophonic stage's voices: how a chosen set continues, retriggers, releases and opens the
// working voices, and which of them the owner's frame admits.
#include "DuoStageSupport.h"

#include "modules/framework/NoteConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Voice = VoderirFrame::Voice;

const double kRate = RateForBin(220.0, 20); // 11 Hz per bin

float Hz(float pitch) { return float(PitchToHz(double(pitch))); }

// Harmonics 1..count of hz on their nearest bins.
HandSpectrum ToneAt(float hz, int count, float magnitude, HandSpectrum s = {})
{
    for (int k = 1; k <= count; ++k)
    {
        const int bin = int(std::lround(double(k) * hz * 4096.0 / kRate));
        if (bin >= 1 && bin < 4095)
            s.Peak(bin, magnitude);
    }
    return s;
}

Voice MakeVoice(int id, float pitch, float level)
{
    return Voice(id, int(std::lround(pitch)), level, pitch, false, 0);
}

struct VoiceBench
{
    explicit VoiceBench(const HandSpectrum& s1, const HandSpectrum& s2) : duo(28, 100, kRate)
    {
        duo.Load(s1, s2);
        duo.stage.Working().durationInMs = 5.0f;
    }
    explicit VoiceBench(const HandSpectrum& s) : VoiceBench(s, s) {}
    VoderirFrame::VoiceVector& Voices() { return duo.stage.Working().voices; }
    void Add(const Voice& v) { Voices().AddVoice(v); }
    void Update(PitchSet chosen) { duo.stage.UpdateVoices(chosen, duo.stage.State(), duo.stage.Working()); }

    DuoStage duo;
};
}

TEST(FinalTracker3Voices, APitchAboveThreeKilohertzOpensNoneAndConfirmsNone)
{
    VoiceBench b(ToneAt(3500.0f, 3, 0.01f));
    b.Add(MakeVoice(5, HzToPitch(3500.0f), 30.0f));
    b.Update({ HzToPitch(3500.0f) });
    EXPECT_EQ(b.Voices().numVoices, 0);
}

TEST(FinalTracker3Voices, AChosenPitchContinuesRetriggersOrOpensByItsDistance)
{
    struct Case
    {
        const char* name;
        std::vector<float> voices;
        float chosen;
        int count;
        std::vector<int> idsAfter; // -1: a new id
        std::vector<int> agesAfter;
    };
    const Case cases[] = {
        { "45.4 to 46.0 retriggers", { 45.4f }, 46.0f, 1, { 7 + 10000 }, { 1 } },
        { "46.2 against 45.0 opens a new voice", { 45.0f }, 46.2f, 1, { -1 }, { 1 } },
        { "within 4 % of two voices updates both", { 57.0f, 57.3f }, 57.1f, 2, { 7, 8 }, { 2, 2 } },
        { "same note continues", { 57.4f }, 56.6f, 1, { 7 }, { 2 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VoiceBench b(ToneAt(Hz(c.chosen), 8, 0.01f));
        int id = 7;
        for (float p : c.voices)
            b.Add(MakeVoice(id++, p, 0.5f));
        const int nextId = NextVoiceId.load();
        b.Update({ c.chosen });
        ASSERT_EQ(b.Voices().numVoices, c.count);
        for (int i = 0; i < c.count; ++i)
        {
            const Voice& v = b.Voices().voices[i];
            EXPECT_EQ(v.id, c.idsAfter[size_t(i)] == -1 ? nextId : c.idsAfter[size_t(i)]);
            EXPECT_EQ(v.age, c.agesAfter[size_t(i)]);
            EXPECT_FLOAT_EQ(v.Pitch(), HzToPitch(Hz(c.chosen)));
        }
    }
}

TEST(FinalTracker3Voices, AVoiceBelowHalfItsLevelEightHopsBackIsReleasedAndItsSetsLeaveTheLattice)
{
    // Harmonics of 0.001 measure a level of about 18: kept against 30 hops back, released
    // against 40.
    for (const float before : { 30.0f, 40.0f })
    {
        SCOPED_TRACE(before);
        VoiceBench b(ToneAt(Hz(57.0f), 8, 0.001f));
        Voice v = MakeVoice(9, 57.0f, before);
        for (int hop = 0; hop < 8; ++hop)
            v.Update(57.0f, hop == 0 ? before : 19.0f, 0.5f, 5.0f);
        b.Add(v);
        NoteSetLattice& now = b.duo.stage.State().latticeNow;
        now.clear();
        for (const PitchSet& p : { PitchSet { 57.3f }, PitchSet { 45.0f, 56.6f }, PitchSet { 57.6f }, PitchSet { 40.0f } })
            PutSet(now, p, 1.0f);
        b.Update({ 57.0f });
        const bool released = before == 40.0f;
        EXPECT_EQ(b.Voices().numVoices, released ? 0 : 1);
        ASSERT_EQ(now.size(), released ? 2 : 4);
        if (released)
        {
            EXPECT_FLOAT_EQ(now[0].set.Sum(), 40.0f);
            EXPECT_FLOAT_EQ(now[1].set.Sum(), 57.6f);
        }
    }
    // Harmonics that no longer rise above the gate release the voice whatever its level history.
    VoiceBench quiet(ToneAt(Hz(57.0f), 8, 0.00005f));
    quiet.Add(MakeVoice(9, 57.0f, 0.5f));
    quiet.Update({ 57.0f });
    EXPECT_EQ(quiet.Voices().numVoices, 0);
}

TEST(FinalTracker3Voices, ANewPitchOpensAVoiceOnlyAboveLevelOneOnTheShortSpectrum)
{
    const HandSpectrum tone = ToneAt(Hz(57.0f), 8, 0.01f);
    VoiceBench none(tone, HandSpectrum());
    none.Update({ 57.0f });
    EXPECT_EQ(none.Voices().numVoices, 0);

    VoiceBench some(HandSpectrum(), tone);
    some.Update({ 57.0f });
    ASSERT_EQ(some.Voices().numVoices, 1);
    EXPECT_EQ(some.Voices().voices[0].note, 57);
    EXPECT_EQ(some.Voices().voices[0].age, 1);
}

// While the medium window still holds the sound before an attack, a violin's first readings lie
// between two notes: no voice opens on them. Once that window holds the note alone, or for a
// reading near its note, or below 110 Hz (read on the long window), or for one the hop before
// already held (a note off its tuning), the voice opens; a reading that moved still waits.
TEST(FinalTracker3Voices, AReadingBetweenTwoNotesOpensNoVoiceUntilTheMediumWindowHoldsTheNote)
{
    struct Case
    {
        float pitch;
        int hopsSinceAttack;
        bool opens;
        float heldBefore = 0.0f; // the pitch of the hop before's lattice; 0: none
    };
    const Case cases[] = { { 72.6f, 4, false }, { 68.4f, 0, false }, { 72.6f, 8, true }, { 72.2f, 4, true },
                           { 72.6f, FinalTracker3State::kNoAttack, true }, { 40.6f, 4, true },
                           { 72.6f, 4, true, 72.62f }, { 72.6f, 4, false, 72.5f } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pitch << " at hop " << c.hopsSinceAttack << " after " << c.heldBefore);
        const HandSpectrum tone = ToneAt(Hz(c.pitch), 6, 0.01f);
        VoiceBench b(tone, tone);
        b.duo.stage.State().hopsSinceAttack = c.hopsSinceAttack;
        if (c.heldBefore > 0.0f)
            b.duo.stage.State().latticeOneBack.FindOrCreateEntry(PitchSet { c.heldBefore });
        b.Update({ c.pitch });
        EXPECT_EQ(b.Voices().numVoices, c.opens ? 1 : 0);
    }
}

// After a voice faded, a sound that swells over several hops by less than eightfold each is still
// a new note's attack once it lies sixteen times above the least left of the faded one; until
// then, while it still doubles from hop to hop, it counts as fading (no new pitch is read). A
// sound that stops rising sounds again.
TEST(FinalTracker3Voices, ASoftSwellAfterAFadedVoiceWaitsForItsAttack)
{
    struct Hop
    {
        int hopsSinceAttack;
        bool fading;
    };
    const auto swell = [](bool faded, const std::vector<float>& magnitudes) {
        DuoStage duo(28, 100, kRate);
        FinalTracker3State& st = duo.stage.State();
        st.hopsSinceAttack = 100;
        st.voiceFaded = faded;
        st.fadedEnergy = 1e-6;
        st.shortWindowEnergy = 1e-6;
        std::vector<Hop> hops;
        for (float m : magnitudes)
        {
            duo.Load(HandSpectrum(), ToneAt(440.0f, 1, m)); // energy 1.5 m^2
            FinalTracker3Module::ClockAttack(st);
            hops.push_back({ st.hopsSinceAttack, st.fading });
        }
        return hops;
    };
    // Energies 1.5e-6, 6e-6, 2.4e-5: each hop four times the one before.
    const auto rising = swell(true, { 0.001f, 0.002f, 0.004f });
    EXPECT_TRUE(rising[0].fading && rising[1].fading);
    EXPECT_EQ(rising[1].hopsSinceAttack, 102);
    EXPECT_EQ(rising[2].hopsSinceAttack, 0);
    EXPECT_EQ(swell(false, { 0.001f, 0.002f, 0.004f })[2].hopsSinceAttack, 103);
    const auto levelled = swell(true, { 0.001f, 0.002f, 0.002f });
    EXPECT_FALSE(levelled[2].fading);
    EXPECT_EQ(levelled[2].hopsSinceAttack, 103);
}

TEST(FinalTracker3Voices, OfThreeConfirmedVoicesTheQuietestGoes)
{
    VoiceBench b(ToneAt(Hz(50.0f), 8, 0.001f, ToneAt(Hz(57.0f), 8, 0.01f)));
    b.Add(MakeVoice(1, 57.0f, 0.5f));
    b.Add(MakeVoice(2, 50.0f, 0.5f));
    b.Add(MakeVoice(3, 57.3f, 0.5f));
    b.Update({ 57.1f, 50.0f });
    ASSERT_EQ(b.Voices().numVoices, 2);
    EXPECT_EQ(b.Voices().voices[0].id, 1);
    EXPECT_EQ(b.Voices().voices[1].id, 3);
}

TEST(FinalTracker3Voices, UnsharedEnergyOfAnOctaveCountsOnlyTheHarmonicsTheOtherLacks)
{
    // 110 Hz on bin 10 with harmonics 1..14 of equal size.
    DuoStage duo(28, 100, kRate);
    const StageSpectrum s = HandSpectrum().Harmonics(10, 14, 0.04f).Stage();
    EXPECT_NEAR(duo.stage.UnsharedHarmonicEnergy(220.0f, 110.0f, s), 2 * 0.2, 1e-6) << "harmonics 6 and 7";
    EXPECT_NEAR(duo.stage.UnsharedHarmonicEnergy(110.0f, 220.0f, s), 4 * 0.2, 1e-6) << "harmonics 1, 3, 5 and 7";
    EXPECT_NEAR(duo.stage.UnsharedHarmonicEnergy(110.0f, 110.0f, s), 0.0, 1e-9);
}

TEST(FinalTracker3Voices, TheOutputFrameTakesALoneVoiceAtOnceAndOfTwoOnlyAnOldOneThatStandsOut)
{
    DuoStage duo(28, 100, kRate);
    VoderirFrame w, o;
    w.durationInMs = 5.0f;
    const StageSpectrum plain = HandSpectrum().Harmonics(10, 14, 0.04f).Stage();

    w.voices.AddVoice(MakeVoice(1, 45.0f, 20.0f));
    duo.stage.BuildOutputFrame(w, o, plain);
    ASSERT_EQ(o.voices.numVoices, 1) << "a lone voice enters in its first hop";
    EXPECT_EQ(o.voices.voices[0].id, 1);
    w.voices.Clear();
    duo.stage.BuildOutputFrame(w, o, plain);
    EXPECT_EQ(o.voices.numVoices, 0) << "and leaves with the working voice";

    struct Case
    {
        const char* name;
        float lowLevel, highLevel, upperHarmonics;
        int entering; // id, 0: none
    };
    // Voice 1 at 110 Hz keeps harmonics 1, 3, 5 and 7 (4 x 0.2); voice 2 at 220 Hz harmonics 6 and 7.
    const Case cases[] = {
        { "the louder lower voice", 50.0f, 30.0f, 0.04f, 1 },
        { "the louder upper voice without energy of its own", 30.0f, 50.0f, 0.04f, 0 },
        { "the louder upper voice with enough of its own", 30.0f, 50.0f, 0.09f, 2 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HandSpectrum hs = HandSpectrum().Harmonics(10, 14, 0.04f);
        // The upper voice's harmonics 4 to 7, so its medians do not cut 6 and 7.
        for (int bin : { 80, 100, 120, 140 })
            hs.Peak(bin, c.upperHarmonics);
        const StageSpectrum s = hs.Stage();
        VoderirFrame work, out;
        work.durationInMs = 5.0f;
        work.voices.AddVoice(MakeVoice(1, 45.0f, c.lowLevel));
        work.voices.AddVoice(MakeVoice(2, 57.0f, c.highLevel));
        duo.stage.BuildOutputFrame(work, out, s);
        EXPECT_EQ(out.voices.numVoices, 0) << "neither of two new voices in their first hop";
        for (int i = 0; i < 2; ++i)
        {
            Voice& v = work.voices.voices[i];
            v.Update(v.Pitch(), v.Level(), 0.5f, 5.0f);
        }
        duo.stage.BuildOutputFrame(work, out, s);
        ASSERT_EQ(out.voices.numVoices, c.entering == 0 ? 0 : 1);
        if (c.entering != 0)
        {
            EXPECT_EQ(out.voices.voices[0].id, c.entering);
            EXPECT_FLOAT_EQ(out.voices.voices[0].Level(), c.entering == 1 ? c.lowLevel : c.highLevel);
        }
    }
}

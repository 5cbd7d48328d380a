/*
 * Checks the frame that carries voices from module to module: its defaults, its copies, the
 * history rings inside each voice, the packed voice list and Update, which brings a held frame in
 * line with an input frame. A ring holds 20 values and a list 16 voices, and both must cope with
 * indices or counts set from outside. Update builds on the rest: it matches voices by id, moves
 * ended ones to a separate list, adopts new ones and pushes the input's values into their rings.
 * Most tests build their voices with VoiceAt, so pitch, note and age are known.
 */
#include "modules/framework/VoderirFrame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
    using Voice = VoderirFrame::Voice;
    using VoiceVector = VoderirFrame::VoiceVector;

    // The note is the pitch rounded to the nearest whole number for pitches from 0 up. The age is
    // written afterwards because the constructor starts it at 1.
    Voice VoiceAt (int id, float pitch, int age = 1)
    {
        Voice v (id, static_cast<int> (pitch + 0.5f), 80.0f, pitch, false, 0);
        v.age = age;
        return v;
    }

    // The result of AddVoice is not looked at, so more than 16 voices would lose the surplus
    // silently.
    VoiceVector ListOf (const std::vector<Voice>& voices)
    {
        VoiceVector list;
        for (const auto& v : voices)
            list.AddVoice (v);
        return list;
    }

    // Turns a missing voice into -1, so a failed search shows as a wrong id and does not crash the
    // test.
    int IdOf (const Voice* v) { return v != nullptr ? v->id : -1; }
}

TEST (VoderirFrame, FreshFrameHasTheDefaults)
{
    const VoderirFrame frame;
    EXPECT_EQ (frame.lowestPitch, 40);
    EXPECT_EQ (frame.highestPitch, 88);
    EXPECT_EQ (frame.GetNumLiveVoices(), 0);
    EXPECT_EQ (frame.flags, 0);
    EXPECT_EQ (frame.programChange, -1);
    EXPECT_TRUE (frame.controllers.empty());
    EXPECT_EQ (frame.contextByte0, 20);
    EXPECT_EQ (frame.contextByte1, 127);
    EXPECT_EQ (frame.durationInMs, 0.0f);
    EXPECT_EQ (frame.playHead, nullptr);
    EXPECT_EQ (frame.contextInt, 0);
    EXPECT_EQ (frame.contextScale, 1.0f);
    EXPECT_EQ (frame.contextValueA, 50.0);
    EXPECT_EQ (frame.contextValueB, 1000.0);
    EXPECT_EQ (frame.tailWord, 0u);

    const auto& tone = frame.toneSettings;
    EXPECT_EQ (tone.pitchRatio, 1.0f);
    for (float gain : tone.harmonicGains)
        EXPECT_EQ (gain, 1.0f);
    EXPECT_EQ (tone.source, nullptr);
    EXPECT_EQ (tone.roamA, 10.0f);
    EXPECT_EQ (tone.roamB, 0.1f);
    EXPECT_EQ (tone.roamC, 100.0f);

    // Goes over the whole array and not just the live voices: unused slots have to be in the
    // default state too. Age 0 sets them apart from a started voice, which begins at 1.
    for (const auto& v : frame.voices.voices)
    {
        EXPECT_EQ (v.age, 0);
        EXPECT_EQ (v.id, 0);
        EXPECT_EQ (v.pitchHistory.index, 0);
        EXPECT_EQ (v.Pitch(), 0.0f);
        EXPECT_EQ (v.harmonics[10].frequency, 0.0);
    }
}

TEST (VoderirFrame, CopiesCarryTheContextBlockAndCopyInfoOnlyItsFields)
{
    VoderirFrame source;
    source.lowestPitch = 28;
    source.highestPitch = 100;
    source.contextByte0 = 3;
    source.contextByte1 = 4;
    source.durationInMs = 2.9f;
    source.contextValueB = 7.0;
    source.contextReserve[159] = 9;
    source.toneSettings.pitchRatio = 2.0f;
    source.tailWord = 5;
    source.controllers = { { 7, 100 }, { 64, 127 } };
    source.voices.AddVoice (VoiceAt (1001, 60.0f));
    int headStandIn = 0;
    // The test only compares this pointer and never follows it, so the address of an int will do.
    source.playHead = reinterpret_cast<const PlayHeadInfo*> (&headStandIn);

    const VoderirFrame copy = source;
    EXPECT_EQ (copy.contextReserve[159], 9);
    EXPECT_EQ (copy.toneSettings.pitchRatio, 2.0f);
    EXPECT_EQ (copy.tailWord, 5u);
    EXPECT_EQ (copy.controllers.size(), 2u);
    EXPECT_EQ (copy.GetNumLiveVoices(), 1);

    VoderirFrame info;
    // Takes over the pitch range, the two context bytes, the play head and the controllers. The
    // duration, the context values, the tone settings and the voices stay at their defaults.
    info.CopyInfo (source, true);
    EXPECT_EQ (info.lowestPitch, 28);
    EXPECT_EQ (info.highestPitch, 100);
    EXPECT_EQ (info.contextByte0, 3);
    EXPECT_EQ (info.contextByte1, 4);
    EXPECT_EQ (info.playHead, source.playHead);
    ASSERT_EQ (info.controllers.size(), 2u);
    EXPECT_EQ (info.controllers[1], std::make_pair (64, 127));
    EXPECT_EQ (info.durationInMs, 0.0f) << "the duration is copied by the caller";
    EXPECT_EQ (info.contextValueB, 1000.0);
    EXPECT_EQ (info.toneSettings.pitchRatio, 1.0f);
    EXPECT_EQ (info.GetNumLiveVoices(), 0);

    // Copying a frame onto itself must keep the controllers. Clearing the target before reading
    // the source would lose them.
    info.CopyInfo (info);
    EXPECT_EQ (info.controllers.size(), 2u);
}

TEST (VoderirFrameVoice, ANewVoicePrefillsItsHistories)
{
    // Sixteen equal pushes go into the pitch ring. A push steps the index first and then writes,
    // so they fill slots 1 to 16 and leave slot 0 at zero, which is what Ago (16) reads.
    const Voice v (1234, 64, 90.0f, 64.3f, true, 7);
    EXPECT_EQ (v.Age(), 1);
    EXPECT_EQ (v.id, 1234);
    EXPECT_EQ (v.note, 64);
    EXPECT_EQ (v.tag, 7);
    EXPECT_EQ (v.staccato, 1);
    EXPECT_EQ (v.strike, 90.0f);
    EXPECT_EQ (v.Pitch(), 64.3f);
    // The level ring starts from the strike value, and the brightness ring from a fixed 0.5.
    EXPECT_EQ (v.Level(), 90.0f);
    EXPECT_EQ (v.Brightness(), 0.5f);
    for (const auto* ring : { &v.pitchHistory, &v.levelHistory, &v.brightnessHistory, &v.fourthHistory })
        EXPECT_EQ (ring->index, 16);
    EXPECT_EQ (v.pitchHistory.Ago (15), 64.3f);
    EXPECT_EQ (v.pitchHistory.Ago (16), 0.0f) << "only 16 entries are filled";
    EXPECT_EQ (v.fourthHistory.Newest(), 0.0f);
    EXPECT_EQ (v.harmonics[0].amplitude, 0.0f);
}

TEST (VoderirFrameVoice, HistoriesKeepTheNewestTwenty)
{
    VoderirFrame::History ring;
    // Push number i lands in slot i modulo 20, so the 21st overwrites the first in slot 1. The
    // oldest value left is 2, and going back 20 steps comes round to the newest again.
    for (int i = 1; i <= 21; ++i)
        ring.Push (static_cast<float> (i));
    EXPECT_EQ (ring.Newest(), 21.0f);
    EXPECT_EQ (ring.Ago (19), 2.0f);
    EXPECT_EQ (ring.Ago (20), 21.0f) << "the ring holds 20 entries";
    EXPECT_EQ (ring.index, 21 % 20);

    Voice v (1, 60, 50.0f, 60.0f, false, 0);
    // Update pushes one value into each ring and adds one to the age. The setters after it only
    // replace the newest value.
    v.Update (61.0f, 40.0f, 0.7f, 2.9f);
    EXPECT_EQ (v.Age(), 2);
    EXPECT_EQ (v.Pitch(), 61.0f);
    EXPECT_EQ (v.pitchHistory.Ago (1), 60.0f);
    v.SetPitch (62.0f);
    v.SetLevel (30.0f);
    v.SetBrightness (0.1f);
    EXPECT_EQ (v.Pitch(), 62.0f);
    EXPECT_EQ (v.Level(), 30.0f);
    EXPECT_EQ (v.Brightness(), 0.1f);
    EXPECT_EQ (v.pitchHistory.Ago (1), 60.0f) << "setting the newest entry does not advance";
    // The age counts frames of 2.9 ms, so two of them make 5.8 ms: older than 5 but not older than
    // 6.
    EXPECT_FLOAT_EQ (v.AgeInMs (2.9f), 5.8f);
    EXPECT_TRUE (v.IsOlderThanMs (5, 2.9f));
    EXPECT_FALSE (v.IsOlderThanMs (6, 2.9f));
}

// Rings from external module libraries may carry any index: reads and pushes go to the slot the
// index names modulo 20, down to the ends of the int range.
TEST (VoderirFrameVoice, ForeignRingIndicesNameTheirSlotModuloTwenty)
{
    struct Case
    {
        int32_t index;
        int slot;
    };
    // C++ remainders keep the sign of the dividend, so -21 gives -1 and needs 20 added to become
    // slot 19. In the same way INT32_MIN gives -8 and slot 12, while INT32_MAX gives 7 directly.
    const Case cases[] = { { 19, 19 }, { 20, 0 }, { 39, 19 }, { 40, 0 }, { -1, 19 }, { -20, 0 },
                           { -21, 19 }, { -41, 19 }, { INT32_MAX, 7 }, { INT32_MIN, 12 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        VoderirFrame::History ring;
        for (int k = 0; k < VoderirFrame::History::size; ++k)
            ring.values[k] = static_cast<float> (k);
        ring.index = c.index;
        EXPECT_EQ (ring.Newest(), static_cast<float> (c.slot));
        // Adding 19 instead of taking 1 away keeps the expected slot from going negative at slot
        // 0.
        EXPECT_EQ (ring.Ago (1), static_cast<float> ((c.slot + 19) % 20));
        ring.Push (-1.0f);
        // A push also brings the index back into 0 to 19. From INT32_MAX it ends at 8, where
        // adding 1 to the raw index would overflow.
        EXPECT_EQ (ring.index, (c.slot + 1) % 20);
        EXPECT_EQ (ring.values[(c.slot + 1) % 20], -1.0f);
    }
}

// Repeated pushes written in runs leave the ring as as many single pushes do, from any slot,
// a foreign index included, for counts short of the ring, filling it and going round it.
TEST (VoderirFrameVoice, RepeatedPushesLeaveTheRingAsSinglePushesDo)
{
    for (const int32_t start : { 0, 5, 19, 20, -3, INT32_MAX })
        for (const int times : { -1, 0, 1, 4, 14, 15, 16, 19, 20, 21, 45 })
        {
            SCOPED_TRACE (std::to_string (start) + " " + std::to_string (times));
            VoderirFrame::History runs, singles;
            // Each slot starts with its own number, so one that was written by mistake, or missed,
            // shows up in the comparison.
            for (int k = 0; k < VoderirFrame::History::size; ++k)
                runs.values[k] = singles.values[k] = static_cast<float> (k);
            runs.index = singles.index = start;
            // Counts of -1 and 0 must leave the ring alone, as the loop below pushes nothing for
            // them. A count of 45 goes round more than twice.
            runs.PushRepeated (-1.0f, times);
            for (int k = 0; k < times; ++k)
                singles.Push (-1.0f);
            // Compares the slots the indices name and not the raw indices, since two different
            // indices can mean the same slot.
            EXPECT_EQ (runs.Slot (runs.index), singles.Slot (singles.index));
            for (int k = 0; k < VoderirFrame::History::size; ++k)
                EXPECT_EQ (runs.values[k], singles.values[k]) << k;
        }
}

TEST (VoderirFrameVoice, BrightnessOfTheHarmonics)
{
    struct Case
    {
        const char* name;
        std::vector<float> amplitudes;
        float brightness;
    };
    // Each harmonic number is weighted by the fourth root of its amplitude, and the mean m gives
    // (m - 4) / 2, held at 0 from below. The top harmonic alone has m = 11 and gives 3.5.
    // Amplitudes 16 and 1 weigh 2 and 1, so m = 19 / 3 and the result is about 1.17. A lone
    // fundamental would give -1.5 and therefore reads 0.
    const std::vector<Case> cases = {
        { "silence", { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 0.0f },
        { "fundamental only", { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 0.0f },
        { "all equal: mean harmonic 6", { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 }, 1.0f },
        { "top harmonic only", { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16 }, 3.5f },
        { "fourth roots: 16 and 1 on harmonics 5 and 9", { 0, 0, 0, 0, 16, 0, 0, 0, 1, 0, 0 },
          ((5 * 2.0f + 9 * 1.0f) / 3.0f - 4.0f) * 0.5f },
        { "below the floor", { 1e-40f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 0.0f },
    };
    for (const auto& c : cases)
    {
        Voice v;
        for (int k = 0; k < VoderirFrame::numHarmonics; ++k)
            v.harmonics[k].amplitude = c.amplitudes[static_cast<size_t> (k)];
        EXPECT_FLOAT_EQ (v.ComputeBrightness(), c.brightness) << c.name;
    }
}

TEST (VoderirFrameVoice, UpdateWithHarmonicsSmoothsOnlyAfterTheOnset)
{
    Harmonic loud[VoderirFrame::numHarmonics];
    Harmonic quiet[VoderirFrame::numHarmonics];
    for (int k = 0; k < VoderirFrame::numHarmonics; ++k)
    {
        loud[k] = { 100.0 * (k + 1), 1.0f, 1.0f };
        quiet[k] = { 100.0 * (k + 1), 0.1f, 0.1f };
    }
    // A stronger fundamental pulls the mean harmonic below the 6 of an even spectrum, so the
    // brightness is not expected to rise when this set is used.
    loud[0] = { 100.0, 4.0f, 4.0f };

    Voice v (1, 45, 80.0f, 45.0f, false, 0);
    v.UpdateWithHarmonics (45.0f, 70.0f, 2.9f, quiet, 0.5f);
    EXPECT_EQ (v.harmonics[3].smoothedAmplitude, 0.1f) << "young voices copy the measurement";
    EXPECT_EQ (v.Age(), 2);
    EXPECT_EQ (v.Level(), 70.0f);

    // Moves the voice past its onset, so the next update smooths where the earlier one copied.
    v.age = 10;
    const float brightnessBefore = v.Brightness();
    v.UpdateWithHarmonics (45.0f, 60.0f, 2.9f, loud, 0.5f);
    EXPECT_FLOAT_EQ (v.harmonics[3].smoothedAmplitude, 0.05f) << "min (0.1 x 0.5, 1.0)";
    EXPECT_EQ (v.harmonics[3].amplitude, 1.0f);
    // The measured frequency was 300, but the stored one follows the pitch: note 45 is 110 Hz, so
    // the third harmonic sits at 330.
    EXPECT_NEAR (v.harmonics[2].frequency, 3 * 110.0, 1e-9) << "harmonic k at k x f0 of the new pitch";
    EXPECT_LE (v.Brightness(), brightnessBefore);
    EXPECT_EQ (v.Age(), 11);

    // The smoothed value halves again, from 0.05 to 0.025, because that is still below the
    // measured 0.1.
    v.UpdateWithHarmonics (45.0f, 60.0f, 2.9f, quiet, 0.5f);
    EXPECT_FLOAT_EQ (v.harmonics[3].smoothedAmplitude, 0.025f);
}

TEST (VoderirFrameVoice, RetriggerRestartsInPlace)
{
    Harmonic measured[VoderirFrame::numHarmonics] = {};
    measured[0] = { 220.0, 1.0f, 1.0f };
    Voice v (2001, 57, 80.0f, 57.0f, true, 3);
    v.Update (57.2f, 40.0f, 0.3f, 2.9f);

    // The voice keeps its place and its tag but counts as a new one: the id goes up by 10000, the
    // age returns to 1, the note is the rounded pitch and the staccato mark is cleared.
    v.Retrigger (59.6f, 100.0f, 2.9f, measured);
    EXPECT_EQ (v.id, 12001);
    EXPECT_EQ (v.Age(), 1);
    EXPECT_EQ (v.note, 60);
    EXPECT_EQ (v.strike, 100.0f);
    EXPECT_EQ (v.staccato, 0);
    EXPECT_EQ (v.tag, 3);
    EXPECT_EQ (v.Pitch(), 59.6f);
    // These pushes cover 17 slots, so going back 16 steps still finds the new pitch. A newly
    // constructed voice has only 16 filled and reads 0 there.
    EXPECT_EQ (v.pitchHistory.Ago (16), 59.6f) << "16 refills and one push";
    EXPECT_EQ (v.Level(), 100.0f);
    EXPECT_EQ (v.Brightness(), 0.0f) << "the new harmonics are a pure tone";
    EXPECT_EQ (v.brightnessHistory.Ago (1), 0.3f) << "the brightness ring is not refilled";
    EXPECT_EQ (v.harmonics[0].frequency, 220.0);
    // The nearest harmonic is exactly 1 Hz away. A tolerance of 1.5 accepts it and one of 1.0 does
    // not, so the limit itself is excluded.
    EXPECT_TRUE (v.HasHarmonicNear (221.0, 1.5));
    EXPECT_FALSE (v.HasHarmonicNear (221.0, 1.0));
}

TEST (VoderirFrameVoiceVector, SearchesFollowTheirTieRules)
{
    const auto pair = ListOf ({ VoiceAt (1, 61.0f), VoiceAt (2, 59.0f) });
    auto list = pair;
    EXPECT_EQ (IdOf (list.FindNearestVoice (60.0f)), 1) << "the first of equally near voices";
    EXPECT_EQ (IdOf (list.FindNearestVoice (59.2f)), 2);

    auto far = ListOf ({ VoiceAt (1, 108.5f) });
    EXPECT_EQ (far.FindNearestVoice (60.0f), nullptr) << "48.5 semitones is too far";

    // The first of two equal pitches wins, and a pitch has to be above 0 to count, so a list
    // holding only pitch 0 has no highest voice.
    auto highest = ListOf ({ VoiceAt (1, 0.0f), VoiceAt (2, 64.0f), VoiceAt (3, 64.0f), VoiceAt (4, -3.0f) });
    EXPECT_EQ (IdOf (highest.FindHighestVoice()), 2);
    auto silent = ListOf ({ VoiceAt (1, 0.0f) });
    EXPECT_EQ (silent.FindHighestVoice(), nullptr);

    auto ages = ListOf ({ VoiceAt (1, 60.0f, 3), VoiceAt (2, 60.0f, 1), VoiceAt (3, 60.0f, 1) });
    EXPECT_EQ (IdOf (ages.FindYoungestVoice()), 3) << "the last of the youngest";
    auto old = ListOf ({ VoiceAt (1, 60.0f, 5), VoiceAt (2, 60.0f, 5) });
    EXPECT_EQ (IdOf (old.FindOldestVoice()), 1) << "the first of the oldest";

    VoiceVector empty;
    EXPECT_EQ (empty.FindNearestVoice (60.0f), nullptr);
    EXPECT_EQ (empty.FindHighestVoice(), nullptr);
    EXPECT_EQ (empty.FindYoungestVoice(), nullptr);
    EXPECT_EQ (empty.FindOldestVoice(), nullptr);
    // Unused slots hold id 0 and note 0, so these searches come back empty only if they stop at
    // the voice count instead of reading the whole array.
    EXPECT_EQ (empty.FindVoice (0), nullptr);
    EXPECT_FALSE (empty.HasNote (0));
    EXPECT_FALSE (empty.HasPitchInRange (-1000.0f, 1000.0f));

    // The lower bound is included: 59 lies in 59 to 60. In 59.5 to 61 neither voice counts, one
    // being below the range and the other on its upper end.
    EXPECT_TRUE (list.HasPitchInRange (59.0f, 60.0f));
    EXPECT_FALSE (list.HasPitchInRange (59.5f, 61.0f)) << "the upper bound is excluded";
    EXPECT_TRUE (list.HasNote (61));
    EXPECT_EQ (IdOf (list.FindVoice (2)), 2);
    list.IncrementAges();
    EXPECT_EQ (list.voices[0].age, 2);
    EXPECT_EQ (list.voices[1].age, 2);
}

TEST (VoderirFrameVoiceVector, ListsStayPackedAndStopAtSixteen)
{
    VoiceVector list;
    for (int i = 0; i < 17; ++i)
    {
        // Indices 0 to 15 fill the list, and the 17th voice gets null and changes nothing.
        auto* added = list.AddVoice (VoiceAt (100 + i, 60.0f));
        EXPECT_EQ (added == nullptr, i == 16) << i;
    }
    EXPECT_EQ (list.numVoices, 16);

    // Id 101 sits at index 1, so removing it shifts 102 to 115 down by one and leaves 115 at index
    // 14. A second removal finds nothing and reports false.
    EXPECT_TRUE (list.RemoveVoice (101));
    EXPECT_FALSE (list.RemoveVoice (101));
    EXPECT_EQ (list.numVoices, 15);
    EXPECT_EQ (list.voices[0].id, 100);
    EXPECT_EQ (list.voices[1].id, 102) << "later voices move down";
    EXPECT_EQ (list.voices[14].id, 115);

    // Positions outside the list are ignored, and the count stays as it was.
    list.RemoveVoiceAt (99);
    list.RemoveVoiceAt (-1);
    EXPECT_EQ (list.numVoices, 15);
}

TEST (VoderirFrameUpdate, FollowsTheInputFrame)
{
    VoderirFrame state;
    state.voices.AddVoice (VoiceAt (1, 60.0f, 5));
    state.voices.AddVoice (VoiceAt (2, 64.0f, 7));

    VoderirFrame input;
    input.lowestPitch = 30;
    Voice continued = VoiceAt (2, 64.0f, 8);
    continued.tag = 9;
    continued.staccato = 1;
    // This ages the input's voice from 8 to 9, which tells the two ages apart later: the kept
    // voice comes out at 8, its own 7 plus one, and not at the input's 9.
    continued.Update (64.5f, 0.2f, 0.8f, 2.9f);
    continued.harmonics[0] = { 330.0, 0.5f, 0.6f };
    input.voices.AddVoice (continued);
    Voice fresh (3, 67, 90.0f, 67.2f, true, 5);
    // Makes the current level differ from the strike of 90, so the test can show that an adopted
    // voice takes its strike from the level, 85.
    fresh.SetLevel (85.0f);
    input.voices.AddVoice (fresh);
    input.voices.AddVoice (Voice (4, 10, 90.0f, 10.0f, false, 0));   // below the adopted range
    input.voices.AddVoice (Voice (5, 128, 90.0f, 128.0f, false, 0)); // above it

    VoiceVector deleted;
    state.Update (input, &deleted);

    EXPECT_EQ (state.lowestPitch, 30);
    ASSERT_EQ (deleted.numVoices, 1);
    EXPECT_EQ (deleted.voices[0].id, 1);
    EXPECT_EQ (deleted.voices[0].age, 6) << "one step older than in the state frame";

    ASSERT_EQ (state.GetNumLiveVoices(), 2);
    const auto& kept = state.GetLiveVoiceAtIndex (0);
    EXPECT_EQ (kept.id, 2);
    EXPECT_EQ (kept.age, 8);
    EXPECT_EQ (kept.tag, 9);
    EXPECT_EQ (kept.staccato, 1);
    EXPECT_EQ (kept.Pitch(), 64.5f);
    EXPECT_EQ (kept.Level(), 1.0f) << "levels below 1 are raised to 1";
    EXPECT_EQ (kept.Brightness(), 0.8f);
    // The note stays as it was when the voice began, although the pitch has moved to 64.5.
    EXPECT_EQ (kept.note, 64);
    EXPECT_EQ (kept.harmonics[0].frequency, 330.0);

    const auto& adopted = state.GetLiveVoiceAtIndex (1);
    EXPECT_EQ (adopted.id, 3);
    EXPECT_EQ (adopted.age, 1);
    EXPECT_EQ (adopted.note, 67);
    EXPECT_EQ (adopted.tag, 5) << "taken from the input when it is followed";
    EXPECT_EQ (adopted.strike, 85.0f);
    EXPECT_EQ (adopted.Pitch(), 67.2f);
    EXPECT_EQ (adopted.pitchHistory.Ago (1), 67.0f) << "prefilled with the integer note";
    EXPECT_EQ (adopted.levelHistory.Ago (1), 85.0f);
    EXPECT_EQ (adopted.brightnessHistory.Ago (1), 0.5f);
    // Sixteen prefilled entries and one push of the measured pitch 67.2.
    EXPECT_EQ (adopted.pitchHistory.index, 17);

    // Without a list for the ended voices they are simply dropped.
    VoderirFrame empty;
    // An input without voices ends both held ones.
    state.Update (empty, nullptr);
    EXPECT_EQ (state.GetNumLiveVoices(), 0);
}

TEST (VoderirFrameUpdate, AdoptsNothingIntoAFullFrameAndKeepsSixteenEnded)
{
    VoderirFrame state;
    VoderirFrame input;
    for (int i = 0; i < 16; ++i)
    {
        state.voices.AddVoice (VoiceAt (100 + i, 60.0f, 4));
        input.voices.AddVoice (VoiceAt (100 + i, 60.0f, 5));
    }
    VoderirFrame more = input;
    // The input stays at 16 voices but swaps id 100 for 999. The held frame is full, so 999 fits
    // only if ended voices are removed before new ones are adopted.
    more.voices.RemoveVoiceAt (0);
    more.voices.AddVoice (VoiceAt (999, 62.0f, 1));
    state.Update (input, nullptr);
    EXPECT_EQ (state.GetNumLiveVoices(), 16);

    // One voice ends and one starts: the ended one makes room only after it left.
    state.Update (more, nullptr);
    EXPECT_EQ (state.GetNumLiveVoices(), 16);
    EXPECT_NE (state.voices.FindVoice (999), nullptr);

    VoderirFrame full;
    for (int i = 0; i < 16; ++i)
        full.voices.AddVoice (VoiceAt (500 + i, 60.0f, 1));
    VoiceVector deleted;
    for (int i = 0; i < 16; ++i)
        deleted.AddVoice (VoiceAt (700 + i, 60.0f, 1));
    // The ended list is already full, so the 16 voices that end here are dropped. The entries it
    // held before still grow one step older, from 1 to 2.
    state.Update (full, &deleted);
    EXPECT_EQ (deleted.numVoices, 16) << "the ended list stops at 16";
    EXPECT_EQ (deleted.voices[0].age, 2);
    EXPECT_EQ (state.GetNumLiveVoices(), 16);
}

// Several voices end at once, one id twice; the input holds one id twice and a new voice with it.
TEST (VoderirFrameUpdate, EndedVoicesLeaveInOrderAndEachVoiceFollowsTheFirstInputOfItsId)
{
    VoderirFrame state;
    const struct
    {
        int id;
        float pitch;
        int age;
    } held[] = { { 1, 50.0f, 4 }, { 2, 51.0f, 2 }, { 3, 52.0f, 4 }, { 7, 54.0f, 4 },
                 { 4, 53.0f, 8 }, { 7, 56.0f, 4 }, { 5, 55.0f, 7 } };
    // AddVoice does not reject a repeated id, so id 7 is really held twice and both have to end.
    for (const auto& h : held)
        state.voices.AddVoice (VoiceAt (h.id, h.pitch, h.age));

    VoderirFrame input;
    input.voices.AddVoice (VoiceAt (4, 64.5f, 9));
    input.voices.AddVoice (VoiceAt (2, 62.5f, 3));
    input.voices.AddVoice (VoiceAt (4, 70.0f, 1)); // new, but its id is taken
    input.voices.AddVoice (VoiceAt (5, 66.0f, 8));
    input.voices.AddVoice (VoiceAt (9, 72.0f, 1));

    VoiceVector deleted;
    state.Update (input, &deleted);

    // Ended voices come out in the order they were held, both 7s included. They were all 4 steps
    // old and leave at 5.
    const std::vector<int> endedIds = { 1, 3, 7, 7 };
    const std::vector<float> endedPitches = { 50.0f, 52.0f, 54.0f, 56.0f };
    ASSERT_EQ (deleted.numVoices, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (deleted.voices[i].id, endedIds[size_t (i)]);
        EXPECT_EQ (deleted.voices[i].Pitch(), endedPitches[size_t (i)]);
        EXPECT_EQ (deleted.voices[i].age, 5);
    }

    // Kept voices stay in the held order 2, 4, 5, whatever the input's order, and adopted ones
    // follow. The fourth row is the second input with id 4: it is adopted with its own note 70 as
    // history, but its newest pitch is 64.5, because following looks up the id and finds the first
    // input that has it.
    const struct
    {
        int id, note, age;
        float pitch, before;
    } expected[] = { { 2, 51, 3, 62.5f, 51.0f }, { 4, 53, 9, 64.5f, 53.0f }, { 5, 55, 8, 66.0f, 55.0f },
                     { 4, 70, 1, 64.5f, 70.0f }, { 9, 72, 1, 72.0f, 72.0f } };
    ASSERT_EQ (state.GetNumLiveVoices(), 5);
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        const auto& v = state.GetLiveVoiceAtIndex (i);
        EXPECT_EQ (v.id, expected[i].id);
        EXPECT_EQ (v.note, expected[i].note);
        EXPECT_EQ (v.age, expected[i].age);
        EXPECT_EQ (v.Pitch(), expected[i].pitch);
        EXPECT_EQ (v.pitchHistory.Ago (1), expected[i].before);
    }
}

// Frames handed back by external module libraries may carry any voice count and ring index:
// every list operation stays inside the 16 voices and every ring read inside its 20 entries.
TEST (VoderirFrameUpdate, ForeignCountsAndIndicesStayInBounds)
{
    VoderirFrame foreign;
    for (int i = 0; i < VoderirFrame::maxVoices; ++i)
    {
        VoderirFrame::Voice v;
        v.id = 2000 + i;
        v.age = 1;
        v.note = 40 + i;
        v.pitchHistory.index = -37 * (i + 1); // garbage from outside
        v.levelHistory.index = 1000 + i;
        // Written straight into the array, past AddVoice, so the voice count can be set freely
        // below.
        foreign.voices.voices[i] = v;
    }
    // A little over the limit, far over it, and negative.
    for (int count : { 18, 100000, -5 })
    {
        SCOPED_TRACE (count);
        foreign.voices.numVoices = count;
        // No voice has this id, so the search has to run to the end of whatever count it accepts.
        EXPECT_EQ (foreign.voices.FindVoice (999999), nullptr);
        VoderirFrame state;
        state.Update (foreign, nullptr);
        EXPECT_LE (state.voices.numVoices, VoderirFrame::maxVoices);
        EXPECT_GE (state.voices.numVoices, 0);
        // LiveCount bounds the loop because numVoices itself may be 100000 here.
        for (int i = 0; i < foreign.voices.LiveCount(); ++i)
        {
            auto& v = foreign.voices.voices[i];
            // Reads and writes through the foreign index. The same value goes back, so only the
            // slot lookup is exercised.
            v.pitchHistory.SetNewest (v.pitchHistory.Newest());
            v.levelHistory.Push (1.0f);
        }
    }
    VoderirFrame::Voice old;
    // Adding 10000 to this id would pass the largest 32-bit value, 2147483647, by 9353, and signed
    // overflow is undefined.
    old.id = 2147483000;
    old.Retrigger (60.0f, 1.0f, 2.9f, nullptr); // the id wraps instead of overflowing
    EXPECT_NE (old.id, 2147483000);
}

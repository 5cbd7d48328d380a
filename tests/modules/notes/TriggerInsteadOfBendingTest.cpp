/*
 * Feeds single frames to TriggerInsteadOfBending and RetriggerBeyondBendRange and checks which
 * voices come out, with what note, pitch, strike and id. A test sets input pitches on a Tracker,
 * runs one step and reads the state frame. State and id map carry over from one run to the next,
 * so the order of the Set and Run calls is part of each case. New voices are counted by how far
 * the shared NextVoiceId counter moves during a run.
 */
#include "modules/notes/TriggerInsteadOfBending.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Voice = VoderirFrame::Voice;

// One tracked voice per input id: its age rises by one per call, its newest values are set anew.
struct Tracker
{
    VoderirFrame input, state;
    VoiceIdMap map;

    // The vanished-inputs test later expects this same 2.9 in the state frame, which shows that
    // the duration is carried over from the input.
    Tracker() { input.durationInMs = 2.9f; }

    // The strike counts only when the id is new. For a voice already in the input just pitch and
    // level are updated, so a later call cannot change its strike.
    void Set(int id, float pitch, float level = 90.0f, float strike = 70.0f)
    {
        if (Voice* v = input.voices.FindVoice(id))
        {
            v->Update(pitch, level, 0.4f, 2.9f);
            return;
        }
        // The pitch is clamped before rounding because a huge float does not fit an int, and a
        // non-finite pitch gets note 0. The raw pitch is still handed on, so the code under test
        // sees the NaN or infinity itself.
        Voice v(id, std::isfinite(pitch) ? int(std::lround(std::clamp(pitch, -1e6f, 1e6f))) : 0, strike, pitch, false, 0);
        v.SetPitch(pitch);
        v.SetLevel(level);
        input.voices.AddVoice(v);
    }
    void Remove(int id) { input.voices.RemoveVoice(id); }
    void Run(int maxBend, bool preserveStrike = false)
    {
        TriggerInsteadOfBending(input, state, maxBend, map, preserveStrike);
    }
    void RunMidi(int bendRange) { RetriggerBeyondBendRange(input, state, bendRange, map); }
    // A wrong count is reported but does not stop the test, and slot 0 is returned either way.
    const Voice& Only() const
    {
        EXPECT_EQ(state.voices.numVoices, 1);
        return state.voices.voices[0];
    }
};
}

// A voice bends in steps; per step the state voice's note, the pushed pitch and whether a new
// voice (new id, age 1) replaced the old one.
TEST(TriggerInsteadOfBending, BendsWithinTheLimitAndRetriggersBeyondIt)
{
    struct Step
    {
        float pitch;
        int note;
        float pushed;
        bool retriggered;
    };
    struct Case
    {
        const char* name;
        int maxBend;
        std::vector<Step> steps;
    };
    // The rows fit a limit measured on rounded notes: from 60 with limit 2, 62.4 rounds to 62 and
    // still bends, while 62.6 rounds to 63 and retriggers. With limit 0 the pushed pitch is
    // rounded as well, so 60.3 is pushed as 60.0; with limit 2 it keeps its fraction.
    const Case cases[] = {
        { "limit 0 slides up", 0,
          { { 60.0f, 60, 60.0f, false }, { 60.3f, 60, 60.0f, false }, { 60.49f, 60, 60.0f, false },
            { 60.5f, 61, 61.0f, true }, { 60.6f, 61, 61.0f, false } } },
        { "limit 2 up", 2, { { 60.0f, 60, 60.0f, false }, { 62.4f, 60, 62.4f, false }, { 62.6f, 63, 62.6f, true } } },
        { "limit 2 down", 2, { { 60.0f, 60, 60.0f, false }, { 57.6f, 60, 57.6f, false }, { 57.4f, 57, 57.4f, true } } },
        { "limit 0 down", 0, { { 60.0f, 60, 60.0f, false }, { 59.4f, 59, 59.0f, true } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tracker t;
        int lastId = 0, age = 0;
        for (size_t s = 0; s < c.steps.size(); ++s)
        {
            const Step& step = c.steps[s];
            SCOPED_TRACE("step " + std::to_string(s));
            t.Set(7, step.pitch);
            // Read before the run, so that the difference afterwards is the number of ids this one
            // step took.
            const int before = NextVoiceId.load();
            t.Run(c.maxBend);
            const Voice& v = t.Only();
            EXPECT_EQ(v.note, step.note);
            EXPECT_FLOAT_EQ(v.Pitch(), step.pushed);
            // The first step creates the voice, so it takes an id like a retrigger, though the
            // table marks it false.
            const bool fresh = s == 0 || step.retriggered;
            EXPECT_EQ(NextVoiceId.load() - before, fresh ? 1 : 0);
            // Step 0 has no earlier id to compare with.
            if (s > 0)
            {
                EXPECT_EQ(v.id != lastId, step.retriggered);
            }
            age = fresh ? 1 : age + 1;
            EXPECT_EQ(v.age, age);
            lastId = v.id;
        }
    }
}

// The second run moves from 60 to 61 under limit 0, which forces a retrigger. With preserve the
// new voice keeps strike 70; without it the strike becomes the newest level, 50. A level of 0.2 is
// raised to 1, in the strike and in the level.
TEST(TriggerInsteadOfBending, RetriggeredStrikeIsTheInputStrikeOrItsNewestLevel)
{
    struct Case
    {
        bool preserve;
        float level;
        float strike;
    };
    for (const Case c : { Case { true, 50.0f, 70.0f }, Case { false, 50.0f, 50.0f }, Case { false, 0.2f, 1.0f } })
    {
        SCOPED_TRACE(c.preserve ? "preserve" : "reevaluate");
        Tracker t;
        t.Set(3, 60.0f, 90.0f, 70.0f);
        t.Run(0, c.preserve);
        t.Set(3, 61.0f, c.level);
        t.Run(0, c.preserve);
        EXPECT_EQ(t.Only().note, 61);
        EXPECT_FLOAT_EQ(t.Only().strike, c.strike);
        EXPECT_FLOAT_EQ(t.Only().Level(), std::max(c.level, 1.0f));
    }
}

TEST(TriggerInsteadOfBending, NotesOutsideElevenTo127AndSilentStrikesGetNoVoiceButTakeAnId)
{
    struct Case
    {
        float pitch;
        float strike;
        bool admitted;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Admission goes by the rounded note: 10.6 becomes 11 and gets in, 127.5 becomes 128 and does
    // not.
    const Case cases[] = { { 10.0f, 70.0f, false }, { 10.6f, 70.0f, true }, { 11.0f, 70.0f, true },
                           { 127.0f, 70.0f, true }, { 127.5f, 70.0f, false }, { 128.0f, 70.0f, false },
                           { 60.0f, 0.0f, false }, { 60.0f, nan, false }, { nan, 70.0f, false },
                           { inf, 70.0f, false }, { -1e30f, 70.0f, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.pitch) + " strike " + std::to_string(c.strike));
        Tracker t;
        t.Set(5, c.pitch, 90.0f, c.strike);
        const int before = NextVoiceId.load();
        t.Run(2);
        EXPECT_EQ(NextVoiceId.load() - before, 1);
        EXPECT_EQ(t.state.voices.numVoices, c.admitted ? 1 : 0);
        // A refused voice stays untied: later frames make nothing of it.
        t.Set(5, c.pitch);
        t.Run(2);
        EXPECT_EQ(t.state.voices.numVoices, c.admitted ? 1 : 0);
        // Still one id after two frames, so a refused input is not tried again and an admitted one
        // keeps its voice.
        EXPECT_EQ(NextVoiceId.load() - before, 1);
    }
}

TEST(TriggerInsteadOfBending, VanishedInputsEndTheirVoicesAndTheMapFollowsTheInput)
{
    Tracker t;
    t.Set(1, 60.0f);
    t.Set(2, 64.0f);
    t.Set(3, 67.0f);
    t.Run(4);
    ASSERT_EQ(t.state.voices.numVoices, 3);
    // Ids are read by slot, which relies on the state voices standing in the order in which the
    // inputs were added.
    const int second = t.state.voices.voices[1].id, third = t.state.voices.voices[2].id;
    // Written to the input after the first run, so finding 0.75 in the state shows that harmonics
    // are copied for running voices too, not just at the start.
    t.input.voices.FindVoice(2)->harmonics[4].amplitude = 0.75f;
    t.Remove(1);
    t.Set(2, 64.1f);
    t.Set(3, 67.2f);
    t.Run(4);
    ASSERT_EQ(t.state.voices.numVoices, 2);
    EXPECT_EQ(t.state.voices.voices[0].id, second); // order kept
    EXPECT_EQ(t.state.voices.voices[1].id, third);
    EXPECT_EQ(t.state.voices.voices[0].harmonics[4].amplitude, 0.75f);
    EXPECT_EQ(t.map.Size(), 2);
    EXPECT_EQ(t.state.durationInMs, 2.9f);

    t.input.voices.Clear();
    t.Run(4);
    EXPECT_EQ(t.state.voices.numVoices, 0);
    EXPECT_EQ(t.map.Size(), 0);
}

// Sixteen voices on notes 40 to 55 fill the frame. The first jumps to 45, far beyond limit 0, but
// the new voice finds no room, so the old one must survive with its id and note 40.
TEST(TriggerInsteadOfBending, ARetriggerRefusedByAFullFrameKeepsBendingTheOldVoice)
{
    Tracker t;
    for (int i = 0; i < VoderirFrame::maxVoices; ++i)
        t.Set(100 + i, 40.0f + i);
    t.Run(0);
    // The loop fills up to maxVoices but the count is written out, so a change of maxVoices has to
    // be made here as well.
    ASSERT_EQ(t.state.voices.numVoices, 16);
    const int id = t.state.voices.voices[0].id;
    for (int i = 0; i < VoderirFrame::maxVoices; ++i)
        t.Set(100 + i, i == 0 ? 45.0f : 40.0f + i);
    t.Run(0);
    ASSERT_EQ(t.state.voices.numVoices, 16);
    EXPECT_EQ(t.state.voices.voices[0].id, id);
    EXPECT_EQ(t.state.voices.voices[0].note, 40);
}

TEST(RetriggerBeyondBendRange, SeveralVoicesRetriggerOnAnySemitoneOneVoiceOnlyBeyondTheRange)
{
    struct Case
    {
        const char* name;
        int voices;
        float bentTo;
        bool retriggered;
    };
    // With range 2 a lone voice at 61.9 rounds to 62 and bends on, and 62.6 rounds to 63 and
    // retriggers. With two voices the range no longer matters: 60.6 rounds to 61, one semitone
    // away, and that is enough.
    const Case cases[] = { { "one voice within", 1, 61.9f, false }, { "one voice beyond", 1, 62.6f, true },
                           { "two voices, same semitone", 2, 60.4f, false },
                           { "two voices, next semitone", 2, 60.6f, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tracker t;
        t.Set(1, 60.0f, 90.0f, 70.0f);
        if (c.voices == 2)
            t.Set(2, 70.0f);
        t.RunMidi(2);
        const int id = t.state.voices.voices[0].id;
        // The level drops to 33 so that a retriggered voice, which takes its strike from the
        // level, can be told from one that kept strike 70.
        t.Set(1, c.bentTo, 33.0f);
        if (c.voices == 2)
            t.Set(2, 70.0f);
        t.RunMidi(2);
        ASSERT_EQ(t.state.voices.numVoices, c.voices);
        // Looked up through the map, since a retrigger gives input 1 another state id and the
        // check should not depend on the slot.
        const Voice* v = t.state.voices.FindVoice(*t.map.Find(1));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->id != id, c.retriggered);
        EXPECT_FLOAT_EQ(v->Pitch(), c.bentTo); // never rounded
        if (c.retriggered)
        {
            EXPECT_FLOAT_EQ(v->strike, 33.0f);
        }
    }
}

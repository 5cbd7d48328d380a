// Merging the strings' stage frames: new voices appended in string order, voices followed only on
// their own string, ended ones removed keeping the order, and what is never started.
#include "tracker/modules/StringVoiceMerge.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct Strings
{
    VoderirFrame frames[6];
    VoderirFrame output;
    StringVoiceMerge merge;

    // Stage s holds one voice.
    VoderirFrame::Voice& Play(int s, int id, int note, int age = 1, float strike = 5.0f)
    {
        frames[s].voices.Clear();
        VoderirFrame::Voice* v = frames[s].voices.AddVoice(VoderirFrame::Voice(id, note, strike, float(note), false, 0));
        v->age = age;
        return *v;
    }
    void Silence(int s) { frames[s].voices.Clear(); }
    void Merge()
    {
        const VoderirFrame* const results[6] = { &frames[0], &frames[1], &frames[2], &frames[3], &frames[4], &frames[5] };
        merge.Merge(results, output, 5.8f);
    }
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (int i = 0; i < output.voices.numVoices; ++i)
            ids.push_back(output.voices.voices[i].id);
        return ids;
    }
};
}

TEST(StringVoiceMerge, NewVoicesJoinInStringOrderAndHeldOnesCarryTheirHistory)
{
    auto s = std::make_unique<Strings>();
    VoderirFrame::Voice& first = s->Play(3, 30, 60);
    first.SetPitch(60.2f);
    first.SetLevel(0.4f); // a level below 1 is carried as 1
    s->Play(1, 10, 45);
    s->Merge();
    EXPECT_EQ(s->Ids(), (std::vector<int> { 10, 30 }));
    EXPECT_EQ(s->merge.voiceString[0], 1);
    EXPECT_EQ(s->merge.voiceString[1], 3);
    const auto& started = s->output.voices.voices[1];
    EXPECT_EQ(started.age, 1);
    EXPECT_EQ(started.note, 60);
    EXPECT_FLOAT_EQ(started.Pitch(), 60.2f);
    EXPECT_FLOAT_EQ(started.Level(), 1.0f);

    VoderirFrame::Voice& held = s->Play(3, 30, 60, 3);
    held.SetPitch(60.4f);
    held.SetLevel(7.0f);
    s->Play(1, 10, 45, 3);
    s->Merge();
    EXPECT_EQ(s->Ids(), (std::vector<int> { 10, 30 }));
    EXPECT_EQ(s->output.voices.voices[1].age, 2);
    EXPECT_FLOAT_EQ(s->output.voices.voices[1].Pitch(), 60.4f);
    EXPECT_FLOAT_EQ(s->output.voices.voices[1].Level(), 7.0f);

    // String 1 ends while string 5 starts: removed, the rest keep their order, the new one last.
    s->Silence(1);
    s->Play(5, 50, 70);
    s->Merge();
    EXPECT_EQ(s->Ids(), (std::vector<int> { 30, 50 }));
    EXPECT_EQ(s->merge.voiceString[0], 3);
    EXPECT_EQ(s->merge.voiceString[1], 5);
    EXPECT_EQ(s->merge.voiceString[2], -1);
}

TEST(StringVoiceMerge, VoicesAreFollowedOnlyOnTheirStringAndDoubtfulOnesAreNotStarted)
{
    auto s = std::make_unique<Strings>();
    s->Play(0, 100, 40);
    s->Merge();
    ASSERT_EQ(s->Ids(), (std::vector<int> { 100 }));

    // The voice's id going on on another string: it ends with its own string.
    s->Silence(0);
    s->Play(2, 100, 40, 3);
    s->Merge();
    EXPECT_TRUE(s->Ids().empty());

    struct Case
    {
        const char* name;
        int note, age;
        float strike;
        bool started;
    };
    const Case cases[] = { { "plain", 50, 1, 2.0f, true },     { "not new", 50, 2, 2.0f, false },
                           { "no strike", 50, 1, 0.0f, false }, { "note 10", 10, 1, 2.0f, false },
                           { "note 128", 128, 1, 2.0f, false }, { "note 11", 11, 1, 2.0f, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto fresh = std::make_unique<Strings>();
        fresh->Play(4, 400, c.note, c.age, c.strike);
        fresh->Merge();
        EXPECT_EQ(fresh->output.voices.numVoices, c.started ? 1 : 0);
    }

    // Two strings' stages carrying one id: the first string starts it, the second does not.
    auto twice = std::make_unique<Strings>();
    twice->Play(1, 7, 45);
    twice->Play(2, 7, 50);
    // A stage's second voice is not read.
    twice->frames[4].voices.Clear();
    twice->frames[4].voices.AddVoice(VoderirFrame::Voice(8, 0, 2.0f, 0.0f, false, 0));
    twice->frames[4].voices.AddVoice(VoderirFrame::Voice(9, 64, 2.0f, 64.0f, false, 0));
    twice->Merge();
    EXPECT_EQ(twice->Ids(), (std::vector<int> { 7 }));
    EXPECT_EQ(twice->merge.voiceString[0], 1);
}

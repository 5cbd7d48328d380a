#include "modules/framework/NoteConversions.h"
#include "tracker/frontend/NoteStateUpdate.h"
#include "tracker/frontend/TemporalTracking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double kBinWidth = 44100.0 / 8192.0;

// A record in which the given pitches (fractional pitches land in their rounded slot) hold
// salience with their exact fundamental.
std::unique_ptr<SalienceRecord> RecordOf(const std::vector<float>& pitches, float salience = 1.0f)
{
    auto record = std::make_unique<SalienceRecord>();
    record->binWidth = float(kBinWidth);
    for (float p : pitches)
    {
        const int slot = int(std::floor(p + 0.5f));
        record->bestF0[slot] = float(PitchToHz(p) / kBinWidth);
        record->salience[slot] = salience;
    }
    return record;
}

uint64_t SetOf(const std::vector<int>& notes)
{
    uint64_t set = 0;
    for (int n : notes)
        set |= NoteBit(n);
    return set;
}

struct Update
{
    VoderirFrame::VoiceVector voices;
    uint8_t ages[kSaliencePitches];
    float levels[kSaliencePitches][kSalienceHarmonics] = {};
    int modeA = 0, modeB = 0;
    NoteContinuity* continuity = nullptr;

    Update() { std::fill(std::begin(ages), std::end(ages), uint8_t(255)); }

    void Hop(const std::vector<int>& notes, const SalienceRecord& record)
    {
        UpdateNoteStates(voices, SetOf(notes), ages, kBinWidth, modeA, modeB, record, levels, 44100, nullptr,
                         continuity);
    }
    std::vector<int> Notes() const
    {
        std::vector<int> out;
        for (int i = 0; i < voices.LiveCount(); ++i)
            out.push_back(voices.voices[i].note);
        return out;
    }
};

// A voice of note 60 whose pitch history reads `recent` for the newest `recentHops` entries and
// `earlier` before, and whose fourth history reads `tonalSince` since the step and 1 before.
VoderirFrame::Voice SteppedVoice(float earlier, float recent, int recentHops, float tonalSince)
{
    VoderirFrame::Voice v(5000, 60, 100.0f, earlier, false, 0);
    v.pitchHistory.PushRepeated(earlier, 20);
    v.pitchHistory.PushRepeated(recent, recentHops);
    v.fourthHistory.PushRepeated(1.0f, 20);
    v.fourthHistory.PushRepeated(tonalSince, recentHops);
    v.age = 30;
    return v;
}
} // namespace

TEST(MatchPitchToSalience, ChoosesAQualifyingNeighbourSlot)
{
    auto record = RecordOf({60.0f, 61.0f}, 1.0f);
    record->salience[61] = 2.0f;
    struct Case
    {
        float pitch, tolerance, measured, salience;
    };
    const Case cases[] = {
        {60.0f, 0.04f, 60.0f, 1.0f},   // slot 61 lies a semitone away: outside 0.04
        {60.0f, 5000.0f, 61.0f, 2.0f}, // every slot qualifies: the greatest salience wins
        {60.4f, 0.04f, 61.0f, 2.0f},   // 0.6 semitone: slot 61 qualifies and holds more
        {59.8f, 0.04f, 60.0f, 1.0f},
        {65.0f, 0.04f, 0.0f, 0.0f},    // nothing near
        {91.6f, 5000.0f, 0.0f, 0.0f},  // slots 92 and 93 lie outside the record
        {NAN, 5000.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        const MatchedPitch m = MatchPitchToSalience(*record, c.pitch, c.tolerance);
        EXPECT_NEAR(m.pitch, c.measured, 1e-3) << c.pitch << " " << c.tolerance;
        EXPECT_EQ(m.salience, c.salience) << c.pitch;
    }
}

TEST(RefinePeriod, FindsTheRepeatingLagOrKeepsThePeriod)
{
    GuitarSpectrumProcessor processor(1, 1152);
    std::vector<float> sine(1152);
    const double period = 100.3;
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = float(0.1 * std::sin(2.0 * M_PI * double(i) / period));
    processor.stft->Push(sine.data(), uint32_t(sine.size()), 1.0f);
    EXPECT_NEAR(RefinePeriod(&processor, 99.0f), period, 0.2);
    // Longer than half the history over 1.02: no whole period fits.
    EXPECT_EQ(RefinePeriod(&processor, 600.0f), 600.0f);
    EXPECT_EQ(RefinePeriod(nullptr, 99.0f), 99.0f);

    // So loud that no lag gets under the bound: the period stays (0 would be an infinite pitch).
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1000.0f, 1000.0f);
    for (float& x : sine)
        x = noise(rng);
    processor.stft->Push(sine.data(), uint32_t(sine.size()), 1.0f);
    EXPECT_EQ(RefinePeriod(&processor, 99.0f), 99.0f);
}

TEST(RefinePeriod, WiderReachFindsTheSemitoneBelowAndSearchesAsOneLagAtATime)
{
    GuitarSpectrumProcessor processor(1, 1152);
    std::vector<float> tone(1152);
    const double period = 100.3;
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.1 * std::sin(2.0 * M_PI * double(i) / period) + 0.03 * std::sin(6.0 * M_PI * double(i) / period));
    processor.stft->Push(tone.data(), uint32_t(tone.size()), 1.0f);
    const float semitoneUp = float(period / std::pow(2.0, 1.0 / 12.0));
    EXPECT_GT(std::fabs(RefinePeriod(&processor, semitoneUp) - period), 3.0); // 2 % reaches no further
    EXPECT_NEAR(RefinePeriod(&processor, semitoneUp, 0.065f), period, 0.2);

    // Every lag's sum as a plain loop over one lag at a time has it, bit for bit, whatever the
    // count of lags searched.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] += noise(rng);
    processor.stft->Push(tone.data(), uint32_t(tone.size()), 1.0f);
    const float* x = processor.stft->History().data();
    for (float p = 30.0f; p < 560.0f; p *= 1.07f)
        for (float reach : {0.02f, 0.065f})
        {
            const auto periods = int32_t(0.5f * 1152.0f / (1.02f * p));
            if (periods == 0)
                continue;
            const float length = float(periods) * p;
            const float span = reach > 0.02f ? std::min(reach * length, 0.4f * p) : reach * length;
            const int32_t centre = int32_t(std::floor(length + 0.5f)), spread = int32_t(std::floor(span + 0.5f));
            float best = 100000.0f;
            int32_t bestLag = 0;
            for (int32_t lag = std::max(centre - spread, 1); lag <= std::min(centre + spread, 1152 - 512); ++lag)
            {
                float distance = 0.0f;
                for (int32_t i = 0; i < 512; ++i)
                {
                    const float d = x[1151 - i] - x[1151 - i - lag];
                    distance += d * d;
                }
                if (distance < best)
                {
                    best = distance;
                    bestLag = lag;
                }
            }
            EXPECT_EQ(RefinePeriod(&processor, p, reach), bestLag == 0 ? p : float(bestLag) / float(periods))
                << p << " " << reach;
        }
}

TEST(UpdateNoteStates, SmoothsHarmonicAmplitudesAndLevels)
{
    auto record = RecordOf({60.0f});
    Update u;
    // Incoming amplitude per hop (every harmonic alike) and the smoothed amplitude expected: the
    // value at age 1, the running maximum at ages 2..5, from age 6 at most 10 % less per hop.
    const float incoming[] = {1, 3, 2, 5, 4, 1, 1, 1, 4, 6};
    const float smoothed[] = {1, 3, 3, 5, 5, 4.5f, 4.05f, 3.645f, 3.645f, 3.645f};
    for (int hop = 0; hop < 10; ++hop)
    {
        for (int h = 1; h <= 11; ++h)
            u.levels[60][h] = incoming[hop];
        u.Hop({60}, *record);
        ASSERT_EQ(u.voices.LiveCount(), 1);
        const auto& v = u.voices.voices[0];
        EXPECT_EQ(v.age, hop + 1);
        for (int h = 0; h < 11; ++h)
            EXPECT_NEAR(v.harmonics[h].smoothedAmplitude, smoothed[hop], 1e-4) << hop;
        EXPECT_NEAR(v.Level(), 110.0f * smoothed[hop], 1e-3);
        if (hop > 0) // a voice gets its harmonic frequencies once it continues
        {
            EXPECT_NEAR(v.harmonics[2].frequency, 3.0 * PitchToHz(60.0), 0.01);
        }
        EXPECT_FLOAT_EQ(v.strike, 110.0f); // the level of the first hop
    }
}

TEST(UpdateNoteStates, PolyphonicVoicesKeepIdsAndStringsAndEnd)
{
    auto record = RecordOf({40, 47, 52, 56, 59, 64});
    Update u;
    u.Hop({40, 47, 52, 56, 59, 64}, *record);
    ASSERT_EQ(u.Notes(), (std::vector<int>{40, 47, 52, 56, 59, 64}));
    std::vector<int> ids;
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(u.voices.voices[i].tag, i);
        ids.push_back(u.voices.voices[i].id);
        EXPECT_EQ(u.voices.voices[i].age, 1);
    }
    u.Hop({40, 47, 52, 56, 59, 64}, *record);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(u.voices.voices[i].id, ids[i]);
        EXPECT_EQ(u.voices.voices[i].tag, i);
        EXPECT_EQ(u.voices.voices[i].age, 2);
    }
    // Two notes leave: the others keep their place, id and string.
    u.Hop({40, 52, 59, 64}, *record);
    EXPECT_EQ(u.Notes(), (std::vector<int>{40, 52, 59, 64}));
    EXPECT_EQ(u.voices.voices[1].id, ids[2]);
    for (int modeA : {0, 2})
    {
        u.modeA = modeA;
        u.Hop({}, *record);
        EXPECT_EQ(u.voices.LiveCount(), 0);
        u.Hop({40, 52, 59, 64}, *record);
    }
}

TEST(UpdateNoteStates, SixteenVoicesAtMost)
{
    std::vector<int> notes;
    std::vector<float> pitches;
    for (int n = 40; n <= 56; ++n)
    {
        notes.push_back(n);
        pitches.push_back(float(n));
    }
    auto record = RecordOf(pitches);
    Update u;
    const int32_t firstId = NextVoiceId.load();
    u.Hop(notes, *record);
    ASSERT_EQ(u.voices.LiveCount(), 16);
    EXPECT_EQ(u.Notes().back(), 55); // the 17th note gets no voice
    EXPECT_EQ(u.voices.voices[0].id, firstId);
    EXPECT_EQ(u.voices.voices[15].id, firstId + 15);
    u.Hop(notes, *record);
    EXPECT_EQ(u.voices.LiveCount(), 16);
}

TEST(UpdateNoteStates, YoungerHypothesisAgeRestartsAPolyphonicVoice)
{
    auto record = RecordOf({60.0f, 64.0f});
    Update u;
    for (int hop = 0; hop < 20; ++hop)
        u.Hop({60, 64}, *record);
    const int oldId = u.voices.voices[0].id;
    u.ages[60] = 12; // older than the limit of 10 hops: no restart
    u.Hop({60, 64}, *record);
    EXPECT_EQ(u.voices.voices[0].id, oldId);
    u.ages[60] = 5;
    u.Hop({60, 64}, *record);
    ASSERT_EQ(u.voices.LiveCount(), 2);
    EXPECT_EQ(u.voices.voices[0].note, 64);
    EXPECT_EQ(u.voices.voices[1].note, 60);
    EXPECT_NE(u.voices.voices[1].id, oldId);
    EXPECT_EQ(u.voices.voices[1].age, 1);
}

TEST(UpdateNoteStates, ASoundingNoteRestartsOnlyOnAPluckOfItsOwn)
{
    struct Case
    {
        const char* what;
        int pluckHopsAgo; // on note 60; NoteContinuity::kNoPluck for none
        float growth;     // of note 60's partials
        int otherPluckHopsAgo; // on note 67, which starts in this hop
        bool restarts;
    };
    const Case cases[] = {
        {"a pluck of its own", 1, 4.0f, NoteContinuity::kNoPluck, true},
        {"no pluck: the hypothesis was lost and found again", NoteContinuity::kNoPluck, 4.0f,
         NoteContinuity::kNoPluck, false},
        {"a pluck without growth: another string's attack", 1, 1.2f, NoteContinuity::kNoPluck, false},
        {"the fifth above plucked with it", 1, 4.0f, 1, false},
        {"the fifth above plucked before it", 1, 4.0f, 3, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto record = RecordOf({60.0f, 67.0f});
        NoteContinuity continuity;
        Update u;
        u.continuity = &continuity;
        for (int hop = 0; hop < 20; ++hop)
            u.Hop({60}, *record);
        const int oldId = u.voices.voices[0].id;
        u.ages[60] = 2;
        continuity.hopsSincePluck[60] = uint8_t(c.pluckHopsAgo);
        continuity.growth[60] = c.growth;
        continuity.hopsSincePluck[67] = uint8_t(c.otherPluckHopsAgo);
        u.Hop({60, 67}, *record);
        ASSERT_EQ(u.voices.LiveCount(), 2);
        const auto* voice = u.voices.voices[0].note == 60 ? &u.voices.voices[0] : &u.voices.voices[1];
        EXPECT_EQ(voice->id != oldId, c.restarts);
    }
}

TEST(UpdateNoteStates, ANoteLostForAHopAsAnotherStringIsPluckedIsHeldOver)
{
    auto record = RecordOf({55.0f, 64.0f});
    NoteContinuity continuity;
    Update u;
    u.continuity = &continuity;
    for (int hop = 0; hop < 20; ++hop)
        u.Hop({55}, *record);
    const int id = u.voices.voices[0].id;
    continuity.hopsSincePluck[64] = 0;
    u.Hop({64}, *record); // 64 is plucked and starts, 55 is lost for two hops
    EXPECT_EQ(continuity.heldOver, NoteBit(55));
    continuity.hopsSincePluck[64] = 1;
    u.Hop({64}, *record);
    u.Hop({55, 64}, *record);
    ASSERT_EQ(u.Notes(), (std::vector<int>{55, 64}));
    EXPECT_EQ(u.voices.voices[0].id, id);
    // Lost for longer than that, it ends; lost while nothing is plucked, it ends at once.
    for (int hop = 0; hop < 3; ++hop)
        u.Hop({64}, *record);
    EXPECT_EQ(u.Notes(), (std::vector<int>{64}));
    u.Hop({55, 64}, *record);
    for (int hop = 0; hop < 20; ++hop)
        u.Hop({55, 64}, *record);
    continuity.hopsSincePluck[64] = NoteContinuity::kNoPluck;
    u.Hop({64}, *record);
    EXPECT_EQ(u.Notes(), (std::vector<int>{64}));
    EXPECT_EQ(continuity.heldOver, 0u);
}

TEST(UpdateNoteStates, HopsSincePluckCountFromAnOnsetAfterItsCountdownRanOut)
{
    NoteContinuity continuity;
    int32_t before[kSaliencePitches] = {}, after[kSaliencePitches] = {};
    after[60] = kOnsetCountdownHops; // fires after a quiet spell: a pluck
    CountHopsSincePluck(before, after, continuity.hopsSincePluck);
    EXPECT_EQ(continuity.hopsSincePluck[60], 0);
    EXPECT_EQ(continuity.hopsSincePluck[61], NoteContinuity::kNoPluck);
    before[60] = kOnsetCountdownHops; // fires again during the same attack
    CountHopsSincePluck(before, after, continuity.hopsSincePluck);
    EXPECT_EQ(continuity.hopsSincePluck[60], 1);
    before[60] = 1; // the countdown ran out: a new pluck
    CountHopsSincePluck(before, after, continuity.hopsSincePluck);
    EXPECT_EQ(continuity.hopsSincePluck[60], 0);
}

TEST(UpdateNoteStates, MonophonicFretChangesAndBends)
{
    struct Case
    {
        const char* what;
        float earlier, recent;
        int recentHops;
        float tonalSince;
        int note;        // the hop's single note
        float measured;  // what the record holds
        bool restarts;
        int noteAfter;
    };
    const Case cases[] = {
        {"steady", 60.0f, 60.0f, 0, 1.0f, 60, 60.0f, false, 60},
        {"a step found 4 hops back", 60.0f, 61.0f, 4, 1.0f, 61, 61.0f, true, 61},
        {"a step 5 back with a dip in the tonal value", 60.0f, 61.0f, 5, 0.5f, 61, 61.0f, true, 61},
        {"a step 5 back without a dip", 60.0f, 61.0f, 5, 0.9f, 61, 61.0f, false, 60},
        {"1.5 semitones off the grid", 60.0f, 61.5f, 4, 1.0f, 62, 61.5f, false, 60},
        {"a jump of 2 semitones", 60.0f, 62.0f, 1, 1.0f, 62, 62.0f, true, 62},
        {"3 semitones from the note", 60.0f, 60.0f, 0, 1.0f, 63, 60.0f, false, 60},
        {"more than 4 from the note", 60.0f, 60.0f, 0, 1.0f, 65, 60.0f, true, 65},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto record = RecordOf({c.measured});
        Update u;
        u.modeA = u.modeB = 2;
        u.voices.AddVoice(SteppedVoice(c.earlier, c.recent, c.recentHops, c.tonalSince));
        u.Hop({c.note}, *record);
        ASSERT_EQ(u.voices.LiveCount(), 1);
        EXPECT_EQ(u.voices.voices[0].id != 5000, c.restarts);
        EXPECT_EQ(u.voices.voices[0].note, c.noteAfter);
        if (!c.restarts)
        {
            EXPECT_NEAR(u.voices.voices[0].Pitch(), c.measured, 0.01);
        }
    }
}

TEST(UpdateNoteStates, PitchesAboveTheRecordReadNoFundamental)
{
    // Note 91 measured at 91.6: its harmonic slot rounds to 92, outside the record, whose
    // neighbours both count as no salience.
    auto record = RecordOf({91.0f});
    record->bestF0[91] = float(PitchToHz(91.6) / kBinWidth);
    record->salience[91] = -10000.0f;
    Update u;
    u.Hop({91}, *record);
    u.Hop({91}, *record);
    ASSERT_EQ(u.voices.LiveCount(), 1);
    EXPECT_NEAR(u.voices.voices[0].Pitch(), 91.6f, 0.01f);
    EXPECT_EQ(u.voices.voices[0].harmonics[0].frequency, 0.0);
}

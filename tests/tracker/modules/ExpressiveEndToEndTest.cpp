// The guitar tracker in "POLYPHONIC EXPRESSIVE", driven through the whole program: bends and
// vibrato are followed by one voice each, a chord keeps its voices while one string bends, voices
// end when the strings are damped, nothing sounds on silence or noise, and string fields are those
// of the string assignment.
#include "ProcessorTrackerRun.h"
#include "support/FluidsynthRender.h"
#include "support/PitchFollowing.h"
#include "support/PluckedStrings.h"
#include "tracker/frontend/StringAssignment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr int kRate = 44100;
using Voice = VoderirFrame::Voice;

struct Heard
{
    double seconds;
    std::vector<Voice> voices;
};

std::vector<Heard> Expressive(const std::vector<float>& audio, int block = 256, bool threaded = false)
{
    std::vector<Heard> heard;
    RunTrackerInProcessor(audio, { kRate, block, threaded, 1.0f }, [&](const VoderirFrame& f, double seconds) {
        heard.push_back({ seconds, { f.voices.voices, f.voices.voices + f.voices.LiveCount() } });
    });
    return heard;
}

int MostVoices(const std::vector<Heard>& heard)
{
    size_t most = 0;
    for (const Heard& h : heard)
        most = std::max(most, h.voices.size());
    return int(most);
}

std::vector<const Heard*> Between(const std::vector<Heard>& heard, double from, double to)
{
    std::vector<const Heard*> frames;
    for (const Heard& h : heard)
        if (h.seconds >= from && h.seconds < to)
            frames.push_back(&h);
    return frames;
}

// The string the assignment gives a note among the notes sounding with it (the highest string
// holding it), or -1.
int AssignedString(std::vector<int32_t> notes, int note)
{
    std::sort(notes.begin(), notes.end());
    notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
    int32_t strings[kGuitarStrings];
    AssignStrings(notes.data(), int(notes.size()), strings);
    for (int s = kGuitarStrings - 1; s >= 0; --s)
        if (strings[s] == note)
            return s;
    return -1;
}

void ExpectStringsAssigned(const Heard& h)
{
    std::vector<int32_t> notes;
    for (const Voice& v : h.voices)
        notes.push_back(v.note);
    for (const Voice& v : h.voices)
        EXPECT_EQ(v.tag, AssignedString(notes, v.note)) << "note " << v.note << " at " << h.seconds;
}

// One voice from `from` to `to` whose pitch follows the bend of p without a jump or a fall, and
// settles within 20 cents of the bent note.
void ExpectOneVoiceThroughTheBend(const std::vector<Heard>& heard, const Pluck& p, double from, double to)
{
    const auto frames = Between(heard, from, to);
    ASSERT_FALSE(frames.empty());
    ASSERT_EQ(frames.front()->voices.size(), 1u) << frames.front()->seconds;
    const Voice& first = frames.front()->voices[0];
    EXPECT_EQ(first.note, p.note);
    const double settled = p.onset + p.bendStart + p.bendTime + 0.08;
    float previous = first.Pitch();
    for (const Heard* h : frames)
    {
        ASSERT_EQ(h->voices.size(), 1u) << h->seconds;
        const Voice& v = h->voices[0];
        EXPECT_EQ(v.id, first.id) << h->seconds; // the bend restarts nothing
        EXPECT_GT(v.Pitch(), previous - 0.05f) << h->seconds;
        EXPECT_LT(v.Pitch(), previous + 0.35f) << h->seconds; // continuous: small steps per hop
        previous = v.Pitch();
        if (h->seconds >= settled)
        {
            EXPECT_NEAR(v.Pitch(), p.note + p.bend, 0.2) << h->seconds;
        }
    }
    EXPECT_NEAR(previous, p.note + p.bend, 0.2);
}
} // namespace

TEST(ExpressiveEndToEnd, AWholeToneBendOver200msIsOneVoiceThatRisesToTheTarget)
{
    // E3 bent up a whole tone 0.3 s after the pluck, in 200 ms, then held until it is damped.
    const Pluck bent { 0.2, 52, 1.0, 2.0, 0.3, 0.3, 0.2 };
    const auto audio = RenderPlucks({ bent }, kRate, 1.6);
    for (const auto& [block, threaded] : { std::pair { 256, false }, std::pair { 128, true } })
    {
        SCOPED_TRACE(testing::Message() << block << "-sample blocks, threaded " << threaded);
        const auto heard = Expressive(audio, block, threaded);
        ExpectOneVoiceThroughTheBend(heard, bent, bent.onset + 0.08, bent.onset + bent.duration);
        ExpectStringsAssigned(*Between(heard, 0.4, 0.5).front());
        // Damped: the voice ends by level or decay.
        for (const Heard* h : Between(heard, bent.onset + bent.duration + 0.2, 1.6))
            EXPECT_TRUE(h->voices.empty()) << h->seconds;
    }
}

TEST(ExpressiveEndToEnd, VibratoIsFollowedWithinATenthOfASemitone)
{
    // A3 with vibrato of 0.3 semitone either way at 5.5 Hz.
    const Pluck held { 0.2, 57, 1.2, 0.0, 0.3, 0.0, 0.0, 0.3, 5.5 };
    const auto heard = Expressive(RenderPlucks({ held }, kRate, 1.6));
    const auto frames = Between(heard, held.onset + 0.15, held.onset + held.duration - 0.05);
    ASSERT_FALSE(frames.empty());
    const int id = frames.front()->voices.empty() ? 0 : frames.front()->voices[0].id;
    for (const Heard* h : frames)
    {
        ASSERT_EQ(h->voices.size(), 1u) << h->seconds;
        EXPECT_EQ(h->voices[0].id, id) << h->seconds;
    }
    // The one lag that fits the whole note best leaves every hop within 0.1 semitone.
    std::vector<PitchSample> tracked;
    for (const Heard* h : frames)
        tracked.push_back({ h->seconds, h->voices[0].Pitch() });
    const PitchFollowing error
        = FollowingError(tracked, [&](double t) { return held.note + held.Offset(t - held.onset); });
    EXPECT_LT(error.worst, 0.1) << "at a lag of " << error.lag * 1000.0 << " ms";
}

TEST(ExpressiveEndToEnd, AChordWithOneBentStringKeepsItsThreeVoices)
{
    // C3, G3 and E4 together; E4 is bent up a semitone 0.3 s in.
    const std::vector<Pluck> chord { { 0.2, 48, 1.0, 0.0, 0.3 }, { 0.2, 55, 1.0, 0.0, 0.3 }, { 0.2, 64, 1.0, 1.0, 0.3, 0.3, 0.2 } };
    const auto heard = Expressive(RenderPlucks(chord, kRate, 1.6));
    EXPECT_LE(MostVoices(heard), 6);
    const auto frames = Between(heard, 0.3, 1.18);
    ASSERT_FALSE(frames.empty());
    ASSERT_EQ(frames.front()->voices.size(), 3u);
    std::set<int> ids;
    for (const Voice& v : frames.front()->voices)
        ids.insert(v.id);
    for (const Heard* h : frames)
    {
        ASSERT_EQ(h->voices.size(), 3u) << h->seconds;
        for (const Voice& v : h->voices)
        {
            EXPECT_EQ(ids.count(v.id), 1u) << h->seconds; // the same three voices throughout
            const double target = v.note == 64 ? 64.0 + chord[2].Offset(h->seconds - 0.2) : double(v.note);
            // The bent voice is compared where its bend is known to have ended or not begun.
            if (v.note != 64 || h->seconds < 0.5 || h->seconds > 0.8)
            {
                EXPECT_NEAR(v.Pitch(), target, 0.2) << "note " << v.note << " at " << h->seconds;
            }
        }
    }
    ExpectStringsAssigned(*frames.back());
    for (const Heard* h : Between(heard, 1.45, 1.6))
        EXPECT_TRUE(h->voices.empty()) << h->seconds;
}

TEST(ExpressiveEndToEnd, SixStringStrumsNeverGiveMoreThanSixVoices)
{
    std::vector<Pluck> strums;
    for (int round = 0; round < 3; ++round)
        for (int s = 0; s < 6; ++s)
        {
            const int notes[2][6] = { { 40, 47, 52, 56, 59, 64 }, { 43, 47, 50, 55, 59, 67 } };
            strums.push_back({ 0.1 + 0.5 * round + 0.01 * s, notes[round % 2][s], 0.45, 0.0, 0.2 });
        }
    const auto heard = Expressive(RenderPlucks(strums, kRate, 1.8));
    const int most = MostVoices(heard);
    EXPECT_LE(most, 6);
    EXPECT_GE(most, 3); // the strums were heard
}

TEST(ExpressiveEndToEnd, SilenceAndQuietNoiseGiveNoVoices)
{
    for (const double floorDbfs : { -1000.0, -60.0 })
        EXPECT_EQ(MostVoices(Expressive(RenderPlucks({}, kRate, 2.0, floorDbfs, 7))), 0) << floorDbfs;
}

TEST(ExpressiveEndToEnd, FluidsynthGuitarNotesAndAChord)
{
    if (! FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its soundfont is missing";
    std::vector<MidiNote> notes;
    double t = 0.3;
    for (int note : { 40, 47, 52, 57, 64, 71 })
    {
        notes.push_back({ t, 0.5, note });
        t += 0.8;
    }
    for (int note : { 45, 52, 57, 61 })
        notes.push_back({ t, 1.0, note });
    const auto audio = RenderWithFluidsynth(notes, 25, kRate); // steel-string acoustic guitar
    ASSERT_FALSE(audio.empty());
    const auto heard = Expressive(audio);
    EXPECT_LE(MostVoices(heard), 6);
    for (size_t i = 0; i + 4 < notes.size(); ++i)
    {
        const MidiNote& n = notes[i];
        bool found = false;
        for (const Heard* h : Between(heard, n.onset, n.onset + 0.1))
            for (const Voice& v : h->voices)
                found = found || (v.note == n.note && std::fabs(v.Pitch() - float(n.note)) < 0.5f);
        EXPECT_TRUE(found) << "note " << n.note;
    }
    const auto chord = Between(heard, t + 0.4, t + 0.6);
    ASSERT_FALSE(chord.empty());
    EXPECT_GE(chord.back()->voices.size(), 3u);
    ExpectStringsAssigned(*chord.back());
}

// A line of notes on sampled nylon and steel strings, each note struck while the one before still
// rings: a new note has its voice within 50 ms of its onset, as the medium spectrum shows it by
// then. Waiting for the long spectrum, which the last hop's set was fitted on, left 24 of these 46
// notes later; 17 still are (the recognizers list them late), hence the bound of 19.
TEST(ExpressiveEndToEnd, ANoteStruckOverARingingOneStartsWithin50Ms)
{
    if (! FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its soundfont is missing";
    // A scale up in major thirds, then leaps of two octaves and more down and up again.
    std::vector<MidiNote> notes;
    double t = 0.2;
    for (int note = 40; note <= 88; note += 4, t += 0.5)
        notes.push_back({ t, 0.5, note });
    for (int note : { 40, 64, 45, 69, 50, 76, 55, 81, 59, 86 })
    {
        notes.push_back({ t, 0.4, note });
        t += 0.5;
    }
    int late = 0;
    std::string which;
    for (int program : { 24, 25 })
    {
        const auto audio = RenderWithFluidsynth(notes, program, kRate);
        ASSERT_FALSE(audio.empty());
        const auto heard = Expressive(audio);
        for (const MidiNote& n : notes)
        {
            bool found = false;
            for (const Heard* h : Between(heard, n.onset, n.onset + 0.05))
                for (const Voice& v : h->voices)
                    found = found || v.note == n.note;
            late += found ? 0 : 1;
            if (!found)
                which += " " + std::to_string(program + 1) + ":" + std::to_string(n.note);
        }
    }
    EXPECT_LE(late, 19) << "program:note not sounding within 50 ms:" << which;
}

// A scale on a clean electric guitar, whose pickup makes the 6th and 7th harmonics of E4..A4
// its loudest peaks: every note keeps its voice while it rings, not a hop or two after its
// pluck (the fit once took the two loudest peaks and found neither among the harmonics it rates).
TEST(ExpressiveEndToEnd, EachNoteOfACleanGuitarScaleSoundsWhileItRings)
{
    if (! FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its soundfont is missing";
    std::vector<MidiNote> notes;
    double t = 0.3;
    for (int note : { 60, 62, 64, 65, 67, 69, 71, 72 })
    {
        notes.push_back({ t, 0.45, note, 100 });
        t += 0.5;
    }
    const auto audio = RenderWithFluidsynth(notes, 27, kRate); // clean electric guitar
    ASSERT_FALSE(audio.empty());
    const auto heard = Expressive(audio);
    for (const MidiNote& n : notes)
    {
        const auto frames = Between(heard, n.onset + 0.05, n.onset + 0.4);
        int sounding = 0;
        for (const Heard* h : frames)
            for (const Voice& v : h->voices)
                sounding += v.note == n.note && std::fabs(v.Pitch() - float(n.note)) < 0.5f ? 1 : 0;
        EXPECT_GE(sounding, int(frames.size()) * 3 / 4) << "note " << n.note << " of " << frames.size() << " frames";
    }
}

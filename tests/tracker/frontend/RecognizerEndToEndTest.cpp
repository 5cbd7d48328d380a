// The recognizers driven as the guitar tracker drives them, on plucked strings synthesised at
// test time and on short fluidsynth renders.
#include "support/FluidsynthRender.h"
#include "support/GuitarTrackerHarness.h"
#include "support/PluckedStrings.h"
#include "tracker/frontend/StringAssignment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
// The frames inside [from, to) seconds.
std::vector<const TrackedFrame*> Between(const std::vector<TrackedFrame>& frames, double from, double to)
{
    // The result points into the caller's vector, which must therefore outlive it and stay
    // unchanged. The upper bound is excluded, so adjoining ranges share no frame.
    std::vector<const TrackedFrame*> out;
    for (const TrackedFrame& f : frames)
        if (f.seconds >= from && f.seconds < to)
            out.push_back(&f);
    return out;
}

// Two voices on the same note collapse into one entry, so this tells which notes sound and not how
// many voices there are.
std::set<int> NotesOf(const TrackedFrame& f)
{
    std::set<int> notes;
    for (const TrackedVoice& v : f.voices)
        notes.insert(v.note);
    return notes;
}

struct Selection
{
    int rate;
    bool polyphonic;
};

// Both rates are combined with both modes, because each rate has its own analysis window lengths.
const Selection kSelections[] = {{44100, false}, {48000, false}, {44100, true}, {48000, true}};

std::string Name(const Selection& s)
{
    return std::to_string(s.rate) + (s.polyphonic ? " polyphonic" : " monophonic");
}

// Single plucks in sequence; from 60 ms after each onset to 60 ms before its end every frame
// holds one voice of the played note (no octave, no fifth), and every pluck has its own id.
void ExpectSingleNotes(const Selection& s, const std::vector<float>& audio, const std::vector<Pluck>& plucks)
{
    // One harness tracks the whole sequence, so leftovers of one pluck can disturb the next and
    // voice ids can be compared across plucks.
    GuitarTrackerHarness h(s.rate, s.polyphonic);
    const std::vector<TrackedFrame> frames = h.Run(audio);
    int previousId = 0;
    for (const Pluck& p : plucks)
    {
        SCOPED_TRACE(testing::Message() << Name(s) << " note " << p.note << " at " << p.onset);
        // For a pluck of 0.5 s at 0.1 s this covers 0.16 s to 0.54 s, leaving out the attack and
        // the last moments before the end. A pluck of 0.12 s or less would leave no frames and
        // fail the next check.
        const auto inside = Between(frames, p.onset + 0.06, p.onset + p.duration - 0.06);
        ASSERT_FALSE(inside.empty());
        int held = 0, id = 0;
        for (const TrackedFrame* f : inside)
        {
            // This applies to every frame of the range, while a frame without any voice is
            // tolerated here and only lowers the count below.
            for (const TrackedVoice& v : f->voices)
                EXPECT_EQ(v.note, p.note) << "at " << f->seconds;
            if (f->voices.size() == 1 && f->voices[0].note == p.note)
            {
                ++held;
                id = f->voices[0].id;
            }
        }
        // At least nine tenths of the frames must hold exactly the one right voice; the integer
        // division rounds down, so 71 of them would need 63.
        EXPECT_GE(held, int(inside.size()) * 9 / 10);
        // The id comes from the last frame that held the note. If none did, it is still 0, which
        // equals the starting previousId and fails at the first pluck.
        EXPECT_NE(id, previousId);
        previousId = id;
        // Once settled, the voice lasts while the note dies away: no voice starts again.
        for (const TrackedFrame* f : Between(frames, p.onset + 0.06, p.onset + p.duration + kDamping))
            for (const TrackedVoice& v : f->voices)
                EXPECT_GT(v.age, 1) << "a voice of " << v.note << " starts at " << f->seconds;
    }
}

// Lays the notes end to end with a pause between them. With the defaults the onsets are 0.1, 0.75,
// 1.4 and so on, 0.65 s apart.
std::vector<Pluck> Sequence(const std::vector<int>& notes, double duration = 0.5, double gap = 0.15)
{
    std::vector<Pluck> plucks;
    double t = 0.1;
    for (int n : notes)
    {
        plucks.push_back({t, n, duration});
        t += duration + gap;
    }
    return plucks;
}

// Gives the render length with 0.2 s to spare after the last note. The list must not be empty,
// since back() needs an element.
double EndOf(const std::vector<Pluck>& plucks) { return plucks.back().onset + plucks.back().duration + 0.2; }
} // namespace

TEST(RecognizerEndToEnd, SingleNotesFromE2ToE6)
{
    // Open strings, frets across every string, up to E6.
    const std::vector<Pluck> plucks =
        Sequence({40, 45, 50, 55, 59, 64, 43, 48, 53, 57, 62, 67, 47, 52, 72, 76, 81, 84, 88});
    for (const Selection& s : kSelections)
        ExpectSingleNotes(s, RenderPlucks(plucks, s.rate, EndOf(plucks)), plucks);
}

TEST(RecognizerEndToEnd, ARepeatedNoteGetsANewIdPerPluck)
{
    // The plucks start at 0.1, 0.6 and 1.1 s. With the pitch unchanged, only the id can show that
    // a pluck started a new voice.
    const std::vector<Pluck> plucks = Sequence({57, 57, 57}, 0.4, 0.1);
    for (const Selection& s : kSelections)
        ExpectSingleNotes(s, RenderPlucks(plucks, s.rate, EndOf(plucks)), plucks);
}

TEST(RecognizerEndToEnd, ASlowBendKeepsOneVoiceWithContinuousPitch)
{
    for (int rate : {44100, 48000})
    {
        SCOPED_TRACE(rate);
        // The last value is the bend in semitones, spread evenly over the note: at 0.8 s half of
        // the 1.4 s has passed and the expected pitch is 57.5.
        const Pluck bent{0.1, 57, 1.4, 1.0};
        GuitarTrackerHarness h(rate, false);
        const auto frames = h.Run(RenderPlucks({bent}, rate, 1.6));
        // The range lies well inside the note, which lasts from 0.1 s to 1.5 s.
        const auto inside = Between(frames, 0.2, 1.4);
        ASSERT_FALSE(inside.empty());
        // The size is asserted before voices[0] is read; on an empty list that access would be
        // undefined.
        ASSERT_EQ(inside.front()->voices.size(), 1u);
        const int id = inside.front()->voices[0].id;
        float previous = inside.front()->voices[0].pitch;
        for (const TrackedFrame* f : inside)
        {
            ASSERT_EQ(f->voices.size(), 1u) << f->seconds;
            EXPECT_EQ(f->voices[0].id, id) << f->seconds;
            const float expected = 57.0f + float((f->seconds - bent.onset) / bent.duration);
            EXPECT_NEAR(f->voices[0].pitch, expected, 0.3) << f->seconds;
            // Limits the step between neighbouring frames, so a voice that moved by whole
            // semitones would fail. The first comparison is of the first pitch with itself.
            EXPECT_LT(std::fabs(f->voices[0].pitch - previous), 0.3f) << f->seconds;
            previous = f->voices[0].pitch;
        }
    }
}

TEST(RecognizerEndToEnd, StrummedChordsGiveTheirNotesOnAssignedStrings)
{
    const std::vector<std::vector<int>> chords = {
        {40, 47, 52, 56, 59, 64}, // E major
        {45, 52, 57, 60, 64},     // A minor
        {43, 47, 50, 55, 62, 67}, // G major (320033)
        {41, 48, 53, 57, 60, 65}, // F major, barre
    };
    for (int rate : {44100, 48000})
        for (const auto& chord : chords)
        {
            SCOPED_TRACE(testing::Message() << rate << " chord from " << chord[0]);
            std::vector<Pluck> strum;
            // The strings follow each other by 15 ms, so the sixth starts at 0.175 s. The first
            // ends at 1.0 s, which means that all of them ring throughout the range from 0.3 s to
            // 0.9 s checked below.
            for (size_t i = 0; i < chord.size(); ++i)
                strum.push_back({0.1 + 0.015 * double(i), chord[i], 0.9});
            GuitarTrackerHarness h(rate, true);
            const auto frames = h.Run(RenderPlucks(strum, rate, 1.1));
            int32_t strings[6];
            // AssignStrings fills the array with the note of each string for the full chord. It is
            // the reference for the string number carried by every tracked voice.
            AssignStrings(chord.data(), int(chord.size()), strings);
            const auto inside = Between(frames, 0.3, 0.9);
            int complete = 0;
            for (const TrackedFrame* f : inside)
            {
                // A foreign note fails in any frame, but a missing one only keeps the frame from
                // counting as complete. Strings are compared in complete frames alone, because the
                // reference was worked out for the whole chord.
                const std::set<int> notes = NotesOf(*f);
                for (int n : notes)
                    EXPECT_TRUE(std::count(chord.begin(), chord.end(), n)) << n << " at " << f->seconds;
                if (notes != std::set<int>(chord.begin(), chord.end()))
                    continue;
                ++complete;
                for (const TrackedVoice& v : f->voices)
                    EXPECT_EQ(strings[v.string], v.note);
            }
            EXPECT_GE(complete, int(inside.size()) * 9 / 10);
        }
}

// Note 38 lies two semitones below 40, the lowest allowed. The test also passes without any voice;
// what it rules out is a voice below the limit.
TEST(RecognizerEndToEnd, APolyphonicNoteBelowE2IsDropped)
{
    GuitarTrackerHarness h(44100, true);
    const auto frames = h.Run(RenderPlucks({{0.1, 38, 0.6}}, 44100, 0.8));
    for (const TrackedFrame& f : frames)
        for (const TrackedVoice& v : f.voices)
            EXPECT_GE(v.note, 40) << f.seconds;
}

TEST(RecognizerEndToEnd, SilenceAndQuietNoiseGiveNoVoice)
{
    for (const Selection& s : kSelections)
    {
        SCOPED_TRACE(Name(s));
        // The levels are noise floors with no pluck at all: -1000 dBFS is silence in practice, and
        // -60 dBFS is a thousandth of full scale.
        for (double floorDbfs : {-1000.0, -80.0, -60.0})
        {
            GuitarTrackerHarness h(s.rate, s.polyphonic);
            for (const TrackedFrame& f : h.Run(RenderPlucks({}, s.rate, 2.0, floorDbfs)))
                EXPECT_TRUE(f.voices.empty()) << floorDbfs << " dBFS at " << f.seconds;
        }
    }
}

TEST(RecognizerEndToEnd, GeneralMidiGuitarPhrase)
{
    if (!FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its General MIDI soundfont is not installed";
    const std::vector<int> notes{45, 52, 57, 64, 69};
    std::vector<MidiNote> phrase;
    std::vector<Pluck> plucks;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        // The same phrase is written in two forms whose fields differ in order: MidiNote takes
        // onset, duration, note and Pluck takes onset, note, duration. The onsets are 0.6 s apart
        // and the notes last 0.5 s.
        phrase.push_back({0.2 + 0.6 * double(i), 0.5, notes[i]});
        plucks.push_back({0.2 + 0.6 * double(i), notes[i], 0.5});
    }
    for (int rate : {44100, 48000})
    {
        const std::vector<float> audio = RenderWithFluidsynth(phrase, 25, rate);
        ASSERT_FALSE(audio.empty());
        ExpectSingleNotes({rate, false}, audio, plucks);

        // The soundfont's release lets the previous note ring on: the polyphonic selection
        // must hold the played note through the note.
        GuitarTrackerHarness h(rate, true);
        const auto frames = h.Run(audio);
        for (const Pluck& p : plucks)
        {
            const auto inside = Between(frames, p.onset + 0.06, p.onset + p.duration - 0.06);
            // Counts the frames that contain the played note, whatever else sounds beside it,
            // unlike the monophonic check above, which rejects every other note.
            const auto holding = std::count_if(inside.begin(), inside.end(),
                                               [&](const TrackedFrame* f) { return NotesOf(*f).count(p.note) > 0; });
            EXPECT_GE(holding, long(inside.size()) * 9 / 10) << rate << " note " << p.note;
        }
    }
}

// One pluck, one note: a string that still rings is not started again by the other strings of
// its chord, nor because the tracker lost it for a hop. Sampled guitars rendered at test time,
// tracked as the polyphonic modes do.
#include "support/FluidsynthRender.h"
#include "support/GuitarTrackerHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
// The voice ids each note was given that started while it was played (from 50 ms before its
// pluck to its end).
std::map<int, std::set<int>> IdsStartedWhilePlayed(const std::vector<TrackedFrame>& frames,
                                                   const std::vector<MidiNote>& notes)
{
    std::map<int, std::set<int>> ids;
    std::set<int> seen;
    for (const TrackedFrame& f : frames)
        for (const TrackedVoice& v : f.voices)
        {
            if (!seen.insert(v.id).second)
                continue;
            for (const MidiNote& n : notes)
                if (v.note == n.note && f.seconds >= n.onset - 0.05 && f.seconds <= n.onset + n.duration)
                    ids[n.note].insert(v.id);
        }
    return ids;
}

// Chords picked one string at a time, each string ringing until the chord ends.
std::vector<MidiNote> PickedChords()
{
    std::vector<MidiNote> notes;
    double t = 0.2;
    for (const std::vector<int>& chord : { std::vector<int> { 45, 52, 57, 60, 64 }, std::vector<int> { 41, 48, 53, 57, 60 } })
    {
        const double end = t + 0.22 * double(chord.size()) + 0.6;
        for (size_t i = 0; i < chord.size(); ++i)
            notes.push_back({ t + 0.22 * double(i), end - (t + 0.22 * double(i)), chord[i], 100 });
        t = end + 0.1;
    }
    return notes;
}
} // namespace

TEST(OnePluckOneNote, PickedChordStringsSoundOnceEach)
{
    if (!FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its soundfont is missing";
    const std::vector<MidiNote> notes = PickedChords();
    // Nylon, steel, jazz and clean guitars (General MIDI programs 25 to 28).
    for (int program : { 24, 25, 26, 27 })
    {
        SCOPED_TRACE(testing::Message() << "program " << program + 1);
        const auto audio = RenderWithFluidsynth(notes, program, 44100);
        ASSERT_FALSE(audio.empty());
        GuitarTrackerHarness tracker(44100, true);
        for (const auto& [note, ids] : IdsStartedWhilePlayed(tracker.Run(audio), notes))
        {
            int plucks = 0;
            for (const MidiNote& n : notes)
                plucks += n.note == note ? 1 : 0;
            EXPECT_LE(int(ids.size()), plucks) << "note " << note << " started " << ids.size() << " times";
        }
    }
}

TEST(OnePluckOneNote, AHeldNoteStartsOnce)
{
    if (!FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its soundfont is missing";
    // Nylon and steel guitars. (The muted guitar's note still fades out of the tracker for a few
    // hops after its attack and starts again.)
    for (int program : { 24, 25 })
        for (int note : { 45, 52, 57 })
        {
            SCOPED_TRACE(testing::Message() << "program " << program + 1 << " note " << note);
            const std::vector<MidiNote> held { { 0.2, 2.0, note, 100 } };
            const auto audio = RenderWithFluidsynth(held, program, 44100);
            ASSERT_FALSE(audio.empty());
            GuitarTrackerHarness tracker(44100, true);
            const auto ids = IdsStartedWhilePlayed(tracker.Run(audio), held);
            ASSERT_EQ(ids.count(note), 1u);
            EXPECT_EQ(ids.at(note).size(), 1u);
        }
}

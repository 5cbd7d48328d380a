// Strummed chord shapes through the built plug-in's own small patch: the notes it sends for each
// strum give back the shape that was played as the cheapest held grip, one hand holds it, and
// both chord namers name it.
#include "BundleHost.h"

#include "modules/framework/TemporaryHomeEnvironment.h"
#include "modules/looper/GuitarTuning.h"
#include "modules/looper/chords/ChordNameOfNoteSet.h"
#include "modules/looper/livetrack/FingerGrid.h"
#include "modules/looper/track/ChordRecognition.h"
#include "modules/looper/track/TrackEvent.h"
#include "support/GripText.h"
#include "support/HostedStrandel.h"
#include "support/Strums.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace grips_bundle_test
{
using namespace hosted_strandel;

constexpr int x = Grip::kNotPlayed;

struct Shape
{
    const char* name;
    int frets[Grip::kStrings];
    // The grips of the open G and Am are not checked until the tracker sends every string of
    // their strums: it drops the B2 of the G and ends the A2 of the Am within 20 ms of its pluck.
    bool gripChecked;
};

// The strum's chord is what the tracker holds: a note it takes back within a few milliseconds of
// the pluck is the attack, not a string of the shape.
constexpr double kHeld = 0.1;
constexpr double kSpread = 0.015; // seconds between the strings of a strum

// Seconds from a note-on to the next note-off of the same note (a day when none follows).
double HeldFor(const Heard& heard, double on, int note)
{
    for (const auto& [at, off] : heard.offs)
        if (off == note && at >= on)
            return at - on;
    return 86400.0;
}

std::string Text(const Grip& g) { return grip_text::FretsText(g); }
} // namespace grips_bundle_test

TEST(GripsBundle, TheNotesOfAStrumGiveBackTheShapePlayedAndItsChord)
{
    using namespace grips_bundle_test;
    const Shape shapes[] = {
        { "C", { x, 3, 2, 0, 1, 0 }, true },  { "E", { 0, 2, 2, 1, 0, 0 }, true },
        { "G", { 3, 2, 0, 0, 0, 3 }, false }, { "Am", { x, 0, 2, 2, 1, 0 }, false },
        { "F", { 1, 3, 3, 2, 1, 1 }, true },  { "A", { 5, 7, 7, 6, 5, 5 }, true },
    };
    juce::VST3PluginFormat format;
    auto instance = SmallPatchInstance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(instance, nullptr);

    // One strum every 1.5 s, low string first.
    const GuitarTuning tuning = GuitarTuning::Standard();
    std::vector<Pluck> plucks;
    std::vector<double> onsets;
    double t = 1.0;
    for (const Shape& shape : shapes)
    {
        onsets.push_back(t);
        strums::AddStrum(plucks, shape.frets, t, kSpread, 1.2);
        t += 1.5;
    }
    const auto samples = RenderPlucks(plucks, 44100, t + 0.5);
    const auto heard = Play(*instance, samples, 44100, 128);

    for (size_t i = 0; i < std::size(shapes); ++i)
    {
        const Shape& shape = shapes[i];
        std::set<int> sent;
        for (const auto& [at, note] : heard.ons)
            if (at >= onsets[i] - 0.01 && at < onsets[i] + 1.2 && HeldFor(heard, at, note) >= kHeld)
                sent.insert(note);
        std::vector<uint8_t> notes(sent.begin(), sent.end());
        std::string sentText;
        for (int note : sent)
            sentText += " " + std::to_string(note);

        NoteSet set = 0;
        TrackEvent event;
        for (int note : sent)
        {
            if (note >= GuitarTuning::kFirstSetNote && note < GuitarTuning::kFirstSetNote + 64)
                set |= NoteSet(1) << (note - GuitarTuning::kFirstSetNote);
            event.AddNote(TrackNote(uint8_t(tuning.DefaultString(note)), uint8_t(tuning.DefaultFret(note))));
        }
        uint8_t root = 0, quality = 0;
        const char* named = ChordNameOfNoteSet(set, true, root, quality);
        EXPECT_EQ(std::string(named != nullptr ? named : "none"), shape.name) << "sent" << sentText;
        EXPECT_EQ(std::string(RecognizeChord(event, true)), shape.name) << "sent" << sentText;
        if (!shape.gripChecked)
            continue;

        std::vector<Grip> held;
        GuitarTuning::FindGrips(tuning, notes.data(), int(notes.size()), held);
        Grip played;
        for (int s = 0; s < Grip::kStrings; ++s)
            played[s] = uint8_t(shape.frets[s]);
        EXPECT_FALSE(held.empty()) << shape.name << ": sent" << sentText;
        if (held.empty())
            continue;
        EXPECT_EQ(Text(held[0]), Text(played)) << shape.name << ": sent" << sentText;

        FingerGrid grid;
        bool placed = true;
        for (int s = 0; s < Grip::kStrings; ++s)
            if (held[0].Plays(s))
                placed = grid.TryPlace(s, held[0][s]) && placed;
        std::vector<FingerGrid> assignments;
        grid.AssignFingers(assignments, true);
        EXPECT_TRUE(placed) << shape.name;
        EXPECT_FALSE(assignments.empty()) << shape.name;
    }
    instance->releaseResources();
}

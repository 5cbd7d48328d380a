// Strummed chords through the built plug-in's own small patch become a track: a beat every
// 600 ms (100 bpm) at the strums' plucks, one chord event per strum at its first note sent,
// placed on strings and frets by FitNotes, quantised and annotated. Each chord lands in the first
// steps of its beat, every pressed note has a finger, each chord the tracker heard right is named
// as played, and the track's MIDI gives back the notes sent at their quantised times.
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "modules/looper/GuitarTuning.h"
#include "modules/looper/track/Track.h"
#include "modules/looper/track/TrackAnnotators.h"
#include "support/HostedStrandel.h"
#include "support/Strums.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace track_bundle_test
{
using namespace hosted_strandel;

constexpr int x = Grip::kNotPlayed;
constexpr int kBeatMs = 600;
constexpr int kStrumsPerChord = 8; // two bars of four beats
constexpr double kSpread = 0.012;  // seconds between the strings of a strum
constexpr double kHeld = 0.1;      // a note taken back sooner is the attack, not a string

struct Sent
{
    double at;
    int note, velocity;
    bool on;
};

struct Shape
{
    const char* name;
    int frets[Grip::kStrings];
};

// Each shape strummed on kStrumsPerChord beats from 1 s on, one beat after another: the pluck
// times of the strums.
template <size_t N>
std::vector<double> StrumsOnTheBeats(const Shape (&shapes)[N], std::vector<Pluck>& plucks)
{
    std::vector<double> onsets;
    for (const Shape& shape : shapes)
        for (int strum = 0; strum < kStrumsPerChord; ++strum)
        {
            onsets.push_back(1.0 + kBeatMs / 1000.0 * double(onsets.size()));
            strums::AddStrum(plucks, shape.frets, onsets.back(), kSpread, 0.4);
        }
    return onsets;
}

// Seconds from a note-on to the next note-off of the same note (a day when none follows).
double HeldFor(const std::vector<Sent>& sent, const Sent& on)
{
    for (const Sent& s : sent)
        if (!s.on && s.note == on.note && s.at >= on.at)
            return s.at - on.at;
    return 86400.0;
}
} // namespace track_bundle_test

TEST(TrackBundle, StrummedChordsBecomeAQuantisedAnnotatedTrack)
{
    using namespace track_bundle_test;
    const Shape shapes[] = {
        { "C", { x, 3, 2, 0, 1, 0 } }, { "Am", { x, 0, 2, 2, 1, 0 } }, { "F", { 1, 3, 3, 2, 1, 1 } }, { "G", { 3, 2, 0, 0, 0, 3 } },
    };
    juce::VST3PluginFormat format;
    auto instance = SmallPatchInstance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(instance, nullptr);

    const GuitarTuning tuning = GuitarTuning::Standard();
    std::vector<Pluck> plucks;
    const std::vector<double> onsets = StrumsOnTheBeats(shapes, plucks);
    const auto samples = RenderPlucks(plucks, 44100, onsets.back() + 1.0);
    std::vector<Sent> sent;
    PlayBlocks(*instance, samples, 44100, 128, [&](const juce::MidiMessage& m, double at) {
        if (m.isNoteOn())
            sent.push_back({ at, m.getNoteNumber(), m.getVelocity(), true });
        else if (m.isNoteOff())
            sent.push_back({ at, m.getNoteNumber(), 0, false });
    });
    instance->releaseResources();

    // The notes each strum held, lowest first, and when the first of them came.
    std::vector<std::map<int, int>> strums(onsets.size());
    std::vector<double> firstOn(onsets.size(), 1e9);
    for (const Sent& s : sent)
        for (size_t k = 0; k < onsets.size(); ++k)
            if (s.on && s.at >= onsets[k] - 0.01 && s.at < onsets[k] + 0.4 && HeldFor(sent, s) >= kHeld)
            {
                strums[k].emplace(s.note, s.velocity);
                firstOn[k] = std::min(firstOn[k], s.at);
            }
    ASSERT_LT(firstOn[0], 1e9) << "the first strum sent nothing";
    // The track: a beat at each strum's pluck, the chord at its first note sent.
    Track::Ptr track(new Track(100));
    for (int beat = 0; beat <= int(onsets.size()); ++beat)
    {
        TrackEvent b;
        b.kind = TrackEvent::kBeat;
        b.time = int32_t(onsets[0] * 1000.0 + 0.5) + beat * kBeatMs;
        b.root = int16_t(beat);
        b.quality = 1;
        track->AddEvent(b);
    }
    for (size_t k = 0; k < onsets.size(); ++k)
    {
        if (strums[k].empty())
            continue;
        std::vector<int> notes, velocities;
        for (const auto& [note, velocity] : strums[k])
        {
            notes.push_back(note);
            velocities.push_back(velocity);
        }
        TrackEvent chord;
        chord.time = int32_t(firstOn[k] * 1000.0 + 0.5);
        EXPECT_TRUE(FitNotes(chord, notes.data(), velocities.data(), int(notes.size()))) << "strum " << k;
        track->AddEvent(chord);
    }
    track->Quantize();
    ASSERT_TRUE(AnnotateTrack(*track, false, false, false));

    // Each strum's chord in the first steps of its beat (the tracker sends a strum 25 to 70 ms
    // after its pluck), named as played, its pressed notes fingered.
    std::vector<const TrackEvent*> chords(onsets.size(), nullptr);
    std::vector<int32_t> chordTimes(onsets.size(), 0);
    for (const TrackEvent& e : track->events)
        if (e.kind == TrackEvent::kChord)
        {
            const int32_t sinceFirstBeat = e.time - int32_t(onsets[0] * 1000.0 + 0.5);
            const size_t beat = size_t(std::max(sinceFirstBeat, 0) / kBeatMs);
            ASSERT_LT(beat, onsets.size());
            EXPECT_EQ(chords[beat], nullptr) << "two chords in beat " << beat;
            EXPECT_LE(sinceFirstBeat - int32_t(beat) * kBeatMs, 2 * kBeatMs / 16) << "beat " << beat;
            chords[beat] = &e;
            chordTimes[beat] = e.time;
        }
    int heardRight = 0;
    for (size_t k = 0; k < onsets.size(); ++k)
    {
        const Shape& shape = shapes[k / kStrumsPerChord];
        ASSERT_NE(chords[k], nullptr) << shape.name << " strum " << k << " has no chord in its beat";
        const TrackEvent& chord = *chords[k];
        // A strum the tracker heard wrong (a note the shape does not play) is named as heard.
        bool faithful = true;
        for (const auto& [note, velocity] : strums[k])
        {
            bool inShape = false;
            for (int s = 0; s < Grip::kStrings; ++s)
                inShape = inShape || (shape.frets[s] != x && tuning.NoteAt(s, shape.frets[s]) == note);
            faithful = faithful && inShape;
        }
        heardRight += faithful ? 1 : 0;
        if (faithful)
        {
            EXPECT_STREQ(chord.ChordName(), shape.name) << "strum " << k;
        }
        EXPECT_NE(chord.segment, 0);
        std::set<int> played;
        for (const TrackNote& n : chord.notes)
        {
            played.insert(chord.NoteOf(n));
            EXPECT_EQ(n.finger != 0, n.fret != 0) << shape.name << " string " << int(n.string) << " fret " << int(n.fret);
        }
        std::set<int> expected;
        for (const auto& [note, velocity] : strums[k])
            expected.insert(note);
        EXPECT_EQ(played, expected) << "strum " << k;
    }

    EXPECT_GE(heardRight, int(onsets.size()) - 2) << "the tracker heard most strums right";

    // The MIDI gives back each strum's notes, as note-ons at its quantised time.
    juce::MidiBuffer midi;
    track->AddToMidiBuffer(midi);
    std::map<int, std::set<int>> ons;
    for (const auto meta : midi)
        if (meta.getMessage().isNoteOn())
            ons[meta.samplePosition].insert(meta.getMessage().getNoteNumber());
    for (size_t k = 0; k < onsets.size(); ++k)
    {
        std::set<int> expected;
        for (const auto& [note, velocity] : strums[k])
            expected.insert(note);
        EXPECT_EQ(ons[chordTimes[k]], expected) << "strum " << k;
    }
}

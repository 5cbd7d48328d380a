/*
 * Answers questions about one event's notes: the fret on a string, the pitches that sound, the
 * overlap with another event and the chord they form. Pitches are not stored but computed from
 * string, fret and the event's tuning through NoteOf. FindRoot writes root and quality, and the
 * text methods at the end turn those two fields into names, so a name is only as current as the
 * last write to them.
 */
#include "modules/looper/track/TrackEvent.h"
#include "modules/looper/track/ChordRecognition.h"

#include <algorithm>

void TrackEvent::StringFrets(uint8_t* frets, int length) const noexcept
{
    if (frets == nullptr || length <= 0)
        return;
    std::fill(frets, frets + length, uint8_t(255));
    for (const TrackNote& note : notes)
        if (note.string < length && frets[note.string] == 255)
            frets[note.string] = note.fret;
}

void TrackEvent::FindGrips(std::vector<Grip>& out) const
{
    uint8_t midi[Grip::kStrings];
    const int n = int(std::min<size_t>(notes.size(), Grip::kStrings));
    for (int i = 0; i < n; ++i)
        midi[i] = uint8_t(NoteOf(notes[size_t(i)]));
    GuitarTuning::FindGrips(tuning, midi, n, out);
}

uint8_t TrackEvent::FindRoot(const int* key)
{
    // A beat keeps its number in root, where MoveBeat reads it, so it must not be overwritten
    // here. More than twelve notes would overrun the arrays below. These returns leave root and
    // quality as they were, and their 0 looks the same as a root of pitch class 0.
    if (kind == kBeat || notes.empty() || notes.size() > 12)
        return 0;
    if (notes.size() == 1)
    {
        root = int16_t(NoteOf(notes[0]));
        quality = 0;
        return uint8_t(root);
    }
    int classes[12], degrees[12], votes[12];
    const int count = int(notes.size());
    bool inKey = key != nullptr;
    for (int i = 0; i < count; ++i)
    {
        classes[i] = PitchClassOf(NoteOf(notes[size_t(i)]));
        const int* degree = key != nullptr ? std::find(key, key + 7, classes[i]) : nullptr;
        // Once a note misses the key, inKey stays false and the later degrees are 0; they go
        // unused, since the vote then runs on pitch classes.
        inKey = inKey && degree != key + 7;
        degrees[i] = inKey ? int(degree - key) : 0;
    }
    // The diatonic vote gives an index into the key, the chromatic one the root itself.
    root = int16_t(inKey ? key[DiatonicRootVote(count, degrees, votes)] : ChromaticRootVote(count, classes, votes));
    quality = HasMinorThird(root) ? 1 : 0;
    return uint8_t(root);
}

bool TrackEvent::HasInterval(int root, int semitones) const noexcept
{
    int pitchClass = 0;
    return HasInterval(root, semitones, pitchClass);
}

// pitchClass receives the class looked for even when no note has it.
bool TrackEvent::HasInterval(int root, int semitones, int& pitchClass) const noexcept
{
    pitchClass = PitchClassOf(root + semitones);
    return ContainsNote(pitchClass, false);
}

bool TrackEvent::ContainsNote(int value, bool exact) const noexcept
{
    for (const TrackNote& note : notes)
        if (exact ? NoteOf(note) == value : PitchClassOf(NoteOf(note)) == PitchClassOf(value))
            return true;
    return false;
}

int TrackEvent::LowestNote() const noexcept
{
    // Without notes the result is 0, as in HighestNote, instead of the start value 255.
    int lowest = notes.empty() ? 0 : 255;
    for (const TrackNote& note : notes)
        lowest = std::min(lowest, NoteOf(note));
    return lowest;
}

int TrackEvent::HighestNote() const noexcept
{
    int highest = 0;
    for (const TrackNote& note : notes)
        highest = std::max(highest, NoteOf(note));
    return highest;
}

bool TrackEvent::SharesNotesWith(const TrackEvent& other, float threshold) const noexcept
{
    const size_t larger = std::max(notes.size(), other.notes.size());
    int shared = 0;
    // Counted by exact pitch from this event's side: 3 notes found in an event of 4 give 0.75,
    // which still meets a threshold of 0.75.
    for (const TrackNote& note : notes)
        shared += other.ContainsNote(NoteOf(note), true) ? 1 : 0;
    // Two events without notes share nothing rather than dividing by zero.
    return larger > 0 && threshold <= float(shared) / float(larger);
}

const char* TrackEvent::ChordName() const noexcept
{
    // A one-note root is a MIDI note: its pitch class names it. An unknown quality names the
    // root alone.
    const int pitchClass = PitchClassOf(root);
    return ChordNameTable[pitchClass][quality < kChordQualities ? quality : 0];
}

const char* TrackEvent::RootName() const noexcept { return PitchClassName(root); }

const char* TrackEvent::QualityText() const noexcept { return ChordQualityText(quality); }

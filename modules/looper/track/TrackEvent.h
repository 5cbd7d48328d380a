#pragma once
#include "modules/looper/GuitarTuning.h"
#include "modules/looper/track/TrackNote.h"

#include <cstdint>
#include <utility>
#include <vector>

// One timed event of a track: the notes that sound (in the order they were added), what kind of
// event it is, when, and the chord it is named. Copies are full copies, notes included.
struct TrackEvent
{
    enum Kind : int32_t
    {
        kChord = 0,
        kBeat = 1,
        kEmptyStep = 2,
        kGripSegment = 3,
    };

    std::vector<TrackNote> notes;
    int32_t kind = kChord;
    int32_t time = 0;          // milliseconds from the track start
    float beatFraction = 0.0f; // between the preceding beat (0) and the following one (1)
    uint8_t duration = 0;
    int16_t root = 0;          // chords: the root pitch class (a MIDI note after a one-note FindRoot)
    uint8_t quality = 0;       // chords: the chord quality code
    uint8_t segment = 0;       // grip segment number; 0 or 255 for none
    uint8_t carriedA = 255;    // two bytes that travel with the event unchanged
    uint8_t carriedB = 0;
    GuitarTuning tuning = GuitarTuning::Standard();
    int32_t carriedWord = 0;   // travels with the event unchanged

    void AddNote(TrackNote note) { notes.push_back(std::move(note)); }
    // Length entries of 255, then the fret of the first note on each string below length.
    void StringFrets(uint8_t* frets, int length) const noexcept;
    int NoteOf(const TrackNote& note) const noexcept { return tuning.NoteAt(note.string, note.fret); }
    // The held grips of the first six notes in the event's tuning, cheapest first, appended.
    void FindGrips(std::vector<Grip>& out) const;

    // Votes a root among the notes' pitch classes, diatonically when a key's seven pitch classes
    // (in degree order) are given and hold every note; sets the root and the minor flag.
    uint8_t FindRoot(const int* key = nullptr);
    bool HasMinorThird(int root) const noexcept { return HasInterval(root, 3); }
    bool HasMajorThird(int root) const noexcept { return HasInterval(root, 4); }
    bool HasFourth(int root) const noexcept { return HasInterval(root, 5); }
    bool HasMinorSeventh(int root) const noexcept { return HasInterval(root, 10); }
    bool HasNinth(int root) const noexcept { return HasInterval(root, 2); }
    bool HasFifth(int root, int& pitchClass) const noexcept { return HasInterval(root, 7, pitchClass); }
    bool HasInterval(int root, int semitones) const noexcept;
    bool HasInterval(int root, int semitones, int& pitchClass) const noexcept;
    // Exact: some note is that MIDI note; otherwise some note has its pitch class.
    bool ContainsNote(int value, bool exact) const noexcept;
    int LowestNote() const noexcept;
    int HighestNote() const noexcept;
    // Whether at least threshold of the larger event's note count sound in both.
    bool SharesNotesWith(const TrackEvent& other, float threshold) const noexcept;

    // Constant texts: the chord of the root and quality, the root's name ("?" above 11) and the
    // quality's suffix.
    const char* ChordName() const noexcept;
    const char* RootName() const noexcept;
    const char* QualityText() const noexcept;
};

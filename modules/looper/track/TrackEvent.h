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

    // Strings 0..6 carry notes; frets above 24 are off any neck.
    static constexpr int kStringLimit = GuitarTuning::kMaxStrings;
    static constexpr int kHighestFret = 24;

    void AddNote(TrackNote note) { notes.push_back(std::move(note)); }
    // Full copies of notes: the index of the one appended; all of another event's notes; count
    // of them from start (count below 0: to the end), both clamped to the other's list.
    int AddNoteCopy(const TrackNote& note);
    void AddNoteCopies(const TrackEvent& other);
    void CopyNotesFrom(const TrackEvent& other, int start, int count);
    // Appends a copy unless the string is above 6, already used, or the fret is off the neck.
    bool AddNoteIfStringFree(const TrackNote& note);
    // A new silent note on a free string (strings above 6 and frets off the neck refused).
    bool PlaceNote(int string, int fret);
    // The note of chromatic step 0..47 above the lowest open string in first position, its
    // velocity the level (0..1) scaled to 127.
    bool AddNoteAtPosition(int step, float level);
    // PlaceNote, taken back again unless the event stays playable.
    bool TryPlaceNote(int string, int fret);
    // Removes every note sounding that MIDI note; true when one went.
    bool RemoveNotesOf(int midiNote);

    // One note a string, and the pressed frets within four neighbouring frets (open strings free).
    bool IsPlayable() const noexcept;
    // The lowest pressed fret; 0 when an open string sounds and no fret is above 3, or no note.
    int HandPosition() const noexcept;
    // Length entries of 255, then the fret of the first note on each string below length.
    void StringFrets(uint8_t* frets, int length) const noexcept;
    bool HasNoteAt(int string, int fret) const noexcept;
    // Same string, fret and length, velocity alike in its upper four bits.
    bool HasNoteLike(const TrackNote& note) const noexcept;
    bool SameNotes(const TrackEvent& other) const noexcept;
    // True without notes or when some note's tag is 1.
    bool HasTaggedNote() const noexcept;
    int NoteOf(const TrackNote& note) const noexcept { return tuning.NoteAt(note.string, note.fret); }

    // The first six notes of the source, fitted as FitNotes does.
    bool FitNotesOf(const TrackEvent& source);
    // Each note to its nearest position to the reference's notes (in the reference's tuning), or
    // without a reference to the tuning's default position; string 0 fret 0 when none is found.
    void PlaceNear(const TrackEvent* reference);
    // The same for one note, left where it is when no position wins.
    void PlaceNoteNear(const TrackEvent* reference, TrackNote& note) const;
    // Notes above the limit: dropped when their lower octave already sounds, else played an
    // octave lower on string 0 (where that octave lies on it).
    void FoldHighNotes(int limit);

    // The held grips of the first six notes in the event's tuning, cheapest first, appended.
    void FindGrips(std::vector<Grip>& out) const;
    // Puts the notes on the cheapest grip within four frets, near the previous event when there
    // is one; drops the lowest notes while no grip holds them. False above six notes or without
    // a grip.
    bool ChooseGrip(const TrackEvent* previous);
    // The held grip of the notes nearest the previous event's, as new notes (velocity 100,
    // length 4); unchanged when no grip holds them.
    void AdoptNearestGrip(const TrackEvent& previous);
    // Events of four or more notes with the root's fifth: free strings above the lowest used one
    // get the root or fifth within the hand's four frets, or as an open string. False when
    // nothing applies; the hand position is handed back.
    bool CompleteWithRootAndFifth(int& handPosition);
    // Free strings above the lowest used one get a pitch class the event already has.
    void CompleteWithChordTones();
    // Fills the free string between two used ones with the root, else the fifth.
    void FillInnerString(uint8_t velocity);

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

// Places the MIDI notes on strings and frets, depth first (frets outer, strings inner), each new
// note on a free string keeping the event playable; the first fit replaces the whole event.
// True with no notes; false, the event unchanged, when nothing fits.
bool FitNotes(TrackEvent& event, const int* midiNotes, const int* velocities, int count);

// A string and fret; string -1 when there is none.
struct NotePosition
{
    int string = -1;
    int fret = 0;
};
// The position of the note nearest to the reference's notes (fret plus string distance), in
// the reference's tuning; none without candidates or reference notes.
NotePosition NearestPosition(const TrackEvent& reference, int midiNote) noexcept;

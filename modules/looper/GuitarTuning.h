#pragma once
#include "modules/looper/Grip.h"

#include <cstdint>
#include <string>
#include <vector>

struct TrackNote;

// A set of MIDI notes: bit k stands for note 28 + k (notes 28 to 91).
using NoteSet = uint64_t;

// The strings of a fretted instrument: how many, the MIDI note of each open string (lowest
// first) and two transposition bytes. Note arithmetic is on unsigned bytes, so it wraps at 256.
struct GuitarTuning
{
    static constexpr int kMaxStrings = 7;
    static constexpr int kFirstSetNote = 28;

    uint8_t count = 0;
    uint8_t open[kMaxStrings] = {};
    uint8_t offset = 0;        // added to every open string by the note operations
    uint8_t transposition = 0; // not used here; added by whoever sends the notes as MIDI

    static GuitarTuning Standard() noexcept;
    static int StandardNoteAt(int string, int fret) noexcept;
    static GuitarTuning FromNoteSet(NoteSet notes) noexcept;
    // Takes the list over and empties it; lists longer than seven keep their first seven notes.
    static GuitarTuning FromList(std::vector<int>& notes);
    static GuitarTuning FourStrings(int a, int b, int c, int d) noexcept;
    static GuitarTuning SixStrings(int a, int b, int c, int d, int e, int f) noexcept;
    static GuitarTuning SevenStrings(int a, int b, int c, int d, int e, int f, int g) noexcept;
    static GuitarTuning FromBytes(int n, const uint8_t* bytes) noexcept;
    static GuitarTuning Shifted(const GuitarTuning& tuning, int n) noexcept;

    // Strings outside 0..6 are refused: the note operations answer 0, the edits do nothing.
    uint8_t NoteAt(int string, int fret) const noexcept;
    uint8_t OpenNote(int string) const noexcept;
    uint8_t GetOpenNote(int string) const noexcept;
    uint8_t NoteOf(const TrackNote& note) const noexcept;
    int FretOf(int string, int note) const noexcept;
    int LowestNote() const noexcept;
    int HighestNote() const noexcept;
    int OpenRange() const noexcept;
    int DefaultString(int note) const noexcept;
    int DefaultFret(int note) const noexcept;
    int FindString(int shift, int note) const noexcept;
    int GetStringCount() const noexcept { return count; }
    uint8_t GetOffset() const noexcept { return offset; }
    void SetOffset(uint8_t v) noexcept { offset = v; }
    uint8_t GetTransposition() const noexcept { return transposition; }
    void SetTransposition(uint8_t v) noexcept { transposition = v; }
    int SetOpenNote(int string, int note) noexcept;
    void SetOpenNotes(const std::vector<int>& notes) noexcept;
    void AssignStrings(const GuitarTuning& other) noexcept;
    GuitarTuning Transposed(int n) const noexcept;
    GuitarTuning WithStringShifted(int string, int n) const noexcept;
    bool operator==(const GuitarTuning& other) const noexcept;
    bool operator!=(const GuitarTuning& other) const noexcept { return !(*this == other); }
    NoteSet OpenNoteSet() const noexcept;
    bool CanPlay(NoteSet notes) const noexcept;
    std::string ToString() const;
    // Every position of the note on strings 0..5 at frets 0..22, appended as new notes.
    void AddPositions(int note, std::vector<TrackNote>& positions) const;

    // The grip search: every way to play notes[0..n) together, one note per string on strings
    // 0..5 at frets 0..23, stored by cost into the map. Pins (only their string and fret are
    // read) make a grip that uses them cheaper; with pins and a target fret above zero a grip
    // costs its squared distance from the target. True when this level stored a whole grip.
    static bool SearchGrips(const GuitarTuning& tuning, RankedGrips& grips, const uint8_t* notes, int n,
                            const Grip& grip, const std::vector<TrackNote>* pins, float target);
    // The grips one hand can hold (fretted notes within five frets), cheapest first, appended.
    static void FindGrips(const GuitarTuning& tuning, const uint8_t* notes, int n, std::vector<Grip>& out);
    static bool RankGrips(const GuitarTuning& tuning, const uint8_t* notes, int n, RankedGrips& grips,
                          const std::vector<TrackNote>* pins, float target);
    // The held grip closest to the reference; all strings unplayed when none holds the notes.
    static Grip NearestGrip(const GuitarTuning& tuning, const uint8_t* notes, int n, const Grip& reference);
    // Puts the note on a free string of the grip when its fret lies in 0..23.
    static bool PlaceNote(const GuitarTuning& tuning, int string, int note, Grip& grip);
};

static_assert(sizeof(GuitarTuning) == 10);

#pragma once
#include <cstdint>
#include <vector>

struct TrackEvent;

// Whether one hand can hold a set of string-and-fret positions (one note per string, fretted
// notes within four neighbouring frets, fingers 1 to 4 with at most one barre), and with which
// fingers. Column 0 is the open string; columns 1 to 4 are the frets from the base fret upward.
struct FingerGrid
{
    static constexpr int kStrings = 6;
    static constexpr int kColumns = 5;
    static constexpr int kHighestFret = 24;
    static constexpr uint8_t kEmpty = 255;
    static constexpr uint8_t kPressed = 254; // fretted, no finger yet
    static constexpr uint8_t kOpen = 0;      // an open string that sounds
    static constexpr uint8_t kFingers = 4;

    uint8_t cells[kStrings][kColumns] = { { kEmpty, kEmpty, kEmpty, kEmpty, kEmpty },
                                          { kEmpty, kEmpty, kEmpty, kEmpty, kEmpty },
                                          { kEmpty, kEmpty, kEmpty, kEmpty, kEmpty },
                                          { kEmpty, kEmpty, kEmpty, kEmpty, kEmpty },
                                          { kEmpty, kEmpty, kEmpty, kEmpty, kEmpty },
                                          { kEmpty, kEmpty, kEmpty, kEmpty, kEmpty } };
    uint8_t baseFret = 0;     // fret of column 1; 0 while no fretted note is placed
    uint8_t barreColumn = 0;  // 0 for none
    uint8_t barreFinger = 0;

    // Places the note when the string is free for it and one finger assignment exists. A refused
    // note may leave the window shifted: try notes on a copy.
    bool TryPlace(int string, int fret);
    // Marks the note's cell, moving the window when the fret lies below it.
    bool Place(int string, int fret);
    // Places a track event's notes in order, each keeping some finger assignment; on failure the
    // grid is as it was. An event without notes fits. (With the track model.)
    bool PlaceEventNotes(const TrackEvent& event);
    // Appends complete finger assignments; first-only stops after the first starting finger that
    // gives any and leaves out the alternative fingerings.
    void AssignFingers(std::vector<FingerGrid>& out, bool firstOnly);
    int LowestColumn(bool includeOpen) const noexcept;
    int HighestColumn(bool includeOpen) const noexcept;
    // Moves the window down by d frets (up for d below 0) when the columns that fall out are empty.
    bool Shift(int d) noexcept;
    // Whether one finger can lay across the column's notes: two or more of them, and nothing in a
    // lower column on the strings from the first of them up.
    bool BarreSpan(int column, int& firstString, int& lastString, int& count) const noexcept;

    bool InUse(int string, int column) const noexcept { return cells[string][column] != kEmpty; }
    // The fret a column stands for (the open column is fret 0).
    int FretOfColumn(int column) const noexcept { return column == 0 ? 0 : baseFret + column - 1; }
};

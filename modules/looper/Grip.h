#pragma once
#include <cstdint>
#include <map>

// One way to hold notes on six strings: the fret on each string from the lowest up, 0 for the
// open string and kNotPlayed for a string that does not sound.
struct Grip
{
    static constexpr int kStrings = 6;
    static constexpr uint8_t kNotPlayed = 255;

    uint8_t frets[kStrings] = { kNotPlayed, kNotPlayed, kNotPlayed, kNotPlayed, kNotPlayed, kNotPlayed };

    uint8_t& operator[](int string) noexcept { return frets[string]; }
    uint8_t operator[](int string) const noexcept { return frets[string]; }
    bool Plays(int string) const noexcept { return frets[string] != kNotPlayed; }
    // A string pressed down: frets 1 to 254, neither open nor unplayed.
    bool Frets(int string) const noexcept { return frets[string] != 0 && frets[string] != kNotPlayed; }
    bool operator==(const Grip& other) const noexcept
    {
        for (int s = 0; s < kStrings; ++s)
            if (frets[s] != other.frets[s])
                return false;
        return true;
    }
    bool operator!=(const Grip& other) const noexcept { return !(*this == other); }
};

static_assert(sizeof(Grip) == 6);

// Grips by cost, cheapest first; every grip found has a key of its own.
using RankedGrips = std::map<float, Grip>;

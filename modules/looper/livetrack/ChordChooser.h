#pragma once
#include "modules/looper/Grip.h"
#include "modules/looper/livetrack/LiveTrackNote.h"

#include <cstdint>
#include <map>
#include <vector>

// Chooses a hand position for every chord segment and, within it, a grip for every onset group
// that keeps the hand near that position; grip pins restrict a group to the grip they name.
class ChordChooser
{
public:
    static constexpr int kReserved = 1000;

    ChordChooser();

    // Clears the tables for the groups of the notes (their groups number 0 up in list order);
    // a grip pin at a note's grid time becomes its group's pinned grip.
    void Prepare(const std::vector<LiveTrackNote>& notes, const std::map<int32_t, int32_t>& gripPins,
                 const std::vector<std::vector<Grip>>& gripLists);
    // Walks the chord segments with a hand-position hint (a position pin at a segment's first grid
    // time replaces it): each segment's position goes to positions[segment], the chosen grips to
    // the groups. A segment no grips fit gets position 0 and chooses nothing.
    void ChooseChords(const std::vector<LiveTrackNote>& notes, const std::map<int32_t, int32_t>& positionPins,
                      std::vector<int32_t>& positions);

    int GroupCount() const noexcept { return int(chosen.size()); }
    // The chosen grip of a group; -1 for none. A group without grips may choose 0.
    int ChosenGrip(int group) const noexcept;

private:
    std::vector<std::vector<Grip>> candidates;
    std::vector<int> pinned, chosen, choice;
};

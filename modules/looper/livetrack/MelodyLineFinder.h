#pragma once
#include "modules/looper/livetrack/LiveTrackNote.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Finds the melodic line of a take: the chain of notes from the first one on that scores best,
// a legato step (the next note starts near this one's end, within five semitones) worth more
// than a plain step to a later note.
class MelodyLineFinder
{
public:
    static constexpr int kReserved = 10000;

    MelodyLineFinder();

    // The chain score of note a (0 when nothing follows it); every later note it reaches gets its
    // own score and successor on the way. The notes are sorted by onset, as the track keeps them.
    float Score(const std::vector<LiveTrackNote>& notes, float frameLength, int a);
    // Clears every note's line, then marks note 0 and its successors up to, not including, the
    // last note of the list.
    void MarkLine(std::vector<LiveTrackNote>& notes) const;

    int SuccessorOf(int a) const noexcept { return successors[size_t(a)]; }
    float FirstStepOf(int a) const noexcept { return firstSteps[size_t(a)]; }

private:
    std::vector<float> scores, firstSteps;
    std::vector<int32_t> successors;
    // For each note, the best score + 1 over it and the notes after it up to the next gap in
    // their chain of overlapping notes, and which note that is.
    std::vector<float> plainBests;
    std::vector<int32_t> plainBestNotes;
};

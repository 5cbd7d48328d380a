#pragma once
#include "modules/looper/livetrack/LiveTrackNote.h"

#include <array>
#include <cstdint>
#include <vector>

// Moves every note's onset onto the sixteenth grid along the cheapest path: each note picks one
// of three grid points near its onset (half sixteenths for line notes), and a path pays for the
// distance, more for standing still on the line and far more for moving back.
class OnsetQuantiser
{
public:
    static constexpr int kReserved = 1000;

    OnsetQuantiser();

    // Writes every note's grid time.
    void Quantise(std::vector<LiveTrackNote>& notes, float sixteenth);

private:
    std::vector<std::array<int32_t, 3>> candidates;
    std::vector<std::array<float, 3>> costs;
    std::vector<std::array<int8_t, 3>> back;
};

#pragma once
// The engine's frame position as the rack saw it in each of its last 120 frames. The spread of
// the newest 100 tells whether audio ran: 0 means the position stood still for 100 frames (or,
// in a new rack, that it is still 0).

#include <array>
#include <cstdint>

class FramePositionHistory
{
public:
    static constexpr int size = 120;
    static constexpr int watched = 100;

    void Add (int32_t position);
    // Largest minus smallest of the newest 100 entries.
    int32_t Spread() const;

private:
    std::array<int32_t, size> positions {};
    int index = 0;
};

#pragma once
// The pointer datagram that the remote display program sends: 'M', four int32 (mx, my, dx, dy,
// little-endian) and five flag bytes (pressed, dragging, justPressed, click, dragRelease). Plain
// C++ on purpose: the sanitizer build reads datagrams with it alone.

#include <cstddef>
#include <cstdint>

struct MouseState;

namespace PointerDatagram
{
    constexpr size_t size = 22;
    // Widget arithmetic adds and scales positions; this keeps it far from overflowing.
    constexpr int32_t coordinateLimit = 1000000;

    // True for an IPv4 text address in 127.0.0.0/8.
    bool IsLoopbackAddress (const char* address);

    // Fills the listed fields of the state from a complete 'M' sent from loopback (rightDown, wx and
    // wy cleared, the rest untouched) and answers true; anything else leaves the state unchanged.
    bool Read (const uint8_t* bytes, size_t count, bool fromLoopback, MouseState& state);
}

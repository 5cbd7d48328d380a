/*
 * Checks a sender's text address and decodes a pointer datagram into a MouseState. Read takes the
 * loopback verdict as a flag, so the caller has to establish it first, for instance with
 * IsLoopbackAddress.
 */
#include "render/PointerDatagram.h"

#include "render/MouseState.h"

#include <algorithm>
#include <cstring>

namespace
{
    int32_t Int32At (const uint8_t* p)
    {
        // Built byte by byte, so the result does not depend on the machine's byte order or on
        // alignment.
        const uint32_t u = static_cast<uint32_t> (p[0]) | static_cast<uint32_t> (p[1]) << 8
                           | static_cast<uint32_t> (p[2]) << 16 | static_cast<uint32_t> (p[3]) << 24;
        int32_t v;
        std::memcpy (&v, &u, sizeof v);
        return v;
    }

    int32_t Coordinate (const uint8_t* p)
    {
        return std::clamp (Int32At (p), -PointerDatagram::coordinateLimit, PointerDatagram::coordinateLimit);
    }

    bool IsOctet (const char*& p)
    {
        int value = 0, digits = 0;
        // Stops after three digits: in "127.0.0.1234" the 4 is left over and fails the caller's
        // end-of-text test.
        while (*p >= '0' && *p <= '9' && digits < 3)
        {
            value = value * 10 + (*p - '0');
            ++p;
            ++digits;
        }
        return digits > 0 && value <= 255;
    }
}

bool PointerDatagram::IsLoopbackAddress (const char* address)
{
    if (address == nullptr || std::strncmp (address, "127.", 4) != 0)
        return false;
    const char* p = address + 4;
    for (int i = 0; i < 3; ++i)
    {
        if (! IsOctet (p))
            return false;
        if (i < 2 && *p++ != '.')
            return false;
    }
    return *p == '\0';
}

bool PointerDatagram::Read (const uint8_t* bytes, size_t count, bool fromLoopback, MouseState& state)
{
    // Every check precedes the first write, so a refused datagram cannot leave the state half
    // filled. Bytes beyond the fixed size are ignored.
    if (! fromLoopback || bytes == nullptr || count < size || bytes[0] != 'M')
        return false;
    state.mx = Coordinate (bytes + 1);
    state.my = Coordinate (bytes + 5);
    state.dx = Coordinate (bytes + 9);
    state.dy = Coordinate (bytes + 13);
    state.pressed = bytes[17];
    state.dragging = bytes[18];
    state.justPressed = bytes[19];
    state.click = bytes[20];
    state.dragRelease = bytes[21];
    state.rightDown = 0;
    state.wx = 0.0f;
    state.wy = 0.0f;
    return true;
}

/*
 * Turns a stored byte block into a ReverbBinaryState, checking the length before each field is
 * read; whatever doesn't fit its kind falls through to the default seed.
 */
#include "modules/effects/convolution/ReverbBinaryState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
float ClampedFloat(const uint8_t* bytes)
{
    float f;
    // Copied because the field may sit at an unaligned address.
    std::memcpy(&f, bytes, sizeof f);
    return std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
}
}

bool ParseReverbBinaryState(const uint8_t* bytes, int size, ReverbBinaryState& out)
{
    out = {};
    if (bytes == nullptr || size <= 0)
        return false;
    const auto n = size_t(size);
    if (bytes[0] == 'e' && n >= 13)
    {
        int64_t s;
        std::memcpy(&s, bytes + 1, sizeof s);
        out.kind = ReverbBinaryState::seed;
        out.seedValue = uint64_t(s);
        out.dryWet = ClampedFloat(bytes + 9);
        return true;
    }
    if (bytes[0] == 'd' && n > 1)
    {
        const auto* text = bytes + 1;
        const auto* end = static_cast<const uint8_t*>(std::memchr(text, 0, n - 1));
        // The path needs its NUL and four bytes after it: "a.wav" takes 1 + 5 + 1 + 4 = 11 bytes.
        if (end != nullptr && size_t(bytes + n - (end + 1)) >= 4)
        {
            out.kind = ReverbBinaryState::file;
            out.path.assign(reinterpret_cast<const char*>(text), size_t(end - text));
            out.dryWet = ClampedFloat(end + 1);
            return true;
        }
    }
    out.kind = ReverbBinaryState::defaultSeed;
    return true;
}

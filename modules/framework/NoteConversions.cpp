/*
 * Converts between pitch, frequency, note names, Bark and pitch bend with closed formulas and no
 * changing state; the names lie in constant tables, so the pointers handed out never expire. Pitch
 * and frequency are inverses, anchored at 6.875 Hz, which is 440 / 64 and lies at pitch -3. The
 * bend functions share one scale on which 8192 of 16384 is the middle.
 */
#include "modules/framework/NoteConversions.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
    constexpr const char* pitchClassNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    constexpr int firstNamedPitch = 28;  // "E 1"
    constexpr int lastNamedPitch = 99;   // "D#7"

    // "C 4", "C#4", ...: built once at compile time, so the names are constant texts.
    struct OctaveNames
    {
        std::array<std::array<char, 4>, lastNamedPitch - firstNamedPitch + 1> names {};

        constexpr OctaveNames()
        {
            for (int pitch = firstNamedPitch; pitch <= lastNamedPitch; ++pitch)
            {
                auto& name = names[static_cast<size_t> (pitch - firstNamedPitch)];
                const char* pitchClass = pitchClassNames[pitch % 12];
                name[0] = pitchClass[0];
                // A natural note gets a space, so the octave digit stands in the same place in
                // each name.
                name[1] = pitchClass[1] != '\0' ? pitchClass[1] : ' ';
                name[2] = static_cast<char> ('0' + pitch / 12 - 1);
                name[3] = '\0';
            }
        }
    };

    constexpr OctaveNames octaveNames;
}

float HzToPitch (float hz)
{
    if (hz < 1.0f)
        return 0.0f;
    // 440 Hz: log2(64) = 6 and 12 * 6 - 3 = 69. Between 1 and about 8.2 Hz the result is negative.
    return static_cast<float> (12.0 * std::log2 (hz / 6.875) - 3.0);
}

double PitchToHz (double pitch)
{
    return 6.875 * std::pow (2.0, (pitch + 3.0) / 12.0);
}

const char* PitchName (int pitch, bool withOctave)
{
    // A negative remainder would index before the table, so pitch -1 falls through to "?", while
    // -12 has remainder 0 and gives "C".
    if (! withOctave && pitch % 12 >= 0)
        return pitchClassNames[pitch % 12];
    if (pitch < firstNamedPitch || pitch > lastNamedPitch)
        return "?";
    return octaveNames.names[static_cast<size_t> (pitch - firstNamedPitch)].data();
}

int HzToBark (float hz)
{
    double z = 26.81 * hz / (1960.0 + hz) - 0.53;
    if (z < 2.0)
        z += 0.15 * (2.0 - z);
    if (z > 20.1)
        z += 0.22 * (z - 20.1);
    // Negated so that NaN, which fails the comparison, also gives 0 instead of reaching lround.
    if (! (std::fabs (z) < 1.0e9))
        return 0;  // near -1960 Hz the formula divides by zero
    return static_cast<int> (std::lround (z));
}

float BarkToHz (float z)
{
    return 1960.0f * (z + 0.53f) / (26.81f - (z + 0.53f));
}

double PitchBendToUnit (int value)
{
    return value / 16384.0 * 2.0 - 1.0;
}

int UnitToPitchBend (double x)
{
    if (std::isnan (x))
        x = 0.0;  // an undefined bend is no bend
    // The two limits keep the result off 0 and 16384: 0.9999 gives 16383, -0.9999 gives 1.
    x = std::min (x, 0.9999);
    if (x < -0.9999)
        x = -0.9999;
    return static_cast<int> (std::floor ((1.0 + x) / 2.0 * 16384.0 + 0.5));
}

double PitchBendToSemitones (int value, int range)
{
    return range * (value / 16384.0 * 2.0 - 1.0);
}

float KeyScale (int note, int low, int high, float amount)
{
    // An empty or inverted range would divide by zero: it counts as a span of one note.
    const int span = high > low ? high - low : 1;
    // Capped above but not below: a note under low gets a negative place.
    const float d = std::min (1.0f, static_cast<float> (note - low) / static_cast<float> (span));
    // With d = 0.25, amount 0 gives 0.75, amount 0.5 gives 1 and amount 1 gives 0.25.
    const float a = 2.0f * (amount - 0.5f);
    return a < 0.0f ? d * a + 1.0f : 1.0f - (1.0f - d) * a;
}

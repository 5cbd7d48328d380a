/*
 * Pins the numeric conversions between pitch, frequency, Bark, pitch bend, key position, decibels
 * and gain. The functions are called directly with fixed inputs and share no state, so the tests
 * may run in any order. Besides ordinary values, the tables fix what happens at range limits, on
 * NaN and with empty ranges.
 */
#include "modules/framework/GainConversions.h"
#include "modules/framework/NoteConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

TEST (NoteConversions, PitchAndFrequency)
{
    EXPECT_EQ (HzToPitch (440.0f), 69.0f);
    EXPECT_EQ (HzToPitch (0.5f), 0.0f);
    EXPECT_EQ (HzToPitch (0.0f), 0.0f);
    // 6.875 Hz is 440 Hz six octaves down, pitch 69 - 72 = -3. At 1 Hz the result is about -36.4,
    // so negative pitches are kept; the 0 for 0.5 Hz is a special case and no lower limit.
    EXPECT_NEAR (HzToPitch (1.0f), 12.0 * std::log2 (1.0 / 6.875) - 3.0, 1e-5);
    EXPECT_NEAR (HzToPitch (82.406889f), 40.0f, 1e-4);
    EXPECT_DOUBLE_EQ (PitchToHz (69.0), 440.0);
    EXPECT_NEAR (PitchToHz (60.0), 261.6255653, 1e-6);
    EXPECT_NEAR (HzToPitch (static_cast<float> (PitchToHz (52.25))), 52.25f, 1e-4);
}

TEST (NoteConversions, PitchNames)
{
    struct Case
    {
        int pitch;
        bool withOctave;
        const char* name;
    };
    // With an octave only 28 to 99 have names here, and naturals get a space: 60 is "C 4", from 60
    // / 12 - 1. Without one, -12 is a C but -1 is "?", in line with C++ remainders of 0 and -1.
    const Case cases[] = {
        { 61, true, "C#4" }, { 61, false, "C#" }, { 60, true, "C 4" }, { 60, false, "C" },
        { 27, true, "?" },   { 28, true, "E 1" }, { 99, true, "D#7" }, { 100, true, "?" },
        { 71, false, "B" },  { 130, false, "A#" }, { -1, false, "?" },  { -12, false, "C" },
        { 69, true, "A 4" },
    };
    for (const auto& c : cases)
        EXPECT_STREQ (PitchName (c.pitch, c.withOctave), c.name) << c.pitch << " " << c.withOctave;
}

TEST (NoteConversions, BarkScale)
{
    struct Case
    {
        float hz;
        int bark;
    };
    // Results are whole numbers: 1000 Hz lies at about 8.53 Bark, as the inverse below shows, and
    // gives 9.
    const Case cases[] = { { 0, 0 }, { 50, 0 }, { 100, 1 }, { 440, 4 }, { 1000, 9 }, { 4000, 17 }, { 20000, 25 },
                           { -1960, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (HzToBark (c.hz), c.bark) << c.hz;

    // The inverse has no low or high corrections.
    EXPECT_NEAR (BarkToHz (8.527432f), 1000.0f, 0.01f);
}

TEST (NoteConversions, PitchBendValues)
{
    struct Case
    {
        double unit;
        int bend;
    };
    // The scale is 8192 + unit * 8192, so 0.5 gives 12288. Full up would be 16384 and is limited
    // to 16383, full down stops at 1, and NaN gives the centre.
    const Case cases[] = { { 0.0, 8192 }, { 1.0, 16383 }, { 0.9999, 16383 }, { 5.0, 16383 }, { -1.0, 1 },
                           { -0.9999, 1 }, { -7.0, 1 }, { 0.5, 12288 },
                           { std::numeric_limits<double>::quiet_NaN(), 8192 } };
    for (const auto& c : cases)
        EXPECT_EQ (UnitToPitchBend (c.unit), c.bend) << c.unit;

    EXPECT_DOUBLE_EQ (PitchBendToUnit (8192), 0.0);
    EXPECT_DOUBLE_EQ (PitchBendToUnit (0), -1.0);
    EXPECT_DOUBLE_EQ (PitchBendToUnit (12288), 0.5);
    // The way back divides by 8192 without limiting, so only 16384, one above the largest value
    // UnitToPitchBend gives here, reaches the full range.
    EXPECT_DOUBLE_EQ (PitchBendToSemitones (16384, 2), 2.0);
    EXPECT_DOUBLE_EQ (PitchBendToSemitones (0, 12), -12.0);
    EXPECT_DOUBLE_EQ (PitchBendToSemitones (4096, 48), -24.0);
}

TEST (NoteConversions, KeyScale)
{
    struct Case
    {
        int note, low, high;
        float amount, scale;
    };
    // Amounts between the marked ones blend linearly. Note 50 lies at 0.25 of 40..80; 0.75 is
    // halfway from neutral 1 to that 0.25, hence 0.625.
    const Case cases[] = {
        { 60, 40, 80, 0.5f, 1.0f },   // neutral
        { 60, 40, 80, 1.0f, 0.5f },   // follows the place in the range
        { 60, 40, 80, 0.0f, 0.5f },   // the inverse
        { 50, 40, 80, 1.0f, 0.25f },
        { 50, 40, 80, 0.0f, 0.75f },
        { 50, 40, 80, 0.75f, 0.625f },
        { 100, 40, 80, 1.0f, 1.0f },  // limited to the top of the range
        { 60, 60, 60, 1.0f, 0.0f },   // no span: one note wide
        { 61, 60, 60, 1.0f, 1.0f },
        { 61, 60, 50, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (KeyScale (c.note, c.low, c.high, c.amount), c.scale)
            << c.note << " in " << c.low << ".." << c.high << " at " << c.amount;
}

TEST (GainConversions, DecibelsAndGain)
{
    EXPECT_FLOAT_EQ (DBToGain (0.0f, -100.0f), 1.0f);
    EXPECT_FLOAT_EQ (DBToGain (-20.0f, -100.0f), 0.1f);
    EXPECT_FLOAT_EQ (DBToGain (6.0f, -100.0f), 1.9952623f);
    EXPECT_EQ (DBToGain (-100.0f, -100.0f), 0.0f) << "the floor is minus infinity";
    EXPECT_EQ (DBToGain (-120.0f, -100.0f), 0.0f);

    EXPECT_FLOAT_EQ (GainToDB (1.0f, -100.0f), 0.0f);
    EXPECT_FLOAT_EQ (GainToDB (0.1f, -100.0f), -20.0f);
    EXPECT_EQ (GainToDB (0.0f, -100.0f), -100.0f);
    EXPECT_EQ (GainToDB (-1.0f, -100.0f), -100.0f);
    // 1e-10 would be -200 dB, so the floor limits small positive gains as well as zero and
    // negative ones.
    EXPECT_EQ (GainToDB (1e-10f, -100.0f), -100.0f);
}

#pragma once
// What the two sample-playback pianos share: their program record, the keygroup and sample tables
// they play from, the 16.16 fixed-point voice step, the end-of-block voice cleanup and the display
// text form. Plain C++: the engines build and test without JUCE in their headers.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace sample_engine
{
constexpr int kNumParameters = 12;
constexpr int kNumVoices = 32;

// 72 bytes: stored byte for byte in the processors' binary state.
struct Program
{
    float values[kNumParameters];
    char name[24];
};
static_assert(sizeof(Program) == 72, "the program record is part of the saved state");

// {root key, high key, start, end, loop length}; positions index the sample table.
struct KeyGroup
{
    int32_t root, high, start, end, loop;
};

// Borrowed tables: the caller keeps them alive as long as the engine.
struct SampleTables
{
    const KeyGroup* groups = nullptr;
    int numGroups = 0;
    const int16_t* samples = nullptr;
    int numSamples = 0;
};

// True when every entry's loop and the sample after its end lie inside the sample table, so a
// voice that wraps "while position > end" never reads outside it.
bool TablesArePlayable(const SampleTables& tables, int endOffset);

// The fields of a voice that the sample step uses.
struct VoicePlayback
{
    int32_t delta = 0, frac = 0, position = 0, end = 0, loop = 1;
};

// One sample of a voice: advances by delta (16.16), wraps into the loop and interpolates linearly
// in integers, as the recorded engines do.
inline int32_t StepSample(VoicePlayback& v, const int16_t* samples)
{
    v.frac += v.delta;
    v.position += v.frac >> 16;
    v.frac &= 0xFFFF;
    while (v.position > v.end)
        v.position -= v.loop;
    const int32_t a = samples[v.position];
    const int32_t b = samples[v.position + 1];
    return a + (((b - a) * v.frac) >> 16);
}

// The voice's next sample scaled by its envelope, which then decays by one sample.
template <class Voice>
float EnvelopedSample(Voice& v, const int16_t* samples)
{
    const float x = v.env * float(StepSample(v, samples)) / 32768.0f;
    v.env *= v.dec;
    return x;
}

// Controllers 123 and above: every voice fades quickly.
template <class Voice, int N>
void FadeAllVoices(Voice (&voices)[N])
{
    for (Voice& v : voices)
        v.dec = 0.99f;
}

// The step of a note t semitones above the recording's own pitch, played from a table recorded
// at tableRate into a stream of 1 / inverseRate.
inline int32_t VoiceDelta(double tableRate, float inverseRate, float t)
{
    return int32_t(65536.0f * float(tableRate) * inverseRate * std::exp(0.05776226505f * t));
}

// Walks the active voices in order; a voice below 0.0001 is replaced by the last active one and
// the count drops, the replacement waiting for the next block.
template <class Voice>
void RemoveQuietVoices(Voice* voices, int& active)
{
    for (int v = 0; v < active; ++v)
        if (voices[v].env < 0.0001f)
            voices[v] = voices[--active];
}

// The voice a new note takes: the next free one, else the quietest (first of equals).
template <class Voice>
int ChooseVoice(const Voice* voices, int& active, int polyphony)
{
    if (active < polyphony)
        return active++;
    int quietest = 0;
    for (int v = 1; v < polyphony; ++v)
        if (voices[v].env < voices[quietest].env)
            quietest = v;
    return quietest;
}

// The velocity exponent both engines derive from their velocity-sense parameter.
inline float VelocityExponent(float p)
{
    return p < 0.25f ? 1.0f + 2.0f * p - (0.75f - 3.0f * p) : 1.0f + 2.0f * p;
}

// A display text: formatted into 16 characters, cut to 8.
inline std::string Display(const char* format, double value)
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    text[8] = 0;
    return text;
}

inline std::string DisplayInt(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    text[8] = 0;
    return text;
}

// Rates the 16.16 step can follow: finite and at least 1000 Hz.
inline bool UsableSampleRate(double rate)
{
    return std::isfinite(rate) && rate >= 1000.0 && rate <= 1.0e7;
}
}

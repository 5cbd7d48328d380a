/*
 * Plays one recording per key range and shapes it with a low-pass per voice. Process handles the
 * block's MIDI, filters and sums the voices, spreads the sum with the comb delay and then removes
 * faded voices. Controllers store volume and muffle, which NoteOn reads, so a change reaches new
 * notes but not sounding ones. Update must follow a change of program values or sample rate.
 */
#include "modules/synths/engines/mdaPiano.h"

#include "modules/synths/engines/SampleEngineMidi.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kUndampedNote = 94;
}

mdaPiano::mdaPiano(const sample_engine::SampleTables& sampleTables)
    : SampleEngineBase(sampleTables, 0)
{
    Update();
}

void mdaPiano::Update()
{
    const float* p = programs[currentProgram].values;
    size = int(12.0f * p[2] - 6.0f);
    sizeVelocity = 0.12f * p[3];
    muffleVelocity = 5.0f * p[5] * p[5];
    velocityExponent = sample_engine::VelocityExponent(p[6]);
    fine = p[9] - 0.5f;
    random = 0.077f * p[10] * p[10];
    // At the extremes this bends note 108 by half a semitone: 0.000217 * 48 * 48 = 0.5.
    stretch = 0.000434f * (p[11] - 0.5f);
    combDepth = p[7] * p[7];
    // Lowers the voices as the comb adds level.
    trim = 1.5f - 0.79f * combDepth;
    width = std::min(0.04f * p[7], 0.03f);
    polyphony = numVoices;
}

void mdaPiano::SetSampleRate(double rate)
{
    if (!TakeSampleRate(rate))
        return;
    // The longer line keeps the delay near 3 ms at high rates. Lengths are powers of two because
    // the position wraps by mask; a position left above 127 still lies inside comb and folds back
    // on the next step.
    combMask = rate > 64000.0 ? 255 : 127;
    std::fill(std::begin(comb), std::end(comb), 0.0f);
    Update();
}

void mdaPiano::NoteOff(int note)
{
    if (note >= kUndampedNote)
        return;
    const float release = programs[currentProgram].values[1];
    for (int v = 0; v < activeVoices; ++v)
        if (voices[v].note == note)
            voices[v].dec = std::exp(-iFs * std::exp(2.0f + 0.017f * float(note) - 2.0f * release));
}

void mdaPiano::NoteOn(int note, int velocity)
{
    if (velocity < 1)
    {
        NoteOff(note);
        return;
    }
    if (!playable)
        return;
    Voice& v = voices[sample_engine::ChooseVoice(voices, activeVoices, polyphony)];
    const float* p = programs[currentProgram].values;

    const int k = (note - 60) * (note - 60);
    float t = fine + random * (float(k % 13) - 6.5f);
    if (note > 60)
        t += stretch * float(k);

    const int vel = std::min(velocity, 100);
    int shift = size;
    // A harder note may stay in a lower group: velocity 100 with sizeVelocity 0.06 gives int(3.6)
    // = 3 more keys.
    if (vel > 40)
        shift += int(float(vel - 40) * sizeVelocity);
    int group = 0;
    while (group + 1 < tables.numGroups && note > tables.groups[group].high + shift)
        ++group;
    const sample_engine::KeyGroup& entry = tables.groups[group];
    t += float(note - entry.root);
    v.delta = sample_engine::VoiceDelta(tableRate, iFs, t);
    v.frac = 0;
    v.position = entry.start;
    v.end = entry.end;
    v.loop = entry.loop;

    v.env = (0.5f + velocityExponent) * std::pow(0.0078f * float(vel), velocityExponent);

    float c = 50.0f + p[4] * p[4] * muffle + muffleVelocity * float(vel - 64);
    // The floor rises with the note to keep high keys audible; the cap of 210 makes ff 1 at 44100
    // Hz, as 210 * 210 = 44100.
    c = std::min(std::max(c, 55.0f + 0.25f * float(note)), 210.0f);
    v.ff = c * c * iFs;
    // A reused voice would otherwise start with the filter state of its previous note.
    v.f0 = v.f1 = 0.0f;

    const float g = volume * trim;
    const int n = std::clamp(note, 12, 108);
    v.rightGain = g + g * width * float(n - 60);
    v.leftGain = 2.0f * g - v.rightGain;

    // Below 0.5 this is 0.25 + 1.5 * p[0], which meets 2 * p[0] at 0.5, so the curve has no step.
    const float L = 2.0f * p[0] + (2.0f * p[0] < 1.0f ? 0.25f - 0.5f * p[0] : 0.0f);
    v.dec = std::exp(-iFs * std::exp(0.033f * float(std::max(n, 44)) - 0.6f - L));
    v.note = note;
}

void mdaPiano::Controller(int number, int value)
{
    switch (number)
    {
    case 1:
    // Wheel and soft pedal share one value, 161.29 at rest and 0 when full.
    case 67: muffle = 0.01f * float((127 - value) * (127 - value)); break;
    case 7: volume = 0.00002f * float(value * value); break;
    default:
        if (number >= 123)
        {
            sample_engine::FadeAllVoices(voices);
            muffle = 160.0f;
        }
        break;
    }
}

void mdaPiano::Process(float* left, float* right, int n, const juce::MidiBuffer& midi)
{
    sample_engine::HandleBlockMidi(*this, midi);

    for (int i = 0; i < n; ++i)
    {
        float l = 0.0f, r = 0.0f;
        for (int v = 0; v < activeVoices; ++v)
        {
            Voice& V = voices[v];
            const float x = sample_engine::EnvelopedSample(V, tables.samples);
            // The input is the sum of two neighbouring samples, so a steady signal settles at
            // twice its level.
            V.f0 += V.ff * (x + V.f1 - V.f0);
            V.f1 = x;
            l += V.f0 * V.leftGain;
            r += V.f0 * V.rightGain;
            // Written as a range test so that a sum that is no number is dropped too.
            if (!(l > -2.0f && l < 2.0f))
                l = 0.0f;
            if (!(r > -2.0f && r < 2.0f))
                r = 0.0f;
        }
        comb[combPosition] = l + r;
        combPosition = (combPosition + 1) & combMask;
        // After the advance the position holds the oldest entry, 127 or 255 samples back. Adding
        // it left and subtracting it right cancels in a mono sum.
        const float c = combDepth * comb[combPosition];
        left[i] = l + c;
        right[i] = r - c;
    }
    sample_engine::RemoveQuietVoices(voices, activeVoices);
}

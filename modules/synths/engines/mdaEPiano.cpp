/*
 * Plays velocity-layered notes from borrowed tables. Process applies the block's MIDI first, then
 * mixes the active voices sample by sample, runs the sum through the treble filter and the LFO,
 * and finally drops voices that have faded out. NoteOn fixes a voice's pitch, gains and decay;
 * NoteOff and the fade controllers change only the decay, so a released voice ends by fading.
 * Update derives the fields that the other methods read, so it has to follow a change of program
 * values or sample rate.
 */
#include "modules/synths/engines/mdaEPiano.h"

#include "modules/synths/engines/SampleEngineMidi.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kFadedEntries = 28;
}

void mdaEPiano::CrossFadeLoops(const sample_engine::KeyGroup* groups, int numGroups, int16_t* samples, int numSamples)
{
    // The first pass copies samples[end - loop] over samples[end]; each earlier sample keeps 2
    // percent more of itself, so the recording glides into the wrap.
    for (int k = 0; k < std::min(numGroups, kFadedEntries); ++k)
    {
        int e = groups[k].end;
        int s = e - groups[k].loop;
        // x runs 1.0, 0.98, ... while above 0, in float as the recorded engine counts it.
        for (float x = 1.0f; x > 0.0f && s >= 0 && e >= 0 && s < numSamples && e < numSamples; x -= 0.02f, --e, --s)
            samples[e] = int16_t(float(samples[s]) * x + float(samples[e]) * (1.0f - x));
    }
}

mdaEPiano::mdaEPiano(const sample_engine::SampleTables& sampleTables)
    : SampleEngineBase(sampleTables, 1)
{
    // NoteOn steps through the groups in threes and adds up to 2 for velocity, which would index
    // past a table of another length.
    playable = playable && sampleTables.numGroups % 3 == 0; // whole ranges of three layers
    Update();
}

void mdaEPiano::Update()
{
    const float* p = programs[currentProgram].values;
    size = int(12.0f * p[2] - 6.0f);
    treble = 4.0f * p[3] * p[3] - 1.0f;
    trebleFactor = 1.0f - std::exp(-iFs * (p[3] > 0.5f ? 14000.0f : 5000.0f));
    leftDepth = rightDepth = 2.0f * p[4] - 1.0f;
    // Opposite signs pan, equal signs pulse both sides: 0.25 gives -0.5 and 0.5, 0.75 gives 0.5
    // twice.
    if (p[4] < 0.5f)
        rightDepth = -rightDepth;
    lfoStep = 6.283f * iFs * std::exp(6.22f * p[5] - 2.61f);
    velocityExponent = sample_engine::VelocityExponent(p[6]);
    width = 0.03f * p[7];
    polyphony = numVoices;
    fine = p[9] - 0.5f;
    random = 0.077f * p[10] * p[10];
    stretch = 0.0f;
    overdrive = 1.8f * p[11];
}

void mdaEPiano::SetSampleRate(double rate)
{
    if (!TakeSampleRate(rate))
        return;
    Update();
}

void mdaEPiano::NoteOn(int note, int velocity)
{
    if (!playable)
        return;
    Voice& v = voices[sample_engine::ChooseVoice(voices, activeVoices, polyphony)];
    const float* p = programs[currentProgram].values;

    // A detune that scatters over the keys yet repeats for each key: note 64 gives 16 % 13 = 3, so
    // -3.5 times random.
    const int k = (note - 60) * (note - 60);
    float t = fine + random * (float(k % 13) - 6.5f);
    if (note > 60)
        t += stretch * float(k);

    int group = 0;
    while (group + 3 < tables.numGroups && note > tables.groups[group].high + size)
        group += 3;
    t += float(note - tables.groups[group].root);
    v.delta = sample_engine::VoiceDelta(tableRate, iFs, t);
    v.frac = 0;

    if (velocity > 48)
        ++group;
    if (velocity > 80)
        ++group;
    const sample_engine::KeyGroup& entry = tables.groups[group];
    v.position = entry.start;
    // Resting one short of the end makes entry.end the interpolation neighbour, the sample
    // CrossFadeLoops matched to the wrap target.
    v.end = entry.end - 1;
    v.loop = entry.loop;

    v.env = (3.0f + 2.0f * velocityExponent) * std::pow(0.0078f * float(velocity), velocityExponent);
    if (note > 60)
        v.env *= std::exp(0.01f * float(60 - note));

    const int n = std::clamp(note, 12, 108);
    v.rightGain = volume + volume * width * float(n - 60);
    v.leftGain = 2.0f * volume - v.rightGain;
    // Notes below 44 share the decay of 44.
    v.dec = std::exp(-iFs * std::exp(0.03f * float(std::max(n, 44)) - 1.0f - 2.0f * p[0]));
    v.note = note;
}

void mdaEPiano::NoteOff(int note)
{
    const float release = programs[currentProgram].values[1];
    for (int v = 0; v < activeVoices; ++v)
        if (voices[v].note == note)
            voices[v].dec = std::exp(-iFs * std::exp(6.0f + 0.01f * float(note) - 5.0f * release));
}

void mdaEPiano::Controller(int number, int value)
{
    switch (number)
    {
    case 1:
        modWheel = 0.0078f * float(value);
        if (modWheel > 0.05f)
        {
            leftDepth = rightDepth = modWheel;
            if (programs[currentProgram].values[4] < 0.5f)
                rightDepth = -modWheel;
        }
        break;
    case 7: volume = 0.00002f * float(value * value); break;
    case 64: break;
    default:
        if (number >= 123)
            sample_engine::FadeAllVoices(voices);
        break;
    }
}

void mdaEPiano::Process(float* left, float* right, int n, const juce::MidiBuffer& midi)
{
    sample_engine::HandleBlockMidi(*this, midi);

    for (int i = 0; i < n; ++i)
    {
        float l = 0.0f, r = 0.0f;
        for (int v = 0; v < activeVoices; ++v)
        {
            Voice& V = voices[v];
            float x = sample_engine::EnvelopedSample(V, tables.samples);
            if (x > 0.0f)
            {
                // Only the positive half is bent: 0.5 with overdrive 1.8 becomes 0.05. The floor
                // at -env stops the square from running away.
                x -= overdrive * x * x;
                if (x < -V.env)
                    x = -V.env;
            }
            l += V.leftGain * x;
            r += V.rightGain * x;
        }
        trebleLeft += trebleFactor * (l - trebleLeft);
        trebleRight += trebleFactor * (r - trebleRight);
        // Treble -1 leaves just the low-passed part, 0 changes nothing, and 3 adds the highs three
        // times more.
        l += treble * (l - trebleLeft);
        r += treble * (r - trebleRight);
        lfo0 += lfoStep * lfo1;
        // This reads the lfo0 just updated; with the old value the oscillation would grow without
        // end.
        lfo1 -= lfoStep * lfo0;
        left[i] = l + l * leftDepth * lfo1;
        right[i] = r + r * rightDepth * lfo1;
    }
    // Cleared in silence, so the filter state does not decay into slow denormal numbers.
    if (std::fabs(trebleLeft) < 1.0e-10f)
        trebleLeft = 0.0f;
    if (std::fabs(trebleRight) < 1.0e-10f)
        trebleRight = 0.0f;
    sample_engine::RemoveQuietVoices(voices, activeVoices);
}

/*
 * Plays notes by two-operator FM: a sine modulator bends the phase of a carrier shaped by a
 * polynomial. Update turns the current program into per-sample coefficients; NoteOn copies pitch,
 * envelope and modulation depth into a voice, so editing those affects later notes, while wave
 * shape, modulator mix and LFO settings are read live. Process applies the block's MIDI first,
 * then renders the voices, then retires the silent ones. Both outputs carry the same signal.
 */
#include "modules/synths/engines/DX10.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr float kSilent = 0.0003f;

float FractionalRatio(float p4)
{
    if (p4 < 0.5f)
        return 0.2f * p4 * p4;
    // From 0.5 up the value selects a fixed fraction: 0.6 gives int(5.34) = 5 and so 1/3, while
    // 1.0 gives 8 and falls to the default.
    switch (int(8.9f * p4))
    {
    case 4: return 0.25f;
    case 5: return 1.0f / 3.0f;
    case 6: return 0.5f;
    case 7: return 2.0f / 3.0f;
    default: return 0.75f;
    }
}

float Decay(float ifs, double rate)
{
    // The factor per sample of an exponential fall with a time constant of exp(-rate) seconds:
    // rate 5 is about 7 ms, rate -3 about 20 s.
    return float(std::exp(-double(ifs) * std::exp(rate)));
}

// Texts are formatted into a 16-character buffer and cut to 8.
std::string Cut(const char* format, double value)
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    text[8] = 0;
    return text;
}
}

DX10::DX10() : programs(new Program[numPrograms])
{
    // The programs must be filled before Update, which reads the current one.
    for (int i = 0; i < numPrograms; ++i)
        programs[i] = FactoryProgram(i);
    Update();
}

DX10::~DX10() = default;

void DX10::Update()
{
    const float ifs = 1.0f / Fs;
    const float* p = programs[currentProgram].values;
    // Carrier phase spans -1 to 1, so a cycle is 2 units. At p[11] = 0.5 the power is 2, and note
    // 69 with centred fine tuning advances 880 / Fs per sample, which is 440 Hz.
    tune = float(8.175798915644 * ifs * std::pow(2.0, std::floor(p[11] * 6.9f) - 2.0));
    ratio = std::floor(40.1f * p[3] * p[3]);
    ratioFraction = FractionalRatio(p[4]);
    // Radians of modulator angle for each unit of carrier phase; NoteOn multiplies it by the
    // carrier step.
    ratioFactor = 1.5707964f * (ratio + ratioFraction);
    depth = 0.0002f * p[5] * p[5];
    depthSustain = 0.0002f * p[7] * p[7];
    velocitySensitivity = p[9];
    vibrato = 0.001f * p[10] * p[10];
    // Two kinds of coefficient are in use: attack, modDecay and modRelease are the share of the
    // remaining distance covered per sample, while decay and release multiply the level directly.
    attack = 1.0f - Decay(ifs, 8.0 - 8.0 * double(p[0]));
    // Above 0.98 the factor is exactly 1, so the note holds its level until it is released.
    decay = p[1] > 0.98f ? 1.0f : Decay(ifs, 5.0 - 8.0 * double(p[1]));
    release = Decay(ifs, 5.0 - 5.0 * double(p[2]));
    modDecay = 1.0f - Decay(ifs, 6.0 - 7.0 * double(p[6]));
    modRelease = 1.0f - Decay(ifs, 5.0 - 8.0 * double(p[8]));
    waveShape = 0.5f - 3.0f * p[13] * p[13];
    modMix = 0.25f * p[14] * p[14];
    lfoStep = ifs * 628.3f * 25.0f * p[15] * p[15];
}

void DX10::SetProgram(int index)
{
    if (index < 0 || index >= numPrograms)
        return;
    currentProgram = index;
    Update();
}

void DX10::SetSampleRate(float rate)
{
    // The rate must be above 0 because Update divides by it. Voices already sounding keep the
    // phase step computed for the old rate.
    Fs = rate;
    Update();
}

void DX10::SetParameter(int index, float value)
{
    if (index < 0 || index >= numParameters)
        return;
    // The edit is stored in the program itself, so it survives switching to another program and
    // back.
    programs[currentProgram].values[index] = value;
    Update();
}

float DX10::GetParameter(int index) const
{
    return index >= 0 && index < numParameters ? programs[currentProgram].values[index] : 0.0f;
}

void DX10::GetProgramName(char* text) const
{
    std::strcpy(text, programs[currentProgram].name);
}

bool DX10::GetProgramNameIndexed(int, int index, char* text)
{
    if (index >= 0 && index < numPrograms)
        std::strcpy(text, programs[index].name);
    return index >= 0 && index < numPrograms;
}

bool DX10::CopyProgram(int destination)
{
    if (destination < 0 || destination >= numPrograms)
        return false;
    programs[destination] = programs[currentProgram];
    return true;
}

int DX10::CanDo(const char* text)
{
    return std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstMidiEvent") == 0 ? 1 : -1;
}

void DX10::Resume()
{
    // The two LFO values form a rotating pair; starting both at 0 would leave the LFO still for
    // good.
    lfo0 = 0.0f;
    lfo1 = 1.0f;
}

void DX10::FillProgram(int index, const char* name, const float* values)
{
    if (index < 0 || index >= numPrograms)
        return;
    Program& p = programs[index];
    std::copy(values, values + numParameters, p.values);
    // strncpy adds no terminator when the name fills the limit, hence the next line. Update is not
    // called here, so refilling the current program does not change the derived coefficients.
    std::strncpy(p.name, name, sizeof p.name - 1);
    p.name[sizeof p.name - 1] = 0;
}

std::string DX10::GetParameterName(int index) const
{
    return ParameterName(index);
}

std::string DX10::GetParameterLabel(int index) const
{
    switch (index)
    {
    case 3: case 4: return "ratio";
    case 11: return "";
    case 12: return "cents";
    case 15: return "Hz";
    default: return "%";
    }
}

std::string DX10::DisplayText(int index, float v)
{
    switch (index)
    {
    case 3: return Cut("%.0f", std::floor(40.1f * v * v));
    case 4: return Cut("%.3f", FractionalRatio(v));
    case 11:
    {
        char text[16];
        std::snprintf(text, sizeof text, "%d", int(v * 6.9f) - 3);
        text[8] = 0;
        return text;
    }
    case 12: return Cut("%.0f", v * 200.0f - 100.0f);
    case 15: return Cut("%.2f", 25.0f * v * v);
    default: return Cut("%.0f", v * 100.0f);
    }
}

std::string DX10::GetParameterDisplay(int index) const
{
    return DisplayText(index, GetParameter(index));
}

void DX10::NoteOn(int note, int velocity)
{
    if (velocity <= 0)
    {
        Release(note);
        return;
    }
    const float* p = programs[currentProgram].values;
    // Steals the voice with the lowest envelope. Ties keep the lower index, so voice 0 is taken
    // when every voice is silent.
    float l = std::min(voices[0].env, 1.0f);
    int chosen = 0;
    for (int v = 1; v < numVoices; ++v)
        if (voices[v].env < l)
        {
            l = voices[v].env;
            chosen = v;
        }

    Voice& voice = voices[chosen];
    // The constant is ln 2 / 12, one semitone. p[12] detunes by up to a semitone either way, with
    // 0.5 in tune.
    const float f = std::exp(float(note + 2.0f * p[12] - 1.0f) * 0.057762265f);
    voice.note = note;
    voice.car = 0.0f;
    voice.dcar = tune * pitchBend * f;

    // At sensitivity 0 each velocity counts as 64, at 1 as itself. Modulation depth grows with
    // pitch until f reaches 50, near note 68.
    const float k = (float(velocity - 64) * velocitySensitivity + 64.0f) * std::min(f, 50.0f);
    voice.menv = depth * k;
    voice.mlev = depthSustain * k;
    voice.mdec = modDecay;

    const float a = voice.dcar * ratioFactor;
    // Seeds the recurrence next = 2 cos(a) * last - the one before: from 0 and sin(a) it yields
    // -sin(a), -sin(2a) and so on, with no sine call per sample.
    voice.mod0 = 0.0f;
    voice.mod1 = std::sin(a);
    voice.dmod = 2.0f * std::cos(a);

    voice.env = (1.5f - p[13]) * volume * float(velocity + 10);
    voice.cenv = 0.0f;
    voice.catt = attack;
    voice.cdec = decay;
    // Only the target is set; the level glides to it from the voice's previous value, by 3% of the
    // gap per sample.
    voice.levelTarget = float(velocity) / 127.0f;
}

void DX10::Release(int note)
{
    for (Voice& v : voices)
    {
        if (v.note != note)
            continue;
        if (hold)
        {
            v.note = 128; // no later note-off matches a held voice
            continue;
        }
        v.cdec = release;
        // Release starts from the level actually reached, so a note let go during its attack does
        // not jump up. With catt at 1 the audible envelope then follows env directly.
        v.env = v.cenv;
        v.catt = 1.0f;
        v.mlev = 0.0f;
        v.mdec = modRelease;
    }
}

void DX10::HandleMidi(const juce::MidiBuffer& midi)
{
    // Event positions are not read: the whole buffer takes effect before the block's first sample.
    for (const juce::MidiMessageMetadata event : midi)
    {
        const juce::MidiMessage m = event.getMessage();
        if (m.isNoteOn())
            NoteOn(m.getNoteNumber(), m.getVelocity());
        else if (m.isNoteOff())
            Release(m.getNoteNumber());
        else if (m.isController())
        {
            const int number = m.getControllerNumber();
            const float value = float(m.getControllerValue());
            if (number == 64)
                hold = (m.getControllerValue() & 64) != 0;
            else if (number == 7)
                volume = value * value * 0.00000035f;
            else if (number == 1)
                modWheel = value * value * 0.00000005f;
            else if (number >= 123)
            {
                // Fades the voices quickly instead of cutting them: from level 1, the silence
                // threshold is reached after about 810 samples.
                for (Voice& v : voices)
                    v.cdec = 0.99f;
                hold = false;
            }
        }
        else if (m.isProgramChange())
        {
            if (m.getProgramChangeNumber() < numPrograms)
                SetProgram(m.getProgramChangeNumber());
        }
        else if (m.isPitchWheel())
        {
            const int v = m.getPitchWheelValue();
            // Separate slopes make both ends two semitones: about 1.1225 at the top and 0.8909 at
            // the bottom. NoteOn reads the result, so it applies to notes that start afterwards.
            pitchBend = v > 8192 ? 1.0f + float(v - 8192) * 0.000014951f : 1.0f + float(v - 8192) * 0.000013318f;
        }
    }
}

void DX10::Process(float**, float** outputs, int sampleCount, const juce::MidiBuffer& midi)
{
    float* left = outputs[0];
    float* right = outputs[1];
    // The voice count is refreshed only at the end of a rendered block, so pending MIDI must also
    // prevent this shortcut or a first note would be lost.
    if (activeVoices <= 0 && midi.isEmpty())
    {
        std::fill(left, left + std::max(sampleCount, 0), 0.0f);
        std::fill(right, right + std::max(sampleCount, 0), 0.0f);
        return;
    }
    HandleMidi(midi);

    const float w = waveShape;
    const float mix = modMix;
    for (int i = 0; i < sampleCount; ++i)
    {
        if (lfoCounter <= 0)
        {
            lfo0 += lfoStep * lfo1;
            // Uses the lfo0 just updated; with the old value the oscillation would grow at each
            // step.
            lfo1 -= lfo0 * lfoStep;
            lfoOffset = (modWheel + vibrato) * lfo1;
            // Counting from 100 down to 0 holds the offset, so the LFO moves once every 101
            // samples.
            lfoCounter = 100;
        }
        else
            --lfoCounter;

        float sum = 0.0f;
        for (Voice& v : voices)
        {
            // Written as a negation so that a NaN envelope is skipped too.
            if (!(v.env > kSilent))
                continue;
            const float e = v.env;
            v.env = e * v.cdec;
            // The audible envelope chases the decaying one, which produces the attack.
            v.cenv += v.catt * (e - v.cenv);

            const float m = v.dmod * v.mod0 - v.mod1;
            v.mod1 = v.mod0;
            v.mod0 = m;
            v.menv += v.mdec * (v.mlev - v.menv);

            // The sum is stored back as the phase, so modulator and vibrato offsets accumulate and
            // act on the carrier's frequency.
            float ph = v.car + v.dcar + v.menv * m + lfoOffset;
            if (!std::isfinite(ph))
                ph = 0.0f; // keeps the wrap below finite
            while (ph > 1.0f)
                ph -= 2.0f;
            while (ph < -1.0f)
                ph += 2.0f;
            v.car = ph;

            v.level = float(0.97 * double(v.level) + 0.03 * double(v.levelTarget));
            // The polynomial is 0 at phases -1, 0 and 1 for any w, so wrapping causes no step; w
            // only changes the curve between them.
            sum += v.cenv * v.level * (mix * v.mod1 + ph + ph * ph * ph * (w * ph * ph - 1.0f - w));
        }
        left[i] = sum;
        right[i] = sum;
    }

    activeVoices = numVoices;
    for (Voice& v : voices)
    {
        if (v.env < kSilent)
        {
            --activeVoices;
            v.env = 0.0f;
            v.cenv = 0.0f;
        }
        // Modulation below the threshold at the end of a block loses its sustain target as well,
        // so it stays off until the voice gets a new note.
        if (v.menv < kSilent)
        {
            v.menv = 0.0f;
            v.mlev = 0.0f;
        }
    }
}

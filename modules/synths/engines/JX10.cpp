/*
 * Turns preset values into rates and levels, then renders notes with them. Update derives the
 * coefficients from the current preset and the sample rate, so the setters for value, preset and
 * rate end by calling it. Process lets ReadMidi apply controllers and queue notes, starts and ends
 * those notes, and only then renders. Oscillators, amplitude envelope and filter run per sample,
 * while LFO, filter envelope, cutoff and glide move on a slower step. A voice's envelope level
 * decides whether it is rendered, and the mono modes use the other voices' note fields as a stack
 * of held keys.
 */
#include "modules/synths/engines/JX10.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// The index is a bit set: 4 selects mono, 2 enables glide, and 1 together with 2 glides on every
// fresh note instead of only when another note is held.
const char* const kModes[8] = { "POLY    ", "POLY    ", "P-LEGATO", "P-GLIDE ",
                                "MONO    ", "MONO    ", "M-LEGATO", "M-GLIDE " };
constexpr float kSilent = 0.001f;
constexpr float kPi = 3.1415927f;
constexpr int kLfoSamples = 32;

float Semitones(float p1) { return std::floor(48.0f * p1) - 24.0f; }
float Cents(float p2)
{
    // The cube gives fine steps around the middle: 0.5 is 0 cents and 1 is 50.0, since 7.938 cubed
    // is just over 500.
    const float x = 15.876f * p2 - 7.938f;
    return 0.1f * std::floor(x * x * x);
}
float GlideBend(float p5)
{
    const float x = 6.604f * p5 - 3.302f;
    return x * x * x;
}
float LfoHz(float p19) { return std::exp(7.0f * p19 - 4.0f); }

// 1 - e^(-scale / Fs * e^(5.5 - 7.5 p)), in double precision.
float EnvelopeRate(double ifs, double scale, float p)
{
    // The result is the fraction of the remaining distance covered per step. Scale is 1 for
    // envelopes stepped per sample and 32 for those on the slow step.
    return float(1.0 - std::exp(-scale * ifs * std::exp(5.5 - 7.5 * double(p))));
}

std::string Cut(const char* text)
{
    return std::string(text).substr(0, 8);
}
std::string Format(const char* format, double v)
{
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return Cut(text);
}
}

JX10::JX10() : presets(new Preset[numPresets])
{
    for (int i = 0; i < numPresets; ++i)
        presets[i] = FactoryPreset(i);
    std::fill(std::begin(bend), std::end(bend), 1.0f);
    // Clearing the vector keeps this capacity, so queuing up to 512 notes in a block does not
    // allocate.
    events.reserve(eventCapacity);
    Update();
}

JX10::~JX10() = default;

// Sounding voices keep the level and detune copied at their note start, so changes to those reach
// new notes only; filter and glide settings are read while rendering and act at once.
void JX10::Update()
{
    const double ifs = 1.0 / double(Fs);
    const float* p = presets[currentPreset].values;

    mode = VoiceMode(p[3]);
    gain = (1.5f - 0.5f * p[7]) * (3.2f - p[0] - 1.5f * p[21] * p[21]);
    noiseLevel = 0.06f * p[21] * p[21];
    oscMix = p[0];
    semitones = Semitones(p[1]);
    cents = Cents(p[2]);
    // A factor on the period, hence the negative exponent: 12 semitones up gives about 0.5.
    detune = std::pow(1.0594631f, -0.01f * cents - semitones);
    tune = Fs * std::pow(1.0594631f, float(-23.376f - 2.0f * p[23] - 12.0 * std::floor(4.9 * double(p[22]))));

    pwDepth = 0.2f * (p[20] - 0.5f) * (p[20] - 0.5f);
    // Below 0.5 only oscillator 2 is modulated, which moves the pulse width; from 0.5 up both
    // oscillators move together as vibrato.
    vibrato = p[20] < 0.5f ? 0.0f : pwDepth;
    lfoHz = LfoHz(p[19]);
    lfoStep = float(2.0 * 3.14159265358979 * ifs * 32.0) * lfoHz;

    filterBase = 8.0f * p[6] - 1.5f;
    // This is damping, so a higher resonance setting makes it smaller.
    q = (1.0f - p[7]) * (1.0f - p[7]);
    filterLfo = 2.5f * p[9] * p[9];
    filterEnvAmount = 12.0f * p[8] - 6.0f;
    filterVelocity = 0.1f * p[10] - 0.05f;
    velocityOff = p[10] < 0.05f;
    if (velocityOff)
        filterVelocity = 0.0f;

    attack = EnvelopeRate(ifs, 1.0, p[15]);
    decay = EnvelopeRate(ifs, 1.0, p[16]);
    // The shortest setting bypasses the curve: a tenth of the level goes each sample, so 1 falls
    // below kSilent in about 66 samples.
    release = p[18] < 0.01f ? 0.1f : EnvelopeRate(ifs, 1.0, p[18]);
    sustain = p[17];
    fattack = EnvelopeRate(ifs, 32.0, p[11]);
    fdecay = EnvelopeRate(ifs, 32.0, p[12]);
    frelease = EnvelopeRate(ifs, 32.0, p[14]);
    fsustain = p[13] * p[13];

    glide = p[4] < 0.02f ? 1.0f : float(1.0 - std::exp(-32.0 * ifs * std::exp(6.0 - 7.0 * double(p[4]))));
    glideBend = GlideBend(p[5]);
}

// The rate must be above zero, because Update divides by it. Tuning and envelope rates depend on
// it as well.
void JX10::SetSampleRate(float rate)
{
    Fs = rate;
    lfoStep = lfoHz * 201.06194f / rate;
    Update();
}

void JX10::SetProgram(int index)
{
    if (index < 0 || index >= numPresets)
        return;
    currentPreset = index;
    Update();
}

void JX10::SetParameter(int index, float value)
{
    if (index < 0 || index >= numParameters)
        return;
    presets[currentPreset].values[index] = value;
    Update();
}

float JX10::GetParameter(int index) const
{
    return index >= 0 && index < numParameters ? presets[currentPreset].values[index] : 0.0f;
}

void JX10::SetProgramName(const char* name)
{
    std::strncpy(presets[currentPreset].name, name, sizeof presets[currentPreset].name - 1);
    // strncpy writes no terminator when the name fills the 23 characters it may copy.
    presets[currentPreset].name[sizeof presets[currentPreset].name - 1] = 0;
}

void JX10::GetProgramName(char* text) const
{
    std::strcpy(text, presets[currentPreset].name);
}

bool JX10::GetProgramNameIndexed(int, int index, char* text) const
{
    if (index >= 0 && index < numPresets)
        std::strcpy(text, presets[index].name);
    return index >= 0 && index < numPresets;
}

bool JX10::CopyProgram(int destination)
{
    if (destination < 0 || destination >= numPresets)
        return false;
    presets[destination] = presets[currentPreset];
    return true;
}

int JX10::CanDo(const char* text) const
{
    return std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstMidiEvent") == 0 ? 1 : -1;
}

std::string JX10::GetParameterLabel(int index) const
{
    switch (index)
    {
    case 1: case 5: return "semi ";
    case 2: case 23: return "cent ";
    case 3: case 22: return " ";
    case 19: return "Hz ";
    default: return "% ";
    }
}

std::string JX10::DisplayText(int index, float v)
{
    switch (index)
    {
    case 0:
    {
        char text[32];
        std::snprintf(text, sizeof text, "%4.0f:%2.0f", double(100.0f - 50.0f * v), double(50.0f * v));
        return Cut(text);
    }
    case 1: return Format("%.0f", Semitones(v));
    case 2: return Format("%.1f", Cents(v));
    // The clamp matters for values above 1: 1.1 would give mode 8, past the table.
    case 3: return kModes[std::clamp(VoiceMode(v), 0, 7)];
    case 5: return Format("%.2f", GlideBend(v));
    case 6: return Format("%.1f", v * 100.0f);
    case 8: case 23: return Format("%.1f", 200.0f * v - 100.0f);
    case 10: return v < 0.05f ? "   OFF  " : Format("%.0f", 200.0f * v - 100.0f);
    case 19: return Format("%.3f", LfoHz(v));
    case 20: return v < 0.5f ? Format("PWM %3.0f", 100.0f - 200.0f * v) : Format("%7.0f", 200.0f * v - 100.0f);
    case 22:
    {
        char text[32];
        std::snprintf(text, sizeof text, "%d", int(4.9f * v) - 2);
        return Cut(text);
    }
    default: return Format("%.0f", v * 100.0f);
    }
}

std::string JX10::GetParameterDisplay(int index) const
{
    return DisplayText(index, GetParameter(index));
}

// Returns half a cycle in samples, because the oscillator runs out and back once per cycle. With
// octave and tuning at 0.5 and 44100 Hz, note 69 gives about 50.1, half of the 100.2 samples in a
// 440 Hz cycle.
float JX10::NotePeriod(float note) const
{
    float period = tune * float(std::exp(-0.05776226505 * double(note)));
    // High notes sound octaves lower; the count keeps a broken tuning from looping forever.
    for (int i = 0; i < 64 && (period < 3.0f || period * detune < 3.0f); ++i)
        period += period;
    return period;
}

// Controllers take effect here, while notes wait in events until the whole block is read. Event
// times are not used, so a block's notes all begin at its first sample.
void JX10::ReadMidi(const juce::MidiBuffer& midi)
{
    for (const juce::MidiMessageMetadata event : midi)
    {
        if (event.numBytes < 1)
            continue;
        const uint8_t* d = event.data;
        const int status = d[0] & 0xF0;
        const int channel = (d[0] & 0x0F) + 1;
        // Absent data bytes read as 0, so a note-on without a velocity ends the note.
        const int d1 = event.numBytes > 1 ? d[1] & 0x7F : 0;
        const int d2 = event.numBytes > 2 ? d[2] & 0x7F : 0;
        switch (status)
        {
        case 0x80:
            events.push_back({ channel, d1, 0 });
            break;
        case 0x90:
            events.push_back({ channel, d1, d2 });
            break;
        case 0xB0:
            switch (d1)
            {
            case 1: modWheel = float(d2 * d2) * 0.000005f; break;
            case 2: case 74: filterOffset = float(d2) * 0.02f; break;
            case 3: filterOffset = float(d2) * -0.03f; break;
            // Value 100 gives 0.0005, the initial volume. It is multiplied in at note start, so
            // sounding voices keep their level.
            case 7: volume = float(d2 * d2) * 0.00000005f; break;
            case 16: case 71: resonance = float(154 - d2) * 0.0065f; break;
            default:
                // Zeroing env puts the voice under kSilent, which cuts it without a release.
                if (d1 >= 123)
                    for (Voice& v : voices)
                    {
                        v.env = 0.0f;
                        v.envd = 0.99f;
                        v.envl = 0.0f;
                        v.note = 0;
                    }
                break;
            }
            break;
        case 0xD0:
            pressure = float(d1 * d1) * 0.00001f;
            break;
        case 0xE0:
        {
            const double v = double(d1 + 128 * d2);
            // Stored as a period factor: the centre, 8192, gives 1, and full upward bend about
            // 0.63, or 8 semitones.
            bend[channel - 1] = float(1.0 / std::pow(1.05946309436, 8.0 * (v / 8192.0 - 1.0)));
            break;
        }
        default:
            break;
        }
    }
}

// Only targets and rates change, so the tail falls from the current level. The callers clear the
// note.
void JX10::ReleaseVoice(Voice& v)
{
    v.envl = 0.0f;
    v.envd = release;
    v.fenvl = 0.0f;
    v.fenvd = frelease;
}

void JX10::NoteOn(int channel, int note, int velocity)
{
    if (velocity > 0)
        StartNote(channel, note, velocity);
    else
        EndNote(note);
}

void JX10::StartNote(int channel, int note, int velocity)
{
    const float vv = velocityOff ? 80.0f : float(velocity);
    const bool mono = (mode & 4) != 0;
    const bool glides = (mode & 2) != 0;

    // Holding 60, then 64, then 67 leaves 67, 64, 60 in the note fields. The shift drops the
    // oldest entry once all eight are in use.
    if (mono && voices[0].note > 0)
    {
        // Legato change on voice 0: its note goes onto the stack, the envelopes keep running.
        for (int v = numVoices - 1; v > 0; --v)
            voices[v].note = voices[v - 1].note;
        Voice& v = voices[0];
        const float P = NotePeriod(float(note));
        v.target = P;
        if (!glides)
            v.period = P;
        v.fc = std::exp((vv - 64.0f) * filterVelocity) / P;
        v.env += 0.002f;
        v.note = note;
        v.velocityGain = float(velocity) / 127.0f;
        v.channel = channel;
        return;
    }

    int chosen = 0;
    int held = 0;
    if (!mono)
    {
        float l = 100.0f;
        for (int v = 0; v < numVoices; ++v)
        {
            // Picks the quietest voice that is not in its attack, whose target is 2. If all are
            // attacking, voice 0 is taken.
            if (voices[v].env < l && voices[v].envl < 2.0f)
            {
                l = voices[v].env;
                chosen = v;
            }
            if (voices[v].note > 0)
                ++held;
        }
    }

    Voice& v = voices[chosen];
    const float P = NotePeriod(float(note) + 0.002f * float(chosen));
    v.target = P;
    v.detune = detune;
    float s = 0.0f;
    if (glides && ((mode & 1) != 0 || held > 0))
        s = float(note - lastNote);
    // With glide from 60 to 72, s is 12 and the period starts at twice P, the old pitch. glideBend
    // shifts the start in every mode; 12 begins an octave above.
    v.period = std::max(3.0f, P * std::pow(1.059463094359f, s - glideBend));

    lastNote = note;
    v.note = note;
    v.velocityGain = float(velocity) / 127.0f;
    v.channel = channel;
    v.fc = std::exp((vv - 64.0f) * filterVelocity) / P;
    v.lev = ((vv + 64.0f) * (vv + 64.0f) * 0.004f - 8.0f) * gain * volume;
    v.lev2 = v.lev * oscMix;

    if (presets[currentPreset].values[20] < 0.5f)
    {
        // Pulse: oscillator 2 runs locked half a period against oscillator 1.
        float a;
        // Here a is the distance oscillator 1 still has to travel to its next impulse. Adding
        // period times pi, at roughly pi per sample, puts oscillator 2's impulse half a cycle
        // later.
        if (v.dp > 0.0f)
        {
            a = 2.0f * v.pmax - v.p;
            v.dp2 = -v.dp;
        }
        else
        {
            a = v.p;
            v.dp2 = v.dp;
        }
        v.p2 = v.pmax2 = v.period * kPi + a;
        v.sin02 = v.sin12 = v.sinx2 = v.dc2 = 0.0f;
    }

    // Process skips voices at or below 0.001, so without this lift a silent voice would never
    // start. Adding to env, not resetting it, lets a stolen voice go on from its level.
    v.env += 0.002f;
    v.envl = 2.0f;
    v.envd = attack;
    v.fenvl = 2.0f;
    v.fenvd = fattack;
}

void JX10::EndNote(int note)
{
    if ((mode & 4) != 0 && voices[0].note == note)
    {
        Voice& v = voices[0];
        // The first filled slot holds the most recent key still down, and the voice returns to it
        // without restarting its envelopes.
        for (int s = 1; s < numVoices; ++s)
            if (voices[s].note > 0)
            {
                v.note = voices[s].note;
                voices[s].note = 0;
                const float P = NotePeriod(float(v.note));
                v.target = P;
                if ((mode & 2) == 0)
                    v.period = P;
                v.fc = 1.0f / P;
                return;
            }
        ReleaseVoice(v);
        v.note = 0;
        return;
    }
    // Releases each voice on this note, including repeats. In mono modes it also removes a key
    // from the stack.
    for (Voice& v : voices)
        if (v.note == note)
        {
            ReleaseVoice(v);
            v.note = 0;
        }
}

// Process calls this before the first sample too, so new controller values do not wait for the
// next slow step.
void JX10::LfoValues()
{
    const float l = std::sin(lfoPhase);
    filterModulation = (filterLfo + pressure) * l + filterBase + filterOffset;
    factor2 = (pwDepth + modWheel) * l + 1.0f;
    factor1 = (vibrato + modWheel) * l + 1.0f;
}

namespace
{
// One band-limited oscillator: a sine recurrence between turning points, a new half-cycle of
// length P when the phase passes 1. Returns the impulse train's value.
struct Oscillator
{
    float& p;
    float& pmax;
    float& dp;
    float& sin0;
    float& sin1;
    float& sinx;
    float& dc;

    float Step(float P, float level)
    {
        float x = p + dp;
        if (x > 1.0f)
        {
            if (x > pmax)
            {
                x = 2.0f * pmax - x;
                dp = -dp;
            }
            p = x;
            // The recurrence yields the next sine from the last two without calling sin; dividing
            // by x forms the sinc-shaped impulse.
            const float y = sinx * sin0 - sin1;
            sin1 = sin0;
            sin0 = y;
            return y / x;
        }
        x = -x;
        p = x;
        // Ending on a half-integer multiple of pi makes the sine symmetric about the turning
        // point, so the recurrence runs on through the reflection. P of 50.1 gives t of 49.5. A
        // new period or level is taken up only here.
        const float t = std::floor(P + 0.5f) - 0.5f;
        // Cancels the impulse's average, so that the running sum in Process does not drift.
        dc = -0.5f * level / t;
        pmax = t * kPi;
        dp = pmax / P;
        sin0 = level * std::sin(x);
        sin1 = level * std::sin(x - dp);
        sinx = 2.0f * std::cos(dp);
        // Near zero the quotient is replaced by its limit, which avoids a division by 0.
        return x * x > 0.1f ? sin0 / x : level;
    }
};
}

void JX10::Process(float**, float** outputs, int sampleCount, const juce::MidiBuffer& midi)
{
    float* left = outputs[0];
    float* right = outputs[1];
    ReadMidi(midi);
    for (const NoteEvent& e : events)
        NoteOn(e.channel, e.note, e.velocity);
    // activeVoices dates from the end of the last rendered block, so new notes must bypass the
    // silent shortcut.
    const bool hadEvents = !events.empty();
    events.clear();
    if (activeVoices <= 0 && !hadEvents)
    {
        std::fill(left, left + std::max(sampleCount, 0), 0.0f);
        std::fill(right, right + std::max(sampleCount, 0), 0.0f);
        return;
    }

    LfoValues();
    const float resonanceQ = q * resonance;
    const float ffLimit = 1.97f - 0.85f * resonanceQ;
    for (int i = 0; i < sampleCount; ++i)
    {
        noise = noise * 196314165u + 907633515u;
        // The low 23 bits become the mantissa of a float from 2 up to 4; subtracting 3 gives noise
        // from -1 up to 1.
        uint32_t bits = (noise & 0x7FFFFFu) | 0x40000000u;
        float w;
        std::memcpy(&w, &bits, sizeof w);
        w -= 3.0f;

        const bool slowStep = lfoCounter <= 0;
        if (slowStep)
        {
            lfoPhase += lfoStep;
            if (lfoPhase > kPi)
                lfoPhase -= 2.0f * kPi;
            LfoValues();
            lfoCounter = kLfoSamples;
        }
        else
            --lfoCounter;

        const float n = w * noiseLevel;
        float sum = 0.0f;
        for (Voice& v : voices)
        {
            if (!(v.env > kSilent))
                continue;
            const float b = bend[(v.channel - 1) & 15];
            Oscillator one { v.p, v.pmax, v.dp, v.sin0, v.sin1, v.sinx, v.dc };
            const float o1 = one.Step(v.period * factor1 * b, v.lev);
            Oscillator two { v.p2, v.pmax2, v.dp2, v.sin02, v.sin12, v.sinx2, v.dc2 };
            const float o2 = two.Step(v.period * v.detune * factor2 * b, v.lev2);
            // A leaky sum turns the impulses into a saw, and subtracting oscillator 2 half a cycle
            // apart turns it into a pulse.
            v.saw = 0.997f * v.saw + v.dc + o1 - v.dc2 - o2;
            v.env += v.envd * (v.envl - v.env);

            if (slowStep)
            {
                // True once env passes 1 on its way to 2. With sustain at most 1 it cannot hold
                // again until the next attack.
                if (v.envl + v.env > 3.0f)
                {
                    v.envd = decay;
                    v.envl = sustain;
                }
                v.fenv += v.fenvd * (v.fenvl - v.fenv);
                if (v.fenvl + v.fenv > 3.0f)
                {
                    v.fenvd = fdecay;
                    v.fenvl = fsustain;
                }
                fz += 0.005f * (filterModulation - fz);
                v.ff = std::max(0.005f, std::exp(fz + filterEnvAmount * v.fenv) * v.fc / b);
                v.period += glide * (v.target - v.period);
                // A rising pitch gets a second step and so glides faster than a falling one.
                if (v.period > v.target)
                    v.period += glide * (v.target - v.period);
            }
            v.ff = std::min(v.ff, ffLimit);

            const float x = v.saw + n;
            v.f0 += v.ff * v.f1;
            v.f1 -= v.ff * (v.f0 + resonanceQ * v.f1 - x - v.f2);
            v.f1 -= 0.2f * v.f1 * v.f1 * v.f1;
            // Must come last, since the line computing f1 needs the previous input here.
            v.f2 = x;
            sum += v.velocityGain * v.env * v.f0;
        }
        left[i] = sum;
        right[i] = sum;
    }

    activeVoices = numVoices;
    for (Voice& v : voices)
        if (v.env < kSilent)
        {
            --activeVoices;
            v.env = v.envl = 0.0f;
            v.f0 = v.f1 = v.f2 = 0.0f;
        }
}

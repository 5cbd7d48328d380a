#pragma once
// An eight-voice subtractive synthesizer with 45 presets of 24 parameters: two band-limited
// oscillators (saw, or pulse by locking the second against the first), noise, a resonant two-pole
// filter with its own envelope, an amplitude envelope, glide with poly, legato and mono voice
// modes, one LFO and a pitch-bend factor per MIDI channel. Renders a mono signal into two channels
// from a block's MIDI on the calling thread, without locks.

#include <memory>
#include <string>
#include <vector>

namespace juce
{
class MidiBuffer;
}

class JX10
{
public:
    static constexpr int numParameters = 24;
    static constexpr int numPresets = 45;
    static constexpr int numVoices = 8;
    static constexpr int eventCapacity = 512; // note events of one block kept without growth

    struct Preset
    {
        float values[numParameters];
        char name[24];
    };

    static const Preset& FactoryPreset(int index);
    // The display text of parameter index at value v, at most 8 characters.
    static std::string DisplayText(int index, float v);
    static std::string ParameterName(int index);
    static int VoiceMode(float glideValue) { return int(7.9f * glideValue); }

    JX10();
    ~JX10();

    void Process(float** inputs, float** outputs, int sampleCount, const juce::MidiBuffer& midi);
    void Update();
    void SetSampleRate(float rate);
    void SetProgram(int index);
    void SetParameter(int index, float value);
    float GetParameter(int index) const;
    float* CurrentValues() { return presets[currentPreset].values; }
    int GetCurrentProgram() const { return currentPreset; }
    float GetSampleRate() const { return Fs; }
    void SetProgramName(const char* name);
    void GetProgramName(char* text) const;
    bool GetProgramNameIndexed(int category, int index, char* text) const;
    bool CopyProgram(int destination);
    std::string GetParameterName(int index) const { return ParameterName(index); }
    std::string GetParameterLabel(int index) const;
    std::string GetParameterDisplay(int index) const;
    int CanDo(const char* text) const;
    void ReadMidi(const juce::MidiBuffer& midi);
    void NoteOn(int channel, int note, int velocity);

    struct Voice
    {
        float period = 0, target = 0;
        float p = 0, pmax = 0, dp = 1, sin0 = 0, sin1 = 0, sinx = 0, dc = 0;
        float detune = 0;
        float p2 = 0, pmax2 = 0, dp2 = 0, sin02 = 0, sin12 = 0, sinx2 = 0, dc2 = 0;
        float fc = 0, ff = 0, f0 = 0, f1 = 0, f2 = 0;
        float saw = 0;
        float env = 0, envd = 0.99f, envl = 0;
        float fenv = 0, fenvd = 0, fenvl = 0;
        float lev = 0, lev2 = 0;
        int note = 0;
        float velocityGain = 0;
        int channel = 1;
    };
    const Voice& GetVoice(int i) const { return voices[i]; }
    int GetActiveVoices() const { return activeVoices; }
    int GetMode() const { return mode; }
    float GetTune() const { return tune; }
    float GetDetune() const { return detune; }
    float GetPitchBend(int channel) const { return bend[(channel - 1) & 15]; }

private:
    struct NoteEvent
    {
        int channel, note, velocity;
    };

    float NotePeriod(float note) const;
    void StartNote(int channel, int note, int velocity);
    void EndNote(int note);
    void ReleaseVoice(Voice& v);
    void LfoValues();

    std::unique_ptr<Preset[]> presets;
    float Fs = 44100.0f;
    int currentPreset = 0;

    int mode = 0;
    float gain = 0, noiseLevel = 0, oscMix = 0, semitones = 0, cents = 0, detune = 1, tune = 0;
    float pwDepth = 0, vibrato = 0, lfoHz = 0, lfoStep = 0;
    float filterBase = 0, q = 0, filterLfo = 0, filterEnvAmount = 0, filterVelocity = 0;
    bool velocityOff = false;
    float attack = 0, decay = 0, sustain = 0, release = 0;
    float fattack = 0, fdecay = 0, fsustain = 0, frelease = 0;
    float glide = 1, glideBend = 0;

    float modWheel = 0, pressure = 0, filterOffset = 0, resonance = 1.0f, volume = 0.0005f;
    float bend[16];
    float lfoPhase = 0;
    int lfoCounter = 0;
    float fz = 0;
    uint32_t noise = 22222;
    int lastNote = 0;
    float filterModulation = 0, factor1 = 1, factor2 = 1;

    std::vector<NoteEvent> events;
    int activeVoices = 0;
    Voice voices[numVoices];
};

#pragma once
// An eight-voice, two-operator FM synthesizer with 22 built-in programs of 16 parameters. It knows
// nothing of note frames: it renders a mono signal into two channels from a block's MIDI. Runs on
// the calling thread; the block path neither allocates nor locks.

#include <memory>
#include <string>

namespace juce
{
class MidiBuffer;
}

class DX10
{
public:
    static constexpr int numParameters = 16;
    static constexpr int numPrograms = 22;
    static constexpr int numVoices = 8;

    struct Program
    {
        float values[numParameters];
        char name[24];
    };

    // The built-in programs as they are shipped.
    static const Program& FactoryProgram(int index);
    // The display text of parameter index at value v (what GetParameterDisplay shows).
    static std::string DisplayText(int index, float v);
    // "lfo rate" for 15 and above.
    static std::string ParameterName(int index);

    DX10();
    virtual ~DX10();
    virtual void Process(float** inputs, float** outputs, int sampleCount, const juce::MidiBuffer& midi);
    virtual void Resume();
    virtual bool GetProgramNameIndexed(int category, int index, char* text);
    virtual bool CopyProgram(int destination);
    virtual int CanDo(const char* text);
    virtual int ReservedHook6() { return 1; }

    void Update();
    void SetProgram(int index);
    void SetSampleRate(float rate);
    void SetParameter(int index, float value);
    float GetParameter(int index) const;
    // The current program's values, written by the owner before Update.
    float* CurrentValues() { return programs[currentProgram].values; }
    int GetCurrentProgram() const { return currentProgram; }
    float GetSampleRate() const { return Fs; }
    void GetProgramName(char* text) const;
    std::string GetParameterName(int index) const;
    std::string GetParameterLabel(int index) const;
    std::string GetParameterDisplay(int index) const;
    void FillProgram(int index, const char* name, const float* values);
    void NoteOn(int note, int velocity);

    struct Voice
    {
        float env = 0, dmod = 0, mod0 = 0, mod1 = 0, menv = 0, mlev = 0, mdec = 0;
        float car = 0, dcar = 0, cenv = 0, catt = 0, cdec = 0.99f;
        int note = 0;
        float levelTarget = 0, level = 0;
    };
    const Voice& GetVoice(int i) const { return voices[i]; }
    int GetActiveVoices() const { return activeVoices; }
    bool IsHolding() const { return hold; }
    float GetPitchBend() const { return pitchBend; }

private:
    void HandleMidi(const juce::MidiBuffer& midi);
    void Release(int note);

    std::unique_ptr<Program[]> programs;
    float Fs = 44100.0f;
    int currentProgram = 0;

    float tune = 0, ratio = 0, ratioFraction = 0, ratioFactor = 0;
    float attack = 0, decay = 0, release = 0;
    float depth = 0, depthSustain = 0, modDecay = 0, modRelease = 0;
    float velocitySensitivity = 0, vibrato = 0, waveShape = 0, modMix = 0, lfoStep = 0;

    bool hold = false;
    float modWheel = 0.0f, volume = 0.0035f, pitchBend = 1.0f;
    float lfo0 = 0.0f, lfo1 = 1.0f, lfoOffset = 0.0f;
    int lfoCounter = 0;
    int activeVoices = 0;
    Voice voices[numVoices];
};

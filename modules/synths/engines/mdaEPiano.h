#pragma once
// A 32-voice electric piano playing looped recordings at three velocity layers, with velocity
// dependent level and decay, treble boost, overdrive and an LFO for tremolo or auto-pan. It knows
// nothing of note frames: it renders two channels from a block's MIDI. Runs on the calling
// thread; the block path neither allocates nor locks.

#include "modules/synths/engines/SampleEngineBase.h"

#include <string>

namespace juce
{
class MidiBuffer;
}

class mdaEPiano : public sample_engine::SampleEngineBase<mdaEPiano, 5>
{
public:
    using Program = sample_engine::Program;
    static constexpr int numKeyGroups = 33;
    static constexpr int minimumSamples = 422410;
    static constexpr double tableRate = 32000.0;

    struct Voice : sample_engine::VoicePlayback
    {
        float env = 0.0f, dec = 0.99f;
        float leftGain = 0.0f, rightGain = 0.0f;
        int note = 0;
    };

    static const Program& FactoryProgram(int index);
    // The display text of parameter index for these values (at most 8 characters).
    static std::string DisplayText(int index, const float* values);
    // Fades the end of each of the first 28 entries into its loop start, in place. The table is
    // shared, so this runs once per table, not per engine.
    static void CrossFadeLoops(const sample_engine::KeyGroup* groups, int numGroups, int16_t* samples,
                               int numSamples);

    // The tables stay the caller's; tables that are not playable leave the engine silent.
    explicit mdaEPiano(const sample_engine::SampleTables& tables);

    void Update();
    // Rates below 1000 Hz or not finite are ignored.
    void SetSampleRate(double rate);
    void Process(float* left, float* right, int n, const juce::MidiBuffer& midi);

    const Voice& GetVoice(int i) const { return voices[i]; }

    // The block's events (public for the shared MIDI step).
    void NoteOn(int note, int velocity);
    void NoteOff(int note);
    void Controller(int number, int value);

private:
    int size = 0;
    float treble = 0, trebleFactor = 0, leftDepth = 0, rightDepth = 0, lfoStep = 0, velocityExponent = 1;
    float width = 0, fine = 0, random = 0, stretch = 0, overdrive = 0;
    float volume = 0.2f, modWheel = 0.0f;
    float trebleLeft = 0, trebleRight = 0;
    float lfo0 = 0.0f, lfo1 = 1.0f;
    Voice voices[numVoices];
};

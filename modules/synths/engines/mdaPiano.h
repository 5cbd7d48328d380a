#pragma once
// A 32-voice acoustic piano playing 15 looped recordings, with velocity dependent timbre (a key
// range shift and a per-voice muffling low-pass), stretch tuning, undamped top notes and a short
// comb delay that widens the stereo image. It knows nothing of note frames: it renders two
// channels from a block's MIDI. Runs on the calling thread; the block path neither allocates nor
// locks.

#include "modules/synths/engines/SampleEngineBase.h"

#include <string>

namespace juce
{
class MidiBuffer;
}

class mdaPiano : public sample_engine::SampleEngineBase<mdaPiano, 8>
{
public:
    using Program = sample_engine::Program;
    static constexpr int numKeyGroups = 15;
    static constexpr int minimumSamples = 586345;
    static constexpr double tableRate = 22050.0;
    static constexpr int combSize = 256;

    struct Voice : sample_engine::VoicePlayback
    {
        float env = 0.0f, dec = 0.99f;
        float f0 = 0.0f, f1 = 0.0f, ff = 0.0f;
        float leftGain = 0.0f, rightGain = 0.0f;
        int note = 0;
    };

    static const Program& FactoryProgram(int index);
    // The display text of parameter index for these values (at most 8 characters).
    static std::string DisplayText(int index, const float* values);

    // The tables stay the caller's; tables that are not playable leave the engine silent.
    explicit mdaPiano(const sample_engine::SampleTables& tables);

    void Update();
    // Rates below 1000 Hz or not finite are ignored.
    void SetSampleRate(double rate);
    void Process(float* left, float* right, int n, const juce::MidiBuffer& midi);

    const Voice& GetVoice(int i) const { return voices[i]; }
    float GetMuffle() const { return muffle; }
    int GetCombLength() const { return combMask + 1; }

    // The block's events (public for the shared MIDI step).
    void NoteOn(int note, int velocity);
    void NoteOff(int note);
    void Controller(int number, int value);

private:
    int size = 0;
    float sizeVelocity = 0, muffleVelocity = 0, velocityExponent = 1;
    float fine = 0, random = 0, stretch = 0, combDepth = 0, trim = 0, width = 0;
    float volume = 0.2f, muffle = 160.0f;
    float comb[combSize] = {};
    int combPosition = 0, combMask = 127;
    Voice voices[numVoices];
};

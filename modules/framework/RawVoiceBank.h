#pragma once
// A bank of 128 stereo sine voices for partial resynthesis. Per block: Restart, Set for each voice
// that should sound, Render. A voice not set in a block fades out within it. Real-time safe:
// fixed storage, no allocation; the generator is seeded once, when the bank is made.

#include "engine/SignalBlocks.h"

#include <cstdint>
#include <juce_core/juce_core.h>

class RawVoiceBank
{
public:
    static constexpr int kVoices = 128;

    enum class SetResult { done, ignored, indexTooHigh };

    struct Filter
    {
        double gain = 0.0, pole = 0.0, state = 0.0;
    };

    struct Voice
    {
        int32_t restartCount = 0;
        Filter wobble[4];   // 0, 1 drive the frequencies; 2, 3 the levels
        Filter smoother[2]; // levels A and B
        float wobbleOut[4] = {};
        float frequencyA = 0.0f, frequencyB = 0.0f, levelA = 0.0f, levelB = 0.0f;
        float previousFrequencyA = 0.0f, previousFrequencyB = 0.0f, previousLevelA = 0.0f, previousLevelB = 0.0f;
        double phaseA = 0.0, phaseB = 0.0;
        float secondLevel = 0.0f;
        bool flag = false;
        bool active = false;
    };

    RawVoiceBank();

    void Prepare(double sampleRate) noexcept { rate = sampleRate; }
    void Restart() noexcept;
    SetResult Set(int index, float ratio, float level, float secondLevel, bool flag, bool restart) noexcept;
    // Voice A into the left lane, voice B into the right; n = block->count (at most 256).
    void Render(StereoBlock& block) noexcept;

    const Voice& GetVoice(int index) const noexcept { return voices[juce::jlimit(0, kVoices - 1, index)]; }

private:
    double Noise() noexcept;

    Voice voices[kVoices];
    double rate = 0.0;
    juce::Random random;
};

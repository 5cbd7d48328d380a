#pragma once
// The signal path of the DoridArav channel strip as a JUCE processor: a noise gate, a fixed
// 800 Hz notch, a bass cut, a mid peak, an input gain into a look-ahead limiter, an optional soft
// clipping drive, a tone low-pass and the output level. Mono in (the left channel), the same
// signal on both outputs. Its ranged parameters carry the physical ranges; their values are
// single atomics, read once at the start of each block.

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace DoridArav
{
class GainProcessor : public juce::AudioProcessor
{
public:
    enum Index { kLimiter, kNoisegate, kBassCut, kMidGain, kMidFreq, kDriveTone, kGain, kLevel, kNumParameters };
    static constexpr int kNumPrograms = 8;
    static constexpr int kMaxLookAhead = 9600;
    static constexpr int kHighestRate = 192000;

    explicit GainProcessor(int sampleRate);

    juce::RangedAudioParameter& Parameter(int i) { return *parameters[size_t(i)]; }
    // The block routine on raw channels (audio thread; allocates nothing).
    void ProcessStereo(float* left, float* right, int n) noexcept;
    bool IsPrepared() const noexcept { return prepared; }
    int LookAheadLength() const noexcept { return lookAheadLength; }
    double GateCoefficient() const noexcept { return gateCoefficient; }
    float GateGain() const noexcept { return gate; }
    static juce::String ProgramName(int index);

    const juce::String getName() const override { return "Doridarav"; }
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override { return ProgramName(index); }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

private:
    // A second-order section with JUCE's coefficients and recurrence; no lock.
    struct Biquad
    {
        juce::IIRCoefficients c;
        float v1 = 0.0f, v2 = 0.0f;
        float Process(float x) noexcept;
    };

    void SetPlain(int i, float plain);
    float Plain(int i) const noexcept;
    void ComputeFilters() noexcept;
    void RefreshParameters() noexcept;
    double Below(double hz) const noexcept; // under the Nyquist frequency

    int rate;
    bool prepared = false;
    int currentProgram = 0;
    std::array<juce::RangedAudioParameter*, kNumParameters> parameters {};

    float midAmount = 0.0f, threshold = 1.0f, outputLevel = 1.0f, inputGain = 1.0f;
    float driveGain = 0.0f, driveMakeUp = 1.0f;
    int bassCutCache = 0, driveToneCache = 0, midFreqCache = 0;
    float midGainCache = 0.0f, noisegateCache = 0.0f, levelCache = -1.0f, gainCache = 0.0f, limiterCache = 0.0f;

    float gate = 0.0f;
    double gateCoefficient = 0.0;
    float envelope = 1.5f, rising = 0.0f, falling = 0.0f;
    std::array<float, kMaxLookAhead> lookAhead {};
    int lookAheadLength = 1, writeIndex = 0;

    Biquad bassCut, band800, midBand, lowPass10, toneLowPass;
};
}

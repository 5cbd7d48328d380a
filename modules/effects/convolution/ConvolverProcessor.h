#pragma once
// The stereo convolution stage over a module's impulse response: resamples the response to the
// running rate, normalises it and convolves each output channel with a Convolver. Driven through
// JUCE's processor calls only; never placed in a graph. Prepare it before the audio thread sees it.

#include "modules/effects/convolution/Convolver.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

class ConvolverProcessor : public juce::AudioProcessor
{
public:
    static constexpr size_t kTailBlockSize = 8192;
    enum Layout { noResponse = 0, monoResponse = 1, stereoResponse = 2 };

    // response is not owned and is read only while the processor is prepared.
    ConvolverProcessor(const juce::AudioBuffer<float>* response, int responseRate);
    ~ConvolverProcessor() override;

    const juce::String getName() const override { return "Convolver"; }
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override;
    // In place; blocks longer than the prepared size run in prepared-size pieces. Allocates nothing.
    void processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    void setNonRealtime(bool isNonRealtime) noexcept override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    static void BuildConvolvers(ConvolverProcessor& processor, const juce::AudioBuffer<float>* response,
                                int responseRate, std::vector<std::unique_ptr<Convolver>>& convolvers, int& layout);

    int GetLayout() const { return layout; }
    float GetOutputGain() const { return outputGain; }
    size_t GetHeadBlockSize() const { return headBlockSize; }
    size_t GetTailBlockSize() const { return tailBlockSize; }
    bool InputsIdentical() const { return inputsIdentical; }
    int GetNumConvolvers() const { return int(convolvers.size()); }
    Convolver* GetConvolver(int k) const { return k >= 0 && k < GetNumConvolvers() ? convolvers[size_t(k)].get() : nullptr; }
    // Tail blocks dropped because their step was late, over all convolvers.
    uint64_t LateTailBlocks() const;

private:
    void ProcessPiece(juce::AudioBuffer<float>& audio, int start, int n) noexcept;
    void UpdateInputsIdentical(const float* left, const float* right, int n, bool twoChannels) noexcept;
    void Convolve(int k, const float* in, float* work, int n) noexcept;

    const juce::AudioBuffer<float>* response;
    int responseRate;
    juce::AudioBuffer<float> work;
    std::vector<float> scratch;
    std::vector<float> mono;
    std::vector<float> cleanLeft, cleanRight; // the input without non-finite samples
    juce::CriticalSection lock;
    std::vector<std::unique_ptr<Convolver>> convolvers;
    size_t headBlockSize = 0, tailBlockSize = 0;
    bool inputsIdentical = false;
    float outputGain = 1.0f;
    int layout = noResponse;
    int preparedBlock = 0;
};

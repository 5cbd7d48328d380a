#pragma once
#include "app/ChannelFifo.h"
#include "app/StrandelInterface.h"

class PatchLoadCommand;

#include <juce_audio_processors/juce_audio_processors.h>

// The audio processor both deliverables create: it bridges host blocks of any length to the
// system's 128-sample frames, carries MIDI in and out, and saves and restores the host state.
class St2AudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int kFrame = 128;
    static constexpr int kMaxHostBlock = 4096;
    static constexpr int kMaxFrameChannels = 31; // channel pointers of a frame stay inline
    static constexpr const char* kStateMagic = "com.velmora.strandel.patch : ";

    St2AudioProcessor();
    ~St2AudioProcessor() override;

    const juce::String getName() const override { return "Strandel 3"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool supportsMPE() const override { return true; }
    bool isMidiEffect() const override { return false; }
    // The rack's longest tail (a reverb's response), so hosts do not cut renders short.
    double getTailLengthSeconds() const override { return interface.GetRackTailSeconds(); }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    bool isBusesLayoutSupported(const BusesLayout& layout) const override;
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int size) override;
    void memoryWarningReceived() override;

    void ResetFifos();
    // How often the latency watch has flushed a backlog since construction.
    int GetLatencyFlushCount() const noexcept { return latencyFlushes; }
    // Samples waiting for a frame (input FIFO 0) and for the host (left output FIFO).
    int GetBufferedInput() const noexcept { return fifos[0].NumReady(); }
    int GetBufferedOutput() const noexcept { return fifos[8].NumReady(); }
    StrandelInterface& GetInterface() { return interface; }

    static juce::String ShortProductName(const juce::String& productName);
    // A state block that names a patch by path or built-in name, as the standalone program saves
    // it (with its window entry, when given).
    static juce::MemoryBlock PatchReferenceState(const std::string& path, const std::string& windowEntry = {});
    // How long an offline render waits for a pending start-up or restore load.
    static constexpr int kOfflineLoadPatienceMs = 10000;

private:
    bool IsStandalone() const { return wrapperType == wrapperType_Standalone; }
    void AppendPendingMidi(const juce::MidiBuffer& hostMidi);
    void WatchLatency(int hostBlockSize);
    void QueueRestore(PatchLoadCommand* load, const void* data, size_t size);

    StrandelInterface interface;
    ChannelFifo fifos[10]; // 0-7 input channels, 8 left output, 9 right output
    juce::MidiBuffer pendingMidi;
    // The load generation an offline wait gave up on (none yet).
    uint64_t abandonedLoadGeneration = ~uint64_t(0);
    // Room for the whole outgoing queue, handed to the host in place of a smaller buffer.
    juce::MidiBuffer outgoingMidiRoom;
    static constexpr int kHistory = 256, kWatchedBlocks = 64;
    float bufferedHistory[kHistory] = {};
    int32_t blockSizeHistory[kHistory] = {};
    int32_t historyIndex = 0;
    int latencyFlushes = 0;

    juce::AudioBuffer<float> frameStorage { kMaxFrameChannels, kFrame };
    StereoBlock outputBlock {};
    std::vector<float> scratch = std::vector<float>(kMaxHostBlock);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(St2AudioProcessor)
};

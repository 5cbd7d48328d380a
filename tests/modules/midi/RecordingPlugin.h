/*
 * Acts as the hosted plug-in and keeps what the host hands over in public members, which a test
 * reads after the call. Each processBlock notes the program in force, copies the incoming MIDI,
 * swaps it for the messages in answer and overwrites the audio. A test sets answer, state and the
 * program names beforehand. The members have no lock, so they must not be touched while another
 * thread is inside a call.
 */
#pragma once
// A plug-in double for the hosting tests: replaces every sample with 1.0, records the MIDI,
// programs and preparation it is given, answers with MIDI of the test's choosing and holds a
// state of the test's bytes.

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace midi_tests
{
class RecordingPlugin final : public juce::AudioPluginInstance
{
public:
    // Both buses get the same layout, so 2 channels give stereo in and stereo out.
    explicit RecordingPlugin(int channels, juce::String pluginName = "Recorder", juce::String format = "Internal")
        : juce::AudioPluginInstance(BusesProperties()
                                        .withInput("In", juce::AudioChannelSet::canonicalChannelSet(channels))
                                        .withOutput("Out", juce::AudioChannelSet::canonicalChannelSet(channels))),
          name(std::move(pluginName)), formatName(std::move(format))
    {
    }
    void fillInPluginDescription(juce::PluginDescription& d) const override
    {
        d.name = name;
        d.pluginFormatName = formatName;
    }
    const juce::String getName() const override { return name; }
    void prepareToPlay(double rate, int block) override
    {
        // Keeps the calling thread, so that a test can tell where the host prepared the plug-in. A
        // later call overwrites all three values.
        preparedOn = juce::Thread::getCurrentThreadId();
        preparedRate = rate;
        preparedBlock = block;
    }
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
    {
        // Adds one entry per block, so the size of this list is also the number of blocks
        // processed.
        programAtBlock.push_back(program);
        channelsSeen = audio.getNumChannels();
        // The messages are copied out before the buffer is cleared, because the metadata only
        // points into it.
        for (const juce::MidiMessageMetadata m : midi)
            received.push_back(m.getMessage());
        midi.clear();
        // Each entry is the raw bytes of one message, placed at sample 0. The list is kept, so
        // every block answers with it again.
        for (const auto& bytes : answer)
            midi.addEvent(bytes.data(), int(bytes.size()), 0);
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample(c, i, 1.0f);
    }
    double getTailLengthSeconds() const override { return tailSeconds; }
    bool acceptsMidi() const override { return midiIn; }
    // Follows answer, so a test that needs MIDI output has to fill it before the host asks.
    bool producesMidi() const override { return !answer.empty(); }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return programCount; }
    int getCurrentProgram() override { return program; }
    // Stores the index without clamping it to programCount, so a test sees exactly what the host
    // sent.
    void setCurrentProgram(int index) override { program = index; }
    const juce::String getProgramName(int index) override
    {
        if (index >= 0 && index < int(programNames.size()))
            return programNames[size_t(index)];
        return "P" + juce::String(index);
    }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& block) override { block = state; }
    // Replaces the old bytes entirely, so a shorter state leaves no tail of the longer one.
    void setStateInformation(const void* data, int size) override { state.replaceAll(data, size_t(size)); }

    juce::String name, formatName;
    juce::MemoryBlock state;
    int program = 0;
    int channelsSeen = 0;
    double tailSeconds = 0.0;
    juce::Thread::ThreadID preparedOn = nullptr;
    double preparedRate = 0.0;
    int preparedBlock = 0;
    std::vector<int> programAtBlock;
    std::vector<juce::MidiMessage> received;
    std::vector<std::vector<uint8_t>> answer; // what processBlock leaves in the MIDI buffer
    bool midiIn = true;
    int programCount = 3;
    std::vector<juce::String> programNames; // beyond them, "P" and the number
};
}

// "Tone Recorder": the smallest instrument the hosting tests need. It records the MIDI and
// program changes it is given and the thread it is prepared on, plays a sine at the newest held
// note (replacing its input), and keeps its program as its state.
#include "ToneRecorderReport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
// One report serves all instances in the loaded library. It has static storage, so the exported
// pointer stays valid after an instance is deleted, as long as the library stays loaded.
ToneRecorderReport report;

class ToneRecorder final : public juce::AudioProcessor
{
public:
    ToneRecorder()
        : AudioProcessor(BusesProperties()
                             .withInput("In", juce::AudioChannelSet::stereo())
                             .withOutput("Out", juce::AudioChannelSet::stereo()))
    {
        // Wipes what an earlier instance recorded, so a test has to read its results before it
        // creates another one.
        report = ToneRecorderReport();
    }

    const juce::String getName() const override { return "Tone Recorder"; }
    void prepareToPlay(double rate, int blockSize) override
    {
        report.prepareThread = reinterpret_cast<uintptr_t>(juce::Thread::getCurrentThreadId());
        report.preparedRate = rate;
        report.preparedBlockSize = blockSize;
        ++report.prepareCount;
    }
    void releaseResources() override {}

    void processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
    {
        // Marks the span of the block, so that setCurrentProgram can notice a call from another
        // thread in the meantime.
        inBlock.store(true);
        // Taken before the count goes up, so blocks number from 0. Beyond kMaxBlocks the count
        // still rises, but the program is no longer stored.
        const int block = report.blocks;
        if (block < ToneRecorderReport::kMaxBlocks)
            report.programAtBlock[block] = program.load();
        ++report.blocks;
        for (const juce::MidiMessageMetadata m : midi)
        {
            // Once the array is full, further messages are not recorded, but they still play.
            if (report.messages < ToneRecorderReport::kMaxMessages)
            {
                auto& r = report.message[report.messages++];
                r.block = block;
                r.position = m.samplePosition;
                r.size = m.numBytes;
                // A longer message leaves its first three bytes here, with its full length in
                // size.
                std::memcpy(r.bytes, m.data, size_t(std::min(m.numBytes, 3)));
            }
            // All MIDI is handled before any audio is written, so a note-on takes effect from the
            // first sample of its block, whatever its position.
            const auto message = m.getMessage();
            if (message.isNoteOn())
            {
                note = message.getNoteNumber();
                // Restarts the sine at phase 0, even when the same note is struck again.
                sample = 0;
            }
            else if (message.isNoteOff() && message.getNoteNumber() == note)
                note = -1;
        }
        // The phase advance per sample in radians. Note 69 is 440 Hz, which at a rate of 44100
        // gives about 0.0627.
        const double step = note >= 0 ? 2.0 * juce::MathConstants<double>::pi
                                             * juce::MidiMessage::getMidiNoteInHertz(note) / getSampleRate()
                                       : 0.0;
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            // The counter advances once per sample, outside the channel loop, so all channels
            // carry the same value.
            const float v = note >= 0 ? float(kToneRecorderAmplitude * std::sin(step * double(sample++))) : 0.0f;
            for (int c = 0; c < audio.getNumChannels(); ++c)
                audio.setSample(c, i, v);
        }
        midi.clear();
        inBlock.store(false);
    }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 3; }
    int getCurrentProgram() override { return program.load(); }
    void setCurrentProgram(int index) override
    {
        // Counted before the change is stored. The block under way has already recorded the
        // program it began with.
        if (inBlock.load())
            ++report.programChangesDuringBlocks;
        program.store(juce::jlimit(0, 2, index));
    }
    const juce::String getProgramName(int index) override { return "Program " + juce::String(index + 1); }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& block) override
    {
        // The false makes the stream replace the block's old contents instead of appending to
        // them.
        juce::MemoryOutputStream out(block, false);
        out.writeString("Tone Recorder");
        out.writeInt(program.load());
    }
    void setStateInformation(const void* data, int size) override
    {
        juce::MemoryInputStream in(data, size_t(size), false);
        // The fields are read in the order in which they were written. A state with another tag
        // leaves the program alone, and a stored 9 is limited to 2.
        if (in.readString() == "Tone Recorder")
            program.store(juce::jlimit(0, 2, in.readInt()));
    }

private:
    std::atomic<int> program { 0 };
    std::atomic<bool> inBlock { false };
    int note = -1;
    int64_t sample = 0;
};
}

// The C linkage and the default visibility keep the name plain and exported, so a host can look it
// up in the loaded library.
extern "C" __attribute__((visibility("default"))) const ToneRecorderReport* ToneRecorderLatestReport()
{
    return &report;
}

// JUCE's plug-in wrapper calls this for each instance and takes ownership of the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ToneRecorder();
}

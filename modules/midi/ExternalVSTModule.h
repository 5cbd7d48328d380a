#pragma once
// Plays a hosted plug-in from the note frame: the base's MIDI and the rack audio go through the
// plug-in's processBlock, and its audio is mixed back by the main switch. Also the state text
// (MIDI settings, knobs, the plug-in's own state) that the MIDI output module shares.

#include "modules/midi/AbstractMIDIOutputModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <mutex>
#include <string>

namespace juce
{
class AudioPluginInstance;
}

class ExternalVSTModule : public AbstractMIDIOutputModule
{
public:
    static constexpr int kKnobCount = 4;
    static constexpr int kScratchChannels = 64;
    static constexpr int kScratchSamples = 256;
    static constexpr int kQueueCapacity = 100;
    // A plug-in state up to this size may be written into the patch text itself.
    static constexpr int kInlineStateBytes = 100;
    static constexpr const char* kCannotShare = "Cannot share patch which contains external plugins";

    struct KnobChange
    {
        int parameter = 0;
        float value = 0.0f;
    };

    // showAssignSlots: empty knob slots offer the assignment page (the amp extension has none).
    ExternalVSTModule(ModuleAPI& api, juce::AudioPluginInstance* plugin, int numInputs, int numOutputs,
                      bool acceptsMidi, bool showAssignSlots, const LoadData& data);
    ~ExternalVSTModule() override;

    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    void Reset() override;
    bool IsSwitchedOff() override;
    void DeliverMIDI(SignalBuffer& audio, const VoderirFrame& frame, const juce::MidiBuffer& in,
                     juce::MidiBuffer& out) override;

    // Knob slot bindings: a plug-in parameter (index >= 0) or a controller (1..127).
    void AssignParameter(int slot, int parameterIndex, const char* name, float value);
    void AssignCC(int slot, int controller);
    std::string KnobLabel(int slot) const;
    bool HasKnob(int slot) const;
    int Binding(int slot) const { return processor->bindings[slot].load(); }

    // Render thread: queued for the audio thread, which applies it at the start of its next block.
    bool PushKnobChange(int parameter, float value);
    void ChooseProgram(int index) { pendingProgram.store(index); }
    float GetDisplayBeat() const { return displayBeat.load(std::memory_order_relaxed); }
    bool ShowsAssignSlots() const { return showAssignSlots; }

    // The file under which the hosted state goes into the patch archive.
    std::string StateFileName() const;

protected:
    juce::AudioPluginInstance* plugin;

private:
    struct Knob
    {
        bool present = false;
        std::string label;
    };
    void ReadState(const std::string& text, const LoadData& data);
    void ReadWidgets(const TreeTextNode& widgets);
    void ApplyPending();
    void RunPlugin(SignalBuffer& audio, juce::MidiBuffer& midi);

    int inputChannels, outputChannels;
    bool showAssignSlots;
    // Set from whatever thread the plug-in reports its changes on.
    std::atomic<bool> programsStale { true };
    std::atomic<float> displayBeat { -1.0f };
    std::atomic<int> pendingProgram { -1 };
    // Labels are assigned on the render thread while a save may read them on another.
    mutable std::mutex knobLock;
    Knob knobs[kKnobSlots];
    juce::AbstractFifo queue { kQueueCapacity };
    KnobChange changes[kQueueCapacity] = {};
    juce::AudioBuffer<float> scratchChannels;
    float* channelPointers[kScratchChannels] = {};
};

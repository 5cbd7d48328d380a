#pragma once
// Plays a hosted plug-in from the note frame: the base's MIDI and the rack audio go through the
// plug-in's processBlock, and its audio is mixed back by the main switch. Also the state text
// (MIDI settings, knobs, the plug-in's own state) that the MIDI output module shares.

#include "modules/midi/AbstractMIDIOutputModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace juce
{
class AudioPluginInstance;
}
class ParameterLearning;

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

    static constexpr int kMaxPrograms = 128;
    // Longer program names are cut for the selector's face.
    static constexpr int kProgramNameLength = 64;
    static constexpr const char* kShowEditor = "SHOW EDITOR";
    static constexpr const char* kCaption = "IMPORTANT! SET TO MATCH WHATEVER IS SET INSIDE THE SYNTH";

    // The plug-in's programs; a click on it opens the plug-in's editor window.
    class ProgramSelector : public VoderirModule::SlotMachineSelector
    {
    public:
        explicit ProgramSelector(ExternalVSTModule& owner) : module(owner) { names[0] = kShowEditor; }
        // Read once, before the patch restores the plug-in's state.
        void RefreshPrograms();
        int GetNumItems() override { return count; }
        std::string GetItemName(int i) override { return i >= 0 && i < count ? names[i] : std::string {}; }
        bool OnClicked() override { return false; }
        void DoAction(int i) override;
        int SelectedIndex() override { return current; }

    private:
        ExternalVSTModule& module;
        std::string names[kMaxPrograms];
        int count = 1, current = 0;
    };
    class ParameterSelectorView;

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
    juce::AudioPluginInstance* GetPlugin() const { return plugin; }
    ProgramSelector& Programs() { return programs; }
    int AssigningSlot() const { return assigningSlot; }

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    // The assignment page of a knob slot, as the slot's "?" opens it.
    void OpenAssignmentPage(int slot, RenderComponent& page);
    // Ends a learning page's hold on the plug-in's parameters; the hosting processor calls it before
    // it frees the plug-in, and the module on its way out.
    void CloseLearning();
    // The open page's hold (none before a page opened), as the plug-in's listeners see it.
    ParameterLearning* LearningHold() const
    {
        const std::lock_guard<std::mutex> l(learningLock);
        return learning.get();
    }

    // The file under which the hosted state goes into the patch archive.
    std::string StateFileName() const;

protected:
    bool PaintKnobWidget(int slot, Texture* tex, bool focused) override;
    void DrawKnobGrid(const Sprite& parent, MouseState& mouse, RenderComponent& page);
    void Unbind(int slot);

    juce::AudioPluginInstance* plugin;
    Texture* programFace = nullptr; // none: no program selector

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
    Texture* placeholders[kKnobSlots] = {};
    std::string pendingCaptions[kKnobSlots];
    int assigningSlot = -1;
    ProgramSelector programs { *this };
    // Opened on the render thread, closed by whichever thread frees the hosting processor.
    mutable std::mutex learningLock;
    std::shared_ptr<ParameterLearning> learning;
};

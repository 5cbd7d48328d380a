#pragma once
// The base of the two MIDI input modules: the chosen device and the device list, the opened
// inputs, the CC, latch and device selectors, the controller histories and the parameter blocks
// of the patch. "MIDI Control" and "MIDI Device" differ in what they take from the input and in
// what they do with it.

#include "modules/framework/SlotMachineSelector.h"
#include "modules/framework/VoderirModule.h"
#include "modules/midi/MidiControllerInput.h"
#include "modules/midi/MidiPortSystem.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MidiInputModule : public VoderirModule, public juce::MidiInputCallback
{
public:
    static constexpr const char* kNoDevice = "No MIDI Controller";
    static constexpr const char* kAnyDevice = "Any MIDI Controller";
    static constexpr int kSelectors = 12;

    class CCSelector : public VoderirModule::SlotMachineSelector
    {
    public:
        CCSelector(MidiInputModule& m, int i) : module(m), index(i) {}
        int GetNumItems() override { return 128; }
        std::string GetItemName(int i) override;
        bool OnClicked() override;
        void DoAction(int i) override;
        int SelectedIndex() override;

    private:
        MidiInputModule& module;
        int index;
    };

    class LatchSelector : public VoderirModule::SlotMachineSelector
    {
    public:
        LatchSelector(MidiInputModule& m, int i) : module(m), index(i) {}
        int GetNumItems() override { return 3; }
        std::string GetItemName(int i) override;
        bool OnClicked() override { return false; }
        void DoAction(int i) override;
        int SelectedIndex() override;

    private:
        MidiInputModule& module;
        int index;
    };

    class DeviceSelector : public VoderirModule::SlotMachineSelector
    {
    public:
        explicit DeviceSelector(MidiInputModule& m) : module(m) {}
        int GetNumItems() override;
        std::string GetItemName(int i) override;
        bool OnClicked() override { return false; }
        void DoAction(int i) override;
        int SelectedIndex() override;
        float Meter(const Sprite& parent, const MouseState& mouse) override;

    private:
        MidiInputModule& module;
        int seenSize = -1;
    };

    MidiInputModule(ModuleAPI& api, MidiPortSystem& ports);
    ~MidiInputModule() override;

    // The input callback's body: from a port's thread, or a test's.
    virtual void HandleInput(const juce::String& device, const juce::MidiMessage& message) = 0;
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

    // Message or render thread.
    std::vector<std::string> DeviceNames() const;
    std::string ChosenDevice() const;
    void ChooseDevice(const std::string& name);
    std::vector<std::string> OpenInputNames() const;
    void RefreshDeviceList();
    // The timer's work: a changed port list reopens "Any MIDI Controller" and is offered anew.
    void CheckDeviceList();

    // The parameter a selector index addresses, -1 for the patch-step rows.
    virtual int ParameterOf(int selector) const = 0;
    // Patch-step controllers of selector rows 0 and 1 (none here).
    virtual int PatchController(int) const { return 0; }
    virtual void SetPatchController(int, int) {}

    MidiControllerInput& Input() { return input; }
    CCSelector& CC(int i) { return *ccSelectors[size_t(i)]; }
    LatchSelector& Latch(int i) { return *latchSelectors[size_t(i)]; }
    DeviceSelector& Devices() { return deviceSelector; }
    int OpenRequest() const { return openRequest.load(); }
    void SetClock(MidiClock c) { clock = c; }

    void PostProcess(const VoderirFrame* result) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;

protected:
    // Closes every port, letting a callback under way finish, and lets no later one through. The
    // destructor of each module calls it first, before the members the callback uses go; no lock
    // the callback takes is held meanwhile.
    void ClosePorts();
    // Writes defaults 64, 1..9 with their flags.
    void SetDefaultAssignments();
    // "cc<i+1> : Modulation" blocks of parameters 0..count-1 that follow a controller.
    void WriteParameterBlocks(ByteBuffer& writer, int count);
    // The k-th "Modulation" child fills parameter k.
    void ReadParameterBlock(const TreeTextNode& node, int k);
    // Whether an input of this name may be opened for the chosen name.
    virtual bool MayOpen(const std::string& chosen, const std::string& port) const;
    void OpenInputs();
    // The CC and latch selectors of a row, a knob when it follows a controller; and the
    // full-page list a CC selector asked for. A row beside a caption leaves the latch column to it,
    // so the caption does not cover the CC selector's text.
    void DrawRow(const Sprite& parent, MouseState& mouse, int selector, float top, float height, bool withLatch,
                 bool besideCaption = false);
    void DrawKnobFor(const Sprite& parent, MouseState& mouse, int parameter, Bounds bounds);
    void DrawDeviceSelector(const Sprite& parent, MouseState& mouse, Bounds bounds);
    void OpenRequestedList(RenderComponent& page);
    static bool IsFamilyPort(const juce::String& name);
    // The chosen name as a quoted line may carry it; empty for a name that would end the quotes
    // or the line and so write text of its own into the file.
    std::string StorableDeviceName() const;

    MidiPortSystem& ports;
    MidiClock clock = &SystemMillis;
    MidiControllerInput input;
    std::atomic<int> openRequest { -1 };
    int sampleRate = 0;
    Texture* deviceTexture = nullptr;
    Texture* ccTextures[kSelectors] = {};
    Texture* latchTextures[kSelectors] = {};

private:
    class ListTimer : public juce::Timer
    {
    public:
        explicit ListTimer(MidiInputModule& m) : module(m) {}
        void timerCallback() override { module.CheckDeviceList(); }

    private:
        MidiInputModule& module;
    };

    mutable std::mutex namesLock;
    std::string chosen;
    std::vector<std::string> names;
    std::vector<std::string> lastPorts;
    std::mutex inputsLock;
    std::atomic<bool> portsClosed { false };
    std::atomic<int> callbacksRunning { 0 };
    std::vector<std::unique_ptr<MidiInputPort>> opened;
    std::vector<std::unique_ptr<CCSelector>> ccSelectors;
    std::vector<std::unique_ptr<LatchSelector>> latchSelectors;
    DeviceSelector deviceSelector { *this };
    ListTimer timer { *this };
};

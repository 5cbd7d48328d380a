#pragma once
// The standalone program's audio page: input and output interface, the input channel the
// instrument is plugged into, the buffer size and the tracking thread mode. The device belongs to
// the message thread: the page asks it for the device's setup (lists and current choices) when
// made and fills its selectors once the answer comes. Everything but the thread mode takes effect
// with APPLY, in one device setup, opened on the message thread; the page shows its answer when it
// comes. Without an audio system (the plug-in) the lists are empty and APPLY does nothing.

#include "modules/framework/SlotMachineSelector.h"
#include "ui/View.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class AudioSystemManager;
class MainComponent;
class StrandelInterface;
class Texture;

class AudioDevicesView : public View
{
public:
    static constexpr uint32_t pageColour = 0xff508820;
    static constexpr int channelItems = 18;
    static constexpr int pairItem = 17;
    static constexpr int messageLines = 3;
    static constexpr const char* hint = "Use the same physical interface for input and output! Use this interface "
                                        "exclusively for STRANDEL. Otherwise you get latency.";

    // What the page shows of the device, read on the message thread.
    struct DeviceSetup
    {
        AudioSystemManager* system = nullptr;
        juce::StringArray inputs, outputs;
        juce::String input, output;
        juce::BigInteger inputChannels;
        int bufferSize = 0;
        static DeviceSetup Read (AudioSystemManager* system);
    };

    // A list of names from the device's setup, "" (no device) first; choosing remembers the name.
    class DeviceSelector : public VoderirModule::SlotMachineSelector
    {
    public:
        explicit DeviceSelector (bool inputs);
        void Show (const DeviceSetup& setup);
        int GetNumItems() override { return names.size(); }
        std::string GetItemName (int i) override;
        void DoAction (int index) override;
        int SelectedIndex() override { return selected; }

        juce::StringArray names;
        juce::String chosen;
        int selected = -1;

    private:
        const bool inputs;
    };
    class InputDeviceSelector : public DeviceSelector
    {
    public:
        InputDeviceSelector() : DeviceSelector (true) {}
    };
    class OutputDeviceSelector : public DeviceSelector
    {
    public:
        OutputDeviceSelector() : DeviceSelector (false) {}
    };
    class InputChannelSelector : public VoderirModule::SlotMachineSelector
    {
    public:
        InputChannelSelector();
        void Show (const DeviceSetup& setup) { chosen = IndexOfChannels (setup.inputChannels); }
        int GetNumItems() override { return channelItems; }
        std::string GetItemName (int i) override;
        void DoAction (int index) override { chosen = index; }
        int SelectedIndex() override { return chosen; }
        // 0 none, 1..16 one channel, 17 channels 1 and 2.
        static int IndexOfChannels (const juce::BigInteger& channels);
        static int MaskOfIndex (int index);
        int chosen = 0;
    };
    class BufferSizeSelector : public VoderirModule::SlotMachineSelector
    {
    public:
        BufferSizeSelector();
        void Show (const DeviceSetup& setup);
        int GetNumItems() override { return 3; }
        std::string GetItemName (int i) override;
        void DoAction (int index) override { chosen = index; }
        int SelectedIndex() override { return shown; }
        static int SizeOfIndex (int index) { return index == 0 ? 64 : index == 1 ? 128 : 256; }
        int shown = -1;   // the current size's item, -1 for any other size
        int chosen = 2;
    };
    class ThreadingSelector : public VoderirModule::SlotMachineSelector
    {
    public:
        explicit ThreadingSelector (StrandelInterface& itf);
        int GetNumItems() override { return 2; }
        std::string GetItemName (int i) override { return i == 0 ? "Multi-threading" : "Single-threaded"; }
        void DoAction (int index) override;
        int SelectedIndex() override { return chosen; }
        StrandelInterface& owner;
        int chosen = 1;
    };

    // findAudio runs on the message thread; it answers null where there is no device.
    AudioDevicesView (MainComponent& stack, StrandelInterface& itf, std::function<AudioSystemManager*()> findAudio);
    AudioDevicesView (MainComponent& stack, StrandelInterface& itf, AudioSystemManager* audio);
    ~AudioDevicesView() override;

    InputDeviceSelector& GetInputs() { return inputs; }
    OutputDeviceSelector& GetOutputs() { return outputs; }
    InputChannelSelector& GetChannel() { return channel; }
    BufferSizeSelector& GetBufferSize() { return bufferSize; }
    ThreadingSelector& GetThreading() { return threading; }
    Texture* GetMessageTexture() const { return message; }
    bool Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys) override;

    // Whether the device's setup has come and fills the selectors.
    bool HasSetup() const { return pendingSetup == nullptr; }

private:
    // The message thread's answer, read by the page's frames.
    template <typename Answer>
    struct Answered
    {
        std::mutex lock;
        bool answered = false;
        bool abandoned = false; // the page is gone: the device is not asked any more
        Answer answer;
    };
    using ApplyAnswer = Answered<juce::String>;
    using SetupAnswer = Answered<DeviceSetup>;
    void ShowMessage (const juce::String& text);
    void Apply();
    // Whether an answer arrived; its error, empty when the device opened.
    bool TakeAnswer (juce::String& error);
    // Fills the selectors once the setup has come.
    void TakeSetup();

    MainComponent& pages;
    AudioSystemManager* audio;
    InputDeviceSelector inputs;
    OutputDeviceSelector outputs;
    InputChannelSelector channel;
    BufferSizeSelector bufferSize;
    ThreadingSelector threading;
    Texture* selectorTextures[5] = {};
    Texture* background = nullptr;
    Texture* applyButton = nullptr;
    Texture* moreButton = nullptr;
    Texture* message = nullptr;
    std::shared_ptr<ApplyAnswer> pendingApply;
    std::shared_ptr<SetupAnswer> pendingSetup;
};

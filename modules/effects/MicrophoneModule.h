#pragma once
// "Microphone": a second audio input device of the user's choice, independent of the one that
// feeds the program, replaces its chain's audio with one of its input channels. The device runs
// on its own driver thread and hands its samples to the audio step through a lock-free ring; two
// rotary selectors pick the device and the channel, a knob sets the gain and a switch turns the
// input on. Nothing is saved: after a patch load no device is open until one is chosen again.

#include "modules/effects/MicrophoneInput.h"
#include "modules/effects/SteppedFace.h"
#include "modules/framework/SlotMachineSelector.h"
#include "modules/framework/VoderirModule.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MicrophoneModule : public VoderirModule, public juce::AudioIODeviceCallback
{
public:
    static constexpr int kEnable = 0, kGain = 1, kDeviceFace = 2, kChannelFace = 3;
    static constexpr float kDefaultGain = 0.5f; // unity
    static constexpr const char* kNoDevice = "Select Audio Device";

    // Where the device types come from: by default those a JUCE device manager makes (ALSA and
    // JACK here); tests hand in their own.
    using DeviceTypes = juce::OwnedArray<juce::AudioIODeviceType>;
    using DeviceTypesMaker = std::function<void(DeviceTypes&)>;
    static void SystemDeviceTypes(DeviceTypes& types);

    class AudioDeviceSelector : public VoderirModule::SlotMachineSelector
    {
    public:
        explicit AudioDeviceSelector(MicrophoneModule& m) : module(m) {}
        int GetNumItems() override;
        std::string GetItemName(int i) override;
        int SelectedIndex() override;
        void DoAction(int i) override;
        bool OnClicked() override;
        float Meter(const Sprite& parent, const MouseState& mouse) override;

    private:
        MicrophoneModule& module;
        int seenCount = -1;
    };

    class ChannelSelector : public VoderirModule::SlotMachineSelector
    {
    public:
        explicit ChannelSelector(MicrophoneModule& m) : module(m) {}
        int GetNumItems() override;
        std::string GetItemName(int i) override;
        int SelectedIndex() override;
        void DoAction(int i) override;
        bool OnClicked() override { return false; }

    private:
        MicrophoneModule& module;
    };

    explicit MicrophoneModule(ModuleAPI& api, DeviceTypesMaker deviceTypes = &SystemDeviceTypes);
    ~MicrophoneModule() override;

    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    bool IsSwitchedOff() override;
    void SetSampleRate(bool, int, int) override {}
    void PaintBackground(const std::string&) override {}
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;
    SteppedFace Describe(int i, bool focused);

    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    // Opens the named input device (closes the open one for kNoDevice) on the message thread and
    // waits for it there; false when that step did not run (see WaitForExecutionOnMainThread).
    bool SetAudioInputDevice(const std::string& name);
    // The same from the render thread, which must not wait: posted to the message thread; the
    // selectors show the outcome at a later frame.
    void ChooseAudioInputDevice(const std::string& name);

    // The names are gathered once, at construction, and not changed after.
    const std::vector<std::string>& DeviceNames() const { return names; }
    int ChannelCount() const { return channelCount.load(); }
    int OpenDeviceIndex() const { return openIndex.load(); }
    // Message thread (tests): the open device, or null.
    juce::AudioIODevice* Device() const { return device.get(); }
    MicrophoneInput& Input() { return input; }
    AudioDeviceSelector& Devices() { return deviceSelector; }
    ChannelSelector& Channels() { return channelSelector; }
    bool ListRequested() const { return openList.load(); }

private:
    // What a posted choice reaches the module through; the destructor cuts it, waiting for a
    // choice under way.
    struct Link
    {
        std::mutex lock;
        MicrophoneModule* module = nullptr;
    };

    void GatherNames();
    void OpenDevice(const std::string& name);
    void CloseDevice();

    DeviceTypesMaker makeTypes;
    std::vector<std::string> names { kNoDevice };
    // The types the open device was made by, kept as long as it lives: a device may call back
    // into its type (JACK's does when ports come and go).
    DeviceTypes deviceTypes;
    std::unique_ptr<juce::AudioIODevice> device;
    std::atomic<int> channelCount { 0 }, openIndex { 0 };
    std::atomic<bool> openList { false }, channelsChanged { false };
    std::shared_ptr<Link> link = std::make_shared<Link>();
    MicrophoneInput input;
    AudioDeviceSelector deviceSelector { *this };
    ChannelSelector channelSelector { *this };
};

/*
 * Opens an input device by name, queues its blocks in the ring and has the audio step write them
 * over the chain's signal. Opening runs on the message thread, the driver thread enters through
 * the audio callback, and the audio step reads through FillBlock; the counts and flags passed to
 * the render thread are atomics. A device selector's DoAction posts the choice, OpenDevice stores
 * the new channel count and list position, and a later DrawControls resets the channel selector. A
 * posted choice reaches the module through the shared Link, which the destructor empties before it
 * closes the device.
 */
#include "modules/effects/MicrophoneModule.h"

#include "engine/SignalBuffer.h"
#include "modules/framework/ModuleAPI.h"
#include "platform/MessageThreadCall.h"
#include "render/MouseState.h"
#include "render/RenderComponent.h"
#include "ui/patches/SlotMachineSelectorView.h"

#include <algorithm>

void MicrophoneModule::SystemDeviceTypes(DeviceTypes& types)
{
    juce::AudioDeviceManager manager;
    // The types land in the caller's owning array, so they outlive this short-lived manager.
    manager.createAudioDeviceTypes(types);
}

MicrophoneModule::MicrophoneModule(ModuleAPI& moduleApi, DeviceTypesMaker deviceTypes)
    : VoderirModule(moduleApi, 1), makeTypes(std::move(deviceTypes))
{
    // Only the gain gets a start value here; the switch keeps what the base gave it.
    if (modulations != nullptr)
        modulations[kGain].SetValue(kDefaultGain);
    // Set before anything can be posted; a choice that finds null here does nothing.
    link->module = this;
    WaitForExecutionOnMainThread([this] { GatherNames(); });
}

MicrophoneModule::~MicrophoneModule()
{
    {
        // Taking the lock waits for an OpenDevice under way in a posted choice. Once it is
        // released, choices still queued see null and leave the module alone.
        const std::lock_guard<std::mutex> l(link->lock);
        link->module = nullptr;
    }
    // Stopped here, whatever thread this is, so that no driver callback outlives the ring.
    CloseDevice();
}

void MicrophoneModule::GatherNames()
{
    DeviceTypes types;
    if (makeTypes)
        makeTypes(types);
    for (auto* type : types)
    {
        // JUCE fills a type's name list only when it is scanned, so the scan comes before
        // getDeviceNames.
        type->scanForDevices();
        for (const juce::String& name : type->getDeviceNames(true))
            names.push_back(name.toStdString());
    }
}

bool MicrophoneModule::SetAudioInputDevice(const std::string& name)
{
    return WaitForExecutionOnMainThread([this, name] { OpenDevice(name); });
}

void MicrophoneModule::ChooseAudioInputDevice(const std::string& name)
{
    // The task holds its own share of the Link, not this module, so it can run after the module is
    // gone. Holding the lock across OpenDevice keeps the destructor out until the device is set
    // up.
    std::shared_ptr<Link> target = link;
    juce::MessageManager::callAsync([target, name] {
        const std::lock_guard<std::mutex> l(target->lock);
        if (target->module != nullptr)
            target->module->OpenDevice(name);
    });
}

void MicrophoneModule::CloseDevice()
{
    // Stopping ends the callbacks into the ring, then the device goes, and last its types, which
    // it may still call while it is being destroyed.
    if (device != nullptr)
        device->stop();
    device.reset();
    deviceTypes.clear();
}

void MicrophoneModule::OpenDevice(const std::string& name)
{
    // Reset first, so that each path that opens nothing leaves no channels and the kNoDevice entry
    // selected.
    channelCount = 0;
    openIndex = 0;
    if (name == kNoDevice)
        CloseDevice();
    else
    {
        DeviceTypes types;
        if (makeTypes)
            makeTypes(types);
        // Tells a name that no type lists from one that was found, so that the check after the
        // loop does not close the device just opened.
        bool listed = false;
        for (auto* type : types)
        {
            type->scanForDevices();
            // The type that lists the name makes it; a name of another type is no name of this one.
            if (type->getDefaultDeviceIndex(true) < 0 || !type->getDeviceNames(true).contains(juce::String(name)))
                continue;
            listed = true;
            // JUCE takes the output name first and the input name second; only the input is named
            // here.
            std::unique_ptr<juce::AudioIODevice> made(type->createDevice({}, juce::String(name)));
            // The old device ends before the new one starts, because the ring allows a single
            // writer. It is closed even when no new device could be made.
            CloseDevice();
            if (made == nullptr)
                break;
            device = std::move(made);
            // The fresh types move into the member to live as long as the device. The loop was
            // walking this very array, so it must end with the break below and not take another
            // step.
            deviceTypes.swapWith(types);
            const int inputs = device->getInputChannelNames().size();
            int rate = 44100, blockSize = 128;
            api.GetSampleRate(rate, blockSize);
            // Every input channel, so that each one the channel selector offers delivers.
            juce::BigInteger enabled;
            // For 2 inputs, bits 0 and 1 are set, which is the value 3.
            enabled.setRange(0, inputs, true);
            const juce::String error = device->open(enabled, {}, rate, blockSize);
            channelCount = inputs;
            // With the list kNoDevice, "A", "B", opening "B" gives 2. A name listed twice gives
            // its first position, and one that was not there at construction gives 0.
            const auto at = std::find(names.begin(), names.end(), name);
            openIndex = at == names.end() ? 0 : int(at - names.begin());
            if (error.isEmpty())
                device->start(this);
            break;
        }
        if (!listed) // a device that has gone away
            CloseDevice();
    }
    // Set after the counts are stored, so that the frame that sees the flag also sees the new
    // channel count.
    channelsChanged = true;
}

void MicrophoneModule::audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs,
                                                        float* const* outputs, int numOutputs, int numSamples,
                                                        const juce::AudioIODeviceCallbackContext&)
{
    input.Deliver(inputs, numInputs, numSamples);
    // JUCE expects a callback to fill its output buffers, so any that are handed over get silence.
    // The sample check keeps the fill from running over a reversed range.
    for (int c = 0; c < numOutputs && numSamples > 0; ++c)
        if (outputs != nullptr && outputs[c] != nullptr)
            std::fill(outputs[c], outputs[c] + numSamples, 0.0f);
}

const VoderirFrame* MicrophoneModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    // The chain's own audio is discarded.
    MonoBlock* block = audio.AsMono();
    // The whole buffer is cleared, not just count samples, so nothing of the chain's sound remains
    // past the part FillBlock writes.
    std::fill(block->samples, block->samples + kMaxSignalSamples, 0.0f);
    const int count = std::clamp(int(block->count), 0, kMaxSignalSamples);
    // The switch is on from 0.5 upwards. Without processing modulations the block stays off and
    // silent.
    const bool on = processModulations != nullptr && processModulations[kEnable].Value() >= 0.5;
    const float gain = processModulations != nullptr ? float(processModulations[kGain].Value()) : 0.0f;
    input.FillBlock(block->samples, count, on, gain);
    return frame;
}

bool MicrophoneModule::IsSwitchedOff()
{
    // Uses the same 0.5 threshold as ProcessAudio, but reads the panel's modulations.
    return modulations == nullptr || modulations[kEnable].Value() < 0.5;
}

void MicrophoneModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    // The exchange clears the flag as it reads it, so one device change resets the selector once
    // and a change arriving meanwhile is kept for the next frame.
    if (channelsChanged.exchange(false))
        channelSelector.initialised = false;
    deviceSelector.DrawSelector(api, MakeSprite(parent, Bounds { 0.0f, 0.12f, 1.0f, 0.11f }),
                                parameterTextures[kDeviceFace], mouse, Style(), -1);
    channelSelector.DrawSelector(api, MakeSprite(parent, Bounds { 0.0f, 0.24f, 1.0f, 0.11f }),
                                 parameterTextures[kChannelFace], mouse, Style(), -1);

    const Sprite area = MakeSprite(parent, Bounds { 0.05f, 0.0f, 0.9f, 1.0f });
    DrawKnob(area, mouse, kGain, Bounds { 0.0f, 0.37f, 1.0f, 0.28f }, input.Meter());

    const Sprite switchSprite = MakeSprite(parent, Bounds { 0.0f, 0.705f, 1.0f, 0.29f });
    const bool on = modulations != nullptr && modulations[kEnable].Value() >= 0.5;
    DrawSwitch(switchSprite, parameterTextures[kEnable], kEnable, on ? 1.0f : 0.0f, ' ', mouse);
    api.RegisterWidget(0, kEnable, switchSprite);

    // OnClicked has no page to open a view on, so it only raises this flag and the list opens
    // here.
    if (openList.exchange(false))
        page.OpenView(new SlotMachineSelectorView(api, deviceSelector, true));
}

SteppedFace MicrophoneModule::Describe(int i, bool focused)
{
    SteppedFace face;
    face.focused = focused;
    if (i == kGain)
    {
        face.kind = ParameterFace::knobLabel;
        face.caption = "GAIN";
        return face;
    }
    if (i == 7)
    {
        face.kind = ParameterFace::powerSwitch;
        face.caption = " ";
        return face;
    }
    // Only the ParameterFace part is assigned; the fields SteppedFace adds keep their values.
    static_cast<ParameterFace&>(face) = DescribeParameter(i, focused);
    return face;
}

void MicrophoneModule::DrawParameter(int i, Texture* tex, bool focused)
{
    if (i == kDeviceFace || i == kChannelFace)
        return; // the selectors draw these textures
    DrawSteppedFace(tex, Describe(i, focused), Style());
}

PanelAppearance MicrophoneModule::Apperance()
{
    PanelAppearance a = VoderirModule::Apperance();
    a.width = 2.0f;
    return a;
}

int MicrophoneModule::AudioDeviceSelector::GetNumItems()
{
    return int(module.DeviceNames().size());
}

std::string MicrophoneModule::AudioDeviceSelector::GetItemName(int i)
{
    const auto& list = module.DeviceNames();
    return i >= 0 && i < int(list.size()) ? list[size_t(i)] : "";
}

int MicrophoneModule::AudioDeviceSelector::SelectedIndex()
{
    return module.OpenDeviceIndex();
}

void MicrophoneModule::AudioDeviceSelector::DoAction(int i)
{
    const auto& list = module.DeviceNames();
    if (i >= 0 && i < int(list.size()))
        module.ChooseAudioInputDevice(list[size_t(i)]);
}

bool MicrophoneModule::AudioDeviceSelector::OnClicked()
{
    module.openList = true;
    return true;
}

float MicrophoneModule::AudioDeviceSelector::Meter(const Sprite& parent, const MouseState& mouse)
{
    const float over = SlotMachineSelector::Meter(parent, mouse);
    // seenCount starts at -1 and the list has at least one entry, so the first time the base
    // reports a value above 0 the selector is reset. The names never change later, so it happens
    // once.
    if (over > 0.0f && GetNumItems() != seenCount)
    {
        seenCount = GetNumItems();
        initialised = false;
    }
    return over;
}

int MicrophoneModule::ChannelSelector::GetNumItems()
{
    return module.ChannelCount();
}

std::string MicrophoneModule::ChannelSelector::GetItemName(int i)
{
    // Indices count from 0 and labels from 1: index 0 reads "Channel 1".
    return i >= 0 && i < GetNumItems() ? "Channel " + std::to_string(i + 1) : "";
}

int MicrophoneModule::ChannelSelector::SelectedIndex()
{
    return module.Input().SelectedChannel();
}

void MicrophoneModule::ChannelSelector::DoAction(int i)
{
    // The choice is kept in the input, not in the device, so it stays when another device is
    // opened.
    if (i >= 0)
        module.Input().SelectChannel(i);
}

/*
 * Answers queries about the current audio device and changes its setup through a JUCE device
 * manager. Queries fall back to an empty value or 0 when there is no device. Most changes copy the
 * manager's current setup, alter a few fields and pass it to Apply, so the other settings survive;
 * OpenDevices starts from a blank setup instead. The setters return JUCE's error text, which is
 * empty on success.
 */
#include "engine/JuceAudioSystem.h"

#include <juce_gui_basics/juce_gui_basics.h>

using Setup = juce::AudioDeviceManager::AudioDeviceSetup;

JuceAudioSystem::JuceAudioSystem(juce::AudioDeviceManager& manager, TextLog* log)
    : deviceManager(&manager), deviceType(manager.getCurrentDeviceTypeObject()), logger(log)
{
}

JuceAudioSystem::~JuceAudioSystem()
{
    juce::Logger::writeToLog("Destroy Audio System");
}

juce::String JuceAudioSystem::Apply(const Setup& setup)
{
    // The true argument marks the setup as the user's explicit choice, which JUCE then includes in
    // the state it saves.
    return deviceManager->setAudioDeviceSetup(setup, true);
}

void JuceAudioSystem::Restart()
{
    // Closing comes first because restartLastAudioDevice reopens the last setup only when no
    // device is current.
    deviceManager->closeAudioDevice();
    deviceManager->restartLastAudioDevice();
}

juce::String JuceAudioSystem::GetDriverName()
{
    return deviceType != nullptr ? deviceType->getTypeName() : juce::String();
}

void JuceAudioSystem::GetDeviceNames(bool inputs, juce::StringArray& names)
{
    names.clear();
    if (deviceType != nullptr)
        names = deviceType->getDeviceNames(inputs);
}

juce::String JuceAudioSystem::GetCurrentDeviceName(bool input)
{
    auto* device = Device();
    if (device == nullptr || deviceType == nullptr)
        return {};
    const int index = deviceType->getIndexOfDevice(device, input);
    const auto names = deviceType->getDeviceNames(input);
    // The index is -1 when the type does not find the device in its list, and the range check
    // turns that into an empty name.
    return juce::isPositiveAndBelow(index, names.size()) ? names[index] : juce::String();
}

juce::BigInteger JuceAudioSystem::GetActiveInputChannels()
{
    auto* device = Device();
    return device != nullptr ? device->getActiveInputChannels() : juce::BigInteger();
}

juce::BigInteger JuceAudioSystem::GetActiveOutputChannels()
{
    auto* device = Device();
    return device != nullptr ? device->getActiveOutputChannels() : juce::BigInteger();
}

juce::StringArray JuceAudioSystem::GetInputChannelNames()
{
    auto* device = Device();
    return device != nullptr ? device->getInputChannelNames() : juce::StringArray();
}

juce::StringArray JuceAudioSystem::GetOutputChannelNames()
{
    auto* device = Device();
    return device != nullptr ? device->getOutputChannelNames() : juce::StringArray();
}

int JuceAudioSystem::GetSampleRate()
{
    auto* device = Device();
    // Adding 0.5 rounds to the nearest integer where the cast alone would cut off: 47999.9 becomes
    // 48000.
    return device != nullptr ? int(device->getCurrentSampleRate() + 0.5) : 0;
}

int JuceAudioSystem::GetBufferSize()
{
    auto* device = Device();
    return device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
}

juce::String JuceAudioSystem::SelectDevices(const juce::String& inputName, const juce::String& outputName)
{
    auto setup = deviceManager->getAudioDeviceSetup();
    // Where inputs and outputs are separate devices, an empty name borrows the other side's name
    // only if this side lists it; otherwise the current device stays.
    if (deviceType == nullptr || deviceType->hasSeparateInputsAndOutputs())
    {
        const auto listed = [this](bool inputs, const juce::String& name) {
            return deviceType != nullptr && deviceType->getDeviceNames(inputs).contains(name);
        };
        if (inputName.isNotEmpty())
            setup.inputDeviceName = inputName;
        else if (listed(true, outputName))
            setup.inputDeviceName = outputName;
        if (outputName.isNotEmpty())
            setup.outputDeviceName = outputName;
        else if (listed(false, inputName))
            setup.outputDeviceName = inputName;
    }
    else
    {
        // One device serves both directions here, so a single given name is used for both.
        setup.inputDeviceName = inputName.isNotEmpty() ? inputName : outputName;
        setup.outputDeviceName = outputName.isNotEmpty() ? outputName : inputName;
    }
    // A new device starts from fixed values. The default flags make JUCE pick the channels itself,
    // so channels chosen for the previous device are dropped.
    setup.sampleRate = 44100.0;
    setup.bufferSize = 256;
    setup.useDefaultInputChannels = true;
    setup.useDefaultOutputChannels = true;
    return Apply(setup);
}

juce::String JuceAudioSystem::SelectInputChannel(int channel)
{
    auto setup = deviceManager->getAudioDeviceSetup();
    // Without this JUCE would replace the mask below by its default channels. A negative channel
    // leaves the mask empty, which turns the input off.
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    if (channel >= 0)
        setup.inputChannels.setBit(channel);
    return Apply(setup);
}

juce::String JuceAudioSystem::SelectOutputChannelPair(int firstChannel)
{
    auto setup = deviceManager->getAudioDeviceSetup();
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.clear();
    // Sets two adjacent bits: a firstChannel of 2 enables channels 2 and 3. A negative one enables
    // none.
    if (firstChannel >= 0)
        setup.outputChannels.setRange(firstChannel, 2, true);
    return Apply(setup);
}

juce::String JuceAudioSystem::SetSampleRateAndBufferSize(int rate, int bufferSize)
{
    auto setup = deviceManager->getAudioDeviceSetup();
    setup.sampleRate = rate;
    // A size of 0 or less keeps the current buffer size, so the rate can be changed alone.
    if (bufferSize > 0)
        setup.bufferSize = bufferSize;
    return Apply(setup);
}

juce::String JuceAudioSystem::SetBufferSize(int size)
{
    auto setup = deviceManager->getAudioDeviceSetup();
    setup.bufferSize = size;
    return Apply(setup);
}

juce::String JuceAudioSystem::OpenDevices(const juce::String& inputName, int inputChannelMask,
                                          const juce::String& outputName, int outputChannelMask, int bufferSize)
{
    Setup setup;
    setup.outputDeviceName = outputName;
    setup.inputDeviceName = inputName;
    setup.sampleRate = 44100.0;
    setup.bufferSize = bufferSize;
    // Bit n of the mask stands for channel n, so 3 enables channels 0 and 1. Going through uint32
    // stops sign extension: a mask with bit 31 set stays a positive number with that one bit.
    setup.inputChannels = juce::BigInteger(juce::int64(juce::uint32(inputChannelMask)));
    setup.outputChannels = juce::BigInteger(juce::int64(juce::uint32(outputChannelMask)));
    setup.useDefaultInputChannels = false;
    setup.useDefaultOutputChannels = false;
    return Apply(setup);
}

bool JuceAudioSystem::HasControlPanel()
{
    auto* device = Device();
    return device != nullptr && device->hasControlPanel();
}

juce::String JuceAudioSystem::ShowControlPanel()
{
    auto* device = Device();
    if (device == nullptr)
        return "Control panel not avaiable for your audio driver";
    // The driver's panel wants a modal owner while it is open; an invisible one is enough (a bare
    // desktop window without decorations fails on some X servers).
    juce::Component owner;
    owner.enterModalState(false);
    const bool shown = device->showControlPanel();
    // Ends the modal state on success and failure alike, before owner goes out of scope.
    owner.exitModalState(0);
    if (!shown)
        return "Error opening the audio driver's control window";
    // Reopens the device so that it runs with what was set in the panel. Closing deletes the old
    // device object, so the local pointer must not be used after this.
    Restart();
    return {};
}

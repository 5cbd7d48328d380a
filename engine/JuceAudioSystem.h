/*
 * Declares the JUCE-backed implementation of the audio system interface, covering driver and
 * device queries, device and channel selection, and the driver's control panel. Queries go through
 * Device() or deviceType, while setup changes go through Apply, which keeps the handling of a new
 * setup in one place.
 */
#pragma once
// AudioSystemManager on a JUCE device manager (the standalone holder's; not owned). The device
// type is the manager's at construction; the device is asked for at every call and may be absent.

#include "engine/AudioSystemManager.h"

#include <juce_audio_devices/juce_audio_devices.h>

class TextLog;

class JuceAudioSystem : public AudioSystemManager
{
public:
    JuceAudioSystem(juce::AudioDeviceManager& deviceManager, TextLog* logger);
    ~JuceAudioSystem() override;

    void Restart() override;
    juce::String GetDriverName() override;
    void GetDeviceNames(bool inputs, juce::StringArray& names) override;
    juce::String GetCurrentDeviceName(bool input) override;
    juce::BigInteger GetActiveInputChannels() override;
    juce::BigInteger GetActiveOutputChannels() override;
    juce::StringArray GetInputChannelNames() override;
    juce::StringArray GetOutputChannelNames() override;
    int GetSampleRate() override;
    int GetBufferSize() override;
    juce::String SelectDevices(const juce::String& inputName, const juce::String& outputName) override;
    juce::String SelectInputChannel(int channel) override;
    juce::String SelectOutputChannelPair(int firstChannel) override;
    juce::String SetSampleRateAndBufferSize(int rate, int bufferSize) override;
    juce::String SetBufferSize(int size) override;
    juce::String OpenDevices(const juce::String& inputName, int inputChannelMask, const juce::String& outputName,
                             int outputChannelMask, int bufferSize) override;
    int ReservedQuery17() override { return 0; }
    void ReservedHook18() override {}
    bool HasControlPanel() override;
    juce::String ShowControlPanel() override;

private:
    // Asked anew each time because JUCE destroys the device object when it closes or switches
    // devices; a stored pointer would dangle.
    juce::AudioIODevice* Device() const { return deviceManager->getCurrentAudioDevice(); }
    juce::String Apply(const juce::AudioDeviceManager::AudioDeviceSetup& setup);

    // Must outlive this object, which uses it in nearly every call.
    juce::AudioDeviceManager* deviceManager;
    // Owned by the manager and possibly null. It does not follow a later switch to another device
    // type.
    juce::AudioIODeviceType* deviceType;
    TextLog* logger;
};

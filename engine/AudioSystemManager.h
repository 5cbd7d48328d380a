#pragma once
// The settings pages' narrow view of the standalone program's audio device: drivers' devices,
// channels, rates and buffer sizes, device and channel choice, the driver's control panel.
// Message thread only. The operations keep a fixed order (other builds rely on the table layout).

#include <juce_core/juce_core.h>

class AudioSystemManager
{
public:
    virtual ~AudioSystemManager() = default;
    virtual void Restart() = 0;
    virtual juce::String GetDriverName() = 0;
    virtual void GetDeviceNames(bool inputs, juce::StringArray& names) = 0;
    virtual juce::String GetCurrentDeviceName(bool input) = 0;
    virtual juce::BigInteger GetActiveInputChannels() = 0;
    virtual juce::BigInteger GetActiveOutputChannels() = 0;
    virtual juce::StringArray GetInputChannelNames() = 0;
    virtual juce::StringArray GetOutputChannelNames() = 0;
    virtual int GetSampleRate() = 0;
    virtual int GetBufferSize() = 0;
    virtual juce::String SelectDevices(const juce::String& inputName, const juce::String& outputName) = 0;
    virtual juce::String SelectInputChannel(int channel) = 0;
    virtual juce::String SelectOutputChannelPair(int firstChannel) = 0;
    virtual juce::String SetSampleRateAndBufferSize(int rate, int bufferSize) = 0;
    virtual juce::String SetBufferSize(int size) = 0;
    virtual juce::String OpenDevices(const juce::String& inputName, int inputChannelMask, const juce::String& outputName,
                                     int outputChannelMask, int bufferSize) = 0;
    virtual int ReservedQuery17() = 0;   // kept for the table layout; answers 0
    virtual void ReservedHook18() = 0;   // kept for the table layout; does nothing
    virtual bool HasControlPanel() = 0;
    virtual juce::String ShowControlPanel() = 0;
};

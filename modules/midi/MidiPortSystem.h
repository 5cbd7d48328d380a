#pragma once
// The computer's MIDI output ports as the MIDI output module sees them: listed and opened through
// one interface, so that tests can give it a port list of their own.

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <string>

// One open output port.
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    virtual std::string Name() const = 0;
    // Audio thread: the block's messages go out at once.
    virtual void SendNow(const juce::MidiBuffer& block) = 0;
};

class MidiPortSystem
{
public:
    virtual ~MidiPortSystem() = default;
    virtual juce::Array<juce::MidiDeviceInfo> AvailableOutputs() = 0;
    // Null when the port does not open. Message thread.
    virtual std::unique_ptr<MidiOutputPort> Open(const juce::MidiDeviceInfo& port) = 0;

    // The system's own ports.
    static MidiPortSystem& System();
};

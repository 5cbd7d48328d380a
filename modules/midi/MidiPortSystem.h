#pragma once
// The computer's MIDI ports as the MIDI modules see them: listed and opened through one
// interface, so that tests can give them a port list of their own.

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

// One open input port; it calls back until it is destroyed.
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
    virtual std::string Name() const = 0;
    virtual void Start() = 0;
};

class MidiPortSystem
{
public:
    virtual ~MidiPortSystem() = default;
    virtual juce::Array<juce::MidiDeviceInfo> AvailableOutputs() = 0;
    // Null when the port does not open. Message thread.
    virtual std::unique_ptr<MidiOutputPort> Open(const juce::MidiDeviceInfo& port) = 0;

    // Empty when the machine has no MIDI system.
    virtual juce::Array<juce::MidiDeviceInfo> AvailableInputs() = 0;
    // Null when the port does not open. The callback runs on the port's own thread.
    virtual std::unique_ptr<MidiInputPort> OpenInput(const juce::MidiDeviceInfo& port,
                                                     juce::MidiInputCallback& callback) = 0;

    // The system's own ports.
    static MidiPortSystem& System();
};

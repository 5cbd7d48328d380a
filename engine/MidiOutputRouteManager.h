#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// One selected MIDI output: an open JUCE port (or none) and the name it was chosen by.
// The last reference closes the port.
class MidiOutputDevice : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MidiOutputDevice>;

    MidiOutputDevice() = default;
    MidiOutputDevice(std::unique_ptr<juce::MidiOutput> port, const juce::String& portName)
        : output(std::move(port)), name(portName)
    {
    }

    std::unique_ptr<juce::MidiOutput> output;
    juce::String name;
};

// Keeps the audio system's choice of MIDI output and the list of outputs the system offers,
// refreshed every 5000 ms on the message thread. The product's own port, a virtual port named
// after the product followed by " out", is shown as "Virtual MIDI". Without a MIDI system
// (no sequencer) the list stays empty, only ports can not be opened, and the status says so.
class MidiOutputRouteManager
{
public:
    explicit MidiOutputRouteManager(const juce::String& productName);
    ~MidiOutputRouteManager();

    MidiOutputDevice::Ptr GetMidiOutputDevice() const { return current; }

    // "Virtual MIDI" for the product's own port, else the device's name; empty without a device.
    juce::String GetMidiOutputName() const;

    // An empty reference clears the selection; a device of the current one's name keeps the
    // current one.
    bool SetMidiOutputDevice(MidiOutputDevice::Ptr device);

    // Opens and selects the output of that name ("Virtual MIDI" for the product's own port);
    // an empty name clears the selection. False, with the selection unchanged, when the port
    // cannot be opened (not listed, gone, or no MIDI system).
    bool SelectMidiOutput(const juce::String& name);

    // The outputs found by the last refresh.
    juce::Array<juce::MidiDeviceInfo> GetAvailableOutputs() const;

    // What the refresh timer does.
    void RefreshOutputs();

    bool IsMidiSystemAvailable() const { return midiSystemAvailable; }
    // Empty while MIDI works; otherwise what the user is told.
    juce::String GetMidiSystemStatus() const;

    const juce::String& GetVirtualName() const { return virtualName; }
    juce::String GetVirtualPortName() const { return productName + " out"; }

    class FindMIDIDevicesTimer : public juce::Timer
    {
    public:
        explicit FindMIDIDevicesTimer(const bool& systemAvailable) : midiSystemAvailable(systemAvailable) {}
        ~FindMIDIDevicesTimer() override { stopTimer(); }

        void timerCallback() override;

        juce::CriticalSection lock;
        juce::Array<juce::MidiDeviceInfo> available;

    private:
        const bool& midiSystemAvailable;
    };

    static constexpr int refreshPeriodMs = 5000;
    // False on a machine without a MIDI sequencer; the MIDI inputs ask it too.
    static bool DetectMidiSystem();

private:

    juce::String productName;
    MidiOutputDevice::Ptr current;
    bool midiSystemAvailable = false;
    FindMIDIDevicesTimer finder;
    juce::String virtualName = "Virtual MIDI";
};

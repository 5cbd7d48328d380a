#pragma once
// "MIDI Output": sends the MIDI made from the note frame to the computer's output ports, or, with
// no port open or inside a plug-in host, to the engine's outgoing queue (the host's track). Its
// audio output is silence.

#include "modules/midi/ExternalVSTModule.h"
#include "modules/midi/MidiPortSystem.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class VoderirEngine;

class MIDIOutputModule : public ExternalVSTModule
{
public:
    static constexpr const char* kNoOutput = "No MIDI Output";

    MIDIOutputModule(ModuleAPI& api, VoderirEngine& engine, const LoadData& data);
    // With a port list of the caller's (tests).
    MIDIOutputModule(ModuleAPI& api, VoderirEngine& engine, const LoadData& data, MidiPortSystem& ports);
    ~MIDIOutputModule() override;

    void DeliverMIDI(SignalBuffer& audio, const VoderirFrame& frame, const juce::MidiBuffer& in,
                     juce::MidiBuffer& out) override;

    // Message thread: the port names anew ("No MIDI Output" first).
    void RefreshOutputDevices();
    // Message thread: closes the open ports and opens every port of the selected name.
    void OpenSelectedDevice();
    void SelectPort(const std::string& name);

    const std::vector<std::string>& PortNames() const { return portNames; }
    const std::string& SelectedPort() const { return selected; }
    std::vector<std::string> OpenPortNames() const;
    bool HasPortList() const { return hasPortList; }
    bool Activity() const { return activity.load(std::memory_order_relaxed); }

private:
    // Immutable once published; the audio thread announces the list it is using.
    struct OpenPorts
    {
        std::vector<std::unique_ptr<MidiOutputPort>> ports;
    };
    void Publish(std::unique_ptr<OpenPorts> next);
    void ReleaseRetired();

    VoderirEngine& engine;
    MidiPortSystem& system;
    bool hasPortList = false;
    std::string selected;
    std::vector<std::string> portNames;
    std::atomic<OpenPorts*> current { nullptr };
    std::atomic<OpenPorts*> inUse { nullptr };
    std::vector<std::unique_ptr<OpenPorts>> retired;
    std::unique_ptr<OpenPorts> owned;
    std::atomic<bool> activity { false };
};

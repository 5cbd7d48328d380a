#pragma once
// "MIDI Output": sends the MIDI made from the note frame to the computer's output ports, or, with
// no port open or inside a plug-in host, to the engine's outgoing queue (the host's track). Its
// audio output is silence.
//
// Threads: the audio thread only queues a block's messages (a preallocated lock-free queue) and
// wakes the module's sender thread, which sends them to each open port in order and owns the
// ports: the message thread opens a new list and hands it over, the sender closes the old one.

#include "modules/midi/ExternalVSTModule.h"
#include "modules/midi/MidiPortSystem.h"
#include "platform/WakeSignal.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class MidiMessageFifo;
class VoderirEngine;

class MIDIOutputModule : public ExternalVSTModule
{
public:
    static constexpr const char* kNoOutput = "No MIDI Output";
    static constexpr const char* kToTrack = "SENDING MIDI OUT TO THE TRACK";

    // The port list on the panel; a click opens it as a full page.
    class DeviceSelector : public VoderirModule::SlotMachineSelector
    {
    public:
        explicit DeviceSelector(MIDIOutputModule& owner) : module(owner), cachedCount(int(owner.PortNames().size())) {}
        float Meter(const Sprite& parent, const MouseState& mouse) override;
        int GetNumItems() override { return int(module.PortNames().size()); }
        std::string GetItemName(int i) override;
        bool OnClicked() override;
        void DoAction(int i) override;
        int SelectedIndex() override;

    private:
        MIDIOutputModule& module;
        int cachedCount;
    };

    MIDIOutputModule(ModuleAPI& api, VoderirEngine& engine, const LoadData& data);
    // With a port list of the caller's (tests).
    MIDIOutputModule(ModuleAPI& api, VoderirEngine& engine, const LoadData& data, MidiPortSystem& ports);
    ~MIDIOutputModule() override;

    void DeliverMIDI(SignalBuffer& audio, const VoderirFrame& frame, const juce::MidiBuffer& in,
                     juce::MidiBuffer& out) override;

    // Message thread: the port names anew ("No MIDI Output" first); runs at construction and then
    // every few seconds. The open ports stay as they are.
    void RefreshOutputDevices();
    // Message thread: closes the open ports and opens every port of the selected name.
    void OpenSelectedDevice();
    void SelectPort(const std::string& name);

    // Any thread but the audio thread.
    std::vector<std::string> PortNames() const;
    std::string SelectedPort() const;
    std::vector<std::string> OpenPortNames() const;
    bool HasPortList() const { return hasPortList; }
    // Waits until every message queued for the ports so far has gone out (or was dropped with a
    // port change); false when the time ran out.
    bool WaitUntilSent(int timeoutMs) const;
    // Messages not queued for the ports: the queue was full, or a SysEx longer than it holds.
    int GetDroppedForFullQueue() const noexcept { return droppedFull.load(); }
    int GetDroppedTooLong() const noexcept { return droppedTooLong.load(); }
    bool Activity() const { return activity.load(std::memory_order_relaxed); }
    DeviceSelector* Ports() { return portSelector.get(); }

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;

    // Messages the queue holds between the audio thread and the sender.
    static constexpr int kQueueCapacity = 16384;

private:
    struct OpenPorts
    {
        std::vector<std::unique_ptr<MidiOutputPort>> ports;
    };
    void Publish(std::unique_ptr<OpenPorts> next);
    void SendLoop();
    void ReportDrops(int full, int tooLong) noexcept;

    // The device list has no change notification here: it is looked at again on a timer.
    class RefreshTimer : public juce::Timer
    {
    public:
        explicit RefreshTimer(MIDIOutputModule& m) : module(m) {}
        void timerCallback() override { module.RefreshOutputDevices(); }

    private:
        MIDIOutputModule& module;
    };

    VoderirEngine& engine;
    MidiPortSystem& system;
    bool hasPortList = false;
    // The names are read by the render thread and rebuilt by the message thread.
    mutable std::mutex namesLock;
    std::string selected;
    std::vector<std::string> portNames;
    RefreshTimer refresher { *this };
    std::vector<std::string> openNames; // under namesLock
    // The audio thread's side of the sender.
    std::unique_ptr<MidiMessageFifo> outgoing;
    strandel::platform::WakeSignal wake;
    std::atomic<bool> toPorts { false };
    std::atomic<uint64_t> queued { 0 }, sent { 0 };
    std::atomic<int> droppedFull { 0 }, droppedTooLong { 0 };
    int reportedFull = 0, reportedTooLong = 0; // audio thread only
    // A list the message thread opened, waiting for the sender to take it.
    std::mutex handOverLock;
    std::unique_ptr<OpenPorts> nextPorts;
    bool portsChanged = false;
    std::atomic<bool> stopping { false };
    std::thread sender;
    std::atomic<bool> activity { false };
    std::atomic<bool> openListRequest { false };
    Texture* trackCaption = nullptr;
    Texture* portFace = nullptr;
    std::unique_ptr<DeviceSelector> portSelector;
};

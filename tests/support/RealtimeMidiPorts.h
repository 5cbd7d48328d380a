#pragma once
// MIDI ports for the real-time rack: every opened input floods its module from a thread of its own
// (notes, controllers that a learning row takes, pitch wheel) until closed, and every opened output
// keeps what reaches it with the thread that sent it. The rack's factory builds its MIDI Device and
// MIDI Output on these ports.
#include "modules/midi/MidiPortSystem.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RealtimeMidiPorts : public MidiPortSystem
{
public:
    static constexpr const char* kInput = "Flood";
    static constexpr const char* kOutput = "LoopMidi Rack"; // opened by default

    // What an output received: note-ons and note-offs in the order sent, and how many were sent
    // on the blocks' thread.
    struct Received
    {
        std::mutex lock;
        std::vector<juce::MidiMessage> notes;
        std::atomic<int> sentOnAudioThread { 0 };
        std::atomic<std::thread::id> audioThread {};
    };

    juce::Array<juce::MidiDeviceInfo> AvailableOutputs() override { return { juce::MidiDeviceInfo(kOutput, kOutput) }; }
    std::unique_ptr<MidiOutputPort> Open(const juce::MidiDeviceInfo&) override { return std::make_unique<Output>(received); }
    juce::Array<juce::MidiDeviceInfo> AvailableInputs() override { return { juce::MidiDeviceInfo(kInput, kInput) }; }
    std::unique_ptr<MidiInputPort> OpenInput(const juce::MidiDeviceInfo&, juce::MidiInputCallback& callback) override
    {
        return std::make_unique<Input>(callback, floodCalls);
    }

    Received received;
    std::atomic<long> floodCalls { 0 };

private:
    struct Output : MidiOutputPort
    {
        explicit Output(Received& r) : received(r) {}
        std::string Name() const override { return kOutput; }
        void SendNow(const juce::MidiBuffer& block) override
        {
            if (std::this_thread::get_id() == received.audioThread.load())
                ++received.sentOnAudioThread;
            const std::lock_guard<std::mutex> hold(received.lock);
            for (const juce::MidiMessageMetadata m : block)
                if (m.getMessage().isNoteOnOrOff())
                    received.notes.push_back(m.getMessage());
        }
        Received& received;
    };

    // Closing waits for the call under way, as a system port does.
    struct Input : MidiInputPort
    {
        Input(juce::MidiInputCallback& c, std::atomic<long>& calls) : callback(c), floodCalls(calls) {}
        ~Input() override
        {
            closing = true;
            if (flood.joinable())
                flood.join();
        }
        std::string Name() const override { return kInput; }
        void Start() override
        {
            flood = std::thread([this] {
                for (int i = 0; !closing.load(); ++i)
                {
                    const auto n = juce::uint8(36 + i % 48);
                    juce::MidiMessage m;
                    switch (i % 4)
                    {
                        case 0: m = juce::MidiMessage::noteOn(1, n, juce::uint8(1 + i % 127)); break;
                        case 1: m = juce::MidiMessage::noteOff(1, n); break;
                        case 2: m = juce::MidiMessage::controllerEvent(1, 20 + i % 40, i % 128); break;
                        default: m = juce::MidiMessage::pitchWheel(1, (i * 37) % 16384); break;
                    }
                    callback.handleIncomingMidiMessage(nullptr, m);
                    floodCalls.fetch_add(1);
                    if (i % 64 == 63)
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });
        }
        juce::MidiInputCallback& callback;
        std::atomic<long>& floodCalls;
        std::atomic<bool> closing { false };
        std::thread flood;
    };
};

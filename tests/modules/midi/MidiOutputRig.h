#pragma once
// What the MIDI output tests share: a module on a fake port list and the engine queue, blocks run
// as the rack runs them, and MIDI dumped as hex.

#include "modules/notes/NoteModuleRig.h"

#include "engine/SignalBuffer.h"
#include "engine/VoderirEngine.h"
#include "modules/midi/MIDIOutputModule.h"
#include "modules/midi/MidiPortSystem.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace midi_tests
{
using ::FrameSource;
using note_tests::NoteHost;
using note_tests::StateText;
using note_tests::Text;

inline std::string Hex(const juce::MidiBuffer& midi)
{
    std::string text;
    for (const juce::MidiMessageMetadata m : midi)
    {
        std::string message;
        for (int i = 0; i < m.numBytes; ++i)
        {
            char b[4];
            std::snprintf(b, sizeof b, "%02X", m.data[i]);
            message += (message.empty() ? "" : " ") + std::string(b);
        }
        text += (text.empty() ? "" : ", ") + message;
    }
    return text;
}

inline int Count(const juce::MidiBuffer& midi)
{
    return midi.getNumEvents();
}

// Ports that record what reaches them.
class FakePorts : public MidiPortSystem
{
public:
    struct Port : MidiOutputPort
    {
        std::string name;
        std::vector<std::string>* sent;
        std::atomic<int>* sentFromBlockThread;
        const std::atomic<std::thread::id>* blockThread;
        std::string Name() const override { return name; }
        void SendNow(const juce::MidiBuffer& block) override
        {
            sent->push_back(name + ": " + Hex(block));
            if (std::this_thread::get_id() == blockThread->load())
                ++*sentFromBlockThread;
        }
    };

    // With a flood counter, a started input calls back from a thread of its own without pause
    // (notes, controllers, running-status pairs and 64 KiB SysEx) until it is closed; closing
    // waits for the call under way, as a system port does.
    struct Input : MidiInputPort
    {
        std::string name;
        bool started = false;
        juce::MidiInputCallback* callback = nullptr;
        std::atomic<int>* floodCalls = nullptr;
        std::atomic<bool> closing { false };
        std::thread flood;
        ~Input() override
        {
            closing = true;
            if (flood.joinable())
                flood.join();
        }
        std::string Name() const override { return name; }
        void Start() override
        {
            started = true;
            if (floodCalls != nullptr)
                flood = std::thread([this] { Flood(); });
        }
        void Flood()
        {
            const std::vector<uint8_t> sysex = [] {
                std::vector<uint8_t> bytes(65536, 0x11);
                bytes.front() = 0xf0;
                bytes.back() = 0xf7;
                return bytes;
            }();
            for (int i = 0; !closing.load(); ++i)
            {
                const auto n = juce::uint8(i % 128);
                juce::MidiMessage m;
                switch (i % 5)
                {
                    case 0: m = juce::MidiMessage::noteOn(1 + i % 16, n, juce::uint8(1 + i % 127)); break;
                    case 1: m = juce::MidiMessage::noteOff(1 + i % 16, n); break;
                    case 2: m = juce::MidiMessage::controllerEvent(1, i % 120, n); break;
                    case 3:
                    {
                        const juce::uint8 pair[2] = { n, juce::uint8(127 - n) }; // running status
                        int used = 0;
                        m = juce::MidiMessage(pair, 2, used, 0xb2, 0.0);
                        break;
                    }
                    default:
                        m = i % 500 == 4 ? juce::MidiMessage(sysex.data(), int(sysex.size()))
                                         : juce::MidiMessage::pitchWheel(2, (i * 37) % 16384);
                        break;
                }
                floodCalls->fetch_add(1);
                callback->handleIncomingMidiMessage(nullptr, m);
            }
        }
    };

    std::vector<std::string> names;
    // What the ports sent; read once the module's sender has caught up (WaitUntilSent).
    std::vector<std::string> sent;
    // The thread that runs the blocks, and how often a port sent on it.
    std::atomic<std::thread::id> blockThread { std::this_thread::get_id() };
    std::atomic<int> sentFromBlockThread { 0 };
    // Input ports: the list offered, and the names of those opened so far (in order).
    std::vector<std::string> inputNames;
    std::vector<std::string> inputsOpened;
    // Inputs of these names fail to open.
    std::vector<std::string> failing;
    // Whether opened inputs flood their module, and the calls they have made.
    bool flooding = false;
    std::atomic<int> floodCalls { 0 };

    juce::Array<juce::MidiDeviceInfo> AvailableOutputs() override
    {
        juce::Array<juce::MidiDeviceInfo> list;
        for (const auto& n : names)
            list.add(juce::MidiDeviceInfo(n, "id:" + n));
        return list;
    }
    std::unique_ptr<MidiOutputPort> Open(const juce::MidiDeviceInfo& info) override
    {
        auto p = std::make_unique<Port>();
        p->name = info.name.toStdString();
        p->sent = &sent;
        p->sentFromBlockThread = &sentFromBlockThread;
        p->blockThread = &blockThread;
        return p;
    }
    juce::Array<juce::MidiDeviceInfo> AvailableInputs() override
    {
        juce::Array<juce::MidiDeviceInfo> list;
        for (const auto& n : inputNames)
            list.add(juce::MidiDeviceInfo(n, "in:" + n));
        return list;
    }
    std::unique_ptr<MidiInputPort> OpenInput(const juce::MidiDeviceInfo& info, juce::MidiInputCallback& callback) override
    {
        const std::string name = info.name.toStdString();
        if (std::find(failing.begin(), failing.end(), name) != failing.end())
            return nullptr;
        inputsOpened.push_back(name);
        auto p = std::make_unique<Input>();
        p->name = name;
        p->callback = &callback;
        p->floodCalls = flooding ? &floodCalls : nullptr;
        return p;
    }
};

struct MidiOutputRig
{
    NoteHost host;
    VoderirEngine engine { nullptr };
    FakePorts ports;
    std::unique_ptr<MIDIOutputModule> module;
    FrameSource source;

    explicit MidiOutputRig(const std::string& state = "", std::vector<std::string> portNames = {})
    {
        ports.names = std::move(portNames);
        Use(state);
    }
    void Use(const std::string& state)
    {
        const StateText text(state);
        module = std::make_unique<MIDIOutputModule>(host, engine, text.Data(), ports);
        module->SetSampleRate(false, 44100, 128);
        Publish(host);
    }
    // One rack block; the MIDI it made, as hex.
    std::string Block()
    {
        module->ProcessFrame(&source.frame);
        SignalBuffer audio(128);
        module->ProcessAudio(audio, &source.frame);
        audio.Clear();
        source.Age();
        return Hex(module->Processor().Output());
    }
    const juce::MidiBuffer& Last() { return module->Processor().Output(); }
    // What reached the engine's outgoing queue since the last call.
    std::string Drained()
    {
        juce::MidiBuffer out;
        out.ensureSize(65536);
        engine.DrainMidiOutput(out);
        return Hex(out);
    }
};

inline VoderirFrame::Voice& Start(FrameSource& source, int id, float pitch, float strike, float level)
{
    auto& v = source.Start(id, pitch, level);
    v.strike = strike;
    return v;
}
}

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
#include <cstdio>
#include <memory>
#include <string>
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
        std::string Name() const override { return name; }
        void SendNow(const juce::MidiBuffer& block) override { sent->push_back(name + ": " + Hex(block)); }
    };

    struct Input : MidiInputPort
    {
        std::string name;
        bool started = false;
        std::string Name() const override { return name; }
        void Start() override { started = true; }
    };

    std::vector<std::string> names;
    std::vector<std::string> sent;
    // Input ports: the list offered, and the names of those opened so far (in order).
    std::vector<std::string> inputNames;
    std::vector<std::string> inputsOpened;
    // Inputs of these names fail to open.
    std::vector<std::string> failing;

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
        return p;
    }
    juce::Array<juce::MidiDeviceInfo> AvailableInputs() override
    {
        juce::Array<juce::MidiDeviceInfo> list;
        for (const auto& n : inputNames)
            list.add(juce::MidiDeviceInfo(n, "in:" + n));
        return list;
    }
    std::unique_ptr<MidiInputPort> OpenInput(const juce::MidiDeviceInfo& info, juce::MidiInputCallback&) override
    {
        const std::string name = info.name.toStdString();
        if (std::find(failing.begin(), failing.end(), name) != failing.end())
            return nullptr;
        inputsOpened.push_back(name);
        auto p = std::make_unique<Input>();
        p->name = name;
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

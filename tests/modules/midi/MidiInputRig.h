#pragma once
// What the MIDI input tests share: a module on a fake port list and a clock the test moves,
// input arriving through the module's callback body, and blocks run as the rack runs them.

#include "MidiOutputRig.h"

#include "modules/framework/TemporaryHomeEnvironment.h"
#include "modules/midi/MIDIControlModule.h"
#include "modules/midi/MIDIDeviceModule.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace midi_tests
{
// One clock for every test of the program: it only moves forward, as the process-wide toggle
// time expects. Input threads read it while blocks move it.
inline std::atomic<juce::int64> testNowMs { 1000000 };
inline juce::int64 TestClock()
{
    return testNowMs.load();
}

inline juce::MidiMessage CC(int number, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent(channel, number, value);
}

template <typename Module>
struct InputRig
{
    NoteHost host;
    VoderirEngine engine { nullptr };
    FakePorts ports;
    std::unique_ptr<Module> module;
    FrameSource source;

    explicit InputRig(const std::string& state = "", std::vector<std::string> inputs = {})
    {
        ports.inputNames = std::move(inputs);
        Use(state);
    }
    void Use(const std::string& state)
    {
        module.reset();
        const StateText text(state);
        if constexpr (std::is_same_v<Module, MIDIControlModule>)
            module = std::make_unique<Module>(host, engine, text.Data(), ports, &TestClock);
        else
            module = std::make_unique<Module>(host, text.Data(), ports, &TestClock);
        module->SetSampleRate(false, 44100, 128);
        Publish(host);
    }
    void Send(const juce::MidiMessage& m, const char* device = "Pedals") { module->HandleInput(device, m); }
    // One rack block, the clock moved on by ms afterwards; the frame the module hands on.
    const VoderirFrame* Block(juce::int64 ms = 3)
    {
        const VoderirFrame* out = module->ProcessFrame(&source.frame);
        SignalBuffer audio(128);
        out = module->ProcessAudio(audio, out);
        audio.Clear();
        module->PostProcess(out);
        Publish(host); // the framework's commit of the edit table
        source.Age();
        source.frame.programChange = -1;
        source.frame.controllers.clear();
        testNowMs += ms;
        return out;
    }
    // The patch loads sent since the last call, as the message thread sends them.
    std::vector<std::string> Loads()
    {
        if constexpr (std::is_same_v<Module, MIDIControlModule>)
            module->DeliverCommands();
        std::vector<std::string> texts;
        for (const auto& c : host.commands)
            if (c.kind == 3)
                texts.push_back(c.text);
        host.commands.clear();
        return texts;
    }
    ModulationDesc& Edit(int p) { return host.Edit(p); }
    float Newest(int controller) { return module->Input().Newest(controller); }
};

using ControlRig = InputRig<MIDIControlModule>;
using DeviceRig = InputRig<MIDIDeviceModule>;
}

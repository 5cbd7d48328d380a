#pragma once
// A port list with no MIDI devices, so that the MIDI benchmarks time the modules alone.
#include "modules/midi/MidiPortSystem.h"

#include <memory>

class NoMidiPorts : public MidiPortSystem
{
public:
    juce::Array<juce::MidiDeviceInfo> AvailableOutputs() override { return {}; }
    std::unique_ptr<MidiOutputPort> Open(const juce::MidiDeviceInfo&) override { return nullptr; }
    juce::Array<juce::MidiDeviceInfo> AvailableInputs() override { return {}; }
    std::unique_ptr<MidiInputPort> OpenInput(const juce::MidiDeviceInfo&, juce::MidiInputCallback&) override
    {
        return nullptr;
    }
};

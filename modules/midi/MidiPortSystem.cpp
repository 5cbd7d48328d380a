#include "modules/midi/MidiPortSystem.h"

namespace
{
class SystemPorts final : public MidiPortSystem
{
public:
    juce::Array<juce::MidiDeviceInfo> AvailableOutputs() override { return juce::MidiOutput::getAvailableDevices(); }
    std::unique_ptr<juce::MidiOutput> Open(const juce::MidiDeviceInfo& port) override
    {
        return juce::MidiOutput::openDevice(port.identifier);
    }
};
}

MidiPortSystem& MidiPortSystem::System()
{
    static SystemPorts ports;
    return ports;
}

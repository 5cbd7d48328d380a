#include "modules/midi/MidiPortSystem.h"

namespace
{
class SystemPort final : public MidiOutputPort
{
public:
    explicit SystemPort(std::unique_ptr<juce::MidiOutput> opened) : output(std::move(opened)) {}
    std::string Name() const override { return output->getName().toStdString(); }
    void SendNow(const juce::MidiBuffer& block) override { output->sendBlockOfMessagesNow(block); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};

class SystemPorts final : public MidiPortSystem
{
public:
    juce::Array<juce::MidiDeviceInfo> AvailableOutputs() override { return juce::MidiOutput::getAvailableDevices(); }
    std::unique_ptr<MidiOutputPort> Open(const juce::MidiDeviceInfo& port) override
    {
        auto opened = juce::MidiOutput::openDevice(port.identifier);
        if (opened == nullptr)
            return nullptr;
        return std::make_unique<SystemPort>(std::move(opened));
    }
};
}

MidiPortSystem& MidiPortSystem::System()
{
    static SystemPorts ports;
    return ports;
}

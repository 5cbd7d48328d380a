/*
 * Adapts JUCE's MIDI devices to the port interfaces the MIDI modules use. System() hands out one
 * shared object that lists devices and opens them by identifier. An opened device belongs to the
 * small wrapper returned to the caller, so destroying the wrapper closes it. An input delivers
 * nothing until Start() is called on it.
 */
#include "modules/midi/MidiPortSystem.h"

#include "engine/MidiOutputRouteManager.h"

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

class SystemInput final : public MidiInputPort
{
public:
    explicit SystemInput(std::unique_ptr<juce::MidiInput> opened) : input(std::move(opened)) {}
    // Stops the callbacks while the device object still exists; the member itself is released
    // after this body.
    ~SystemInput() override { input->stop(); }
    std::string Name() const override { return input->getName().toStdString(); }
    void Start() override { input->start(); }

private:
    std::unique_ptr<juce::MidiInput> input;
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
    juce::Array<juce::MidiDeviceInfo> AvailableInputs() override
    {
        if (!MidiOutputRouteManager::DetectMidiSystem())
            return {};
        return juce::MidiInput::getAvailableDevices();
    }
    std::unique_ptr<MidiInputPort> OpenInput(const juce::MidiDeviceInfo& port, juce::MidiInputCallback& callback) override
    {
        // Checked here as well as in AvailableInputs(), so opening does not rely on the caller
        // having listed first.
        if (!MidiOutputRouteManager::DetectMidiSystem())
            return nullptr;
        auto opened = juce::MidiInput::openDevice(port.identifier, &callback);
        if (opened == nullptr)
            return nullptr;
        return std::make_unique<SystemInput>(std::move(opened));
    }
};
}

MidiPortSystem& MidiPortSystem::System()
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid.
    static SystemPorts ports;
    return ports;
}

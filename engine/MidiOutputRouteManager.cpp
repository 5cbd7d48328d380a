/*
 * Turns a chosen output name into an open MIDI port and keeps the list of available outputs
 * current. The timer and explicit refreshes replace the list under a lock; selection looks the
 * name up there, opens the port by its identifier and passes it to the setter, which swaps the
 * held reference. A failed lookup or open returns before the setter, so the previous port stays
 * selected.
 */
#include "engine/MidiOutputRouteManager.h"

MidiOutputRouteManager::MidiOutputRouteManager(const juce::String& name)
    : productName(name), midiSystemAvailable(DetectMidiSystem()), finder(midiSystemAvailable)
{
    if (! midiSystemAvailable)
        juce::Logger::writeToLog(GetMidiSystemStatus());
    // Fills the list at once, since the timer's first tick comes only after 5000 ms.
    finder.timerCallback();
    finder.startTimer(refreshPeriodMs);
}

MidiOutputRouteManager::~MidiOutputRouteManager()
{
    finder.stopTimer();
    current = nullptr;
}

bool MidiOutputRouteManager::DetectMidiSystem()
{
#if JUCE_LINUX
    // JUCE opens the ALSA sequencer silently and leaks a port record for every port it fails to
    // create; asking for the device node first keeps a machine without sound hardware clean.
    return juce::File("/dev/snd/seq").exists();
#else
    return true;
#endif
}

juce::String MidiOutputRouteManager::GetMidiSystemStatus() const
{
    if (midiSystemAvailable)
        return {};
    return "No MIDI system found: MIDI output ports are not available";
}

void MidiOutputRouteManager::FindMIDIDevicesTimer::timerCallback()
{
    juce::Array<juce::MidiDeviceInfo> found;
    if (midiSystemAvailable)
        found = juce::MidiOutput::getAvailableDevices();
    // The devices are enumerated before locking, so readers wait only for the swap; the old list
    // is freed after the lock is released.
    const juce::ScopedLock sl(lock);
    available.swapWith(found);
}

void MidiOutputRouteManager::RefreshOutputs()
{
    finder.timerCallback();
}

juce::Array<juce::MidiDeviceInfo> MidiOutputRouteManager::GetAvailableOutputs() const
{
    const juce::ScopedLock sl(finder.lock);
    return finder.available;
}

juce::String MidiOutputRouteManager::GetMidiOutputName() const
{
    if (current == nullptr)
        return {};
    if (current->name.startsWith(GetVirtualPortName()))
        return virtualName;
    return current->name;
}

bool MidiOutputRouteManager::SetMidiOutputDevice(MidiOutputDevice::Ptr device)
{
    // A device with the current one's name is dropped, which closes its port if nothing else holds
    // it.
    if (device == nullptr)
        current = nullptr;
    else if (current == nullptr || current->name != device->name)
        current = device;
    return true;
}

bool MidiOutputRouteManager::SelectMidiOutput(const juce::String& name)
{
    // Choosing the current name again succeeds without reopening the port, as does an empty name
    // with nothing selected.
    if (name == GetMidiOutputName())
        return true;
    if (name.isEmpty())
        return SetMidiOutputDevice(nullptr);
    if (! midiSystemAvailable)
        return false;

    if (name == virtualName)
    {
        auto port = juce::MidiOutput::createNewDevice(GetVirtualPortName());
        if (port == nullptr)
            return false;
        return SetMidiOutputDevice(new MidiOutputDevice(std::move(port), GetVirtualPortName()));
    }

    // Gives the first match's identifier or an empty string; the lock ends with each call, so it
    // is not held during the refresh below.
    auto find = [this, &name]() -> juce::String {
        const juce::ScopedLock sl(finder.lock);
        for (const auto& info : finder.available)
            if (info.name == name)
                return info.identifier;
        return {};
    };
    auto identifier = find();
    if (identifier.isEmpty())
    {
        RefreshOutputs(); // the port may have appeared since the last refresh
        identifier = find();
    }
    if (identifier.isEmpty())
        return false;

    auto port = juce::MidiOutput::openDevice(identifier);
    if (port == nullptr)
        return false;
    return SetMidiOutputDevice(new MidiOutputDevice(std::move(port), name));
}

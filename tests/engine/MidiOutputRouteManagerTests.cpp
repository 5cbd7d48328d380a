/*
 * Checks how a MidiOutputRouteManager names, keeps, replaces and releases its selected output.
 * Most tests hand it devices built from a name alone and compare pointers to see whether the
 * selection was exchanged; the last one asks the machine's MIDI system for a port.
 */
#include "engine/MidiOutputRouteManager.h"

#include <gtest/gtest.h>

namespace
{
// The new object is owned by the returned counted pointer, so a device nobody keeps is deleted.
MidiOutputDevice::Ptr Device(const juce::String& name)
{
    return new MidiOutputDevice(nullptr, name);
}
} // namespace

TEST(MidiOutputRouteManager, TheOwnPortIsShownAsVirtualMidi)
{
    MidiOutputRouteManager manager("Strandel 3");
    EXPECT_EQ(manager.GetMidiOutputDevice(), nullptr);
    EXPECT_EQ(manager.GetMidiOutputName(), "");

    // The alias applies to names that begin with the manager's own name followed by " out",
    // whatever comes after. The match is case-sensitive, and the bare name without " out" is shown
    // unchanged.
    const std::pair<const char*, const char*> cases[] = {
        { "Strandel 3 out", "Virtual MIDI" },
        { "Strandel 3 out 2", "Virtual MIDI" },
        { "Strandel 3 output", "Virtual MIDI" },
        { "Strandel 3", "Strandel 3" },
        { "strandel 3 out", "strandel 3 out" },
        { "Midi Through Port-0", "Midi Through Port-0" },
    };
    for (const auto& [deviceName, shown] : cases)
    {
        SCOPED_TRACE(deviceName);
        EXPECT_TRUE(manager.SetMidiOutputDevice(Device(deviceName)));
        EXPECT_EQ(manager.GetMidiOutputName(), shown);
    }
}

TEST(MidiOutputRouteManager, SelectionKeepsADeviceOfTheSameName)
{
    MidiOutputRouteManager manager("Strandel 3");
    auto first = Device("Port A");
    manager.SetMidiOutputDevice(first);
    // A second object with an equal name is dropped and the first stays selected.
    manager.SetMidiOutputDevice(Device("Port A"));
    EXPECT_EQ(manager.GetMidiOutputDevice(), first);

    auto other = Device("Port B");
    manager.SetMidiOutputDevice(other);
    EXPECT_EQ(manager.GetMidiOutputDevice(), other);

    // Selecting what is shown changes nothing; an empty name clears.
    EXPECT_TRUE(manager.SelectMidiOutput("Port B"));
    EXPECT_EQ(manager.GetMidiOutputDevice(), other);
    EXPECT_TRUE(manager.SelectMidiOutput(""));
    EXPECT_EQ(manager.GetMidiOutputDevice(), nullptr);
    EXPECT_EQ(manager.GetMidiOutputName(), "");

    // A null device clears the selection just as an empty name does, and counts as success.
    manager.SetMidiOutputDevice(other);
    EXPECT_TRUE(manager.SetMidiOutputDevice(nullptr));
    EXPECT_EQ(manager.GetMidiOutputDevice(), nullptr);
}

TEST(MidiOutputRouteManager, TheLastReferenceReleasesTheDevice)
{
    MidiOutputDevice::Ptr kept;
    {
        MidiOutputRouteManager manager("Strandel 3");
        manager.SetMidiOutputDevice(Device("Port A"));
        kept = manager.GetMidiOutputDevice();
        // One reference is held by the manager and one by the local pointer; the manager's goes
        // away with it at the end of the block.
        EXPECT_EQ(kept->getReferenceCount(), 2);
    }
    EXPECT_EQ(kept->getReferenceCount(), 1);
}

// Passes on machines with and without a MIDI system: without one the manager says so, lists
// nothing, refuses ports it cannot open and keeps its selection.
TEST(MidiOutputRouteManager, WorksWithAndWithoutAMidiSystem)
{
    MidiOutputRouteManager manager("Strandel 3");
    auto previous = Device("Port A");
    manager.SetMidiOutputDevice(previous);
    manager.RefreshOutputs();

    if (! manager.IsMidiSystemAvailable())
    {
        EXPECT_NE(manager.GetMidiSystemStatus(), "");
        EXPECT_TRUE(manager.GetAvailableOutputs().isEmpty());
        EXPECT_FALSE(manager.SelectMidiOutput("Virtual MIDI"));
        EXPECT_FALSE(manager.SelectMidiOutput("Some Synth"));
        EXPECT_EQ(manager.GetMidiOutputDevice(), previous);
        return;
    }

    EXPECT_EQ(manager.GetMidiSystemStatus(), "");
    // A failed selection must leave the previous device in place.
    EXPECT_FALSE(manager.SelectMidiOutput("No such port on this machine"));
    EXPECT_EQ(manager.GetMidiOutputDevice(), previous);

    // Asserted, because the checks below dereference the device. The port is selected by its shown
    // name but carries the real one, "Strandel 3 out", which the naming rule turns back into
    // "Virtual MIDI".
    ASSERT_TRUE(manager.SelectMidiOutput("Virtual MIDI"));
    EXPECT_EQ(manager.GetMidiOutputName(), "Virtual MIDI");
    ASSERT_NE(manager.GetMidiOutputDevice(), nullptr);
    EXPECT_NE(manager.GetMidiOutputDevice()->output, nullptr);
    EXPECT_EQ(manager.GetMidiOutputDevice()->name, "Strandel 3 out");
}

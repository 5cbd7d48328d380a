// A bent string through the built plug-in with a Chromatic module before its MIDI output: the bend
// leaves as re-struck semitones, each after the previous note's end, and the wheels stay centred.
#include "BundleHost.h"

#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/HostedStrandel.h"
#include "support/PluckedStrings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace hosted_strandel;

// Drives a hosted instance with one synthesised bent pluck and judges the MIDI it sends back. The
// test restores a rack built from the instance's own state record and waits for that load before
// rendering the pluck. Note-ons and note-offs then go into one list in the order they arrive, and
// wheel messages away from centre into another. The pitches struck, the order of ends and starts,
// and the empty wheel list are checked from these.
struct Event
{
    double seconds;
    bool on;
    int note;
};
}

TEST(ChromaticRoad, ABendOfTwoSemitonesLeavesAsThreeStruckNotesWithCentredWheels)
{
    juce::VST3PluginFormat format;
    const int before = LogCount(kSmallPatchLine);
    auto instance = Instance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(PrepareAndSettle(*instance, before), before + 1);

    juce::MemoryBlock own;
    instance->getStateInformation(own);
    const std::string road = "\"Chromatic Road\" : Patch\n{\n   host 1 : Strandel 3\n   {\n   }\n"
                             "   host 5 : Chain\n   {\n   }\n   host 6 : Chromatic\n   {\n   }\n"
                             "   host 7 : MIDI Output\n   {\n   }\n}";
    const auto state = bundle_host::StateWithPatch(own, "Chromatic Road", road);
    ASSERT_GT(state.getSize(), 0u);
    instance->setStateInformation(state.getData(), int(state.getSize()));
    // SettledState counts the finished loads on entry, so the message loop must not run between
    // the restore and this call. A load already counted would leave it waiting through all 200
    // turns of 50 ms.
    const auto taken = bundle_host::PatchOf(bundle_host::SettledState(*instance, &state));
    ASSERT_EQ(taken.first, "Chromatic Road.patch");
    EXPECT_NE(taken.second.find("Chromatic"), std::string::npos);
    Pump(400); // the loader's mute cycle ends

    Pluck pluck;
    pluck.onset = 0.5;
    pluck.note = 57;
    pluck.duration = 1.6;
    pluck.bend = 2.0;
    pluck.bendStart = 0.35;
    pluck.bendTime = 0.5;
    const auto samples = RenderPlucks({ pluck }, 44100, 3.0);

    std::vector<Event> events;
    std::vector<std::vector<uint8_t>> offCentreWheels;
    // JUCE reports a note-on of velocity 0 as a note-off, and 8192 is the middle of the wheel's 0
    // to 16383, so re-centring messages pass.
    PlayBlocks(*instance, samples, 44100, 128, [&](const juce::MidiMessage& m, double t) {
        if (m.isNoteOn())
            events.push_back({ t, true, m.getNoteNumber() });
        else if (m.isNoteOff())
            events.push_back({ t, false, m.getNoteNumber() });
        else if (m.isPitchWheel() && m.getPitchWheelValue() != 8192)
            offCentreWheels.push_back({ m.getRawData(), m.getRawData() + m.getRawDataSize() });
    });

    std::vector<int> ons;
    for (const Event& e : events)
        if (e.on)
            ons.push_back(e.note);
    EXPECT_EQ(ons, (std::vector<int> { 57, 58, 59 }));
    // Each note-on comes after the previous note's note-off.
    for (size_t i = 1; i < ons.size() && i < 3; ++i)
    {
        // -1 means not found; the first match wins. A missing note-off fails the first check
        // below, while equal times pass the second.
        double on = -1.0, previousOff = -1.0;
        for (const Event& e : events)
        {
            if (e.on && e.note == ons[i] && on < 0.0)
                on = e.seconds;
            if (!e.on && e.note == ons[i - 1] && previousOff < 0.0)
                previousOff = e.seconds;
        }
        EXPECT_GE(previousOff, 0.0) << ons[i - 1] << " ends";
        EXPECT_LE(previousOff, on) << ons[i] << " starts after " << ons[i - 1] << " ends";
    }
    EXPECT_TRUE(offCentreWheels.empty()) << offCentreWheels.size() << " wheels off centre";
    instance->releaseResources();
}

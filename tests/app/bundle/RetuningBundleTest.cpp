// A Scala tuning through the built plug-in: a rack whose Retuning module's state names a 19-tone
// equal-temperament file, fed a plucked string on note 64; the MPE output, decoded by JUCE's own
// MPE instrument from our zone messages, sounds key 64 four 19th-octave steps above middle C.
#include "BundleHost.h"

#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/HostedStrandel.h"
#include "support/PluckedStrings.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace
{
using namespace hosted_strandel;
}

TEST(RetuningBundle, ANineteenToneScalaFileRetunesAPluckedNote64)
{
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("strandel-19edo-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto scl = (dir / "19-EDO.scl").string();
    {
        // The inner scope closes the stream, so the file is complete before the plug-in is told
        // its path.
        std::ofstream out(scl);
        out << "! 19-EDO.scl\n!\n19 equal divisions of the octave\n 19\n!\n";
        // Steps 1 to 18 are written in cents, 63.157895 for the first; the decimal point marks
        // them as cents in a Scala file. The 2/1 line is step 19, a ratio worth 1200 cents.
        for (int i = 1; i < 19; ++i)
            out << " " << std::to_string(1200.0 * i / 19.0) << "\n";
        out << " 2/1\n";
    }

    juce::VST3PluginFormat format;
    const int before = LogCount(kSmallPatchLine);
    auto instance = Instance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(PrepareAndSettle(*instance, before), before + 1);

    juce::MemoryBlock own;
    instance->getStateInformation(own);
    const std::string rack = "\"Nineteen\" : Patch\n{\n   host 1 : Strandel 3\n   {\n   }\n"
                             "   host 5 : Chain\n   {\n   }\n   host 6 : Retuning\n   {\n      file : \"" + scl
                             + "\"\n   }\n   host 7 : MIDI Output\n   {\n   }\n}";
    const auto state = bundle_host::StateWithPatch(own, "Nineteen", rack);
    ASSERT_GT(state.getSize(), 0u);
    instance->setStateInformation(state.getData(), int(state.getSize()));
    const auto taken = bundle_host::PatchOf(bundle_host::SettledState(*instance, &state));
    ASSERT_EQ(taken.first, "Nineteen.patch");
    // The rack text handed over names only the path, so this line shows that the file was read:
    // its 1200.00 comes from the 2/1 entry.
    EXPECT_NE(taken.second.find("cents 19 : 1200.00"), std::string::npos) << taken.second;
    Pump(400); // the loader's mute cycle ends

    Pluck pluck;
    pluck.onset = 0.5;
    pluck.note = 64;
    pluck.duration = 1.4;
    const auto samples = RenderPlucks({ pluck }, 44100, 2.5);

    juce::MPEInstrument instrument;
    std::map<int, double> sounding; // initial note -> latest sounding pitch
    // After each message the pitch of every sounding note replaces the stored one, so a bend sent
    // after the note-on still counts and a released note keeps its last pitch.
    PlayBlocks(*instance, samples, 44100, 128, [&](const juce::MidiMessage& m, double) {
        instrument.processNextMidiEvent(m);
        for (int i = 0; i < instrument.getNumPlayingNotes(); ++i)
        {
            const juce::MPENote n = instrument.getNote(i);
            sounding[n.initialNote] = n.initialNote + n.totalPitchbendInSemitones;
        }
    });
    // Four steps of 12/19 semitone above 60 give 62.526, so the key sent is 63, bent by about
    // -0.474. Checked first because sounding[63] would insert a missing key.
    ASSERT_EQ(sounding.count(63), 1u) << "the nearest key to the tuned pitch";
    EXPECT_NEAR(sounding[63], 60.0 + 4.0 * 12.0 / 19.0, 0.01);
    // Rounds to the nearest step and back: for 62.526, 2.526 * 19 / 12 gives step 4. The tolerance
    // of 0.01 semitone is one cent.
    for (const auto& [note, pitch] : sounding)
        EXPECT_NEAR(pitch, 60.0 + std::round((pitch - 60.0) * 19.0 / 12.0) * 12.0 / 19.0, 0.01)
            << note << ": every sounding pitch is a 19-tone step";
    instance->releaseResources();
    std::filesystem::remove_all(dir);
}

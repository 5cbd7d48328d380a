// The product's first real use: a host loads the built plug-in, the instance comes up with its
// small patch by itself, and guitar notes played into it leave on its MIDI output as notes.
#include "BundleHost.h"

#include "app/StrandelInterface.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/FluidsynthRender.h"
#include "support/HostedStrandel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
using namespace hosted_strandel;

// The factory's answer for a module the small patch needs: empty when it can be built.
std::string MissingModule()
{
    StrandelInterface itf("Strandel 3", "3.0.50", false, 0, {}, 0, {});
    for (const char* type : { "Strandel 3", "MIDI Output" })
    {
        std::string error;
        itf.CreateModule(error, 11, type, {}, false);
        if (juce::String(error).contains("isn't available yet"))
            return error;
    }
    return {};
}

constexpr const char* kRebuildLine = "Loading Patch in DAW";

// Another rate: the output stage posts its reload request, the timer queues the rebuild of the
// rack it has; true when the rack was rebuilt and is still the small patch, which was not built
// anew.
bool ChangeRate(juce::AudioPluginInstance& instance)
{
    const int rebuilds = LogCount(kRebuildLine), builds = LogCount(kSmallPatchLine);
    const int finished = LogCount(bundle_host::kLoadFinishedLine);
    instance.prepareToPlay(48000, 441);
    juce::AudioBuffer<float> quiet(2, 441);
    juce::MidiBuffer midi;
    for (int i = 0; i < 60 && LogCount(kRebuildLine) == rebuilds; ++i)
    {
        quiet.clear();
        instance.processBlock(quiet, midi);
        Pump(50);
    }
    bundle_host::WaitForLoad(finished);
    juce::MemoryBlock state;
    instance.getStateInformation(state);
    return LogCount(kRebuildLine) == rebuilds + 1 && LogCount(kSmallPatchLine) == builds
           && bundle_host::PatchOf(state).first == "STRANDEL MINI.patch";
}
} // namespace

TEST(MainRoad, AHostedInstanceComesUpWithItsSmallPatchAndRebuildsItOnARateChange)
{
    juce::VST3PluginFormat format;
    const int before = LogCount(kSmallPatchLine);
    auto instance = Instance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(instance, nullptr);
    const int loaded = PrepareAndSettle(*instance, before);
    EXPECT_EQ(loaded, before + 1);
    juce::AudioBuffer<float> quiet(2, 128);
    quiet.clear();
    juce::MidiBuffer midi;
    instance->processBlock(quiet, midi); // the first block takes the rate in
    EXPECT_TRUE(ChangeRate(*instance));
    instance->releaseResources();
}

TEST(MainRoad, AHostedInstanceTurnsGuitarNotesIntoMidiNotes)
{
    if (const auto missing = MissingModule(); ! missing.empty())
        GTEST_SKIP() << "the small patch cannot be built yet: " << missing;
    if (! FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its General MIDI soundfont is not installed";

    juce::VST3PluginFormat format;
    const int before = LogCount(kSmallPatchLine);
    auto instance = Instance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(instance, nullptr);
    const int loaded = PrepareAndSettle(*instance, before);
    ASSERT_EQ(loaded, before + 1);

    // Single notes E2..E6 a fifth apart, then two chords, each followed by silence.
    std::vector<MidiNote> notes;
    double t = 1.0;
    for (int note = 40; note <= 88; note += 7, t += 1.5)
        notes.push_back({ t, 0.8, note });
    const int chordStart = int(notes.size());
    for (const auto& chord : { std::vector<int> { 40, 47, 52 }, std::vector<int> { 45, 52, 57 } })
    {
        for (int note : chord)
            notes.push_back({ t, 0.8, note });
        t += 1.5;
    }
    auto samples = RenderWithFluidsynth(notes, 25, 44100);
    ASSERT_FALSE(samples.empty());
    samples.resize(size_t((t + 1.0) * 44100), 0.0f);

    const auto heard = Play(*instance, samples, 44100, 128);
    EXPECT_TRUE(heard.setUpBeforeFirstNote);
    for (int i = 0; i < chordStart; ++i)
    {
        const auto& played = notes[size_t(i)];
        const auto on = std::find_if(heard.ons.begin(), heard.ons.end(), [&](const auto& h) {
            return h.second == played.note && h.first >= played.onset - 0.01 && h.first <= played.onset + 0.15;
        });
        EXPECT_NE(on, heard.ons.end()) << "note " << played.note;
        // The rendered guitar rings on after its key is released, so the tracker may hold a note
        // until the strings fall silent or the next pluck: its note-off must come before the
        // same note is struck again, and before the material ends.
        const double nextSame = [&] {
            for (const auto& n : notes)
                if (n.note == played.note && n.onset > played.onset)
                    return n.onset;
            return t + 1.0;
        }();
        const bool off = std::any_of(heard.offs.begin(), heard.offs.end(), [&](const auto& h) {
            return h.second == played.note && h.first > played.onset && h.first <= nextSame + 0.01;
        });
        EXPECT_TRUE(off) << "note " << played.note << " at " << played.onset;
    }
    for (const auto& h : heard.ons) // nothing in the silences: every note-on lies within a played note
    {
        const bool inside = std::any_of(notes.begin(), notes.end(), [&](const MidiNote& n) {
            return h.first >= n.onset - 0.01 && h.first <= n.onset + n.duration + 0.3;
        });
        EXPECT_TRUE(inside) << h.second << " at " << h.first;
    }

    EXPECT_TRUE(ChangeRate(*instance));
    instance->releaseResources();
}

TEST(MainRoad, AStateWithTrackerChainAndMidiOutputTurnsAGuitarNoteIntoANoteOnAndOff)
{
    if (const auto missing = MissingModule(); ! missing.empty())
        GTEST_SKIP() << "the rack cannot be built yet: " << missing;
    if (! FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its General MIDI soundfont is not installed";

    juce::VST3PluginFormat format;
    auto instance = Instance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(instance, nullptr);
    const int before = LogCount("Loading MIDI MINI patch");
    ASSERT_EQ(PrepareAndSettle(*instance, before), before + 1);

    // The host hands the instance a state of its own: the tracker, a chain and a MIDI output.
    juce::MemoryBlock own;
    instance->getStateInformation(own);
    const std::string road = "\"Road\" : Patch\n{\n   host 1 : Strandel 3\n   {\n   }\n   host 5 : Chain\n   {\n   }\n"
                             "   host 6 : MIDI Output\n   {\n   }\n}";
    const auto state = bundle_host::StateWithPatch(own, "Road", road);
    ASSERT_GT(state.getSize(), 0u);
    instance->setStateInformation(state.getData(), int(state.getSize()));
    const auto taken = bundle_host::PatchOf(bundle_host::SettledState(*instance, &state));
    ASSERT_EQ(taken.first, "Road.patch");
    Pump(400); // the loader's mute cycle ends

    const MidiNote played { 0.5, 0.8, 52 };
    auto samples = RenderWithFluidsynth({ played }, 25, 44100);
    ASSERT_FALSE(samples.empty());
    samples.resize(size_t(3.0 * 44100), 0.0f);
    // The rendered string rings for seconds after its note-off: a palm on the strings at 1.2 s
    // (a 60 ms fade) lets the tracker end the note within the run.
    const size_t damp = size_t(1.2 * 44100), fade = size_t(0.06 * 44100);
    for (size_t i = damp; i < samples.size(); ++i)
        samples[i] *= i < damp + fade ? 1.0f - float(i - damp) / float(fade) : 0.0f;
    const auto heard = Play(*instance, samples, 44100, 128);
    EXPECT_TRUE(heard.setUpBeforeFirstNote);
    const bool on = std::any_of(heard.ons.begin(), heard.ons.end(), [&](const auto& h) {
        return h.second == played.note && h.first >= played.onset - 0.01 && h.first <= played.onset + 0.15;
    });
    EXPECT_TRUE(on) << heard.ons.size() << " note-ons";
    const bool off = std::any_of(heard.offs.begin(), heard.offs.end(), [&](const auto& h) {
        return h.second == played.note && h.first > played.onset;
    });
    EXPECT_TRUE(off) << heard.offs.size() << " note-offs";
    instance->releaseResources();
}

// A user's rack kept by a host through the built plug-in: given to a fresh instance, its state is
// that rack at once and after the load, a rate change keeps it, an offline render plays it from
// the start; and an instance saved before its start-up patch was built comes back with that patch.
#include "BundleHost.h"

#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/FluidsynthRender.h"
#include "support/HostedStrandel.h"
#include "support/RestoredRack.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
using namespace hosted_strandel;

using bundle_host::OwnBytes;

using bundle_host::StateOf;

void Restore(juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
{
    instance.setStateInformation(state.getData(), int(state.getSize()));
}

// The restored rack as the plug-in itself saves it: a first instance loads the rack and its
// saved state is the host's record.
juce::MemoryBlock SongState(juce::VST3PluginFormat& format)
{
    const int loadsBefore = LogCount(kSmallPatchLine);
    auto maker = Instance(format, STRANDEL_VST3_BUNDLE);
    if (maker == nullptr)
        return {};
    PrepareAndSettle(*maker, loadsBefore);
    const auto hand = bundle_host::StateWithPatch(StateOf(*maker), restored_rack::kName, restored_rack::Text());
    const int before = LogCount(bundle_host::kLoadFinishedLine);
    Restore(*maker, hand);
    bundle_host::WaitForLoad(before);
    const auto settled = StateOf(*maker);
    maker->releaseResources();
    // The rack is read back with the plug-in's own formatting; it must still be the rack.
    return restored_rack::Holds(bundle_host::PatchOf(settled).second) ? settled : juce::MemoryBlock();
}

// A guitar line: single notes from 0.2 s on.
std::vector<MidiNote> GuitarLine()
{
    return { { 0.2, 0.5, 52 }, { 0.9, 0.5, 57 }, { 1.6, 0.5, 64 } };
}

// The note-ons heard within 0.15 s of a played onset, among the notes played before until.
int NotesHeard(const Heard& heard, const std::vector<MidiNote>& played, double until)
{
    int found = 0;
    for (const auto& note : played)
        if (note.onset < until
            && std::any_of(heard.ons.begin(), heard.ons.end(), [&](const auto& h) {
                   return h.second == note.note && h.first >= note.onset - 0.01 && h.first <= note.onset + 0.15;
               }))
            ++found;
    return found;
}
} // namespace

TEST(HostStateBundle, ARestoredRackIsTheStateAtOnceAndAfterTheLoad)
{
    juce::VST3PluginFormat format;
    const auto song = SongState(format);
    ASSERT_GT(song.getSize(), 0u);

    auto fresh = Instance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(fresh, nullptr);
    fresh->prepareToPlay(44100, 128);
    Restore(*fresh, song);
    EXPECT_EQ(OwnBytes(StateOf(*fresh)), OwnBytes(song)) << "the restore has only been queued";
    const auto loaded = bundle_host::SettledState(*fresh, &song);
    EXPECT_EQ(bundle_host::PatchOf(loaded), bundle_host::PatchOf(song));
    EXPECT_EQ(OwnBytes(loaded), OwnBytes(song));
    fresh->releaseResources();
}

TEST(HostStateBundle, ARateChangeAfterTheRestoreKeepsTheRestoredRack)
{
    juce::VST3PluginFormat format;
    const auto song = SongState(format);
    ASSERT_GT(song.getSize(), 0u);

    auto instance = Instance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(44100, 128);
    Restore(*instance, song);
    bundle_host::SettledState(*instance, &song);
    const int rebuilds = LogCount("Loading Patch in DAW");
    const int smallPatches = LogCount(kSmallPatchLine);

    juce::AudioBuffer<float> quiet(2, 128);
    juce::MidiBuffer midi;
    quiet.clear();
    instance->processBlock(quiet, midi); // the first block takes the first rate in
    instance->prepareToPlay(48000, 128);
    for (int i = 0; i < 200 && LogCount("Loading Patch in DAW") == rebuilds; ++i)
    {
        quiet.clear();
        instance->processBlock(quiet, midi);
        Pump(50);
    }
    EXPECT_GT(LogCount("Loading Patch in DAW"), rebuilds) << "the rack was not rebuilt for the new rate";
    const auto after = bundle_host::SettledState(*instance, &song);
    EXPECT_EQ(bundle_host::PatchOf(after), bundle_host::PatchOf(song));
    EXPECT_EQ(LogCount(kSmallPatchLine), smallPatches) << "the small patch replaced the rack";
    instance->releaseResources();
}

TEST(HostStateBundle, AnOfflineRenderRightAfterARestorePlaysTheRestoredRackFromItsStart)
{
    if (! FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its General MIDI soundfont is not installed";
    juce::VST3PluginFormat format;
    const auto song = SongState(format);
    ASSERT_GT(song.getSize(), 0u);
    const auto line = GuitarLine();
    auto samples = RenderWithFluidsynth(line, 25, 44100);
    ASSERT_FALSE(samples.empty());
    samples.resize(size_t(2.5 * 44100), 0.0f);

    auto instance = Instance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(instance, nullptr);
    instance->setNonRealtime(true);
    instance->prepareToPlay(44100, 128);
    Restore(*instance, song);
    const auto heard = Play(*instance, samples, 44100, 128); // at once: no message-loop turn
    EXPECT_EQ(NotesHeard(heard, line, 1.0), 2) << heard.ons.size() << " note-ons";
    EXPECT_EQ(bundle_host::PatchOf(StateOf(*instance)), bundle_host::PatchOf(song));
    instance->releaseResources();
}

TEST(HostStateBundle, AnInstanceSavedBeforeItsStartUpPatchComesBackWithIt)
{
    if (! FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its General MIDI soundfont is not installed";
    juce::VST3PluginFormat format;
    auto first = Instance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(first, nullptr);
    const auto early = StateOf(*first); // before any turn of the message loop
    ASSERT_GT(OwnBytes(early).getSize(), 0u);

    auto second = Instance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(second, nullptr);
    second->prepareToPlay(44100, 128);
    Restore(*second, early);
    SettleLoad(*second);
    EXPECT_EQ(bundle_host::PatchOf(StateOf(*second)).first, "STRANDEL MINI.patch");

    const auto line = GuitarLine();
    auto samples = RenderWithFluidsynth(line, 25, 44100);
    ASSERT_FALSE(samples.empty());
    samples.resize(size_t(2.5 * 44100), 0.0f);
    const auto heard = Play(*second, samples, 44100, 128);
    EXPECT_EQ(NotesHeard(heard, line, 10.0), int(line.size())) << heard.ons.size() << " note-ons";
    second->releaseResources();
    first->releaseResources();
}

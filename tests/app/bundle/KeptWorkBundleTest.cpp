// Through the built plug-in: a missing plug-in's state entry survives a rate change and the next
// save; an offline render at a new rate plays the rebuilt rack from its first second; a host
// block too long to run passes none of the host's notes back out.
#include "BundleHost.h"

#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/FluidsynthRender.h"
#include "support/HostedStrandel.h"
#include "support/RestoredRack.h"

#include <gtest/gtest.h>

namespace kept_work_bundle_test
{
using namespace hosted_strandel;

// An entry of a folder of the patch archive in a host's state record; empty when there is none.
std::string EntryOf(const juce::MemoryBlock& state, const std::string& folder, const std::string& entry)
{
    auto archive = bundle_host::StateArchive(state);
    auto* inFolder = archive != nullptr ? archive->OpenFolder(folder, false) : nullptr;
    ByteBuffer bytes;
    if (inFolder == nullptr || !inFolder->ReadFile(entry, bytes).empty())
        return {};
    return bytes.ToString();
}

// The name between quotes after key in text.
std::string QuotedAfter(const std::string& text, const std::string& key)
{
    const auto at = text.find(key + "\"");
    if (at == std::string::npos)
        return {};
    const auto start = at + key.size() + 1;
    return text.substr(start, text.find('"', start) - start);
}

void RebuildAtNewRate(juce::AudioPluginInstance& instance, double rate)
{
    const int rebuilds = LogCount("Loading Patch in DAW");
    juce::AudioBuffer<float> quiet(2, 128);
    juce::MidiBuffer midi;
    quiet.clear();
    instance.processBlock(quiet, midi); // the first block takes the first rate in
    instance.prepareToPlay(rate, 128);
    for (int i = 0; i < 200 && LogCount("Loading Patch in DAW") == rebuilds; ++i)
    {
        quiet.clear();
        instance.processBlock(quiet, midi);
        Pump(50);
    }
}
}
using namespace kept_work_bundle_test;

TEST(KeptWorkBundle, AMissingPluginsStateEntryComesBackByteForByteAfterARateChange)
{
    juce::VST3PluginFormat format;
    const int loadsBefore = LogCount(kSmallPatchLine);
    auto instance = Instance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(instance, nullptr);
    PrepareAndSettle(*instance, loadsBefore);
    juce::Random random(3335);
    std::string state(5000, '\0');
    for (char& c : state)
        c = char(random.nextInt(256));
    const std::string text = "\"Kept\" : Patch\n{\n   host 7 : \"/nowhere/Gone Synth.vst3\"\n   {\n"
                             "      state : \"plugin 3335.bin\"\n   }\n}";
    const auto hand = bundle_host::StateWithPatch(bundle_host::StateOf(*instance), "Kept", text,
                                                  { { "plugin 3335.bin", state } });
    ASSERT_GT(hand.getSize(), 0u);
    const int before = LogCount(bundle_host::kLoadFinishedLine);
    instance->setStateInformation(hand.getData(), int(hand.getSize()));
    bundle_host::WaitForLoad(before);
    RebuildAtNewRate(*instance, 48000);
    const auto saved = bundle_host::SettledState(*instance, &hand);
    const auto [patchName, patchText] = bundle_host::PatchOf(saved);
    const std::string name = QuotedAfter(patchText, "state : ");
    ASSERT_FALSE(name.empty()) << patchText;
    const std::string folder = juce::String(patchName).upToLastOccurrenceOf(".patch", false, false).toStdString();
    EXPECT_EQ(EntryOf(saved, folder, name), state) << patchName << "\n" << patchText;
    instance->releaseResources();
}

TEST(KeptWorkBundle, AnOfflineRenderAtANewRatePlaysFromItsFirstSecond)
{
    if (!FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its General MIDI soundfont is not installed";
    juce::VST3PluginFormat format;
    const int loadsBefore = LogCount(kSmallPatchLine);
    auto instance = Instance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(instance, nullptr);
    PrepareAndSettle(*instance, loadsBefore);
    juce::AudioBuffer<float> quiet(2, 128);
    juce::MidiBuffer midi;
    quiet.clear();
    instance->processBlock(quiet, midi); // the first block takes the first rate in

    const std::vector<MidiNote> line = { { 0.2, 0.5, 52 }, { 0.9, 0.5, 57 }, { 1.6, 0.5, 64 } };
    auto samples = RenderWithFluidsynth(line, 25, 48000);
    ASSERT_FALSE(samples.empty());
    samples.resize(size_t(2.5 * 48000), 0.0f);
    instance->setNonRealtime(true);
    instance->prepareToPlay(48000, 128);
    const auto heard = Play(*instance, samples, 48000, 128); // at once: no message-loop turn
    int found = 0;
    for (const auto& note : line)
        found += std::any_of(heard.ons.begin(), heard.ons.end(), [&](const auto& h) {
            return h.second == note.note && h.first >= note.onset - 0.01 && h.first <= note.onset + 0.15;
        });
    EXPECT_EQ(found, int(line.size())) << heard.ons.size() << " note-ons";
    instance->releaseResources();
}

TEST(KeptWorkBundle, ABlockTooLongToRunSendsNoNotesBack)
{
    juce::VST3PluginFormat format;
    const int loadsBefore = LogCount(kSmallPatchLine);
    auto instance = Instance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(instance, nullptr);
    PrepareAndSettle(*instance, loadsBefore);
    instance->prepareToPlay(44100, 5000); // a host that announces blocks this long
    juce::AudioBuffer<float> buffer(2, 5000);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 64, 0.9f), 10);
    midi.addEvent(juce::MidiMessage::noteOff(1, 64), 4000);
    instance->processBlock(buffer, midi);
    EXPECT_TRUE(midi.isEmpty());
    instance->releaseResources();
}

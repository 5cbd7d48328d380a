// Through the built plug-in: a host's state whose patch bytes were damaged (cut at half or at 90 %,
// or every 37th byte flipped) gives the default rack, which plays; the damaged bytes are written
// once to the patch folder's "Recovered" sub-folder and are the state, byte for byte, until a
// program change loads a patch; from then on the state is that rack.
#include "BundleHost.h"

#include "support/HostedStrandel.h"
#include "support/RestoredRack.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <zstd.h>

#include <cmath>

namespace unreadable_state_bundle_test
{
using namespace hosted_strandel;

constexpr const char* kUnreadableLine = "The saved rack could not be read: ";

using bundle_host::OwnBytes;

// The record with the instance's own bytes replaced.
juce::MemoryBlock WithOwnBytes(const juce::MemoryBlock& state, const juce::MemoryBlock& own)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), int(state.getSize()));
    auto* component = xml != nullptr ? xml->getChildByName("IComponent") : nullptr;
    if (component == nullptr)
        return {};
    component->deleteAllTextElements();
    component->addTextElement(own.toBase64Encoding());
    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary(*xml, changed);
    return changed;
}

juce::MemoryBlock Joined(const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    juce::MemoryBlock joined(a);
    joined.append(b.getData(), b.getSize());
    return joined;
}

// A state saved by the plug-in after its rack (the restored song) played for a second.
juce::MemoryBlock PlayedSongState(juce::VST3PluginFormat& format)
{
    const int loadsBefore = LogCount(kSmallPatchLine);
    auto maker = Instance(format, STRANDEL_VST3_BUNDLE);
    if (maker == nullptr)
        return {};
    PrepareAndSettle(*maker, loadsBefore);
    const auto hand = bundle_host::StateWithPatch(bundle_host::StateOf(*maker), restored_rack::kName, restored_rack::Text());
    const int before = LogCount(bundle_host::kLoadFinishedLine);
    maker->setStateInformation(hand.getData(), int(hand.getSize()));
    bundle_host::WaitForLoad(before);
    bundle_host::PlayBlocks(*maker, 345, [](int i) { return 0.2f * std::sin(float(i) * 0.03f); });
    const auto saved = bundle_host::SettledState(*maker, &hand);
    maker->releaseResources();
    return restored_rack::Holds(bundle_host::PatchOf(saved).second) ? saved : juce::MemoryBlock();
}

juce::File PatchFolder()
{
    return juce::File(juce::String::fromUTF8(std::getenv("HOME"))).getChildFile(".config/Velmora/Patches/Strandel");
}

// Blocks and the message loop until the log holds line more than `before` times, or 10 s pass.
bool PlayUntilLogged(juce::AudioPluginInstance& instance, const juce::String& line, int before,
                     const juce::MidiMessage* first = nullptr)
{
    juce::AudioBuffer<float> quiet(2, 128);
    // Up to 30 s: under a full test run a patch load on the instance's worker takes its time.
    for (int i = 0; i < 600 && LogCount(line) <= before; ++i)
    {
        quiet.clear();
        juce::MidiBuffer midi;
        if (first != nullptr && i == 0)
            midi.addEvent(*first, 0);
        instance.processBlock(quiet, midi);
        Pump(50);
    }
    return LogCount(line) > before;
}
} // namespace unreadable_state_bundle_test
using namespace unreadable_state_bundle_test;

TEST(UnreadableStateBundle, ADamagedStateIsKeptByteForByteUntilAPatchIsLoaded)
{
    juce::VST3PluginFormat format;
    const auto saved = PlayedSongState(format);
    ASSERT_GT(saved.getSize(), 0u);
    const auto own = OwnBytes(saved);
    const auto frame = ZSTD_findFrameCompressedSize(own.getData(), own.getSize());
    ASSERT_FALSE(ZSTD_isError(frame));
    const juce::MemoryBlock patchBytes(own.getData(), frame);
    const juce::MemoryBlock rest(static_cast<const char*>(own.getData()) + frame, own.getSize() - frame);
    // The same rack as a patch file, for the program change to load.
    ASSERT_TRUE(PatchFolder().createDirectory());
    ASSERT_TRUE(PatchFolder().getChildFile("Song.patch").replaceWithData(patchBytes.getData(), patchBytes.getSize()));

    juce::MemoryBlock flipped(patchBytes);
    for (size_t i = 36; i < flipped.getSize(); i += 37)
        flipped[i] = char(flipped[i] ^ 0xff);
    const std::pair<const char*, juce::MemoryBlock> damages[] = {
        { "cut at 50 %", juce::MemoryBlock(patchBytes.getData(), frame / 2) },
        { "cut at 90 %", juce::MemoryBlock(patchBytes.getData(), frame * 9 / 10) },
        { "every 37th byte flipped", flipped },
    };
    const auto recovered = PatchFolder().getChildFile("Recovered");
    for (const auto& [what, damaged] : damages)
    {
        recovered.deleteRecursively();
        auto instance = Instance(format, STRANDEL_VST3_BUNDLE);
        ASSERT_NE(instance, nullptr) << what;
        instance->prepareToPlay(44100, 128);
        SettleLoad(*instance);
        const int told = LogCount(kUnreadableLine), defaults = LogCount("the default rack instead");
        const auto record = WithOwnBytes(saved, Joined(damaged, rest));
        instance->setStateInformation(record.getData(), int(record.getSize()));
        ASSERT_TRUE(PlayUntilLogged(*instance, kUnreadableLine, told)) << what << ": nothing told";
        EXPECT_GT(LogCount("the default rack instead"), defaults) << what;
        EXPECT_TRUE(bundle_host::PlayBlocks(*instance, 100, [](int i) { return 0.3f * std::sin(float(i) * 0.05f); }))
            << what << ": the default rack plays";

        const auto files = recovered.findChildFiles(juce::File::findFiles, false);
        ASSERT_EQ(files.size(), 1) << what;
        juce::MemoryBlock kept;
        ASSERT_TRUE(files[0].loadFileAsData(kept));
        EXPECT_TRUE(kept == damaged) << what << ": " << kept.getSize() << " bytes kept of " << damaged.getSize();
        for (int ask = 0; ask < 3; ++ask)
        {
            EXPECT_TRUE(OwnBytes(bundle_host::StateOf(*instance)) == Joined(damaged, rest)) << what << ", ask " << ask;
            Pump(50);
        }

        // A program change loads the first patch of the folder: the rack changed, and the state is it.
        const auto change = juce::MidiMessage::programChange(1, 0);
        const int loads = LogCount(PatchFolder().getChildFile("Song.patch").getFullPathName());
        ASSERT_TRUE(PlayUntilLogged(*instance, PatchFolder().getChildFile("Song.patch").getFullPathName(), loads, &change))
            << what << ": the program change loaded no patch";
        const auto after = bundle_host::SettledState(*instance);
        EXPECT_EQ(bundle_host::PatchOf(after).first, "Song.patch") << what;
        EXPECT_TRUE(restored_rack::Holds(bundle_host::PatchOf(after).second)) << what;
        EXPECT_EQ(recovered.findChildFiles(juce::File::findFiles, false).size(), 1) << what << ": written once";
        instance->releaseResources();
    }
    PatchFolder().deleteRecursively();
}

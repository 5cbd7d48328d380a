// The bass rack and the bowed-strings rack of the patch browser's factory group "Strings", one
// after the other handed to the built plug-in as a host restores a state: a rendered line played
// into each comes back out of its MIDI output as the notes played.
#include "BundleHost.h"

#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/FluidsynthRender.h"
#include "support/HostedStrandel.h"
#include "support/UniqueTempFolder.h"
#include "ui/FactoryContent.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tracker_racks_bundle_test
{
using namespace hosted_strandel;

// The patch browser's factory group "Strings" as a first start unpacks it into the patches
// folder; here into a folder of its own, so that the other tests' patch folder stays as it was.
juce::File FactoryStrings(const juce::File& patches)
{
    UnpackFactoryContent(patches);
    return patches.getChildFile("Factory").getChildFile("Strings");
}

// The patch text inside a patch file of the browser's (a patch archive); empty when unreadable.
std::string PatchText(const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return {};
    auto archive = OpenCompressedArchive(bytes.getData(), bytes.getSize());
    std::vector<std::string> patches;
    if (archive == nullptr || archive->ListFiles(patches, false, ".patch") != 1)
        return {};
    ByteBuffer text;
    archive->ReadFile(patches[0], text);
    return text.ToString();
}
}
using namespace tracker_racks_bundle_test;

TEST(TrackerRacksBundle, TheBassAndBowedRacksSendTheNotesOfARenderedLine)
{
    if (!FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its General MIDI soundfont is not installed";
    struct Case
    {
        const char* patch;
        int program; // General MIDI, 0-based
        std::vector<int> notes;
    };
    const Case cases[] = { { "Grumbel 2 Bass", 33, { 33, 40, 45, 38 } }, { "Corvane Strings", 40, { 62, 69, 74, 67 } } };
    const juce::File patches = UniqueTempFolder("strandel-factory");
    juce::VST3PluginFormat format;
    auto instance = SmallPatchInstance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(instance, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.patch);
        const std::string text = PatchText(FactoryStrings(patches).getChildFile(juce::String(c.patch) + ".patch"));
        ASSERT_NE(text.find("MIDI Output"), std::string::npos) << text;
        std::string saved;
        ASSERT_NO_FATAL_FAILURE(bundle_host::RestorePatch(*instance, c.patch, text, saved));
        ASSERT_NE(saved.find("MIDI Output"), std::string::npos) << saved;
        Pump(400); // the loader's mute cycle ends

        std::vector<MidiNote> line;
        for (size_t i = 0; i < c.notes.size(); ++i)
            line.push_back({ 0.5 + 0.8 * double(i), 0.6, c.notes[i] });
        auto samples = RenderWithFluidsynth(line, c.program, 44100);
        ASSERT_FALSE(samples.empty());
        samples.resize(size_t((line.back().onset + 1.0) * 44100), 0.0f);
        const auto heard = Play(*instance, samples, 44100, 128);
        for (const MidiNote& n : line)
        {
            const bool on = std::any_of(heard.ons.begin(), heard.ons.end(), [&](const auto& h) {
                return h.second == n.note && h.first >= n.onset - 0.01 && h.first <= n.onset + 0.2;
            });
            EXPECT_TRUE(on) << "note " << n.note << " at " << n.onset << ": " << heard.ons.size() << " note-ons";
        }
    }
    instance->releaseResources();
    patches.deleteRecursively();
}

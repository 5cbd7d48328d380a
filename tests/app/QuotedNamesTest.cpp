// Names holding quotes (a patch's file name, an instrument's group label) read back from the patch
// text; a response or instrument path that could not be read back is refused when chosen.
#include "RackFixture.h"

#include "modules/effects/convolution/ConvolverModule.h"
#include "modules/samplers/SFZSamplerModule.h"
#include "modules/samplers/SFZSamplerProcessor.h"
#include "support/UniqueTempFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace quoted_names_test
{
void WriteWave(const juce::File& file, int samples)
{
    juce::AudioBuffer<float> sound(1, samples);
    for (int i = 0; i < samples; ++i)
        sound.setSample(0, i, 0.5f * std::exp(-float(i) / 80.0f));
    juce::WavAudioFormat wav;
    // The writer takes ownership of the raw stream. Its destructor completes and closes the file
    // on return, so callers can load it at once.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), 44100, 1, 16, {}, 0));
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(sound, 0, samples));
}

// Declare it before any Rack in a test: locals are destroyed in reverse order, so the files
// outlive the modules that loaded them.
struct Folder
{
    juce::File root = UniqueTempFolder("quoted-names");
    Folder() { root.createDirectory(); }
    ~Folder() { root.deleteRecursively(); }
    std::string Path(const char* name) const { return root.getChildFile(name).getFullPathName().toStdString(); }
};
}
using namespace quoted_names_test;

TEST(QuotedNames, APatchNamedWithQuotesReopensWithItsCabinetAndGroup)
{
    Folder folder;
    WriteWave(folder.root.getChildFile("box.wav"), 400);
    WriteWave(folder.root.getChildFile("a3.wav"), 2000);
    // Both groups play the same wave, so the label is what tells the loaded group apart.
    folder.root.getChildFile("Kit.sfz")
        .replaceWithText("<group> group_label=Rhythm\n<region> sample=a3.wav pitch_keycenter=57\n"
                         "<group> group_label=Lead \"A\"\n<region> sample=a3.wav pitch_keycenter=69\n");
    juce::File patch;
    {
        // This scope destroys the first rack before the second exists, so the checks below see
        // what was loaded from the file. It also lets ~Rack put back the module factory before the
        // second rack installs the test one.
        Rack rack;
        rack.itf.BuildDefaultPatch("x");
        ASSERT_EQ(rack.Create(5, "Chain"), "");
        ASSERT_EQ(rack.Create(6, "Cabinet:" + folder.Path("box.wav")), "");
        // The group label follows the instrument path after a slash, with its quotes unescaped.
        ASSERT_EQ(rack.Create(7, folder.Path("Kit.sfz") + "/Lead \"A\""), "");
        auto* sampler = dynamic_cast<SFZSamplerProcessor*>(rack.Player().GetPluginManager(7)->GetProcessor().get());
        ASSERT_NE(sampler, nullptr);
        ASSERT_NE(sampler->Module().LayerGroup(0), nullptr);
        ASSERT_EQ(sampler->Module().LayerGroup(0)->label, "Lead \"A\"");
        RackLayoutNode root;
        auto& chain = root.InsertChild(0);
        // Leaves hold host ids, not slot numbers; Layout() turns them back into slots, giving
        // "[[5,6,7]]" for one chain under the root.
        for (int s : { 5, 6, 7 })
            chain.InsertChild(chain.GetNumChildren()).SetValue(rack.Id(s));
        rack.Player().GetLayout().CopyFrom(root);
        patch = folder.root.getChildFile("My \"live\" set.patch");
        ASSERT_TRUE(rack.itf.SavePatchFile(patch));
    }
    Rack fresh;
    std::string error;
    ASSERT_TRUE(fresh.itf.LoadPatch(patch.getFullPathName().toStdString(), error)) << error;
    EXPECT_EQ(fresh.Layout(), "[[5,6,7]]");
    auto* cabinet = dynamic_cast<CabinetProcessor*>(fresh.Player().GetPluginManager(6)->GetProcessor().get());
    ASSERT_NE(cabinet, nullptr);
    EXPECT_EQ(cabinet->Module().GetResponseFile(), folder.root.getChildFile("box.wav"));
    auto* sampler = dynamic_cast<SFZSamplerProcessor*>(fresh.Player().GetPluginManager(7)->GetProcessor().get());
    ASSERT_NE(sampler, nullptr);
    ASSERT_NE(sampler->Module().LayerGroup(0), nullptr);
    EXPECT_EQ(sampler->Module().LayerGroup(0)->label, "Lead \"A\"");
}

TEST(QuotedNames, PathsThatCannotBeStoredAreRefusedWhenChosen)
{
    Folder folder;
    // The \t is an escape, so the second name holds a real tab character between "tab" and
    // "here.sfz".
    const std::string quoted = folder.Path("say \"hi\".wav"), controlled = folder.Path("tab\there.sfz");
    // Both files exist on disk, so a refusal can't be put down to a missing file.
    WriteWave(juce::File(quoted), 400);
    juce::File(controlled).replaceWithText("<region> sample=x.wav\n");
    Rack rack;
    for (const std::string& type : { "Cabinet:" + quoted, "Reverb:" + quoted, controlled })
    {
        // Create returns an empty string on success, so an accepted path fails the search below.
        // Slot 6 can be reused because each refusal must leave it empty.
        const std::string error = rack.Create(6, type);
        EXPECT_NE(error.find("cannot be saved in a patch"), std::string::npos) << type << ": " << error;
        EXPECT_EQ(rack.Player().GetPluginManager(6)->GetProcessor(), nullptr) << type;
    }
}

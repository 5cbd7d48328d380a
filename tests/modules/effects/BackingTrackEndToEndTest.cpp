// The backing track in the program: "Backing:" and a 2 s tone written here (0.1 s of silence, then
// 440 Hz) loaded into a chain of a standalone-type processor whose host transport plays at
// 120 bpm. Playing, the output carries the tone from the beat on and again every 2 s; stopped, it
// is silent; the saved patch names the folder and the file in quotes and plays again when opened.
#include "app/StandaloneProgram.h"

#include "app/ByteBuffer.h"
#include "modules/effects/BackingMediaModule.h"
#include "modules/effects/LoopMediaModule.h"
#include "modules/effects/MediaProcessors.h"
#include "modules/framework/ArchiveFileTree.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/framework/ModuleFactory.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/HostTransport.h"
#include "support/UniqueTempFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace backing_track_end_to_end_test
{

namespace
{
using namespace standalone_program;

constexpr int kRate = 44100, kBlock = 128, kBackingSlot = 9;
constexpr double kLead = 0.1; // the silence at the start of the tone file

juce::File WriteTone(const juce::File& folder)
{
    const juce::File file = folder.getChildFile("Tone.wav");
    juce::AudioBuffer<float> tone(2, 2 * kRate);
    tone.clear();
    for (int i = int(kLead * kRate); i < 2 * kRate; ++i)
        for (int c = 0; c < 2; ++c)
            tone.setSample(c, i, 0.5f * float(std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * i / kRate)));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(new juce::FileOutputStream(file), kRate, 2, 24, {}, 0));
    writer->writeFromAudioSampleBuffer(tone, 0, tone.getNumSamples());
    return file;
}

struct Program : StandaloneProgram
{
    Program() : StandaloneProgram(kRate, kBlock) { processor->setPlayHead(&transport); }
    void Run(double seconds)
    {
        Play(std::vector<float>(size_t(seconds * kRate), 0.0f), [this](double) { transport.samples += kBlock; });
    }
    // Where the output first sounds after a time, in seconds (-1: never).
    double OnsetAfter(double seconds) const
    {
        for (size_t i = At(seconds); i < left.size(); ++i)
            if (std::abs(left[i]) > 0.01f)
                return double(i) / kRate;
        return -1.0;
    }
    HostTransport transport { kRate };
};

// Plays 4.5 s: the tone from beat 0 and again from beat 4.
void ExpectTheToneOnTheBeats(Program& program)
{
    program.Run(4.5);
    EXPECT_NEAR(program.OnsetAfter(0.0), kLead, 0.004);
    EXPECT_NEAR(program.OnsetAfter(2.02), 2.0 + kLead, 0.008) << "the file again from the next beat at its end";
    EXPECT_LT(std::abs(Cents(program.PitchOf(0.3, 1.9, 440.0), 440.0)), 5.0);
    EXPECT_LT(std::abs(Cents(program.PitchOf(2.3, 3.9, 440.0), 440.0)), 5.0);
    EXPECT_GT(Peak(program.Left(0.5, 1.5).data(), size_t(kRate)), 0.3);
}
}

TEST(BackingTrackEndToEnd, TheTrackPlaysFromTheBeatRepeatsIsSilentStoppedAndReopensFromItsPatch)
{
    const juce::File folder = UniqueTempFolder("strandel-backing");
    folder.createDirectory();
    const juce::File tone = WriteTone(folder);
    juce::File patch;
    {
        Program program;
        program.BuildRack({ { 5, "Chain" }, { kBackingSlot, ("Backing:" + tone.getFullPathName()).toRawUTF8() } });
        auto* backing = program.Slot<BackingTrackProcessor>(kBackingSlot);
        ASSERT_NE(backing, nullptr);
        backing->GetModuleAPI().CommitModulations(); // as the editor's next frame does
        EXPECT_EQ(backing->Module().Selector().GetNumItems(), 1);
        ExpectTheToneOnTheBeats(program);

        program.transport.playing = false;
        program.left.clear();
        program.Run(0.5);
        EXPECT_EQ(Peak(program.Left(0.01, 0.5).data(), program.Left(0.01, 0.5).size()), 0.0) << "stopped: silent";

        ArchiveFileTree archive;
        ASSERT_TRUE(WritePatchToArchive(program.Interface(), archive, "Backing", program.Player()));
        ByteBuffer text;
        archive.ReadFile("Backing.patch", text);
        const std::string saved = text.ToString();
        EXPECT_NE(saved.find("folder : \"" + folder.getFullPathName().toStdString() + "\""), std::string::npos) << saved;
        EXPECT_NE(saved.find("file : \"" + tone.getFullPathName().toStdString() + "\""), std::string::npos) << saved;
        patch = program.Interface().GetPatchesFolder().getChildFile("Backing.patch");
        patch.getParentDirectory().createDirectory();
        ASSERT_TRUE(program.Interface().SavePatchFile(patch));
    }
    Program reopened;
    std::string error;
    ASSERT_TRUE(reopened.Interface().LoadPatch(patch.getFullPathName().toStdString(), error)) << error;
    ASSERT_NE(reopened.Slot<BackingTrackProcessor>(kBackingSlot), nullptr);
    ExpectTheToneOnTheBeats(reopened);
    patch.deleteFile();
    folder.deleteRecursively();
}

TEST(BackingTrackEndToEnd, TheFactoryBuildsThePlayersByNameAndALoopFromItsDescription)
{
    const juce::File folder = UniqueTempFolder("strandel-loops");
    folder.createDirectory();
    const juce::File tone = WriteTone(folder);
    Program program;
    VoderirEngine& engine = program.Interface().GetEngine();
    FakeModuleAPI api;
    api.sampleRate = kRate;
    struct Case
    {
        juce::String identifier, format;
        std::string name;
    };
    for (const Case& c : { Case { "Backing Track", "Built-in", "Backing Track" }, Case { "Media Player", "Built-in", "Backing Track" },
                           Case { "Backing Loop", "Built-in", "Backing Loop" }, Case { tone.getFullPathName(), "LOOP", "Backing Loop" } })
    {
        juce::PluginDescription d;
        d.fileOrIdentifier = c.identifier;
        d.pluginFormatName = c.format;
        std::string error;
        std::unique_ptr<VSTHostProcessor> p(CreateProcessor(&api, engine, d, nullptr, 12, error));
        ASSERT_NE(p, nullptr) << c.identifier << ": " << error;
        EXPECT_EQ(p->GetName(), c.name);
        if (c.format == "LOOP")
        {
            auto* loop = dynamic_cast<BackingLoopProcessor*>(p.get());
            ASSERT_NE(loop, nullptr);
            EXPECT_EQ(loop->Module().TempoCaption(), "BPM:  60 90 120 150 180");
        }
    }
    folder.deleteRecursively();
}
} // namespace backing_track_end_to_end_test

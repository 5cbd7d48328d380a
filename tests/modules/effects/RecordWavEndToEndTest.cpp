// The recorder and the Microphone in the program. "Strandel 3" tracks a synthesised pluck that the
// Test Synth plays into "Record Wav", switched on and off through its panel; clearing the slot
// writes the take into the data folder's "Temp", where JUCE's reader finds the synth's note for as
// long as the switch was on. A patch with both reopens with both, and neither brings back a
// device, a switch or a take.
#include "app/StandaloneProgram.h"

#include "modules/effects/MicrophoneModule.h"
#include "modules/effects/RecordWavModule.h"
#include "modules/framework/DataFiles.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/PanelDriver.h"
#include "support/PluckedStrings.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
using namespace standalone_program;

constexpr int kProgramRate = 44100, kProgramRecorderSlot = 10;

juce::Array<juce::File> RecordedTakes()
{
    return GetUserDataFile().getChildFile("Temp").findChildFiles(juce::File::findFiles, false, "rec *");
}
}

TEST(RecordWavEndToEnd, ATakeOfTheTrackedSynthIsWrittenWhenTheSlotIsCleared)
{
    for (const juce::File& f : RecordedTakes())
        f.deleteFile();
    StandaloneProgram program(kProgramRate, 128);
    program.BuildRack({ { 1, "Strandel 3" }, { 5, "Chain" }, { 9, "Test Synth" }, { kProgramRecorderSlot, "Record Wav" } });
    auto* recorder = program.Slot<ModuleHostProcessor>(kProgramRecorderSlot);
    ASSERT_NE(recorder, nullptr);
    PanelDriver panel(*recorder, Sprite(200, 300));
    panel.Frame();
    ASSERT_TRUE(panel.HasWidget(RecordWavModule::kRecord));
    auto click = [&] {
        MouseState m = PanelDriver::Centre(panel.Widget(RecordWavModule::kRecord));
        m.click = 1;
        panel.Frame(m);
        recorder->GetModuleAPI().CommitModulations();
    };

    const std::vector<float> pluck = RenderPlucks({ Pluck { 0.3, 57, 1.6 } }, kProgramRate, 2.6);
    long onAt = -1, offAt = -1;
    program.Play(pluck, [&](double seconds) {
        const long done = long(program.left.size());
        if (onAt < 0 && seconds >= 0.2)
        {
            click();
            onAt = done;
        }
        else if (offAt < 0 && seconds >= 2.2)
        {
            click();
            offAt = done;
        }
    });
    ASSERT_GT(offAt, onAt);
    ASSERT_TRUE(program.Player().ClearSlot(kProgramRecorderSlot, false));
    for (int i = 0; i < 100 && RecordedTakes().isEmpty(); ++i)
        Pump(20);

    const auto takes = RecordedTakes();
    ASSERT_EQ(takes.size(), 1);
    EXPECT_TRUE(takes[0].getFileName().startsWith("rec "));
    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(takes[0].createInputStream().release(), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->sampleRate, double(kProgramRate));
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->bitsPerSample, 32u);
    EXPECT_TRUE(reader->usesFloatingPointData);
    // The switch is read by the block after the one it was clicked in.
    EXPECT_EQ(reader->lengthInSamples, offAt - onAt);

    juce::AudioBuffer<float> take(2, int(reader->lengthInSamples));
    ASSERT_TRUE(reader->read(&take, 0, int(reader->lengthInSamples), 0, true, true));
    const float* left = take.getReadPointer(0);
    // The recording starts 0.2 s into the program's output, block-aligned, and holds it unchanged.
    for (long k = 0; k < reader->lengthInSamples; ++k)
        ASSERT_EQ(left[k], program.left[size_t(onAt + k)]) << k;
    const std::vector<float> note(left + kProgramRate / 2 + kProgramRate / 4, left + kProgramRate / 2 + kProgramRate / 4 + kProgramRate / 2);
    ASSERT_GT(Peak(note.data(), note.size()), 1e-4);
    EXPECT_LT(std::abs(Cents(FundamentalInBand(note, kProgramRate, 220.0 * 0.8, 220.0 * 1.25), 220.0)), 20.0);
    takes[0].deleteFile();
}

TEST(RecordWavEndToEnd, APatchWithTheRecorderAndTheMicrophoneReopensWithBothAndTheirDefaults)
{
    for (const juce::File& f : RecordedTakes())
        f.deleteFile();
    juce::File file;
    {
        StandaloneProgram builder(kProgramRate, 128);
        builder.BuildRack({ { 5, "Chain" }, { 9, "Microphone" }, { kProgramRecorderSlot, "Record Wav" } });
        builder.Set(kProgramRecorderSlot, RecordWavModule::kRecord, 1.0);
        builder.Play(std::vector<float>(1280, 0.1f)); // ten blocks: too short a take to keep
        file = builder.Interface().GetPatchesFolder().getChildFile("Recording.patch");
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE(builder.Interface().SavePatchFile(file));
    }
    StandaloneProgram program(kProgramRate, 128);
    std::string error;
    ASSERT_TRUE(program.Interface().LoadPatch(file.getFullPathName().toStdString(), error)) << error;
    EXPECT_EQ(program.Player().GetSlotInfo(9)->name, "Microphone");
    EXPECT_EQ(program.Player().GetSlotInfo(kProgramRecorderSlot)->name, "Record Wav");
    auto* recorder = program.Slot<ModuleHostProcessor>(kProgramRecorderSlot);
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->GetModuleAPI().GetRenderModulations(kProgramRecorderSlot)[RecordWavModule::kRecord].Value(), 0.0)
        << "nothing is saved: the switch starts off";
    program.Set(9, MicrophoneModule::kEnable, 1.0);
    program.Play(std::vector<float>(1280, 0.1f));
    EXPECT_EQ(Peak(program.left.data(), program.left.size()), 0.0) << "the Microphone without a device is silent";
    EXPECT_TRUE(RecordedTakes().isEmpty());
}

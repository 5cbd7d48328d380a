// The two pianos through the real processor: a test-written patch puts the tracker in slot 1 and
// the piano after a chain; synthesised plucked notes come out as piano notes at their pitches,
// and a chosen program with an edited knob survives saving and reopening.
#include "StandaloneProgram.h"

#include "modules/framework/ArchiveFileTree.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "modules/synths/PianoSynths.h"
#include "support/PluckedStrings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pianos_end_to_end_test
{
using namespace standalone_program;

// The slot number must agree with "host 10" in the text WritePatch builds, since the test fetches
// the piano from that slot.
constexpr int kRate = 44100, kPianoSlot = 10;

juce::File WritePatch(StrandelInterface& itf, const std::string& name, const char* piano)
{
    const std::string text = "\"" + name + "\" : Patch\n{\n   host 1 : Strandel 3\n   {\n   }\n"
                             "   host 5 : Chain\n   {\n   }\n   host 10 : \"" + piano + "\"\n   {\n   }\n}";
    ArchiveFileTree tree;
    tree.WriteFile(name + ".patch", text.data(), int(text.size()));
    const juce::File file = itf.GetPatchesFolder().getChildFile(juce::String(name) + ".patch");
    file.getParentDirectory().createDirectory();
    // EXPECT, because gtest's fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(tree.Save(file.getFullPathName().toStdString()));
    return file;
}

std::unique_ptr<StandaloneProgram> Open(const juce::File& file)
{
    auto program = std::make_unique<StandaloneProgram>(kRate, 128);
    // The fixed seed makes anything drawn from std::rand while the patch loads and plays repeat
    // from run to run.
    std::srand(1234);
    std::string error;
    EXPECT_TRUE(program->Interface().LoadPatch(file.getFullPathName().toStdString(), error)) << error;
    return program;
}

template <class P>
void PlaysAndKeepsItsSettings(const char* type)
{
    SCOPED_TRACE(type);
    // This program only lends its patches folder for the file; the notes are played by a second
    // one that loads it from disk.
    StandaloneProgram writer(kRate, 128);
    const auto program = Open(WritePatch(writer.Interface(), std::string(type) + " Test", type));
    P* piano = program->Slot<P>(kPianoSlot);
    ASSERT_NE(piano, nullptr);

    const Pluck plucks[] = { { 0.5, 45, 1.4 }, { 2.5, 50, 1.4 }, { 4.5, 57, 1.4 } };
    program->Play(RenderPlucks({ plucks[0], plucks[1], plucks[2] }, kRate, 6.5));
    // The onsets lie two seconds apart, so a window that ends 1.3 s after its onset closes before
    // the next pluck: the first is read from 0.8 to 1.8 s and the second note starts at 2.5 s.
    for (const Pluck& p : plucks)
    {
        const double hz = NoteHz(p.note);
        // A silent output would make the pitch reading below meaningless, so half a second, 22050
        // samples, must first show some level.
        ASSERT_GT(Peak(program->left.data() + program->At(p.onset + 0.3), size_t(kRate / 2)), 1e-4) << p.note;
        EXPECT_NEAR(Cents(program->PitchOf(p.onset + 0.3, p.onset + 1.3, hz), hz), 0.0, 20.0) << p.note;
    }

    // The knob is edited after the program is chosen, so the saved patch has to carry both the
    // number 4 and the 0.3.
    piano->SetCurrentProgram(4);
    piano->SetParameter(7, 0.3);
    const juce::File saved = program->Interface().GetPatchesFolder().getChildFile(juce::String(type) + " Saved.patch");
    ASSERT_TRUE(program->Interface().SavePatchFile(saved));
    const auto reopened = Open(saved);
    P* again = reopened->Slot<P>(kPianoSlot);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->CurrentProgram(), 4);
    EXPECT_EQ(again->GetCurrentProgramName(), piano->GetProgramName(4));
    EXPECT_FLOAT_EQ(float(again->GetParameter(7)), 0.3f);
}
}

TEST(PianosEndToEnd, TrackedNotesPlayThePianoAndItsSettingsSurviveSaving)
{
    pianos_end_to_end_test::PlaysAndKeepsItsSettings<PianoSynth>("MDA Piano");
}

TEST(PianosEndToEnd, TrackedNotesPlayTheElectricPianoAndItsSettingsSurviveSaving)
{
    pianos_end_to_end_test::PlaysAndKeepsItsSettings<EPianoSynth>("MDA E-Piano");
}

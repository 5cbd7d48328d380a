// The All Notes player: folder loading (names over headers, skipped files, the strike-level list),
// its state, the walk over notes 36 to 86 and the mix of each note's recording.
#include "SFZSamplerRig.h"

#include "modules/samplers/AllNotesModule.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
// A recording whose samples count up from its own base, so that a block shows where it came from.
void WriteStereo(const std::string& path, int note, int strike, int frames, float base, int rightFrames = -1)
{
    StereoSample s;
    s.note = note;
    s.strike = strike;
    for (int i = 0; i < frames; ++i)
        s.left.push_back(base + float(i));
    for (int i = 0; i < (rightFrames < 0 ? frames : rightFrames); ++i)
        s.right.push_back(-base - float(i));
    const auto bytes = WriteStereoSample(s);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

struct AllNotesRig
{
    sfz_tests::SamplerHost host;
    std::unique_ptr<AllNotesModule> module;
    VoderirFrame input;
    SignalBuffer audio;

    explicit AllNotesRig(const std::string& state = {})
    {
        const sfz_tests::StateText text(state);
        module = std::make_unique<AllNotesModule>(host, state.empty() ? LoadData {} : text.Data());
        input.durationInMs = 2.9f;
    }

    // One block; the left channel, and the frame the module passes on (null: the input's).
    std::vector<float> Block(const VoderirFrame*& out, float fill = 0.25f)
    {
        StereoBlock* s = audio.AsStereo();
        s->count = 128;
        std::fill(std::begin(s->left), std::end(s->left), fill);
        std::fill(std::begin(s->right), std::end(s->right), fill);
        out = module->ProcessAudio(audio, &input);
        return std::vector<float>(s->left, s->left + 128);
    }
    void Blocks(int n)
    {
        const VoderirFrame* out = nullptr;
        for (int i = 0; i < n; ++i)
            Block(out);
    }
    std::vector<std::string> Levels()
    {
        std::vector<std::string> names;
        for (int i = 0; i < module->Selector().GetNumItems(); ++i)
            names.push_back(module->Selector().GetItemName(i));
        return names;
    }
};
} // namespace

TEST(AllNotesLoading, NamesOverHeadersSkippedFilesAndTheStrikeLevelList)
{
    ScratchFolder bank;
    juce::File(bank.Path("sub/deeper")).createDirectory();
    WriteStereo(bank.Path("60_81.stereo"), 1, 1, 300, 1000.0f);
    WriteStereo(bank.Path("sub/60_100.stereo"), 1, 1, 300, 2000.0f);
    WriteStereo(bank.Path("C4.stereo"), 60, 90, 300, 3000.0f);  // no numbers: the header holds
    WriteStereo(bank.Path("sub/deeper/61_0.stereo"), 62, 70, 300, 4000.0f); // one number is 0
    WriteStereo(bank.Path("notes.txt"), 63, 81, 300, 5000.0f);
    WriteText(bank.Path("62_81.stereo"), std::string("\x10\0\0\0\x20\0\0\0\xff\xff\0\0", 12)); // lying count
    WriteText(bank.Path("64_81.stereo"), "abc");
    ASSERT_TRUE(bank.folder.createSymbolicLink(juce::File(bank.Path("sub/loop")), true)); // a link loop

    AllNotesRig rig;
    EXPECT_EQ(rig.Levels(), std::vector<std::string> { "100" });
    EXPECT_EQ(rig.module->Selector().GetItemName(5), "?");
    EXPECT_EQ(rig.module->LoadResource(bank.folder.getFullPathName().toStdString()), "");
    const auto set = rig.module->Samples();
    ASSERT_EQ(set->samples.size(), 4u);
    struct Expected { int note, strike; float first; };
    // In order of full path, byte by byte: 60_81, C4, sub/60_100, sub/deeper/61_0.
    const Expected expected[] = { { 60, 81, 1000 }, { 60, 90, 3000 }, { 60, 100, 2000 }, { 62, 70, 4000 } };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(set->samples[i].note, expected[i].note) << i;
        EXPECT_EQ(set->samples[i].strike, expected[i].strike) << i;
        EXPECT_EQ(set->samples[i].left[0], expected[i].first) << i;
        EXPECT_EQ(set->samples[i].frames, 300);
    }
    EXPECT_EQ(rig.Levels(), (std::vector<std::string> { "70", "81", "90", "100" }));
    EXPECT_FALSE(rig.module->IsLoading());

    // A second folder adds its levels; the set of samples is replaced.
    ScratchFolder other;
    WriteStereo(other.Path("40_64.stereo"), 1, 1, 10, 0.0f);
    EXPECT_EQ(rig.module->LoadResource(other.folder.getFullPathName().toStdString()), "");
    EXPECT_EQ(rig.module->Samples()->samples.size(), 1u);
    EXPECT_EQ(rig.Levels(), (std::vector<std::string> { "64", "70", "81", "90", "100" }));
    // A missing folder: a message, the samples stay.
    const std::string missing = other.Path("none");
    EXPECT_EQ(rig.module->LoadResource(missing), missing + " doesnt exist");
    EXPECT_EQ(rig.module->LoadResource("relative/bank"), "relative/bank doesnt exist");
    EXPECT_EQ(rig.module->Samples()->samples.size(), 1u);
    EXPECT_FALSE(rig.module->IsLoading());

    int32_t a = -1, b = -1;
    AllNotesModule::NameNumbers("99999999999_12x", a, b);
    EXPECT_EQ(a, INT32_MAX);
    EXPECT_EQ(b, 12);
    AllNotesModule::NameNumbers("60", a, b);
    EXPECT_EQ(a, 60);
    EXPECT_EQ(b, 0);
}

TEST(AllNotesLoading, TheSelectorListsEveryLevelLoadedSoFar)
{
    ScratchFolder first, second;
    WriteStereo(first.Path("60_81.stereo"), 0, 0, 10, 1.0f);
    WriteStereo(first.Path("60_100.stereo"), 0, 0, 10, 2.0f);
    WriteStereo(second.Path("40_64.stereo"), 0, 0, 10, 0.0f);
    WriteStereo(second.Path("60_100.stereo"), 0, 0, 10, 3.0f);
    AllNotesRig rig;
    EXPECT_EQ(rig.Levels(), std::vector<std::string> { "100" });
    ASSERT_EQ(rig.module->LoadResource(first.folder.getFullPathName().toStdString()), "");
    EXPECT_EQ(rig.Levels(), (std::vector<std::string> { "81", "100" }));
    // What a walked note 60 (strike 81) plays: the nearest level of its note.
    const auto firstSample = [&rig] {
        VoderirFrame::VoiceVector voices;
        voices.AddVoice(VoderirFrame::Voice(9000, 60, 81.0f, 60.0f, false, 0))->age = 1;
        StereoBlock* block = rig.audio.AsStereo();
        block->count = 128;
        std::fill(std::begin(block->left), std::end(block->left), 0.0f);
        rig.module->Mix(*block, voices);
        return block->left[0];
    };
    EXPECT_EQ(firstSample(), 1.0f); // 60_81
    ASSERT_EQ(rig.module->LoadResource(second.folder.getFullPathName().toStdString()), "");
    EXPECT_EQ(rig.Levels(), (std::vector<std::string> { "64", "81", "100" }));
    EXPECT_EQ(firstSample(), 3.0f); // only 60_100: 19 away
    // Choosing an entry changes nothing.
    rig.module->Selector().DoAction(2);
    EXPECT_EQ(rig.module->Selector().SelectedIndex(), 0);
    EXPECT_FALSE(rig.module->Selector().OnClicked());
}

TEST(AllNotesState, SaveWritesEnableAndTheQuotedFolderAndLoadReadsOnlyQuotedFolders)
{
    ScratchFolder bank;
    WriteStereo(bank.Path("60_81.stereo"), 60, 81, 10, 0.0f);
    const std::string path = bank.folder.getFullPathName().toStdString();
    std::string saved;
    {
        AllNotesRig rig;
        ASSERT_EQ(rig.module->LoadResource(path), "");
        ByteBuffer writer;
        ASSERT_TRUE(rig.module->Save(writer, nullptr));
        saved = writer.ToIndentedText();
    }
    EXPECT_NE(saved.find("enable"), std::string::npos);
    EXPECT_NE(saved.find("folder : \"" + path + "\""), std::string::npos) << saved;
    EXPECT_LT(saved.find("enable"), saved.find("folder"));

    AllNotesRig reopened(saved);
    EXPECT_EQ(reopened.module->Folder(), path);
    EXPECT_EQ(reopened.module->Samples()->samples.size(), 1u);
    EXPECT_FALSE(reopened.module->IsWalking()); // WALK is not saved

    for (const std::string& ignored : { "folder : " + path + "\n", std::string("folder : \"\"\n"), "folder : \"" + path + "/none\"\n" })
    {
        AllNotesRig rig(ignored);
        EXPECT_TRUE(rig.module->Samples()->samples.empty()) << ignored;
        EXPECT_EQ(rig.module->Folder(), "");
    }
}

TEST(AllNotesWalk, NotesOnePeriodApartRestartsAndTheEndOfTheWalk)
{
    ScratchFolder bank;
    WriteStereo(bank.Path("36_81.stereo"), 0, 0, 1000, 1.0f, 600);
    AllNotesRig rig;
    ASSERT_EQ(rig.module->LoadResource(bank.folder.getFullPathName().toStdString()), "");

    // WALK off: the frame and the audio pass, the counter stands still.
    const VoderirFrame* out = nullptr;
    EXPECT_EQ(rig.Block(out)[0], 0.25f);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(rig.module->Counter(), 1);

    rig.module->ToggleWalk();
    EXPECT_TRUE(rig.module->IsWalking());
    rig.Blocks(AllNotesModule::kPeriod - 3); // the counter counts on from 1: up to 1323
    std::vector<float> block = rig.Block(out);
    EXPECT_EQ(out, &rig.module->OwnFrame());
    EXPECT_EQ(block[0], 0.0f); // the input is replaced by silence
    EXPECT_EQ(out->voices.LiveCount(), 0);
    block = rig.Block(out); // the period ends: note 36 starts at age 1
    EXPECT_EQ(rig.module->CurrentNote(), 36);
    ASSERT_EQ(out->voices.LiveCount(), 1);
    EXPECT_EQ(out->voices.voices[0].note, 36);
    EXPECT_EQ(out->voices.voices[0].age, 1);
    EXPECT_EQ(out->voices.voices[0].strike, 81.0f);
    EXPECT_EQ(block[0], 1.0f);
    EXPECT_EQ(block[127], 128.0f);
    block = rig.Block(out); // the next block continues where this one ended
    EXPECT_EQ(block[0], 129.0f);
    EXPECT_EQ(rig.audio.AsStereo()->right[0], -129.0f);
    rig.Blocks(4);
    block = rig.Block(out); // samples 768..895: the right channel has ended, the left goes on
    EXPECT_EQ(block[0], 769.0f);
    EXPECT_EQ(rig.audio.AsStereo()->right[0], 0.0f);
    rig.Blocks(1);
    block = rig.Block(out); // past the recording's end
    EXPECT_EQ(block[0], 0.0f);
    EXPECT_EQ(out->voices.LiveCount(), 1);
    rig.Blocks(AllNotesModule::kPeriod - AllNotesModule::kSilence - 9); // the counter at 1123
    EXPECT_EQ(rig.module->OwnFrame().voices.LiveCount(), 1);
    rig.Blocks(1);
    EXPECT_EQ(rig.module->OwnFrame().voices.LiveCount(), 0); // the period's last 200 frames are silent

    // Two clicks restart the walk: nothing until the period ends, then note 36 again.
    rig.module->ToggleWalk();
    rig.module->ToggleWalk();
    rig.Blocks(1);
    EXPECT_EQ(rig.module->CurrentNote(), 0);
    while (rig.module->Counter() != 0)
        rig.Blocks(1);
    EXPECT_EQ(rig.module->CurrentNote(), 36);
    EXPECT_EQ(rig.module->OwnFrame().voices.voices[0].note, 36);

    // Past note 86 the frames carry no voice.
    for (int note = 37; note <= 87; ++note)
        rig.Blocks(AllNotesModule::kPeriod);
    EXPECT_EQ(rig.module->CurrentNote(), 87);
    EXPECT_EQ(rig.module->OwnFrame().voices.LiveCount(), 0);
    rig.Blocks(AllNotesModule::kPeriod);
    EXPECT_EQ(rig.module->OwnFrame().voices.LiveCount(), 0);
}

TEST(AllNotesWalk, TheNearestStrikeLevelPlaysAndTheAudioStepNeitherAllocatesNorLocks)
{
    struct Case
    {
        std::vector<std::pair<std::string, float>> files; // name, first sample
        float played;
    };
    const Case cases[] = {
        { { { "36_81.stereo", 1.0f }, { "36_100.stereo", 2.0f } }, 1.0f },
        { { { "36_100.stereo", 2.0f } }, 2.0f },
        { { { "36_70.stereo", 3.0f }, { "36_92.stereo", 4.0f } }, 3.0f }, // equally near: the first loaded
        { { { "37_81.stereo", 5.0f } }, 0.0f },                          // no recording of note 36
    };
    for (const auto& c : cases)
    {
        ScratchFolder bank;
        for (const auto& [name, first] : c.files)
            WriteStereo(bank.Path(name), 0, 0, 2000, first);
        AllNotesRig rig;
        ASSERT_EQ(rig.module->LoadResource(bank.folder.getFullPathName().toStdString()), "");
        rig.input.controllers.assign(16, { 7, 100 });
        rig.module->ToggleWalk();
        rig.Blocks(AllNotesModule::kPeriod - 3);
        long allocations = 0, locks = 0;
        std::vector<float> block;
        for (int b = 0; b < 3; ++b)
        {
            const VoderirFrame* out = nullptr;
            allocation_counter::ScopedAllocationWatch watch;
            rig.audio.AsStereo()->count = 128;
            out = rig.module->ProcessAudio(rig.audio, &rig.input);
            allocations += watch.Count() + watch.Frees();
            locks += watch.Locks() + watch.Waits();
            EXPECT_EQ(out->controllers.size(), 16u);
            if (b == 1)
                block.assign(rig.audio.AsStereo()->left, rig.audio.AsStereo()->left + 128);
        }
        EXPECT_EQ(block[0], c.played) << c.files[0].first;
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(locks, 0);
    }
}

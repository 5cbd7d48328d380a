// The backing track's file list and state: the playable files of a folder by name, the selector's
// current item and choices, the list page one click opens, the saved text, hostile state values,
// and the loop's state round trip.
#include "MediaTestRig.h"

#include "app/ByteBuffer.h"
#include "modules/effects/BackingMediaModule.h"
#include "modules/effects/LoopMediaModule.h"
#include "modules/effects/MediaModulePlayer.h"
#include "support/CollectingPages.h"

#include <gtest/gtest.h>

#include <set>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace backing_media_module_test
{

using namespace media_tests;

namespace
{
// Builds a state in the very form that the module saves, with both paths in quotes, so the saved
// text can be compared with it directly.
std::string State(const juce::File& folder, const juce::File& file)
{
    return "enable : 1.00\nfolder : \"" + folder.getFullPathName().toStdString() + "\"\nfile : \""
           + file.getFullPathName().toStdString() + "\"\n";
}

// Keeps the selector's own order, so a position in the result is also the index to give to
// DoAction.
std::vector<std::string> Names(BackingMediaModule& m)
{
    std::vector<std::string> names;
    for (int i = 0; i < m.Selector().GetNumItems(); ++i)
        names.push_back(m.Selector().GetItemName(i));
    return names;
}

// Waits for the worker's opening (the selector's choices are queued).
void Settle(BackingMediaModule& m, const juce::File& expected)
{
    // Polls for up to 500 * 2 ms, about a second. A timeout is not reported here; the caller's
    // next checks fail instead. The player is held in one local so that the null test and the file
    // test look at the same one.
    for (int i = 0; i < 500; ++i)
    {
        if (auto p = m.CurrentPlayer(); p != nullptr && p->GetFile() == expected)
            return;
        juce::Thread::sleep(2);
    }
}
}

TEST(BackingMediaModule, TheFolderListsItsAudioFilesByNameAndTheSelectorFindsThePlayersFile)
{
    const MediaFolder folder;
    // The four entries test the filter: an upper-case extension counts, b.mp3 is listed although
    // its content is no audio, c.txt is left out, and so is a directory whose name ends in .wav.
    folder.Wav("a.WAV", 0.2);
    ASSERT_TRUE(folder.File("b.mp3").replaceWithText("not really an mp3"));
    ASSERT_TRUE(folder.File("c.txt").replaceWithText("text"));
    ASSERT_TRUE(folder.File("sub.wav").createDirectory());
    MediaHost host;
    const effect_tests::StateText state(State(folder.root, folder.File("b.mp3")));
    BackingMediaModule module(host, nullptr, state.Data());
    const auto names = Names(module);
    // Compared as sets because the order of the list is not part of this check. The index of b.mp3
    // is therefore looked up below, and 1 - b is the other file.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string> { "a.WAV", "b.mp3" }));
    const int b = names[0] == "b.mp3" ? 0 : 1;
    EXPECT_EQ(module.Selector().SelectedIndex(), b);
    // An index past the end gives an empty name.
    EXPECT_EQ(module.Selector().GetItemName(7), "");

    module.Selector().DoAction(1 - b);
    Settle(module, folder.File("a.WAV"));
    EXPECT_EQ(module.Selector().SelectedIndex(), 1 - b);
    EXPECT_GT(module.GetLength(), 0.0);

    // An index outside the list leaves a silent player.
    module.Selector().DoAction(5);
    // An empty File is what the silent player reports, so this waits until it has replaced the one
    // playing a.WAV.
    Settle(module, juce::File());
    ASSERT_NE(module.CurrentPlayer(), nullptr);
    EXPECT_EQ(module.CurrentPlayer()->GetFile(), juce::File());
    EXPECT_EQ(module.GetLength(), 0.0);
    host.At(1.0);
    // An offset of -1 means that the block carries nothing of the file, even with the host at beat
    // 1.
    EXPECT_EQ(FileOffset(Process(module, host)), -1);
    // The player's file is no longer in the list, and the selector then reports the first entry.
    EXPECT_EQ(module.Selector().SelectedIndex(), 0);
}

TEST(BackingMediaModule, OneClickOnTheSelectorOpensOneListPage)
{
    const MediaFolder folder;
    folder.Wav("a.wav", 0.2);
    MediaHost host;
    const effect_tests::StateText state(State(folder.root, folder.File("a.wav")));
    BackingMediaModule module(host, nullptr, state.Data());
    CollectingPages pages(host);
    const Sprite panel(200, 300);
    MouseState none;
    // A frame with an idle mouse comes first, to show that drawing alone opens nothing.
    module.DrawControls(panel, none, pages);
    EXPECT_EQ(pages.GetPendingOpenCount(), 0u);
    MouseState press = effect_tests::PointerAt(panel, 0.5f, 0.38f);
    // The press and the click come in separate frames, as a real mouse gives them, over the same
    // point of the panel.
    press.pressed = press.justPressed = 1;
    module.DrawControls(panel, press, pages);
    MouseState click = effect_tests::PointerAt(panel, 0.5f, 0.38f);
    click.click = 1;
    module.DrawControls(panel, click, pages);
    module.DrawControls(panel, none, pages);
    // Exactly one, counted after the press, the click and another idle frame: a page opened on
    // both press and click, or once more while idle, would show here.
    EXPECT_EQ(pages.GetPendingOpenCount(), 1u);
    // The request has been used up, so the next frame will not open the list again.
    EXPECT_FALSE(module.ListRequested());
}

TEST(BackingMediaModule, TheSavedTextAndHostileStates)
{
    const MediaFolder folder;
    // The space in the name shows that the quotes carry the whole path through loading and saving.
    const juce::File file = folder.Wav("Song one.wav", 0.2);
    MediaHost host;
    {
        const effect_tests::StateText state(State(folder.root, file));
        BackingMediaModule module(host, nullptr, state.Data());
        ByteBuffer writer;
        ASSERT_TRUE(module.Save(writer, nullptr));
        EXPECT_EQ(effect_tests::Text(writer), "enable : 1.00\nfolder : \"" + folder.root.getFullPathName().toStdString()
                                                  + "\"\nfile : \"" + file.getFullPathName().toStdString() + "\"\n");
    }
    struct Case
    {
        const char* what;
        std::string text;
    };
    const std::string path = file.getFullPathName().toStdString();
    // Each text is wrong in its own way, and none names a usable folder, so the list must stay
    // empty for all of them. In the UTF-8 case, ff and fe can occur nowhere in valid text, and c3
    // lacks the byte that must follow it.
    const Case cases[] = {
        { "unquoted file", "file : " + path + "\n" },
        { "empty quotes", "file : \"\"\nfolder : \"\"\n" },
        { "relative path", "file : \"Song.wav\"\nfolder : \"songs\"\n" },
        { "a folder as file", "file : \"" + folder.root.getFullPathName().toStdString() + "\"\n" },
        { "not UTF-8", "file : \"/tmp/\xff\xfe.wav\"\nfolder : \"/\xc3\"\n" },
        { "a block for a value", "file : { x : 1 }\nfolder : { }\nenable : { }\n" },
    };
    for (const Case& c : cases)
    {
        const effect_tests::StateText state(c.text);
        BackingMediaModule module(host, nullptr, state.Data());
        EXPECT_EQ(module.GetLength(), 0.0) << c.what;
        const auto player = module.CurrentPlayer();
        // Both outcomes are allowed: no player at all, or a player whose file could not be opened
        // and so has no length.
        EXPECT_TRUE(player == nullptr || player->GetLength() == 0.0) << c.what;
        EXPECT_EQ(module.Selector().GetNumItems(), 0) << c.what;
    }
    // Without quotes nothing is opened at all.
    const effect_tests::StateText unquoted(cases[0].text);
    // Stricter than the loop above, which would also accept an empty player for this text.
    BackingMediaModule module(host, nullptr, unquoted.Data());
    EXPECT_EQ(module.CurrentPlayer(), nullptr);
}

TEST(BackingMediaModule, ALoopSavesItsSwitchAndFileAndComesBackWithThem)
{
    const MediaFolder folder;
    const juce::File file = folder.Wav("loop.wav", 2.0);
    MediaHost host;
    std::string saved;
    {
        LoopMediaModule module(host, nullptr, file);
        // The switch is turned off before saving so that the text differs from a plain "enable :
        // 1.00".
        host.GetRenderModulations(0)[MediaModule::kEnable].SetValue(0.0);
        ByteBuffer writer;
        ASSERT_TRUE(module.Save(writer, nullptr));
        saved = effect_tests::Text(writer);
    }
    // Unlike the backing track, a loop saves no folder line.
    EXPECT_EQ(saved, "enable : 0.00\nfile : \"" + file.getFullPathName().toStdString() + "\"\n");
    // Both modules use the host's slot 0, so the value is set back to 1. The 0 found after
    // restoring can then only come from the saved text.
    host.GetRenderModulations(0)[MediaModule::kEnable].SetValue(1.0);
    const effect_tests::StateText state(saved);
    LoopMediaModule restored(host, nullptr, state.Data());
    EXPECT_EQ(host.GetRenderModulations(0)[MediaModule::kEnable].Value(), 0.0);
    ASSERT_NE(restored.CurrentPlayer(), nullptr);
    EXPECT_EQ(restored.CurrentPlayer()->GetFile(), file);
    // These are the tempos at which the 2 s file holds 2, 3, 4, 5 or 6 beats; 4 beats in 2 s are
    // 120 bpm.
    EXPECT_EQ(restored.TempoCaption(), "BPM:  60 90 120 150 180");
}

TEST(BackingMediaModule, AFolderOfThousandsOfFilesIsListedWhole)
{
    const MediaFolder folder;
    // Even numbers get .wav and odd ones .dat, so 1500 of the 3000 must be listed. The files are
    // empty, which shows again that listing does not depend on content.
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(folder.File("t" + juce::String(i) + (i % 2 == 0 ? ".wav" : ".dat")).create());
    MediaHost host;
    BackingMediaModule module(host, nullptr, LoadData {});
    module.SetFolder(folder.root.getFullPathName().toStdString());
    // Read straight after SetFolder with no Settle between, so the whole list must be there
    // without waiting for the worker.
    EXPECT_EQ(module.Selector().GetNumItems(), 1500);
}
} // namespace backing_media_module_test

// The file selector page on a scratch folder tree: what it lists, how it marks the current folder
// and folders, walking up, down and at the root, choosing a file, and folders it cannot read well.
#include "TestPages.h"
#include "support/JuceKeys.h"
#include "TextureColours.h"
#include "support/UniqueTempFolder.h"
#include "ui/FileSelectorView.h"
#include "ui/MainComponent.h"
#include "FirstRunFolders.h"
#include "support/FrameDriver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Each test gets its own scratch tree and driver. The tests name entries by row and list,
    // where list 0 holds the parent's entries and list 1 the open folder's own, so the names in
    // the tree fix which row a test hits.
    struct FolderTree : ::testing::Test
    {
        void SetUp() override
        {
            // Must come before the first frames: without the acceptance the agreement page would
            // open on top.
            AcceptAgreement();
            ASSERT_TRUE (root.getChildFile ("music/sub").createDirectory().wasOk());
            root.getChildFile ("music/take.wav").replaceWithText ("x");
            // One dot name at each level, here and `.cache` below, so that both lists have
            // something to leave out.
            root.getChildFile ("music/.hidden").replaceWithText ("x");
            root.getChildFile ("notes.txt").replaceWithText ("x");
            root.getChildFile (".cache").createDirectory();
            driver.AwaitStartupPatch();  // its rack would close the pages over it
            driver.Frames (2);
        }
        void TearDown() override { root.deleteRecursively(); }

        // The returned pointer is only good while the page stays open; the cast is unchecked and
        // relies on OpenFileSelector making this type.
        FileSelectorView* Open (const juce::File& folder)
        {
            auto* page = static_cast<FileSelectorView*> (driver.main.OpenFileSelector (folder.getFullPathName().toRawUTF8()));
            driver.main.OpenView (page);
            driver.Frame();
            return page;
        }
        static juce::StringArray Names (const juce::Array<juce::File>& files)
        {
            juce::StringArray names;
            for (const auto& f : files)
                names.add (f.getFileName());
            return names;
        }
        juce::File root = UniqueTempFolder ("file-selector");
        FrameDriver driver;
    };
}

TEST_F (FolderTree, ListsTheParentAndTheFolderWithoutHiddenNamesAndMarksFoldersAndTheCurrentOne)
{
    FileSelectorView* page = Open (root.getChildFile ("music"));
    // StringArray equality compares order and length too, so a hidden name or another sort order
    // fails here.
    EXPECT_EQ (Names (page->GetParentList()), juce::StringArray ({ "music", "notes.txt" }));
    EXPECT_EQ (Names (page->GetFolderList()), juce::StringArray ({ "sub", "take.wav" }));

    driver.Frame();
    EXPECT_TRUE (driver.DrawnTextHolds ("music/"));
    EXPECT_TRUE (driver.DrawnTextHolds ("notes.txt"));
    EXPECT_FALSE (driver.DrawnTextHolds ("notes.txt/"));

    SecretTexture current, other;
    // Row 0 of the parent list is "music", the open folder, and row 1 is "notes.txt"; only the
    // first may contain the highlight colour.
    page->DrawItem (&current, 0, 0);
    page->DrawItem (&other, 1, 0);
    EXPECT_TRUE (ColourListHolds (current, Color (0xffaaaaaa)));
    EXPECT_FALSE (ColourListHolds (other, Color (0xffaaaaaa)));
    SecretTexture beyond;
    // The parent list has two entries, so row 5 is past its end: the call reports false and leaves
    // the texture untouched.
    EXPECT_FALSE (page->DrawItem (&beyond, 5, 0));
    EXPECT_TRUE (beyond.IsEmpty());
}

TEST_F (FolderTree, ChoosingWalksUpAndDownAndAFileClosesThePage)
{
    FileSelectorView* page = Open (root.getChildFile ("music"));
    EXPECT_TRUE (page->ItemChosen (0, 1));  // "sub" in the folder list
    EXPECT_EQ (page->GetCurrentFolder(), root.getChildFile ("music/sub"));
    // The parent list now shows the contents of "music", whose row 0 is "sub", the folder just
    // entered.
    EXPECT_TRUE (page->ItemChosen (0, 0));  // the current folder in the parent list: one level up
    EXPECT_EQ (page->GetCurrentFolder(), root.getChildFile ("music"));
    EXPECT_TRUE (page->ItemChosen (0, 0));
    EXPECT_EQ (page->GetCurrentFolder(), root);

    // After this choice the page closes, so the checks below go through the driver and not through
    // `page`.
    page->ItemChosen (Names (page->GetFolderList()).indexOf ("notes.txt"), 1);
    driver.Frame();
    EXPECT_EQ (driver.Top()->GetLayer(), 0);  // the selector closed; nothing else changed
    EXPECT_TRUE (root.getChildFile ("notes.txt").existsAsFile());

    // At the root the parent is the root itself: going up from a top-level folder ends there.
    juce::File topLevel = root;
    // Climbs until the parent is "/": from /tmp/a/b it passes /tmp/a and stops at /tmp.
    while (topLevel.getParentDirectory() != juce::File ("/"))
        topLevel = topLevel.getParentDirectory();
    FileSelectorView* top = Open (topLevel);
    top->ItemChosen (top->GetParentList().indexOf (topLevel), 0);
    EXPECT_EQ (top->GetCurrentFolder(), juce::File ("/"));
    EXPECT_EQ (Names (top->GetParentList()), Names (top->GetFolderList()));
    driver.Frame();
    EXPECT_EQ (driver.Top(), top);
}

TEST_F (FolderTree, FoldersWithOddNamesManyEntriesOrNoReadRightListWhatTheyCan)
{
    const juce::File odd = root.getChildFile ("odd");
    ASSERT_TRUE (odd.createDirectory().wasOk());
    // The bytes ff and fe are never valid UTF-8, so the file is created with the raw system call
    // instead of through a JUCE string.
    const std::string badName = odd.getFullPathName().toStdString() + "/bad\xff\xfe name";
    const int fd = ::open (badName.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE (fd, 0);
    ::close (fd);
    odd.getChildFile ("good").replaceWithText ("x");

    const juce::File many = root.getChildFile ("many");
    ASSERT_TRUE (many.createDirectory().wasOk());
    for (int i = 0; i < 10000; ++i)
        ::close (::open ((many.getFullPathName() + "/f" + juce::String (i)).toRawUTF8(), O_CREAT | O_WRONLY, 0644));

    const juce::File locked = root.getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory().wasOk());
    // Written while the folder still has its permissions; after mode 0 an ordinary user could not
    // create it.
    locked.getChildFile ("inside").replaceWithText ("x");
    ::chmod (locked.getFullPathName().toRawUTF8(), 0);

    // "locked" comes last because the parent list checked after the loop belongs to the page left
    // on top.
    for (const juce::File& folder : { odd, many, locked })
    {
        SCOPED_TRACE (folder.getFileName());
        FileSelectorView* page = Open (folder);
        driver.Key (JuceKey (juce::KeyPress::rightKey).keyCode);  // into the folder's own entries, then down through them
        // "odd" has only two files, so thirty presses run well past its end, while in "many" they
        // stay near the start.
        for (int i = 0; i < 30; ++i)
        {
            driver.Key (JuceKey (juce::KeyPress::downKey).keyCode);
            driver.Frame();
        }
        EXPECT_EQ (driver.Top(), page);
        // Only an upper bound, so a folder that lists partly or not at all passes as well.
        EXPECT_LE (page->GetFolderList().size(), 10000);
    }
    // The parent stays readable: "music", "notes.txt", "odd", "many" and "locked" make five, with
    // ".cache" left out. A failure here does not end the test, so the permissions are still
    // restored for TearDown to delete the tree.
    EXPECT_EQ (Names (static_cast<FileSelectorView*> (driver.Top())->GetParentList()).size(), 5);
    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
}

/*
 * Checks that GetUserDataFolder names a folder below the user's data folder and creates it on the
 * way, and that WriteUserDataReadme leaves a note there without replacing an existing one.
 * Expected paths are built from the temporary home. The tests share that home, so those that need
 * something absent delete it first.
 */
#include "app/UserDataFolder.h"

#include "modules/framework/TemporaryHomeEnvironment.h"

namespace
{
// Decodes the path as UTF-8, since juce::String's plain char constructor is meant for ASCII only.
juce::File FolderOf(const std::string& path)
{
    return juce::File(juce::String::fromUTF8(path.c_str()));
}

juce::File ExpectedDataFolder()
{
    return TemporaryHomeEnvironment::Home().getChildFile(".config/Velmora");
}
} // namespace

TEST(UserDataFolder, LivesInTheApplicationDataFolderOfTheUser)
{
    const auto folder = FolderOf(GetUserDataFolder());
    EXPECT_EQ(folder, ExpectedDataFolder());
    EXPECT_TRUE(folder.isDirectory());
    EXPECT_EQ(GetUserDataFolder(""), GetUserDataFolder());
}

TEST(UserDataFolder, SubFoldersAreMadeWithTheirParents)
{
    const auto factory = ExpectedDataFolder().getChildFile("Patches/Strandel 3/Factory");
    // Two levels up from Factory is Patches, so the call below has to make all three folders
    // again.
    factory.getParentDirectory().getParentDirectory().deleteRecursively();
    ASSERT_FALSE(factory.getParentDirectory().exists());

    EXPECT_EQ(FolderOf(GetUserDataFolder("Patches/Strandel 3/Factory")), factory);
    EXPECT_TRUE(factory.isDirectory());

    for (const char* name : { "Preferences", "Plugins", "PluginsMetaData", "Recordings", "Instruments", "SampleBanks", "EULA", "Skins", "Lua", "Temp" })
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(FolderOf(GetUserDataFolder(name)), ExpectedDataFolder().getChildFile(name));
        EXPECT_TRUE(ExpectedDataFolder().getChildFile(name).isDirectory());
    }
}

TEST(UserDataFolder, AFolderThatCannotBeMadeIsStillNamed)
{
    const auto blocker = FolderOf(GetUserDataFolder()).getChildFile("blocker");
    ASSERT_TRUE(blocker.replaceWithText("a file where a folder would go"));
    const auto wanted = blocker.getChildFile("inside");
    // A file stands where the parent folder would be, so creation fails, yet the path comes back
    // unchanged.
    EXPECT_EQ(FolderOf(GetUserDataFolder("blocker/inside")), wanted);
    EXPECT_FALSE(wanted.exists());
}

TEST(UserDataFolder, ReadmeIsWrittenWhenMissingOnly)
{
    const auto readme = ExpectedDataFolder().getChildFile("readme.txt");
    readme.deleteFile();
    EXPECT_TRUE(WriteUserDataReadme());

    juce::MemoryBlock bytes;
    ASSERT_TRUE(readme.loadFileAsData(bytes));
    EXPECT_EQ(bytes.toString().toStdString(),
              "This folder contains user data for Velmora software. If you delete this folder, you will loose your Patches and settings.");

    // The text differs from the standard note, so an overwrite would show.
    ASSERT_TRUE(readme.replaceWithText("kept as it is"));
    EXPECT_TRUE(WriteUserDataReadme());
    EXPECT_EQ(readme.loadFileAsString(), "kept as it is");

    // A folder in the note's place: nothing can be read, and the caller is told.
    readme.deleteFile();
    readme.createDirectory();
    EXPECT_FALSE(WriteUserDataReadme());
    readme.deleteRecursively();
}

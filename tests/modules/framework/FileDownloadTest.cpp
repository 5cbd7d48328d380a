// Downloads against a loopback HTTP server that the test starts.
#include "modules/framework/DataFiles.h"
#include "modules/framework/FileDownload.h"

#include "modules/framework/TemporaryHomeEnvironment.h"
#include "modules/framework/ZipFixtures.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// GoogleTest builds a new fixture object for each test, so a test starts with its own server and
// an empty log. Within one test, lines keeps growing over the Fetch calls, so clear it before
// checking that it is empty or holds one exact line.
struct DownloadFixture : ::testing::Test
{
    // Runs one download; the log lines are kept in lines.
    juce::String Fetch(const std::string& path, const std::string& folder, bool overwrite, DownloadLimits limits = {})
    {
        // The path is joined straight onto the server address, so it must begin with a slash. The
        // text Run returns is empty even for a failed transfer; in these tests only a refused
        // download returns a message, and transfer errors arrive as log lines.
        FileDownload download(server.Address() + path, folder, overwrite, limits);
        return download.Run([this](const juce::String& line) { lines.add(line); });
    }

    // Resolves against the user data folder, the same root that the folder argument of a download
    // is resolved against.
    static juce::File Data(const juce::String& relative) { return GetUserDataFile().getChildFile(relative); }

    LoopbackHttpServer server;
    juce::StringArray lines;
};

std::string Text(const juce::File& f) { return f.loadFileAsString().toStdString(); }
} // namespace

TEST_F(DownloadFixture, FileLandsInANewFolderAndStaysWithoutOverwrite)
{
    server.Serve("/p/a.txt", { 200, "first" });
    // The query goes into the address but not into the file name: a.txt?r=5 is stored as a.txt,
    // and both missing parent folders are created.
    EXPECT_EQ(Fetch("/p/a.txt?r=5", "Fresh/Deeper", false), "");
    const auto file = Data("Fresh/Deeper/a.txt");
    EXPECT_EQ(Text(file), "first");
    EXPECT_TRUE(lines.contains("Downloaded: " + file.getFullPathName()));

    server.Serve("/p/a.txt", { 200, "second" });
    // Cleared so that the empty check below speaks for the second call alone.
    lines.clear();
    EXPECT_EQ(Fetch("/p/a.txt", "Fresh/Deeper", false), "");
    EXPECT_EQ(Text(file), "first");
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(server.Requests().size(), 1u); // nothing asked for the second time

    EXPECT_EQ(Fetch("/p/a.txt", "Fresh/Deeper", true), "");
    EXPECT_EQ(Text(file), "second");
    // The .part sibling must be gone once the new contents stand under the final name.
    EXPECT_FALSE(file.getSiblingFile("a.txt.part").exists());
}

TEST_F(DownloadFixture, FailuresRemoveTheFileAndSaySo)
{
    const auto file = Data("Failing/f.bin");
    const auto path = file.getFullPathName();
    // A status other than 200 is put in brackets in the log line, and a 302 counts as an error
    // too. The last two replies have status 200 and fail during the transfer, so their line has no
    // number.
    const struct { HttpReply reply; juce::String line; } cases[] = {
        { { 404, "missing" }, "Error downloading (404): " + path },
        { { 500, "broken" }, "Error downloading (500): " + path },
        { { 302, "" }, "Error downloading (302): " + path },
        { { 200, "partial", true }, "Error downloading: " + path },
        { { 200, "", false, true }, "Error downloading: " + path },
    };
    // One second of stall instead of the default 30, and a cap of 1 << 20 = 1,048,576 bytes, keep
    // the failing transfers short.
    DownloadLimits quick;
    quick.stallMs = 1000;
    quick.maxBytes = 1 << 20;
    file.getParentDirectory().createDirectory();
    for (const auto& c : cases)
    {
        // First pass of each case: an older file is in place and must survive the failed
        // overwrite. The second pass, after the delete below, has no older file and must leave
        // nothing under the final name.
        file.replaceWithText("older");
        server.Serve("/f.bin", c.reply);
        lines.clear();
        EXPECT_EQ(Fetch("/f.bin", "Failing", true, quick), "");
        // Compares the whole array, so a second line or a different wording fails as well.
        EXPECT_EQ(lines, juce::StringArray(c.line));
        EXPECT_EQ(Text(file), "older") << "an overwrite replaces the file only after a complete transfer: " << c.line;
        EXPECT_FALSE(file.getSiblingFile("f.bin.part").exists());
        file.deleteFile();
        EXPECT_EQ(Fetch("/f.bin", "Failing", true, quick), "");
        EXPECT_FALSE(file.exists()) << "nothing that looks complete: " << c.line;
    }

    lines.clear();
    // A connection that cannot be made has its own message. It names only pack.zip, without folder
    // or query, while the transfer errors above give the full path.
    FileDownload closed("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::ClosedPort()) + "/x/pack.zip?r=1",
                        "Failing", true);
    EXPECT_EQ(closed.Run([this](const juce::String& line) { lines.add(line); }), "");
    EXPECT_EQ(lines, juce::StringArray("No internet for downloading: pack.zip"));
}

TEST_F(DownloadFixture, RefusedAddressesFoldersAndTargets)
{
    // The file really is served, so a download that slipped past the checks would succeed and show
    // up both on disk and in the request list.
    server.Serve("/ok.txt", { 200, "ok" });
    const auto blocked = Data("Blocked/ok.txt");
    ASSERT_TRUE(blocked.createDirectory().wasOk()); // a folder with a file in the target's place
    blocked.getChildFile("inside.txt").replaceWithText("keep");
    // Apart from the fault under test, each row is meant to be acceptable: the folder Any goes
    // with a bad address or file name, and the good address /ok.txt goes with a bad folder or a
    // blocked target.
    const struct { std::string url, folder; } cases[] = {
        { server.Address() + "/ok.txt", "Blocked" },
        { "http://example.org/ok.txt", "Any" },
        { "ftp://127.0.0.1/ok.txt", "Any" },
        { server.Address() + "/ok.txt", "../Outside" },
        { server.Address() + "/ok.txt", "/tmp" },
        { server.Address() + "/ok.txt", "Modules" },
        { server.Address() + "/ok.txt", "Lua/x" },
        { server.Address() + "/ok.txt", "MIDIMachines" },
        { server.Address() + "/", "Any" },
        { server.Address() + "/..", "Any" },
        { server.Address() + "/~", "Any" },           // the file layer's home folder
        { server.Address() + "/~ok.txt", "Any" },
        { server.Address() + "/ok.txt", "~/Any" },
    };
    for (const auto& c : cases)
    {
        // Overwrite is on, so no row can end early just because a file already exists.
        FileDownload download(c.url, c.folder, true);
        // A refusal comes back as the return value and quotes the address as given; the log stays
        // empty, which is checked after the loop.
        EXPECT_EQ(download.Run([this](const juce::String& line) { lines.add(line); }),
                  "Prevented from downloading: " + juce::String(c.url))
            << c.url << " " << c.folder;
    }
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(blocked.getChildFile("inside.txt").loadFileAsString(), "keep");
    EXPECT_FALSE(Data("Any").getChildFile("ok.txt").exists());
    // No request arrived, so the refusal comes before the server is contacted.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(DownloadFixture, ZipPacksAreUnpackedAndRemovedOtherPacksStay)
{
    const auto zip = ZipFixture { { { "One.patch", "1" }, { "Two/Two.patch", "2" } } }.Bytes();
    // The size is passed along because zip data contains zero bytes; a string built from the
    // pointer alone would end at the first one.
    server.Serve("/pack.zip", { 200, std::string(static_cast<const char*>(zip.getData()), zip.getSize()) });
    server.Serve("/pack.bin", { 200, "kept as it is" });
    server.Serve("/bad.zip", { 200, "not a zip at all" });
    EXPECT_EQ(Fetch("/pack.zip", "Packs", false), "");
    EXPECT_EQ(Fetch("/pack.bin", "Packs", false), "");
    EXPECT_EQ(Fetch("/bad.zip", "Packs", false), "");
    const auto packs = Data("Packs");
    EXPECT_EQ(Text(packs.getChildFile("One.patch")), "1");
    EXPECT_EQ(Text(packs.getChildFile("Two/Two.patch")), "2");
    EXPECT_FALSE(packs.getChildFile("pack.zip").exists());
    EXPECT_EQ(Text(packs.getChildFile("pack.bin")), "kept as it is");
    // An archive that cannot be unpacked is deleted like an unpacked one. The failure shows only
    // in the log line, as Run still returned an empty text.
    EXPECT_FALSE(packs.getChildFile("bad.zip").exists());
    EXPECT_TRUE(lines.contains("Error unpacking: " + packs.getChildFile("bad.zip").getFullPathName()));
}

TEST_F(DownloadFixture, CancelEndsAStalledTransferAtOnce)
{
    server.Serve("/slow.bin", { 200, "a little", true });
    FileDownload download(server.Address() + "/slow.bin", "Slow", true); // the default 30 s stall
    // Run blocks until the transfer ends, so it needs its own thread for Cancel to be called
    // meanwhile. The worker appends to lines, which is why the test reads them only after the
    // join.
    std::thread worker([&] { download.Run([this](const juce::String& line) { lines.add(line); }); });
    // Gives the transfer time to start and stall, so that Cancel meets it in progress.
    juce::Thread::sleep(300);
    const auto start = juce::Time::getMillisecondCounter();
    download.Cancel();
    worker.join();
    // The counter is unsigned, so the difference stays right even if it wraps in between. Five
    // seconds is far below the 30 s stall limit, so a pass cannot come from the stall running out.
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 5000u);
    // A cancelled download is silent, unlike a failed one, and leaves neither the file nor its
    // .part.
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_FALSE(Data("Slow/slow.bin").exists());
    EXPECT_FALSE(Data("Slow/slow.bin.part").exists());
}

// Packs are fetched again at every start; the same pack is not unpacked over what the user saved
// since, a changed one is.
TEST_F(DownloadFixture, AnUnchangedPackIsNotUnpackedAgain)
{
    const auto first = ZipFixture { { { "Factory.patch", "factory" } } }.Bytes();
    server.Serve("/fp.zip", { 200, std::string(static_cast<const char*>(first.getData()), first.getSize()) });
    EXPECT_EQ(Fetch("/fp.zip", "Own", false), "");
    const auto patch = Data("Own/Factory.patch");
    ASSERT_EQ(Text(patch), "factory");
    // This edit is the probe: unpacking the same pack again would turn the text back into
    // "factory".
    patch.replaceWithText("the user's own");

    lines.clear();
    EXPECT_EQ(Fetch("/fp.zip", "Own", false), ""); // the next start
    EXPECT_EQ(Text(patch), "the user's own");
    EXPECT_TRUE(lines.contains("Already unpacked: " + Data("Own/fp.zip").getFullPathName()));
    // The archive is removed on this path too, so recognising a pack cannot depend on an old zip
    // lying in the folder.
    EXPECT_FALSE(Data("Own/fp.zip").exists());

    // Same address and file name but other contents, so the contents decide. The overwrite
    // argument is false here, yet the changed pack replaces the edited patch.
    const auto second = ZipFixture { { { "Factory.patch", "factory 2" } } }.Bytes();
    server.Serve("/fp.zip", { 200, std::string(static_cast<const char*>(second.getData()), second.getSize()) });
    EXPECT_EQ(Fetch("/fp.zip", "Own", false), "");
    EXPECT_EQ(Text(patch), "factory 2") << "a new pack is unpacked";
}

TEST_F(DownloadFixture, HostilePackEntriesAreRefusedByName)
{
    // One good entry follows two bad ones, which shows that a refused entry is skipped by itself
    // and the rest of the pack is still unpacked.
    const auto zip = ZipFixture { { { "~/escape.patch", "x" }, { "../up.patch", "x" }, { "Fine.patch", "ok" } } }.Bytes();
    server.Serve("/hostile.zip", { 200, std::string(static_cast<const char*>(zip.getData()), zip.getSize()) });
    EXPECT_EQ(Fetch("/hostile.zip", "Hostile", false), "");
    EXPECT_EQ(Text(Data("Hostile/Fine.patch")), "ok");
    EXPECT_TRUE(lines.contains("Refused pack entry (outside its folder): ~/escape.patch"));
    EXPECT_TRUE(lines.contains("Refused pack entry (outside its folder): ../up.patch"));
    EXPECT_FALSE(juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("escape.patch").exists());
}

// Server information end to end: an interface with its real timer and JUCE's HTTP client against
// a loopback server that the test starts.
#include "app/DownloadCommand.h"
#include "modules/framework/TemporaryHomeEnvironment.h"

#include "app/StrandelInterface.h"
#include "app/UserDataFolder.h"
#include "modules/framework/ContentServer.h"
#include "modules/framework/ServerInformation.h"
#include "modules/framework/ZipFixtures.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <functional>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace server_information_test
{

namespace
{
using Queue = StrandelInterface::Queue;

// Runs the interface against a loopback server and checks which downloads an information file
// leads to and what they leave in the user data folder. For the whole path a test serves the file
// and sets the content server before it makes the interface; to try the reading alone it writes
// Preferences/serverinfo.txt itself and calls ReadNow. The interface's timers run inside RunUntil,
// so files and requests are waited for there, while TakeQueuedCommands shows what was queued
// without running it. The server setting and the folder outlive an interface, so the fixture
// clears both.
juce::File Data(const juce::String& relative)
{
    return juce::File(juce::String::fromUTF8(GetUserDataFolder().c_str())).getChildFile(relative);
}

// Each call stands for a fresh program start on the same data folder. The name and the version
// 3.0.50 are what the sections of the information file are matched against.
std::unique_ptr<StrandelInterface> MakeInterface()
{
    return std::make_unique<StrandelInterface>("Strandel", "3.0.50", false, 6, "", 0, "");
}

// Runs the message loop (the interface's timers) until done says true or time runs out.
bool RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + uint32_t(timeoutMs);
    // The condition is looked at before the clock, so one that already holds succeeds whatever the
    // timeout. The loop runs in slices of 20 ms so that both are checked again soon.
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    return true;
}

std::string ReadRing(StrandelInterface& itf)
{
    std::string text;
    char c = 0;
    while (itf.GetModuleAPI().ReadLog(&c))
        text += c;
    return text;
}

size_t CountRequests(const LoopbackHttpServer& server, const std::string& prefix)
{
    size_t n = 0;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The recorded requests may carry a query such as ?r= after the path, so comparing for
    // equality would miss them.
    for (const auto& r : server.Requests())
        n += r.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

std::string Section(const std::string& name, const std::string& body)
{
    return "   \"" + name + "\" :\n   {\n" + body + "   }\n";
}

// Gives a fragment for the body of Section, so a test can put version or startup entries in front
// of it. The addresses go in as they are, without escaping.
std::string Packs(const std::vector<std::string>& urls)
{
    std::string text = "      patches :\n      {\n";
    for (const auto& u : urls)
        text += "         \"" + u + "\"\n";
    return text + "      }\n";
}

struct ServerInfoFixture : ::testing::Test
{
    // Cleaning here as well as in TearDown removes what an aborted run left behind; a leftover
    // pack would count as already there and not be fetched.
    void SetUp() override { Clean(); }
    void TearDown() override
    {
        // The setting is global, so an interface made by a later test would otherwise ask this
        // test's server.
        SetContentServer({});
        Clean();
    }
    static void Clean()
    {
        Data("Preferences").deleteRecursively();
        Data("Patches/Strandel/Factory").deleteRecursively();
    }

    void ServeInfo(const std::string& text) { server.Serve("/services/serverinfo.txt", { 200, text }); }

    LoopbackHttpServer server;
};
} // namespace

TEST_F(ServerInfoFixture, PacksOfTheProductsSectionLandInItsFactoryFolder)
{
    const auto zip = ZipFixture({ { "Zipped.patch", "z" }, { "Deep/Two.patch", "2" } }).Bytes();
    // The size is passed along because zip data contains zero bytes, at which a plain C string
    // would end.
    server.Serve("/packs/one.zip", { 200, std::string(static_cast<const char*>(zip.getData()), zip.getSize()) });
    server.Serve("/packs/Plain.patch", { 200, "plain" });
    const auto a = server.Address();
    // The two sections differ only in the case of their name. The pack of the lower-case one is
    // not served, and the request count below shows that it was not even asked for.
    ServeInfo("serverinfo :\n{\n"
              + Section("strandel", Packs({ a + "/packs/ignored.zip" }))
              + Section("Strandel", "      version : \"3.0\"\n      startup :\n      {\n         \"hello\"\n      }\n"
                                        + Packs({ a + "/packs/one.zip", a + "/packs/Plain.patch" }))
              + "}\n");
    // The address ends in a slash here and has none in the test with the closed port; the request
    // checked below still has a single slash before services.
    SetContentServer(a + "/");
    const auto factory = Data("Patches/Strandel/Factory");
    {
        auto itf = MakeInterface();
        // Waits for one file from each pack, as the two downloads finish separately.
        // Deep/Two.patch also shows that folders inside an archive are kept.
        ASSERT_TRUE(RunUntil([&] { return factory.getChildFile("Plain.patch").existsAsFile()
                                          && factory.getChildFile("Deep/Two.patch").existsAsFile(); },
                             20000));
        const auto requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0].rfind("/services/serverinfo.txt?r=", 0), 0u) << requests[0];
        EXPECT_TRUE(Data("Preferences/serverinfo.txt").existsAsFile());
        EXPECT_EQ(factory.getChildFile("Zipped.patch").loadFileAsString(), "z");
        EXPECT_FALSE(factory.getChildFile("one.zip").exists());
        EXPECT_EQ(CountRequests(server, "/packs/ignored.zip"), 0u);
        EXPECT_EQ(itf->GetServerInformation()->GetStartupEntries(), std::vector<std::string> { "hello" });
        EXPECT_EQ(itf->GetModuleAPI().GetStartupEntries(), std::vector<std::string> { "hello" });
        EXPECT_NE(ReadRing(*itf).find("Reading serverinfo.txt"), std::string::npos);
    }

    // The next start fetches the information again, but not the pack that is there already.
    auto itf = MakeInterface();
    // The request is counted before the file has been written, so the log line is awaited too;
    // ReadNow needs the finished file.
    ASSERT_TRUE(RunUntil([&] { return CountRequests(server, "/services/serverinfo.txt") == 2
                                      && itf->GetLog().Contains(
                                          "Downloaded: " + Data("Preferences/serverinfo.txt").getFullPathName()); },
                         10000));
    itf->GetServerInformation()->ReadNow();
    // The archive does not stay in the folder after unpacking, so nothing marks it as present and
    // the second start asks for it again. Plain.patch is found there and stays at one request.
    ASSERT_TRUE(RunUntil([&] { return CountRequests(server, "/packs/one.zip") == 2; }, 10000));
    // The condition never holds, so this simply runs the loop for 600 ms: a request that must not
    // come can only be ruled out after it had time to arrive.
    RunUntil([] { return false; }, 600); // a few more ticks of queue A
    EXPECT_EQ(CountRequests(server, "/packs/Plain.patch"), 1u);
}

TEST_F(ServerInfoFixture, SectionsApplyByVersionAndExactName)
{
    // The interface is version 3.0.50: a section for 3.0 or without a version applies, one for 3.1
    // does not. Names must match in full, so neither other case nor a longer name counts. Two
    // downloads means both addresses were queued.
    const struct { std::string section, body; size_t downloads; } cases[] = {
        { "Strandel", "      version : \"3.0\"\n", 2 },
        { "Strandel", "      version : \"3.1\"\n", 0 },
        { "Strandel", "", 2 },
        { "strandel", "", 0 },
        { "Strandel 3", "", 0 },
    };
    auto itf = MakeInterface(); // no content server: reads only what is there
    for (const auto& c : cases)
    {
        Data("Preferences").createDirectory();
        Data("Preferences/serverinfo.txt")
            .replaceWithText("serverinfo :\n{\n" + Section(c.section, c.body + Packs({ "https://h/a.zip", "https://h/b.zip" }))
                             + "}\n");
        itf->GetServerInformation()->ReadNow();
        // Taking the commands empties the queue, so each case counts only its own downloads and
        // nothing tries to reach the made-up host.
        const auto queued = itf->TakeQueuedCommands(Queue::A);
        ASSERT_EQ(queued.size(), c.downloads) << c.section << c.body;
        for (const auto& command : queued)
        {
            // Casting to a reference throws if another kind of command was queued, which fails the
            // test.
            const auto& d = dynamic_cast<StrandelInterface::DownloadCommand&>(*command).GetDownload();
            EXPECT_EQ(d.GetFolder(), "Patches/Strandel/Factory");
            EXPECT_FALSE(d.GetOverwrite());
        }
    }
    // Past the reader's million bytes the file is not read at all.
    Data("Preferences/serverinfo.txt")
        .replaceWithText("serverinfo :\n{\n" + Section("Strandel", Packs({ "https://h/a.zip" })) + "}\n"
                         + std::string(size_t(ServerInformation::kMaxBytes), ' '));
    // The section itself is valid and would queue one download; only the spaces after it push the
    // file past the limit.
    itf->GetServerInformation()->ReadNow();
    EXPECT_TRUE(itf->TakeQueuedCommands(Queue::A).empty());
}

TEST_F(ServerInfoFixture, WithoutServerOrNetworkItWorksOnAndOnlyLogs)
{
    {
        auto itf = MakeInterface();
        EXPECT_NE(ReadRing(*itf).find("No content server set"), std::string::npos);
        EXPECT_TRUE(itf->TakeQueuedCommands(Queue::A).empty());
        itf->GetServerInformation()->ReadNow(); // nothing to read: no message, no download
        EXPECT_TRUE(itf->TakeQueuedCommands(Queue::A).empty());
    }
    // A closed port refuses the connection, so the failure comes without any server answering.
    SetContentServer("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::ClosedPort()));
    auto itf = MakeInterface();
    EXPECT_TRUE(RunUntil([&] { return itf->GetLog().Contains("No internet for downloading: serverinfo.txt"); }, 10000));
    itf->GetServerInformation()->ReadNow();
    EXPECT_FALSE(Data("Preferences/serverinfo.txt").exists());
    // The failure goes to the log only; no message is left for the user.
    EXPECT_EQ(itf->GetModuleAPI().TakeMessage(), "");
}

TEST_F(ServerInfoFixture, HostileInformationChangesNothingOutsideTheFactoryFolder)
{
    // Starts like a zip archive but is not a complete one, so the download succeeds and the
    // unpacking fails.
    server.Serve("/evil.zip", { 200, "PK\x05\x06 broken" });
    const auto a = server.Address();
    auto itf = MakeInterface();
    // The list mixes another host, parent folders written plainly and percent-encoded, a file
    // address and an overlong entry with one ordinary address, whose archive is broken.
    Data("Preferences/serverinfo.txt")
        .replaceWithText("serverinfo :\n{\n"
                         + Section("Strandel", Packs({ "http://example.org/x.zip", a + "/..", a + "/%2e%2e/evil.zip",
                                                       "file:///etc/passwd", a + "/evil.zip", std::string(3000, 'u') }))
                         + "}\n");
    itf->GetServerInformation()->ReadNow();
    // The unpacking error shows that the ordinary entry was still processed despite its
    // neighbours.
    ASSERT_TRUE(RunUntil([&] { return itf->GetLog().Contains(
                                   "Error unpacking: " + Data("Patches/Strandel/Factory/evil.zip").getFullPathName()); },
                         10000));
    EXPECT_EQ(itf->GetModuleAPI().TakeMessage().rfind("Prevented from downloading: ", 0), 0u);
    // Neither the broken archive nor anything from the other entries may remain.
    EXPECT_EQ(Data("Patches/Strandel/Factory").getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
}

TEST_F(ServerInfoFixture, EndingTheInterfaceEndsAStalledDownloadAtOnce)
{
    server.Serve("/slow.patch", { 200, "part", true });
    auto itf = MakeInterface();
    itf->GetModuleAPI().Download(server.Address() + "/slow.patch", "Patches/Strandel/Factory", false);
    // The request must have reached the server first, or the reset would end a download that had
    // not begun.
    ASSERT_TRUE(RunUntil([&] { return CountRequests(server, "/slow.patch") == 1; }, 5000));
    const auto start = juce::Time::getMillisecondCounter();
    itf.reset(); // the 30 s stall bound is not waited for
    // Five seconds leave room for a slow machine yet lie far below the 30 s bound, so waiting the
    // stall out would fail here.
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 5000u);
    // The part already received must not be left as a file, since a later start would take it for
    // the pack.
    EXPECT_EQ(Data("Patches/Strandel/Factory").getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
}
} // namespace server_information_test

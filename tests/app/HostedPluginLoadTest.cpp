// A patch that hosts an external plug-in: making its instance waits for the message thread, so
// the loader makes it before it takes the player lock, on which the message thread may wait (a
// host asking for the state); and an ending interface does not wait for a loader stuck there.
#include "app/ByteBuffer.h"
#include "app/InterfaceCommand.h"
#include "app/StrandelInterface.h"
#include "app/UserDataFolder.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ArchiveFileTree.h"
#include "modules/framework/TemporaryHomeEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
// A plug-in format whose instances are made on the message thread (as JUCE makes them when asked
// from another thread); it notes whether the player lock was free at that moment, and makes none.
class LockProbeFormat : public juce::AudioPluginFormat
{
public:
    explicit LockProbeFormat(juce::CriticalSection& lock) : playerLock(lock) {}
    static constexpr const char* kName = "ProbeFormat";

    juce::String getName() const override { return kName; }
    void findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType(const juce::String&) override { return true; }
    juce::String getNameOfPluginFromIdentifier(const juce::String& id) override { return id; }
    bool pluginNeedsRescanning(const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist(const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins(const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation(const juce::PluginDescription&) const override { return false; }

    std::atomic<int> made { 0 }, madeUnderTheLock { 0 };
    std::atomic<bool> answer { true };

private:
    void createPluginInstance(const juce::PluginDescription&, double, int, PluginCreationCallback callback) override
    {
        ++made;
        if (! playerLock.tryEnter())
            ++madeUnderTheLock;
        else
            playerLock.exit();
        callback(nullptr, "no instance here");
    }

    juce::CriticalSection& playerLock;
};

juce::PluginDescription ProbeEcho()
{
    juce::PluginDescription d;
    d.name = "Probe Echo";
    d.fileOrIdentifier = "/probe/echo";
    d.pluginFormatName = LockProbeFormat::kName;
    return d;
}

std::string StateWith(const std::string& type)
{
    const std::string text = "\"Hosted\" : Patch\n{\n   host 34 : None\n   {\n   }\n   host 5 : Chain\n   {\n   }\n"
                             "   host 7 : \"" + type + "\"\n   {\n   }\n}";
    ArchiveFileTree tree;
    tree.WriteFile("Hosted.patch", text.data(), int(text.size()));
    ByteBuffer bytes;
    tree.SaveTo(bytes);
    return { reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetLength()) };
}
// The interface reads its plug-in lists at its first timer tick, replacing whatever rows a test
// added before: the tick has run once this returns.
void LetTheListsBeRead()
{
    for (int i = 0; i < 40; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}
} // namespace

TEST(HostedPluginLoad, ThePluginIsMadeBeforeThePlayerLockIsTaken)
{
    StrandelInterface itf("Strandel", "3.0.50", false, 0, {}, 0, {});
    LetTheListsBeRead();
    auto& engine = itf.GetEngine();
    auto* format = new LockProbeFormat(engine.GetPlayer(0)->GetPlayerLock());
    engine.GetPluginFormatManager().addFormat(format);
    engine.GetPluginList(1).addType(ProbeEcho());

    const auto state = StateWith("/probe/echo");
    std::atomic<bool> done { false };
    std::string error;
    std::thread loader([&] {
        itf.LoadDAWPatch(state.data(), state.size(), error);
        done = true;
    });
    // The message thread stays free, as a host's would between its calls.
    for (int i = 0; i < 1000 && ! done; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    loader.join();
    EXPECT_EQ(format->made.load(), 1) << "made once, and not again under the lock after it failed";
    EXPECT_EQ(format->madeUnderTheLock.load(), 0);
    EXPECT_NE(error.find("Probe Echo"), std::string::npos) << error; // the factory still reports it
}

TEST(HostedPluginLoad, AnOlderPatchOrASkinNamingThePluginMakesItBeforeThePlayerLockIsTaken)
{
    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("hosted-imports");
    folder.deleteRecursively();
    ASSERT_TRUE(folder.createDirectory());
    // The skin draws for the probe plug-in; a patch names the skin's row.
    const juce::File skins(juce::String(GetUserDataFolder("Skins")));
    ASSERT_TRUE(skins.createDirectory());
    ASSERT_TRUE(skins.getChildFile("Probe.skin").replaceWithText("plugin : \"Probe Echo\""));
    juce::PluginDescription skin;
    skin.name = skin.descriptiveName = "Probe Skin";
    skin.fileOrIdentifier = "Skins/Probe.skin";
    skin.pluginFormatName = "Skin";

    const juce::File older = folder.getChildFile("old.opatch");
    ASSERT_TRUE(older.replaceWithText("<patch><amp-cabinet value=\"/probe/echo\"/></patch>"));
    const juce::File skinned = folder.getChildFile("Skinned.patch");
    {
        const std::string text = "\"Skinned\" : Patch\n{\n   host 5 : Chain\n   {\n   }\n   host 7 : \"Probe Skin\"\n   {\n   }\n}";
        ArchiveFileTree tree;
        tree.WriteFile("Skinned.patch", text.data(), int(text.size()));
        ASSERT_TRUE(tree.Save(skinned.getFullPathName().toStdString()));
    }

    for (const juce::File& file : { older, skinned })
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        StrandelInterface itf("Strandel", "3.0.50", false, 0, {}, 0, {});
        LetTheListsBeRead();
        auto& engine = itf.GetEngine();
        auto* format = new LockProbeFormat(engine.GetPlayer(0)->GetPlayerLock());
        engine.GetPluginFormatManager().addFormat(format);
        engine.GetPluginList(1).addType(ProbeEcho());
        engine.GetPluginList(1).addType(skin);

        std::atomic<bool> done { false };
        std::string error;
        std::thread loader([&] {
            itf.LoadPatch(file.getFullPathName().toStdString(), error);
            done = true;
        });
        for (int i = 0; i < 1000 && ! done; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        loader.join();
        EXPECT_EQ(format->made.load(), 1) << error;
        EXPECT_EQ(format->madeUnderTheLock.load(), 0);
    }
    folder.deleteRecursively();
}

TEST(HostedPluginLoad, AnEndingInterfaceDoesNotWaitForALoaderThatWaitsForItsThread)
{
    auto itf = std::make_unique<StrandelInterface>("Strandel", "3.0.50", false, 0, "", 0, "");
    auto& engine = itf->GetEngine();
    engine.GetPluginFormatManager().addFormat(new LockProbeFormat(engine.GetPlayer(0)->GetPlayerLock()));
    engine.GetPluginList(1).addType(ProbeEcho());
    const auto state = StateWith("/probe/echo");
    itf->PushCommand(StrandelInterface::Queue::B, new LoadDAWPatchCommand(state.data(), state.size()));
    itf->RunTimerTick(); // the load starts on its worker and asks this thread for the plug-in
    for (int i = 0; i < 2000 && ! itf->GetLog().Contains("Loading Patch in DAW"); ++i)
        juce::Thread::sleep(5);

    // Ended here, on the thread the loader waits for, without running its messages.
    juce::WaitableEvent ended;
    std::thread watchdog([&] {
        if (! ended.wait(120000))
        {
            std::fprintf(stderr, "the interface waited for its loader without limit\n");
            std::_Exit(1);
        }
    });
    itf.reset();
    ended.signal();
    watchdog.join();
}

TEST(HostedPluginLoad, AModuleTypeNoFormatKnowsFailsWithoutWaitingForTheMessageThread)
{
    StrandelInterface itf("Strandel", "3.0.50", false, 0, {}, 0, {});
    const auto state = StateWith("No Such Module");
    juce::WaitableEvent done(true); // stays signalled
    std::string error;
    std::thread loader([&] {
        itf.LoadDAWPatch(state.data(), state.size(), error);
        done.signal();
    });
    const bool alone = done.wait(30000); // this, the message thread, runs no messages meanwhile
    while (! done.wait(0))
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10); // lets a waiting loader go
    loader.join();
    EXPECT_TRUE(alone) << "the loader waited for the message thread";
    EXPECT_EQ(error, "Could not load \"No Such Module\"");
}

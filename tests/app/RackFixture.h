#pragma once
// An interface with a recording host-level API and a factory that also builds test modules under
// a few type names, with HOME in a temporary folder.

#include "app/ByteBuffer.h"
#include "app/StrandelInterface.h"
#include "modules/framework/FileTree.h"
#include "app/UserDataFolder.h"
#include "engine/PluginManager.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/framework/ModuleFactory.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "modules/framework/TestModule.h"

#include <gtest/gtest.h>

#include <set>

// A test module under any type name.
class NamedTestProcessor : public ModuleHostProcessor
{
public:
    NamedTestProcessor(ModuleAPI& api, const juce::String& name, int host, const LoadData& state)
        : ModuleHostProcessor(api, name, host)
    {
        BuildModule<TestModule>(state);
    }
};

// A test module that also keeps a binary entry in the patch's module folder.
class BlobModule : public TestModule
{
public:
    static constexpr const char* kEntry = "blob.bin";
    BlobModule(ModuleAPI& api, const LoadData& state) : TestModule(api, state)
    {
        ByteBuffer bytes;
        if (state.folder != nullptr && state.folder->ReadFile(kEntry, bytes).empty())
            restored = bytes.ToString();
    }
    bool Save(ByteBuffer& writer, FileTree* folder) override
    {
        if (folder != nullptr)
            folder->WriteFile(kEntry, "binary entry", 12);
        return TestModule::Save(writer, folder);
    }
    std::string restored;
};

class BlobProcessor : public ModuleHostProcessor
{
public:
    BlobProcessor(ModuleAPI& api, int host, const LoadData& state) : ModuleHostProcessor(api, "Blob Module", host)
    {
        BuildModule<BlobModule>(state);
    }
    BlobModule& Blob() { return *static_cast<BlobModule*>(GetModule()); }
};

inline void InstallTestFactory()
{
    PluginManager::SetProcessorFactory([](ModuleAPI* api, VoderirEngine& engine, const juce::PluginDescription& d,
                                          const LoadData* state, int host, std::string& error) -> VSTHostProcessor* {
        static const std::set<juce::String> names = { "Test Module", "Mixer", "Reverb", "Sampler (2)", "My-Synth" };
        if (api != nullptr && d.fileOrIdentifier == "Blob Module")
            return new BlobProcessor(*api, host, state != nullptr ? *state : LoadData());
        if (api != nullptr && names.count(d.fileOrIdentifier) != 0)
            return new NamedTestProcessor(*api, d.fileOrIdentifier, host, state != nullptr ? *state : LoadData());
        return CreateProcessor(api, engine, d, state, host, error);
    });
}

// In a name space of its own: the program's rack page is a class Rack too, and where the two met at
// link time a test's rack was destroyed by the page's destructor.
namespace rack_fixture
{
struct Rack
{
    Rack() : itf("Strandel 3", "3.0.50", false, 0, {}, 0, {})
    {
        itf.SetHostModuleAPI(&api);
        InstallTestFactory();
    }
    ~Rack() { InstallModuleFactory(); }

    VoderirPlayer& Player() { return *itf.GetEngine().GetPlayer(0); }
    SlotInfo& Info(int slot) { return *Player().GetSlotInfo(slot); }
    std::string Name(int slot) { return Info(slot).name; }
    int Id(int slot) { return Info(slot).hostId.load(); }
    std::string Create(int slot, const std::string& type, const LoadData& data = {})
    {
        std::string error;
        return itf.CreateModule(error, slot, type, data, false);
    }
    // The layout with host ids replaced by slot numbers: "[1,[5,6],[0,42]]".
    std::string Layout()
    {
        std::string s;
        Describe(Player().GetLayout(), s);
        return s;
    }
    void Describe(const RackLayoutNode& node, std::string& s, bool root = true)
    {
        if (node.GetNumChildren() == 0 && !root)
        {
            s += std::to_string(node.GetValue() == 0 ? 0 : Player().FindSlotOfHost(node.GetValue()));
            return;
        }
        s += "[";
        for (int i = 0; i < node.GetNumChildren(); ++i)
        {
            if (i > 0)
                s += ",";
            Describe(*node.GetChild(i), s, false);
        }
        s += "]";
    }

    FakeModuleAPI api;
    StrandelInterface itf;
};
}
using rack_fixture::Rack;

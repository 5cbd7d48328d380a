/*
 * Runs modules from real shared libraries through ModuleHostProcessor, with FakeModuleAPI standing
 * in as the host. Constructing a processor loads the library and destroying it unloads the library
 * again, which IsLoaded observes from outside. Between those two points the tests send frames,
 * audio, resources and mouse clicks through the processor and look at the host's tables and logs.
 * Libraries that provide no module are covered as well.
 */
#include "FakeModuleAPI.h"

#include "engine/SignalBuffer.h"
#include "modules/framework/ModuleHostProcessor.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "render/MouseState.h"
#include "render/SecretTexture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>

namespace
{
// Whether the library is loaded in this process right now (without loading it).
bool IsLoaded(const char* path)
{
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    // A successful dlopen raises the library's reference count even with RTLD_NOLOAD. Without this
    // release the probe itself would keep the library loaded and the unload checks would fail.
    dlclose(handle);
    return true;
}

struct LibraryFixture : ::testing::Test
{
    // The module still logs to this host while it is being destroyed. Processors are locals of the
    // test body, so they go before the fixture's members do.
    FakeModuleAPI host;
    VoderirFrame frame;
    LoadData noState;

    std::unique_ptr<ModuleHostProcessor> Load(const char* path, int hostId = 9)
    {
        return std::make_unique<ModuleHostProcessor>(host, path, path, hostId, noState);
    }
};
}

TEST_F(LibraryFixture, ALibraryModuleRunsInItsSlotAndTheLibraryOutlivesIt)
{
    // If the library were already present, the later checks for loading and unloading would prove
    // nothing.
    ASSERT_FALSE(IsLoaded(STRANDEL_TEST_MODULE_LIBRARY));
    auto p = Load(STRANDEL_TEST_MODULE_LIBRARY);
    ASSERT_NE(p->GetModule(), nullptr);
    EXPECT_TRUE(IsLoaded(STRANDEL_TEST_MODULE_LIBRARY));
    EXPECT_EQ(p->GetName(), "strandel_test_module_library.so");
    EXPECT_EQ(p->GetDisplayNameText(), "description");
    EXPECT_EQ(p->GetCategory(), 5);
    EXPECT_FALSE(p->IsSwitchedOff());
    // Both sides must be the same address, the start of row 9 in the fake host's edit table, and
    // not a copy with equal values.
    EXPECT_EQ(p->GetModule()->GetModulations(), host.GetRenderModulations(9)); // it sees its own slot

    SignalBuffer audio(128);
    MonoBlock* mono = audio.AsMono();
    for (float& s : mono->samples)
        s = 0.5f;
    p->SetSampleRate(48000.0, 128);
    EXPECT_EQ(p->ProcessFrame(&frame), &frame);
    EXPECT_EQ(p->ProcessAudio(audio, &frame), &frame);
    // Index 127 is the last of the 128 samples, so processing that stops early is noticed.
    EXPECT_EQ(audio.AsMono()->samples[127], 1.5f);
    EXPECT_EQ(p->LoadResource("a.wav"), "library took a.wav");
    audio.Clear();

    bool loadedWhileDestroyed = false;
    // The fake host calls this during the log call, so the probe runs while the module's
    // destructor is still executing. The library must be loaded at that moment, because the
    // destructor's code lives in it.
    host.onLog = [&](const std::string& line) {
        if (line == "library module destroyed")
            loadedWhileDestroyed = IsLoaded(STRANDEL_TEST_MODULE_LIBRARY);
    };
    p.reset();
    // The callback refers to a local variable, so it is detached from the host, which outlives
    // this function.
    host.onLog = nullptr;
    EXPECT_TRUE(loadedWhileDestroyed);
    EXPECT_FALSE(IsLoaded(STRANDEL_TEST_MODULE_LIBRARY));
    EXPECT_EQ(host.logs, (std::vector<std::string> { "library module created", "DestroyVidoduModule",
                                                      "library module destroyed" }));
}

TEST_F(LibraryFixture, LibrariesWithoutAModuleLeaveAProcessorWithoutModule)
{
    for (const char* path : { STRANDEL_TEST_LIBRARY_WITHOUT_ENTRY, "/nonexistent/Echo.so" })
    {
        auto p = Load(path);
        EXPECT_EQ(p->GetModule(), nullptr) << path;
        EXPECT_TRUE(p->IsSwitchedOff());
        // Without a module the frame result is null, while audio processing still hands back the
        // frame it was given.
        EXPECT_EQ(p->ProcessFrame(&frame), nullptr);
        SignalBuffer audio(128);
        EXPECT_EQ(p->ProcessAudio(audio, &frame), &frame);
        EXPECT_TRUE(p->ShouldProcess(false));
        EXPECT_EQ(p->GetCategory(), 1);
        EXPECT_EQ(p->LoadResource("x"), "Invalid resource loaded");
        EXPECT_EQ(p->GetAppearance(3).width, 0.0f);
        p->SetSampleRate(44100.0, 128);
        EXPECT_TRUE(p->prepared);
        EXPECT_TRUE(host.messages.empty()); // the constructor reports nothing
    }
    // A library that opens but supplies no module must not stay loaded once its processor is gone.
    EXPECT_FALSE(IsLoaded(STRANDEL_TEST_LIBRARY_WITHOUT_ENTRY));
}

TEST_F(LibraryFixture, ALibraryModuleDrawsOnItsTexturesThroughTheInterface)
{
    auto p = Load(STRANDEL_TEST_MODULE_LIBRARY);
    ASSERT_NE(p->GetModule(), nullptr);
    Sprite parent(300, 200);
    MouseState mouse;
    KeyRecords keys;
    alignas(64) unsigned char pageStorage[64] = {};
    RenderComponent& page = *reinterpret_cast<RenderComponent*>(pageStorage); // the base never touches it
    p->RefreshPanel(parent, mouse, keys, page, true);
    // The cast gives null both when parameter 2 has no texture and when its texture is of another
    // type, so the assertion covers both.
    auto* face = dynamic_cast<SecretTexture*>(p->GetModule()->GetParameterTexture(2));
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(face->ContainsText("LIBRARY"));
    EXPECT_EQ(face->heightList.GetLength(), 0) << "the library's face alone, not the base's knob";
}

TEST_F(LibraryFixture, ALibraryModuleTogglesItsPowerSwitchByAClick)
{
    auto p = Load(STRANDEL_TEST_MODULE_LIBRARY);
    ASSERT_NE(p->GetModule(), nullptr);
    // This refers to the live descriptor in the host's table, so the effect of a click can be read
    // here without asking the module again.
    ModulationDesc& power = p->GetModule()->GetModulations()[0];
    power.SetValue(1.0);
    Sprite parent(300, 200); // a width of 2 puts the switch at x 75..225, y 154..198
    KeyRecords keys;
    alignas(64) unsigned char pageStorage[64] = {};
    RenderComponent& page = *reinterpret_cast<RenderComponent*>(pageStorage); // the base never touches it

    MouseState click;
    // The point 150, 180 lies inside the switch area given above. The second click, at y 20, is
    // above its upper edge at 154. The value therefore runs from 1 to 0, stays at 0, and returns
    // to 1.
    click.mx = 150;
    click.my = 180;
    click.click = 1;
    p->RefreshPanel(parent, click, keys, page, true);
    EXPECT_FLOAT_EQ(power.scale, 0.0f);

    MouseState elsewhere = click;
    elsewhere.my = 20;
    p->RefreshPanel(parent, elsewhere, keys, page, true);
    EXPECT_FLOAT_EQ(power.scale, 0.0f) << "a click beside the switch leaves it";

    MouseState again = click;
    p->RefreshPanel(parent, again, keys, page, true);
    EXPECT_FLOAT_EQ(power.scale, 1.0f);
}

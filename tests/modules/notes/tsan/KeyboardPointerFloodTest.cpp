// A pointer sweeping across the keyboard's panel on one thread floods the key queue while another
// thread plays blocks through the module: the queue drops its oldest events without the writer
// touching the reader's position, and the key voice stays whole.
#include "modules/framework/FakeModuleAPI.h"
#include "modules/notes/CurrentPatchName.h"
#include "modules/notes/KeyboardModule.h"
#include "engine/SignalBuffer.h"
#include "render/MouseState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

std::string CurrentPatchName(ModuleAPI&)
{
    return {};
}

TEST(KeyboardPointerFlood, PanelEventsWhileBlocksRun)
{
    FakeModuleAPI api;
    KeyboardModule module(api, LoadData {});
    std::mutex processorLock; // the hosting processor's: the panel draws under it, PostProcess try-locks it
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audio([&] {
        SignalBuffer buffer;
        VoderirFrame in;
        in.durationInMs = 2.9f;
        while (!done.load())
        {
            const VoderirFrame* out = module.ProcessAudio(buffer, &in);
            EXPECT_LE(out->voices.LiveCount(), 1);
            if (processorLock.try_lock())
            {
                module.PostProcess(out);
                processorLock.unlock();
            }
            blocks.fetch_add(1);
        }
    });

    const Sprite panel(1050, 100);
    alignas(64) unsigned char pageStorage[64] = {};
    for (int pass = 0; pass < 4000; ++pass)
    {
        MouseState mouse;
        mouse.mx = (pass * 37) % 1100 - 20;
        mouse.my = 5 + (pass * 13) % 95;
        mouse.pressed = (pass / 7) % 3 != 0 ? 1 : 0;
        mouse.justPressed = pass % 7 == 0 ? 1 : 0;
        const std::lock_guard<std::mutex> held(processorLock);
        module.DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(pageStorage));
        // More events than the queue holds between two blocks.
        for (int k = 0; k < 40; ++k)
            module.PushKeyEvent({ 40 + (pass + k) % 50, float(40 + (pass + k) % 50), float(k % 4) * 40.0f, 0.5f });
    }
    // Wait, with a generous bound, until the audio thread has taken what is left.
    const int before = blocks.load();
    for (int waited = 0; blocks.load() < before + 3 && waited < 100000; ++waited)
        std::this_thread::yield();
    done = true;
    audio.join();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_LE(module.KeyFrame().voices.LiveCount(), 1);
}
